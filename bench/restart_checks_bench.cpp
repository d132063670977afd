// What the startup checks spend most of their time on: one refresh of the OP start-up (logo and
// title build-up) with the music driver on the OPN board and the stereo blocks handed to a hook
// that keeps them in memory, as the checks' "mixed.pcm" does. Target: under 0.5 ms.

#include "save/configuration.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_assets.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

void BM_StartupRefreshWithMusic(benchmark::State& state) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), true);
    assets.pmd_profile = vp::sound::PmdProfile{vp::pmd::Board::opn, 3'993'600, {}};
    // Setup done with FM music (26K) and FM effects, so every refresh belongs to the start-up.
    vt::write_bytes(dir / "PAVO.CFG", vp::configuration::save({}, {1, 3, 2, 1, 1, 1}, true));
    std::vector<vp::pmd::StereoSample> memory;
    std::unique_ptr<vp::FrontEnd> front;
    const auto start = [&] {
        front.reset();
        front = vt::front_end(&assets);
        front->stereo_observer = [&memory](vp::application::Program, std::uint32_t,
                                           const std::vector<vp::pmd::StereoSample>& block) {
            memory.insert(memory.end(), block.begin(), block.end());
        };
        front->enable_configuration();
        front->enable_registration();
    };
    start();
    std::uint64_t refreshes = 0;
    for (auto _ : state) {
        if (!front->startup) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
        front->advance(0, false, false);
        ++refreshes;
        if (memory.size() > (1u << 20)) memory.clear();
        benchmark::DoNotOptimize(memory.data());
    }
    state.counters["refreshes"] = static_cast<double>(refreshes);
}
BENCHMARK(BM_StartupRefreshWithMusic)->Unit(benchmark::kMicrosecond);

}  // namespace
