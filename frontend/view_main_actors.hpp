#pragma once
// The actor layers of the MAIN picture: every sprite and effect of the game state that is not a
// boss, a midboss or scenery, drawn in this fixed order, a later layer covering an earlier one:
// enemies, the shot laser, shots, the player, gather dots, sparks, item splashes, items, point
// numbers, bullets, pellets, circles, stage titles.
//
// Positions are subpixels; X and Y below are the position >> 4. The playfield origin (32, 16) is
// folded into each anchor: a 16x16 sprite centred on a point has its top-left at (X + 24, Y + 8),
// a 32x32 one at (X + 16, Y), an 8x8 dot at (X + 28, Y + 12). The player's draws, the point
// numbers and the stage titles are in emulated VRAM rows and are moved by the scroll row.
//
// Which pellet pass runs is decided by the bullet counters the game published at the end of its
// update (`bullet_guard_view`): while both are 0 the pellets are drawn as dots in two colour passes
// after every large bullet, else by their sprite with the large bullets.
//
// The spark image is chosen by the spark's age (mod 8), its only per-spark value besides its motion.
//
// Failures, std::runtime_error: "enemy references absent stage sprite", "enemy references
// unsupported sprite sheet", "shot references absent PAVO16 pattern", "bullet references absent
// 16px sprite: pattern=N slot=N phase=N movement=N clear=N zap=N frame=N"; the primitives' and
// the rasters' own ("palette index outside image", "BFNT sprite pixel" ...).

#include "frontend/view_main_canvas.hpp"

namespace vesk::portable {

// Step 15 of the picture.
void draw_main_actors(const MainCanvas& canvas);

}  // namespace vesk::portable
