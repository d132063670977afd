/*
 * Drives pause::Scene on a simulated VSYNC timeline and checks when it draws, what it draws and
 * how it ends. PauseRun owns the timeline, the scene, and a sink that keeps every event and notes
 * a readable line for each in the transcript. Its run() feeds refresh budgets to the scene until a
 * result is set. Key timing comes from timeline.hold(refresh, word), which keeps a word held from
 * that refresh until the next hold. Tests compare event lists, first-noted refreshes and golden
 * transcripts, then check budget accounting, refusals and the host-word bit mapping.
 */
#include "main/main_pause.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/text_dump.hpp"
#include "support/timeline_harness.hpp"
#include "support/expect_throw.hpp"

namespace {

namespace vp = vesk::portable;
namespace pause = vp::pause;
using vesk::test::refresh_ns;
using vesk::test::Timeline;

// Kinds 0, 1 and 2 print as string, chars and key-wait, and anything else as "?". Row and
// attribute print in decimal, and text prints as two uppercase hex digits per byte, so bytes above
// 0x7F stay readable in golden files. The cast to unsigned char stops such bytes from
// sign-extending into eight hex digits.
std::string describe(const pause::Event& e) {
    static const char* const names[] = {"string", "chars", "key-wait"};
    std::string out = e.kind >= 0 && e.kind <= 2 ? names[e.kind] : "?";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " row %d attr %d", e.row, e.attribute);
    out += buffer;
    if (!e.text.empty()) {
        out += " ";
        for (const char c : e.text) {
            std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(c));
            out += buffer;
        }
    }
    return out;
}

using vesk::test::message_of;

// A pause scene on a timeline, with every event noted and kept.
struct PauseRun {
    // Members are built in declaration order, with timeline and events before scene, so the
    // scene's constructor gets a live clock and a sink whose targets already exist. Passing irq as
    // false builds a timeline without an interrupt owner. held is the key word already down when
    // the pause opens.
    PauseRun(std::uint16_t held, bool irq = true) : timeline(irq), scene(timeline.clock, held, sink()) {}

    // The sink captures this, so a PauseRun must stay where it was built; a copy's scene would
    // still write into the original.
    pause::Sink sink() {
        return [this](const pause::Event& e) {
            events.push_back(e);
            timeline.note(describe(e));
        };
    }
    // Refreshes with the input function until the result is set.
    std::uint64_t run(std::uint64_t limit = 200, bool sampled = false) {
        // sampled picks advance_elapsed_sampled instead of advance_elapsed; limit caps the number
        // of refreshes, 200 by default.
        const auto input = timeline.input();
        const auto sampler = timeline.sampler();
        const auto spent = timeline.spent();
        return timeline.run(
            [&](std::uint64_t budget) {
                // Phase and selection are read before the advance so that only changes get noted.
                const std::int32_t phase = scene.phase;
                const std::int32_t selection = scene.selection;
                const std::uint64_t left = sampled ? scene.advance_elapsed_sampled(budget, sampler, spent)
                                                   : scene.advance_elapsed(budget, input, spent);
                if (scene.phase != phase || scene.selection != selection) {
                    timeline.note("phase " + std::to_string(scene.phase) + " selection " +
                                  std::to_string(scene.selection));
                }
                if (scene.result != 0) {
                    timeline.note("result " + std::to_string(scene.result) + " frames " +
                                  std::to_string(scene.frames) + " unspent " + std::to_string(left));
                }
                // The unspent part of the budget goes back to the timeline, so spent and returned
                // time can add up to the whole run.
                return left;
            },
            [&] { return scene.result != 0; }, limit);
    }
    // Counts the recorded events of one kind.
    std::size_t count(std::int32_t kind) const {
        std::size_t n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }

    Timeline timeline;
    std::vector<pause::Event> events;
    // Declared last, so it is constructed after timeline and events.
    pause::Scene scene;
};

TEST(Pause, GoldenOpenWithEscapeHeldThenQuit) {
    PauseRun run(0x1000);
    // Esc held until refresh 3; Down at 8..9; Return at 14..16.
    run.timeline.hold(0, 0x1000).hold(4, 0).hold(8, 0x0002).hold(10, 0).hold(14, 0x2000).hold(17, 0);
    run.run();
    ASSERT_EQ(run.scene.result, pause::Scene::result_quit);
    // Nothing is shown until a sample reads no key: one sample per VSYNC event, event k in refresh k.
    EXPECT_EQ(run.timeline.first("string row 12"), 4);
    // Return is released at refresh 17 and the result is noted in that same refresh, so quitting
    // waits for the release.
    EXPECT_EQ(run.timeline.first("result"), 17);
    // Every nanosecond of every refresh is either spent by the scene or handed back unspent.
    EXPECT_EQ(run.timeline.spent_ns + run.timeline.returned_ns, run.timeline.refresh * refresh_ns);
    // The clock moves only by what the scene spent.
    EXPECT_EQ(run.timeline.clock.now_ns, run.timeline.spent_ns);
    // compare_golden returns an empty string on a match and a description of the difference
    // otherwise.
    const std::string message = vesk::test::compare_golden("main/golden/pause_open_quit.txt", run.timeline.transcript());
    EXPECT_TRUE(message.empty()) << message;
}

// The sampled path: with nothing held at open, 0x0001 at refresh 3 and then 0x1000 at refresh 7
// end the pause with resume and selection 0. The last transcript line lists the read operations,
// so the golden file also pins which inputs the sampler read.
TEST(Pause, GoldenEscapeResumesWithQuitSelected) {
    PauseRun run(0);
    run.timeline.hold(3, 0x0001).hold(4, 0).hold(7, 0x1000).hold(9, 0);
    run.run(200, true);
    ASSERT_EQ(run.scene.result, pause::Scene::result_resume);
    EXPECT_EQ(run.scene.selection, 0);
    run.timeline.note("reads " + run.timeline.operations);
    const std::string message = vesk::test::compare_golden("main/golden/pause_resume.txt", run.timeline.transcript());
    EXPECT_TRUE(message.empty()) << message;
}

// Full event order for Down then Return: the title and two choices, with the highlighted choice at
// attribute 233 and the other at 193, then a key wait. Next the highlight moves from row 14 to row
// 15, followed by another key wait. Only after Return is released at refresh 9 are the three rows
// blanked with four spaces at attribute 225.
TEST(Pause, DownThenReturnQuitsAfterTheRelease) {
    PauseRun run(0);
    run.timeline.hold(2, 0x0002).hold(3, 0).hold(5, 0x2000).hold(9, 0);
    run.run();
    ASSERT_EQ(run.scene.result, pause::Scene::result_quit);
    const std::vector<pause::Event> expected = {
        {0, 12, 193, "\xF0\xF1"}, {0, 14, 233, "\xF2\xF3"}, {0, 15, 193, "\xF4\xF5"}, {2, 0, 0, ""},
        {0, 14, 193, "\xF2\xF3"}, {0, 15, 233, "\xF4\xF5"}, {2, 0, 0, ""},        {1, 12, 225, "    "},
        {1, 14, 225, "    "},     {1, 15, 225, "    "},
    };
    EXPECT_EQ(run.events, expected);
    EXPECT_EQ(run.timeline.first("chars row 12"), 9);
}

// 0x4000 ends the pause in the refresh where it is first seen, without waiting for a release and
// without blanking the text. last_sample keeps that word.
TEST(Pause, QuitKeyEndsAtOnceWithTheTextLeft) {
    PauseRun run(0);
    run.timeline.hold(3, 0x4000);
    run.run();
    EXPECT_EQ(run.scene.result, pause::Scene::result_quit);
    EXPECT_EQ(run.timeline.first("result"), 3);
    EXPECT_EQ(run.count(pause::event_characters), 0u);
    EXPECT_EQ(run.scene.last_sample, 0x4000);
}

// Each of these keys only restarts the key wait: the first wait plus one per press makes three. No
// result comes within 12 refreshes, and the scene stays in the menu phase.
TEST(Pause, KeysThatDecideNothingRestartTheWait) {
    for (const std::uint16_t key : {std::uint16_t{0x0004}, std::uint16_t{0x0008}, std::uint16_t{0x0010}}) {
        PauseRun run(0);
        run.timeline.hold(3, key).hold(5, 0).hold(7, key).hold(8, 0);
        run.run(12);
        EXPECT_EQ(run.scene.result, 0) << key;
        EXPECT_EQ(run.count(pause::event_key_wait), 3u) << key;
        EXPECT_EQ(run.events.size(), 6u) << key;  // title, two choices, three key waits
        EXPECT_EQ(run.scene.phase, pause::Scene::phase_menu);
    }
}

// With the Up and Return bits in one sample, the selection toggles and Return then acts, so the
// scene ends with quit when the keys are released at refresh 4.
TEST(Pause, UpAndReturnTogetherToggleThenClose) {
    PauseRun run(0);
    run.timeline.hold(2, 0x2001).hold(4, 0);
    run.run();
    EXPECT_EQ(run.scene.result, pause::Scene::result_quit);
    EXPECT_EQ(run.timeline.first("result"), 4);
}

// A 1000 ns budget that ends before the next VSYNC event is spent entirely on waiting:
// advance_elapsed returns 0 and the spent callback and the clock both see 1000 ns. Nothing is
// drawn, the phase stays opening and held stays 0x1000.
TEST(Pause, ABudgetShortOfTheNextEventIsSpentWhole) {
    PauseRun run(0x1000);
    unsigned long long spent = 0;
    const std::uint64_t left =
        run.scene.advance_elapsed(1000, [] { return static_cast<unsigned short>(0x1000); },
                                  [&](unsigned long long ns) { spent += ns; });
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(spent, 1000u);
    EXPECT_EQ(run.timeline.clock.now_ns, 1000u);
    EXPECT_TRUE(run.events.empty());
    EXPECT_EQ(run.scene.phase, pause::Scene::phase_opening);
    EXPECT_EQ(run.scene.held, 0x1000);
}

// Once result is set, advance_elapsed returns the whole budget, emits no event, leaves the clock
// as it was and accepts an empty spent callback.
TEST(Pause, AFinishedSceneReturnsTheWholeBudget) {
    PauseRun run(0);
    run.timeline.hold(1, 0x4000);
    run.run();
    ASSERT_EQ(run.scene.result, pause::Scene::result_quit);
    const auto clock = run.timeline.clock;
    const std::size_t events = run.events.size();
    EXPECT_EQ(run.scene.advance_elapsed(12345, [] { return static_cast<unsigned short>(0x2000); }, {}), 12345u);
    EXPECT_EQ(run.events.size(), events);
    EXPECT_EQ(run.timeline.clock, clock);
}

// An empty input function is refused with invalid_argument by both advance variants, with the same
// message.
TEST(Pause, Refusals) {
    vp::vsync::RasterClock clock = vesk::test::front_end_clock();
    pause::Scene scene(clock, 0, {});
    EXPECT_EQ(message_of([&] { scene.advance_elapsed(100, {}, {}); }), "pause keyboard provider missing");
    EXPECT_EQ(message_of([&] { scene.advance_elapsed_sampled(100, {}, {}); }), "pause keyboard provider missing");
    EXPECT_THROW(scene.advance_elapsed(100, {}, {}), std::invalid_argument);

    // Without an interrupt the release wait runs on the raster timing; the menu's key wait refuses.
    PauseRun no_irq(0x1000, false);
    int samples = 0;
    // The key reads as held for the first three samples and released from the fourth on.
    const auto input = [&]() -> unsigned short { return ++samples < 4 ? 0x1000 : 0; };
    EXPECT_EQ(message_of([&] { no_irq.scene.advance_elapsed(1'000'000'000, input, {}); }),
              "VSYNC wait has no IRQ owner");
    // Time had reached event 2 and the title and both choices had been emitted before the refusal
    // came.
    EXPECT_EQ(no_irq.timeline.clock.now_ns, no_irq.timeline.clock.event_time(2));
    EXPECT_EQ(no_irq.count(pause::event_string), 3u);

    // An armed wait whose clock lost its interrupt.
    PauseRun lost(0x1000);
    const auto held = [] { return static_cast<unsigned short>(0x1000); };
    // The first 1000 ns leave the scene with its wait armed; clearing irq_owned then makes the
    // next advance refuse.
    lost.scene.advance_elapsed(1000, held, {});
    lost.timeline.clock.irq_owned = 0;
    EXPECT_EQ(message_of([&] { lost.scene.advance_elapsed(1000, held, {}); }), "VSYNC wait has no IRQ owner");
}

// Host and pause words share bits 0x0001 to 0x0008, 0x0020 and 0x4000. Host 0x0800 becomes 0x0010,
// and 0x1000 and 0x2000 trade places. Each bit maps on its own, so 0x7823
// (0x4000+0x2000+0x1000+0x0800+0x0020+0x0002+0x0001) maps to 0x7033
// (0x4000+0x1000+0x2000+0x0010+0x0020+0x0002+0x0001). Every case round-trips in both directions.
TEST(Pause, HostWordMapping) {
    struct Case {
        std::uint16_t host;
        std::uint16_t word;
    };
    const std::vector<Case> cases = {
        {0x0001, 0x0001}, {0x0002, 0x0002}, {0x0004, 0x0004}, {0x0008, 0x0008}, {0x0020, 0x0020},
        {0x0800, 0x0010}, {0x1000, 0x2000}, {0x2000, 0x1000}, {0x4000, 0x4000}, {0x7823, 0x7033},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pause::input_from_host(c.host), c.word) << c.host;
        EXPECT_EQ(pause::input_to_host(c.word), c.host) << c.word;
    }
    // Bits the pause does not know are dropped.
    EXPECT_EQ(pause::input_from_host(0x0010), 0);
    EXPECT_EQ(pause::input_to_host(0x0100), 0);
}

}  // namespace
