/*
 * Makes the blank 24-bit BMP that picture writers fill through bmp::row. The pixel size is checked
 * before anything is allocated, then the header fields are written little-endian, byte by byte,
 * into zeroed bytes.
 */
#include "app/bmp.hpp"

namespace vesk::portable::bmp {

namespace {

void put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Bytes blank_file(std::uint32_t width, std::uint32_t height, const char* too_large) {
    const std::uint64_t pixel_bytes = std::uint64_t{height} * stride(width);
    require(pixel_bytes <= kMaxPixelBytes, too_large);

    Bytes file(kHeaderBytes + pixel_bytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<std::uint32_t>(kHeaderBytes + pixel_bytes));
    put32(file, 10, static_cast<std::uint32_t>(kHeaderBytes));
    put32(file, 14, 40);
    put32(file, 18, width);
    put32(file, 22, height);
    // One plane and 24 bits a pixel. Compression and the remaining header fields stay zero.
    file[26] = 1;
    file[28] = 24;
    put32(file, 34, static_cast<std::uint32_t>(pixel_bytes));
    return file;
}

}  // namespace vesk::portable::bmp
