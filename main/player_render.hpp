#pragma once
// The sprite requests that draw the player, its two options and the miss explosion, and their
// rasterisation into the 640x400 page of colour indices.

#include <cstdint>
#include <vector>

#include "app/main.hpp"
#include "data/sprite_sheet.hpp"
#include "main/player_lifecycle.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::player {

struct RenderDraw {
    std::int32_t kind = 0;     // 0 player or explosion, 1 player all in colour 15, 2 option
    std::int16_t x = 0;        // page coordinates of the top-left corner
    std::int16_t y = 0;        // already reduced into 0..399
    std::uint16_t pattern = 0; // 0 standing, 1 left, 2 right, 3 explosion, 28+ an option cel

    friend bool operator==(const RenderDraw&, const RenderDraw&) = default;
};

std::vector<RenderDraw> render_requests(const LifeState& life, const motion::Motion& player, std::uint8_t shot_level,
                                        std::uint16_t option_pattern, std::uint8_t blink_phase,
                                        std::uint16_t display_line);

// Draws the requests into `page` (640x400 indices). Fails before drawing anything, with
// std::invalid_argument "invalid player renderer input geometry", "invalid option pattern",
// "invalid player pattern" or "player draw outside visible kernel domain".
void render_pixels(const std::vector<RenderDraw>& draws, const sprite::Sheet& player, const sprite::Sheet& explosion,
                   const sprite::Sheet& options, Bytes& page);

}  // namespace vesk::portable::player
