#pragma once
// The picture side of the front end that every screen shares: the PC-98 palette tone rule of the
// front end's own faded pictures, PI pictures and RGB pictures as frames.
//
// Tone: the low 16 bits of the argument read as a signed value, negative counting as 0. 0 is
// black, 100 the palette as stored, 200 and above white; a component c (the high nibble of its
// byte) shows as floor(c T / 100) up to 100 and as 15 - floor((15 - c)(200 - T) / 100) above.

#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "frontend/view_frame.hpp"
#include "op/menu.hpp"
#include "op/selection.hpp"
#include "pc98/application_state.hpp"

#include <array>
#include <cstdint>

namespace vesk::portable {

namespace pc98_palette {

// The 48 shown 4-bit components (0..15) of the palette at the tone.
std::array<std::uint8_t, 48> show(const std::array<std::uint8_t, 48>& palette, int tone);
// The same in palette format: each value times 16.
std::array<std::uint8_t, 48> shown_palette(const std::array<std::uint8_t, 48>& palette, int tone);

}  // namespace pc98_palette

// The 16 XRGB colours of a palette (each level widened as palette_color does).
std::array<std::uint32_t, 16> palette_colors(const std::array<std::uint8_t, 48>& palette);

// The picture as a frame of its own size with pixels and indices, no palette and no colours.
// "invalid decoded PI image" unless the size is not zero, the width even and the pixel data
// exactly width x height / 2 bytes.
Frame background_frame(const PiImage& picture);

// A 640x400 picture of 768,000 bytes R, G, B from the top-left as a frame; `indices` is a copy of
// `page` (which must then hold 256,000 bytes) or empty. "RGB picture size" (std::out_of_range)
// for a picture or page of another size.
Frame rgb_frame(const Bytes& rgb, const Bytes* page);

// The title menu (menu mode 0) or the option menu drawn over the title picture with the SFT1
// numerals, the SFT2 labels and the CAR cursors. Each checks its picture, sheets and cursor first
// (std::runtime_error with the failing check's message).
Frame render_menu(const PiImage& picture, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
                  const menu::State& menu);
// The character choice: the selected portrait with its drop shadow, the other dithered, two name
// plates and the heading. "SLB1.PI is not a 640x400 selection background", "SL.CD2 lacks
// character portraits".
Frame render_character_selection(const PiImage& picture, const CdgSheet& sl, const selection::State& selection);
// The shot-type choice of the chosen character; an unavailable type shows in index 12.
Frame render_shot_selection(const PiImage& picture, const CdgSheet& sl, const selection::State& selection);
// MAIN before it has a picture of its own (no game state was built): the character's portrait and
// "MAIN HANDOFF READY" over the selection background.
Frame handoff_placeholder(const PiImage& slb1, const CdgSheet& sl, application::Playchar playchar);

}  // namespace vesk::portable
