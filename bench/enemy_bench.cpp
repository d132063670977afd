// One gameplay frame of the enemy system: 32 enemies running their scripts (turning, firing,
// template changes, loops) against a full table of 68 player shots, then their render records.

#include <benchmark/benchmark.h>

#include "main/enemy_system.hpp"
#include "main/player_shots.hpp"
#include "support/enemy_assembler.hpp"
#include "support/stage_writer.hpp"

namespace {

namespace enemy = vesk::portable::enemy;
namespace shot = vesk::portable::shot;
namespace stage = vesk::portable::stage;

// Scripts that never end: each frame does a timed movement step and a few immediate instructions.
constexpr const char* kCircler = R"(appear 10 -2 100
    bullet 1 0 64 65 64 32 76 3
    auto_fire_interval 20
    auto_fire_on
    top: turn 0 24 6 3
    bullet_angle_add 7
    bullet_speed_add 1
    cel_add 1
    loop top 255
    loop top 255)";
constexpr const char* kWeaver = R"(appear 12 -2 100
    top: wave_x 40 8 0 4
    bullet_random_angle
    fire
    rotate 16
    aim 0 8
    loop top 255
    loop top 255)";

void BM_EnemyFrame(benchmark::State& state) {
    vesk::test::StdFile layout;
    layout.map_order = {0, 0, 0, 0, 0};
    layout.speeds = {0, 0, 0, 0, 0, 0};
    layout.scripts = {vesk::test::assemble_enemy_script(kCircler), vesk::test::assemble_enemy_script(kWeaver)};
    const stage::Program program(vesk::test::write_std(layout));

    vesk::portable::rng::Lcg32 generator{1234, 0};
    vesk::portable::randring::SharedRandomRing ring;
    ring.fill(generator);
    enemy::Context context;
    context.player = {3072, 5400};
    context.difficulty = 3;
    enemy::System system;
    for (int i = 0; i < 32; ++i) {
        const auto x = static_cast<std::int16_t>(400 + (i % 8) * 720);
        const auto y = static_cast<std::int16_t>(400 + (i / 8) * 900);
        system.add({static_cast<std::uint8_t>(i % 2), x, y, 0}, context, ring);
    }

    // 68 still shots spread over the upper field; about a third lie on enemies.
    shot::Snapshot snapshot;
    for (int i = 0; i < 68; ++i) {
        const auto x = static_cast<std::int16_t>(300 + (i * 389) % 5600);
        const auto y = static_cast<std::int16_t>(300 + (i * 701) % 3600);
        snapshot.slots[i] = {1, 0, {{x, y}, {x, y}, {0, 0}}, 28, 8};
    }
    shot::System fresh(snapshot);
    fresh.update_entities(context.player);

    std::uint64_t events = 0;
    const enemy::EventCallback callback = [&events](const enemy::Event&) { ++events; };
    shot::System shots = fresh;
    for (auto _ : state) {
        shots = fresh;  // every frame meets the full table of 68 hittable shots
        system.update(program, context, ring, shots, callback);
        system.prepare_render();
        benchmark::DoNotOptimize(system.render);
    }
    state.counters["events/frame"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EnemyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
