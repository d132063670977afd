/*
 * Paints a TextPlane onto a 640x400 frame, given either as ARGB words or as packed RGB bytes, and
 * checks the result through small ASCII pictures of chosen pixel rectangles. Each test fills a
 * frame with a marker backdrop, calls overlay with a gaiji bank, a font and a blink phase, and
 * compares the rows. The cases cover kanji half pairing, the visible, blink, reverse and colour
 * attribute bits, gaiji banks with an extension, an empty font, and refusal of short inputs. The
 * last test checks that painting with an OverlayCache gives the same frame as the full walk,
 * across many changes to one cache.
 */
#include "pc98/registration_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/font_builder.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
using vp::registration::TextPlane;

namespace {

// The alpha byte here is not 0xFF, so untouched pixels cannot be mistaken for any of the opaque
// colours that picture names.
constexpr std::uint32_t backdrop = 0x11223344;

// Glyphs with short shapes in their first four rows, so that small pictures show them.
vp::dialog::Font test_font() {
    // ANK glyph rows are 8-bit patterns and Shift-JIS glyph rows are 16-bit patterns. Only the
    // first four rows carry ink, so row 15 of every glyph is empty.
    vt::FontBuilder builder;
    builder.ank('A', {0x3C, 0x42, 0x7E, 0x42});
    builder.ank(0x56, {0x81, 0x81, 0x81, 0x81});
    builder.sjis(0x8140, {0xF00F, 0x8001, 0xFF00, 0x00FF});
    return vp::dialog::Font(builder.build());
}

// In the banks used below, glyph n sits at byte 32 + extension + 32 * n, after a 32-byte header.
// Each glyph has sixteen 16-bit rows.
vp::Bytes test_gaiji(std::uint16_t extension = 0) {
    vt::GaijiBuilder builder(extension);
    builder.glyph(0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    builder.glyph(0x81, {0xC003, 0x3C3C, 0x0000, 0xAAAA});
    return builder.build();
}

std::vector<std::uint32_t> frame() { return std::vector<std::uint32_t>(640 * 400, backdrop); }

// Pixel rows y0..y0+rows-1, columns x0..x0+width-1: '.' untouched, '#' white, 'k' black,
// 'r' 'g' 'b' for the primaries, '?' anything else.
std::vector<std::string> picture(const std::vector<std::uint32_t>& f, int x0, int y0, int width, int rows) {
    std::vector<std::string> out;
    for (int y = y0; y < y0 + rows; ++y) {
        std::string line;
        for (int x = x0; x < x0 + width; ++x) {
            // Pixels are stored row by row, 640 per row, so (x, y) is at index y * 640 + x.
            switch (f[y * 640 + x]) {
                case backdrop: line += '.'; break;
                case 0xFFFFFFFF: line += '#'; break;
                case 0xFF000000: line += 'k'; break;
                case 0xFFFF0000: line += 'r'; break;
                case 0xFF00FF00: line += 'g'; break;
                case 0xFF0000FF: line += 'b'; break;
                default: line += '?'; break;
            }
        }
        out.push_back(line);
    }
    return out;
}

using Picture = std::vector<std::string>;

}  // namespace

// Row 0 of glyph 0x8140 is 0xF00F, so the left half draws "####...." and the right half
// "....####". Column 0 of row 1 shows the left-half pattern again: a cell in column 0 does not
// pair with column 79 of the row above.
TEST(TextPlaneOverlay, KanjiHalvesPairUpButColumnZeroIsNeverARightHalf) {
    TextPlane plane;
    plane.put_character(79, 0, 0x8140, 0xE1);  // left half in column 79, right half in column 0 of row 1
    plane.put_sjis(4, 2, "\x81\x40\x81\x40", 0xE1);
    auto f = frame();
    plane.overlay(f, test_gaiji(), test_font(), true);
    EXPECT_EQ(picture(f, 632, 0, 8, 4), (Picture{"####....", "#.......", "########", "........"}));
    EXPECT_EQ(picture(f, 0, 16, 16, 4),
              (Picture{"####............", "#...............", "########........", "................"}));
    EXPECT_EQ(picture(f, 32, 32, 32, 4),
              (Picture{"####........########........####", "#..............##..............#",
                       "########........########........", "........########........########"}));
}

// Bit 0 makes a cell visible. Bit 1 hides it when the phase is false. Bit 2 reverses it. A cell
// that is reversed but not drawn, such as 0xE4, or blinked out while reversed, such as 0xE7 with
// phase false, comes out solid. Row 0 of 'A' is 0x3C, so reversed it reads "##....##".
TEST(TextPlaneOverlay, BlinkReverseAndVisibleBits) {
    struct Case {
        std::uint16_t attribute;
        bool phase;
        const char* row0;
    };
    const Case cases[] = {
        {0xE1, false, "..####.."},  // no blink bit: the phase does not matter
        {0xE3, true, "..####.."},   {0xE3, false, "........"}, {0xE7, false, "########"},
        {0xE7, true, "##....##"},   {0xE5, false, "##....##"}, {0xE4, true, "########"},
        {0xE0, true, "........"},   {0xE6, false, "########"},
    };
    for (const Case& c : cases) {
        TextPlane plane;
        plane.put_character(3, 5, 'A', c.attribute);
        auto f = frame();
        plane.overlay(f, test_gaiji(), test_font(), c.phase);
        EXPECT_EQ(picture(f, 24, 80, 8, 1), Picture{c.row0}) << std::hex << c.attribute << ' ' << c.phase;
        // Rows of the glyph that hold no ink stay untouched unless reversed.
        const bool solid = std::string(c.row0) == "########";
        EXPECT_EQ(picture(f, 24, 95, 8, 1)[0], (solid || (c.attribute & 4) ? "########" : "........"))
            << std::hex << c.attribute << ' ' << c.phase;
    }
}

// The cases map bit 6 to red, bit 7 to green and bit 5 to blue, with no colour bits giving black
// and all three giving white.
TEST(TextPlaneOverlay, ColourBitsAndBothFrameFormatsAgree) {
    TextPlane plane;
    plane.put_character(0, 0, 'A', 0x41);
    plane.put_character(1, 0, 'A', 0x81);
    plane.put_character(2, 0, 'A', 0x21);
    plane.put_character(3, 0, 'A', 0x01);
    plane.put_character(4, 0, 'A', 0xE1 | 0x18);  // bits 3 and 4 and the high byte are not drawn
    plane.attributes[4] |= 0xFF00;
    auto f = frame();
    plane.overlay(f, test_gaiji(), test_font(), true);
    EXPECT_EQ(picture(f, 0, 0, 40, 1), Picture{"..rrrr....gggg....bbbb....kkkk....####.."});

    // The packed form stores three bytes per pixel, in R, G, B order, with no alpha. Both
    // paintings must therefore agree once the alpha of the backdrop is forced to 0xFF.
    std::vector<std::uint8_t> rgb(640 * 400 * 3);
    for (std::size_t i = 0; i < f.size(); ++i) {
        rgb[3 * i] = (backdrop >> 16) & 0xFF;
        rgb[3 * i + 1] = (backdrop >> 8) & 0xFF;
        rgb[3 * i + 2] = backdrop & 0xFF;
    }
    plane.overlay(std::span<std::uint8_t>(rgb), test_gaiji(), test_font(), true);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const std::uint32_t from_rgb = 0xFF000000u | (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
        const std::uint32_t expected = f[i] == backdrop ? (backdrop | 0xFF000000u) : f[i];
        ASSERT_EQ(from_rgb, expected) << i;
    }
}

// put with gaiji 0x81 fills cells 0 and 1 from the bank, whose glyph data starts 24 bytes later.
// Cell 2 draws the font's ANK glyph 0x56, whose row 0 is 0x81, as "#......#".
TEST(TextPlaneOverlay, GaijiCellsReadTheBankAfterItsExtension) {
    TextPlane plane;
    plane.put(0, 0, 0x81, 0xE1);
    plane.text[2] = 0x0056;  // a gaiji page byte without a number is a single-byte character
    plane.attributes[2] = 0xE1;
    auto f = frame();
    plane.overlay(f, test_gaiji(24), test_font(), true);
    EXPECT_EQ(picture(f, 0, 0, 24, 4),
              (Picture{"##............###......#", "..####....####..#......#", "................#......#",
                       "#.#.#.#.#.#.#.#.#......#"}));
}

// With an empty font, 'A' and the kanji leave no ink. The cell with attribute 0xE4 is still solid,
// and the gaiji in cells 4 and 5 still comes from the bank.
TEST(TextPlaneOverlay, EmptyFontDrawsOnlyReversedCells) {
    TextPlane plane;
    plane.put_character(0, 0, 'A', 0xE1);
    plane.put_character(1, 0, 0x8140, 0xE1);
    plane.put_character(3, 0, 'A', 0xE4);
    plane.put(4, 0, 0x81, 0xE1);  // gaiji come from the bank, not the font
    auto f = frame();
    plane.overlay(f, test_gaiji(), vp::dialog::Font(), true);
    EXPECT_EQ(picture(f, 0, 0, 48, 1)[0], std::string(24, '.') + "########" + "##............##");
    EXPECT_EQ(picture(f, 0, 15, 32, 1)[0], "........................########");
}

// The helper returns the std::invalid_argument message, or "(none)" if nothing was thrown. Every
// refusal is checked before anything is drawn, as the untouched frame shows at the end.
TEST(TextPlaneOverlay, RefusesIncompleteFramesAndGaijiBanks) {
    const TextPlane plane;
    const auto font = test_font();
    const auto message = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "(none)";
    };
    std::vector<std::uint32_t> short_argb(640 * 400 - 1);
    std::vector<std::uint8_t> short_rgb(640 * 400 * 3 + 1);
    auto good = frame();
    EXPECT_EQ(message([&] { plane.overlay(short_argb, test_gaiji(), font, true); }), "MAIN ARGB frame is incomplete");
    EXPECT_EQ(message([&] { plane.overlay(std::span<std::uint8_t>(short_rgb), test_gaiji(), font, true); }),
              "registration RGB frame is incomplete");
    // 31 bytes is one byte short of the 32-byte header.
    EXPECT_EQ(message([&] { plane.overlay(good, vp::Bytes(31), font, true); }),
              "registration gaiji header is incomplete");
    vp::Bytes bank = test_gaiji(8);
    bank.pop_back();
    EXPECT_EQ(message([&] { plane.overlay(good, bank, font, true); }), "registration gaiji bank is incomplete");
    vp::Bytes huge_extension = test_gaiji();
    // Bytes 28 and 29 hold the extension. An extension of 0xFFFF moves the glyphs past the end of
    // the bank.
    huge_extension[28] = 0xFF;
    huge_extension[29] = 0xFF;
    EXPECT_EQ(message([&] { plane.overlay(good, huge_extension, font, true); }),
              "registration gaiji bank is incomplete");
    EXPECT_NO_THROW(plane.overlay(good, test_gaiji(8), font, true));
    EXPECT_TRUE(std::all_of(good.begin(), good.end(), [](auto p) { return p == backdrop; }));
}

// The cached overlay against the full walk, repaint after repaint over one cache, while the text,
// the attributes, the blink phase, the gaiji bank, the font and the picture underneath change.
TEST(TextPlaneOverlay, TheCachedRepaintDrawsWhatTheFullWalkDraws) {
    using vp::registration::OverlayCache;
    // Two separate font objects, so the "the font" step swaps to a font with different glyphs.
    const vp::dialog::Font font_a(vt::FontBuilder().fill_generated().build());
    const vp::dialog::Font font_b(test_font().bytes());
    const vp::Bytes gaiji_a = vt::synthetic_gaiji();
    vp::Bytes gaiji_b = gaiji_a;
    // With a zero extension, glyph 0x81 occupies bytes 32 + 32 * 0x81 up to 32 + 32 * 0x82, so
    // only that glyph changes.
    for (std::size_t i = 32 + 32 * 0x81; i < 32 + 32 * 0x82; ++i) gaiji_b[i] ^= 0x5A;  // gaiji 0x81 only
    // Holds the same glyph bytes as gaiji_b behind a 16-byte extension, starting at 32 + 16 = 48.
    // The cached path must match even though the glyphs now sit at different offsets.
    const vp::Bytes gaiji_b_extended = [&] {
        vp::Bytes b = vt::GaijiBuilder(16).build();
        std::copy(gaiji_b.begin() + 32, gaiji_b.end(), b.begin() + 48);
        return b;
    }();

    struct State {
        TextPlane plane;
        const vp::dialog::Font* font;
        const vp::Bytes* gaiji;
        bool blink = true;
        std::uint32_t backdrop = 0xFF102030;
    };
    State s{TextPlane{}, &font_a, &gaiji_a};
    s.plane.put_string(0, 0, "HUD", 0xE1);
    s.plane.put_sjis(10, 1, "\x81\x40\x88\x9f text", 0x41);
    s.plane.put(30, 2, 0x81, 0xE1);
    s.plane.put_character(40, 3, 'A', 0xE5);   // reversed
    s.plane.put_character(41, 3, 'B', 0xE3);   // blinking
    s.plane.put_character(42, 3, 'C', 0xE7);   // blinking reversed
    s.plane.put_character(79, 4, 0x8140, 0xE1);  // a pair across the row's end
    s.plane.put_character(0, 6, 'Z', 0xE4);    // reversed but not visible: a solid cell

    struct Step {
        const char* name;
        std::function<void(State&)> change;
    };
    const std::vector<Step> steps{
        {"first repaint", [](State&) {}},
        {"the same plane again", [](State&) {}},
        {"a colour", [](State& t) { t.plane.attributes[0] = 0x41; }},
        {"a character", [](State& t) { t.plane.text[1] = 'Q'; }},
        {"a cell goes blank", [](State& t) { t.plane.text[2] = ' '; }},
        {"a cell loses its visible bit", [](State& t) { t.plane.attributes[3] = 0xE0; }},
        {"the reversed cell turns normal", [](State& t) { t.plane.attributes[3 * 80 + 40] = 0xE1; }},
        {"the blink phase", [](State& t) { t.blink = false; }},
        {"a blinking cell stops blinking", [](State& t) { t.plane.attributes[3 * 80 + 41] = 0xE1; }},
        {"the blink phase back", [](State& t) { t.blink = true; }},
        {"the attribute's high byte only", [](State& t) { t.plane.attributes[0] |= 0x5500; }},
        {"a kanji pair broken at its left half", [](State& t) { t.plane.text[80 + 10] = 'x'; }},
        {"the pair made again", [](State& t) { t.plane.text[80 + 10] = t.plane.text[80 + 11] & 0x7F7F; }},
        {"a right half whose left half is rewritten",
         [](State& t) { t.plane.put_character(11, 1, 0x889F, 0x41); }},
        {"the gaiji bank", [&](State& t) { t.gaiji = &gaiji_b; }},
        {"the same glyphs after an extension", [&](State& t) { t.gaiji = &gaiji_b_extended; }},
        {"the font", [&](State& t) { t.font = &font_b; }},
        {"the font back", [&](State& t) { t.font = &font_a; }},
        {"the picture underneath", [](State& t) { t.backdrop = 0xFF00FFFF; }},
        {"a run of solid cells",
         [](State& t) {
             for (std::size_t c = 60; c < 80; ++c) {
                 t.plane.text[7 * 80 + c] = ' ';
                 t.plane.attributes[7 * 80 + c] = 0xE5;
             }
         }},
        {"the run changes colour in its middle", [](State& t) { t.plane.attributes[7 * 80 + 70] = 0x45; }},
        {"a glyph inside the run", [](State& t) { t.plane.text[7 * 80 + 65] = 'A'; }},
        {"a cleared plane", [](State& t) { t.plane.clear(); }},
        {"text again", [](State& t) { t.plane.put_string(5, 20, "\x81\x82", 0xC1); }},
    };
    // The offsets above assume gaiji_a has a zero extension.
    ASSERT_EQ(gaiji_a[28] | gaiji_a[29], 0);
    OverlayCache cache;
    // One cache persists across all the steps. Each step repaints two fresh frames of the same
    // backdrop, one by each path, and requires them to be equal.
    for (const Step& c : steps) {
        SCOPED_TRACE(c.name);
        c.change(s);
        std::vector<std::uint32_t> full(640 * 400, s.backdrop);
        std::vector<std::uint32_t> cached(640 * 400, s.backdrop);
        s.plane.overlay(full, *s.gaiji, *s.font, s.blink);
        s.plane.overlay(cached, *s.gaiji, *s.font, s.blink, cache);
        ASSERT_EQ(cached, full);
    }

    // Random writes of a few words and attributes, each followed by a repaint.
    const std::uint16_t words[] = {0, ' ', 'A', 0x2156, 0xA156, 0x0156, 0x8156, 0x2430, 0xA430, 0x0056, 0x7E7E};
    const std::uint16_t attributes[] = {0, 0xE1, 0x41, 0x85, 0x23, 0xE7, 0xE4, 0x01, 0x44, 0x24, 0x45};
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so the random run is the same every time.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int repaint = 0; repaint < 120; ++repaint) {
        for (int k = 0; k < 20; ++k) {
            const std::size_t cell = next(240);  // three rows: pairs form and break often
            s.plane.text[cell] = words[next(std::size(words))];
            s.plane.attributes[cell] = attributes[next(std::size(attributes))];
        }
        if (next(8) == 0) s.blink = !s.blink;
        if (next(16) == 0) s.gaiji = s.gaiji == &gaiji_a ? &gaiji_b : &gaiji_a;
        // Each repaint uses a new opaque backdrop. cached starts as a copy of full, so any
        // difference between them comes from the two paths.
        std::vector<std::uint32_t> full(640 * 400, 0xFF000000u | next(0x1000000));
        std::vector<std::uint32_t> cached = full;
        s.plane.overlay(full, *s.gaiji, *s.font, s.blink);
        s.plane.overlay(cached, *s.gaiji, *s.font, s.blink, cache);
        ASSERT_EQ(cached, full) << "repaint " << repaint;
    }
}
