// A displayed refresh of OP's logo at its busiest (refresh 140): logo frame 69 ends with a page
// flip and its palette, logo frame 70 restores the background and draws some 250 live firework
// particles, then the frame is converted to RGB.

#include <benchmark/benchmark.h>

#include <vector>

#include "op/startup_render.hpp"
#include "op/startup_scene.hpp"
#include "support/synthetic_game.hpp"

namespace {

using namespace vesk::portable;

void BM_StartupLogoFrame70(benchmark::State& state) {
    const op_startup::Assets assets = vesk::test::synthetic_startup_assets(vesk::test::synthetic_game());
    op_startup::Renderer renderer(assets);
    std::vector<op_startup::Event> frame70;
    op_startup::Scene scene(
        assets, true, false,
        [&](const op_startup::Event& e) {
            renderer.apply(e);
            if (e.frame == 140) frame70.push_back(e);
        },
        {}, 1, 0, std::array<std::uint8_t, 48>{}, nullptr);
    while (scene.frame < 140) scene.advance(0);
    std::size_t sprites = 0;
    for (const op_startup::Event& e : frame70) sprites += e.kind == op_startup::Kind::sprite ? 1 : 0;

    for (auto _ : state) {
        for (const op_startup::Event& e : frame70) renderer.apply(e);
        const Bytes rgb = renderer.rgb();
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["sprites"] = static_cast<double>(sprites);
    state.counters["events"] = static_cast<double>(frame70.size());
}
BENCHMARK(BM_StartupLogoFrame70)->Unit(benchmark::kMicrosecond);

}  // namespace
