/*
 * Tests the Music Room renderer by applying events to it directly and comparing its two 640×400
 * pages pixel by pixel. A shared pattern page gives each pixel a known value, so snapshots,
 * restores, polygon fills and pictures can be checked against it. The last test connects a Scene
 * to the renderer through its event sink, then checks the shown page after each refresh and the
 * rgb conversion at the scene's tone. The helpers build events with zeroed fields and encode
 * corner lists as the little-endian 16-bit x, y pairs that polygon payloads carry.
 */
#include "op/music_render.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc98/random_lcg.hpp"
#include "support/expect_throw.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable::op_music {
namespace {

using vesk::test::expect_throw_message;

// Built once on first call and shared by every test in this file, so no test may change the
// assets.
const Assets& assets() {
    static const Assets shared =
        vesk::test::synthetic_music_assets(vesk::test::synthetic_game(), vesk::test::synthetic_font());
    return shared;
}

// A page whose pixel (x, y) is (x + 3 y) mod 16.
const Bytes& pattern_page() {
    static const Bytes page = [] {
        Bytes p(plane_bytes);
        // i % 640 is x and i / 640 is y; for example i = 1283 is (3, 2), giving (3 + 6) % 16 = 9,
        // so every value lies in 0..15.
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i % 640 + 3 * (i / 640)) % 16);
        return p;
    }();
    return page;
}

Event event(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
            Bytes payload = {}) {
    return Event{kind, 0, a, b, c, d, std::move(payload)};
}

Bytes points(const std::vector<motion::Point>& list) {
    Bytes out;
    for (const motion::Point& p : list)
        for (const std::int16_t v : {p.x, p.y}) {
            // Low byte first; the cast to uint16_t before the shift keeps the high byte of a
            // negative value, so -2 becomes FE FF.
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    return out;
}

TEST(MusicRenderer, SnapshotsAndTheirRestores) {
    // The second page is passed empty, and the renderer starts it as a zeroed page of plane_bytes.
    Renderer r(assets(), {pattern_page(), Bytes()}, 0);
    EXPECT_EQ(r.canvas.pages[1], Bytes(plane_bytes, 0));
    // Both restores fail before their snapshots exist.
    expect_throw_message<std::logic_error>([&] { r.apply(event(Kind::background_rect, 320, 64, 320, 320)); },
                                           "Music background missing");
    expect_throw_message<std::logic_error>([&] { r.apply(event(Kind::blue_restore)); }, "Music blue plane missing");

    r.apply(event(Kind::blue_snap));
    r.apply(event(Kind::background_snap));
    EXPECT_EQ(r.background, pattern_page());
    // The blue snapshot keeps only bit 0 of each pixel; the first 1000 pixels are sampled.
    for (std::size_t i = 0; i < 1000; ++i) EXPECT_EQ(r.blue[i], pattern_page()[i] & 1);

    // Scribble over the page, then restore: bits 1 to 3 stay, bit 0 is the snapshot's.
    for (std::size_t i = 0; i < plane_bytes; i += 7) r.canvas.pages[0][i] ^= 0x0F;
    const Bytes scribbled = r.canvas.pages[0];
    r.apply(event(Kind::blue_restore));
    for (std::size_t i = 0; i < plane_bytes; ++i) {
        // Every seventh pixel had all four bits flipped, so after the restore bits 1 to 3 still
        // show the flip while bit 0 matches the pattern again.
        ASSERT_EQ(r.canvas.pages[0][i] & 0x0E, scribbled[i] & 0x0E) << i;
        ASSERT_EQ(r.canvas.pages[0][i] & 1, pattern_page()[i] & 1) << i;
    }
    // The rectangle comes back whole; clipped at the page; nothing for a width or height below 1.
    r.apply(event(Kind::background_rect, 600, 390, 100, 50));
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
            const bool inside = x >= 600 && y >= 390;
            // Outside the rectangle this compares a pixel with itself; inside, the 100×50 request
            // clipped at the page edge must give back the 40×10 pattern corner.
            ASSERT_EQ(r.canvas.pages[0][i], inside ? pattern_page()[i] : r.canvas.pages[0][i]);
            if (!inside && (i % 7) == 0) {
                // Scribbled pixels outside keep their flipped upper bits, which proves the
                // rectangle did not spread beyond its bounds.
                ASSERT_NE(r.canvas.pages[0][i], pattern_page()[i]) << i;
            }
        }
    const Bytes now = r.canvas.pages[0];
    // Zero width and negative height must both leave the page untouched.
    r.apply(event(Kind::background_rect, 0, 0, 0, 400));
    r.apply(event(Kind::background_rect, 0, 0, 640, -1));
    EXPECT_EQ(r.canvas.pages[0], now);

    // Another drawing page of the same size restores from the same snapshots.
    r.apply(event(Kind::access, 1));
    // Page 1 was all zeros, so a full-page rectangle must copy the whole snapshot onto it.
    r.apply(event(Kind::background_rect, 0, 0, 640, 400));
    EXPECT_EQ(r.canvas.pages[1], pattern_page());

    r.apply(event(Kind::background_free));
    r.apply(event(Kind::blue_free));
    EXPECT_TRUE(r.background.empty());
    EXPECT_TRUE(r.blue.empty());
    // Once freed, the blue snapshot is missing again and restoring throws.
    EXPECT_THROW(r.apply(event(Kind::blue_restore)), std::logic_error);
}

TEST(MusicRenderer, PolygonEvents) {
    // Drawing goes to page 1 only; page 0 must stay the pattern.
    Renderer r(assets(), {pattern_page(), pattern_page()}, 0);
    r.apply(event(Kind::access, 1));
    // Three corners plus a fourth point that repeats the first, which closes the list: 16 payload
    // bytes.
    const Bytes triangle = points({{10, 10}, {20, 10}, {10, 20}, {10, 10}});
    r.apply(event(Kind::polygon, 3, 0, 0, 0, triangle));
    EXPECT_EQ(r.canvas.pages[0], pattern_page());
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
            // The filled region includes its edges and has the hypotenuse x + y ≤ 30: (15, 15) is
            // inside, (16, 15) is not.
            const bool inside = y >= 10 && y <= 20 && x >= 10 && x <= 20 - (y - 10);
            // The fill ORs bit 0 in and leaves bits 1 to 3 as they were.
            ASSERT_EQ(r.canvas.pages[1][i], pattern_page()[i] | (inside ? 1 : 0)) << x << "," << y;
        }
    // Rejected cases: two corners; ten corners (44 bytes is eleven points); a payload one byte
    // short; 20 bytes where three corners need 16; a negative count.
    for (const auto& [corners, payload] :
         std::vector<std::pair<int, Bytes>>{{2, points({{0, 0}, {5, 5}, {0, 0}})},
                                            {10, Bytes(44, 0)},
                                            {3, Bytes(triangle.begin(), triangle.end() - 1)},
                                            {3, Bytes(20, 0)},
                                            {-1, Bytes()}}) {
        expect_throw_message<std::invalid_argument>([&, corners = corners, &payload = payload] { r.apply(event(Kind::polygon, corners, 0, 0, 0, payload)); },
                                                    "Music polygon event");
    }
    expect_throw_message<std::invalid_argument>(
        [&] {
            // The sizes fit, but the last point (1, 2) differs from the first (1, 1), so the list
            // is not closed.
            r.apply(event(Kind::polygon, 3, 0, 0, 0, points({{1, 1}, {9, 1}, {1, 9}, {1, 2}})));
        },
        "Music polygon closure");
    // Nine corners are the most an event may carry.
    std::vector<motion::Point> nine;
    // Nine points from motion::polar at steps of 28 and distance 50, moved around (300, 200) and
    // then closed by repeating the first.
    for (int k = 0; k < 9; ++k) nine.push_back(motion::polar(static_cast<std::uint8_t>(k * 28), 50));
    for (auto& p : nine) {
        p.x = static_cast<std::int16_t>(p.x + 300);
        p.y = static_cast<std::int16_t>(p.y + 200);
    }
    nine.push_back(nine.front());
    r.apply(event(Kind::polygon, 9, 0, 0, 0, points(nine)));
    // The centre of the nine-corner shape gets bit 0.
    EXPECT_EQ(r.canvas.pixel(1, 300, 200) & 1, 1);
}

TEST(MusicRenderer, PicturesTextAndPages) {
    Renderer r(assets(), {pattern_page(), pattern_page()}, 0);
    // The clear acts on the access page, which is page 0 at this point.
    r.apply(event(Kind::clear));
    EXPECT_EQ(r.canvas.pages[0], Bytes(plane_bytes, 0));
    const PiImage& music = assets().scene.pictures.at("MUSIC.PI");
    r.apply(event(Kind::access, 1));
    // A lowercase name finds the picture stored as MUSIC.PI.
    r.apply(event(Kind::load, 0, 0, 0, 0, {'m', 'u', 's', 'i', 'c', '.', 'p', 'i'}));
    r.apply(event(Kind::palette));
    r.apply(event(Kind::picture));
    r.apply(event(Kind::free));
    EXPECT_EQ(r.canvas.palette, music.palette);
    // Picture pixels are packed two per byte; x = 101 is odd, so its value is the low nibble.
    EXPECT_EQ(r.canvas.pixel(1, 101, 50), music.pixels[(50 * 640 + 101) / 2] & 0x0F);
    // After the copy both pages match and drawing goes to page 0.
    r.apply(event(Kind::copy, 0));
    EXPECT_EQ(r.canvas.pages[0], r.canvas.pages[1]);
    EXPECT_EQ(r.canvas.access_page, 0u);
    r.apply(event(Kind::show, 1));
    EXPECT_EQ(r.canvas.shown_page, 1u);
    const Bytes before = r.canvas.pages[0];
    // None of these kinds changes page 0, even with arguments and a payload.
    for (const Kind kind : {Kind::cdg_free, Kind::text_clear, Kind::tone, Kind::grcg, Kind::delay, Kind::poll,
                            Kind::sound, Kind::song, Kind::file, Kind::fade, Kind::vsync}) {
        r.apply(event(kind, 206, 15, 1, 1, {'o', 'p'}));
    }
    EXPECT_EQ(r.canvas.pages[0], before);
    // Text at (320, 64) in colour 7 with effect 2; the payload carries an embedded zero byte.
    r.apply(event(Kind::text, 320, 64, 7, 2, {'A', 'b', 0, 'c'}));
    EXPECT_NE(r.canvas.pages[0], before);
    expect_throw_message<std::invalid_argument>([&] { r.apply(event(Kind::text, 0, 0, 7, 8, {'A'})); },
                                                "unsupported graphics text effect");
    // An unknown picture name throws out_of_range from the lookup.
    EXPECT_THROW(r.apply(event(Kind::load, 0, 0, 0, 0, {'x', '.', 'p', 'i'})), std::out_of_range);
}

// The Music Room drawn through its scene: the polygons change only bit 0 of the shown page, the
// picture's other bits stay, and rgb shows the page at the scene's tone.
TEST(MusicRenderer, DrawsTheSceneWithPolygonsInBitZeroOnly) {
    // Seed 7 makes the polygon placement repeatable.
    State state;
    rng::Lcg32 lcg{7};
    Renderer r(assets(), {pattern_page(), pattern_page()}, 0);
    std::vector<Event> polygons;  // of the last animation frame
    Scene scene(
        state, assets(), [&lcg] { return lcg.next15(); },
        [&](const Event& e) {
            r.apply(e);
            // A grcg event with a nonzero argument opens a frame's polygon batch, so the list
            // keeps only the latest frame's 16 polygons.
            if (e.kind == Kind::grcg && e.a != 0) polygons.clear();
            if (e.kind == Kind::polygon) polygons.push_back(e);
        });
    const PiImage& music = assets().scene.pictures.at("MUSIC.PI");
    const auto picture_pixel = [&](int x, int y) {
        const std::uint8_t pair = music.pixels[(static_cast<std::size_t>(y) * 640 + x) / 2];
        // Even x is the high nibble and odd x the low nibble of the packed pair.
        return static_cast<std::uint8_t>((x & 1) ? (pair & 0x0F) : (pair >> 4));
    };
    for (int refresh = 0; refresh < 30; ++refresh) {
        // The key at refresh 10 moves the cursor and redraws title rows, which must not reach rows
        // 392 to 399.
        scene.advance(refresh == 10 ? key_down : 0);
        const Bytes& shown = r.canvas.pages[r.canvas.shown_page];
        // Below the last title and comment line only the picture and the polygons remain.
        for (int y = 392; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                ASSERT_EQ(shown[static_cast<std::size_t>(y) * 640 + x] & 0x0E, picture_pixel(x, y) & 0x0E) << refresh;
        // The last frame's polygons are on the shown page: bit 0 is set at each centre inside it.
        ASSERT_EQ(polygons.size(), 16u);
        std::size_t inside = 0;
        for (const Event& e : polygons) {
            int x = 0;
            int y = 0;
            // Averages the first e.a points only, leaving out the closing repeat of the first
            // corner.
            for (int k = 0; k < e.a; ++k) {
                x += static_cast<std::int16_t>(e.payload[4 * k] | e.payload[4 * k + 1] << 8);
                y += static_cast<std::int16_t>(e.payload[4 * k + 2] | e.payload[4 * k + 3] << 8);
            }
            x /= e.a;
            y /= e.a;
            // Polygons may drift off the page; only centres on the page are checked, and at least
            // one must be.
            if (x < 0 || x > 639 || y < 0 || y > 399) continue;
            ++inside;
            EXPECT_EQ(shown[static_cast<std::size_t>(y) * 640 + x] & 1, 1) << refresh << ": " << x << "," << y;
        }
        EXPECT_GT(inside, 0u);
    }
    EXPECT_EQ(scene.tone, 100);
    const Bytes rgb = r.rgb(scene.tone);
    // 640 × 400 pixels × 3 bytes = 768000.
    ASSERT_EQ(rgb.size(), 768000u);
    const std::uint8_t index = r.canvas.pixel(r.canvas.shown_page, 5, 5);
    // Each palette entry's high nibble is a 4-bit level; at tone 100, rgb widens it as 16 × level
    // + 5 × (level / 4), so level 15 gives 255 and level 8 gives 138.
    const std::uint8_t level = music.palette[3 * index] >> 4;
    EXPECT_EQ(rgb[(5 * 640 + 5) * 3], 16 * level + 5 * (level / 4));
    // At tone 0 every pixel is black.
    EXPECT_EQ(r.rgb(0), Bytes(768000, 0));
}

}  // namespace
}  // namespace vesk::portable::op_music
