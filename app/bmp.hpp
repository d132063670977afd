#pragma once
// The 24-bit Windows BMP layout that every picture writer of the program shares: the picture
// extraction (`bmp_file`, `write_output_file`) and the front end's screenshots (`write_bmp`).
// Both write their files through the one checked writer (app/output_file.hpp), each with its own
// failure messages.
//
// Layout: a 14-byte file header and the 40-byte information header, pixel data at offset 54, rows
// bottom-up (positive height), three bytes blue, green, red a pixel, each row padded with zero
// bytes to a multiple of 4. All fields little-endian.

#include "app/main.hpp"

#include <cstdint>
#include <string>

namespace vesk::portable::bmp {

inline constexpr std::uint64_t kHeaderBytes = 54;
// The largest pixel data whose file size (54 + data) still fits in the 32-bit size field.
inline constexpr std::uint64_t kMaxPixelBytes = 0xFFFFFFC9u;

// Bytes of one padded row: 3 x width rounded up to a multiple of 4, in 64 bits.
constexpr std::uint64_t stride(std::uint32_t width) { return (3 * std::uint64_t{width} + 3) & ~std::uint64_t{3}; }

// A zeroed file of width x height pixels with both headers filled in. Throws std::runtime_error
// `too_large` (before allocating) when the pixel data would pass kMaxPixelBytes.
Bytes blank_file(std::uint32_t width, std::uint32_t height, const char* too_large);

// The first byte of picture row y (0 = top) inside a file made by blank_file of that width and
// height: the top row is the last row of the file.
inline std::uint8_t* row(Bytes& file, std::uint32_t width, std::uint32_t height, std::uint32_t y) {
    return file.data() + kHeaderBytes + (std::uint64_t{height} - 1 - y) * stride(width);
}

}  // namespace vesk::portable::bmp
