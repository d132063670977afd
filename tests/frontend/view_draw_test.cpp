/*
 * Checks the frame drawing helpers on a 640x400 page that starts filled with an index and a colour
 * that no drawing produces, so a scan finds every touched pixel. Each test draws, then compares
 * the page with a map of (x, y) to index built on its own from the source data and the clip
 * bounds, while marks also checks each pixel's colour against palette_color. The positions in
 * kPlaces, which include INT_MIN and INT_MAX, probe clipping and overflow. Index 16 probes the
 * palette check, which is expected to fail only when some pixel lands inside the frame.
 */
#include "frontend/view_draw.hpp"

#include "bosses/circles.hpp"
#include "bosses/super_wave.hpp"

#include "support/expect_throw.hpp"
#include "support/sheet_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Palette entry i has the levels (i, 15 - i, 7i mod 16): sixteen different colours.
vp::PiImage palette_image() {
    vp::PiImage image;
    for (unsigned i = 0; i < 16; ++i) {
        // The level sits in the high nibble, so the first level of entry i is i.
        image.palette[3 * i] = static_cast<std::uint8_t>(i << 4);
        image.palette[3 * i + 1] = static_cast<std::uint8_t>((15 - i) << 4 | 0x0F);  // low nibble ignored
        // (7i) & 15 is 7i mod 16; for example i = 3 gives 21 & 15 = 5.
        image.palette[3 * i + 2] = static_cast<std::uint8_t>(((7 * i) & 15) << 4);
    }
    return image;
}

// The untouched page: an index no drawing writes and a colour no palette entry has.
constexpr std::uint8_t kBackground = 0xEE;
// This must differ from every palette_color result so that marks can tell an untouched pixel from
// a drawn one.
constexpr std::uint32_t kBackgroundColour = 0xFF0000FEu;

// A 640x400 frame of background.
vp::Frame page(const vp::PiImage&, bool with_indices = true) {
    // With with_indices false the index page is empty, and the index fill below then writes
    // nothing.
    vp::Frame frame = vp::blank_frame(640, 400, with_indices);
    std::fill(frame.pixels.begin(), frame.pixels.end(), kBackgroundColour);
    std::fill(frame.indices.begin(), frame.indices.end(), kBackground);
    return frame;
}

using Marks = std::map<std::pair<int, int>, int>;  // (x, y) -> index

// Every drawn pixel, after checking that each carries the colour of its index (or the
// background colour where untouched).
Marks marks(const vp::Frame& frame, const vp::PiImage& image) {
    Marks out;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            // The offset is computed in size_t, so y * width cannot overflow 32 bits.
            const std::size_t at = std::size_t{y} * frame.width + x;
            const unsigned index = frame.indices[at];
            // An untouched pixel must still carry the background colour, and it is left out of the
            // result.
            if (index == kBackground) {
                EXPECT_EQ(frame.pixels[at], kBackgroundColour) << x << "," << y;
                continue;
            }
            EXPECT_EQ(frame.pixels[at], vp::palette_color(image, index)) << x << "," << y;
            // Keys are (x, y), so comparing two Marks compares both where pixels were drawn and
            // which index each got.
            out[{int(x), int(y)}] = int(index);
        }
    }
    return out;
}

// Cel c of a w x h sheet: pixel (col, row) has value (col + 2 row + c) mod 16, so some are 0.
vt::BfntSpec three_cels(std::uint32_t width, std::uint32_t height) {
    vt::BfntSpec wanted;
    wanted.width = width;
    wanted.height = height;
    for (unsigned c = 0; c < 3; ++c) {
        std::vector<std::uint8_t> cel(std::size_t{width} * height);
        for (std::uint32_t row = 0; row < height; ++row)
            for (std::uint32_t col = 0; col < width; ++col) cel[row * width + col] = (col + 2 * row + c) % 16;
        wanted.cels.push_back(cel);
    }
    return wanted;
}

// What a sprite at (x, y) must leave: every non-zero source pixel that lands inside 640x400.
Marks expected_sprite(const vp::sprite::Sheet& sheet, unsigned cel, long long x, long long y, int flash_index) {
    Marks out;
    for (std::uint32_t r = 0; r < sheet.height; ++r) {
        for (std::uint32_t c = 0; c < sheet.width; ++c) {
            const int v = sheet.pixel(cel, c, r);
            // Sums are taken in long long, so starts at INT_MIN or INT_MAX cannot wrap.
            const long long px = x + c, py = y + r;
            // Zero source pixels are transparent, and a non-zero flash_index turns every drawn
            // pixel into index 15.
            if (v != 0 && px >= 0 && py >= 0 && px < 640 && py < 400) out[{int(px), int(py)}] = flash_index ? 15 : v;
        }
    }
    return out;
}

// The positions of the clip table: inside, cut on each side, past each side, far away.
struct Place {
    int x, y;
};
// With a 16-wide sprite, 636 leaves 4 columns visible and -5 hides 5. The int extremes check that
// each draw clips without the position sum overflowing.
const Place kPlaces[] = {{100, 50}, {-5, 10}, {636, 10}, {10, -3}, {10, 397}, {700, 10}, {10, 450},
                         {-40, 10}, {INT_MIN, 10}, {10, INT_MIN}, {INT_MAX, 10}, {10, INT_MAX}, {-5, -3}, {636, 397}};

}  // namespace

TEST(ViewFrame, PaletteColoursWidenEachLevel) {
    vp::PiImage image;
    const int widened[16] = {0, 16, 32, 48, 69, 85, 101, 117, 138, 154, 170, 186, 207, 223, 239, 255};
    for (unsigned v = 0; v < 16; ++v) {
        // The low nibble 0x0A must not change the result: the expected red uses widened[v] just as
        // it would without it.
        image.palette[3 * v] = static_cast<std::uint8_t>(v << 4 | 0x0A);
        image.palette[3 * v + 1] = static_cast<std::uint8_t>((15 - v) << 4);
        image.palette[3 * v + 2] = static_cast<std::uint8_t>(v << 4);
    }
    for (unsigned v = 0; v < 16; ++v) {
        // The expected colour is alpha 0xFF followed by the widened first, second and third
        // levels, with the second level taken from 15 - v.
        const std::uint32_t expected = 0xFF000000u | widened[v] << 16 | widened[15 - v] << 8 | widened[v];
        EXPECT_EQ(vp::palette_color(image, v), expected) << v;
    }
    // Index 16 is one past the 16-entry palette and throws.
    vt::expect_throw_message<std::runtime_error>([&] { vp::palette_color(image, 16); },
                                                 "palette index outside image");
}

TEST(ViewFrame, FrameColoursReplaceThePaletteOfTheImage) {
    const vp::PiImage image = palette_image();
    vp::Frame frame = vp::blank_frame(8, 4);
    std::array<std::uint32_t, 16> colors{};
    // These colours differ from the palette's, so a pixel that matches them shows the frame table
    // was used in place of the image palette.
    for (unsigned i = 0; i < 16; ++i) colors[i] = 0xFF000100u * (i + 1);
    frame.colors = colors;
    // Fills columns 0 and 1 of row 0 with index 3, and pixels[1] is the second of them.
    vp::fill_rect(frame, image, 0, 0, 2, 1, 3);
    // With zero offsets the pixel lands at (5, 2), which is offset 2 * 8 + 5 = 21.
    vp::put_indexed_pixel(frame, image, 5, 2, 0, 0, 7);
    EXPECT_EQ(frame.pixels[1], colors[3]);
    EXPECT_EQ(frame.pixels[2 * 8 + 5], colors[7]);
    EXPECT_EQ(frame.indices[2 * 8 + 5], 7);
    // frame_colors gives back the frame's own table when one is set.
    EXPECT_EQ(vp::frame_colors(frame, image), colors);
}

TEST(ViewDraw, IndexedPixelTakesSignedOffsetsAndChecksOnlyInside) {
    const vp::PiImage image = palette_image();
    vp::Frame frame = page(image);
    // The unsigned -3 offset acts as a signed -3, so the pixel lands at (10 - 3, 20 + 5) = (7,
    // 25).
    vp::put_indexed_pixel(frame, image, 10, 20, static_cast<unsigned>(-3), 5, 4);
    // The bottom-right corner is the last pixel inside the frame.
    vp::put_indexed_pixel(frame, image, 639, 399, 0, 0, 5);
    // Off the frame: skipped without looking at the index.
    for (const Place p : kPlaces) {
        // Only the places outside the frame are used here, because index 16 would throw at any
        // place inside.
        if (p.x >= 0 && p.x < 640 && p.y >= 0 && p.y < 400) continue;
        vp::put_indexed_pixel(frame, image, p.x, p.y, 0, 0, 16);
    }
    // 630 + 10 = 640 is one column past the right edge.
    vp::put_indexed_pixel(frame, image, 630, 10, 10, 0, 16);
    // 0 + (-1) is one column left of the edge.
    vp::put_indexed_pixel(frame, image, 0, 10, static_cast<unsigned>(-1), 0, 16);
    // Only the two writes inside the frame leave marks.
    EXPECT_EQ(marks(frame, image), (Marks{{{7, 25}, 4}, {{639, 399}, 5}}));
    vt::expect_throw_message<std::runtime_error>([&] { vp::put_indexed_pixel(frame, image, 1, 1, 0, 0, 16); },
                                                 "palette index outside image");
}

TEST(ViewDraw, PointListsDrawAsSinglePixels) {
    const vp::PiImage image = palette_image();
    // {3, 4} appears twice and its second write hits the same pixel, so only two marks result: (3,
    // 4) and (639, 399).
    const std::vector<vp::motion::Point> points = {{3, 4}, {-1, 4}, {639, 399}, {640, 0}, {0, 400}, {3, 4}, {-32768, 32767}};
    vp::Frame frame = page(image);
    vp::put_points(frame, image, points, 6);
    EXPECT_EQ(marks(frame, image), (Marks{{{3, 4}, 6}, {{639, 399}, 6}}));
    // Index 16 fails only when a point lies inside.
    const std::vector<vp::motion::Point> outside(points.begin() + 3, points.begin() + 5);
    vp::put_points(frame, image, outside, 16);
    // An empty list draws nothing and so never checks the index.
    vp::put_points(frame, image, {}, 16);
    vt::expect_throw_message<std::runtime_error>([&] { vp::put_points(frame, image, points, 16); },
                                                 "palette index outside image");
}

TEST(ViewDraw, FillRectClipsInSixtyFourBits) {
    const vp::PiImage image = palette_image();
    struct Case {
        int x, y, w, h;
        int x0, y0, x1, y1;  // the covered box, exclusive ends; x0 == x1 for none
    };
    // A width or height of zero or below covers nothing. x + width is taken as a 64-bit sum:
    // INT_MIN + 10 + INT_MAX = 9 covers columns 0 to 8, -INT_MAX + INT_MAX = 0 covers none, and -1
    // + INT_MAX clamps to the whole 640x400.
    const Case cases[] = {
        {10, 20, 3, 2, 10, 20, 13, 22},
        {-5, -2, 8, 4, 0, 0, 3, 2},
        {636, 398, 10, 10, 636, 398, 640, 400},
        {700, 10, 5, 5, 0, 0, 0, 0},
        {10, 450, 5, 5, 0, 0, 0, 0},
        {10, 10, 0, 5, 0, 0, 0, 0},
        {10, 10, 5, -1, 0, 0, 0, 0},
        {INT_MIN, 10, INT_MAX, 5, 0, 0, 0, 0},
        {INT_MAX, 10, INT_MAX, 5, 0, 0, 0, 0},        // x + width wraps in 32 bits
        {-INT_MAX, 0, INT_MAX, 1, 0, 0, 0, 0},        // ends exactly at column 0
        {INT_MIN + 10, 0, INT_MAX, 400, 0, 0, 9, 400},  // ends at column 8 in 64 bits
        {-1, -1, INT_MAX, INT_MAX, 0, 0, 640, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        // A fresh page for each case keeps marks from earlier cases out.
        vp::Frame frame = page(image);
        vp::fill_rect(frame, image, c.x, c.y, c.w, c.h, 2);
        Marks expected;
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x) expected[{x, y}] = 2;
        EXPECT_EQ(marks(frame, image), expected);
        // Index 16 fails exactly when something would be drawn.
        const std::string error = vt::message_of<std::runtime_error>(
            [&] { vp::fill_rect(frame, image, c.x, c.y, c.w, c.h, 16); });
        // An empty message means nothing was thrown, so the index is checked only when at least
        // one pixel is inside.
        EXPECT_EQ(error, expected.empty() ? "" : "palette index outside image");
    }
}

TEST(ViewDraw, SpriteClipsEveryPlaceAndKeepsZeroTransparent) {
    const vp::PiImage image = palette_image();
    const vp::Bytes file = vt::write_bfnt(three_cels(16, 8));
    const vp::sprite::Sheet sheet(file);
    for (const Place p : kPlaces) {
        for (const bool flash : {false, true}) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " flash " << flash);
            vp::Frame frame = page(image);
            // Each place is drawn at scale 1 with and without flash and compared with
            // expected_sprite.
            vp::put_sprite(frame, image, sheet, 1, p.x, p.y, flash, 1);
            EXPECT_EQ(marks(frame, image), expected_sprite(sheet, 1, p.x, p.y, flash));
        }
    }
    // Spot checks of the table: at x = -5 column 5 lands on column 0, at 636 only 4 columns show.
    vp::Frame left = page(image);
    vp::put_sprite(left, image, sheet, 0, -5, 0, false, 1);
    EXPECT_EQ(left.indices[0], sheet.pixel(0, 5, 0));
    vp::Frame right = page(image);
    vp::put_sprite(right, image, sheet, 2, 636, 0, false, 1);
    // Columns 636 to 639 show source columns 0 to 3, so column 639 holds source column 3.
    EXPECT_EQ(right.indices[639], sheet.pixel(2, 3, 0));
    // Cel 0 row 0 column 0 is value 0: that pixel keeps the background.
    vp::Frame zero = page(image);
    // Flash is on: the zero pixel at column 0 keeps the background, while column 1 (value 1)
    // becomes index 15.
    vp::put_sprite(zero, image, sheet, 0, 0, 0, true, 1);
    EXPECT_EQ(zero.indices[0], kBackground);
    EXPECT_EQ(zero.indices[1], 15);
}

TEST(ViewDraw, DoubledSpriteClipsEachPixelOnItsOwn) {
    const vp::PiImage image = palette_image();
    const vp::Bytes file = vt::write_bfnt(three_cels(8, 2));
    const vp::sprite::Sheet sheet(file);
    for (const Place p : {Place{20, 30}, Place{-1, -1}, Place{633, 397}, Place{700, 10}, Place{INT_MIN, 5}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        vp::Frame frame = page(image);
        // Scale 2 draws each source pixel as a 2x2 block.
        vp::put_sprite(frame, image, sheet, 2, p.x, p.y, false, 2);
        Marks expected;
        for (std::uint32_t r = 0; r < 2; ++r) {
            for (std::uint32_t c = 0; c < 8; ++c) {
                const int v = sheet.pixel(2, c, r);
                // k runs through the four cells of a block: k & 1 is the x step and k >> 1 the y
                // step.
                for (int k = 0; k < 4; ++k) {
                    const long long px = p.x + 2LL * c + (k & 1), py = p.y + 2LL * r + (k >> 1);
                    // Each cell is clipped on its own, so a block can be cut in half at an edge.
                    // At (633, 397) the last column starts at 639 and only its left half shows.
                    if (v && px >= 0 && py >= 0 && px < 640 && py < 400) expected[{int(px), int(py)}] = v;
                }
            }
        }
        EXPECT_EQ(marks(frame, image), expected);
    }
}

TEST(ViewDraw, TwoImageSheetsFindTheSecondImageAndReadRowsBottomUp) {
    const vp::PiImage image = palette_image();
    // One pixel set in image 1 at column 5, row 0 (the top row, stored last in the file).
    auto single = [](std::uint8_t background, std::uint8_t value) {
        // Image 1 is 32x2 of background with one value at byte 5, which is column 5 of the top
        // row.
        std::vector<std::uint8_t> second(32 * 2, background);
        second[5] = value;
        // Image 0 is all background, so any drawn pixel must come from image 1.
        return std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(64, background), second};
    };
    struct Case {
        // Layout 0 is opaque, 1 is alpha/colour and 2 is mask, matching the draw call each case
        // makes.
        std::uint32_t layout;
        std::uint8_t background, value;
        std::function<void(vp::Frame&, const vp::CdgSheet&)> draw;
        Marks expected;
    };
    Marks opaque;
    // An opaque draw puts down the whole 32x2 image at (40, 60), with index 0 everywhere except
    // the set pixel.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 32; ++c) opaque[{40 + c, 60 + r}] = 0;
    opaque[{45, 60}] = 13;
    const Case cases[] = {
        {2, 0, 1, [&](vp::Frame& f, const vp::CdgSheet& s) { vp::put_monochrome(f, image, s, 1, 40, 60, 6); },
         {{{45, 60}, 6}}},
        {1, vt::kCdgTransparent, 10,
         [&](vp::Frame& f, const vp::CdgSheet& s) { vp::put_combined(f, image, s, 1, 40, 60); }, {{{45, 60}, 10}}},
        // Opaque images draw their index-0 pixels too.
        {0, 0, 13, [&](vp::Frame& f, const vp::CdgSheet& s) { vp::put_opaque(f, image, s, 1, 40, 60); }, opaque},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout);
        const vp::Bytes file = vt::write_cdg(32, 2, c.layout, single(c.background, c.value));
        const vp::CdgSheet sheet(file);
        // The set bit lies one image size after the first image, in the second (last) row of bytes.
        const std::uint64_t row_bytes = sheet.row_words * 4;
        // Skips 16 bytes, then one image_bytes for image 0, then one row of row_words * 4 bytes,
        // to reach the top row of image 1, which is stored last. Bit 0x04 must be set there,
        // showing that rows are stored bottom up.
        EXPECT_EQ(file[16 + sheet.image_bytes + row_bytes] & 0x04, 0x04);
        vp::Frame frame = page(image);
        c.draw(frame, sheet);
        EXPECT_EQ(marks(frame, image), c.expected);
    }
}

TEST(ViewDraw, CdgImagesClipEveryPlace) {
    const vp::PiImage image = palette_image();
    std::vector<std::vector<std::uint8_t>> pictures(2, std::vector<std::uint8_t>(64 * 3));
    // (i * 5 + i / 64) % 16 spreads the values and includes zeros. For example i = 0 gives 0 and i
    // = 64 gives (320 + 1) % 16 = 1.
    for (std::size_t i = 0; i < pictures[1].size(); ++i) pictures[1][i] = static_cast<std::uint8_t>((i * 5 + i / 64) % 16);
    auto with_alpha = pictures;
    // Every third pixel of image 1 is made transparent in the alpha copy.
    for (std::size_t i = 0; i < with_alpha[1].size(); i += 3) with_alpha[1][i] = vt::kCdgTransparent;
    const vp::Bytes opaque_file = vt::write_cdg(64, 3, 0, pictures);
    const vp::Bytes alpha_file = vt::write_cdg(64, 3, 1, with_alpha);
    const vp::Bytes mask_file = vt::write_cdg(64, 3, 2, pictures);
    const vp::CdgSheet opaque(opaque_file), alpha(alpha_file), mask(mask_file);
    for (const Place p : kPlaces) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        Marks want_opaque, want_alpha, want_mask;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 64; ++c) {
                // The sums are widened before adding, so the int extremes in kPlaces do not
                // overflow.
                const long long px = static_cast<long long>(p.x) + c, py = static_cast<long long>(p.y) + r;
                if (px < 0 || py < 0 || px >= 640 || py >= 400) continue;
                const std::pair<int, int> at{int(px), int(py)};
                const std::uint8_t v = pictures[1][r * 64 + c];
                // Opaque draws every pixel, including 0. Alpha skips the transparent ones. Mask
                // draws each non-zero pixel in the index given to put_monochrome, here 3.
                want_opaque[at] = v;
                if (with_alpha[1][r * 64 + c] != vt::kCdgTransparent) want_alpha[at] = v;
                if (v) want_mask[at] = 3;
            }
        }
        vp::Frame frame = page(image);
        vp::put_opaque(frame, image, opaque, 1, p.x, p.y);
        EXPECT_EQ(marks(frame, image), want_opaque);
        // Each kind of draw starts on a fresh page so its marks stay separate.
        frame = page(image);
        vp::put_combined(frame, image, alpha, 1, p.x, p.y);
        EXPECT_EQ(marks(frame, image), want_alpha);
        frame = page(image);
        vp::put_monochrome(frame, image, mask, 1, p.x, p.y, 3);
        EXPECT_EQ(marks(frame, image), want_mask);
        // A mask in index 16 fails only when one of its pixels lands inside.
        EXPECT_EQ(vt::message_of<std::runtime_error>([&] { vp::put_monochrome(frame, image, mask, 1, p.x, p.y, 16); }),
                  want_mask.empty() ? "" : "palette index outside image");
    }
}

TEST(ViewDraw, WithoutAnIndexPageOnlyColoursChange) {
    const vp::PiImage image = palette_image();
    const vp::Bytes bfnt = vt::write_bfnt(three_cels(16, 4));
    const vp::Bytes cdg = vt::write_cdg(32, 2, 0, {std::vector<std::uint8_t>(64, 6)});
    const vp::sprite::Sheet sheet(bfnt);
    const vp::CdgSheet opaque(cdg);
    // A frame without an index page: drawing may change only the colours.
    vp::Frame frame = vp::blank_frame(640, 400, false);
    vp::fill_rect(frame, image, 0, 0, 4, 4, 2);
    vp::put_indexed_pixel(frame, image, 5, 5, 0, 0, 3);
    vp::put_sprite(frame, image, sheet, 1, 10, 0, false, 1);
    vp::put_sprite(frame, image, sheet, 1, 40, 0, false, 2);
    vp::put_opaque(frame, image, opaque, 0, 100, 0);
    // The index page is still empty after all the draws.
    EXPECT_TRUE(frame.indices.empty());
    EXPECT_EQ(frame.pixels[0], vp::palette_color(image, 2));
    EXPECT_EQ(frame.pixels[5 * 640 + 5], vp::palette_color(image, 3));
    EXPECT_EQ(frame.pixels[11], vp::palette_color(image, 2));  // cel 1 column 1 row 0: value 2
    // pixels[100] is (100, 0), the top-left pixel of the opaque image, whose pixels are all 6.
    EXPECT_EQ(frame.pixels[100], vp::palette_color(image, 6));
}

TEST(ViewDraw, EveryFailureHasItsTypeAndMessage) {
    const vp::PiImage image = palette_image();
    const vp::Bytes bfnt = vt::write_bfnt(three_cels(16, 4));
    const vp::sprite::Sheet sheet(bfnt);
    const vp::Bytes opaque_file = vt::write_cdg(32, 2, 0, {std::vector<std::uint8_t>(64, 1)});
    const vp::Bytes alpha_file = vt::write_cdg(32, 2, 1, {std::vector<std::uint8_t>(64, 1)});
    const vp::Bytes mask_file = vt::write_cdg(32, 2, 2, {std::vector<std::uint8_t>(64, 1)});
    const vp::CdgSheet opaque(opaque_file), alpha(alpha_file), mask(mask_file);
    vp::Frame frame = page(image);

    using Run = std::function<void()>;
    const std::vector<std::pair<Run, std::string>> runtime_errors = {
        {[&] { vp::fill_rect(frame, image, 0, 0, 1, 1, 16); }, "palette index outside image"},
        {[&] { vp::put_indexed_pixel(frame, image, 0, 0, 0, 0, 255); }, "palette index outside image"},
        {[&] { vp::plain_writer(frame, image)(3, 3, 16); }, "palette index outside image"},
        // The cel is checked before clipping: even far off the frame.
        {[&] { vp::put_sprite(frame, image, sheet, 3, 700, 450, false, 1); }, "BFNT sprite image outside sheet"},
        {[&] { vp::put_monochrome(frame, image, opaque, 0, 0, 0, 1); }, "CD2 is not a mask sheet"},
        {[&] { vp::put_monochrome(frame, image, alpha, 0, 0, 0, 1); }, "CD2 is not a mask sheet"},
        {[&] { vp::put_combined(frame, image, mask, 0, 0, 0); }, "CD2 is not an alpha/color sheet"},
        {[&] { vp::put_combined(frame, image, opaque, 0, 0, 0); }, "CD2 is not an alpha/color sheet"},
        {[&] { vp::put_opaque(frame, image, alpha, 0, 0, 0); }, "CD2 is not an opaque color sheet"},
        {[&] { vp::put_opaque(frame, image, mask, 0, 0, 0); }, "CD2 is not an opaque color sheet"},
        {[] { vp::require_view(false, "any message"); }, "any message"},
    };
    for (const auto& [run, message] : runtime_errors) vt::expect_throw_message<std::runtime_error>(run, message);

    // At scale 2 the same bad cel fails with a different exception type and message than at scale
    // 1.
    vt::expect_throw_message<std::out_of_range>([&] { vp::put_sprite(frame, image, sheet, 3, 700, 450, false, 2); },
                                                "BFNT sprite pixel");
    // Each sheet holds only image 0, so asking for image 1 fails as invalid_argument, even far off
    // the frame.
    const std::vector<Run> outside_image = {
        [&] { vp::put_monochrome(frame, image, mask, 1, 700, 450, 1); },
        [&] { vp::put_combined(frame, image, alpha, 1, -100, 0); },
        [&] { vp::put_opaque(frame, image, opaque, 1, INT_MIN, 0); },
    };
    for (const Run& run : outside_image) vt::expect_throw_message<std::invalid_argument>(run, "CD2 pixel outside image");
    // A true condition does not throw.
    vp::require_view(true, "never");
}

TEST(ViewDraw, BrokenFramesAreRefusedBeforeAnyWrite) {
    const vp::PiImage image = palette_image();
    const vp::Bytes bfnt = vt::write_bfnt(three_cels(16, 4));
    const vp::sprite::Sheet sheet(bfnt);
    const vp::Bytes mask_file = vt::write_cdg(32, 2, 2, {std::vector<std::uint8_t>(64, 1)});
    const vp::CdgSheet mask(mask_file);

    vp::Frame short_pixels = vp::blank_frame(640, 400);
    // The pixel buffer is cut down to one row.
    short_pixels.pixels.resize(640);
    vp::Frame short_page = vp::blank_frame(640, 400);
    short_page.indices.resize(640);
    vp::Frame grown = vp::blank_frame(16, 16);
    grown.width = 640;  // the buffers of a 16x16 frame under a 640-wide size
    const std::vector<std::pair<vp::Frame*, std::string>> frames = {
        {&short_pixels, "frame pixels do not match its size"},
        {&short_page, "frame index page does not match its size"},
        {&grown, "frame pixels do not match its size"},
    };
    for (const auto& [frame_ptr, message] : frames) {
        vp::Frame* const frame = frame_ptr;
        // A copy taken before the calls: equality afterwards shows that each call refused before
        // writing anything.
        const vp::Frame before = *frame;
        // Each call would touch pixels past the end of the shortened buffers, and each must throw
        // that frame's size message.
        const std::vector<std::function<void()>> calls = {
            [&] { vp::put_indexed_pixel(*frame, image, 600, 300, 0, 0, 1); },
            [&] { vp::fill_rect(*frame, image, 0, 0, 640, 400, 1); },
            [&] { vp::put_sprite(*frame, image, sheet, 0, 600, 300, false, 1); },
            [&] { vp::put_sprite(*frame, image, sheet, 0, 600, 300, false, 2); },
            [&] { vp::put_monochrome(*frame, image, mask, 0, 600, 300, 1); },
            [&] { vp::plain_writer(*frame, image)(600, 300, 1); },
        };
        for (const auto& call : calls) vt::expect_throw_message<std::runtime_error>(call, message);
        EXPECT_EQ(*frame, before);
    }
}

TEST(ViewDraw, ReadersAndWritersOfTheBossRasters) {
    const vp::PiImage image = palette_image();
    vp::Frame frame = page(image);
    // Two known indices are set here and reset to background before marks runs.
    frame.indices[2 * 640 + 3] = 7;
    frame.indices[399 * 640 + 639] = 4;
    const vp::IndexReader plain = vp::plain_reader(frame);
    const vp::FixedIndexReader fixed = vp::fixed_reader(frame);
    EXPECT_EQ(plain(3, 2), 7);
    EXPECT_EQ(fixed(3, 2), 7);
    EXPECT_EQ(plain(639, 399), 4);
    EXPECT_EQ(fixed(639, 399), 4);
    // plain_reader returns 0 outside the frame, including at the int extremes.
    for (const Place p : {Place{-1, 0}, Place{0, -1}, Place{640, 0}, Place{0, 400}, Place{INT_MIN, INT_MAX}})
        EXPECT_EQ(plain(p.x, p.y), 0) << p.x << "," << p.y;
    EXPECT_EQ(fixed(640, 0), 0);
    EXPECT_EQ(fixed(0, 400), 0);
    // Coordinates far past the frame also read 0 through the fixed reader.
    EXPECT_EQ(fixed(0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    const vp::Frame no_page = vp::blank_frame(640, 400, false);
    // Without an index page both reads give 0.
    EXPECT_EQ(vp::read_index(no_page, 3, 2), 0);
    EXPECT_EQ(vp::read_index_fixed(no_page, 3, 2), 0);

    // Anchored: the position is floored to pixels, then moved by (24, 8).
    vp::anchored_writer(frame, image, {-17, 31})(1, 2, 5);                    // (-2 + 24 + 1, 1 + 8 + 2)
    // The offset wraps to a negative value, which moves the pixel left of column 0, so nothing is
    // drawn.
    vp::anchored_writer(frame, image, {160, 0})(static_cast<std::uint32_t>(-40), 0, 5);  // off the left edge
    // Wrapped: VRAM row y is display row (y + 400 - 100) rem 400; negative sums are skipped.
    const vp::PixelWriter wrapped = vp::wrapped_writer(frame, image, 100);
    wrapped(10, 150, 6);   // row 50
    wrapped(11, 50, 6);    // row 350
    wrapped(12, -350, 6);  // row -50: skipped
    wrapped(13, -300, 6);  // row 0
    vp::plain_writer(frame, image)(-1, 5, 16);  // off the frame: skipped unchecked
    // Reset so that marks reports only what the writers drew.
    frame.indices[2 * 640 + 3] = kBackground;
    frame.indices[399 * 640 + 639] = kBackground;
    EXPECT_EQ(marks(frame, image), (Marks{{{23, 11}, 5}, {{10, 50}, 6}, {{11, 350}, 6}, {{13, 0}, 6}}));
}

// The inline writers the picture hands to templated rasters draw exactly what the callback forms
// draw, with and without an index page and frame colours, and fail the same way.
TEST(ViewDraw, ValueWritersMatchTheirCallbackForms) {
    const vp::PiImage image = palette_image();
    vt::BfntSpec wanted;
    wanted.width = 32;
    wanted.height = 40;
    std::vector<std::uint8_t> cel(32 * 40);
    for (std::size_t i = 0; i < cel.size(); ++i) cel[i] = static_cast<std::uint8_t>((i * 7 + i / 32) % 16);
    wanted.cels = {cel};
    const vp::Bytes file = vt::write_bfnt(wanted);
    const vp::sprite::Sheet sheet(file);
    std::array<std::uint32_t, 16> colours{};
    for (unsigned i = 0; i < 16; ++i) colours[i] = 0xFF000000u + 0x10101u * i;
    for (const bool with_indices : {true, false}) {
        for (const bool with_colours : {false, true}) {
            // Both frames start alike, then expected receives the callback forms and actual the
            // inline writers.
            vp::Frame expected = page(image, with_indices), actual = page(image, with_indices);
            if (with_colours) expected.colors = actual.colors = colours;
            // Rows leaving the right edge, wrapping onto the next row and falling off the bottom.
            for (const auto& [x, y] : {std::pair{620, 380}, std::pair{-10, -5}, std::pair{300, 100}}) {
                // The same sheet, position and arguments are drawn once through a callback writer
                // into expected and once through PlainPixelWriter into actual.
                vp::wave::raster(sheet, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 300, 40, 9,
                                 vp::plain_writer(expected, image));
                vp::wave::raster_with(sheet, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 300, 40, 9,
                                      vp::PlainPixelWriter(actual, image));
            }
            for (const vp::motion::Point centre : {vp::motion::Point{100, 100}, vp::motion::Point{630, 390}}) {
                // Each circle is drawn twice, once with the playfield clip and once with the full
                // frame as the clip.
                for (const vp::circle::Clip clip : {vp::circle::kPlayfield, vp::circle::Clip{0, 0, 639, 399}}) {
                    vp::put_points(expected, image, vp::circle::raster(centre, 60, clip), 9);
                    vp::circle::walk(centre, 60, clip, vp::PointWriter(actual, image, 9));
                }
            }
            // Runs for all four combinations of index page and frame colours.
            EXPECT_TRUE(expected == actual) << with_indices << with_colours;
        }
    }
    vp::Frame frame = page(image);
    const vp::PlainPixelWriter write(frame, image);
    write(-1, 5, 16);  // off the frame: skipped unchecked
    vt::expect_throw_message<std::runtime_error>([&] { write(3, 3, 16); }, "palette index outside image");
    // The point writer checks the index only at the first point inside the frame.
    vp::PointWriter points(frame, image, 16);
    points({-1, 0});
    vt::expect_throw_message<std::runtime_error>([&] { points({0, 0}); }, "palette index outside image");
    vp::Frame broken = page(image);
    broken.pixels.pop_back();
    // Building the writer alone checks the frame size, before any pixel is written.
    vt::expect_throw_message<std::runtime_error>([&] { vp::PlainPixelWriter{broken, image}; },
                                                 "frame pixels do not match its size");
    vt::expect_throw_message<std::runtime_error>([&] { vp::PointWriter(broken, image, 1); },
                                                 "frame pixels do not match its size");
}

TEST(ViewDraw, GlyphsOfTheCapitals) {
    using Rows = std::array<std::uint8_t, 7>;
    EXPECT_EQ(vp::glyph('R'), (Rows{0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}));
    EXPECT_EQ(vp::glyph('Y'), (Rows{0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}));
    EXPECT_EQ(vp::glyph('M'), (Rows{0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}));
    std::string shaped;
    for (int c = 0; c < 256; ++c) {
        const Rows rows = vp::glyph(static_cast<char>(c));
        if (rows != Rows{}) shaped += static_cast<char>(c);
        // Glyphs are five pixels wide, so no bit above 0x1F may be set in any row.
        for (const std::uint8_t row : rows) EXPECT_EQ(row & ~0x1F, 0) << c;
    }
    // Only these capitals have shapes. Every other char value gives all-zero rows.
    EXPECT_EQ(shaped, "ABCDEFHILMNOPRSTUY");
}
