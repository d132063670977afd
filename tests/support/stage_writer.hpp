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
// The layout of a well-formed STD file, so that a test can change a stage and write it again:
// map order, speeds, scripts, marker and waves (tail, extent and bytes after it left default).
// Parse faults are the stage program's (std::invalid_argument).
StdFile read_std(const Bytes& bytes);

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

// A run of background sections that scroll in at one speed (sixteenths of a pixel a frame).
struct ScrollRun {
    std::uint32_t sections = 0;
    std::uint8_t speed = 0;
};

// The number of background updates after which the speed stream `speeds` (the STD's S bytes,
// entry N the terminating 0, N = S - 1 map-order entries) has ended the scrolling, when nothing
// else sets the speed on the way.
std::uint32_t scroll_end_frame(const Bytes& speeds);

// A speed stream whose scrolling ends after exactly `end_frame` updates: the five entries the
// background never reads, the given runs, sections at speed `filler`, two last sections whose
// speeds are solved for the frame, and the 0. std::invalid_argument when the runs already pass
// `end_frame` or no pair of speeds meets it.
Bytes speed_stream_ending_at(const std::vector<ScrollRun>& runs, std::uint32_t end_frame, std::uint8_t filler = 16);

// When each synthetic stage ends its program, as the checks on stage timing need it. A stage's
// boss dialogue may begin on the first even frame at or after both `scroll_end` and
// `last_wave` + 1 on which its midboss is idle (stage 1 does not wait for its midboss, and
// stage 3 not for its waves).
struct StageTimeline {
    std::uint16_t scroll_end = 0;  // background updates until the scrolling ends (stage 1: without its midboss)
    std::uint16_t last_wave = 0;   // frame of the last spawn wave
    std::uint16_t gate = 0;        // the frame the boss dialogue may begin on
};

// Stage index 0..6 (6 the Extra stage). The gates:
//   stage 1 (index 0)  4728: its midboss (start 3100) attacks at scroll speed 2 from about 3508,
//                      is shot down by a low-power centre shooter (at 3981) or blown up when the
//                      speed rises at 4113; its explosion sets the speed on its own, so the scroll
//                      ends at 4215 only without it, and the last wave (4727) fixes the gate for
//                      idle and shooting runs alike;
//   stage 2            6982, the scroll and the program ending together, well after the midboss
//                      (start 2600) has left: an immune block in the centre column takes the
//                      shots meant for it from 2600 to about 4600, so that it runs its seventeen
//                      moves and leaves unharmed;
//   stage 3            4000, after the 3,996 frames of its demo;
//   stage 4            7800, after the second appearance of its midboss (starts 2800 and 5600;
//                      unharmed it leaves at 7684);
//   stages 5 and 6     900;
//   Extra              11196, so that its first boss fights from frame 11197.
StageTimeline synthetic_stage_timeline(unsigned stage);

// Valid STD, MAP and MPN bytes for stage 0..6: a scrolling background, and spawn waves of enemies
// whose scripts together use every defined instruction and end or leave the playfield, timed as
// synthetic_stage_timeline gives. The stage number varies the tiles, positions and waves. Stages 1
// and 2 (indices 0 and 1) drop no power items; early in stage 3 and in the Extra stage an enemy
// descends the centre column onto the player's start point and drops full power when it is shot
// or touched; stage 1 keeps enemies firing around frame 900, and stages 5 and 6 have firing
// enemies before their gate. Built once per process.
StageFiles synthetic_stage_files(unsigned stage);

}  // namespace vesk::test
