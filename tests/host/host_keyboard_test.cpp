/*
 * Tests host_window::Keyboard, which turns host key events with nanosecond times into scan codes
 * sent through a pc98_keyboard::Device on a device clock of 576 ticks per microsecond. Recorder's
 * dispatch callback receives the device at each dispatched time. It can perform the CPU-side read
 * through Keyboard::available_cpu, and it logs the times, the bytes read and every key-state
 * change. Cases cover argument checks, exact time conversion, line and controller latency,
 * typematic repeat, shared scan codes, a full send queue, focus loss, a stalled read, same-time
 * ordering, idle skipping and the sampled source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/host_window.hpp"

namespace {

namespace host_window = vesk::portable::host_window;
namespace pc98_keyboard = vesk::portable::pc98_keyboard;
using host_window::HostKey;
using host_window::Keyboard;

// One grid step is 576,000 ticks, or 1 ms at 576 ticks per microsecond; repeat delays and periods
// below are counted in these steps.
constexpr std::uint64_t grid = 576'000;
constexpr std::uint64_t arrival = 330'234;  // queued code to key-state table, idle line

// The first host time (from origin 0) whose device time is the given tick.
std::int64_t ns_for_tick(std::uint64_t tick) { return static_cast<std::int64_t>((tick * 125 + 71) / 72); }

// Watches the default dispatch: every call's time, every byte the BIOS read,
// and every change of a key-state group (group 10 is the shift state).
struct Change {
    std::uint64_t time;
    int group;
    std::uint8_t value;
    // Defaulted equality lets vectors of Change be compared with EXPECT_EQ, and the stream
    // operator prints them on failure.
    friend bool operator==(const Change&, const Change&) = default;
};
std::ostream& operator<<(std::ostream& out, const Change& c) {
    return out << "{" << c.time << ", " << c.group << ", " << int{c.value} << "}";
}

struct Recorder {
    std::vector<std::uint64_t> times;
    std::vector<std::uint8_t> codes;
    std::vector<Change> changes;
    // The last value seen for the ten groups plus the shift at index 10. It starts at zero, so
    // only changes away from zero are logged first.
    std::array<std::uint8_t, 11> last{};
    // When false, dispatch skips the read, so a delivered byte stays unread in the device.
    bool cpu = true;

    Keyboard::Dispatch dispatch() {
        return [this](pc98_keyboard::Device& device, std::uint64_t time) {
            times.push_back(time);
            // A byte counts as read only if data_ready was set before available_cpu and clear
            // after it.
            const bool had = device.data_ready;
            if (cpu) Keyboard::available_cpu(device, time);
            if (had && !device.data_ready) codes.push_back(device.data);
            for (int g = 0; g < 11; ++g) {
                const std::uint8_t now = g < 10 ? device.key_state[g] : static_cast<std::uint8_t>(device.shift);
                if (now != last[g]) {
                    changes.push_back(Change{time, g, now});
                    last[g] = now;
                }
            }
        };
    }
};

// Runs the action and requires it to throw E with exactly this message; other exception types
// propagate and fail the test.
template <class E>
void expect_failure(const std::function<void()>& action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "no failure, expected " << message;
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(HostKeyboard, RefusesABadClockDispatchOrKey) {
    // A negative start clock or a null dispatch is refused.
    expect_failure<std::invalid_argument>([] { Keyboard(-1, Keyboard::available_cpu); },
                                          "invalid host keyboard clock/dispatch");
    expect_failure<std::invalid_argument>([] { Keyboard(0, nullptr); }, "invalid host keyboard clock/dispatch");

    Keyboard keyboard(100, Keyboard::available_cpu);
    // Key id 21 is out of range. It is refused before the clock advances, so host_time stays at
    // 100.
    expect_failure<std::out_of_range>([&] { keyboard.key(21, true, 500); }, "invalid host key identity");
    EXPECT_EQ(keyboard.host_time(), 100);  // refused before advancing
    // The host clock may not go backward.
    expect_failure<std::logic_error>([&] { keyboard.advance(99); }, "host keyboard clock moved backward");
    expect_failure<std::invalid_argument>([&] { keyboard.elapsed_source(nullptr, nullptr); },
                                          "missing host keyboard clock source");
    expect_failure<std::invalid_argument>([&] { keyboard.source(nullptr, nullptr); }, "missing host keyboard source");
    auto source = keyboard.elapsed_source([] { return std::int64_t{200}; }, nullptr);
    // Group 10 is out of range for group(). host_time stays at 100, so the index is checked before
    // the clock source is used.
    EXPECT_THROW(source.group(10), std::out_of_range);
    EXPECT_EQ(keyboard.host_time(), 100);
}

TEST(HostKeyboard, ConvertsHostNanosecondsExactlyAcrossSmallSteps) {
    Keyboard keyboard(0, Keyboard::available_cpu);
    // A thousand 1 ns steps must total exactly 576 ticks, so no fraction is lost per step even
    // though 1 ns is only 0.576 ticks.
    for (std::int64_t t = 1; t <= 1000; ++t) keyboard.advance(t);
    EXPECT_EQ(keyboard.device_time(), 576u);  // 1 us = 576 ticks
    // 125 steps of 7 ns add 875 ns, which is exactly 504 ticks.
    for (std::int64_t t = 1007; t <= 1000 + 7 * 125; t += 7) keyboard.advance(t);
    EXPECT_EQ(keyboard.device_time(), 576u + 504u);
    keyboard.advance(2000);
    EXPECT_EQ(keyboard.device_time(), 1152u);
}

TEST(HostKeyboard, MakeCodeReachesTheTableAfterTheLineAndTheController) {
    Recorder recorder;
    Keyboard keyboard(1'000'000, recorder.dispatch());
    std::int64_t clock = 1'000'000;
    auto source = keyboard.elapsed_source([&] { return clock; }, nullptr);
    keyboard.key(HostKey::z, true, 1'000'000);
    EXPECT_TRUE(keyboard.keys()[4]);
    // 330,234 ticks are 573,322.9 ns.
    clock = 1'000'000 + 573'322;
    // The bit appears only at the first nanosecond whose tick reaches arrival. 573,322 ns is tick
    // 330,233 and 573,323 ns is tick 330,234.
    EXPECT_EQ(source.group(5), 0x00);
    clock = 1'000'000 + 573'323;
    EXPECT_EQ(source.group(5), 0x02);
    // Exactly one table change and one BIOS read came from the single press.
    EXPECT_EQ(recorder.changes, (std::vector<Change>{{arrival, 5, 0x02}}));
    EXPECT_EQ(recorder.codes, std::vector<std::uint8_t>{0x29});

    // The shift key goes to the shift state, not the table.
    clock += 1'000'000;
    keyboard.key(HostKey::right_shift, true, clock);
    clock += 1'000'000;
    EXPECT_TRUE(source.shift());
    // The table still holds only Z's bit; the shift reached the shift state instead.
    EXPECT_EQ(keyboard.device().key_state, (std::array<std::uint8_t, 10>{0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0}));
}

TEST(HostKeyboard, HeldKeyRepeatsAfterTheDelayAtTheTypematicRate) {
    Recorder recorder;
    Keyboard keyboard(0, recorder.dispatch());
    keyboard.key(HostKey::z, true, 0);
    keyboard.advance(ns_for_tick(700 * grid));

    std::vector<Change> expected{{arrival, 5, 0x02}};
    std::vector<std::uint8_t> codes{0x29};
    // Z pressed at 0 repeats at grid steps 500, 533, …, 698, a 500-step delay and a 33-step
    // period. Each repeat sends a break and then a make. The break reaches the table at k·grid +
    // arrival and the make 330,000 ticks later.
    for (std::uint64_t k = 500; k <= 698; k += 33) {
        // Break then make: the bit is clear between the two BIOS reads.
        expected.push_back({k * grid + arrival, 5, 0x00});
        expected.push_back({k * grid + arrival + 330'000, 5, 0x02});
        codes.push_back(0xA9);
        codes.push_back(0x29);
    }
    EXPECT_EQ(recorder.changes, expected);
    EXPECT_EQ(recorder.codes, codes);

    // Releasing stops the repeat.
    keyboard.key(HostKey::z, false, ns_for_tick(700 * grid));
    keyboard.advance(ns_for_tick(1000 * grid));
    EXPECT_EQ(recorder.codes.size(), codes.size() + 1);
    EXPECT_EQ(recorder.codes.back(), 0xA9);
    EXPECT_EQ(keyboard.device().key_state[5], 0);
}

TEST(HostKeyboard, NewestKeyTakesOverTheRepeatWithAFreshDelay) {
    Recorder recorder;
    Keyboard keyboard(0, recorder.dispatch());
    keyboard.key(HostKey::z, true, 0);
    keyboard.key(HostKey::x, true, ns_for_tick(100 * grid));
    keyboard.key(HostKey::z, false, ns_for_tick(200 * grid));  // not the repeat key: X keeps repeating
    keyboard.advance(ns_for_tick(620 * grid));
    // X pressed at step 100 takes over the repeat, and releasing Z does not stop it. X first
    // repeats at step 100 + 500 = 600 as a break and a make.
    EXPECT_EQ(recorder.codes, (std::vector<std::uint8_t>{0x29, 0x2A, 0xA9, 0xAA, 0x2A}));
    const Change x_break{600 * grid + arrival, 5, 0x00};
    EXPECT_NE(std::find(recorder.changes.begin(), recorder.changes.end(), x_break), recorder.changes.end());
}

TEST(HostKeyboard, KeysSharingAScanCodeReleaseTogether) {
    struct Case {
        HostKey first;
        HostKey second;
        int group;
        std::uint8_t bit;
    };
    // Both Enters share group 3 bit 0x10, and both Shifts share the shift state at index 10.
    for (const Case& c : {Case{HostKey::enter, HostKey::keypad_enter, 3, 0x10},
                          Case{HostKey::left_shift, HostKey::right_shift, 10, 0x01}}) {
        Recorder recorder;
        Keyboard keyboard(0, recorder.dispatch());
        keyboard.key(c.first, true, 0);
        keyboard.key(c.second, true, 10'000'000);
        keyboard.advance(15'000'000);
        ASSERT_EQ(recorder.last[c.group], c.bit);
        // Releasing one key clears the shared bit even though the other is still held.
        keyboard.key(c.first, false, 20'000'000);
        keyboard.advance(30'000'000);
        EXPECT_TRUE(keyboard.keys()[static_cast<int>(c.second)]);
        EXPECT_EQ(recorder.last[c.group], 0) << "group " << c.group;
    }
}

TEST(HostKeyboard, FullSendQueueDropsCodesButKeepsTheHeldFlags) {
    Recorder recorder;
    Keyboard keyboard(0, recorder.dispatch());
    // Forty events at time 0 with no time passing: the device queues 31 codes and drops the rest,
    // while the held flags still follow every event.
    for (int i = 0; i < 20; ++i) {
        keyboard.key(HostKey::z, true, 0);
        keyboard.key(HostKey::z, false, 0);
    }
    EXPECT_EQ(pc98_keyboard::queued_codes(keyboard.device()), 31u);
    EXPECT_FALSE(keyboard.keys()[4]);
    keyboard.advance(100'000'000);
    ASSERT_EQ(recorder.codes.size(), 31u);
    for (std::size_t i = 0; i < recorder.codes.size(); ++i) {
        EXPECT_EQ(recorder.codes[i], i % 2 == 0 ? 0x29 : 0xA9);
    }
    // The 31st code was a make: the table shows Z down although it is released.
    EXPECT_EQ(keyboard.device().key_state[5], 0x02);
}

TEST(HostKeyboard, LosingFocusReleasesHeldKeysInIdOrder) {
    Recorder recorder;
    Keyboard keyboard(0, recorder.dispatch());
    keyboard.key(HostKey::right_shift, true, 0);
    keyboard.key(HostKey::z, true, 1'000'000);
    keyboard.key(HostKey::q, true, 2'000'000);
    keyboard.key(HostKey::left, true, 3'000'000);
    keyboard.advance(10'000'000);
    // The four makes are read in press order.
    EXPECT_EQ(recorder.codes, (std::vector<std::uint8_t>{0x70, 0x29, 0x10, 0x3B}));

    // Losing focus releases every held key. The breaks go out in HostKey id order (left, Z, Q,
    // shift), not in press order.
    keyboard.focus(false, 10'000'000);
    EXPECT_EQ(keyboard.keys(), host_window::Keys{});
    // Key events while unfocused only advance the clock.
    keyboard.key(HostKey::x, true, 11'000'000);
    EXPECT_EQ(keyboard.keys(), host_window::Keys{});
    keyboard.advance(1'000'000'000);  // and the repeat of the left key was cancelled
    EXPECT_EQ(recorder.codes, (std::vector<std::uint8_t>{0x70, 0x29, 0x10, 0x3B, 0xBB, 0xA9, 0x90, 0xF0}));
    EXPECT_EQ(keyboard.device().key_state, (std::array<std::uint8_t, 10>{}));
    EXPECT_FALSE(keyboard.device().shift);

    // After focus returns, presses register again.
    keyboard.focus(true, 1'100'000'000);
    keyboard.key(HostKey::x, true, 1'100'000'000);
    EXPECT_TRUE(keyboard.keys()[6]);
}

TEST(HostKeyboard, UnreadByteStopsTheLineUntilTheBiosRead) {
    Recorder recorder;
    // With the CPU read turned off, the first byte delivered is never consumed.
    recorder.cpu = false;
    Keyboard keyboard(0, recorder.dispatch());
    keyboard.key(HostKey::z, true, 0);
    keyboard.key(HostKey::x, true, 0);
    keyboard.advance(ns_for_tick(700'000));
    const pc98_keyboard::Device& device = keyboard.device();
    // Z's byte waits unread with the line idle, and X's code stays queued behind it.
    EXPECT_TRUE(device.data_ready);
    EXPECT_EQ(device.data, 0x29);
    EXPECT_FALSE(device.line_busy);
    EXPECT_FALSE(device.receive_pending);
    EXPECT_EQ(pc98_keyboard::queued_codes(device), 1u);
    EXPECT_TRUE(device.cpu_ready);
    EXPECT_EQ(device.request, 0x02);

    recorder.cpu = true;
    // The read happens at tick 1,000,000, and X's code is then received 330,000 ticks later. The
    // table changes 234 ticks after that, at 1,330,234, which matches arrival's total.
    keyboard.advance(ns_for_tick(1'000'000));
    EXPECT_EQ(recorder.codes, std::vector<std::uint8_t>{0x29});
    EXPECT_TRUE(device.receive_pending);
    EXPECT_EQ(device.receive_time, 1'330'000u);
    keyboard.advance(ns_for_tick(1'330'233));
    EXPECT_EQ(device.key_state[5], 0x02);
    keyboard.advance(ns_for_tick(1'330'234));
    EXPECT_EQ(device.key_state[5], 0x06);
}

// Equal event times: the receive before the grid tick, the grid tick before the
// controller check (also an idle grid tick, which is otherwise skipped).
TEST(HostKeyboard, EqualTimesRunReceiveThenGridThenCheck) {
    struct Seen {
        std::uint64_t time;
        bool data_ready;
        std::uint32_t countdown;
        bool cpu_ready;
    };
    std::vector<Seen> seen;
    // The state is recorded at every dispatch before the read, so the order of same-time
    // dispatches is visible.
    Keyboard keyboard(0, [&](pc98_keyboard::Device& device, std::uint64_t time) {
        seen.push_back({time, device.data_ready, device.repeat_countdown, device.cpu_ready});
        Keyboard::available_cpu(device, time);
    });
    auto at = [&](std::uint64_t time) {
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.time == time) out.push_back(s);
        }
        return out;
    };

    // Queued at 246,000: the byte arrives on grid tick 1.
    keyboard.key(HostKey::z, true, ns_for_tick(246'000));
    ASSERT_EQ(keyboard.device_time(), 246'000u);
    keyboard.advance(ns_for_tick(600'000));
    auto tie = at(grid);
    ASSERT_EQ(tie.size(), 2u);
    EXPECT_TRUE(tie[0].data_ready);
    EXPECT_EQ(tie[0].countdown, 500u);
    EXPECT_EQ(tie[1].countdown, 499u);

    // Released at 821,766: the break's controller check falls on grid tick 2,
    // where nothing repeats any more.
    keyboard.key(HostKey::z, false, ns_for_tick(821'766));
    ASSERT_EQ(keyboard.device_time(), 821'766u);
    keyboard.advance(ns_for_tick(1'200'000));
    tie = at(2 * grid);
    ASSERT_EQ(tie.size(), 2u);
    EXPECT_EQ(tie[0].countdown, 0u);
    EXPECT_FALSE(tie[0].cpu_ready);
    EXPECT_TRUE(tie[1].cpu_ready);
}

TEST(HostKeyboard, IdleAdvanceSkipsTheGridAndRepeatedTimesDispatchOnlyTheTarget) {
    Recorder recorder;
    Keyboard keyboard(0, recorder.dispatch());
    // An idle hour dispatches once, at 3,600 × 576,000,000 ticks, with no grid steps in between.
    keyboard.advance(3'600'000'000'000);  // an hour
    EXPECT_EQ(recorder.times, std::vector<std::uint64_t>{3'600ull * 576'000'000});
    // Advancing to the same time again dispatches once more, at that same time.
    keyboard.advance(3'600'000'000'000);
    EXPECT_EQ(recorder.times, (std::vector<std::uint64_t>(2, 3'600ull * 576'000'000)));
}

TEST(HostKeyboard, SampledSourceAppliesEachSampleBeforeTheRead) {
    Keyboard keyboard(0, Keyboard::available_cpu);
    std::vector<vesk::portable::pc98_input::Operation> operations;
    host_window::KeySample sample;  // focused, nothing held, time 0
    int samples = 0;
    // Each group or shift read takes one sample and applies it first; operations go straight to
    // the callback without sampling.
    auto source = keyboard.source(
        [&] {
            ++samples;
            return sample;
        },
        [&](vesk::portable::pc98_input::Operation op) { operations.push_back(op); });
    source.operation(1);
    sample.keys[static_cast<int>(HostKey::q)] = true;
    sample.time = 1'000'000;
    // At 1 ms the code is still travelling, since it needs 573,323 ns to reach the table.
    EXPECT_EQ(source.group(2), 0x00);  // pressed now, the code is still on the line
    EXPECT_TRUE(keyboard.keys()[8]);
    sample.time = 2'000'000;
    EXPECT_EQ(source.group(2), 0x01);
    sample.focused = false;
    sample.time = 3'000'000;
    // An unfocused sample drops focus and releases every held key.
    EXPECT_FALSE(source.shift());
    EXPECT_FALSE(keyboard.focused());
    EXPECT_EQ(keyboard.keys(), host_window::Keys{});  // an unfocused sample releases everything
    sample.time = 4'000'000;
    EXPECT_EQ(source.group(2), 0x00);
    // Four reads took four samples; the operation call took none.
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(operations, std::vector<vesk::portable::pc98_input::Operation>{1});
}

}  // namespace
