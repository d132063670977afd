#pragma once
// The picture of the first-run setup: the two emulated graphics pages of cutscene::Canvas and the
// window sheet "MSWIN.BFT" while the scene holds it. The front end builds it beside the scene,
// applies every scene event to it before any trace sees the event and renders each refresh with
// `rgb` at the scene's tone.

#include <cstdint>
#include <optional>

#include "app/main.hpp"
#include "data/sprite_sheet.hpp"
#include "op/setup_assets.hpp"
#include "op/setup_scene.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::op_setup {

class Renderer {
public:
    // Two black pages, page 0 shown and drawn on, an all-zero palette and no sheet. The canvas's
    // failures (no font) pass through. The assets must outlive the renderer.
    explicit Renderer(const Assets& assets);

    // Draws one event. "sprite" without a sheet or with a cel outside it: std::invalid_argument
    // "setup window pattern". The canvas's failures (a picture the assets lack, an unsupported
    // text effect) pass through.
    void apply(const Event& event);

    // The shown page as 640 x 400 pixels of red, green and blue at the tone (palette_tone rules):
    // 768,000 bytes.
    Bytes rgb(int tone) const;

    cutscene::Canvas canvas;
    std::optional<sprite::Sheet> sheet;
    const Assets& assets;
};

}  // namespace vesk::portable::op_setup
