// What the front end makes the player wait on: building the MAIN sprite banks when a run starts,
// building and installing a stage's bank at a stage change, building the whole front end, one
// idle title refresh with repaint (the title sound's refresh window with the beeper alone, the
// idle count and the title picture converted to a frame), which the window runs 56 times a second
// and which should stay well under 0.3 ms, and composing the live MAIN picture of every refresh.

#include "frontend/view_banks.hpp"
#include "frontend/view_main_picture.hpp"
#include "support/front_end_fixture.hpp"
#include "support/main_runner.hpp"
#include "support/synthetic_assets.hpp"

#include <benchmark/benchmark.h>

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

// Stage 1 at its busiest: every bullet, shot, spark, item, enemy, circle and gather slot in use, the
// boss and the midboss on screen, point numbers and the player with its options.
std::unique_ptr<vt::MainRun> busy_stage() {
    auto run = vt::MainRun::new_game({});
    // Past the stage start, whose text-plane cover is gone by then.
    run->run([](std::uint32_t) { return vt::kHostShot; }, [](const vt::MainRun&) { return false; }, 400);
    vp::gameplay::State& g = *run->state;
    const auto spread = [](std::size_t i, std::size_t n) {
        return vp::motion::Point{static_cast<std::int16_t>(64 + (i * 6016 / n) % 6016),
                                 static_cast<std::int16_t>(64 + (i * 977) % 5760)};
    };
    for (std::size_t i = 0; i < g.bullets.entities.size(); ++i) {
        vp::bullet::Entity& b = g.bullets.entities[i];
        b.state = 1;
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

}  // namespace
