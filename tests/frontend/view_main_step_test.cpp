/*
 * Tests how the front end steps MAIN on each refresh: one game frame per refresh on screen 2, the
 * demo's end fading into a fresh OP, stage gates holding back the next stage, and real-time
 * slow-frame reports taken from a scripted `host_clock`. They also cover Game Over running on host
 * time, MAINE hand-offs waiting behind their gates or throwing on a wrong cause, Extra boss
 * checks, and destroying the front end mid-pause. Most tests start a LiveMain and call `advance`
 * with a host word and a flag, then compare state and the expected picture.
 */
#include "frontend/view_main_picture.hpp"
#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/live_main.hpp"
#include "support/main_runner.hpp"
#include "support/maine_route_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;
// One refresh period in nanoseconds, signed so it can be compared with and added to the `int64_t`
// clock values.
constexpr std::int64_t P = static_cast<std::int64_t>(vp::refresh_period_ns);

// Builds the expected screen-2 picture: the live render, at an optional fade level, with MAIN text
// laid over it. The last flag is true when either bit of 0x60 is set in `text_refreshes`.
vp::Frame live_picture(const vp::FrontEnd& f, std::optional<int> level = std::nullopt) {
    vp::Frame picture = f.render_live_main(level);
    vp::put_main_text(picture, *f.sprites, *f.game, f.application.demo_number, (f.text_refreshes & 0x60) != 0);
    return picture;
}

}  // namespace

// Every refresh with the shot key must play exactly one frame, stay on screen 2 and show the live
// picture with text.
TEST(MainStep, LiveMainPlaysOneFrameARefreshAndRepaintsScreenTwo) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t frame = f.game->frame;
        f.advance(vt::kHostShot, true);
        EXPECT_EQ(f.game->frame, frame + 1);
        EXPECT_EQ(f.screen, 2u);
        EXPECT_EQ(f.frame, live_picture(f));
    }
    EXPECT_TRUE(f.animated());
}

// A front end without assets: after a first refresh, forcing screen 2 with no game must leave the
// frame unchanged.
TEST(MainStep, WithoutAGameScreenTwoDoesNothing) {
    auto front = vt::front_end(nullptr);
    front->advance(0, false);
    front->screen = 2;
    const vp::Frame before = front->frame;
    front->advance(0, true);
    EXPECT_EQ(front->frame, before);
}

// Turns the real-time gate on and scripts the clock so that each read is one period later: P, 2P,
// and so on.
TEST(MainStep, TheDemosEndFadesOutOfMainIntoAFreshOp) {
    vt::LiveMain m;
    m.open_score_store();  // the fresh OP reads its scores
    m.start_demo();
    vp::FrontEnd& f = *m.front;
    f.real_time_gate = true;
    int clock_reads = 0;
    f.host_clock = [&] { return std::int64_t{++clock_reads} * P; };
    f.advance(0, true);
    const std::uint32_t frame = f.game->frame;
    const vp::gameplay::FrameCounts counts = f.game->frame_counts;
    f.game->demo_finished = true;
    f.advance(0, true);
    // The exit request ends the refresh: no frame, no real-time report.
    EXPECT_EQ(f.screen, 7u);
    ASSERT_TRUE(f.fade);
    EXPECT_EQ(f.game->frame, frame);
    EXPECT_EQ(f.game->frame_counts, counts);
    EXPECT_EQ(f.fade_frame, live_picture(f));
    // From its first step on, screen 7 shows the live picture at the fade's level.
    f.advance(0, true);
    ASSERT_TRUE(f.fade);
    EXPECT_GE(f.fade->step, 0);
    EXPECT_EQ(f.frame, live_picture(f, f.fade->level)) << "fade level " << f.fade->level;
    const std::uint32_t generation = f.application.generation;
    // At most 400 refreshes, so a fade that never ends fails instead of hanging.
    for (int i = 0; i < 400 && f.fade; ++i) f.advance(0, true);
    EXPECT_FALSE(f.fade);
    EXPECT_EQ(f.game, nullptr);
    EXPECT_EQ(f.application.program, vp::application::Program::op);
    EXPECT_EQ(f.application.generation, generation + 1);
    EXPECT_EQ(f.screen, 0u);
}

// With `next_stage_ready` set but `stage_gates[0]` closed, five refreshes keep stage 0, call no
// install hook and stay on screen 2. Opening the gate and advancing the application's stage lets
// the next refresh install stage 1: its palette, colour 14 as the flash colour, resource stage 1,
// and song "ST01" after "ST10".
TEST(MainStep, AClosedStageGateKeepsMainAtTheStageEnd) {
    vt::LiveMain m;
    m.start_normal(Playchar::kessla);
    vp::FrontEnd& f = *m.front;
    std::vector<std::uint8_t> installed;
    f.stage_installed_hook = [&](vp::gameplay::State& g) { installed.push_back(g.stage); };
    f.advance(0, false);
    f.game->next_stage_ready = true;
    for (int i = 0; i < 5; ++i) f.advance(0, true);
    EXPECT_EQ(f.main_stage, 0);
    EXPECT_TRUE(f.game->next_stage_ready);
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(f.screen, 2u);

    f.stage_gates[0] = true;
    f.application.advance_main_stage();  // as the departure does when it asks for the stage
    f.advance(0, true);
    EXPECT_EQ(f.main_stage, 1);
    EXPECT_EQ(installed, std::vector<std::uint8_t>{1});
    EXPECT_FALSE(f.game->next_stage_ready);
    ASSERT_NE(f.sprites->stage, nullptr);
    EXPECT_EQ(f.sprites->stage->number, 1u);
    EXPECT_EQ(f.sprites->palette(), vp::mpn_palette(m.assets.stage1.mpn));
    EXPECT_EQ(f.game->lifecycle.life.flash_rgb,
              (std::array<std::uint8_t, 3>{f.sprites->palette()[42], f.sprites->palette()[43], f.sprites->palette()[44]}));
    EXPECT_EQ(f.application.resource_stage, 1);
    EXPECT_EQ(m.songs(), (std::vector<std::string>{"ST10", "ST01"}));
}

// With the gate open and the next stage ready but the assets pointer null, the refresh throws and
// `main_stage` stays 0.
TEST(MainStep, ANextStageWithoutGameDataFails) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    f.stage_gates[0] = true;
    f.game->next_stage_ready = true;
    f.assets = nullptr;
    vt::expect_throw_message<std::runtime_error>([&] { f.advance(0, false); }, "next-stage resources missing");
    EXPECT_EQ(f.main_stage, 0);
}

// Each `advance` reads the clock twice, at 1000 and at 1000 + spent. A slow frame is counted only
// once spent reaches P: P − 1 gives 0, P gives 1, and 3P still gives 1 for this one step. The
// observed frame catches up with the frame count.
TEST(MainStep, TheRealTimeReportCountsHostTimeSinceTheStepBegan) {
    struct Case {
        std::int64_t spent;
        std::uint32_t slow;
    };
    for (const Case c : {Case{0, 0}, Case{P - 1, 0}, Case{P, 1}, Case{3 * P, 1}}) {
        SCOPED_TRACE(c.spent);
        vt::LiveMain m;
        m.start_normal(Playchar::tarin);
        vp::FrontEnd& f = *m.front;
        f.real_time_gate = true;
        std::vector<std::int64_t> reads{1000, 1000 + c.spent};
        std::size_t next = 0;
        f.host_clock = [&] { return reads.at(next++); };
        f.advance(0, false);
        EXPECT_EQ(next, 2u);
        EXPECT_EQ(f.game->frame_counts.slow_frames, c.slow);
        EXPECT_EQ(f.game->frame_counts.observed_frame, f.game->frame_counts.frames);
    }
}

// Each read is 5P after the previous one, so a report would count slow frames. A closed stage
// gate, however, plays no frame.
TEST(MainStep, TheRealTimeReportWaitsForAPlayedFrame) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    f.real_time_gate = true;
    int reads = 0;
    f.host_clock = [&] { return std::int64_t{++reads} * 5 * P; };
    f.game->next_stage_ready = true;  // a stage end with its gate closed plays no frame
    f.advance(0, false);
    f.advance(0, false);
    EXPECT_EQ(f.game->frame_counts.slow_frames, 0u);
    EXPECT_EQ(reads, 2);  // the start is read, the report is not made
}

// After the last life the Game Over scene drives time at slowdown 1. A refresh plays no game
// frame, keeps the scene step at 9 or below, and moves the clock by exactly one refresh period.
TEST(MainStep, GameOverRunsOnHostTimeUntilItsBlackout) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    f.advance(0, false);
    f.game->on_last_life();
    ASSERT_TRUE(f.game->gameover);
    EXPECT_TRUE(f.time_driven());
    EXPECT_EQ(f.slowdown(), 1);
    const std::uint32_t frame = f.game->frame;
    const std::uint64_t clock_before = f.clock.now_ns;
    f.advance(0, true);
    EXPECT_EQ(f.game->frame, frame);
    EXPECT_LE(f.game->gameover->step, 9);
    EXPECT_EQ(f.clock.now_ns - clock_before, vp::refresh_period_ns);  // the scene spent the whole refresh
    // The Game Over picture is the renderer's once it exists.
    f.gameover_renderer = vp::gameover_graphics(*f.sprites, *f.game, Playchar::tarin, nullptr, 0, m.assets.font);
    f.advance(0, true);
    // The expected picture is the renderer's RGB image at the scene's current tone.
    EXPECT_EQ(f.frame, vp::rgb_frame(f.gameover_renderer->rgb(f.game->gameover->tone), &f.gameover_renderer->pixels));
}

// Cases with a message expect the next refresh to throw it. Cases without one must stay suspended
// on screen 2 with the game kept for three refreshes. The score route and the Extra end are
// checked only once `registration_gate` is open, and the ending only once `ending_gate` is open.
TEST(MainStep, MaineHandOffsWaitBehindTheirGatesAndCheckTheirCause) {
    struct Case {
        const char* name;
        std::function<void(vt::LiveMain&)> set;
        std::string message;  // empty: MAIN stays suspended on screen 2
    };
    const std::vector<Case> cases{
        {"score route, gate closed", [](vt::LiveMain& m) { m.front->game->score_route_ready = true; }, ""},
        {"score route, suppressed",
         [](vt::LiveMain& m) {
             m.front->registration_gate = true;
             m.front->score_route_suppressed = true;
             m.front->game->score_route_ready = true;
         },
         ""},
        {"score route before the blackout",
         [](vt::LiveMain& m) {
             m.front->registration_gate = true;
             m.front->game->score_route_ready = true;
         },
         "score-only MAINE preceded the Game Over blackout"},
        {"Extra end, gate closed", [](vt::LiveMain& m) { m.front->game->extra_end_ready = true; }, ""},
        {"Extra end without the second Extra boss's end",
         [](vt::LiveMain& m) {
             m.front->registration_gate = true;
             m.front->game->extra_end_ready = true;
         },
         "Extra MAINE preceded the real all-clear/end_extra request"},
        {"all clear, gate closed", [](vt::LiveMain& m) { m.front->game->final_clear_ready = true; }, ""},
        {"ending without MAINE data",
         [](vt::LiveMain& m) {
             m.front->ending_gate = true;
             m.front->game->ending_ready = true;
         },
         "MAINE resources missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::LiveMain m;
        m.start_normal(Playchar::tarin);
        m.front->advance(0, false);
        c.set(m);
        if (!c.message.empty()) {
            vt::expect_throw_message<std::runtime_error>([&] { m.front->advance(0, false); }, c.message);
            // A thrown case skips the suspended-state checks.
            continue;
        }
        for (int i = 0; i < 3; ++i) m.front->advance(0, true);
        EXPECT_EQ(m.front->screen, 2u);
        EXPECT_NE(m.front->game, nullptr);
    }
}

// Assets get synthetic ending and registration data. The Game Over scene is forced to step 11, and
// the score_end and score_route events set `score_route_ready`. Without a score store, MAIN stays
// on screen 2.
TEST(MainStep, AMaineRouteDueWithoutAScoreStoreKeepsMainSuspended) {
    vt::LiveMain m(vp::gameplay::Mode::ordinary, [](vp::MainAssets& a) {
        const vt::MaineData& maine = vt::synthetic_maine_data();
        a.ending = maine.ending;
        a.registration = maine.registration;
    });
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    f.registration_gate = true;
    f.advance(0, false);
    f.game->on_last_life();
    f.game->gameover->step = 11;  // past the blackout
    // The quit's last events, as the Game Over scene sends them.
    f.game->on_gameover_event(vp::gameover::Event{vp::gameover::Kind::score_end, 0, 0, 0, 0, {}});
    f.game->on_gameover_event(vp::gameover::Event{vp::gameover::Kind::score_route, 0, 0, 0, 0, {}});
    ASSERT_TRUE(f.game->score_route_ready);
    for (int i = 0; i < 3; ++i) f.advance(0, false);
    EXPECT_EQ(f.screen, 2u);
    EXPECT_NE(f.game, nullptr);
    // With a store the route begins, and it takes MAIN down while it is built.
    m.open_score_store();
    f.advance(0, true);
    EXPECT_EQ(f.screen, 3u);
    EXPECT_NE(f.score_route, nullptr);
    EXPECT_EQ(f.game, nullptr);
    EXPECT_EQ(f.sprites, nullptr);
}

// The Extra bosses' ends must leave MAIN suspended for their dialogues once the step has played
// the frame; a game that is already frozen without the wanted dialogue or the waiting departure
// stops the step.
TEST(MainStep, AnExtraBossEndThatDoesNotSuspendMainFails) {
    // Each case puts one Extra boss at phase 255 while the game is marked suspended, on stage 6.
    // The step must then throw that case's message.
    struct Case {
        const char* message;
        std::function<void(vp::gameplay::State&)> set;
    };
    const Case cases[] = {
        {"second Extra dialogue did not suspend MAIN",
         [](vp::gameplay::State& g) {
             g.vorlane.emplace();
             g.vorlane->snapshot.phase = 255;
         }},
        {"third Extra dialogue did not suspend MAIN",
         [](vp::gameplay::State& g) {
             g.sorlane.emplace();
             g.sorlane->snapshot.head.phase = 255;
             g.sorlane->snapshot.head.phase_frame = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        vt::LiveMain m;
        m.start_extra(Playchar::tarin);
        vp::FrontEnd& f = *m.front;
        f.advance(0, false);
        f.main_stage = 6;
        c.set(*f.game);
        f.game->suspended = true;  // frozen, but for no Extra dialogue
        vt::expect_throw_message<std::runtime_error>([&] { f.advance(0, false); }, c.message);
    }
}

// Sets every observer and hook, opens the pause with Esc, then destroys the front end mid-pause.
// `calls > 0` shows that at least one callback ran before the destruction.
TEST(MainStep, DestructionMidPauseWithEveryObserverSet) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    int calls = 0;
    f.sound_scene_observer = [&](const vp::sound::SceneEvent&) { ++calls; };
    f.mono_observer = [&](vp::application::Program, std::uint32_t, const std::vector<std::int16_t>&) { ++calls; };
    f.stereo_observer = [&](vp::application::Program, std::uint32_t, const std::vector<vp::pmd::StereoSample>&) {
        ++calls;
    };
    f.main_beep_observer = [&](const std::vector<std::int16_t>&) { ++calls; };
    f.gameover_observer = [&](const vp::gameover::Event&) { ++calls; };
    f.ending_observer = [&](const vp::cutscene::Event&) { ++calls; };
    f.stage_installed_hook = [&](vp::gameplay::State&) { ++calls; };
    f.advance(0x2000, true);
    f.advance(0, true);
    ASSERT_TRUE(f.pause);
    m.front.reset();  // the sanitizer build watches this
    EXPECT_GT(calls, 0);
}
