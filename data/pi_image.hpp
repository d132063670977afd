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
    // The reader then stands after the last bit used.
    Bytes unpack(std::uint32_t width, std::uint32_t height);

private:
    const Bytes& source_;
    std::uint64_t position_;  // next byte to enter the window, at most the file's size
    // Unread bits at the top of a 64-bit window; bytes enter it ahead of need, but running out of
    // bytes is reported only when a bit is actually needed. Below the unread bits the window holds
    // zeros or copies of the bits that follow.
    std::uint64_t window_ = 0;
    std::int32_t bits_left_ = 0;
    // For each previous colour, its ordered list of the 16 colours, one per nibble, front lowest.
    std::array<std::uint64_t, 16> colours_{};
};

// Checks the header and decodes the whole picture; every failure is a std::runtime_error.
PiImage decode_pi(const Bytes& file);

}  // namespace vesk::portable
