/*
 * Measures sampled test signals. tone_amplitude runs a Hann-windowed Goertzel recurrence at one
 * frequency, and spectrum calls it once for each of a set of evenly spaced frequencies. The
 * zero-crossing, RMS, peak and decibel helpers each work on their own over the same sample spans.
 */
#include "support/signal_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vesk::test {
namespace {
constexpr double kPi = 3.14159265358979323846;
}

double tone_amplitude(std::span<const double> samples, double frequency, double rate) {
    const std::size_t n = samples.size();
    if (n < 2) return 0.0;
    const double w = 2.0 * kPi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, window_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The Hann window spans the whole input and divides by n - 1, which needs at least two
        // samples; the early return guarantees that.
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
        window_sum += window;
        const double s0 = samples[i] * window + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    // Dividing by the sum of the window weights, not by n, undoes the window's loss of gain. The
    // factor 2 restores the half of a real sine's energy that sits at the negative frequency.
    return 2.0 * std::sqrt(re * re + im * im) / window_sum;
}

double zero_crossing_frequency(std::span<const double> samples, double rate) {
    if (samples.size() < 3) return 0.0;
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    double first = -1.0, last = -1.0;
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1] - mean, b = samples[i] - mean;
        if (a < 0.0 && b >= 0.0) {
            // t is the fractional sample position where the straight line between samples i - 1
            // and i reaches the mean. For example, a = -1 and b = 3 give i - 1 + 0.25.
            const double t = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2 || last <= first) return 0.0;
    // Counts whole cycles between the first and last crossing. For example, 5 crossings spanning
    // 400 samples at rate 8000 give 4 * 8000 / 400 = 80 Hz.
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

double rms(std::span<const double> samples, bool remove_mean) {
    if (samples.empty()) return 0.0;
    const double n = static_cast<double>(samples.size());
    const double mean = remove_mean ? std::accumulate(samples.begin(), samples.end(), 0.0) / n : 0.0;
    double sum = 0.0;
    for (double s : samples) sum += (s - mean) * (s - mean);
    return std::sqrt(sum / n);
}

double peak(std::span<const double> samples) {
    double p = 0.0;
    for (double s : samples) p = std::max(p, std::abs(s));
    return p;
}

double decibels(double a, double b) {
    const double x = a > 0.0 ? a : 1e-12;
    const double y = b > 0.0 ? b : 1e-12;
    return 20.0 * std::log10(x / y);
}

std::vector<double> spectrum(std::span<const double> samples, double rate, double low, double high,
                             std::size_t count) {
    std::vector<double> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // With a count of 1, only `low` is measured, which also avoids dividing by count - 1 = 0.
        const double f = count > 1 ? low + (high - low) * static_cast<double>(i) / static_cast<double>(count - 1) : low;
        out.push_back(tone_amplitude(samples, f, rate));
    }
    return out;
}

}  // namespace vesk::test
