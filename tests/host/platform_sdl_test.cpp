// The SDL2 substitute for waveOut and the joystick functions, on SDL's dummy
// audio driver and with no game controller attached.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/audio_device.hpp"
#include "host/host_joystick.hpp"

namespace {

namespace audio = vesk::portable::audio;
namespace host_joystick = vesk::portable::host_joystick;
using vesk::portable::pmd::StereoSample;

// Overwrite flag 1 replaces any earlier value, so the dummy driver is chosen even after another
// test set a different one. It must run before the device is opened.
void use_dummy_audio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

// Waits (bounded) until the device reports at most `frames` queued.
bool drains_to(const audio::Device& device, std::uint64_t frames) {
    // The 20-second deadline stops a stalled device from hanging the run; returning false lets the
    // caller's EXPECT report it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (device.queued_frames() > frames) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SdlAudio, PushedBuffersComeBackThroughTheCallback) {
    use_dummy_audio();
    auto device = audio::platform_device();
    // Sized as three 1024-frame buffers plus 100 frames, so that whole buffers drain and 100
    // frames stay staged.
    std::vector<StereoSample> block(3 * 1024 + 100, StereoSample{1000, -1000});
    ASSERT_EQ(device->push(block.data(), block.size()), 0u);
    EXPECT_GE(device->queued_frames(), 100u);
    EXPECT_TRUE(drains_to(*device, 100));  // the 100 staged frames wait for a whole buffer
    // Exactly 100 remain: the whole buffers were consumed and the partial one was not.
    EXPECT_EQ(device->queued_frames(), 100u);

    // A second round through the same buffers, then closing with buffers queued.
    std::vector<StereoSample> more(16 * 1024 - 100);
    // Adding 16*1024-100 frames to the 100 staged ones makes exactly 16*1024. Waiting only down to
    // 15*1024 leaves buffers queued when the device is reset.
    ASSERT_EQ(device->push(more.data(), more.size()), 0u);
    EXPECT_TRUE(drains_to(*device, 15 * 1024));
    device.reset();
}

// A driver SDL does not have: the failure line carries SDL's reason after the code, and a later
// open on a working driver carries none.
TEST(SdlAudio, OpenFailureGivesSdlsReason) {
    // An unknown driver name, so that opening fails.
    setenv("SDL_AUDIODRIVER", "doesnotexist", 1);
    try {
        audio::platform_device();
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "waveOutOpen failed (WinMM 6): Audio target 'doesnotexist' not available");
    }
    // `failure_reason` is checked for null after a later successful open, showing that a success
    // clears the earlier reason.
    const audio::Api api = audio::system_api();
    ASSERT_NE(api.failure_reason, nullptr);
    use_dummy_audio();
    EXPECT_NE(audio::platform_device(), nullptr);
    EXPECT_EQ(api.failure_reason(), nullptr);
}

TEST(SdlAudio, SubstituteKeepsTheWaveOutRules) {
    use_dummy_audio();
    const audio::Api api = audio::system_api();
    struct Seen {
        int done = 0;
        int open = 0;
        int close = 0;
    };
    static Seen seen;
    // The static is reset, so each run of the test counts from zero.
    seen = Seen{};
    // Captureless, so it converts to the callback function pointer. The counts reach it through
    // the instance value, which carries &seen.
    auto callback = [](audio::WaveHandle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t, std::uintptr_t) {
        auto* s = reinterpret_cast<Seen*>(instance);
        if (message == audio::wom_done) ++s->done;
        if (message == audio::wom_open) ++s->open;
        if (message == audio::wom_close) ++s->close;
    };
    // PCM, 2 channels, 48000 Hz, 192000 bytes/s (48000*4), block align 4 (2 channels of 16 bits),
    // 16 bits.
    const audio::WaveFormat good{audio::format_pcm, 2, 48000, 192000, 4, 16, 0};
    audio::WaveFormat mono = good;
    mono.channels = 1;
    audio::WaveHandle handle = nullptr;
    // Mono is refused with 32, WinMM's WAVERR_BADFORMAT.
    EXPECT_EQ(api.waveOutOpen(&handle, audio::wave_mapper, &mono, callback, reinterpret_cast<std::uintptr_t>(&seen),
                              audio::callback_function),
              32u);
    ASSERT_EQ(api.waveOutOpen(&handle, audio::wave_mapper, &good, callback, reinterpret_cast<std::uintptr_t>(&seen),
                              audio::callback_function),
              0u);
    EXPECT_EQ(seen.open, 1);

    // Four 4096-byte slices of one buffer, each 1024 stereo 16-bit frames.
    std::vector<std::uint8_t> data(4096 * 4);
    std::vector<audio::WaveHeader> headers(4);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        headers[i] = audio::WaveHeader{};
        headers[i].data = reinterpret_cast<char*>(data.data() + 4096 * i);
        headers[i].length = 4096;
    }
    const std::uint32_t size = sizeof(audio::WaveHeader);
    // 34 is WAVERR_UNPREPARED: a header must be prepared before it is written.
    EXPECT_EQ(api.waveOutWrite(handle, &headers[0], size), 34u);  // not prepared
    for (auto& header : headers) ASSERT_EQ(api.waveOutPrepareHeader(handle, &header, size), 0u);
    for (auto& header : headers) ASSERT_EQ(api.waveOutWrite(handle, &header, size), 0u);
    // Reset hands every buffer still queued back through the callback.
    ASSERT_EQ(api.waveOutReset(handle), 0u);
    EXPECT_EQ(seen.done, 4);
    for (auto& header : headers) {
        // Reset must clear the in-queue flag, or unprepare would see the header as still queued.
        EXPECT_EQ(header.flags & audio::header_in_queue, 0u);
        EXPECT_EQ(api.waveOutUnprepareHeader(handle, &header, size), 0u);
    }
    EXPECT_EQ(api.waveOutClose(handle), 0u);
    EXPECT_EQ(seen.close, 1);
}

TEST(SdlJoystick, NoControllerReadsAsNoJoystick) {
    const host_joystick::Api api = host_joystick::system_api();
    const std::uint32_t count = api.joyGetNumDevs();
    host_joystick::Capabilities caps;
    host_joystick::Position position;
    // A capabilities size of 3 is too small and gives 165 (JOYERR_PARMS). Index 99 is past any
    // device and gives 167 (JOYERR_UNPLUGGED).
    EXPECT_EQ(api.joyGetDevCapsA(0, &caps, 3), 165u);
    EXPECT_EQ(api.joyGetDevCapsA(99, &caps, sizeof(caps)), 167u);
    EXPECT_EQ(api.joyGetPosEx(99, &position), 167u);
    // The checks above hold whatever is attached; the rest hold only with no controller.
    if (count != 0) GTEST_SKIP() << "a game controller is attached";
    EXPECT_NE(api.joyGetPosEx(0, &position), 0u);
    auto device = host_joystick::platform_device();
    const host_joystick::Reading reading = device->read();
    // Index -1 and byte 0xFF form the reading of no joystick.
    EXPECT_EQ(reading.index, -1);
    EXPECT_EQ(reading.byte, 0xFF);
}

}  // namespace
