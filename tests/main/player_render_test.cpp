/*
 * Checks the two stages of player drawing. render_requests turns life state, the player's motion,
 * an option level and pattern, a blink counter and a scroll line into RenderDraw records of kind,
 * pixel x, pixel y and pattern. render_pixels checks every record and the sheet geometry, then
 * paints the cels into a 640 by 400 byte page. Positions are in 1/16-pixel units, so the request
 * tests check the conversion and the vertical wrap. The pixel tests read back corner colours from
 * synthetic sheets to see which cel landed where.
 */
#include "main/player_render.hpp"

#include "support/sheet_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
using vp::motion::Point;
using vp::player::LifeState;
using vp::player::RenderDraw;

namespace {

using vesk::test::expect_throw_message;

vp::motion::Motion at(Point current, Point velocity = {0, 0}) {
    vp::motion::Motion m;
    m.current = current;
    m.velocity = velocity;
    return m;
}

// A sheet of `count` cels whose cel c has colour (c % 14) + 1 at its top-left and bottom-right
// pixels and is transparent elsewhere.
vp::sprite::Sheet corner_sheet(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    vesk::test::BfntSpec sheet;
    sheet.width = width;
    sheet.height = height;
    for (std::uint32_t c = 0; c < count; ++c) {
        std::vector<std::uint8_t> cel(width * height, 0);
        cel.front() = static_cast<std::uint8_t>(c % 14 + 1);
        cel.back() = static_cast<std::uint8_t>(c % 14 + 1);
        sheet.cels.push_back(cel);
    }
    return vp::sprite::Sheet(vesk::test::write_bfnt(sheet));
}

}  // namespace

TEST(PlayerRender, PlayerSpriteKindPatternAndLine) {
    struct Case {
        Point current, velocity;
        std::uint8_t invincibility, blink, scrolling;
        std::uint16_t line;
        RenderDraw expected;
    };
    // x is current.x / 16 + 16 and y is (current.y - 128) / 16, giving 208 and 312 at the start.
    // Velocity 0, -64 and +48 give patterns 0, 1 and 2. With invincibility 5, blink 0 gives kind 1
    // and blink 2 gives kind 0.
    const Case cases[] = {
        {{3072, 5120}, {0, 0}, 0, 0, 1, 0, {0, 3072 / 16 + 16, (5120 - 128) / 16, 0}},
        {{3072, 5120}, {-64, 0}, 5, 0, 1, 0, {1, 208, 312, 1}},
        {{3072, 5120}, {48, 48}, 5, 2, 1, 0, {0, 208, 312, 2}},
        {{3072, 5120}, {0, 0}, 0, 0, 1, 100, {0, 208, 12, 0}},    // 312 + 100 folds to 12
        {{3072, 5120}, {0, 0}, 0, 0, 0, 100, {0, 208, 312, 0}},   // not scrolling: the line is ignored
        {{-40, 0}, {0, 0}, 0, 0, 0, 0, {0, -3 + 16, 392, 0}},     // floor division and the negative fold
    };
    for (const Case& c : cases) {
        LifeState life;
        life.invincibility = c.invincibility;
        life.scrolling = c.scrolling;
        const auto draws = vp::player::render_requests(life, at(c.current, c.velocity), 1, 38, c.blink, c.line);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0], c.expected) << c.current.x << "," << c.current.y << " line " << c.line;
    }
}

TEST(PlayerRender, OptionsFromLevelTwoAroundTheAnchor) {
    LifeState life;
    life.option_anchor = {1600, 3000};
    EXPECT_EQ(vp::player::render_requests(life, at({1600, 3000}), 1, 38, 1, 0).size(), 1u);
    // Level 1 draws only the player. Level 2 adds two options at anchor.x / 16 and 48 pixels
    // further right, at (anchor.y + 128) / 16, with pattern 39 from the argument.
    const auto draws = vp::player::render_requests(life, at({1600, 3000}), 2, 39, 1, 0);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1], (RenderDraw{2, 100, (3000 + 128) / 16, 39}));
    EXPECT_EQ(draws[2], (RenderDraw{2, 148, (3000 + 128) / 16, 39}));
}

TEST(PlayerRender, MissExplosionRing) {
    LifeState life;
    life.miss_timer = 1;
    life.option_anchor = {1600, 3000};
    // At 1 nothing of the player or the explosion is drawn; the options still are.
    EXPECT_EQ(vp::player::render_requests(life, at({3072, 3000}), 5, 38, 1, 0).size(), 2u);

    life.miss_timer = 20;
    life.miss_radius = 1000;
    life.miss_angle = 10;
    const auto draws = vp::player::render_requests(life, at({3072, 3000}), 0, 38, 1, 0);
    // The eight explosion sprites, all kind 0 with pattern 3: the first four sit at radius 1000
    // with the angle stepping by 64. The last four sit at 500, starting from -64 minus the angle
    // reached.
    ASSERT_EQ(draws.size(), 8u);
    std::int16_t radius = 1000;
    std::uint8_t angle = 10;
    for (int i = 0; i < 8; ++i) {
        const Point offset = vp::motion::polar(angle, radius);
        const int x = 3072 + offset.x;
        const int y = 3000 + offset.y;
        EXPECT_EQ(draws[i], (RenderDraw{0, static_cast<std::int16_t>((x >> 4) + 8),
                                        static_cast<std::int16_t>((y - 128) >> 4), 3}))
            << i;
        if (i == 3) {
            radius = 500;
            angle = static_cast<std::uint8_t>(-64 - angle);
        } else {
            angle = static_cast<std::uint8_t>(angle + 64);
        }
    }

    // Near the top edge a sprite is still made while y + 128 >= 0, and its line wraps.
    LifeState top;
    top.miss_timer = 10;
    top.miss_radius = 0;
    top.scrolling = 0;
    const auto edge = vp::player::render_requests(top, at({3072, -128}), 0, 38, 1, 0);
    ASSERT_EQ(edge.size(), 8u);
    // y of -128 gives (-256) >> 4 = -16, which wraps to 384.
    EXPECT_EQ(edge[0].y, 400 - 16);
    EXPECT_TRUE(vp::player::render_requests(top, at({3072, -129}), 0, 38, 1, 0).empty());
}

TEST(PlayerRender, PixelsDrawCelsWithWrapAndFlash) {
    const auto player = corner_sheet(32, 48, 3);
    const auto explosion = corner_sheet(48, 48, 1);
    const auto options = corner_sheet(16, 16, 12);
    // 256000 bytes is one byte per pixel of the 640 by 400 page.
    vp::Bytes page(256000, 0);
    const std::vector<RenderDraw> draws = {
        {0, 10, 20, 2},    // player cel 2: colour 3
        {1, 100, 380, 0},  // flashing player: colour 15, wraps past row 399
        {0, 592, 0, 3},    // explosion: colour 1
        {2, 624, 5, 39},   // option cel 11: colour 12
    };
    vp::player::render_pixels(draws, player, explosion, options, page);
    auto px = [&](int x, int y) { return page[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)]; };
    EXPECT_EQ(px(10, 20), 3);
    EXPECT_EQ(px(41, 67), 3);
    EXPECT_EQ(px(11, 20), 0);
    EXPECT_EQ(px(100, 380), 15);
    // The bottom-right row 380 + 47 wraps to 27.
    EXPECT_EQ(px(131, (380 + 47) % 400), 15);
    // Pattern 3 draws from the 48-wide explosion sheet, so x 592 reaches the right edge at 639.
    EXPECT_EQ(px(592, 0), 1);
    EXPECT_EQ(px(639, 47), 1);
    // Options patterns start at 28, so 39 is cel 11, whose colour is 11 % 14 + 1 = 12.
    EXPECT_EQ(px(624, 5), 12);
    EXPECT_EQ(px(639, 20), 12);
}

TEST(PlayerRender, PixelRefusalsDrawNothing) {
    const auto player = corner_sheet(32, 48, 3);
    const auto explosion = corner_sheet(48, 48, 1);
    const auto options = corner_sheet(16, 16, 12);
    vp::Bytes page(256000, 0);
    struct Case {
        RenderDraw draw;
        const char* message;
    };
    // A 32-wide player fits at x 608 but not 609. The explosion at 593 and the option at 625
    // overflow the same way. y must lie in 0..399, since rows wrap.
    const Case cases[] = {
        {{2, 0, 0, 27}, "invalid option pattern"},
        {{2, 0, 0, 40}, "invalid option pattern"},
        {{0, 0, 0, 4}, "invalid player pattern"},
        {{1, 0, 0, 9}, "invalid player pattern"},
        {{0, -1, 0, 0}, "player draw outside visible kernel domain"},
        {{0, 609, 0, 0}, "player draw outside visible kernel domain"},
        {{0, 593, 0, 3}, "player draw outside visible kernel domain"},
        {{2, 625, 0, 28}, "player draw outside visible kernel domain"},
        {{0, 0, 400, 0}, "player draw outside visible kernel domain"},
        {{0, 0, -1, 0}, "player draw outside visible kernel domain"},
    };
    for (const Case& c : cases) {
        // Each refused draw follows a valid one, and the page staying blank shows that nothing is
        // painted before the whole list passes.
        const std::vector<RenderDraw> draws = {{0, 10, 10, 0}, c.draw};
        expect_throw_message<std::invalid_argument>(
            [&] { vp::player::render_pixels(draws, player, explosion, options, page); }, c.message);
    }
    EXPECT_EQ(page, vp::Bytes(256000, 0));
    // The edges themselves are fine.
    vp::player::render_pixels({{0, 608, 399, 0}, {2, 624, 0, 28}}, player, explosion, options, page);

    const auto wrong_player = corner_sheet(32, 48, 4);
    const auto few_options = corner_sheet(16, 16, 11);
    const auto wide_explosion = corner_sheet(56, 48, 1);
    vp::Bytes short_page(255999, 0);
    // The geometry is checked even with no draws: a player sheet of 4 cels, an options sheet of 11
    // cels, a 56-wide explosion and a page one byte short are all refused.
    for (auto attempt : std::vector<std::function<void()>>{
             [&] { vp::player::render_pixels({}, wrong_player, explosion, options, page); },
             [&] { vp::player::render_pixels({}, player, explosion, few_options, page); },
             [&] { vp::player::render_pixels({}, player, wide_explosion, options, page); },
             [&] { vp::player::render_pixels({}, player, explosion, options, short_page); },
         }) {
        expect_throw_message<std::invalid_argument>(attempt, "invalid player renderer input geometry");
    }
}
