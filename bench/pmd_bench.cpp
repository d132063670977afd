// One timer-B tick of a dense song on an OPNA board: all eleven parts (six FM, three SSG, ADPCM,
// rhythm) read a command and a one-tick note or drum step on every tick, and loop for ever; the
// events go to a counting sink and the part steps to a counting tick callback, as the musical FM
// player installs them. At tempo 120 the driver runs about 40 such ticks a second of music.
// And one second of song time of a dense OPNA song through the music and effect players.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "sound/pmd_fm_effects.hpp"
#include "sound/pmd_musical_fm.hpp"
#include "sound/pmd_sequence.hpp"
#include "support/efc_assembler.hpp"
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

// The dense song with voices and moving sound: every FM part with a pitch and volume LFO and a
// glide, every SSG part with its envelope and LFO, all with one-tick notes.
std::string dense_voiced_song() {
    std::string source;
    for (const char* part : {"fm1", "fm2", "fm3", "fm4", "fm5", "fm6"}) {
        source += std::string("part ") + part + "\n";
        source += "voice 0; lfo_a 0 1 2 4; lfo_a_switch 3; lfo_b_shape 3; lfo_b 0 1 3 2; lfo_b_switch 1\n";
        source += "loop_point; volume 100; c4 1; detune 3; d4 1; portamento e4 g4 2; transpose 1; e4 1; volume_dec; f4 1; end\n";
    }
    for (const char* part : {"ssg1", "ssg2", "ssg3"}) {
        source += std::string("part ") + part + "\n";
        source += "envelope 1 -1 1 1; lfo_a 0 1 1 4; lfo_a_switch 3\n";
        source += "loop_point; volume 12; c4 1; detune 3; d4 1; portamento e4 g4 2; transpose 1; e4 1; volume_dec; f4 1; end\n";
    }
    source += "part adpcm\nloop_point; volume 100; c4 1; d4 1; end\n";
    source += "part rhythm\nloop_point; play 0; play 1; end\n";
    source += "pattern 0\nhit 0x0101 1; rhythm_key 1; hit 0x0080 1; end\n";
    source += "pattern 1\nhit 0x0002 1; rest 1; end\n";
    return source + "voices\n" + vesk::test::record_statement(vesk::test::carrier_voice(0)) + "\nbyte 0xFF\n";
}

// One second of song time on an OPNA board (7,987,200 Hz: timer A every 147,456 cycles, timer B
// at its default value 200 every 129,024), interrupts called directly as the FM player makes them,
// music and effect writes into counting sinks. A looping FM effect plays all the while.
void BM_PmdPlayersSecond(benchmark::State& state) {
    std::uint64_t writes = 0;
    pmd::MusicalFm music(
        pmd::Board::opna_b2, [&](pmd::FmWrite) { ++writes; }, [&](pmd::SsgWrite) { ++writes; });
    pmd::FmEffects effects(pmd::Board::opna_b2, [&](pmd::FmWrite) { ++writes; }, [&] { music.restore_effect_voice(); });
    music.effect_playing = [&] { return effects.playing != 0; };
    music.sequence.effect_playing = music.effect_playing;
    music.sequence.load(vesk::test::assemble_song(dense_voiced_song()));
    effects.load(vesk::test::assemble_efc("effect 0\nvoice 0\nlfo 0 1 2 4\nlfo_switch 3\nloop_point\nc5 3\nd5 3\nend\n"
                                          "voices\n" + vesk::test::record_statement(vesk::test::carrier_voice(0)) + "\nend"));
    music.start();
    effects.start(0);
    music.borrow_effect();
    constexpr std::uint64_t second = 7987200;
    constexpr std::uint64_t period_a = 147456;
    constexpr std::uint64_t period_b = 129024;
    std::uint64_t next_a = period_a;
    std::uint64_t next_b = period_b;
    std::uint64_t interrupts = 0;
    std::uint64_t end = 0;
    for (auto _ : state) {
        end += second;
        while (std::min(next_a, next_b) <= end) {
            std::uint8_t flags = 0;
            const std::uint64_t now = std::min(next_a, next_b);
            if (next_b == now) {
                flags |= 2;
                next_b += period_b;
            }
            if (next_a == now) {
                flags |= 1;
                next_a += period_a;
            }
            music.interrupt(flags);
            if ((flags & 1) != 0) effects.timer_a(music.sequence.state.fade_speed);
            ++interrupts;
        }
        benchmark::DoNotOptimize(writes);
    }
    if (music.sequence.state.playing == 0 || effects.playing == 0) state.SkipWithError("the song or the effect stopped");
    state.counters["interrupts"] = benchmark::Counter(static_cast<double>(interrupts), benchmark::Counter::kAvgIterations);
    state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PmdPlayersSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
