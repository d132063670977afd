// The chip bridge's output filter for one refresh (850 stereo frames), one refresh of the busiest
// synthetic song through the resident driver on the OPN and OPNA profiles, and one second of song.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "sound/pmd_pcm.hpp"
#include "sound/pmd_resident.hpp"
#include "support/pmd_rig.hpp"
#include "support/synthetic_sound.hpp"

namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;
namespace vt = vesk::test;

// Before timing, the filter gets PcmFilter::length pairs of random samples in ±100,000 from a
// fixed seed, so the timed loop starts after a full length of pushes.
void BM_PcmFilterRefresh(benchmark::State& state) {
    pmd::PcmFilter filter(3'993'600, 12);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> sample(-100'000, 100'000);
    for (std::uint32_t i = 0; i < pmd::PcmFilter::length; ++i) filter.push(sample(random), sample(random));
    std::int64_t total = 0;
    for (auto _ : state) {
        // 332,800 chip samples and 48,000 outputs a second: about 7 pushes per output.
        for (std::uint32_t out = 0; out < 850; ++out) {
            // The pushed values are fixed (out * 37 + k on the left, -k on the right), giving 850
            // × 7 = 5,950 pushes per iteration.
            for (std::uint32_t k = 0; k < 7; ++k) filter.push(static_cast<std::int32_t>(out * 37 + k), -static_cast<std::int32_t>(k));
            // The index out % 12 steps through 0 to 11; XOR-ing the two sums into total keeps
            // every result in use.
            const auto sums = filter.sums(out % 12);
            total += sums[0] ^ sums[1];
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PcmFilterRefresh)->Unit(benchmark::kMicrosecond);

// The stem whose song makes the most register writes in its first 100 timer-B ticks.
std::string find_busiest_stem(bool opna) {
    // Each stem is played for 100 interrupts with flags 3 on its own rig. The strict > keeps the
    // first stem among equal counts, and best stays empty if no stem makes any write.
    std::string best;
    std::size_t most = 0;
    for (const std::string& stem : vt::synthetic_song_stems()) {
        vt::PlayerRig rig(vt::synthetic_song_source(stem, opna), opna ? pmd::Board::opna_86 : pmd::Board::opn,
                          vt::synthetic_efc());
        for (int i = 0; i < 100; ++i) rig.interrupt(3);
        if (rig.fm_writes.size() + rig.ssg_writes.size() > most) {
            most = rig.fm_writes.size() + rig.ssg_writes.size();
            best = stem;
        }
    }
    return best;
}

// Both statics are set up on the first call, whichever board is asked for, so the search over all
// stems runs once per board and never inside a timed loop.
const std::string& busiest_stem(bool opna) {
    static const std::string opn = find_busiest_stem(false);
    static const std::string opna_stem = find_busiest_stem(true);
    return opna ? opna_stem : opn;
}

// OPNA runs at 7,987,200 Hz with the synthetic rhythm ROM, and OPN at 3,993,600 Hz with none.
std::unique_ptr<snd::ResidentPmd> playing_driver(bool opna) {
    const snd::PmdProfile profile = opna ? snd::PmdProfile{pmd::Board::opna_86, 7'987'200, vt::synthetic_rhythm_rom()}
                                         : snd::PmdProfile{pmd::Board::opn, 3'993'600, {}};
    auto driver = std::make_unique<snd::ResidentPmd>(profile);
    const std::string name = busiest_stem(opna) + (opna ? ".m86" : ".m26");
    const vt::Bytes song = vt::synthetic_song(busiest_stem(opna), opna);
    const snd::FileReader reader = [&](const std::string&) -> std::optional<vt::Bytes> { return song; };
    // The requests reach the driver in this fixed order: interrupt, open of the stem's file,
    // interrupt, read, close, interrupt. The reader returns the same song bytes whatever name is
    // asked for.
    for (const snd::Request& r : {snd::Request{snd::Kind::interrupt, 0x60, 0x0100, {}}, snd::Request{snd::Kind::open, 0, 0, name},
                                  snd::Request{snd::Kind::interrupt, 0x60, 0x0600, {}},
                                  snd::Request{snd::Kind::read, 0x5000, 0, {}}, snd::Request{snd::Kind::close, 0, 0, {}},
                                  snd::Request{snd::Kind::interrupt, 0x60, 0x0000, {}}})
        driver->consume(r, reader);
    return driver;
}

void BM_ResidentRefresh(benchmark::State& state) {
    const bool opna = state.range(0) != 0;
    auto driver = playing_driver(opna);
    std::size_t frames = 0;
    // Each call advances 17,723,227 ns, one refresh; the number of returned frames is summed.
    for (auto _ : state) frames += driver->advance(17'723'227).size();
    state.SetLabel(busiest_stem(opna) + (opna ? ".m86 on OPNA" : ".m26 on OPN"));
    // The frame total is averaged over iterations, giving frames per refresh.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
// Argument 0 selects OPN and argument 1 selects OPNA.
BENCHMARK(BM_ResidentRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ResidentSongSecond(benchmark::State& state) {
    const bool opna = state.range(0) != 0;
    auto driver = playing_driver(opna);
    for (auto _ : state) benchmark::DoNotOptimize(driver->advance(1'000'000'000).size());
    state.SetLabel(opna ? "OPNA" : "OPN");
}
BENCHMARK(BM_ResidentSongSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
