#pragma once
// The render side of the second Extra boss (sorlane.hpp): its draw records and their preparation.
//
// `sorlane_render::prepare` turns the boss record into a list of `sorlane::Draw` records, which
// the MAIN picture draws in order with the shape generators and `ilvane5::raster_sprite`
// (ilvane5_render.hpp) and, for the waving halves, with `wave::raster` (super_wave.hpp). The
// preparation changes the record (the hit flash, the wave phase, the explosion rings and the
// palette flash), so the game state runs it once per game frame, never to repaint a picture.
//
// Coordinates are pixels of the 640x400 frame (the playfield is x 32..415, y 16..383); coordinate
// arithmetic wraps at 16 bits.

#include <cstdint>
#include <vector>

#include "bosses/ilvane5_render.hpp"

namespace vesk::portable::sorlane {

struct Snapshot;

// The kind the boss adds to the Ilvane kinds (ilvane5::DrawKind 0 to 10): the cel of `sprite`
// drawn by wave::raster at (x, y) with the record's wave arguments.
inline constexpr ilvane5::DrawKind kWaveSprite = static_cast<ilvane5::DrawKind>(11);

// One draw request: the fields of ilvane5::Draw, then the wave arguments of a kWaveSprite record
// (0 in every other record).
struct Draw {
    ilvane5::DrawKind kind = ilvane5::DrawKind::sprite;
    std::int16_t x = 0;        // sprite: top-left; disc: centre; rectangle: first corner; line: top
    std::int16_t y = 0;
    std::uint16_t sprite = 0;  // sprite number; the radius of a disc
    std::uint16_t colour = 0;  // palette index of a shape; a copied explosion record's colour
    std::int16_t x1 = 0;       // rectangle: second corner; a vertical line's bottom is y1
    std::int16_t y1 = 0;
    std::uint16_t mode = 0;    // laser_colour: its colour mode; 3 on the defeat sprite
    std::int16_t wave_length = 0;
    std::uint16_t wave_amplitude = 0;  // high byte: the render mode; low byte: the amplitude
    std::uint16_t wave_phase = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

}  // namespace vesk::portable::sorlane

namespace vesk::portable::sorlane_render {

// The boss's draw list for the game frame `frame` in render mode `mode` (the game passes 0), in
// this order:
// 1. The boss, unless `sprite` is 0: nothing in phase 255; in phase 254 the magnified defeat cel;
//    while gliding (`wave` non-zero) its two halves as kWaveSprite records (length 80 - wave,
//    amplitude mode x 256 + wave, phase `angle`), after which `angle` advances by 4; with damage
//    the halves flashing on every other damaged frame (`flash_toggle` counts them) and `damage`
//    cleared; else the plain halves and, while `guard` is odd or above 31, the guard shield.
// 2. The explosions of caddel::prepare_explosions (rings advanced, palette flash set).
// 3. The boss's own lasers in every phase, ending with one laser_end record.
// 4. In phase 5 while the columns attack charges (`pattern` 1, phase frame 32 to 95): a colour
//    record and one warning line per column, white on even frames and colour 9 on odd ones.
std::vector<sorlane::Draw> prepare(sorlane::Snapshot& snapshot, std::uint16_t frame, std::uint8_t mode);

// `prepare` into `out`, which is cleared first; a caller may keep its capacity from frame to frame.
void prepare_into(sorlane::Snapshot& snapshot, std::uint16_t frame, std::uint8_t mode,
                  std::vector<sorlane::Draw>& out);

}  // namespace vesk::portable::sorlane_render
