#pragma once
// The pool of thick vertical lasers of the stage-5, stage-6 and second Extra bosses. A laser drops
// from a point of the playfield to its bottom edge: a thin charging line, then it widens, holds and
// narrows away.
//
// The pool is a plain value member of the game state, reset at every stage load by `initialize`.
// A boss fills the template (slot 0) field by field (`origin`, `charge_frames`, `hold_frames`,
// `colour`, `max_width`, `step`) and calls `add`; its update calls `update` once per game frame with
// the player's position; its render preparation turns `draws` into pictures (the MAIN picture draws
// op 3 circles and op 4 rectangles as filled spans in the current colour).
//
// Units: `origin` and the player in subpixels (1/16 pixel) of the playfield; widths in pixels;
// `Draw` fields in pixels of the 640x400 frame (the playfield at x 32..415, y 16..383).
// Arithmetic is 16-bit with wrap-around, as the recorded demos depend on it.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc98/motion.hpp"

namespace vesk::portable::laser {

struct Slot {
    std::uint8_t state = 0;  // 0 free, 1 charge, 2 grow, 3 hold, 4 shrink
    motion::Point origin;    // top of the laser, subpixels
    std::int16_t frame = 0;  // frames in the current state
    std::int16_t charge_frames = 0;
    std::int16_t hold_frames = 0;
    std::uint8_t colour = 0;  // outer band; the middle band is colour + 1, the core 15
    std::int16_t max_width = 0;  // half-width reached at the end of growing, pixels
    std::int16_t width = 0;      // current half-width, pixels
    std::int16_t step = 0;       // width change per frame while growing and shrinking

    friend bool operator==(const Slot&, const Slot&) = default;
};

inline constexpr std::uint8_t kFree = 0;
inline constexpr std::uint8_t kCharge = 1;
inline constexpr std::uint8_t kGrow = 2;
inline constexpr std::uint8_t kHold = 3;
inline constexpr std::uint8_t kShrink = 4;

// One drawing command; fields an op does not use are 0.
//   op 1  set the colour: mode 192 (read-modify-write), colour
//   op 2  vertical line at x from y to y2
//   op 3  filled circle centred at (x, y) with radius
//   op 4  filled rectangle from (x, y) to (x2, y2), inclusive
//   op 5  end of the list (always last)
// The fields are signed: X - width goes below 0 near the left edge.
struct Draw {
    std::uint8_t op = 0;
    std::int16_t mode = 0;
    std::int16_t colour = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t x2 = 0;
    std::int16_t y2 = 0;
    std::int16_t radius = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

inline constexpr std::uint8_t kSetColour = 1;
inline constexpr std::uint8_t kVerticalLine = 2;
inline constexpr std::uint8_t kCircle = 3;
inline constexpr std::uint8_t kRectangle = 4;
inline constexpr std::uint8_t kEnd = 5;
inline constexpr std::int16_t kColourMode = 192;
inline constexpr std::int16_t kBottomRow = 383;  // the playfield's last screen row

// Sound effects the pool asks for: 5 when a laser starts charging, 6 when it starts growing.
using SoundCallback = std::function<void(std::uint16_t effect)>;

struct System {
    std::array<Slot, 3> slots{};  // [0] the template, [1] and [2] the live lasers
    // 1 once the player lies inside a live laser's damage area; the bosses also set it when their
    // bullets hit. The game state reads it after the boss's update, takes it as a hit on the player
    // and clears it; the pool never clears it.
    std::uint8_t player_hit = 0;

    // Stage load: both live slots free; the template's frame 0, state 1, width 1, step 1 (its other
    // fields keep what the last boss left).
    void initialize();

    // Copies the template into slot 1 when free, else slot 2 when free, then calls `sound` with 5
    // (when not empty). Both busy: false and nothing changes.
    bool add(const SoundCallback& sound);

    // Copies the template into slot index + 1 whatever its state. std::out_of_range
    // "thick laser slot" for an index above 1.
    void pull(unsigned index);

    // One game frame of both live slots, then the player test: a slot growing, holding or shrinking
    // after its step hits the player (subpixels) when player.y >= origin.y + 8 width and
    // |player.x - origin.x| <= 16 width - min(4 width, 256). `sound` gets 6 when a laser starts
    // growing.
    void update(motion::Point player, const SoundCallback& sound);

    // The drawing commands of the live slots in slot order, ending with op 5.
    std::vector<Draw> draws() const;

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::laser
