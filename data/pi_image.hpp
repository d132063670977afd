#pragma once
// PI pictures: 16 colours, an embedded palette and a bit stream of two-pixel units copied from
// nearby positions.

#include "app/main.hpp"

#include <array>
#include <cstdint>

namespace vesk::portable {

struct PiImage {
    std::uint32_t width = 0;   // even, at least 4
    std::uint32_t height = 0;  // at least 1
    // 16 entries of red, green, blue; the 4-bit PC-98 level is in the high nibble of each byte.
    std::array<std::uint8_t, 48> palette{};
    // width/2 bytes per row from the top; left pixel in the high nibble.
    Bytes pixels;

    bool operator==(const PiImage&) const = default;
};

// The decoder's state for one picture: a bit reader over the file and the colour table.
class PiReader {
public:
    PiReader(const Bytes& source, std::uint64_t position);

    // Decodes the pixel stream at the reader's position into width/2 x height packed units.
    Bytes unpack(std::uint32_t width, std::uint32_t height);

private:
    void refill();
    unsigned read_bit();
    unsigned read_bits(unsigned count);
    std::uint8_t read_colour(std::uint8_t previous);
    unsigned read_position();
    std::uint32_t read_length();

    std::uint64_t position_;
    const Bytes& source_;
    // Unread bits at the top of a 64-bit window; bytes enter it ahead of need, but running out of
    // bytes is reported only when a bit is actually needed.
    std::uint64_t window_ = 0;
    std::int32_t bits_left_ = 0;
    // For each previous colour, its ordered list of the 16 colours, one per nibble, front lowest.
    std::array<std::uint64_t, 16> colours_{};
};

// Checks the header and decodes the whole picture; every failure is a std::runtime_error.
PiImage decode_pi(const Bytes& file);

}  // namespace vesk::portable
