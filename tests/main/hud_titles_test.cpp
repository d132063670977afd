/*
 * Tests for the stage and boss title sequence. update advances a Snapshot by one call while the
 * transition mode is 3 for a stage or 4 for a boss; it writes title text into a TextPlane, returns
 * Draw tiles of a dissolve glyph and sets the mode back to 0 when done. request_boss switches to
 * mode 4 and picks the music row first. stage_name and bgm_name index fixed text tables whose rows
 * must fit the layout. Graphics joins two glyph files and rasterises Draw lists through a
 * PixelWriter, wrapping rows by the display line.
 */
#include "main/hud_titles.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "support/text_dump.hpp"

namespace vesk::portable::titles {
namespace {

// What one update call produced: the number of tiles and the glyph they share.
struct Frame {
    std::size_t tiles = 0;
    int glyph = -1;  // -1 when no tile
};

// Calls update until the mode returns to 0 or max_calls frames have run, so a sequence that never
// ends cannot loop forever. The display line is 0 and scrolling is off, so only the schedule is
// observed.
std::vector<Frame> run_title(Snapshot& s, transition::Callback& mode, std::uint8_t stage, std::uint8_t playchar,
                             int max_calls = 1000) {
    registration::TextPlane plane;
    std::vector<Frame> frames;
    while (mode != 0 && static_cast<int>(frames.size()) < max_calls) {
        const auto draws = update(s, mode, plane, stage, playchar, 0, false);
        Frame f;
        f.tiles = draws.size();
        if (!draws.empty()) f.glyph = draws[0].glyph;
        // All tiles of one call must share a glyph, so the first stands for the frame.
        for (const auto& d : draws) EXPECT_EQ(d.glyph, f.glyph);
        frames.push_back(f);
    }
    return frames;
}

TEST(TitlesStage, TwoHundredTwentySixCallsWithTheDissolveSchedule) {
    Snapshot s;
    transition::Callback mode = 3;
    const auto frames = run_title(s, mode, 1, 0);
    ASSERT_EQ(frames.size(), 226u);
    // The schedule by call number: glyph 16 for calls 0 to 4; then 17 to 23, each for four calls;
    // no tiles from 33 to 191; glyph 0 for two calls; then 1 to 15, each for two calls up to 223;
    // and no tiles for the last two calls.
    for (int c = 0; c < 226; ++c) {
        int expected = -1;
        if (c <= 4) expected = 16;
        else if (c <= 32) expected = 17 + (c - 5) / 4;
        else if (c <= 191) expected = -1;
        else if (c <= 193) expected = 0;
        else if (c <= 223) expected = 1 + (c - 194) / 2;
        EXPECT_EQ(frames[c].glyph, expected) << c;
    }
    // The last call resets the mode, stage frame and dissolve to 0.
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(s.stage_frame, 0);
    EXPECT_EQ(s.dissolve, 0);
}

TEST(TitlesBoss, DissolveStaysSixteenAfterTheEnd) {
    Snapshot s;
    transition::Callback mode = 0;
    // request_boss sets the mode and music row before any update, so the following run plays the
    // boss sequence.
    request_boss(s, mode, 0, 0);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(s.music_title, 2);
    const auto frames = run_title(s, mode, 0, 0);
    EXPECT_EQ(frames.size(), 226u);
    EXPECT_EQ(s.boss_frame, 0);
    // Unlike the stage sequence, the boss sequence leaves dissolve at 16 when it returns the mode
    // to 0.
    EXPECT_EQ(s.dissolve, 16);
    EXPECT_EQ(s.boss_music_length, static_cast<std::int16_t>(bgm_name(2).size()));
}

TEST(TitlesRows, ChosenByStageAndCharacter) {
    struct Case {
        std::uint8_t stage, playchar, title, music;
    };
    // Title and music rows come from stage and character through fixed tables; these cases pin
    // selected rows, including the last title row 7. The stored lengths are the byte sizes of the
    // chosen strings and later drive the tile counts.
    const Case cases[] = {{0, 0, 0, 0}, {0, 1, 1, 1}, {1, 0, 2, 3}, {3, 1, 4, 7}, {6, 1, 7, 13}};
    for (const auto& c : cases) {
        Snapshot s;
        transition::Callback mode = 3;
        registration::TextPlane plane;
        update(s, mode, plane, c.stage, c.playchar, 0, false);
        EXPECT_EQ(s.stage_title, c.title) << int(c.stage) << " " << int(c.playchar);
        EXPECT_EQ(s.music_title, c.music) << int(c.stage) << " " << int(c.playchar);
        EXPECT_EQ(s.stage_title_length, static_cast<std::int16_t>(stage_name(c.title).size()));
        EXPECT_EQ(s.stage_music_length, static_cast<std::int16_t>(bgm_name(c.music).size()));
    }
    struct Boss {
        std::uint8_t stage, playchar, music;
    };
    // Boss music also depends on both stage and character: stage 3 gives row 16 or 8 depending on
    // the character.
    const Boss bosses[] = {{3, 1, 16}, {3, 0, 8}, {0, 1, 2}, {5, 0, 12}, {6, 1, 14}};
    for (const auto& b : bosses) {
        Snapshot s;
        transition::Callback mode = 3;
        request_boss(s, mode, b.stage, b.playchar);
        EXPECT_EQ(s.music_title, b.music);
        EXPECT_EQ(s.boss_frame, 0);
    }
}

TEST(TitlesTiles, CountsFollowTheTextLengths) {
    Snapshot s;
    transition::Callback mode = 3;
    registration::TextPlane plane;
    // The first call picks the rows and stores their lengths. Overwriting the lengths before the
    // second call shows that the tile counts come from these fields, not from the tables.
    update(s, mode, plane, 1, 0, 0, false);
    s.stage_title_length = 22;
    s.stage_music_length = 17;
    const auto draws = update(s, mode, plane, 1, 0, 0, false);
    // A 22-byte title gives 11 tiles of 16 pixels. A 17-byte music name gives a lead tile at 376 −
    // 8 × 17 = 240 plus 9 tiles from 264. Number tiles use colour 11 and the others colour 15.
    ASSERT_EQ(draws.size(), 28u);
    // 7 number tiles, 1 + 9 music tiles, 11 title tiles, in that order.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(draws[i], (Draw{static_cast<std::uint16_t>(160 + 16 * i), 168, 16, 11}));
    EXPECT_EQ(draws[7], (Draw{376 - 8 * 17, 360, 16, 11}));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(draws[8 + i], (Draw{static_cast<std::uint16_t>(264 + 16 * i), 360, 16, 15}));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(draws[17 + i], (Draw{static_cast<std::uint16_t>(128 + 16 * i), 200, 16, 15}));

    // The final stages have an eleven-tile number band.
    Snapshot f;
    transition::Callback final_mode = 3;
    const auto final_draws = update(f, final_mode, plane, 5, 0, 0, false);
    int number_tiles = 0;
    for (const auto& d : final_draws)
        if (d.y == 168) ++number_tiles;
    // Final stages widen the number band to 11 tiles, starting further left at x 128.
    EXPECT_EQ(number_tiles, 11);
    EXPECT_EQ(final_draws[0].x, 128);

    Snapshot b;
    transition::Callback boss_mode = 4;
    update(b, boss_mode, plane, 0, 0, 0, false);
    b.boss_music_length = 26;
    // A boss music length of 26 gives 14 tiles, one lead plus 13, with no number or title band.
    EXPECT_EQ(update(b, boss_mode, plane, 0, 0, 0, false).size(), 14u);
}

TEST(TitlesTiles, ScrollingMovesEveryBandAndWraps) {
    struct Case {
        std::int16_t line;
        std::uint16_t number, music, title;
    };
    // With scrolling on, each band's y is its base of 168, 360 or 200 plus the line, modulo 400:
    // 360 + 40 wraps to 0, and 168 − 300 becomes 268.
    const Case cases[] = {{300, 68, 260, 100}, {-300, 268, 60, 300}, {0, 168, 360, 200}, {39, 207, 399, 239},
                          {40, 208, 0, 240}};
    for (const auto& c : cases) {
        Snapshot s;
        transition::Callback mode = 3;
        registration::TextPlane plane;
        const auto draws = update(s, mode, plane, 2, 0, c.line, true);
        std::set<std::uint16_t> ys;
        for (const auto& d : draws) ys.insert(d.y);
        EXPECT_EQ(ys, (std::set<std::uint16_t>{c.number, c.music, c.title})) << c.line;
    }
    Snapshot s;
    transition::Callback mode = 3;
    registration::TextPlane plane;
    // With scrolling off, the line of 300 is ignored and the bands stay at their bases.
    for (const auto& d : update(s, mode, plane, 2, 0, 300, false)) EXPECT_TRUE(d.y == 168 || d.y == 360 || d.y == 200);
}

TEST(TitlesText, GoldenStageTitle) {
    Snapshot s;
    transition::Callback mode = 3;
    registration::TextPlane plane;
    // 26 calls reach the first call that writes text, so the dump holds the title for stage 2 and
    // character 1.
    for (int c = 0; c <= 25; ++c) update(s, mode, plane, 2, 1, 0, false);
    const std::string message =
        test::compare_golden("main/golden/stage_title.txt", test::text_dump(plane, 0, 0, 80, 25));
    EXPECT_TRUE(message.empty()) << message;
}

TEST(TitlesText, WrittenOnlyWhileTheDissolveIsTwentyTwo) {
    Snapshot s;
    transition::Callback mode = 3;
    registration::TextPlane plane;
    // The name is centred on column 28 of row 13: it starts at 28 minus half its byte length.
    const std::size_t name_cell = 13 * 80 + 28 - stage_name(5).size() / 2;
    // Calls 25 to 28 are those whose dissolve glyph is 22 in the schedule, and only they write
    // text. So the cell is empty before call 25 and stays cleared on call 29.
    for (int c = 0; c < 25; ++c) update(s, mode, plane, 4, 0, 0, false);
    EXPECT_EQ(plane.text[name_cell], 0);
    update(s, mode, plane, 4, 0, 0, false);  // c = 25
    EXPECT_NE(plane.text[name_cell], 0);
    // Rewritten on c = 26..28: clear and watch it come back.
    plane.clear();
    update(s, mode, plane, 4, 0, 0, false);
    EXPECT_NE(plane.text[name_cell], 0);
    for (int c = 27; c < 29; ++c) update(s, mode, plane, 4, 0, 0, false);
    plane.clear();
    update(s, mode, plane, 4, 0, 0, false);  // c = 29
    EXPECT_EQ(plane.text[name_cell], 0);
    // Number line of the final stages at column 17 in yellow.
    Snapshot f;
    transition::Callback final_mode = 3;
    registration::TextPlane final_plane;
    // Stage 6 also writes its text by call 25; its number line starts at column 17 of row 11.
    for (int c = 0; c <= 25; ++c) update(f, final_mode, final_plane, 6, 0, 0, false);
    EXPECT_EQ(test::text_dump(final_plane, 0, 11, 80, 1),
              "r11 c17: gAE@C1 > gC1 > gBD > gBB > gAA > g02 > gBC > gBD > gAA > gB0 > gAE >\n");
}

TEST(TitlesText, EndBlanksThePlayfieldCells) {
    Snapshot s;
    transition::Callback mode = 3;
    registration::TextPlane plane;
    // Call 192 is the one that starts glyph 0. The row is filled with Q first to show which cells
    // that call resets.
    for (int c = 0; c < 192; ++c) update(s, mode, plane, 0, 0, 0, false);
    plane.put_sjis(0, 1, std::string(80, 'Q'), 0x41);
    update(s, mode, plane, 0, 0, 0, false);  // c = 192
    std::string expected = "r01 c00: 'Q'@41 'Q' 'Q' 'Q' ' '@E1";
    for (int i = 1; i < 48; ++i) expected += " ' '";
    expected += " 'Q'@41";
    for (int i = 1; i < 28; ++i) expected += " 'Q'";
    // Only columns 4 to 51 become spaces with attribute E1; the four columns before them and the
    // 28 after keep their text.
    EXPECT_EQ(test::text_dump(plane, 0, 1, 80, 1), expected + "\n");
}

TEST(TitlesModes, OtherModesChangeNothing) {
    // Modes other than 3 and 4 must return no draws and leave the snapshot and mode untouched. The
    // snapshot gets non-default values so that a reset would show.
    for (const std::uint8_t m : {0, 1, 2, 5}) {
        Snapshot s;
        s.stage_frame = 7;
        s.dissolve = 18;
        const Snapshot before = s;
        transition::Callback mode = m;
        registration::TextPlane plane;
        EXPECT_TRUE(update(s, mode, plane, 0, 0, 0, false).empty());
        EXPECT_EQ(s, before);
        EXPECT_EQ(mode, m);
    }
}

TEST(TitlesErrors, TableRowsAndStageIndex) {
    // Stage names have rows 0 to 7 and music names 0 to 16; one past either end throws
    // out_of_range.
    EXPECT_THROW(stage_name(8), std::out_of_range);
    EXPECT_THROW(bgm_name(17), std::out_of_range);
    EXPECT_NO_THROW(stage_name(7));
    EXPECT_NO_THROW(bgm_name(16));
    Snapshot s;
    transition::Callback mode = 3;
    registration::TextPlane plane;
    try {
        // Stage 7 maps to a title row past the table, so the first update throws.
        update(s, mode, plane, 7, 0, 0, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stage title ID");
    }
    Snapshot b;
    // A boss update reads music_title from the snapshot and fails the same way on row 17.
    b.music_title = 17;
    transition::Callback boss = 4;
    try {
        update(b, boss, plane, 0, 0, 0, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "BGM title ID");
    }
    // A row damaged after the start is caught when the text is written.
    Snapshot late;
    transition::Callback late_mode = 3;
    for (int c = 0; c < 25; ++c) update(late, late_mode, plane, 0, 1, 0, false);
    // The row is read again when the text is written, so damaging it just before call 25 makes
    // that call throw.
    late.stage_title = 9;
    EXPECT_THROW(update(late, late_mode, plane, 0, 1, 0, false), std::out_of_range);
}

// Every title must be whole Shift-JIS and fit the layout: the text inside the playfield columns
// 4 to 51 and the tiles inside the page.
TEST(TitlesTables, EveryRowFitsTheLayout) {
    // Lead bytes 0x81 to 0x9F and 0xE0 to 0xEF need a trail byte from 0x40 to 0xFC other than
    // 0x7F. Any other byte must lie in 0x20 to 0x7F, so half-width katakana and control bytes
    // fail, as does an empty string.
    const auto whole_sjis = [](std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(s[i]);
            if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
                if (i + 1 >= s.size()) return false;
                const auto t = static_cast<std::uint8_t>(s[++i]);
                if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
            } else if (b < 0x20 || b >= 0x80) {
                return false;
            }
        }
        return !s.empty();
    };
    for (unsigned i = 0; i < kStageNameRows; ++i) {
        const auto name = stage_name(i);
        EXPECT_TRUE(whole_sjis(name)) << i;
        const int t = static_cast<int>(name.size());
        // With the text starting at 28 − t/2, a 48-byte title starts at column 4 and ends at 52,
        // the longest allowed.
        EXPECT_GE(28 - t / 2, 4) << i;
        EXPECT_LE(28 - t / 2 + t, 52) << i;
    }
    for (unsigned i = 0; i < kBgmNameRows; ++i) {
        const auto name = bgm_name(i);
        EXPECT_TRUE(whole_sjis(name)) << i;
        const int m = static_cast<int>(name.size());
        // Music text ends at column 48, so 48 − m must stay at or above 4, and the lead tile's x
        // of 376 − 8m must not go negative. 44 bytes is the longest that meets both.
        EXPECT_GE(48 - m, 4) << i;
        EXPECT_GE(376 - 8 * m, 0) << i;
    }
}

TEST(TitlesGraphics, KeepsTheFirstHalfOfTheSecondFile) {
    // Filling each file with a distinct byte shows which file every glyph byte came from.
    Bytes a(2048, 0x11);
    Bytes b(2048, 0x22);
    b[1023] = 0x33;
    const Graphics g(a, b);
    // 24 glyphs of 128 bytes: all 2048 bytes of the first file, then only the first 1024 bytes of
    // the second, so b[1023] is the last byte kept.
    ASSERT_EQ(g.glyphs().size(), 24u * 128u);
    EXPECT_EQ(g.glyphs()[2047], 0x11);
    EXPECT_EQ(g.glyphs()[2048], 0x22);
    EXPECT_EQ(g.glyphs().back(), 0x33);
    // Either file shorter than 2048 bytes is refused, even a second file holding just the half
    // that is used.
    for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{2047, 2048}, {2048, 2047}, {2048, 1024}}) {
        try {
            Graphics(Bytes(x), Bytes(y));
            ADD_FAILURE() << x << " " << y;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "TXT.BB/TXT2.BB extent");
        }
    }
}

using Pixels = std::map<std::pair<unsigned, unsigned>, std::uint8_t>;

// A glyph is 128 bytes, 32 rows of 4 bytes. Glyphs 0 to 15 sit in the first file and the rest in
// the second at (glyph mod 16) × 128, so exactly one byte of one glyph is set.
Graphics one_glyph_graphics(std::uint8_t glyph, std::uint8_t row, std::uint8_t byte_index, std::uint8_t value) {
    Bytes a(2048, 0);
    Bytes b(2048, 0);
    Bytes& file = glyph < 16 ? a : b;
    file[(glyph % 16) * 128 + row * 4 + byte_index] = value;
    return Graphics(a, b);
}

TEST(TitlesRaster, SetBitsOnlyAlignedClippedAndWrapped) {
    // Glyph 17, row 0 byte 0 = 0x81: pixels 0 and 7 of the tile's top row.
    const Graphics g = one_glyph_graphics(17, 0, 0, 0x81);
    Pixels pixels;
    const PixelWriter writer = [&](unsigned x, unsigned y, std::uint8_t c) { pixels[{x, y}] = c; };
    // Bits are read most significant first, so 0x81 lights pixels 0 and 7 of the 32-pixel row.
    // Only set bits reach the writer, each with the draw's colour.
    g.raster({{163, 10, 17, 11}}, 0, writer);  // x aligned down to 160
    EXPECT_EQ(pixels, (Pixels{{{160, 10}, 11}, {{167, 10}, 11}}));

    pixels.clear();
    g.raster({{163, 10, 17, 11}}, 20, writer);  // rows move up by the display line, modulo 400
    EXPECT_EQ(pixels, (Pixels{{{160, 390}, 11}, {{167, 390}, 11}}));

    // The last byte of the row at x = 632: columns 632 + 24.. are past 639 and skipped.
    const Graphics edge = one_glyph_graphics(3, 31, 3, 0xFF);
    pixels.clear();
    edge.raster({{620, 380, 3, 15}}, 0, writer);
    EXPECT_TRUE(pixels.empty());  // 616 + 24 = 640: all beyond the edge
    // Byte 2 covers columns 632 to 639, inside the 640-pixel width, so all eight of its pixels are
    // written.
    const Graphics edge2 = one_glyph_graphics(3, 31, 2, 0xFF);
    edge2.raster({{620, 380, 3, 15}}, 0, writer);
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(pixels.begin()->first, (std::pair<unsigned, unsigned>{632, 11}));  // row 411 wraps to 11
}

TEST(TitlesRaster, ErrorsStopTheWalk) {
    const Graphics g = one_glyph_graphics(0, 0, 0, 0x80);
    int calls = 0;
    const PixelWriter writer = [&](unsigned, unsigned, std::uint8_t) { ++calls; };
    try {
        // A display line of 400 is refused before any draw is looked at, even for an empty list.
        g.raster({}, 400, writer);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "title display line");
    }
    // Glyph 24 is past the 24 glyphs loaded; y 400 and x 640 lie past the 640 by 400 page.
    for (const Draw bad : {Draw{0, 0, 24, 1}, Draw{0, 400, 0, 1}, Draw{640, 0, 0, 1}}) {
        calls = 0;
        try {
            // Draws are handled in order and the walk stops at the bad one: the first draw's
            // single set pixel is written, and the third draw never runs.
            g.raster({{0, 0, 0, 1}, bad, {0, 0, 0, 1}}, 0, writer);
            ADD_FAILURE();
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "title dissolve request");
        }
        EXPECT_EQ(calls, 1);  // the draw before the bad one was drawn
    }
}

}  // namespace
}  // namespace vesk::portable::titles
