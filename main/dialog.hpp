#pragma once
// The PC-98 font, cut from a 2048x2048 one-bit BMP that the user supplies, and (later in this
// file) the dialogue scripts that print with it.

#include <cstdint>

#include "app/main.hpp"

namespace vesk::portable::dialog {

// ---------------------------------------------------------------------------------------------
// Font
//
// Layout of the bitmap (rows counted from the top): single-byte glyph c is 8x16 at columns 8c..8c+7
// of rows 0..15; the kanji of JIS code (j1, j2) is 16x16 at columns 16(j1 - 0x20).. and rows 16 j2..
// A bit 0 is ink whatever the colour table says. Queries never fail: anything outside the font
// answers blank, and so does an empty font (no bitmap supplied).
// ---------------------------------------------------------------------------------------------

inline constexpr int font_bitmap_side = 2048;
inline constexpr std::uint32_t font_bitmap_stride = 256;
inline constexpr std::uint32_t font_pixel_bytes = 0x80000;
// The leading bytes of the file by which the font accepts or refuses it (file and info headers
// and a two-colour table).
inline constexpr std::uint32_t font_header_bytes = 62;

// How much of a font file of `file_size` bytes, whose first bytes are `head` (at most
// `font_header_bytes` of them), the font can use: up to the end of the pixel rows when it accepts
// the header and the file holds those rows; otherwise `head` alone, since the font refuses the
// file by it with the same message as by the whole file. A reader takes only this prefix.
std::uint64_t font_file_extent(const Bytes& head, std::uint64_t file_size);

class Font {
public:
    Font() = default;
    // Copies the whole file. Empty bytes give an empty font; anything else must be a
    // 2048x2048 uncompressed one-bit BMP (std::invalid_argument otherwise).
    explicit Font(const Bytes& bmp);

    bool empty() const { return bytes_.empty(); }
    const Bytes& bytes() const { return bytes_; }
    std::uint32_t pixel_offset() const { return pixel_offset_; }

    // Row of a Shift-JIS character: 16 pixels, most significant bit leftmost, 1 = ink.
    std::uint16_t row(std::uint16_t sjis, std::uint32_t glyph_row) const;
    bool pixel(std::uint16_t sjis, std::uint32_t column, std::uint32_t glyph_row) const;
    // Row of a single-byte (ANK) character: 8 pixels, most significant bit leftmost.
    std::uint8_t ank_row(std::uint8_t code, std::uint32_t glyph_row) const;
    bool ank_pixel(std::uint8_t code, std::uint32_t column, std::uint32_t glyph_row) const;
    // Row of the kanji of JIS code (j1, j2), both 0x21..0x7E; blank outside that range.
    std::uint16_t jis_row(std::uint8_t j1, std::uint8_t j2, std::uint32_t glyph_row) const;

private:
    // The byte of bitmap row r (from the top) that holds columns 8 * byte_column.. .
    std::uint8_t ink_byte(std::uint32_t r, std::uint32_t byte_column) const;

    Bytes bytes_;
    std::uint32_t pixel_offset_ = 0;
};

// Standard Shift-JIS to JIS X 0208 conversion; false when the code is not a valid double-byte
// Shift-JIS character of the font's range (lead 0x81..0x9F or 0xE0..0xEF, trail 0x40..0xFC but 0x7F).
bool sjis_to_jis(std::uint16_t sjis, std::uint8_t& j1, std::uint8_t& j2);

}  // namespace vesk::portable::dialog
