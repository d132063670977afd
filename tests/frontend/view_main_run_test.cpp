// Whole synthetic games through the front end, headless, with every gate open, the MAINE data and a
// score store: from the first refresh through each dialogue, boss, closing dialogue and stage
// change to the hand-over to MAINE.

#include "frontend/view_state.hpp"

#include "support/dialog_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/live_main.hpp"
#include "support/maine_route_rig.hpp"
#include "support/text_dump.hpp"
#include "support/main_runner.hpp"
#include "support/sanitized.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;

// One line of the trace: refresh, screen, stage, pattern-bank fill, dialogue phase ("-" without
// a dialogue) and the active boss with its phase.
std::string run_trace_line(std::uint32_t refresh, const vp::FrontEnd& f) {
    char line[160];
    const std::string dialog = f.dialog ? std::to_string(f.dialog->phase) : "-";
    const unsigned boss = f.game ? f.game->boss_active() : 0;
    const unsigned phase = f.game && boss != 0 ? f.game->boss_snapshot().phase : 0;
    std::snprintf(line, sizeof line, "%u screen=%u stage=%d patterns=%u dialog=%s boss=%u/%u", refresh, f.screen,
                  f.main_stage, f.sprites ? f.sprites->pattern_count : 0u, dialog.c_str(), boss, phase);
    return line;
}

// The MAIN data with the MAINE data of the synthetic game beside it.
void with_maine_data(vp::MainAssets& a) {
    const vt::MaineData& maine = vt::synthetic_maine_data();
    a.ending = maine.ending;
    a.staff = maine.staff;
    a.registration = maine.registration;
}

struct GameRun {
    std::vector<std::string> trace;
    std::vector<std::string> events;  // stage installations and dialogue ends, by refresh
    std::uint32_t refreshes = 0;
};

// Plays with the chasing, always-shooting input (a key tapped every other refresh in dialogues) until `stop` holds or `limit` refreshes ran.
GameRun play(vt::LiveMain& m, std::uint32_t limit, const std::function<bool(const vp::FrontEnd&)>& stop) {
    GameRun run;
    vp::FrontEnd& f = *m.front;
    f.stage_installed_hook = [&](vp::gameplay::State& g) {
        run.events.push_back(std::to_string(run.refreshes) + ": stage " + std::to_string(g.stage + 1));
    };
    bool in_dialog = false;
    for (; run.refreshes < limit && !stop(f); ++run.refreshes) {
        if (run.refreshes % 64 == 0) run.trace.push_back(run_trace_line(run.refreshes, f));
        // A dialogue waits for a key to be released and pressed again.
        // A demo ends at the first key.
        std::uint16_t host = 0;
        if (f.game && f.application.demo_number == 0) {
            host = f.dialog ? (run.refreshes % 2 != 0 ? vt::kHostShot : 0) : vt::chase_input(*f.game);
        }
        f.advance(host, false);
        if (in_dialog && !f.dialog) {
            run.events.push_back(std::to_string(run.refreshes) + ": dialogue " + std::to_string(f.dialog_events.size()) +
                                 " events, closing " + std::to_string(f.closing_dialog) + ", patterns " +
                                 std::to_string(f.sprites ? f.sprites->pattern_count : 0u));
        }
        in_dialog = static_cast<bool>(f.dialog);
    }
    return run;
}

// The events and the trace as one text for the golden files.
std::string run_text(const GameRun& run) {
    std::string text;
    for (const std::string& e : run.events) text += e + "\n";
    text += "--- every 64 refreshes\n";
    for (const std::string& t : run.trace) text += t + "\n";
    return text;
}

// The bank fill at the end of each dialogue, in order.
std::vector<unsigned> dialogue_patterns(const GameRun& run) {
    std::vector<unsigned> counts;
    for (const std::string& e : run.events) {
        const std::size_t at = e.find("patterns ");
        if (at != std::string::npos) counts.push_back(static_cast<unsigned>(std::stoul(e.substr(at + 9))));
    }
    return counts;
}

std::vector<std::string> installed_stages(const GameRun& run) {
    std::vector<std::string> stages;
    for (const std::string& e : run.events) {
        const std::size_t at = e.find(": stage ");
        if (at != std::string::npos) stages.push_back(e.substr(at + 2));
    }
    return stages;
}

}  // namespace

TEST(MainRun, BothCharactersPlayFromStageOneToTheEnding) {
    for (const Playchar playchar : {Playchar::tarin, Playchar::kessla}) {
        // The sanitizer build plays the second character, whose stage-4 bank differs.
        if (vt::kSanitized && playchar == Playchar::tarin) continue;
        const int c = static_cast<int>(playchar);
        SCOPED_TRACE(c);
        vt::LiveMain m(vp::gameplay::Mode::actor_control, with_maine_data);
        m.open_score_store();
        m.open_gates();
        m.start_normal(playchar);
        const GameRun run = play(m, 200000, [](const vp::FrontEnd& f) { return f.screen != 2; });
        EXPECT_EQ(m.front->screen, 3u);
        ASSERT_NE(m.front->ending, nullptr);
        EXPECT_EQ(m.front->application.end_sequence, vp::application::EndSequence::good_ending);
        EXPECT_EQ(installed_stages(run), (std::vector<std::string>{"stage 2", "stage 3", "stage 4", "stage 5", "stage 6"}));
        // Each boss dialogue leaves the bank its fight draws from (128 + the cels it loaded); the
        // closing dialogue changes nothing. Stage 6 ends without a closing dialogue.
        const unsigned stage4 = c == 0 ? 140 : 148;
        EXPECT_EQ(dialogue_patterns(run),
                  (std::vector<unsigned>{140, 140, 162, 162, 146, 146, stage4, stage4, 137, 137, 190}));
        const std::string golden = "frontend/golden/main_run_character" + std::to_string(c) + ".txt";
        EXPECT_EQ(vt::compare_golden(golden, run_text(run)), "");
    }
}

TEST(MainRun, TheExtraStageRunsThroughItsThreeDialoguesToTheExtraRoute) {
    vt::LiveMain m(vp::gameplay::Mode::actor_control, with_maine_data);
    m.open_score_store();
    m.open_gates();
    m.start_extra(Playchar::tarin);
    const GameRun run = play(m, 200000, [](const vp::FrontEnd& f) { return f.screen != 2; });
    EXPECT_EQ(m.front->screen, 3u);
    EXPECT_NE(m.front->extra_route, nullptr);
    // Vorlane's and Sorlane's banks; the final dialogue begins on a cleaned bank.
    EXPECT_EQ(dialogue_patterns(run), (std::vector<unsigned>{138, 138, 128}));
    EXPECT_EQ(m.front->extra_dialog_resources.resources.count, 3);
    EXPECT_TRUE(m.front->dialog_done[5] && m.front->dialog_done[6]);
    EXPECT_EQ(vt::compare_golden("frontend/golden/main_run_extra.txt", run_text(run)), "");
}

TEST(MainRun, ADemoFadesOutIntoAFreshOp) {
    vt::LiveMain m;
    m.open_score_store();
    m.open_gates();
    m.start_demo();
    const GameRun run = play(m, 20000, [](const vp::FrontEnd& f) { return f.screen != 2; });
    // The replay plays frames 0 to 3995, one a refresh; the next refresh ends the demo.
    EXPECT_EQ(run.refreshes, 3997u);
    EXPECT_EQ(m.front->screen, 7u);
    std::uint32_t fade = 0;
    while (m.front->screen == 7 && fade < 1000) {
        m.front->advance(0, true);
        ++fade;
    }
    // 17 steps 10 refreshes apart, and the refresh that ends the fade.
    EXPECT_EQ(fade, 171u);
    EXPECT_EQ(m.front->screen, 0u);
    EXPECT_EQ(m.front->game, nullptr);
    EXPECT_EQ(m.front->application.program, vp::application::Program::op);
    EXPECT_EQ(vt::compare_golden("frontend/golden/main_run_demo.txt", run_text(run)), "");
}

TEST(MainRun, ABossDialogueBehindAClosedGateStartsNoBoss) {
    vt::LiveMain m(vp::gameplay::Mode::actor_control, with_maine_data);
    m.open_score_store();
    m.open_gates();
    m.front->stage_gates[5] = false;  // the boss gate of stage index 1
    m.start_normal(Playchar::tarin);
    play(m, 20000, [](const vp::FrontEnd& f) { return f.dialog_done[0]; });
    ASSERT_TRUE(m.front->dialog_done[0]);
    EXPECT_EQ(m.front->main_stage, 1);
    for (int i = 0; i < 200; ++i) m.front->advance(vt::kHostShot, false);
    EXPECT_EQ(m.front->game->boss_active(), 0);
    EXPECT_EQ(m.front->dialog, nullptr);  // the dialogue is not begun again
    EXPECT_EQ(m.front->screen, 2u);
}

TEST(MainRun, AFirstDialogueWithoutTheBattleSpritesCannotStartTheFirstBoss) {
    vt::LiveMain m(vp::gameplay::Mode::actor_control, [](vp::MainAssets& a) {
        a.stage0_dialogs[0] = vt::DialogWriter().box(0).text("\x82\xA0").stop().stop().bytes();
    });
    m.start_normal(Playchar::tarin);
    vt::expect_throw_message<std::runtime_error>(
        [&] { play(m, 20000, [](const vp::FrontEnd&) { return false; }); },
        "Stage 1 dialog did not install the twelve battle sprites");
}

TEST(MainRun, DestructionMidDialogueWithEveryObserverSet) {
    vt::LiveMain m(vp::gameplay::Mode::actor_control);
    m.start_normal(Playchar::tarin);
    play(m, 20000, [](const vp::FrontEnd& f) { return f.dialog && f.dialog->phase == 36; });
    vp::FrontEnd& f = *m.front;
    ASSERT_NE(f.dialog, nullptr);
    int calls = 0;
    f.sound_scene_observer = [&](const vp::sound::SceneEvent&) { ++calls; };
    f.mono_observer = [&](vp::application::Program, std::uint32_t, const std::vector<std::int16_t>&) { ++calls; };
    f.stereo_observer = [&](vp::application::Program, std::uint32_t, const std::vector<vp::pmd::StereoSample>&) {};
    f.main_beep_observer = [&](const std::vector<std::int16_t>&) { ++calls; };
    f.gameover_observer = [&](const vp::gameover::Event&) {};
    f.ending_observer = [&](const vp::cutscene::Event&) {};
    f.stage_installed_hook = [&](vp::gameplay::State&) {};
    for (int i = 0; i < 3; ++i) f.advance(i % 2 != 0 ? vt::kHostShot : 0, true);
    m.front.reset();  // the sanitizer build watches this
    EXPECT_GT(calls, 0);
}
