#include "support/font_builder.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::test {

namespace {

constexpr std::size_t header_bytes = 62;
constexpr std::size_t stride = 256;
constexpr std::size_t pixel_bytes = stride * 2048;

void put32(FontBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put16(FontBytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

FontBuilder::FontBuilder() : bmp_(header_bytes + pixel_bytes, 0xFF) {
    std::fill(bmp_.begin(), bmp_.begin() + header_bytes, 0);
    bmp_[0] = 'B';
    bmp_[1] = 'M';
    put32(bmp_, 2, static_cast<std::uint32_t>(bmp_.size()));
    put32(bmp_, 10, header_bytes);
    put32(bmp_, 14, 40);
    put32(bmp_, 18, 2048);
    put32(bmp_, 22, 2048);
    put16(bmp_, 26, 1);
    put16(bmp_, 28, 1);
    put32(bmp_, 30, 0);
    put32(bmp_, 34, pixel_bytes);
    put32(bmp_, 38, 2835);
    put32(bmp_, 42, 2835);
    put32(bmp_, 46, 2);
    put32(bmp_, 50, 2);
    // Colour 0 black, colour 1 white: a clear bit is ink.
    put32(bmp_, 54, 0x00000000);
    put32(bmp_, 58, 0x00FFFFFF);
}

// Glyph cells start on byte boundaries, so whole bytes are written (a set bit of ink is a clear
// bit in the bitmap).
FontBuilder& FontBuilder::ank(std::uint8_t code, const std::array<std::uint8_t, 16>& rows) {
    for (std::uint32_t r = 0; r < 16; ++r)
        bmp_[header_bytes + (2047 - r) * stride + code] = static_cast<std::uint8_t>(~rows[r]);
    return *this;
}

FontBuilder& FontBuilder::kanji(std::uint8_t j1, std::uint8_t j2, const std::array<std::uint16_t, 16>& rows) {
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) throw std::invalid_argument("kanji outside JIS rows");
    for (std::uint32_t r = 0; r < 16; ++r) {
        const std::size_t at = header_bytes + (2047 - (16u * j2 + r)) * stride + 2u * (j1 - 0x20u);
        bmp_[at] = static_cast<std::uint8_t>(~(rows[r] >> 8));
        bmp_[at + 1] = static_cast<std::uint8_t>(~rows[r]);
    }
    return *this;
}

FontBuilder& FontBuilder::sjis(std::uint16_t code, const std::array<std::uint16_t, 16>& rows) {
    const unsigned s1 = code >> 8;
    const unsigned s2 = code & 0xFF;
    unsigned j1 = s1 <= 0x9F ? 2 * (s1 - 0x70) - 1 : 2 * (s1 - 0xB0) - 1;
    if (s2 >= 0x9F) ++j1;
    const unsigned j2 = s2 < 0x7F ? s2 - 0x1F : (s2 <= 0x9E ? s2 - 0x20 : s2 - 0x7E);
    return kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2), rows);
}

std::array<std::uint8_t, 16> generated_ank(std::uint8_t code) {
    std::array<std::uint8_t, 16> rows{};
    if (code == 0x20) return rows;
    rows[1] = rows[14] = 0x7E;
    for (int r = 2; r <= 13; ++r) rows[r] = 0x42;
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1) rows[3 + i] |= 0x18;
    return rows;
}

std::array<std::uint16_t, 16> generated_kanji(std::uint8_t j1, std::uint8_t j2) {
    std::array<std::uint16_t, 16> rows{};
    rows[1] = rows[14] = 0x7FFE;
    for (int r = 2; r <= 13; ++r) rows[r] = 0x4002;
    for (int i = 0; i < 7; ++i) {
        if ((j1 >> i) & 1) rows[3 + i] |= 0x1E00;
        if ((j2 >> i) & 1) rows[3 + i] |= 0x0078;
    }
    return rows;
}

FontBuilder& FontBuilder::fill_generated() {
    for (unsigned c = 0; c < 256; ++c) ank(static_cast<std::uint8_t>(c), generated_ank(static_cast<std::uint8_t>(c)));
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1)
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2)
            kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2),
                  generated_kanji(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2)));
    return *this;
}

FontBytes FontBuilder::build() const { return bmp_; }

FontBytes synthetic_font() {
    // Built once: the generated font is the same for every caller.
    static const FontBytes font = FontBuilder().fill_generated().build();
    return font;
}

GaijiBuilder::GaijiBuilder(std::uint16_t extension_size)
    : bank_(32 + extension_size + 256 * 32, 0), extension_(extension_size) {
    bank_[0] = 'B';
    bank_[1] = 'F';
    bank_[2] = 'N';
    bank_[3] = 'T';
    bank_[4] = 0x1A;
    bank_[5] = 0x03;
    put16(bank_, 8, 8);     // cel width
    put16(bank_, 10, 8);    // cel height: 8x8 four-bit cels are 32 bytes, one glyph each
    put16(bank_, 12, 0);    // first cel
    put16(bank_, 14, 255);  // last cel
    put16(bank_, 28, extension_size);
}

GaijiBuilder& GaijiBuilder::glyph(std::uint8_t number, const std::array<std::uint16_t, 16>& rows) {
    const std::size_t at = 32 + extension_ + 32 * static_cast<std::size_t>(number);
    for (std::size_t r = 0; r < 16; ++r) {
        bank_[at + 2 * r] = static_cast<std::uint8_t>(rows[r] >> 8);
        bank_[at + 2 * r + 1] = static_cast<std::uint8_t>(rows[r]);
    }
    return *this;
}

std::array<std::uint16_t, 16> generated_gaiji(std::uint8_t number) {
    std::array<std::uint16_t, 16> rows{};
    if (number == 0x02) return rows;
    rows[0] = rows[15] = 0xFFFF;
    for (int r = 1; r <= 14; ++r) rows[r] = 0x8001;
    for (int i = 0; i < 8; ++i)
        if ((number >> i) & 1) rows[3 + i] |= 0x03C0;
    return rows;
}

GaijiBuilder& GaijiBuilder::fill_generated() {
    for (unsigned n = 0; n < 256; ++n) glyph(static_cast<std::uint8_t>(n), generated_gaiji(static_cast<std::uint8_t>(n)));
    return *this;
}

FontBytes GaijiBuilder::build() const { return bank_; }

FontBytes synthetic_gaiji() { return GaijiBuilder().fill_generated().build(); }

}  // namespace vesk::test
