// One refresh of live MAIN as the sound checks make it: pattern 0 (the beeper's effects, the shot
// key held) on the finite stage, the sound-action and mono hooks writing into memory, which is
// emptied after every refresh as the check moves it into its files. The check makes 8,400 of them.
#include <benchmark/benchmark.h>

#include <memory>

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/sound_checks.hpp"
#include "diagnostics/finite_stage.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace vp = vesk::portable;

void BM_SoundCheckRefresh(benchmark::State& state) {
    vesk::test::TempDir dir;
    vp::MainAssets assets = vesk::test::front_end_assets(dir / "save", false);
    assets.stage0_std = vp::finite_stage::bomb_script();
    vp::sound_checks::SoundLog log;
    std::unique_ptr<vp::FrontEnd> front;
    int refreshes = 0;
    // A case's 700 refreshes, then a fresh game: the refreshes the check makes, not the empty stage
    // after the last wave.
    const auto live = [&] {
        return front && front->game && front->application.program == vp::application::Program::main &&
               refreshes < vp::sound_checks::kRefreshes;
    };
    std::uint64_t bytes = 0;
    std::uint64_t games = 0;
    for (auto _ : state) {
        if (!live()) {
            state.PauseTiming();
            ++games;
            refreshes = 0;
            front.reset();
            front = vesk::test::front_end(&assets);
            vp::sound_checks::attach_sound_log(*front, log);
            vp::sound_checks::start_sound_case(*front, 0, 0);
            state.ResumeTiming();
        }
        front->advance(vp::harness::kHostShot, false, false);
        ++refreshes;
        bytes += log.actions.size() + log.samples.size();
        log.actions.clear();
        log.samples.clear();
    }
    benchmark::DoNotOptimize(bytes);
    // What a refresh leaves in memory (about 1,700 sample bytes and a few action lines), and how
    // many games the run took.
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["games"] = static_cast<double>(games);
    state.SetLabel("pattern 0, hooks into memory");
}
BENCHMARK(BM_SoundCheckRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
