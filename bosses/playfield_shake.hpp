#pragma once
// The playfield shake: the game state keeps a `Shake` (a midboss's shake event sets its frames, a
// boss may request a one-frame offset), `update` turns it into one frame's `Shift` once per game
// frame, and the MAIN picture applies the shift to the composed page with `move`. Only the
// playfield columns 32..415 move; the page's rows are reached through the background's scroll.

#include <cstdint>
#include <vector>

#include "pc98/motion.hpp"

namespace vesk::portable::playfield {

struct Shake {
    motion::Point offset;      // a one-frame shift in pixels requested for the next frame
    std::uint16_t frames = 0;  // frames of shaking left
    std::uint8_t settle = 0;   // frames still reported active after a shift

    friend bool operator==(const Shake&, const Shake&) = default;
};

struct Shift {
    motion::Point offset;     // pixels: x, then y
    std::uint8_t active = 0;
    std::uint8_t spare = 0;   // always 0

    friend bool operator==(const Shift&, const Shift&) = default;
};

// One frame: while frames remain, a 2-pixel shift whose x follows `a` (the frame's parity) and y
// follows `b` (the frame modulo 4); else the requested offset; one more active frame after any
// shift.
Shift update(Shake& shake, std::uint8_t a, std::uint8_t b);

// Shifts the playfield part of a 640x400 page in place: first x (uncovered columns keep their
// pixels), then y (uncovered rows keep theirs); screen row k is page row (k - scroll) mod 400.
// std::invalid_argument "shake page extent/scroll" unless the page holds 256000 elements and the
// scroll is 0..399; "shake move extent" when |x| > 384 or |y| > 400.
void move(std::vector<std::uint8_t>& page, std::uint32_t scroll, const Shift& shift);
void move(std::vector<std::uint32_t>& page, std::uint32_t scroll, const Shift& shift);

}  // namespace vesk::portable::playfield
