// What the demo checks wait on: one refresh of a running demo without repaint (the replayed MAIN
// frame and its bookkeeping, no picture), which the demo and demo-picture checks run about 16,000
// and 16,000 times a run. Target: under 0.3 ms.

#include "support/live_main.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace vt = vesk::test;

namespace {

void BM_DemoRefresh(benchmark::State& state) {
    std::unique_ptr<vt::LiveMain> m;
    const auto restart = [&m] {
        m = std::make_unique<vt::LiveMain>();
        m->open_score_store();
        m->open_gates();
        m->start_demo();
    };
    restart();
    for (auto _ : state) {
        // A fresh demo before this one ends, so that every timed refresh plays a demo frame.
        if (m->front->screen != 2 || m->front->game == nullptr || m->front->game->frame >= 3990) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        m->front->advance(0, false);
        benchmark::DoNotOptimize(m->front->game.get());
    }
}
BENCHMARK(BM_DemoRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
