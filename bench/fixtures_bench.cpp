// What the screenshot fixtures of the check runs wait on: their refresh of live MAIN with a
// repaint, as the combat fixture steps it (shot held from the start of stage 1, actor-control
// mode), with the FM driver and with driver "none". One iteration is the fixture's 1,200
// refreshes on a fresh front end (which prints its actor-control and hand-over lines); items per
// second are refreshes per second.

#include "frontend/view_state.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

constexpr int kCombatRefreshes = 1200;

void combat_refreshes(benchmark::State& state, bool fm) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    if (fm) assets.pmd_profile = vp::sound::PmdProfile{vp::pmd::Board::opn, 3'993'600, {}};
    for (auto _ : state) {
        state.PauseTiming();
        auto front = vt::front_end(&assets, vp::gameplay::Mode::actor_control);
        for (int n = 0; n < 3; ++n) front->input(vp::menu::Input::confirm);
        state.ResumeTiming();
        for (int n = 0; n < kCombatRefreshes; ++n) front->advance(0x0020, false, true);
        benchmark::DoNotOptimize(front->frame.pixels.data());
        state.PauseTiming();
        front.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCombatRefreshes);
}

void BM_FixtureRefreshFm(benchmark::State& state) { combat_refreshes(state, true); }
BENCHMARK(BM_FixtureRefreshFm)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FixtureRefreshDriverNone(benchmark::State& state) { combat_refreshes(state, false); }
BENCHMARK(BM_FixtureRefreshDriverNone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
