// A cleared game's ending, stepped by host time as the front end steps it while recording or
// checking a run: main fade, ending script, staff roll, verdict, congratulations and the delay
// before the name entry, with the music rendered on the OPNA profile all the way. The counter
// "x_realtime" is emulated time per second of run time: how many times faster than the player
// would sit through it.

#include <benchmark/benchmark.h>

#include "maine/maine_ending.hpp"
#include "support/maine_route_rig.hpp"
#include "support/timeline_harness.hpp"

namespace {

using namespace vesk::portable;
using vesk::test::RouteRig;

void BM_TimeDrivenFullEnding(benchmark::State& state) {
    double emulated_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<RouteRig>(vesk::test::RouteSetup{.sequence = application::EndSequence::good_ending,
                                                                     .character = 1,
                                                                     .rank = 1,
                                                                     .timed = true,
                                                                     .profile = vesk::test::opna_test_profile()});
        maine::Ending ending(rig->state, rig->statistics, application::EndSequence::good_ending,
                             vesk::test::synthetic_maine_data().ending, rig->hook(), true, &rig->timeline,
                             &rig->clock);
        state.ResumeTiming();
        std::uint64_t refresh = 0;
        while (ending.phase != maine::Ending::phase_done) {
            switch (ending.phase) {
            case maine::Ending::phase_await_staff: ending.start_staff_roll(vesk::test::synthetic_maine_data().staff); break;
            case maine::Ending::phase_await_verdict: ending.start_verdict(); break;
            case maine::Ending::phase_await_congratulations: ending.start_congratulations(); break;
            default: {
                const std::uint16_t key = RouteRig::key(refresh++);
                ending.advance_elapsed(vesk::test::refresh_ns, [key] { return key; }, nullptr, nullptr);
            }
            }
        }
        emulated_seconds += static_cast<double>(rig->clock.now_ns) / 1e9;
        benchmark::DoNotOptimize(rig->stereo_frames);
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["x_realtime"] = benchmark::Counter(emulated_seconds, benchmark::Counter::kIsRate);
    state.counters["ending_s"] =
        benchmark::Counter(emulated_seconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TimeDrivenFullEnding)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
