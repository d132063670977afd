#pragma once
// Writes stage files for tests: STD programs (map order, scroll speeds, enemy scripts and spawn
// waves), MAP background sections and MPN tile images, plus a complete synthetic stage per stage
// number whose enemies use every script instruction.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/main.hpp"
#include "main/stage_background.hpp"
#include "main/stage_program.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

struct StdWave {
    std::uint16_t frame = 0;
    std::vector<vesk::portable::stage::Spawn> spawns = {};
};

struct StdFile {
    Bytes map_order = {};  // N section indices
    Bytes speeds = {};     // S speed bytes (S is also the initial speed); entry N should be 0
    std::vector<Bytes> scripts = {};
    std::vector<StdWave> waves = {};
    std::uint8_t wave_marker = 0xFF;
    // Bytes after the terminating zero frame word, counted in the extent.
    Bytes tail = {};
    // Bytes after the extent (ignored by the readers).
    Bytes after_extent = {};
    // In place of the real extent word.
    std::optional<std::uint16_t> extent = std::nullopt;
};

Bytes write_std(const StdFile& layout);

// The MAP tile word of a tile index 0..99 (index = row + 25 * column of the tile image area).
std::uint16_t tile_word(std::uint32_t index);

// Sections of tile indices; every word is encoded with tile_word.
Bytes write_map(const std::vector<vesk::portable::stage::Section>& sections);

// A tile image: 256 colour indices, row-major.
using TilePixels = std::array<std::uint8_t, 256>;

// "MPTN", count - 1, a spare byte, a 48-byte palette and the images in four bit planes.
Bytes write_mpn(const std::vector<TilePixels>& images, const std::array<std::uint8_t, 48>& palette = {});

struct StageFiles {
    Bytes std;
    Bytes map;
    Bytes mpn;
};

// Valid STD, MAP and MPN bytes for stage 0..6: a scrolling background of a few sections, and
// spawn waves of enemies whose scripts together use every defined instruction and end or leave
// the playfield. The stage number varies the tiles, positions and waves. Stage 0 (the game's stage
// 1) runs past its midboss's frame 3100 before its boss: it scrolls at speed 8 until frame 2889, at
// speed 2 (the midboss's own) from there to 4169, then at 16, stops at 4329, and its last wave is
// at frame 4400. The programs of stages 1, 3 and 6 (the game's stages 2 and 4 and the Extra stage)
// end with one more wave, at `last_wave_frame`, just after their midboss's (last) start frame, so
// that their boss comes after the midboss; stage 2 (the game's stage 3, whose boss does not wait
// for the program) scrolls until frame 1769, past its midboss's frame 1600.
StageFiles synthetic_stage_files(unsigned stage);

// The frame of the extra last wave of a synthetic stage program; 0 when it has none.
std::uint16_t last_wave_frame(unsigned stage);

}  // namespace vesk::test
