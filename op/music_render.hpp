#pragma once
// The picture of the Music Room: the two emulated graphics pages of cutscene::Canvas, a copy of a
// page the comment area is restored from (`background`) and the kept bit 0 of every pixel
// (`blue`) that the polygons are drawn over. Built and destroyed with the scene; the front end
// applies every scene event to it first and renders each refresh with `rgb` at the scene's tone.

#include <array>
#include <cstdint>

#include "app/main.hpp"
#include "op/music_assets.hpp"
#include "op/music_scene.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::op_music {

class Renderer {
public:
    // Two pages of colour indices (the front end hands two copies of the title menu's page; empty
    // ones become black) and the shown page (bit 0). The canvas's failures pass through. The
    // assets must outlive the renderer.
    Renderer(const Assets& assets, std::array<Bytes, 2> pages, std::uint32_t shown_page);

    // Draws one event. "polygon" with a corner count outside 3..9 or a payload of other than
    // (corners + 1) * 4 bytes: std::invalid_argument "Music polygon event", then paint_polygon's
    // failures. std::logic_error "Music background missing" and "Music blue plane missing" for a
    // restore without its snapshot. The canvas's failures pass through.
    void apply(const Event& event);

    // The shown page as 640 x 400 pixels of red, green and blue at the tone (palette_tone rules):
    // 768,000 bytes.
    Bytes rgb(int tone) const;

    cutscene::Canvas canvas;
    Bytes blue;        // empty or 256,000 bytes of 0 and 1
    Bytes background;  // empty or a whole page

private:
    Bytes& drawing() { return canvas.pages[canvas.access_page]; }
    void restore_background(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void restore_blue();
    void polygon(const Event& event);
};

}  // namespace vesk::portable::op_music
