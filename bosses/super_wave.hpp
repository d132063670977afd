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

}  // namespace vesk::portable::wave
