/*
 * Checks RasterClock, which gives VSYNC event k a nanosecond time from raster lines (phase plus k
 * steps), a numerator/denominator scale, base_ns and offset_ns. advance() walks now_ns forward and
 * counts passed events in vsync_events. vsync_count and vsync_total move only after install_irq,
 * under a 16-bit count_increment whose fraction carries from one call to the next. until_count()
 * gives the time left until vsync_count reaches a target, and the tests check that it lands on
 * exactly that nanosecond. Each overflow throws a named error, and a refused advance leaves the
 * clock as it was.
 */
#include "pc98/vsync_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace vesk::portable::vsync {
namespace {

// Largest 64-bit value; the overflow tests place times and indices just below it, so one more step
// leaves the range.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Passes only if the operation throws Error with exactly this what() text. A missing throw, or any
// other std::exception (for instance an overflow_error when a logic_error is expected), is
// reported as a failure.
template <typename Error>
void expect_error(const std::function<void()>& operation, const std::string& message) {
    try {
        operation();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "wrong kind of error: " << error.what();
    }
}

// A clock after install_irq, which the counting tests need: without it, advance still counts
// vsync_events but leaves vsync_count and vsync_total alone.
RasterClock owned_clock() {
    RasterClock clock;
    clock.install_irq();
    return clock;
}

TEST(RasterClock, DefaultTimingPutsTheFirstEventsAtRasterLine407Plus440k) {
    const RasterClock clock;
    // The gaps alternate between 17,723,227 and 17,723,226 ns (34,117,212 − 16,393,985 =
    // 17,723,227; 51,840,438 − 34,117,212 = 17,723,226), so the period is not a whole number of
    // nanoseconds.
    const std::uint64_t expected[] = {16'393'985, 34'117'212, 51'840'438, 69'563'665, 87'286'891, 105'010'118};
    for (std::uint64_t k = 0; k < 6; ++k) {
        EXPECT_EQ(clock.event_time(k), expected[k]) << k;
    }
    // The period stays at 17,723,226 or 17,723,227 ns however far out.
    for (std::uint64_t k : {1000ull, 123456789ull, 1ull << 32}) {
        const std::uint64_t period = clock.event_time(k + 1) - clock.event_time(k);
        EXPECT_TRUE(period == 17'723'226 || period == 17'723'227) << k << ": " << period;
    }
}

TEST(RasterClock, FirstEventArrivesExactlyAtItsNanosecond) {
    RasterClock clock = owned_clock();
    // One nanosecond short of event 0 counts nothing; the next nanosecond lands exactly on it, so
    // an event counts as soon as now_ns equals its time.
    clock.advance(16'393'984);
    EXPECT_EQ(clock.vsync_events, 0u);
    EXPECT_EQ(clock.vsync_count, 0);
    clock.advance(1);
    EXPECT_EQ(clock.now_ns, 16'393'985u);
    EXPECT_EQ(clock.vsync_events, 1u);
    EXPECT_EQ(clock.vsync_count, 1);
    EXPECT_EQ(clock.vsync_total, 1);
}

TEST(RasterClock, OneAdvanceOf100MsCountsFiveEvents) {
    RasterClock clock = owned_clock();
    // Events fall at about 16.39, 34.12, 51.84, 69.56 and 87.29 ms; event 5, at 105,010,118 ns, is
    // still ahead of 100,000,000, so the count is five.
    clock.advance(100'000'000);
    EXPECT_EQ(clock.vsync_events, 5u);
    EXPECT_EQ(clock.vsync_count, 5);
    EXPECT_EQ(clock.now_ns, 100'000'000u);
}

TEST(RasterClock, ManySmallAdvancesEqualOneLargeOne) {
    RasterClock stepped = owned_clock();
    RasterClock whole = owned_clock();
    // One round sums to 74,723,231 ns and includes a zero step and a step of exactly one long
    // period. After 200 rounds the whole state must equal that of a single advance by the total,
    // compared with operator==.
    const std::uint64_t steps[] = {1, 17'723'227, 3, 999'999, 16'000'000, 0, 40'000'001};
    std::uint64_t total = 0;
    for (int round = 0; round < 200; ++round) {
        for (std::uint64_t step : steps) {
            stepped.advance(step);
            total += step;
        }
    }
    whole.advance(total);
    EXPECT_EQ(stepped, whole);
    // Here the 16-bit count rises once per event since install_irq, so it equals the event count
    // truncated to 16 bits.
    EXPECT_EQ(stepped.vsync_count, static_cast<std::uint16_t>(stepped.vsync_events));
}

TEST(RasterClock, CountersMoveOnlyWhileTheInterruptIsOwned) {
    RasterClock clock;
    clock.advance(100'000'000);
    EXPECT_EQ(clock.vsync_events, 5u);
    EXPECT_EQ(clock.vsync_count, 0);
    EXPECT_EQ(clock.vsync_total, 0);
    // Without an owner, a target already reached returns 0, while a target above the count throws
    // instead of waiting for a count that cannot rise.
    EXPECT_EQ(clock.until_count(0), 0u);
    expect_error<std::logic_error>([&] { (void)clock.until_count(1); }, "VSYNC wait has no IRQ owner");

    clock.vsync_count = 9;
    EXPECT_EQ(clock.until_count(9), 0u);
    // 3 lies below 9, so it counts as reached too.
    EXPECT_EQ(clock.until_count(3), 0u);
    expect_error<std::logic_error>([&] { (void)clock.until_count(10); }, "VSYNC wait has no IRQ owner");

    clock.install_irq();
    // install_irq restarts the count at 0 and drops the 9 written above.
    EXPECT_EQ(clock.vsync_count, 0);
    // now_ns goes from 100,000,000 to 117,723,227 ns, which passes only event 5, at 105,010,118.
    clock.advance(17'723'227);
    EXPECT_EQ(clock.vsync_count, 1);
    EXPECT_EQ(clock.vsync_total, 1);
}

TEST(RasterClock, UntilCountGivesTheTimeToTheEventThatReachesTheTarget) {
    RasterClock clock = owned_clock();
    clock.advance(40'000'000);  // events 0 and 1 passed
    ASSERT_EQ(clock.vsync_count, 2);
    // Target 3 is reached by event 2, so the wait is 51,840,438 − 40,000,000 = 11,840,438 ns.
    EXPECT_EQ(clock.until_count(3), 51'840'438u - 40'000'000u);
    EXPECT_EQ(clock.until_count(4), 69'563'665u - 40'000'000u);
    EXPECT_EQ(clock.until_count(2), 0u);

    clock.vsync_count = 65535;
    EXPECT_EQ(clock.until_count(0), 0u);  // 0 is below 65535 as a 16-bit value

    // Advancing by exactly the answer reaches the target, one nanosecond less does not.
    clock.vsync_count = 0;
    const std::uint64_t wait = clock.until_count(10);
    // The copy lets the same wait be tried one nanosecond short without disturbing clock.
    RasterClock short_of = clock;
    short_of.advance(wait - 1);
    EXPECT_EQ(short_of.vsync_count, 9);
    clock.advance(wait);
    EXPECT_EQ(clock.vsync_count, 10);
}

TEST(RasterClock, FractionalIncrementCarriesBetweenAdvancesAndWaitsAgree) {
    // Increments from 0 up to 65535 change how the count rises per event; for each one,
    // until_count must still land exactly on the event that raises the count, whatever fraction is
    // carried.
    for (std::uint16_t increment : {std::uint16_t{0}, std::uint16_t{1000}, std::uint16_t{32768}, std::uint16_t{65535}}) {
        RasterClock clock = owned_clock();
        clock.count_increment = increment;
        for (int wait = 0; wait < 4; ++wait) {
            const std::uint16_t target = static_cast<std::uint16_t>(clock.vsync_count + 1);
            const std::uint64_t time = clock.until_count(target);
            // The target lies above the count, so a zero wait would ignore the event still to
            // come.
            ASSERT_GT(time, 0u);
            RasterClock short_of = clock;
            short_of.advance(time - 1);
            EXPECT_LT(short_of.vsync_count, target) << increment;
            clock.advance(time);
            EXPECT_EQ(clock.vsync_count, target) << increment;
            // Both counters start at 0 at install_irq and rise together, so they stay equal.
            EXPECT_EQ(clock.vsync_total, clock.vsync_count);
        }
    }

    // Half an event dropped per event: the counters rise every second event.
    RasterClock half = owned_clock();
    half.count_increment = 32768;
    const std::uint16_t expected[] = {1, 1, 2, 2, 3};
    for (int event = 0; event < 5; ++event) {
        // Advances exactly to the next event's time, so each iteration passes one event.
        half.advance(half.event_time(half.vsync_events) - half.now_ns);
        EXPECT_EQ(half.vsync_count, expected[event]) << event;
    }
    // Five events add 5 × 32768; modulo 65536 that leaves 32768.
    EXPECT_EQ(half.count_fraction, 32768);
}

TEST(RasterClock, ZeroElapsedCatchesUpEventsAtNowButNeverMovesBack) {
    RasterClock clock = owned_clock();
    clock.now_ns = 16'393'985;  // as if the time was set without counting
    // An event whose time equals now_ns is counted even though no time elapses.
    clock.advance(0);
    EXPECT_EQ(clock.vsync_events, 1u);
    EXPECT_EQ(clock.vsync_count, 1);
    const RasterClock before = clock;
    // A second zero advance finds no further event at or before now, so nothing changes.
    clock.advance(0);
    EXPECT_EQ(clock, before);
}

TEST(RasterClock, OverflowingAdvanceIsRefusedAndChangesNothing) {
    RasterClock clock = owned_clock();
    clock.advance(50'000'000);
    // Set directly, so advance(6) would pass 2^64 − 1 by one.
    clock.now_ns = kMax - 5;
    clock.vsync_events = 3;
    const RasterClock before = clock;
    // The comparison with before checks that no field was written before the refusal.
    expect_error<std::overflow_error>([&] { clock.advance(6); }, "VSYNC time overflow");
    EXPECT_EQ(clock, before);
}

TEST(RasterClock, ConstantEventTimeThatHasPassedIsAFrameOverflow) {
    RasterClock clock = owned_clock();
    clock.step_lines = 0;  // every event lies at the same instant
    clock.advance(16'393'984);
    EXPECT_EQ(clock.vsync_events, 0u);
    const RasterClock before = clock;
    // With every event at 16,393,985 ns, reaching that instant would pass every index at once, so
    // advance throws instead of counting without end and leaves the state as before.
    expect_error<std::overflow_error>([&] { clock.advance(1); }, "VSYNC frame overflow");
    EXPECT_EQ(clock, before);
}

TEST(RasterClock, OverflowingEventTimesCountAsAfterNowInsideAdvance) {
    RasterClock clock;
    clock.denominator = 1;
    clock.numerator = 1;
    clock.step_lines = 1;
    clock.phase_lines = 0;  // event k at k seconds
    // 18,446,744,073 s is 18,446,744,073,000,000,000 ns, which fits under 2^64 − 1 (about
    // 18,446,744,073.7 s); one second more does not.
    EXPECT_EQ(clock.event_time(18'446'744'073ull), 18'446'744'073'000'000'000ull);
    expect_error<std::overflow_error>([&] { (void)clock.event_time(18'446'744'074ull); }, "VSYNC raster overflow");
    // advance does not throw on the event that cannot be represented: it counts as later than now,
    // so events 0 through 18,446,744,073 are counted, 18,446,744,074 in all.
    clock.advance(kMax);
    EXPECT_EQ(clock.vsync_events, 18'446'744'074ull);
    EXPECT_EQ(clock.now_ns, kMax);
}

TEST(RasterClock, EventTimeReportsEachOverflow) {
    // Each case drives one stage of event_time past 64 bits on an otherwise default clock and
    // names the message expected. For example, with denominator 4 the index 4 × 18,446,744,073 + 3
    // is 18,446,744,073 whole seconds plus 3/4 s: the seconds fit, but adding 750,000,000 ns
    // exceeds 2^64 − 1.
    const struct {
        const char* label;
        std::function<void(RasterClock&)> setup;
        std::uint64_t index;
        const char* message;
    } cases[] = {
        {"step times index", [](RasterClock&) {}, kMax, "VSYNC raster overflow"},
        {"phase plus step", [](RasterClock& c) { c.step_lines = 1; c.phase_lines = 2; }, kMax - 1, "VSYNC time overflow"},
        {"numerator times line", [](RasterClock& c) { c.step_lines = 1; c.numerator = 0xFFFFFFFFu; }, 1ull << 33,
         "VSYNC raster overflow"},
        {"whole seconds", [](RasterClock& c) { c.denominator = 1; c.numerator = 1; c.step_lines = 1; c.phase_lines = 0; },
         18'446'744'074ull, "VSYNC raster overflow"},
        {"seconds plus fraction",
         [](RasterClock& c) { c.denominator = 4; c.numerator = 1; c.step_lines = 1; c.phase_lines = 0; },
         4ull * 18'446'744'073ull + 3ull, "VSYNC time overflow"},
        {"base", [](RasterClock& c) { c.base_ns = kMax - 10; }, 0, "VSYNC time overflow"},
        {"offset", [](RasterClock& c) { c.offset_ns = kMax - 10; }, 0, "VSYNC time overflow"},
    };
    for (const auto& c : cases) {
        RasterClock clock;
        c.setup(clock);
        SCOPED_TRACE(c.label);
        expect_error<std::overflow_error>([&] { (void)clock.event_time(c.index); }, c.message);
    }
}

TEST(RasterClock, EventTimeAddsBaseAndOffsetAndHandlesZeroNumerator) {
    RasterClock clock;
    clock.base_ns = 1000;
    clock.offset_ns = 20;
    // Base and offset are both added to the raster time; passing false leaves out only the offset.
    EXPECT_EQ(clock.event_time(0), 16'393'985u + 1020u);
    EXPECT_EQ(clock.event_time(0, false), 16'393'985u + 1000u);
    clock.numerator = 0;
    // A zero numerator makes every raster time zero, so even a huge index gives base plus offset.
    EXPECT_EQ(clock.event_time(kMax / 1000), 1020u);
}

TEST(RasterClock, UntilCountRefusesAPhaseMovedBehindNowAndAnIndexOverflow) {
    RasterClock moved = owned_clock();
    // With a base of 1 s, event 0 lies at 1,016,393,985 ns and event 1 at 1,034,117,212, so
    // advancing to 1,020,000,000 passes exactly one.
    moved.base_ns = 1'000'000'000;
    moved.advance(1'020'000'000);
    ASSERT_EQ(moved.vsync_events, 1u);
    // Dropping the base puts the next event, index 1, at 34,117,212 ns, far behind now;
    // until_count throws rather than report a wait for a time already past.
    moved.base_ns = 0;
    expect_error<std::logic_error>([&] { (void)moved.until_count(static_cast<std::uint16_t>(moved.vsync_count + 1)); },
                                   "VSYNC raster phase moved backwards");

    RasterClock full = owned_clock();
    full.numerator = 0;
    full.step_lines = 0;
    // All events sit at time 0. The event that raises the count to 1 has index kMax, and the one
    // for 2 would need kMax + 1.
    full.vsync_events = kMax;
    EXPECT_EQ(full.until_count(1), 0u);  // event index kMax itself is representable
    expect_error<std::overflow_error>([&] { (void)full.until_count(2); }, "VSYNC time overflow");
}

TEST(RasterClock, NextEventTimeWithoutOffsetIgnoresTheOffset) {
    RasterClock clock;
    clock.offset_ns = 10'000'000;
    clock.advance(20'000'000);
    EXPECT_EQ(clock.vsync_events, 0u);  // T(0) with offset is 26,393,985
    // Event 0 without offset (16,393,985) has already passed, so the next time without offset is
    // event 1's. until_next_event still measures to the offset event 0: 26,393,985 − 20,000,000.
    EXPECT_EQ(clock.next_event_time_without_offset(), 34'117'212u);
    EXPECT_EQ(clock.until_next_event(), 6'393'985u);
}

}  // namespace
}  // namespace vesk::portable::vsync
