#pragma once
// Synthetic PC-98 font bitmaps and gaiji banks for tests: a 2048x2048 one-bit BMP laid out like
// the machine's font, filled with simple generated glyph shapes of our own, and a raw gaiji bank.
// For people who look at the synthetic game, a readable font takes its glyphs from GNU Unifont.

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vesk::test {

using FontBytes = std::vector<std::uint8_t>;

class FontBuilder {
public:
    // An empty bitmap (every pixel background) with the standard 62-byte header.
    FontBuilder();

    // Single-byte glyph c: 16 rows of 8 pixels, most significant bit leftmost, 1 = ink.
    FontBuilder& ank(std::uint8_t code, const std::array<std::uint8_t, 16>& rows);
    // Kanji of JIS code (j1, j2), both 0x21..0x7E: 16 rows of 16 pixels.
    FontBuilder& kanji(std::uint8_t j1, std::uint8_t j2, const std::array<std::uint16_t, 16>& rows);
    // The same for a Shift-JIS code (converted the standard way).
    FontBuilder& sjis(std::uint16_t code, const std::array<std::uint16_t, 16>& rows);

    // Fills every single-byte glyph but the space and every kanji with the generated shapes below.
    FontBuilder& fill_generated();

    FontBytes build() const;

private:
    FontBytes bmp_;
};

// Generated shapes: distinct for every code, so that tests can tell glyphs apart.
// ANK: a 6x12 box with the code's bits as bars inside; the space is blank.
std::array<std::uint8_t, 16> generated_ank(std::uint8_t code);
// Kanji: a 14x14 box with the bits of j1 and j2 as two columns of bars.
std::array<std::uint16_t, 16> generated_kanji(std::uint8_t j1, std::uint8_t j2);

// A whole font with every generated glyph. Tests use it: it does not depend on installed packages.
FontBytes synthetic_font();

// The generated font with the glyphs of a GNU Unifont hex file ("XXXX:" and 32 or 64 hex digits a
// line) drawn over it: single-byte codes 0x20..0x7E and 0xA1..0xDF as JIS X 0201 (yen sign,
// overline, half-width katakana), kanji cells as Shift-JIS code page 932 (JIS X 0208 and the NEC
// symbols of row 13), both converted to Unicode by iconv. A half-width glyph in a kanji cell is
// centred. Codes without a character or without a glyph keep their generated shapes.
// std::runtime_error "malformed Unifont hex line N" for a line that is not glyph data.
FontBytes unifont_font(std::istream& hex);

// The font that "vesk-synthetic --font" writes: unifont_font of the hex file of the Debian package
// "unifont" (its Japanese variant first), `source` naming the file; without one, the generated
// font and an empty `source`.
struct ReadableFont {
    FontBytes bytes;
    std::string source;
};
ReadableFont readable_font();

// A 5x7 pixel letter of our own for the synthetic game's labels: rows top first, bit 4 the
// leftmost column. Digits, capital letters, the space and ! ? . - + * & < > :; other characters
// are blank.
std::array<std::uint8_t, 7> small_letter(char c);

// A raw gaiji bank: 32-byte header (extension size at offset 28), the extension, then 256 glyphs
// of 32 bytes (16 rows of left and right byte). The header is also a valid 8x8 BFNT sheet header,
// so the same bytes serve as the game's gaiji sheet file.
class GaijiBuilder {
public:
    explicit GaijiBuilder(std::uint16_t extension_size = 0);
    GaijiBuilder& glyph(std::uint8_t number, const std::array<std::uint16_t, 16>& rows);
    GaijiBuilder& fill_generated();
    FontBytes build() const;

private:
    FontBytes bank_;
    std::uint16_t extension_;
};

// Generated gaiji n, as the synthetic game's gaiji file holds them: the digits 0xA0..0xA9 and
// letters 0xAA..0xC3 in large type, the HUD, popup and name-entry labels two small letters a gaiji,
// bar cells, icons and a few signs; every other number a frame with its bits inside; gaiji 2, the
// blank, stays empty.
std::array<std::uint16_t, 16> generated_gaiji(std::uint8_t number);
FontBytes synthetic_gaiji();

}  // namespace vesk::test
