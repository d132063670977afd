// One tick of the autopilot: on a full field, every bullet slot and every enemy slot counted, so
// that each of the eighteen moves scores all 472 threats over its twelve frames; on an empty one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "diagnostics/route_advice.hpp"
#include "main/main_state.hpp"

namespace {

namespace vp = vesk::portable;

void BM_RouteAdviceFullField(benchmark::State& state) {
    vp::application::State resident;
    resident.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
    auto game = std::make_unique<vp::gameplay::State>(resident, vp::gameplay::Mode::ordinary,
                                                      vp::player::LifeState{}, nullptr);
    game->movement.motion.current = {3072, 4864};
    std::uint32_t n = 0;
    const auto at = [](std::uint32_t x, std::uint32_t y) {
        return vp::motion::Point{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    };
    for (auto& b : game->bullets.entities) {
        b.state = 1;
        b.age = 0;
        b.motion.current = at(256 + (n * 97) % 5600, (n * 53) % 5000);
        b.motion.velocity = {static_cast<std::int16_t>(static_cast<int>(n % 7) - 3),
                             static_cast<std::int16_t>(16 + n % 32)};
        ++n;
    }
    for (auto& e : game->enemies.entities) {
        e.state = 1;
        e.player_contact = true;
        e.motion.current = at(256 + (n * 131) % 5600, (n * 71) % 3000);
        e.motion.velocity = {0, 24};
        ++n;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(vp::route_advice::observe(*game));
    }
}
BENCHMARK(BM_RouteAdviceFullField)->Unit(benchmark::kMicrosecond);

// The same on an empty field: only the target pull is scored.
void BM_RouteAdviceEmptyField(benchmark::State& state) {
    vp::application::State resident;
    resident.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
    auto game = std::make_unique<vp::gameplay::State>(resident, vp::gameplay::Mode::ordinary,
                                                      vp::player::LifeState{}, nullptr);
    for (auto& b : game->bullets.entities) b = {};
    for (auto& e : game->enemies.entities) e = {};
    for (auto& i : game->items.items) i = {};
    game->movement.motion.current = {2000, 5000};
    for (auto _ : state) {
        benchmark::DoNotOptimize(vp::route_advice::observe(*game));
    }
}
BENCHMARK(BM_RouteAdviceEmptyField)->Unit(benchmark::kMicrosecond);

}  // namespace
