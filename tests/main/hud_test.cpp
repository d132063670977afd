/*
 * Golden and unit tests for the HUD request builders, which return vectors of Request records that
 * hud::apply replays onto a registration::TextPlane. The golden tests render a whole HUD column
 * from one Values snapshot and compare the dumped plane with a stored file. The other tests check
 * single builders field by field. hp_update is tested as a step that moves a shown value toward a
 * target and returns what hp() would build. Error cases check the exact invalid_argument message
 * and that nothing was rendered first.
 */
#include "main/hud.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/text_dump.hpp"

namespace vesk::portable::hud {
namespace {

// Builds expected request text from small integers so values above 0x7F need no escapes; each
// value is narrowed to char, so only 0 to 255 is meaningful.
std::string bytes(std::initializer_list<std::uint8_t> list) {
    std::string out;
    for (const auto b : list) out.push_back(static_cast<char>(b));
    return out;
}

// Shared baseline; each test copies it and changes only the fields it exercises. The digit arrays
// hold one digit per element and feed the score rendering that initialize performs.
Values sample_values() {
    Values v;
    v.character = 0;
    v.rank = 1;
    v.lives = 3;
    v.bombs = 2;
    v.points = 42;
    v.power = 40;
    v.shot_level = 3;
    v.dream = 123;
    v.graze = 305;
    v.score.hiscore_digits = {0, 0, 0, 0, 0, 1, 0, 0};
    v.score.score_digits = {0, 5, 2, 0, 0, 0, 0, 0};
    return v;
}

TEST(HudGolden, InitialDisplayWithIcons) {
    registration::TextPlane plane;
    Values v = sample_values();
    hud::apply(plane, initialize(v));
    // Dumps the 24 by 25 cell block starting at column 56, the area every HUD request in this file
    // targets.
    const std::string dump = test::text_dump(plane, 56, 0, 24, 25);
    // compare_golden returns an empty string on a match and a readable difference otherwise.
    const std::string message = test::compare_golden("main/golden/hud_icons.txt", dump);
    EXPECT_TRUE(message.empty()) << message;
}

TEST(HudGolden, InitialDisplayWithCountsSecondCharacterExtra) {
    registration::TextPlane plane;
    Values v = sample_values();
    // Character 1 with rank 4 is the largest accepted pair, since character 2 or rank 5 is refused
    // below. Twelve lives and seven bombs push both rows into the count form instead of icons.
    v.character = 1;
    v.rank = 4;
    v.lives = 12;
    v.bombs = 7;
    v.power = 200;
    v.shot_level = 9;
    hud::apply(plane, initialize(v));
    const std::string dump = test::text_dump(plane, 56, 0, 24, 25);
    const std::string message = test::compare_golden("main/golden/hud_counts.txt", dump);
    EXPECT_TRUE(message.empty()) << message;
}

TEST(HudInitialize, OrderOfRequests) {
    Values v = sample_values();
    // Values goes in by reference, and initialize writes the rendered score into v.score.text,
    // which is checked below.
    const auto requests = initialize(v);
    ASSERT_FALSE(requests.empty());
    // Request fields are kind, column, row, attribute, gaiji and text. Kind 1 writes its text as a
    // run of gaiji, as the apply test at the end shows.
    EXPECT_EQ(requests[0], (Request{1, 60, 3, 0xC1, 0, bytes({0xD6, 0xD7, 0xD8, 0xD9})}));
    EXPECT_EQ(requests[1], (Request{1, 61, 5, 0xC1, 0, bytes({0xD7, 0xD8, 0xD9})}));
    EXPECT_EQ(requests[2], (Request{1, 56, 4, 0xE1, 0, bytes({0xA0, 0xA0, 0xA1, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0})}));
    EXPECT_EQ(requests[3], (Request{1, 56, 6, 0xE1, 0, bytes({0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA2, 0xA5, 0xA0})}));
    EXPECT_EQ(requests[4], (Request{1, 57, 11, 0xC1, 0, bytes({0xDA, 0xDB})}));
    // The score snapshot is rendered: its text holds the score row.
    EXPECT_EQ(v.score.text[6], 0xA5);
    // The last two are the empty enemy display.
    const auto hp_blank = hp(0);
    // The enemy HP display is appended last, so its blank form from hp(0) must close the sequence.
    EXPECT_EQ(requests[requests.size() - 2], hp_blank[0]);
    EXPECT_EQ(requests.back(), hp_blank[1]);
}

TEST(HudInitialize, RefusesBeforeReturningAnything) {
    struct Case {
        std::uint8_t character, rank, shot_level;
        const char* message;
    };
    // The third case is invalid in both character and shot level, and its message shows that the
    // character and rank check runs first. The last case uses the largest valid pair to reach the
    // shot-level check.
    const Case cases[] = {
        {2, 0, 0, "HUD character or rank exceeds observed rows"},
        {0, 5, 0, "HUD character or rank exceeds observed rows"},
        {2, 0, 10, "HUD character or rank exceeds observed rows"},
        {1, 4, 10, "HUD shot level exceeds original table"},
    };
    for (const auto& c : cases) {
        Values v = sample_values();
        v.character = c.character;
        v.rank = c.rank;
        v.shot_level = c.shot_level;
        try {
            initialize(v);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // An empty score text after the throw shows that validation finishes before anything is
        // written into v.
        EXPECT_EQ(v.score.text, (std::array<std::uint8_t, 8>{}));  // nothing rendered
    }
}

TEST(HudCounters, FiveDigitsWithLeadingBlanks) {
    struct Case {
        std::vector<Request> requests;
        std::int32_t row;
        std::string text;
    };
    // Each counter is one five-cell request at column 62, on row 15, 17 or 19. Leading zeros
    // become blank cells of 2, but the last cell is always a digit, so points(0) still shows one.
    // Dream is scaled by ten in 16 bits before display, which is why 6554 wraps.
    const Case cases[] = {
        {points(0), 15, bytes({2, 2, 2, 2, 0xA0})},
        {points(255), 15, bytes({2, 2, 0xA2, 0xA5, 0xA5})},
        {graze(305), 19, bytes({2, 2, 0xA3, 0xA0, 0xA5})},
        {graze(65535), 19, bytes({0xA6, 0xA5, 0xA5, 0xA3, 0xA5})},
        {dream(6554), 17, bytes({2, 2, 2, 2, 0xA4})},  // 65,540 wraps to 4
        {dream(123), 17, bytes({2, 0xA1, 0xA2, 0xA3, 0xA0})},
        {dream(1000), 17, bytes({0xA1, 0xA0, 0xA0, 0xA0, 0xA0})},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.requests.size(), 1u);
        EXPECT_EQ(c.requests[0], (Request{1, 62, c.row, 0xE1, 0, c.text}));
    }
}

// The five slots of an icon row: the gaiji of each, 2 for a blank.
std::vector<std::uint8_t> slots(const std::vector<Request>& requests) {
    // Requires every request to be kind 0, so an icon row that fell back to the count form fails
    // here.
    std::vector<std::uint8_t> out;
    for (const auto& r : requests) {
        EXPECT_EQ(r.kind, 0);
        out.push_back(r.gaiji);
    }
    return out;
}

TEST(HudLivesBombs, IconsAtTheirBoundaries) {
    using V = std::vector<std::uint8_t>;
    // Bombs show one icon per bomb. Lives show one fewer than the count, so lives(1) is empty and
    // lives(6) fills all five slots.
    EXPECT_EQ(slots(bombs(0)), (V{2, 2, 2, 2, 2}));
    EXPECT_EQ(slots(bombs(5)), (V{0xD3, 0xD3, 0xD3, 0xD3, 0xD3}));
    EXPECT_EQ(slots(bombs(2)), (V{0xD3, 0xD3, 2, 2, 2}));
    EXPECT_EQ(slots(lives(0)), (V{2, 2, 2, 2, 2}));
    EXPECT_EQ(slots(lives(1)), (V{2, 2, 2, 2, 2}));
    EXPECT_EQ(slots(lives(3)), (V{0xD4, 0xD4, 2, 2, 2}));
    EXPECT_EQ(slots(lives(6)), (V{0xD4, 0xD4, 0xD4, 0xD4, 0xD4}));
    EXPECT_EQ(slots(lives(130)), (V{2, 2, 2, 2, 2}));  // 129 as a signed byte is negative
    // Icon slots are two columns apart from column 62, all on row 11 with the same attribute.
    const auto icons = bombs(1);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(icons[i].column, 62 + 2 * static_cast<int>(i));
        EXPECT_EQ(icons[i].row, 11);
        EXPECT_EQ(icons[i].attribute, 0xE1);
    }
}

TEST(HudLivesBombs, CountFormAtTheirBoundaries) {
    // Ten bytes of double-byte text cover columns 62 to 71 as one kind 2 request. The count's
    // digit is then a separate gaiji request at column 70, over the last character.
    const std::string times = bytes({0x81, 0x40, 0x81, 0x40, 0x81, 0x7E, 0x81, 0x40, 0x81, 0x40});
    const auto six_bombs = bombs(6);
    ASSERT_EQ(six_bombs.size(), 2u);
    EXPECT_EQ(six_bombs[0], (Request{2, 62, 11, 0xE1, 0, times}));
    EXPECT_EQ(six_bombs[1], (Request{0, 70, 11, 0xE1, 0xA6, {}}));

    // Lives use the same layout on row 13. Seven lives give a count of six, the same smallest
    // count form as six bombs.
    const auto seven_lives = lives(7);
    ASSERT_EQ(seven_lives.size(), 2u);
    EXPECT_EQ(seven_lives[0].row, 13);
    EXPECT_EQ(seven_lives[1], (Request{0, 70, 13, 0xE1, 0xA6, {}}));

    const auto eleven_lives = lives(11);  // a count of 10 writes its tens over the fourth space
    ASSERT_EQ(eleven_lives.size(), 3u);
    EXPECT_EQ(eleven_lives[1], (Request{0, 68, 13, 0xE1, 0xA1, {}}));
    EXPECT_EQ(eleven_lives[2], (Request{0, 70, 13, 0xE1, 0xA0, {}}));

    // Replaying the requests shows the gaiji at column 70 written after the text, so it is the
    // last cell in the dump.
    registration::TextPlane plane;
    hud::apply(plane, lives(7));
    EXPECT_EQ(test::text_dump(plane, 56, 13, 24, 1), "r13 c62: k2121@E1 > k2121 > k215F > k2121 > gA6 >\n");
}

TEST(HudBar, CellsAtTheirBoundaries) {
    struct Case {
        std::int16_t value;
        std::string text;
    };
    // 128 and above draw the same full row. Below that, patterns repeat every 16 steps: -32752,
    // which is 2047 × 16 below zero, renders like 0, and one lower is refused.
    const Case cases[] = {
        {128, bytes({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37})},
        {32767, bytes({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37})},
        {127, bytes({0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2F, 0x2E})},
        {17, bytes({0x2F, 0x20, 2, 2, 2, 2, 2, 2})},
        {16, bytes({0x2F, 2, 2, 2, 2, 2, 2, 2})},
        {1, bytes({0x20, 2, 2, 2, 2, 2, 2, 2})},
        {0, bytes({0x2F, 2, 2, 2, 2, 2, 2, 2})},
        {-1, bytes({0x2E, 2, 2, 2, 2, 2, 2, 2})},
        {-32752, bytes({0x2F, 2, 2, 2, 2, 2, 2, 2})},
    };
    for (const auto& c : cases) {
        // bar takes the row, the value and the attribute, and always builds one eight-cell kind 1
        // request at column 56.
        const auto requests = bar(22, c.value, 0x81);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], (Request{1, 56, 22, 0x81, 0, c.text})) << c.value;
    }
    try {
        bar(22, -32753, 0x81);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "HUD bar would overflow original stack");
    }
}

TEST(HudPower, AttributeByShotLevel) {
    // Shot levels 0 to 9 index a ten-entry attribute table, so level 10 has no entry and throws.
    const std::uint16_t expected[] = {0x41, 0x41, 0x41, 0x61, 0x61, 0x21, 0x81, 0xA1, 0xC1, 0xE1};
    for (std::uint8_t level = 0; level <= 9; ++level) {
        const auto requests = power(16, level);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].attribute, expected[level]);
        EXPECT_EQ(requests[0].row, 22);
    }
    try {
        power(16, 10);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "HUD shot level exceeds original table");
    }
}

TEST(HudHp, ZeroBlanksLabelAndBar) {
    const auto r = hp(0);
    ASSERT_EQ(r.size(), 2u);
    // Zero blanks both the three-cell label at column 61, row 8, and the eight-cell bar on row 9.
    EXPECT_EQ(r[0], (Request{1, 61, 8, 0xE1, 0, bytes({2, 2, 2})}));
    EXPECT_EQ(r[1], (Request{1, 56, 9, 0xE1, 0, std::string(8, '\x02')}));
}

TEST(HudHp, ColourByThirtyTwosAndTheLimit) {
    struct Case {
        std::int16_t value;
        std::uint16_t attribute;
    };
    // The bar colour is the value divided by 32, giving five bands over 1 to 159. 160 would need a
    // sixth band and negatives have none, so both throw.
    const Case cases[] = {{1, 0x41},  {31, 0x41},  {32, 0x61},  {63, 0x61},  {64, 0xA1},
                          {95, 0xA1}, {96, 0xC1},  {127, 0xC1}, {128, 0xE1}, {159, 0xE1}};
    for (const auto& c : cases) {
        const auto r = hp(c.value);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], (Request{1, 61, 8, 0xC1, 0, bytes({0xEA, 0xEB, 0xEC})}));
        EXPECT_EQ(r[1].attribute, c.attribute) << c.value;
        EXPECT_EQ(r[1].row, 9);
    }
    // 159 draws the same full bar that bar() gives for 128 and above.
    EXPECT_EQ(hp(159)[1].text, bytes({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
    for (const std::int16_t bad : {160, -1, -32768}) {
        try {
            hp(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "HUD HP color exceeds original table");
        }
    }
}

TEST(HudHpUpdate, FillsOneUnitPerCallAndDropsAtOnce) {
    // With full HP the target is 1000 × 128 / 1000 + 1 = 129, but the shown value is capped at
    // 128. From zero that takes exactly 128 calls, and a further call changes nothing.
    std::int16_t shown = 0;
    int calls = 0;
    while (shown < 128) {
        hp_update(shown, 1000, 1000);
        ++calls;
        ASSERT_LT(calls, 1000);
    }
    EXPECT_EQ(calls, 128);
    hp_update(shown, 1000, 1000);
    EXPECT_EQ(shown, 128);  // stays full

    // The target is hp × 128 / max + 1, truncated, so 250 gives 33. A shown value above its target
    // drops to it in one call; one below rises by one per call, as the target of 65 shows.
    const auto r = hp_update(shown, 250, 1000);  // target 32 + 1: one call
    EXPECT_EQ(shown, 33);
    EXPECT_EQ(r, hp(33));

    hp_update(shown, 500, 1000);  // target 65: rises by one
    EXPECT_EQ(shown, 34);

    // HP of zero sends the shown value straight to 0 rather than to the +1 target.
    hp_update(shown, 0, 1000);  // defeated: straight to 0
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(hp_update(shown, 0, 1000), hp(0));
}

TEST(HudHpUpdate, NegativeDisplayClimbsBackToZero) {
    // The step up by one is stored through the reference before hp() throws on the negative value,
    // so shown is -2 even though the call failed.
    std::int16_t shown = -3;
    // A negative bar has no colour: the step is stored, then the display refuses it.
    try {
        hp_update(shown, -5, 1000);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "HUD HP color exceeds original table");
    }
    EXPECT_EQ(shown, -2);
    shown = -1;
    const auto r = hp_update(shown, 0, 1000);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(r, hp(0));
}

TEST(HudHpUpdate, AlmostFullHpTargetsOneTwentyEight) {
    std::int16_t shown = 127;
    // 1 × 128 / 1000 truncates to 0, so the next target is 1 and is reached in one drop from 128.
    hp_update(shown, 999, 1000);  // 127.872 -> 127, +1 = 128
    EXPECT_EQ(shown, 128);
    hp_update(shown, 1, 1000);  // 0 + 1
    EXPECT_EQ(shown, 1);
}

TEST(HudApply, KindsReachTheirPlaneOperations) {
    registration::TextPlane plane;
    // One request of each kind: kind 0 writes its single gaiji, kind 1 spreads its text as gaiji
    // over two-column cells, and kind 2 writes Shift-JIS text.
    hud::apply(plane, {{0, 60, 1, 0xC1, 0xD3, {}}, {1, 62, 1, 0xE1, 0, bytes({0xA1, 0xA2})}, {2, 70, 1, 0x41, 0, "A"}});
    EXPECT_EQ(test::text_dump(plane, 56, 1, 24, 1), "r01 c60: gD3@C1 > gA1@E1 > gA2 > .@00 . . . 'A'@41\n");
}

}  // namespace
}  // namespace vesk::portable::hud
