// What the front end makes the player wait on: building the MAIN sprite banks when a run starts,
// building and installing a stage's bank at a stage change, building the whole front end, and one
// idle title refresh with repaint (the title sound's refresh window with the beeper alone, the
// idle count and the title picture converted to a frame), which the window runs 56 times a second
// and which should stay well under 0.3 ms.

#include "frontend/view_banks.hpp"
#include "support/front_end_fixture.hpp"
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

void BM_FrontEndConstruction(benchmark::State& state) {
    const vp::MainAssets& assets = vt::shared_main_assets();
    vt::title_references();
    for (auto _ : state) {
        auto front = vt::front_end(&assets);
        benchmark::DoNotOptimize(front->frame.pixels.data());
    }
}
BENCHMARK(BM_FrontEndConstruction)->Unit(benchmark::kMicrosecond);

void BM_IdleTitleRefreshWithRepaint(benchmark::State& state) {
    vp::MainAssets assets = vt::shared_main_assets();
    assets.pmd_profile.reset();
    auto front = vt::front_end(&assets);
    front->advance(0, true);
    for (auto _ : state) {
        // Every other refresh has input, so the idle count never starts the demo.
        front->advance(static_cast<std::uint16_t>(front->application.op_frames & 1), true);
        // The idle title itself keeps its picture; the window repaints it, as on a blink change.
        front->repaint();
        benchmark::DoNotOptimize(front->frame.pixels.data());
    }
}
BENCHMARK(BM_IdleTitleRefreshWithRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
