#include "frontend/view_bmp.hpp"

#include "support/expect_throw.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// A frame whose pixel (x, y) is 0xFF000000 + R << 16 + G << 8 + B with R = x, G = y, B = x + y
// (each mod 256).
vp::Frame gradient(std::uint32_t width, std::uint32_t height) {
    vp::Frame frame = vp::blank_frame(width, height, false);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            frame.pixels[std::size_t{y} * width + x] = 0xFF000000u | (x & 255) << 16 | (y & 255) << 8 | ((x + y) & 255);
    return frame;
}

void le32(vp::Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The 54 header bytes of a width x height picture with the given stride.
vp::Bytes header(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
    vp::Bytes out = {'B', 'M'};
    le32(out, 54 + height * stride);
    le32(out, 0);
    le32(out, 54);
    le32(out, 40);
    le32(out, width);
    le32(out, height);
    out.insert(out.end(), {1, 0, 24, 0});
    le32(out, 0);
    le32(out, height * stride);
    for (int i = 0; i < 4; ++i) le32(out, 0);
    return out;
}

vp::Bytes written(const vp::Frame& frame) {
    vt::TempDir dir;
    const std::string path = (dir / "shot.bmp").string();
    vp::write_bmp(path, frame);
    return vt::read_bytes(path);
}

}  // namespace

TEST(WriteBmp, SmallFramesByteForByte) {
    vp::Frame one = vp::blank_frame(1, 1);
    one.pixels[0] = 0xFF123456u;
    vp::Bytes expected = header(1, 1, 4);
    expected.insert(expected.end(), {0x56, 0x34, 0x12, 0});
    EXPECT_EQ(written(one), expected);

    vp::Frame two = vp::blank_frame(2, 1);
    two.pixels = {0xFFA1B2C3u, 0xFF0A0B0Cu};
    expected = header(2, 1, 8);
    expected.insert(expected.end(), {0xC3, 0xB2, 0xA1, 0x0C, 0x0B, 0x0A, 0, 0});
    EXPECT_EQ(written(two), expected);

    // No pixels: the headers alone, image size 0.
    EXPECT_EQ(written(vp::blank_frame(0, 5)), header(0, 5, 0));
    EXPECT_EQ(written(vp::blank_frame(5, 0)), header(5, 0, 16));
    EXPECT_EQ(written(vp::blank_frame(5, 0)).size(), 54u);
}

TEST(WriteBmp, FullScreenRowsRunBottomUp) {
    const vp::Frame frame = gradient(640, 400);
    const vp::Bytes file = written(frame);
    ASSERT_EQ(file.size(), 768054u);
    EXPECT_EQ(vp::Bytes(file.begin(), file.begin() + 54), header(640, 400, 1920));
    for (std::uint32_t y = 0; y < 400; ++y) {
        const std::size_t row = 54 + std::size_t{399 - y} * 1920;
        for (std::uint32_t x = 0; x < 640; ++x) {
            const std::size_t at = row + 3 * x;
            ASSERT_EQ(file[at], (x + y) & 255) << x << "," << y;
            ASSERT_EQ(file[at + 1], y & 255) << x << "," << y;
            ASSERT_EQ(file[at + 2], x & 255) << x << "," << y;
        }
    }
    // The top-left pixel is the first of the last file row.
    EXPECT_EQ(file[54 + 399 * 1920 + 2], 0);
    EXPECT_EQ(file[54 + 2], 0);
    EXPECT_EQ(file[54 + 1], 399 & 255);
}

TEST(WriteBmp, ReplacesAnExistingFile) {
    vt::TempDir dir;
    const std::string path = (dir / "shot.bmp").string();
    vp::write_bmp(path, gradient(40, 30));
    vp::write_bmp(path, gradient(1, 1));
    EXPECT_EQ(vt::read_bytes(path).size(), 58u);
}

TEST(WriteBmp, RefusalsAndFailuresCreateNothingOrReportTheWrite) {
    vt::TempDir dir;
    const std::string path = (dir / "shot.bmp").string();

    // 3 x 1,431,655,747 rounds up to a stride of 4,294,967,244: past the 32-bit file size.
    vp::Frame huge;
    huge.width = 1'431'655'747;
    huge.height = 1;
    vt::expect_throw_message<std::runtime_error>([&] { vp::write_bmp(path, huge); }, "title screenshot is too large");
    huge.width = 1u << 30;
    huge.height = 2;
    vt::expect_throw_message<std::runtime_error>([&] { vp::write_bmp(path, huge); }, "title screenshot is too large");

    // A frame whose pixels do not cover its size would be read past its end.
    vp::Frame broken = gradient(4, 4);
    broken.pixels.pop_back();
    vt::expect_throw_message<std::runtime_error>([&] { vp::write_bmp(path, broken); },
                                                 "frame pixels do not match its size");
    broken = gradient(4, 4);
    broken.pixels.push_back(0);
    vt::expect_throw_message<std::runtime_error>([&] { vp::write_bmp(path, broken); },
                                                 "frame pixels do not match its size");
    EXPECT_FALSE(std::filesystem::exists(path));

    vt::expect_throw_message<std::runtime_error>([&] { vp::write_bmp((dir / "no" / "x.bmp").string(), gradient(2, 2)); },
                                                 "cannot open title screenshot");
    // A full device: a small file fails only when its buffered bytes are flushed, a large one at once.
    vt::expect_throw_message<std::runtime_error>([] { vp::write_bmp("/dev/full", gradient(1, 1)); },
                                                 "cannot write title screenshot");
    vt::expect_throw_message<std::runtime_error>([] { vp::write_bmp("/dev/full", gradient(640, 400)); },
                                                 "cannot write title screenshot");
}
