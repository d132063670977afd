/*
 * Tests score::update, which each frame moves part of the pending amount in score_delta into the
 * eight score digits, checks the high score and extends, and returns row events; render, extend
 * and numeric_units are also tested on their own. A unit is one count in digit 1: update never
 * changes digit 0 and numeric_units skips it, so 100 units are 1,000 points. Each test builds a
 * Snapshot, sets fields, calls one function and checks fields and the returned events.
 */
#include "main/score.hpp"

#include <gtest/gtest.h>

namespace vesk::portable::score {
namespace {

using Digits = std::array<std::uint8_t, 8>;

// Digits (least significant first) of a score given in points.
Digits digits_of(std::uint64_t points) {
    // Each pass takes the lowest decimal digit and drops it, so 1,234 gives {4, 3, 2, 1, 0, 0, 0,
    // 0}; digits past the eighth are lost.
    Digits d{};
    for (auto& digit : d) {
        digit = static_cast<std::uint8_t>(points % 10);
        points /= 10;
    }
    return d;
}

// Three lives and rank 16 between floor 11 and maximum 24 give the extend tests known numbers; a
// high score of 99,999,999 stays out of reach.
Snapshot with_high_score(std::uint64_t hiscore_points) {
    Snapshot s;
    s.hiscore_digits = digits_of(hiscore_points);
    s.lives = 3;
    s.play_rank = 16;
    s.play_rank_floor = 11;
    s.play_rank_max = 24;
    return s;
}

// The cases pin the step: pending / 32, at least 1 and at most 6111, but a larger previous step is
// kept, and the step never exceeds what is pending.
TEST(ScoreStep, PaceIsAThirtySecondCappedAndNeverBelowOne) {
    struct Case {
        std::uint32_t pending;
        std::uint32_t previous_step;
        std::uint32_t step;
    };
    const Case cases[] = {
        {100, 0, 3},        // 100 / 32
        {10, 200, 10},      // a large old step shrinks to what is left
        {1000000, 0, 6111}, // the cap: 61,110 points a frame
        {195551, 0, 6110},  // one below the cap
        {195552, 0, 6111},  // exactly at the cap
        {195584, 0, 6111},  // 6112 capped
        {31, 0, 1},         // below 32 the pace is 1
        {5000, 6000, 5000}, // an old step larger than the amount
        {5000, 400, 400},   // an old step larger than the pace is kept
    };
    for (const auto& c : cases) {
        // A fresh snapshot per case starts the score at zero, so numeric_units equals the step
        // just added.
        Snapshot s = with_high_score(99999999);
        s.score_delta = c.pending;
        s.score_delta_frame = c.previous_step;
        update(s);
        EXPECT_EQ(s.score_delta_frame, c.step) << c.pending;
        EXPECT_EQ(s.score_delta, c.pending - c.step) << c.pending;
        EXPECT_EQ(numeric_units(s.score_digits), c.step) << c.pending;
    }
}

// Traced: the first step is 100 / 32 = 3 and the kept step stays 3 while at least 3 remain, so 33
// frames add 99 units and the 34th adds the last 1.
TEST(ScoreStep, OneHundredUnitsTakeThirtyFourFramesTheLastAddingOne) {
    Snapshot s = with_high_score(99999999);
    s.score_delta = 100;
    int frames = 0;
    std::uint32_t last_step = 0;
    while (s.score_delta != 0) {
        EXPECT_FALSE(update(s).empty());
        last_step = s.score_delta_frame;
        ++frames;
        ASSERT_LT(frames, 1000);
    }
    EXPECT_EQ(frames, 34);
    EXPECT_EQ(last_step, 1u);
    EXPECT_EQ(numeric_units(s.score_digits), 100u);
    EXPECT_TRUE(update(s).empty());  // nothing pending: no events
}

// step_digits holds the step's low four digits, least significant first, and step_ten_thousands
// the fifth digit.
TEST(ScoreStep, StepDigitsHoldTheStepInDecimal) {
    Snapshot s = with_high_score(99999999);
    s.score_delta = 1000000;
    update(s);
    EXPECT_EQ(s.step_digits, (std::array<std::uint8_t, 4>{1, 1, 1, 6}));
    EXPECT_EQ(s.step_ten_thousands, 0);
    // 54321 is above the 60000 / 32 = 1875 pace and below what is pending, so it is kept although
    // it exceeds the 6111 cap.
    s.score_delta_frame = 54321;
    s.score_delta = 60000;
    update(s);
    EXPECT_EQ(s.step_digits, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(s.step_ten_thousands, 5);
}

TEST(ScoreDigits, CarryRunsIntoTheTopDigit) {
    Snapshot s = with_high_score(99999999);
    // digits_of(9999990) is {0, 9, 9, 9, 9, 9, 9, 0}; one unit in digit 1 carries through digits 1
    // to 6 into digit 7.
    s.score_digits = digits_of(9999990);
    s.score_delta = 1;
    update(s);
    EXPECT_EQ(s.score_digits, (Digits{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(ScoreDigits, TopDigitGrowsPastNineAndOnesDigitIsNeverTouched) {
    Snapshot s = with_high_score(0);
    s.score_digits = Digits{3, 9, 9, 9, 9, 9, 9, 9};  // ones digit 3: the continues
    s.score_delta = 1;
    update(s);
    // The top digit takes the final carry as 9 + 1 = 10 without wrapping, and digit 0 keeps its 3.
    EXPECT_EQ(s.score_digits, (Digits{3, 0, 0, 0, 0, 0, 0, 10}));
}

TEST(ScoreDigits, HighAddendsJoinTheCarry) {
    Snapshot s = with_high_score(99999999);
    s.score_digits = digits_of(9000000);
    s.high_addends = {2, 1};
    s.score_delta = 100000;  // step 3125
    update(s);
    // 9,000,000 + 31,250 points, then digit 6 + 2 = 11 -> 1 carry 1, digit 7 + 1 + 1.
    EXPECT_EQ(s.score_digits, (Digits{0, 5, 2, 1, 3, 0, 1, 2}));
}

TEST(ScoreNumericUnits, IgnoresTheOnesDigit) {
    // Digits 1 to 7 are read with digit 7 worth 1,000,000; digit 0 has no weight.
    EXPECT_EQ(numeric_units(Digits{5, 1, 2, 3, 4, 5, 6, 7}), 7654321u);
    EXPECT_EQ(numeric_units(Digits{9, 0, 0, 0, 0, 0, 0, 0}), 0u);
}

TEST(ScoreHigh, EqualInAllDigitsCountsAsReached) {
    Snapshot s = with_high_score(1000);
    s.score_delta = 100;  // 3 units a frame
    // 33 frames of 3 units reach 99 units; the 34th adds the last unit, and equality already
    // counts as reached. popup_kind 0 marks the high-score popup, where an extend uses 1.
    for (int i = 0; i < 33; ++i) update(s);  // 990 points: below
    EXPECT_EQ(s.hiscore_reached, 0);
    EXPECT_EQ(s.popup_pending, 0);
    EXPECT_EQ(s.hiscore_digits, digits_of(1000));
    update(s);  // 1000 points: equal
    EXPECT_EQ(s.hiscore_reached, 1);
    EXPECT_EQ(s.popup_pending, 1);
    EXPECT_EQ(s.popup_kind, 0);
}

TEST(ScoreHigh, OnceReachedTheHighScoreFollowsWithoutANewPopup) {
    Snapshot s = with_high_score(0);
    s.score_delta = 50;
    update(s);
    ASSERT_EQ(s.hiscore_reached, 1);
    // The popup flag is cleared by hand to show that a later update copies the digits again
    // without a second popup.
    s.popup_pending = 0;
    update(s);
    EXPECT_EQ(s.hiscore_digits, s.score_digits);
    EXPECT_EQ(s.popup_pending, 0);
}

TEST(ScoreHigh, ComparisonStartsAtTheTopDigit) {
    Snapshot s = with_high_score(0);
    s.hiscore_digits = Digits{0, 9, 9, 9, 9, 9, 9, 0};  // 9,999,990
    s.score_digits = Digits{0, 0, 0, 0, 0, 0, 0, 1};    // 10,000,000
    s.score_delta = 1;
    // Digit 7 alone decides this case although digits 1 to 6 are lower.
    update(s);
    EXPECT_EQ(s.hiscore_reached, 1);
    Snapshot lower = with_high_score(0);
    lower.hiscore_digits = Digits{0, 0, 0, 0, 0, 0, 0, 1};
    lower.score_digits = Digits{9, 9, 9, 9, 9, 9, 9, 0};  // ones digit 9
    lower.score_delta = 1;
    update(lower);  // now 10,000,000 with ones digit 9: greater only at digit 0
    // Only digit 0, 9 against 0, makes the score greater, so digit 0 takes part in the comparison.
    EXPECT_EQ(lower.hiscore_reached, 1);
}

TEST(ScoreRender, RowsFromTheTopDigitAsDigitGlyphs) {
    Snapshot s;
    s.hiscore_digits = Digits{0, 2, 0, 0, 0, 0, 0, 0};
    s.score_digits = Digits{1, 2, 3, 4, 5, 6, 7, 8};
    // Each text byte is 0xA0 plus a digit, read from digit 7 down; text keeps the bytes of the
    // last row drawn.
    const auto events = render(s);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Event{0, 56, 4, 225, "\xA0\xA0\xA0\xA0\xA0\xA0\xA2\xA0"}));
    EXPECT_EQ(events[1], (Event{0, 56, 6, 225, "\xA8\xA7\xA6\xA5\xA4\xA3\xA2\xA1"}));
    EXPECT_EQ(s.text, (std::array<std::uint8_t, 8>{0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1}));
}

TEST(ScoreRender, RowIsCutAtAZeroGlyphByte) {
    Snapshot s;
    s.score_digits = Digits{0, 0, 0, 0x60, 0, 0, 0, 0};  // 0x60 + 0xA0 wraps to 0
    const auto events = render(s);
    // Digit 3 makes glyph byte 0, so the row holds only the glyphs of digits 7 to 4.
    EXPECT_EQ(events[1].text, "\xA0\xA0\xA0\xA0");
}

TEST(ScoreUpdate, EventsAreTheTwoRowsThenTheExtend) {
    Snapshot s = with_high_score(99999999);
    s.score_digits = digits_of(2999990);
    s.score_delta = 1;
    s.render_flag = 1;
    // One unit lifts 2,999,990 to 3,000,000, the first extend, so the two rows are followed by the
    // three extend events, and render_flag is cleared.
    const auto events = update(s);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].y, 4);
    EXPECT_EQ(events[1].y, 6);
    EXPECT_EQ(events[2], (Event{1, 0, 0, 4, {}}));
    EXPECT_EQ(events[3], (Event{2, 0, 0, 0, {}}));
    EXPECT_EQ(events[4], (Event{3, 0, 0, 7, {}}));
    EXPECT_EQ(s.render_flag, 0);
}

TEST(ScoreExtend, ThresholdsByExtendsSoFar) {
    struct Case {
        std::uint8_t extends;
        std::uint64_t points;
        bool due;
    };
    const Case cases[] = {
        {0, 2999990, false}, {0, 3000000, true},   {1, 7999990, false}, {1, 8000000, true},
        {2, 9999990, false}, {2, 14999990, false}, {2, 15000000, true}, {2, 20000000, false},
        {2, 25000000, true}, {3, 21999990, false}, {3, 22000000, true}, {3, 30000000, false},
        {3, 32000000, true}, {4, 29999990, false}, {4, 30000000, true}, {5, 99999990, false},
        {9, 99999990, false},
    };
    // A fresh snapshot per case leaves only extends and the digits to decide; with two or three
    // extends a higher score is not always due, as 20,000,000 and 30,000,000 show.
    for (const auto& c : cases) {
        Snapshot s = with_high_score(0);
        s.extends = c.extends;
        s.score_digits = digits_of(c.points);
        const auto events = extend(s);
        EXPECT_EQ(!events.empty(), c.due) << int(c.extends) << " " << c.points;
        EXPECT_EQ(s.extends, c.extends + (c.due ? 1 : 0));
    }
}

TEST(ScoreExtend, GivesALifeGuardPopupAndSoundWithRankCapped) {
    Snapshot s = with_high_score(0);
    s.score_digits = digits_of(3000000);
    s.play_rank = 22;
    s.guard_timer = 5;
    // An extend adds a life, raises play_rank by 4 up to play_rank_max, lifts guard_timer to 20
    // and queues popup kind 1.
    const auto events = extend(s);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(s.lives, 4);
    EXPECT_EQ(s.play_rank, 24);  // 26 capped at the maximum
    EXPECT_EQ(s.guard_timer, 20);
    EXPECT_EQ(s.popup_kind, 1);
    EXPECT_EQ(s.popup_pending, 1);

    Snapshot long_guard = with_high_score(0);
    long_guard.score_digits = digits_of(3000000);
    long_guard.guard_timer = 192;
    extend(long_guard);
    // A guard_timer already above 20 is left as it is.
    EXPECT_EQ(long_guard.guard_timer, 192);
}

TEST(ScoreExtend, AtOneHundredLivesOnlyTheCountAndRankMove) {
    Snapshot s = with_high_score(0);
    s.score_digits = digits_of(3000000);
    s.lives = 100;
    s.play_rank = 16;
    // At 100 lives the extend still counts and raises the rank by 4, but only the kind-1 event
    // comes out, with no life, popup or guard time.
    const auto events = extend(s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 1u);
    EXPECT_EQ(s.lives, 100);
    EXPECT_EQ(s.extends, 1);
    EXPECT_EQ(s.play_rank, 20);
    EXPECT_EQ(s.popup_pending, 0);
    EXPECT_EQ(s.guard_timer, 0);
}

TEST(ScoreExtend, AtMostOnePerUpdate) {
    Snapshot s = with_high_score(0);
    s.score_digits = digits_of(38000000);  // past every threshold
    s.score_delta = 1;
    // Past every threshold, each update still grants only one extend; a unit is pending each time
    // because update with nothing pending returns no events.
    update(s);
    EXPECT_EQ(s.extends, 1);
    s.score_delta = 1;
    update(s);
    EXPECT_EQ(s.extends, 2);
}

}  // namespace
}  // namespace vesk::portable::score
