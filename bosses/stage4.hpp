#pragma once
// The stage-4 carpet: a carpet of background tiles that rolls out across the stage-4 background
// ring from its middle columns toward both side edges, twice, once the stage's progress counter
// reaches 1664. Its owner sets `running` and calls `update_carpet` once per frame with the ring
// line being drawn; the result tells which tiles were replaced.

#include <array>
#include <cstdint>

#include "main/stage_background.hpp"

namespace vesk::portable::stage4 {

struct CarpetState {
    std::int16_t frame = 0;   // 0..7: the animation frame of the current step
    std::uint8_t step = 0;    // 0..2
    std::uint8_t running = 0;

    friend bool operator==(const CarpetState&, const CarpetState&) = default;
};

struct CarpetResult {
    std::uint8_t changed = 0;
    std::uint8_t reset = 0;
    // Two entries per tile, at (2 row) x 24 + column and (2 row + 1) x 24 + column: 1 when replaced.
    std::array<std::uint8_t, 1200> dirty{};

    friend bool operator==(const CarpetResult&, const CarpetResult&) = default;
};

// The tile of the carpet's step (0..2) in a column (0..23). std::out_of_range
// "carpet image table coordinate" otherwise.
std::uint32_t carpet_image(unsigned step, unsigned column);
// 0 keep, 1 roll out, 2 lay the step's tile, for an animation frame (0..7) and column (0..23).
// std::out_of_range "carpet animation table coordinate" otherwise.
std::uint8_t carpet_animation(unsigned frame, unsigned column);

// One frame of the carpet on the ring of tiles (nothing while not running). std::out_of_range
// "carpet callback state" for a running state with a frame outside 0..7 or a step above 2, or a
// line above 399.
CarpetResult update_carpet(CarpetState& state, stage::Ring& tiles, std::uint16_t progress, std::uint32_t line);

}  // namespace vesk::portable::stage4
