// The sound timeline: program entries, the scene-event table, measures, elapsed work and the
// music that plays on between programs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/sound_scenes.hpp"
#include "support/efc_assembler.hpp"
#include "support/expect_throw.hpp"
#include "support/song_assembler.hpp"

namespace vesk::test {
namespace {

namespace vp = vesk::portable;
namespace snd = vesk::portable::sound;
using vp::application::Program;
using snd::Action;
using snd::SceneEvent;

// Uppercases byte by byte; the cast to unsigned char keeps std::toupper defined for bytes above
// 127.
std::string upper(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A one-part FM1 song with its loop point before both notes, so it keeps playing and counting
// measures after it reaches its end; the assembled voice record and a trailing 0xFF byte follow
// the voices statement.
std::string looping_song() {
    return "part fm1\nmeasure_length 8\nvoice 0\nloop_point\nc4 8\nd4 8\nend\nvoices\n" +
           record_statement(carrier_voice(0)) + "\nbyte 0xFF\n";
}

// Keys are upper case to match Rig's loader, which uppercases every requested name; OP, NAME and
// ED0 all hold the same looping song bytes.
std::map<std::string, Bytes> sound_files() {
    const Bytes song = assemble_song(looping_song());
    return {{"PAVO.EFC", one_note_efc()}, {"OP.M26", song}, {"NAME.M26", song}, {"ED0.M26", song}};
}

// An interrupt prints its arg in decimal and ax as four upper-case hex digits, e.g. "int 96 0901";
// any other kind prints only its kind name, and a non-empty name is added at the end.
std::string describe(const snd::Request& r) {
    std::string text = snd::kind_name(r.kind);
    if (r.kind == snd::Kind::interrupt) {
        char ax[8];
        std::snprintf(ax, sizeof ax, "%04X", r.ax);
        text += " " + std::to_string(r.arg) + " " + ax;
    }
    if (!r.name.empty()) text += " " + r.name;
    return text;
}

// names is indexed by the event kind, so its order has to follow SceneEvent's kinds from entered
// (0) to measure (4); the program prints as its number, e.g. "entered 0/7" for OP with generation
// 7.
std::string describe(const SceneEvent& e) {
    static const char* const names[] = {"entered", "left", "configured", "action", "measure"};
    std::string text = std::string(names[e.kind]) + " " + std::to_string(static_cast<int>(e.program)) + "/" +
                       std::to_string(e.generation);
    if (e.kind == SceneEvent::action_done)
        text += " " + std::to_string(e.action.kind) + ":" + std::to_string(e.action.value) +
                (e.action.name.empty() ? "" : ":" + e.action.name);
    if (e.kind == SceneEvent::configured) text += " bgm " + std::to_string(e.options.bgm);
    if (e.kind == SceneEvent::measure_seen)
        text += " " + std::to_string(e.measure[0]) + "," + std::to_string(e.measure[1]);
    return text;
}

// The staff fields not given default to zero and empty text.
vp::staff::Event staff_event(vp::staff::Kind kind, std::int32_t a, std::int32_t b = 0, std::int32_t c = 0,
                             std::int32_t d = 0, std::string text = {}) {
    return vp::staff::Event{kind, a, b, c, d, std::move(text)};
}

// The board profile from which Rig builds its resident driver.
snd::PmdProfile opn_profile() { return {vp::pmd::Board::opn, 3'993'600, {}}; }

// A timeline on the OPN profile whose reports are kept as text.
struct Rig {
    // The lambdas capture this, so a Rig must not be copied or moved. files is declared before
    // timeline, so the loader's map is built first. With with_driver false the driver is nullptr,
    // and the stereo sink then stays empty while entered programs feed the mono sink.
    explicit Rig(bool with_driver = true)
        : files(sound_files()),
          timeline([this](const std::string& name) -> std::optional<Bytes> {
                       // Because of the uppercasing, the request "open pavo.efc" finds PAVO.EFC; a
                       // name that is not present yields nullopt.
                       const auto it = files.find(upper(name));
                       if (it == files.end()) return std::nullopt;
                       return it->second;
                   },
                   [this](const SceneEvent& e) {
                       // Each event is kept twice: as text for whole-sequence checks, and as a
                       // record for field checks.
                       events.push_back(describe(e));
                       records.push_back(e);
                   },
                   [this](Program p, std::uint32_t, const std::vector<std::int16_t>& block) {
                       // The mono sink keeps only a running frame count and the program of the
                       // last block.
                       mono_frames += block.size();
                       mono_program = p;
                   },
                   with_driver ? std::make_shared<snd::ResidentPmd>(opn_profile()) : nullptr,
                   [this](Program p, std::uint32_t g, const std::vector<vp::pmd::StereoSample>& block) {
                       stereo.push_back({p, g, block});
                   }) {
        // This is set after construction, so every request the timeline issues from here on is
        // recorded as text.
        timeline.request_observer = [this](Program, std::uint32_t, const snd::Request& r) {
            requests.push_back(describe(r));
        };
    }

    // One stereo block together with the program and generation it was rendered under.
    struct Block {
        Program program;
        std::uint32_t generation;
        std::vector<vp::pmd::StereoSample> samples;
    };

    std::map<std::string, Bytes> files;
    snd::Timeline timeline;
    std::vector<std::string> events;
    std::vector<SceneEvent> records;
    std::vector<std::string> requests;
    std::vector<Block> stereo;
    std::size_t mono_frames = 0;
    // Stays exited until the first mono block arrives.
    Program mono_program = Program::exited;
};

// Each entry after the first first reports leaving the previous program under that program's own
// generation, then entered, configured and, except in MAINE, the effect load.
TEST(SoundTimeline, EntriesReportLeftEnteredConfiguredAndTheEffectLoadExceptInMaine) {
    Rig rig;
    const vp::menu::Options options{};
    rig.timeline.enter(Program::op, 7, options);
    // 2816 is 0x0B00, the same value as the "int 96 0B00" request that reads the effect file.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"entered 0/7", "configured 0/7 bgm 2", "action 0/7 4:2816:pavo"}));
    // Stop-free: the effect file goes to the effect buffer.
    EXPECT_EQ(rig.requests, (std::vector<std::string>{"int 96 0901", "open pavo.efc", "int 96 0B00", "read", "close"}));
    // records[1] is the configured event and carries the options as given; the entered event in
    // records[0] carries a default Action.
    EXPECT_EQ(rig.records[1].options, options);
    EXPECT_EQ(rig.records[0].action, Action{});
    EXPECT_EQ(rig.timeline.resident->fm_player().effects.data, one_note_efc());

    rig.events.clear();
    vp::menu::Options quiet = options;
    quiet.bgm = 0;
    // bgm 0 reaches the new runtime as music_mode 0.
    rig.timeline.enter(Program::main, 8, quiet);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"left 0/7", "entered 1/8", "configured 1/8 bgm 0",
                                                    "action 1/8 4:2816:pavo"}));
    EXPECT_EQ(rig.timeline.runtime->control.music_mode, 0);

    rig.events.clear();
    rig.requests.clear();
    // The requests are cleared first, so only MAINE's entry shows: the 0901 interrupt still runs,
    // but no effect file is opened.
    rig.timeline.enter(Program::maine, 9, options);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"left 1/8", "entered 2/9", "configured 2/9 bgm 2"}));
    EXPECT_EQ(rig.requests, (std::vector<std::string>{"int 96 0901"}));
    EXPECT_EQ(rig.timeline.program, Program::maine);
    EXPECT_EQ(rig.timeline.generation, 9u);

    rig.events.clear();
    // Leaving keeps generation 9 and drops the runtime.
    rig.timeline.leave();
    rig.timeline.leave();  // a second leave reports nothing
    EXPECT_EQ(rig.events, (std::vector<std::string>{"left 2/9"}));
    EXPECT_EQ(rig.timeline.program, Program::exited);
    EXPECT_EQ(rig.timeline.generation, 9u);
    EXPECT_EQ(rig.timeline.runtime, nullptr);
}

// Each row is fed to a fresh Rig that has entered OP with generation 1 and then had its entry
// records and requests cleared, so exactly one action event must follow.
TEST(SoundTimeline, EveryMappedSceneEventBecomesItsAction) {
    const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    struct Row {
        std::string label;
        std::function<void(snd::Timeline&)> feed;
        Action action;
    };
    namespace st = vp::op_startup;
    namespace cs = vp::cutscene;
    namespace sf = vp::staff;
    namespace rg = vp::registration;
    namespace rk = vp::op_ranking;
    namespace mu = vp::op_music;
    // The startup song row passes 0x10600 but expects 0x0600. Load rows keep the name's case, and
    // every command keeps its value.
    const std::vector<Row> rows = {
        {"startup song", [&](snd::Timeline& t) { t.startup({st::Kind::song, 4, 0x10600, 0, 0, bytes("op")}); },
         {Action::load, 0x0600, "op"}},
        {"startup command", [](snd::Timeline& t) { t.startup({st::Kind::command, 0, 0x0100, 0, 0, {}}); },
         {Action::command, 0x0100, ""}},
        {"startup se", [](snd::Timeline& t) { t.startup({st::Kind::se, 0, 3, 0, 0, {}}); }, {Action::play, 3, ""}},
        {"startup se_update", [](snd::Timeline& t) { t.startup({st::Kind::se_update, 0, 0, 0, 0, {}}); },
         {Action::frame_update, 0, ""}},
        {"cutscene bgm_control", [](snd::Timeline& t) { t.cutscene(cs::event(cs::Kind::bgm_control, 0x0204)); },
         {Action::command, 0x0204, ""}},
        {"cutscene bgm_load", [](snd::Timeline& t) { t.cutscene(cs::event(cs::Kind::bgm_load, 0x0600, 0, 0, 0, "ED0")); },
         {Action::load, 0x0600, "ED0"}},
        {"cutscene se_begin", [](snd::Timeline& t) { t.cutscene(cs::event(cs::Kind::se_begin, 9)); }, {Action::reset, 0, ""}},
        {"cutscene se", [](snd::Timeline& t) { t.cutscene(cs::event(cs::Kind::se, 5)); }, {Action::play, 5, ""}},
        {"cutscene se_end", [](snd::Timeline& t) { t.cutscene(cs::event(cs::Kind::se_end, 9)); }, {Action::update, 0, ""}},
        {"staff bgm_control", [](snd::Timeline& t) { t.staff(staff_event(vp::staff::Kind::bgm_control, 0x0100)); },
         {Action::command, 0x0100, ""}},
        {"staff bgm_load", [](snd::Timeline& t) { t.staff(staff_event(vp::staff::Kind::bgm_load, 0x0600, 0, 0, 0, "NAME")); },
         {Action::load, 0x0600, "NAME"}},
        {"registration command",
         [](snd::Timeline& t) {
             rg::Event e;
             e.kind = rg::Kind::bgm_control;
             e.a = 0x0100;
             t.registration(e);
         },
         {Action::command, 0x0100, ""}},
        {"registration load",
         [](snd::Timeline& t) {
             rg::Event e;
             e.kind = rg::Kind::bgm_load;
             e.a = 0x0600;
             e.text = "name";
             t.registration(e);
         },
         {Action::load, 0x0600, "name"}},
        {"ranking sound", [](snd::Timeline& t) { t.ranking({rk::Kind::sound, 3, 640, 0, 0, 0, {}}); }, {Action::command, 640, ""}},
        {"ranking song", [&](snd::Timeline& t) { t.ranking({rk::Kind::song, 3, 0x600, 0, 0, 0, bytes("name")}); },
         {Action::load, 0x0600, "name"}},
        {"music sound", [](snd::Timeline& t) { t.music({mu::Kind::sound, 1, 0x220, 0, 0, 0, {}}); }, {Action::command, 0x220, ""}},
        {"music song", [&](snd::Timeline& t) { t.music({mu::Kind::song, 1, 0x600, 0, 0, 0, bytes("op")}); },
         {Action::load, 0x0600, "op"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        // The entry's own entered, configured and effect-load events are cleared below, so they do
        // not count toward the single record.
        rig.timeline.enter(Program::op, 1, {});
        rig.records.clear();
        rig.requests.clear();
        row.feed(rig.timeline);
        ASSERT_EQ(rig.records.size(), 1u);
        EXPECT_EQ(rig.records[0].kind, SceneEvent::action_done);
        EXPECT_EQ(rig.records[0].action, row.action);
        EXPECT_EQ(rig.records[0].program, Program::op);
        // A load issues int 96 0100, opens the name plus ".m26", and reads it under int 96 0600;
        // e.g. "open ED0.m26", which the loader uppercases to find ED0.M26.
        if (row.action.kind == Action::load) {
            EXPECT_EQ(rig.requests, (std::vector<std::string>{"int 96 0100", "open " + row.action.name + ".m26",
                                                              "int 96 0600", "read", "close"}));
        }
        // A command issues a single interrupt whose ax is the action value, e.g. ranking sound 640
        // gives "int 96 0280". Rows for reset, play, update and frame_update are checked only by
        // their action.
        if (row.action.kind == Action::command) {
            char ax[8];
            std::snprintf(ax, sizeof ax, "%04X", row.action.value);
            EXPECT_EQ(rig.requests, (std::vector<std::string>{std::string("int 96 ") + ax}));
        }
    }

    // The measure kinds report a measure and change nothing.
    Rig rig;
    rig.timeline.enter(Program::maine, 2, {});
    rig.events.clear();
    rig.requests.clear();
    rig.timeline.startup({st::Kind::measure, 0, 2, 12, 0, {}});
    rig.timeline.cutscene(cs::event(cs::Kind::measure, 70000, -1));
    rig.timeline.staff(staff_event(vp::staff::Kind::measure, 48, 160));
    // Measure values are cut to 16 bits: 70000 becomes 4464 (70000 − 65536) and −1 becomes 65535.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"measure 2/2 2,12", "measure 2/2 4464,65535", "measure 2/2 48,160"}));
    EXPECT_TRUE(rig.requests.empty());
}

TEST(SoundTimeline, UnmappedKindsNeedNoRuntimeAndMappedOnesDo) {
    Rig rig;
    namespace st = vp::op_startup;
    // No program has been entered. Unmapped kinds are dropped before any runtime check, so they
    // neither throw nor report anything.
    rig.timeline.startup({st::Kind::reset, 0, 0, 0, 0, {}});
    rig.timeline.cutscene(vp::cutscene::event(vp::cutscene::Kind::text, 1));
    rig.timeline.staff(staff_event(vp::staff::Kind::plane, 1));
    rig.timeline.measure(70000, -1);  // needs no runtime either
    // Before any entry the measure is reported as program 3 (exited) with generation 0.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"measure 3/0 4464,65535"}));
    // A mapped kind such as se needs a running program and throws.
    expect_throw_message<std::logic_error>([&] { rig.timeline.startup({st::Kind::se, 0, 1, 0, 0, {}}); },
                                           "sound request requires process");
    expect_throw_message<std::logic_error>([&] { rig.timeline.handle({}); }, "sound request requires process");
    expect_throw_message<std::logic_error>([&] { rig.timeline.configure({}); }, "sound configure requires process");
    expect_throw_message<std::logic_error>([&] { rig.timeline.advance_elapsed(1); },
                                           "elapsed sound wait requires process");
    // Entering exited is rejected as a bad argument (invalid_argument), not as a state error.
    expect_throw_message<std::invalid_argument>([&] { rig.timeline.enter(Program::exited, 1, {}); },
                                                "sound cannot enter exited process");
    expect_throw_message<std::logic_error>([&] { rig.timeline.op_title(false); }, "title sound requires OP");
    expect_throw_message<std::logic_error>([&] { rig.timeline.op_restart({}); }, "option sound requires OP");
}

TEST(SoundTimeline, TitleMusicOnlyInOp) {
    Rig rig;
    rig.timeline.enter(Program::main, 1, {});
    expect_throw_message<std::logic_error>([&] { rig.timeline.op_title(false); }, "title sound requires OP");
    expect_throw_message<std::logic_error>([&] { rig.timeline.op_restart({}); }, "option sound requires OP");
    rig.timeline.enter(Program::op, 2, {});
    rig.events.clear();
    // With true the title music is kept, so no action is reported.
    rig.timeline.op_title(true);
    EXPECT_TRUE(rig.events.empty());
    rig.timeline.op_title(false);
    // 256 is 0x0100 and 1536 is 0x0600: command 0x0100, then a load of "op", then command 0.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"action 0/2 3:256", "action 0/2 4:1536:op", "action 0/2 3:0"}));
    rig.events.clear();
    vp::menu::Options options{};
    options.bgm = 1;
    rig.timeline.op_restart(options);
    // op_restart reports the new configuration between the first command and the load.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"action 0/2 3:256", "configured 0/2 bgm 1", "action 0/2 4:1536:op",
                                                    "action 0/2 3:0"}));
    // After the restart the resident sequence reports that it is playing.
    EXPECT_EQ(rig.timeline.resident->sequence().state.playing, 1);
}

TEST(SoundTimeline, ElapsedWorkIsCheckedCountedAndObserved) {
    // A Rig without a driver, so no stereo blocks can appear at all.
    Rig bare(false);
    std::vector<snd::ElapsedWork> seen;
    std::vector<Program> programs;
    bare.timeline.work_observer = [&](Program p, std::uint32_t, const snd::ElapsedWork& w) {
        programs.push_back(p);
        seen.push_back(w);
    };
    // Only work kinds 0 to 2 are accepted; kind 3 is unknown.
    expect_throw_message<std::invalid_argument>([&] { bare.timeline.advance_work({3, 1}); },
                                                "unknown elapsed sound work");
    // Durations are in nanoseconds: 1'000'000 is the millisecond that gives 48 frames below. One
    // item may cover at most 1'000'000'000, one second.
    expect_throw_message<std::out_of_range>([&] { bare.timeline.advance_work({0, 1'000'000'001}); },
                                            "elapsed sound work exceeds admission");
    // Neither program nor driver: the time is only counted.
    bare.timeline.advance_work({2, 1'000'000'000});
    bare.timeline.advance_work({1, 5});
    EXPECT_EQ(bare.timeline.elapsed, 1'000'000'005u);
    EXPECT_EQ(seen, (std::vector<snd::ElapsedWork>{{2, 1'000'000'000}, {1, 5}}));
    // The observer sees every admitted item, tagged exited because no program has been entered
    // yet.
    EXPECT_EQ(programs, (std::vector<Program>{Program::exited, Program::exited}));
    EXPECT_TRUE(bare.stereo.empty());
    EXPECT_EQ(bare.mono_frames, 0u);
    // The running total is checked as well: max − 4 plus 5 would wrap and throws, while plus 4
    // lands exactly on max.
    bare.timeline.elapsed = std::numeric_limits<std::uint64_t>::max() - 4;
    expect_throw_message<std::out_of_range>([&] { bare.timeline.advance_work({0, 5}); },
                                            "elapsed sound work exceeds admission");
    bare.timeline.advance_work({0, 4});
    EXPECT_EQ(bare.timeline.elapsed, std::numeric_limits<std::uint64_t>::max());

    // Without a driver a program renders beeper blocks: 48 frames a millisecond.
    bare.timeline.elapsed = 0;
    bare.timeline.enter(Program::main, 3, {});
    // 1'000'000 ns is one millisecond, which gives 48 frames (48,000 a second).
    bare.timeline.advance_work({0, 1'000'000});
    EXPECT_EQ(bare.mono_frames, 48u);
    EXPECT_EQ(bare.mono_program, Program::main);
}

TEST(SoundTimeline, ResidentMusicPlaysOnBetweenProgramsIntoTheStereoSink) {
    Rig rig;
    rig.timeline.enter(Program::op, 4, {});
    rig.timeline.op_title(false);
    // A refresh window left open is rendered when the program is left.
    rig.timeline.runtime->begin_refresh(10'000'000);
    rig.timeline.leave();
    ASSERT_EQ(rig.stereo.size(), 1u);
    EXPECT_EQ(rig.stereo[0].program, Program::op);
    EXPECT_EQ(rig.stereo[0].generation, 4u);
    EXPECT_EQ(rig.stereo[0].samples.size(), 480u);

    // After leaving, the resident driver plays on: 200 ms gives 9600 samples, tagged exited but
    // still under generation 4.
    rig.timeline.advance_work({0, 200'000'000});
    ASSERT_EQ(rig.stereo.size(), 2u);
    EXPECT_EQ(rig.stereo[1].program, Program::exited);
    EXPECT_EQ(rig.stereo[1].generation, 4u);
    EXPECT_EQ(rig.stereo[1].samples.size(), 9600u);
    bool audible = false;
    // At least one nonzero left sample shows the song is heard, not rendered as silence.
    for (const auto& s : rig.stereo[1].samples) audible = audible || s.left != 0;
    EXPECT_TRUE(audible);
    EXPECT_EQ(rig.timeline.resident->sequence().state.playing, 1);

    // The next program's runtime renders the same song on.
    const std::uint16_t measure = rig.timeline.resident->sequence().state.measure;
    rig.timeline.enter(Program::main, 5, {});
    rig.timeline.advance_elapsed(500'000'000);
    EXPECT_EQ(rig.stereo.back().program, Program::main);
    EXPECT_GT(rig.timeline.resident->sequence().state.measure, measure);
    EXPECT_EQ(rig.timeline.runtime->song_measure(), rig.timeline.resident->sequence().state.measure);
}

}  // namespace
}  // namespace vesk::test
