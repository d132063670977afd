#pragma once
// The playfield background of the MAIN picture: the scrolling tile rows of the stage, or the
// scenery of the boss fight (the Extra fights' requests, the stage-6 checkerboard list, the
// stage-5 backdrop and entrance wipe, the stage-4 rivals' framed backdrop and wipe, the stage-1 to
// stage-3 backdrops with the dissolve that brings the tiles back over them), and the falling stars
// of the stage-5 field. Drawn on a frame whose page is all black and whose
// colours are set (view_main_picture); tile rows are copied straight into the index page and the
// pixels, everything else goes through the primitives.
//
// Tile rows span x 32..415 of every display row they cover. Display row y shows row V mod 16 of
// the tiles of VRAM row V = (s + y) mod 400; the tile numbers come from the background's map
// (`stage::Background::draw_image_at`), or, while the installed stage keeps a still band (its
// `retained_mode` 1), from `retained_tiles` for the rows outside the live band.
//
// BB masks (boss dissolves): 16 cels of 128 bytes, 32 rows of 4 bytes; bit 7 - (c mod 8) of byte
// 4r + c/8 is block (c, r), the 16x16 pixels at (32 + 16c, 16 + 16r); columns 0..23, rows 0..22.
//
// The cases, tested in this order: Vorlane or Sorlane (their requests, over the tile rows only when
// a request asks for them); the stage-6 boss (no tile rows); the stage-5 boss; Tarin or Kessla;
// Caddel, Sevrin or Tova between their first phase (second for Tova) and 254; otherwise the tile
// rows. While the stage-6 boss is active its background list follows, with a current colour that
// starts at 0 for each picture.
//
// Failures: std::out_of_range "MPN tile row" for a tile number beyond the tile images;
// std::runtime_error "Extra BB cel outside resource", "Ilvane5 backdrop has no Stage5 owner",
// "Ilvane5 BB cel outside resource", "NPC backdrop has no Stage4 owner", "NPC BB cel outside
// resource", "Tova backdrop has no Stage3 owner", "Sevrin backdrop has no Stage2 owner",
// "Caddel BB cel outside resource", "Ilvane6 entrance BB cel outside resource", "Ilvane6 particle
// pattern outside PAVO16", "released CDG handle used" (from the boss backdrop).

#include "bosses/ilvane5_render.hpp"
#include "frontend/view_main_canvas.hpp"

#include <cstdint>

namespace vesk::portable {

// The tile rows of display rows first..last-1, everywhere (bb_cel null) or only in the 16x16
// blocks whose bit in the 128-byte BB cel is clear (block row (y - 16) / 16).
void draw_tile_rows(const MainCanvas& canvas, unsigned first, unsigned last, const std::uint8_t* bb_cel = nullptr);

// Row spans (each on one row, both ends included) filled straight into the index page and the
// pixels in one index 0..15, clipped to the frame; the shapes and fillers of the boss fights.
void put_main_spans(Frame& frame, const ilvane5::Spans& spans, unsigned index);

// Step 9 of the picture: the tile rows or the current boss fight's scenery.
void draw_main_background(const MainCanvas& canvas);

// Step 10: the stars of the installed stage's star plane, when it has one.
void draw_stage5_stars(const MainCanvas& canvas);

}  // namespace vesk::portable
