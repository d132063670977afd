#pragma once
// The boss and midboss layers of the MAIN picture, drawn from the draw lists the boss and midboss
// systems prepared for this game frame. Positions in the lists are frame pixels (top-left of a
// sprite, centre of a circle); records are drawn in order, later ones covering earlier ones.
//
// Sprite numbers: 3 `sheetd` cel 0, 4..27 `sheet32` cel n - 4, 28..127 `sheet16` cel n - 28,
// 128..255 the pattern bank; 0..2 and numbers above 255 select nothing.
//
// A `caddel::Draw` list (every boss built so far, and the stand-ins of the later fights), per
// record: kind 5 a line of `sevrin::ray_pixels`, kind 4 a circle outline cut at the playfield
// border, otherwise a sprite: pattern-bank cels plain or flashed (kind 1); on Vorlane's list
// through the plane-addressed `ilvane5::raster_sprite`; the large explosion cel; the explosion cels
// doubled (kind 2) or flashed (kind 8); the effect sheet.
//
// The stage-5 boss's `ilvane5::Draw` list: circles over the whole frame, discs, rectangles and
// vertical lines in the colour's low four bits, laser markers that draw nothing, doubled defeat
// cels, ring dots, and its other sprites through `ilvane5::raster_sprite`.
//
// Failures, std::runtime_error: "Ilvane5 references absent sprite", "Caddel references an empty dynamic stage slot",
// "Caddel references absent sprite", "midboss pattern outside stage bank",
// "midboss references absent stage sprite", "midboss references absent defeat sprite"; the
// primitives' and rasters' own.

#include "frontend/view_main_canvas.hpp"

#include <vector>

namespace vesk::portable {

// The records of one `caddel::Draw` list.
void draw_caddel_list(const MainCanvas& canvas, const std::vector<caddel::Draw>& draws);

// Step 13: the active boss's list; nothing without an active boss.
void draw_main_boss(const MainCanvas& canvas);

// Step 14: the midboss's list while the midboss is active.
void draw_main_midboss(const MainCanvas& canvas);

}  // namespace vesk::portable
