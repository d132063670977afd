#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sound/opn_test_rig.hpp"
#include "support/adpcma_encoder.hpp"
#include "support/signal_analysis.hpp"

namespace vesk::test {
namespace {

using opn_rig::Chip;
using opn_rig::Rig;
namespace opn = vesk::portable::opn;

constexpr double kRhythmRate = Rig::kFmRate / 3;  // 18,488.9 Hz
constexpr double kDrumTone[6] = {200.0, 400.0, 600.0, 800.0, 1000.0, 1200.0};
// Rhythm clocks per sample: the tom and the rim shot step at half the rate.
constexpr std::size_t kClocksPerSample[6] = {1, 1, 1, 1, 2, 2};

std::vector<uint8_t> test_rom() {
    std::array<std::vector<int16_t>, 6> drums;
    for (std::size_t d = 0; d < 6; ++d) {
        const auto range = opn::kRhythmLayout[d];
        drums[d] = sine_burst(kDrumTone[d], kRhythmRate, (range.end - range.start + 1) * 2, 1500.0);
    }
    return build_rhythm_rom(drums);
}

const std::vector<uint8_t>& rom() {
    static const std::vector<uint8_t> r = test_rom();
    return r;
}

// A YM2608 with the test ROM, total level 63 and every drum at level 31,
// panned to both sides.
Rig rhythm_rig() {
    Rig rig(Chip::ym2608);
    rig.host.rom = rom();
    rig.write(0, 0x11, 63);
    for (uint8_t d = 0; d < 6; ++d) rig.write(0, 0x18 + d, 0xDF);
    return rig;
}

// Drum samples from FM-rate output: the rhythm source clocks on every third
// FM sample, the first at FM sample 3 (index 2), and a drum takes a new
// sample every `clocks` of them.
std::vector<double> rhythm_samples(const std::vector<double>& fm, std::size_t clocks) {
    std::vector<double> out;
    for (std::size_t i = 2; i < fm.size(); i += 3 * clocks) out.push_back(fm[i]);
    return out;
}

TEST(OpnAdpcmA, EncoderRoundTripsThroughTheChipDecoder) {
    const auto tone = sine_burst(440.0, kRhythmRate, 4000, 1800.0);
    const auto bytes = encode_adpcma(tone);
    ASSERT_EQ(bytes.size(), 2000u);
    const auto decoded = decode_adpcma(bytes);
    ASSERT_EQ(decoded.size(), tone.size());
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < tone.size(); ++i) {
        signal += double(tone[i]) * tone[i];
        noise += double(decoded[i] - tone[i]) * (decoded[i] - tone[i]);
    }
    EXPECT_GT(10.0 * std::log10(signal / noise), 25.0);
}

TEST(OpnAdpcmA, DecoderStepsAndWrapsLikeTheChip) {
    opn::AdpcmADecoder d;
    EXPECT_EQ(d.decode(0x7), (15 * 16) >> 3);  // largest positive code at step 16
    EXPECT_EQ(d.step_index, 9);
    EXPECT_EQ(d.decode(0x8), 30 - (opn::AdpcmADecoder::step_size(9) >> 3));
    EXPECT_EQ(d.step_index, 8);
    // The 12-bit accumulator wraps from +2047 to negative values.
    opn::AdpcmADecoder w;
    w.accumulator = 2000;
    w.step_index = 20;  // step 107: code 7 adds 200
    EXPECT_EQ(w.decode(0x7), 2200 - 4096);
}

TEST(OpnRhythm, EachDrumPlaysItsRomRangeAtFullLevelAndStops) {
    // At full levels a drum gives its accumulator x 7.5 (rounded down); the
    // tom and the rim shot hold each sample for two rhythm clocks.
    for (uint32_t d = 0; d < 6; ++d) {
        Rig rig = rhythm_rig();
        const auto range = opn::kRhythmLayout[d];
        const std::size_t count = (range.end - range.start + 1) * 2;
        const std::size_t clocks = kClocksPerSample[d];
        const auto expected = decode_adpcma(std::span<const uint8_t>(rom()).subspan(range.start, count / 2));
        rig.write(0, 0x10, static_cast<uint8_t>(1u << d));
        EXPECT_TRUE(rig.opna().rhythm_playing(d));
        const auto fm = rig.fm(3 * clocks * count + 30);
        for (std::size_t i = 0; i < count * clocks; ++i) {
            ASSERT_EQ(fm[2 + 3 * i], std::floor(7.5 * expected[i / clocks])) << "drum " << d << " clock " << i;
        }
        for (std::size_t i = 2 + 3 * clocks * count; i < fm.size(); ++i) ASSERT_EQ(fm[i], 0.0) << "drum " << d;
        const auto left = rhythm_samples(fm, clocks);
        EXPECT_FALSE(rig.opna().rhythm_playing(d));
        // One read per byte, in order, within the drum's range.
        ASSERT_EQ(rig.host.rhythm_reads.size(), count / 2);
        for (std::size_t i = 0; i < count / 2; ++i) EXPECT_EQ(rig.host.rhythm_reads[i], range.start + i);
        // The tone encoded for this drum dominates.
        const double own = tone_amplitude(left, kDrumTone[d], kRhythmRate);
        for (uint32_t other = 0; other < 6; ++other) {
            if (other != d) {
                EXPECT_LT(tone_amplitude(left, kDrumTone[other], kRhythmRate), own / 4) << d;
            }
        }
    }
}

TEST(OpnRhythm, DumpSilencesOnlyTheNamedDrums) {
    Rig rig = rhythm_rig();
    rig.write(0, 0x10, 0x04 | 0x10);  // top cymbal and tom
    rig.fm(300);
    rig.write(0, 0x10, 0x84);  // dump the top cymbal
    EXPECT_FALSE(rig.opna().rhythm_playing(2));
    EXPECT_TRUE(rig.opna().rhythm_playing(4));
    rig.write(0, 0x10, 0x90);
    rig.fm(3);
    EXPECT_EQ(peak(rig.fm(600)), 0.0);
}

TEST(OpnRhythm, PanAndLevelsScaleTheOutput) {
    struct Case {
        uint8_t total;
        uint8_t control;  // pan bits 7..6, level bits 4..0
        double left_db, right_db;  // relative to full level; nan = silent
    };
    const double silent = std::nan("");
    const Case cases[] = {
        {63, 0xDF, 0.0, 0.0},      {63, 0x9F, 0.0, silent},   {63, 0x5F, silent, 0.0},
        {63, 0x1F, silent, silent}, {63, 0xD7, -6.0, -6.0},  {55, 0xDF, -6.0, -6.0},
        {48, 0xDF, -11.25, -11.25}, {48, 0xD3, -20.25, -20.25}, {31, 0xCF, -36.0, -36.0},
    };
    auto render = [](uint8_t total, uint8_t control, bool right) {
        Rig rig = rhythm_rig();
        rig.write(0, 0x11, total);
        rig.write(0, 0x18, control);
        rig.write(0, 0x10, 0x01);
        return rms(rig.fm(2688, right));
    };
    // The bass drum's 200 Hz burst of amplitude 1500 over its 896 samples,
    // the last quarter fading: 1500 x 7.5 / sqrt(2) x sqrt(5 / 6) = 7262.
    const double full = render(63, 0xDF, false);
    EXPECT_NEAR(full, 7262.0, 15.0);
    for (const auto& c : cases) {
        const double left = render(c.total, c.control, false);
        const double right = render(c.total, c.control, true);
        for (const auto& [level, expected] : {std::pair{left, c.left_db}, std::pair{right, c.right_db}}) {
            if (std::isnan(expected)) {
                EXPECT_EQ(level, 0.0) << int(c.total) << " " << int(c.control);
            } else {
                EXPECT_NEAR(decibels(level, full), expected, 0.3) << int(c.total) << " " << int(c.control);
            }
        }
    }
}

TEST(OpnRhythm, TomAndRimShotLastTwiceAsLong) {
    // FM samples from the key-on until the drum stops: three per rhythm clock,
    // one clock per code (two for the tom and the rim shot) and the clock on
    // which the drum stops. The snare and the tom have 1280 codes each.
    constexpr std::size_t kExpected[6] = {2691, 3843, 35715, 2307, 7683, 1539};
    for (uint32_t d = 0; d < 6; ++d) {
        Rig rig = rhythm_rig();
        rig.write(0, 0x10, static_cast<uint8_t>(1u << d));
        std::size_t fm_samples = 0;
        while (rig.opna().rhythm_playing(d) && fm_samples < 100000) {
            rig.fm(1);
            ++fm_samples;
        }
        EXPECT_EQ(fm_samples, kExpected[d]) << "drum " << d;
    }
}

TEST(OpnRhythm, ResetLeavesEveryDrumPannedBothWaysAtFullLevel) {
    // After reset registers 0x18..0x1D hold 0xDF: a drum keyed after only the
    // total level is heard on both sides, as loud as with 0xDF written.
    for (uint32_t d = 0; d < 6; ++d) {
        Rig written = rhythm_rig();
        Rig bare(Chip::ym2608);
        bare.host.rom = rom();
        bare.write(0, 0x18 + d, 0x00);  // silent and unpanned, until the reset
        bare.core().reset();
        bare.write(0, 0x11, 63);
        for (Rig* rig : {&written, &bare}) rig->write(0, 0x10, static_cast<uint8_t>(1u << d));
        const auto heard = bare.run(6 * 600);
        const auto reference = written.run(6 * 600);
        EXPECT_GT(rms(heard.left), 1000.0) << "drum " << d;
        EXPECT_EQ(heard.left, reference.left) << "drum " << d;
        EXPECT_EQ(heard.right, reference.right) << "drum " << d;
    }
}

TEST(OpnRhythm, Ym2203HasNoRhythmSource) {
    Rig rig(Chip::ym2203);
    rig.host.rom = rom();
    rig.write(0, 0x11, 63);
    rig.write(0, 0x18, 0xDF);
    rig.write(0, 0x10, 0x3F);
    EXPECT_EQ(peak(rig.fm(1000)), 0.0);
    EXPECT_TRUE(rig.host.rhythm_reads.empty());
}

TEST(OpnAdpcmB, DriverInstallationWritesAreStoredWithoutTouchingMemory) {
    Rig rig(Chip::ym2608);
    rig.host.rom = rom();
    const std::pair<uint8_t, uint8_t> writes[] = {
        {0x00, 0x01}, {0x10, 0x17}, {0x10, 0x80}, {0x00, 0x60}, {0x01, 0x02}, {0x0C, 0xFF}, {0x0D, 0xFF},
        {0x02, 0xFF}, {0x03, 0x1F}, {0x04, 0xFF}, {0x05, 0xFF}, {0x08, 0x00}, {0x10, 0x00}, {0x10, 0x80},
        {0x00, 0x01},
    };
    for (const auto& [reg, value] : writes) rig.write(1, reg, value);
    const auto out = rig.run(20000);
    EXPECT_EQ(peak(out.left), 0.0);
    EXPECT_EQ(peak(out.right), 0.0);
    EXPECT_EQ(rig.host.adpcm_b_reads, 0u);
    EXPECT_EQ(rig.host.external_writes, 0u);
    EXPECT_TRUE(rig.host.rhythm_reads.empty());
    EXPECT_EQ(rig.opna().adpcm_b_register(0x00), 0x01);
    EXPECT_EQ(rig.opna().adpcm_b_register(0x01), 0x02);
    EXPECT_EQ(rig.opna().adpcm_b_register(0x03), 0x1F);
    EXPECT_EQ(rig.opna().adpcm_b_register(0x10), 0x80);
}

}  // namespace
}  // namespace vesk::test
