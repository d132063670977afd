#pragma once
// The one-colour 16x16 mask drawing that the stage-6 boss and the bomb's stars share: placed as
// on the PC-98 graphics plane of 80 bytes a row, so that a mask running past the right edge
// continues at the left of the next row.

#include <array>
#include <cstdint>
#include <functional>

namespace vesk::portable::ilvane6 {

using MonoWriter = std::function<void(int column, int row, std::uint8_t colour)>;

// For every set bit of the mask (16 rows of 2 bytes, most significant bit leftmost) at (x, y) on
// the 640x400 page: the writer gets the pixel, unless its plane offset lies past the page.
void raster_mono(const std::array<std::uint8_t, 32>& mask, std::int16_t x, std::int16_t y, std::uint8_t colour,
                 const MonoWriter& writer);

}  // namespace vesk::portable::ilvane6
