// Cost of one MAIN frame (gameplay::State::update) on a busy stage: the full bullet pool, every
// enemy slot, every item slot and a cloud of sparks, with the stage background scrolling and the
// player shooting. The pools are filled again every 32 frames outside the timing, and hits on the
// player are suppressed, so that every timed frame stays busy.

#include <benchmark/benchmark.h>

#include "main/main_state.hpp"
#include "support/main_runner.hpp"

#include <memory>

namespace {

namespace vp = vesk::portable;

void fill(vp::gameplay::State& state) {
    for (std::size_t i = 0; i < vp::bullet::System::kSlots; ++i) {
        auto& b = state.bullets.entities[i];
        b = vp::bullet::Entity{};
        b.state = 1;
        b.motion.current = {static_cast<std::int16_t>(200 + (i % 40) * 140),
                            static_cast<std::int16_t>(200 + (i / 40) * 300)};
        b.motion.previous = b.motion.current;
        b.motion.velocity = {static_cast<std::int16_t>(static_cast<int>(i % 5) - 2), 4};
        b.angle = static_cast<std::uint8_t>(i * 37);
        b.nominal_speed = 8;
        b.speed = 8;
        b.range = 64;
        b.speed_phase = 2;
        b.sprite = static_cast<std::uint16_t>(i < vp::bullet::System::kPelletSlots ? 0 : 80);
    }
    const vp::enemy::Context context{state.movement.motion.current, 0, 16, state.difficulty, 0, 0, 0};
    for (std::size_t i = 0; i < vp::enemy::System::kSlots; ++i) {
        state.enemies.add(vp::stage::Spawn{static_cast<std::uint8_t>(i % 2), static_cast<std::int16_t>(300 + i * 170),
                                           static_cast<std::int16_t>(200 + (i % 4) * 200), 0},
                          context, state.ring);
    }
    for (std::size_t i = 0; i < vp::item::Pool::kSlots; ++i) {
        state.items.add({static_cast<std::int16_t>(300 + i * 170), 600}, vp::item::Type::point);
    }
    for (int i = 0; i < 12; ++i) {
        state.sparks.add_random({static_cast<std::int16_t>(500 + i * 400), 1500}, 64, 8, state.ring);
    }
}

void BM_MainUpdateBusyStage(benchmark::State& bench) {
    const unsigned char saved = vesk_suppress_player_hits;
    vesk_suppress_player_hits = static_cast<unsigned char>(saved | 1);
    vesk::test::MainRunOptions options;
    options.front_end = false;
    std::unique_ptr<vesk::test::MainRun> run;
    // The synthetic stage is short: a run that has scrolled near the end of its map (where an enemy
    // restarting the scroll would run off it) is replaced by a fresh one, outside the timing.
    const auto start = [&] {
        run = vesk::test::MainRun::new_game(options);
        run->sounds.reserve(1 << 16);
        run->state->sound_hook = nullptr;
        for (int i = 0; i < 120; ++i) run->frame(vesk::test::kHostShot);
        fill(*run->state);
    };
    const auto near_map_end = [&] {
        const vp::stage::Background& bg = *run->background;
        return bg.speed == 0 || bg.map_cursor + 2 >= bg.map_order.size();
    };
    start();
    std::uint32_t frames = 0;
    for (auto _ : bench) {
        if (++frames % 32 == 0) {
            bench.PauseTiming();
            if (near_map_end()) start();
            else fill(*run->state);
            bench.ResumeTiming();
        }
        run->frame(static_cast<std::uint16_t>(vesk::test::kHostShot | ((frames / 40) % 2 ? vesk::test::kHostLeft
                                                                                         : vesk::test::kHostRight)));
    }
    const vp::gameplay::State& state = *run->state;
    bench.counters["bullets"] = static_cast<double>(vesk::test::active_bullets(state));
    bench.counters["enemies"] = static_cast<double>(vesk::test::active_enemies(state));
    vesk_suppress_player_hits = saved;
}
BENCHMARK(BM_MainUpdateBusyStage)->Unit(benchmark::kMicrosecond);

}  // namespace
