#pragma once
// Up to sixteen thin circles that grow out of a point or close in on it over 17 frames, started
// by bosses and by the bomb, all drawn in one colour, and the outline raster that draws them.
//
// The game state starts circles (a boss event of kind 2, the bomb) and advances them once per
// game frame; the MAIN picture draws each running circle with `raster`, clipped to the playfield
// (32, 16, 415, 383), in the colour the current boss leaves in its snapshot. A circle runs 17
// updates with radii 4, 12, ..., 132 growing (132 down to 4 closing), then has one erase frame.

#include <array>
#include <cstdint>
#include <vector>

#include "pc98/motion.hpp"

namespace vesk::portable::circle {

struct Circle {
    std::uint8_t state = 0;  // 0 free, 1 running, 2 erase frame
    std::uint8_t age = 0;    // frames since the start
    motion::Point centre;    // pixels of the 640x400 page
    std::int16_t radius = 0;
    std::int16_t step = 0;

    friend bool operator==(const Circle&, const Circle&) = default;
};

struct System {
    std::array<Circle, 16> circles{};
    std::uint8_t colour = 0;  // the palette index every circle is drawn in

    // Starts a circle at a playfield point in sub-pixels; false when all sixteen are busy.
    bool add(motion::Point point, bool grow);
    // One frame: erase frames become free, running circles grow or shrink and end after 17.
    void update();

    friend bool operator==(const System&, const System&) = default;
};

// Inclusive screen bounds of a raster.
struct Clip {
    std::int16_t x0 = 0;
    std::int16_t y0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;

    friend bool operator==(const Clip&, const Clip&) = default;
};

inline constexpr Clip kPlayfield{32, 16, 415, 383};

// The outline points (screen pixels) of the circle about `centre` (screen pixels) that lie inside
// the clip, in the order of the eight-way midpoint walk. Radius 0, or a circle wholly outside the
// clip, gives none. A circle wholly inside gives the points its walk repeats (its left and right
// extremes, the diagonal points) twice; one that the clip cuts gives each of those once, and none
// of its lower half on the clip's last row. 16-bit arithmetic with wrap-around.
std::vector<motion::Point> raster(motion::Point centre, std::uint16_t radius, Clip clip);

// The same points handed one by one to `plot(motion::Point)` in the same order, with nothing
// allocated: the form the picture draws with.
template <class Plot>
void walk(motion::Point centre, std::uint16_t radius, Clip clip, Plot&& plot) {
    // Every coordinate the raster forms is reduced to 16 bits.
    auto wrap = [](int value) { return static_cast<std::int16_t>(value); };
    const std::int16_t r = wrap(radius);
    if (r == 0) return;
    const std::int16_t cx = centre.x;
    const std::int16_t d = wrap(centre.y - clip.y0);  // the centre's row inside the clip
    const std::int16_t f = wrap(clip.y1 - clip.y0);   // the clip's last row
    if (f < wrap(d - r) || wrap(d + r) < 0 || clip.x1 < wrap(cx - r) || wrap(cx + r) < clip.x0) return;
    const bool inside = wrap(d - r) >= 0 && wrap(d + r) <= f && wrap(cx - r) >= clip.x0 && wrap(cx + r) <= clip.x1;

    auto add = [&](int x, int row) {
        const std::int16_t px = wrap(x);
        const std::int16_t pr = wrap(row);
        if (px >= clip.x0 && px <= clip.x1 && pr >= 0 && pr <= f) plot(motion::Point{px, wrap(clip.y0 + pr)});
    };
    // l walks along one axis from 0 while m, the other, shrinks from r; each step plots the eight
    // symmetric points. l grows by one a step, so the walk ends within r + 1 steps.
    int l = 0;
    int m = r;
    std::int16_t e = r;
    while (m >= l) {
        if (l != 0 || inside) {
            add(cx - m, d - l);
            add(cx + m, d - l);
        }
        bool skip = false;
        if (inside || wrap(d + l) < f) {
            add(cx - m, d + l);
            add(cx + m, d + l);
        }
        if (!inside && m == l) skip = true;
        if (!skip) {
            if (m != 0 || inside) {
                add(cx - l, d - m);
                add(cx + l, d - m);
            }
            if (inside || wrap(d + m) < f) {
                add(cx - l, d + m);
                add(cx + l, d + m);
            }
        }
        e = wrap(e - 2 * l - 1);
        if (e < 0) {
            --m;
            e = wrap(e + 2 * m);
        }
        ++l;
    }
}

}  // namespace vesk::portable::circle
