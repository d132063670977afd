/*
 * Tests the verdict screen. `vd::Plan` turns an `Input` describing a finished run, plus a
 * commentary file, into rating results (points, cap, commentary index, completion, rank, shown,
 * drew, random state) and an ordered list of `Request`s for drawing, fading and reading files.
 * `vd::Scene` builds the same plan from assets and replays its requests frame by frame onto a
 * canvas, stopping at a key wait. Most tests start from `perfect()` and change a few fields. Gaiji
 * cells are compared as raw bytes: byte 2 is a blank and 0xA0 + d is the digit d, as `cells_value`
 * reads them.
 */
#include "maine/verdict.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "maine/verdict_scene.hpp"
#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/maine_printers.hpp"
#include "support/synthetic_game.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace vd = vp::verdict;
using vp::maine::Request;
using vp::maine::RequestKind;
using vd::Plan;

namespace {

// Rank 1, three lives, two bombs, turbo, graze 3250, the good ending, every enemy defeated and
// every item collected at its top value, no slowdown, no misses or bombs: the perfect run.
vd::Input perfect() {
    vd::Input in;
    in.options.rank = 1;
    in.options.turbo = 1;
    in.start_lives = 3;
    in.start_bombs = 2;
    in.stage = 5;
    in.graze = 3250;
    in.seed = 77;
    // Eight BCD digits, least significant first; score[7] is the top digit and shows as two cells.
    // Here indices 5 and 4 show as the cells 4, 5, 0, 0, 0, 0 after three blanks.
    in.score = {0, 0, 0, 0, 5, 4, 0, 0};
    in.end_sequence = vp::application::EndSequence::good_ending;
    auto& s = in.statistics;
    s.stage_frames = 30000;
    s.enemies_spawned = s.enemies_killed = 500;
    s.items_spawned = s.items_collected = 300;
    s.point_items = s.point_items_full = 200;
    s.frames = 100000;
    return in;
}

const vp::Bytes& commentary() {
    // The synthetic commentary is built once and shared; the offsets the tests use assume 30-byte
    // records.
    static const vp::Bytes file = vt::synthetic_commentary();
    return file;
}

// The gaiji codes drawn at (x, y), or nothing.
std::optional<std::string> gaiji_at(const Plan& plan, int x, int y) {
    // Returns the text of the first gaiji request whose first two values equal x and y.
    for (const Request& r : plan.requests)
        if (r.kind == RequestKind::gaiji && r.values[0] == x && r.values[1] == y) return r.text;
    return std::nullopt;
}

// A number's three cells as a value (blank cells count as 0).
int cells_value(const std::string& cells) {
    int value = 0;
    // For example {2, 0xA1, 0xA0} reads as 0, then 1, then 10.
    for (const char c : cells) value = value * 10 + (static_cast<std::uint8_t>(c) == 2 ? 0 : static_cast<std::uint8_t>(c) - 0xA0);
    return value;
}

// The value of a fraction shown at (x, y), in 1/10000 (the last two digits are not shown).
int fraction_at(const Plan& plan, int x, int y) {
    // The integer cells sit at x and the hundredths 48 pixels (three 16-pixel cells) to the right.
    // Cells 100 and 00 give 100 x 10000 + 0 = 1000000.
    return cells_value(gaiji_at(plan, x, y).value()) * 10000 + cells_value(gaiji_at(plan, x + 48, y).value()) * 100;
}

std::vector<std::string> texts(const Plan& plan) {
    std::vector<std::string> out;
    for (const Request& r : plan.requests)
        if (r.kind == RequestKind::text) out.push_back(r.text);
    return out;
}

std::string cells(std::initializer_list<int> codes) {
    std::string out;
    // Builds a raw byte string from the codes, so the codes 2 and 0xA0 to 0xFF can be written as
    // numbers.
    for (const int c : codes) out.push_back(static_cast<char>(c));
    return out;
}

// A plan whose every rate and the spirit are 0: the rating is start_points / 5 + 350000 on the
// Extra rank, capped at 1500000. Reaches `target` exactly.
Plan rated(std::int32_t target, const vp::Bytes& file = commentary()) {
    vd::Input in;
    in.stage = 6;
    in.options.turbo = 0;
    in.start_lives = 3;  // the spirit's 1500: 150000 points
    in.start_bombs = 2;
    in.end_sequence = vp::application::EndSequence::good_ending;
    in.statistics.frames = 10;
    // For target 1000000, start_points is 5 x 650000 - 150000 = 3100000; CommentaryIndexBoundaries
    // checks that points then equal the target, clamped to 0 to 1500000.
    in.start_points = 5 * (target - 350000) - 150000;
    return Plan(in, file);
}

}  // namespace

TEST(Verdict, PerfectRun) {
    const Plan plan(perfect(), commentary());
    EXPECT_EQ(plan.points, 1000000);
    EXPECT_EQ(plan.cap, 1000000u);
    EXPECT_EQ(plan.commentary, 4);
    EXPECT_EQ(plan.completion, 44000);  // the good ending completes whatever the progress
    EXPECT_EQ(plan.rank, 1);
    EXPECT_TRUE(plan.shown);
    EXPECT_FALSE(plan.drew);
    // No random draw happens (drew is false), so random_state keeps the seed unchanged.
    EXPECT_EQ(plan.random_state, 77u);
    // The first ten requests load and show the background picture, copy it to page 0 and fade in,
    // before any labels are drawn.
    const std::vector<Request> head(plan.requests.begin(), plan.requests.begin() + 10);
    EXPECT_EQ(head, (std::vector<Request>{{RequestKind::tone, {0, 0, 0, 0, 0}, ""},
                                          {RequestKind::access, {1, 0, 0, 0, 0}, ""},
                                          {RequestKind::pi_load, {0, 0, 0, 0, 0}, "ude.pi"},
                                          {RequestKind::pi_palette, {}, ""},
                                          {RequestKind::pi_put, {0, 0, 0, 0, 0}, ""},
                                          {RequestKind::pi_free, {}, ""},
                                          {RequestKind::copy_page, {0, 0, 0, 0, 0}, ""},
                                          {RequestKind::fade, {0, 1, 4, 0, 0}, ""},
                                          {RequestKind::access, {0, 0, 0, 0, 0}, ""},
                                          {RequestKind::show, {0, 0, 0, 0, 0}, ""}}));
    // The labels at x 16 in colour 15 and effect 2; the last at y 336.
    EXPECT_EQ(plan.requests[10], (Request{RequestKind::text, {16, 48, 15, 2, 0},
                                          "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20\x98\x72\x91\x4F\x94\xBB\x92\xE8"}));
    EXPECT_EQ(plan.requests[20].values[1], 288);
    EXPECT_EQ(plan.requests[21], (Request{RequestKind::text, {16, 336, 15, 2, 0}, "\x82\xA0\x82\xC8\x82\xBD\x82\xCC\x98\x72\x91\x4F"}));
    EXPECT_EQ(plan.requests[22], (Request{RequestKind::gaiji, {176, 72, 16, 14, 0}, cells({2, 0xB7, 0xB8, 0xBB, 0xB6, 0xAA, 0xB5})}));
    EXPECT_EQ(gaiji_at(plan, 144, 96), cells({2, 2, 2, 0xA4, 0xA5, 0xA0, 0xA0, 0xA0, 0xA0}));
    // An unpadded value of 0 still shows one 0 cell after two blanks.
    EXPECT_EQ(gaiji_at(plan, 240, 120), cells({2, 2, 0xA0}));
    // Four rates and the spirit at 100.00, the slowdown at 0.00.
    for (const int y : {168, 192, 216, 240, 264}) {
        EXPECT_EQ(gaiji_at(plan, 192, y), cells({0xA1, 0xA0, 0xA0})) << y;
        // The hundredths are padded to two digits, so 00 shows as a blank and two zero cells.
        EXPECT_EQ(gaiji_at(plan, 240, y), cells({2, 0xA0, 0xA0})) << y;
    }
    EXPECT_EQ(gaiji_at(plan, 192, 288), cells({2, 2, 0xA0}));
    // The rating row shows the points, 1000000, as 100.00.
    EXPECT_EQ(fraction_at(plan, 192, 336), 1000000);
    // The commentary: open, seek to record 4, read it, close, wait 64 frames, show it.
    const std::size_t n = plan.requests.size();
    EXPECT_EQ(plan.requests[n - 8], (Request{RequestKind::file_open, {}, "_ude.txt"}));
    // Record 4 starts at 4 x 30 = 120.
    EXPECT_EQ(plan.requests[n - 7], (Request{RequestKind::file_seek, {120, 0, 0, 0, 0}, ""}));
    EXPECT_EQ(plan.requests[n - 6], (Request{RequestKind::file_read, {30, 0, 0, 0, 0},
                                             std::string(commentary().begin() + 120, commentary().begin() + 150)}));
    EXPECT_EQ(plan.requests[n - 5].kind, RequestKind::file_close);
    EXPECT_EQ(plan.requests[n - 4], (Request{RequestKind::delay, {64, 0, 0, 0, 0}, ""}));
    const std::string shown(commentary().begin() + 120, commentary().begin() + 148);
    // Only the first 28 of the record's 30 bytes are drawn.
    EXPECT_EQ(plan.requests[n - 3], (Request{RequestKind::text, {64, 360, 15, 2, 0}, shown}));
    EXPECT_EQ(plan.requests[n - 2], (Request{RequestKind::wait, {0, 0, 0, 0, 0}, ""}));
    EXPECT_EQ(plan.requests[n - 1], (Request{RequestKind::fade, {0, 0, 2, 0, 0}, ""}));
}

TEST(Verdict, RatingTable) {
    using vp::application::EndSequence;
    struct Case {
        const char* name;
        std::function<void(vd::Input&)> change;
        std::int32_t points;
        std::uint32_t cap;
        std::int32_t commentary;
        bool drew;
        std::uint32_t random_state;
        std::int32_t spirit;  // as shown
    };
    // Each returned change sets the item counts and the seed, and zeroes the graze, so the spirit
    // row depends on the items alone.
    const auto items = [](std::uint16_t appeared, std::uint16_t collected, std::uint32_t seed) {
        return [=](vd::Input& in) {
            in.statistics.items_spawned = appeared;
            in.statistics.items_collected = collected;
            in.seed = seed;
            in.graze = 0;
        };
    };
    // The columns are points, cap, commentary index, whether a random draw happened, the random
    // state after it, and the spirit fraction shown at (192, 264). The rows in pairs show where
    // penalties stop growing: 100 misses score like 15, and 255 bombs like 30.
    const Case cases[] = {
        {"misses 14", [](vd::Input& in) { in.options.rank = 3, in.misses = 14; }, 1020000, 1400000, 4, false, 77, 1000000},
        {"misses 15", [](vd::Input& in) { in.options.rank = 3, in.misses = 15; }, 1000000, 1400000, 4, false, 77, 1000000},
        {"misses 100", [](vd::Input& in) { in.options.rank = 3, in.misses = 100; }, 1000000, 1400000, 4, false, 77, 1000000},
        {"bombs 29", [](vd::Input& in) { in.options.rank = 3, in.bombs_used = 29; }, 1213000, 1400000, 2, false, 77, 1000000},
        {"bombs 30", [](vd::Input& in) { in.options.rank = 3, in.bombs_used = 30; }, 1210000, 1400000, 2, false, 77, 1000000},
        {"bombs 255", [](vd::Input& in) { in.options.rank = 3, in.bombs_used = 255; }, 1210000, 1400000, 2, false, 77, 1000000},
        {"game over: halved", [](vd::Input& in) { in.end_sequence = EndSequence::score_route; }, 466000, 1000000, 15, false, 77, 1000000},
        {"game over in the Extra stage", [](vd::Input& in) {
             // With stage 6, a game over on the score route gets the Extra cap of 1500000.
             in.end_sequence = EndSequence::score_route, in.stage = 6, in.statistics.stage_frames = 12000;
         }, 1250000, 1500000, 2, false, 77, 1000000},
        {"Extra cleared", [](vd::Input& in) {
             in.end_sequence = EndSequence::extra_cleared, in.stage = 6, in.statistics.stage_frames = 5;
         }, 1450000, 1500000, 1, false, 77, 1000000},
        {"bad ending", [](vd::Input& in) { in.end_sequence = EndSequence::bad_ending, in.statistics.stage_frames = 44000; },
         900000, 900000, 6, false, 77, 1000000},
        {"bad ending half done", [](vd::Input& in) { in.end_sequence = EndSequence::bad_ending, in.statistics.stage_frames = 22000; },
         896800, 900000, 7, false, 77, 1000000},
        {"easy, six lives", [](vd::Input& in) { in.options.rank = 0, in.start_lives = 6, in.graze = 100; }, 725000, 725000, 10, false, 77, 220000},
        {"one life, no bombs", [](vd::Input& in) { in.options.rank = 2, in.start_lives = 1, in.start_bombs = 0; }, 1250000, 1400000, 2, false, 77, 1000000},
        {"two lives, one bomb", [](vd::Input& in) { in.options.rank = 2, in.start_lives = 2, in.start_bombs = 1; }, 1195000, 1300000, 3, false, 77, 1000000},
        {"slow mode", [](vd::Input& in) { in.options.turbo = 0, in.graze = 1000; }, 770000, 1000000, 9, false, 77, 350000},
        {"top digit 9", [](vd::Input& in) { in.end_sequence = EndSequence::score_route, in.score[6] = 5, in.score[7] = 9; }, 766000, 1000000, 9, false, 77, 1000000},
        {"top digit 5", [](vd::Input& in) { in.end_sequence = EndSequence::score_route, in.score[6] = 3, in.score[7] = 5; }, 581000, 1000000, 13, false, 77, 1000000},
        {"top digit 10", [](vd::Input& in) { in.end_sequence = EndSequence::score_route, in.score[6] = 3, in.score[7] = 10; }, 831000, 1000000, 8, false, 77, 1000000},
        {"top digit 95", [](vd::Input& in) { in.end_sequence = EndSequence::score_route, in.score[6] = 3, in.score[7] = 95; }, 1000000, 1000000, 4, false, 77, 1000000},
        {"items missed", items(300, 200, 12345), 842620, 1000000, 8, true, 1002789326, 546500},
        {"items collected, none seen", items(0, 7, 12345), 776020, 1000000, 9, true, 1002789326, 880100},
        {"none of none", items(0, 0, 77), 670000, 1000000, 11, false, 77, 350000},
        {"missed share of 50", items(20000, 19999, 77), 869990, 1000000, 7, false, 77, 350000},
        {"missed share of 100", items(10000, 9999, 999), 869980, 1000000, 7, true, 1197945044, 350000},
        {"more collected than seen", items(10, 20, 4242), 1000000, 1000000, 4, true, 1784932923, 1000000},
        {"more defeated than appeared", [](vd::Input& in) {
             // More kills than spawns is accepted and treated as above 100 percent, as the next
             // test shows.
             in.end_sequence = EndSequence::score_route, in.statistics.enemies_spawned = 100, in.statistics.enemies_killed = 150;
         }, 516000, 1000000, 14, false, 77, 1000000},
        {"slowdown", [](vd::Input& in) { in.end_sequence = EndSequence::score_route, in.statistics.slow_frames = 20000; },
         486000, 1000000, 15, false, 77, 1000000},
        {"subtracted rates", [](vd::Input& in) { in.subtract = true, in.start_points = 3000000; }, 0, 1000000, 25, false, 77, 1000000},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure, because all rows share one loop.
        SCOPED_TRACE(c.name);
        // Every row starts from the perfect run, so each row changes only what its lambda sets.
        vd::Input in = perfect();
        c.change(in);
        const Plan plan(in, commentary());
        EXPECT_EQ(plan.points, c.points);
        EXPECT_EQ(plan.cap, c.cap);
        EXPECT_EQ(plan.commentary, c.commentary);
        EXPECT_EQ(plan.drew, c.drew);
        EXPECT_EQ(plan.random_state, c.random_state);
        // The spirit row is at y 264.
        EXPECT_EQ(fraction_at(plan, 192, 264), c.spirit);
    }
}

TEST(Verdict, RatesAboveAHundredPercentAndWrapping) {
    vd::Input in = perfect();
    in.statistics.enemies_spawned = 100;
    in.statistics.enemies_killed = 150;
    Plan plan(in, commentary());
    // 150 killed of 100 spawned shows as 150.00, which is 1500000 in 1/10000.
    EXPECT_EQ(fraction_at(plan, 192, 192), 1500000);

    // (1000000 / 1) x 65535 wraps in 32 bits to 1110490560; the points wrap as signed 32 bits.
    plan.points = 2'000'000'000;
    plan.percentage(0, 0, 1, 65535, false);
    // 2000000000 + 1110490560 = 3110490560, and 3110490560 - 2^32 = -1184476736.
    EXPECT_EQ(plan.points, -1'184'476'736);
    plan.points = -2'000'000'000;
    plan.percentage(0, 0, 1, 65535, true);
    // With the subtract flag the wrapped value is subtracted: -2000000000 - 1110490560 + 2^32 =
    // 1184476736.
    EXPECT_EQ(plan.points, 1'184'476'736);
    plan.points = 0;
    plan.percentage(0, 0, 0, 5, false);
    plan.percentage(0, 0, 7, 7, false);
    // Together these two calls add exactly 1000000 to points that started at 0.
    EXPECT_EQ(plan.points, 1000000);
    plan.percentage(0, 0, 3, 2, false);  // 333333 x 2
    EXPECT_EQ(plan.points, 1666666);
}

TEST(Verdict, NumberCells) {
    Plan plan(perfect(), commentary());
    const auto shown = [&](std::uint16_t value, bool pad) {
        // Each call appends a gaiji request at (0, 0); the lambda returns the cells of that last
        // request.
        plan.number(0, 0, value, pad);
        return plan.requests.back().text;
    };
    // Without padding, the tens cell of a one-digit value is a blank.
    EXPECT_EQ(shown(5, false), cells({2, 2, 0xA5}));
    // With padding, the tens cell becomes a 0 cell.
    EXPECT_EQ(shown(5, true), cells({2, 0xA0, 0xA5}));
    EXPECT_EQ(shown(105, false), cells({0xA1, 0xA0, 0xA5}));
    EXPECT_EQ(shown(10, false), cells({2, 0xA1, 0xA0}));
    EXPECT_EQ(shown(1234, false), cells({0xAC, 0xA3, 0xA4}));  // 12 hundreds: the letter C
    EXPECT_EQ(shown(9650, false), "");                         // (0xA0 + 96) mod 256 is 0: the string ends
    // 1234567 shows 123 at (10, 20) and a padded 45 at x 58, then a text request at (58, 20) in
    // colour 14; the last two digits, 67, are not shown.
    plan.fraction(10, 20, 1234567);
    const std::size_t n = plan.requests.size();
    EXPECT_EQ(plan.requests[n - 3], (Request{RequestKind::gaiji, {10, 20, 16, 14, 0}, cells({0xA1, 0xA2, 0xA3})}));
    EXPECT_EQ(plan.requests[n - 2], (Request{RequestKind::gaiji, {58, 20, 16, 14, 0}, cells({2, 0xA4, 0xA5})}));
    EXPECT_EQ(plan.requests[n - 1], (Request{RequestKind::text, {58, 20, 14, 2, 0}, "\x81\x44"}));
}

TEST(Verdict, CommentaryIndexBoundaries) {
    // Points of 0 or less give index 25. From 1 to 1049999 the index is 24 - points / 50000, so
    // 1049999 gives 24 - 20 = 4. Above that it steps down every 150000, reaching 0 at 1500000.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-10, 25},      {0, 25},        {1, 24},        {49999, 24},    {50000, 23},   {1049999, 4},
        {1050000, 3},   {1199999, 3},   {1200000, 2},   {1349999, 2},   {1350000, 1},  {1499999, 1},
        {1500000, 0},   {1600000, 0},
    };
    for (const auto& [target, index] : cases) {
        SCOPED_TRACE(target);
        const Plan plan = rated(target);
        // The points are clamped to 0 to 1500000, so -10 shows as 0 and 1600000 as 1500000.
        EXPECT_EQ(plan.points, std::clamp(target, 0, 1500000));
        EXPECT_EQ(plan.commentary, index);
        const bool seeks = std::any_of(plan.requests.begin(), plan.requests.end(),
                                       [](const Request& r) { return r.kind == RequestKind::file_seek; });
        // Record 0 is read without a seek; every other index seeks first.
        EXPECT_EQ(seeks, index != 0);
        // The last text drawn is the first 28 bytes of the chosen record.
        EXPECT_EQ(texts(plan)[texts(plan).size() - 1],
                  std::string(commentary().begin() + 30 * index, commentary().begin() + 30 * index + 28));
    }
    // 779 bytes hold every record but the last.
    const vp::Bytes short_file(commentary().begin(), commentary().begin() + 779);
    EXPECT_EQ(rated(1, short_file).commentary, 24);
    vt::expect_throw_message<std::invalid_argument>([&] { rated(0, short_file); }, "verdict commentary record is truncated");
}

TEST(Verdict, SlowdownOfHalfTheFramesHidesTheRating) {
    vd::Input in = perfect();
    in.statistics.slow_frames = 50000;
    in.statistics.frames = 100000;
    // An empty commentary file is enough here, because a hidden rating never reads a record.
    const Plan plan(in, vp::Bytes{});  // no commentary is read
    EXPECT_FALSE(plan.shown);
    EXPECT_EQ(plan.commentary, -1);
    const std::size_t n = plan.requests.size();
    EXPECT_EQ(plan.requests[n - 4], (Request{RequestKind::text, {192, 336, 14, 2, 0}, "\x81\x48\x81\x48\x81\x48\x81\x48\x81\x48\x81\x48\x93\x5F"}));
    EXPECT_EQ(plan.requests[n - 3],
              (Request{RequestKind::text, {64, 360, 15, 2, 0},
                       "\x8F\x88\x97\x9D\x97\x8E\x82\xBF\x82\xC9\x82\xE6\x82\xE9\x94\xBB\x92\xE8\x95\x73\x89\xC2"}));
    // The range check covers every kind declared from file_open through delay, so no file request
    // and no delay appear.
    for (const Request& r : plan.requests) EXPECT_FALSE(r.kind >= RequestKind::file_open && r.kind <= RequestKind::delay);
    // 50000 slow frames out of 100000 show as 50.00 and are enough to hide the rating; 49999 are
    // not.
    EXPECT_EQ(fraction_at(plan, 192, 288), 500000);
    in.statistics.slow_frames = 49999;
    EXPECT_TRUE(Plan(in, commentary()).shown);
}

TEST(Verdict, TopScoreDigitUpTo95) {
    vd::Input in = perfect();
    in.score = {1, 2, 3, 4, 5, 6, 7, 10};
    // The top digit 10 takes two cells, 1 and 0, followed by the other digits from score[6] down
    // to score[0].
    EXPECT_EQ(gaiji_at(Plan(in, commentary()), 144, 96), cells({0xA1, 0xA0, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1}));
    in.score = {0, 0, 0, 0, 0, 0, 0, 95};
    EXPECT_EQ(gaiji_at(Plan(in, commentary()), 144, 96), cells({0xA9, 0xA5, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0}));
    in.score = {0, 0, 0, 0, 0, 0, 0, 0};
    // An all-zero score draws nine blank cells.
    EXPECT_EQ(gaiji_at(Plan(in, commentary()), 144, 96), std::string(9, '\x02'));
    // The top digit may go up to 95, but 96, a 10 in a lower digit, or a 10 in score[0] is
    // refused.
    for (const auto& score : {std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 96},
                              std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 10, 1},
                              std::array<std::uint8_t, 8>{10, 0, 0, 0, 0, 0, 0, 0}}) {
        in.score = score;
        vt::expect_throw_message<std::invalid_argument>([&] { Plan(in, commentary()); },
                                                        "verdict score is not eight BCD digits");
    }
}

TEST(Verdict, InputChecks) {
    // Rank 4, 0 lives and 7 lives are each refused with the same message.
    for (const std::function<void(vd::Input&)>& change : std::vector<std::function<void(vd::Input&)>>{
             [](vd::Input& in) { in.options.rank = 4; },
             [](vd::Input& in) { in.start_lives = 0; },
             [](vd::Input& in) { in.start_lives = 7; },
         }) {
        vd::Input in = perfect();
        change(in);
        vt::expect_throw_message<std::invalid_argument>([&] { Plan(in, commentary()); },
                                                        "verdict requires a valid rank and starting lives");
    }
    vd::Input extra = perfect();
    extra.stage = 6;
    extra.options.rank = 9;  // the Extra stage has a rank of its own
    // On stage 6 the plan reports rank 4 whatever options.rank holds.
    EXPECT_EQ(Plan(extra, commentary()).rank, 4);
    EXPECT_EQ(vd::kind_name(RequestKind::file_seek), "file_seek");
    // A value with no name, cast from 17, gives an empty name.
    EXPECT_EQ(vd::kind_name(static_cast<RequestKind>(17)), "");
}

// --- The scene ---

namespace {

vp::cutscene::Assets scene_assets(vp::Bytes commentary_file) {
    // Builds assets holding the background picture, the commentary file (moved in), the font and
    // the gaiji.
    vp::cutscene::Assets assets;
    assets.pictures["UDE.PI"] = vt::synthetic_picture("UDE.PI");
    assets.files["_UDE.TXT"] = std::move(commentary_file);
    assets.font = vt::synthetic_font();
    assets.gaiji = vt::synthetic_gaiji();
    return assets;
}

const vp::cutscene::Assets& synthetic_assets() {
    // The commentary comes from the synthetic game's op files and is built once for all scene
    // tests.
    static const vp::cutscene::Assets assets = scene_assets(vt::synthetic_game().op.at("_UDE.TXT"));
    return assets;
}

// Plays frames with no key until the page waits for a key; returns the requests seen.
std::vector<Request> play_to_wait(vd::Scene& scene) {
    std::vector<Request> seen;
    // The 1000-frame cap keeps a scene that never reaches the key wait from looping forever; the
    // callback records each request as it is applied.
    for (int frame = 0; frame < 1000 && scene.animation.state != vp::maine::Animation::state_press; ++frame)
        scene.advance(0, [&](const Request& r) { seen.push_back(r); });
    return seen;
}

}  // namespace

TEST(VerdictScene, EveryCommentaryOfTheSyntheticGameIsShown) {
    const vp::Bytes& file = synthetic_assets().files.at("_UDE.TXT");
    ASSERT_EQ(file.size(), 26u * 30u);
    // The targets are picked to hit each of the 26 indices once: 950000 gives 5, the 50000 steps
    // from 900000 to 0 give 6 to 23 and 25, and 25000 gives 24.
    const std::int32_t targets[] = {1500000, 1400000, 1300000, 1100000, 1000000, 1000000 - 50000};
    std::vector<std::int32_t> all(std::begin(targets), std::end(targets));
    for (std::int32_t t = 900000; t >= 0; t -= 50000) all.push_back(t);
    all.push_back(25000);
    std::vector<bool> seen(26, false);
    for (const std::int32_t target : all) {
        SCOPED_TRACE(target);
        vd::Input in;
        in.stage = 6;
        in.options.turbo = 0;
        in.start_lives = 3;
        in.statistics.frames = 10;
        in.start_points = 5 * (target - 350000) - 150000;
        vd::Scene scene(synthetic_assets(), in, {}, 0, nullptr);
        // The commentary index, known as soon as the scene is built, marks which record the target
        // reached.
        seen[static_cast<std::size_t>(scene.result.commentary)] = true;
        play_to_wait(scene);
        EXPECT_EQ(scene.animation.state, vp::maine::Animation::state_press);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 26);
}

TEST(VerdictScene, FramesAndRequests) {
    vd::Scene scene(synthetic_assets(), perfect(), {}, 1, nullptr);
    // The result repeats the values PerfectRun checks on the plan.
    EXPECT_EQ(scene.result, (vd::Result{1000000, 1000000, 77, 44000, 1, 4, true, false}));
    // The fourth constructor argument, 1 here, is the page shown before any request runs.
    EXPECT_EQ(scene.canvas.shown_page, 1u);
    const std::vector<Request> seen = play_to_wait(scene);
    const Plan plan(perfect(), synthetic_assets().files.at("_UDE.TXT"));
    // Playing stops at the key wait, so every request but the final fade-out has been applied, in
    // plan order.
    ASSERT_EQ(seen.size(), plan.requests.size() - 1);  // all but the fade-out
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), plan.requests.begin()));
    // The show 0 request among the replayed ones switched the shown page to 0.
    EXPECT_EQ(scene.canvas.shown_page, 0u);
    EXPECT_EQ(scene.canvas.palette, synthetic_assets().pictures.at("UDE.PI").palette);
    // Key 0x20 releases the wait, and the remaining frames play the fade-out, which ends with tone
    // 0.
    scene.advance(0x20, nullptr);
    while (!scene.finished()) scene.advance(0, nullptr);
    EXPECT_EQ(scene.animation.tone, 0);
}

TEST(VerdictScene, RequestsOnTheCanvas) {
    vd::Scene scene(synthetic_assets(), perfect(), {}, 0, nullptr);
    vp::Bytes& page = scene.canvas.pages[0];
    // Page 0 is zeroed so that any pixel a request draws can be detected.
    std::fill(page.begin(), page.end(), 0);
    const vp::Bytes blank = page;
    // Fades, delays, the key wait and the file requests change nothing.
    for (const RequestKind kind : {RequestKind::tone, RequestKind::fade, RequestKind::file_open, RequestKind::file_seek,
                                   RequestKind::file_read, RequestKind::file_close, RequestKind::delay, RequestKind::wait})
        scene.apply(Request{kind, {1, 1, 1, 1, 1}, "x"});
    EXPECT_EQ(page, blank);
    // None of these kinds set the palette, which stays all zero.
    EXPECT_EQ(scene.canvas.palette, (std::array<std::uint8_t, 48>{}));
    // A gaiji request draws the codes up to the first zero byte, 16 pixels apart, in its colour.
    scene.apply(Request{RequestKind::gaiji, {32, 40, 16, 14, 0}, std::string("\xAA\xAB\x00\xAC", 4)});
    std::vector<int> columns;
    for (int y = 40; y < 56; ++y)
        for (int x = 0; x < 640; ++x) {
            if (page[y * 640 + x] == 0) continue;
            EXPECT_EQ(page[y * 640 + x], 14);
            columns.push_back(x);
        }
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(*std::min_element(columns.begin(), columns.end()), 32);
    EXPECT_LT(*std::max_element(columns.begin(), columns.end()), 64);
    // All pixels of colour 14 on the page lie in rows 40 to 55, so nothing was drawn outside the
    // two cells.
    EXPECT_EQ(std::count(page.begin(), page.end(), 14), static_cast<std::ptrdiff_t>(columns.size()));
}

TEST(VerdictScene, Refusals) {
    vp::vsync::RasterClock clock;
    // A scene given a clock must be driven by advance_elapsed; plain advance is refused.
    clock.install_irq();
    vd::Scene timed(synthetic_assets(), perfect(), {}, 0, &clock);
    vt::expect_throw_message<std::logic_error>([&] { timed.advance(0, nullptr); }, "timed MAINE requires elapsed admission");
    // An elapsed amount of 200 x 17723227 is fully consumed (0 is left) and brings the scene to
    // the key wait.
    const std::uint64_t left = timed.advance_elapsed(200 * 17'723'227ull, [] { return std::uint16_t{0}; }, nullptr, nullptr);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(timed.animation.state, vp::maine::Animation::state_press);
    vd::Scene frame(synthetic_assets(), perfect(), {}, 0, nullptr);
    // A scene without a clock refuses advance_elapsed.
    vt::expect_throw_message<std::logic_error>([&] { frame.advance_elapsed(1, [] { return std::uint16_t{0}; }, nullptr, nullptr); },
                                               "elapsed MAINE requires clock and keys");

    // The missing commentary fails before the plan refuses the input.
    vp::cutscene::Assets no_file = synthetic_assets();
    no_file.files.clear();
    vd::Input invalid = perfect();
    invalid.start_lives = 0;
    // The commentary lookup fails with map::at before the invalid input is checked, so this order
    // of checks is fixed.
    vt::expect_throw_message<std::out_of_range>([&] { vd::Scene(no_file, invalid, {}, 0, nullptr); }, "map::at");
    vt::expect_throw_message<std::invalid_argument>([&] { vd::Scene(synthetic_assets(), invalid, {}, 0, nullptr); },
                                                    "verdict requires a valid rank and starting lives");
    // A 5-byte page in the pages argument is refused as incomplete.
    vt::expect_throw_message<std::invalid_argument>(
        [&] { vd::Scene(synthetic_assets(), perfect(), {vp::Bytes(5, 0), {}}, 0, nullptr); },
        "MAINE graphics page is incomplete");

    // A commentary whose byte 27 starts a two-byte character fails when it is drawn.
    vp::Bytes broken = synthetic_assets().files.at("_UDE.TXT");
    // Byte 147 is the 28th and last shown byte of record 4. Setting it to 0x82 starts a two-byte
    // character whose second byte is never drawn, so the error appears only when the text is drawn
    // during play.
    broken[4 * 30 + 27] = 0x82;
    const vp::cutscene::Assets broken_assets = scene_assets(broken);
    vd::Scene scene(broken_assets, perfect(), {}, 0, nullptr);
    vt::expect_throw_message<std::invalid_argument>([&] { play_to_wait(scene); },
                                                    "MAINE text has a truncated Shift-JIS character");
}
