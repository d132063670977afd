#include "host/icon.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::icon {

namespace {

// The drawing lives on a 1024x1024 design square. Each pixel is sampled on a 4x4 grid; a sample
// and the shapes are compared in a common integer space where a design unit is `scale` long and
// a sample sits at an odd multiple of 1024, so no division is ever rounded.
constexpr int design = 1024;
constexpr int grid = 4;

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

struct Triangle {
    Point a, b, c;
    std::uint32_t rgb = 0;
};

constexpr std::uint32_t outline_rgb = 0x38D8FF;
constexpr std::uint32_t fill_top_rgb = 0x1E2C50;
constexpr std::uint32_t fill_bottom_rgb = 0x0A0E1C;
constexpr int corner_radius = 184;
constexpr int outline_width = 56;  // at least one pixel at any size

// Topmost first: the flame's core, the flame, the cockpit, then the ship's two halves (the right
// one shaded). The ship is an arrowhead: nose, wing tips and a notch at the tail.
constexpr Triangle ship[] = {
    {{480, 680}, {544, 680}, {512, 830}, 0xFFE070},
    {{450, 680}, {574, 680}, {512, 930}, 0xFF9428},
    {{512, 300}, {566, 470}, {458, 470}, 0x2AA8E8},
    {{512, 150}, {174, 820}, {512, 640}, 0xF4F7FF},
    {{512, 150}, {512, 640}, {850, 820}, 0xC4D0EA},
};

std::int64_t cross(Point o, Point a, Point p) { return (a.x - o.x) * (p.y - o.y) - (a.y - o.y) * (p.x - o.x); }

bool inside(const Triangle& t, std::int64_t scale, Point p) {
    const Point a{t.a.x * scale, t.a.y * scale}, b{t.b.x * scale, t.b.y * scale}, c{t.c.x * scale, t.c.y * scale};
    const std::int64_t d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// Inside the square [inset, side - inset] with corners rounded to `radius` (all in sample space).
bool inside_rounded(std::int64_t side, std::int64_t inset, std::int64_t radius, Point p) {
    const std::int64_t lo = inset, hi = side - inset;
    if (p.x < lo || p.x > hi || p.y < lo || p.y > hi) return false;
    const std::int64_t dx = std::max<std::int64_t>({lo + radius - p.x, p.x - (hi - radius), 0});
    const std::int64_t dy = std::max<std::int64_t>({lo + radius - p.y, p.y - (hi - radius), 0});
    return dx * dx + dy * dy <= radius * radius;
}

std::uint32_t channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

std::uint32_t gradient(std::int64_t y, std::int64_t side) {
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        const auto top = static_cast<std::int64_t>(channel(fill_top_rgb, shift));
        const auto bottom = static_cast<std::int64_t>(channel(fill_bottom_rgb, shift));
        out |= static_cast<std::uint32_t>(top + (bottom - top) * y / side) << shift;
    }
    return out;
}

}  // namespace

std::vector<std::uint32_t> pixels(int size) {
    if (size < 1 || size > design) throw std::invalid_argument("icon size out of range");
    const std::int64_t scale = 2 * std::int64_t{size} * grid;  // one design unit in sample space
    const std::int64_t side = design * scale;
    const std::int64_t pixel = side / size;
    const std::int64_t width = std::max<std::int64_t>(outline_width * scale, pixel);
    const std::int64_t outer_radius = corner_radius * scale;
    const std::int64_t inner_radius = std::max<std::int64_t>(outer_radius - width, 0);

    std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t sum[3] = {0, 0, 0};
            std::uint32_t covered = 0;
            for (int j = 0; j < grid; ++j) {
                for (int i = 0; i < grid; ++i) {
                    const Point p{(std::int64_t{x} * grid + i) * 2 * design + design,
                                  (std::int64_t{y} * grid + j) * 2 * design + design};
                    if (!inside_rounded(side, 0, outer_radius, p)) continue;
                    std::uint32_t rgb = outline_rgb;
                    if (inside_rounded(side, width, inner_radius, p)) {
                        rgb = gradient(p.y, side);
                        for (const Triangle& t : ship) {
                            if (inside(t, scale, p)) {
                                rgb = t.rgb;
                                break;
                            }
                        }
                    }
                    sum[0] += channel(rgb, 16);
                    sum[1] += channel(rgb, 8);
                    sum[2] += channel(rgb, 0);
                    ++covered;
                }
            }
            if (covered == 0) continue;
            constexpr std::uint32_t samples = grid * grid;
            const std::uint32_t alpha = (covered * 255 + samples / 2) / samples;
            std::uint32_t argb = alpha << 24;
            for (int c = 0; c < 3; ++c) argb |= ((sum[c] + covered / 2) / covered) << (16 - 8 * c);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] = argb;
        }
    }
    return out;
}

}  // namespace vesk::portable::icon
