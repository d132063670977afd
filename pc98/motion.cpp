/*
 * Wrapping 16-bit motion arithmetic: wrap folds sums into int16 range, update steps a position,
 * sine and cosine fold a 256-step circle onto sine_quarter, polar scales them by a speed, and
 * angle_to maps a direction back through atan_ratio.
 */
#include "pc98/motion.hpp"

#include <stdexcept>

namespace vesk::portable::motion {

std::int16_t wrap(int value) {
    // Keeps the low 16 bits read as signed: 40000 is 0x9C40, giving -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

int floor_shift8(int value) {
    // Arithmetic shift is floor division by 256 for negatives too (guaranteed since C++20).
    return value >> 8;
}

void Motion::update() {
    // Saved first, so previous keeps the position from before this step.
    previous = current;
    current.x = wrap(int{current.x} + int{velocity.x});
    current.y = wrap(int{current.y} + int{velocity.y});
}

int sine(std::uint8_t angle) {
    unsigned index = angle & 63u;
    if ((angle & 64u) != 0) {
        // The second quarter mirrors the first: angle 80 gives index 64 - 16 = 48.
        index = 64u - index;
    }
    const int value = sine_quarter[index];
    return (angle & 128u) != 0 ? -value : value;
}

int cosine(std::uint8_t angle) {
    return sine(static_cast<std::uint8_t>(angle + 64u));
}

Point polar(std::uint8_t angle, std::int16_t speed) {
    // |speed * trig| <= 32768 * 256, well inside 32 bits.
    const std::int32_t x = floor_shift8(std::int32_t{speed} * cosine(angle));
    const std::int32_t y = floor_shift8(std::int32_t{speed} * sine(angle));
    return Point{wrap(x), wrap(y)};
}

std::uint8_t angle_to(Point from, Point to) {
    const std::int16_t dx = wrap(int{to.x} - int{from.x});
    const std::int16_t dy = wrap(int{to.y} - int{from.y});
    // Magnitudes as 16-bit values: |-32768| stays 0x8000.
    const auto ax = static_cast<std::uint16_t>(dx < 0 ? -int{dx} : int{dx});
    const auto ay = static_cast<std::uint16_t>(dy < 0 ? -int{dy} : int{dy});
    if (ax == 0 && ay == 0) {
        return 0;
    }
    int h = 0;
    // Compared as signed, so a magnitude of 0x8000 ranks below any other, becomes the numerator
    // and throws below.
    const bool x_major = static_cast<std::int16_t>(ax) >= static_cast<std::int16_t>(ay);
    if (ax == ay) {
        h = 32;
    } else {
        // Smaller component over larger, scaled by 256: ax 200 and ay 100 give 25600 / 200 = 128.
        const std::uint32_t numerator = (x_major ? std::uint32_t{ay} : std::uint32_t{ax}) * 256u;
        const std::uint32_t divisor = x_major ? ax : ay;
        if (divisor == 0 || numerator / divisor > 0xFFFFu) {
            throw std::domain_error("iatan2 divide error");
        }
        const int t = atan_ratio[(numerator / divisor) & 0xFFu];
        h = x_major ? t : 64 - t;
    }
    if (dx < 0) {
        h = 128 - h;
    }
    const int result = dy >= 0 ? h : 256 - h;
    return static_cast<std::uint8_t>(result & 0xFF);
}

}  // namespace vesk::portable::motion
