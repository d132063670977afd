#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "sound/opn_test_rig.hpp"
#include "support/signal_analysis.hpp"

namespace vesk::test {
namespace {

using opn_rig::Chip;
using opn_rig::Rig;
namespace opn = vesk::portable::opn;

constexpr Chip kChips[] = {Chip::ym2203, Chip::ym2608};

void ssg_tone(Rig& rig, uint32_t channel, uint32_t period, uint8_t volume) {
    rig.write(0, static_cast<uint8_t>(channel * 2), static_cast<uint8_t>(period & 0xFF));
    rig.write(0, static_cast<uint8_t>(channel * 2 + 1), static_cast<uint8_t>(period >> 8));
    rig.write(0, static_cast<uint8_t>(8 + channel), volume);
}

double mean(const std::vector<double>& x) {
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

TEST(OpnSsg, ToneFrequencyIsClockOver64TimesPeriod) {
    // 3,993,600 Hz / (64 x period) on the YM2203; the YM2608 at twice the
    // clock divides it by two first and sounds the same.
    for (Chip chip : kChips) {
        for (uint32_t period : {71u, 142u, 284u, 1000u, 4095u}) {
            Rig rig(chip);
            ssg_tone(rig, 0, period, 15);
            rig.write(0, 7, 0x3E);
            const double f = zero_crossing_frequency(rig.ssg(166400), Rig::kRate);
            const double expected = 3993600.0 / (64.0 * period);
            EXPECT_NEAR(f, expected, expected * 1e-4 + 0.02) << opn_rig::chip_name(chip) << " period " << period;
        }
    }
}

TEST(OpnSsg, PeriodZeroActsAsOne) {
    Rig zero(Chip::ym2203), one(Chip::ym2203);
    ssg_tone(zero, 1, 0, 15);
    ssg_tone(one, 1, 1, 15);
    zero.write(0, 7, 0x3D);
    one.write(0, 7, 0x3D);
    EXPECT_EQ(zero.ssg(5000), one.ssg(5000));
}

// The chip's measured levels in dB relative to level 15, levels 1..15.
constexpr double kLevelDecibels[16] = {0.0,    -41.30, -37.36, -34.57, -31.40, -28.94, -25.84, -23.37,
                                       -20.23, -17.65, -14.51, -11.96, -8.72,  -6.06,  -2.72,  0.0};

TEST(OpnSsg, LevelsFollowTheMeasuredCurveToSilence) {
    // Gates open: each channel holds its level. Level 15 is 16,382; the YM2608
    // gives two thirds of the channels' sum.
    for (uint8_t v = 0; v < 16; ++v) {
        Rig opn(Chip::ym2203), opna(Chip::ym2608);
        for (Rig* rig : {&opn, &opna}) {
            rig->write(0, 10, v);
            rig->write(0, 7, 0x3F);
        }
        const double level = opn.run(100).ssg_c[99];
        EXPECT_EQ(opna.run(100).ssg_a[99], std::trunc(level * 2 / 3)) << "level " << int(v);
        if (v == 0) {
            EXPECT_EQ(level, 0.0);
        } else {
            EXPECT_NEAR(decibels(level, 16382.0), kLevelDecibels[v], 0.01) << "level " << int(v);
        }
    }
    Rig top(Chip::ym2203);
    top.write(0, 8, 15);
    top.write(0, 7, 0x3F);
    EXPECT_EQ(top.run(10).ssg_a[9], 16382.0);

    // A square wave at each level: its RMS is half the level, in the same ratios.
    std::vector<double> squares;
    for (uint8_t v = 0; v < 16; ++v) {
        Rig rig(Chip::ym2203);
        ssg_tone(rig, 2, 142, v);
        rig.write(0, 7, 0x3B);
        squares.push_back(rms(rig.ssg(33280)));
    }
    EXPECT_EQ(squares[0], 0.0);
    EXPECT_NEAR(squares[15], 8191.0, 10.0);
    for (std::size_t v = 1; v < 15; ++v) {
        EXPECT_NEAR(decibels(squares[v], squares[15]), kLevelDecibels[v], 0.05) << "level " << v;
    }
}

TEST(OpnSsg, Ym2608GivesTwoThirdsOfTheChannelSum) {
    // Gates open, so each channel holds its level: the YM2203 gives the three
    // apart, the YM2608 (A + B + C) x 2 / 3, one channel at level 15 10,921.
    struct Case {
        uint8_t levels[3];
        double ym2608;
    };
    const Case cases[] = {
        {{15, 0, 0}, 10921.0},
        {{0, 0, 15}, 10921.0},
        {{15, 15, 0}, 21842.0},
        {{15, 15, 15}, 32764.0},
        {{15, 14, 0}, std::trunc((16382.0 + opn::Ssg::amplitude(29)) * 2 / 3)},
    };
    for (const auto& c : cases) {
        Rig opn(Chip::ym2203), opna(Chip::ym2608);
        for (Rig* rig : {&opn, &opna}) {
            for (uint8_t ch = 0; ch < 3; ++ch) rig->write(0, 8 + ch, c.levels[ch]);
            rig->write(0, 7, 0x3F);
        }
        const auto apart = opn.run(10);
        const double* channels[3] = {&apart.ssg_a[9], &apart.ssg_b[9], &apart.ssg_c[9]};
        for (uint8_t ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(*channels[ch], c.levels[ch] ? opn::Ssg::amplitude(c.levels[ch] * 2 + 1) : 0);
        }
        EXPECT_EQ(opna.run(10).ssg_a[9], c.ym2608);
    }
    EXPECT_EQ(opn::Ssg::amplitude(31), 16382);
}

TEST(OpnSsg, EnvelopeStepsShareTheLevelCurve) {
    // Odd step 2L + 1 is fixed level L; an even step lies halfway in dB
    // between its neighbours; steps 0 and 1 are silent.
    EXPECT_EQ(opn::Ssg::amplitude(0), 0);
    EXPECT_EQ(opn::Ssg::amplitude(1), 0);
    for (uint32_t step = 2; step < 32; ++step) {
        EXPECT_GT(opn::Ssg::amplitude(step), opn::Ssg::amplitude(step - 1)) << step;
    }
    for (uint32_t level = 2; level < 16; ++level) {
        const double below = opn::Ssg::amplitude(2 * level - 1), above = opn::Ssg::amplitude(2 * level + 1);
        EXPECT_NEAR(opn::Ssg::amplitude(2 * level), std::sqrt(below * above), 1.0) << "level " << level;
    }
    const double step3 = opn::Ssg::amplitude(3), step4 = opn::Ssg::amplitude(4);
    EXPECT_NEAR(decibels(step3, opn::Ssg::amplitude(2)), decibels(step4, step3), 0.1);
}

TEST(OpnSsg, NoiseIsBroadbandAndToneIsNot) {
    struct Case {
        const char* name;
        uint8_t mixer;
        bool broadband;
    };
    for (const Case& c : {Case{"noise", 0x37, true}, Case{"tone", 0x3E, false}}) {
        Rig rig(Chip::ym2203);
        ssg_tone(rig, 0, 142, 15);
        rig.write(0, 6, 1);
        rig.write(0, 7, c.mixer);
        const auto x = rig.ssg(66560);
        auto bands = spectrum(x, Rig::kRate, 300.0, 12000.0, 40);
        std::sort(bands.begin(), bands.end());
        const double spread = decibels(bands.back(), bands[bands.size() / 2]);
        if (c.broadband) {
            EXPECT_LT(spread, 12.0) << c.name;
            EXPECT_GT(bands[bands.size() / 2], 50.0) << c.name;
        } else {
            EXPECT_GT(spread, 30.0) << c.name;
        }
    }
}

TEST(OpnSsg, NoisePeriodLowersTheNoiseBand) {
    // Fewer noise steps per second move energy down: compare the level above
    // 8 kHz for noise periods 1 and 31.
    std::vector<double> high;
    for (uint8_t np : {1, 31}) {
        Rig rig(Chip::ym2203);
        ssg_tone(rig, 0, 142, 15);
        rig.write(0, 6, np);
        rig.write(0, 7, 0x37);
        const auto x = rig.ssg(66560);
        auto bands = spectrum(x, Rig::kRate, 8000.0, 12000.0, 10);
        high.push_back(std::accumulate(bands.begin(), bands.end(), 0.0));
    }
    EXPECT_GT(decibels(high[0], high[1]), 10.0);
}

TEST(OpnSsg, MixerGatesToneAndNoisePerChannel) {
    struct Case {
        const char* name;
        uint8_t mixer;
        double mean;      // fraction of full level
        bool constant;
        double tone;      // square-wave fundamental, fraction of a full square's
    };
    // With both enabled the gate is tone AND noise: the fundamental halves.
    const Case cases[] = {
        {"tone A", 0x3E, 0.5, false, 1.0},
        {"noise A", 0x37, 0.5, false, 0.0},
        {"tone and noise A", 0x36, 0.25, false, 0.5},
        {"neither on A", 0x3F, 1.0, true, 0.0},
        {"A closed, B and C open", 0x09, 1.0, true, 0.0},
    };
    const double f = 3993600.0 / (64.0 * 142);
    for (const auto& c : cases) {
        Rig rig(Chip::ym2203);
        ssg_tone(rig, 0, 142, 15);
        rig.write(0, 6, 1);
        rig.write(0, 7, c.mixer);
        const auto out = rig.run(166400);
        const auto& a = out.ssg_a;
        EXPECT_NEAR(mean(a) / 16382.0, c.mean, 0.03) << c.name;
        if (c.constant) {
            EXPECT_EQ(rms(a), 0.0) << c.name;
        } else {
            EXPECT_GT(rms(a), 5000.0) << c.name;
        }
        const double full_square = 4.0 / 3.14159265 * 8191.0;
        EXPECT_NEAR(tone_amplitude(a, f, Rig::kRate) / full_square, c.tone, 0.08) << c.name;
        // Channels B and C have volume 0 and stay silent whatever the mixer says.
        EXPECT_EQ(peak(out.ssg_b), 0.0) << c.name;
        EXPECT_EQ(peak(out.ssg_c), 0.0) << c.name;
    }
}

// Envelope shapes as four 32-step cycles: D falls, U rises, 0 stays silent,
// 1 stays at full level.
TEST(OpnSsg, EnvelopeGeneratorFollowsAllSixteenShapes) {
    const char* shapes[16] = {"D000", "D000", "D000", "D000", "U000", "U000", "U000", "U000",
                              "DDDD", "D000", "DUDU", "D111", "UUUU", "U111", "UDUD", "U000"};
    for (uint8_t shape = 0; shape < 16; ++shape) {
        Rig rig(Chip::ym2203);
        rig.write(0, 7, 0x3F);   // gate open: the output is the level itself
        rig.write(0, 8, 0x10);   // channel A follows the envelope
        rig.write(0, 11, 3);     // 24 input clocks = 8 generate calls per step
        rig.write(0, 12, 0);
        rig.write(0, 13, shape);
        const auto a = rig.run(4 * 32 * 8).ssg_a;
        for (uint32_t cycle = 0; cycle < 4; ++cycle) {
            for (uint32_t j = 0; j < 32; ++j) {
                uint32_t step = 0;
                switch (shapes[shape][cycle]) {
                case 'D': step = 31 - j; break;
                case 'U': step = j; break;
                case '0': step = 0; break;
                default: step = 31; break;
                }
                const std::size_t at = (cycle * 32 + j) * 8 + 4;
                ASSERT_EQ(a[at], opn::Ssg::amplitude(step)) << "shape " << int(shape) << " cycle " << cycle << " step " << j;
            }
        }
    }
}

TEST(OpnSsg, EnvelopeRestartsOnShapeWrite) {
    Rig rig(Chip::ym2203);
    rig.write(0, 7, 0x3F);
    rig.write(0, 8, 0x10);
    rig.write(0, 11, 3);
    rig.write(0, 13, 0x0D);  // rise and hold
    rig.run(8 * 40);
    EXPECT_EQ(rig.run(1).ssg_a[0], opn::Ssg::amplitude(31));
    rig.write(0, 13, 0x0D);  // restart from the bottom
    EXPECT_EQ(rig.run(1).ssg_a[0], opn::Ssg::amplitude(0));
}

}  // namespace
}  // namespace vesk::test
