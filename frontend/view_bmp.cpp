/*
 * Builds a Frame's BMP file in memory and writes it out: bmp_file rejects oversized or mismatched
 * frames, gets a blank file from bmp::blank_file, then copies each pixel row into the place
 * bmp::row gives for it; write_bmp passes the finished bytes to write_check_file.
 */
#include "frontend/view_bmp.hpp"

#include "app/bmp.hpp"
#include "app/output_file.hpp"

#include <filesystem>

namespace vesk::portable {

Bytes bmp_file(const Frame& frame) {
    const std::uint32_t width = frame.width;
    const std::uint32_t height = frame.height;
    // Both refusals come before the buffer is made and the file opened.
    require_view(std::uint64_t{height} * bmp::stride(width) <= bmp::kMaxPixelBytes, "title screenshot is too large");
    require_view(frame.pixels.size() == std::uint64_t{width} * height, "frame pixels do not match its size");

    Bytes file = bmp::blank_file(width, height, "title screenshot is too large");
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = bmp::row(file, width, height, y);
        // The row start is formed in 64 bits, so y times width cannot wrap before it is added to
        // the pointer.
        const std::uint32_t* in = frame.pixels.data() + std::uint64_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t colour = in[x];
            // The low byte goes first: 0x00102030 is stored as 30, 20, 10, which is blue, green,
            // red; the top byte is dropped.
            out[3 * x] = static_cast<std::uint8_t>(colour);
            out[3 * x + 1] = static_cast<std::uint8_t>(colour >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(colour >> 16);
        }
    }
    return file;
}

void write_bmp(const std::filesystem::path& path, const Frame& frame) {
    write_check_file(path, bmp_file(frame), "cannot open title screenshot", "cannot write title screenshot");
}

}  // namespace vesk::portable
