#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/opn_test_rig.hpp"
#include "support/signal_analysis.hpp"

namespace vesk::test {
namespace {

using opn_rig::Chip;
using opn_rig::Patch;
using opn_rig::Rig;

constexpr Chip kChips[] = {Chip::ym2203, Chip::ym2608};

// ---------------------------------------------------------------- pitch

struct PitchCase {
    uint32_t block;
    uint32_t fnum;
    uint8_t dt_mul;
    double expected;  // Hz
};

TEST(OpnFmPitch, CarrierFrequencyFollowsBlockFnumMultipleAndDetune) {
    const PitchCase cases[] = {
        {4, 1040, 0x01, 440.0},    // the reference A
        {4, 1040, 0x02, 880.0},    // MUL 2 doubles
        {4, 1040, 0x03, 1320.0},   // MUL 3 triples
        {4, 1040, 0x00, 220.0},    // MUL 0 halves
        {5, 1040, 0x01, 880.0},    // one block up
        {3, 1040, 0x01, 220.0},    // one block down
        {4, 520, 0x01, 220.0},     // half the F-number
        {4, 1040, 0x31, 440.0 * (8320.0 + 9) / 8320.0},  // DT 3 at key code 18 adds 9 steps
        {4, 1040, 0x71, 440.0 * (8320.0 - 9) / 8320.0},  // DT 7 subtracts them
        {4, 1040, 0x11, 440.0 * (8320.0 + 3) / 8320.0},  // DT 1 adds 3
    };
    for (Chip chip : kChips) {
        for (const auto& c : cases) {
            Rig rig(chip);
            opn_rig::play_carrier(rig, 0, c.block, c.fnum, c.dt_mul);
            const auto x = rig.fm(static_cast<std::size_t>(Rig::kFmRate / 2));  // half a second
            // The chip's own 440 Hz is 1040 x 16 x 55466.67 / 2^21 = 440.1 Hz.
            const double scale = opn_rig::fm_frequency(1040, 4, 1) / 440.0;
            const double f = zero_crossing_frequency(x, Rig::kFmRate);
            EXPECT_NEAR(f, c.expected * scale, 0.05)
                << opn_rig::chip_name(chip) << " block " << c.block << " fnum " << c.fnum << " dt/mul "
                << int(c.dt_mul);
        }
    }
}

TEST(OpnFmPitch, SamePatchGivesSamePitchOnBothChipsAtTheirClocks) {
    // Both chips produce 332,800 samples per second at their clocks
    // (3,993,600 Hz / 12 and 7,987,200 Hz / 24).
    Rig a(Chip::ym2203), b(Chip::ym2608);
    EXPECT_EQ(a.core().sample_step(), 12u);
    EXPECT_EQ(b.core().sample_step(), 24u);
    opn_rig::play_carrier(a, 0, 4, 1040);
    opn_rig::play_carrier(b, 0, 4, 1040);
    const auto xa = a.run(332800).left;
    const auto xb = b.run(332800).left;
    const double fa = zero_crossing_frequency(xa, Rig::kRate);
    const double fb = zero_crossing_frequency(xb, Rig::kRate);
    EXPECT_NEAR(fa, 440.1, 0.2);
    EXPECT_NEAR(fa, fb, 0.01);
}

TEST(OpnFmPitch, HighByteIsLatchedUntilTheLowByteWrite) {
    Rig rig(Chip::ym2203);
    opn_rig::play_carrier(rig, 0, 4, 1040);
    // A new high byte alone changes nothing.
    rig.write(0, 0xA4, 5 << 3 | (1040 >> 8));
    EXPECT_NEAR(zero_crossing_frequency(rig.fm(20000), Rig::kFmRate), 440.1, 0.3);
    // The low byte commits the latched block.
    rig.write(0, 0xA0, 1040 & 0xFF);
    EXPECT_NEAR(zero_crossing_frequency(rig.fm(20000), Rig::kFmRate), 880.2, 0.5);
}

TEST(OpnFmPitch, Channel3SpecialModeGivesEachSlotItsOwnFrequency) {
    Rig rig(Chip::ym2203);
    Patch p;
    for (auto& s : p.slot) s.tl = 0;
    rig.voice(2, p);  // algorithm 7, four carriers
    rig.pitch(2, 4, 1040);
    // Slot 1 (0xA9/0xAD) one octave down, slot 2 (0xAA/0xAE) block 5,
    // slot 3 (0xA8/0xAC) F-number 780; slot 4 uses the channel's own 0xA2/0xA6.
    rig.write(0, 0xAD, 3 << 3 | (1040 >> 8));
    rig.write(0, 0xA9, 1040 & 0xFF);
    rig.write(0, 0xAE, 5 << 3 | (1040 >> 8));
    rig.write(0, 0xAA, 1040 & 0xFF);
    rig.write(0, 0xAC, 4 << 3 | (780 >> 8));
    rig.write(0, 0xA8, 780 & 0xFF);
    rig.key(2, 0xF);

    const double f440 = opn_rig::fm_frequency(1040, 4, 1);
    const double tones[] = {f440 / 2, f440 * 2, opn_rig::fm_frequency(780, 4, 1)};
    // Normal mode: all slots sound at the channel's frequency.
    rig.write(0, 0x27, 0x00);
    auto normal = rig.fm(27733);
    const double main_normal = tone_amplitude(normal, f440, Rig::kFmRate);
    EXPECT_GT(main_normal, 20000.0);
    for (double f : tones) EXPECT_LT(tone_amplitude(normal, f, Rig::kFmRate), main_normal * 1e-3) << f;

    // Special mode: each slot at its own frequency.
    rig.write(0, 0x27, 0x40);
    auto special = rig.fm(27733);
    for (double f : tones) EXPECT_NEAR(tone_amplitude(special, f, Rig::kFmRate), 8168.0, 400.0) << f;
    EXPECT_NEAR(tone_amplitude(special, f440, Rig::kFmRate), 8168.0, 400.0);
}

// ---------------------------------------------------------------- envelope

// Steady amplitude of slot 1 as a carrier after the envelope settled.
double steady_amplitude(Chip chip, const Patch& p, std::size_t settle = 11000) {
    Rig rig(chip);
    rig.voice(0, p);
    rig.pitch(0, 4, 1040);
    rig.key(0, 0x1);
    rig.fm(settle);
    const auto x = rig.fm(11093);  // 0.2 s
    return tone_amplitude(x, opn_rig::fm_frequency(1040, 4, 1), Rig::kFmRate);
}

TEST(OpnFmEnvelope, TotalLevelStepsOfEightAreSixDecibels) {
    for (Chip chip : kChips) {
        const double full = steady_amplitude(chip, opn_rig::carrier_patch());
        EXPECT_NEAR(full, opn_rig::full_operator(chip), opn_rig::full_operator(chip) * 0.0075)
            << opn_rig::chip_name(chip);
        for (uint8_t tl : {8, 16, 24, 40, 64}) {
            Patch p = opn_rig::carrier_patch();
            p.slot[0].tl = tl;
            // Small outputs are truncated, so the tolerance grows with the attenuation.
            EXPECT_NEAR(decibels(steady_amplitude(chip, p), full), -6.02 * tl / 8.0, 0.1 + tl / 200.0)
                << opn_rig::chip_name(chip) << " TL " << int(tl);
        }
    }
}

TEST(OpnFmEnvelope, SustainLevelStepsAreThreeDecibels) {
    const double full = steady_amplitude(Chip::ym2203, opn_rig::carrier_patch());
    for (uint8_t sl : {1, 2, 4, 7, 10}) {
        Patch p = opn_rig::carrier_patch();
        p.slot[0].am_dr = 24;  // decays to the sustain level in a few ms
        p.slot[0].sr = 0;      // and stays there
        p.slot[0].sl_rr = static_cast<uint8_t>(sl << 4 | 0x0F);
        EXPECT_NEAR(decibels(steady_amplitude(Chip::ym2203, p), full), -3.01 * sl, 0.2) << "SL " << int(sl);
    }
}

// Per-cycle peaks of an FM-rate signal with a 440 Hz period of 126 samples.
std::vector<double> cycle_peaks(const std::vector<double>& x) {
    std::vector<double> peaks;
    for (std::size_t i = 0; i + 126 <= x.size(); i += 126) {
        peaks.push_back(peak(std::span<const double>(x).subspan(i, 126)));
    }
    return peaks;
}

TEST(OpnFmEnvelope, AttackRate31IsInstantAndLowerRatesRise) {
    Rig instant(Chip::ym2608);
    opn_rig::play_carrier(instant, 0, 4, 1040);
    const auto fast = cycle_peaks(instant.fm(126 * 4));
    EXPECT_GT(fast[0], 0.99 * opn_rig::full_operator(Chip::ym2608));  // full level within the first cycle

    Patch p = opn_rig::carrier_patch();
    p.slot[0].ks_ar = 16;
    Rig slow(Chip::ym2608);
    slow.voice(0, p);
    slow.pitch(0, 4, 1040);
    slow.key(0, 0x1);
    const auto rising = cycle_peaks(slow.fm(126 * 40));
    EXPECT_LT(rising[0], 1000.0);
    EXPECT_GT(rising.back(), 0.98 * opn_rig::full_operator(Chip::ym2608));
}

// FM samples until the per-cycle peak first falls below `db` of full scale.
std::size_t time_to_fall(Rig& rig, double db, std::size_t limit) {
    std::size_t elapsed = 0;
    while (elapsed < limit) {
        const auto x = rig.fm(126);
        elapsed += 126;
        if (decibels(peak(x), 8168.0) < db) return elapsed;
    }
    return limit;
}

TEST(OpnFmEnvelope, DecayAndReleaseTimesHalveAsTheRateRises) {
    // Decay (DR, with sustain level 15 so that it decays all the way), and
    // release (RR after key-off). DR + 2 and RR + 1 add 4 to the rate, which
    // doubles the speed.
    const uint8_t decay_rates[] = {8, 10, 12, 14, 16};
    std::vector<double> decay_times;
    for (uint8_t dr : decay_rates) {
        Patch p = opn_rig::carrier_patch();
        p.slot[0].am_dr = dr;
        p.slot[0].sl_rr = 0xFF;
        Rig rig(Chip::ym2203);
        rig.voice(0, p);
        rig.pitch(0, 4, 1040);
        rig.key(0, 0x1);
        decay_times.push_back(static_cast<double>(time_to_fall(rig, -20.0, 3'000'000)));
    }
    const uint8_t release_rates[] = {3, 4, 5, 6, 7};
    std::vector<double> release_times;
    for (uint8_t rr : release_rates) {
        Patch p = opn_rig::carrier_patch();
        p.slot[0].sl_rr = rr;
        Rig rig(Chip::ym2203);
        rig.voice(0, p);
        rig.pitch(0, 4, 1040);
        rig.key(0, 0x1);
        rig.fm(1000);
        rig.key(0, 0x0);
        release_times.push_back(static_cast<double>(time_to_fall(rig, -20.0, 3'000'000)));
    }
    for (const auto* times : {&decay_times, &release_times}) {
        for (std::size_t i = 1; i < times->size(); ++i) {
            const double ratio = (*times)[i - 1] / (*times)[i];
            EXPECT_NEAR(ratio, 2.0, 0.25) << "step " << i;
        }
    }
}

TEST(OpnFmEnvelope, KeyScalingSpeedsUpHighNotes) {
    // Decay rate 6 at block 7: key code 29 adds 3, 7, 14 or 29 to the rate
    // for KS 0..3, so each step decays faster.
    std::vector<std::size_t> times;
    for (uint8_t ks = 0; ks < 4; ++ks) {
        Patch p = opn_rig::carrier_patch();
        p.slot[0].ks_ar = static_cast<uint8_t>(ks << 6 | 31);
        p.slot[0].am_dr = 6;
        p.slot[0].sl_rr = 0xFF;
        Rig rig(Chip::ym2203);
        rig.voice(0, p);
        rig.pitch(0, 7, 1200);
        rig.key(0, 0x1);
        times.push_back(time_to_fall(rig, -20.0, 3'000'000));
    }
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i], times[i - 1]) << "KS " << i;
    EXPECT_LT(times[3] * 8, times[0]);
}

TEST(OpnFmEnvelope, KeyOffReleasesAndKeyOnHolds) {
    for (Chip chip : kChips) {
        Patch p = opn_rig::carrier_patch();
        p.slot[0].sl_rr = 0x0A;  // release rate 10
        Rig rig(chip);
        rig.voice(0, p);
        rig.pitch(0, 4, 1040);
        rig.key(0, 0x1);
        const auto held = cycle_peaks(rig.fm(55466));
        EXPECT_GT(held.back(), 0.99 * opn_rig::full_operator(chip)) << "keyed tones stay at the sustain level";
        rig.key(0, 0x0);
        const auto released = rig.fm(55466);
        EXPECT_EQ(peak(std::span<const double>(released).subspan(40000)), 0.0);
        const auto peaks = cycle_peaks(released);
        EXPECT_LT(peaks[5], peaks[0]);
    }
}

// ---------------------------------------------------------------- spectra

double harmonic_content(const std::vector<double>& x, double f0) {
    double sum = 0.0;
    for (int h = 2; h <= 6; ++h) sum += tone_amplitude(x, f0 * h, Rig::kFmRate);
    return sum / tone_amplitude(x, f0, Rig::kFmRate);
}

TEST(OpnFmSpectrum, FeedbackZeroIsNearlyPureAndFeedbackAddsHarmonics) {
    const double f0 = opn_rig::fm_frequency(1040, 4, 1);
    std::vector<double> content;
    for (uint8_t fb = 0; fb <= 5; ++fb) {
        Rig rig(Chip::ym2203);
        Patch p = opn_rig::carrier_patch();
        p.fb_alg = static_cast<uint8_t>(fb << 3 | 7);
        rig.voice(0, p);
        rig.pitch(0, 4, 1040);
        rig.key(0, 0x1);
        content.push_back(harmonic_content(rig.fm(27733), f0));
    }
    EXPECT_LT(decibels(content[0], 1.0), -50.0) << "feedback 0 is a clean sine";
    // Feedback 5 approaches a sawtooth, whose harmonics 2..6 add up to 1.45.
    EXPECT_NEAR(decibels(content[5], 1.0), 3.2, 1.5);
    for (std::size_t i = 1; i < content.size(); ++i) EXPECT_GT(content[i], content[i - 1]) << "feedback " << i;
}

TEST(OpnFmSpectrum, ModulatorMakesSidebandsAtCarrierPlusMinusMultiples) {
    // Algorithm 4: slot 1 modulates slot 2 (carrier); slots 3 and 4 silent.
    const double fm = opn_rig::fm_frequency(1040, 4, 1);
    const double fc = fm * 4;
    for (Chip chip : kChips) {
        for (uint8_t modulator_tl : {uint8_t{127}, uint8_t{30}}) {
            Patch p;
            p.fb_alg = 4;
            p.slot[0].tl = modulator_tl;
            p.slot[0].dt_mul = 1;
            p.slot[1].tl = 0;
            p.slot[1].dt_mul = 4;
            Rig rig(chip);
            rig.voice(0, p);
            rig.pitch(0, 4, 1040);
            rig.key(0, 0xF);
            const auto x = rig.fm(27733);
            const double carrier = tone_amplitude(x, fc, Rig::kFmRate);
            const double off_grid = tone_amplitude(x, fc - fm / 2, Rig::kFmRate);
            EXPECT_LT(decibels(off_grid, carrier), -60.0);
            for (int n : {1, 2}) {
                const double lower = tone_amplitude(x, fc - n * fm, Rig::kFmRate);
                const double upper = tone_amplitude(x, fc + n * fm, Rig::kFmRate);
                if (modulator_tl == 127) {
                    EXPECT_LT(decibels(lower, carrier), -60.0);
                    EXPECT_LT(decibels(upper, carrier), -60.0);
                } else {
                    EXPECT_GT(decibels(lower, carrier), -30.0) << opn_rig::chip_name(chip) << " n " << n;
                    EXPECT_GT(decibels(upper, carrier), -30.0) << opn_rig::chip_name(chip) << " n " << n;
                }
            }
        }
    }
}

struct AlgorithmCase {
    uint8_t algorithm;
    uint8_t carriers;  // bit s = slot s + 1
    uint8_t edges[4];  // edges[m] bit c: slot m+1 modulates slot c+1
};

// Carriers and modulation paths of the eight algorithms.
constexpr AlgorithmCase kAlgorithms[] = {
    {0, 0x8, {0x2, 0x4, 0x8, 0x0}}, {1, 0x8, {0x4, 0x4, 0x8, 0x0}}, {2, 0x8, {0x8, 0x4, 0x8, 0x0}},
    {3, 0x8, {0x2, 0x8, 0x8, 0x0}}, {4, 0xA, {0x2, 0x0, 0x8, 0x0}}, {5, 0xE, {0xE, 0x0, 0x0, 0x0}},
    {6, 0xE, {0x2, 0x0, 0x0, 0x0}}, {7, 0xF, {0x0, 0x0, 0x0, 0x0}},
};

std::vector<double> render_slots(uint8_t algorithm, uint8_t audible, uint32_t multiple_of_modulators = 3) {
    Rig rig(Chip::ym2203);
    Patch p;
    p.fb_alg = algorithm;
    for (uint32_t s = 0; s < 4; ++s) {
        p.slot[s].tl = (audible >> s) & 1 ? 0 : 127;
        p.slot[s].dt_mul = static_cast<uint8_t>(s == 3 ? 1 : multiple_of_modulators);
    }
    rig.voice(0, p);
    rig.pitch(0, 4, 1040);
    rig.key(0, 0xF);
    return rig.fm(2000);
}

TEST(OpnFmAlgorithm, EachAlgorithmHasItsCarriersAndModulationPaths) {
    for (const auto& a : kAlgorithms) {
        for (uint32_t s = 0; s < 4; ++s) {
            const bool sounds = peak(render_slots(a.algorithm, static_cast<uint8_t>(1u << s))) > 0.0;
            EXPECT_EQ(sounds, ((a.carriers >> s) & 1) != 0) << "algorithm " << int(a.algorithm) << " slot " << s + 1;
        }
        // A modulator changes a carrier's output only along a path; test each
        // (modulator, target) pair with only those two slots at full level,
        // using a target that is a carrier or feeds one directly.
        for (uint32_t m = 0; m < 3; ++m) {
            for (uint32_t c = m + 1; c < 4; ++c) {
                const bool target_is_carrier = (a.carriers >> c) & 1;
                if (!target_is_carrier) continue;
                const auto alone = render_slots(a.algorithm, static_cast<uint8_t>(1u << c));
                const auto mod_alone = render_slots(a.algorithm, static_cast<uint8_t>(1u << m));
                const auto both = render_slots(a.algorithm, static_cast<uint8_t>(1u << c | 1u << m));
                // What is left after removing both slots' own outputs is the modulation.
                double change = 0.0;
                for (std::size_t i = 0; i < alone.size(); ++i) {
                    change = std::max(change, std::abs(both[i] - alone[i] - mod_alone[i]));
                }
                const bool modulates = (a.edges[m] >> c) & 1;
                EXPECT_EQ(change > 100.0, modulates)
                    << "algorithm " << int(a.algorithm) << " slot " << m + 1 << " -> slot " << c + 1;
            }
        }
    }
}

TEST(OpnFmSpectrum, Ym2608LfoAddsSidebandsAtItsRate) {
    const double fc = opn_rig::fm_frequency(1040, 4, 4);
    struct Case {
        const char* name;
        uint8_t lfo;      // register 0x22
        uint8_t pan;      // register 0xB4
        bool am_bit;      // 0x60 bit 7
        double rate_hz;   // LFO rate
        bool expect;
    };
    const double fs = Rig::kFmRate;
    const Case cases[] = {
        {"AM, rate 6", 0x0E, 0xC0 | 0x30, true, fs / (9 * 128), true},
        {"PM, rate 7", 0x0F, 0xC0 | 0x07, false, fs / (6 * 128), true},
        {"AM without the AM bit", 0x0E, 0xC0 | 0x30, false, fs / (9 * 128), false},
        {"LFO off", 0x06, 0xC0 | 0x37, true, fs / (9 * 128), false},
    };
    for (const auto& c : cases) {
        Rig rig(Chip::ym2608);
        Patch p = opn_rig::carrier_patch(4);
        if (c.am_bit) p.slot[0].am_dr = 0x80;
        rig.voice(0, p);
        rig.write(0, 0x22, c.lfo);
        rig.write(0, 0xB4, c.pan);
        rig.pitch(0, 4, 1040);
        rig.key(0, 0x1);
        const auto x = rig.fm(55466);
        const double carrier = tone_amplitude(x, fc, fs);
        const double lower = tone_amplitude(x, fc - c.rate_hz, fs);
        const double upper = tone_amplitude(x, fc + c.rate_hz, fs);
        if (c.expect) {
            EXPECT_GT(decibels(lower, carrier), -40.0) << c.name;
            EXPECT_GT(decibels(upper, carrier), -40.0) << c.name;
        } else {
            EXPECT_LT(decibels(lower, carrier), -70.0) << c.name;
            EXPECT_LT(decibels(upper, carrier), -70.0) << c.name;
        }
    }
}

TEST(OpnFmLfo, DisabledLfoKeepsTheAmDepthOfPositionZero) {
    // Position 0 is the deepest point of the AM triangle: 126 attenuation
    // units, 11.85 dB at AMS 3, shifted right by 3 and 1 for AMS 1 and 2. A
    // disabled LFO rests there, so an operator with its AM bit set is that
    // much quieter.
    struct Case {
        uint8_t ams;
        bool am_bit;
        double db;
    };
    const Case cases[] = {{3, true, -11.85}, {2, true, -5.93}, {1, true, -1.41}, {0, true, 0.0}, {3, false, 0.0}};
    const double fc = opn_rig::fm_frequency(1040, 4, 4);
    auto level = [fc](uint8_t ams, bool am_bit) {
        Rig rig(Chip::ym2608);
        Patch p = opn_rig::carrier_patch(4);
        if (am_bit) p.slot[0].am_dr = 0x80;
        rig.voice(0, p);
        rig.write(0, 0x22, 0x00);
        rig.write(0, 0xB4, static_cast<uint8_t>(0xC0 | ams << 4));
        rig.pitch(0, 4, 1040);
        rig.key(0, 0x1);
        return tone_amplitude(rig.fm(11093), fc, Rig::kFmRate);
    };
    const double reference = level(0, false);
    EXPECT_NEAR(reference, opn_rig::full_operator(Chip::ym2608), 30.0);
    for (const auto& c : cases) {
        EXPECT_NEAR(decibels(level(c.ams, c.am_bit), reference), c.db, 0.05) << "AMS " << int(c.ams) << " AM " << c.am_bit;
    }

    // Enabled, the LFO starts from that depth and falls to none at position 63
    // (rate 0: 109 FM samples per position).
    Rig rig(Chip::ym2608);
    Patch p = opn_rig::carrier_patch(4);
    p.slot[0].am_dr = 0x80;
    rig.voice(0, p);
    rig.write(0, 0x22, 0x08);
    rig.write(0, 0xB4, 0xF0);
    rig.pitch(0, 4, 1040);
    rig.key(0, 0x1);
    const auto x = rig.fm(64 * 109);
    const std::span<const double> samples(x);
    EXPECT_NEAR(decibels(peak(samples.subspan(0, 100)), reference), -11.85, 0.1);
    EXPECT_NEAR(decibels(peak(samples.subspan(63 * 109, 100)), reference), 0.0, 0.1);
}

// ---------------------------------------------------------------- chip differences

TEST(OpnFmChips, Ym2203IgnoresRegistersItLacks) {
    // Pan 0 and an LFO would silence or modulate the tone on a YM2608.
    Rig plain(Chip::ym2203), written(Chip::ym2203);
    opn_rig::play_carrier(plain, 0, 4, 1040);
    opn_rig::play_carrier(written, 0, 4, 1040);
    written.write(0, 0x29, 0x83);
    written.write(0, 0x22, 0x0F);
    written.write(0, 0xB4, 0x07);
    written.write(0, 0xB5, 0x00);
    written.write(0, 0xB6, 0x00);
    written.write(0, 0x10, 0x3F);  // rhythm key-on
    written.write(0, 0x11, 0x3F);
    written.write(0, 0x28, 0x14);  // channel code 4: no such channel
    EXPECT_EQ(plain.run(20000).left, written.run(20000).left);
}

TEST(OpnFmChips, Ym2608PansAndNeedsSixChannelModeForTheSecondBank) {
    struct Case {
        uint8_t pan;
        bool left, right;
    };
    for (const Case& c : {Case{0xC0, true, true}, Case{0x80, true, false}, Case{0x40, false, true},
                          Case{0x00, false, false}}) {
        for (uint32_t ch : {0u, 4u}) {
            Rig rig(Chip::ym2608);
            opn_rig::play_carrier(rig, ch, 4, 1040);
            rig.write(ch / 3, static_cast<uint8_t>(0xB4 + ch % 3), c.pan);
            const auto out = rig.run(6000);
            EXPECT_EQ(peak(out.left) > 0, c.left) << "channel " << ch << " pan " << int(c.pan);
            EXPECT_EQ(peak(out.right) > 0, c.right) << "channel " << ch << " pan " << int(c.pan);
        }
    }
    // Without register 0x29 bit 7 only channels 1..3 are heard.
    Rig compatible(Chip::ym2608, false);
    opn_rig::play_carrier(compatible, 4, 4, 1040);
    EXPECT_EQ(peak(compatible.run(6000).left), 0.0);
    compatible.write(0, 0x29, 0x80);
    EXPECT_GT(peak(compatible.run(6000).left), 4000.0);
}

TEST(OpnFmChips, AllChannelsSumAndClampAtFullScale) {
    Rig rig(Chip::ym2608);
    for (uint32_t ch = 0; ch < 6; ++ch) {
        Patch p;
        for (auto& s : p.slot) s.tl = 0;
        rig.voice(ch, p);
        rig.pitch(ch, 4, 1040);
        rig.key(ch, 0xF);
    }
    const auto out = rig.run(20000);
    EXPECT_EQ(peak(out.left), 32767.0);
    EXPECT_EQ(peak(out.right), 32767.0);
}

}  // namespace
}  // namespace vesk::test
