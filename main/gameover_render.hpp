#pragma once
// The picture of the Game Over: the MAIN frame frozen when the Game Over began, its palette and a
// text plane of its own that follows the scene's events, shown at any palette tone from black
// through normal to white.

#include <array>
#include <cstdint>
#include <vector>

#include "app/main.hpp"
#include "main/dialog.hpp"
#include "main/gameover.hpp"
#include "main/score.hpp"
#include "pc98/palette_tone.hpp"
#include "pc98/registration_render.hpp"

namespace vesk::portable::gameover {

inline constexpr std::size_t picture_width = 640;
inline constexpr std::size_t picture_height = 400;
inline constexpr std::size_t picture_pixels = picture_width * picture_height;

class Renderer {
public:
    // The gaiji bank is held by reference and must outlive the renderer. The picture must hold
    // 256,000 palette indices below 16 (std::invalid_argument "incomplete Game Over graphics",
    // "Game Over graphics index outside palette").
    Renderer(const Bytes& gaiji_bank, const Bytes& font_bitmap, std::vector<unsigned char> picture,
             std::array<unsigned char, 48> picture_palette, registration::TextPlane text_plane);

    // Applies one scene event to the text plane; kinds other than 0 to 3 change nothing.
    void apply(const Event& event);
    // Writes the high score and score rows.
    void update_score(const score::Snapshot& snapshot);
    // Copies the HUD columns 56 to 79 of all rows from the MAIN text plane.
    void update_hud(const registration::TextPlane& hud);
    // The 640x400 frame, three bytes (red, green, blue) per pixel, at the tone: 0 black,
    // 100 the picture's colours, 200 white.
    std::vector<unsigned char> rgb(int tone) const;

    const Bytes& gaiji;
    dialog::Font font;
    std::vector<std::uint8_t> pixels;
    std::array<std::uint8_t, 48> palette{};
    registration::TextPlane plane;
};

}  // namespace vesk::portable::gameover
