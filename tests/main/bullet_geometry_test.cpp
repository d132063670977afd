/*
 * Checks the angle, sprite and tuning helpers of the bullet namespace against fixed tables. It
 * covers spread and ring member angles in a 256-step turn, aim and rotation, directional sprite
 * cels, the pellet image, and how tune rewrites a BulletTemplate's pattern, count and spread by
 * difficulty and rank. Inputs outside a group or image must throw std::out_of_range with a fixed
 * message.
 */
#include "main/bullet_geometry.hpp"
#include "main/enemy_bullets.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
namespace bullet = vp::bullet;

namespace {

using vesk::test::expect_throw_message;

// Collects spread_member_angle for members 0 to size - 1 in order, so each test compares the whole
// fan at once.
std::vector<int> spread(std::uint8_t size, std::uint8_t step) {
    std::vector<int> out;
    for (std::uint16_t i = 0; i < size; ++i) {
        out.push_back(bullet::spread_member_angle(i, size, step));
    }
    return out;
}

}  // namespace

TEST(BulletAngles, SpreadsFanOutAlternatingSides) {
    // Odd sizes put member 0 on the centre, then alternate one step below and above: 0, -10 (246),
    // +10. Even sizes start half a step off centre: 5, -5 (251), 15, -15 (241).
    EXPECT_EQ(spread(3, 10), (std::vector<int>{0, 246, 10}));
    EXPECT_EQ(spread(4, 10), (std::vector<int>{5, 251, 15, 241}));
    EXPECT_EQ(spread(5, 7), (std::vector<int>{0, 249, 7, 242, 14}));
    EXPECT_EQ(spread(1, 99), (std::vector<int>{0}));
    // Wide steps wrap modulo 256.
    EXPECT_EQ(spread(3, 200), (std::vector<int>{0, 56, 200}));
    // A member index at or past the size throws, so a size of 0 has no valid member.
    expect_throw_message<std::out_of_range>([] { bullet::spread_member_angle(0, 0, 1); }, "spread member outside group");
    expect_throw_message<std::out_of_range>([] { bullet::spread_member_angle(3, 3, 1); }, "spread member outside group");
}

TEST(BulletAngles, RingsDivideTheTurn) {
    // Member i of n lies at i * 256 / n rounded down: 2 of 3 gives 512 / 3 = 170, and 254 of 255
    // gives 254.
    for (std::uint16_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bullet::ring_member_angle(i, 8), 32 * i);
    }
    EXPECT_EQ(bullet::ring_member_angle(2, 3), 170);
    EXPECT_EQ(bullet::ring_member_angle(254, 255), 254);
    expect_throw_message<std::out_of_range>([] { bullet::ring_member_angle(0, 0); }, "ring member outside group");
    expect_throw_message<std::out_of_range>([] { bullet::ring_member_angle(8, 8); }, "ring member outside group");
}

TEST(BulletAngles, AimRotationAndDirectionalCel) {
    // Without aim the two values add and wrap, so 200 + 100 = 300 becomes 44. With aim another 100
    // is added, so 400 becomes 144.
    EXPECT_EQ(bullet::apply_aim_and_rotation(200, false, 100, 100), 44);
    EXPECT_EQ(bullet::apply_aim_and_rotation(200, true, 100, 100), 144);
    struct Case {
        std::uint8_t angle;
        std::uint8_t cel;
    };
    // The cases fit (angle + 3) / 8 taken modulo 16: 4 gives 0, 5 gives 1, 124 gives 15, 125
    // reaches 16 and wraps to 0, and 250 gives 31, which is 15.
    for (const Case c : {Case{0, 0}, Case{4, 0}, Case{5, 1}, Case{64, 8}, Case{124, 15}, Case{125, 0}, Case{250, 15}}) {
        EXPECT_EQ(bullet::directional_sprite_cel(c.angle), c.cel) << int{c.angle};
    }
}

TEST(BulletPellet, ImageIsTheShadedDisc) {
    // Rows 0 to 5 are rebuilt here from doubled coordinates, so the disc is centred at 3.5, 3.5. A
    // pixel is inside when its doubled squared distance is under 65: (0, 3) gives 49 + 1 = 50 and
    // is in, while the corner (0, 0) gives 98 and is out. Inside pixels are 15, except the listed
    // rim pixels, which are 9.
    for (std::uint32_t y = 0; y < 6; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const int dx = 2 * static_cast<int>(x) - 7;
            const int dy = 2 * static_cast<int>(y) - 7;
            const bool disc = dx * dx + dy * dy < 65;
            const bool rim = (x == 7 && (y == 3 || y == 4)) || (y == 5 && (x < 1 || x > 5));
            EXPECT_EQ(bullet::pellet_pixel(x, y), disc ? (rim ? 9 : 15) : 0) << x << "," << y;
        }
    }
    // Rows 6 and 7 are only spot-checked: (1, 6) is inside at 50 and shaded 9, while (0, 6) is at
    // 74 and empty.
    EXPECT_EQ(bullet::pellet_pixel(0, 6), 0);
    EXPECT_EQ(bullet::pellet_pixel(1, 6), 9);
    EXPECT_EQ(bullet::pellet_pixel(5, 7), 9);
    EXPECT_EQ(bullet::pellet_pixel(6, 7), 0);
    // Either coordinate at 8 falls outside the 8 by 8 image and throws.
    expect_throw_message<std::out_of_range>([] { bullet::pellet_pixel(8, 0); }, "pellet pixel");
    expect_throw_message<std::out_of_range>([] { bullet::pellet_pixel(0, 8); }, "pellet pixel");
}

TEST(BulletTune, ByPatternDifficultyAndRank) {
    struct Case {
        std::uint8_t pattern, difficulty, rank, count, spread;
        std::uint8_t out_pattern, out_count, out_spread;
    };
    // Patterns 0 and 1 become 45 to 48 with spread 6 on difficulties 2 and 3, but stay unchanged
    // on difficulties 0, 1 and 4. Patterns 29, 49 and 65 are left as they were.
    const Case cases[] = {
        // Stacks.
        {47, 1, 24, 2, 10, 47, 3, 10},
        {47, 1, 6, 3, 10, 47, 2, 10},
        {48, 0, 6, 1, 20, 48, 1, 15},   // count below 2 on difficulty 0: only the spread, then stop
        {48, 0, 6, 3, 20, 48, 1, 15},   // 3 -> 2 by rank, then 2 -> 1 and the spread by difficulty
        {47, 0, 16, 1, 20, 47, 1, 15},  // count 1 keeps its count, the spread still narrows
        {47, 2, 16, 2, 10, 47, 2, 15},
        {47, 3, 16, 2, 10, 47, 3, 15},
        {47, 3, 6, 1, 10, 47, 2, 15},   // count below 2 off difficulty 0 goes on to the difficulty step
        {47, 2, 16, 2, 200, 47, 2, 44}, // 200 + 100 wraps
        // Rings.
        {38, 1, 24, 8, 0, 38, 12, 0},
        {44, 1, 20, 8, 0, 44, 10, 0},
        {38, 1, 10, 8, 0, 38, 6, 0},
        {38, 1, 4, 8, 0, 38, 2, 0},
        {38, 1, 4, 4, 0, 38, 4, 0},
        {38, 1, 4, 5, 0, 38, 255, 0},   // 5 - 6 wraps to 255
        {38, 0, 4, 5, 0, 38, 127, 0},
        {38, 0, 16, 16, 0, 38, 8, 0},
        {38, 2, 16, 16, 0, 38, 24, 0},
        {38, 2, 16, 40, 0, 38, 48, 0},
        {38, 2, 16, 100, 0, 38, 22, 0}, // 300 wraps to 44 before halving
        {38, 3, 16, 16, 0, 38, 32, 0},
        {38, 3, 16, 30, 0, 38, 48, 0},
        {38, 3, 16, 130, 0, 38, 4, 0},  // 260 wraps to 4
        {38, 4, 24, 8, 0, 38, 12, 0},
        // Spreads.
        {45, 1, 24, 3, 8, 45, 5, 8},
        {45, 1, 6, 3, 8, 45, 1, 8},
        {46, 1, 6, 2, 8, 46, 2, 8},
        {45, 0, 16, 3, 8, 45, 1, 8},
        {45, 0, 6, 2, 8, 45, 2, 8},
        {45, 2, 16, 3, 8, 45, 5, 8},
        {46, 3, 16, 3, 8, 46, 7, 8},
        // Other patterns.
        {27, 0, 16, 8, 0, 27, 4, 0},
        {28, 0, 16, 8, 0, 28, 8, 0},
        {27, 2, 16, 8, 0, 27, 12, 0},
        {28, 3, 16, 8, 0, 28, 16, 0},
        {0, 3, 16, 1, 0, 45, 3, 6},
        {0, 2, 16, 1, 0, 47, 2, 6},
        {1, 3, 16, 1, 0, 46, 3, 6},
        {1, 2, 16, 1, 0, 48, 2, 6},
        {1, 1, 16, 1, 0, 1, 1, 0},
        {1, 4, 16, 1, 0, 1, 1, 0},
        {1, 0, 16, 1, 0, 1, 1, 0},
        {29, 3, 30, 5, 3, 29, 5, 3},
        {49, 3, 30, 5, 3, 49, 5, 3},
        {65, 2, 30, 5, 3, 65, 5, 3},
    };
    // Each case starts from a fresh template with only pattern, count and spread set; speed is 77
    // so the last check shows tune never touches it.
    for (const Case& c : cases) {
        vp::enemy::BulletTemplate t;
        t.pattern = c.pattern;
        t.count = c.count;
        t.spread = c.spread;
        t.speed = 77;
        bullet::tune(t, c.difficulty, c.rank);
        SCOPED_TRACE(testing::Message() << "pattern " << int{c.pattern} << " d " << int{c.difficulty} << " r "
                                        << int{c.rank} << " count " << int{c.count});
        EXPECT_EQ(t.pattern, c.out_pattern);
        EXPECT_EQ(t.count, c.out_count);
        EXPECT_EQ(t.spread, c.out_spread);
        EXPECT_EQ(t.speed, 77);
    }
}
