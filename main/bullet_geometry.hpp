#pragma once
// Angle rules of bullet spreads and rings, the direction-dependent sprite cel and the pellet image.

#include <cstdint>

namespace vesk::portable::bullet {

// Member `index` of a spread of `size` bullets `step` apart: an odd group fans out 0, -s, +s, -2s,
// +2s, ...; an even group +s/2, -s/2, +3s/2, -3s/2, ... std::out_of_range "spread member outside
// group" for a size of 0 or an index not below it.
std::uint8_t spread_member_angle(std::uint16_t index, std::uint8_t size, std::uint8_t step);

// index x 256 / size. std::out_of_range "ring member outside group" as above.
std::uint8_t ring_member_angle(std::uint16_t index, std::uint8_t size);

// angle + rotation, plus the aim angle when aimed (modulo 256).
std::uint8_t apply_aim_and_rotation(std::uint8_t angle, bool aimed, std::uint8_t aim, std::uint8_t rotation);

// ((2 x angle + 6) mod 256) / 16: 0..15, added to the sprite of directional bullets.
std::uint8_t directional_sprite_cel(std::uint8_t angle);

// Colour index of the 8x8 pellet image (0 transparent); std::out_of_range "pellet pixel" outside.
std::uint8_t pellet_pixel(std::uint32_t x, std::uint32_t y);

}  // namespace vesk::portable::bullet
