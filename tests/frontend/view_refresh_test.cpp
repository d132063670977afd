/*
 * Tests of the front end's per-refresh step. Each frame-driven `advance` moves the emulated clock
 * by one period `P` and feeds the sound observers that period's samples. It also drives the text
 * blink counter, the idle count that starts the demo and its palette fade, and MAIN's fade back to
 * a fresh title. A throwing sink or a missing asset must leave no refresh window open. `IdleTitle`
 * builds the title scene with a score store so that the demo can be reached.
 */
#include "frontend/view_state.hpp"

#include "frontend/view_render.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_assets.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Program = vp::application::Program;
// Clock expectations below are whole multiples of this refresh period in nanoseconds.
constexpr std::uint64_t P = vp::refresh_period_ns;

// A title front end over MAIN data without the start-up scene, with an open score store.
struct IdleTitle {
    // Members are initialised in declaration order: `assets` is built from `dir.path()`, and
    // `front` keeps a pointer to `assets`, so this order must stay.
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    std::unique_ptr<vp::FrontEnd> front = vt::front_end(&assets);

    // The store is attached after construction; without one the demo refuses to start, as the
    // assets-and-storage test shows.
    IdleTitle() { front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path()); }

    // Runs `n` frame-driven refreshes, each carrying the same host input word; the default of 0
    // counts as idle.
    void refreshes(int n, std::uint16_t host = 0) {
        for (int i = 0; i < n; ++i) front->advance(host, false);
    }
};

}  // namespace

// A fresh front end is frame driven; only an emplaced pause makes it time driven, and the slowdown
// stays 1 either way.
TEST(FrontEndRefresh, OnlyPauseAndElapsedOwnersMakeARefreshTimeDriven) {
    auto front = vt::front_end(nullptr);
    EXPECT_FALSE(front->time_driven());
    EXPECT_EQ(front->slowdown(), 1);
    front->pause.emplace(front->clock, 0, vp::pause::Sink{});
    EXPECT_TRUE(front->time_driven());
    EXPECT_EQ(front->slowdown(), 1);
}

TEST(FrontEndRefresh, AFrameDrivenRefreshMovesClockAndSoundByOnePeriod) {
    auto front = vt::front_end(nullptr);
    std::uint64_t samples = 0;
    // The observer checks that each block belongs to the first OP generation and adds up the
    // sample count.
    front->mono_observer = [&](Program p, std::uint32_t g, const std::vector<std::int16_t>& block) {
        EXPECT_EQ(p, Program::op);
        EXPECT_EQ(g, 1u);
        samples += block.size();
    };
    front->advance(0, false);
    ASSERT_NE(front->runtime, nullptr);
    EXPECT_EQ(front->timeline->program, Program::op);
    // After one refresh the clock is exactly one period ahead, and the refresh's sound window is
    // already closed.
    EXPECT_EQ(front->clock.now_ns, P);
    EXPECT_FALSE(front->runtime->refresh_open);
    front->advance(0, false);
    EXPECT_EQ(front->clock.now_ns, 2 * P);
    // 2 x 17,723,227 ns at 48 kHz.
    EXPECT_EQ(samples, 2 * P * 48000 / 1'000'000'000);
    // The text counter starts at 1 and gains one per frame-driven refresh, so two refreshes give
    // 3.
    EXPECT_EQ(front->text_refreshes, 3u);
}

TEST(FrontEndRefresh, TheStartupSceneGetsExactlyOnePeriodAndNoWindow) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    std::vector<std::uint64_t> seen;
    front->advance(0, true);
    ASSERT_NE(front->startup, nullptr);
    EXPECT_EQ(front->screen, 9u);
    EXPECT_TRUE(front->startup_shows_logo);
    // Each start-up refresh adds exactly one period, and the clock reads `i * P` before the `i`-th
    // further refresh.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(front->clock.now_ns, i * P);
        EXPECT_FALSE(front->runtime->refresh_open);
        front->advance(0, true);
    }
    EXPECT_EQ(front->frame.width, 640u);
    // 256000 indices at width 640 means 400 rows.
    EXPECT_EQ(front->frame.indices.size(), 256000u);
    EXPECT_TRUE(front->animated());
}

TEST(FrontEndRefresh, WithoutAProcessOnlyTheClockMoves) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    front->enable_configuration();  // a fresh directory: setup is pending
    ASSERT_NE(front->setup, nullptr);
    EXPECT_EQ(front->screen, 8u);
    // With setup pending no process runs: the timeline reports `exited` and no runtime exists, yet
    // the clock still advances by one period.
    front->advance(0, true);
    EXPECT_EQ(front->timeline->program, Program::exited);
    EXPECT_EQ(front->runtime, nullptr);
    EXPECT_EQ(front->clock.now_ns, P);
    // The tail of a time-driven scene, as after a hand-back to such a fresh OP.
    front->advance_tail(1234, 0);
    EXPECT_EQ(front->clock.now_ns, P + 1234);
    EXPECT_EQ(front->timeline->elapsed, 0u);
}

TEST(FrontEndRefresh, TheTextClockReportsBlinkCrossingsAndRefusesToGoBack) {
    auto front = vt::front_end(nullptr);
    const std::int64_t t0 = 5'000'000'000;
    // The first host time becomes the base and switches the counter to host driven, so later
    // emulated refreshes no longer move it.
    EXPECT_FALSE(front->observe_text_time(t0));  // count stays 1
    EXPECT_TRUE(front->text_host_driven);
    struct Step {
        std::uint64_t count;
        bool changed;
    };
    // Off below 32 (mod 128), on from 32 to 127.
    for (const Step& s : {Step{31, false}, Step{32, true}, Step{32, false}, Step{127, false}, Step{128, true},
                          Step{159, false}, Step{160, true}, Step{300, false}}) {
        // A time of `t0 + (count-1)*P` maps to that count. For example, count 128 is 0 mod 128 and
        // so turns off (a change), count 160 is 32 mod 128 and turns back on (a change), and count
        // 300 is 44 mod 128 and stays on (no change).
        const std::int64_t t = t0 + static_cast<std::int64_t>((s.count - 1) * P);
        EXPECT_EQ(front->observe_text_time(t), s.changed) << s.count;
        EXPECT_EQ(front->text_refreshes, s.count);
    }
    // A time before the base is rejected.
    vt::expect_throw_message<std::runtime_error>([&] { front->observe_text_time(t0 - 1); },
                                                 "text refresh clock moved backwards");
    // With the counter forced to 1000, time `t0 + 10*P` maps to count 11, which is below 1000. The
    // call throws and the counter is left unchanged.
    front->text_refreshes = 1000;
    vt::expect_throw_message<std::runtime_error>([&] { front->observe_text_time(t0 + 10 * P); },
                                                 "text refresh counter moved backwards");
    EXPECT_EQ(front->text_refreshes, 1000u);

    // Emulated time no longer moves a host-driven counter.
    front->advance(0, false);
    EXPECT_EQ(front->text_refreshes, 1000u);
}

TEST(FrontEndRefresh, TheRemainderOfEmulatedTimeCountsTowardsTheHostClock) {
    // The emulated start-up offset stops 10 ns short of one period, so that remainder counts
    // towards the host clock.
    vp::MainAssets assets = vt::shared_main_assets();
    assets.startup_sound_offset_ns = P - 10;
    auto front = vt::front_end(&assets);
    EXPECT_FALSE(front->observe_text_time(0));
    EXPECT_EQ(front->text_refreshes, 1u);
    // Ten host nanoseconds plus the `P - 10` remainder make one full period, which takes the count
    // from 1 to 2.
    EXPECT_FALSE(front->observe_text_time(10));
    EXPECT_EQ(front->text_refreshes, 2u);
}

TEST(FrontEndRefresh, TheDemoStartsAfter640IdleRefreshes) {
    IdleTitle t;
    t.refreshes(640);
    EXPECT_EQ(t.front->screen, 0u);
    // After 640 idle refreshes the title is still showing; the 641st switches to the demo fade
    // (screen 6).
    EXPECT_EQ(t.front->application.op_frames, 640u);
    t.refreshes(1);
    EXPECT_EQ(t.front->screen, 6u);
    EXPECT_TRUE(t.front->fade);
    EXPECT_NE(t.front->application.demo_prepared, 0);

    // 17 steps of one refresh each, then MAIN builds the demo's game.
    int n = 0;
    // The loop counts refreshes spent on screen 6, capped at 100. The expected 18 is 17 fade steps
    // plus the refresh in which the game is built.
    while (t.front->screen == 6 && n < 100) {
        t.refreshes(1);
        ++n;
    }
    EXPECT_EQ(n, 18);
    EXPECT_EQ(t.front->screen, 2u);
    EXPECT_EQ(t.front->application.program, Program::main);
    EXPECT_NE(t.front->application.demo_number, 0);
    ASSERT_NE(t.front->game, nullptr);
    // The demo's game plays back a replay instead of live input.
    EXPECT_TRUE(t.front->game->replay.has_value());
    EXPECT_FALSE(t.front->fade);
}

TEST(FrontEndRefresh, TheOptionMenuHoldsTheDemoBackWhileTheCountGoesOn) {
    IdleTitle t;
    t.front->menu.in_options = true;
    // While the options menu is open the demo is held back, but the idle count keeps growing past
    // 640. The first refresh after leaving the menu starts the demo at once.
    t.refreshes(700);
    EXPECT_EQ(t.front->screen, 0u);
    EXPECT_EQ(t.front->demo_idle.count, 700);
    t.front->menu.in_options = false;
    t.refreshes(1);
    EXPECT_EQ(t.front->screen, 6u);

    // An override taken at the first menu input counts for one refresh only.
    IdleTitle u;
    u.refreshes(640);
    // The override stands in for the menu flag on the next refresh only, then clears itself, so
    // the refresh after that starts the demo.
    u.front->idle_menu_override = true;
    u.front->idle_menu_override_value = true;
    u.refreshes(1);
    EXPECT_EQ(u.front->screen, 0u);
    EXPECT_FALSE(u.front->idle_menu_override);
    u.refreshes(1);
    EXPECT_EQ(u.front->screen, 6u);
}

TEST(FrontEndRefresh, AnyInputRestartsTheIdleCount) {
    IdleTitle t;
    t.refreshes(600);
    // After this input, 639 idle refreshes fall one short of 640, so the title stays.
    t.refreshes(1, 0x4000);  // the quit bit counts even though the menu word ignores it
    t.refreshes(639);
    EXPECT_EQ(t.front->screen, 0u);
    t.refreshes(1, 0x0001);
    // After a fresh input, 640 idle refreshes keep the title and the 641st starts the demo.
    t.refreshes(640);
    EXPECT_EQ(t.front->screen, 0u);
    t.refreshes(1);
    EXPECT_EQ(t.front->screen, 6u);
}

TEST(FrontEndRefresh, TheDemoNeedsAssetsAndAScoreStore) {
    vp::MainAssets assets = vt::shared_main_assets();
    assets.pmd_profile.reset();
    // Both cases run: no assets at all, and assets without the sound profile.
    for (const vp::MainAssets* a : std::vector<const vp::MainAssets*>{nullptr, &assets}) {
        auto front = vt::front_end(a);
        for (int i = 0; i < 640; ++i) front->advance(0, false);
        // The 641st refresh, which would start the demo, throws. The screen stays on the title and
        // the sound runtime has no open window or pending samples.
        vt::expect_throw_message<std::runtime_error>([&] { front->advance(0, false); },
                                                     "demo requires MAIN assets and OP storage");
        EXPECT_EQ(front->screen, 0u);
        // The failing refresh's sound window was discarded, not left open.
        ASSERT_NE(front->runtime, nullptr);
        EXPECT_FALSE(front->runtime->refresh_open);
        EXPECT_EQ(front->runtime->pending, 0u);
    }
}

TEST(FrontEndRefresh, TheDemoFadeDimsTheTitleByThePaletteTone) {
    IdleTitle t;
    t.refreshes(641);
    const vp::PiImage& op1 = vt::title_references().op1;
    const vt::TitleReferences& refs = vt::title_references();
    // The fade source is the title menu rendered with the current menu state and the title image's
    // own palette.
    const vp::Frame title = vp::render_menu(op1, refs.sft1, refs.sft2, refs.car, t.front->menu);
    EXPECT_EQ(t.front->fade_frame, title);
    EXPECT_EQ(t.front->fade_palette, op1.palette);
    // Before the first step the frame is the title itself.
    EXPECT_EQ(t.front->render(), title);
    for (int step = 0; step < 17; ++step) {
        t.refreshes(1);
        // Step `k` uses tone `max(100 - 6k, 0)`: step 0 is tone 100 (the unchanged palette) and
        // step 8 is tone 52.
        const int tone = std::max(100 - 6 * step, 0);
        const auto colors = vp::palette_colors(vp::pc98_palette::shown_palette(op1.palette, tone));
        ASSERT_EQ(t.front->fade_colors, colors) << step;
        if (step == 0) {
            EXPECT_EQ(t.front->fade_colors, vp::palette_colors(op1.palette));
            EXPECT_EQ(t.front->frame, title);
        }
        if (step == 8) {
            const vp::Frame shown = t.front->render();
            // Every 997th pixel is checked against the faded colour of the title's index at that
            // position.
            for (std::size_t i = 0; i < shown.pixels.size(); i += 997) {
                ASSERT_EQ(shown.pixels[i], colors[title.indices[i]]) << i;
            }
        }
    }
    EXPECT_EQ(t.front->fade_colors, vp::palette_colors({}));
}

TEST(FrontEndRefresh, ASinkThatThrowsWhileTheWindowRendersSurfaces) {
    auto front = vt::front_end(nullptr);
    front->advance(0, false);
    // The sink throws on the second refresh, while that refresh's sound window is open.
    front->mono_observer = [](Program, std::uint32_t, const std::vector<std::int16_t>&) {
        throw std::runtime_error("sink refused");
    };
    vt::expect_throw_message<std::runtime_error>([&] { front->advance(0, false); }, "sink refused");
    // The exception escapes `advance` but the window is closed anyway.
    EXPECT_FALSE(front->runtime->refresh_open);
    front->mono_observer = nullptr;
    front->advance(0, false);
    // Three refreshes give `3 * P`, so the failed refresh still advanced the clock.
    EXPECT_EQ(front->clock.now_ns, 3 * P);
}

TEST(FrontEndRefresh, ScreensWithoutAnIdleTitleRepaintOnlyWhereTheyShow) {
    auto front = vt::front_end(nullptr);
    front->screen = 1;
    front->frame = vp::Frame{};
    front->advance(0, true);
    // Screen 1 is not repainted, so the frame stays empty.
    EXPECT_EQ(front->frame, vp::Frame{});  // nothing runs on this screen yet, and it is not repainted
    front->screen = 2;
    front->advance(0, true);
    // Without a game state MAIN does not repaint; its picture is the hand-off placeholder.
    EXPECT_EQ(front->frame, vp::Frame{});
    // `render` on MAIN without a game state returns the hand-off placeholder even though the
    // stored frame is empty.
    EXPECT_EQ(front->render(), vp::handoff_placeholder(vt::title_references().slb1, vt::title_references().sl,
                                                    front->application.playchar));
    EXPECT_FALSE(front->animated());
    front->screen = 10;
    // Screen 10 is not a screen that `render` accepts, and it throws a logic error.
    EXPECT_THROW(front->render(), std::logic_error);
}

TEST(FrontEndRefresh, WithoutADriverTheBeeperGoesToTheOutputDirectly) {
    auto front = vt::front_end(nullptr);
    // The output is created without a driver. The beeper's samples then go to `offered` directly
    // and the stereo observer is never called.
    front->audio_output = std::make_unique<vp::audio::Output>(true, nullptr, nullptr);
    std::uint64_t stereo = 0;
    front->stereo_observer = [&](Program, std::uint32_t, const std::vector<vp::pmd::StereoSample>&) { ++stereo; };
    front->advance(0, false);
    front->advance(0, false);
    EXPECT_EQ(front->audio_output->offered, 2 * P * 48000 / 1'000'000'000);
    EXPECT_EQ(stereo, 0u);
}

TEST(FrontEndRefresh, TheFadeOutOfMainReturnsToAFreshOp) {
    IdleTitle t;
    vp::FrontEnd& front = *t.front;
    front.advance(0, false);
    front.application.start_normal(vp::application::Playchar::kessla, vp::application::ShotType{1});
    const std::uint32_t generation = front.application.generation;
    front.screen = 7;
    // A fade value of 0 completes every step within one refresh.
    front.fade.emplace(0);  // every step in the first refresh
    front.sprites = std::make_unique<vp::MainSprites>(t.assets);
    // That one refresh ends MAIN. The next generation's OP starts on the title screen, the sprites
    // are released, and the new OP's sound enters with the new generation.
    front.advance(0, true);
    EXPECT_FALSE(front.fade);
    EXPECT_EQ(front.application.program, Program::op);
    EXPECT_EQ(front.application.generation, generation + 1);
    EXPECT_EQ(front.screen, 0u);
    EXPECT_EQ(front.sprites, nullptr);
    // The fresh OP entered its sound for the new generation.
    EXPECT_EQ(front.timeline->program, Program::op);
    EXPECT_EQ(front.timeline->generation, generation + 1);
    const vt::TitleReferences& refs = vt::title_references();
    EXPECT_EQ(front.frame, vp::render_menu(refs.op1, refs.sft1, refs.sft2, refs.car, front.menu));
}
