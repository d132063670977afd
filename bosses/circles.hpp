#pragma once
// Up to sixteen thin circles that grow out of a point or close in on it over 17 frames, started
// by bosses and by the bomb, all drawn in one colour.

#include <array>
#include <cstdint>

#include "pc98/motion.hpp"

namespace vesk::portable::circle {

struct Circle {
    std::uint8_t state = 0;  // 0 free, 1 running, 2 erase frame
    std::uint8_t age = 0;    // frames since the start
    motion::Point centre;    // pixels of the 640x400 page
    std::int16_t radius = 0;
    std::int16_t step = 0;

    friend bool operator==(const Circle&, const Circle&) = default;
};

struct System {
    std::array<Circle, 16> circles{};
    std::uint8_t colour = 0;  // the palette index every circle is drawn in

    // Starts a circle at a playfield point in sub-pixels; false when all sixteen are busy.
    bool add(motion::Point point, bool grow);
    // One frame: erase frames become free, running circles grow or shrink and end after 17.
    void update();

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::circle
