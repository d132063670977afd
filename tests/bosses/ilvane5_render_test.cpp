/*
 * Checks the stage-5 boss's render helpers against hand-built expectations. These cover the
 * backdrop mode, step and background requests chosen by phase, and the filler and shape generators
 * clipped to the playfield (x 32 to 415, y 16 to 383). They also cover the sprite rasterizer's
 * plane addressing and magnification, and the draw list that prepare_render leaves in draws. Point
 * generators are compared as lists in send order, built row by row with rows_of. Sprite tests
 * build one-cel sheets with sheet_of and capture each writer call through raster. Draw-list tests
 * place the boss with boss_at and read draws and the damage left after one prepare_render.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "bosses/ilvane5.hpp"
#include "bosses/ilvane5_render.hpp"
#include "support/expect_throw.hpp"
#include "support/sheet_writer.hpp"

namespace vesk::portable::ilvane5 {
namespace {

using Pixel = std::tuple<int, int, int>;  // x, y, value

// Gives each point of x0..x1 by y0..y1 row by row, top row first and each row left to right, which
// is the order the generators are expected to send them in.
std::vector<motion::Point> rows_of(int x0, int x1, int y0, int y1) {
    std::vector<motion::Point> points;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) points.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
    return points;
}

// A sheet of one cel, given row by row.
sprite::Sheet sheet_of(std::uint32_t width, const std::vector<std::vector<std::uint8_t>>& rows) {
    // The cel's bytes are the rows laid end to end, so each row should hold width bytes for the
    // height to match.
    vesk::test::BfntSpec wanted;
    wanted.width = width;
    wanted.height = static_cast<std::uint32_t>(rows.size());
    std::vector<std::uint8_t> cel;
    for (const auto& row : rows) cel.insert(cel.end(), row.begin(), row.end());
    wanted.cels.push_back(cel);
    return sprite::Sheet(vesk::test::write_bfnt(wanted));
}

// Records every pixel raster_sprite writes, in call order, with the argument before the writer
// left empty.
std::vector<Pixel> raster(const sprite::Sheet& sheet, int x, int y, DrawKind kind, std::uint32_t cel = 0) {
    std::vector<Pixel> written;
    raster_sprite(sheet, cel, x, y, kind, {}, [&](int px, int py, std::uint8_t v) { written.emplace_back(px, py, v); });
    return written;
}

// --- Backdrop ---

TEST(Stage5Backdrop, ModeAndStepByPhase) {
    // Each case pairs a phase and phase frame with the expected {mode, step} and the kinds of the
    // background requests in order.
    struct Case {
        std::uint8_t phase;
        std::int16_t phase_frame;
        Backdrop expected;
        std::vector<std::int32_t> requests;
    };
    // Phases 0 and 255 give mode 0 up to phase frame 2 and mode 1 from frame 3. Phase 1 gives mode
    // 3 for frames 0 to 31 and mode 4 otherwise, with step a quarter of the frame (31 gives 7, 63
    // gives 15) and 255 for frame -4. Phases 2 to 253 give mode 2 and phase 254 gives mode 0 at
    // any frame.
    const std::vector<Case> cases = {
        {0, 2, {0, 0}, {0}},          {0, 3, {1, 0}, {1}},         {1, 0, {3, 0}, {0, 3}},
        {1, 31, {3, 7}, {0, 3}},      {1, 32, {4, 8}, {4, 2, 3}},  {1, 63, {4, 15}, {4, 2, 3}},
        {1, -4, {4, 255}, {4, 2, 3}}, {2, 0, {2, 0}, {2, 4}},      {253, 9, {2, 0}, {2, 4}},
        {254, 100, {0, 0}, {0}},      {255, 2, {0, 0}, {0}},       {255, 3, {1, 0}, {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(backdrop(c.phase, c.phase_frame), c.expected) << int(c.phase) << " " << c.phase_frame;
        const std::vector<BackgroundDraw> requests = backdrop_requests(c.phase, c.phase_frame);
        std::vector<std::int32_t> kinds;
        for (const BackgroundDraw& r : requests) {
            kinds.push_back(r.kind);
            // Kind 2 is the backdrop request, fixed at (128, 128) with 16. Kind 3 carries the
            // step. Kinds 0, 1 and 4 carry only their kind.
            if (r.kind == 2) {
                EXPECT_EQ(r, (BackgroundDraw{2, 128, 128, 16}));
            } else if (r.kind == 3) {
                EXPECT_EQ(r, (BackgroundDraw{3, static_cast<std::int16_t>(c.expected.step), 0, 0}));
            } else {
                EXPECT_EQ(r, (BackgroundDraw{r.kind, 0, 0, 0}));
            }
        }
        EXPECT_EQ(kinds, c.requests) << int(c.phase) << " " << c.phase_frame;
    }
}

// The filler leaves the backdrop at (128, 128) alone, so that mode 2, which draws the backdrop
// first, keeps it: every other playfield pixel once, the block left of the backdrop first.
TEST(Stage5Backdrop, FillerCoversThePlayfieldOutsideTheBackdrop) {
    const std::vector<motion::Point> points = filler_pixels();
    std::set<std::pair<int, int>> seen;
    for (const motion::Point& p : points) {
        EXPECT_TRUE(p.x >= 32 && p.x <= 415 && p.y >= 16 && p.y <= 383) << p.x << "," << p.y;
        EXPECT_FALSE(p.x >= 128 && p.y >= 128) << p.x << "," << p.y;
        EXPECT_TRUE(seen.insert({p.x, p.y}).second) << p.x << "," << p.y;
    }
    // The 384 by 368 playfield less the 288 by 256 block from (128, 128): 141312 - 73728 = 67584
    // points.
    EXPECT_EQ(points.size(), 384u * 368u - 288u * 256u);
    // The expected order sends the block left of the backdrop first (x 32 to 127, rows 128 to
    // 383). The full-width band above it (rows 16 to 127) follows.
    std::vector<motion::Point> expected = rows_of(32, 127, 128, 383);
    const std::vector<motion::Point> band = rows_of(32, 415, 16, 127);
    expected.insert(expected.end(), band.begin(), band.end());
    EXPECT_EQ(points, expected);
    Spans spans;
    filler_spans(spans);
    // The spans carry the same runs as {y, x0, x1}: the first is row 128 from 32 to 127, the last
    // is row 127 across the whole width.
    EXPECT_EQ(spans.front(), (Span{128, 32, 127}));
    EXPECT_EQ(spans.back(), (Span{127, 32, 415}));
}

// --- Shape generators ---

TEST(Stage5Shapes, RectanglesAndVerticalLinesClipToThePlayfield) {
    struct Case {
        const char* label;
        std::vector<motion::Point> points;
        std::vector<motion::Point> expected;
    };
    // Corners may come in either order and lines may run upwards. The output is clipped and sent
    // top row first, and each shape here that lies wholly off the playfield gives an empty list.
    const std::vector<Case> cases = {
        {"corner overlap", rectangle_pixels({10, 10}, {40, 20}), rows_of(32, 40, 16, 20)},
        {"corners swapped", rectangle_pixels({40, 20}, {10, 10}), rows_of(32, 40, 16, 20)},
        {"left of the playfield", rectangle_pixels({0, 0}, {31, 500}), {}},
        {"below the playfield", rectangle_pixels({100, 384}, {200, 900}), {}},
        {"bottom-right corner", rectangle_pixels({400, 380}, {500, 500}), rows_of(400, 415, 380, 383)},
        {"one pixel", rectangle_pixels({415, 16}, {415, 16}), rows_of(415, 415, 16, 16)},
        {"line right of the playfield", vertical_line_pixels(416, 0, 500), {}},
        {"line upwards", vertical_line_pixels(415, 500, 0), rows_of(415, 415, 16, 383)},
        {"line left of the playfield", vertical_line_pixels(31, 100, 200), {}},
        {"line above the playfield", vertical_line_pixels(100, -50, 15), {}},
        {"line of one row", vertical_line_pixels(32, 383, 383), rows_of(32, 32, 383, 383)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.points, c.expected) << c.label;
}

// A disc is the fill's runs clipped to the playfield; rows the fill sends twice stay twice.
TEST(Stage5Shapes, DiscsAtThePlayfieldEdges) {
    // One row of a disc's run, x0 to x1 at y.
    const auto row = [](int x0, int x1, int y) { return rows_of(x0, x1, y, y); };
    const auto join = [](std::initializer_list<std::vector<motion::Point>> parts) {
        std::vector<motion::Point> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* label;
        std::vector<motion::Point> points;
        std::vector<motion::Point> expected;
    };
    // Radius 1 sends rows y, y, y - 1, y + 1, y - 1, y + 1, three pixels wide each.
    const std::vector<Case> cases = {
        {"inside", disc_pixels({100, 100}, 1),
         join({row(99, 101, 100), row(99, 101, 100), row(99, 101, 99), row(99, 101, 101), row(99, 101, 99),
               row(99, 101, 101)})},
        {"top-left corner", disc_pixels({32, 16}, 1),
         join({row(32, 33, 16), row(32, 33, 16), row(32, 33, 17), row(32, 33, 17)})},
        {"bottom-right corner", disc_pixels({415, 383}, 1),
         join({row(414, 415, 383), row(414, 415, 383), row(414, 415, 382), row(414, 415, 382)})},
        {"radius 0 on the playfield", disc_pixels({32, 383}, 0), row(32, 32, 383)},
        {"radius 0 off it", disc_pixels({31, 100}, 0), {}},
        {"wholly left of it", disc_pixels({0, 100}, 31), {}},
        {"wholly above it", disc_pixels({200, -20}, 35), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.points, c.expected) << c.label;

    // A large disc over the left edge: every pixel on the playfield, each row kept as often as the
    // fill sends it.
    const std::vector<motion::Point> big = disc_pixels({40, 200}, 100);
    // disc_spans fills spans with the fill's runs and span_points expands them, so disc_pixels
    // must match them point for point, repeats included.
    Spans spans;
    disc_spans({40, 200}, 100, spans);
    EXPECT_EQ(big, span_points(spans));
    std::set<int> rows;
    for (const Span& s : spans) {
        EXPECT_GE(s.x0, 32);
        // With the centre at 40 and radius 100 no run reaches past x 140, and runs that would
        // start left of 32 are clipped to it.
        EXPECT_LE(s.x1, 140);
        rows.insert(s.y);
    }
    // Rows 100 to 300 all lie on the playfield, so all 201 rows appear, some of them more than
    // once.
    EXPECT_EQ(rows.size(), 201u);
    EXPECT_GT(spans.size(), rows.size());
}

// --- Sprite raster ---

TEST(Stage5SpriteRaster, PlaneAddressingWrapsAtTheEdges) {
    const sprite::Sheet line = sheet_of(8, {{1, 2, 3, 4, 5, 6, 7, 8}});
    // In two_rows the first row is all set and the second is clear in odd columns. At y 399 the
    // flash case keeps only the first row, written as 15 pixel by pixel, because the second row
    // falls at offset 32000.
    const sprite::Sheet two_rows = sheet_of(8, {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 0, 2, 0, 2, 0, 2, 0}});
    struct Case {
        const char* label;
        std::vector<Pixel> written;
        std::vector<Pixel> expected;
    };
    // The plane is 640 pixels wide (80 bytes of 8 pixels a row) and 400 rows deep (offsets 0 to
    // 31999), and the plain sprite wraps through these offsets instead of clipping. For x -4:
    // 65532 / 8 = 8191 with 4 left over, and 100 × 80 + 8191 = 16191 = 202 × 80 + 31. Byte 31 is x
    // 248, which the leftover 4 shifts to 252.
    const std::vector<Case> cases = {
        // The last four columns continue at the left of the next row.
        {"x 636", raster(line, 636, 10, DrawKind::sprite),
         {{636, 10, 1}, {637, 10, 2}, {638, 10, 3}, {639, 10, 4}, {0, 11, 5}, {1, 11, 6}, {2, 11, 7}, {3, 11, 8}}},
        // A negative x is taken unsigned: byte 8191 of row 100 lies in row 202.
        {"x -4", raster(line, -4, 100, DrawKind::sprite),
         {{252, 202, 1}, {253, 202, 2}, {254, 202, 3}, {255, 202, 4}, {256, 202, 5}, {257, 202, 6}, {258, 202, 7},
          {259, 202, 8}}},
        // A row above the top gives an offset beyond 31999 and is dropped; clear pixels are skipped.
        {"y -1", raster(two_rows, 100, -1, DrawKind::sprite), {{100, 0, 2}, {102, 0, 2}, {104, 0, 2}, {106, 0, 2}}},
        {"flash", raster(two_rows, 0, 399, DrawKind::flash_sprite),
         {{0, 399, 15}, {1, 399, 15}, {2, 399, 15}, {3, 399, 15}, {4, 399, 15}, {5, 399, 15}, {6, 399, 15},
          {7, 399, 15}}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.label;
}

TEST(Stage5SpriteRaster, MagnifiedCelIsThreeTimesLargerAndClipped) {
    // Each set cel pixel becomes a 3 by 3 block at x + 3 × column, y + 3 × row. Column 7 of row 0
    // lands at x 121, and column 1 of row 1 at (103, 103). Blocks come in cel order, each row by
    // row.
    const sprite::Sheet cel = sheet_of(8, {{5, 0, 0, 0, 0, 0, 0, 6}, {0, 7, 0, 0, 0, 0, 0, 0}});
    std::vector<Pixel> expected;
    const auto block = [&](int x, int y, int v) {
        for (int py = y; py < y + 3; ++py)
            for (int px = x; px < x + 3; ++px) expected.emplace_back(px, py, v);
    };
    block(100, 100, 5);
    block(121, 100, 6);
    block(103, 103, 7);
    EXPECT_EQ(raster(cel, 100, 100, DrawKind::magnified_sprite), expected);
    // At the top-left corner only what lies on the playfield: (32, 16) of the first block and the
    // second row's block from (33, 17).
    std::vector<Pixel> corner;
    for (int py = 17; py <= 19; ++py)
        for (int px = 33; px <= 35; ++px) corner.emplace_back(px, py, 7);
    // Unlike the plain sprite, the magnified one clips to the playfield. Drawn at (30, 14), the
    // first block (30..32, 14..16) keeps only (32, 16) and the second (51..53) only its row 16.
    // The third (33..35, 17..19) keeps all nine pixels.
    const std::vector<Pixel> clipped = raster(cel, 30, 14, DrawKind::magnified_sprite);
    std::vector<Pixel> expected_corner = {{32, 16, 5}};
    for (int py = 14; py <= 16; ++py)
        for (int px = 51; px <= 53; ++px)
            if (py >= 16) expected_corner.emplace_back(px, py, 6);
    expected_corner.insert(expected_corner.end(), corner.begin(), corner.end());
    EXPECT_EQ(clipped, expected_corner);
    // x 416 is right of the playfield, so every block is clipped away.
    EXPECT_TRUE(raster(cel, 416, 100, DrawKind::magnified_sprite).empty());
}

TEST(Stage5SpriteRaster, RefusesOtherKindsAndAnEmptyWriter) {
    const sprite::Sheet cel = sheet_of(8, {{1, 0, 0, 0, 0, 0, 0, 0}});
    // Only sprite, flash_sprite and magnified_sprite are rastered. The other kinds and the cast
    // value 11 throw with the same message.
    for (const DrawKind kind : {DrawKind::defeat_sprite, DrawKind::ring_dot, DrawKind::circle, DrawKind::disc,
                                DrawKind::laser_end, static_cast<DrawKind>(11)}) {
        vesk::test::expect_throw_message<std::invalid_argument>(
            [&] { raster(cel, 100, 100, kind); }, "unsupported Ilvane sprite raster kind");
    }
    // A set pixel calls the empty writer, and calling an empty std::function throws
    // bad_function_call.
    EXPECT_THROW(raster_sprite(cel, 0, 100, 100, DrawKind::sprite, {}, {}), std::bad_function_call);
    // Nothing to write: an empty writer is never called.
    const sprite::Sheet clear = sheet_of(8, {{0, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_NO_THROW(raster_sprite(clear, 0, 100, 100, DrawKind::magnified_sprite, {}, {}));
    // A cel the sheet does not have.
    EXPECT_THROW(raster(cel, 100, 100, DrawKind::sprite, 1), std::out_of_range);
}

// --- The boss's draw list ---

// The boss at (3072, 1280): X 192, Y 80.
System boss_at(std::uint8_t phase, std::int16_t phase_frame, std::uint8_t move_state, std::uint8_t damage) {
    System boss;
    boss.snapshot.motion.current = {3072, 1280};
    boss.snapshot.phase = phase;
    boss.snapshot.phase_frame = phase_frame;
    boss.snapshot.damage = damage;
    // Sprite 7 is the cel the explosion case draws magnified.
    boss.snapshot.sprite = 7;
    boss.move_state = move_state;
    return boss;
}

TEST(Stage5BossDraws, BossPoseByPhaseAndTeleport) {
    struct Case {
        const char* label;
        std::uint8_t phase;
        std::int16_t phase_frame;
        std::uint8_t move_state;
        std::uint8_t damage;
        std::uint16_t frame;
        std::vector<Draw> draws;
    };
    // The whole boss as cel 128 at (192, 64), 16 above the boss's screen Y.
    const Draw whole{DrawKind::sprite, 192, 64, 128, 0, 0, 0, 0};
    // The teleport disc in colour 15 at (224, 96), which is the boss's screen point plus (32, 16),
    // the same offset the laser origins get below.
    const auto disc = [](std::uint16_t radius) { return Draw{DrawKind::disc, 224, 96, radius, 15, 0, 0, 0}; };
    // The disc narrows from radius 80 at shrinking frame 0 to 18 at frame 31 and is 16 while
    // moving. It widens from 16 at growing frame 0 to 72 at frame 7. A nonzero damage turns sprite
    // records into flash_sprite. Phase 254 draws the magnified sprite 7 and phase 255 nothing.
    const std::vector<Case> cases = {
        {"entrance", 0, 10, 0, 0, 4, {whole}},
        {"entrance hit", 1, 10, 0, 3, 4, {{DrawKind::flash_sprite, 192, 64, 128, 0, 0, 0, 0}}},
        {"halves", 2, 10, kIdle, 0, 12,
         {{DrawKind::sprite, 176, 48, 135, 0, 0, 0, 0}, {DrawKind::sprite, 224, 48, 136, 0, 0, 0, 0}}},
        {"halves hit", 17, 10, kIdle, 9, 4,
         {{DrawKind::flash_sprite, 176, 48, 131, 0, 0, 0, 0}, {DrawKind::flash_sprite, 224, 48, 132, 0, 0, 0, 0}}},
        {"shrinking, frame 31", 2, 31, kShrinking, 0, 0, {disc(18), whole}},
        {"shrinking, frame 0", 3, 0, kShrinking, 0, 0, {disc(80), whole}},
        {"moving", 3, 40, kMoving, 0, 0, {disc(16), whole}},
        {"growing, frame 0", 5, 0, kGrowing, 0, 0, {disc(16), whole}},
        {"growing, frame 7", 5, 7, kGrowing, 0, 0, {disc(72), whole}},
        {"explosion", 254, 10, kIdle, 0, 0, {{DrawKind::magnified_sprite, 176, 48, 7, 0, 0, 0, 3}}},
        {"departure", 255, 10, kIdle, 4, 0, {}},
    };
    // Freshly initialized lasers add no shape records, so each phase except 255 ends its list with
    // a single laser_end.
    laser::System lasers;
    lasers.initialize();
    for (const Case& c : cases) {
        System boss = boss_at(c.phase, c.phase_frame, c.move_state, c.damage);
        boss.prepare_render(c.frame, lasers);
        std::vector<Draw> expected = c.draws;
        if (c.phase != 255) expected.push_back(Draw{DrawKind::laser_end, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(boss.draws, expected) << c.label;
        // The hit flash is drawn once, except while the boss teleports.
        const bool cleared = c.phase <= 1 || (c.phase <= 253 && c.move_state == kIdle);
        EXPECT_EQ(boss.snapshot.damage, cleared ? 0 : c.damage) << c.label;
    }
}

// The lasers come as shape records: each colour record carries the colour of the shapes after it,
// and the list ends with laser_end. Colour and end records draw nothing.
TEST(Stage5BossDraws, LaserRecordsCarryTheirColour) {
    laser::System lasers;
    lasers.initialize();
    // A held laser in slot 1 and a charging one in slot 2. The held laser draws three bands, and
    // the charging one draws a colour record and a single line.
    laser::Slot& slot = lasers.slots[1];
    slot.state = laser::kHold;
    slot.origin = {3072, 1536};
    slot.width = 80;
    slot.colour = 8;
    laser::Slot& charging = lasers.slots[2];
    charging.state = laser::kCharge;
    charging.origin = {1024, 512};
    System boss = boss_at(2, 0, kIdle, 0);
    boss.prepare_render(0, lasers);
    // Phase 2 while idle puts the boss's two halves first, followed by 14 laser records.
    ASSERT_EQ(boss.draws.size(), 2u + 14u);
    const std::vector<DrawKind> kinds = {DrawKind::laser_colour, DrawKind::disc,         DrawKind::rectangle,
                                         DrawKind::rectangle,    DrawKind::laser_colour, DrawKind::disc,
                                         DrawKind::rectangle,    DrawKind::rectangle,    DrawKind::laser_colour,
                                         DrawKind::disc,         DrawKind::rectangle,    DrawKind::laser_colour,
                                         DrawKind::vertical_line, DrawKind::laser_end};
    std::vector<DrawKind> seen;
    // 0xFFFF matches no colour record, so a shape before the first colour record fails the check.
    std::uint16_t colour = 0xFFFF;
    for (std::size_t i = 2; i < boss.draws.size(); ++i) {
        const Draw& d = boss.draws[i];
        seen.push_back(d.kind);
        Spans spans;
        draw_spans(d, spans);
        if (d.kind == DrawKind::laser_colour) {
            colour = d.colour;
            // Colour records carry mode 192.
            EXPECT_EQ(d.mode, 192);
            EXPECT_TRUE(spans.empty());
        } else if (d.kind == DrawKind::laser_end) {
            EXPECT_EQ(d, (Draw{DrawKind::laser_end, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_TRUE(spans.empty());
        } else {
            EXPECT_EQ(d.colour, colour) << i;
            EXPECT_FALSE(spans.empty()) << i;
        }
    }
    EXPECT_EQ(seen, kinds);
    // Outer band, middle band, core: colours 8, 9, 15; the charging line in 15.
    EXPECT_EQ(boss.draws[2].colour, 8);
    EXPECT_EQ(boss.draws[6].colour, 9);
    EXPECT_EQ(boss.draws[10].colour, 15);
    // The origin on the screen is (224, 112); the outer disc is centred on the beam's top, 192.
    EXPECT_EQ(boss.draws[3], (Draw{DrawKind::disc, 224, 192, 80, 8, 0, 0, 0}));
    // The outer band's first rectangle starts 80 left of the origin at x 144 and reaches row 383,
    // the playfield's last.
    EXPECT_EQ(boss.draws[4], (Draw{DrawKind::rectangle, 144, 192, 0, 8, 152, 383, 0}));
    // The charging line from (1024, 512): 1024 / 16 + 32 = 96 and 512 / 16 + 16 = 48, running down
    // to row 383.
    EXPECT_EQ(boss.draws[14], (Draw{DrawKind::vertical_line, 96, 48, 0, 15, 0, 383, 0}));
}

// The explosion rings come after the boss, as the framework draws them.
TEST(Stage5BossDraws, ExplosionRingsFollowTheBoss) {
    // Phase 18 while idle draws the two halves. The small ring started on the snapshot adds its 64
    // ring_dot records after them, and laser_end comes last.
    System boss = boss_at(18, 20, kIdle, 0);
    caddel::start_small_ring(boss.snapshot, {0, 0}, {0, 0}, 0);
    boss.prepare_render(0, laser::System{});
    ASSERT_EQ(boss.draws.size(), 2u + 64u + 1u);
    EXPECT_EQ(boss.draws[2], (Draw{DrawKind::ring_dot, 216, 88, 68, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vesk::portable::ilvane5
