/*
 * Rolls a carpet of tiles outward across the background ring, from the middle columns to both
 * edges. `carpet_image` picks the tile for a step and column. `carpet_animation` tells, for each
 * of eight animation frames, whether a column keeps its tile, rolls out or takes the step's tile.
 * `update_carpet` first writes the step's tiles into the row of the current line and resets the
 * whole ring while progress is below 2. It then waits at step 0 until progress reaches 1664, rolls
 * the next step's tile down whole columns, and stops once step 2 is reached.
 */
#include "bosses/stage4.hpp"

#include <stdexcept>

namespace vesk::portable::stage4 {

std::uint32_t carpet_image(unsigned step, unsigned column) {
    if (step > 2 || column > 23) throw std::out_of_range("carpet image table coordinate");
    // Columns 3, 5, 18 and 20 take a pair per step; for example, step 1 gives 50 and 51.
    if (column == 3 || column == 5) return 48 + 2 * step;
    if (column == 18 || column == 20) return 49 + 2 * step;
    if (step == 0) return 0;
    // In step 2, column 0 gives 39, column 1 gives 38 and every other column 37.
    const std::uint32_t edge = step == 1 ? 36 : 39;  // columns 0 and 23; one less a column inward
    if (column == 0 || column == 23) return edge;
    if (column == 1 || column == 22) return edge - 1;
    return edge - 2;
}

std::uint8_t carpet_animation(unsigned frame, unsigned column) {
    if (frame > 7 || column > 23) throw std::out_of_range("carpet animation table coordinate");
    // Column 20 gives e 3.
    const int e = column < 12 ? static_cast<int>(column) : 23 - static_cast<int>(column);  // to the nearer edge
    if (frame == 0) return 2;
    if (frame == 7) return e == 0 ? 1 : 0;
    const int f = static_cast<int>(frame);
    // The rolled band moves two columns outward each frame: frame 1 covers e 11 to 12, and frame 6
    // covers e 1 to 2.
    if (e >= 13 - 2 * f && e <= 14 - 2 * f) return 1;
    if (e > 14 - 2 * f) return 0;
    return frame == 5 && column == 2 ? 0 : 2;
}

CarpetResult update_carpet(CarpetState& state, stage::Ring& tiles, std::uint16_t progress, std::uint32_t line) {
    CarpetResult result;
    if (state.running == 0) return result;
    if (state.frame < 0 || state.frame > 7 || state.step > 2 || line > 399) throw std::out_of_range("carpet callback state");
    const auto frame = static_cast<unsigned>(state.frame);
    result.changed = 1;
    for (unsigned c = 0; c < stage::kTileColumns; ++c) {
        // A line from 0 to 399 selects row line / 16, which is at most 24.
        if (carpet_animation(frame, c) == 2) tiles[line / 16][c] = carpet_image(state.step, c);
    }
    if (progress < 2) {
        for (stage::TileRow& row : tiles)
            for (unsigned c = 0; c < stage::kTileColumns; ++c) row[c] = carpet_image(0, c);
        state.step = 0;
        result.reset = 1;
        return result;
    }
    if (state.step == 0 && progress < 1664) return result;
    if (state.step == 2) {
        state.running = 0;
        return result;
    }
    for (unsigned c = 0; c < stage::kTileColumns; ++c) {
        if (carpet_animation(frame, c) != 1) continue;
        for (unsigned r = 0; r < stage::kRingRows; ++r) {
            tiles[r][c] = carpet_image(state.step + 1u, c);
            // Each replaced tile marks its two entries.
            result.dirty[(2 * r) * 24 + c] = 1;
            result.dirty[(2 * r + 1) * 24 + c] = 1;
        }
    }
    // A frame lasts four progress values, so a step of eight frames spans 32.
    if (progress % 4 == 0) {
        ++state.frame;
        if (state.frame == 8) {
            ++state.step;
            state.frame = 0;
        }
    }
    return result;
}

}  // namespace vesk::portable::stage4
