// What a boss fight costs a frame: the stage-1 boss's update and render preparation in its
// busiest phase (the rotating cross of phase 4 at full strength, with both small rings and the big
// ring alive), the stage-2 boss's hard hand pattern with six rays flying, the pixels of its longest
// ray, the stage-3 boss's last pattern with its scythe in flight, a midboss's volley frame, the
// stage-5 boss in its last laser phase with the laser at the widest a rank gives and the shapes of
// that frame's draw list as spans and as point lists, the stage-4 caster with 32 orbs and the
// stage-4 gunner with four bits and their lines, the raster of the caster's whole draw list, the
// two Extra bosses over a full bullet pool (Vorlane in its attack phase, Sorlane in its column
// attack with a live laser and the wave), the stage-6 boss's last spell with its backdrop,
// crosses, circle and foreground, and the playfield shake moving both composed pages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/ilvane5.hpp"
#include "bosses/ilvane6.hpp"
#include "bosses/kessla.hpp"
#include "bosses/midboss4.hpp"
#include "bosses/stage5.hpp"
#include "bosses/stage6.hpp"
#include "bosses/playfield_shake.hpp"
#include "bosses/sevrin.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/sorlane.hpp"
#include "bosses/stagex.hpp"
#include "bosses/tarin.hpp"
#include "bosses/tarin_render.hpp"
#include "bosses/tova.hpp"
#include "bosses/vorlane.hpp"
#include "pc98/random_lcg.hpp"
#include "support/sheet_writer.hpp"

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

// The stage-6 boss's last spell at rank 3: the backdrop (checkerboard and 56 particles in mode 16),
// the update with every bullet slot taken, 31 homing crosses and the safety circle spraying, then
// the foreground. Frames 512 to 527 of phase 16 (a volley every fourth, the gathering circle at
// 512), restarted every 16 frames outside the timing.
struct LastSpellFrame {
    vp::ilvane6::System boss;
    vp::ilvane6::Entities entities;
    vp::ilvane6::Background background;
    vp::ilvane6::Foreground foreground;
    vp::bullet::System bullets;
    vp::gather::System gathers;
    vp::spark::System sparks;
    vp::laser::System lasers;
    vp::randring::SharedRandomRing ring;
    vp::ilvane6::Context ctx;

    LastSpellFrame() : boss(vp::stage6::prepare(vp::caddel::Snapshot{}, vp::midboss::Snapshot{}, 3).boss) {
        vp::rng::Lcg32 generator{4242, 0};
        ring.fill(generator);
        sparks.initialize([&generator] { return generator.next_byte(); });
        lasers.initialize();
        ctx.base.power = 96;
        ctx.base.bullets.player = {3072, 5248};
        ctx.base.bullets.difficulty = 3;
        ctx.base.bullets.play_rank = 24;
        ctx.base.damage = [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{0}; };
        ctx.damage_full = ctx.base.damage;
        background = vp::ilvane6::Background::start({0, 0, 0});
        background.prepare_render(0, 2, ring);
        background.mode = 16;
        background.particle_cel = 124;
        background.clip = vp::ilvane6::ShapeClip::wrap;
        restart();
    }
    void restart() {
        vp::caddel::Snapshot& s = boss.snapshot;
        s.phase = 16;
        s.phase_frame = 512;
        s.hp = 1200;
        s.next_hp = 0;
        s.sprite = 146;
        s.motion.current = {3072, 1280};
        bullets = vp::bullet::System{};
        for (std::size_t i = 0; i < bullets.entities.size(); ++i) {
            vp::bullet::Entity& e = bullets.entities[i];
            e.state = 1;
            e.motion.current = {static_cast<std::int16_t>(256 + (i % 40) * 140), static_cast<std::int16_t>(256 + (i / 40) * 300)};
            e.speed = 16;
            e.speed_phase = 2;
            e.sprite = 60;
        }
        entities = vp::ilvane6::Entities{};
        for (int i = 0; i < 31; ++i)
            entities.add_cross({static_cast<std::int16_t>(512 + 160 * i), static_cast<std::int16_t>(1024 + 64 * i)},
                               static_cast<std::uint8_t>(8 * i), 32);
        entities.add_safety_circle({3072, 4096}, {});
        entities.circle.state = 2;
        entities.circle.radius = 120;
        entities.circle.frame = 16;
    }
    void frame(std::uint16_t counter) {
        ctx.base.frame = counter;
        ctx.base.bullets.frame_parity = static_cast<std::uint8_t>(counter & 1);
        background.prepare_render(boss.snapshot.phase, boss.snapshot.phase_frame, ring);
        boss.snapshot.background = background.colour;
        boss.update(ctx, bullets, gathers, sparks, lasers, entities, ring, {});
        foreground.prepare_render(boss, counter, lasers, entities);
    }
};

void BM_Stage6LastSpellFrame(benchmark::State& bench) {
    LastSpellFrame f;
    f.frame(0);
    const vp::ilvane6::Run* runs = f.background.checkerboard.runs.data();
    std::uint16_t frame = 1;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            f.restart();
            bench.ResumeTiming();
        }
        f.frame(frame);
        benchmark::DoNotOptimize(f.foreground.draws.data());
        ++frame;
    }
    if (f.background.checkerboard.runs.data() != runs) bench.SkipWithError("the checkerboard allocated after its first frame");
    bench.counters["runs"] = static_cast<double>(f.background.checkerboard.runs.size());
    bench.counters["draws"] = static_cast<double>(f.foreground.draws.size() + f.background.draws.size());
}
BENCHMARK(BM_Stage6LastSpellFrame)->Unit(benchmark::kMicrosecond);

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

// Every bullet slot in use: each add of the frame looks through the whole pool and is refused.
void fill_bullet_pool(vp::bullet::System& bullets) {
    bullets = vp::bullet::System{};
    for (std::size_t i = 0; i < bullets.entities.size(); ++i) {
        vp::bullet::Entity& b = bullets.entities[i];
        b.state = 1;
        b.motion.current = {static_cast<std::int16_t>(64 * (i % 96)), static_cast<std::int16_t>(1024 + 12 * i)};
        b.speed_phase = 2;
    }
}

// Vorlane in phase 2 while its turning rings fire every 4th frame, the teleport circles closing,
// explosion rings alive; arg 0 cycles the attack frames 48 to 63, so a quarter of them fire.
void BM_VorlaneFrame(benchmark::State& bench) {
    vp::vorlane::System boss(vp::stagex::prepare({}, {}).boss);
    vp::caddel::Snapshot& s = boss.snapshot;
    Systems sys;
    const vp::vorlane::Context ctx{rank3_context(), 0};
    vp::vorlane::Context frame_ctx = ctx;
    std::vector<vp::caddel::Event> events;
    events.reserve(64);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            fill_bullet_pool(sys.bullets);
            s.phase = 2;
            s.pattern = 0;
            s.phase_frame = 48;
            s.hp = 9000;
            s.next_hp = 3700;
            s.sprite = 128;
            boss.transition_kind = vp::vorlane::kPoseOnly;
            boss.attack_count = 8;
            start_rings(s);
            events.clear();
            bench.ResumeTiming();
        }
        frame_ctx.base.frame = static_cast<std::uint16_t>(frame);
        boss.update(frame_ctx, sys.bullets, sys.gathers, sys.ring, emit);
        boss.prepare_render();
        benchmark::DoNotOptimize(boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(boss.draws.size());
}
BENCHMARK(BM_VorlaneFrame)->Unit(benchmark::kMicrosecond);

// Sorlane's column attack (attack 7 of phase 5) while it fires: the aimed ring every 8th frame and a
// bullet from each of the 16 columns every 4th, its thick laser holding, the halves drawn waving.
void BM_SorlaneFrame(benchmark::State& bench) {
    vp::sorlane::Snapshot base;
    base.laser.initialize();
    vp::sorlane::System boss(vp::sorlane::prepare_after_dialog(base));
    vp::sorlane::Snapshot& r = boss.snapshot;
    for (std::size_t i = 0; i < r.columns.size(); ++i) r.columns[i].position = {static_cast<std::int16_t>(192 + 384 * i), 0};
    Systems sys;
    const vp::sorlane::Context ctx{rank3_context(), 0};
    vp::sorlane::Context frame_ctx = ctx;
    std::vector<vp::caddel::Event> events;
    events.reserve(64);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            fill_bullet_pool(sys.bullets);
            r.head.phase = 5;
            r.head.pattern = 1;
            r.head.phase_frame = 96;
            r.head.hp = 4000;
            r.head.next_hp = 3000;
            r.wave = 24;
            r.laser.slots[1] = vp::laser::Slot{vp::laser::kHold, {2864, 1536}, 1, 32, 48, 8, 64, 64, 6};
            start_rings(r.head);
            events.clear();
            bench.ResumeTiming();
        }
        frame_ctx.base.frame = static_cast<std::uint16_t>(frame);
        boss.update(frame_ctx, sys.bullets, sys.gathers, sys.ring, emit);
        boss.prepare_render(frame_ctx.base.frame, 0);
        benchmark::DoNotOptimize(boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(boss.draws.size());
}
BENCHMARK(BM_SorlaneFrame)->Unit(benchmark::kMicrosecond);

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

// --- The stage-4 rivals ---

// Sixteen orbs circling the boss and sixteen falling across the playfield.
void fill_orbs(vp::tarin::System& boss) {
    for (std::size_t i = 0; i < boss.orbs.size(); ++i) {
        vp::tarin::Orb& orb = boss.orbs[i];
        const auto angle = static_cast<std::uint8_t>(16 * i);
        if (i < 16) {
            orb = {1, angle, {3072, 1024}, {3072, 1024}, {}, 60, 512, 56, 4};
        } else {
            orb = {2, angle, {static_cast<std::int16_t>(200 + 360 * (i - 16)), static_cast<std::int16_t>(300 * (i - 16))},
                   {}, vp::motion::polar(angle, 56), 0, 0, 56, 4};
        }
    }
}

// Phase 4's bullet attack at its twelve-volley frame, with 32 orbs in the air: each orb sends its
// box, asks the shot test and tests the player.
void BM_Stage4TarinFrame(benchmark::State& bench) {
    vp::tarin::System boss = vp::tarin::prepare_stage4({}, 3);
    vp::caddel::Snapshot& s = boss.snapshot;
    s.phase = 4;
    s.pattern = 3;
    s.hp = 6000;
    s.next_hp = 4500;
    boss.orb_sprite = 140;
    Systems sys;
    vp::tarin::Context ctx{rank3_context(), [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{0}; }};
    std::vector<vp::caddel::Event> events;
    events.reserve(128);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            sys.bullets = vp::bullet::System{};
            fill_orbs(boss);
            s.hp = 6000;
            start_rings(s);
            events.clear();
            bench.ResumeTiming();
        }
        s.phase_frame = 48;
        ctx.frame = static_cast<std::uint16_t>(frame);
        boss.update(ctx, sys.bullets, sys.gathers, sys.sparks, sys.ring, emit);
        boss.prepare_render(ctx.frame);
        benchmark::DoNotOptimize(boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(boss.draws.size());
}
BENCHMARK(BM_Stage4TarinFrame)->Unit(benchmark::kMicrosecond);

// Pattern 3 at its frame 224 with four bits: the template volley and a volley from every bit, the
// bits orbiting and hit-tested, the lines between them.
void BM_Stage4KesslaFrame(benchmark::State& bench) {
    vp::kessla::System boss = vp::kessla::prepare_stage4({});
    vp::caddel::Snapshot& s = boss.snapshot;
    s.phase = 2;
    s.pattern = 3;
    boss.fire_mode = vp::kessla::kTangentFire;
    const auto four_bits = [&boss] {
        for (std::size_t k = 0; k < 4; ++k)
            boss.bits[k] = {3, static_cast<std::uint8_t>(64 * k), {3072, 1024}, static_cast<std::uint16_t>(136 + k),
                            2048, 0, 400, 0, 2};
        boss.alive_bits = 4;
    };
    Systems sys;
    const vp::kessla::Context ctx{rank3_context(), [](vp::motion::Point, vp::motion::Point) { return std::uint16_t{1}; },
                                  1};
    std::vector<vp::caddel::Event> events;
    events.reserve(64);
    const vp::caddel::EventCallback emit = [&events](const vp::caddel::Event& e) { events.push_back(e); };
    std::uint32_t frame = 0;
    for (auto _ : bench) {
        if (frame % 16 == 0) {
            bench.PauseTiming();
            sys.bullets = vp::bullet::System{};
            four_bits();
            s.hp = 6000;
            start_rings(s);
            events.clear();
            bench.ResumeTiming();
        }
        s.phase_frame = 224;
        boss.update(ctx, sys.bullets, sys.gathers, sys.sparks, sys.ring, emit);
        boss.prepare_render();
        benchmark::DoNotOptimize(boss.draws.data());
        ++frame;
    }
    bench.counters["draws"] = static_cast<double>(boss.draws.size());
}
BENCHMARK(BM_Stage4KesslaFrame)->Unit(benchmark::kMicrosecond);

// A sheet of `count` cels, each a disc filling the cel as the boss and orb cels do, transparent
// in the corners.
vp::sprite::Sheet bench_sheet(std::uint32_t size, std::uint32_t count) {
    vesk::test::BfntSpec wanted;
    wanted.width = size;
    wanted.height = size;
    const int half = static_cast<int>(size) / 2;
    for (std::uint32_t c = 0; c < count; ++c) {
        std::vector<std::uint8_t> cel(static_cast<std::size_t>(size) * size);
        for (int r = 0; r < static_cast<int>(size); ++r)
            for (int k = 0; k < static_cast<int>(size); ++k) {
                const int dx = k - half;
                const int dy = r - half;
                const bool inside = dx * dx + dy * dy < half * half;
                cel[static_cast<std::size_t>(r) * size + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(inside ? 1 + (r + k + c) % 15 : 0);
            }
        wanted.cels.push_back(cel);
    }
    return vp::sprite::Sheet(vesk::test::write_bfnt(wanted));
}

// Tarin's whole draw list rastered into a 640x400 page: the afterimage, the boss and 32 orbs
// (16 of them wrapping below the frame).
void BM_TarinRasterList(benchmark::State& bench) {
    const vp::sprite::Sheet boss_sheet = bench_sheet(64, 12);
    const vp::sprite::Sheet orb_sheet = bench_sheet(32, 8);
    vp::tarin::System boss = vp::tarin::prepare_stage4({}, 3);
    boss.snapshot.phase = 4;
    boss.snapshot.sprite = 136;
    boss.moving = 1;
    boss.orb_sprite = 140;
    fill_orbs(boss);
    for (std::size_t i = 16; i < 32; ++i) boss.orbs[i].position.y = static_cast<std::int16_t>(5600 + 16 * i);
    boss.prepare_render(0);
    const std::vector<vp::caddel::Draw> draws = boss.draws;
    std::vector<std::uint8_t> page(640 * 400);
    const auto read = [&page](int x, int y) { return page[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)]; };
    const auto write = [&page](int x, int y, std::uint8_t v) {
        page[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] = v;
    };
    for (auto _ : bench) {
        for (const vp::caddel::Draw& d : draws) {
            const bool big = d.sprite < 140;
            vp::tarin::raster_cel(big ? boss_sheet : orb_sheet, d.sprite - (big ? 128u : 140u), d.x, d.y, d.kind, read,
                                  write);
        }
        benchmark::DoNotOptimize(page.data());
    }
    bench.counters["draws"] = static_cast<double>(draws.size());
}
BENCHMARK(BM_TarinRasterList)->Unit(benchmark::kMicrosecond);
