// The picture of a waiting game: the frame dimmed, the band and the centred line, on fonts whose
// glyphs the tests choose.

#include "frontend/view_window_wait.hpp"

#include "support/font_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace vw = vesk::portable::window_wait;

namespace {

// A font with one ink pixel: column 0 of row 0 of 'P' (the line's first letter) and column 7 of
// row 15 of 'n' (its last), every other glyph blank.
vp::dialog::Font corner_font() {
    std::array<std::uint8_t, 16> p{}, n{};
    p[0] = 0x80;
    n[15] = 0x01;
    return vp::dialog::Font(vt::FontBuilder().ank('P', p).ank('n', n).build());
}

// A font whose printable glyphs are all ink.
vp::dialog::Font solid_font() {
    vt::FontBuilder builder;
    std::array<std::uint8_t, 16> solid;
    solid.fill(0xFF);
    for (int c = 0x20; c < 0x7F; ++c) builder.ank(static_cast<std::uint8_t>(c), solid);
    return vp::dialog::Font(builder.build());
}

// A frame whose pixels all differ.
vp::Frame pattern_frame(std::uint32_t width, std::uint32_t height) {
    vp::Frame frame = vp::blank_frame(width, height);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = 0xFF000000 | static_cast<std::uint32_t>(i * 2654435761u & 0xFFFFFF);
    }
    return frame;
}

}  // namespace

TEST(WindowWait, TheTitlesAndTheLineSayTheSameWords) {
    EXPECT_STREQ(vw::title, L"VESK Rodu 64");
    EXPECT_STREQ(vw::waiting_title, L"VESK Rodu 64 - Paused - press a key to play on");
    EXPECT_STREQ(vw::line, "Paused - press a key to play on");
}

// The band spans the width, centred in the height; the line is centred in both.
TEST(WindowWait, TheBandAndTheLineAreCentredAndClippedToThePicture) {
    struct Case {
        std::uint32_t width, height;
        std::uint32_t band_top, band_bottom;
        std::int64_t line_left, line_top;
    };
    const Case cases[] = {
        {640, 400, 184, 216, 196, 192},
        {320, 200, 84, 116, 36, 92},
        {100, 20, 0, 20, -74, 2},  // narrower than the line and lower than the band
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        const vw::Layout at = vw::layout(k.width, k.height);
        EXPECT_EQ(at.band_top, k.band_top);
        EXPECT_EQ(at.band_bottom, k.band_bottom);
        EXPECT_EQ(at.line_left, k.line_left);
        EXPECT_EQ(at.line_top, k.line_top);
    }
}

// Outside the band every colour is halved; the band is black but for the line's ink, whose first
// and last pixels sit as far from the picture's sides; the frame itself is left as it was.
TEST(WindowWait, ThePictureIsTheFrameHalvedWithTheLineOnABlackBand) {
    vp::Frame frame = pattern_frame(640, 400);
    const std::pair<std::uint32_t, std::uint32_t> colours[] = {
        {0xFFFFFFFF, 0xFF7F7F7F}, {0xFF010203, 0xFF000101}, {0xFF808080, 0xFF404040}, {0xFF000000, 0xFF000000},
        {0x00FE00FF, 0xFF7F007F},  // an alpha-less colour comes out opaque
    };
    for (std::size_t i = 0; i < std::size(colours); ++i) frame.pixels[i] = colours[i].first;
    const vp::Frame before = frame;
    std::vector<std::uint32_t> picture{1, 2, 3};
    vw::draw(frame, corner_font(), picture);
    EXPECT_EQ(frame, before);
    ASSERT_EQ(picture.size(), 640u * 400u);
    for (std::size_t i = 0; i < std::size(colours); ++i) EXPECT_EQ(picture[i], colours[i].second) << i;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> ink;
    for (std::uint32_t y = 0; y < 400; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            const std::uint32_t shown = picture[y * 640 + x];
            const std::uint32_t p = frame.pixels[y * 640 + x];
            if (y < 184 || y >= 216) {
                ASSERT_EQ(shown, 0xFF000000 | ((p >> 1) & 0x7F7F7F)) << x << "," << y;
            } else if (shown == vw::ink_color) {
                ink.emplace_back(x, y);
            } else {
                ASSERT_EQ(shown, vw::band_color) << x << "," << y;
            }
        }
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{196, 192}, {443, 207}};
    EXPECT_EQ(ink, expected);
    EXPECT_EQ(196u, 640u - 1 - 443u);
}

// Ink only from the font: an empty one leaves the band bare; a narrow frame takes the part of the
// line it has room for.
TEST(WindowWait, AnEmptyFontLeavesTheBandBareAndASmallFrameClipsTheLine) {
    std::vector<std::uint32_t> picture;
    vw::draw(pattern_frame(640, 400), vp::dialog::Font(), picture);
    EXPECT_EQ(std::count(picture.begin(), picture.end(), vw::ink_color), 0);
    EXPECT_TRUE(std::all_of(picture.begin() + 184 * 640, picture.begin() + 216 * 640,
                            [](std::uint32_t p) { return p == vw::band_color; }));

    vw::draw(pattern_frame(100, 20), solid_font(), picture);
    ASSERT_EQ(picture.size(), 100u * 20u);
    for (std::uint32_t y = 0; y < 20; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            const bool line = y >= 2 && y < 18;
            ASSERT_EQ(picture[y * 100 + x], line ? vw::ink_color : vw::band_color) << x << "," << y;
        }
    }

    vw::draw(vp::Frame{}, solid_font(), picture);
    EXPECT_TRUE(picture.empty());
}
