// The program's icon: the drawing's shape and alpha, and the committed .ico that the Windows
// executables embed, read back with a reader of this test's own and compared with the drawing.

#include "host/icon.hpp"

#include "support/expect_throw.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace icon = vesk::portable::icon;
namespace vt = vesk::test;

namespace {

// Reads `width` bytes as a little-endian number, walking from the highest byte down and shifting
// the value left by 8 each step. For example, {0x34, 0x12} with width 2 gives 0x12 and then
// 0x1234. It throws before reading when the range runs past the end, so a truncated file fails the
// test instead of reading out of bounds.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
    if (at + static_cast<std::size_t>(width) > b.size()) throw std::runtime_error("past the end");
    std::uint32_t v = 0;
    for (int i = width; i-- > 0;) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// One decoded image. `size` is the side length, and both vectors hold size*size entries indexed
// y*size+x.
struct IcoImage {
    int size = 0;
    std::vector<std::uint32_t> argb;  // rows top-down
    std::vector<bool> masked;         // the 1-bit mask, rows top-down
};

// An .ico of 32-bit DIB images: the directory's entries, each image's header, colour rows and
// mask rows. Every image must lie inside the file, right after the one before it.
std::vector<IcoImage> read_ico(const std::vector<std::uint8_t>& file) {
    // The 6-byte header is a reserved zero, type 1 for an icon, then the number of 16-byte
    // directory entries.
    if (le(file, 0, 2) != 0 || le(file, 2, 2) != 1) throw std::runtime_error("not an icon file");
    const std::uint32_t count = le(file, 4, 2);
    std::vector<IcoImage> out;
    // `next` is where the next image's data must begin. The first image follows the header and the
    // directory, so 3 images give 6+48 = 54.
    std::size_t next = 6 + 16 * std::size_t{count};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        IcoImage image;
        // A width byte of 0 stands for 256, which one byte cannot hold.
        image.size = file.at(entry) == 0 ? 256 : file.at(entry);
        const auto n = static_cast<std::size_t>(image.size);
        EXPECT_EQ(file.at(entry + 1), file.at(entry)) << "square";
        EXPECT_EQ(le(file, entry + 2, 2), 0u) << "no palette";
        EXPECT_EQ(le(file, entry + 4, 2), 1u) << "planes";
        EXPECT_EQ(le(file, entry + 6, 2), 32u) << "bits per pixel";
        const std::uint32_t bytes = le(file, entry + 8, 4);
        const std::uint32_t offset = le(file, entry + 12, 4);
        EXPECT_EQ(offset, next) << "image " << i;
        // Mask rows are padded to a multiple of 4 bytes. For n=16, (16+31)/32*4 = 4 bytes; for
        // n=48, 79/32*4 = 8 bytes.
        const std::size_t mask_row = (n + 31) / 32 * 4;
        // The 40-byte header, then n*n 4-byte pixels, then n mask rows. For n=16 that is
        // 40+1024+64 = 1128.
        EXPECT_EQ(bytes, 40 + n * n * 4 + mask_row * n) << "image " << i;
        // The pixel loop reads the mask with unchecked indexing, so the whole image range must be
        // confirmed inside the file first.
        if (offset + std::size_t{bytes} > file.size()) throw std::runtime_error("image past the end");
        next = offset + bytes;

        EXPECT_EQ(le(file, offset, 4), 40u);
        EXPECT_EQ(le(file, offset + 4, 4), n);
        // The header's height counts the colour rows and the mask rows together, hence twice the
        // width.
        EXPECT_EQ(le(file, offset + 8, 4), 2 * n) << "colour and mask rows";
        EXPECT_EQ(le(file, offset + 12, 2), 1u);
        EXPECT_EQ(le(file, offset + 14, 2), 32u);
        EXPECT_EQ(le(file, offset + 16, 4), 0u) << "uncompressed";
        image.argb.resize(n * n);
        image.masked.resize(n * n);
        for (std::size_t y = 0; y < n; ++y) {
            // DIB rows are stored bottom-up. Mapping output row y to stored row n-1-y makes argb
            // and masked come out top-down.
            const std::size_t row = n - 1 - y;  // bottom-up
            for (std::size_t x = 0; x < n; ++x) {
                image.argb[y * n + x] = le(file, offset + 40 + (row * n + x) * 4, 4);
                // Pixel x's mask bit is in byte x/8 of its row, most significant bit first, as the
                // shift by 7 - x%8 on the next line takes it.
                const std::uint8_t bits = file[offset + 40 + n * n * 4 + row * mask_row + x / 8];
                image.masked[y * n + x] = ((bits >> (7 - x % 8)) & 1) != 0;
            }
        }
        out.push_back(std::move(image));
    }
    // After the loop `next` is the end of the last image, so this checks that the images are
    // contiguous and nothing trails them.
    EXPECT_EQ(next, file.size()) << "nothing after the last image";
    return out;
}

}  // namespace

TEST(Icon, TheCommittedIcoHoldsTheDrawingAtEverySizeWithItsMask) {
    const std::vector<IcoImage> images =
        read_ico(vt::read_bytes(std::string(VESK_SOURCE_DIR) + "/host/resources/vesk-rodu64.ico"));
    // A hard assert, so that ico_sizes[i] below stays in range.
    ASSERT_EQ(images.size(), std::size(icon::ico_sizes));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IcoImage& image = images[i];
        ASSERT_EQ(image.size, icon::ico_sizes[i]);
        EXPECT_EQ(image.argb, icon::pixels(image.size)) << image.size << " px";
        for (std::size_t p = 0; p < image.argb.size(); ++p) {
            // The top 8 bits are alpha. A set mask bit must match exactly the pixels whose alpha
            // is zero.
            ASSERT_EQ(image.masked[p], (image.argb[p] >> 24) == 0) << image.size << " px, pixel " << p;
        }
    }
}

TEST(Icon, ARoundedOpaqueSquareWithAShipInTheMiddleAtEverySize) {
    // The list includes 1 and 1024, the ends of the accepted range.
    for (const int size : {1, 16, 24, 32, 48, 64, 256, 1024}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint32_t> p = icon::pixels(size);
        ASSERT_EQ(p.size(), static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
        const auto at = [&](int x, int y) { return p[static_cast<std::size_t>(y * size + x)]; };
        for (const std::uint32_t argb : p) {
            // Any pixel with zero alpha must be all zero, colour included.
            if ((argb >> 24) == 0) {
                ASSERT_EQ(argb, 0u) << "transparent pixels carry no colour";
            }
        }
        // Below 16 pixels only the length and transparency checks apply; the shape samples need
        // room.
        if (size < 16) continue;
        // Rounded corners: the corner pixels are mostly see-through, the edges' middles the outline.
        for (const std::uint32_t corner : {at(0, 0), at(size - 1, 0), at(0, size - 1), at(size - 1, size - 1)}) {
            EXPECT_LT(corner >> 24, 0x40u);
        }
        // The middles of the top, left and right edges are the opaque outline colour (alpha 0xFF).
        EXPECT_EQ(at(size / 2, 0), 0xFF38D8FFu);
        EXPECT_EQ(at(0, size / 2), 0xFF38D8FFu);
        EXPECT_EQ(at(size - 1, size / 2), 0xFF38D8FFu);
        // The ship's light body below its cockpit, dark ground beside it, both opaque.
        const std::uint32_t body = at(size * 3 / 8, size * 9 / 16);
        const std::uint32_t ground = at(size / 8, size / 4);
        EXPECT_EQ(body >> 24, 0xFFu);
        EXPECT_EQ(ground >> 24, 0xFFu);
        // The low byte is blue in ARGB. The body must be above 0xB0 and the ground below 0x60.
        EXPECT_GT(body & 0xFF, 0xB0u);
        EXPECT_LT(ground & 0xFF, 0x60u);
    }
}

TEST(Icon, SizesOutsideOneToOneThousandTwentyFourAreRefused) {
    // 0 and -1 are below the range, and 1025 is one past 1024.
    for (const int size : {0, -1, 1025}) {
        vt::expect_throw_message<std::invalid_argument>([size] { icon::pixels(size); }, "icon size out of range");
    }
}
