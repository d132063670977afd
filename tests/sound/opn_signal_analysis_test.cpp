/*
 * Checks the signal-analysis helpers against generated sines whose frequency, amplitude and DC
 * offset are known, at a 48 kHz rate. Each helper must give back the values the generator put in,
 * within tight tolerances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/signal_analysis.hpp"

namespace vesk::test {
namespace {

std::vector<double> sine(double frequency, double amplitude, double rate, std::size_t count, double offset = 0.0) {
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = offset + amplitude * std::sin(2.0 * 3.14159265358979323846 * frequency * static_cast<double>(i) / rate);
    }
    return x;
}

TEST(OpnSignalAnalysis, MeasuresKnownSines) {
    struct Case {
        double frequency, amplitude, offset;
    };
    for (const Case& c : {Case{440.0, 1000.0, 0.0}, Case{61.5, 20.0, 500.0}, Case{9000.0, 3.0, -7.0}}) {
        const auto x = sine(c.frequency, c.amplitude, 48000.0, 24000, c.offset);
        EXPECT_NEAR(tone_amplitude(x, c.frequency, 48000.0), c.amplitude, c.amplitude * 0.01);
        // A probe at 1.5 times the tone's frequency must read below a thousandth of the amplitude.
        EXPECT_LT(tone_amplitude(x, c.frequency * 1.5, 48000.0), c.amplitude * 0.001);
        EXPECT_NEAR(zero_crossing_frequency(x, 48000.0), c.frequency, c.frequency * 1e-4);
        // rms must leave out the DC offset: with offset 500 and amplitude 20 it must still give 20
        // / sqrt(2), about 14.14.
        EXPECT_NEAR(rms(x), c.amplitude / std::sqrt(2.0), c.amplitude * 0.01);
        // peak counts the offset: for offset -7 and amplitude 3 it expects 10.
        EXPECT_NEAR(peak(x), std::abs(c.offset) + c.amplitude, c.amplitude * 0.01);
    }
    EXPECT_NEAR(decibels(2.0, 1.0), 6.02, 0.01);
    EXPECT_EQ(zero_crossing_frequency(std::vector<double>(100, 1.0), 48000.0), 0.0);
    // Three bands over 500 to 1500 Hz. The 1 kHz tone must put above 0.99 in the middle band and
    // below 0.01 in the lowest.
    const auto bands = spectrum(sine(1000.0, 1.0, 48000.0, 4800), 48000.0, 500.0, 1500.0, 3);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_GT(bands[1], 0.99);
    EXPECT_LT(bands[0], 0.01);
}

}  // namespace
}  // namespace vesk::test
