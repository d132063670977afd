/*
 * Writes a zero-filled byte image of kMainProgramSize. A few header words go in with put16, and
 * then a glyph table starting at kPointGlyphOffset. Each of the twelve glyphs takes 128 bytes:
 * eight 16-byte copies, and each copy holds eight rows of one 16-bit little-endian word.
 */
#include "support/main_program_writer.hpp"

namespace vesk::test {

namespace {

// Little-endian: the low byte goes at offset and the high byte at offset + 1. offset + 1 must be
// inside bytes.
void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

const PointGlyphs& sample_point_glyphs() {
    static const PointGlyphs glyphs = {{
        {0x3C, 0x66, 0x6E, 0x76, 0x66, 0x66, 0x3C, 0x00},  // 0
        {0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00},  // 1
        {0x3C, 0x66, 0x06, 0x0C, 0x30, 0x60, 0x7E, 0x00},  // 2
        {0x3C, 0x66, 0x06, 0x1C, 0x06, 0x66, 0x3C, 0x00},  // 3
        {0x0C, 0x1C, 0x3C, 0x6C, 0x7E, 0x0C, 0x0C, 0x00},  // 4
        {0x7E, 0x60, 0x7C, 0x06, 0x06, 0x66, 0x3C, 0x00},  // 5
        {0x3C, 0x60, 0x7C, 0x66, 0x66, 0x66, 0x3C, 0x00},  // 6
        {0x7E, 0x06, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00},  // 7
        {0x3C, 0x66, 0x66, 0x3C, 0x66, 0x66, 0x3C, 0x00},  // 8
        {0x3C, 0x66, 0x66, 0x3E, 0x06, 0x0C, 0x38, 0x00},  // 9
        {0x81, 0xC3, 0xA5, 0x99, 0x81, 0x81, 0x81, 0x01},  // suffix, left half
        {0xF0, 0x88, 0x88, 0xF0, 0x80, 0x80, 0x80, 0x80},  // suffix, right half
    }};
    return glyphs;
}

std::vector<std::uint8_t> main_program_bytes(const PointGlyphs& glyphs) {
    std::vector<std::uint8_t> bytes(kMainProgramSize, 0);
    put16(bytes, 0, 23117);  // "MZ"
    put16(bytes, 6, 1136);   // relocation count
    put16(bytes, 8, 384);    // header paragraphs
    // This word is written exactly as given.
    put16(bytes, 6145, 8500);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        // Glyph g starts 128 bytes after glyph g - 1. All twelve glyphs together take 1536 bytes,
        // which ends well before kMainProgramSize.
        const std::size_t base = kPointGlyphOffset + 128 * g;
        for (std::size_t row = 0; row < 8; ++row) {
            const std::uint16_t b = glyphs[g][row];
            // Copy 0 is the row byte, unshifted, in the low half of the word.
            put16(bytes, base + 2 * row, b);
            for (unsigned s = 1; s < 8; ++s) {
                // Copy s sits 16·s bytes into the glyph and is the 16-bit word rotated right by s.
                // For example, row 0x03 with s = 1 gives (0x03 >> 1) | (0x03 << 15 & 0xFFFF) =
                // 0x0001 | 0x8000 = 0x8001.
                put16(bytes, base + 16 * s + 2 * row,
                      static_cast<std::uint16_t>(((b << (16 - s)) | (b >> s)) & 0xFFFF));
            }
        }
    }
    return bytes;
}

}  // namespace vesk::test
