/*
 * Tests the window snapshot the front end reports to the host. It checks which scene name wins
 * when several scenes coexist, which game values are copied or combined into snapshot fields, how
 * a name entry replaces frame and position, when route advice is given, and how audio counters are
 * reported. Helpers put a front end into a state directly, without driving input: a live game on
 * screen 2, a Game Over over that game's score, or a name entry over a score file.
 */
#include "frontend/view_state.hpp"

#include "diagnostics/route_advice.hpp"
#include "host/host_window.hpp"
#include "support/front_end_fixture.hpp"
#include "support/registration_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Program = vp::application::Program;

// A live game on screen 2 of a front end without game data, built as the entry into MAIN leaves
// it for the MAIN step.
void start_game(vp::FrontEnd& front, vp::application::Playchar playchar = vp::application::Playchar{0},
                vp::application::ShotType shot = vp::application::ShotType{0}) {
    // Screen 2 with a game is the state in which the snapshot reports "main".
    front.application.start_normal(playchar, shot);
    front.screen = 2;
    front.game = std::make_unique<vp::gameplay::State>(front.application, vp::gameplay::Mode::ordinary,
                                                       vp::player::LifeState{}, nullptr);
}

void show_gameover(vp::gameplay::State& g) {
    // The context points into g, so the Game Over scene refers to the game's own score state and
    // score.
    g.gameover_context.emplace();
    g.gameover_context->score_state = &g.score_state;
    g.gameover_context->score = &g.score;
    g.gameover = std::make_unique<vp::gameover::Scene>(*g.gameover_context, 0, nullptr);
}

// A name entry over a score file that outlives the front end holding it.
struct NameEntry {
    vp::score_file::File file = vt::score_file_mirror();
    std::unique_ptr<vp::registration::Scene> make() {
        vp::registration::Run run;
        // Stage 3, rank 1 and a score of 99999990 give the scene a run to register.
        run.stage = 3;
        run.rank = 1;
        run.score = vt::score_digits(99999990);
        return std::make_unique<vp::registration::Scene>(vt::synthetic_registration_assets(), run, file,
                                                         [] { return std::uint16_t{0}; }, 0, nullptr, nullptr,
                                                         nullptr);
    }
};

// The name labels failures, setup puts the front end into a state, and scene is the expected
// snapshot name.
struct SceneCase {
    std::string name;
    std::function<void(vp::FrontEnd&)> setup;
    std::string scene;
};

}  // namespace

TEST(FrontEndSnapshot, AFreshFrontEndIsOnTheMenuWithNothingElse) {
    // A fresh front end reports generation 1 and zero for every counter and game field.
    auto front = vt::front_end(nullptr);
    const vp::host_window::Snapshot s = front->window_snapshot();
    EXPECT_STREQ(s.scene, "menu");
    EXPECT_EQ(s.program, 0u);
    EXPECT_EQ(s.generation, 1u);
    EXPECT_EQ(s.frame, 0u);
    EXPECT_EQ(s.stage, 0u);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.bullets, 0u);
    EXPECT_EQ(s.lives, 0u);
    EXPECT_EQ(s.score_units, 0u);
    EXPECT_EQ(s.run_frames, 0u);
    EXPECT_EQ(s.audio_frames, 0u);
    EXPECT_EQ(s.advice_held, 0u);
}

TEST(FrontEndSnapshot, SceneNamesFollowTheirOrder) {
    NameEntry entry;
    // The cases follow the order of precedence. Setup wins whatever the screen, and a name entry
    // counts on screens 3 and 7 but not over the menu. Screens 2, 6 and 7 without a game are a
    // transition. A game is "main" even as a demo or on screen 7. Pause wins over the game and
    // over Game Over.
    const std::vector<SceneCase> cases = {
        {"menu", [](vp::FrontEnd&) {}, "menu"},
        {"options", [](vp::FrontEnd& f) { f.menu.in_options = true; }, "options"},
        {"character", [](vp::FrontEnd& f) { f.screen = 1; }, "character"},
        {"shot",
         [](vp::FrontEnd& f) {
             f.screen = 1;
             f.selection.phase = vp::selection::State::phase_shot;
         },
         "shot"},
        {"setup whatever the screen",
         [](vp::FrontEnd& f) { f.setup = std::make_unique<vp::op_setup::Scene>(vp::op_setup::Sink{}, 2); },
         "setup"},
        {"MAINE", [](vp::FrontEnd& f) { f.screen = 3; }, "maine"},
        {"name entry on MAINE",
         [&](vp::FrontEnd& f) {
             f.screen = 3;
             f.registration = entry.make();
         },
         "registration"},
        {"name entry on another screen",
         [&](vp::FrontEnd& f) {
             f.screen = 7;
             f.registration = entry.make();
         },
         "registration"},
        {"but not over the menu",
         [&](vp::FrontEnd& f) { f.registration = entry.make(); },
         "menu"},
        {"demo-entry fade before the game", [](vp::FrontEnd& f) { f.screen = 6; }, "transition"},
        {"MAIN before the game", [](vp::FrontEnd& f) { f.screen = 2; }, "transition"},
        {"MAIN exit without a game", [](vp::FrontEnd& f) { f.screen = 7; }, "transition"},
        {"live game", [](vp::FrontEnd& f) { start_game(f); }, "main"},
        {"demo", [](vp::FrontEnd& f) {
             start_game(f);
             f.application.demo_number = 2;
         },
         "main"},
        {"MAIN-exit fade of a game",
         [](vp::FrontEnd& f) {
             start_game(f);
             f.screen = 7;
         },
         "main"},
        {"pause",
         [](vp::FrontEnd& f) {
             start_game(f);
             f.pause.emplace(f.clock, 0, vp::pause::Sink{});
         },
         "pause"},
        {"Game Over",
         [](vp::FrontEnd& f) {
             start_game(f);
             show_gameover(*f.game);
         },
         "gameover"},
        {"pause before Game Over",
         [](vp::FrontEnd& f) {
             start_game(f);
             show_gameover(*f.game);
             f.pause.emplace(f.clock, 0, vp::pause::Sink{});
         },
         "pause"},
    };
    for (const SceneCase& c : cases) {
        // Each case starts from a fresh front end, so no state leaks between cases.
        auto front = vt::front_end(nullptr);
        c.setup(*front);
        EXPECT_STREQ(front->window_snapshot().scene, c.scene.c_str()) << c.name;
    }
}

TEST(FrontEndSnapshot, TitleScenesOverTheMenuScreens) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    front->advance(0, false);
    ASSERT_NE(front->startup, nullptr);
    EXPECT_STREQ(front->window_snapshot().scene, "startup");
    // The start-up scene names the snapshot whatever the screen says; no game, no game fields.
    for (std::uint32_t screen : {0u, 1u, 2u, 9u}) {
        front->screen = screen;
        const vp::host_window::Snapshot s = front->window_snapshot();
        EXPECT_STREQ(s.scene, "startup");
        EXPECT_EQ(s.x, 0);
        EXPECT_EQ(s.lives, 0u);
    }
    front->startup.reset();
    front->startup_renderer.reset();
    front->screen = 0;
    // The ranking entry needs a score store before confirm can open it.
    front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
    front->input(vp::menu::Input::down);
    front->input(vp::menu::Input::confirm);
    ASSERT_NE(front->ranking, nullptr);
    EXPECT_STREQ(front->window_snapshot().scene, "ranking");
    front->ranking.reset();
    front->ranking_renderer.reset();
    front->screen = 0;
    // A second down then confirm reaches the music scene.
    front->input(vp::menu::Input::down);
    front->input(vp::menu::Input::confirm);
    ASSERT_NE(front->music, nullptr);
    EXPECT_STREQ(front->window_snapshot().scene, "music");
}

TEST(FrontEndSnapshot, GameFieldsComeFromTheGame) {
    auto front = vt::front_end(nullptr);
    start_game(*front, vp::application::Playchar{1}, vp::application::ShotType{1});
    front->main_stage = 3;
    vp::gameplay::State& g = *front->game;
    g.frame = 777;
    g.difficulty = 2;
    g.movement.motion.current = {-5, 4321};
    // Three entities have a nonzero state, so the snapshot counts 3 bullets.
    g.bullets.entities[0].state = 1;
    g.bullets.entities[250].state = 2;
    g.bullets.entities[439].state = 1;
    g.shots.snapshot().cache_count = 9;
    g.score_state.lives = 4;
    g.score_state.bombs = 1;
    g.score_state.power = 96;
    g.lifecycle.life.misses = 2;
    g.lifecycle.life.invincibility = 60;
    g.lifecycle.life.bombing = 1;
    g.lifecycle.life.respawn = 12;
    // The snapshot reads the score digits as 1234 units with 3 credits, and score_units adds the
    // delta: 1234 + 56 = 1290.
    g.score.score_digits = {3, 4, 3, 2, 1, 0, 0, 0};  // 1234 units, 3 continues
    g.score.score_delta = 56;
    g.frame_counts.slow_frames = 11;
    g.frame_counts.frames = 5000;

    const vp::host_window::Snapshot s = front->window_snapshot();
    EXPECT_STREQ(s.scene, "main");
    EXPECT_EQ(s.program, 1u);
    // Starting a game moves the generation from 1 to 2 and the program to 1.
    EXPECT_EQ(s.generation, 2u);
    EXPECT_EQ(s.character, 1u);
    EXPECT_EQ(s.shot, 1u);
    EXPECT_EQ(s.stage, 3u);
    EXPECT_EQ(s.frame, 777u);
    EXPECT_EQ(s.rank, 2u);
    EXPECT_EQ(s.x, -5);
    EXPECT_EQ(s.y, 4321);
    EXPECT_EQ(s.bullets, 3u);
    EXPECT_EQ(s.shots, 9u);
    EXPECT_EQ(s.lives, 4u);
    EXPECT_EQ(s.bombs, 1u);
    EXPECT_EQ(s.misses, 2u);
    EXPECT_EQ(s.invincibility, 60u);
    EXPECT_EQ(s.power, 96u);
    EXPECT_EQ(s.bombing, 1u);
    EXPECT_EQ(s.respawn, 12u);
    EXPECT_EQ(s.credits, 3u);
    EXPECT_EQ(s.score_digits_units, 1234u);
    EXPECT_EQ(s.score_delta, 56u);
    EXPECT_EQ(s.score_units, 1290u);
    EXPECT_EQ(s.slow_frames, 11u);
    EXPECT_EQ(s.run_frames, 5000u);
    EXPECT_EQ(s.audio_frames, 0u);
    EXPECT_FALSE(s.audio_failed);
}

TEST(FrontEndSnapshot, ANameEntryReplacesFramePosition) {
    NameEntry entry;
    auto front = vt::front_end(nullptr);
    start_game(*front);
    front->game->frame = 4000;
    front->game->movement.motion.current = {100, 200};
    front->registration = entry.make();
    // With a name entry, frame reports the entry's steps and x, y report its column and row
    // instead of the game's, and the bullet count is 0.
    front->registration->menu.steps = 321;
    front->registration->menu.column = 16;
    front->registration->menu.row = 2;
    front->screen = 3;
    const vp::host_window::Snapshot s = front->window_snapshot();
    EXPECT_STREQ(s.scene, "registration");
    EXPECT_EQ(s.frame, 321u);
    EXPECT_EQ(s.x, 16);
    EXPECT_EQ(s.y, 2);
    EXPECT_EQ(s.bullets, 0u);
}

TEST(FrontEndSnapshot, RouteAdviceOnlyWhenAskedAndThePlayerCanAct) {
    struct Case {
        std::string name;
        bool asked;
        std::function<void(vp::FrontEnd&)> setup;
        std::uint16_t held;
        bool shift;
    };
    // 380 subpixels left of the pilot's target: right, slowly.
    const auto left_of_target = [](vp::FrontEnd& f) { f.game->movement.motion.current = {3072 - 380, 4864}; };
    const std::vector<Case> cases = {
        {"not asked", false, left_of_target, 0, false},
        {"asked", true, left_of_target, 0x28, true},
        {"asked, standing", true, [](vp::FrontEnd& f) { f.game->movement.motion.current = {3072, 4864}; }, 0x20,
         false},
        {"paused",
         true,
         [&](vp::FrontEnd& f) {
             left_of_target(f);
             f.pause.emplace(f.clock, 0, vp::pause::Sink{});
         },
         0, false},
        {"Game Over",
         true,
         [&](vp::FrontEnd& f) {
             left_of_target(f);
             show_gameover(*f.game);
         },
         0, false},
        {"off screen 2",
         true,
         [&](vp::FrontEnd& f) {
             left_of_target(f);
             f.screen = 7;
         },
         0, false},
    };
    for (const Case& c : cases) {
        vt::TempDir dir;
        vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
        assets.window_route_advice = c.asked;
        auto front = vt::front_end(&assets);
        start_game(*front);
        vp::gameplay::State& g = *front->game;
        // Bullets, enemies and items are cleared, so the advice depends only on the pilot's
        // position.
        for (auto& b : g.bullets.entities) b = {};
        for (auto& e : g.enemies.entities) e = {};
        for (auto& i : g.items.items) i = {};
        c.setup(*front);
        const vp::host_window::Snapshot s = front->window_snapshot();
        EXPECT_EQ(s.advice_held, c.held) << c.name;
        EXPECT_EQ(s.advice_shift, c.shift) << c.name;
        if (c.held != 0) {
            // When advice is given, the held keys equal the low 16 bits of what
            // route_advice::observe reports.
            const std::uint32_t advice = vp::route_advice::observe(g);
            EXPECT_EQ(s.advice_held, advice & 0xFFFF) << c.name;
        }
    }
}

TEST(FrontEndSnapshot, AudioCountersOfAMutedOutput) {
    auto front = vt::front_end(nullptr);
    // A muted output counts 850 mono and 851 stereo frames, 1701 in all, without opening a device.
    front->audio_output = std::make_unique<vp::audio::Output>(true, vp::audio::DeviceFactory{}, nullptr);
    front->audio_output->mono(std::vector<std::int16_t>(850));
    front->audio_output->stereo(std::vector<vp::pmd::StereoSample>(851));
    vp::host_window::Snapshot s = front->window_snapshot();
    EXPECT_EQ(s.audio_frames, 1701u);
    EXPECT_EQ(s.audio_opens, 0u);
    EXPECT_FALSE(s.audio_failed);

    // An output without a device factory fails at its first block and says so.
    front->audio_output = std::make_unique<vp::audio::Output>(false, vp::audio::DeviceFactory{}, nullptr);
    front->audio_output->mono(std::vector<std::int16_t>(10));
    s = front->window_snapshot();
    EXPECT_EQ(s.audio_frames, 10u);
    EXPECT_EQ(s.audio_opens, 1u);
    EXPECT_TRUE(s.audio_failed);
}
