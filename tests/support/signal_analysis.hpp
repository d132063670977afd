// Small signal measurements for sound tests: tone amplitude at a frequency
// (Goertzel), frequency from zero crossings, RMS and decibels.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vesk::test {

// Amplitude of the sinusoid at `frequency` in `samples` taken at `rate` per
// second, with a Hann window (a pure sine of amplitude A reads about A).
double tone_amplitude(std::span<const double> samples, double frequency, double rate);

// Frequency from the positive-going zero crossings of the signal with its
// mean removed, interpolated between samples; 0 with fewer than 2 crossings.
double zero_crossing_frequency(std::span<const double> samples, double rate);

// Root mean square, optionally after removing the mean.
double rms(std::span<const double> samples, bool remove_mean = true);

// Largest absolute value.
double peak(std::span<const double> samples);

// 20 log10(a / b); a or b of 0 counts as 1e-12.
double decibels(double a, double b);

// Tone amplitudes at `count` frequencies spread evenly in [low, high].
std::vector<double> spectrum(std::span<const double> samples, double rate, double low, double high,
                             std::size_t count);

}  // namespace vesk::test
