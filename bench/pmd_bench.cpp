// One timer-B tick of a dense song on an OPNA board: all eleven parts (six FM, three SSG, ADPCM,
// rhythm) read a command and a one-tick note or drum step on every tick, and loop for ever; the
// events go to a counting sink and the part steps to a counting tick callback, as the musical FM
// player installs them. At tempo 120 the driver runs about 40 such ticks a second of music.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "sound/pmd_sequence.hpp"
#include "support/song_assembler.hpp"

namespace {

namespace pmd = vesk::portable::pmd;

std::string dense_song() {
    std::string source;
    for (const char* part : {"fm1", "fm2", "fm3", "fm4", "fm5", "fm6", "ssg1", "ssg2", "ssg3", "adpcm"}) {
        source += std::string("part ") + part + "\n";
        source += "loop_point; volume 100; c4 1; detune 3; d4 1; transpose 1; e4 1; volume_dec; f4 1; end\n";
    }
    source += "part rhythm\nloop_point; play 0; play 1; end\n";
    source += "pattern 0\nhit 0x0101 1; rhythm_key 1; hit 0x0080 1; end\n";
    source += "pattern 1\nhit 0x0002 1; rest 1; end\n";
    return source;
}

void BM_PmdTimerBTick(benchmark::State& state) {
    pmd::Sequence sequence(pmd::Board::opna_b2);
    sequence.load(vesk::test::assemble_song(dense_song()));
    std::uint64_t events = 0;
    std::uint64_t steps = 0;
    sequence.sink = [&](const pmd::Event&) { ++events; };
    sequence.tick = [&](std::uint32_t, bool before) { steps += before ? 1 : 0; };
    sequence.start();
    for (auto _ : state) {
        sequence.interrupt(2);
        benchmark::DoNotOptimize(events);
    }
    if (sequence.state.playing == 0 || steps != 10 * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("not every part stepped");
    state.counters["events_per_tick"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PmdTimerBTick);

}  // namespace
