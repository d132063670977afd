// One displayed refresh of beeper sound: 850 samples at 48 kHz while an effect steps (a new tone
// every 4 to 8 ticks, a tick about every millisecond), as a runtime without a music driver renders
// it once per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sound/beeper.hpp"
#include "support/efs_writer.hpp"

namespace {

namespace sound = vesk::portable::sound;

void BM_BeeperRefresh(benchmark::State& state) {
    std::vector<std::uint16_t> steps;
    for (std::uint16_t i = 0; i < 256; ++i) steps.push_back(static_cast<std::uint16_t>(300 + (i * 37) % 3000));
    sound::Beeper beeper;
    if (beeper.read(vesk::test::EfsWriter().effect(steps).bytes()) != 0) state.SkipWithError("EFS refused");
    sound::BeepPcm pcm(beeper, 48000);
    beeper.play(1);
    for (auto _ : state) {
        if (beeper.playing == 0) beeper.play(1);
        const std::vector<std::int16_t> block = pcm.render(850);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * 850);
}
BENCHMARK(BM_BeeperRefresh);

}  // namespace
