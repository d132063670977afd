/*
 * Tests the point-number font and the floating score numbers. Font parses glyphs from a main
 * program image and refuses any other file size or layout, as well as shifted glyph copies that
 * disagree with the plain one. System keeps numbers in two rings, plain and highlighted. Calls run
 * in a fixed order: add stores an entry, update ages it and rebuilds the visible list, and
 * prepare_render turns that list into glyph draws. raster plots one draw onto a 640-wide, 400-row
 * page, wrapping or skipping pixels that fall outside it.
 */
#include "main/point_numbers.hpp"

#include "support/main_program_writer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
using vp::motion::Point;
using vp::pointnum::Draw;
using vp::pointnum::Font;
using vp::pointnum::System;

namespace {

using vesk::test::expect_throw_message;

// Keeps only the glyph indices, in draw order, so layouts can be compared as one vector.
std::vector<std::uint32_t> glyphs_of(const std::vector<Draw>& draws) {
    std::vector<std::uint32_t> out;
    for (const Draw& d : draws) {
        out.push_back(d.glyph);
    }
    return out;
}

}  // namespace

TEST(PointNumberFont, ReadsThePlainGlyphsOfAValidProgram) {
    const Font font(vesk::test::main_program_bytes());
    const auto& sample = vesk::test::sample_point_glyphs();
    EXPECT_EQ(font.glyphs(), sample);
    // Glyph 1 row 6 is 0x7E: columns 1..6 set.
    for (std::uint32_t x = 0; x < 8; ++x) {
        // Row byte 0x7E sets the six middle columns, so columns 0 and 7 read false.
        EXPECT_EQ(font.pixel(1, x, 6), x >= 1 && x <= 6) << x;
    }
    EXPECT_TRUE(font.pixel(10, 0, 0));
    EXPECT_TRUE(font.pixel(10, 7, 7));
    // There are 12 glyphs of 8 by 8, so glyph 12, x 8 or y 8 is each refused with out_of_range.
    for (auto [g, x, y] : {std::tuple{12u, 0u, 0u}, std::tuple{0u, 8u, 0u}, std::tuple{0u, 0u, 8u}}) {
        expect_throw_message<std::out_of_range>([&, g = g, x = x, y = y] { font.pixel(g, x, y); }, "point-number glyph coordinate");
    }
}

TEST(PointNumberFont, RefusesAnyOtherFileTopology) {
    const vp::Bytes good = vesk::test::main_program_bytes();
    std::vector<vp::Bytes> bad;
    // One byte short, one byte long and empty images are refused, along with a single bit flipped
    // at each listed offset.
    bad.push_back(vp::Bytes(good.begin(), good.end() - 1));
    vp::Bytes longer = good;
    longer.push_back(0);
    bad.push_back(longer);
    bad.push_back({});
    for (std::size_t offset : {0u, 1u, 6u, 8u, 9u, 6145u, 6146u}) {
        vp::Bytes changed = good;
        changed[offset] ^= 0x01;
        bad.push_back(changed);
    }
    for (const vp::Bytes& bytes : bad) {
        expect_throw_message<std::invalid_argument>([&] { Font font(bytes); },
                                                    "unsupported point-number MAIN asset topology");
    }
}

TEST(PointNumberFont, RefusesPreshiftCopiesThatDisagree) {
    const vp::Bytes good = vesk::test::main_program_bytes();
    // Each glyph takes 128 bytes: eight copies of 16 bytes, two per row, where copy s holds the
    // row word rotated right by s.
    const std::size_t glyph11 = vesk::test::kPointGlyphOffset + 128 * 11;
    // A bit flipped in any copy, and a non-zero high byte in the plain copy.
    for (std::size_t offset : {glyph11 + 16 * 3 + 2 * 7, glyph11 + 16 * 7 + 2 * 0 + 1,
                               vesk::test::kPointGlyphOffset + 1, vesk::test::kPointGlyphOffset + 16}) {
        vp::Bytes changed = good;
        changed[offset] ^= 0x10;
        expect_throw_message<std::invalid_argument>([&] { Font font(changed); },
                                                    "point-number preshift asset disagreement");
    }
    // The high byte check holds even when the shifted copies are rotations of the full word.
    vp::Bytes bytes = good;
    // The plain row gets a non-zero high byte, and every shifted copy is rewritten as the matching
    // rotation of that full word, so all copies agree. The font must still be refused.
    const std::uint16_t word = 0x0100 | vesk::test::sample_point_glyphs()[0][0];
    for (unsigned s = 0; s < 8; ++s) {
        const auto rotated = static_cast<std::uint16_t>(((word << ((16 - s) % 16)) | (word >> s)) & 0xFFFF);
        bytes[vesk::test::kPointGlyphOffset + 16 * s] = static_cast<std::uint8_t>(rotated & 0xFF);
        bytes[vesk::test::kPointGlyphOffset + 16 * s + 1] = static_cast<std::uint8_t>(rotated >> 8);
    }
    expect_throw_message<std::invalid_argument>([&] { Font font(bytes); }, "point-number preshift asset disagreement");
}

TEST(PointNumbers, LayoutCentresTheDigitsAndAddsTheTrailingZero) {
    struct Case {
        std::uint16_t value;
        bool suffix;
        Point point;
        std::int32_t x;
        std::vector<std::uint32_t> glyphs;
        std::uint16_t width;
    };
    // Expected x is written as the point's x divided by 16, rounded down (1000 gives 62, -40 gives
    // -3), plus an offset per case. Width is 8 per glyph: for example 5120 yields 5, 1, 2, 0 plus
    // a trailing 0, which is five glyphs and 40 wide. The suffix adds glyphs 10 and 11.
    const Case cases[] = {
        {5120, false, {1000, 2000}, 62 + 12, {5, 1, 2, 0, 0}, 40},
        {7, false, {-40, 2000}, -3 + 24, {7, 0}, 16},
        {10, false, {1000, 2000}, 62 + 20, {1, 0, 0}, 24},
        {305, true, {1000, 2000}, 62 + 16, {3, 0, 5, 0, 10, 11}, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        System numbers;
        numbers.add(c.point, c.value, false, c.suffix);
        numbers.update();
        numbers.prepare_render(false, 0);
        EXPECT_EQ(glyphs_of(numbers.draws), c.glyphs);
        for (std::size_t i = 0; i < numbers.draws.size(); ++i) {
            EXPECT_EQ(numbers.draws[i].x, c.x + 8 * static_cast<std::int32_t>(i));
            // Row is (y + 192) / 16, here 137, and plain numbers use colour 15.
            EXPECT_EQ(numbers.draws[i].row, static_cast<std::uint32_t>((2000 + 192) / 16));
            EXPECT_EQ(numbers.draws[i].colour, 15);
        }
        EXPECT_EQ(numbers.entries[0].width, c.width);
    }
}

TEST(PointNumbers, DigitsBeyondTheFontAndZeroAreRefusedWithoutTouchingTheDrawList) {
    System numbers;
    numbers.add({1000, 2000}, 5, false, false);
    numbers.update();
    numbers.prepare_render(false, 0);
    const auto before = numbers.draws;

    // Each bad case starts from a copy with a valid draw list, so the test can show a refused
    // render leaves that list untouched.
    System tens = numbers;
    tens.add({1000, 2000}, 12000, false, false);  // thousands digit 12
    tens.update();
    expect_throw_message<std::domain_error>([&] { tens.prepare_render(false, 0); },
                                            "original point-number digit exceeds font");
    EXPECT_EQ(tens.draws, before);

    System zero = numbers;
    zero.add({1000, 2000}, 0, true, false);
    zero.update();
    expect_throw_message<std::domain_error>([&] { zero.prepare_render(false, 0); },
                                            "original zero point-number render has no bounded glyph extent");
    EXPECT_EQ(zero.draws, before);

    // Thousands digits 10 and 11 still have glyphs (the suffix halves).
    System eleven;
    eleven.add({0, 0}, 11000, false, false);
    eleven.update();
    eleven.prepare_render(false, 0);
    EXPECT_EQ(glyphs_of(eleven.draws), (std::vector<std::uint32_t>{11, 0, 0, 0, 0}));
}

TEST(PointNumbers, HighlightedNumbersFollowThePlainOnesInColour11) {
    System numbers;
    numbers.add({1000, 2000}, 1, true, false);
    numbers.add({1000, 2000}, 2, false, false);
    numbers.add({1000, 2000}, 3, true, false);
    numbers.update();
    // Plain entries are listed first, then highlighted ones. The entries are listed as index + 1:
    // plain entry 0 as 1, highlighted entries 200 and 201 as 201 and 202. A 0 ends the list, and
    // list_marker is where the highlighted part begins.
    EXPECT_EQ(numbers.visible[0], 1);
    EXPECT_EQ(numbers.visible[1], 201);
    EXPECT_EQ(numbers.visible[2], 202);
    EXPECT_EQ(numbers.visible[3], 0);
    EXPECT_EQ(numbers.list_marker, 201);
    numbers.prepare_render(false, 0);
    ASSERT_EQ(numbers.draws.size(), 6u);
    const std::uint32_t glyphs[] = {2, 0, 1, 0, 3, 0};
    const std::uint8_t colours[] = {15, 15, 11, 11, 11, 11};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(numbers.draws[i].glyph, glyphs[i]);
        EXPECT_EQ(numbers.draws[i].colour, colours[i]);
    }
}

TEST(PointNumbers, RowsWrapOnceIntoThePage) {
    struct Case {
        std::int16_t y;
        bool scrolled;
        std::uint16_t line;
        std::uint32_t row;
    };
    const Case cases[] = {
        {1000, false, 350, 74}, {1000, true, 350, 24}, {-63, false, 0, 8}, {6000, true, 399, 386}, {2000, true, 0, 137},
    };
    for (const Case& c : cases) {
        System numbers;
        numbers.add({0, c.y}, 1, false, false);
        numbers.update();
        numbers.prepare_render(c.scrolled, c.line);
        ASSERT_FALSE(numbers.draws.empty());
        EXPECT_EQ(numbers.draws[0].row, c.row) << c.y << " " << c.line;
    }
}

TEST(PointNumbers, RiseAfter24UpdatesAndAreListedAtMost36Times) {
    System numbers;
    numbers.add({100, 1000}, 1, false, false);
    int listed = 0;
    // The entry stays put for 24 updates, then rises 8 per update, so at update 36 it has risen 12
    // steps. It is listed on 36 updates and then freed.
    for (int update = 1; update <= 40; ++update) {
        numbers.update();
        if (numbers.visible[0] != 0) {
            ++listed;
        }
        if (update == 24) {
            EXPECT_EQ(numbers.entries[0].point.y, 1000);
        }
        if (update == 36) {
            EXPECT_EQ(numbers.entries[0].point.y, 1000 - 12 * 8);
            EXPECT_EQ(numbers.entries[0].previous_y, 1000 - 11 * 8);
        }
    }
    EXPECT_EQ(listed, 36);
    EXPECT_EQ(numbers.entries[0].state, 0);

    // One that rises above -63 ends early.
    System high;
    high.add({100, -60}, 1, false, false);
    // Presetting age 30 makes this update move it to -68, above -63, so it ends at state 2 without
    // being listed.
    high.entries[0].age = 30;
    high.update();
    EXPECT_EQ(high.entries[0].state, 2);
    EXPECT_EQ(high.visible[0], 0);
}

TEST(PointNumbers, RingsOverwriteTheirOldestEntries) {
    System numbers;
    // 200 plain adds fill the plain ring and bring its cursor back to 0.
    for (int i = 0; i < 200; ++i) {
        numbers.add({0, 0}, static_cast<std::uint16_t>(i + 1), false, false);
    }
    EXPECT_EQ(numbers.cursors[0], 0);
    // The 201st add overwrites entry 0 and moves only the plain cursor.
    numbers.add({0, 0}, 777, false, false);
    EXPECT_EQ(numbers.entries[0].digits, (std::array<std::uint8_t, 4>{7, 7, 7, 0}));
    EXPECT_EQ(numbers.cursors[0], 1);
    EXPECT_EQ(numbers.cursors[1], 0);

    // A cursor of 200 is outside the pool and is refused with logic_error; initialize resets both
    // cursors.
    numbers.cursors[1] = 200;
    expect_throw_message<std::logic_error>([&] { numbers.add({0, 0}, 1, true, false); },
                                           "point-number ring cursor outside pool");
    numbers.initialize();
    EXPECT_EQ(numbers.cursors, (std::array<std::uint8_t, 2>{0, 0}));
}

TEST(PointNumbers, CorruptListIsRefused) {
    System numbers;
    // A list entry of 401 lies past the pool, so prepare_render refuses it before drawing.
    numbers.visible[0] = 401;
    expect_throw_message<std::logic_error>([&] { numbers.prepare_render(false, 0); }, "point-number list outside pool");
}

TEST(PointNumberRaster, PlotsSetBitsWrappingRowsAndSkippingPastThePage) {
    const Font font(vesk::test::main_program_bytes());
    std::vector<std::tuple<int, int, std::uint8_t>> plotted;
    auto plot = [&](int x, int y, std::uint8_t colour) { plotted.emplace_back(x, y, colour); };

    // Glyph 10 has its corners set: row 0 col 0 and row 7 col 7. Drawn at row 396 the last rows wrap to 0..3.
    vp::pointnum::raster(font, Draw{100, 396, 10, 11}, plot);
    EXPECT_EQ(plotted.front(), std::make_tuple(100, 396, std::uint8_t{11}));
    EXPECT_EQ(plotted.back(), std::make_tuple(107, 3, std::uint8_t{11}));

    // A glyph past the right edge runs into the next line; on the last line it is skipped.
    plotted.clear();
    // Offsets run linearly across the page, so column 7 at x 643 on row 7 lands at 7 * 640 + 643,
    // which is row 8, x 3.
    vp::pointnum::raster(font, Draw{636, 0, 10, 15}, plot);
    EXPECT_EQ(plotted.back(), std::make_tuple(3, 8, std::uint8_t{15}));  // row 7 col 7: 7*640+643
    plotted.clear();
    // From row 392, row 7 column 7 would reach past 640 * 400 = 256000 and is skipped, leaving row
    // 6 column 7 at (3, 399) as the last plot.
    vp::pointnum::raster(font, Draw{636, 392, 10, 15}, plot);
    EXPECT_EQ(plotted.back(), std::make_tuple(3, 399, std::uint8_t{15}));  // row 6 col 7; row 7 col 7 is past the page
    for (const auto& p : plotted) {
        EXPECT_LT(std::get<1>(p) * 640 + std::get<0>(p), 256000);
    }
    // A negative start on the top line is skipped; lower lines wrap back into the line above.
    plotted.clear();
    // Column 0 at -4 on the top line would fall before the page and is skipped. On row 1 the same
    // column lands at -4 + 640 on row 0.
    vp::pointnum::raster(font, Draw{-4, 0, 10, 15}, plot);
    ASSERT_GE(plotted.size(), 2u);
    EXPECT_EQ(plotted[0], std::make_tuple(3, 0, std::uint8_t{15}));    // row 0 col 7; col 0 at -4 is skipped
    EXPECT_EQ(plotted[1], std::make_tuple(636, 0, std::uint8_t{15}));  // row 1 col 0 at -4 + 640

    // Row 400 is outside the page, and glyph 12 is outside the font; both are refused with
    // out_of_range.
    expect_throw_message<std::out_of_range>([&] { vp::pointnum::raster(font, Draw{0, 400, 0, 15}, plot); },
                                            "point-number row outside VRAM");
    expect_throw_message<std::out_of_range>([&] { vp::pointnum::raster(font, Draw{0, 0, 12, 15}, plot); },
                                            "point-number glyph coordinate");
}
