/*
 * Tests bonus::apply, which turns a Context of stage results into a clear bonus, scales it by
 * start lives, continues and difficulty, adds the award to State pending, grants a bomb on a stage
 * clear and moves play_rank, returning a Result of events. Kind 0 carries the display time, kinds
 * 1 and 2 text put at text cells with put_sjis and put_string, kind 3 raises and kind 4 lowers the
 * rank by its value, and kind 5 is the bomb. Golden tests draw the text events on a TextPlane and
 * compare a dump with stored files.
 */
#include "main/stage_bonus.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pc98/registration_render.hpp"
#include "support/text_dump.hpp"

namespace vesk::portable::bonus {
namespace {

// Builds a string of raw glyph bytes so expected rows can be written byte by byte.
std::string glyphs(std::initializer_list<std::uint8_t> list) {
    std::string out;
    for (const auto b : list) out.push_back(static_cast<char>(b));
    return out;
}

// Stage 3 (index 2), Normal, three lives, no continue, power 100, dream 500, graze 200,
// 50 point items, boss beaten.
Context stage_three() {
    Context c;
    c.stage = 2;
    c.allowance = 2;
    c.difficulty = 1;
    c.start_lives = 3;
    c.continues = 0;
    c.power = 100;
    c.point_items = 50;
    c.lives = 3;
    c.misses = 0;
    c.bombs_used = 0;
    c.boss_defeated = 1;
    c.dream = 500;
    c.graze = 200;
    return c;
}

State normal_state() {
    // pending starts at 7 so the award is seen added to an existing amount.
    State s;
    s.pending = 7;
    s.bombs = 2;
    s.play_rank = 16;
    s.play_rank_floor = 11;
    s.play_rank_max = 24;
    return s;
}

// Returns the first event of that kind at that text cell, or nullptr when there is none.
const Event* find(const Result& r, std::uint32_t kind, std::int32_t x, std::int32_t y) {
    for (const auto& e : r.events)
        if (e.kind == kind && e.x == x && e.y == y) return &e;
    return nullptr;
}

// Keeps the rank events in order as kind and value pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> rank_events(const Result& r) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& e : r.events)
        if (e.kind == 3 || e.kind == 4) out.emplace_back(e.kind, e.value);
    return out;
}

// Only kinds 1 and 2 draw; other kinds leave the plane alone.
void draw(registration::TextPlane& plane, const Result& r) {
    for (const auto& e : r.events) {
        if (e.kind == 1) plane.put_sjis(e.x, e.y, e.text, static_cast<std::uint16_t>(e.attribute));
        if (e.kind == 2) plane.put_string(e.x, e.y, e.text, static_cast<std::uint16_t>(e.attribute));
    }
}

// digits gives seven positions from millions down to ones, then a fixed 0xA0; each digit is 0xA0
// plus its value, leading zeros become byte 2 and the ones position always shows, so 12 millions
// become 0xA0 + 12 = 0xAC.
TEST(BonusDigits, MillionsDownToOnesThenZero) {
    EXPECT_EQ(digits(0), glyphs({2, 2, 2, 2, 2, 2, 0xA0, 0xA0}));
    EXPECT_EQ(digits(300), glyphs({2, 2, 2, 2, 0xA3, 0xA0, 0xA0, 0xA0}));
    EXPECT_EQ(digits(1234567), glyphs({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA0}));
    EXPECT_EQ(digits(1000000), glyphs({0xA1, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0}));
    // Ten millions and more: the first glyph carries the whole count of millions.
    EXPECT_EQ(digits(12345678), glyphs({0xAC, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA0}));
}

TEST(BonusStageClear, WorkedExample) {
    State s = normal_state();
    const Result r = apply(stage_three(), s, false);
    // The amounts 300 + 500 + 500 + 1000 make 2300, times 50 items gives 115,000, which three
    // lives, no continue and Normal leave unscaled.
    EXPECT_EQ(r.total, 115000u);
    EXPECT_EQ(r.awarded, 115000u);
    EXPECT_EQ(s.pending, 115007u);
    EXPECT_EQ(s.display_time, 60);
    EXPECT_EQ(s.bombs, 3);
    EXPECT_EQ(s.extends, 0);
    EXPECT_EQ(rank_events(r), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 1}, {3, 2}, {3, 2}}));
    // 115,000 lies in the band that lowers by 1, and no misses or bombs against allowance 2 give
    // two raises of 2.
    EXPECT_EQ(s.play_rank, 16 - 1 + 2 + 2);

    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events[0], (Event{0, 0, 0, 0, 60, {}}));
    EXPECT_EQ(r.events[1], (Event{2, 20, 4, 225, 0, std::string(text::gpCLEAR_BONUS)}));
    ASSERT_NE(find(r, 2, 34, 7), nullptr);
    EXPECT_EQ(find(r, 2, 34, 7)->text, digits(300));
    EXPECT_EQ(find(r, 2, 34, 9)->text, digits(500));
    EXPECT_EQ(find(r, 2, 34, 11)->text, digits(500));
    EXPECT_EQ(find(r, 2, 34, 13)->text, digits(1000));
    EXPECT_EQ(find(r, 2, 40, 16)->text, glyphs({2, 2, 2, 0xA5, 0xA0}));
    EXPECT_EQ(find(r, 2, 34, 21)->text, digits(115000));
    EXPECT_EQ(find(r, 1, 6, 20)->attribute, 129);  // Normal
    EXPECT_EQ(find(r, 1, 6, 22)->attribute, 195);  // bomb extend
    EXPECT_EQ(find(r, 1, 6, 18), nullptr);         // no lives penalty
    EXPECT_EQ(find(r, 1, 6, 19), nullptr);         // no continue penalty
    EXPECT_EQ(r.events.back().kind == 3 || r.events.back().kind == 4, true);
    // The bomb event sits between the threshold adjustment and the allowance raises.
    std::vector<std::uint32_t> tail;
    for (const auto& e : r.events)
        if (e.kind >= 3) tail.push_back(e.kind);
    EXPECT_EQ(tail, (std::vector<std::uint32_t>{4, 5, 3, 3}));
}

TEST(BonusGolden, StageClearScreen) {
    registration::TextPlane plane;
    Context c = stage_three();
    c.start_lives = 4;
    c.continues = 1;
    c.difficulty = 2;
    State s = normal_state();
    // Four starting lives, one continue and difficulty 2 put the lives, continue and difficulty
    // rows on the golden screen; an empty message means the dump matches.
    draw(plane, apply(c, s, false));
    const std::string message =
        test::compare_golden("main/golden/bonus_stage_clear.txt", test::text_dump(plane, 0, 0, 56, 25));
    EXPECT_TRUE(message.empty()) << message;
}

TEST(BonusGolden, AllClearScreen) {
    registration::TextPlane plane;
    Context c = stage_three();
    c.stage = 5;
    c.lives = 4;
    State s = normal_state();
    // Stage index 5 with four lives, drawn as an all clear.
    draw(plane, apply(c, s, true));
    const std::string message =
        test::compare_golden("main/golden/bonus_all_clear.txt", test::text_dump(plane, 0, 0, 56, 25));
    EXPECT_TRUE(message.empty()) << message;
}

TEST(BonusMultipliers, TruncateAtEachStep) {
    struct Case {
        std::uint8_t start_lives, continues, difficulty;
        std::uint8_t point_items;
        std::uint32_t awarded;
    };
    // Sub-total 112: stage 100, power 2 -> 10, dream 2.
    const Case cases[] = {
        {5, 1, 2, 1, 52},       // 112, 56, 44, 52
        {3, 0, 1, 1, 112},      // nothing applies
        {4, 0, 0, 1, 39},       // 78, 39
        {6, 3, 3, 1, 18},       // 33, 13, 18
        {3, 2, 4, 1, 67},       // Extra: 67, no difficulty change
        {7, 4, 1, 1, 112},      // other counts: no penalty
        {6, 0, 1, 50, 1680},    // 5600 x 3 / 10
    };
    // Only start lives, continues and difficulty vary; the award is scaled in that order and
    // truncated after each step, as the chains show, while total stays 112 times the items. Labels
    // appear on row 18 for 4 to 6 starting lives, row 19 for 1 to 3 continues and row 20 unless
    // difficulty is 4.
    for (const auto& k : cases) {
        Context c;
        c.power = 2;
        c.dream = 2;
        c.point_items = k.point_items;
        c.start_lives = k.start_lives;
        c.continues = k.continues;
        c.difficulty = k.difficulty;
        c.boss_defeated = 1;
        c.lives = 2;
        State s = normal_state();
        const Result r = apply(c, s, false);
        EXPECT_EQ(r.total, 112u * k.point_items);
        EXPECT_EQ(r.awarded, k.awarded) << int(k.start_lives) << " " << int(k.continues) << " " << int(k.difficulty);
        EXPECT_EQ(s.pending, 7 + k.awarded);
        EXPECT_EQ(find(r, 1, 6, 20) != nullptr, k.difficulty != 4);
        EXPECT_EQ(find(r, 1, 6, 18) != nullptr, k.start_lives >= 4 && k.start_lives <= 6);
        EXPECT_EQ(find(r, 1, 6, 19) != nullptr, k.continues >= 1 && k.continues <= 3);
    }
}

TEST(BonusMultipliers, SixStartingLivesKeepThreeTenths) {
    Context c = stage_three();
    c.start_lives = 6;
    State s = normal_state();
    // 115,000 times three tenths is 34,500.
    EXPECT_EQ(apply(c, s, false).awarded, 34500u);
}

TEST(BonusTimeout, AwardsNothingButReportsTheTotal) {
    Context c = stage_three();
    c.boss_defeated = 0;
    c.start_lives = 5;
    c.continues = 2;
    State s = normal_state();
    const Result r = apply(c, s, false);
    // Without the boss beaten the total is still computed but nothing is awarded, so pending stays
    // at 7.
    EXPECT_EQ(r.total, 115000u);
    EXPECT_EQ(r.awarded, 0u);
    EXPECT_EQ(s.pending, 7u);
    EXPECT_EQ(find(r, 2, 34, 21)->text, glyphs({2, 2, 2, 2, 2, 2, 0xA0, 0xA0}));
    EXPECT_EQ(find(r, 1, 6, 18), nullptr);  // penalties skipped
    EXPECT_EQ(find(r, 1, 6, 19), nullptr);
    // The timeout label is written first on row 20; the difficulty row follows it.
    std::vector<std::string> row20;
    for (const auto& e : r.events)
        if (e.kind == 1 && e.y == 20) row20.emplace_back(e.text);
    EXPECT_EQ(row20, (std::vector<std::string>{std::string(text::aBOSS_FINAL_TIMEOUT), std::string(text::aBONUS_NORMAL)}));
    EXPECT_EQ(s.bombs, 3);  // the bomb is still granted
}

// Dream and graze amounts that make a sub-total of `subtotal` on the first stage (stage 100, power 0).
Context with_subtotal(std::uint32_t subtotal, std::uint8_t items) {
    Context c;
    c.point_items = items;
    c.boss_defeated = 1;
    c.difficulty = 1;
    c.lives = 2;
    c.misses = 5;       // above the allowance 0: no extra raises
    c.bombs_used = 5;
    // subtotal must be at least 100 for this subtraction. Graze counts five times and is capped at
    // 13107, whose 65,535 stays under the 16-bit wrap shown in BonusAmounts; dream takes the rest.
    const std::uint32_t rest = subtotal - 100;
    const std::uint32_t graze = std::min<std::uint32_t>(rest / 5, 13107);
    c.graze = static_cast<std::uint16_t>(graze);
    c.dream = static_cast<std::uint16_t>(rest - 5 * graze);
    EXPECT_EQ(100 + c.dream + 5 * graze, subtotal);
    return c;
}

TEST(BonusRank, ThresholdsAtTheirExactBoundaries) {
    struct Case {
        std::uint32_t total;
        std::uint8_t items;
        int change;  // signed: raise or lower
    };
    // At most 100,000 lowers by 2, up to 200,000 by 1, up to 499,999 nothing, from 500,000 raises
    // by 1, from 800,000 by 2 and from 1,200,000 by 4.
    const Case cases[] = {
        {100000, 1, -2},  {100001, 1, -1},  {200000, 2, -1},  {200001, 3, 0},    {499999, 31, 0},
        {500000, 4, 1},   {799980, 10, 1},  {800000, 8, 2},   {1199990, 10, 2},  {1200000, 10, 4},
        {0, 0, -2},
    };
    for (const auto& k : cases) {
        const Context c = k.items ? with_subtotal(k.total / k.items, k.items) : with_subtotal(500, 0);
        State s = normal_state();
        const Result r = apply(c, s, false);
        // The split into sub-total and items must come out exact, which this check confirms.
        ASSERT_EQ(r.total, k.total);
        const auto events = rank_events(r);
        if (k.change == 0) {
            EXPECT_TRUE(events.empty()) << k.total;
        } else {
            ASSERT_EQ(events.size(), 1u) << k.total;
            EXPECT_EQ(events[0].first, k.change > 0 ? 3u : 4u) << k.total;
            EXPECT_EQ(events[0].second, static_cast<std::uint32_t>(std::abs(k.change))) << k.total;
        }
        EXPECT_EQ(s.play_rank, 16 + k.change) << k.total;
    }
}

TEST(BonusRank, ClampsAtFloorAndCeilingAsSignedBytes) {
    Context c = with_subtotal(500, 0);  // lowers by 2
    State low = normal_state();
    low.play_rank = 1;
    low.play_rank_floor = 4;
    apply(c, low, false);
    // The clamp applies after the change: 1 - 2 stops at floor 4.
    EXPECT_EQ(low.play_rank, 4);  // 1 - 2 is below zero, stopped at the floor

    State high = normal_state();
    Context rich = with_subtotal(12000, 100);  // raises by 4
    rich.misses = 0;
    rich.bombs_used = 0;
    high.play_rank = 22;
    apply(rich, high, false);
    // 22 plus 4 from the 1,200,000 total plus allowance raises for no misses or bombs stops at the
    // maximum 24.
    EXPECT_EQ(high.play_rank, 24);
}

TEST(BonusRank, AllowanceRaisesAtTheirBoundaries) {
    struct Case {
        std::uint8_t allowance, misses, bombs_used;
        int raise;
    };
    const Case cases[] = {
        {2, 2, 4, 4}, {2, 3, 4, 2}, {2, 2, 5, 2}, {2, 3, 5, 0}, {0, 0, 0, 4}, {0, 1, 1, 0},
    };
    for (const auto& k : cases) {
        // A 250,000 total moves nothing by threshold, so the rank leaves 12 only through allowance
        // raises of 2 each.
        Context c = with_subtotal(250000 / 2, 2);  // 250,000: no threshold change
        c.allowance = k.allowance;
        c.misses = k.misses;
        c.bombs_used = k.bombs_used;
        State s = normal_state();
        s.play_rank = 12;
        apply(c, s, false);
        EXPECT_EQ(s.play_rank, 12 + k.raise) << int(k.allowance) << " " << int(k.misses) << " " << int(k.bombs_used);
    }
}

TEST(BonusAllClear, LivesAmountAndNoBombOrRankChange) {
    Context c = stage_three();
    c.lives = 4;
    c.point_items = 1;
    State s = normal_state();
    const Result r = apply(c, s, true);
    // With one point item the total is the plain sum of the amounts, including 3000 for four lives
    // on row 14.
    EXPECT_EQ(find(r, 2, 34, 14)->text, digits(3000));
    EXPECT_EQ(find(r, 1, 6, 14)->text, std::string(text::aPLAYER_REM_10000));
    EXPECT_EQ(r.total, 1000u + 500 + 500 + 1000 + 3000);
    // An all clear sets extends to 10 and leaves bombs and rank alone, with no bomb row 22.
    EXPECT_EQ(s.extends, 10);
    EXPECT_EQ(s.bombs, 2);
    EXPECT_EQ(s.play_rank, 16);
    EXPECT_TRUE(rank_events(r).empty());
    EXPECT_EQ(r.events[1], (Event{2, 19, 4, 225, 0, std::string(text::gpCONGRATULATION)}));
    EXPECT_EQ(find(r, 1, 6, 22), nullptr);
    EXPECT_NE(find(r, 1, 6, 17), nullptr);  // point row 17
    EXPECT_NE(find(r, 2, 40, 17), nullptr);

    Context extra = c;
    extra.difficulty = 4;
    State xs = normal_state();
    const Result xr = apply(extra, xs, true);
    // Difficulty 4 triples the lives amount to 9000 and drops the difficulty row.
    EXPECT_EQ(find(xr, 2, 34, 14)->text, digits(9000));
    EXPECT_EQ(find(xr, 1, 6, 14)->text, std::string(text::aPLAYER_REM_30000));
    EXPECT_EQ(find(xr, 1, 6, 20), nullptr);
}

TEST(BonusAmounts, SixteenBitWraps) {
    Context c = stage_three();
    c.graze = 13108;  // 65,540 wraps to 4
    c.point_items = 1;
    State s = normal_state();
    const Result r = apply(c, s, false);
    EXPECT_EQ(find(r, 2, 34, 13)->text, digits(4));
    // The wrapped 4 also enters the total, so the total is summed from the wrapped amounts.
    EXPECT_EQ(r.total, 300u + 500 + 500 + 4);
}

}  // namespace
}  // namespace vesk::portable::bonus
