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
    const auto live = [&front] {
        return front && front->game && front->application.program == vp::application::Program::main;
    };
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        if (!live()) {
            state.PauseTiming();
            front.reset();
            front = vesk::test::front_end(&assets);
            vp::sound_checks::attach_sound_log(*front, log);
            vp::sound_checks::start_sound_case(*front, 0, 0);
            state.ResumeTiming();
        }
        front->advance(vp::harness::kHostShot, false, false);
        bytes += log.actions.size() + log.samples.size();
        log.actions.clear();
        log.samples.clear();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetLabel("pattern 0, hooks into memory");
}
BENCHMARK(BM_SoundCheckRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
