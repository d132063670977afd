/*
 * Tests the MAIN popup. request records a kind, and also a value when the kind is 2. update then
 * moves one frame through slide-in, movement and hold on a TextPlane until pending clears, which
 * takes 129 calls for every kind. The tests check per-kind start columns, targets and phase
 * frames, the label and value glyph rows, and the rule that a different kind waits for frame 64 of
 * the current one. They also check that a bad shown or requested kind throws invalid_argument and
 * leaves both the Snapshot and the plane untouched.
 */
#include "main/hud_popup.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/text_dump.hpp"

namespace vesk::portable::popup {
namespace {

// Runs update until the popup ends; returns the number of calls.
int run_to_end(Snapshot& s, registration::TextPlane& plane) {
    int calls = 0;
    while (s.pending) {
        update(s, plane);
        ++calls;
        // The cap keeps a popup that never clears pending from looping forever.
        if (calls > 1000) break;
    }
    return calls;
}

TEST(PopupTiming, EachKindSlidesMovesAndStandsForItsFrames) {
    struct Case {
        Kind kind;
        std::int16_t start_column;
        std::int16_t target;
        int first_move_frame;  // first frame with the whole label
        int first_hold_frame;
    };
    // Kinds 0 and 3 share their geometry. Kind 2 starts furthest right and moves to the smallest
    // target.
    const Case cases[] = {
        {0, 36, 20, 7, 15},
        {1, 42, 23, 4, 14},
        {2, 44, 16, 3, 17},
        {3, 36, 20, 7, 15},
    };
    for (const auto& c : cases) {
        Snapshot s;
        registration::TextPlane plane;
        request(s, c.kind, 5);
        int first_hold = -1;
        int first_move = -1;
        int calls = 0;
        while (s.pending && calls < 1000) {
            const int frame = s.frame;
            const std::int16_t column_before = s.column;
            const bool cleared_before = s.cleared;
            update(s, plane);
            ++calls;
            if (frame == 0) {
                // Columns step by 2 when they move. If a case moved on frame 0, the first column
                // would already be 2 less, but no case does.
                EXPECT_EQ(s.column, c.first_move_frame == 0 ? c.start_column - 2 : c.start_column);
                EXPECT_EQ(s.target, c.target);
            }
            if (first_move < 0 && frame > 0 && s.column != column_before) first_move = frame;
            // The first hold frame is the one whose update flips cleared from false to true.
            if (first_hold < 0 && !cleared_before && s.cleared) first_hold = frame;
        }
        EXPECT_EQ(calls, 129) << int(c.kind);
        EXPECT_EQ(first_move, c.first_move_frame) << int(c.kind);
        EXPECT_EQ(first_hold, c.first_hold_frame) << int(c.kind);
        EXPECT_EQ(s.frame, 0);
        EXPECT_FALSE(s.pending);
    }
}

TEST(PopupTiming, SlideInShowsOneMoreLabelByteEachFrame) {
    Snapshot s;
    registration::TextPlane plane;
    request(s, 0);
    update(s, plane);  // frame 0
    // On frame 0 only the first label glyph is shown, at the right edge, after blanks. Each later
    // frame slides in one more glyph.
    EXPECT_EQ(test::text_dump(plane, 36, 2, 16, 1), "r02 c36: g02@E1 > g02 > g02 > g02 > g02 > g02 > g02 > g40 >\n");
    update(s, plane);  // frame 1
    EXPECT_EQ(test::text_dump(plane, 36, 2, 16, 1), "r02 c36: g02@E1 > g02 > g02 > g02 > g02 > g02 > g40 > g41 >\n");
    for (int i = 0; i < 6; ++i) update(s, plane);  // frame 7: the first move frame
    EXPECT_EQ(test::text_dump(plane, 36, 2, 18, 1),
              "r02 c36: g40@E1 > g41 > g42 > g43 > g44 > g45 > g46 > g47 >\n");
    EXPECT_EQ(s.column, 34);
    update(s, plane);  // frame 8 writes at 34 with a two-cell blank after it at 50
    EXPECT_EQ(test::text_dump(plane, 34, 2, 18, 1),
              "r02 c34: g40@E1 > g41 > g42 > g43 > g44 > g45 > g46 > g47 > x2000 >\n");
}

TEST(PopupGolden, BonusWithItsValue) {
    Snapshot s;
    registration::TextPlane plane;
    request(s, 2, 1234567);
    for (int i = 0; i < 20; ++i) update(s, plane);
    // The golden file holds the whole 80 × 25 plane after 20 frames, the value digits included.
    const std::string message = test::compare_golden("main/golden/popup_bonus.txt", test::text_dump(plane, 0, 0, 80, 25));
    EXPECT_TRUE(message.empty()) << message;
}

TEST(PopupValue, ZeroAndLargeValues) {
    struct Case {
        std::uint32_t value;
        const char* row;
    };
    const Case cases[] = {
        {0, "r02 c28: g02@E1 > g02 > g02 > g02 > g02 > g02 > gA0 > gA0 >\n"},
        {1234567, "r02 c28: gA1@E1 > gA2 > gA3 > gA4 > gA5 > gA6 > gA7 > gA0 >\n"},
        {305, "r02 c28: g02@E1 > g02 > g02 > g02 > gA3 > gA0 > gA5 > gA0 >\n"},
        {12000000, "r02 c28: gAC@E1 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 >\n"},
    };
    for (const auto& c : cases) {
        Snapshot s;
        registration::TextPlane plane;
        request(s, 2, c.value);
        for (int i = 0; i < 18; ++i) update(s, plane);
        EXPECT_EQ(test::text_dump(plane, 28, 2, 16, 1), c.row) << c.value;
    }
}

TEST(PopupRequest, ValueOnlyForTheBonusKind) {
    Snapshot s;
    request(s, 2, 77);
    request(s, 1, 99);
    // The value is kept from the kind-2 request, because a later request of another kind does not
    // overwrite it.
    EXPECT_EQ(s.value, 77u);
    EXPECT_EQ(s.kind, 1);
    EXPECT_TRUE(s.pending);
}

TEST(PopupQueue, SameKindDoesNotRestart) {
    Snapshot s;
    registration::TextPlane plane;
    request(s, 1);
    for (int i = 0; i < 50; ++i) update(s, plane);
    request(s, 1);
    // Repeating the running kind does not restart it: 129 - 50 = 79 calls remain.
    EXPECT_EQ(run_to_end(s, plane), 129 - 50);
}

TEST(PopupQueue, ADifferentKindWaitsForFrameSixtyFour) {
    Snapshot s;
    registration::TextPlane plane;
    request(s, 0);
    for (int i = 0; i < 10; ++i) update(s, plane);
    request(s, 1);
    for (int frame = 10; frame < 64; ++frame) {
        update(s, plane);
        ASSERT_EQ(s.shown, 0) << frame;
    }
    ASSERT_EQ(s.frame, 64);
    // Put marks on rows 2 and 23 to see the blanking.
    plane.put_sjis(4, 23, "Z", 0x41);
    update(s, plane);
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.frame, 1);
    // Starting the new popup blanks row 23 to spaces with attribute 225.
    EXPECT_EQ(plane.text[23 * 80 + 4], 0x20);
    EXPECT_EQ(plane.attributes[23 * 80 + 4], 225);
    // The new popup started with the update above, so together with these 128 calls it also runs
    // 129.
    EXPECT_EQ(run_to_end(s, plane), 128);
}

TEST(PopupQueue, ADifferentKindAfterFrameSixtyThreeStartsAtOnce) {
    Snapshot s;
    registration::TextPlane plane;
    request(s, 0);
    for (int i = 0; i < 100; ++i) update(s, plane);
    // At frame 100, past 63, the new kind replaces the old one on the next update, which counts as
    // its frame 1.
    request(s, 3);
    update(s, plane);
    EXPECT_EQ(s.shown, 3);
    EXPECT_EQ(s.frame, 1);
}

TEST(PopupErrors, InvalidKindWritesNothing) {
    struct Case {
        Kind requested;
        std::uint8_t shown;
        std::uint8_t frame;
    };
    const Case cases[] = {
        {4, 0, 0},
        {255, 0, 30},
        {0, 7, 10},   // a damaged shown kind while a new request waits for frame 64
        {1, 200, 0},
    };
    for (const auto& c : cases) {
        Snapshot s;
        s.shown = c.shown;
        s.frame = c.frame;
        s.length = 8;
        registration::TextPlane plane;
        request(s, c.requested);
        const Snapshot before_state = s;
        const registration::TextPlane before = plane;
        try {
            update(s, plane);
            ADD_FAILURE() << "no exception " << int(c.requested) << " " << int(c.shown);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid MAIN popup ID");
        }
        EXPECT_EQ(plane.text, before.text);
        // Neither the Snapshot nor the plane changes when update throws.
        EXPECT_EQ(s, before_state);
    }
}

TEST(PopupIdle, NothingWithoutARequest) {
    Snapshot s;
    registration::TextPlane plane;
    update(s, plane);
    // Without a request, update changes neither the Snapshot nor the plane.
    EXPECT_EQ(s, Snapshot{});
    EXPECT_EQ(test::text_dump(plane, 0, 0, 80, 25), "");
}

}  // namespace
}  // namespace vesk::portable::popup
