#pragma once
// Writers of the two sprite sheet formats (CD2/CDG bit-plane sheets and BFNT packed sheets), and
// of the raw planar tiny patterns some BFNT cels carry, for tests and tools.

#include "app/main.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::test {

using vesk::portable::Bytes;

// --- CD2/CDG ---

// The 16-byte header as written, whatever the values.
Bytes cdg_header(std::uint16_t plane_bytes, std::uint16_t width, std::uint16_t height, std::uint16_t row_words,
                 std::uint8_t count, std::uint8_t layout);

// The value of a transparent pixel in an alpha/colour image.
inline constexpr std::uint8_t kCdgTransparent = 0xFF;

// A CD2/CDG file of the given layout. Each image is width x height values, rows from the top:
// layout 0 a colour index 0..15 per pixel; layout 1 an index or kCdgTransparent; layout 2 zero
// for transparent, anything else drawn. The width must fill whole 4-byte words of row bytes.
Bytes write_cdg(std::uint32_t width, std::uint32_t height, std::uint32_t layout,
                const std::vector<std::vector<std::uint8_t>>& images);

// --- BFNT ---

struct BfntSpec {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    std::uint16_t first_cel = 0;
    std::vector<std::vector<std::uint8_t>> cels;            // width x height indices each, rows from the top
    std::optional<std::array<std::uint8_t, 48>> palette;  // red, green, blue per entry, as a sheet keeps it
    Bytes extension;
    Bytes trailing;  // bytes after the pixels
};

// A BFNT file: type 0x03, or 0x83 with a palette (written in the file's own entry order).
Bytes write_bfnt(const BfntSpec& layout);

// --- Raw tiny patterns ---

struct TinyRecord {
    std::uint8_t colour_byte = 0;
    std::array<std::uint16_t, 16> rows{};  // the most significant bit is column 0
};

// The five-plane planar form of a width x height cel holding the records from its first byte,
// followed by `end` when there is room. Bits that the records leave free are chosen so that
// some cel has this form (a drawn pixel gets colour 1) where possible.
Bytes tiny_planar(std::uint32_t width, std::uint32_t height, const std::vector<TinyRecord>& records,
                  std::optional<std::uint8_t> end);

// The cel (width x height indices, rows from the top) whose planar form is `planar`: the mask
// plane must hold exactly the pixels whose four colour bits are not all zero, else
// std::invalid_argument.
std::vector<std::uint8_t> cel_from_planar(std::uint32_t width, std::uint32_t height, const Bytes& planar);

}  // namespace vesk::test
