// What a boss fight costs a frame: the stage-1 boss's update and render preparation in its
// busiest phase (the rotating cross of phase 4 at full strength, with both small rings and the big
// ring alive), the stage-2 boss's hard hand pattern with six rays flying, the pixels of its longest
// ray, the stage-3 boss's last pattern with its scythe in flight, a midboss's volley frame, the
// stage-5 boss in its last laser phase with the laser at the widest a rank gives and the shapes of
// that frame's draw list as spans and as point lists, and the playfield shake moving both composed
// pages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/ilvane5.hpp"
#include "bosses/midboss4.hpp"
#include "bosses/stage5.hpp"
#include "bosses/playfield_shake.hpp"
#include "bosses/sevrin.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/tova.hpp"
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

// The systems every boss frame works on, at full rank.
struct Systems {
    vp::bullet::System bullets;
    vp::gather::System gathers;
    vp::spark::System sparks;
    vp::randring::SharedRandomRing ring;

    Systems() {
        vp::rng::Lcg32 generator{12345, 0};
        ring.fill(generator);
        sparks.initialize([&generator] { return generator.next_byte(); });
    }
};

vp::caddel::Context rank3_context() {
    vp::caddel::Context ctx;
    ctx.power = 64;
    ctx.bullets.player = {3072, 5248};
    ctx.bullets.difficulty = 3;
    ctx.bullets.play_rank = 24;
    ctx.damage = [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{1}; };
    return ctx;
}

// Phase 4's two-handed pattern after its launches: the template set and tuned, six rays moving
// toward the edges (one bursting every few frames), their lines drawn.
void six_rays(vp::sevrin::System& boss) {
    for (std::size_t i = 0; i < boss.rays.size(); ++i) {
        const auto angle = static_cast<std::uint8_t>(i < 3 ? 8 + 8 * i : 104 + 8 * i);
        const vp::motion::Point from{static_cast<std::int16_t>(i < 3 ? 2880 : 3264), 1136};
        boss.rays[i] = {1, from, from, vp::motion::polar(angle, 256)};
    }
    boss.snapshot.phase_frame = 100;
}

void BM_Stage2BossFrame(benchmark::State& bench) {
    vp::sevrin::System boss(3);
    vp::caddel::Snapshot& s = boss.snapshot;
    s.phase = 4;
    s.pattern = 3;
    s.hp = 2000;
    s.next_hp = 550;
    Systems sys;
    vp::caddel::Context ctx = rank3_context();
    std::vector<vp::caddel::Event> events;
    events.reserve(64);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    std::size_t lines = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            sys.bullets = vp::bullet::System{};
            six_rays(boss);
            s.hp = 2000;
            start_rings(s);
            events.clear();
            bench.ResumeTiming();
        }
        ctx.frame = static_cast<std::uint16_t>(frame);
        boss.update(ctx, sys.bullets, sys.gathers, sys.sparks, sys.ring, emit);
        boss.prepare_render(ctx.frame);
        benchmark::DoNotOptimize(boss.draws.data());
        lines = static_cast<std::size_t>(std::count_if(boss.draws.begin(), boss.draws.end(), [](const vp::caddel::Draw& d) {
            return d.kind == vp::caddel::DrawKind::line;
        }));
        ++frame;
    }
    bench.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Stage2BossFrame)->Unit(benchmark::kMicrosecond);

// The longest ray of the frame: 640 pixels corner to corner.
void BM_SevrinRayPixels(benchmark::State& bench) {
    for (auto _ : bench) {
        const std::vector<vp::motion::Point> pixels = vp::sevrin::ray_pixels({0, 0}, {639, 399});
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_SevrinRayPixels)->Unit(benchmark::kMicrosecond);

// Pattern 8 of the last act below 200 HP: the boss orbits two steps, fires its rings every 16
// frames and its pair every frame, while the scythe homes on the player.
void BM_Stage3BossFrame(benchmark::State& bench) {
    vp::tova::System boss(vp::tova::prepare_stage3({}));
    vp::tova::Snapshot& s = boss.snapshot;
    s.phase = 3;
    s.act = 4;
    s.pattern = 8;
    s.hp = 150;
    s.next_hp = 0;
    s.motion.previous.x = 1024;
    Systems sys;
    const vp::tova::Context ctx{rank3_context(), [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{2}; }};
    vp::tova::Context frame_ctx = ctx;
    std::vector<vp::caddel::Event> events;
    events.reserve(64);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            sys.bullets = vp::bullet::System{};
            s.phase_frame = 32;
            s.hp = 150;
            s.orbit_frame = 130;
            s.scythe_state = 2;
            s.scythe_flight = 1;
            s.scythe_frame = 70;
            s.scythe_speed = 12;
            s.scythe_angle = 64;
            s.scythe.current = {3072, 2400};
            events.clear();
            bench.ResumeTiming();
        }
        frame_ctx.frame = static_cast<std::uint16_t>(frame);
        boss.update(frame_ctx, sys.bullets, sys.gathers, sys.sparks, sys.ring, emit);
        boss.prepare_render(frame_ctx.frame);
        benchmark::DoNotOptimize(boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(boss.draws.size());
}
BENCHMARK(BM_Stage3BossFrame)->Unit(benchmark::kMicrosecond);

// The stage-4 midboss's first attack in a volley frame: two random spreads, one tuned.
void BM_MidbossFrame(benchmark::State& bench) {
    vp::midboss4::System m(vp::midboss::Snapshot{});
    m.snapshot.active = 1;
    m.snapshot.phase = 1;
    m.snapshot.hp = 1200;
    m.snapshot.motion = {{5376, 1024}, {5376, 1024}, {0, 0}};
    Systems sys;
    vp::midboss::Context ctx;
    ctx.bullets = rank3_context().bullets;
    ctx.damage = [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{1}; };
    ctx.scrolling = 1;
    std::int16_t bar = 128;
    ctx.hp_bar = &bar;
    std::vector<vp::midboss::Event> events;
    events.reserve(64);
    const vp::midboss::EventCallback emit = [&events](const vp::midboss::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            sys.bullets = vp::bullet::System{};
            m.snapshot.hp = 1200;
            events.clear();
            bench.ResumeTiming();
        }
        m.snapshot.phase_frame = 27;  // every timed frame is frame 28: a volley
        m.attack = 0;
        ctx.frame = static_cast<std::uint16_t>(frame);
        m.update(ctx, sys.bullets, sys.gathers, sys.ring, emit);
        m.prepare_render(ctx);
        benchmark::DoNotOptimize(m.draws.data());
        ++frame;
    }
}
BENCHMARK(BM_MidbossFrame)->Unit(benchmark::kMicrosecond);

// The stage-5 boss in phase 16 from phase frame 216 (a 32-bullet volley at 224, two bullets every
// other frame), its laser holding at width 180, the rank-3 maximum.
struct LaserFrame {
    vp::ilvane5::System boss;
    vp::bullet::System bullets;
    vp::gather::System gathers;
    vp::laser::System lasers;
    vp::randring::SharedRandomRing ring;
    vp::caddel::Context ctx;

    LaserFrame() : boss(vp::stage5::prepare(vp::caddel::Snapshot{}, vp::midboss::Snapshot{}, 3).boss) {
        vp::rng::Lcg32 generator{777, 0};
        ring.fill(generator);
        lasers.initialize();
        ctx.power = 96;
        ctx.bullets.player = {3072, 5248};
        ctx.bullets.difficulty = 3;
        ctx.bullets.play_rank = 24;
        ctx.damage = [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{0}; };
        restart();
    }
    void restart() {
        vp::caddel::Snapshot& s = boss.snapshot;
        s.phase = 16;
        s.phase_frame = 216;
        s.hp = s.next_hp = 900;
        s.motion.current = {3072, 1024};
        boss.glow = 140;
        bullets = vp::bullet::System{};
        vp::laser::Slot& laser = lasers.slots[1];
        laser = vp::laser::Slot{vp::laser::kHold, {3072, 1280}, 1, 32, 144, 8, 180, 180, 6};
    }
    void frame(std::uint16_t counter) {
        ctx.frame = counter;
        ctx.bullets.frame_parity = static_cast<std::uint8_t>(counter & 1);
        boss.update(ctx, bullets, gathers, lasers, ring, {});
        boss.prepare_render(counter, lasers);
    }
};

// Arg 0: frames 216 to 231 in turn (restarted every 16 frames outside the timing); arg 1: frame
// 224 every time, the busiest (the volley, and the stream on an odd frame counter).
void BM_Stage5BossLaserFrame(benchmark::State& bench) {
    LaserFrame f;
    const bool busiest = bench.range(0) != 0;
    std::uint16_t frame = 0;
    for (auto _ : bench) {
        if (busiest || frame % 16 == 0) {
            bench.PauseTiming();
            f.restart();
            if (busiest) {
                f.boss.snapshot.phase_frame = 224;
                frame = 1;
            }
            bench.ResumeTiming();
        }
        f.frame(frame);
        benchmark::DoNotOptimize(f.boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(f.boss.draws.size());
}
BENCHMARK(BM_Stage5BossLaserFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The draw list of one such frame.
std::vector<vp::ilvane5::Draw> laser_frame_draws() {
    LaserFrame f;
    f.frame(0);
    return f.boss.draws;
}

void BM_Stage5LaserFrameSpans(benchmark::State& bench) {
    const std::vector<vp::ilvane5::Draw> draws = laser_frame_draws();
    vp::ilvane5::Spans spans;
    spans.reserve(8192);
    for (auto _ : bench) {
        spans.clear();
        for (const vp::ilvane5::Draw& d : draws) vp::ilvane5::draw_spans(d, spans);
        benchmark::DoNotOptimize(spans.data());
    }
    std::size_t pixels = 0;
    for (const vp::ilvane5::Span& s : spans) pixels += static_cast<std::size_t>(s.x1 - s.x0 + 1);
    bench.counters["spans"] = static_cast<double>(spans.size());
    bench.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_Stage5LaserFrameSpans)->Unit(benchmark::kMicrosecond);

// The same shapes as point lists, one vector per shape.
void BM_Stage5LaserFramePoints(benchmark::State& bench) {
    namespace il = vp::ilvane5;
    const std::vector<il::Draw> draws = laser_frame_draws();
    std::size_t points = 0;
    for (auto _ : bench) {
        points = 0;
        for (const il::Draw& d : draws) {
            il::Points p;
            if (d.kind == il::DrawKind::disc) p = il::disc_pixels({d.x, d.y}, d.sprite);
            if (d.kind == il::DrawKind::rectangle) p = il::rectangle_pixels({d.x, d.y}, {d.x1, d.y1});
            if (d.kind == il::DrawKind::vertical_line) p = il::vertical_line_pixels(d.x, d.y, d.y1);
            points += p.size();
            benchmark::DoNotOptimize(p.data());
        }
    }
    bench.counters["pixels"] = static_cast<double>(points);
}
BENCHMARK(BM_Stage5LaserFramePoints)->Unit(benchmark::kMicrosecond);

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
