/*
 * Tests TileImages, which decodes MPN files of 16 by 16 four-plane tile images, and Background,
 * which loads MAP sections of five tile rows and an STD layout of map order and speeds into a ring
 * of 25 rows and 400 lines. update adds speed to a subpixel accumulator, moves scroll_line one
 * line per 16, and refills each ring row coming into view from the next section row. begin_frame
 * keeps a copy of the ring that draw_image_at uses for lines not exposed since, while image_at
 * reads the live ring. Faults are checked through exception messages.
 */
#include "main/stage_background.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/stage_writer.hpp"
#include "support/expect_throw.hpp"

namespace {

using vesk::portable::Bytes;
using vesk::portable::stage::Background;
using vesk::portable::stage::Section;
using vesk::portable::stage::TileImages;
using vesk::test::StdFile;
using vesk::test::TilePixels;
using vesk::test::tile_word;
using vesk::test::write_map;
using vesk::test::write_mpn;
using vesk::test::write_std;

// Section s holds tile index s * 5 + r (modulo 100) in every column of its row r.
std::vector<Section> numbered_sections(unsigned count) {
    std::vector<Section> sections(count);
    for (unsigned s = 0; s < count; ++s)
        for (unsigned r = 0; r < 5; ++r) sections[s][r].fill((s * 5 + r) % 100);
    return sections;
}

Bytes std_bytes(Bytes order, Bytes speeds) {
    StdFile layout;
    layout.map_order = std::move(order);
    layout.speeds = std::move(speeds);
    layout.scripts = {{0}};
    return write_std(layout);
}

using vesk::test::message_of;

std::string construct_error(const Bytes& map, const Bytes& std) {
    // Builds a Background and returns its std::invalid_argument message, or an empty string when
    // construction succeeds, so valid inputs are expected as "".
    return message_of<std::invalid_argument>([&] { Background background(map, std); });
}

// Six sections scrolled in order; S = 8 and speeds[5] = 32, the terminator at index 6.
Background first_refill_background() {
    return Background(write_map(numbered_sections(6)), std_bytes({0, 1, 2, 3, 4, 5}, {9, 9, 9, 9, 9, 32, 0, 9}));
}

TEST(TileImages, DecodesFourBitPlanes) {
    std::vector<TilePixels> images(3);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned p = 0; p < 256; ++p) images[i][p] = static_cast<std::uint8_t>((p * 7 + i * 3) & 15);
    const Bytes mpn = write_mpn(images);
    TileImages tiles(mpn);
    EXPECT_EQ(tiles.count, 3u);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) ASSERT_EQ(tiles.pixel(i, x, y), images[i][y * 16 + x]);
}

TEST(TileImages, PlaneLayout) {
    // One pixel of colour 10 (planes 1 and 3) at x 9, y 2 of the second image.
    std::vector<TilePixels> images(2);
    images[1][2 * 16 + 9] = 10;
    // The offsets are 54 header bytes, then 128 bytes per image, 32 per plane and 2 per pixel row;
    // x 9 is in the row's second byte as bit 0x40.
    Bytes mpn(54 + 256, 0);
    mpn[0] = 'M';
    mpn[1] = 'P';
    mpn[2] = 'T';
    mpn[3] = 'N';
    // Two images are stored as 1, so this byte holds the image count minus one.
    mpn[4] = 1;
    mpn[54 + 128 + 32 * 1 + 2 * 2 + 1] = 0x40;
    mpn[54 + 128 + 32 * 3 + 2 * 2 + 1] = 0x40;
    EXPECT_EQ(write_mpn(images), mpn);
    TileImages tiles(mpn);
    EXPECT_EQ(tiles.pixel(1, 9, 2), 10);
    // Two images of 256 pixels give 512, and only the one set pixel is not zero.
    EXPECT_EQ(std::count(tiles.pixels.begin(), tiles.pixels.end(), 0), 511);
}

TEST(TileImages, Faults) {
    const Bytes good = write_mpn(std::vector<TilePixels>(2));
    Bytes magic = good;
    magic[3] = 'M';
    // 53 bytes is one short of the header; truncated lacks one plane byte; count_past claims a
    // third image the planes do not hold.
    Bytes short_header(good.begin(), good.begin() + 53);
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes count_past = good;
    count_past[4] = 2;
    for (const auto& [bytes, message] : std::vector<std::pair<Bytes, std::string>>{
             {short_header, "invalid MPN header"},
             {magic, "invalid MPN header"},
             {truncated, "truncated MPN planes"},
             {count_past, "truncated MPN planes"}})
        EXPECT_EQ(message_of<std::invalid_argument>([&bytes = bytes] { TileImages t(bytes); }), message);
    TileImages tiles(good);
    // Image 2 of two, or x or y of 16, is past the range and throws std::out_of_range.
    for (auto [image, x, y] : {std::tuple{2u, 0u, 0u}, std::tuple{0u, 16u, 0u}, std::tuple{0u, 0u, 16u}})
        EXPECT_EQ(message_of<std::out_of_range>([&, image = image, x = x, y = y] { (void)tiles.pixel(image, x, y); }), "MPN tile pixel");
}

TEST(StageBackground, TileWordValidity) {
    struct Case {
        std::uint16_t word;
        bool valid;
        std::uint32_t index;
    };
    const Case cases[] = {
        {72, true, 0},      {78, true, 75},   {74, true, 25},    {72 + 1280, true, 1},
        {72 + 30726, true, 99},                {73, false, 0},    {80, false, 0},
        {71, false, 0},     {0, false, 0},    {72 + 32000, false, 0},                {72 + 31998, false, 0},
    };
    for (const Case& c : cases) {
        // The preset 12345 is only compared when the word is valid.
        std::uint32_t index = 12345;
        EXPECT_EQ(vesk::portable::stage::tile_index_of_word(c.word, index), c.valid) << c.word;
        if (c.valid) {
            EXPECT_EQ(index, c.index) << c.word;
        }
        // The MAP loader applies the same rule to every word of every section.
        Bytes map = write_map(numbered_sections(5));
        // The word is written low byte first into the MAP bytes, so the constructor must accept or
        // refuse it by the same rule while loading.
        map[8 + 320 * 4 + 64 * 4 + 46] = static_cast<std::uint8_t>(c.word & 0xFF);
        map[8 + 320 * 4 + 64 * 4 + 47] = static_cast<std::uint8_t>(c.word >> 8);
        EXPECT_EQ(construct_error(map, std_bytes({0, 1, 2, 3, 4}, {8, 8, 8, 8, 8, 0})),
                  c.valid ? "" : "invalid MAP tile address")
            << c.word;
    }
    // tile_word inverts the rule for valid indexes, giving back the word the table pairs with 99.
    EXPECT_EQ(tile_word(99), 72 + 30726);
}

TEST(StageBackground, MapSectionExtent) {
    const Bytes std = std_bytes({0, 1, 2, 3, 4}, {8, 8, 8, 8, 8, 0});
    // 32 sections load and 33 are refused.
    EXPECT_EQ(construct_error(write_map(numbered_sections(32)), std), "");
    EXPECT_EQ(Background(write_map(numbered_sections(32)), std).sections.size(), 32u);
    EXPECT_EQ(construct_error(write_map(numbered_sections(33)), std), "invalid MAP section extent");
    Bytes odd = write_map(numbered_sections(5));
    // Bytes 0 and 1 hold the extent low byte first; an extent of 330, of zero, or a file one byte
    // shorter than its extent is refused, and a single byte cannot hold the word at all.
    odd[0] = 330 & 0xFF;
    odd[1] = 330 >> 8;
    EXPECT_EQ(construct_error(odd, std), "invalid MAP section extent");
    Bytes zero = write_map(numbered_sections(5));
    zero[0] = zero[1] = 0;
    EXPECT_EQ(construct_error(zero, std), "invalid MAP section extent");
    Bytes cut = write_map(numbered_sections(5));
    cut.pop_back();
    EXPECT_EQ(construct_error(cut, std), "invalid MAP section extent");
    EXPECT_EQ(construct_error(Bytes{64}, std), "truncated stage word");
}

TEST(StageBackground, StdHeaderFaults) {
    const Bytes map = write_map(numbered_sections(6));
    StdFile past;
    past.map_order = {0, 1, 2, 3, 4};
    past.speeds = {8, 8, 8, 8, 8, 0};
    past.scripts = {{0}};
    past.extent = 60;
    StdFile short_extent = past;
    short_extent.extent = 8;  // the speed stream runs past the extent
    StdFile tiny = past;
    tiny.extent = 1;
    // The extent must fit the file, four map entries are too few, the speed right after the map
    // entries must be 0 and inside the extent, every entry must name a loaded section, and speeds
    // after that terminator are allowed.
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes{1}, "truncated stage word"},
        {write_std(tiny), "truncated STD extent"},
        {write_std(past), "truncated STD extent"},
        {std_bytes({0, 1, 2, 3}, {8, 8, 8, 8, 0}), "invalid STD map order"},
        {std_bytes({0, 1, 2, 3, 4}, {8, 8, 8, 8, 8}), "invalid STD speed stream"},
        {write_std(short_extent), "invalid STD speed stream"},
        {std_bytes({0, 1, 2, 3, 4}, {8, 8, 8, 8, 8, 1}), "STD scroll terminator missing"},
        {std_bytes({0, 1, 2, 3, 6}, {8, 8, 8, 8, 8, 0}), "STD map section missing"},
        {std_bytes({0, 1, 2, 3, 4, 5}, {8, 8, 8, 8, 8, 8, 0, 7, 7}), ""},
    };
    for (const auto& [std, message] : cases) EXPECT_EQ(construct_error(map, std), message);
}

TEST(StageBackground, InitialFieldHoldsTheFirstFiveSectionsBottomUp) {
    Background bg(write_map(numbered_sections(6)), std_bytes({5, 4, 3, 2, 1}, {8, 8, 8, 8, 8, 0}));
    EXPECT_EQ(bg.speed, 6);  // S is the first speed
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned r = 0; r < 5; ++r) EXPECT_EQ(bg.ring[20 - 5 * i + r][7], (5 - i) * 5 + r);
    // tile_limit is one above the largest index in the ring, 29 from section 5 row 4.
    EXPECT_EQ(bg.tile_limit, 30u);
    // Screen line 0 shows ring row 0 until something scrolls.
    EXPECT_EQ(bg.draw_image_at(0, 0), 1u * 5);
    // Screen point 383, 399 is ring row 24, column 23, holding 29.
    EXPECT_EQ(bg.image_at(383, 399), 5u * 5 + 4);
}

TEST(StageBackground, FirstRefillReadsTheSixthEntry) {
    Background bg = first_refill_background();
    const std::uint32_t old_bottom = bg.ring[24][0];
    bg.update(false);  // accumulator 8: nothing moves
    EXPECT_EQ(bg.scroll_line, 0u);
    EXPECT_EQ(bg.subpixel, 8);
    EXPECT_EQ(bg.ring[24][0], old_bottom);
    bg.update(false);  // accumulator 16: one pixel, and the top row is new
    EXPECT_EQ(bg.scroll_line, 399u);
    EXPECT_EQ(bg.last_step, 1);
    EXPECT_EQ(bg.ring[24][0], 5u * 5 + 4);  // section map order[5], its row 4
    EXPECT_EQ(bg.speed, 32);                 // speeds[5]
    EXPECT_EQ(bg.map_cursor, 5u);
    EXPECT_EQ(bg.rows_left, 4u);
    // The section enters bottom row first, one row per 16 lines.
    for (int frame = 0; frame < 8; ++frame) bg.update(false);
    // Speed 32 moves two lines a frame, so 8 frames take 16 lines down to 383 and refill ring row
    // 23 with section row 3.
    EXPECT_EQ(bg.scroll_line, 383u);
    EXPECT_EQ(bg.ring[23][0], 5u * 5 + 3);
    EXPECT_EQ(bg.rows_left, 3u);
}

TEST(StageBackground, ScrollingFinishesAtTheTerminatorAndReleases) {
    Background bg = first_refill_background();
    // Releasing before the terminator is reached is refused.
    EXPECT_EQ(message_of<std::logic_error>([&] { bg.release_finished_streams(); }), "invalid MAP/STD release");
    int frames = 0;
    // The frame limit stops the loop if scrolling never reaches the terminator.
    while (bg.speed != 0 && frames < 1000) {
        bg.update(false);
        ++frames;
    }
    ASSERT_EQ(bg.speed, 0);
    EXPECT_EQ(bg.scroll_line, 0u);
    EXPECT_EQ(bg.last_step, 0);
    // 2 frames to the first pixel, then 80 lines at 2 per frame end the section.
    EXPECT_EQ(frames, 2 + 40);
    bg.update(true);
    // Once speed is 0 updates change nothing, so a copy taken here equals the state five updates
    // later.
    const Background finished = bg;
    for (int i = 0; i < 5; ++i) bg.update(true);
    EXPECT_EQ(bg, finished);
    EXPECT_EQ(bg.scroll_line, 0u);
    // Release drops the section and speed tables but keeps the ring; a second release or any
    // update then throws std::logic_error.
    bg.release_finished_streams();
    EXPECT_TRUE(bg.released);
    EXPECT_TRUE(bg.sections.empty());
    EXPECT_TRUE(bg.speeds.empty());
    EXPECT_EQ(message_of<std::logic_error>([&] { bg.release_finished_streams(); }), "invalid MAP/STD release");
    EXPECT_EQ(message_of<std::logic_error>([&] { bg.update(false); }), "released MAP/STD streams updated");
    // Drawing keeps working on the ring.
    EXPECT_EQ(bg.image_at(0, 0), finished.image_at(0, 0));
}

TEST(StageBackground, CursorFaultsWhenScrollingIsRestartedPastTheStream) {
    struct Case {
        Bytes speeds;
        bool next_section;  // the restart begins a new section at once
        const char* message;
    };
    // After the terminator, setting a speed makes scrolling run past the stream: with rows_left
    // forced to 0 and nothing after the terminator the speed cursor fails first, otherwise the map
    // cursor, since no seventh map entry exists.
    const Case cases[] = {
        {{9, 9, 9, 9, 9, 32, 0}, false, "STD map cursor"},
        {{9, 9, 9, 9, 9, 32, 0, 16}, true, "STD map cursor"},
        {{9, 9, 9, 9, 9, 32, 0}, true, "STD speed cursor"},
    };
    for (const auto& [speeds, next_section, message] : cases) {
        Background bg(write_map(numbered_sections(6)), std_bytes({0, 1, 2, 3, 4, 5}, speeds));
        while (bg.speed != 0) bg.update(false);
        bg.speed = 16;  // a midboss restarts the scrolling
        if (next_section) bg.rows_left = 0;
        std::string caught;
        // Up to 40 updates are tried, stopping at the first std::out_of_range message.
        for (int i = 0; i < 40 && caught.empty(); ++i)
            caught = message_of<std::out_of_range>([&] { bg.update(false); });
        EXPECT_EQ(caught, message);
    }
}

TEST(StageBackground, FrameStartCopyAndExposedLines) {
    Background bg(write_map(numbered_sections(6)), std_bytes({0, 1, 2, 3, 4, 5}, {9, 9, 9, 9, 9, 16, 0, 9, 9, 9, 9, 9, 9, 9, 9, 16}));
    ASSERT_EQ(bg.speed, 16);
    // From here draw_image_at reads this ring copy except on lines exposed by updates since.
    bg.begin_frame();
    bg.update(true);  // one pixel: ring row 24 gets section 5 row 4; ring line 399 is exposed
    EXPECT_EQ(bg.exposed_line, 399u);
    EXPECT_EQ(bg.exposed_line_count, 1u);
    EXPECT_EQ(bg.display_line, 0u);  // follows one frame late
    EXPECT_EQ(bg.draw_image_at(5, 399), 5u * 5 + 4);  // exposed: from the ring
    EXPECT_EQ(bg.draw_image_at(5, 398), 0u * 5 + 4);  // same ring row, not exposed: frame start
    EXPECT_EQ(bg.image_at(5, 398), 5u * 5 + 4);

    // A tile written now shows in the drawing only from the next frame on.
    bg.set_tile(-1, -160, 77);  // pixel column -1 -> column 0; pixel line 6 + scroll 399 -> ring line 5
    EXPECT_EQ(bg.ring[0][0], 77u);
    EXPECT_EQ(bg.image_at(0, 5), 77u);
    // image_at sees 77 at once, but the drawing still shows the frame-start value, section 4 row
    // 0.
    EXPECT_EQ(bg.draw_image_at(0, 5), 4u * 5 + 0);
    bg.begin_frame();
    EXPECT_EQ(bg.draw_image_at(0, 5), 77u);
    // tile_limit grows to 78 to cover index 77.
    EXPECT_EQ(bg.tile_limit, 78u);

    bg.update(true);  // the display line now follows the scroll
    EXPECT_EQ(bg.display_line, 399u);
    EXPECT_EQ(bg.scroll_line, 398u);
    EXPECT_EQ(bg.exposed_line_count, 2u);  // (16 + 16) / 16: two frames of lines
}

TEST(StageBackground, WithoutFollowTheDrawingShowsTheFrameStartCopy) {
    Background bg = first_refill_background();
    bg.begin_frame();
    bg.update(false);
    bg.begin_frame();
    bg.update(false);  // one pixel: ring row 24 is refilled from section 5, row 4
    ASSERT_EQ(bg.scroll_line, 399u);
    // With follow false no line counts as exposed, so the drawing keeps the frame-start copy even
    // on the line just refilled.
    EXPECT_EQ(bg.exposed_line_count, 0u);
    EXPECT_EQ(bg.image_at(0, 399), 5u * 5 + 4);
    EXPECT_EQ(bg.draw_image_at(0, 399), 0u * 5 + 4);  // nothing is exposed: the frame-start copy
    bg.update(false);
    EXPECT_EQ(bg.display_line, 0u);  // the display never follows the scroll
    EXPECT_EQ(bg.draw_image_at(0, 399), 0u * 5 + 4);
    bg.begin_frame();
    EXPECT_EQ(bg.draw_image_at(0, 399), 5u * 5 + 4);
}

TEST(StageBackground, TileWrites) {
    Background bg = first_refill_background();
    const Background before = bg;
    struct Case {
        std::int16_t x, y;
        bool ok;
        unsigned row, column;
    };
    const Case cases[] = {
        {-1, -256, true, 0, 0},      {-240, 0, true, 1, 0},       {6143, 0, true, 1, 23},
        {6144, 0, false, 0, 0},      {-256, 0, false, 0, 0},      {0, 6143, true, 24, 0},
        {0, 6144, true, 0, 0},       {0, 12543, true, 24, 0},     {0, 12544, false, 0, 0},
        {0, -512, true, 24, 0},      {0, -6896, true, 0, 0},      {0, -6912, false, 0, 0},
        {0, -32768, false, 0, 0},
    };
    // x -1 and -240 reach column 0 and 6143 column 23; y values up to 12543 or down to -6896 still
    // land on rows 0 to 24. A refused write throws std::out_of_range and leaves the Background
    // equal to before.
    for (const Case& c : cases) {
        bg = before;
        const std::string error = message_of<std::out_of_range>([&] { bg.set_tile(c.x, c.y, 3); });
        if (!c.ok) {
            EXPECT_EQ(error, "stage tile write") << c.x << "," << c.y;
            EXPECT_EQ(bg, before);
            continue;
        }
        EXPECT_EQ(error, "") << c.x << "," << c.y;
        EXPECT_EQ(bg.ring[c.row][c.column], 3u) << c.x << "," << c.y;
    }
    // Tile words go through the MAP check first.
    bg = before;
    // set_tile_vram first turns the word into an index, 78 giving 75 as in the validity table,
    // then writes it at the same place set_tile would.
    bg.set_tile_vram(0, 0, 78);
    EXPECT_EQ(bg.ring[1][0], 75u);
    EXPECT_EQ(bg.tile_limit, 76u);
    bg = before;
    // A word the MAP check refuses throws before anything changes.
    EXPECT_EQ(message_of<std::invalid_argument>([&] { bg.set_tile_vram(0, 0, 73); }), "invalid MAP tile address");
    EXPECT_EQ(bg, before);
}

// Words wider than 16 bits and refills outside the tables are refused and change nothing.
TEST(StageBackground, OutOfTableWritesAreRefused) {
    Background bg = first_refill_background();
    const Background before = bg;
    // 0x10000 + 72 has the valid word 72 in its low 16 bits and is still refused, so the full
    // width is checked.
    EXPECT_EQ(message_of<std::invalid_argument>([&] { bg.set_tile_vram(0, 0, 0x10000 + 72); }),
              "invalid MAP tile address");
    struct Case {
        std::uint32_t ring_row, section, section_row;
    };
    // refill needs a ring row below 25, a section below 6 and a section row below 5; the largest
    // 32-bit row is refused as well.
    for (const Case& c : {Case{25, 0, 0}, Case{0, 6, 0}, Case{0, 0, 5}, Case{0xFFFFFFFF, 0, 0}})
        EXPECT_EQ(message_of<std::out_of_range>([&] { bg.refill(c.ring_row, c.section, c.section_row); }),
                  "background refill")
            << c.ring_row << " " << c.section << " " << c.section_row;
    EXPECT_EQ(bg, before);
    // A valid refill copies the whole section row into the ring row.
    bg.refill(3, 5, 2);
    EXPECT_EQ(bg.ring[3], bg.sections[5][2]);
}

TEST(StageBackground, TileWritesFollowTheScrollLine) {
    Background bg = first_refill_background();
    bg.update(false);
    bg.update(false);  // scroll line 399
    bg.set_display_line(200);  // writes ignore the display line
    bg.set_tile(0, -256, 9);   // pixel line 0 -> ring line 399
    EXPECT_EQ(bg.ring[24][0], 9u);
}

TEST(StageBackground, CoordinateChecks) {
    Background bg = first_refill_background();
    // Display lines run 0 to 399 and drawing columns 0 to 383; lines wrap at 400.
    EXPECT_EQ(message_of<std::out_of_range>([&] { bg.set_display_line(400); }), "display scroll line");
    bg.set_display_line(399);
    EXPECT_EQ(bg.display_line, 399u);
    EXPECT_EQ(bg.image_at(0, 1), bg.ring[0][0]);  // screen line 1 wraps to ring line 0
    EXPECT_EQ(message_of<std::out_of_range>([&] { (void)bg.draw_image_at(384, 0); }), "background draw coordinate");
    EXPECT_EQ(message_of<std::out_of_range>([&] { (void)bg.draw_image_at(0, 400); }), "background draw coordinate");
    EXPECT_EQ(message_of<std::out_of_range>([&] { (void)bg.image_at(384, 0); }), "background pixel coordinate");
    EXPECT_EQ(message_of<std::out_of_range>([&] { (void)bg.image_at(0, 400); }), "background pixel coordinate");
}

}  // namespace
