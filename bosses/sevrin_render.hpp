#pragma once
// Drawing helpers of the stage-2 boss that other parts of the picture share: the pixels of a ray
// (the stage-4 rivals draw their lines with it too) and the backdrop the boss's phase selects.
// `sevrin::System::prepare_render` itself is declared with the boss in sevrin.hpp.

#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::sevrin {

// The pixels of a straight line between two points of the 640x400 frame, both ends included, in
// drawing order.
//
// The line is walked from the point with the smaller x (the first point when both x are equal).
// With dx = |end x - start x|, dy = |end y - start y|, n = max(dx, dy) and m = min(dx, dy), the
// major axis moves one pixel per step, n + 1 pixels in all; the minor axis moves one pixel toward
// the end whenever a 16-bit fraction, starting at 32768, carries after adding
// step = m x 65536 / n (0 when n is 0). Because the fraction starts at a half, the minor axis
// lands exactly on the end point for any line of the frame.
//
// `step` is held in 32 bits: for dx = dy it is 65536 itself, which a 16-bit step would turn into 0
// and so into a flat line instead of a diagonal.
//
// std::out_of_range "Sevrin ray exceeds default screen clip" unless both points lie on the frame
// (x below 640 and y below 400, negative values counting as too large).
std::vector<motion::Point> ray_pixels(motion::Point from, motion::Point to);

// The stage-2 backdrop code for the boss's head record: 0 in phases 0 and 254 and in phase 255 up
// to its frame 2; 1 in phase 255 after that; 3 in phase 1, with `value` floor(phase frame / 2);
// 2 in every other phase. Nothing in the game calls it (the MAIN background picks its backdrop
// from the boss's phase itself); it states the boss's side of that choice.
struct Backdrop {
    std::uint32_t code = 0;
    std::uint16_t value = 0;

    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

Backdrop backdrop(const caddel::Snapshot& snapshot);

}  // namespace vesk::portable::sevrin
