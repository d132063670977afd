/*
 * Builds ADPCM-A test data by choosing, sample by sample, the 4-bit code that the chip's decoder
 * would turn into the value closest to the target, while a live AdpcmADecoder runs alongside and
 * is kept in the chosen state. decode_adpcma replays bytes through a fresh decoder for round-trip
 * checks. build_rhythm_rom packs six drums into the ranges of kRhythmLayout, and sine_burst makes
 * fading tones to feed it.
 */
#include "support/adpcma_encoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sound/opn_adpcm.hpp"

namespace vesk::test {

namespace opn = vesk::portable::opn;

namespace {

// All 16 codes are tried on copies of the decoder, and the one with the smallest absolute error
// wins; ties go to the lower code because the test is strict. The decoder is then left in the
// winner's state, so the next sample starts where the chip would. A best_error of -1 means no code
// has been tried yet.
uint8_t best_code(opn::AdpcmADecoder& decoder, int32_t target) {
    uint8_t best = 0;
    int32_t best_error = -1;
    opn::AdpcmADecoder best_state;
    for (uint8_t code = 0; code < 16; ++code) {
        opn::AdpcmADecoder trial = decoder;
        const int32_t value = trial.decode(code);
        const int32_t error = std::abs(value - target);
        if (best_error < 0 || error < best_error) {
            best_error = error;
            best = code;
            best_state = trial;
        }
    }
    decoder = best_state;
    return best;
}

}  // namespace

std::vector<uint8_t> encode_adpcma(std::span<const int16_t> samples) {
    // ceil(n / 2) zeroed bytes, e.g. 5 samples give 3 bytes; the codes are ORed in.
    std::vector<uint8_t> out((samples.size() + 1) / 2, 0);
    opn::AdpcmADecoder decoder;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clamped to the 12-bit range the decoder works in.
        const int32_t target = std::max(-2048, std::min(2047, static_cast<int32_t>(samples[i])));
        const uint8_t code = best_code(decoder, target);
        out[i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(code << 4) : code;
    }
    // An odd count leaves the last low nibble empty, and it is filled with the code that lands
    // closest to 0. Empty input has an even size, so out.back() is never reached on an empty
    // vector.
    if (samples.size() % 2 != 0) out.back() |= best_code(decoder, 0);
    return out;
}

std::vector<int16_t> decode_adpcma(std::span<const uint8_t> bytes) {
    std::vector<int16_t> out;
    out.reserve(bytes.size() * 2);
    opn::AdpcmADecoder decoder;
    for (uint8_t b : bytes) {
        out.push_back(static_cast<int16_t>(decoder.decode(b >> 4)));
        out.push_back(static_cast<int16_t>(decoder.decode(b & 15)));
    }
    return out;
}

std::vector<uint8_t> build_rhythm_rom(const std::array<std::vector<int16_t>, 6>& drums) {
    std::vector<uint8_t> rom(opn::kRhythmRomSize, 0);
    for (std::size_t d = 0; d < drums.size(); ++d) {
        const auto range = opn::kRhythmLayout[d];
        // Ranges are inclusive byte offsets holding two samples per byte: start 0 and end 99 give
        // 100 bytes, or 200 samples.
        const std::size_t capacity = (range.end - range.start + 1) * 2;
        std::vector<int16_t> samples(capacity, 0);
        for (std::size_t i = 0; i < capacity && i < drums[d].size(); ++i) samples[i] = drums[d][i];
        // encode_adpcma starts a new decoder, so each drum is encoded from a fresh state.
        const auto bytes = encode_adpcma(samples);
        for (std::size_t i = 0; i < bytes.size(); ++i) rom[range.start + i] = bytes[i];
    }
    return rom;
}

std::vector<int16_t> sine_burst(double frequency, double rate, std::size_t count, double amplitude) {
    std::vector<int16_t> out(count);
    constexpr double pi = 3.14159265358979323846;
    // The last quarter fades: for count 100 the scale runs from 25/25 at i = 75 down to 1/25 at i
    // = 99. Below 4 samples count / 4 is 0, so nothing fades.
    const std::size_t fade_start = count - count / 4;
    for (std::size_t i = 0; i < count; ++i) {
        double a = amplitude;
        if (i >= fade_start) a *= static_cast<double>(count - i) / static_cast<double>(count - fade_start);
        out[i] = static_cast<int16_t>(std::lround(a * std::sin(2.0 * pi * frequency * static_cast<double>(i) / rate)));
    }
    return out;
}

}  // namespace vesk::test
