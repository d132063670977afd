/*
 * Exercises the thick-laser pool. Slot 0 is a template that a boss fills, and slots 1 and 2 are
 * live lasers. add copies the template into the first free live slot and plays sound 5, and pull
 * copies it into a chosen slot. update moves each live slot through charge, grow, hold and shrink,
 * testing the player against an area that widens with the slot's width. draws turns live slots
 * into colour, circle and rect commands closed by an end command. The helpers build a pool with a
 * ready template, a pool with one holding laser, and the expected draw commands.
 */
#include "bosses/thick_lasers.hpp"

#include "support/expect_throw.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;
namespace laser = vp::laser;
namespace vt = vesk::test;

namespace {

// A pool whose template is set up by a boss: charge 3 frames, hold 2, max width 60, step 6.
laser::System ready_pool() {
    // initialize runs before the template fields are set, so they survive; the next test shows a
    // later initialize keeps them but sets slot 0's step to 1.
    laser::System pool;
    pool.initialize();
    laser::Slot& pattern = pool.slots[0];
    pattern.origin = {3072, 1024};
    pattern.charge_frames = 3;
    pattern.hold_frames = 2;
    pattern.colour = 6;
    pattern.max_width = 60;
    pattern.step = 6;
    return pool;
}

// A pool with one laser holding at `width` half-width, origin (1000, 2000).
laser::System holding(std::int16_t width) {
    // No initialize here; hold_frames 1000 keeps the laser in hold, so a test's single update
    // never ends it.
    laser::System pool;
    laser::Slot& slot = pool.slots[1];
    slot.state = laser::kHold;
    slot.origin = {1000, 2000};
    slot.frame = 1;
    slot.hold_frames = 1000;
    slot.width = slot.max_width = width;
    return pool;
}

// Draw builders in the field order the pool emits: kind 1 sets a colour, 3 draws a circle with its
// radius last, 4 draws a rect from (x, y) to (x2, y2), and 5 ends the list.
laser::Draw colour(int c) { return {1, 192, static_cast<std::int16_t>(c), 0, 0, 0, 0, 0}; }
laser::Draw circle(int x, int y, int r) {
    return {3, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, 0, static_cast<std::int16_t>(r)};
}
laser::Draw rect(int x, int y, int x2, int y2) {
    return {4, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x2),
            static_cast<std::int16_t>(y2), 0};
}
const laser::Draw kEnd{5, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST(ThickLasers, InitializeFreesTheLiveSlotsAndKeepsTheBossFields) {
    laser::System pool = ready_pool();
    pool.slots[0].frame = 9;
    pool.slots[0].width = 40;
    pool.slots[0].state = 4;
    pool.slots[1].state = 3;
    pool.slots[2].state = 1;
    pool.slots[2].width = 17;
    pool.player_hit = 1;
    // Live slots go back to free, and slot 0 loses its frame, width and state with step set to 1,
    // while slot 2's width and player_hit stay as they were.
    pool.initialize();
    laser::System expected = ready_pool();
    expected.slots[0].step = 1;
    expected.slots[2].width = 17;
    expected.player_hit = 1;
    EXPECT_EQ(pool, expected);
}

TEST(ThickLasers, AddTakesTheFreeSlotsThenRefuses) {
    laser::System pool = ready_pool();
    std::vector<std::uint16_t> sounds;
    const laser::SoundCallback sound = [&](std::uint16_t effect) { sounds.push_back(effect); };
    EXPECT_TRUE(pool.add(sound));
    // The first free live slot gets an exact copy of the template.
    EXPECT_EQ(pool.slots[1], pool.slots[0]);
    pool.slots[0].origin = {100, 200};
    EXPECT_TRUE(pool.add({}));  // an empty callback plays nothing
    EXPECT_EQ(pool.slots[2], pool.slots[0]);
    const laser::System before = pool;
    // With both live slots taken, add returns false, changes nothing and plays no sound, so only
    // the first add's sound 5 is logged.
    EXPECT_FALSE(pool.add(sound));
    EXPECT_EQ(pool, before);
    EXPECT_EQ(sounds, std::vector<std::uint16_t>{5});

    // A freed first slot is taken again before the second.
    pool.slots[1].state = laser::kFree;
    pool.slots[0].colour = 2;
    // Slot 1 is free again, so this add takes it rather than failing, copying the new colour.
    EXPECT_TRUE(pool.add(sound));
    EXPECT_EQ(pool.slots[1].colour, 2);
}

TEST(ThickLasers, PullCopiesWhateverTheSlotHolds) {
    laser::System pool = ready_pool();
    pool.slots[2].state = laser::kHold;
    // pull(n) copies slot 0 into slot n + 1 whatever that slot's state, here overwriting a holding
    // laser; n = 2 passes the last slot and throws.
    pool.pull(1);
    EXPECT_EQ(pool.slots[2], pool.slots[0]);
    pool.pull(0);
    EXPECT_EQ(pool.slots[1], pool.slots[0]);
    vt::expect_throw_message<std::out_of_range>([&] { pool.pull(2); }, "thick laser slot");
}

TEST(ThickLasers, ChargesGrowsToExactlyTheMaximumHoldsAndShrinks) {
    laser::System pool = ready_pool();
    std::vector<std::uint16_t> sounds;
    const laser::SoundCallback sound = [&](std::uint16_t effect) { sounds.push_back(effect); };
    pool.add(sound);
    const laser::Slot& slot = pool.slots[1];
    const vp::motion::Point away{0, -30000};  // above every laser: never hit

    // Charge: charge_frames + 1 updates, the last one starting the growth with sound 6.
    for (int i = 1; i <= 3; ++i) {
        pool.update(away, sound);
        ASSERT_EQ(slot.state, laser::kCharge);
        ASSERT_EQ(slot.frame, i);
    }
    // The fourth update, one past charge_frames 3, starts growth at frame 1.
    pool.update(away, sound);
    EXPECT_EQ(slot.state, laser::kGrow);
    EXPECT_EQ(slot.frame, 1);
    EXPECT_EQ(sounds, (std::vector<std::uint16_t>{5, 6}));

    // Grow by 6 from width 1: ten frames, ending at exactly 60 rather than 61.
    for (int i = 1; i <= 9; ++i) {
        pool.update(away, sound);
        ASSERT_EQ(slot.state, laser::kGrow);
        ASSERT_EQ(slot.width, 1 + 6 * i);
    }
    // 1 + 6 x 10 would be 61, so the tenth step stops at max_width 60 and begins the hold at frame
    // 1.
    pool.update(away, sound);
    EXPECT_EQ(slot.state, laser::kHold);
    EXPECT_EQ(slot.width, 60);
    EXPECT_EQ(slot.frame, 1);

    pool.update(away, sound);
    EXPECT_EQ(slot.state, laser::kHold);
    // The second hold update, at hold_frames 2, starts the shrink.
    pool.update(away, sound);
    EXPECT_EQ(slot.state, laser::kShrink);
    EXPECT_EQ(slot.frame, 1);

    // Shrink counts frames on from 1 while the width drops by step each update.
    for (int i = 1; i <= 9; ++i) {
        pool.update(away, sound);
        ASSERT_EQ(slot.state, laser::kShrink);
        ASSERT_EQ(slot.width, 60 - 6 * i);
        ASSERT_EQ(slot.frame, 1 + i);
    }
    // 60 - 6 x 10 = 0 frees the slot; no further sound plays, and the player, far above, is never
    // hit.
    pool.update(away, sound);
    EXPECT_EQ(slot.state, laser::kFree);
    EXPECT_EQ(pool.player_hit, 0);
    EXPECT_EQ(sounds.size(), 2u);
    // One add filled only slot 1.
    EXPECT_EQ(pool.slots[2].state, laser::kFree);
}

TEST(ThickLasers, DamageAreaFollowsTheWidth) {
    struct Case {
        std::int16_t width;
        vp::motion::Point player;
        bool hit;
    };
    // In every row the area starts 8w below the origin (16 for w 2, 504 for 63, 512 for 64) and
    // spans the half-width either side of x 1000, so width 2 gives 976 to 1024.
    const Case cases[] = {
        // Width 2: at least 16 subpixels below the origin, within 16 x 2 - 8 = 24 of the axis.
        {2, {1000, 2016}, true},
        {2, {1024, 2016}, true},
        {2, {976, 2100}, true},
        {2, {1025, 2016}, false},
        {2, {975, 2016}, false},
        {2, {1000, 2015}, false},
        // From width 64 on the half-width is 16w - 256.
        {64, {1000 + 768, 2512}, true},
        {64, {1000 - 769, 2512}, false},
        {64, {1000, 2511}, false},
        {63, {1000 + 756, 2504}, true},  // 16 x 63 - 4 x 63
        {63, {1000 + 757, 2504}, false},
        {100, {1000 - 1344, 3000}, true},
        {100, {1000 - 1345, 3000}, false},
    };
    for (const Case& c : cases) {
        // One update of a holding slot with an empty callback, so only the hit test matters.
        laser::System pool = holding(c.width);
        pool.update(c.player, {});
        EXPECT_EQ(pool.player_hit, c.hit ? 1 : 0) << c.width << " " << c.player.x << "," << c.player.y;
    }
    // The flag is only ever set by the pool, never cleared.
    laser::System pool = holding(2);
    pool.player_hit = 1;
    pool.update({0, -30000}, {});
    EXPECT_EQ(pool.player_hit, 1);
}

TEST(ThickLasers, TheFreeingFrameTestsNoPlayer) {
    for (const std::int16_t width : {7, 13}) {
        laser::System pool;
        laser::Slot& slot = pool.slots[2];
        slot.state = laser::kShrink;
        slot.origin = {1000, 2000};
        slot.width = width;
        slot.step = 6;
        // The shrink step comes before the hit test, and the frame that frees the slot skips the
        // test even with the player inside.
        pool.update({1000, 3000}, {});
        // 7 - 6 = 1 frees the slot; 13 - 6 = 7 still shrinks and hits.
        EXPECT_EQ(slot.state, width == 7 ? laser::kFree : laser::kShrink);
        EXPECT_EQ(pool.player_hit, width == 7 ? 0 : 1);
    }
}

// Draw positions are X = floor(x / 16) + 32 and Y = floor(y / 16) + 16; each band's circle is
// centred at Y + w, and every rect runs down to 383.
TEST(ThickLasers, DrawsTheBandsOfEachLiveSlot) {
    laser::System pool;
    EXPECT_EQ(pool.draws(), std::vector<laser::Draw>{kEnd});

    // Charging at origin (-17, 33): X = floor(-17 / 16) + 32 = 30, Y = 2 + 16 = 18.
    pool.slots[1].state = laser::kCharge;
    pool.slots[1].origin = {-17, 33};
    EXPECT_EQ(pool.draws(), (std::vector<laser::Draw>{colour(15), {2, 0, 0, 30, 18, 0, 383, 0}, kEnd}));

    // Wide (w >= 68): bands 8 and 16, outer colour, colour + 1, white core.
    pool.slots[1].state = laser::kHold;
    // For width 70 the outer band is 8 wide (154 to 162, X - w to X - w + 8), the next ends 16 in
    // at 170, and the white core's circle has radius w - 16 = 54.
    pool.slots[1].origin = {3072, 1024};  // X 224, Y 80
    pool.slots[1].width = 70;
    pool.slots[1].colour = 6;
    // Narrow, near the left edge: w 10 gives C 2 and B 1; X - w goes below 0.
    pool.slots[2].state = laser::kShrink;
    pool.slots[2].origin = {-640, 0};  // X -8, Y 16
    pool.slots[2].width = 10;
    pool.slots[2].colour = 3;
    // Both slots are listed in slot order, each band as colour, circle, then its left and right
    // rects; the narrow slot's bands are 1 wide, so its core spans -16 to 0, which is X - w + 2 to
    // X + w - 2.
    const std::vector<laser::Draw> expected = {
        colour(6),  circle(224, 150, 70), rect(154, 150, 162, 383),  rect(286, 150, 294, 383),
        colour(7),  circle(224, 150, 62), rect(162, 150, 170, 383),  rect(278, 150, 286, 383),
        colour(15), circle(224, 150, 54), rect(170, 150, 278, 383),
        colour(3),  circle(-8, 26, 10),   rect(-18, 26, -17, 383),   rect(1, 26, 2, 383),
        colour(4),  circle(-8, 26, 9),    rect(-17, 26, -16, 383),   rect(0, 26, 1, 383),
        colour(15), circle(-8, 26, 8),    rect(-16, 26, 0, 383),     kEnd,
    };
    EXPECT_EQ(pool.draws(), expected);

    // Width 4: no outer band (B 0); width 3: the core alone.
    pool.slots[2].state = laser::kFree;
    pool.slots[1].width = 4;
    // w 4 starts at colour + 1 with a band 1 wide: its circle sits at Y + 4 = 84, and the core has
    // radius 3 and spans 221 to 227.
    EXPECT_EQ(pool.draws(), (std::vector<laser::Draw>{colour(7), circle(224, 84, 4), rect(220, 84, 221, 383),
                                                      rect(227, 84, 228, 383), colour(15), circle(224, 84, 3),
                                                      rect(221, 84, 227, 383), kEnd}));
    pool.slots[1].width = 3;
    // w 3 leaves only the core, centred at Y + 3 = 83.
    EXPECT_EQ(pool.draws(),
              (std::vector<laser::Draw>{colour(15), circle(224, 83, 3), rect(221, 83, 227, 383), kEnd}));
}
