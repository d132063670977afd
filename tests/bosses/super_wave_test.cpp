#include "bosses/super_wave.hpp"

#include "support/expect_throw.hpp"
#include "support/sheet_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace wave = vp::wave;

namespace {

struct Pixel {
    int x, y, colour;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// A width x height sheet of two cels; in cel 1 row r holds colour 1 + r % 15 in column 0 only,
// plus colour 15 in column 12 when `wide` is set.
vp::Bytes marker_sheet(std::uint32_t width, std::uint32_t height, bool wide = false) {
    vt::BfntSpec wanted;
    wanted.width = width;
    wanted.height = height;
    std::vector<std::uint8_t> cel(std::size_t{width} * height, 0);
    for (std::uint32_t r = 0; r < height; ++r) {
        cel[r * width] = static_cast<std::uint8_t>(1 + r % 15);
        if (wide) cel[r * width + 12] = 15;
    }
    wanted.cels = {std::vector<std::uint8_t>(cel.size(), 0), cel};
    return vt::write_bfnt(wanted);
}

std::vector<Pixel> draw(const vp::sprite::Sheet& sheet, std::int16_t x, std::int16_t y, std::int16_t length,
                        std::uint16_t amplitude, std::uint16_t phase) {
    std::vector<Pixel> out;
    wave::raster(sheet, 1, x, y, length, amplitude, phase,
                 [&](int px, int py, std::uint8_t colour) { out.push_back({px, py, colour}); });
    return out;
}

}  // namespace

TEST(WaveSine, QuarterTableMirroredAndNegated) {
    EXPECT_EQ(wave::sine(0), 0);
    EXPECT_EQ(wave::sine(64), 127);
    EXPECT_EQ(wave::sine(128), 0);
    EXPECT_EQ(wave::sine(192), -127);
    EXPECT_EQ(wave::sine(9), 28);
    EXPECT_EQ(wave::sine(128 - 9), 28);
    EXPECT_EQ(wave::sine(128 + 9), -28);
    EXPECT_EQ(wave::sine(255), -3);
}

TEST(WaveRaster, RefusesUnsupportedPatternsIndicesAndLengths) {
    const vp::Bytes tall = marker_sheet(64, 97), narrow = marker_sheet(8, 16), largest = marker_sheet(64, 96);
    const vp::sprite::Sheet tall_sheet(tall), narrow_sheet(narrow), largest_sheet(largest);
    const wave::PixelCallback ignore = [](int, int, std::uint8_t) {};
    vt::expect_throw_message<std::invalid_argument>([&] { wave::raster(tall_sheet, 0, 0, 0, 1, 0, 0, ignore); },
                                                    "unsupported wave pattern dimensions");
    vt::expect_throw_message<std::invalid_argument>([&] { wave::raster(narrow_sheet, 0, 0, 0, 1, 0, 0, ignore); },
                                                    "unsupported wave pattern dimensions");
    vt::expect_throw_message<std::out_of_range>([&] { wave::raster(largest_sheet, 2, 0, 0, 1, 0, 0, ignore); },
                                                "wave pattern index");
    vt::expect_throw_message<std::domain_error>([&] { wave::raster(largest_sheet, 1, 0, 0, 0, 0, 0, ignore); },
                                                "wave length division by zero");
    EXPECT_THROW(wave::raster(largest_sheet, 1, 0, 0, 1, 0, 0, {}), std::bad_function_call);
    EXPECT_EQ(draw(largest_sheet, 0, 0, 1, 0, 0).size(), 96u);
}

TEST(WaveRaster, ShiftsEachRowByTheWave) {
    const vp::Bytes file = marker_sheet(16, 3);
    const vp::sprite::Sheet sheet(file);
    // Amplitude 0: the cel as it is.
    EXPECT_EQ(draw(sheet, 100, 50, 1, 0, 0), (std::vector<Pixel>{{100, 50, 1}, {100, 51, 2}, {100, 52, 3}}));
    // Phase 64, long wave: every row at the crest, 64 x 127 / 128 = 63.5 floored; the high byte of
    // the amplitude is ignored.
    EXPECT_EQ(draw(sheet, 100, 50, 200, 0x7F40, 64), (std::vector<Pixel>{{163, 50, 1}, {163, 51, 2}, {163, 52, 3}}));
    // Amplitude -64: floor(-63.5) = -64.
    EXPECT_EQ(draw(sheet, 100, 50, 200, 0xC0, 64), (std::vector<Pixel>{{36, 50, 1}, {36, 51, 2}, {36, 52, 3}}));
    // Length 2: row i at angle 64 + 128 i: the crest, then the trough.
    EXPECT_EQ(draw(sheet, 100, 50, 2, 64, 64), (std::vector<Pixel>{{163, 50, 1}, {36, 51, 2}, {163, 52, 3}}));
}

TEST(WaveRaster, LongOrNegativeLengthsAlternateTheSign) {
    const vp::Bytes file = marker_sheet(16, 4);
    const vp::sprite::Sheet sheet(file);
    struct Case {
        std::int16_t length;
        bool alternates;
    };
    const Case cases[] = {{255, false}, {256, true}, {1000, true}, {-1, true}, {-255, true}, {-32768, true}, {32767, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<Pixel> pixels = draw(sheet, 200, 50, c.length, 64, 64);
        ASSERT_EQ(pixels.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            // Every length here keeps the angle at 64 to 67 over the four rows (|-1| = 1 steps it by
            // 256): sine 127 throughout, so only the amplitude's sign moves the rows.
            const int shift = (c.alternates && i % 2 == 1) ? -64 : 63;
            EXPECT_EQ(pixels[i], (Pixel{200 + shift, 50 + i, 1 + i})) << i;
        }
    }
}

TEST(WaveRaster, RowsWrapOntoThePageAndNeverLeaveIt) {
    const vp::Bytes file = marker_sheet(16, 96, true);
    const vp::sprite::Sheet sheet(file);
    // A row leaving the right edge goes on at the left of the next row.
    EXPECT_EQ(draw(sheet, 630, 10, 1, 0, 0)[1], (Pixel{2, 11, 15}));
    // y = 820: the plane address wraps at 65,536 bytes (820 x 80 - 65,536 = 64 bytes: row 0, x 512),
    // so the rows land at the top of the page rather than at row 820.
    const std::vector<Pixel> wrapped = draw(sheet, 0, 820, 1, 0, 0);
    ASSERT_FALSE(wrapped.empty());
    EXPECT_EQ(wrapped.front(), (Pixel{512, 0, 1}));
    for (const Pixel& p : wrapped) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 640);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, 400);
    }
    // Rows above the page and past its 400 rows are dropped.
    EXPECT_EQ(draw(sheet, 0, -1, 1, 0, 0).front(), (Pixel{0, 0, 2}));
    EXPECT_EQ(draw(sheet, 0, 350, 1, 0, 0).size(), 2u * 50);
    for (std::int16_t y : {-32768, -200, 399, 400, 700, 32767}) {
        for (const Pixel& p : draw(sheet, 620, y, 7, 200, 3)) {
            ASSERT_TRUE(p.x >= 0 && p.x < 640 && p.y >= 0 && p.y < 400) << y << ": " << p.x << "," << p.y;
        }
    }
}
