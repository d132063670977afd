/*
 * Tests for the item pool: 32 item slots plus their own splash rings. add, spawn, add_enemy_drop
 * and add_miss fill slots. update moves each live item, checks pickup by the player and loss at
 * the playfield edge, updates ScoreState and returns one UpdateResult per slot. Collection and
 * sound go through two optional callbacks, in that order. Slots and rings use state 1 while active
 * and 2 for one update after they end, then 0.
 */
#include "main/item_pool.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
using vp::item::Pool;
using vp::item::ScoreState;
using vp::item::Type;
using vp::motion::Point;

namespace {

using vesk::test::expect_throw_message;

// A player position away from every item used here, so no pickup happens unless a test passes its
// own point.
constexpr Point kFarPlayer{3072, 5600};

// Runs one frame with no collection or sound callbacks; a non-zero pickup_disabled blocks pickups.
vp::item::UpdateResult step(Pool& pool, ScoreState& score, Point player = kFarPlayer, bool collect_all = false,
                            std::uint8_t pickup_disabled = 0) {
    return pool.update(score, player, collect_all, pickup_disabled, {}, {});
}

}  // namespace

TEST(ItemPool, AddFillsFirstFreeSlotAndStartsASplash) {
    Pool pool;
    ASSERT_TRUE(pool.add({100, 200}, Type::dream));
    const auto& item = pool.items[0];
    EXPECT_EQ(item.state, 1);
    EXPECT_EQ(item.motion.current, (Point{100, 200}));
    // A new item starts rising at 48 per frame, and update adds gravity from there.
    EXPECT_EQ(item.motion.velocity, (Point{0, -48}));
    EXPECT_EQ(item.type, Type::dream);
    EXPECT_EQ(item.sprite, 46);
    // made counts every item created. Each add also starts a splash ring of radius 32 in the
    // cursor's slot and advances the cursor.
    EXPECT_EQ(pool.made, 1);
    EXPECT_EQ(pool.splashes.rings[0].state, 1);
    EXPECT_EQ(pool.splashes.rings[0].marker, 16);
    EXPECT_EQ(pool.splashes.rings[0].radius, 32);
    EXPECT_EQ(pool.splashes.cursor, 1);

    for (int i = 1; i < 32; ++i) {
        ASSERT_TRUE(pool.add({0, 0}, Type::power));
    }
    EXPECT_FALSE(pool.add({0, 0}, Type::power));
    // The type is only checked once a free slot is found: a full pool just refuses.
    EXPECT_FALSE(pool.add({0, 0}, Type{9}));
    EXPECT_EQ(pool.made, 32);

    Pool fresh;
    // Invalid types and out-of-range slots throw, and the pool then equals a fresh one, so the
    // checks run before any field changes.
    expect_throw_message<std::invalid_argument>([&] { fresh.add({0, 0}, Type{7}); }, "invalid item type");
    expect_throw_message<std::invalid_argument>([&] { fresh.spawn(3, {0, 0}, Type{7}, {0, 0}); }, "invalid item type");
    expect_throw_message<std::out_of_range>([&] { fresh.spawn(32, {0, 0}, Type::power, {0, 0}); },
                                            "item slot outside pool");
    EXPECT_EQ(fresh, Pool{});
}

TEST(ItemPool, EnemyDropAdvancesTheSequenceEvenWhenNothingIsMade) {
    Pool pool;
    // The sequence counter decides each drop: 15 gives a power item, while 16 makes nothing and
    // returns false. Both calls advance the counter.
    vp::item::EnemyDropSequence sequence{15};
    EXPECT_TRUE(pool.add_enemy_drop({10, 10}, sequence));
    EXPECT_EQ(pool.items[0].type, Type::power);
    EXPECT_FALSE(pool.add_enemy_drop({10, 10}, sequence));
    EXPECT_EQ(sequence.counter, 17);
    for (auto& item : pool.items) {
        item.state = 1;
    }
    // The counter advances even when every slot is busy and nothing is placed.
    EXPECT_FALSE(pool.add_enemy_drop({10, 10}, sequence));
    EXPECT_EQ(sequence.counter, 18);
}

TEST(ItemPool, SplashInBusySlotIsSkippedButTheCursorMoves) {
    vp::item::Splashes splashes;
    // The cursor's ring is busy, so the add is refused and the ring left untouched, but the cursor
    // still moves on. With eight rings, cursor 7 wraps to 0.
    splashes.rings[1].state = 2;
    EXPECT_TRUE(splashes.add({1, 1}));
    EXPECT_FALSE(splashes.add({2, 2}));
    EXPECT_EQ(splashes.cursor, 2);
    EXPECT_EQ(splashes.rings[1].centre, (Point{0, 0}));
    splashes.cursor = 7;
    EXPECT_TRUE(splashes.add({3, 3}));
    EXPECT_EQ(splashes.cursor, 0);
}

TEST(ItemPool, SplashGrowsBy32AndEndsPast511) {
    vp::item::Splashes splashes;
    splashes.add({3072, 2944});
    int updates = 0;
    // Each update adds 32 to the radius. From 32, fifteen updates reach 512, which ends the ring
    // with state 2 and leaves 480 as the previous radius.
    while (splashes.rings[0].state == 1) {
        splashes.update();
        ++updates;
        if (splashes.rings[0].state == 1) {
            EXPECT_EQ(splashes.rings[0].radius, 32 + 32 * updates);
        }
    }
    EXPECT_EQ(updates, 15);
    EXPECT_EQ(splashes.rings[0].radius, 512);
    EXPECT_EQ(splashes.rings[0].previous_radius, 480);
    splashes.update();
    EXPECT_EQ(splashes.rings[0].state, 0);
}

TEST(ItemPool, SplashDotsAreScreenPixelsInsideThePlayfield) {
    vp::item::Splashes splashes;
    splashes.add({3072, 2944});
    std::vector<Point> dots = splashes.dots();
    ASSERT_EQ(dots.size(), 64u);
    // Dots are in screen pixels: field units divided by 16, plus the playfield origin of 32, 16.
    // Index 16 is angle 64, straight down, so the 64 dots step by 4 around a 256-step circle.
    EXPECT_EQ(dots[0], (Point{3104 / 16 + 32, 2944 / 16 + 16}));    // angle 0, radius 32
    EXPECT_EQ(dots[16], (Point{3072 / 16 + 32, 2976 / 16 + 16}));   // angle 64
    // A ring at the corner keeps only the dots inside 0..6143 x 0..5887 (a quarter, both axes at 0).
    vp::item::Splashes corner;
    corner.add({0, 0});
    dots = corner.dots();
    // Only angles 0 to 64 inclusive land inside the field, which is 17 of the 64 dots.
    EXPECT_EQ(dots.size(), 17u);
    for (const Point& p : dots) {
        EXPECT_GE(p.x, 32);
        EXPECT_GE(p.y, 16);
    }
    EXPECT_TRUE(vp::item::Splashes{}.dots().empty());
}

TEST(ItemPool, FallsUnderGravityAndOnlyDriftsWhileRising) {
    Pool pool;
    pool.spawn(0, {1000, 1000}, Type::power, {5, -2});
    ScoreState score;
    step(pool, score);
    // Each update moves by the velocity first and then adds one to the vertical velocity.
    EXPECT_EQ(pool.items[0].motion.current, (Point{1005, 998}));
    EXPECT_EQ(pool.items[0].motion.velocity, (Point{5, -1}));
    step(pool, score);
    // Velocity -1 is still rising: x moves and the gravity brings the velocity to 0.
    EXPECT_EQ(pool.items[0].motion.current, (Point{1010, 997}));
    EXPECT_EQ(pool.items[0].motion.velocity, (Point{5, 0}));
    step(pool, score);
    // Now falling: the horizontal drift is cut after this move.
    EXPECT_EQ(pool.items[0].motion.current, (Point{1015, 997}));
    // Once the vertical velocity is no longer negative after the move, the horizontal velocity is
    // cleared.
    EXPECT_EQ(pool.items[0].motion.velocity, (Point{0, 1}));

    // Above the field the item is held at y = -128.
    pool.spawn(1, {1000, -100}, Type::power, {0, -48});
    step(pool, score);
    // −100 − 48 would be −148; the position is clamped to −128 and the item stays live.
    EXPECT_EQ(pool.items[1].motion.current.y, -128);
    EXPECT_EQ(pool.items[1].state, 1);
}

TEST(ItemPool, LeavingThePlayfieldIsALoss) {
    Pool pool;
    // An item is lost once y reaches 6016 or x + 127 reaches 6399. A lost item reports its point
    // and goes to state 2.
    pool.spawn(0, {3000, 6015}, Type::point, {0, 1});   // y 6016: lost
    pool.spawn(1, {-127, 3000}, Type::power, {0, 0});   // x + 127 = 0: kept
    pool.spawn(2, {6272, 3000}, Type::power, {0, 0});   // x + 127 = 6399: lost
    pool.spawn(3, {3000, 6014}, Type::power, {0, 1});   // y 6015: kept
    ScoreState score;
    score.miss_gauge = 62;
    const auto results = step(pool, score);
    EXPECT_TRUE(results[0].lost);
    EXPECT_EQ(results[0].point, (Point{3000, 6016}));
    // Losing the point item with the gauge at 62 costs one rank and leaves the gauge at 16, so the
    // next loss only raises it to 17.
    EXPECT_EQ(results[0].rank_decrease, 1);
    EXPECT_FALSE(results[1].lost);
    EXPECT_TRUE(results[2].lost);
    EXPECT_EQ(results[2].rank_decrease, 0);  // gauge was brought to 16 by the point item
    EXPECT_FALSE(results[3].lost);
    EXPECT_EQ(score.miss_gauge, 17);
    EXPECT_EQ(pool.items[0].state, 2);
    // The next update frees the lost slot.
    step(pool, score);
    EXPECT_EQ(pool.items[0].state, 0);
}

TEST(ItemPool, PickupRunsCollectionThenSoundAndFreesTheSlot) {
    Pool pool;
    pool.spawn(4, {3072, 3000}, Type::point, {0, 0});
    ScoreState score;
    std::vector<std::string> calls;
    // The collection callback sees ScoreState already updated, with point_items at 1; the sound
    // callback gets effect 11 afterwards.
    const auto results = pool.update(
        score, {3072, 3000}, false, 0,
        [&](const vp::item::CollectionEffects& e, const ScoreState& s) {
            calls.push_back("collect " + std::to_string(e.shown_value) + " " + std::to_string(s.point_items));
        },
        [&](std::uint16_t effect) { calls.push_back("sound " + std::to_string(effect)); });
    EXPECT_EQ(calls, (std::vector<std::string>{"collect 1800 1", "sound 11"}));
    EXPECT_TRUE(results[4].collected);
    EXPECT_EQ(results[4].point, (Point{3072, 3000}));
    EXPECT_EQ(results[4].effects.shown_value, 3300 - 1500);
    EXPECT_EQ(pool.items[4].state, 2);
    // A collected item is neither moved nor given gravity on that frame.
    EXPECT_EQ(pool.items[4].motion.velocity.y, 0);  // no gravity on the pickup frame
    EXPECT_EQ(score.item_score, 1800u);
}

TEST(ItemPool, PickupDisabledDuringAMiss) {
    Pool pool;
    pool.spawn(0, {3072, 3000}, Type::point, {0, 0});
    ScoreState score;
    // With pickup_disabled at 40 the item falls as if the player were not there, and the score is
    // untouched.
    const auto results = step(pool, score, {3072, 3000}, false, 40);
    EXPECT_FALSE(results[0].collected);
    EXPECT_EQ(pool.items[0].state, 1);
    EXPECT_EQ(pool.items[0].motion.velocity.y, 1);
    EXPECT_EQ(score, ScoreState{});
}

TEST(ItemPool, CollectAllAttractsAndDoublesThenStopsDeadWhenReleased) {
    Pool pool;
    pool.spawn(0, {1000, 1000}, Type::point, {0, -48});
    ScoreState score;
    const Point player{3000, 5000};
    step(pool, score, player, true);
    const auto& item = pool.items[0];
    EXPECT_TRUE(item.attracted);
    // While collect_all is set, the item moves 160 units along the angle to the player, and that
    // pull becomes its velocity.
    const Point pull = vp::motion::polar(vp::motion::angle_to({1000, 1000}, player), 160);
    EXPECT_EQ(item.motion.current, (Point{static_cast<std::int16_t>(1000 + pull.x),
                                          static_cast<std::int16_t>(1000 + pull.y)}));
    // The velocity after the frame is the pull (falling: x cut) plus gravity.
    EXPECT_EQ(item.motion.velocity, (Point{0, static_cast<std::int16_t>(pull.y + 1)}));

    // Collect-all ends: the item stops dead, then falls.
    const Point before = item.motion.current;
    step(pool, score, player, false);
    EXPECT_FALSE(item.attracted);
    // Releasing collect_all clears the velocity without moving the item; gravity then makes it 1.
    EXPECT_EQ(item.motion.current, before);
    EXPECT_EQ(item.motion.velocity, (Point{0, 1}));
    step(pool, score, player, false);
    EXPECT_EQ(item.motion.current.y, before.y + 1);

    // While attracted, a pickup counts double.
    Pool near;
    near.spawn(0, {3000, 4900}, Type::bomb, {0, 0});
    ScoreState doubled;
    const auto results = step(near, doubled, player, true);
    ASSERT_TRUE(results[0].collected);
    // An attracted bomb item scores 200, which the test treats as a doubled pickup.
    EXPECT_EQ(results[0].effects.points, 200u);
}

TEST(ItemPool, MissScatterUsesFreeSlotsAndMakesNoSplash) {
    Pool pool;
    pool.items[0].state = 1;
    pool.items[2].state = 2;
    vp::randring::SharedRandomRing ring;
    // add_miss reads the ring bytes in order; the layout chosen here has five items with velocity
    // row 2.
    ring.bytes[0] = 0;       // m = 0
    ring.bytes[1] = 0;       // second draw 0x0100 = 256: 1
    ring.bytes[2] = 1;
    const auto layout = pool.add_miss(ring, {5000, 4000}, 0);
    ASSERT_EQ(layout.count, 5);
    // Slots 0 and 2 are busy, so the five items take the free slots in order.
    const std::uint8_t slots[] = {1, 3, 4, 5, 6};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const auto& item = pool.items[slots[n]];
        EXPECT_EQ(layout.placements[n].slot, slots[n]);
        EXPECT_EQ(item.state, 1);
        EXPECT_EQ(item.motion.current, (Point{5000, 4000}));
        EXPECT_EQ(item.motion.velocity, vp::item::miss_velocities[2][n]);
        EXPECT_EQ(item.type, layout.placements[n].type);
    }
    EXPECT_EQ(pool.items[1].type, Type::big_power);
    EXPECT_EQ(pool.made, 5);
    // A miss scatter starts no splash: the cursor and the first ring are unchanged.
    EXPECT_EQ(pool.splashes.cursor, 0);
    EXPECT_EQ(pool.splashes.rings[0].state, 0);
}

TEST(ItemPool, UpdateAdvancesThePoolsOwnSplashes) {
    Pool pool;
    vp::item::EnemyDropSequence sequence{15};
    ASSERT_TRUE(pool.add_enemy_drop({3072, 100}, sequence));
    EXPECT_EQ(pool.splashes.rings[0].state, 1);
    EXPECT_EQ(pool.splashes.rings[0].centre, (Point{3072, 100}));
    ScoreState score;
    // update advances the pool's rings once per frame: after 14 frames the radius is 480, and the
    // 15th frame ends the ring.
    for (int frame = 1; frame <= 14; ++frame) {
        step(pool, score);
    }
    EXPECT_EQ(pool.splashes.rings[0].state, 1);
    EXPECT_EQ(pool.splashes.rings[0].radius, 32 + 14 * 32);
    step(pool, score);  // radius 512: ended
    EXPECT_EQ(pool.splashes.rings[0].state, 2);
    step(pool, score);
    EXPECT_EQ(pool.splashes.rings[0].state, 0);
}
