// Cost of one frame of the 440-slot enemy bullet pool.

#include "main/enemy_bullets.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace vp = vesk::portable;

vp::bullet::Context far_context() {
    vp::bullet::Context ctx;
    ctx.player = {3072, 5600};
    ctx.difficulty = 2;
    ctx.play_rank = 16;
    ctx.frame_parity = 1;
    ctx.graze_score = 400;
    return ctx;
}

// 440 active bullets spread over the upper field; `moving` gives them a slow circular drift and
// the deceleration phase, otherwise they sit still in the plain phase.
vp::bullet::System full_pool(bool moving) {
    vp::bullet::System system;
    for (std::size_t i = 0; i < vp::bullet::System::kSlots; ++i) {
        auto& b = system.entities[i];
        b.state = 1;
        b.motion.current = {static_cast<std::int16_t>(200 + (i % 40) * 140), static_cast<std::int16_t>(200 + (i / 40) * 300)};
        b.angle = static_cast<std::uint8_t>(i * 37);
        b.nominal_speed = 8;
        b.range = 64;
        b.countdown = moving ? 32 : 0;
        b.speed_phase = moving ? 0 : 2;
    }
    return system;
}

void BM_BulletUpdateStillPool(benchmark::State& state) {
    vp::bullet::System system = full_pool(false);
    const auto ctx = far_context();
    for (auto _ : state) {
        system.update(ctx, {});
        benchmark::DoNotOptimize(system.entities.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vp::bullet::System::kSlots));
}
BENCHMARK(BM_BulletUpdateStillPool);

// Each iteration starts from the same decelerating pool (the copy is part of the figure).
void BM_BulletUpdateDeceleratingPool(benchmark::State& state) {
    const vp::bullet::System start = full_pool(true);
    const auto ctx = far_context();
    vp::bullet::System system;
    for (auto _ : state) {
        system = start;
        system.update(ctx, {});
        benchmark::DoNotOptimize(system.entities.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(vp::bullet::System::kSlots));
}
BENCHMARK(BM_BulletUpdateDeceleratingPool);

void BM_BulletAddRing48(benchmark::State& state) {
    const auto ctx = far_context();
    vp::randring::SharedRandomRing ring;
    vp::enemy::BulletTemplate t;
    t.spawn_mode = 2;
    t.origin = {3072, 1000};
    t.pattern = 38;
    t.count = 48;
    t.speed = 40;
    vp::bullet::System system;
    for (auto _ : state) {
        system.entities = {};
        system.add(t, ctx, ring, false, false, {});
        benchmark::DoNotOptimize(system.entities.data());
    }
}
BENCHMARK(BM_BulletAddRing48);

}  // namespace
