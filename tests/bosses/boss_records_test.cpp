/*
 * Checks the default values and field types of the boss records, and how the circle system hands
 * out slots and ends a circle. Each test builds a fresh record or system, so no state is shared
 * between them.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "bosses/caddel.hpp"
#include "bosses/circles.hpp"
#include "bosses/midboss.hpp"

namespace vesk::portable {
namespace {

TEST(CaddelSnapshot, DefaultRecord) {
    const caddel::Snapshot s;
    EXPECT_EQ(s.sprite, 128);
    EXPECT_EQ(s.hit_box, (motion::Point{384, 256}));
    EXPECT_EQ(s.reward_flag, 1);
    EXPECT_EQ(s.slowdown, 1);
    EXPECT_EQ(s.tone, 100);
    EXPECT_EQ(s.exploded, 0);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.score, 0u);
    EXPECT_EQ(s.motion, motion::Motion{});
}

TEST(CircleSystem, AddTakesTheFirstFreeSlotAndTruncatesTowardZero) {
    circle::System circles;
    // The centre is stored as x / 16 + 32 and y / 16 + 16, truncating: 3000 / 16 = 187 gives 203,
    // and on the next call 6143 / 16 = 383 gives 415 and 5887 / 16 = 367 gives 383.
    ASSERT_TRUE(circles.add({-17, 3000}, true));
    EXPECT_EQ(circles.circles[0], (circle::Circle{1, 0, {31, 203}, 4, 8}));  // -17 / 16 = -1
    ASSERT_TRUE(circles.add({6143, 5887}, false));
    EXPECT_EQ(circles.circles[1], (circle::Circle{1, 0, {415, 383}, 132, -8}));
    // State 0 frees slot 0, so the next add reuses it before slot 2.
    circles.circles[0].state = 0;
    ASSERT_TRUE(circles.add({0, 0}, true));
    EXPECT_EQ(circles.circles[0].centre, (motion::Point{32, 16}));
    for (int i = 2; i < 16; ++i) ASSERT_TRUE(circles.add({0, 0}, true));
    EXPECT_FALSE(circles.add({0, 0}, true));
}

TEST(CircleSystem, RunsSeventeenFramesThenAnEraseFrame) {
    circle::System circles;
    circles.add({0, 0}, true);
    for (int frame = 1; frame <= 16; ++frame) {
        circles.update();
        ASSERT_EQ(circles.circles[0].state, 1) << frame;
    }
    // The seventeenth update moves the circle to state 2 with radius 4 + 17 * 8 = 140, and the
    // update after that frees the slot.
    circles.update();
    EXPECT_EQ(circles.circles[0].state, 2);
    EXPECT_EQ(circles.circles[0].radius, 4 + 17 * 8);
    circles.update();
    EXPECT_EQ(circles.circles[0].state, 0);
}

TEST(MidbossSnapshot, PlainZeroRecord) {
    const midboss::Snapshot s;
    EXPECT_EQ(s.start_frame, 0);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.hp, 0);
}

// Hit points and phase frame are signed: a hit that takes a midboss below zero leaves it below 1.
TEST(MidbossSnapshot, HitPointsAndPhaseFrameAreSignedWords) {
    static_assert(std::is_same_v<decltype(midboss::Snapshot::hp), std::int16_t>);
    static_assert(std::is_same_v<decltype(midboss::Snapshot::phase_frame), std::int16_t>);
    static_assert(std::is_same_v<decltype(midboss::Snapshot::start_frame), std::uint16_t>);
}

}  // namespace
}  // namespace vesk::portable
