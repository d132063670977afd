/*
 * Tests a renderer that applies the setup scene's draw events to a canvas of two 640x400 pages and
 * a palette, and turns the shown page into RGB bytes at a given tone. The assets come from
 * synthetic game data, are built once and are shared by every test. Some tests poke canvas fields
 * directly to pin down the tone arithmetic and sprite clipping. Others drive a real `Scene` into
 * the renderer and check that page 1 keeps the clean picture while page 0 collects windows and
 * text.
 */
#include "op/setup_render.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable::op_setup {
namespace {

using vesk::test::expect_throw_message;

// The static is built on the first call; a test that needs different assets copies it rather than
// changing it.
const Assets& assets() {
    static const Assets shared =
        vesk::test::synthetic_setup_assets(vesk::test::synthetic_game(), vesk::test::synthetic_font());
    return shared;
}

// The frame is always 0. The payload string's bytes become the event's byte payload, such as a
// file name or the text to draw.
Event event(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
            std::string payload = {}) {
    return Event{kind, 0, a, b, c, d, Bytes(payload.begin(), payload.end())};
}

// The shown page's pixel (x, y) as its red byte.
std::uint8_t red(const Bytes& rgb, int x, int y) { return rgb[(static_cast<std::size_t>(y) * 640 + x) * 3]; }

TEST(SetupRenderer, RgbAtTones) {
    Renderer r(assets());
    // Before any palette every tone the scene uses (0 to 100) is black.
    for (const int tone : {0, 60, 100}) EXPECT_EQ(r.rgb(tone), Bytes(768000, 0)) << tone;
    // With the palette zeroed, colour 0 stays black. Bytes 3 and 6 are the red bytes of colours 1
    // and 2.
    r.canvas.palette.fill(0);
    r.canvas.palette[3] = 0xA0;  // colour 1: red 10
    r.canvas.palette[6] = 0xFF;  // colour 2: red 15 (the low nibble is not used)
    // Page pixel 0 keeps colour 0, so row 0 holds the three levels side by side.
    r.canvas.pages[0][1] = 1;
    r.canvas.pages[0][2] = 2;
    struct Case {
        int tone;
        std::uint8_t zero, ten, fifteen;
    };
    // Tone 150 turns 0 into 8 and 10 into 13; 16 v + 5 (v div 4) gives 138, 223 and 255.
    const Case cases[] = {{150, 138, 223, 255}, {100, 0, 170, 255}, {200, 255, 255, 255}, {250, 255, 255, 255},
                          {0, 0, 0, 0},         {-20, 0, 0, 0},     {50, 0, 85, 117}};
    // At tone 100 the levels stay as set, so 10 gives 16 * 10 + 5 * 2 = 170 and 15 gives 255. At
    // tone 50 they halve, rounded down: 10 becomes 5, giving 85, and 15 becomes 7, giving 117.
    // Tones at or below 0 give black, and tones of 200 or more give white.
    for (const Case& c : cases) {
        const Bytes rgb = r.rgb(c.tone);
        EXPECT_EQ(red(rgb, 0, 0), c.zero) << c.tone;
        EXPECT_EQ(red(rgb, 1, 0), c.ten) << c.tone;
        EXPECT_EQ(red(rgb, 2, 0), c.fifteen) << c.tone;
    }
}

// For each case, page 0 is cleared, one cel is drawn, and the expected pixels are recomputed from
// the sheet. A pixel is expected only where it falls inside 640x400 and its ink is non-zero, so
// ink 0 is transparent.
TEST(SetupRenderer, SpritesAreCutAtThePageEdges) {
    Renderer r(assets());
    r.apply(event(Kind::super_load, 0, 0, 0, 0, "mswin.bft"));
    ASSERT_TRUE(r.sheet.has_value());
    const sprite::Sheet& sheet = *r.sheet;
    struct Case {
        std::int32_t x, y, cel;
    };
    // Case (630, 392) runs past the right and bottom edges, the negative cases past the top and
    // left, and (640, 0) lies wholly outside.
    const Case cases[] = {{630, 392, 5}, {-8, -8, 8}, {100, 200, 0}, {-16, 10, 3}, {640, 0, 1}};
    for (const Case& c : cases) {
        r.canvas.pages[0].assign(cutscene::page_bytes, 0);
        r.apply(event(Kind::sprite, c.x, c.y, c.cel));
        std::size_t drawn = 0;
        for (std::uint32_t row = 0; row < sheet.height; ++row)
            for (std::uint32_t column = 0; column < sheet.width; ++column) {
                const std::int64_t x = c.x + static_cast<std::int64_t>(column);
                const std::int64_t y = c.y + static_cast<std::int64_t>(row);
                const std::uint8_t ink = sheet.pixel(static_cast<std::uint32_t>(c.cel), column, row);
                if (x < 0 || y < 0 || x > 639 || y > 399 || ink == 0) continue;
                EXPECT_EQ(r.canvas.pixel(0, static_cast<int>(x), static_cast<int>(y)), ink);
                ++drawn;
            }
        std::size_t set = 0;
        // Counting every non-zero page byte catches pixels that wrapped into another row or were
        // written beyond the clipped area.
        for (const std::uint8_t p : r.canvas.pages[0]) set += p != 0 ? 1 : 0;
        EXPECT_EQ(set, drawn) << c.x << "," << c.y;
    }
}

TEST(SetupRenderer, WindowPatternFailures) {
    // The renderer is built on this copy. The later `super_load` reads `changed.window_sheet`
    // after it is reassigned, as the count of 4 shows.
    Assets changed = assets();
    Renderer r(changed);
    // Drawing a sprite before any `super_load` fails with the same message as a bad cel number.
    expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::sprite, 0, 0, 0)); }, "setup window pattern");
    r.apply(event(Kind::super_load));
    // The synthetic sheet has 16 cels, so only 0 to 15 are accepted; cel 15 then draws without
    // error.
    for (const std::int32_t cel : {-1, 16, 1000})
        expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::sprite, 0, 0, cel)); },
                                                    "setup window pattern");
    r.apply(event(Kind::sprite, 0, 0, 15));
    // A second load replaces the sheet.
    changed.window_sheet = vesk::test::synthetic_bfnt("MSWIN", 16, 16, 4, false);
    r.apply(event(Kind::super_load));
    EXPECT_EQ(r.sheet->count, 4u);
    // After reloading with 4 cels, cel 4 is out of range.
    expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::sprite, 0, 0, 4)); }, "setup window pattern");
    r.apply(event(Kind::super_free));
    EXPECT_FALSE(r.sheet.has_value());
    expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::sprite, 0, 0, 0)); }, "setup window pattern");
}

// The whole BGM question drawn through the scene: the picture stays on page 1, the windows and
// texts land on page 0, and a rectangle restores page 0 from page 1.
TEST(SetupRenderer, DrawsTheSceneOverTheCleanPage) {
    Renderer r(assets());
    // Every event the scene emits goes straight into the renderer. The 38 advances below bring the
    // scene to the point where it waits for the key to be released.
    Scene scene([&](const Event& e) { r.apply(e); }, 2);
    for (int i = 0; i < 38; ++i) scene.advance(0, 0);
    ASSERT_EQ(scene.phase, Scene::Phase::release);
    const PiImage& ms = assets().scene.pictures.at("MS.PI");
    EXPECT_EQ(r.canvas.palette, ms.palette);
    EXPECT_EQ(r.canvas.shown_page, 0u);
    // Page 1 holds MS.PI, which packs two pixels per byte with the even column in the high nibble.
    // So x = 600 reads the high nibble of byte (380 * 640 + 600) / 2.
    EXPECT_EQ(r.canvas.pixel(1, 600, 380), ms.pixels[(380 * 640 + 600) / 2] >> 4);
    EXPECT_EQ(r.canvas.pixel(0, 600, 380), r.canvas.pixel(1, 600, 380));  // outside every window
    // The choice window's top-left cel 5 at (32, 128).
    const sprite::Sheet sheet(assets().window_sheet);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Only non-zero ink is compared because ink 0 leaves the page as it was.
            const std::uint8_t ink = sheet.pixel(5, x, y);
            if (ink != 0) {
                EXPECT_EQ(r.canvas.pixel(0, static_cast<int>(32 + x), static_cast<int>(128 + y)), ink);
            }
        }
    // The explanation text changed page 0 inside its window.
    bool text_drawn = false;
    // This area lies inside the explanation window, and colour 15 is the text colour the scene
    // uses.
    for (int y = 136; y < 152; ++y)
        for (int x = 208; x < 560; ++x) text_drawn |= r.canvas.pixel(0, x, y) == 15;
    EXPECT_TRUE(text_drawn);

    // The arguments are x, y, width and height. The rectangle copies page 1 into page 0 over x
    // 192..591 and y 128..287, which the sampled grid checks.
    r.apply(event(Kind::rectangle, 192, 128, 400, 160));
    for (int y = 128; y < 288; y += 7)
        for (int x = 192; x < 592; x += 5) ASSERT_EQ(r.canvas.pixel(0, x, y), r.canvas.pixel(1, x, y));
    EXPECT_NE(r.canvas.pages[0], r.canvas.pages[1]);  // the other windows stay

    // A text event with effect 8 is rejected, and loading a picture name that is not among the
    // assets throws `out_of_range`.
    expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::text, 0, 0, 15, 8, "A")); },
                                                "unsupported graphics text effect");
    EXPECT_THROW(r.apply(event(Kind::load, 0, 0, 0, 0, "nothing.pi")), std::out_of_range);
}

}  // namespace
}  // namespace vesk::portable::op_setup
