/*
 * Checks a sound Timeline built with no resident driver and a loader that never finds a file:
 * entries and leaves, OP title music, how startup events map to actions and measures, and
 * elapsed-time accounting. Recorder turns each scene event into a line of numbers (kind, then p
 * and program, g and generation, then the action or measure), so the expectations are written in
 * those codes. Its mono sink only adds up block sizes.
 */
#include "sound/sound_timeline.hpp"

#include "support/expect_throw.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vs = vesk::portable::sound;

namespace {

using Program = vp::application::Program;

// A timeline without a resident driver that writes every scene event as one line.
struct Recorder {
    std::vector<std::string> lines;
    std::uint64_t mono_samples = 0;
    // The lambdas capture this, so a Recorder must stay where it was built; a copy's timeline
    // would still write into the original's members. The trailing nullptr and {} leave it with no
    // driver and no stereo sink.
    vs::Timeline timeline{[](const std::string&) { return std::optional<vp::Bytes>{}; },
                          [this](const vs::SceneEvent& e) {
                              // The kind prints as its number; the expectations below show 0
                              // entered, 1 left, 2 configured, 3 action and 4 measure.
                              std::string line = std::to_string(e.kind) + " p" +
                                                 std::to_string(static_cast<int>(e.program)) + " g" +
                                                 std::to_string(e.generation);
                              if (e.kind == vs::SceneEvent::action_taken) {
                                  line += " a" + std::to_string(e.action.kind) + ":" +
                                          std::to_string(e.action.value) + ":" + e.action.name;
                              }
                              if (e.kind == vs::SceneEvent::measured) {
                                  line += " m" + std::to_string(e.measure[0]) + "," + std::to_string(e.measure[1]);
                              }
                              lines.push_back(line);
                          },
                          [this](Program, std::uint32_t, const std::vector<std::int16_t>& block) {
                              mono_samples += block.size();
                          },
                          nullptr, {}};
};

}  // namespace

TEST(SoundTimeline, EnteringReportsEntryConfigurationAndTheEffectLoad) {
    Recorder r;
    r.timeline.enter(Program::op, 4, vp::menu::Options{});
    // The effect load is still reported as an action even though the loader returns nothing for
    // "pavo".
    EXPECT_EQ(r.lines, (std::vector<std::string>{"0 p0 g4", "2 p0 g4", "3 p0 g4 a4:2816:pavo"}));
    ASSERT_NE(r.timeline.runtime, nullptr);

    // MAIN leaves OP first, with OP's generation; MAINE loads no effect file.
    r.lines.clear();
    r.timeline.enter(Program::main, 5, vp::menu::Options{});
    EXPECT_EQ(r.lines, (std::vector<std::string>{"1 p0 g4", "0 p1 g5", "2 p1 g5", "3 p1 g5 a4:2816:pavo"}));
    r.lines.clear();
    r.timeline.enter(Program::maine, 6, vp::menu::Options{});
    EXPECT_EQ(r.lines, (std::vector<std::string>{"1 p1 g5", "0 p2 g6", "2 p2 g6"}));

    // Leaving drops the runtime but keeps the last generation, 6.
    r.timeline.leave();
    EXPECT_EQ(r.timeline.runtime, nullptr);
    EXPECT_EQ(r.timeline.program, Program::exited);
    EXPECT_EQ(r.timeline.generation, 6u);
    vesk::test::expect_throw_message<std::invalid_argument>([&] { r.timeline.enter(Program::exited, 7, vp::menu::Options{}); },
                                     "sound cannot enter exited process");
}

TEST(SoundTimeline, TitleMusicStopsLoadsAndStartsUnlessKept) {
    Recorder r;
    r.timeline.enter(Program::op, 1, vp::menu::Options{});
    r.lines.clear();
    r.timeline.op_title(true);
    EXPECT_TRUE(r.lines.empty());
    r.timeline.op_title(false);
    // 256 is 0x0100 and 1536 is 0x0600: a command, a load of "op", then command 0.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"3 p0 g1 a3:256:", "3 p0 g1 a4:1536:op", "3 p0 g1 a3:0:"}));

    r.timeline.enter(Program::main, 2, vp::menu::Options{});
    vesk::test::expect_throw_message<std::logic_error>([&] { r.timeline.op_title(false); }, "title sound requires OP");
    vesk::test::expect_throw_message<std::logic_error>([&] { r.timeline.op_restart(vp::menu::Options{}); }, "option sound requires OP");
}

TEST(SoundTimeline, StartupEventsBecomeActionsAndMeasures) {
    Recorder r;
    vp::op_startup::Event unmapped;
    unmapped.kind = vp::op_startup::Kind::reset;
    r.timeline.startup(unmapped);  // nothing, even without a process
    vp::op_startup::Event se;
    se.kind = vp::op_startup::Kind::se;
    se.a = 7;
    // A mapped kind such as se throws before any program is entered, unlike the unmapped reset
    // above.
    vesk::test::expect_throw_message<std::logic_error>([&] { r.timeline.startup(se); }, "sound request requires process");

    r.timeline.enter(Program::op, 1, vp::menu::Options{});
    r.lines.clear();
    vp::op_startup::Event song;
    song.kind = vp::op_startup::Kind::song;
    song.a = 0x600;
    // The payload text becomes the action name, and a = 0x600 is reported as value 1536.
    song.payload = vp::op_startup::text("logo");
    vp::op_startup::Event measure;
    measure.kind = vp::op_startup::Kind::measure;
    measure.a = 70000;
    measure.b = -1;
    vp::op_startup::Event update;
    update.kind = vp::op_startup::Kind::se_update;
    for (const auto* e : {&song, &se, &measure, &update}) r.timeline.startup(*e);
    // The measure 70000, -1 comes out as 4464, 65535 (cut to 16 bits: 70000 − 65536 and −1), and
    // se_update becomes action kind 1 with value 0.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"3 p0 g1 a4:1536:logo", "3 p0 g1 a0:7:", "4 p0 g1 m4464,65535",
                                                 "3 p0 g1 a1:0:"}));
}

TEST(SoundTimeline, ElapsedTimeNeedsAProcessAndWorkIsAdmittedUpToOneSecond) {
    Recorder r;
    vesk::test::expect_throw_message<std::logic_error>([&] { r.timeline.advance_elapsed(1000); }, "elapsed sound wait requires process");
    vesk::test::expect_throw_message<std::logic_error>([&] { r.timeline.configure(vp::menu::Options{}); },
                                     "sound configure requires process");
    vesk::test::expect_throw_message<std::invalid_argument>([&] { r.timeline.advance_work({3, 10}); }, "unknown elapsed sound work");
    // One nanosecond past one second of work is out of range.
    EXPECT_THROW(r.timeline.advance_work({0, 1'000'000'001}), std::out_of_range);

    // Without a process or a driver the work is only counted.
    std::vector<vs::ElapsedWork> seen;
    r.timeline.work_observer = [&](Program, std::uint32_t, const vs::ElapsedWork& w) { seen.push_back(w); };
    // With no program entered the work is only added to elapsed and shown to the observer, so no
    // samples appear.
    r.timeline.advance_work({2, 1'000'000'000});
    EXPECT_EQ(r.timeline.elapsed, 1'000'000'000u);
    EXPECT_EQ(r.mono_samples, 0u);
    EXPECT_EQ(seen, (std::vector<vs::ElapsedWork>{{2, 1'000'000'000}}));

    // With one, a second of beeper sound is 48,000 samples.
    r.timeline.enter(Program::op, 1, vp::menu::Options{});
    // Half a second as work plus half a second as a plain elapsed wait both render beeper sound,
    // 24,000 samples each, 48,000 in all.
    r.timeline.advance_work({0, 500'000'000});
    r.timeline.advance_elapsed(500'000'000);
    EXPECT_EQ(r.mono_samples, 48'000u);
}
