#pragma once
// The finite stage script: a stage-1 STD program whose whole content is known in advance, so that
// contact, misses, bombs and Game Over come at predictable game frames. A check puts it in place
// of "ST00.STD" (`MainAssets::stage0_std`) in its private asset copy before it builds a front end;
// the map, tiles and sprites of stage 1 stay those of the game data.
//
// Layout (16-bit values little-endian): extent (file length - 2); map order: 8 entries, all map
// section 0; speed stream: 9 bytes, eight 16 then the scroll terminator 0; the enemy scripts (one,
// two in the score-route variant), each a length byte and nine bytecode bytes; the wave marker 0;
// the waves, each frame, spawn count 1 and one 8-byte spawn (script, x, y, 255, 0, 0); frame 0
// ends the list.
//
// Enemy script 0: opcode 16 (motion set-up: byte 0x80, 16-bit 1, 16-bit 0), opcode 6 with 100
// (hold its place for 100 frames), opcode 0 (end). Script 1 differs only in the last 16-bit
// operand of opcode 16: 50000. Every spawn sits at x 3072 (the playfield centre, in 1/16 pixel),
// never at the random-position value, so no spawn draws from the shared random ring.

#include "app/main.hpp"

#include <filesystem>

namespace vesk::portable::finite_stage {

// --bomb-checks and --sound-checks: frame 64 at y 5120, frame 2000 at y 5120 (57 bytes).
Bytes bomb_script();
// --startup-checks: frame 64 at y 5120, frame 2000 at y 4864 (57 bytes).
Bytes startup_script();
// --gameover-checks: frame 64 at y 5120; frames 300, 500, 700 and 2000 at y 4864 (90 bytes).
Bytes gameover_script();
// --score-route-checks: with `early_wave` first a spawn of script 1 at frame 8, y 2048; then frame
// 64 at y 5120 and frame 2000 at y 4864 (78 bytes, 67 without the early wave).
Bytes score_route_script(bool early_wave);

// Writes the script unchanged as DIR/"finite.std" through the checked writer:
// "cannot write check output finite.std" when it cannot be opened or fully written.
void write_finite_script(const std::filesystem::path& dir, const Bytes& script);

}  // namespace vesk::portable::finite_stage
