#pragma once
// The chip bridge: the driver's register writes applied to the emulated YM2203 (OPN board) or
// YM2608 (OPNA boards) at the master cycle they belong to, and the chip's native output turned
// into the system's 48 kHz stereo stream.
//
// Clock and schedule. The chip runs one output sample every `step` master cycles (12 on the OPN,
// 24 on OPNA: 332,800 samples per second at 3,993,600 and 7,987,200 Hz), the first at cycle
// 6 x `step` (72 or 144), so every FM sample falls on a multiple of the FM period. Output sample k
// (counting from 1) is at cycle ceil(k x clock / 48000). The chip's own timers run at the
// deadlines it asks for through `set_timer`; the driver's interrupts come from the timer model of
// sound/pmd_clock.hpp, not from them.
//
// Output path. Each chip sample is mixed for the filter, with integer division truncating: OPN
// left = right = FM / 2 + 5 x (A + B + C) / 36; OPNA left = FM left + 5 x SSG / 24, right likewise
// (the chip's native scales, sound/opn_chip.hpp). The polyphase low-pass `PcmFilter` (256 taps,
// cutoff min(0.45 x 332,800, 20,000) Hz, Kaiser window beta 8.6, one row of taps per master cycle
// of phase, each row summing to exactly 2^30) delays the signal by 127.5 chip samples; a DC
// blocker (pole 65493 / 65536 in 16.16 fixed point) follows, then the clamp to 16 bits.
//
// Exactness. Chip samples stay within +-2^17 and every row's absolute taps sum to well under 2^31,
// so every product and every partial sum of a dot product is an integer below 2^53: the filter
// adds them in double precision, two or (with AVX2 and FMA, chosen at run time) four lanes at a
// time and in any order, and still gets the 64-bit integer result bit for bit.
//
// Cost. The bridge does not run the chip sample by sample. Each chip sample's mix is an FM part
// (FM / 2, or FM and rhythm per side on OPNA) plus an SSG part (5 x SSG / 36 or / 24), and the dot
// product of their sum is the sum of their dot products: the FM part, which changes every sixth
// chip sample, is filtered with taps summed over those six; the SSG part, reported by the chip in
// runs of equal values, with prefix sums of the taps. The FM runs eagerly (timers and CSM depend
// on it), the SSG lazily, caught up before each SSG write and each output sample. The results are
// those of the sample-by-sample path described above, bit for bit.
//
// `PcmPlayer` pairs the chip with the driver's clocked player: the player's register writes reach
// the chip at the player's current cycle, and after every step the chip is brought to the same
// cycle. The player is created after the chip and destroyed before it.
//
// Failures: "PCM board", "PCM master frequency", "OPNA rhythm ROM size", "PCM register bank",
// "PCM prescaler not default", "PCM cycle step", "PCM filter clock" (invalid argument); "PCM
// initialization after epoch zero", "PCM write before resident clock construction", "SSG write
// before resident clock construction" (logic error); "external ADPCM memory not installed"
// (runtime error). A refused write changes nothing on the chip, which has already been brought to
// the write's cycle.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/stereo_sample.hpp"
#include "sound/pmd_clock.hpp"
#include "sound/pmd_profile.hpp"

namespace vesk::portable::pmd {

inline constexpr std::uint32_t output_rate = 48000;

class PcmFilter {
public:
    static constexpr std::uint32_t length = 256;

    // One row of taps per phase: `phases` master cycles per chip sample, `clock` in Hz.
    PcmFilter(std::uint32_t clock, std::uint32_t phases);

    // One chip sample becomes the newest of both rings.
    void push(std::int32_t left, std::int32_t right);
    // Sum over i of ring[position + i] x taps[phase][i] for the left ring, or for both.
    std::int64_t sum_left(std::uint32_t phase) const;
    std::array<std::int64_t, 2> sums(std::uint32_t phase) const;

    std::uint32_t phases = 0;
    std::vector<std::array<std::int32_t, length>> taps;  // Q30: 2^30 is 1.0
    std::uint32_t position = 0;                         // the newest sample, 0..255
    // Four lanes at a time; set when the processor has AVX2 and FMA. Clearing it selects the
    // two-lane sums, which give the same results (the tests check both).
    bool wide_lanes = false;

private:
    // The rings hold each chip sample twice (at i and i + 256), so the newest 256 are contiguous;
    // samples and taps are kept as doubles, exactly.
    alignas(16) std::array<double, 2 * length> left_{};
    alignas(16) std::array<double, 2 * length> right_{};
    std::vector<double> taps_;  // phases x 256, row-major
};

using SampleCallback = std::function<void(StereoSample)>;

class OpnPcm {
public:
    // Board 0..2, clock 48,000..1,000,000,000 Hz, rhythm ROM empty (OPN only) or 8192 bytes.
    OpnPcm(Board board, std::uint32_t clock, std::vector<std::uint8_t> rhythm_rom, SampleCallback on_sample);
    ~OpnPcm();
    OpnPcm(const OpnPcm&) = delete;
    OpnPcm& operator=(const OpnPcm&) = delete;

    // Brings the chip to `cycle`, then writes (bank 0 or 1; an SSG write is a bank-0 write).
    void write(std::uint64_t cycle, FmWrite w);
    void write(std::uint64_t cycle, SsgWrite w);
    void advance_to(std::uint64_t cycle);

    std::uint64_t cycles() const;
    std::uint64_t samples() const;
    // Chip output samples generated so far.
    std::uint64_t chip_samples() const;
    // Time-weighted means of the chip's FM left, FM right and SSG output over the last output
    // interval (native scale).
    std::array<std::int32_t, 3> levels() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class PcmPlayer {
public:
    PcmPlayer(Board board, std::uint32_t clock, std::vector<std::uint8_t> rhythm_rom, SampleCallback on_sample,
              TimerEpoch epoch);
    ~PcmPlayer();
    PcmPlayer(const PcmPlayer&) = delete;
    PcmPlayer& operator=(const PcmPlayer&) = delete;

    // An installation write at time zero: timer model, SSG mirror, then the chip.
    void initialize(FmWrite w);
    void advance_ns(std::uint64_t ns);
    void advance_cycles(std::uint64_t cycles);

    OpnPcm pcm;
    std::unique_ptr<ClockedPlayer> player;
};

}  // namespace vesk::portable::pmd
