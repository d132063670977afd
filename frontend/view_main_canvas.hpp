#pragma once
// What the layers of the MAIN picture share while one picture is composed: the frame being drawn
// (its `colors` already set, so every primitive takes the faded colours), the sprite banks, the
// game state, the player character and the background's scroll row s (the emulated VRAM row that
// display row 0 shows). Built by `render_main` for one call and handed to each layer in turn:
// background and boss scenery (view_main_scenery), boss and midboss lists (view_main_bosses),
// actors (view_main_actors).
//
// Coordinates: frame pixels, playfield x 32..415, y 16..383. A subpixel coordinate v becomes a
// pixel by v >> 4 (toward minus infinity).

#include "frontend/view_banks.hpp"
#include "frontend/view_frame.hpp"
#include "main/main_state.hpp"
#include "pc98/application_state.hpp"

#include <cstdint>

namespace vesk::portable {

struct MainCanvas {
    Frame& frame;
    const MainSprites& sprites;
    const gameplay::State& game;
    application::Playchar playchar = application::Playchar::tarin;
    std::uint32_t scroll = 0;  // 0..399

    // The palette source the primitives are handed; the frame's `colors` override it.
    const PiImage& image() const { return sprites.palette_image; }
};

// Subpixels to pixels, rounding toward minus infinity.
constexpr int subpixel_to_pixel(std::int32_t v) { return v >> 4; }

}  // namespace vesk::portable
