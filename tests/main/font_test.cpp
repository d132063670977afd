#include "main/dialog.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "support/font_builder.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
using vp::dialog::Font;

namespace {

std::string refusal(const vp::Bytes& bmp) {
    try {
        Font font(bmp);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

void put32(vp::Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(Font, RefusesEverythingButA2048SquareOneBitBmp) {
    const vp::Bytes good = vt::FontBuilder().build();
    ASSERT_EQ(refusal(good), "(accepted)");
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;  // bytes written
    };
    const Case cases[] = {
        {"magic", 0, 'B' | ('N' << 8), 2},   {"core header", 14, 12, 4},   {"width", 18, 2047, 4},
        {"top-down", 22, static_cast<std::uint32_t>(-2048), 4},          {"height", 22, 4096, 4},
        {"planes", 26, 2, 2},                {"bits", 28, 4, 2},           {"rle", 30, 1, 4},
    };
    for (const Case& c : cases) {
        vp::Bytes bmp = good;
        for (int i = 0; i < c.width; ++i) bmp[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        EXPECT_EQ(refusal(bmp), "PC-98 font requires a 2048x2048 uncompressed monochrome BMP") << c.what;
    }
    EXPECT_EQ(refusal(vp::Bytes(good.begin(), good.begin() + 61)),
              "PC-98 font requires a 2048x2048 uncompressed monochrome BMP");
}

TEST(Font, NeedsHalfAMegabyteOfPixelsAfterTheOffset) {
    const vp::Bytes good = vt::FontBuilder().build();
    vp::Bytes short_pixels = good;
    short_pixels.pop_back();
    EXPECT_EQ(refusal(short_pixels), "truncated PC-98 font bitmap");

    vp::Bytes past_end = good;
    put32(past_end, 10, static_cast<std::uint32_t>(good.size() + 1));
    EXPECT_EQ(refusal(past_end), "truncated PC-98 font bitmap");
    put32(past_end, 10, 0xFFFFFFFF);
    EXPECT_EQ(refusal(past_end), "truncated PC-98 font bitmap");

    // A larger offset is fine when the pixels still fit after it.
    vp::Bytes moved = good;
    moved.insert(moved.begin() + 62, 16, 0xAB);
    put32(moved, 10, 78);
    const Font font(moved);
    EXPECT_EQ(font.pixel_offset(), 78u);
    EXPECT_EQ(font.ank_row('A', 0), 0);
}

TEST(Font, RowsAreStoredBottomUpAndAClearBitIsInk) {
    vp::Bytes bmp = vt::FontBuilder().build();
    // Top pixel row of the bitmap is the last stored row.
    bmp[62 + 2047 * 256 + 'A'] = 0x0F;             // ANK 'A', glyph row 0
    bmp[62 + (2047 - 15) * 256 + 'A'] = 0xFE;      // ANK 'A', glyph row 15
    bmp[62 + (2047 - 16 * 0x21 - 3) * 256 + 2] = 0x7F;  // JIS 2121, glyph row 3, left byte
    bmp[62 + (2047 - 16 * 0x21 - 3) * 256 + 3] = 0x00;  // right byte
    // The colour table does not matter: make colour 0 white.
    put32(bmp, 54, 0x00FFFFFF);
    put32(bmp, 58, 0x00000000);
    const Font font(bmp);
    EXPECT_EQ(font.ank_row('A', 0), 0xF0);
    EXPECT_EQ(font.ank_row('A', 15), 0x01);
    EXPECT_EQ(font.ank_row('A', 1), 0x00);
    EXPECT_EQ(font.row(0x8140, 3), 0x80FF);
    EXPECT_TRUE(font.pixel(0x8140, 0, 3));
    EXPECT_FALSE(font.pixel(0x8140, 1, 3));
    EXPECT_TRUE(font.pixel(0x8140, 15, 3));
    EXPECT_TRUE(font.ank_pixel('A', 0, 0));
    EXPECT_FALSE(font.ank_pixel('A', 4, 0));
    EXPECT_TRUE(font.ank_pixel('A', 7, 15));
}

TEST(Font, ShiftJisCodesFindTheirJisCells) {
    // Corner codes of both lead ranges and of the trail ranges, with their JIS cells.
    struct Case {
        std::uint16_t sjis;
        std::uint8_t j1, j2;
    };
    const Case cases[] = {{0x8140, 0x21, 0x21}, {0x817E, 0x21, 0x5F}, {0x8180, 0x21, 0x60}, {0x819E, 0x21, 0x7E},
                          {0x819F, 0x22, 0x21}, {0x81FC, 0x22, 0x7E}, {0x9FFC, 0x5E, 0x7E}, {0xE040, 0x5F, 0x21},
                          {0xEFFC, 0x7E, 0x7E}, {0x889F, 0x30, 0x21}};
    vt::FontBuilder builder;
    for (const Case& c : cases) builder.kanji(c.j1, c.j2, vt::generated_kanji(c.j1, c.j2));
    const Font font(builder.build());
    for (const Case& c : cases) {
        const auto rows = vt::generated_kanji(c.j1, c.j2);
        for (std::uint32_t r = 0; r < 16; ++r) {
            EXPECT_EQ(font.row(c.sjis, r), rows[r]) << std::hex << c.sjis << " row " << r;
            EXPECT_EQ(font.jis_row(c.j1, c.j2, r), rows[r]);
        }
    }
}

TEST(Font, InvalidCodesAndCoordinatesAnswerBlank) {
    const Font font(vt::synthetic_font());
    ASSERT_NE(font.row(0x8140, 1), 0);
    for (std::uint16_t code : {0x8040, 0xA040, 0xDF40, 0xF040, 0xFF40, 0x813F, 0x817F, 0x81FD, 0x0041, 0x00FF})
        for (std::uint32_t r = 0; r < 16; ++r) EXPECT_EQ(font.row(code, r), 0) << std::hex << code;
    EXPECT_EQ(font.row(0x8140, 16), 0);
    EXPECT_FALSE(font.pixel(0x8140, 16, 1));
    EXPECT_FALSE(font.pixel(0x8140, 1, 16));
    EXPECT_EQ(font.ank_row('A', 16), 0);
    EXPECT_FALSE(font.ank_pixel('A', 8, 1));
    EXPECT_EQ(font.jis_row(0x20, 0x21, 1), 0);
    EXPECT_EQ(font.jis_row(0x7F, 0x21, 1), 0);
    EXPECT_EQ(font.jis_row(0x21, 0x7F, 1), 0);

    const Font empty{vp::Bytes{}};
    EXPECT_TRUE(empty.empty());
    for (std::uint32_t r = 0; r < 16; ++r) {
        EXPECT_EQ(empty.row(0x8140, r), 0);
        EXPECT_EQ(empty.ank_row('A', r), 0);
        EXPECT_FALSE(empty.ank_pixel('A', 2, r));
    }
}

TEST(Font, GeneratedFontKeepsEveryGlyphApart) {
    const Font font(vt::synthetic_font());
    for (unsigned c = 0; c < 256; ++c)
        for (std::uint32_t r = 0; r < 16; ++r)
            ASSERT_EQ(font.ank_row(static_cast<std::uint8_t>(c), r), vt::generated_ank(static_cast<std::uint8_t>(c))[r]);
    for (std::uint32_t r = 0; r < 16; ++r) EXPECT_EQ(font.ank_row(' ', r), 0);
    const auto glyph = [&](std::uint8_t j1, std::uint8_t j2) {
        std::array<std::uint16_t, 16> rows{};
        for (std::uint32_t r = 0; r < 16; ++r) rows[r] = font.jis_row(j1, j2, r);
        return rows;
    };
    EXPECT_NE(glyph(0x30, 0x21), glyph(0x30, 0x22));
    EXPECT_NE(glyph(0x30, 0x21), glyph(0x31, 0x21));
    EXPECT_EQ(font.jis_row(0x7E, 0x7E, 3), vt::generated_kanji(0x7E, 0x7E)[3]);
}
