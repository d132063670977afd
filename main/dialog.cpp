/*
 * Checks a user-supplied BMP as the PC-98 font, keeps a copy and answers glyph rows from it. A
 * Shift-JIS code is first converted to JIS, and the JIS pair picks a 16x16 cell. Single-byte codes
 * pick an 8x16 cell. ink_byte reads the bottom-up rows and inverts them, so ink reads as 1. An
 * empty font answers 0 for every query.
 */
#include "main/dialog.hpp"

#include <stdexcept>

namespace vesk::portable::dialog {

// ---------------------------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------------------------

namespace {

// These are little-endian reads, as in BMP headers. header_accepted tests the size first, so the
// bytes read here exist.
std::uint32_t bmp_u32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t bmp_u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A top-down bitmap (negative height) has a different row order; it is refused with the rest.
bool header_accepted(const Bytes& bmp) {
    // Requires the BM signature, a 40-byte info header, width and height of 2048, one plane, one
    // bit per pixel and no compression. A positive height means the rows are stored bottom-up.
    return bmp.size() >= font_header_bytes && bmp[0] == 'B' && bmp[1] == 'M' && bmp_u32(bmp, 14) == 40 &&
           bmp_u32(bmp, 18) == 2048 && bmp_u32(bmp, 22) == 2048 && bmp_u16(bmp, 26) == 1 && bmp_u16(bmp, 28) == 1 &&
           bmp_u32(bmp, 30) == 0;
}

}  // namespace

std::uint64_t font_file_extent(const Bytes& head, std::uint64_t file_size) {
    // A refused header gives back only the head, so a reader loads no more than the bytes that
    // were refused.
    if (!header_accepted(head)) return head.size();
    // The end is the pixel-data offset (the field at byte 10) plus 0x80000 bytes, which is 2048
    // rows of 256 bytes.
    const std::uint64_t end = std::uint64_t{bmp_u32(head, 10)} + font_pixel_bytes;
    return end <= file_size ? end : head.size();
}

Font::Font(const Bytes& bmp) {
    if (bmp.empty()) return;
    if (!header_accepted(bmp))
        throw std::invalid_argument("PC-98 font requires a 2048x2048 uncompressed monochrome BMP");
    const std::uint32_t offset = bmp_u32(bmp, 10);
    // The size test is written as a subtraction after the offset check, so a large offset cannot
    // overflow it.
    if (offset > bmp.size() || bmp.size() - offset < font_pixel_bytes)
        throw std::invalid_argument("truncated PC-98 font bitmap");
    bytes_ = bmp;
    pixel_offset_ = offset;
}

std::uint8_t Font::ink_byte(std::uint32_t r, std::uint32_t byte_column) const {
    // Rows are stored bottom-up; a clear bit is ink.
    const std::size_t at = pixel_offset_ + static_cast<std::size_t>(2047 - r) * font_bitmap_stride + byte_column;
    return static_cast<std::uint8_t>(~bytes_[at]);
}

bool sjis_to_jis(std::uint16_t sjis, std::uint8_t& j1, std::uint8_t& j2) {
    const unsigned s1 = sjis >> 8;
    const unsigned s2 = sjis & 0xFF;
    if (!((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF))) return false;
    if (s2 < 0x40 || s2 > 0xFC || s2 == 0x7F) return false;
    // For 0x889F, s1 0x88 gives 2 * 0x18 - 1 = 0x2F, and trail 0x9F raises that to 0x30. The trail
    // then gives 0x9F - 0x7E = 0x21, so the result is JIS 0x3021.
    unsigned a = s1 <= 0x9F ? 2 * (s1 - 0x70) - 1 : 2 * (s1 - 0xB0) - 1;
    if (s2 >= 0x9F) ++a;
    unsigned b = s2 < 0x7F ? s2 - 0x1F : (s2 <= 0x9E ? s2 - 0x20 : s2 - 0x7E);
    j1 = static_cast<std::uint8_t>(a);
    j2 = static_cast<std::uint8_t>(b);
    return true;
}

std::uint16_t Font::jis_row(std::uint8_t j1, std::uint8_t j2, std::uint32_t glyph_row) const {
    if (bytes_.empty() || glyph_row > 15 || j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    // For JIS 0x3021 this reads rows 16 * 0x21 = 528 onward, byte columns 32 and 33, which are
    // pixel columns 256 to 271.
    const std::uint32_t r = 16u * j2 + glyph_row;
    const std::uint32_t column_byte = 2u * (j1 - 0x20u);
    return static_cast<std::uint16_t>((ink_byte(r, column_byte) << 8) | ink_byte(r, column_byte + 1));
}

std::uint16_t Font::row(std::uint16_t sjis, std::uint32_t glyph_row) const {
    std::uint8_t j1 = 0;
    std::uint8_t j2 = 0;
    if (!sjis_to_jis(sjis, j1, j2)) return 0;
    return jis_row(j1, j2, glyph_row);
}

bool Font::pixel(std::uint16_t sjis, std::uint32_t column, std::uint32_t glyph_row) const {
    if (column > 15) return false;
    // Column 0 is bit 15, the leftmost pixel.
    return (row(sjis, glyph_row) >> (15 - column)) & 1u;
}

std::uint8_t Font::ank_row(std::uint8_t code, std::uint32_t glyph_row) const {
    if (bytes_.empty() || glyph_row > 15) return 0;
    // Single-byte glyphs lie in rows 0 to 15 at the byte column equal to the code, so every code
    // from 0 to 255 has a cell.
    return ink_byte(glyph_row, code);
}

bool Font::ank_pixel(std::uint8_t code, std::uint32_t column, std::uint32_t glyph_row) const {
    if (column > 7) return false;
    return (ank_row(code, glyph_row) >> (7 - column)) & 1u;
}

}  // namespace vesk::portable::dialog
