#pragma once
// The picture of the high-score ranking: the emulated graphics pages of cutscene::Canvas (pictures,
// pages, palette and gaiji) plus the ranking's two sprite sheets, the score digits "SCNUM.BFT"
// (10 cels of 16x16) and the difficulty labels "HI_M.BFT" (10 cels of 64x16, two halves per
// difficulty). The front end applies every ranking event to it before the sound timeline sees
// the event and takes `rgb` of page 0 at the scene's tone each refresh.
//
// It starts over the title menu as it was shown: both pages are the menu's page and the palette
// is the title picture's, so the scene's first fade darkens the menu itself.

#include <array>
#include <cstdint>

#include "app/main.hpp"
#include "data/sprite_sheet.hpp"
#include "op/ranking_assets.hpp"
#include "op/ranking_scene.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::op_ranking {

inline constexpr std::uint32_t sprite_patterns = 20;  // 0..9 digits, 10..19 label halves

class Renderer {
public:
    // Two 640x400 pages of colour indices (empty ones become black) and the shown page (bit 0).
    // std::invalid_argument "OP SCNUM/HI_M geometry" when the sheets are not 10 cels of 16x16 and
    // 64x16; the canvas's own failures (no font, a page of another size, no "OP1.PI"). The assets
    // must outlive the renderer.
    Renderer(const Assets& assets, std::array<Bytes, 2> pages, std::uint32_t shown_page);

    // Draws one event. "sprite" with a pattern above 19 (compared unsigned): std::out_of_range
    // "OP undefined SUPER pattern". The canvas's failures pass through.
    void apply(const Event& event);

    // Page 0 or 1 (else std::out_of_range) as 640 x 400 pixels of red, green and blue at the tone
    // (palette_tone rules): 768,000 bytes.
    Bytes rgb(std::int32_t page, int tone) const;

    cutscene::Canvas canvas;
    sprite::Sheet digits;
    sprite::Sheet labels;
};

}  // namespace vesk::portable::op_ranking
