/*
 * Angle arithmetic for bullet groups on a 256-step circle, plus a fixed 8x8 colour image. The
 * group functions check the index against the size and throw; the others wrap modulo 256 through
 * their uint8 result.
 */
#include "main/bullet_geometry.hpp"

#include <array>
#include <stdexcept>

namespace vesk::portable::bullet {

namespace {

constexpr std::array<std::array<std::uint8_t, 8>, 8> kPellet = {{
    {0, 0, 15, 15, 15, 15, 0, 0},
    {0, 15, 15, 15, 15, 15, 15, 0},
    {15, 15, 15, 15, 15, 15, 15, 15},
    {15, 15, 15, 15, 15, 15, 15, 9},
    {15, 15, 15, 15, 15, 15, 15, 9},
    {9, 15, 15, 15, 15, 15, 9, 9},
    {0, 9, 9, 9, 9, 9, 9, 0},
    {0, 0, 9, 9, 9, 9, 0, 0},
}};

}  // namespace

std::uint8_t spread_member_angle(std::uint16_t index, std::uint8_t size, std::uint8_t step) {
    if (size == 0 || index >= size) {
        throw std::out_of_range("spread member outside group");
    }
    unsigned value = 0;
    // With size 3 and step 16, indices 0, 1 and 2 give 0, 240 and 16. With size 2 and step 16,
    // indices 0 and 1 give 8 and 248.
    if ((size & 1u) != 0) {
        value = step * ((index + 1u) / 2u);
    } else {
        value = step / 2u + step * (index / 2u);
    }
    if ((index & 1u) != 0) {
        // If the masked value is 0, this gives 256, which the final mask turns back into 0.
        value = 256u - (value & 0xFFu);
    }
    return static_cast<std::uint8_t>(value & 0xFFu);
}

std::uint8_t ring_member_angle(std::uint16_t index, std::uint8_t size) {
    if (size == 0 || index >= size) {
        throw std::out_of_range("ring member outside group");
    }
    // With size 3, index 1 gives 256 / 3 = 85.
    return static_cast<std::uint8_t>(index * 256u / size);
}

std::uint8_t apply_aim_and_rotation(std::uint8_t angle, bool aimed, std::uint8_t aim, std::uint8_t rotation) {
    return static_cast<std::uint8_t>(angle + rotation + (aimed ? aim : 0));
}

std::uint8_t directional_sprite_cel(std::uint8_t angle) {
    // Angle 64 gives (128 + 6) / 16 = 8.
    return static_cast<std::uint8_t>(((2u * angle + 6u) & 0xFFu) / 16u);
}

std::uint8_t pellet_pixel(std::uint32_t x, std::uint32_t y) {
    if (x > 7 || y > 7) {
        throw std::out_of_range("pellet pixel");
    }
    return kPellet[y][x];
}

}  // namespace vesk::portable::bullet
