// The staff roll redraws its picture pair every second displayed frame for 63 steps per dissolve:
// one step (the background restored around the pair, four plane draws) must stay far below a
// frame, and the whole roll, stepped frame by frame without music, is what a check or a recording
// of the ending waits on.

#include <benchmark/benchmark.h>

#include "maine/staff_roll_scene.hpp"
#include "support/synthetic_game.hpp"

namespace {

using namespace vesk::portable;

// Every pair 256 x 128, the largest the roll's positions leave room for.
const staff::Assets& large_assets() {
    static const staff::Assets assets = [] {
        staff::Assets a;
        a.pictures["SFF1.PI"] = vesk::test::synthetic_picture("SFF1.PI");
        a.pictures["SFF2.PI"] = vesk::test::synthetic_picture("SFF2.PI");
        for (int n = 1; n <= 9; ++n) {
            const std::string base = "SFF" + std::to_string(n);
            a.sheets[base + ".CDG"] = vesk::test::synthetic_cdg(base, 256, 128, 1, 1);
            a.sheets[base + "B.CDG"] = vesk::test::synthetic_cdg(base + "B", 256, 128, 1, 1);
        }
        return a;
    }();
    return assets;
}

staff::Event ev(staff::Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, std::string text = {}) {
    return staff::Event{kind, a, b, c, d, std::move(text)};
}

void BM_StaffDissolveStep(benchmark::State& state) {
    staff::Scene scene(large_assets(), {}, 0, nullptr);
    for (const staff::Event& e : {ev(staff::Kind::pi_load, 0, 0, 0, 0, "SFF1.PI"), ev(staff::Kind::pi_put),
                                  ev(staff::Kind::snap), ev(staff::Kind::cdg_load, 0, 0, 0, 0, "SFF1.CDG"),
                                  ev(staff::Kind::cdg_load, 1, 1, 0, 0, "SFF1B.CDG")})
        scene.apply(e);
    // Level 40 of a dissolve at (352, 160): margin 20, plane radii 10 and 20.
    const staff::Event step[] = {ev(staff::Kind::bg_rect, 332, 140, 296, 168), ev(staff::Kind::plane, 344, 167, 1, 0),
                                 ev(staff::Kind::plane, 352, 180, 1, 1), ev(staff::Kind::plane, 359, 152, 1, 2),
                                 ev(staff::Kind::plane, 352, 140, 1, 3)};
    for (auto _ : state) {
        for (const staff::Event& e : step) scene.apply(e);
        benchmark::DoNotOptimize(scene.pages[0].data());
    }
}
BENCHMARK(BM_StaffDissolveStep)->Unit(benchmark::kMicrosecond);

void BM_StaffRollFrameDriven(benchmark::State& state) {
    std::uint32_t frames = 0;
    for (auto _ : state) {
        staff::Scene scene(large_assets(), {}, 0, nullptr);
        while (scene.state != staff::Scene::state_done) scene.advance({});
        frames = scene.frames;
        benchmark::DoNotOptimize(scene.pages[1].data());
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_StaffRollFrameDriven)->Unit(benchmark::kMillisecond);

}  // namespace
