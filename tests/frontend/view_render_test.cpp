/*
 * Tests the portable drawing primitives. These are the PC-98 tone rule that turns a 48-byte
 * palette and a tone into shown values, the decoding of a 4-bit PI picture into a frame of palette
 * indices and opaque ARGB pixels, and the building of a frame from a 24-bit RGB buffer with an
 * optional page of indices. Each test checks the normal results and also what is rejected or
 * thrown on bad input.
 */
#include "frontend/view_render.hpp"

#include "support/expect_throw.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vp = vesk::portable;
namespace vt = vesk::test;

// The palette is filled with high nibble 8. The cases trace the rule: tone 100 keeps 8, 50 halves
// it to 4, 0 gives black, 150 lands at 12 and 200 or more gives 15. Tone 65636 gives the same as
// 100 (65636 - 65536 = 100), and 0xFFFF gives the same as -1, as if the tone were cut to 16 bits.
TEST(Pc98Palette, TheToneRuleRunsFromBlackThroughThePaletteToWhite) {
    struct Case {
        int tone;
        std::uint8_t shown;
    };
    std::array<std::uint8_t, 48> palette{};
    palette.fill(0x80);
    for (const Case& c : {Case{100, 8}, Case{50, 4}, Case{0, 0}, Case{-1, 0}, Case{0xFFFF, 0}, Case{150, 12},
                          Case{200, 15}, Case{250, 15}, Case{65636, 8}, Case{101, 9}, Case{199, 15}}) {
        const auto shown = vp::pc98_palette::show(palette, c.tone);
        EXPECT_EQ(shown[0], c.shown) << c.tone;
        EXPECT_EQ(shown[47], c.shown) << c.tone;
    }
    // Only the high nibble counts.
    palette.fill(0x8F);
    // With 0x8F entries, tone 100 shows 0x80 and tone 200 shows 0xF0, so the low nibble never
    // reaches the result.
    EXPECT_EQ(vp::pc98_palette::shown_palette(palette, 100)[5], 0x80);
    EXPECT_EQ(vp::pc98_palette::shown_palette(palette, 200)[5], 0xF0);
}

// The bytes 0x16 and 0x01 decode as the indices 1, 6, 0 and 1. Each index then looks up its
// palette entry as an opaque ARGB pixel, so entry 1 (red 0xF0) becomes 0xFFFF0000.
TEST(BackgroundFrame, DecodesTwoPixelsAByteHighNibbleFirst) {
    vp::PiImage picture;
    picture.width = 4;
    picture.height = 1;
    picture.palette[3] = 0xF0;                     // entry 1 red
    picture.palette[6 * 3 + 2] = 0x40;             // entry 6 a little blue
    picture.pixels = {0x16, 0x01};
    const vp::Frame frame = vp::background_frame(picture);
    EXPECT_EQ(frame.indices, (vp::Bytes{1, 6, 0, 1}));
    EXPECT_EQ(frame.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF000045, 0xFF000000, 0xFFFF0000}));
    EXPECT_FALSE(frame.palette);
    EXPECT_FALSE(frame.colors);

    struct Bad {
        std::uint32_t width, height;
        std::size_t bytes;
    };
    // The rejected shapes are a zero width, a zero height, an odd width (3x2 with 3 bytes) and
    // byte counts other than width*height/2 (4x2 needs exactly 4 bytes, so 3 and 5 fail).
    for (const Bad& b : {Bad{0, 2, 0}, Bad{4, 0, 0}, Bad{3, 2, 3}, Bad{4, 2, 3}, Bad{4, 2, 5}}) {
        vp::PiImage bad;
        bad.width = b.width;
        bad.height = b.height;
        bad.pixels.resize(b.bytes);
        vt::expect_throw_message<std::runtime_error>([&] { vp::background_frame(bad); }, "invalid decoded PI image");
    }
}

TEST(RgbFrame, TakesThreeBytesAPixelAndCopiesThePage) {
    // 768000 bytes is 640*400 pixels at three bytes each, and the page of 256000 is one index per
    // pixel. Bytes 3..5 form pixel 1.
    vp::Bytes rgb(768000, 0);
    rgb[3] = 0x12;
    rgb[4] = 0x34;
    rgb[5] = 0x56;
    vp::Bytes page(256000, 3);
    const vp::Frame frame = vp::rgb_frame(rgb, &page);
    EXPECT_EQ(frame.pixels[0], 0xFF000000u);
    EXPECT_EQ(frame.pixels[1], 0xFF123456u);
    EXPECT_EQ(frame.indices, page);
    // Without a page the frame has no indices, and a page one byte short throws instead of being
    // padded.
    EXPECT_TRUE(vp::rgb_frame(rgb, nullptr).indices.empty());
    page.pop_back();
    EXPECT_THROW(vp::rgb_frame(rgb, &page), std::out_of_range);
}
