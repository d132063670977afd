#pragma once
// Fixed-point positions, velocities and 8-bit angles shared by every moving actor.
// All arithmetic is 16-bit with wrap-around, as the game's recorded demos depend on it bit for bit.

#include <array>
#include <cstdint>

namespace vesk::portable::motion {

struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// The value reduced modulo 65536 into -32768..32767.
std::int16_t wrap(int value);

// floor(value / 256), rounding toward minus infinity.
int floor_shift8(int value);

struct Motion {
    Point current;
    Point previous;
    Point velocity;

    // previous = current, then current += velocity with 16-bit wrap per component.
    void update();

    friend bool operator==(const Motion&, const Motion&) = default;
};

// round(256 * sin(k * pi / 128)) for k = 0..64: one quarter wave, both ends included.
inline constexpr std::array<std::uint16_t, 65> sine_quarter = {
    0, 6, 13, 19, 25, 31, 38, 44, 50, 56, 62, 68, 74,
    80, 86, 92, 98, 104, 109, 115, 121, 126, 132, 137, 142, 147,
    152, 157, 162, 167, 172, 177, 181, 185, 190, 194, 198, 202, 206,
    209, 213, 216, 220, 223, 226, 229, 231, 234, 237, 239, 241, 243,
    245, 247, 248, 250, 251, 252, 253, 254, 255, 255, 256, 256, 256,
};

// round(atan(q / 256) * 128 / pi) for q = 0..255: the angle whose tangent is q/256.
inline constexpr std::array<std::uint8_t, 256> atan_ratio = {
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5,
    5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 10, 10, 10,
    10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12,
    12, 12, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14,
    15, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 17, 17,
    17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 19, 19, 19,
    19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 20, 20, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 22, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 26, 26, 26, 26, 26, 26,
    26, 26, 26, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 28, 28, 28,
    28, 28, 28, 28, 28, 28, 28, 28, 29, 29, 29, 29, 29, 29, 29, 29,
    29, 29, 29, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 31, 31,
    31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 32, 32, 32, 32, 32, 32,
};

// Signed sine and cosine of an 8-bit angle, amplitude 256 (-256..256).
int sine(std::uint8_t angle);
int cosine(std::uint8_t angle);

// The vector of length speed in direction angle: each component floor(speed * trig / 256),
// truncated to 16 bits.
Point polar(std::uint8_t angle, std::int16_t speed);

// The 8-bit angle of the direction from `from` toward `to`; 0 when they coincide.
// Throws std::domain_error "iatan2 divide error" when a magnitude of 0x8000 overflows the ratio.
std::uint8_t angle_to(Point from, Point to);

}  // namespace vesk::portable::motion
