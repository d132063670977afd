/*
 * Tests the OP ranking Renderer, which draws ranking events onto a two-page canvas that starts as
 * copies of the menu page under the OP1.PI palette. Its constructor checks the digit and label
 * sheet geometry. apply sends each event kind to the canvas: sprites from the digit or label
 * sheet, names and gaiji as glyphs, and picture loading, palette, page access and page copies. rgb
 * turns one page into 24-bit colour at a tone. The shared assets and game are built once per run
 * and reused by every case.
 */
#include "op/ranking_render.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/score_file_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable::op_ranking {
namespace {

using vesk::test::expect_throw_message;

// Function-local statics build the synthetic data on first use only; assets() depends on game().
const vesk::test::SyntheticGame& game() {
    static const vesk::test::SyntheticGame shared = vesk::test::synthetic_game();
    return shared;
}

const Assets& assets() {
    static const Assets shared = vesk::test::synthetic_ranking_assets(game(), vesk::test::synthetic_font());
    return shared;
}

// A page whose pixel (x, y) is (x / 40 + y / 25) mod 16.
Bytes menu_page() {
    // Each 40 by 25 block has one colour, e.g. pixel (85, 60) is (2 + 2) mod 16 = 4.
    Bytes page(cutscene::page_bytes);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) page[y * 640 + x] = static_cast<std::uint8_t>((x / 40 + y / 25) % 16);
    return page;
}

Renderer renderer() { return Renderer(assets(), {menu_page(), menu_page()}, 0); }

Event sprite(std::int32_t x, std::int32_t y, std::int32_t pattern) {
    return Event{Kind::sprite, 0, x, y, pattern, 0, {}};
}

TEST(RankingRenderer, StartsOverTheMenuWithTheTitlePalette) {
    const Renderer r = renderer();
    EXPECT_EQ(r.canvas.pages[0], menu_page());
    EXPECT_EQ(r.canvas.pages[1], menu_page());
    EXPECT_EQ(r.canvas.palette, assets().scene.pictures.at("OP1.PI").palette);
    EXPECT_EQ(r.canvas.picture, nullptr);
    // Ten digit cels; the label sheet is 64 pixels wide.
    EXPECT_EQ(r.digits.count, 10u);
    EXPECT_EQ(r.labels.width, 64u);
}

// A label sheet of 16 by 16, eleven digit cels, or a 64 by 8 label sheet each fail with the same
// message.
TEST(RankingRenderer, SheetGeometryIsChecked) {
    Assets wrong = assets();
    wrong.ranking_sheet = vesk::test::synthetic_bfnt("HI_M", 16, 16, 10, false);
    expect_throw_message<std::invalid_argument>([&] { Renderer(wrong, {}, 0); }, "OP SCNUM/HI_M geometry");
    wrong = assets();
    wrong.score_digits = vesk::test::synthetic_bfnt("SCNUM", 16, 16, 11, false);
    expect_throw_message<std::invalid_argument>([&] { Renderer(wrong, {}, 0); }, "OP SCNUM/HI_M geometry");
    wrong = assets();
    wrong.ranking_sheet = vesk::test::synthetic_bfnt("HI_M", 64, 8, 10, false);
    expect_throw_message<std::invalid_argument>([&] { Renderer(wrong, {}, 0); }, "OP SCNUM/HI_M geometry");
}

TEST(RankingRenderer, SpritesDrawDigitAndLabelCelsClippedAtThePage) {
    const sprite::Sheet digits(assets().score_digits);
    const sprite::Sheet labels(assets().ranking_sheet);
    const Bytes page = menu_page();
    struct Case {
        std::int32_t x, y, pattern;
        const sprite::Sheet* sheet;
        std::uint32_t cel;
    };
    // Patterns 0 to 9 pick digit cels and 10 to 19 pick label cel pattern - 10, e.g. 19 gives
    // label 9. The last two cases clip at the left, top and bottom edges.
    const Case cases[] = {
        {100, 50, 7, &digits, 7},
        {560, 376, 19, &labels, 9},
        {-30, 390, 10, &labels, 0},
        {-30, -5, 12, &labels, 2},
    };
    for (const Case& c : cases) {
        Renderer r = renderer();
        // Access 1 sends the sprite to page 1.
        r.apply(Event{Kind::access, 0, 1, 0, 0, 0, {}});
        r.apply(sprite(c.x, c.y, c.pattern));
        EXPECT_EQ(r.canvas.pages[0], page) << c.pattern;  // drawing went to page 1 only
        std::size_t drawn = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x) {
                const int cx = x - c.x;
                const int cy = y - c.y;
                std::uint8_t expected = page[y * 640 + x];
                // Ink 0 is transparent and leaves the menu pixel showing.
                if (cx >= 0 && cy >= 0 && cx < static_cast<int>(c.sheet->width) &&
                    cy < static_cast<int>(c.sheet->height)) {
                    const std::uint8_t ink =
                        c.sheet->pixel(c.cel, static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
                    if (ink != 0) {
                        expected = ink;
                        ++drawn;
                    }
                }
                ASSERT_EQ(r.canvas.pixel(1, x, y), expected) << c.pattern << " at " << x << "," << y;
            }
        EXPECT_GT(drawn, 0u) << c.pattern;
    }
    Renderer r = renderer();
    // Patterns outside 0 to 19 throw before drawing, so page 0 stays unchanged.
    for (const std::int32_t pattern : {20, -1, 1000}) {
        expect_throw_message<std::out_of_range>([&] { r.apply(sprite(0, 0, pattern)); }, "OP undefined SUPER pattern");
    }
    EXPECT_EQ(r.canvas.pages[0], page);
}

TEST(RankingRenderer, NamesStopAtTheirZeroByteAndGaijiGoToTheCanvas) {
    Renderer r = renderer();
    // The zero byte ends the name, so 0xAC is never drawn. With no access event, drawing goes to
    // page 0.
    r.apply(Event{Kind::name, 0, 40, 60, 16, 14, {0xAA, 0xAB, 0, 0xAC}});
    Renderer expected = renderer();
    expected.canvas.put_gaiji(40, 60, "\xAA\xAB", 16, 14);
    EXPECT_EQ(r.canvas.pages, expected.canvas.pages);
    EXPECT_NE(r.canvas.pages[0], menu_page());

    // A ranking gaiji event draws exactly as a cutscene gaiji event with the same a to d.
    r.apply(Event{Kind::gaiji, 0, 292, 96, 239, 7, {}});
    cutscene::Event gaiji;
    gaiji.kind = cutscene::Kind::gaiji;
    gaiji.a = 292;
    gaiji.b = 96;
    gaiji.c = 239;
    gaiji.d = 7;
    expected.canvas.apply(gaiji);
    EXPECT_EQ(r.canvas.pages, expected.canvas.pages);
}

TEST(RankingRenderer, PicturesPagesAndTheNoDrawKinds) {
    Renderer r = renderer();
    const Bytes before = r.canvas.pages[0];
    for (const Kind kind :
         {Kind::sound, Kind::song, Kind::fade, Kind::vsync, Kind::tone, Kind::poll, Kind::delay, Kind::file}) {
        r.apply(Event{kind, 0, 1, 2, 3, 4, {'x'}});
    }
    EXPECT_EQ(r.canvas.pages[0], before);
    const PiImage& hi01 = assets().scene.pictures.at("HI01.PI");
    // The lowercase name finds the HI01.PI picture.
    r.apply(Event{Kind::load, 0, 0, 0, 0, 0, {'h', 'i', '0', '1', '.', 'p', 'i'}});
    r.apply(Event{Kind::access, 0, 1, 0, 0, 0, {}});
    r.apply(Event{Kind::palette, 0, 0, 0, 0, 0, {}});
    r.apply(Event{Kind::picture, 0, 0, 0, 0, 0, {}});
    EXPECT_EQ(r.canvas.palette, hi01.palette);
    // Even x reads the high nibble of the packed byte, e.g. x = 10 is byte (6400 + 10) / 2.
    EXPECT_EQ(r.canvas.pixel(1, 10, 10), hi01.pixels[(10 * 640 + 10) / 2] >> 4);
    // Copy makes page 0 equal page 1 and leaves access on page 0.
    r.apply(Event{Kind::copy, 0, 0, 0, 0, 0, {}});
    EXPECT_EQ(r.canvas.pages[0], r.canvas.pages[1]);
    EXPECT_EQ(r.canvas.access_page, 0u);
    // After free, palette throws logic_error; loading an unknown picture throws out_of_range.
    r.apply(Event{Kind::free, 0, 0, 0, 0, 0, {}});
    EXPECT_THROW(r.apply(Event{Kind::palette, 0, 0, 0, 0, 0, {}}), std::logic_error);
    EXPECT_THROW(r.apply(Event{Kind::load, 0, 0, 0, 0, 0, {'x', '.', 'p', 'i'}}), std::out_of_range);
}

TEST(RankingRenderer, RgbFollowsTheToneRules) {
    Renderer r = renderer();
    r.canvas.palette.fill(0);
    // Colour 1 starts at palette byte 3, and each byte keeps its level in the high nibble.
    r.canvas.palette[3] = 0xF0;  // colour 1: red level 15
    r.canvas.palette[4] = 0x80;  // colour 1: green level 8
    r.canvas.palette[5] = 0x30;  // colour 1: blue level 3
    std::fill(r.canvas.pages[1].begin(), r.canvas.pages[1].end(), 1);
    struct Case {
        int tone;
        std::uint8_t red, green, blue;
    };
    // 16 v + 5 (v div 4): 15 -> 255, 8 -> 138, 3 -> 48; tone 50 halves the levels (7, 4, 1).
    const Case cases[] = {
        {100, 255, 138, 48},   {0, 0, 0, 0},      {-5, 0, 0, 0},           {200, 255, 255, 255},
        {1000, 255, 255, 255}, {50, 117, 69, 16}, {0x10064, 255, 138, 48},  // only the low 16 bits count
    };
    for (const Case& c : cases) {
        const Bytes rgb = r.rgb(1, c.tone);
        // 640 by 400 pixels at three bytes each is 768000. The last byte is the blue of the last
        // pixel, and every pixel is colour 1.
        ASSERT_EQ(rgb.size(), 768000u);
        EXPECT_EQ(rgb[0], c.red) << c.tone;
        EXPECT_EQ(rgb[1], c.green) << c.tone;
        EXPECT_EQ(rgb[2], c.blue) << c.tone;
        EXPECT_EQ(rgb[767999], c.blue) << c.tone;
    }
    // The zeroed palette makes colour 0 black.
    EXPECT_EQ(r.rgb(0, 100)[0], 0);  // page 0 is the menu; its pixel (0, 0) is colour 0
    EXPECT_THROW(r.rgb(2, 100), std::out_of_range);
    EXPECT_THROW(r.rgb(-1, 100), std::out_of_range);
}

}  // namespace
}  // namespace vesk::portable::op_ranking
