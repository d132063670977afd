#pragma once
// The Music Room's background: sixteen convex polygons of three to six corners that spin, drift
// sideways and fall down the screen, re-entering from above. They are drawn only into bit 0 of
// each pixel's colour index (the blue plane), over a snapshot of the picture's own bit 0 restored
// before every frame, so they show as colour changes and never touch the picture's other bits.
//
// The random source is the resident process generator; how many values are drawn, and in which
// order, is behaviour: 6 per polygon at the first placement (96), 5 per re-entry.

#include <cstdint>
#include <functional>
#include <span>

#include "op/music_state.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::op_music {

using Random = std::function<std::uint16_t()>;
// Receives a polygon's closed corner list: the corners in order, then the first one again.
using DrawPolygon = std::function<void(std::span<const motion::Point>)>;

inline constexpr std::int32_t plane_width = 640;
inline constexpr std::int32_t plane_height = 400;
inline constexpr std::size_t plane_bytes = 256000;

std::uint32_t corner_count(std::size_t polygon);
std::int16_t radius(std::size_t polygon);

// One animation frame: places the polygons when not yet placed, then for each polygon in index
// order makes its corner list, moves it (bouncing off the sides, re-entering from above once its
// centre is more than 500 pixels down) and hands the list made before the move to `draw`.
// An empty callable is the standard bad-function-call error.
void update_polygons(State& state, const Random& random, const DrawPolygon& draw);

// Fills a convex polygon, given as a closed point list, by setting bit 0 of the covered bytes of
// a 640x400 plane: every row from the top corner to the bottom corner, both included, clipped to
// the plane, each as one run between the two edges walked down from the top (16.16 fixed point
// from the pixel centre). Failures, all std::invalid_argument unless said: "Music polygon
// geometry" (a plane of other than 256,000 bytes, fewer than 4 points), "Music polygon closure"
// (the last point is not the first), "Music polygon is not convex" (more segments than a convex
// shape has), std::logic_error "Music polygon edge" (an edge that never comes down into the plane).
void paint_polygon(std::span<std::uint8_t> plane, std::span<const motion::Point> points);

namespace detail {

// The two corners between which a side of the fill, walked from corner `start` of a closed
// point list (`forward`: rising corner numbers), first comes down into the plane (y >= 0).
// std::logic_error "Music polygon edge" when no corner does; the fill never asks for that.
struct Side {
    std::size_t start = 0;
    std::size_t end = 0;
};
Side enter_plane(std::span<const motion::Point> points, std::size_t start, bool forward);

// The fill's count of segments for a shape of `corners` corners: std::invalid_argument "Music
// polygon is not convex" above 2 x corners + 1.
void check_segments(std::size_t segments, std::size_t corners);

}  // namespace detail

}  // namespace vesk::portable::op_music
