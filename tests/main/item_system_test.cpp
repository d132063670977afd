/*
 * Checks the portable item rules by feeding exact numbers through the item functions. It covers
 * collect on a ScoreState for each item type, miss on the miss gauge, the pickup box, the enemy
 * drop sequence, and the miss-item layout drawn from a SharedRandomRing. The collect table builds
 * each expected after-state from the before-state, a small per-case change, the expected points
 * and one more collected item. The ring tests check the resulting layout and also how many bytes
 * were drawn, so they fix both the order and the number of draws.
 */
#include "main/item_system.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
using vp::item::CollectionEffects;
using vp::item::ScoreState;
using vp::item::Type;

namespace {

using vesk::test::expect_throw_message;

// A ring whose bytes from position 0 are the given ones, the rest zero.
vp::randring::SharedRandomRing ring_with(std::initializer_list<std::uint8_t> bytes) {
    // The ring keeps its default position, so the first draw reads the first listed byte. The list
    // must fit in ring.bytes, because i is not checked against its size.
    vp::randring::SharedRandomRing ring;
    std::size_t i = 0;
    for (std::uint8_t b : bytes) {
        ring.bytes[i++] = b;
    }
    return ring;
}

// One row of the collect table. The name labels failures, and after is the whole ScoreState
// expected once collect has run on before.
struct CollectCase {
    const char* name;
    ScoreState before;
    Type type;
    std::int16_t y;
    bool auto_collect;
    CollectionEffects expected;
    ScoreState after;
};

// Only these four fields are set and the rest keep their defaults, so each case's mutation has to
// name just the fields its rule changes.
ScoreState with(std::uint8_t power, std::int16_t overflow, std::uint8_t dream_level = 0, std::uint16_t dream_value = 0) {
    ScoreState s;
    s.power = power;
    s.overflow_index = overflow;
    s.dream_level = dream_level;
    s.dream_value = dream_value;
    return s;
}

}  // namespace

// Cases are gathered first and run afterwards, so a single failing case still lets all the others
// report.
TEST(ItemCollect, EveryTypeChangesTheScoreStateAsItsRuleSays) {
    std::vector<CollectCase> cases;
    auto add = [&](const char* name, ScoreState before, Type type, std::int16_t y, bool automatic,
                   CollectionEffects expected, auto&& mutate) {
        // Every rule adds expected.points to item_score and counts one item. They are applied here
        // after the case-specific mutation so each case only lists the fields peculiar to its
        // type.
        ScoreState after = before;
        mutate(after);
        after.item_score += expected.points;
        after.items_collected += 1;
        cases.push_back({name, before, type, y, automatic, expected, after});
    };
    // Point items: below the collection line the value falls with y; at or above it is 5120.
    add("point at 832 is top", with(10, 0, 1, 100), Type::point, 832, false,
        CollectionEffects{5220, 5220, true, false, false, false, false, true, false, false, 0},
        [](ScoreState& s) { s.top_point_items = 1; s.point_items_total = 1; s.point_items = 1; s.rank_gauge = 4; });
    // Two units below 832 the item is no longer a top item: 2883 plus the dream value 100 gives
    // 2983, top_point_items stays 0 and the gauge rises by 2 rather than 4.
    add("point at 834", with(10, 0, 1, 100), Type::point, 834, false,
        CollectionEffects{2983, 2983, false, false, false, false, false, true, false, false, 0},
        [](ScoreState& s) { s.point_items_total = 1; s.point_items = 1; s.rank_gauge = 2; });
    // Without a dream value the base is 2883, and auto collection doubles the second field to 5766
    // and the gauge gain to 4.
    add("point at 834 auto", with(10, 0), Type::point, 834, true,
        CollectionEffects{2883, 5766, false, false, false, false, false, true, false, false, 0},
        [](ScoreState& s) { s.point_items_total = 1; s.point_items = 1; s.rank_gauge = 4; });
    // Any y at or above the line gives 5120; auto collection doubles it to 10240 and the gauge
    // gain to 8.
    add("point at top auto", with(10, 0), Type::point, 100, true,
        CollectionEffects{5120, 10240, true, false, false, false, false, true, false, false, 0},
        [](ScoreState& s) { s.top_point_items = 1; s.point_items_total = 1; s.point_items = 1; s.rank_gauge = 8; });
    // Power: below full it counts up; 127 reaches full power.
    add("power 126", with(126, 0), Type::power, 3000, false,
        CollectionEffects{1, 1, false, true, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.power = 127; });
    // The step from 127 to 128 sets the fifth flag as well. Auto collection doubles the second
    // field from 1 to 2.
    add("power 127", with(127, 0), Type::power, 3000, true,
        CollectionEffects{1, 2, false, true, true, false, false, false, false, false, 0},
        [](ScoreState& s) { s.power = 128; });
    // At power 128 a power item no longer changes power and advances overflow_index instead; the
    // first step is worth 1.
    add("power overflow first step", with(128, 0), Type::power, 3000, false,
        CollectionEffects{1, 1, false, false, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.overflow_index = 1; });
    // From index 19 to 20 the value is 150, doubled to 300 when auto collected, and the gauge
    // gains 1.
    add("power overflow auto doubles and feeds the gauge", with(128, 19), Type::power, 3000, true,
        CollectionEffects{150, 300, false, false, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.overflow_index = 20; s.rank_gauge = 1; });
    // Reaching index 42 is worth 1280 and sets the same third flag as a top point item.
    add("power overflow reaches the end", with(128, 41), Type::power, 3000, false,
        CollectionEffects{1280, 1280, true, false, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.overflow_index = 42; });
    // At 42 the index is not advanced, so only item_score and items_collected change.
    add("power overflow stays at the end", with(128, 42), Type::power, 3000, false,
        CollectionEffects{1280, 1280, true, false, false, false, false, false, false, false, 0}, [](ScoreState&) {});
    // Big power.
    add("big power 117", with(117, 0), Type::big_power, 3000, false,
        CollectionEffects{1, 1, false, true, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.power = 127; });
    // Big power adds 10, so 117 lands on 127 and 118 lands on 128, which counts as reaching full.
    add("big power 118 reaches full", with(118, 0), Type::big_power, 3000, true,
        CollectionEffects{1, 2, false, true, true, false, false, false, false, false, 0},
        [](ScoreState& s) { s.power = 128; });
    // In overflow, big power moves the index by 5, here from 36 to 41, for 1250.
    add("big power overflow 36", with(128, 36), Type::big_power, 3000, true,
        CollectionEffects{1250, 2500, false, false, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.overflow_index = 41; });
    // From 38, adding 5 would pass 42, so the index stops at 42 and the value is 2560.
    add("big power overflow 38 jumps to the end", with(128, 38), Type::big_power, 3000, false,
        CollectionEffects{2560, 2560, true, false, false, false, false, false, false, false, 0},
        [](ScoreState& s) { s.overflow_index = 42; });
    // Dream.
    add("dream 0", with(0, 0), Type::dream, 3000, false,
        CollectionEffects{100, 100, false, false, false, false, false, false, true, false, 0},
        [](ScoreState& s) { s.dream_level = 1; s.dream_value = 100; s.rank_gauge = 2; });
    // Level 7 with 1280 is left unchanged, since 7 is the highest accepted level (the bounds test
    // rejects 8); auto collection still doubles the score and the gauge gain.
    add("dream at 7 stays", with(0, 0, 7, 1280), Type::dream, 3000, true,
        CollectionEffects{1280, 2560, false, false, false, false, false, false, true, false, 0},
        [](ScoreState& s) { s.rank_gauge = 4; });
    // Bomb, extra life, full power.
    add("bomb", with(0, 0), Type::bomb, 3000, true,
        CollectionEffects{100, 200, false, false, false, true, false, false, false, false, 0},
        [](ScoreState& s) { s.bombs = 1; });
    // Only the extra life sets the last field, here 3, which the rank test below treats as its own
    // rank increase.
    add("extra life", with(0, 0), Type::extra_life, 3000, false,
        CollectionEffects{100, 100, false, false, false, false, true, false, false, true, 3},
        [](ScoreState& s) { s.lives = 1; });
    // Full power jumps straight to 128 from any power and leaves overflow_index at 7.
    add("full power", with(3, 7), Type::full_power, 3000, false,
        CollectionEffects{100, 100, false, true, true, false, false, false, false, false, 0},
        [](ScoreState& s) { s.power = 128; });

    // Each case works on its own copy of before, so no case sees another's changes.
    for (const CollectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreState state = c.before;
        EXPECT_EQ(vp::item::collect(state, c.type, c.y, c.auto_collect), c.expected);
        EXPECT_EQ(state, c.after);
    }
}

// The gauge takes 32 units per rank step and keeps the remainder.
TEST(ItemCollect, RankGaugeCarriesIntoRankIncrease) {
    ScoreState state = with(10, 0);
    state.rank_gauge = 30;
    // A top point item adds 4: 34 -> one rank step, gauge 2.
    EXPECT_EQ(vp::item::collect(state, Type::point, 100, false).rank_increase, 1);
    // 30 plus 4 gives 34; one step of 32 leaves 2.
    EXPECT_EQ(state.rank_gauge, 2);
    // An extra life adds its own 3 on top of the gauge's step.
    state.rank_gauge = 31;
    state.power = 128;
    state.overflow_index = 3;
    // 31 plus the single unit from an auto-collected overflow item gives 32, which is already
    // enough for one step.
    EXPECT_EQ(vp::item::collect(state, Type::power, 100, true).rank_increase, 1);  // auto overflow: +1
    state.rank_gauge = 31;
    // Only a gauge above 31 steps; 31 itself stays.
    EXPECT_EQ(vp::item::collect(state, Type::extra_life, 100, false).rank_increase, 3);
    EXPECT_EQ(state.rank_gauge, 31);
}

// These states mark the bounds: power at most 128, overflow_index 0 to 42 and dream level at most
// 7. The check runs before anything is written.
TEST(ItemCollect, RefusesInconsistentStatesAndTypesWithoutChangingAnything) {
    for (ScoreState bad : {with(129, 0), with(0, -1), with(0, 43), with(0, 0, 8)}) {
        const ScoreState before = bad;
        expect_throw_message<std::logic_error>([&] { vp::item::collect(bad, Type::power, 0, false); },
                                               "portable item score state is outside VESK bounds");
        EXPECT_EQ(bad, before);
    }
    ScoreState state;
    // An out-of-range type value is rejected by both collect and miss, and the default state stays
    // untouched.
    expect_throw_message<std::invalid_argument>([&] { vp::item::collect(state, Type{7}, 0, false); },
                                                "invalid item type");
    EXPECT_EQ(state, ScoreState{});
    expect_throw_message<std::invalid_argument>([&] { vp::item::miss(state, Type{200}); }, "invalid item type");
}

// Each lost item adds its type's amount to the miss gauge. Once the gauge passes 63 it drops back
// to 16 and the rank falls by 1.
TEST(ItemMiss, GaugeAndRankDecreaseByType) {
    struct Case {
        Type type;
        std::uint8_t gauge_before;
        std::uint8_t decrease;
        std::uint8_t gauge_after;
    };
    // Power adds 1 and point adds 2; big power from 62 fits exactly at 63, but from 63 it passes
    // and resets. Bomb and extra life leave the gauge alone and return their own decreases, 2 and
    // 4, and full power does nothing.
    const Case cases[] = {
        {Type::power, 0, 0, 1},       {Type::big_power, 62, 0, 63}, {Type::big_power, 63, 1, 16},
        {Type::point, 10, 0, 12},     {Type::dream, 60, 1, 16},     {Type::bomb, 63, 2, 63},
        {Type::extra_life, 63, 4, 63}, {Type::full_power, 63, 0, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ScoreState state;
        state.miss_gauge = c.gauge_before;
        EXPECT_EQ(vp::item::miss(state, c.type), c.decrease);
        EXPECT_EQ(state.miss_gauge, c.gauge_after);
    }
}

// Thirty-one point items at 2 each fill the gauge to 62; the next one passes 63 and triggers the
// reset.
TEST(ItemMiss, ThirtySecondLostPointItemLowersTheRank) {
    ScoreState state;
    for (int i = 1; i <= 31; ++i) {
        ASSERT_EQ(vp::item::miss(state, Type::point), 0) << i;
    }
    EXPECT_EQ(state.miss_gauge, 62);
    EXPECT_EQ(vp::item::miss(state, Type::point), 1);
    EXPECT_EQ(state.miss_gauge, 16);
}

// The box reaches 384 either side of the player in x, and from 224 above to 384 below in y, with
// both edges counted as inside.
TEST(ItemPickupBox, EdgesAreInclusiveAndWrapAsUnsigned) {
    struct Case {
        std::int16_t ix, iy;
        bool inside;
    };
    // Player at (3000, 3000): x 2616..3384, y 2776..3384.
    const Case cases[] = {
        {3000, 3000, true}, {2616, 3000, true}, {2615, 3000, false}, {3384, 3000, true}, {3385, 3000, false},
        {3000, 2776, true}, {3000, 2775, false}, {3000, 3384, true}, {3000, 3385, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vp::item::overlaps_player_pickup_box(3000, 3000, c.ix, c.iy), c.inside) << c.ix << "," << c.iy;
    }
    // Near the 16-bit edge the differences wrap instead of overflowing.
    EXPECT_TRUE(vp::item::overlaps_player_pickup_box(32767, 32767, -32768 + 100, 32767));
}

// Each call first increments the 8-bit counter; an even result drops enemy_drops[counter / 2], and
// an odd one drops nothing.
TEST(ItemDropSequence, EverySecondKillDropsFromTheTable) {
    vp::item::EnemyDropSequence sequence{15};
    EXPECT_EQ(sequence.next(), Type::power);  // counter 16: enemy_drops[8]
    EXPECT_EQ(sequence.next(), std::nullopt);
    EXPECT_EQ(sequence.next(), Type::point);  // counter 18: enemy_drops[9]
    sequence.counter = 125;
    EXPECT_EQ(sequence.next(), Type::big_power);  // counter 126: enemy_drops[63]
    sequence.counter = 255;
    // 255 plus 1 wraps to 0, which is even, so the table's first entry is used.
    EXPECT_EQ(sequence.next(), Type::power);  // wraps to 0: enemy_drops[0]
    EXPECT_EQ(sequence.counter, 0);

    vp::rng::Lcg32 generator{1, 0};
    sequence.initialize(generator);
    // initialize advances the generator exactly once and keeps only four bits, so the counter
    // starts between 0 and 15.
    EXPECT_EQ(sequence.counter, 346 & 15);
    EXPECT_EQ(generator.steps, 1u);
}

// At x 3000 the layout uses the middle row. The special item is the big power at index 2, and the
// velocities fan out symmetrically from its straight-up {0, -64}.
TEST(ItemMissLayout, MiddleRowOrdinaryModeWithRedraws) {
    // m = 2; the second draw (512) is 2 again and is redrawn, the third (258) is 3; then the
    // power/point bits 1, 0, 1, 0 for items 0, 1, 3, 4.
    auto ring = ring_with({2, 0, 2, 1, 0, 1, 0});
    const auto layout = vp::item::spawn_miss_items(ring, 3000, 0, 0xFFFFFFFFu);
    EXPECT_EQ(layout.special, 2);
    EXPECT_EQ(layout.last_redraw, 3);
    EXPECT_EQ(layout.count, 5);
    // Three draws went into choosing the special item, plus one bit for each of the four ordinary
    // items. Each draw moves the ring one byte, so position and samples both reach 7.
    EXPECT_EQ(layout.draws, 3 + 4);
    EXPECT_EQ(ring.position, 7);
    EXPECT_EQ(ring.samples, 7u);
    const Type types[] = {Type::point, Type::power, Type::big_power, Type::point, Type::power};
    const vp::item::Velocity velocities[] = {{-24, -48}, {-12, -56}, {0, -64}, {12, -56}, {24, -48}};
    for (std::uint8_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(int{n});
        EXPECT_EQ(layout.placements[n].slot, n);
        EXPECT_EQ(layout.placements[n].number, n);
        EXPECT_EQ(layout.placements[n].type, types[n]);
        EXPECT_EQ(layout.placements[n].velocity, velocities[n]);
    }
}

// Passing 1 as the second argument turns all five items into full power, yet the four ordinary
// items still take their bits, so later draws stay in step.
TEST(ItemMissLayout, LastLifeIsAllFullPowerButStillDrawsTheDiscardedBits) {
    auto ring = ring_with({4, 0, 1, 0});
    const auto layout = vp::item::spawn_miss_items(ring, 2047, 1, 0xFFFFFFFFu);
    EXPECT_EQ(layout.special, 4);
    EXPECT_EQ(layout.draws, 2 + 4);
    EXPECT_EQ(ring.samples, 6u);
    for (std::uint8_t n = 0; n < 5; ++n) {
        EXPECT_EQ(layout.placements[n].type, Type::full_power);
        EXPECT_EQ(layout.placements[n].velocity, vp::item::miss_velocities[0][n]);
    }
}

// x up to 2047, including negatives, uses row 0; 2048 to 4096 uses row 1; above that, row 2.
TEST(ItemMissLayout, RowsAndFreeSlots) {
    struct Case {
        std::int16_t x;
        std::size_t row;
    };
    for (const Case c : {Case{-5, 0}, Case{2047, 0}, Case{2048, 1}, Case{4096, 1}, Case{4097, 2}}) {
        auto ring = ring_with({0, 0, 1});
        EXPECT_EQ(vp::item::spawn_miss_items(ring, c.x, 0, 0xFFFFFFFFu).placements[1].velocity,
                  vp::item::miss_velocities[c.row][1])
            << c.x;
    }
    // Only slots 3, 9 and 31 free: three items, the rest of the layout zero.
    auto ring = ring_with({0, 0, 1});
    // Set bits in the mask mark free slots. Items fill them in ascending slot order and number
    // counts items, not slots, so the third item gets number 2 in slot 31.
    const auto layout = vp::item::spawn_miss_items(ring, 3000, 0, (1u << 3) | (1u << 9) | (1u << 31));
    EXPECT_EQ(layout.count, 3);
    EXPECT_EQ(layout.placements[0].slot, 3);
    EXPECT_EQ(layout.placements[1].slot, 9);
    EXPECT_EQ(layout.placements[2].slot, 31);
    EXPECT_EQ(layout.placements[2].number, 2);
    EXPECT_EQ(layout.placements[3], vp::item::MissPlacement{});
    EXPECT_EQ(layout.placements[4], vp::item::MissPlacement{});
    EXPECT_EQ(layout.draws, 2 + 2);  // two ordinary items each draw one bit; item 0 is the special one
    // No free slot: only the m draws.
    auto empty_ring = ring_with({0, 0, 1});
    // With no free slot no item is placed, but the draws that choose the special item still
    // happen.
    const auto none = vp::item::spawn_miss_items(empty_ring, 3000, 0, 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.draws, 2);
}
