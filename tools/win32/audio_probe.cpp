// Pushes a short block of silence through the real waveOut path and reports what
// happened. Built only for Windows; the wine smoke test runs it. A machine without
// an audio device must give the device's own failure text, never a crash.

#include <chrono>
#include <exception>
#include <iostream>
#include <thread>
#include <vector>

#include "host/audio_device.hpp"

int main() {
    using namespace vesk::portable;
    try {
        auto device = audio::platform_device();
        std::vector<pmd::StereoSample> silence(4096);
        const auto result = device->push(silence.data(), silence.size());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (device->queued_frames() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::cout << "audio probe: push " << result << ", queued " << device->queued_frames() << "\n";
    } catch (const std::exception& e) {
        std::cout << "audio probe: " << e.what() << "\n";
    }
    return 0;
}
