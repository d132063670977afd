/*
 * Checks TextPlane, which holds 80x25 text and attribute banks of 2000 words each, a segment that
 * starts at 0xA000, and pages that keep bytes written outside those banks. put_string, put_sjis,
 * put_character and put convert characters and gaiji into cell words, using two cells for kanji
 * and gaiji. load_memory, store_byte, store_word and physical_bytes address memory by physical
 * address or by segment and offset, and the live bank words take precedence over page copies.
 * Further tests cover building from and serialising to 8000 bytes, rectangle copies, clear, and
 * value copies.
 */
#include "pc98/registration_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/font_builder.hpp"

namespace vp = vesk::portable;
using vp::registration::TextPlane;

namespace {

// Returns the message of a std::invalid_argument, or a sentinel if nothing is thrown. Exceptions
// of any other type pass through to fail the test.
template <typename F>
std::string invalid_argument_of(F&& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no std::invalid_argument)";
}

// Cells are stored row by row, 80 per row.
std::uint16_t cell(const TextPlane& plane, int x, int y) { return plane.text[y * 80 + x]; }
std::uint16_t attribute(const TextPlane& plane, int x, int y) { return plane.attributes[y * 80 + x]; }

// The standard Shift-JIS to JIS conversion, written independently of the plane's arithmetic.
std::pair<int, int> standard_jis(int s1, int s2) {
    int j1 = s1 <= 0x9F ? 2 * (s1 - 0x70) - 1 : 2 * (s1 - 0xB0) - 1;
    if (s2 >= 0x9F) ++j1;
    const int j2 = s2 < 0x7F ? s2 - 0x1F : (s2 <= 0x9E ? s2 - 0x20 : s2 - 0x7E);
    return {j1, j2};
}

}  // namespace

// Text words fill bytes 0 to 3999 and attribute words fill bytes 4000 to 7999, low byte first.
// bytes() returns the same 8000 bytes. Any other size is refused.
TEST(TextPlane, InitialBanksAreLittleEndianTextThenAttributes) {
    vp::Bytes banks(8000, 0);
    banks[0] = 0x41;
    banks[1] = 0x12;
    banks[3998] = 0xCD;
    banks[3999] = 0xAB;
    banks[4000] = 0xE1;
    banks[7999] = 0x80;
    const TextPlane plane(banks);
    EXPECT_EQ(plane.text[0], 0x1241);
    EXPECT_EQ(plane.text[1999], 0xABCD);
    EXPECT_EQ(plane.attributes[0], 0x00E1);
    EXPECT_EQ(plane.attributes[1999], 0x8000);
    EXPECT_EQ(plane.segment, 0xA000);
    EXPECT_TRUE(plane.pages.empty());
    EXPECT_EQ(plane.bytes(), banks);

    for (std::size_t size : {0u, 4000u, 7999u, 8001u})
        EXPECT_EQ(invalid_argument_of([&] { TextPlane(vp::Bytes(size)); }), "incomplete initial text banks") << size;
}

// Gaiji 0x01 takes two cells, 0x0156 and 0x8156, where the right half has bit 15 set. The string
// carries on at column 0 of the next row, and cells after the string stay zero.
TEST(TextPlane, PutStringRunsOnIntoTheNextRow) {
    TextPlane plane;
    plane.put_string(78, 3, "\x01\x82", 0xE1);
    EXPECT_EQ(cell(plane, 78, 3), 0x0156);
    EXPECT_EQ(cell(plane, 79, 3), 0x8156);
    EXPECT_EQ(cell(plane, 0, 4), 0x0257);  // gaiji 0x82: high page 0x57, number 2
    EXPECT_EQ(cell(plane, 1, 4), 0x8257);
    for (auto [x, y] : {std::pair{78, 3}, {79, 3}, {0, 4}, {1, 4}}) EXPECT_EQ(attribute(plane, x, y), 0xE1);
    EXPECT_EQ(cell(plane, 2, 4), 0);
    EXPECT_EQ(attribute(plane, 2, 4), 0);
    EXPECT_TRUE(plane.pages.empty());
}

TEST(TextPlane, PutCharacterWritesSingleBytesAndKanji) {
    struct Case {
        std::uint16_t code;
        std::vector<std::uint16_t> cells;
    };
    // A JIS code with bit 15 clear is used as it is. For 0x2422 the left cell is 0x22 << 8 | (0x24
    // - 0x20) = 0x2204, and the right cell also sets bit 7 of the low byte.
    const Case cases[] = {
        {0x0041, {0x0041}},
        {0x00B1, {0x00B1}},          // half-width katakana: one cell
        {0x8140, {0x2101, 0x2181}},  // Shift-JIS, trail below 0x80
        {0x8180, {0x6001, 0x6081}},  // trail from 0x80 to 0x9E
        {0x829F, {0x2104, 0x2184}},  // trail 0x9F and above
        {0x889F, {0x2110, 0x2190}},
        {0xE040, {0x213F, 0x21BF}},  // lead above 0x9F
        {0x2422, {0x2204, 0x2284}},  // JIS code as it is (bit 15 clear)
    };
    for (const Case& c : cases) {
        TextPlane plane;
        plane.put_character(10, 2, c.code, 0x41);
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            EXPECT_EQ(cell(plane, 10 + static_cast<int>(k), 2), c.cells[k]) << std::hex << c.code << " cell " << k;
            EXPECT_EQ(attribute(plane, 10 + static_cast<int>(k), 2), 0x41);
        }
        EXPECT_EQ(cell(plane, 10 + static_cast<int>(c.cells.size()), 2), 0) << std::hex << c.code;
    }
}

// Covers every lead byte from 0x81 to 0x9F and from 0xE0 to 0xEF, with every trail byte from 0x40
// to 0xFC except 0x7F. The string path and the code path must agree with each other and with
// standard_jis.
TEST(TextPlane, PutSjisAgreesWithTheStandardConversionForEveryValidCode) {
    for (int s1 = 0x81; s1 <= 0xEF; ++s1) {
        if (s1 > 0x9F && s1 < 0xE0) continue;
        for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
            if (s2 == 0x7F) continue;
            TextPlane by_string;
            TextPlane by_code;
            const char text[] = {static_cast<char>(s1), static_cast<char>(s2), 0};
            by_string.put_sjis(0, 0, text, 0xE1);
            by_code.put_character(0, 0, static_cast<std::uint16_t>(s1 << 8 | s2), 0xE1);
            const auto [j1, j2] = standard_jis(s1, s2);
            const std::uint16_t left = static_cast<std::uint16_t>(j2 << 8 | (j1 - 0x20));
            ASSERT_EQ(cell(by_string, 0, 0), left) << std::hex << s1 << ' ' << s2;
            ASSERT_EQ(cell(by_string, 1, 0), left | 0x80) << std::hex << s1 << ' ' << s2;
            ASSERT_EQ(by_string.text, by_code.text) << std::hex << s1 << ' ' << s2;
        }
    }
}

// A lead byte with no trail still writes two cells. An embedded zero ends the string, leaving both
// the text and the attribute after it untouched.
TEST(TextPlane, PutSjisSingleBytesLoneLeadAndEmbeddedZero) {
    TextPlane plane;
    plane.put_sjis(0, 0, "A\xB1\x81", 0xE1);
    EXPECT_EQ(cell(plane, 0, 0), 0x0041);
    EXPECT_EQ(cell(plane, 1, 0), 0x00B1);
    EXPECT_EQ(cell(plane, 2, 0), 0x6100);  // a lead byte that ends the string still takes two cells
    EXPECT_EQ(cell(plane, 3, 0), 0x6180);
    EXPECT_EQ(cell(plane, 4, 0), 0);

    TextPlane stopped;
    stopped.put_sjis(5, 1, std::string("AB\0CD", 5), 0x81);
    EXPECT_EQ(cell(stopped, 5, 1), 0x41);
    EXPECT_EQ(cell(stopped, 6, 1), 0x42);
    EXPECT_EQ(cell(stopped, 7, 1), 0);
    EXPECT_EQ(attribute(stopped, 6, 1), 0x81);
    EXPECT_EQ(attribute(stopped, 7, 1), 0);

    // A lead byte followed by the terminating zero is a lone lead too.
    TextPlane lone;
    lone.put_sjis(0, 0, std::string("\x82\0Z", 3), 0xE1);
    EXPECT_EQ(cell(lone, 0, 0), 0x6102);
    EXPECT_EQ(cell(lone, 1, 0), 0x6182);
    EXPECT_EQ(cell(lone, 2, 0), 0);
}

// Gaiji 0x00 to 0x7F use page byte 0x56. Gaiji 0x80 to 0xFF use 0x57 with the number reduced by
// 0x80, so 0xFF becomes 0x7F57.
TEST(TextPlane, PutGaijiUsesTheSecondBankFromGaiji128) {
    TextPlane plane;
    plane.put(0, 0, 0x80, 0xE1);
    plane.put(2, 0, 0x05, 0xE1);
    plane.put(4, 0, 0xFF, 0xE1);
    EXPECT_EQ(cell(plane, 0, 0), 0x0057);
    EXPECT_EQ(cell(plane, 1, 0), 0x8057);
    EXPECT_EQ(cell(plane, 2, 0), 0x0556);
    EXPECT_EQ(cell(plane, 3, 0), 0x8556);
    EXPECT_EQ(cell(plane, 4, 0), 0x7F57);
    EXPECT_EQ(cell(plane, 5, 0), 0xFF57);
}

// Row 25 column 0 is word 2000, at byte offset 0xFA0, so its text byte is at 0xA0FA0 in page
// 0xA0F. Its attribute is 0x2000 further on, at 0xA2FA0.
TEST(TextPlane, CellsOutsideTheScreenLandInPages) {
    TextPlane plane;
    plane.put_character(0, 25, 0xB1, 0xE1);  // one cell just past text RAM
    EXPECT_TRUE(std::all_of(plane.text.begin(), plane.text.end(), [](auto w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(plane.attributes.begin(), plane.attributes.end(), [](auto w) { return w == 0; }));
    ASSERT_EQ(plane.pages.count(0xA0F), 1u);
    ASSERT_EQ(plane.pages.count(0xA2F), 1u);
    EXPECT_EQ(plane.physical_bytes(0xA0FA0, 2), (vp::Bytes{0xB1, 0x00}));
    EXPECT_EQ(plane.physical_bytes(0xA2FA0, 2), (vp::Bytes{0xE1, 0x00}));

    // Negative columns wrap inside the 64 KiB segment.
    TextPlane negative;
    negative.put_character(-1, 0, 0x41, 0x81);
    EXPECT_EQ(negative.physical_bytes(0xAFFFE, 2), (vp::Bytes{0x41, 0x00}));
    EXPECT_EQ(negative.physical_bytes(0xA1FFE, 2), (vp::Bytes{0x81, 0x00}));
}

TEST(TextPlane, LiveWordsWinOverPageCopiesOfTextRam) {
    TextPlane plane;
    vp::Bytes image(16, 0x11);
    // The last 8 of the 16 bytes land on text words 0 to 3. The page copy of those bytes is kept
    // as well.
    plane.load_memory(0xA0000 - 8, image);  // straddles the start of text RAM
    EXPECT_EQ(plane.text[0], 0x1111);
    EXPECT_EQ(plane.text[3], 0x1111);
    EXPECT_EQ(plane.text[4], 0);
    plane.store_byte(0xA0001, 0x22);
    EXPECT_EQ(plane.text[0], 0x2211);
    EXPECT_EQ(plane.pages.at(0xA00)[1], 0x11);  // the page copy keeps the loaded byte
    EXPECT_EQ(plane.physical_bytes(0xA0000 - 2, 4), (vp::Bytes{0x11, 0x11, 0x11, 0x22}));

    // Segment 0xA200 at offset 2 is attribute word 1. Segment 0x1234 at offset 0x10 is physical
    // 0x12350, and the word is stored low byte first.
    plane.store_word(0xA200, 0x0002, 0xBEEF);  // attribute word of cell 1
    EXPECT_EQ(plane.attributes[1], 0xBEEF);
    plane.store_word(0x1234, 0x0010, 0xCAFE);
    EXPECT_EQ(plane.physical_bytes(0x12350, 2), (vp::Bytes{0xFE, 0xCA}));
    EXPECT_EQ(plane.physical_bytes(0x12352, 2), (vp::Bytes{0x00, 0x00}));
}

// Ranges may end exactly at 0x110000 but not go past it, and a length of 2^32 is rejected rather
// than wrapped. A refused load leaves the pages as they were.
TEST(TextPlane, MemoryRangesStopAtTheEndOfRealModeAddresses) {
    TextPlane plane;
    EXPECT_NO_THROW(plane.load_memory(0x110000, {}));
    EXPECT_NO_THROW(plane.load_memory(0x10FFFF, {0x7A}));
    EXPECT_EQ(plane.physical_bytes(0x10FFFF, 1), vp::Bytes{0x7A});
    EXPECT_TRUE(plane.physical_bytes(0x110000, 0).empty());
    const auto before = plane.pages;
    EXPECT_EQ(invalid_argument_of([&] { plane.load_memory(0x10FFFF, {1, 2}); }),
              "text memory input exceeds real-mode addresses");
    EXPECT_EQ(invalid_argument_of([&] { plane.load_memory(0x110001, {}); }),
              "text memory input exceeds real-mode addresses");
    EXPECT_EQ(plane.pages, before);
    EXPECT_EQ(invalid_argument_of([&] { plane.physical_bytes(0x10FFFF, 2); }),
              "text memory output exceeds real-mode addresses");
    EXPECT_EQ(invalid_argument_of([&] { plane.physical_bytes(0x110001, 0); }),
              "text memory output exceeds real-mode addresses");
    EXPECT_EQ(invalid_argument_of([&] { plane.physical_bytes(0, 0x1'0000'0000ull); }),
              "text memory output exceeds real-mode addresses");
}

TEST(TextPlane, CopyRectangleCopiesWordsWithinTheBanks) {
    TextPlane source;
    for (std::size_t i = 0; i < 2000; ++i) {
        source.text[i] = static_cast<std::uint16_t>(i);
        source.attributes[i] = static_cast<std::uint16_t>(i + 1);
    }
    source.store_byte(0x500, 9);
    TextPlane plane;
    // Copies text and attribute words for columns 78 and 79 of rows 23 and 24. The page byte in
    // source is not copied.
    plane.copy_rectangle(source, 78, 23, 2, 2);
    EXPECT_EQ(cell(plane, 78, 23), 23 * 80 + 78);
    EXPECT_EQ(cell(plane, 79, 24), 24 * 80 + 79);
    EXPECT_EQ(attribute(plane, 79, 24), 24 * 80 + 80);
    EXPECT_EQ(cell(plane, 77, 23), 0);
    EXPECT_EQ(cell(plane, 78, 22), 0);
    EXPECT_TRUE(plane.pages.empty());

    struct Bad {
        std::uint32_t x, y, w, h;
    };
    // Each bad case has x + w above 80 or y + h above 25, including widths and heights near 2^32
    // whose sums would overflow 32 bits. An empty rectangle at (80, 25) is accepted.
    for (const Bad b : {Bad{81, 0, 0, 0}, Bad{79, 0, 2, 1}, Bad{0, 26, 0, 0}, Bad{0, 24, 1, 2},
                        Bad{1, 0, 0xFFFFFFFF, 1}, Bad{0, 1, 1, 0xFFFFFFFF}})
        EXPECT_EQ(invalid_argument_of([&] { plane.copy_rectangle(source, b.x, b.y, b.w, b.h); }),
                  "text copy exceeds banks")
            << b.x << ',' << b.y << ',' << b.w << ',' << b.h;
    EXPECT_NO_THROW(plane.copy_rectangle(source, 80, 25, 0, 0));
}

TEST(TextPlane, ClearKeepsPagesAndSegmentAndCopiesAreValues) {
    TextPlane plane;
    plane.put_string(0, 0, "\x03", 0xE1);
    plane.store_byte(0x400, 7);
    // Moving the segment by 0xA paragraphs moves it 160 bytes, which is 80 words or one row. That
    // is why put at row 0 of the copy writes text[80].
    plane.segment = 0xA00A;  // one text row (160 bytes) further
    // The copy is taken before clear. Its banks and pages stay as they were after the original is
    // cleared.
    TextPlane copy = plane;
    plane.clear();
    EXPECT_EQ(plane.text[0], 0);
    EXPECT_EQ(plane.attributes[0], 0);
    EXPECT_EQ(plane.pages.size(), 1u);
    EXPECT_EQ(plane.segment, 0xA00A);
    EXPECT_EQ(copy.text[0], 0x0356);
    EXPECT_EQ(copy.physical_bytes(0x400, 1), vp::Bytes{7});
    // With the segment moved by one row, put writes one row lower.
    copy.put_character(0, 0, 0x41, 0xE1);
    EXPECT_EQ(copy.text[80], 0x41);
}
