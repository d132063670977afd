// What the front end makes the player wait on: building the MAIN sprite banks when a run starts,
// building and installing a stage's bank at a stage change, building the whole front end, one
// idle title refresh with repaint (the title sound's refresh window with the beeper alone, the
// idle count and the title picture converted to a frame), which the window runs 56 times a second
// and which should stay well under 0.3 ms, composing the live MAIN picture of every refresh, and
// the whole refresh of live MAIN with its sound (target: under 1 ms).

#include "bosses/ilvane6_background.hpp"
#include "frontend/view_banks.hpp"
#include "frontend/view_dialog.hpp"
#include "frontend/view_main_bosses.hpp"
#include "frontend/view_main_canvas.hpp"
#include "frontend/view_main_picture.hpp"
#include "frontend/view_main_scenery.hpp"
#include "support/front_end_fixture.hpp"
#include "support/live_main.hpp"
#include "support/main_runner.hpp"
#include "support/maine_route_rig.hpp"
#include "support/score_file_builder.hpp"
#include "support/synthetic_assets.hpp"
#include "support/synthetic_sound.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

void BM_MainSpritesConstruction(benchmark::State& state) {
    const vp::MainAssets& assets = vt::shared_main_assets();
    for (auto _ : state) {
        const vp::MainSprites sprites(assets);
        benchmark::DoNotOptimize(sprites.pattern_count);
    }
}
BENCHMARK(BM_MainSpritesConstruction)->Unit(benchmark::kMicrosecond);

void BM_StageChange(benchmark::State& state) {
    const vp::MainAssets& assets = vt::shared_main_assets();
    vp::MainSprites sprites(assets);
    for (auto _ : state) {
        sprites.install_stage(std::make_unique<vp::StageSprites>(assets.stage1, 1));
        benchmark::DoNotOptimize(sprites.pattern_count);
    }
}
BENCHMARK(BM_StageChange)->Unit(benchmark::kMicrosecond);

void BM_FrontEndConstruction(benchmark::State& state) {
    const vp::MainAssets& assets = vt::shared_main_assets();
    vt::title_references();
    for (auto _ : state) {
        auto front = vt::front_end(&assets);
        benchmark::DoNotOptimize(front->frame.pixels.data());
    }
}
BENCHMARK(BM_FrontEndConstruction)->Unit(benchmark::kMicrosecond);

void BM_IdleTitleRefreshWithRepaint(benchmark::State& state) {
    vp::MainAssets assets = vt::shared_main_assets();
    assets.pmd_profile.reset();
    auto front = vt::front_end(&assets);
    front->advance(0, true);
    for (auto _ : state) {
        // Every other refresh has input, so the idle count never starts the demo.
        front->advance(static_cast<std::uint16_t>(front->application.op_frames & 1), true);
        // The idle title itself keeps its picture; the window repaints it, as on a blink change.
        front->repaint();
        benchmark::DoNotOptimize(front->frame.pixels.data());
    }
}
BENCHMARK(BM_IdleTitleRefreshWithRepaint)->Unit(benchmark::kMicrosecond);

// Every bullet, shot, spark, item, enemy, circle and gather slot in use, point numbers and the
// player with its options.
void fill_busy_pools(vp::gameplay::State& g) {
    const auto spread = [](std::size_t i, std::size_t n) {
        return vp::motion::Point{static_cast<std::int16_t>(64 + (i * 6016 / n) % 6016),
                                 static_cast<std::int16_t>(64 + (i * 977) % 5760)};
    };
    for (std::size_t i = 0; i < g.bullets.entities.size(); ++i) {
        vp::bullet::Entity& b = g.bullets.entities[i];
        b.state = 1;
        b.speed_phase = 0;  // flying, not in a clearing animation
        b.sprite = i < vp::bullet::System::kPelletSlots ? 30 : 28 + i % 20;
        b.motion.current = spread(i, g.bullets.entities.size());
        if (i < vp::bullet::System::kPelletSlots) g.bullets.pellet_visible[i] = 1;
    }
    for (std::size_t i = 0; i < g.shots.snapshot().slots.size(); ++i) {
        vp::shot::Slot& s = g.shots.snapshot().slots[i];
        s.state = 1;
        s.pattern = 28;
        s.motion.current = spread(i, 68);
    }
    for (std::size_t i = 0; i < g.sparks.slots.size(); ++i) {
        g.sparks.slots[i].state = 1;
        g.sparks.slots[i].age = static_cast<std::uint8_t>(i);
        g.sparks.slots[i].motion.current = spread(i, 96);
    }
    for (std::size_t i = 0; i < g.items.items.size(); ++i) {
        g.items.items[i].state = 1;
        g.items.items[i].type = static_cast<vp::item::Type>(i % 7);
        g.items.items[i].motion.current = spread(i, 32);
    }
    for (std::size_t i = 0; i < g.enemies.render.size(); ++i)
        g.enemies.render[i] = {true, i % 5 == 0, static_cast<std::uint8_t>(i % 2 ? 4 + i % 20 : 128 + i % 24),
                               spread(i, 32)};
    for (std::size_t i = 0; i < g.circles.circles.size(); ++i) {
        g.circles.circles[i].state = 1;
        g.circles.circles[i].centre = {static_cast<std::int16_t>(60 + 20 * i), 200};
        g.circles.circles[i].radius = static_cast<std::int16_t>(10 + 5 * i);
    }
    for (std::size_t i = 0; i < g.gathers.circles.size(); ++i) {
        vp::gather::Circle& c = g.gathers.circles[i];
        c.state = 1;
        c.colour = 7;
        c.radius = 800;
        c.dots = 16;
        c.motion.current = spread(i, 16);
    }
    for (std::size_t i = 0; i < 40; ++i)
        g.point_numbers.draws.push_back({static_cast<std::int32_t>(40 + 9 * i), static_cast<std::uint32_t>(20 + 9 * i),
                                         static_cast<std::uint32_t>(i % 10), 15});
    g.player_draws = {{0, 200, 300, 0}, {2, 180, 310, 38}, {2, 236, 310, 38}};
}

// Stage 1 at its busiest: the full pools, the boss and the midboss on screen.
std::unique_ptr<vt::MainRun> busy_stage() {
    auto run = vt::MainRun::new_game({});
    // Past the stage start, whose text-plane cover is gone by then.
    run->run([](std::uint32_t) { return vt::kHostShot; }, [](const vt::MainRun&) { return false; }, 400);
    vp::gameplay::State& g = *run->state;
    fill_busy_pools(g);
    g.caddel_active = true;
    g.boss_view.phase = 1;  // the dissolve: backdrop and tile rows both
    g.boss_view.value = 6;
    g.caddel.draws = {{vp::caddel::DrawKind::sprite, 180, 60, 128, 0, {}},
                      {vp::caddel::DrawKind::circle, 200, 80, 60, 9, {}}};
    g.midboss1.snapshot.active = 1;
    g.midboss1.draws = {{250, 120, 120, 130, 0}};
    return run;
}

// What the window waits on at every MAIN repaint: the picture and its text plane.
void BM_LiveMainPicture(benchmark::State& state) {
    const vp::MainAssets& assets = vt::shared_main_assets();
    vp::MainSprites sprites(assets);
    const auto run = busy_stage();
    sprites.background = *run->background;
    for (auto _ : state) {
        vp::Frame frame = vp::render_main(sprites, *run->state, vp::application::Playchar::tarin, std::nullopt, nullptr);
        vp::put_main_text(frame, sprites, *run->state, 0, false);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_LiveMainPicture)->Unit(benchmark::kMicrosecond);

// One refresh of live MAIN as the window runs it: the game frame on full pools, the background,
// the repaint with its text plane (unless `repaint` is false, as in most checks) and the
// refresh's sound. The pools are refilled before every refresh (a few microseconds), so every
// refresh moves, collides and draws the same crowd. Reported also as refreshes per second.
enum class LiveSound { none, fm, opna };

void live_main_refresh(benchmark::State& state, LiveSound sound, bool repaint) {
    vesk::test::LiveMain m(vp::gameplay::Mode::actor_control, [sound](vp::MainAssets& a) {
        if (sound == LiveSound::fm) a.pmd_profile = vp::sound::PmdProfile{vp::pmd::Board::opn, 3'993'600, {}};
        if (sound == LiveSound::opna) {
            a.pmd_profile = vp::sound::PmdProfile{vp::pmd::Board::opna_86, 7'987'200, vt::synthetic_rhythm_rom()};
        }
    });
    m.front->audio_output = std::make_unique<vp::audio::Output>(true, nullptr, nullptr);
    m.start_normal(vp::application::Playchar::tarin);
    // Past the stage start, whose text-plane cover is gone by then.
    for (int i = 0; i < 400; ++i) m.front->advance(vt::kHostShot, false);
    for (auto _ : state) {
        fill_busy_pools(*m.front->game);
        m.front->advance(vt::kHostShot, repaint);
        benchmark::DoNotOptimize(m.front->frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LiveMainRefreshFm(benchmark::State& state) { live_main_refresh(state, LiveSound::fm, true); }
BENCHMARK(BM_LiveMainRefreshFm)->Unit(benchmark::kMicrosecond);

void BM_LiveMainRefreshDriverNone(benchmark::State& state) { live_main_refresh(state, LiveSound::none, true); }
BENCHMARK(BM_LiveMainRefreshDriverNone)->Unit(benchmark::kMicrosecond);

// The check modes' refresh, without a picture: targets 20,000 refreshes a second with driver
// "none" and 3,000 on OPNA.
void BM_LiveMainRefreshDriverNoneNoRepaint(benchmark::State& state) {
    live_main_refresh(state, LiveSound::none, false);
}
BENCHMARK(BM_LiveMainRefreshDriverNoneNoRepaint)->Unit(benchmark::kMicrosecond);

void BM_LiveMainRefreshOpnaNoRepaint(benchmark::State& state) { live_main_refresh(state, LiveSound::opna, false); }
BENCHMARK(BM_LiveMainRefreshOpnaNoRepaint)->Unit(benchmark::kMicrosecond);

// --- The playfield layers alone (steps 9, 10, 13 and 14), into one reused frame ---
// Each picture draws over the last: the tiles, the stage-6 fill and the stage-5 backdrop with its
// filler cover the whole playfield, so no clearing is timed.

// A frame as the picture hands it to the layers: all black, its colours set.
vp::Frame layer_frame(const vp::MainSprites& sprites) {
    vp::Frame frame = vp::blank_frame(640, 400);
    frame.palette = sprites.palette();
    frame.colors = vp::frame_colors(frame, sprites.palette_image);
    return frame;
}

void draw_layers(const vp::MainCanvas& canvas) {
    vp::draw_main_background(canvas);
    vp::draw_stage5_stars(canvas);
    vp::draw_main_boss(canvas);
    vp::draw_main_midboss(canvas);
}

// The stage-1 tile background over all 400 rows.
void BM_MainLayersTiles(benchmark::State& state) {
    vp::MainSprites sprites(vt::shared_main_assets());
    const auto run = vt::MainRun::new_game({});
    sprites.background = *run->background;
    sprites.background.display_line = 392;
    vp::Frame frame = layer_frame(sprites);
    const vp::MainCanvas canvas{frame, sprites, *run->state, vp::application::Playchar::tarin, 392};
    for (auto _ : state) {
        draw_layers(canvas);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_MainLayersTiles)->Unit(benchmark::kMicrosecond);

// The stage-6 fight: the checkerboard under 56 particles, the boss, its mirror and 31 crosses.
struct Stage6Fight {
    std::unique_ptr<vp::MainSprites> sprites = std::make_unique<vp::MainSprites>(vt::shared_main_assets());
    std::unique_ptr<vt::MainRun> run = vt::MainRun::new_game({});

    Stage6Fight() {
        vp::StageAssets bundle = vt::shared_main_assets().stage5;
        bundle.bk_cdg = vt::shared_main_assets().stage4.bk_cdg;
        sprites->install_stage(std::make_unique<vp::StageSprites>(bundle, 5));
        sprites->clean_stage();
        for (const char* name : {"ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6", "ST05.BB7",
                                 "ST05.BB9"})
            sprites->load_dialog_sprites(name);
        sprites->background.display_line = 0;
        vp::gameplay::State& g = *run->state;
        g.player_draws.clear();
        g.ilvane6_active = true;
        g.boss_view = {100, 2, 40};
        vp::ilvane6::Background& bg = g.ilvane6_background;
        bg = vp::ilvane6::Background::start({0x20, 0x20, 0x40});
        bg.checkerboard.prepare_render();
        bg.draws = {{0, 0, 0, 128}, {1, 0, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 192}, {1, 0, 0, 6}};
        for (std::size_t i = 0; i < vp::ilvane6::Background::kShapes; ++i)
            bg.draws.push_back({5, static_cast<std::int16_t>(40 + (i * 53) % 360),
                                static_cast<std::int16_t>(20 + (i * 97) % 350), static_cast<std::uint16_t>(120 + i % 6)});
        using Kind = vp::ilvane6::DrawKind;
        std::vector<vp::ilvane6::Draw>& fg = g.ilvane6_foreground.draws;
        fg = {{Kind::sprite, 176, 60, 128, 0, 0, 0, 0},
              {Kind::sprite, 224, 60, 129, 0, 0, 0, 0},
              {Kind::sprite, 176, 220, 142, 0, 0, 0, 0},
              {Kind::overlay_sprite, 224, 220, 143, 0, 0, 0, 0}};
        for (std::int16_t i = 0; i < 31; ++i)
            fg.push_back({Kind::sprite, static_cast<std::int16_t>(40 + (i * 61) % 340),
                          static_cast<std::int16_t>(30 + (i * 37) % 320), static_cast<std::uint16_t>(182 + i % 8), 0, 0, 0,
                          0});
    }
};

void BM_MainLayersStage6Fight(benchmark::State& state) {
    Stage6Fight fight;
    vp::Frame frame = layer_frame(*fight.sprites);
    const vp::MainCanvas canvas{frame, *fight.sprites, *fight.run->state, vp::application::Playchar::tarin, 0};
    for (auto _ : state) {
        draw_layers(canvas);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_MainLayersStage6Fight)->Unit(benchmark::kMicrosecond);

// The stage-5 fight on its backdrop, the boss with a laser 180 pixels wide down the playfield.
struct Stage5Fight {
    std::unique_ptr<vp::MainSprites> sprites = std::make_unique<vp::MainSprites>(vt::shared_main_assets());
    std::unique_ptr<vt::MainRun> run = vt::MainRun::new_game({});

    Stage5Fight() {
        sprites->install_stage(std::make_unique<vp::StageSprites>(vt::shared_main_assets().stage4, 4));
        sprites->clean_stage();
        sprites->load_dialog_sprites("ST04.BB1");
        sprites->load_dialog_sprites("ST04.BB2");
        sprites->background.display_line = 0;
        vp::gameplay::State& g = *run->state;
        g.player_draws.clear();
        g.ilvane5_active = true;
        g.ilvane5.emplace();
        g.boss_view = {100, 2, 40};
        using Kind = vp::ilvane5::DrawKind;
        g.ilvane5->draws = {{Kind::sprite, 176, 60, 129, 0, 0, 0, 0},
                            {Kind::sprite, 224, 60, 130, 0, 0, 0, 0},
                            {Kind::laser_colour, 0, 0, 0, 15, 0, 0, 0},
                            {Kind::disc, 224, 130, 24, 15, 0, 0, 0},
                            {Kind::rectangle, 134, 130, 0, 15, 313, 383, 0},
                            {Kind::laser_colour, 0, 0, 0, 9, 0, 0, 0},
                            {Kind::rectangle, 154, 130, 0, 9, 293, 383, 0},
                            {Kind::laser_end, 0, 0, 0, 0, 0, 0, 0}};
    }
};

void BM_MainLayersStage5Laser(benchmark::State& state) {
    Stage5Fight fight;
    vp::Frame frame = layer_frame(*fight.sprites);
    const vp::MainCanvas canvas{frame, *fight.sprites, *fight.run->state, vp::application::Playchar::tarin, 0};
    for (auto _ : state) {
        draw_layers(canvas);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_MainLayersStage5Laser)->Unit(benchmark::kMicrosecond);

// The whole picture of the stage-6 fight, with its fresh frame.
void BM_RenderMainStage6Fight(benchmark::State& state) {
    Stage6Fight fight;
    for (auto _ : state) {
        vp::Frame frame =
            vp::render_main(*fight.sprites, *fight.run->state, vp::application::Playchar::tarin, std::nullopt, nullptr);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_RenderMainStage6Fight)->Unit(benchmark::kMicrosecond);

// The name entry after an Ending, one time-driven refresh with repaint: the scene spends the
// refresh on the raster clock with its sound, and its RGB picture becomes the frame. Target:
// well under 1 ms. No key is pressed, so the entry waits in its menu; should it end, a new one
// begins outside the timing.
void BM_NameEntryRefreshWithRepaint(benchmark::State& state) {
    vt::TempDir dir;
    vt::write_bytes(dir / "ZEPHRA.SCR", vt::score_file_image(vt::default_sections()));
    const vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
    const auto begin = [&] {
        vt::prepare_route_state(front->application, {.sequence = vp::application::EndSequence::good_ending});
        front->application.finish_main(vt::route_statistics(), vp::application::EndSequence::good_ending, {});
        front->clock.install_irq();  // as the Ending's hand-over does
        front->begin_registration(0, 2);
        // Past the fade-in, into the menu.
        for (int i = 0; i < 40; ++i) front->advance(0, false);
    };
    begin();
    for (auto _ : state) {
        front->advance(0, true);
        benchmark::DoNotOptimize(front->frame.pixels.data());
        if (!front->registration) {
            state.PauseTiming();
            begin();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_NameEntryRefreshWithRepaint)->Unit(benchmark::kMicrosecond);

// What the window waits on at every refresh of an in-game dialogue: one frame of the scene (faces,
// texts, sprite loads) and the dialogue picture with its glyphs. The synthetic stage-1 dialogue
// plays from its start to its end again and again.
void BM_DialogueRefreshWithPicture(benchmark::State& state) {
    const vp::MainAssets& assets = vt::shared_main_assets();
    vp::MainSprites sprites(assets);
    const vp::Bytes text = sprites.stage1_dialogs[0];
    std::unique_ptr<vp::dialog::Script> script;
    std::unique_ptr<vp::DialogScene> scene;
    std::uint32_t refresh = 0;
    for (auto _ : state) {
        if (!scene || scene->ended()) {
            script = std::make_unique<vp::dialog::Script>(text);
            scene = std::make_unique<vp::DialogScene>();
            scene->sprites = &sprites;
            scene->script = script.get();
            scene->page.assign(640 * 400, 0);
        }
        const bool press = scene->script->state == vp::dialog::Script::state_key_press;
        scene->advance(press ? 0x20 : 0);
        const vp::Frame frame = vp::dialog_picture(*scene, nullptr, 0, (++refresh & 0x20) != 0);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}
BENCHMARK(BM_DialogueRefreshWithPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
