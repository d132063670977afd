/*
 * Tests the fixed-point motion helpers: 16-bit wrapping, an arithmetic shift by 8 that floors,
 * Motion::update, the quarter-sine and arctangent tables, sine and cosine folded from that table,
 * polar conversion and angle_to. Angles are 8-bit, with 256 steps to a full turn, so 64 is a
 * quarter turn and 128 a half. Sine and cosine are scaled so that 256 stands for 1. polar and
 * angle_to are built on these pieces, which is why the pieces are pinned first.
 */
#include "pc98/motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace vesk::portable::motion {
namespace {

// Worked case: 100000 minus 65536 is 34464, which is still above 32767, so it becomes 34464 minus
// 65536, or -31072.
TEST(MotionArithmetic, WrapReducesModulo65536IntoSigned16) {
    const struct {
        int value;
        std::int16_t expected;
    } cases[] = {{0, 0},        {32767, 32767}, {32768, -32768}, {-32768, -32768},
                 {-32769, 32767}, {65536, 0},   {65535, -1},     {-65537, -1},
                 {100000, -31072}};
    for (const auto& c : cases) {
        EXPECT_EQ(wrap(c.value), c.expected) << c.value;
    }
}

TEST(MotionArithmetic, FloorShiftRoundsTowardMinusInfinity) {
    const struct {
        int value;
        int expected;
    } cases[] = {{0, 0}, {255, 0}, {256, 1}, {-1, -1}, {-255, -1}, {-256, -1}, {-257, -2}, {-513, -3}};
    for (const auto& c : cases) {
        EXPECT_EQ(floor_shift8(c.value), c.expected) << c.value;
    }
}

TEST(MotionUpdate, KeepsPreviousAndWrapsEachComponent) {
    // The second point is overwritten by update, so its {5, 5} never shows. Adding the velocity
    // takes 32767 + 1 to -32768 and -32768 - 1 to 32767.
    Motion m{{32767, -32768}, {5, 5}, {1, -1}};
    m.update();
    EXPECT_EQ(m.previous, (Point{32767, -32768}));
    EXPECT_EQ(m.current, (Point{-32768, 32767}));
    EXPECT_EQ(m.velocity, (Point{1, -1}));
    m.update();
    EXPECT_EQ(m.previous, (Point{-32768, 32767}));
    EXPECT_EQ(m.current, (Point{-32767, 32766}));
}

TEST(MotionTables, MatchTheirDefiningFormulas) {
    // Rounds halves away from zero on both sides, so the expected table values do not depend on
    // the direction the platform rounds halves.
    const auto round_half_away = [](double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); };
    // The quarter table has 65 entries, 0 through 64 inclusive, so both ends of the quarter turn
    // are stored.
    for (int k = 0; k <= 64; ++k) {
        EXPECT_EQ(sine_quarter[k], round_half_away(256.0 * std::sin(k * M_PI / 128.0))) << k;
    }
    for (int q = 0; q < 256; ++q) {
        EXPECT_EQ(atan_ratio[q], round_half_away(std::atan(q / 256.0) * 128.0 / M_PI)) << q;
    }
    // The spot checks pin where the rounded arctangent steps up. For q = 3, atan(3/256) * 128 / pi
    // is about 0.477 and rounds to 0. For q = 4 it is about 0.637 and rounds to 1.
    EXPECT_EQ(atan_ratio[3], 0);
    EXPECT_EQ(atan_ratio[4], 1);
    EXPECT_EQ(atan_ratio[102], 15);
    EXPECT_EQ(atan_ratio[103], 16);
    EXPECT_EQ(atan_ratio[249], 31);
    EXPECT_EQ(atan_ratio[250], 32);
}

// Worked values: angle 32 is an eighth of a turn, and 256 * sin(pi/4) is 181.02, which rounds to
// 181. Angle 1 gives 256 * sin(pi/128), about 6.28, which rounds to 6.
TEST(MotionTrig, QuadrantsFoldOntoTheQuarterTable) {
    const struct {
        std::uint8_t angle;
        int sine;
        int cosine;
    } cases[] = {{0, 0, 256},   {64, 256, 0},   {128, 0, -256}, {192, -256, 0},
                 {32, 181, 181}, {96, 181, -181}, {160, -181, -181}, {224, -181, 181},
                 {1, 6, 256},   {255, -6, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(sine(c.angle), c.sine) << int{c.angle};
        EXPECT_EQ(cosine(c.angle), c.cosine) << int{c.angle};
    }
}

// Each component is speed times cosine or sine, shifted down by 8 with flooring. At angle 32 with
// speed 10 this gives 1810 >> 8 = 7. At angle 160 it gives -1810, which floors to -8, so
// directions that mirror each other are not symmetric.
TEST(MotionPolar, FloorsEachComponentSoMirroredDirectionsDiffer) {
    const struct {
        std::uint8_t angle;
        std::int16_t speed;
        Point expected;
    } cases[] = {
        {0, 256, {256, 0}},    {64, 256, {0, 256}},      {128, 100, {-100, 0}},
        {192, 16, {0, -16}},   {32, 10, {7, 7}},         {160, 10, {-8, -8}},
        {0, -1, {-1, 0}},      {64, -1, {0, -1}},        {96, 10, {-8, 7}},
        {0, 0, {0, 0}},        {128, -32768, {-32768, 0}},  // 32768 wraps to -32768
        {0, 32767, {32767, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(polar(c.angle, c.speed), c.expected) << int{c.angle} << " " << c.speed;
    }
}

// The difference is taken from `from` to `to`. A zero difference gives angle 0.
TEST(MotionAngleTo, GivesTheDirectionInEightBitAngles) {
    const struct {
        Point from;
        Point to;
        std::uint8_t expected;
    } cases[] = {
        {{0, 0}, {16, 0}, 0},        {{0, 0}, {0, 16}, 64},      {{0, 0}, {-16, 0}, 128},
        {{0, 0}, {0, -16}, 192},     {{0, 0}, {16, 16}, 32},     {{0, 0}, {-16, -16}, 160},
        {{0, 0}, {3, 2}, 24},        {{0, 0}, {100, -1}, 0},     {{0, 0}, {0, 0}, 0},
        {{0, 0}, {2, 3}, 40},        {{0, 0}, {-3, 2}, 104},     {{0, 0}, {-3, -2}, 152},
        {{0, 0}, {3, -2}, 232},      {{10, 10}, {26, 10}, 0},    {{5, 5}, {5, 5}, 0},
        // The difference wraps to 16 bits: 60000 to the left is 5536 to the right.
        {{30000, 0}, {-30000, 0}, 0},
        // Both magnitudes 0x8000: a diagonal without a table lookup.
        {{0, 0}, {-32768, -32768}, 160},
        // A magnitude of 0x8000 compares as negative; the quotient 0x8000 indexes entry 0.
        {{0, 0}, {-32768, 256}, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(angle_to(c.from, c.to), c.expected)
            << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

// A ratio that overflows raises std::domain_error with a fixed message. ADD_FAILURE flags the case
// where nothing is thrown. An exception of any other type would escape the loop and fail the test.
TEST(MotionAngleTo, MagnitudeOf0x8000OverflowingTheRatioIsADivideError) {
    const Point targets[] = {{-32768, 5}, {-32768, 0}, {0, -32768}, {5, -32768}, {-32768, 1}};
    for (const Point& to : targets) {
        try {
            angle_to({0, 0}, to);
            ADD_FAILURE() << "no error for " << to.x << "," << to.y;
        } catch (const std::domain_error& error) {
            EXPECT_EQ(std::string(error.what()), "iatan2 divide error");
        }
    }
}

}  // namespace
}  // namespace vesk::portable::motion
