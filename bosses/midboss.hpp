#pragma once
// The head record of every midboss record.

#include <cstdint>

#include "pc98/motion.hpp"

namespace vesk::portable::midboss {

struct Snapshot {
    motion::Motion motion;
    std::uint16_t start_frame = 0;  // stage frame at which the midboss starts
    std::uint16_t hp = 0;
    std::uint8_t sprite = 0;
    std::uint8_t phase = 0;
    std::uint16_t phase_frame = 0;
    std::uint8_t hit = 0;
    std::uint8_t angle = 0;
    std::uint8_t active = 0;        // non-zero while the midboss fights
    std::int16_t hp_bar = 0;
    std::int16_t page_y = 0;
    std::uint8_t work = 0;
    std::uint8_t explosion_angle = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

}  // namespace vesk::portable::midboss
