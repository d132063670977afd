// ADPCM-A encoder for test fixtures, and a rhythm ROM builder that places six
// encoded drums at the chip's fixed ROM ranges.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk::test {

// Encodes signed 12-bit samples (-2048..2047), two codes per byte, high
// nibble first. Each code is the one whose decoded value lies closest to the
// sample, so the encoder tracks the chip's decoder exactly.
std::vector<uint8_t> encode_adpcma(std::span<const int16_t> samples);

// Decodes `bytes` with the chip's decoder (two samples per byte).
std::vector<int16_t> decode_adpcma(std::span<const uint8_t> bytes);

// An 8192-byte rhythm ROM: drum i's samples encoded into its range (cut to
// the range, the rest filled with encoded silence).
std::vector<uint8_t> build_rhythm_rom(const std::array<std::vector<int16_t>, 6>& drums);

// A sine burst of `count` samples at `frequency` for a sample rate of `rate`,
// amplitude `amplitude`, fading out linearly over its last quarter.
std::vector<int16_t> sine_burst(double frequency, double rate, std::size_t count, double amplitude);

}  // namespace vesk::test
