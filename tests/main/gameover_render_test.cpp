/*
 * Tests gameover::Renderer, which is built from a gaiji bank, a font bitmap, a 640x400 picture of
 * palette indices, a 16-colour palette and a starting text plane. Construction refuses incomplete
 * or out-of-palette input. apply, update_hud and update_score then edit the public text plane.
 * rgb(tone) tones the palette and composes the picture and the text into 640x400 RGB bytes. The
 * synthetic banks are built once and shared through function statics.
 */
#include "main/gameover_render.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/font_builder.hpp"
#include "support/expect_throw.hpp"

namespace {

namespace vp = vesk::portable;
namespace gameover = vp::gameover;
using gameover::Event;
using gameover::Kind;

using vesk::test::message_of;

// Builds the synthetic gaiji bank on first use and hands the same bytes to every test.
const vp::Bytes& gaiji() {
    static const vp::Bytes bank = vesk::test::synthetic_gaiji();
    return bank;
}

// Builds the synthetic font bitmap once, like the gaiji bank.
const vp::Bytes& font() {
    static const vp::Bytes bitmap = vesk::test::synthetic_font();
    return bitmap;
}

// Palette entry i: red i, green 15 - i, blue 1 (high nibbles; the low nibbles are noise).
std::array<unsigned char, 48> test_palette() {
    std::array<unsigned char, 48> palette{};
    for (int i = 0; i < 16; ++i) {
        palette[3 * i] = static_cast<unsigned char>(i << 4 | 0x0F);
        palette[3 * i + 1] = static_cast<unsigned char>((15 - i) << 4 | 0x05);
        palette[3 * i + 2] = 0x10;
    }
    return palette;
}

// Pixel p has colour index p mod 16.
std::vector<unsigned char> test_picture() {
    // picture_pixels is one byte per pixel of the 640x400 screen; the constructor refuses 255'999
    // and 256'001 bytes.
    std::vector<unsigned char> picture(gameover::picture_pixels);
    for (std::size_t p = 0; p < picture.size(); ++p) picture[p] = static_cast<unsigned char>(p % 16);
    return picture;
}

gameover::Renderer make_renderer(vp::registration::TextPlane plane = {}) {
    return gameover::Renderer(gaiji(), font(), test_picture(), test_palette(), std::move(plane));
}

// The 8-bit level that expand_component returns for each 4-bit component from 0 to 15.
constexpr std::uint8_t kShown[16] = {0, 16, 32, 48, 69, 85, 101, 117, 138, 154, 170, 186, 207, 223, 239, 255};

TEST(GameOverRenderer, ToneRule) {
    for (int c = 0; c < 16; ++c) EXPECT_EQ(vp::palette_tone::expand_component(static_cast<std::uint8_t>(c)), kShown[c]);
    struct Case {
        int tone;
        std::uint8_t v;
        std::uint8_t expected;
    };
    // Tone 100 leaves a component unchanged, 0 or less gives 0, and 200 or more gives 15. In
    // between, the value moves halfway: at tone 50, 15 gives 7 and 9 gives 4; at tone 150, 5 gives
    // 15 - (15 - 5) / 2 = 10. 65636 acts as 100 and 65535 as -1, so the tone is read as a signed
    // 16-bit value.
    const std::vector<Case> cases = {
        {100, 15, 15}, {100, 0, 0},    {100, 7, 7},   {0, 15, 0},     {-5, 15, 0},    {-32768, 9, 0},
        {50, 15, 7},   {50, 1, 0},     {50, 9, 4},    {150, 0, 8},    {150, 15, 15},  {150, 5, 10},
        {200, 0, 15},  {250, 3, 15},   {101, 0, 1},   {199, 0, 15},   {65636, 9, 9},  {65536 - 1, 9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vp::palette_tone::toned_component(c.v, c.tone), c.expected) << c.tone << " " << int{c.v};
    }

    const gameover::Renderer renderer = make_renderer();
    struct Frame {
        int tone;
        // Shown red, green and blue of colour index i.
        std::function<std::array<std::uint8_t, 3>(int)> colour;
    };
    // Each frame gives the shown colour of index i at that tone. Tone 150 follows 15 - (15 - v) /
    // 2, so blue 1 becomes 8 and shows as kShown[8].
    const std::vector<Frame> frames = {
        {100, [](int i) { return std::array<std::uint8_t, 3>{kShown[i], kShown[15 - i], kShown[1]}; }},
        {0, [](int) { return std::array<std::uint8_t, 3>{0, 0, 0}; }},
        {-5, [](int) { return std::array<std::uint8_t, 3>{0, 0, 0}; }},
        {200, [](int) { return std::array<std::uint8_t, 3>{255, 255, 255}; }},
        {300, [](int) { return std::array<std::uint8_t, 3>{255, 255, 255}; }},
        {50, [](int i) {
             return std::array<std::uint8_t, 3>{kShown[i / 2], kShown[(15 - i) / 2], kShown[0]};
         }},
        {150, [](int i) {
             return std::array<std::uint8_t, 3>{kShown[15 - (15 - i) / 2], kShown[15 - i / 2], kShown[8]};
         }},
    };
    for (const Frame& f : frames) {
        const std::vector<unsigned char> rgb = renderer.rgb(f.tone);
        // 768'000 = 640 * 400 * 3 bytes: red, green and blue for each pixel, in row order.
        ASSERT_EQ(rgb.size(), 768'000u);
        // Pixels of one row and of the last row: index p mod 16 everywhere.
        for (const std::size_t p : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{15}, std::size_t{640 * 399 + 14}}) {
            const auto expected = f.colour(static_cast<int>(p % 16));
            EXPECT_EQ(rgb[3 * p], expected[0]) << f.tone << " pixel " << p;
            EXPECT_EQ(rgb[3 * p + 1], expected[1]) << f.tone << " pixel " << p;
            EXPECT_EQ(rgb[3 * p + 2], expected[2]) << f.tone << " pixel " << p;
        }
    }
    // Tone 50: 15 shows as 117, 1 as 0.
    const std::vector<unsigned char> half = renderer.rgb(50);
    EXPECT_EQ(half[3 * 15], 117);
    EXPECT_EQ(half[3 * 1], 0);
}

TEST(GameOverRenderer, RefusesBadGraphics) {
    EXPECT_EQ(message_of([] {
                  // The picture must hold exactly picture_pixels bytes; one byte fewer or one byte
                  // more is refused.
                  gameover::Renderer(gaiji(), font(), std::vector<unsigned char>(255'999), test_palette(), {});
              }),
              "incomplete Game Over graphics");
    EXPECT_EQ(message_of([] {
                  gameover::Renderer(gaiji(), font(), std::vector<unsigned char>(256'001), test_palette(), {});
              }),
              "incomplete Game Over graphics");
    std::vector<unsigned char> picture = test_picture();
    // Index 16 lies past the 16-entry palette.
    picture[123'456] = 16;
    EXPECT_EQ(message_of([&] { gameover::Renderer(gaiji(), font(), picture, test_palette(), {}); }),
              "Game Over graphics index outside palette");
    // The refusal is a std::invalid_argument.
    EXPECT_THROW(gameover::Renderer(gaiji(), font(), picture, test_palette(), {}), std::invalid_argument);
    // A short gaiji bank is refused here, so that drawing cannot fail later.
    const vp::Bytes short_bank(gaiji().begin(), gaiji().end() - 1);
    EXPECT_EQ(message_of([&] { gameover::Renderer(short_bank, font(), test_picture(), test_palette(), {}); }),
              "registration gaiji bank is incomplete");
    // An empty font bitmap is allowed (no text glyphs).
    EXPECT_NO_THROW(gameover::Renderer(gaiji(), vp::Bytes{}, test_picture(), test_palette(), {}));
}

TEST(GameOverRenderer, AppliesEventsToItsTextPlane) {
    vp::registration::TextPlane hud;
    // The starting plane has HUD text at column 56 of row 2, with attribute 0xE1, which is 225.
    hud.put_string(56, 2, "\xA1\xA2", 0xE1);
    gameover::Renderer renderer = make_renderer(hud);
    // The plane is 80 columns by 25 rows, stored in row order.
    const auto cell = [&](int x, int y) { return renderer.plane.text[static_cast<std::size_t>(y * 80 + x)]; };
    const auto attribute = [&](int x, int y) {
        return renderer.plane.attributes[static_cast<std::size_t>(y * 80 + x)];
    };

    // Kind 1 runs on into the next row.
    renderer.apply(Event{Kind::write_cells, 78, 5, 0, 225, "ABCD"});
    EXPECT_EQ(cell(78, 5), 'A');
    EXPECT_EQ(cell(79, 5), 'B');
    EXPECT_EQ(cell(0, 6), 'C');
    EXPECT_EQ(cell(1, 6), 'D');
    EXPECT_EQ(attribute(1, 6), 225);
    // A zero byte ends the text.
    renderer.apply(Event{Kind::write_cells, 10, 7, 0, 225, std::string("E\0F", 3)});
    EXPECT_EQ(cell(10, 7), 'E');
    EXPECT_EQ(cell(11, 7), 0);

    // Kind 0: a string, or the single glyph of `value`.
    renderer.apply(Event{Kind::write, 20, 12, 0, 225, "\xB0\xAA"});
    vp::registration::TextPlane expected;
    expected.put_string(20, 12, "\xB0\xAA", 225);
    // With empty text, the low byte of value (0xA1 from 0x1A1) is put as one glyph. Cells 33 and
    // 34 are both compared with the result of put.
    renderer.apply(Event{Kind::write, 33, 22, 0x1A1, 129, ""});
    expected.put(33, 22, 0xA1, 129);
    for (int x = 20; x < 24; ++x) EXPECT_EQ(cell(x, 12), expected.text[12 * 80 + x]);
    EXPECT_EQ(cell(33, 22), expected.text[22 * 80 + 33]);
    EXPECT_EQ(cell(34, 22), expected.text[22 * 80 + 34]);
    EXPECT_EQ(attribute(33, 22), 129);

    // Cover then uncover: the playfield cells blank with 225; the HUD columns stay.
    const auto before = renderer.plane;
    renderer.apply(Event{Kind::cover, 0, 0, 0, 0, {}});
    // While covered, cells read as spaces, and the playfield corner at 51, 23 has attribute 5.
    EXPECT_EQ(cell(4, 1), 0x20);
    EXPECT_EQ(attribute(51, 23), 5);
    renderer.apply(Event{Kind::uncover, 0, 0, 0, 0, {}});
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 80 + x);
            // The playfield is columns 4 to 51 of rows 1 to 23.
            if (y >= 1 && y <= 23 && x >= 4 && x <= 51) {
                ASSERT_EQ(renderer.plane.text[i], 0x20) << x << "," << y;
                ASSERT_EQ(renderer.plane.attributes[i], 225) << x << "," << y;
            } else {
                ASSERT_EQ(renderer.plane.text[i], before.text[i]) << x << "," << y;
                ASSERT_EQ(renderer.plane.attributes[i], before.attributes[i]) << x << "," << y;
            }
        }
    }
    // Other kinds change nothing.
    const auto after = renderer.plane;
    // Kind values 4 to 16 leave the plane as it was.
    for (std::uint32_t kind = 4; kind <= 16; ++kind) {
        renderer.apply(Event{static_cast<Kind>(kind), 30, 3, 0xA5, 225, "XY"});
    }
    EXPECT_EQ(renderer.plane.text, after.text);
    EXPECT_EQ(renderer.plane.attributes, after.attributes);
}

TEST(GameOverRenderer, HudAndScoreUpdates) {
    gameover::Renderer renderer = make_renderer();
    vp::registration::TextPlane main_plane;
    for (int y = 0; y < 25; ++y) {
        // Every row gets a run of gaiji from column 40 onward, so the run crosses the column-56
        // boundary.
        main_plane.put_string(40, y, "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xA0", 0xE1);
    }
    renderer.update_hud(main_plane);
    // update_hud copies columns 56 to 79 from the given plane and leaves the rest of a fresh plane
    // at 0.
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 80 + x);
            EXPECT_EQ(renderer.plane.text[i], x >= 56 ? main_plane.text[i] : 0) << x << "," << y;
        }
    }

    gameover::Renderer scored = make_renderer();
    vp::score::Snapshot snapshot;
    snapshot.score_digits = {2, 3, 4, 5, 0, 0, 0, 0};
    snapshot.hiscore_digits = {0, 0, 0, 0, 1, 0, 0, 0};
    const vp::score::Snapshot copy = snapshot;
    // update_score leaves its snapshot unchanged, while score::render is given its own copy.
    scored.update_score(snapshot);
    EXPECT_EQ(snapshot, copy);
    vp::score::Snapshot reference = snapshot;
    vp::registration::TextPlane expected;
    // The expected plane applies only the kind 0 events from score::render, as strings with their
    // attributes.
    for (const auto& e : vp::score::render(reference)) {
        if (e.kind == 0) expected.put_string(e.x, e.y, e.text, static_cast<std::uint16_t>(e.attribute));
    }
    EXPECT_EQ(scored.plane.text, expected.text);
    EXPECT_EQ(scored.plane.attributes, expected.attributes);
    // Rows 4 and 6 at column 56 must be non-zero, so an empty render cannot pass.
    EXPECT_NE(scored.plane.text[6 * 80 + 56], 0);
    EXPECT_NE(scored.plane.text[4 * 80 + 56], 0);
}

TEST(GameOverRenderer, TextStaysVisibleOverTheTonedPicture) {
    gameover::Renderer renderer = make_renderer();
    // Writes one gaiji at column 20 of row 12.
    renderer.apply(Event{Kind::write, 20, 12, 0, 225, "\xB0"});
    const std::vector<unsigned char> black = renderer.rgb(0);
    int white = 0;
    // The cell block covers pixel rows 192 to 207 and columns 160 to 175, two 8-pixel cells wide.
    // At tone 0 the picture is black, so any pure white pixel here comes from the text.
    for (int y = 12 * 16; y < 13 * 16; ++y) {
        for (int x = 20 * 8; x < 22 * 8; ++x) {
            const std::size_t p = static_cast<std::size_t>(y * 640 + x) * 3;
            white += black[p] == 255 && black[p + 1] == 255 && black[p + 2] == 255;
        }
    }
    EXPECT_GT(white, 0);
    // Outside the text the picture is black at tone 0.
    EXPECT_EQ(black[(100 * 640 + 600) * 3], 0);
}

}  // namespace
