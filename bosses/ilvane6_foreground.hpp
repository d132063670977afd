#pragma once
// The stage-6 boss's draw list: the aura, the boss and its mirror (with their hit flashes), the
// explosion rings, the thick lasers and the side objects, in that order.
//
// The game state keeps one `Foreground` beside the boss and calls `prepare_render` once per game
// frame in its render preparation, after the boss's update. The call changes state (the flash
// counters, the boss's damage bytes, the explosion rings and the side objects' bursts), so a
// repaint of the same frame must not repeat it. The MAIN picture draws `draws` in order.

#include <cstdint>
#include <vector>

#include "bosses/ilvane6_core.hpp"
#include "bosses/ilvane6_entities.hpp"
#include "bosses/ilvane6_pixels.hpp"
#include "bosses/thick_lasers.hpp"

namespace vesk::portable::ilvane6 {

struct Foreground {
    std::uint8_t flash = 0;         // the boss's hit-flash counter
    std::uint8_t mirror_flash = 0;  // the mirror's
    std::vector<Draw> draws;

    // Rebuilds `draws` for the game's frame counter `frame`. In phase 255 the list stays empty; in
    // phase 254 it is the boss's explosion cel three times enlarged alone. Otherwise: the aura
    // (cels 182..185 by frame), the boss's two halves (flashing by kind 11 on every other hit frame)
    // and its mirror's while shown, then the explosion rings (advanced), the laser shapes and the
    // side objects' records (their bursts advanced). A drawn boss has its damage byte cleared, a
    // drawn mirror its own; with sprite 0 neither is drawn nor cleared.
    void prepare_render(System& boss, std::uint16_t frame, const laser::System& lasers, Entities& entities);

    friend bool operator==(const Foreground&, const Foreground&) = default;
};

}  // namespace vesk::portable::ilvane6
