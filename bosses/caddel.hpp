#pragma once
// The head record that every boss record begins with, and the events a boss sends to the game
// state. Only the fields the game state touches are named here.

#include <array>
#include <cstdint>

#include "pc98/motion.hpp"

namespace vesk::portable::caddel {

struct Snapshot {
    motion::Motion motion;          // current and previous position of the boss centre
    std::uint8_t sprite = 128;
    std::uint8_t phase = 0;         // 0xFE entrance, 0xFF defeated
    std::uint16_t phase_frame = 0;  // a departure's frame while one runs
    std::uint8_t defeated = 0;      // non-zero when beaten rather than outlasted
    std::array<std::uint16_t, 2> hit_box{384, 256};
    std::uint8_t flags = 1;
    std::array<std::uint8_t, 3> dialogue{};  // the first two are one little-endian word
    motion::Point target;           // homing target; (-15984, -15984) for none
    std::uint8_t tone_flag = 0;
    std::uint8_t tone_colour = 0;
    std::uint16_t tone = 100;       // 100 normal, 60 during a departure
    std::uint8_t invincibility = 0; // the player's, exchanged around the boss update
    std::uint8_t jitter_mode = 0;
    std::array<std::int16_t, 2> jitter{};
    std::uint16_t slowdown = 1;
    std::uint8_t bomb_lock = 0;
    std::uint32_t score = 0;        // its growth goes to the item score

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Kinds the game state acts on, and the departure kinds it records for its own departures.
enum EventKind : std::uint32_t {
    kSound = 0,
    kCircle = 2,
    kPointNumber = 3,
    kItem = 4,
    kHpBar = 5,
    kDepartureGraze = 6,
    kDepartureBonus = 7,
    kDriverCommand = 8,
    kDepartureNextStage = 9,
    kDepartureFollowUp = 10,
    kDepartureTone = 11,
};

struct Event {
    std::uint32_t kind = 0;
    motion::Point point;
    std::uint16_t value = 0;
    std::uint16_t value2 = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

}  // namespace vesk::portable::caddel
