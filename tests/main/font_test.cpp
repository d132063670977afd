/*
 * Tests how Font parses a PC-98 font bitmap and answers glyph queries. Font is built from BMP
 * bytes and throws std::invalid_argument on a bad header or on short pixel data. Most tests start
 * from a good file made by FontBuilder and patch single header fields to provoke each refusal.
 * font_file_extent reports how much of a file the font needs, and the tests check that this prefix
 * gets the same verdict and the same glyphs as the whole file. The remaining tests cover bottom-up
 * rows with clear bits as ink, the Shift JIS to JIS cell mapping, blank answers for invalid codes,
 * and fonts generated from synthetic shapes or Unifont hex.
 */
#include "main/dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
using vp::dialog::Font;

namespace {

// Returns the message of the std::invalid_argument that Font throws for these bytes, or
// "(accepted)" when construction succeeds; any other exception type propagates and fails the test.
std::string refusal(const vp::Bytes& bmp) {
    try {
        Font font(bmp);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

// Writes v as four little-endian bytes starting at offset at, the byte order of BMP header fields;
// at + 4 must not exceed b.size().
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
    // Each case breaks one field of the good header: offset 0 holds the signature, 14 the info
    // header size (12 is the size of the older core header), 18 the width, 22 the height (negative
    // means top-down), 26 the planes, 28 the bits per pixel and 30 the compression.
    const Case cases[] = {
        {"magic", 0, 'B' | ('N' << 8), 2},   {"core header", 14, 12, 4},   {"width", 18, 2047, 4},
        {"top-down", 22, static_cast<std::uint32_t>(-2048), 4},          {"height", 22, 4096, 4},
        {"planes", 26, 2, 2},                {"bits", 28, 4, 2},           {"rle", 30, 1, 4},
    };
    for (const Case& c : cases) {
        vp::Bytes bmp = good;
        // Writes the case's value little-endian over only width bytes, so a two-byte field leaves
        // its neighbours untouched.
        for (int i = 0; i < c.width; ++i) bmp[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        EXPECT_EQ(refusal(bmp), "PC-98 font requires a 2048x2048 uncompressed monochrome BMP") << c.what;
    }
    // 61 bytes is one short of the 62 that hold the file header, the info header and the two-entry
    // colour table, so the file is refused as malformed rather than as truncated.
    EXPECT_EQ(refusal(vp::Bytes(good.begin(), good.begin() + 61)),
              "PC-98 font requires a 2048x2048 uncompressed monochrome BMP");
}

TEST(Font, NeedsHalfAMegabyteOfPixelsAfterTheOffset) {
    const vp::Bytes good = vt::FontBuilder().build();
    vp::Bytes short_pixels = good;
    // Pixel data needs 2048 rows of 256 bytes after the offset, and one byte fewer is refused.
    short_pixels.pop_back();
    EXPECT_EQ(refusal(short_pixels), "truncated PC-98 font bitmap");

    vp::Bytes past_end = good;
    // An offset one past the end of the file leaves no room for any pixels.
    put32(past_end, 10, static_cast<std::uint32_t>(good.size() + 1));
    EXPECT_EQ(refusal(past_end), "truncated PC-98 font bitmap");
    // The largest 32-bit offset is refused as truncated too, so adding the pixel size to the
    // offset must not wrap around.
    put32(past_end, 10, 0xFFFFFFFF);
    EXPECT_EQ(refusal(past_end), "truncated PC-98 font bitmap");

    // A larger offset is fine when the pixels still fit after it.
    vp::Bytes moved = good;
    // Sixteen filler bytes go between the colour table and the pixels, and offset 78 = 62 + 16
    // points just past them.
    moved.insert(moved.begin() + 62, 16, 0xAB);
    put32(moved, 10, 78);
    const Font font(moved);
    EXPECT_EQ(font.pixel_offset(), 78u);
    EXPECT_EQ(font.ank_row('A', 0), 0);
}

// A reader takes only the prefix of a font file that the font can use: the font judges that prefix
// exactly as the whole file, and reads the same glyphs from it.
TEST(Font, TheUsablePrefixIsJudgedAsTheWholeFile) {
    const vp::Bytes good = vt::synthetic_font();
    // A usable font is the 62-byte header and colour table followed by font_pixel_bytes of pixels,
    // and the synthetic font is exactly that long.
    const std::uint64_t pixels_end = 62 + vp::dialog::font_pixel_bytes;
    ASSERT_EQ(good.size(), pixels_end);
    vp::Bytes junk_after = good;
    junk_after.insert(junk_after.end(), 1000, 0x5A);
    vp::Bytes moved = good;
    moved.insert(moved.begin() + 62, 16, 0xAB);
    put32(moved, 10, 78);
    vp::Bytes short_pixels = good;
    short_pixels.pop_back();
    vp::Bytes past_end = junk_after;
    put32(past_end, 10, 0xFFFFFFFF);
    vp::Bytes not_bmp = good;
    not_bmp[0] = 'X';
    struct Case {
        const char* what;
        // Holds a reference, so each file declared above must outlive the loop.
        const vp::Bytes& file;
        std::uint64_t extent;
    };
    const vp::Bytes tiny = {'n', 'o', 't'};
    const vp::Bytes empty;
    // extent is the expected result of font_file_extent. For a usable font it is the offset plus
    // the pixel bytes. Otherwise it is the 62-byte header, or the whole file when the file is
    // shorter than that, as with tiny (3) and empty (0).
    const Case cases[] = {
        {"a font", good, pixels_end},
        {"bytes after the pixels", junk_after, pixels_end},
        {"pixels further on", moved, pixels_end + 16},
        {"one pixel byte short", short_pixels, 62},
        {"pixels past the end", past_end, 62},
        {"not a BMP", not_bmp, 62},
        {"shorter than a header", tiny, 3},
        {"empty", empty, 0},
    };
    for (const Case& c : cases) {
        // font_file_extent sees only the first 62 bytes (fewer if the file is shorter) and the
        // total size, as a reader would before loading the rest.
        const vp::Bytes head(c.file.begin(), c.file.begin() + std::min<std::size_t>(c.file.size(), 62));
        const std::uint64_t extent = vp::dialog::font_file_extent(head, c.file.size());
        EXPECT_EQ(extent, c.extent) << c.what;
        const vp::Bytes prefix(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(extent));
        // The prefix must get the same verdict as the whole file: accepted for a usable font, and
        // the same message otherwise.
        EXPECT_EQ(refusal(prefix), refusal(c.file)) << c.what;
        // Glyphs are compared only for accepted files that have data; an empty file builds an
        // empty font whose rows are all zero.
        if (c.file.empty() || refusal(c.file) != "(accepted)") continue;
        const Font whole(c.file), part(prefix);
        // Guards against the comparison passing only because both fonts are blank.
        EXPECT_NE(whole.ank_row('A', 4), 0) << c.what;
        // Three kanji codes with different lead bytes are compared row by row.
        for (std::uint16_t code : {0x8140, 0x889F, 0x9F40})
            for (std::uint32_t row = 0; row < 16; ++row) EXPECT_EQ(part.row(code, row), whole.row(code, row)) << c.what;
        for (std::uint32_t row = 0; row < 16; ++row)
            EXPECT_EQ(part.ank_row('A', row), whole.ank_row('A', row)) << c.what;
    }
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
    // Stored bits are inverted on read, so a clear bit is ink: 0x0F becomes 0xF0 and 0xFE becomes
    // 0x01. Row 1 reads 0, so the builder leaves unwritten pixels set.
    EXPECT_EQ(font.ank_row('A', 0), 0xF0);
    EXPECT_EQ(font.ank_row('A', 15), 0x01);
    EXPECT_EQ(font.ank_row('A', 1), 0x00);
    // The left byte 0x7F and the right byte 0x00 invert to 0x80 and 0xFF, joined with the left
    // byte high to give 0x80FF.
    EXPECT_EQ(font.row(0x8140, 3), 0x80FF);
    // pixel counts x from the left, so x 0 is bit 15 of the row (set), x 1 is bit 14 (clear) and x
    // 15 is bit 0 (set).
    EXPECT_TRUE(font.pixel(0x8140, 0, 3));
    EXPECT_FALSE(font.pixel(0x8140, 1, 3));
    EXPECT_TRUE(font.pixel(0x8140, 15, 3));
    // ank_pixel does the same on 8 bits: x 0 is bit 7 of 0xF0, x 4 is bit 3 of 0xF0, and x 7 is
    // bit 0 of 0x01.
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
    // In Shift JIS each lead byte covers two JIS rows. Trails 0x40 to 0x9E give the first row and
    // skip 0x7F, so trail 0x80 maps to 0x60. Trails 0x9F to 0xFC give the next row. Lead 0xE0
    // resumes after 0x9F at row 0x5F.
    const Case cases[] = {{0x8140, 0x21, 0x21}, {0x817E, 0x21, 0x5F}, {0x8180, 0x21, 0x60}, {0x819E, 0x21, 0x7E},
                          {0x819F, 0x22, 0x21}, {0x81FC, 0x22, 0x7E}, {0x9FFC, 0x5E, 0x7E}, {0xE040, 0x5F, 0x21},
                          {0xEFFC, 0x7E, 0x7E}, {0x889F, 0x30, 0x21}};
    vt::FontBuilder builder;
    // Each cell gets its own generated shape, so a wrong mapping would read another cell's glyph.
    for (const Case& c : cases) builder.kanji(c.j1, c.j2, vt::generated_kanji(c.j1, c.j2));
    const Font font(builder.build());
    for (const Case& c : cases) {
        const auto rows = vt::generated_kanji(c.j1, c.j2);
        for (std::uint32_t r = 0; r < 16; ++r) {
            EXPECT_EQ(font.row(c.sjis, r), rows[r]) << std::hex << c.sjis << " row " << r;
            // jis_row must agree with row for the same cell.
            EXPECT_EQ(font.jis_row(c.j1, c.j2, r), rows[r]);
        }
    }
}

TEST(Font, InvalidCodesAndCoordinatesAnswerBlank) {
    const Font font(vt::synthetic_font());
    ASSERT_NE(font.row(0x8140, 1), 0);
    // Leads 0x80, 0xA0, 0xDF and 0xF0 upward lie outside both lead ranges. Trails 0x3F, 0x7F and
    // 0xFD are invalid. Codes with a zero high byte are single-byte. All of these read blank.
    for (std::uint16_t code : {0x8040, 0xA040, 0xDF40, 0xF040, 0xFF40, 0x813F, 0x817F, 0x81FD, 0x0041, 0x00FF})
        for (std::uint32_t r = 0; r < 16; ++r) EXPECT_EQ(font.row(code, r), 0) << std::hex << code;
    // Row 16, kanji x 16 and ANK x 8 lie past the glyph and read blank.
    EXPECT_EQ(font.row(0x8140, 16), 0);
    EXPECT_FALSE(font.pixel(0x8140, 16, 1));
    EXPECT_FALSE(font.pixel(0x8140, 1, 16));
    EXPECT_EQ(font.ank_row('A', 16), 0);
    EXPECT_FALSE(font.ank_pixel('A', 8, 1));
    // Both JIS bytes must lie between 0x21 and 0x7E.
    EXPECT_EQ(font.jis_row(0x20, 0x21, 1), 0);
    EXPECT_EQ(font.jis_row(0x7F, 0x21, 1), 0);
    EXPECT_EQ(font.jis_row(0x21, 0x7F, 1), 0);

    // An empty byte vector builds an empty font instead of throwing, and every query on that font
    // reads blank.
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
    // Each of the 256 ANK codes reads back the shape generated for it.
    for (unsigned c = 0; c < 256; ++c)
        for (std::uint32_t r = 0; r < 16; ++r)
            ASSERT_EQ(font.ank_row(static_cast<std::uint8_t>(c), r), vt::generated_ank(static_cast<std::uint8_t>(c))[r]);
    for (std::uint32_t r = 0; r < 16; ++r) EXPECT_EQ(font.ank_row(' ', r), 0);
    // Collects the 16 rows of one JIS cell so that neighbouring cells can be compared whole.
    const auto glyph = [&](std::uint8_t j1, std::uint8_t j2) {
        std::array<std::uint16_t, 16> rows{};
        for (std::uint32_t r = 0; r < 16; ++r) rows[r] = font.jis_row(j1, j2, r);
        return rows;
    };
    // Neighbouring cells in a row and in a column must differ, so a lookup that is off by one cell
    // would be caught.
    EXPECT_NE(glyph(0x30, 0x21), glyph(0x30, 0x22));
    EXPECT_NE(glyph(0x30, 0x21), glyph(0x31, 0x21));
    // The last JIS cell also reads its generated shape.
    EXPECT_EQ(font.jis_row(0x7E, 0x7E, 3), vt::generated_kanji(0x7E, 0x7E)[3]);
}

// The readable font of the synthetic game: a few Unifont glyphs land on the PC-98 codes of their
// characters, half-width glyphs centred in kanji cells; the rest keeps the generated shapes.
TEST(Font, UnifontGlyphsLandOnTheirPc98Codes) {
    const std::string a = "00000000182424424242427E42424242";
    const std::string yen = "00000000412214087F087F0808080000";
    const std::string katakana_a = "00007F01090A0A080808081010202000";  // U+FF71
    const std::string times = "00000000000042241818244200000000";   // U+00D7, half-width in Unifont
    const std::string hiragana_a = "00000400020002C01F000480048007E00D101508220826082A10106000000000";
    const std::string circled_one = "000007E0181020084188438841884188418841884188418820081810" "07E00000";
    // A Unifont hex line is a code point, a colon, and either 32 hex digits for an 8-wide glyph or
    // 64 for a 16-wide one. The first line ends in CRLF to check that the carriage return is
    // tolerated.
    std::istringstream hex("0041:" + a + "\r\n00A5:" + yen + "\nFF71:" + katakana_a + "\n00D7:" + times +
                           "\n3042:" + hiragana_a + "\n2460:" + circled_one +
                           "\n0042:" + std::string(48, '0') + "\n");  // a glyph of another size is skipped
    const Font font(vt::unifont_font(hex));
    // Row r of a half-width glyph is two hex digits, and row r of a full-width glyph is four.
    const auto half = [](const std::string& digits, std::uint32_t r) {
        return static_cast<std::uint16_t>(std::stoul(digits.substr(2 * r, 2), nullptr, 16));
    };
    const auto full = [](const std::string& digits, std::uint32_t r) {
        return static_cast<std::uint16_t>(std::stoul(digits.substr(4 * r, 4), nullptr, 16));
    };
    for (std::uint32_t r = 0; r < 16; ++r) {
        EXPECT_EQ(font.ank_row('A', r), half(a, r)) << r;
        EXPECT_EQ(font.ank_row(0x5C, r), half(yen, r)) << r;        // JIS X 0201: the yen sign
        EXPECT_EQ(font.ank_row(0xB1, r), half(katakana_a, r)) << r;  // half-width katakana A
        EXPECT_EQ(font.row(0x817E, r), half(times, r) << 4) << r;   // full-width times sign, centred
        EXPECT_EQ(font.row(0x82A0, r), full(hiragana_a, r)) << r;
        EXPECT_EQ(font.row(0x8740, r), full(circled_one, r)) << r;  // NEC row 13
        EXPECT_EQ(font.ank_row('B', r), vt::generated_ank('B')[r]) << r;           // no glyph
        EXPECT_EQ(font.ank_row(0x80, r), vt::generated_ank(0x80)[r]) << r;         // no character
        EXPECT_EQ(font.jis_row(0x29, 0x21, r), vt::generated_kanji(0x29, 0x21)[r]);  // empty JIS row 9
    }

    // The digits on the second line end in non-hex characters, and the error names that line by
    // its number.
    std::istringstream bad("0041:" + a + "\n0042:0000000018242442427E4242424200XY\n");
    vt::expect_throw_message<std::runtime_error>([&] { vt::unifont_font(bad); }, "malformed Unifont hex line 2");
}

TEST(Font, SyntheticGaijiShowDigitsLettersAndLabels) {
    // The large digits and letters are all different and inked; the blank is empty.
    std::vector<std::array<std::uint16_t, 16>> large;
    // Codes 0xA0 to 0xC3, 36 in all, must each be inked and must each differ from every earlier
    // one.
    for (unsigned n = 0xA0; n <= 0xC3; ++n) {
        const auto rows = vt::generated_gaiji(static_cast<std::uint8_t>(n));
        EXPECT_NE(rows, (std::array<std::uint16_t, 16>{})) << std::hex << n;
        for (const auto& other : large) EXPECT_NE(rows, other) << std::hex << n;
        large.push_back(rows);
    }
    // Code 0x02 is the blank gaiji.
    EXPECT_EQ(vt::generated_gaiji(0x02), (std::array<std::uint16_t, 16>{}));
    // "STAGE" as the stage title writes it: S is the letter 18 places after A, in large type.
    const auto s = vt::small_letter('S');
    // 0xBC = 0xA0 + 10 + 18: the ten digits come first, then the letters.
    const auto gaiji_s = vt::generated_gaiji(0xBC);
    // Pixel k of small-letter row r (bit 4 - k of a 5-bit row) is checked at bit 12 - 2k of gaiji
    // row 1 + 2r, so the large letter spaces its pixels two apart.
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(((gaiji_s[1 + 2 * r] >> (12 - 2 * k)) & 1) != 0, ((s[r] >> (4 - k)) & 1) != 0);
    // The score label reads "SC" "OR" "E ": two small letters a gaiji on an 8-pixel pitch.
    const auto sc = vt::generated_gaiji(0xD7);
    for (int r = 0; r < 7; ++r) {
        // S sits in bits 14 to 10 of the odd rows and C in bits 6 to 2 of the even rows, eight
        // bits apart.
        EXPECT_EQ((sc[1 + 2 * r] >> 10) & 0x1F, vt::small_letter('S')[r]);
        EXPECT_EQ((sc[2 + 2 * r] >> 2) & 0x1F, vt::small_letter('C')[r]);
    }
}
