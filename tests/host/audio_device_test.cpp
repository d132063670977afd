/*
 * Drives the WinMM wave device through a fake that records each call, checking its open format,
 * its sixteen prepared buffers of 1,024 frames, and how push stages partial buffers and writes
 * whole ones. push returns 0 when it takes a block and 1 when it drops one. The fake's completions
 * run the device's static callback, which frees a buffer and lowers queued_frames. Other tests
 * check teardown order, failure paths, and a completion thread running alongside the pushing
 * thread.
 */
#include "host/audio_device.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_winmm.hpp"

namespace {

namespace audio = vesk::portable::audio;
using vesk::portable::pmd::StereoSample;
using vesk::test::FakeWaveOut;

// Frames numbered from first: left = n, right = -n (16-bit wrap).
std::vector<StereoSample> frames(std::size_t count, int first = 0) {
    // The casts wrap to 16 bits; the distinct left values let a written buffer be compared against
    // the exact run of frames expected.
    std::vector<StereoSample> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int n = first + static_cast<int>(i);
        out[i] = StereoSample{static_cast<std::int16_t>(n), static_cast<std::int16_t>(-n)};
    }
    return out;
}

// Builds entries such as "prepare 0" ... "prepare 15", which is how the fake logs per-buffer
// calls.
std::vector<std::string> range_calls(const std::string& name, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back(name + " " + std::to_string(i));
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The reference dynamic_cast throws std::bad_cast if the device is not a WaveDevice; that cast
// reaches the accessors only WaveDevice has.
audio::WaveDevice& wave(std::unique_ptr<audio::Device>& device) {
    return dynamic_cast<audio::WaveDevice&>(*device);
}

// The expected format is 16-bit stereo at 48,000 Hz: 2 channels × 2 bytes = 4-byte blocks, and
// 48,000 × 4 = 192,000 bytes per second.
TEST(AudioDevice, OpensWithTheOutputFormatAndPreparesSixteenBuffers) {
    FakeWaveOut fake;
    {
        auto device = audio::platform_device(fake.api());
        EXPECT_EQ(fake.device, audio::wave_mapper);
        EXPECT_EQ(fake.flags, audio::callback_function);
        EXPECT_EQ(fake.callback, &audio::WaveDevice::callback);
        // The fake later passes this instance value back to the callback, so it cannot be zero.
        EXPECT_NE(fake.instance, 0u);
        EXPECT_EQ(fake.format.format_tag, 1);
        EXPECT_EQ(fake.format.channels, 2);
        EXPECT_EQ(fake.format.samples_per_second, 48000u);
        EXPECT_EQ(fake.format.bytes_per_second, 192000u);
        EXPECT_EQ(fake.format.block_align, 4);
        EXPECT_EQ(fake.format.bits_per_sample, 16);
        EXPECT_EQ(fake.format.extra_size, 0);
        EXPECT_EQ(fake.calls, concat({{"open"}, range_calls("prepare", 0, 16)}));
        EXPECT_EQ(device->queued_frames(), 0u);
        EXPECT_EQ(wave(device).free_buffers(), 16u);
        // Clearing the log here means the check after the scope sees only the teardown: reset,
        // each unprepare, then close.
        fake.calls.clear();
    }
    EXPECT_EQ(fake.calls, concat({{"reset"}, range_calls("unprepare", 0, 16), {"close"}}));
    EXPECT_EQ(fake.violations, 0);
}

TEST(AudioDevice, RefusesAnIncompleteApi) {
    FakeWaveOut fake;
    using Entry = void (*)(audio::Api&);
    const Entry clear[] = {
        [](audio::Api& a) { a.waveOutOpen = nullptr; },
        [](audio::Api& a) { a.waveOutPrepareHeader = nullptr; },
        [](audio::Api& a) { a.waveOutWrite = nullptr; },
        [](audio::Api& a) { a.waveOutReset = nullptr; },
        [](audio::Api& a) { a.waveOutUnprepareHeader = nullptr; },
        [](audio::Api& a) { a.waveOutClose = nullptr; },
    };
    for (const Entry& entry : clear) {
        audio::Api api = fake.api();
        entry(api);
        try {
            audio::platform_device(api);
            ADD_FAILURE() << "accepted an incomplete api";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "incomplete WinMM audio API");
        }
    }
    EXPECT_TRUE(fake.calls.empty());
}

TEST(AudioDevice, OpenFailureNamesTheCallAndCode) {
    FakeWaveOut fake;
    // A nonzero result from open fails it, and the message names the call and the code.
    fake.open_result = 4;
    try {
        audio::platform_device(fake.api());
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "waveOutOpen failed (WinMM 4)");
    }
    EXPECT_EQ(fake.calls, std::vector<std::string>{"open"});
}

// A host that knows why the open failed has its reason after the code; WinMM gives none (a null
// entry or no words) and its line stays as it was.
TEST(AudioDevice, OpenFailureCarriesTheHostsReason) {
    // failure_reason is optional; an empty string, a null return or a null entry all leave the
    // plain message.
    struct Case {
        const char* (*reason)();
        const char* line;
    };
    const Case cases[] = {
        {[]() -> const char* { return "Audio target 'x' not available"; },
         "waveOutOpen failed (WinMM 6): Audio target 'x' not available"},
        {[]() -> const char* { return ""; }, "waveOutOpen failed (WinMM 6)"},
        {[]() -> const char* { return nullptr; }, "waveOutOpen failed (WinMM 6)"},
        {nullptr, "waveOutOpen failed (WinMM 6)"},
    };
    for (const Case& c : cases) {
        FakeWaveOut fake;
        fake.open_result = 6;
        audio::Api api = fake.api();
        api.failure_reason = c.reason;
        try {
            audio::platform_device(api);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.line);
        }
    }
}

TEST(AudioDevice, PrepareFailureClosesWhatWasPrepared) {
    FakeWaveOut fake;
    // The fourth prepare, index 3, fails, so only buffers 0–2 are unprepared before close.
    fake.prepare_fail_at = 3;
    fake.prepare_result = 11;
    try {
        audio::platform_device(fake.api());
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "waveOutPrepareHeader failed (WinMM 11)");
    }
    EXPECT_EQ(fake.calls,
              concat({{"open"}, range_calls("prepare", 0, 4), {"reset"}, range_calls("unprepare", 0, 3), {"close"}}));
}

TEST(AudioDevice, DropsOversizedBlocksAndBlocksThatNeedMoreFreeBuffers) {
    FakeWaveOut fake;
    auto device = audio::platform_device(fake.api());
    auto big = frames(16385);
    // 16,385 frames is one more than sixteen buffers of 1,024 hold, so the whole block is dropped
    // and nothing is written.
    EXPECT_EQ(device->push(big.data(), 16385), 1u);
    EXPECT_EQ(device->queued_frames(), 0u);
    EXPECT_EQ(fake.writes, 0);

    // 16,384 frames need all 16 buffers.
    EXPECT_EQ(device->push(big.data(), 16384), 0u);
    EXPECT_EQ(fake.writes, 16);
    EXPECT_EQ(device->queued_frames(), 16384u);
    EXPECT_EQ(wave(device).free_buffers(), 0u);
    // Nothing free: even one whole buffer is refused, but frames that only
    // stage are taken.
    EXPECT_EQ(device->push(big.data(), 1024), 1u);
    EXPECT_EQ(device->push(big.data(), 1023), 0u);
    EXPECT_EQ(device->queued_frames(), 16384u + 1023u);
    EXPECT_EQ(device->push(big.data(), 1), 1u);
    EXPECT_EQ(device->queued_frames(), 16384u + 1023u);
}

TEST(AudioDevice, CountsStagedFramesAgainstTheFreeBuffers) {
    FakeWaveOut fake;
    auto device = audio::platform_device(fake.api());
    // 14 × 1,024 frames use 14 buffers and leave 2 free; the 5 frames that follow only stage.
    auto block = frames(14 * 1024);
    ASSERT_EQ(device->push(block.data(), block.size()), 0u);
    auto five = frames(5);
    ASSERT_EQ(device->push(five.data(), 5), 0u);
    ASSERT_EQ(wave(device).free_buffers(), 2u);
    ASSERT_EQ(wave(device).staged(), 5u);

    auto more = frames(3067);
    // The staged frames count toward the need, and 3 buffers exceed the 2 free, so nothing is
    // written and staging is unchanged.
    EXPECT_EQ(device->push(more.data(), 3067), 1u);  // (3,067 + 5) / 1,024 = 3 buffers
    EXPECT_EQ(wave(device).staged(), 5u);
    EXPECT_EQ(fake.writes, 14);
    EXPECT_EQ(device->push(more.data(), 3066), 0u);  // (3,066 + 5) / 1,024 = 2 buffers
    // The 3,071 frames fill 2 buffers and leave 3,071 − 2,048 = 1,023 staged.
    EXPECT_EQ(wave(device).staged(), 1023u);
    EXPECT_EQ(fake.writes, 16);
    // The most the device can hold: every buffer queued plus a staging area one frame short of
    // full.
    EXPECT_EQ(device->queued_frames(), 16u * 1024u + 1023u);
}

TEST(AudioDevice, HoldsBackPartialBuffersAndCopiesFramesInOrder) {
    FakeWaveOut fake;
    auto device = audio::platform_device(fake.api());
    auto first = frames(1000, 0);
    auto second = frames(100, 1000);
    // 1,000 frames stay staged, yet queued_frames already counts them.
    EXPECT_EQ(device->push(first.data(), 1000), 0u);
    EXPECT_EQ(fake.writes, 0);
    EXPECT_EQ(device->queued_frames(), 1000u);
    EXPECT_EQ(device->push(second.data(), 100), 0u);
    EXPECT_EQ(fake.writes, 1);
    // 1,000 + 100 = 1,100 fills one buffer and leaves 76 staged.
    EXPECT_EQ(wave(device).staged(), 76u);
    EXPECT_EQ(device->queued_frames(), 1100u);
    // A null pointer with a count of zero is accepted and changes nothing.
    EXPECT_EQ(device->push(nullptr, 0), 0u);
    EXPECT_EQ(device->queued_frames(), 1100u);

    auto third = frames(2100, 1100);
    // 1,100 + 2,100 = 3,200 frames: three whole buffers written in order, and 128 left staged.
    EXPECT_EQ(device->push(third.data(), 2100), 0u);
    const auto written = fake.written();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], frames(1024, 0));
    EXPECT_EQ(written[1], frames(1024, 1024));
    EXPECT_EQ(written[2], frames(1024, 2048));
    EXPECT_EQ(wave(device).staged(), 3200u - 3072u);
    EXPECT_EQ(fake.queued_indices(), (std::vector<std::uintptr_t>{0, 1, 2}));
}

TEST(AudioDevice, CompletionReleasesTheBufferAndTheLowestFreeBufferIsFilledNext) {
    FakeWaveOut fake;
    auto device = audio::platform_device(fake.api());
    auto block = frames(3 * 1024);
    ASSERT_EQ(device->push(block.data(), block.size()), 0u);
    ASSERT_EQ(device->queued_frames(), 3072u);

    // Completing buffer 1 returns its 1,024 frames, and queued_frames drops from 3,072 to 2,048.
    ASSERT_TRUE(fake.complete_index(1));
    EXPECT_EQ(device->queued_frames(), 2048u);
    EXPECT_TRUE(wave(device).buffer_free(1));
    EXPECT_FALSE(wave(device).buffer_free(0));

    // Messages other than WOM_DONE, and a second report of the same buffer,
    // change nothing.
    audio::WaveHeader stray{};
    stray.user = 0;
    // Only wom_done with a queued, in-range buffer index in the header's user field changes the
    // count.
    audio::WaveDevice::callback(fake.handle(), audio::wom_open, fake.instance, reinterpret_cast<std::uintptr_t>(&stray), 0);
    audio::WaveDevice::callback(fake.handle(), audio::wom_close, fake.instance, 0, 0);
    EXPECT_EQ(device->queued_frames(), 2048u);
    stray.user = 1;  // buffer 1 is free already
    audio::WaveDevice::callback(fake.handle(), audio::wom_done, fake.instance, reinterpret_cast<std::uintptr_t>(&stray), 0);
    EXPECT_EQ(device->queued_frames(), 2048u);
    stray.user = 99;  // no such buffer
    audio::WaveDevice::callback(fake.handle(), audio::wom_done, fake.instance, reinterpret_cast<std::uintptr_t>(&stray), 0);
    EXPECT_EQ(device->queued_frames(), 2048u);

    auto next = frames(1024, 5000);
    ASSERT_EQ(device->push(next.data(), 1024), 0u);
    // Buffer 1 is the lowest free index while 0 and 2 are still queued, so the next whole buffer
    // goes there.
    EXPECT_EQ(fake.queued_indices(), (std::vector<std::uintptr_t>{0, 2, 1}));
    EXPECT_EQ(fake.complete_all(), 3u);
    EXPECT_EQ(device->queued_frames(), 0u);
    EXPECT_EQ(wave(device).free_buffers(), 16u);
    EXPECT_EQ(fake.violations, 0);
}

TEST(AudioDevice, FailedWriteUndoesItsAccountingAndEmptiesTheStaging) {
    FakeWaveOut fake;
    // The third write fails. Buffers 0 and 1 stay queued, buffer 2 is freed, and staging drops its
    // 10 leftover frames, leaving 14 buffers free.
    fake.write_fail_at = 2;
    fake.write_result = 5;
    auto device = audio::platform_device(fake.api());
    auto block = frames(3 * 1024 + 10);
    try {
        device->push(block.data(), block.size());
        FAIL() << "pushed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "waveOutWrite failed (WinMM 5)");
    }
    EXPECT_EQ(device->queued_frames(), 2048u);
    EXPECT_EQ(wave(device).staged(), 0u);
    EXPECT_EQ(wave(device).free_buffers(), 14u);
    EXPECT_TRUE(wave(device).buffer_free(2));
    EXPECT_EQ(fake.queued_indices(), (std::vector<std::uintptr_t>{0, 1}));

    // The device still works after the failure (the output's owner decides).
    auto more = frames(1024);
    // After the failure the freed buffer 2 is reused on the next push.
    EXPECT_EQ(device->push(more.data(), 1024), 0u);
    EXPECT_EQ(fake.queued_indices(), (std::vector<std::uintptr_t>{0, 1, 2}));
}

TEST(AudioDevice, ClosingReturnsQueuedBuffersThroughTheCallback) {
    FakeWaveOut fake;
    {
        auto device = audio::platform_device(fake.api());
        auto block = frames(5 * 1024);
        ASSERT_EQ(device->push(block.data(), block.size()), 0u);
        fake.calls.clear();
    }
    // All five queued buffers come back through the callback during teardown, before the
    // unprepares and the close.
    EXPECT_EQ(fake.played().size(), 5u);
    EXPECT_EQ(fake.calls, concat({{"reset"}, range_calls("unprepare", 0, 16), {"close"}}));
    EXPECT_EQ(fake.violations, 0);
}

// A driver that failed to reset and close may still hold the buffers: the
// device keeps its buffer block alive, so a late completion writes into live
// memory (AddressSanitizer reports it otherwise).
TEST(AudioDevice, FailedCloseKeepsTheBuffersAlive) {
    struct Case {
        std::uint32_t reset;
        std::uint32_t unprepare;
        std::uint32_t close;
    };
    // The cases are: reset and close both failing, an unprepare failing, and only close failing.
    for (const Case& c : {Case{5, 0, 5}, Case{5, 33, 0}, Case{0, 0, 5}}) {
        FakeWaveOut fake;
        fake.reset_result = c.reset;
        fake.unprepare_result = c.unprepare;
        fake.close_result = c.close;
        {
            auto device = audio::platform_device(fake.api());
            auto block = frames(2 * 1024);
            ASSERT_EQ(device->push(block.data(), block.size()), 0u);
        }
        // Completions after the device is gone write into its headers; AddressSanitizer would flag
        // this if the buffer block had been freed.
        fake.complete_all();
        // Close is still attempted after an earlier step fails.
        EXPECT_EQ(fake.calls.back(), "close");
    }
}

// The completion callback runs on a second thread while the window thread
// pushes: every buffer is filled only while free, and all frames come back.
TEST(AudioDevice, ThreadedDeviceCompletesEveryBufferOnAnotherThread) {
    FakeWaveOut fake;
    auto device = audio::platform_device(fake.api());
    constexpr int blocks = 96;
    std::atomic<bool> stop{false};
    // The player completes buffers until stop is set, then drains any still queued so all of them
    // come back.
    std::thread player([&] {
        while (!stop.load()) {
            if (!fake.complete_next()) std::this_thread::yield();
        }
        while (fake.complete_next()) {
        }
    });
    int next = 0;
    int dropped = 0;
    while (next < blocks) {
        // Blocks of 700 frames so the buffers fill across push boundaries.
        auto block = frames(700, next * 700);
        // A nonzero return means the block was dropped; the same block is retried after yielding,
        // so frames stay in order.
        if (device->push(block.data(), block.size()) == 0) {
            ++next;
        } else {
            ++dropped;
            std::this_thread::yield();
        }
        // The bound is sixteen full buffers plus a staging area of at most 1,023 frames.
        ASSERT_LE(device->queued_frames(), 16u * 1024u + 1023u);
    }
    stop.store(true);
    player.join();

    // 96 × 700 = 67,200 frames; 65 whole buffers hold 66,560, so 640 stay staged and 65 buffers
    // must have played.
    const std::uint64_t total = blocks * 700;
    const std::uint64_t whole = total / 1024 * 1024;
    EXPECT_EQ(device->queued_frames(), total - whole);
    EXPECT_EQ(wave(device).free_buffers(), 16u);
    const auto played = fake.played();
    ASSERT_EQ(played.size(), whole / 1024);
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(played[i], frames(1024, static_cast<int>(i * 1024))) << "buffer " << i;
    }
    EXPECT_EQ(fake.violations, 0);
    (void)dropped;
}

}  // namespace
