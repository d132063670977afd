#pragma once
// A sprite cel drawn with each pixel row shifted sideways by a sine wave, as the second Extra boss
// waves its halves. The cel is placed as on the PC-98 graphics plane of 80 bytes a row: a row that
// leaves the right edge continues at the left of the next row, and pixels whose plane byte lies
// past the 400 rows are dropped, so every pixel handed on lies on the 640x400 page.

#include <cstdint>
#include <functional>

#include "data/sprite_sheet.hpp"

namespace vesk::portable::wave {

// The wave's sine of an 8-bit angle (256 steps a period): -127..127; 64 gives 127, 192 gives -127.
int sine(std::uint8_t angle);

// Receives each drawn pixel: page column 0..639, page row 0..399 and the cel's colour index 1..15.
using PixelCallback = std::function<void(int x, int y, std::uint8_t colour)>;

// Draws cel `cel` of `sheet` with its top-left at (x, y) (frame pixels). Row i of the cel is shifted
// by floor(a x sine(phase + i x 256 / |length|) / 128) pixels, where a is the amplitude's low byte
// as a signed value; when the length's high byte is non-zero (a length of 256 or more, or a
// negative one) a changes sign after every row. Pixels of value 0 are skipped.
// Failures: std::invalid_argument "unsupported wave pattern dimensions" unless the cel height is
// 1..96 and its width a non-zero multiple of 16; std::out_of_range "wave pattern index" for a cel
// not below the count; std::domain_error "wave length division by zero" for length 0;
// std::bad_function_call for an empty callback.
void raster(const sprite::Sheet& sheet, unsigned cel, std::int16_t x, std::int16_t y, std::int16_t length,
            std::uint16_t amplitude, std::uint16_t phase, const PixelCallback& pixel);

// The argument checks of `raster`, in its order, bar the empty callback.
void check_raster(const sprite::Sheet& sheet, unsigned cel, std::int16_t length);

// `raster` with any callable `pixel(int x, int y, std::uint8_t colour)`, called inline: the same
// pixels in the same order and the same failures (an empty callable is the caller's to rule out).
template <class Pixel>
void raster_with(const sprite::Sheet& sheet, unsigned cel, std::int16_t x, std::int16_t y, std::int16_t length,
                 std::uint16_t amplitude, std::uint16_t phase, Pixel&& pixel) {
    check_raster(sheet, cel, length);

    // |length| as an unsigned word: -32768 gives 32768.
    const auto raw = static_cast<std::uint16_t>(length);
    const unsigned span = length < 0 ? static_cast<std::uint16_t>(-raw) : raw;
    const bool alternate = (raw >> 8) != 0;
    auto a = static_cast<std::int8_t>(amplitude & 0xFF);

    for (std::uint32_t i = 0; i < sheet.height; ++i) {
        const auto angle = static_cast<std::uint8_t>(phase + (i * 256) / span);
        const int h = a * sine(angle);
        const int shift = h >> 7;  // floor(h / 128)
        const auto m = static_cast<std::int16_t>(x + shift);
        const std::uint8_t* row = sheet.packed_row(cel, i);
        // The row's first plane byte (16-bit) and its bit position: floor(m / 8) and m mod 8.
        const int first_byte = (y + static_cast<int>(i)) * 80 + (m >> 3);
        const int bit = m & 7;
        for (std::uint32_t j = 0; j < sheet.width; ++j) {
            const std::uint8_t packed = row[j / 2];
            const std::uint8_t colour = (j & 1) ? (packed & 15) : (packed >> 4);
            if (colour == 0) continue;
            // The pixel's place comes from the wrapped 16-bit byte address, so that a row beyond
            // the 65,536-byte plane lands on the page (or is dropped), never below it.
            const unsigned address = static_cast<unsigned>(first_byte + (bit + static_cast<int>(j)) / 8) & 0xFFFFu;
            if (address > 31999) continue;
            const unsigned p = 8 * address + ((bit + j) & 7u);
            pixel(static_cast<int>(p % 640), static_cast<int>(p / 640), colour);
        }
        if (alternate) a = static_cast<std::int8_t>(-a);
    }
}

}  // namespace vesk::portable::wave
