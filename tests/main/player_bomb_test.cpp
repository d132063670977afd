/*
 * Tests for the bomb effect's `Graphics` and `Effect`. `Graphics` is built from a 2048-byte tile
 * file, a picture file and a sprite sheet, then checked for its refusal messages, the star mask,
 * tile blocks and how `apply` lays a draw list onto a page. `Effect` is driven through `Rig`,
 * which supplies the life state, random ring and circle system that a `Context` refers to. The
 * tests read tone, circles, ring position and stars back from those members after each `render`,
 * `move_stars` or `render_stars` call.
 */
#include "main/player_bomb.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/sheet_writer.hpp"

namespace vesk::portable::bomb {
namespace {

using application::Playchar;

// A 384x274 picture whose colour is (x + 3y) mod 16, so that rows and planes are told apart.
Bytes picture_file(std::uint32_t width = 384, std::uint32_t height = 274, std::uint32_t layout = 0,
                   std::size_t images = 1) {
    // One byte per pixel, row-major; `picture_file(384, 274, 0, 2)` repeats this same image to
    // give a file with two images.
    std::vector<std::uint8_t> pixels(width * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) pixels[y * width + x] = static_cast<std::uint8_t>((x + 3 * y) % 16);
    return test::write_cdg(width, height, layout, std::vector<std::vector<std::uint8_t>>(images, pixels));
}

// 93 cels of 16x16; cel 92 is a diagonal line plus a dot at (15, 0).
Bytes star_sheet(std::size_t cels = 93, std::uint32_t size = 16) {
    // The sheet is written at the given cel size, so `star_sheet(93, 24)` still has a cel 92, but
    // it is 24x24.
    test::BfntSpec sheet;
    sheet.width = size;
    sheet.height = size;
    sheet.cels.assign(cels, std::vector<std::uint8_t>(size * size, 0));
    // With 92 or fewer cels there is no cel 92, which gives the "star sprite is absent" case.
    if (cels > 92) {
        // Diagonal pixels (i, i) get colour 5; index 15 is (15, 0) in row 0. Both colours are
        // nonzero, and the star mask sets a bit for each of them.
        for (std::uint32_t i = 0; i < size; ++i) sheet.cels[92][i * size + i] = 5;
        sheet.cels[92][15] = 1;
    }
    return test::write_bfnt(sheet);
}

// Tile bytes with 128 bytes per pattern and 4 bytes (32 bits) per pattern row. That gives 2048 /
// 128 = 16 patterns, and index 16 is refused below. Bit 0x80 of byte 0 is column 0, and bit 0x01
// of byte 2 is column 2*8 + 7 = 23.
Bytes tile_file() {
    Bytes bb(2048, 0);
    bb[3 * 128 + 0 * 4 + 0] = 0x80;   // pattern 3: row 0, column 0
    bb[3 * 128 + 22 * 4 + 2] = 0x01;  // pattern 3: row 22, column 23
    return bb;
}

Graphics graphics() { return Graphics(tile_file(), picture_file(), star_sheet()); }

// Passes only if `f` throws `std::invalid_argument` with exactly `message`. Any other exception
// type is not caught here and escapes to the test.
void expect_invalid(const std::function<void()>& f, const char* message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

// The `Bytes(5)` case reports the picture error, so the picture file is checked before the tile
// file's 2048-byte extent. Width 352, height 273, layout 2 and a second image each fail the
// geometry check.
TEST(BombGraphics, RefusesWrongFilesWithTheirMessages) {
    expect_invalid([] { Graphics(Bytes(2047), picture_file(), star_sheet()); }, "Bomb BB extent differs");
    expect_invalid([] { Graphics(Bytes(2048), Bytes(10), star_sheet()); }, "short CD2 file");
    expect_invalid([] { Graphics(Bytes(5), Bytes(10), star_sheet()); }, "short CD2 file");  // the picture first
    expect_invalid([] { Graphics(Bytes(2048), picture_file(352), star_sheet()); }, "Bomb CDG geometry differs");
    expect_invalid([] { Graphics(Bytes(2048), picture_file(384, 273), star_sheet()); }, "Bomb CDG geometry differs");
    expect_invalid([] { Graphics(Bytes(2048), picture_file(384, 274, 2), star_sheet()); },
                   "Bomb CDG geometry differs");
    expect_invalid([] { Graphics(Bytes(2048), picture_file(384, 274, 0, 2), star_sheet()); },
                   "Bomb CDG geometry differs");
    expect_invalid([] { Graphics(Bytes(2048), picture_file(), star_sheet(92)); }, "Bomb star sprite is absent");
    expect_invalid([] { Graphics(Bytes(2048), picture_file(), star_sheet(93, 24)); }, "Bomb star sprite is absent");
    Bytes wrong_size = picture_file();
    wrong_size.push_back(0);
    // The header still describes one 384x274 image, so a single extra trailing byte is enough to
    // be refused.
    expect_invalid([&] { Graphics(Bytes(2048), wrong_size, star_sheet()); }, "CD2 file size disagrees with header");
}

TEST(BombGraphics, StarMaskFromCelNinetyTwo) {
    const Graphics g = graphics();
    std::array<std::uint8_t, 32> expected{};
    // Two bytes per mask row, most significant bit first. Pixel (i, i) is byte 2*i + i/8, bit 0x80
    // >> (i % 8); for i = 9 that is byte 19, bit 0x40.
    for (int i = 0; i < 16; ++i) expected[2 * i + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    expected[1] |= 0x01;
    EXPECT_EQ(g.star_mask(), expected);
}

TEST(BombTiles, PatternBlocksShiftedByTheLineAndWrapped) {
    const Graphics g = graphics();
    Bytes page(kPageBytes, 0);
    // Each set pattern bit (r, c) becomes a 16x16 block at page row line + 16 + 16r and column 32
    // + 16c. The page stride is 640.
    g.tiles(3, 0, 0x1A, page);  // colour taken & 15
    EXPECT_EQ(page[16 * 640 + 32], 0x0A);
    EXPECT_EQ(page[31 * 640 + 47], 0x0A);
    EXPECT_EQ(page[32 * 640 + 32], 0);
    EXPECT_EQ(page[16 * 640 + 48], 0);
    EXPECT_EQ(page[(16 + 16 * 22) * 640 + 32 + 16 * 23], 0x0A);  // row 368, column 400
    // Two set bits times 256 pixels each: nothing else on the page is touched.
    std::size_t set = 0;
    for (const auto p : page) set += p != 0;
    EXPECT_EQ(set, 2u * 256u);

    Bytes wrapped(kPageBytes, 0);
    g.tiles(3, 390, 7, wrapped);  // row 22 lands at (390 + 368) mod 400 = 358; row 0 at 6
    EXPECT_EQ(wrapped[6 * 640 + 32], 7);
    EXPECT_EQ(wrapped[5 * 640 + 32], 0);
    EXPECT_EQ(wrapped[358 * 640 + 400], 7);
    Bytes bottom(kPageBytes, 0);
    // Row 22 starts at 30 + 16 + 352 = 398. The block's 16 rows are 398, 399 and then 0..13, so
    // wrapping is done per row modulo 400.
    g.tiles(3, 30, 7, bottom);  // row 22 at 398, its block wraps to rows 0..13
    EXPECT_EQ(bottom[399 * 640 + 400], 7);
    EXPECT_EQ(bottom[0 * 640 + 400], 7);
    EXPECT_EQ(bottom[13 * 640 + 415], 7);
    EXPECT_EQ(bottom[14 * 640 + 400], 0);

    // The same message covers a page one byte short, a pattern index of 16 and a line of 400.
    Bytes small(kPageBytes - 1, 0);
    expect_invalid([&] { g.tiles(3, 0, 1, small); }, "invalid Bomb tile destination");
    expect_invalid([&] { g.tiles(16, 0, 1, page); }, "invalid Bomb tile destination");
    expect_invalid([&] { g.tiles(0, 400, 1, page); }, "invalid Bomb tile destination");
}

// Kind 0 fills the field rows 16..383 and columns 32..415 with its colour & 15 (0x13 gives 3).
// Kind 1 then puts the 384x274 picture at (32, 56), leaving band rows 16..55 and 330..383 visible.
TEST(BombApply, BandsPictureAndStars) {
    const Graphics g = graphics();
    Bytes page(kPageBytes, 0xEE);
    g.apply({{0, 0, 0, 0x13}, {1, 32, 56, 0}, {2, 5, 5, 9}, {3, 0, 0, 9}}, page);
    EXPECT_EQ(page[16 * 640 + 32], 3);
    EXPECT_EQ(page[55 * 640 + 415], 3);
    EXPECT_EQ(page[330 * 640 + 32], 3);
    EXPECT_EQ(page[383 * 640 + 415], 3);
    EXPECT_EQ(page[15 * 640 + 32], 0xEE);
    EXPECT_EQ(page[384 * 640 + 32], 0xEE);
    EXPECT_EQ(page[100 * 640 + 31], 0xEE);
    EXPECT_EQ(page[100 * 640 + 416], 0xEE);
    // The picture overwrites the band rows it covers, top row first on the page.
    for (const auto& [x, y] : {std::pair{0u, 0u}, {383u, 0u}, {5u, 273u}, {200u, 100u}})
        EXPECT_EQ(page[(56 + y) * 640 + 32 + x], (x + 3 * y) % 16) << x << "," << y;
    // Kinds 2 and 3 draw nothing: outside the playfield nothing changed.
    EXPECT_EQ(page[5 * 640 + 5], 0xEE);
}

// Stars are kind 4: the 16x16 mask is drawn at (x, y) in colour & 15. Each mask row's pixels are
// placed at `y*640 + x + column` with no clipping at the row's right end.
TEST(BombApply, StarsAreLaidOnTheEightyByteRowPlane) {
    const Graphics g = graphics();
    Bytes page(kPageBytes, 0);
    g.apply({{4, 407, 100, 0x1E}}, page);  // inside the row: no wrap
    EXPECT_EQ(page[100 * 640 + 407], 0x0E);
    EXPECT_EQ(page[115 * 640 + 422], 0x0E);
    EXPECT_EQ(page[100 * 640 + 422], 0x0E);  // the dot at (15, 0)

    Bytes edge(kPageBytes, 0);
    // Mask pixel (8, 8) lands at 108*640 + 640, which is row 109, column 0. Likewise (9, 9) gives
    // row 110, column 1.
    g.apply({{4, 632, 100, 8}}, edge);  // columns 8..15 run on into the next row
    EXPECT_EQ(edge[100 * 640 + 632], 8);
    EXPECT_EQ(edge[109 * 640 + 0], 8);  // (8, 8) of the mask: row 108 runs into row 109, column 0
    EXPECT_EQ(edge[110 * 640 + 1], 8);
    EXPECT_EQ(edge[101 * 640 + 7], 8);  // (15, 0): next row, column 7

    Bytes top(kPageBytes, 0);
    // The first star covers rows -8..7 and draws mask rows 8..15: 8 diagonal pixels. The second
    // covers rows 392..407 and draws mask rows 0..7: 7 diagonal pixels plus the dot, 9 in all.
    g.apply({{4, 100, -8, 8}, {4, 100, 392, 8}}, top);
    EXPECT_EQ(top[0 * 640 + 108], 8);    // mask row 8 of the first star
    EXPECT_EQ(top[399 * 640 + 107], 8);  // mask row 7 of the second
    std::size_t set = 0;
    for (const auto p : top) set += p != 0;
    EXPECT_EQ(set, 8u + 1u + 8u);  // rows beyond the page are dropped
}

TEST(BombApply, RefusesBadRequestsAndPages) {
    const Graphics g = graphics();
    Bytes page(kPageBytes, 0);
    // A picture draw is accepted only at (32, 56) with colour 0; one step off in y or colour is
    // refused. Pages larger than `kPageBytes` are refused as well as smaller ones.
    expect_invalid([&] { g.apply({{1, 32, 57, 0}}, page); }, "invalid Bomb picture request");
    expect_invalid([&] { g.apply({{1, 32, 56, 1}}, page); }, "invalid Bomb picture request");
    Bytes big(kPageBytes + 1, 0);
    expect_invalid([&] { g.apply({}, big); }, "incomplete Bomb pixel destination");
}

// Holds the state that `Context` refers to, so results can be read back from `life`, `ring`,
// `circles` and `effect` after each call.
struct Rig {
    player::LifeState life;
    randring::SharedRandomRing ring;
    circle::System circles;
    Effect effect;

    // Passes the frame and frame mod 4. The ring tests below draw rings only when frame % 4 is 0.
    Context context(std::uint16_t frame) { return Context{life, ring, circles, frame, static_cast<std::uint8_t>(frame % 4)}; }
};

std::size_t count_kind(const Effect& e, std::int32_t kind) {
    std::size_t n = 0;
    for (const auto& d : e.draws) n += d.kind == kind;
    return n;
}

// Flash frames 48..80 give a tone of 340 - 3a: 196 at 48 and 100 at 80. `palette_changed` is set
// to 1 on every one of these frames.
TEST(BombEffect, FlashToneFallsFromOneNinetySixToOneHundred) {
    for (const auto ch : {Playchar::tarin, Playchar::kessla}) {
        Rig rig;
        for (unsigned a = 48; a <= 80; ++a) {
            rig.life.bomb_frame = static_cast<std::uint8_t>(a);
            rig.life.palette_changed = 0;
            auto ctx = rig.context(static_cast<std::uint16_t>(a));
            rig.effect.render(ch, ctx);
            EXPECT_EQ(rig.life.tone, 340 - 3 * a);
            EXPECT_EQ(rig.life.palette_changed, 1);
        }
        EXPECT_EQ(rig.life.tone, 100);
        const std::uint8_t colour = ch == Playchar::tarin ? 9 : 15;
        EXPECT_EQ(rig.life.tone_colour, colour);
        EXPECT_EQ(rig.circles.colour, colour);
        // The band colour is 15 for the first character and 1 for the second. It is followed by
        // the picture draw and one kind-4 draw for each of 48 stars: 50 draws in all.
        EXPECT_EQ(rig.effect.draws[0], (Draw{0, 0, 0, ch == Playchar::tarin ? 15u : 1u}));
        EXPECT_EQ(rig.effect.draws[1], (Draw{1, 32, 56, 0}));
        EXPECT_EQ(rig.effect.draws.size(), 2u + 48u);
        EXPECT_EQ(count_kind(rig.effect, 2), 0u);

        rig.life.bomb_frame = 81;
        rig.life.tone = 123;
        auto after = rig.context(84);
        rig.effect.render(ch, after);
        EXPECT_EQ(rig.life.tone, 123);  // past the flash the tone is left alone
    }
}

// Frame is a + 1000 and 1000 is divisible by 4, so rings fall on a = 84, 88, ..., 160: (160 - 84)
// / 4 + 1 = 20 frames.
TEST(BombEffect, RingsOnlyOnEveryFourthFrameBetweenEightyOneAndOneSixty) {
    Rig rig;
    rig.life.bomb_frame = 48;
    auto seed = rig.context(0);
    rig.effect.render(Playchar::tarin, seed);
    int ring_frames = 0;
    for (unsigned a = 49; a <= 175; ++a) {
        rig.life.bomb_frame = static_cast<std::uint8_t>(a);
        auto ctx = rig.context(static_cast<std::uint16_t>(a + 1000));
        rig.effect.render(Playchar::tarin, ctx);
        const bool expected = a > 80 && a <= 160 && (a + 1000) % 4 == 0;
        EXPECT_EQ(count_kind(rig.effect, 2), expected ? 2u : 0u) << a;
        EXPECT_EQ(count_kind(rig.effect, 3), expected ? 1u : 0u) << a;
        ring_frames += expected;
        // Resets every circle's state to 0 after each frame, so later frames start with all
        // circles free.
        for (auto& c : rig.circles.circles) c.state = 0;
    }
    EXPECT_EQ(ring_frames, 20);
}

TEST(BombEffect, FirstCharacterRingsCircleTheCentre) {
    Rig rig;
    rig.life.bomb_frame = 100;
    // Both rings sit at (3072, 2944 + 2048), 2048 below the centre (3072, 2944). At frame 0 they
    // sit at ±2048 in x instead.
    auto ctx = rig.context(256 + 16);  // g = 16: angles 64 and -64 - 128 = 64
    rig.effect.render(Playchar::tarin, ctx);
    std::vector<Draw> rings;
    for (const auto& d : rig.effect.draws)
        if (d.kind == 2 || d.kind == 3) rings.push_back(d);
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0], (Draw{2, 3072, 2944 + 2048, 0}));
    EXPECT_EQ(rings[1], (Draw{2, 3072, 2944 + 2048, 0}));
    EXPECT_EQ(rings[2], (Draw{3, 0, 0, 9}));
    // Circle centres are world coordinates / 16 plus (32, 16): 3072/16 + 32 = 224 and 4992/16 + 16
    // = 328. The two kind-2 draws use circles 0 and 1 and leave circle 2 free.
    EXPECT_EQ(rig.circles.circles[0], (circle::Circle{1, 0, {3072 / 16 + 32, 4992 / 16 + 16}, 4, 8}));
    EXPECT_EQ(rig.circles.circles[1].state, 1);
    EXPECT_EQ(rig.circles.circles[2].state, 0);

    Rig zero;
    zero.life.bomb_frame = 100;
    auto at_zero = zero.context(0);
    zero.effect.render(Playchar::tarin, at_zero);
    EXPECT_EQ(zero.effect.draws[2], (Draw{2, 3072 + 2048, 2944, 0}));
    EXPECT_EQ(zero.effect.draws[3], (Draw{2, 3072 - 2048, 2944, 0}));
}

TEST(BombEffect, SecondCharacterRingsRiseFromTheBottom) {
    struct Case {
        std::uint8_t a;
        std::int16_t x, y;
    };
    // A ring of zeros: every draw is 0.
    const Case cases[] = {{100, -64 * 16, 8368 - 4800}, {140, (1120 - 964) * 16, 8368 - 6720}};
    for (const auto& c : cases) {
        Rig rig;
        rig.life.bomb_frame = c.a;
        auto ctx = rig.context(4);
        rig.effect.render(Playchar::kessla, ctx);
        ASSERT_GE(rig.effect.draws.size(), 4u);
        EXPECT_EQ(rig.effect.draws[2], (Draw{2, c.x, c.y, 0}));
        EXPECT_EQ(rig.effect.draws[3], (Draw{3, 0, 0, 9}));
        EXPECT_EQ(rig.circles.circles[0].state, 1);
        EXPECT_EQ(rig.ring.samples, 1u);
    }
}

TEST(BombStars, FirstCharacterRedrawsTheCentreBand) {
    // next16 reads overlapping byte pairs: 0x0800 (2048, redrawn), 0xFF08 (y), 0x07FF (2047).
    Rig rig;
    // 65288 % 5888 = 520, and 520 - 3 = 517 after one move at speed 3. The page position is then
    // (2047/16 + 24, 517/16 + 8) = (151, 40).
    rig.ring.bytes[0] = 0x00;
    rig.ring.bytes[1] = 0x08;
    rig.ring.bytes[2] = 0xFF;
    rig.ring.bytes[3] = 0x07;
    rig.life.bomb_frame = 48;
    auto ctx = rig.context(0);
    rig.effect.render_stars(Playchar::tarin, ctx);
    EXPECT_EQ(rig.effect.stars[0], (Star{2047, static_cast<std::int16_t>(65288 % 5888 - 3), 192, 3}));
    EXPECT_EQ(rig.effect.draws[0], (Draw{4, 2047 / 16 + 24, (65288 % 5888 - 3) / 16 + 8, 14}));
    EXPECT_EQ(rig.effect.draws.size(), 48u);
    // Star 1 drew x = 7 and y = 0 and flew off the top at once: it re-enters at the bottom.
    EXPECT_EQ(rig.effect.stars[1], (Star{7, 6144, 192, 230}));
    EXPECT_EQ(rig.ring.position, 3u + 47u * 2u);  // star 0 drew three times, the others twice

    // 4096 is redrawn as well; 4097 is kept with speed 3.
    Rig upper;
    // Pairs read 0x1000 = 4096, which is redrawn, then 0x1001 = 4097. So only x in 2048..4096 is
    // excluded.
    upper.ring.bytes[0] = 0x00;
    upper.ring.bytes[1] = 0x10;
    upper.ring.bytes[2] = 0x01;
    upper.ring.bytes[3] = 0x10;
    upper.life.bomb_frame = 48;
    auto upper_ctx = upper.context(0);
    upper.effect.move_stars(Playchar::tarin, upper_ctx);
    EXPECT_EQ(upper.effect.stars[0].x, 4097);
    EXPECT_EQ(upper.effect.stars[0].speed, 3);
}

TEST(BombStars, FirstCharacterSpeedsGrowTowardTheEdges) {
    struct Case {
        std::uint16_t x;
        std::uint8_t speed;
    };
    // Speed is 3 next to the excluded band and 231 at x = 0 and x = 6143. x = 7 gives 230, as star
    // 1 above shows.
    const Case cases[] = {{0, 231}, {2047, 3}, {4097, 3}, {6143, 231}, {1000, 120}};
    for (const auto& c : cases) {
        Rig rig;
        rig.ring.bytes[0] = static_cast<std::uint8_t>(c.x & 0xFF);
        rig.ring.bytes[1] = static_cast<std::uint8_t>(c.x >> 8);
        rig.life.bomb_frame = 48;
        auto ctx = rig.context(0);
        rig.effect.move_stars(Playchar::tarin, ctx);
        EXPECT_EQ(rig.effect.stars[0].x, c.x);
        EXPECT_EQ(rig.effect.stars[0].speed, c.speed) << c.x;
    }
}

TEST(BombStars, FirstCharacterStarsReenterAtTheBottom) {
    Rig rig;
    rig.life.bomb_frame = 60;
    // Re-entry is tested on y + 127 and x + 127 as unsigned values. Right-edge cases: 6398 stays
    // and 6427 leaves. A star that leaves keeps its x and restarts at y = 6144.
    rig.effect.stars[0] = {100, -100, 192, 40};  // moves to -140: y + 127 wraps high
    rig.effect.stars[1] = {6300, 3000, 192, 1}; // x + 127 = 6427: off the right
    rig.effect.stars[2] = {6271, 3000, 192, 1}; // x + 127 = 6398: stays
    rig.effect.stars[3] = {50, -120, 192, 7};   // -127 + 127 = 0: stays
    auto ctx = rig.context(0);
    rig.effect.render_stars(Playchar::tarin, ctx);
    EXPECT_EQ(rig.effect.stars[0], (Star{100, 6144, 192, 40}));
    EXPECT_EQ(rig.effect.stars[1].y, 6144);
    EXPECT_EQ(rig.effect.stars[2].y, 2999);
    EXPECT_EQ(rig.effect.stars[3].y, -127);
    EXPECT_EQ(rig.ring.samples, 0u);  // no seeding away from frame 48
    EXPECT_EQ(rig.effect.draws[0], (Draw{4, 100 / 16 + 24, 6144 / 16 + 8, 14}));
}

TEST(BombStars, SecondCharacterSeedsAndReentersByParity) {
    Rig rig;
    // With all ring bytes 0x11, every draw is 4369.
    rig.ring.bytes.fill(0x11);  // every draw 0x1111 = 4369
    rig.life.bomb_frame = 48;
    auto ctx = rig.context(0);
    rig.effect.move_stars(Playchar::kessla, ctx);
    EXPECT_EQ(rig.effect.stars[0].angle, 224);
    // 4369 & 127 = 17, and 17 - 96 wraps to 177 as a `uint8_t`. Seeding takes three samples per
    // star, so 48 stars take 144.
    EXPECT_EQ(rig.effect.stars[0].speed, static_cast<std::uint8_t>((4369 & 127) - 96));
    EXPECT_EQ(rig.ring.samples, 48u * 3u);

    Rig edge;
    edge.ring.bytes.fill(0x11);
    edge.life.bomb_frame = 70;
    edge.effect.stars[0] = {6300, 3000, 224, 255};
    edge.effect.stars[1] = {6300, 3000, 224, 255};
    edge.effect.stars[2] = {-200, 3000, 224, 0};  // x + 127 wraps high: re-enters
    auto edge_ctx = edge.context(0);
    edge.effect.render_stars(Playchar::kessla, edge_ctx);
    // Even-indexed stars re-enter along the bottom (x = draw % 6144, y = 6016). Odd-indexed stars
    // re-enter at the left (x = -128, y = draw % 5888).
    EXPECT_EQ(edge.effect.stars[0], (Star{static_cast<std::int16_t>(4369 % 6144), 6016, 224, 255}));
    EXPECT_EQ(edge.effect.stars[1], (Star{-128, static_cast<std::int16_t>(4369 % 5888), 224, 255}));
    EXPECT_EQ(edge.effect.stars[2].x, static_cast<std::int16_t>(4369 % 6144));
    // Page x is -128/16 + 24 = 16, and page y is 4369/16 + 8 = 281.
    EXPECT_EQ(edge.effect.draws[1], (Draw{4, -128 / 16 + 24, 4369 % 5888 / 16 + 8, 8}));
    // Page x of a star left of the field rounds toward minus infinity.
    Rig left;
    left.life.bomb_frame = 70;
    left.effect.stars[0] = {-17, 100, 224, 0};
    auto left_ctx = left.context(0);
    left.effect.render_stars(Playchar::kessla, left_ctx);
    // -17 + 127 = 110: no re-entry; -17 / 16 toward minus infinity is -2.
    EXPECT_EQ(left.effect.draws[0].x, 22);
}

// An unknown character is refused by all three entry points before `draws` is touched, so the one
// pre-set draw remains.
TEST(BombEffect, RefusesAnUnknownCharacter) {
    Rig rig;
    rig.effect.draws.push_back({0, 0, 0, 5});
    auto ctx = rig.context(0);
    expect_invalid([&] { rig.effect.render(static_cast<Playchar>(2), ctx); }, "invalid Bomb character");
    expect_invalid([&] { rig.effect.move_stars(static_cast<Playchar>(2), ctx); }, "invalid Bomb character");
    expect_invalid([&] { rig.effect.render_stars(static_cast<Playchar>(2), ctx); }, "invalid Bomb character");
    EXPECT_EQ(rig.effect.draws.size(), 1u);
}

}  // namespace
}  // namespace vesk::portable::bomb
