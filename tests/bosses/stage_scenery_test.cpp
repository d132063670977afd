/*
 * Tests for the between-boss stage pieces: the playfield shake, the stage-4 carpet, the stage-5
 * stars and their bit plane, and the records each stage prepares for its boss and midboss. A
 * `playfield::Shake` is advanced once per frame by `update`, and the `Shift` it returns is what
 * `move` applies to a 640 x 400 page. The carpet is driven by repeated `update_carpet` calls that
 * share one `CarpetState` and one tile ring until `running` drops to 0. The record tests build the
 * expected result from a fully set input with the `started` and `dormant` helpers, so any field
 * that `prepare` keeps shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "bosses/playfield_shake.hpp"
#include "bosses/stage4.hpp"
#include "bosses/stage5.hpp"
#include "bosses/stage6.hpp"
#include "bosses/stagex.hpp"
#include "support/expect_throw.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable {
namespace {

using vesk::test::expect_throw_message;

// --- The playfield shake ---

TEST(PlayfieldShake, ShakeFramesThenOneSettlingFrame) {
    // Three shake frames, then one frame with a zero offset whose second field is still 1, then
    // the second field drops to 0.
    playfield::Shake shake;
    shake.frames = 3;
    std::vector<playfield::Shift> shifts;
    for (std::uint32_t frame = 0; frame < 6; ++frame) {
        // The second argument is the frame's low bit and the third its low two bits. In the
        // expected list, frame 1 (1, 1) turns x to +2 and frame 2 (0, 2) turns y to +2.
        shifts.push_back(playfield::update(shake, static_cast<std::uint8_t>(frame & 1), static_cast<std::uint8_t>(frame & 3)));
    }
    const std::vector<playfield::Shift> expected = {
        {{-2, -2}, 1, 0}, {{2, -2}, 1, 0}, {{-2, 2}, 1, 0}, {{0, 0}, 1, 0}, {{0, 0}, 0, 0}, {{0, 0}, 0, 0},
    };
    EXPECT_EQ(shifts, expected);
    // The count runs down to 0 and stays there once the shake is over.
    EXPECT_EQ(shake.frames, 0);
    // A requested offset is one frame's shift, then one settling frame.
    shake.offset = {3, -1};
    // A requested offset is used once and reset to zero, so the next call gives only the settling
    // frame.
    EXPECT_EQ(playfield::update(shake, 0, 0), (playfield::Shift{{3, -1}, 1, 0}));
    EXPECT_EQ(shake.offset, (motion::Point{}));
    EXPECT_EQ(playfield::update(shake, 0, 0), (playfield::Shift{{0, 0}, 1, 0}));
    EXPECT_EQ(playfield::update(shake, 0, 0), (playfield::Shift{{0, 0}, 0, 0}));
}

// A page whose every pixel tells its own column and row.
template <typename Pixel>
std::vector<Pixel> numbered_page() {
    // Each pixel holds column * 7 + row * 3. For 8-bit pixels this wraps modulo 256, so two places
    // can share a value.
    std::vector<Pixel> page(640 * 400);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<Pixel>((i % 640) * 7 + (i / 640) * 3);
    return page;
}

// The same checks run for the 8-bit and the 32-bit page.
template <typename Pixel>
void check_moves() {
    const std::vector<Pixel> original = numbered_page<Pixel>();
    const auto at = [](const std::vector<Pixel>& page, int column, int row) {
        return page[static_cast<std::size_t>(row) * 640 + static_cast<std::size_t>(column)];
    };
    // x = 2: columns 34..415 take the pixel two to the left; 32 and 33 keep theirs.
    std::vector<Pixel> page = original;
    // The shifted area spans columns 32..415 (384 wide). Columns 31 and 416 lie outside it and
    // must stay unchanged.
    playfield::move(page, 0, playfield::Shift{{2, 0}, 1, 0});
    for (int row : {0, 199, 399}) {
        EXPECT_EQ(at(page, 32, row), at(original, 32, row));
        EXPECT_EQ(at(page, 33, row), at(original, 33, row));
        EXPECT_EQ(at(page, 34, row), at(original, 32, row));
        EXPECT_EQ(at(page, 415, row), at(original, 413, row));
        EXPECT_EQ(at(page, 31, row), at(original, 31, row));
        EXPECT_EQ(at(page, 416, row), at(original, 416, row));
    }
    // y = 3 with scroll 10: screen row k is page row (k - 10) mod 400, and takes screen row k - 3.
    page = original;
    // For k = 3, page row (3 - 10) mod 400 = 393 takes screen row 0, which is page row 390. With x
    // = -5, column 100 takes column 105.
    playfield::move(page, 10, playfield::Shift{{-5, 3}, 1, 0});
    const auto page_row = [](int k) { return ((k - 10) % 400 + 400) % 400; };
    for (int k : {3, 10, 200, 399}) {
        EXPECT_EQ(at(page, 100, page_row(k)), at(original, 105, page_row(k - 3))) << k;
        // Column 411 + 5 = 416 falls outside the area, so only the y shift reaches these columns.
        EXPECT_EQ(at(page, 411, page_row(k)), at(original, 411, page_row(k - 3))) << k;  // uncovered by x
    }
    // Screen rows 0..2 have no source row above them, so they take only the x shift.
    for (int k : {0, 1, 2}) EXPECT_EQ(at(page, 100, page_row(k)), at(original, 105, page_row(k))) << k;
    // Column 20 is left of the area and keeps its pixel even on shifted rows.
    EXPECT_EQ(at(page, 20, page_row(200)), at(original, 20, page_row(200)));
    // Shifts of the whole extent leave nothing to copy.
    for (const motion::Point offset : {motion::Point{0, -400}, motion::Point{0, 400}, motion::Point{384, 0},
                                       motion::Point{-384, 0}, motion::Point{0, 0}}) {
        page = original;
        // A shift of the full 384 x 400 extent in either direction leaves no pixel with a source
        // inside the area, and the zero shift moves nothing.
        playfield::move(page, 123, playfield::Shift{offset, 1, 0});
        EXPECT_EQ(page, original) << offset.x << "," << offset.y;
    }
    // A scroll of 400 and a page one row short are both refused, even with a zero shift. An x of
    // 385 or a y of -401 exceeds the extent.
    expect_throw_message<std::invalid_argument>(
        [&] { playfield::move(page, 400, playfield::Shift{{1, 1}, 1, 0}); }, "shake page extent/scroll");
    std::vector<Pixel> small(640 * 399);
    expect_throw_message<std::invalid_argument>(
        [&] { playfield::move(small, 0, playfield::Shift{{0, 0}, 0, 0}); }, "shake page extent/scroll");
    expect_throw_message<std::invalid_argument>(
        [&] { playfield::move(page, 0, playfield::Shift{{385, 0}, 1, 0}); }, "shake move extent");
    expect_throw_message<std::invalid_argument>(
        [&] { playfield::move(page, 0, playfield::Shift{{0, -401}, 1, 0}); }, "shake move extent");
}

TEST(PlayfieldShake, MoveShiftsThePlayfieldOfBothPageKinds) {
    check_moves<std::uint8_t>();
    check_moves<std::uint32_t>();
}

// --- The stage-4 carpet ---

TEST(Stage4Carpet, Tables) {
    // Lists the columns 0..23 whose animation value at the given frame equals `value`.
    const auto columns_with = [](unsigned frame, std::uint8_t value) {
        std::vector<unsigned> out;
        for (unsigned c = 0; c < 24; ++c)
            if (stage4::carpet_animation(frame, c) == value) out.push_back(c);
        return out;
    };
    EXPECT_EQ(columns_with(0, 2).size(), 24u);
    EXPECT_EQ(columns_with(1, 1), (std::vector<unsigned>{11, 12}));
    EXPECT_EQ(columns_with(6, 1), (std::vector<unsigned>{1, 2, 21, 22}));
    EXPECT_EQ(columns_with(6, 2), (std::vector<unsigned>{0, 23}));
    EXPECT_EQ(columns_with(7, 1), (std::vector<unsigned>{0, 23}));
    // At frame 5, value 2 covers both edges, and column 2 holds 0.
    EXPECT_EQ(columns_with(5, 2), (std::vector<unsigned>{0, 1, 21, 22, 23}));  // but 0 at column 2
    // Keys are (image row, column). Row 0 holds the waiting tiles, and row 2 is the image left
    // after the roll-out.
    const std::map<std::pair<unsigned, unsigned>, std::uint32_t> images = {
        {{0, 0}, 0},   {{0, 3}, 48},  {{0, 5}, 48},  {{0, 18}, 49}, {{0, 20}, 49}, {{1, 0}, 36}, {{1, 1}, 35},
        {{1, 2}, 34},  {{1, 22}, 35}, {{1, 23}, 36}, {{1, 3}, 50},  {{2, 0}, 39},  {{2, 1}, 38}, {{2, 12}, 37},
        {{2, 20}, 53},
    };
    for (const auto& [key, tile] : images) EXPECT_EQ(stage4::carpet_image(key.first, key.second), tile);
    // Image rows run 0..2, animation frames 0..7, and columns 0..23 in both tables.
    expect_throw_message<std::out_of_range>([] { stage4::carpet_image(3, 0); }, "carpet image table coordinate");
    expect_throw_message<std::out_of_range>([] { stage4::carpet_image(0, 24); }, "carpet image table coordinate");
    expect_throw_message<std::out_of_range>([] { stage4::carpet_animation(8, 0); },
                                            "carpet animation table coordinate");
    expect_throw_message<std::out_of_range>([] { stage4::carpet_animation(0, 24); },
                                            "carpet animation table coordinate");
}

// Fills every row of the ring with one tile, so entries the carpet does not touch keep it.
stage::Ring filled_ring(std::uint32_t tile) {
    stage::Ring ring{};
    for (stage::TileRow& row : ring) row.fill(tile);
    return ring;
}

TEST(Stage4Carpet, WaitsRollsOutTwiceAndStops) {
    // Fields are frame, step and running, as the later checks on `state.frame` and `state.step`
    // show.
    stage4::CarpetState state{0, 0, 1};
    stage::Ring tiles = filled_ring(7);
    // Waiting: only the line's row is laid with the step's tiles.
    stage4::CarpetResult result = stage4::update_carpet(state, tiles, 1663, 40);
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.reset, 0);
    EXPECT_EQ(tiles[2][3], 48);
    EXPECT_EQ(tiles[2][0], 0);
    EXPECT_EQ(tiles[3][3], 7);
    EXPECT_EQ(state, (stage4::CarpetState{0, 0, 1}));
    // Counts from 1664 on drive the roll-out, one call per count.
    std::uint16_t p = 1664;
    int calls = 0;
    std::vector<int> dirty_counts;
    while (state.running != 0 && calls < 200) {
        result = stage4::update_carpet(state, tiles, p++, 100);
        int dirty = 0;
        for (std::uint8_t d : result.dirty) dirty += d;
        dirty_counts.push_back(dirty);
        ++calls;
    }
    EXPECT_EQ(state.running, 0);
    // An animation frame every fourth count: step 0 takes 29 counts (1664 itself moves frame 0 on),
    // step 1 takes 32, then the count that stops.
    EXPECT_EQ(calls, 29 + 32 + 1);
    // After stopping, all 25 rows of 24 tiles hold image row 2.
    for (unsigned r = 0; r < 25; ++r)
        for (unsigned c = 0; c < 24; ++c) ASSERT_EQ(tiles[r][c], stage4::carpet_image(2, c)) << r << "," << c;
    // Frame 1 rolls out the two middle columns: 25 rows, two entries each.
    EXPECT_EQ(dirty_counts[4], 2 * 25 * 2);
    // Stopped: nothing happens, nothing is checked.
    stage4::CarpetState stopped{9, 9, 0};
    // With `running` at 0 even an out-of-range frame, step and line give an empty result without a
    // throw.
    EXPECT_EQ(stage4::update_carpet(stopped, tiles, 0, 1000), stage4::CarpetResult{});
}

TEST(Stage4Carpet, EarlyProgressResetsTheTiles) {
    // Count 1 lies early in the run, so the step returns to 0, the frame is kept and the whole
    // ring is relaid with image row 0.
    for (const std::int16_t frame : {std::int16_t{0}, std::int16_t{5}}) {
        stage4::CarpetState state{frame, 2, 1};
        stage::Ring tiles = filled_ring(9);
        const stage4::CarpetResult result = stage4::update_carpet(state, tiles, 1, 0);
        EXPECT_EQ(result.reset, 1);
        EXPECT_EQ(state.step, 0);
        EXPECT_EQ(state.frame, frame);
        for (const stage::TileRow& row : tiles)
            for (unsigned c = 0; c < 24; ++c) EXPECT_EQ(row[c], stage4::carpet_image(0, c));
    }
    stage::Ring tiles{};
    for (const stage4::CarpetState bad : {stage4::CarpetState{8, 0, 1}, stage4::CarpetState{-1, 0, 1},
                                          stage4::CarpetState{0, 3, 1}}) {
        stage4::CarpetState state = bad;
        expect_throw_message<std::out_of_range>([&] { stage4::update_carpet(state, tiles, 100, 0); },
                                                "carpet callback state");
    }
    stage4::CarpetState state{0, 0, 1};
    expect_throw_message<std::out_of_range>([&] { stage4::update_carpet(state, tiles, 100, 400); },
                                            "carpet callback state");
}

// --- The stage-5 stars ---

TEST(Stage5Stars, FallOutsideTheFightAndWrap) {
    stage5::Stars stars;
    stars.y = {6384, 0, 1000};
    // Outside a fight each star falls 64 and wraps at 6400: 6384 + 64 = 6448 becomes 48. Draws sit
    // at x 48, 176 and 304.
    const std::vector<stage5::StarDraw> draws = stars.update(0, 0, true);
    EXPECT_EQ(stars.y, (std::array<std::int16_t, 3>{48, 64, 1064}));
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0], (stage5::StarDraw{48, 379}));  // (48 - 384) / 16 = -21
    EXPECT_EQ(draws[1], (stage5::StarDraw{176, 380}));
    // (1064 - 384) / 16 = 42.5 truncates to 42; negative results, as at 691, are drawn 400 rows
    // further down.
    EXPECT_EQ(draws[2], (stage5::StarDraw{304, 42}));
    // During a fight nothing moves.
    for (const std::uint8_t phase : {std::uint8_t{1}, std::uint8_t{128}, std::uint8_t{253}}) {
        EXPECT_TRUE(stars.update(phase, 0, true).empty());
        EXPECT_EQ(stars.y, (std::array<std::int16_t, 3>{48, 64, 1064}));
    }
    // The scroll moves the rows when paged, Euclidean modulo 400.
    stage5::Stars paged;
    paged.y = {400, 400, 400};
    // Scroll 399 adds 399 to 5 for 404, which wraps to 4. Scrolls of 1000 and -1000 both reduce to
    // 200, giving 205. Unpaged, the scroll is ignored.
    EXPECT_EQ(paged.update(255, 399, true)[0].y, 4);  // (464 - 384) / 16 = 5
    paged.y = {400, 400, 400};
    EXPECT_EQ(paged.update(254, 1000, true)[0].y, 205);
    paged.y = {400, 400, 400};
    EXPECT_EQ(paged.update(254, -1000, true)[0].y, 205);
    paged.y = {400, 400, 400};
    EXPECT_EQ(paged.update(254, 1000, false)[0].y, 5);
    EXPECT_EQ(paged.invalidations()[2], (stage5::Rect{1024 + 4096, 464 - 64, 96, 80}));
}

TEST(Stage5StarPlane, TakesTheSyntheticStarPicture) {
    // The star bits begin after a 16-byte header in the synthetic ST04.CDG.
    const Bytes cdg = vesk::test::synthetic_game().main.at("ST04.CDG");
    const stage5::StarPlane plane(cdg);
    EXPECT_TRUE(std::equal(plane.bits().begin(), plane.bits().end(), cdg.begin() + 16));

    // Every set bit ORs 8 into the pixel read at its place; the last stored row comes first.
    std::map<std::pair<int, int>, std::uint8_t> written;
    // Arguments are page x, page y, line, a pixel reader and a pixel writer. Only set bits call
    // the writer.
    plane.raster(
        8, 390, 0, [](int x, int y) { return static_cast<std::uint8_t>((x + y) & 7); },
        [&](int x, int y, std::uint8_t colour) { written[{x, y}] = colour; });
    std::size_t set_bits = 0;
    // `__builtin_popcount` is a GCC/Clang builtin, so this test needs one of those compilers.
    for (std::uint8_t byte : plane.bits()) set_bits += static_cast<std::size_t>(__builtin_popcount(byte));
    EXPECT_EQ(written.size(), set_bits);
    for (const auto& [at, colour] : written) {
        EXPECT_EQ(colour, ((at.first + at.second) & 7) | 8);
        // Rows are 12 bytes, which is 96 pixels, so x stays in 8..103.
        EXPECT_TRUE(at.first >= 8 && at.first < 104);
    }
    // Row n of the drawing is stored row 79 - n, at page row (390 + n) mod 400.
    for (int j = 0; j < 96; ++j) {
        // Bits are read most significant first. Drawing row 0 is stored row 79 at page row 390,
        // and row 10 (stored 69) wraps to page row 0.
        const bool set = (plane.bits()[79 * 12 + static_cast<std::size_t>(j / 8)] & (0x80 >> (j % 8))) != 0;
        EXPECT_EQ(written.count({8 + j, 390}) == 1, set) << j;
        const bool wrapped = (plane.bits()[(79 - 10) * 12 + static_cast<std::size_t>(j / 8)] & (0x80 >> (j % 8))) != 0;
        EXPECT_EQ(written.count({8 + j, 0}) == 1, wrapped) << j;
    }

    const auto noop_read = [](int, int) { return std::uint8_t{0}; };
    const auto noop_write = [](int, int, std::uint8_t) {};
    // x 4 and -8 are refused although 8 and 544 pass. 544 is the last x whose 96-pixel row ends by
    // column 640. A y or line of 400 is refused.
    for (const auto& [x, y, line] : {std::tuple{4, 0, 0}, std::tuple{552, 0, 0}, std::tuple{0, 400, 0},
                                     std::tuple{0, 0, 400}, std::tuple{-8, 0, 0}}) {
        // Structured bindings cannot be captured directly in C++17, so each is copied into an
        // init-capture.
        expect_throw_message<std::out_of_range>([&, x = x, y = y, line = line] { plane.raster(x, y, line, noop_read, noop_write); },
                                                "Stage5 star plane placement");
    }
    plane.raster(544, 399, 399, noop_read, noop_write);
}

TEST(Stage5StarPlane, RefusesAnotherGeometry) {
    const Bytes good = vesk::test::synthetic_game().main.at("ST04.CDG");
    struct Change {
        std::size_t at;
        std::uint8_t value;
    };
    // A changed byte at any of these header offsets, one extra byte, or a bare 16-byte header are
    // all refused, so the size must match exactly.
    for (const Change c : {Change{0, 0xC1}, Change{2, 0x61}, Change{4, 0x51}, Change{8, 4}, Change{10, 2}, Change{11, 1}}) {
        Bytes bad = good;
        bad[c.at] = c.value;
        expect_throw_message<std::invalid_argument>([&] { stage5::StarPlane{bad}; }, "Stage5 star CDG geometry changed");
    }
    Bytes longer = good;
    longer.push_back(0);
    expect_throw_message<std::invalid_argument>([&] { stage5::StarPlane{longer}; }, "Stage5 star CDG geometry changed");
    expect_throw_message<std::invalid_argument>([&] { stage5::StarPlane{Bytes(16)}; }, "Stage5 star CDG geometry changed");
}

// --- The stage records ---

// A base record whose every field is set, so that kept fields show.
caddel::Snapshot busy_boss() {
    // Every field differs from its default, so a field that `prepare` keeps or resets is visible.
    caddel::Snapshot s;
    s.motion = {{1, 2}, {3, 4}, {5, 6}};
    s.hp = 999;
    s.sprite = 7;
    s.phase = 255;
    s.phase_frame = 400;
    s.damage = 3;
    s.pattern = 4;
    s.counter = 1;
    s.params = {11, 12};
    s.hit_box = {1, 1};
    s.reward_flag = 0;
    s.background = {1, 2, 3};
    s.score = 4242;
    s.rings[0].active = 1;
    s.rings[1].active = 1;
    s.rings[2].active = 1;
    s.tone = 60;
    return s;
}

// Midboss fields set the same way, to show which ones `prepare` rewrites.
midboss::Snapshot busy_midboss() {
    midboss::Snapshot m;
    m.motion = {{7, 8}, {9, 10}, {11, 12}};
    m.start_frame = 3100;
    m.hp = 5;
    m.sprite = 140;
    m.active = 1;
    m.angle = 3;
    m.hp_bar = 44;
    return m;
}

// The fields every later boss record starts with.
caddel::Snapshot started(caddel::Snapshot s, motion::Point position, motion::Point hit_box) {
    // The fields `prepare` resets. The hp, params, background, score, big ring and tone pass
    // through from the input.
    s.motion = {position, position, {}};
    s.phase = 0;
    s.phase_frame = 0;
    s.damage = 0;
    s.pattern = 0;
    s.sprite = 128;
    s.counter = 0;
    s.hit_box = hit_box;
    s.reward_flag = 1;
    s.rings[0].active = 0;
    s.rings[1].active = 0;
    return s;
}

// A midboss that never appears: start frame 60000, no hp, inactive.
midboss::Snapshot dormant(midboss::Snapshot m) {
    m.start_frame = 60000;
    m.hp = 0;
    m.active = 0;
    return m;
}

TEST(StageRecords, Stage5ByRank) {
    // The first parameter by rank, with ranks 0..4 all accepted for stage 5.
    const std::array<std::uint8_t, 5> first = {144, 160, 168, 180, 160};
    for (unsigned rank = 0; rank <= 4; ++rank) {
        const stage5::Record r = stage5::prepare(busy_boss(), busy_midboss(), rank);
        caddel::Snapshot boss = started(busy_boss(), {3072, 1024}, {416, 416});
        boss.params[0] = first[rank];
        EXPECT_EQ(r.boss, boss) << rank;
        EXPECT_EQ(r.midboss, dormant(busy_midboss())) << rank;
    }
}

TEST(StageRecords, Stage6ByRankAndNoExtraRank) {
    // Both parameters depend on the rank here, and rank 4 is refused below.
    const std::array<std::array<std::uint8_t, 2>, 4> params = {{{48, 1}, {64, 1}, {80, 2}, {96, 4}}};
    for (unsigned rank = 0; rank <= 3; ++rank) {
        const stage6::Record r = stage6::prepare(busy_boss(), busy_midboss(), rank);
        caddel::Snapshot boss = started(busy_boss(), {3072, 1280}, {384, 768});
        boss.params = params[rank];
        EXPECT_EQ(r.boss, boss) << rank;
        EXPECT_EQ(r.midboss, dormant(busy_midboss())) << rank;
    }
    expect_throw_message<std::invalid_argument>([] { stage6::prepare({}, {}, 4); }, "Stage6 requires an ordinary rank");
}

TEST(StageRecords, Extra) {
    // The Extra record has no rank argument. It sets params {0, 12} and places a moving, inactive
    // midboss with 4096 hp.
    const stagex::Record r = stagex::prepare(busy_boss(), busy_midboss());
    caddel::Snapshot boss = started(busy_boss(), {3072, 1280}, {384, 768});
    boss.params = {0, 12};
    EXPECT_EQ(r.boss, boss);
    midboss::Snapshot m = busy_midboss();
    m.motion = {{-256, 4096}, {-256, 4096}, {64, -64}};
    m.start_frame = 5400;
    m.hp = 4096;
    m.sprite = 0;
    m.angle = 96;
    m.active = 0;
    EXPECT_EQ(r.midboss, m);
}

}  // namespace
}  // namespace vesk::portable
