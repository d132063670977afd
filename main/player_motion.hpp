#pragma once
// The player's free movement from the PC-98 input word, and the mapping of host actions to it.

#include <cstdint>

#include "pc98/motion.hpp"

namespace vesk::portable::player {

// PC-98 input word bits read by the player.
inline constexpr std::uint16_t kUp = 0x0001;
inline constexpr std::uint16_t kDown = 0x0002;
inline constexpr std::uint16_t kLeft = 0x0004;
inline constexpr std::uint16_t kRight = 0x0008;
inline constexpr std::uint16_t kBomb = 0x0010;
inline constexpr std::uint16_t kShot = 0x0020;
inline constexpr std::uint16_t kUpLeft = 0x0100;
inline constexpr std::uint16_t kUpRight = 0x0200;
inline constexpr std::uint16_t kDownLeft = 0x0400;
inline constexpr std::uint16_t kDownRight = 0x0800;

// Host bits 0..3 and 5 pass; host bit 11 becomes the bomb bit 4; host bits 12 and 13 swap.
std::uint16_t input_from_host_actions(std::uint16_t host);

struct Movement {
    static constexpr motion::Point kStart{3072, 5120};

    motion::Motion motion;
    std::uint16_t last_direction = 0;  // the last direction mask accepted whole

    Movement();
    // current = previous = the start point; velocity and last_direction kept.
    void reset_stage_position();
    // One frame: 4 pixels orthogonally, 3 diagonally, half with `slow`; a newly pressed key wins
    // over the keys held before it; the position is clamped to the playfield.
    void update(std::uint16_t input, bool slow);

    friend bool operator==(const Movement&, const Movement&) = default;
};

}  // namespace vesk::portable::player
