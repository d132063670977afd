/*
 * Turns the input word into one frame of player movement. It remembers the last direction accepted
 * whole, so a newly added key can override conflicting keys already held. input_from_host_actions
 * builds that word from host bits.
 */
#include "main/player_motion.hpp"

#include <algorithm>
#include <optional>

namespace vesk::portable::player {

namespace {

std::optional<motion::Point> accepted(std::uint16_t mask) {
    switch (mask) {
        // Accepted are no key, one arrow, two arrows forming a diagonal, or a single diagonal bit;
        // opposite arrows or three keys give nullopt.
        case 0: return motion::Point{0, 0};
        case 0x0001: return motion::Point{0, -64};
        case 0x0002: return motion::Point{0, 64};
        case 0x0004: return motion::Point{-64, 0};
        case 0x0008: return motion::Point{64, 0};
        case 0x0005: case 0x0100: return motion::Point{-48, -48};
        case 0x0009: case 0x0200: return motion::Point{48, -48};
        case 0x0006: case 0x0400: return motion::Point{-48, 48};
        case 0x000A: case 0x0800: return motion::Point{48, 48};
        default: return std::nullopt;
    }
}

}  // namespace

std::uint16_t input_from_host_actions(std::uint16_t host) {
    // Bits 8..11 are dropped, so host bit 11 never reaches the down-right bit.
    std::uint16_t word = host & 0x002Fu;
    if ((host & 0x0800u) != 0) {
        word |= 0x0010u;
    }
    if ((host & 0x1000u) != 0) {
        word |= 0x2000u;
    }
    if ((host & 0x2000u) != 0) {
        word |= 0x1000u;
    }
    return word;
}

Movement::Movement() {
    motion.current = kStart;
    motion.previous = kStart;
}

void Movement::reset_stage_position() {
    motion.current = kStart;
    motion.previous = kStart;
}

void Movement::update(std::uint16_t input, bool slow) {
    const auto m = static_cast<std::uint16_t>(input & 0x0F0Fu);
    motion::Point velocity{0, 0};
    bool remember = false;
    if (const auto whole = accepted(m)) {
        velocity = *whole;
        remember = true;
    } else if (m == last_direction) {
        remember = true;
    } else if (const auto fresh = accepted(static_cast<std::uint16_t>(m & ~last_direction))) {
        velocity = *fresh;
    }
    if (slow) {
        // The shift halves the speed and keeps its sign: 48 becomes 24, and -64 becomes -32.
        velocity.x = static_cast<std::int16_t>(velocity.x >> 1);
        velocity.y = static_cast<std::int16_t>(velocity.y >> 1);
    }
    motion.velocity = velocity;
    motion.update();
    motion.current.x = std::clamp<std::int16_t>(motion.current.x, 128, 6016);
    motion.current.y = std::clamp<std::int16_t>(motion.current.y, 128, 5632);
    if (remember) {
        last_direction = m;
    }
}

}  // namespace vesk::portable::player
