/*
 * Exercises the Staff Roll scene, which draws scripted events into two 640-pixel-wide graphics
 * pages of one byte per pixel. apply runs a single event against the pages, a background snapshot,
 * the PI picture slot, the sheet slots and the music log. advance plays the scene's script one
 * frame at a time and reports each event through a callback, while advance_elapsed plays the same
 * script from nanosecond budgets on a raster clock. The tests check each event kind alone, then
 * the full roll's frame count and page hashes, then that the timed path yields identical events
 * and pages, including measure waits that follow a song.
 */
#include "maine/staff_roll_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"
#include "support/sheet_writer.hpp"
#include "support/synthetic_game.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace staff = vp::staff;
namespace vsync = vp::vsync;
using staff::Event;
using staff::Kind;
using staff::Scene;

namespace {

constexpr std::uint64_t kRefresh = 17'723'227;  // ns of one displayed refresh
constexpr int kWidth = 640;

// Fields left out stay 0 and the text stays empty, so an expected event compares equal to an
// emitted one with the same arguments.
Event ev(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, std::string text = {}) {
    return Event{kind, a, b, c, d, std::move(text)};
}

// 32 x 2, alpha and colour planes. Row 0: colours 1..8, eight transparent pixels, eight of
// opaque colour 0, eight of colour 5. Row 1: colour 9 at the left, the rest transparent.
vp::Bytes test_sheet(std::uint32_t layout) {
    // Pixels are row-major at 32 per row, so index 32 is the left pixel of row 1.
    std::vector<std::uint8_t> image(64, vt::kCdgTransparent);
    for (int x = 0; x < 8; ++x) image[x] = static_cast<std::uint8_t>(x + 1);
    for (int x = 16; x < 24; ++x) image[x] = 0;
    for (int x = 24; x < 32; ++x) image[x] = 5;
    image[32] = 9;
    // Layout 1 keeps the transparent marker for the alpha plane. Layout 0 turns transparency into
    // colour 0 and keeps the colours. Layout 2 writes 1 for every non-transparent pixel, including
    // the opaque colour 0 run, and 0 elsewhere. The slot tests show layout 0 has no alpha and
    // layout 2 no colour planes.
    if (layout != 1)
        for (auto& p : image) p = p == vt::kCdgTransparent ? 0 : (layout == 2 ? 1 : p);
    return vt::write_cdg(32, 2, layout, {image});
}

// Takes every SFF*.CDG sheet of the synthetic game for the script and adds the two synthetic full
// pictures. It also adds a 16x12 picture of 96 bytes (two pixels per byte), the three test sheets,
// and a three-byte sheet that loads but fails when drawn.
staff::Assets make_assets() {
    const vt::SyntheticGame game = vt::synthetic_game();
    staff::Assets assets;
    for (const auto& [name, bytes] : game.op)
        if (name.rfind("SFF", 0) == 0 && name.find(".CDG") != std::string::npos) assets.sheets[name] = bytes;
    assets.pictures["SFF1.PI"] = vt::synthetic_picture("SFF1.PI");
    assets.pictures["SFF2.PI"] = vt::synthetic_picture("SFF2.PI");
    vp::PiImage small;
    small.width = 16;
    small.height = 12;
    small.pixels.assign(96, 0x12);
    assets.pictures["SMALL.PI"] = small;
    assets.sheets["TEST.CDG"] = test_sheet(1);
    assets.sheets["PLAIN.CDG"] = test_sheet(0);
    assets.sheets["MASK.CDG"] = test_sheet(2);
    assets.sheets["BROKEN.CDG"] = vp::Bytes{1, 2, 3};
    return assets;
}

const staff::Assets& assets() {
    // Built once on first use and shared, since every test constructs scenes from the same assets.
    static const staff::Assets shared = make_assets();
    return shared;
}

// Default pages, 0 as the third argument and no clock give a frame-driven scene, on which
// advance_elapsed throws.
Scene frame_scene() { return Scene(assets(), {}, 0, nullptr); }

// 64-bit FNV-1a. Passing one result as the seed of the next chains both pages into one value.
std::uint64_t hash(const vp::Bytes& bytes, std::uint64_t h = 1469598103934665603ull) {
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct Played {
    std::vector<Event> events;
    // event_frames runs parallel to events and holds scene.frames when each event was reported, so
    // differences between neighbours are wait lengths.
    std::vector<std::uint32_t> event_frames;
    std::uint32_t frames = 0;
};

// The whole roll frame by frame, measures followed by their fallback frames.
Played play_frames(Scene& scene, const std::function<void(const Event&)>& look = {}) {
    Played run;
    // The 100000-frame cap ends the loop if state_done is never reached, so a stalled scene fails
    // the checks instead of hanging the test.
    while (scene.state != Scene::state_done && scene.frames < 100000) {
        scene.advance([&](const Event& e) {
            run.events.push_back(e);
            run.event_frames.push_back(scene.frames);
            if (look) look(e);
        });
    }
    run.frames = scene.frames;
    return run;
}

std::size_t first_index(const std::vector<Event>& events, Kind kind, std::size_t from = 0) {
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].kind == kind) return i;
    // Returns events.size() when no event of that kind follows from, so callers check against the
    // size before indexing.
    return events.size();
}

}  // namespace

// Empty page arguments become zeroed pages of page_bytes, with page 1 shown and page 0 accessed,
// while a given page is kept as it is. A 1000-byte page throws. The constructor already looks up
// the script's sheets, so a missing SFF7B.CDG throws from map::at.
TEST(StaffRollScene, TakesOverTwoCompletePages) {
    Scene scene(assets(), {}, 3, nullptr);
    EXPECT_EQ(scene.pages[0], vp::Bytes(staff::page_bytes, 0));
    EXPECT_EQ(scene.pages[1], vp::Bytes(staff::page_bytes, 0));
    EXPECT_EQ(scene.shown_page, 1u);
    EXPECT_EQ(scene.access_page, 0u);
    EXPECT_EQ(scene.tone, 100);
    EXPECT_EQ(scene.state, Scene::state_playing);
    vp::Bytes given(staff::page_bytes, 7);
    Scene kept(assets(), {vp::Bytes{}, given}, 0, nullptr);
    EXPECT_EQ(kept.pages[1], given);
    vt::expect_throw_message<std::invalid_argument>([] { Scene(assets(), {vp::Bytes(1000, 0), {}}, 0, nullptr); },
                                                    "Staff Roll needs two complete graphics pages");
    staff::Assets missing = assets();
    missing.sheets.erase("SFF7B.CDG");
    vt::expect_throw_message<std::out_of_range>([&] { Scene(missing, {}, 0, nullptr); }, "map::at");
}

TEST(StaffRollScene, PicturesPagesAndTheSnapshot) {
    Scene scene = frame_scene();
    const vp::PiImage& picture = assets().pictures.at("SFF2.PI");
    // After access 1, pi_put writes the loaded picture over all of page 1 whatever its x and y,
    // unpacking each byte high nibble first, and leaves page 0 as it was. pi_free empties the slot
    // that pi_palette reads.
    scene.apply(ev(Kind::access, 1));
    scene.apply(ev(Kind::pi_load, 0, 0, 0, 0, "SFF2.PI"));
    scene.apply(ev(Kind::pi_palette));
    EXPECT_EQ(scene.palette, picture.palette);
    scene.apply(ev(Kind::pi_put, 100, 100));  // always the whole page
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{12345}, staff::page_bytes - 1}) {
        const std::uint8_t pair = picture.pixels[i / 2];
        EXPECT_EQ(scene.pages[1][i], i % 2 == 0 ? pair >> 4 : pair & 15) << i;
    }
    EXPECT_EQ(scene.pages[0], vp::Bytes(staff::page_bytes, 0));
    scene.apply(ev(Kind::pi_free));
    vt::expect_throw_message<std::logic_error>([&] { scene.apply(ev(Kind::pi_palette)); },
                                               "Staff Roll PI palette slot is empty");
    // copy_page 2 copies page 1 onto page 0 and leaves access_page at 0. snap then copies page 0
    // into the snapshot, which bg_free empties and bg_rect requires.
    scene.apply(ev(Kind::copy_page, 2));  // page 0 becomes a copy of page 1
    EXPECT_EQ(scene.access_page, 0u);
    EXPECT_EQ(scene.pages[0], scene.pages[1]);
    scene.apply(ev(Kind::snap));
    EXPECT_EQ(scene.snapshot, scene.pages[0]);
    scene.apply(ev(Kind::bg_free));
    EXPECT_TRUE(scene.snapshot.empty());
    vt::expect_throw_message<std::logic_error>([&] { scene.apply(ev(Kind::bg_rect, 0, 0, 16, 0)); },
                                               "Staff Roll background snapshot is empty");

    // SMALL.PI loads, but pi_put refuses it because it is not 640x400. Picture names are looked up
    // exactly, so lower case misses.
    scene.apply(ev(Kind::pi_load, 0, 0, 0, 0, "SMALL.PI"));
    vt::expect_throw_message<std::invalid_argument>([&] { scene.apply(ev(Kind::pi_put)); },
                                                    "Staff Roll background must be a complete 640x400 PI");
    vt::expect_throw_message<std::out_of_range>([&] { scene.apply(ev(Kind::pi_load, 0, 0, 0, 0, "sff1.pi")); },
                                                "map::at");
    // Music events are kept in order; the pacing kinds change nothing.
    scene.apply(ev(Kind::bgm_control, 256));
    scene.apply(ev(Kind::measure, 3, 64));
    scene.apply(ev(Kind::bgm_load, 0x600, 0, 0, 0, "STAFF"));
    // Among these pacing kinds only tone changes the scene, setting tone to its a, here 1. Fade,
    // grcg and vsync leave it as it was, and none of them reach music_events.
    for (const Kind k : {Kind::fade, Kind::grcg_on, Kind::grcg_off, Kind::vsync, Kind::tone}) scene.apply(ev(k, 1, 2));
    EXPECT_EQ(scene.music_events, (std::vector<Event>{ev(Kind::bgm_control, 256), ev(Kind::measure, 3, 64),
                                                      ev(Kind::bgm_load, 0x600, 0, 0, 0, "STAFF")}));
    EXPECT_EQ(scene.tone, 1);
}

// bg_rect copies snapshot pixels into page 0 in 16-pixel units at linear positions, over height +
// 1 rows. An unaligned x starts at the unit below and ends at the boundary above x + w: 351 and
// 130 give 336 to 496, 160 pixels, on rows 20 to 23. An aligned x of 32 with width 20 ends at 48,
// one unit.
TEST(StaffRollScene, BackgroundRectanglesCoverWholeUnitsAndOneMoreRow) {
    Scene scene = frame_scene();
    scene.snapshot.assign(staff::page_bytes, 9);
    // x 351, w 130: 160 pixels from 336; rows 20 to 23.
    scene.apply(ev(Kind::bg_rect, 351, 20, 130, 3));
    const vp::Bytes& page = scene.pages[0];
    for (int y = 19; y <= 24; ++y)
        for (const int x : {335, 336, 495, 496}) {
            const bool inside = y >= 20 && y <= 23 && x >= 336 && x <= 495;
            EXPECT_EQ(page[y * kWidth + x], inside ? 9 : 0) << x << "," << y;
        }
    EXPECT_EQ(std::count(page.begin(), page.end(), 9), 160 * 4);
    // An aligned x covers x .. x + w rounded down to units; a negative height nothing.
    Scene aligned = frame_scene();
    aligned.snapshot.assign(staff::page_bytes, 9);
    aligned.apply(ev(Kind::bg_rect, 32, 0, 20, 0));
    aligned.apply(ev(Kind::bg_rect, 100, 100, 50, -1));
    EXPECT_EQ(std::count(aligned.pages[0].begin(), aligned.pages[0].end(), 9), 16);
    // Linear positions: past the right edge the row goes on at the left of the next one; outside
    // the page nothing happens.
    const auto count_after = [](const Event& rect) {
        Scene edge = frame_scene();
        edge.snapshot.assign(staff::page_bytes, 9);
        edge.apply(rect);
        return std::make_pair(std::count(edge.pages[0].begin(), edge.pages[0].end(), 9), edge.pages[0]);
    };
    // From 630 the copy starts at 624 and spans 32 positions, y * 640 + x. That is 16 at the end
    // of row 10 and 16 at the start of row 11.
    const auto [wrapped, wrapped_page] = count_after(ev(Kind::bg_rect, 630, 10, 20, 0));  // 32 pixels from 624
    EXPECT_EQ(wrapped, 32);
    EXPECT_EQ(wrapped_page[10 * kWidth + 623], 0);
    EXPECT_EQ(wrapped_page[10 * kWidth + 624], 9);
    EXPECT_EQ(wrapped_page[11 * kWidth + 15], 9);
    EXPECT_EQ(wrapped_page[11 * kWidth + 16], 0);
    // 112 pixels from 592 on the last row: 48 inside.
    EXPECT_EQ(count_after(ev(Kind::bg_rect, 600, 399, 100, 5)).first, 48);
    // 80 pixels from -48 on rows -3 to 397: only those of rows 0 to 397 that are inside.
    EXPECT_EQ(count_after(ev(Kind::bg_rect, -40, -3, 64, 400)).first, 32 + 397 * 80);
}

TEST(StaffRollScene, SlotDrawsOfWholePicturesAndSinglePlanes) {
    Scene scene = frame_scene();
    // cdg_put writes the sheet's colour wherever alpha is set, opaque colour 0 included, and
    // leaves the page's 3 where the sheet is transparent. Its x is rounded down to a multiple of
    // 8. plane writes 15 wherever the chosen colour plane has its bit, at x unchanged, and leaves
    // other pixels alone.
    std::fill(scene.pages[0].begin(), scene.pages[0].end(), 3);
    scene.apply(ev(Kind::cdg_load, 4, 0, 0, 0, "TEST.CDG"));
    EXPECT_EQ(scene.live_slots(), 1);
    // Whole pictures land on a multiple of 8: 355 becomes 352.
    scene.apply(ev(Kind::cdg_put, 355, 10, 4));
    const vp::Bytes& page = scene.pages[0];
    for (int x = 0; x < 32; ++x) {
        const int expected = x < 8 ? x + 1 : x < 16 ? 3 : x < 24 ? 0 : 5;
        EXPECT_EQ(page[10 * kWidth + 352 + x], expected) << x;
        EXPECT_EQ(page[11 * kWidth + 352 + x], x == 0 ? 9 : 3) << x;
    }
    EXPECT_EQ(page[10 * kWidth + 351], 3);
    EXPECT_EQ(page[10 * kWidth + 384], 3);
    // A plane draws colour 15 where its bit is set, at x unchanged: plane 2 is colour bit 4.
    std::fill(scene.pages[0].begin(), scene.pages[0].end(), 0);
    scene.apply(ev(Kind::plane, 355, 10, 4, 2));
    for (int x = 0; x < 32; ++x) {
        // Plane 2 holds colour bit 4: colours 4 to 7 at x 3 to 6 plus the eight 5s make 12 pixels,
        // and colour 9 on row 1 lacks the bit.
        const bool set = (x >= 3 && x <= 6) || x >= 24;
        EXPECT_EQ(page[10 * kWidth + 355 + x], set ? 15 : 0) << x;
    }
    EXPECT_EQ(std::count(page.begin(), page.end(), 15), 12);
    // A plane sheet without an alpha plane draws its colour planes too.
    scene.apply(ev(Kind::cdg_load, 5, 1, 0, 0, "PLAIN.CDG"));
    std::fill(scene.pages[0].begin(), scene.pages[0].end(), 0);
    // PLAIN has no alpha, but its transparent pixels were written as colour 0, so plane 3 (bit 8)
    // is set only by colour 8 at x 7 and colour 9 at the left of row 1.
    scene.apply(ev(Kind::plane, 0, 0, 5, 3));  // colour 9's bit 8, row 1
    EXPECT_EQ(page[1 * kWidth], 15);
    EXPECT_EQ(std::count(page.begin(), page.end(), 15), 2);  // colours 8 and 9
    EXPECT_EQ(page[7], 15);

    // Linear positions and the page's edges.
    std::fill(scene.pages[0].begin(), scene.pages[0].end(), 0);
    // Plane 0 from x 630 puts colours 1, 3, 5 and 7 at 630 to 636. The 5s at sheet x 24 to 31 pass
    // the right edge into row 1 at x 14 to 21.
    scene.apply(ev(Kind::plane, 630, 0, 4, 0));  // bit 1: colours 1, 3, 5, 7 and the 5s
    EXPECT_EQ(page[630], 15);
    EXPECT_EQ(page[1 * kWidth + 24 - 10], 15);
    // At y -1, sheet row 0 falls before position 0, so only row 1 is drawn at the top left. At y
    // 399, row 0 is on the last row and row 1 falls past the page. Drawing at y 400 or x -33
    // writes nothing and does not throw.
    scene.apply(ev(Kind::cdg_put, 0, -1, 4));  // only row 1, at the top
    EXPECT_EQ(page[0], 9);
    scene.apply(ev(Kind::cdg_put, 0, 399, 4));  // only row 0, at the bottom
    EXPECT_EQ(page[399 * kWidth], 1);
    EXPECT_NO_THROW(scene.apply(ev(Kind::cdg_put, 0, 400, 4)));
    EXPECT_NO_THROW(scene.apply(ev(Kind::plane, -33, 0, 4, 0)));

    // Freeing slot 4 leaves slot 5 (PLAIN) live, and cdg_free_all empties it too.
    scene.apply(ev(Kind::cdg_free, 4));
    EXPECT_EQ(scene.live_slots(), 1);
    scene.apply(ev(Kind::cdg_free_all));
    EXPECT_EQ(scene.live_slots(), 0);
}

TEST(StaffRollScene, SlotFailures) {
    Scene scene = frame_scene();
    // Every sheet loads, BROKEN included; failures come when drawing. cdg_put rejects PLAIN and
    // MASK, plane rejects MASK, plane numbers 4 and -1 fall outside TEST, and BROKEN is too short
    // to parse.
    scene.apply(ev(Kind::cdg_load, 0, 0, 0, 0, "PLAIN.CDG"));
    scene.apply(ev(Kind::cdg_load, 1, 0, 0, 0, "MASK.CDG"));
    scene.apply(ev(Kind::cdg_load, 2, 0, 0, 0, "TEST.CDG"));
    scene.apply(ev(Kind::cdg_load, 3, 0, 0, 0, "BROKEN.CDG"));  // parsed where it is drawn
    struct Case {
        Event event;
        std::string message;
    };
    const std::vector<Case> invalid{
        {ev(Kind::cdg_put, 0, 0, 0), "Staff Roll opaque draw needs an alpha/color slot"},
        {ev(Kind::cdg_put, 0, 0, 1), "Staff Roll opaque draw needs an alpha/color slot"},
        {ev(Kind::plane, 0, 0, 1, 0), "Staff Roll plane draw needs color planes"},
        {ev(Kind::plane, 0, 0, 2, 4), "CD2 pixel outside image"},
        {ev(Kind::plane, 0, 0, 0, -1), "CD2 pixel outside image"},
        {ev(Kind::plane, 0, 0, 3, 0), "short CD2 file"},
    };
    for (const Case& c : invalid)
        vt::expect_throw_message<std::invalid_argument>([&] { scene.apply(c.event); }, c.message);
    // Slot 5 is empty here. Index 6 fails std::array::at for load, free and draw alike, so the
    // slots run 0 to 5, and an unknown sheet name fails map::at at load.
    vt::expect_throw_message<std::logic_error>([&] { scene.apply(ev(Kind::cdg_put, 0, 0, 5)); },
                                               "Staff Roll draw slot is empty");
    const std::string six = "array::at: __n (which is 6) >= _Nm (which is 6)";
    vt::expect_throw_message<std::out_of_range>([&] { scene.apply(ev(Kind::plane, 0, 0, 6, 0)); }, six);
    vt::expect_throw_message<std::out_of_range>([&] { scene.apply(ev(Kind::cdg_load, 6, 0, 0, 0, "TEST.CDG")); }, six);
    vt::expect_throw_message<std::out_of_range>([&] { scene.apply(ev(Kind::cdg_free, 6)); }, six);
    vt::expect_throw_message<std::out_of_range>([&] { scene.apply(ev(Kind::cdg_load, 5, 0, 0, 0, "NONE.CDG")); },
                                                "map::at");
}

TEST(StaffRollScene, FrameDrivenWaits) {
    Scene scene = frame_scene();
    std::vector<int> live_at_free;
    // The look callback runs as each event is reported, recording live_slots at every cdg_load and
    // cdg_free_all.
    const Played run = play_frames(scene, [&](const Event& e) {
        if (e.kind == Kind::cdg_load || e.kind == Kind::cdg_free_all) live_at_free.push_back(scene.live_slots());
    });
    // The 12-frame fade in: tone 0 when read, 100 on its seventeenth step, 205 frames later.
    const std::size_t fade = first_index(run.events, Kind::fade);
    ASSERT_LT(fade, run.events.size());
    const std::size_t after = fade + 1;
    // Each event's wait shows up as the frame gap to the event reported after it.
    EXPECT_EQ(run.event_frames[after] - run.event_frames[fade], 205u);
    // The first measure waits its 64 fallback frames, the others 160; a dissolve step 2 frames.
    std::vector<std::uint32_t> waits;
    for (std::size_t i = 0; i + 1 < run.events.size(); ++i)
        if (run.events[i].kind == Kind::measure) waits.push_back(run.event_frames[i + 1] - run.event_frames[i]);
    EXPECT_EQ(waits, (std::vector<std::uint32_t>{64, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160}));
    const std::size_t vsync = first_index(run.events, Kind::vsync);
    EXPECT_EQ(run.event_frames[vsync + 1] - run.event_frames[vsync], 2u);
    // live_slots after the first load is 2, and 0 once cdg_free_all has run.
    ASSERT_GE(live_at_free.size(), 3u);
    EXPECT_EQ(live_at_free[1], 2);
    EXPECT_EQ(std::count(live_at_free.begin(), live_at_free.end(), 0), 2);  // the two cdg_free_all
    EXPECT_EQ(scene.live_slots(), 0);
    EXPECT_EQ(scene.tone, 0);
    EXPECT_EQ(run.events.back(), ev(Kind::fade, 0, 4));
    EXPECT_EQ(scene.played, scene.script.events.size());
    // Nothing more happens once done.
    scene.advance({});
    EXPECT_EQ(scene.frames, run.frames);
}

TEST(StaffRollScene, TheWholeRollFrameByFrame) {
    Scene scene = frame_scene();
    // The frame count and the chained hash of both pages pin the whole roll. The music log holds
    // the three start-up events plus one per measure, eleven in all.
    const Played run = play_frames(scene);
    // 205 + 3 x 69 frames of fades, 64 + 10 x 160 of measure fallbacks, 15 dissolves of 63 steps
    // of 2 frames, and the first frame.
    EXPECT_EQ(run.frames, 1u + 205 + 3 * 69 + 64 + 10 * 160 + 15 * 126);
    EXPECT_EQ(run.frames, 3967u);
    EXPECT_EQ(hash(scene.pages[1], hash(scene.pages[0])), 7992151310642300999u);
    EXPECT_EQ(scene.music_events.size(), 3u + 11u);
    // The last picture stays whole at (32, 336) on both pages.
    const vp::CdgSheet last(assets().sheets.at("SFF7.CDG"));
    int opaque = 0;
    for (std::uint32_t y = 0; y < last.height; ++y)
        for (std::uint32_t x = 0; x < last.width; ++x) {
            if (!last.bit(0, 0, x, y)) continue;
            ++opaque;
            int colour = 0;
            for (std::uint32_t p = 0; p < 4; ++p) colour |= last.bit(0, p + 1, x, y) << p;
            for (const vp::Bytes& page : scene.pages) ASSERT_EQ(page[(336 + y) * kWidth + 32 + x], colour) << x << "," << y;
        }
    // Requiring over 1000 opaque pixels keeps the loop from passing on an empty sheet.
    EXPECT_GT(opaque, 1000);
    EXPECT_EQ(scene.shown_page, 0u);
}

TEST(StaffRollScene, MeasuresFollowTheSongInMeasureMode) {
    // With measure_mode on, measure waits follow measure_source instead of counting frames. Bit
    // 0x10000 marks a playing song and the low bits its measure. Starting at 5, the first measure
    // event ends its wait on the frame it is read, and the loop stops at the first wait still
    // pending, whose target is 7.
    Scene scene = frame_scene();
    scene.measure_mode = true;
    std::uint32_t song = 0x10000 | 5;  // already past measure 3
    scene.measure_source = [&] { return song; };
    Played run;
    while (scene.state != Scene::state_done && scene.frames < 5000) {
        scene.advance([&](const Event& e) {
            run.events.push_back(e);
            run.event_frames.push_back(scene.frames);
        });
        if (scene.state == Scene::state_measure) {
            EXPECT_EQ(scene.target_measure, 7);
            break;
        }
    }
    const std::size_t first = first_index(run.events, Kind::measure);
    EXPECT_EQ(run.event_frames[first + 1], run.event_frames[first]);  // no wait
    // Without a song the wait holds; a song at the target ends it on the next frame.
    song = 7;
    for (int i = 0; i < 10; ++i) scene.advance({});
    EXPECT_EQ(scene.state, Scene::state_measure);
    song = 0x10000 | 7;
    scene.advance({});
    EXPECT_EQ(scene.state, Scene::state_waiting);  // playing again, up to the next dissolve step
}

TEST(StaffRollScene, TimeDrivenMatchesFrameDriven) {
    // The frame-driven run is the reference. The clocked scene gets kRefresh ns per call and must
    // report the same events, end with the same pages, and reach tone 0.
    Scene frames = frame_scene();
    const Played by_frame = play_frames(frames);

    vsync::RasterClock clock;
    clock.install_irq();
    Scene timed(assets(), {}, 0, &clock);
    // Each scene refuses the other's entry point: advance on a clocked scene and advance_elapsed
    // without a clock both throw logic_error.
    vt::expect_throw_message<std::logic_error>([&] { timed.advance({}); },
                                               "timed Staff Roll requires elapsed admission");
    vt::expect_throw_message<std::logic_error>(
        [] { frame_scene().advance_elapsed(1, {}, {}, {}, {}); }, "elapsed Staff Roll requires clock");
    std::vector<Event> events;
    std::uint64_t spent = 0;
    int last_tone = -1;
    std::uint64_t calls = 0;
    std::uint64_t left = 0;
    while (timed.state != Scene::state_done && calls < 100000) {
        ++calls;
        // The callbacks take events, tone changes and the ns spent on the clock, and the return
        // value is the budget left. Spent time plus the final leftover accounts for every ns
        // handed in, and the spent time matches the clock's own now_ns.
        left = timed.advance_elapsed(
            kRefresh, [&](const Event& e) { events.push_back(e); }, [&](int tone) { last_tone = tone; },
            [&](unsigned long long ns) { spent += ns; }, {});
    }
    EXPECT_EQ(events, by_frame.events);
    EXPECT_EQ(timed.pages, frames.pages);
    EXPECT_EQ(timed.tone, 0);
    EXPECT_EQ(last_tone, 0);
    EXPECT_EQ(spent, clock.now_ns);
    EXPECT_EQ(spent + left, calls * kRefresh);
    EXPECT_GT(left, 0u);
    // Once done, the whole budget comes back: 99 in, 99 out.
    EXPECT_EQ(timed.advance_elapsed(99, {}, {}, {}, {}), 99u);
}

TEST(StaffRollScene, TimeDrivenMeasureWaits) {
    vsync::RasterClock clock;
    clock.install_irq();
    Scene scene(assets(), {}, 0, &clock);
    scene.measure_mode = true;
    std::uint32_t measure = 0;
    std::uint64_t asked = 0;
    scene.measure_source = [&] { return 0x10000 | measure; };
    // tick moves the song on by one measure and returns 1000 ns on each call, counting its calls
    // in asked.
    const staff::MeasureWait tick = [&] {
        ++asked;
        ++measure;
        return std::uint64_t{1000};
    };
    // Up to the first measure event the fade in runs on the clock; then the song is followed, its
    // measure read again after each 1000 ns the service asks for.
    const std::size_t first = first_index(scene.script.events, Kind::measure);
    while (scene.played <= first) scene.advance_elapsed(kRefresh, {}, {}, {}, tick);
    EXPECT_EQ(measure, 3u);
    EXPECT_EQ(asked, 3u);
    EXPECT_NE(scene.state, Scene::state_measure);

    // A source stuck at measure 0 and a service returning 0 ns can never end the wait, so
    // advance_elapsed throws within the 1000 calls instead of looping.
    Scene stuck(assets(), {}, 0, &clock);
    stuck.measure_mode = true;
    stuck.measure_source = [] { return 0x10000u; };
    vt::expect_throw_message<std::logic_error>(
        [&] {
            for (int i = 0; i < 1000; ++i) stuck.advance_elapsed(kRefresh, {}, {}, {}, [] { return std::uint64_t{0}; });
        },
        "Staff Roll measure service made no progress");
}

// A scene left waiting with neither of its waits armed cannot move the clock on: it stops with
// its message instead of spinning through the budget.
TEST(StaffRollScene, AWaitWithNothingArmedStops) {
    vsync::RasterClock clock;
    clock.install_irq();
    Scene scene(assets(), {}, 0, &clock);
    // With no animation, no frame wait, and a counted wait armed and then disarmed by hand, the
    // waiting scene has nothing to count down.
    scene.animation.reset();
    scene.state = Scene::state_waiting;
    scene.frame_wait = false;
    scene.counted_wait.arm(clock, 0);
    scene.counted_wait.armed = false;
    vt::expect_throw_message<std::logic_error>(
        [&] { scene.advance_elapsed(kRefresh, {}, {}, {}, [] { return std::uint64_t{1000}; }); },
        "elapsed Staff Roll wait made no progress");
}
