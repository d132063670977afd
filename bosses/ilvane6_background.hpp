#pragma once
// The stage-6 fight's backdrop, in place of the stage background while the boss is active: the
// playfield filled with colour 1, then the entrance wipe, then a scrolling checkerboard of 32x32
// squares in colours 0 and 1 under 56 drifting particles, whose movement changes with the boss's
// phases and whose timer pulses the background colour (palette colour 0).
//
// The game state keeps one `Background` beside the boss. When the fight starts it sets the
// checkerboard (paragraph 0xAF30, start 1200, top start 2480, column 4, two passes), the particle
// cel 120 and respawn speed 16 with everything else zero, and the colour to the dialogue's three
// bytes (`start`). Then, once per game frame before the boss's update, it calls `prepare_render`
// with the boss's phase and phase frame as the previous frame left them, and copies `colour` into
// the boss's `background`. Both calls change state (particles, modes, timer, colour, the scroll),
// so a repaint of the same frame must not repeat them.
//
// Particle positions are playfield subpixels; draw records hold frame pixels. The checkerboard
// works in byte offsets of the PC-98 graphics page (80 bytes a row, 8 pixels a byte).

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/ilvane6_pixels.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::ilvane6 {

struct BackgroundShape {
    motion::Point position;  // playfield subpixels
    std::uint8_t angle = 0;
    std::uint8_t speed = 0;  // subpixels per frame

    friend bool operator==(const BackgroundShape&, const BackgroundShape&) = default;
};

// How a particle is kept inside the margin; 0 until the first particle step chooses one.
enum class ShapeClip : std::uint8_t {
    respawn = 1,  // accelerates by one subpixel a frame; once outside, back at (3072, 2944)
    wrap = 2,     // once outside, over to the other side
};

// The checkerboard as runs of 32 pixels. Its lowest band of squares starts at `paragraph` (16-byte
// units, 0xA800 the page's top-left) and reaches `start` bytes below it; the bands above are 32
// rows high, alternating their column; the topmost, cut at the playfield's top row, reaches
// `top_start` bytes below that row. Each pass draws one colour's squares, every other 32 pixels of
// each row. A frame grows the lowest band by 4 rows upward and shrinks the topmost by 4, so the
// pattern repeats every 8 frames with the colours exchanged.
struct Checkerboard {
    std::uint16_t paragraph = 0;
    std::uint16_t start = 0;      // byte offset of the lowest band's bottom row from `paragraph`
    std::uint16_t top_start = 0;  // the same for the topmost band
    std::uint8_t column = 0;      // 4 or 8: the byte column of the lowest band's first square
    std::uint8_t passes = 0;      // colours drawn: the first pass colour 0, the others colour 1
    std::vector<Run> runs;

    // Rebuilds `runs`, then scrolls. std::domain_error "checkerboard paragraph outside
    // visible-layout range" for a `paragraph` outside 0xA850..0xAF6C. `runs` keeps its storage:
    // from the first call on it holds room for the largest frame the layout allows.
    void prepare_render();

    friend bool operator==(const Checkerboard&, const Checkerboard&) = default;
};

// One backdrop request for the MAIN picture (frame pixels).
//   0  marker (value 128 the list, 192 the particles); nothing drawn
//   1  the current colour = value
//   2  fill the playfield with the current colour
//   3  draw the checkerboard's runs (raster_runs)
//   4  the entrance wipe: the blocks of cel `value` (0..15) of the stage's block sheet in the boss
//      snapshot's `entrance_mark` colour
//   5  a particle: the 16x16 cel value - 28 of the shared effect sheet as a one-colour mask at
//      (x, y) in the current colour (raster_mono)
//   6  end marker; nothing drawn
struct BackgroundDraw {
    std::uint8_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t value = 0;

    friend bool operator==(const BackgroundDraw&, const BackgroundDraw&) = default;
};

struct Background {
    static constexpr std::size_t kShapes = 56;

    std::array<BackgroundShape, kShapes> shapes{};
    std::uint16_t particle_cel = 0;   // sprite number of the particles, 120..125
    std::uint16_t respawn_speed = 0;  // the speed of a respawned particle
    std::uint8_t mode = 0;            // the movement mode, 0..17, only ever forward in a fight
    std::uint8_t timer = 0;           // the mode timer, which also drives the colour pulse
    std::uint8_t colour_latched = 0;  // once 1, mode 16 no longer changes the colour
    std::array<std::uint8_t, 3> colour{};  // R, G, B of palette colour 0 (high-nibble values)
    ShapeClip clip{};
    Checkerboard checkerboard;
    std::vector<BackgroundDraw> draws;

    // The backdrop at a fight's start with the dialogue's colour.
    static Background start(const std::array<std::uint8_t, 3>& dialogue_colour);

    // Rebuilds `draws` for the boss's phase and phase frame, advancing the particles, modes,
    // colour and checkerboard: phase 0 a filled playfield (the particles set up at its frame 2),
    // phase 1 the wipe over the fill (frames 0..31) or the checkerboard, phases 2..253 the
    // checkerboard and the particles, 254 and 255 the fill and the particles.
    void prepare_render(std::uint8_t phase, std::int16_t phase_frame, randring::SharedRandomRing& ring);

    // One particle step (colour, mode, movement), appending its records to `draws`.
    void particles(std::uint8_t phase, randring::SharedRandomRing& ring);

    // `draws` emptied, then `particles`.
    void update_particles(std::uint8_t phase, randring::SharedRandomRing& ring);

    // Keeps a particle within x -127..6271, y -127..6143 by `clip`. std::domain_error
    // "background clip callback is not initialized" for any other clip value.
    static void clip_shape(BackgroundShape& shape, ShapeClip clip, std::uint16_t respawn_speed);

    friend bool operator==(const Background&, const Background&) = default;
};

}  // namespace vesk::portable::ilvane6
