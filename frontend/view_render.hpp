#pragma once
// The picture side of the front end that every screen shares: the PC-98 palette tone rule of the
// front end's own faded pictures, PI pictures and RGB pictures as frames.
//
// Tone: the low 16 bits of the argument read as a signed value, negative counting as 0. 0 is
// black, 100 the palette as stored, 200 and above white; a component c (the high nibble of its
// byte) shows as floor(c T / 100) up to 100 and as 15 - floor((15 - c)(200 - T) / 100) above.

#include "data/pi_image.hpp"
#include "frontend/view_frame.hpp"

#include <array>
#include <cstdint>

namespace vesk::portable {

namespace pc98_palette {

// The 48 shown 4-bit components (0..15) of the palette at the tone.
std::array<std::uint8_t, 48> show(const std::array<std::uint8_t, 48>& palette, int tone);
// The same in palette format: each value times 16.
std::array<std::uint8_t, 48> shown_palette(const std::array<std::uint8_t, 48>& palette, int tone);

}  // namespace pc98_palette

// The 16 XRGB colours of a palette (each level widened as palette_color does).
std::array<std::uint32_t, 16> palette_colors(const std::array<std::uint8_t, 48>& palette);

// The picture as a frame of its own size with pixels and indices, no palette and no colours.
// "invalid decoded PI image" unless the size is not zero, the width even and the pixel data
// exactly width x height / 2 bytes.
Frame background_frame(const PiImage& picture);

// A 640x400 picture of 768,000 bytes R, G, B from the top-left as a frame; `indices` is a copy of
// `page` (which must then hold 256,000 bytes) or empty. "RGB picture size" (std::out_of_range)
// for a picture or page of another size.
Frame rgb_frame(const Bytes& rgb, const Bytes* page);

}  // namespace vesk::portable
