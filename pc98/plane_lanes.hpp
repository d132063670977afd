#pragma once
// One byte of a graphics plane (8 pixels, the leftmost in bit 7) spread over the 8 pixel bytes
// of a page, so that a whole plane byte is drawn with a few 64-bit operations: lane k (the k-th
// byte in memory) is 1 where bit 7 - k is set, else 0. Multiplying by 0xFF gives a byte mask,
// by a colour the colour in every set lane.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vesk::portable::plane_lanes {

inline constexpr std::array<std::uint64_t, 256> table = [] {
    std::array<std::uint64_t, 256> t{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned lane = std::endian::native == std::endian::little ? k : 7 - k;
            t[bits] |= static_cast<std::uint64_t>((bits >> (7 - k)) & 1) << (8 * lane);
        }
    return t;
}();

inline std::uint64_t spread(std::uint8_t bits) { return table[bits]; }

inline std::uint64_t load(const std::uint8_t* pixels) {
    std::uint64_t unit = 0;
    std::memcpy(&unit, pixels, 8);
    return unit;
}

inline void store(std::uint8_t* pixels, std::uint64_t unit) { std::memcpy(pixels, &unit, 8); }

}  // namespace vesk::portable::plane_lanes
