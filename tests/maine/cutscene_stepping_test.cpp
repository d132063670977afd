/*
 * Checks how a cutscene Script spends frames and time after begin. advance runs it one frame at a
 * time and passes events to a sink. A Script built on a RasterClock must use advance_elapsed,
 * which takes a span of nanoseconds, returns the part it did not use and reports what it spends.
 * The state field moves between reading, delaying, key release and press, measure waits and done,
 * and the tests time each of these, including fade tones and measure waits ended by the owner. The
 * last tests build Scenes, which pair a script with a canvas, from synthetic endings and check
 * that frame and time runs of all eight match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "maine/cutscene_script.hpp"
#include "support/cutscene_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/maine_printers.hpp"
#include "support/synthetic_game.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace cs = vp::cutscene;
namespace vsync = vp::vsync;
using cs::Event;
using cs::Kind;
using cs::Script;

namespace {

constexpr std::uint64_t kRefresh = 17'723'227;  // ns of one displayed refresh

vp::Bytes bytes_of(const std::string& text) { return vp::Bytes(text.begin(), text.end()); }

// Only the first three numbers matter for the events checked here; the rest and the text stay
// empty.
Event ev(Kind kind, int a = 0, int b = 0, int c = 0) { return Event{kind, a, b, c, 0, 0, {}}; }

// A frame-driven script with a record of what each frame handed out.
struct FrameRun {
    Script script;
    std::vector<Event> events;
    std::vector<int> event_frames;
    std::vector<int> tones;  // the tone after each frame
    int frame = 0;

    explicit FrameRun(const std::string& text) : script(bytes_of(text), nullptr) { script.begin(); }

    void step(std::uint16_t input = 0) {
        ++frame;
        script.advance(input, [this](const Event& e) {
            events.push_back(e);
            event_frames.push_back(frame);
        });
        tones.push_back(script.tone);
    }
    // The frame in which the n-th event of a kind was handed out.
    int frame_of(Kind kind, int n = 0) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == kind && n-- == 0) return event_frames[i];
        return -1;
    }
};

cs::Keys no_keys() {
    return [] { return std::uint16_t{0}; };
}

// Each time-driven test gets its own clock with its interrupt installed, so the times read from it
// belong to that test alone.
vsync::RasterClock owned_clock() {
    vsync::RasterClock clock;
    clock.install_irq();
    return clock;
}

}  // namespace

TEST(CutsceneStepping, BeginAndRefusals) {
    FrameRun run("\\$");
    // A second begin is refused; the first one queued snap as the script's first event.
    vt::expect_throw_message<std::logic_error>([&] { run.script.begin(); }, "MAINE script already started");
    EXPECT_EQ(run.script.queue.front(), ev(Kind::snap));
    vt::expect_throw_message<std::logic_error>([&] { run.script.complete_measure_wait(); },
                                               "MAINE is not waiting for a song measure");
    // A frame-driven script has no clock, so time-driven advance is refused even when keys are
    // given.
    vt::expect_throw_message<std::logic_error>(
        [&] { run.script.advance_elapsed(1, no_keys(), {}, {}, {}, {}, {}, {}); },
        "elapsed cutscene requires clock and keys");

    vsync::RasterClock clock = owned_clock();
    Script timed(bytes_of("\\$"), &clock);
    timed.begin();
    vt::expect_throw_message<std::logic_error>([&] { timed.advance(0, {}); },
                                               "timed cutscene requires elapsed admission");
    // With a clock but no key function the same refusal comes.
    vt::expect_throw_message<std::logic_error>([&] { timed.advance_elapsed(1, {}, {}, {}, {}, {}, {}, {}); },
                                               "elapsed cutscene requires clock and keys");
    // Not started: nothing happens and all the time comes back.
    Script idle(bytes_of("\\$"), &clock);
    EXPECT_EQ(idle.advance_elapsed(123, no_keys(), {}, {}, {}, {}, {}, {}), 123u);
}

TEST(CutsceneStepping, BeginResetsTheTextStateButNotTheDefault) {
    Script script(bytes_of("\\e\\$"), nullptr);
    script.x = 1;
    script.y = 2;
    script.effect = 7;
    script.colour = 1;
    script.box_delay = 9;
    // default_number survives begin, so the bare \e takes 42.
    script.default_number = 42;
    script.begin();
    EXPECT_EQ(script.x, 80);
    EXPECT_EQ(script.y, 320);
    EXPECT_EQ(script.effect, 2);
    EXPECT_EQ(script.colour, 15);
    EXPECT_EQ(script.box_delay, 1);
    std::vector<Event> events;
    while (script.state != Script::state_done) script.advance(0, [&](const Event& e) { events.push_back(e); });
    ASSERT_GE(events.size(), 3u);
    // Events 0 to 2 are begin's snap, se_begin and se.
    EXPECT_EQ(events[2], ev(Kind::se, 42));
}

TEST(CutsceneStepping, DelaysResumeTheirLengthAfterTheFrameThatReadThem) {
    // Box step delays of 0 last one frame each; of 3, three frames.
    for (const auto& [step, spacing] : {std::pair{0, 1}, std::pair{3, 3}}) {
        // \v sets the box step delay and \s- runs the box without a wait, giving four delays.
        FrameRun run("\\v" + std::to_string(step) + "\\s-\\$");
        while (run.script.state != Script::state_done && run.frame < 100) run.step();
        // The n-th delay comes in frame 1 + n * spacing: with 3, frames 1, 4, 7 and 10, and the
        // script ends in frame 13.
        for (int n = 0; n < 4; ++n) EXPECT_EQ(run.frame_of(Kind::delay, n), 1 + n * spacing) << step;
        EXPECT_EQ(run.frame, 1 + 4 * spacing) << step;
        // The stop command's events come out in the frame that ends the script.
        EXPECT_EQ(run.events.back(), ev(Kind::bg_free));
        EXPECT_EQ(run.event_frames.back(), run.frame);
    }
}

TEST(CutsceneStepping, TheFourFadesAndTheirTones) {
    // Tones run from 0 fully faded out through 100, the picture's own colours, to 200 fully white;
    // step is the change per fade step.
    struct FadeCase {
        std::string script;
        int start;
        int step;
        int target;
    };
    for (const FadeCase& c : {FadeCase{"\\fo2", 100, -6, 0}, FadeCase{"\\fi2", 0, 6, 100},
                              FadeCase{"\\wo2", 100, 6, 200}, FadeCase{"\\wi2", 200, -6, 100}}) {
        FrameRun run(c.script + "\\k\\$");
        while (run.script.state != Script::state_release && run.frame < 100) run.step();
        std::vector<int> expected;
        // The start tone for hold + 1 frames, then each step for hold frames; 17 steps in all.
        expected.insert(expected.end(), 3, c.start);
        // \fo2 gives 100 for three frames, then 94, 94, 88, 88 and on down to 4, then 0.
        for (int n = 1; n <= 16; ++n) expected.insert(expected.end(), 2, c.start + n * c.step);
        expected.push_back(c.target);
        EXPECT_EQ(run.tones, expected) << c.script;
        EXPECT_EQ(run.frame_of(Kind::wait), 36) << c.script;  // reading resumed with the last step
    }
    // Hold 0: the target on the next frame, and reading goes on in it.
    FrameRun quick("\\fi0\\k\\$");
    quick.step();
    // Frame 1 reads the fade and keeps the start tone 0.
    EXPECT_EQ(quick.tones.back(), 0);
    quick.step();
    EXPECT_EQ(quick.tones.back(), 100);
    EXPECT_EQ(quick.frame_of(Kind::wait), 2);
    // A tone command sets the tone as it is read, after its one-frame delay.
    FrameRun toned("\\t150\\k\\$");
    toned.step();
    // The one-frame delay of \t keeps tone 100 in frame 1; 150 shows a tone may pass 100.
    EXPECT_EQ(toned.tones.back(), 100);
    toned.step();
    EXPECT_EQ(toned.tones.back(), 150);
}

TEST(CutsceneStepping, KeyWaitsNeedAReleaseFirst) {
    FrameRun run("\\k\\$");
    run.step(0x20);  // the wait is read while a key is held
    EXPECT_EQ(run.script.state, Script::state_release);
    run.step(0x20);
    EXPECT_EQ(run.script.state, Script::state_release);
    // One frame with no key moves the wait from release to press.
    run.step(0);
    EXPECT_EQ(run.script.state, Script::state_press);
    for (int i = 0; i < 50; ++i) run.step(0);  // no time-out
    EXPECT_EQ(run.script.state, Script::state_press);
    // Any key bit, here 0x01, ends the wait; the stop command is read in the next frame.
    run.step(0x01);
    EXPECT_EQ(run.script.state, Script::state_reading);
    EXPECT_EQ(run.events.back(), ev(Kind::wait));  // reading resumes on the next frame
    run.step(0x01);
    EXPECT_EQ(run.script.state, Script::state_done);

    // A time-out counts frames without a key once the keys are released.
    FrameRun timed("\\k3\\$");
    timed.step();
    timed.step();
    EXPECT_EQ(timed.script.state, Script::state_press);
    timed.step();
    timed.step();
    EXPECT_EQ(timed.script.state, Script::state_press);
    timed.step();
    EXPECT_EQ(timed.script.state, Script::state_reading);

    // 9999 never times out; a negative time-out ends the wait at the release.
    FrameRun never("\\$");
    // Pushed straight into the queue after begin's snap, since time-outs of 9999 and -1 cannot be
    // written in three digits.
    never.script.queue.push_back(ev(Kind::wait, 9999));
    for (int i = 0; i < 200; ++i) never.step();
    EXPECT_EQ(never.script.state, Script::state_press);
    FrameRun negative("\\$");
    negative.script.queue.push_back(ev(Kind::wait, -1));
    negative.step();
    negative.step(0);
    EXPECT_EQ(negative.script.state, Script::state_reading);
}

TEST(CutsceneStepping, FrameDrivenMeasureWaitsEndByTheOwner) {
    // \v0 makes each box delay one frame, so ten frames are more than enough to reach the measure
    // wait.
    FrameRun run("\\v0\\wm3,20\\$");
    for (int i = 0; i < 10; ++i) run.step();
    EXPECT_EQ(run.script.state, Script::state_measure);
    EXPECT_EQ(run.events.back(), ev(Kind::measure, 3, 20));
    // The owner ends the wait; the next frame then reads the stop.
    run.script.complete_measure_wait();
    EXPECT_EQ(run.script.state, Script::state_reading);
    run.step();
    EXPECT_EQ(run.script.state, Script::state_done);
}

TEST(CutsceneStepping, TimeDrivenSpansReturnWhatTheyDoNotUse) {
    vsync::RasterClock clock = owned_clock();
    // \v1 and \s-: four box delays of one VSYNC each.
    Script script(bytes_of("\\v1\\s-\\$"), &clock);
    script.begin();
    std::vector<Event> events;
    std::uint64_t advanced = 0;
    const cs::EventSink sink = [&](const Event& e) { events.push_back(e); };
    const vsync::SpentCallback spent = [&](unsigned long long ns) { advanced += ns; };
    // A span that ends inside the first delay is used up.
    EXPECT_EQ(script.advance_elapsed(1'000'000, no_keys(), sink, {}, spent, {}, {}, {}), 0u);
    EXPECT_EQ(script.state, Script::state_delaying);
    EXPECT_EQ(advanced, 1'000'000u);
    // Four delays of one VSYNC each: the script ends at the fourth VSYNC event.
    const std::uint64_t end = clock.event_time(3);
    const std::uint64_t left = script.advance_elapsed(1'000'000'000, no_keys(), sink, {}, spent, {}, {}, {});
    EXPECT_EQ(script.state, Script::state_done);
    // The second call used its span only up to the fourth VSYNC, end - 1 ms, and returns the rest.
    EXPECT_EQ(left, 1'000'000'000u - (end - 1'000'000));
    // advanced equals end since the clock started at 0 and every nanosecond moved was reported.
    EXPECT_EQ(advanced, end);
    EXPECT_EQ(events.back(), ev(Kind::bg_free));
    // Once done, a span comes back untouched.
    EXPECT_EQ(script.advance_elapsed(55, no_keys(), sink, {}, spent, {}, {}, {}), 55u);
}

TEST(CutsceneStepping, TimeDrivenMeasureWaitCountsVsyncsWithoutMusic) {
    vsync::RasterClock clock = owned_clock();
    Script script(bytes_of("\\v0\\wm3,5\\$"), &clock);
    script.begin();
    bool asked = false;
    // After the sink come a tone callback, the spent callback, a test for music playing, the
    // measure source and a callback giving a number of nanoseconds.
    const std::uint64_t left = script.advance_elapsed(
        1'000'000'000, no_keys(), {}, {}, {}, [] { return false; },
        [&]() -> std::optional<std::uint16_t> {
            asked = true;
            return std::nullopt;
        },
        [] { return std::uint64_t{0}; });
    // The box delays of 0 take no VSYNC in time; the wait then counts 5 from a zeroed counter.
    EXPECT_EQ(script.state, Script::state_done);
    EXPECT_EQ(left, 1'000'000'000u - clock.event_time(4));
    // The measure source was still asked, and answered with no measure.
    EXPECT_TRUE(asked);
    // The VSYNC count is disarmed once the wait is over.
    EXPECT_FALSE(script.vsync_armed);
}

TEST(CutsceneStepping, TimeDrivenMeasureWaitFollowsTheMusic) {
    vsync::RasterClock clock = owned_clock();
    Script script(bytes_of("\\v0\\wm3,5\\$"), &clock);
    script.begin();
    std::uint16_t measure = 0;
    std::uint64_t steps = 0;
    const cs::MeasureSource source = [&]() -> std::optional<std::uint16_t> { return measure; };
    const vsync::SpentCallback spent = [&](unsigned long long ns) {
        EXPECT_LE(ns, 1000u);
        if (++steps % 4 == 0) ++measure;  // the owner renders sound: a measure every 4 ticks
    };
    const std::uint64_t left = script.advance_elapsed(
        1'000'000, no_keys(), {}, {}, spent, [] { return true; }, source, [] { return std::uint64_t{1000}; });
    EXPECT_EQ(script.state, Script::state_done);
    EXPECT_EQ(left, 1'000'000u - 12'000u);
    EXPECT_EQ(clock.now_ns, 12'000u);

    // A service that cannot move on is refused.
    Script stuck(bytes_of("\\v0\\wm3,5\\$"), &clock);
    stuck.begin();
    measure = 0;
    vt::expect_throw_message<std::logic_error>(
        [&] {
            // With the callback giving 0, no time could pass while following the music, and
            // advance_elapsed throws rather than loop.
            stuck.advance_elapsed(1'000, no_keys(), {}, {}, {}, [] { return true; }, source,
                                  [] { return std::uint64_t{0}; });
        },
        "cutscene measure made no progress");

    // Music playing and no measure function: the whole span passes each call, for ever.
    Script endless(bytes_of("\\v0\\wm3,5\\$"), &clock);
    endless.begin();
    const std::uint64_t before = clock.now_ns;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(endless.advance_elapsed(5'000'000, no_keys(), {}, {}, {}, [] { return true; }, {}, {}), 0u);
    EXPECT_EQ(endless.state, Script::state_measure);
    EXPECT_EQ(clock.now_ns - before, 15'000'000u);
}

TEST(CutsceneStepping, TimeDrivenKeyWaitsReportTheirStates) {
    vsync::RasterClock clock = owned_clock();
    Script script(bytes_of("\\k\\$"), &clock);
    script.begin();
    std::uint16_t keys = 0x20;
    const cs::Keys held = [&] { return keys; };
    // While a key is held the wait stays in release and uses all three refreshes.
    EXPECT_EQ(script.advance_elapsed(3 * kRefresh, held, {}, {}, {}, {}, {}, {}), 0u);
    EXPECT_EQ(script.state, Script::state_release);
    keys = 0;
    EXPECT_EQ(script.advance_elapsed(3 * kRefresh, held, {}, {}, {}, {}, {}, {}), 0u);
    EXPECT_EQ(script.state, Script::state_press);
    keys = 1;
    // A press ends the wait, and the stop command follows, leaving part of the span.
    EXPECT_GT(script.advance_elapsed(3 * kRefresh, held, {}, {}, {}, {}, {}, {}), 0u);
    EXPECT_EQ(script.state, Script::state_done);
}

namespace {

// The synthetic game's op files supply the _ED scripts as they are, and each seven-character name
// starting ED, such as ED00.PI, gets a synthetic picture.
cs::Assets synthetic_assets() {
    const vt::SyntheticGame game = vt::synthetic_game();
    cs::Assets assets;
    for (const auto& [name, bytes] : game.op) {
        if (name.rfind("_ED", 0) == 0) assets.files[name] = bytes;
        if (name.rfind("ED", 0) == 0 && name.size() == 7) assets.pictures[name] = vt::synthetic_picture(name);
    }
    assets.font = vt::synthetic_font();
    assets.gaiji = vt::synthetic_gaiji();
    return assets;
}

const cs::Assets& ending_assets() {
    // Built once and shared; a test that needs changed assets copies them first.
    static const cs::Assets assets = synthetic_assets();
    return assets;
}

// What a run produced: its events, the final tone, the number of frames or calls, and page 0.
struct Played {
    std::vector<Event> events;
    int tone = 0;
    int frames = 0;
    vp::Bytes page0;  // graphics page 0 at the end
};

// A frame-driven run with no key pressed: measure waits are completed at once by the owner.
Played play_frames(const std::string& name) {
    cs::Scene scene(ending_assets(), name, nullptr);
    Played out;
    // The 100000 cap stops a run that never reaches done.
    while (scene.script.state != Script::state_done && out.frames < 100000) {
        ++out.frames;
        scene.advance(0, [&](const Event& e) { out.events.push_back(e); });
        if (scene.script.state == Script::state_measure) scene.script.complete_measure_wait();
    }
    out.tone = scene.script.tone;
    out.page0 = scene.canvas.pages[0];
    return out;
}

// A time-driven run, one displayed refresh of host time per call, on an owned clock.
Played play_time(const std::string& name) {
    vsync::RasterClock clock = owned_clock();
    cs::Scene scene(ending_assets(), name, &clock);
    Played out;
    int reported_tone = -1;
    while (scene.script.state != Script::state_done && out.frames < 100000) {
        ++out.frames;
        // Each call is one refresh of host time with no key held; only the event sink and the tone
        // callback are given.
        scene.advance_elapsed(
            kRefresh, no_keys(), [&](const Event& e) { out.events.push_back(e); },
            [&](int tone) { reported_tone = tone; }, {}, {}, {}, {});
    }
    out.tone = scene.script.tone;
    // The last tone reported through the callback must be the script's final tone.
    EXPECT_EQ(reported_tone, out.tone);
    return out;
}

}  // namespace

TEST(CutsceneScene, BuildsFromTheAssets) {
    // A lower-case name finds the upper-case file.
    cs::Scene scene(ending_assets(), "_ed101.txt", nullptr);
    // Building a Scene begins its script, shows page 0 and leaves page 1 as page_bytes zero bytes.
    EXPECT_EQ(scene.script.state, Script::state_reading);
    EXPECT_EQ(scene.canvas.shown_page, 0u);
    EXPECT_EQ(scene.canvas.pages[1], vp::Bytes(cs::page_bytes, 0));
    // An absent script is an out_of_range from the map lookup.
    vt::expect_throw_message<std::out_of_range>([] { cs::Scene missing(ending_assets(), "_ED200.TXT", nullptr); },
                                                "map::at");
    cs::Assets no_font = ending_assets();
    // An empty font is refused when the scene is built.
    no_font.font.clear();
    vt::expect_throw_message<std::invalid_argument>([&] { cs::Scene blind(no_font, "_ED000.TXT", nullptr); },
                                                    "MAINE requires a supplied PC-98 font bitmap");
}

TEST(CutsceneScene, EveryEventReachesTheCanvasBeforeTheSink) {
    cs::Scene scene(ending_assets(), "_ED000.TXT", nullptr);
    int checked = 0;
    // Stops after four checked events or at the end of the script.
    while (scene.script.state != Script::state_done && checked < 4) {
        scene.advance(0, [&](const Event& e) {
            if (e.kind == Kind::pi_load) {
                ASSERT_NE(scene.canvas.picture, nullptr);
                std::string upper = e.text;
                for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                EXPECT_EQ(scene.canvas.picture, &ending_assets().pictures.at(upper));
                ++checked;
            }
            if (e.kind == Kind::bgm_load) {
                // The canvas has recorded a bgm_load before the sink receives it.
                EXPECT_EQ(scene.canvas.recorded_events.back(), e);
                ++checked;
            }
        });
        if (scene.script.state == Script::state_measure) scene.script.complete_measure_wait();
    }
    EXPECT_GE(checked, 2);
}

TEST(CutsceneScene, TheSyntheticEndingsRunToTheirEnd) {
    std::set<std::string> pictures;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
            for (int f = 0; f < 2; ++f) {
                // All eight endings: two characters, two shot routes, the flag off and on.
                const std::string name = cs::script_name(c, s, f != 0);
                const Played frames = play_frames(name);
                const Played timed = play_time(name);
                ASSERT_FALSE(frames.events.empty()) << name;
                // Frame and time runs must hand out the same events; only their pacing differs.
                EXPECT_EQ(frames.events, timed.events) << name;
                EXPECT_EQ(frames.tone, 0) << name;
                EXPECT_EQ(timed.tone, frames.tone) << name;
                EXPECT_EQ(frames.events.back(), ev(Kind::bg_free)) << name;

                int loads = 0;
                int measures = 0;
                int key_waits = 0;
                int box_restores = 0;
                for (const Event& e : frames.events) {
                    if (e.kind == Kind::pi_load) {
                        std::string upper = e.text;
                        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                        pictures.insert(upper);
                    }
                    loads += e.kind == Kind::bgm_load;
                    measures += e.kind == Kind::measure;
                    key_waits += e.kind == Kind::wait;
                    box_restores += e.kind == Kind::restore;
                }
                EXPECT_GE(loads, 2) << name;
                EXPECT_GE(measures, 2) << name;
                EXPECT_GE(key_waits, 3) << name;
                EXPECT_GE(box_restores, 2 * 3 + 1) << name;  // three boxes ended, then the stop
                // Something was drawn on the page shown last.
                const vp::Bytes& page = frames.page0;
                EXPECT_NE(std::count(page.begin(), page.end(), 0), static_cast<std::ptrdiff_t>(page.size())) << name;
            }
    std::set<std::string> expected;
    // n / 10 and n % 10 give the two digits, so 7 gives ED07.PI; across all endings the loads must
    // cover ED00 to ED16, seventeen pictures.
    for (int n = 0; n <= 16; ++n) expected.insert("ED" + std::to_string(n / 10) + std::to_string(n % 10) + ".PI");
    EXPECT_EQ(pictures, expected);
}
