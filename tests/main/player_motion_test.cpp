/*
 * Checks the player's input translation and per-frame movement. input_from_host_actions remaps a
 * host action word into the input word that Movement reads. Movement::update turns that word into
 * a velocity, moves the current position by it, clamps the result, and remembers which direction
 * bits were held so that a newly pressed key can take priority. Most tests run update on fresh
 * Movement objects from the bottom-centre start, so each expectation is that start plus one step.
 */
#include "main/player_motion.hpp"

#include <gtest/gtest.h>

namespace vp = vesk::portable;
using vp::motion::Point;
using vp::player::Movement;

TEST(PlayerInput, HostActionsMapToThePc98Word) {
    struct Case {
        std::uint16_t host, word;
    };
    // Bits 0x0001 to 0x0008 and 0x0020 pass through, 0x0800 becomes 0x0010, 0x1000 and 0x2000
    // swap, and the other listed bits are dropped. 0x3829 combines these into 0x3039.
    const Case cases[] = {
        {0x0001, 0x0001}, {0x0002, 0x0002}, {0x0004, 0x0004}, {0x0008, 0x0008}, {0x0020, 0x0020},
        {0x0800, 0x0010}, {0x1000, 0x2000}, {0x2000, 0x1000}, {0x0010, 0x0000}, {0x0100, 0x0000},
        {0x4000, 0x0000}, {0x8000, 0x0000}, {0x0400, 0x0000}, {0x3829, 0x3039}, {0xFFFF, 0x303F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vp::player::input_from_host_actions(c.host), c.word) << std::hex << c.host;
    }
}

TEST(PlayerMovement, StartsAndResetsAtTheBottomCentre) {
    Movement m;
    EXPECT_EQ(m.motion.current, (Point{3072, 5120}));
    EXPECT_EQ(m.motion.previous, (Point{3072, 5120}));
    EXPECT_EQ(m.motion.velocity, (Point{0, 0}));
    m.motion.current = {10, 10};
    m.motion.previous = {11, 11};
    m.motion.velocity = {5, 5};
    m.last_direction = 4;
    // Resetting restores both positions to the start but keeps the velocity and the remembered
    // direction.
    m.reset_stage_position();
    EXPECT_EQ(m.motion.current, (Point{3072, 5120}));
    EXPECT_EQ(m.motion.previous, (Point{3072, 5120}));
    EXPECT_EQ(m.motion.velocity, (Point{5, 5}));
    EXPECT_EQ(m.last_direction, 4);
}

TEST(PlayerMovement, AcceptedMasksAndSlowMode) {
    struct Case {
        std::uint16_t input;
        Point velocity;
    };
    // A single direction bit gives 64 on one axis; two-bit diagonals and the bits 0x0100 to 0x0800
    // give 48 on both.
    const Case cases[] = {
        {0x0000, {0, 0}},     {0x0001, {0, -64}},   {0x0002, {0, 64}},   {0x0004, {-64, 0}},
        {0x0008, {64, 0}},    {0x0005, {-48, -48}}, {0x0100, {-48, -48}}, {0x0009, {48, -48}},
        {0x0200, {48, -48}},  {0x0006, {-48, 48}},  {0x0400, {-48, 48}}, {0x000A, {48, 48}},
        {0x0800, {48, 48}},   {0x0031, {0, -64}},   {0xF0F8, {64, 0}},    // other bits are masked off
    };
    for (const Case& c : cases) {
        for (bool slow : {false, true}) {
            Movement m;
            m.update(c.input, slow);
            // Slow mode halves the velocity with an arithmetic shift, so -64 becomes -32 and -48
            // becomes -24.
            const Point expected = slow ? Point{static_cast<std::int16_t>(c.velocity.x >> 1),
                                                static_cast<std::int16_t>(c.velocity.y >> 1)}
                                        : c.velocity;
            EXPECT_EQ(m.motion.velocity, expected) << std::hex << c.input << " slow " << slow;
            EXPECT_EQ(m.motion.current, (Point{static_cast<std::int16_t>(3072 + expected.x),
                                               static_cast<std::int16_t>(5120 + expected.y)}));
            // The stored direction is the input masked with 0x0F0F, so 0xF0F8 is remembered as
            // 0x0008.
            EXPECT_EQ(m.last_direction, c.input & 0x0F0F);
        }
    }
}

TEST(PlayerMovement, NewlyPressedKeyWinsOverHeldOnes) {
    Movement m;
    m.update(0x0001, false);  // up alone
    EXPECT_EQ(m.last_direction, 1);
    // Only bits not held last frame count: 0x0003 & ~0x0001 leaves down. last_direction stays 1,
    // so repeating the input gives the same choice.
    m.update(0x0003, false);  // up and down: down is new
    EXPECT_EQ(m.motion.velocity, (Point{0, 64}));
    EXPECT_EQ(m.last_direction, 1);
    m.update(0x0003, false);  // the same choice again
    EXPECT_EQ(m.motion.velocity, (Point{0, 64}));

    // Three keys after a diagonal: the remaining new key decides, twice in a row.
    Movement three;
    three.update(0x0005, false);  // up-left
    three.update(0x000D, false);  // + right: 0x0D & ~0x05 = right
    EXPECT_EQ(three.motion.velocity, (Point{64, 0}));
    three.update(0x000D, false);
    EXPECT_EQ(three.motion.velocity, (Point{64, 0}));
    EXPECT_EQ(three.last_direction, 5);

    // A diagonal bit mixed with a held key leaves only the new part.
    Movement mixed;
    mixed.update(0x0001, false);
    mixed.update(0x0101, false);
    EXPECT_EQ(mixed.motion.velocity, (Point{-48, -48}));
    Movement fresh;
    // With nothing held, 0x0101 keeps both kinds of bit, so it is refused and not remembered.
    fresh.update(0x0101, false);  // nothing held: the mask stays mixed and refused
    EXPECT_EQ(fresh.motion.velocity, (Point{0, 0}));
    EXPECT_EQ(fresh.last_direction, 0);

    // A refused mask equal to the remembered one stands still and stays remembered.
    Movement same;
    same.last_direction = 0x0003;
    same.update(0x0003, false);
    EXPECT_EQ(same.motion.velocity, (Point{0, 0}));
    EXPECT_EQ(same.last_direction, 3);
}

TEST(PlayerMovement, ClampsCurrentButNotPrevious) {
    struct Case {
        Point start;
        std::uint16_t input;
        Point end;
    };
    // x is clamped to 128..6016 and y to 128..5632, while 200 - 64 = 136 lies inside and passes
    // unchanged.
    const Case cases[] = {
        {{130, 130}, 0x0005, {128, 128}}, {{6010, 5630}, 0x000A, {6016, 5632}},
        {{6016, 3000}, 0x0008, {6016, 3000}}, {{3000, 200}, 0x0001, {3000, 136}},
    };
    for (const Case& c : cases) {
        Movement m;
        m.motion.current = c.start;
        m.update(c.input, false);
        EXPECT_EQ(m.motion.current, c.end);
        // previous keeps the start position, which is the position before the move.
        EXPECT_EQ(m.motion.previous, c.start);
    }
}
