#pragma once
// Palette tone, shared by the renderers of OP, MAIN and MAINE: a 4-bit PC-98 colour level seen at
// a tone of 0 (black) through 100 (unchanged) to 200 (white), and the 8-bit value a 4-bit level
// is displayed as. The renderers return 640x400 frames of three bytes (red, green, blue).

#include <array>
#include <cstdint>
#include <span>

#include "app/main.hpp"

namespace vesk::portable::palette_tone {

// The level v (0..15) at the tone. Only the low 16 bits of the tone count, read as signed;
// below 0 counts as 0 and above 200 as 200. Up to 100: v * tone / 100; above:
// 15 - (15 - v) * (200 - tone) / 100; both divisions truncate.
std::uint8_t toned_component(std::uint8_t v, int tone);

// The 8-bit value a 4-bit level is displayed as: 16 v + 5 (v div 4), 0 to 255.
std::uint8_t expand_component(std::uint8_t c);

// Each index (0..15) of `pixels` as red, green and blue from 16 colours of 4-bit levels.
Bytes rgb_frame(std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 48>& levels);

// The same from a palette of 8-bit components (the level in the high nibble) seen at the tone.
Bytes toned_frame(std::span<const std::uint8_t> pixels, const std::array<std::uint8_t, 48>& palette, int tone);

}  // namespace vesk::portable::palette_tone
