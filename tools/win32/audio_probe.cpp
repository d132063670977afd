// Plays two seconds of a short synthetic song through the whole sound path and the real waveOut
// device, and reports what happened: the resident driver on the OPN profile loads the song through
// its file requests and starts it, and each refresh's 48 kHz block goes through the audio output
// to the device, paced by the device's queue, the last buffer completed with silence. Built only for Windows; the wine smoke test runs it.
// A machine without an audio device must give the device's own failure text, never a crash.
//
// Output: "audio probe: push 0, queued 0" when every block was accepted and the queue drained
// ("push 1" when any was dropped), or "audio probe: " and the failure text.

#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_device.hpp"
#include "sound/audio_output.hpp"
#include "sound/pmd_resident.hpp"

namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;
namespace audio = vesk::portable::audio;

// An M26 song, assembled by the project's song assembler from:
//   part fm1: voice 0, volume 110, loop: c4 e4 g4 c5, 12 ticks each
//   part ssg1: volume 10, loop: c3 g3, 24 ticks each
//   voice 0: algorithm 7, slot 1 alone at level 4, decay 4, sustain rate 2, sustain level 2
const std::vector<std::uint8_t> probe_song = {
    0x00, 0x1A, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x28, 0x00, 0x30,
    0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00, 0x31, 0x00, 0xFF, 0x00, 0xFD, 0x6E, 0xF6,
    0x40, 0x0C, 0x44, 0x0C, 0x47, 0x0C, 0x50, 0x0C, 0x80, 0xFD, 0x0A, 0xF6, 0x30, 0x18, 0x37, 0x18,
    0x80, 0x80, 0x00, 0x01, 0x01, 0x01, 0x01, 0x04, 0x7F, 0x7F, 0x7F, 0x1F, 0x1F, 0x1F, 0x1F, 0x04,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x27, 0x0F, 0x0F, 0x0F, 0x07, 0xFF};

}  // namespace

int main() {
    try {
        snd::ResidentPmd driver(snd::PmdProfile{pmd::Board::opn, 3'993'600, {}});
        const snd::FileReader reader = [](const std::string&) -> std::optional<std::vector<std::uint8_t>> {
            return probe_song;
        };
        for (const snd::Request& r :
             {snd::Request{snd::Kind::open, 0, 0, "probe.m26"}, snd::Request{snd::Kind::interrupt, 0x60, 0x0600, {}},
              snd::Request{snd::Kind::read, 0x5000, 0, {}}, snd::Request{snd::Kind::close, 0, 0, {}},
              snd::Request{snd::Kind::interrupt, 0x60, 0x0000, {}}})
            driver.consume(r, reader);

        std::string failure;
        audio::Output output(false, [] { return audio::platform_device(); },
                             [&](const std::string& e) { failure = e; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int frame = 0; frame < 113 && failure.empty(); ++frame) {
            const std::vector<pmd::StereoSample> block = driver.advance(17'723'227);
            while (output.device && output.device->queued_frames() + block.size() > audio::max_queued_frames &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            output.stereo(block);
        }
        // The device sends only whole buffers: silence completes the last one.
        const std::uint64_t partial = output.played % audio::WaveDevice::buffer_frames;
        if (failure.empty() && partial != 0)
            output.stereo(std::vector<pmd::StereoSample>(audio::WaveDevice::buffer_frames - partial));
        while (output.device && output.device->queued_frames() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!failure.empty()) {
            std::cout << "audio probe: " << failure << "\n";
        } else {
            const std::uint64_t queued = output.device ? output.device->queued_frames() : 0;
            std::cout << "audio probe: push " << (output.played == output.offered ? 0 : 1) << ", queued " << queued
                      << "\n";
        }
    } catch (const std::exception& e) {
        std::cout << "audio probe: " << e.what() << "\n";
    }
    return 0;
}
