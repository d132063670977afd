#pragma once
// The boss and midboss layers of the MAIN picture, drawn from the draw lists the boss and midboss
// systems prepared for this game frame. Positions in the lists are frame pixels (top-left of a
// sprite, centre of a circle); records are drawn in order, later ones covering earlier ones.
//
// Sprite numbers: 3 `sheetd` cel 0, 4..27 `sheet32` cel n - 4, 28..127 `sheet16` cel n - 28,
// 128..255 the pattern bank; 0..2 and numbers above 255 select nothing.
//
// The lists, first match wins: Sorlane's, the stage-5 boss's, the stage-6 boss's foreground,
// Vorlane's, Kessla's, then `gameplay::State::boss_draws` (Tarin, Tova, Sevrin, Caddel).
//
// A `caddel::Draw` list, per record: kind 5 a line (`kessla::line_pixels` while Kessla is active,
// else `sevrin::ray_pixels`), kind 4 a circle outline cut at the playfield border, otherwise a
// sprite. Pattern-bank cels: Kessla's kinds 7 and 8 through `kessla::raster_sprite`; on Vorlane's
// list through the plane-addressed `ilvane5::raster_sprite`; kinds 6 and 7 through
// `put_tarin_sprite`; else plain, flashed by kind 1. The large explosion cel plain; the explosion
// cels doubled (kind 2) or flashed (kind 8); the effect sheet plain.
//
// The Ilvane-shaped lists (stage 5, stage 6, Sorlane): circles over the whole frame, discs,
// rectangles and vertical lines as row spans in the record's colour mod 16; kinds 5 and 9 (and 12
// on the stage-6 list) draw nothing; Sorlane's kind 11 waves its cel through `wave::raster`;
// doubled defeat cels (2), ring dots (3); every other sprite through the boss's raster
// (`ilvane6::raster_sprite` for stage 6, else `ilvane5::raster_sprite`) with the record's kind.
//
// The midboss: pattern-bank cels (128..255) or explosion cels (4..27), flashed by its flag.
//
// Failures, std::runtime_error: "Caddel references an empty dynamic stage slot",
// "Caddel references absent sprite", "Sorlane references absent sprite", "Ilvane5 references
// absent sprite", "Ilvane6 references absent sprite", "Tarin sprite requires palette indices",
// "midboss pattern outside stage bank", "midboss references absent stage sprite", "midboss
// references absent defeat sprite"; the primitives' and rasters' own.

#include "frontend/view_main_canvas.hpp"

#include <vector>

namespace vesk::portable {

// One cel of a stage-4 rival through `tarin::raster_sprite` with the plain reader and writer;
// the frame must have an index page.
void put_tarin_sprite(Frame& frame, const PiImage& image, const sprite::Sheet& sheet, unsigned cel, int x, int y,
                      caddel::DrawKind kind);

// The records of one `caddel::Draw` list.
void draw_caddel_list(const MainCanvas& canvas, const std::vector<caddel::Draw>& draws);

// Step 13: the active boss's list; nothing without an active boss.
void draw_main_boss(const MainCanvas& canvas);

// Step 14: the midboss's list while the midboss is active.
void draw_main_midboss(const MainCanvas& canvas);

}  // namespace vesk::portable
