// What the front end makes the player wait on: building the MAIN sprite banks when a run starts,
// and building and installing a stage's bank at a stage change.

#include "frontend/view_banks.hpp"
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

}  // namespace
