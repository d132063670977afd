/*
 * Checks the host window's refresh schedule and its trace files. A Schedule admits refreshes one
 * at a time through complete, each moving the deadline by the period times the slowdown, and
 * refuses a fifth admission in a tick or a zero slowdown; resync, called after a tick's refreshes,
 * drops any backlog by putting the deadline past now. A Trace creates window.tsv and input.tsv in
 * a fresh directory, writes times relative to an epoch taken at construction, counts rows per
 * kind, and ends each file with one row from finish, after which nothing more is written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_window.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace host_window = vesk::portable::host_window;
namespace pc98_input = vesk::portable::pc98_input;
using host_window::Schedule;

// Nanoseconds per refresh at slowdown 1, the same value the window trace's header reports as
// period_ns.
constexpr std::int64_t period = 17'723'227;

// One timer tick as the window runs it: refreshes while due, at most four,
// then the resync. Returns the refreshes run and the resync result.
std::pair<int, std::int64_t> tick(Schedule& schedule, std::int64_t now, std::uint32_t slowdown) {
    // The admission count is per tick: complete refuses once it reaches four, so it must be reset
    // before the loop.
    schedule.admitted = 0;
    int runs = 0;
    while (schedule.admitted < 4 && now >= schedule.deadline) {
        schedule.complete(slowdown);
        ++runs;
    }
    // Resync runs after the loop so that it sees the deadline the admitted refreshes left behind.
    return {runs, schedule.resync(now, slowdown)};
}

TEST(HostSchedule, AdmitsDueRefreshesAndDropsABacklogBeyondFour) {
    struct Case {
        std::int64_t late;  // how far past the deadline the tick comes
        std::uint32_t slowdown;
        int runs;
        std::int64_t resync;      // expected resync result
        std::int64_t deadline;    // expected deadline after the tick, from the tick's time
    };
    const std::int64_t start = 1'000'000'000;
    // When the deadline is not past now, resync returns now minus deadline plus one and sets the
    // deadline to now plus period times slowdown; otherwise it returns 0. For example, at 10
    // periods late with slowdown 1, four refreshes bring the deadline to start plus 4 periods,
    // resync returns 6 periods plus 1 and the deadline lands one period after now; with slowdown 2
    // the deadline is start plus 8 periods, so the result is 2 periods plus 1.
    const Case cases[] = {
        {-1, 1, 0, 0, 1},                                    // early: nothing due
        {0, 1, 1, 0, period},                                // exactly at the deadline: one refresh
        {period - 1, 1, 1, 0, 1},
        {3 * period, 1, 4, 0, period},                       // four due, caught up
        {3 * period + 5, 1, 4, 0, period - 5},
        {4 * period, 1, 4, 1, period},                       // deadline lands on now: still behind
        {10 * period, 1, 4, 6 * period + 1, period},         // backlog dropped
        {10 * period, 2, 4, 2 * period + 1, 2 * period},
        {0, 2, 1, 0, 2 * period},                            // 35,446,454 ns per refresh
    };
    for (const Case& c : cases) {
        // Each case starts due exactly at start, with nothing admitted and seven refreshes already
        // completed, so the completed check sees only this tick's runs added.
        Schedule schedule{start, 0, 7};
        const std::int64_t now = start + c.late;
        const auto [runs, resync] = tick(schedule, now, c.slowdown);
        EXPECT_EQ(runs, c.runs) << "late " << c.late;
        EXPECT_EQ(resync, c.resync) << "late " << c.late;
        // Measured from now, so the expected values do not depend on start.
        EXPECT_EQ(schedule.deadline - now, c.deadline) << "late " << c.late;
        EXPECT_EQ(schedule.completed, 7u + c.runs);
        EXPECT_EQ(schedule.admitted, static_cast<std::uint32_t>(c.runs));
    }
}

TEST(HostSchedule, RefusesZeroSlowdownAndAFifthRefresh) {
    Schedule schedule{100, 0, 0};
    for (std::uint32_t slowdown : {0u}) {
        try {
            schedule.complete(slowdown);
            FAIL();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "invalid host refresh admission");
        }
    }
    // A refused admission changes neither completed nor the deadline.
    for (int i = 0; i < 4; ++i) schedule.complete(1);
    try {
        schedule.complete(1);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "invalid host refresh admission");
    }
    EXPECT_EQ(schedule.completed, 4u);
    EXPECT_EQ(schedule.deadline, 100 + 4 * period);
    try {
        // Now is far past the deadline, so a valid resync would move it; an unchanged deadline
        // shows the slowdown is checked first.
        schedule.resync(1'000'000'000, 0);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "zero host slowdown");
    }
    EXPECT_EQ(schedule.deadline, 100 + 4 * period);
}

std::vector<std::string> lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> out;
    std::string line;
    const std::string all = text.str();
    // Every written line must end in a newline, with no carriage returns.
    EXPECT_TRUE(all.empty() || all.back() == '\n');
    EXPECT_EQ(all.find('\r'), std::string::npos);
    std::istringstream split(all);
    while (std::getline(split, line)) out.push_back(line);
    return out;
}

// The expected header lines, in the order the row fields are written.
const char* const window_columns =
    "# R seq begin_ns end_ns deadline_ns held shift focused before after scene program generation frame stage "
    "rank character shot x y bullets shots lives bombs misses invincibility audio_frames audio_opens audio_failed "
    "score_units credits power bombing respawn slow_frames run_frames score_digits_units score_delta advice_held "
    "advice_shift";
const char* const input_columns =
    "# I ordinal seq begin_ns end_ns op bios shift joystick_enabled pins before before_shift after after_shift "
    "focused scene program generation frame stage";

// Every field gets its own value, so a column out of place shows in the row; x is negative for the
// sign, and audio_frames exceeds 32 bits.
host_window::Snapshot sample_snapshot() {
    host_window::Snapshot s;
    s.scene = "main";
    s.program = 1;
    s.generation = 2;
    s.frame = 3;
    s.stage = 4;
    s.rank = 5;
    s.character = 6;
    s.shot = 7;
    s.x = -8;
    s.y = 9;
    s.bullets = 10;
    s.shots = 11;
    s.lives = 12;
    s.bombs = 13;
    s.misses = 14;
    s.invincibility = 15;
    s.audio_frames = 16'000'000'000ull;
    s.audio_opens = 17;
    s.audio_failed = true;
    s.score_units = 19;
    s.credits = 20;
    s.power = 21;
    s.bombing = 22;
    s.respawn = 23;
    s.slow_frames = 24;
    s.run_frames = 25;
    s.score_digits_units = 26;
    s.score_delta = 27;
    s.advice_held = 65535;
    s.advice_shift = true;
    return s;
}

TEST(WindowTrace, WritesHeadersAndRowsRelativeToTheEpoch) {
    vesk::test::TempDir temp;
    const auto directory = temp / "nested" / "trace";
    const std::int64_t before = host_window::now_ns();
    host_window::Trace trace(directory, true);
    ASSERT_TRUE(trace.enabled);
    EXPECT_GE(trace.epoch, before);
    EXPECT_LE(trace.epoch, host_window::now_ns());
    const std::int64_t e = trace.epoch;

    const host_window::Snapshot snapshot = sample_snapshot();
    // Held 0x0821 prints as 2081 and the deadline five nanoseconds before the epoch as -5.
    trace.refresh(1, e + 100, e + 250, e - 5, host_window::Input{0x0821, true}, true, 1, 2, snapshot);
    trace.present(1, e + 300, e + 400, true);
    // A resync that dropped nothing writes no row and is not counted.
    trace.resync(e + 500, 0, 1);  // nothing dropped: no row
    trace.resync(e + 600, 17'723'228, 2);

    pc98_input::Observation observation;
    observation.operation = 1;
    // The ten groups print as twenty hex digits, and the joystick value 0xDF prints as 223.
    observation.sample.groups = {0x01, 0x00, 0xAB, 0x10, 0x00, 0x06, 0x00, 0xFF, 0x0C, 0x20};
    observation.sample.shift = 1;
    observation.sample.joystick_present = true;
    observation.sample.joystick = 0xDF;
    observation.before = {0x0001, 0};
    observation.after = {0x2031, 1};
    trace.input_poll(2, e + 700, e + 800, observation, false, snapshot);
    // Operation 0 prints as R; the before and after states are kept from the first poll, and an
    // unnamed snapshot's scene prints as "-".
    observation.operation = 0;
    observation.sample = pc98_input::Sample{};
    host_window::Snapshot unnamed;
    trace.input_poll(2, e + 900, e + 901, observation, true, unnamed);

    // The window end row carries the refresh, present and resync row counts, then the snapshot's
    // audio frames, opens and failure; the input end row carries the input row count.
    trace.finish(snapshot);
    trace.finish(snapshot);  // once only
    trace.refresh(2, e, e, e, {}, true, 1, 1, snapshot);  // after the end: nothing

    EXPECT_EQ(lines(directory / "window.tsv"),
              (std::vector<std::string>{
                  "VESK_WINDOW_TRACE 3 period_ns 17723227 catchup_limit 4 muted 1",
                  window_columns,
                  "R 1 100 250 -5 2081 1 1 1 2 main 1 2 3 4 5 6 7 -8 9 10 11 12 13 14 15 16000000000 17 1 19 20 21 "
                  "22 23 24 25 26 27 65535 1",
                  "P 1 300 400 1",
                  "D 600 17723228 2",
                  "E 1 1 1 16000000000 17 1",
              }));
    EXPECT_EQ(lines(directory / "input.tsv"),
              (std::vector<std::string>{
                  "VESK_INPUT_TRACE 1 host_epoch_ns " + std::to_string(e),
                  input_columns,
                  "I 0 2 700 800 S 0100ab10000600ff0c20 1 1 223 1 0 8241 1 0 main 1 2 3 4",
                  "I 1 2 900 901 R 00000000000000000000 0 0 255 1 0 8241 1 1 - 0 0 0 0",
                  "E 2",
              }));
    EXPECT_EQ(trace.refresh_rows, 1u);
    EXPECT_EQ(trace.present_rows, 1u);
    EXPECT_EQ(trace.resync_rows, 1u);
    EXPECT_EQ(trace.input_rows, 2u);
}

TEST(WindowTrace, DisabledWithoutADirectory) {
    vesk::test::TempDir temp;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    // The working directory is moved into the empty temp directory, so any file written relative
    // to an empty path would show up there.
    host_window::Trace trace("", false);
    std::filesystem::current_path(previous);
    EXPECT_FALSE(trace.enabled);
    trace.refresh(1, 0, 0, 0, {}, true, 1, 1, {});
    trace.present(1, 0, 0, true);
    trace.resync(0, 5, 1);
    trace.input_poll(1, 0, 0, {}, true, {});
    trace.finish({});
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    EXPECT_EQ(trace.refresh_rows + trace.present_rows + trace.resync_rows + trace.input_rows, 0u);
}

TEST(WindowTrace, RefusesSoundExistingOutputsAndUncreatableFiles) {
    vesk::test::TempDir temp;
    struct Case {
        std::filesystem::path directory;
        bool muted;
        const char* message;
    };
    vesk::test::write_bytes(temp / "file", {1});
    std::filesystem::create_directory(temp / "existing");
    // An unmuted trace is refused even at a fresh path, and that path is left uncreated; existing
    // outputs and a path below a file are refused as well.
    const Case cases[] = {
        {temp / "fresh", false, "window trace needs muted fresh outputs"},
        {temp / "existing", true, "window trace needs muted fresh outputs"},
        {temp / "file", true, "window trace needs muted fresh outputs"},
        {temp / "file" / "below", true, "cannot create window/input trace"},
    };
    for (const Case& c : cases) {
        try {
            host_window::Trace trace(c.directory, c.muted);
            ADD_FAILURE() << "accepted " << c.directory;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "fresh"));
}

TEST(WindowTrace, FinishReportsAnEarlierFailedWrite) {
    vesk::test::TempDir temp;
    host_window::Trace trace(temp / "trace", true);
    // A bad input stream stands for a row that failed to be written; finish still writes the
    // window end row and marks the trace finished before it throws, so a second finish does
    // nothing.
    trace.input.setstate(std::ios::badbit);  // a row that could not be written
    trace.present(1, trace.epoch, trace.epoch, true);
    try {
        trace.finish({});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "window/input trace write failed");
    }
    EXPECT_TRUE(trace.finished);
    EXPECT_NO_THROW(trace.finish({}));
    EXPECT_EQ(lines(temp / "trace" / "window.tsv").back(), "E 0 1 0 0 0 0");
}

}  // namespace
