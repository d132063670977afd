#include <gtest/gtest.h>

#include <array>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "bosses/ilvane6.hpp"
#include "bosses/stage6.hpp"
#include "support/expect_throw.hpp"
#include "support/sheet_writer.hpp"

namespace vesk::portable::ilvane6 {
namespace {

using Pixel = std::tuple<int, int, int>;  // x, y, colour

System boss_at(motion::Point position, std::uint8_t sprite) {
    System boss(stage6::prepare({}, {}, 1).boss);
    boss.snapshot.phase = 8;
    boss.snapshot.motion.current = position;
    boss.snapshot.sprite = sprite;
    return boss;
}

std::vector<Draw> figures(const Foreground& f) {
    std::vector<Draw> out;
    for (const Draw& d : f.draws)
        if (d.kind == DrawKind::sprite || d.kind == DrawKind::overlay_sprite) out.push_back(d);
    return out;
}

Draw sprite_at(DrawKind kind, int x, int y, int sprite) {
    return Draw{kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(sprite),
                0, 0, 0, 0};
}

// The boss and its mirror in two halves; a damaged figure flashes by kind 11 on every other frame
// it is hurt, and drawing clears its damage byte.
TEST(Stage6Foreground, FiguresFlashAndClearTheirDamage) {
    System boss = boss_at({1600, 800}, 130);
    boss.mirror_state = 2;
    boss.mirror = {4544, 800};
    boss.snapshot.damage = 5;
    boss.mirror_damage = 0;
    Foreground f;
    Entities entities;
    laser::System lasers;
    lasers.initialize();
    f.prepare_render(boss, 0, lasers, entities);
    EXPECT_EQ(figures(f), (std::vector<Draw>{sprite_at(DrawKind::overlay_sprite, 84, 18, 130),
                                             sprite_at(DrawKind::overlay_sprite, 132, 18, 131),
                                             sprite_at(DrawKind::sprite, 268, 18, 130),
                                             sprite_at(DrawKind::sprite, 316, 18, 131)}));
    EXPECT_EQ(boss.snapshot.damage, 0);
    EXPECT_EQ(f.flash, 1);
    EXPECT_EQ(f.mirror_flash, 0);
    // Hurt again: flash is odd, no overlay; the mirror's first hit flashes.
    boss.snapshot.damage = 5;
    boss.mirror_damage = 7;
    f.prepare_render(boss, 0, lasers, entities);
    const std::vector<Draw> second = figures(f);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0].kind, DrawKind::sprite);
    EXPECT_EQ(second[2].kind, DrawKind::overlay_sprite);
    EXPECT_EQ(f.flash, 2);
    EXPECT_EQ(f.mirror_flash, 1);
    EXPECT_EQ(boss.mirror_damage, 0);
}

// With sprite 0 neither the boss nor the mirror is drawn, and both damage bytes stay.
TEST(Stage6Foreground, InvisibleBossKeepsBothDamageBytes) {
    System boss = boss_at({1600, 800}, 0);
    boss.mirror_state = 2;
    boss.snapshot.damage = 5;
    boss.mirror_damage = 7;
    Foreground f;
    Entities entities;
    laser::System lasers;
    lasers.initialize();
    f.prepare_render(boss, 0, lasers, entities);
    EXPECT_TRUE(figures(f).empty());
    EXPECT_EQ(boss.snapshot.damage, 5);
    EXPECT_EQ(boss.mirror_damage, 7);
    EXPECT_EQ(f.flash, 0);
}

// The aura comes first, cels 182 to 185 by bits 2 and 3 of the frame; phase 254 draws the
// enlarged explosion cel alone and phase 255 nothing.
TEST(Stage6Foreground, AuraAndDefeat) {
    System boss = boss_at({1600, 800}, 128);
    boss.aura = 1;
    Foreground f;
    Entities entities;
    entities.add_cross({160, 160}, 0, 1);
    laser::System lasers;
    lasers.initialize();
    for (const auto& [frame, cel] : {std::pair<int, int>{0, 182}, {4, 183}, {8, 184}, {12, 185}, {19, 182}}) {
        f.prepare_render(boss, static_cast<std::uint16_t>(frame), lasers, entities);
        ASSERT_FALSE(f.draws.empty());
        EXPECT_EQ(f.draws[0], sprite_at(DrawKind::sprite, 108, 42, cel)) << frame;
        // The cross comes last.
        EXPECT_EQ(f.draws.back(), sprite_at(DrawKind::sprite, 26, 10, 186)) << frame;
    }
    boss.snapshot.phase = 254;
    boss.snapshot.sprite = 6;
    f.prepare_render(boss, 0, lasers, entities);
    Draw magnified = sprite_at(DrawKind::magnified_sprite, 84, 18, 6);
    magnified.mode = 3;
    EXPECT_EQ(f.draws, std::vector<Draw>{magnified});
    boss.snapshot.phase = 255;
    f.prepare_render(boss, 0, lasers, entities);
    EXPECT_TRUE(f.draws.empty());
}

// The lasers' and the side objects' shapes: a colour record sets the colour of the shapes after it,
// carried from the lasers into the circle.
TEST(Stage6Foreground, ShapesCarryTheirColour) {
    System boss = boss_at({3072, 1280}, 0);
    Foreground f;
    Entities entities;
    entities.add_safety_circle({1600, 1600}, {});
    entities.circle.state = 2;
    entities.circle.colour = 9;
    laser::System lasers;
    lasers.initialize();
    laser::Slot& t = lasers.slots[0];
    t.colour = 8;
    t.charge_frames = 2;
    t.hold_frames = 40;
    t.max_width = 48;
    t.step = 4;
    t.origin = {3072, 1792};
    lasers.add({});
    for (int i = 0; i < 20; ++i) lasers.update({0, 0}, {});
    f.prepare_render(boss, 0, lasers, entities);
    std::vector<DrawKind> kinds;
    std::uint16_t colour = 0;
    for (const Draw& d : f.draws) {
        kinds.push_back(d.kind);
        if (d.kind == DrawKind::shape_colour) colour = d.colour;
        if (d.kind == DrawKind::disc || d.kind == DrawKind::rectangle || d.kind == DrawKind::vertical_line ||
            d.kind == DrawKind::circle) {
            EXPECT_EQ(d.colour, colour) << int(d.kind);
        }
    }
    ASSERT_GE(kinds.size(), 8u);
    EXPECT_EQ(kinds[0], DrawKind::shape_colour);
    const std::vector<DrawKind> circle = {DrawKind::shape_end,    DrawKind::shape_begin, DrawKind::shape_colour,
                                          DrawKind::disc,         DrawKind::shape_colour, DrawKind::circle,
                                          DrawKind::shape_end};
    EXPECT_EQ(std::vector<DrawKind>(kinds.end() - 7, kinds.end()), circle);
    const Draw& disc = f.draws[f.draws.size() - 4];
    EXPECT_EQ(disc.colour, 2);
    EXPECT_EQ(disc.sprite, 8);
    EXPECT_EQ(f.draws[f.draws.size() - 7 + 1].mode, 192);
    EXPECT_EQ(f.draws[f.draws.size() - 2].colour, 9);
}

// --- Rasters ---

sprite::Sheet one_cel(std::uint32_t width, const std::vector<std::uint8_t>& pixels) {
    vesk::test::BfntSpec wanted;
    wanted.width = width;
    wanted.height = static_cast<std::uint32_t>(pixels.size() / width);
    wanted.cels.push_back(pixels);
    return sprite::Sheet(vesk::test::write_bfnt(wanted));
}

// Kind 11 sets bit 1 of the picture under the cel's shape: over 0 it gives 2, over 13 15, over 2 2.
TEST(Stage6Rasters, OverlaySetsBitOneUnderTheShape) {
    std::vector<std::uint8_t> cel(16 * 2, 0);
    cel[0] = 5;
    cel[1] = 9;
    cel[2] = 1;
    cel[17] = 4;  // row 1
    const sprite::Sheet sheet = one_cel(16, cel);
    std::map<std::pair<int, int>, int> picture = {{{100, 50}, 0}, {{101, 50}, 13}, {{102, 50}, 2}, {{101, 51}, 7}};
    std::vector<Pixel> written;
    raster_sprite(
        sheet, 0, 100, 50, DrawKind::overlay_sprite,
        [&](int x, int y) { return static_cast<std::uint8_t>(picture[{x, y}]); },
        [&](int x, int y, std::uint8_t v) { written.emplace_back(x, y, v); });
    EXPECT_EQ(written, (std::vector<Pixel>{{100, 50, 2}, {101, 50, 15}, {102, 50, 2}, {101, 51, 7}}));

    // The other kinds are those of the stage-5 raster; anything else is refused.
    std::vector<Pixel> plain;
    raster_sprite(sheet, 0, 100, 50, DrawKind::sprite, {}, [&](int x, int y, std::uint8_t v) { plain.emplace_back(x, y, v); });
    EXPECT_EQ(plain, (std::vector<Pixel>{{100, 50, 5}, {101, 50, 9}, {102, 50, 1}, {101, 51, 4}}));
    for (const DrawKind kind : {DrawKind::defeat_sprite, DrawKind::circle, DrawKind::shape_begin, DrawKind{40}}) {
        vesk::test::expect_throw_message<std::invalid_argument>(
            [&] { raster_sprite(sheet, 0, 0, 0, kind, {}, [](int, int, std::uint8_t) {}); },
            "unsupported Ilvane6 sprite raster kind");
    }
}

std::vector<Pixel> mono(const std::array<std::uint8_t, 32>& mask, std::int16_t x, std::int16_t y, std::uint8_t colour) {
    std::vector<Pixel> out;
    raster_mono(mask, x, y, colour, [&](int px, int py, std::uint8_t v) { out.emplace_back(px, py, v); });
    return out;
}

// A mask past the right edge continues one row lower at the left; x is taken as unsigned 16-bit,
// so x -8 lands 8191 bytes into the page, and offsets past the page are dropped.
TEST(Stage6Rasters, MonoMaskPlaneAddressing) {
    std::array<std::uint8_t, 32> mask{};
    mask[0] = 0xFF;
    mask[1] = 0x81;  // row 0: columns 0..8 and 15
    mask[31] = 0x01;  // row 15: column 15
    std::vector<Pixel> at632 = mono(mask, 632, 100, 0x1C);
    std::vector<Pixel> expected;
    for (int c = 0; c < 8; ++c) expected.emplace_back(632 + c, 100, 12);
    expected.emplace_back(0, 101, 12);
    expected.emplace_back(7, 101, 12);
    expected.emplace_back(7, 116, 12);
    EXPECT_EQ(at632, expected);

    // x -8: byte 8191 of the row: (80 y + 8191) x 8 = 65528 + 640 y, i.e. (248, 102 + y).
    std::vector<Pixel> minus8 = mono(mask, -8, 0, 3);
    ASSERT_EQ(minus8.size(), 11u);
    EXPECT_EQ(minus8.front(), (Pixel{248, 102, 3}));
    EXPECT_EQ(minus8[8], (Pixel{256, 102, 3}));
    EXPECT_EQ(minus8.back(), (Pixel{263, 117, 3}));
    // Rows whose offset passes the page's end (31999) are dropped: at y 297 the last mask row, at
    // y 298 every row.
    EXPECT_EQ(mono(mask, -8, 297, 3).size(), 10u);
    EXPECT_TRUE(mono(mask, -8, 298, 3).empty());
    // A negative y wraps modulo 65536: the mask rows above the page are dropped, the others land.
    EXPECT_EQ(mono(mask, 0, -1, 3), (std::vector<Pixel>{{15, 14, 3}}));
}

}  // namespace
}  // namespace vesk::portable::ilvane6
