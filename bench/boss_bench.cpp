// What a boss fight costs a frame: the stage-1 boss's update and render preparation in its
// busiest phase (the rotating cross of phase 4 at full strength, with both small rings and the big
// ring alive), and the playfield shake moving both composed pages.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/playfield_shake.hpp"
#include "pc98/random_lcg.hpp"

namespace {

namespace vp = vesk::portable;

// Phase 4 at frame 330: four single bullets and two sprite bullets every fourth frame.
vp::caddel::System cross_boss() {
    vp::caddel::System boss;
    vp::caddel::Snapshot& s = boss.snapshot;
    s.phase = 4;
    s.pattern = 1;
    s.phase_frame = 330;
    s.hp = 450;
    s.sprite = 136;
    s.motion.current = {3072, 1280};
    return boss;
}

void start_rings(vp::caddel::Snapshot& s) {
    vp::caddel::start_small_ring(s, {8, 8}, {176, 176}, 32);
    vp::caddel::start_small_ring(s, {8, 8}, {112, 208}, 0);
    vp::caddel::start_big_ring(s, {8, 8}, {176, 176}, 0);
    for (vp::caddel::ExplosionRing& r : s.rings) r.radius = {1200, 1200};
}

void BM_Stage1BossFrame(benchmark::State& bench) {
    vp::caddel::System boss = cross_boss();
    vp::bullet::System bullets;
    vp::gather::System gathers;
    vp::spark::System sparks;
    vp::randring::SharedRandomRing ring;
    vp::rng::Lcg32 generator{12345, 0};
    ring.fill(generator);
    sparks.initialize([&generator] { return generator.next_byte(); });
    vp::caddel::Context ctx;
    ctx.power = 64;
    ctx.bullets.player = {3072, 5248};
    ctx.bullets.difficulty = 3;
    ctx.bullets.play_rank = 24;
    ctx.damage = [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{0}; };
    std::vector<vp::caddel::Event> events;
    events.reserve(64);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    start_rings(boss.snapshot);
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            // Outside the timing: a fresh bullet pool, the rings restarted, the phase frame held.
            bench.PauseTiming();
            bullets = vp::bullet::System{};
            boss.snapshot.phase_frame = 330;
            start_rings(boss.snapshot);
            events.clear();
            bench.ResumeTiming();
        }
        ctx.frame = static_cast<std::uint16_t>(4 * frame);  // every timed frame fires
        boss.update(ctx, bullets, gathers, sparks, ring, emit);
        boss.prepare_render(ctx.frame);
        benchmark::DoNotOptimize(boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(boss.draws.size());
}
BENCHMARK(BM_Stage1BossFrame)->Unit(benchmark::kMicrosecond);

void BM_PlayfieldMoveBothPages(benchmark::State& bench) {
    std::vector<std::uint8_t> indices(640 * 400);
    std::vector<std::uint32_t> pixels(640 * 400);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<std::uint8_t>(i * 7);
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
    }
    int parity = 0;
    for (auto _ : bench) {
        const auto d = static_cast<std::int16_t>(parity != 0 ? 2 : -2);
        const vp::playfield::Shift shift{{d, static_cast<std::int16_t>(-d)}, 1, 0};
        vp::playfield::move(indices, 137, shift);
        vp::playfield::move(pixels, 137, shift);
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(pixels.data());
        parity ^= 1;
    }
}
BENCHMARK(BM_PlayfieldMoveBothPages)->Unit(benchmark::kMicrosecond);

}  // namespace
