#include "op/music_polygons.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vesk::portable::op_music {

namespace {

constexpr std::int64_t one = 65536;  // 16.16 fixed point
constexpr std::int64_t pixel_centre = 32768;

// The three values drawn last at every placement: fall speed, angle and spin.
void draw_angles(Polygon& p, const Random& random) {
    p.dy = static_cast<std::int16_t>((random() & 3) * 16 + 32);
    p.angle = static_cast<std::uint8_t>(random() & 0xFF);
    const int spin = 4 - (random() & 7);
    p.spin = static_cast<std::int8_t>(spin == 0 ? 4 : spin);
}

void place(Polygon& p, const Random& random) {
    p.x = static_cast<std::int16_t>(random() % plane_width);
    p.y = static_cast<std::int16_t>(random() % 6400);
    const int dx = 4 - (random() & 7);
    p.dx = static_cast<std::int16_t>(dx == 0 ? 1 : dx);
    draw_angles(p, random);
}

// 100 pixels above the top, somewhere new, possibly faster sideways than at the first placement.
void reenter(Polygon& p, const Random& random) {
    p.x = static_cast<std::int16_t>(random() % plane_width);
    p.y = -1600;
    const int dx = 8 - (random() & 15);
    p.dx = static_cast<std::int16_t>(dx == 0 ? 1 : dx);
    draw_angles(p, random);
}

std::size_t next_corner(std::size_t corner, bool forward, std::size_t n) {
    return forward ? (corner + 1) % n : (corner + n - 1) % n;
}

// One side of the fill, walked down from the top: from corner `start` towards `end`, `dir`
// giving the direction of the corner numbers.
struct Edge {
    std::size_t start = 0;
    std::size_t end = 0;
    std::int64_t x = 0;  // 16.16
    std::int64_t step = 0;
};

class Filler {
public:
    Filler(std::span<std::uint8_t> plane, std::span<const motion::Point> points)
        : plane_(plane), points_(points), n_(points.size() - 1) {}

    void run();

private:
    std::size_t next(std::size_t corner, bool forward) const { return next_corner(corner, forward, n_); }
    std::int64_t y_of(std::size_t corner) const { return points_[corner].y; }
    std::int64_t x_of(std::size_t corner) const { return points_[corner].x; }
    static std::int64_t slope(std::int64_t dx, std::int64_t dy) {
        const std::int64_t step = static_cast<std::int64_t>(motion::wrap(static_cast<int>(dx))) * one;
        return dy != 0 ? step / dy : step;
    }
    Edge begin(std::size_t start, bool forward) const;
    void resume(Edge& edge, bool forward, std::int64_t row) const;
    void fill_row(std::int64_t row, std::int64_t xa, std::int64_t xb);

    std::span<std::uint8_t> plane_;
    std::span<const motion::Point> points_;
    std::size_t n_;
};

Edge Filler::begin(std::size_t start, bool forward) const {
    const detail::Side side = detail::enter_plane(points_, start, forward);
    Edge edge;
    edge.start = side.start;
    edge.end = side.end;
    std::int64_t x0 = x_of(edge.start);
    std::int64_t y0 = y_of(edge.start);
    const std::int64_t x1 = x_of(edge.end);
    const std::int64_t y1 = y_of(edge.end);
    if (y0 < 0) {
        x0 += (x1 - x0) * (-y0) / (y1 - y0);
        y0 = 0;
    }
    edge.x = x0 * one + pixel_centre;
    edge.step = slope(x1 - x0, y1 - y0);
    return edge;
}

void Filler::resume(Edge& edge, bool forward, std::int64_t row) const {
    edge.start = edge.end;
    edge.end = next(edge.start, forward);
    edge.x = x_of(edge.start) * one + pixel_centre;
    edge.step = slope(x_of(edge.end) - x_of(edge.start), y_of(edge.end) - row);
}

void Filler::fill_row(std::int64_t row, std::int64_t xa, std::int64_t xb) {
    // Only a shape that is not convex can take a segment above the plane.
    if (row < 0) {
        return;
    }
    const std::int64_t from = std::max<std::int64_t>(std::min(xa, xb), 0);
    const std::int64_t to = std::min<std::int64_t>(std::max(xa, xb), plane_width - 1);
    std::uint8_t* out = plane_.data() + row * plane_width;
    for (std::int64_t x = from; x <= to; ++x) {
        out[x] |= 1;
    }
}

void Filler::run() {
    std::int64_t top = y_of(0);
    std::size_t t1 = 0;
    std::size_t t2 = 0;
    std::int64_t min_x = x_of(0);
    std::int64_t max_x = min_x;
    std::int64_t max_y = top;
    for (std::size_t k = 1; k < n_; ++k) {
        const std::int64_t y = y_of(k);
        if (y < top) {
            top = y;
            t1 = k;
            t2 = k;
        } else if (y == top) {
            t2 = k;
        }
        min_x = std::min(min_x, x_of(k));
        max_x = std::max(max_x, x_of(k));
        max_y = std::max(max_y, y);
    }
    if (top > plane_height - 1 || min_x > plane_width - 1 || max_x < 0 || max_y < 0) {
        return;
    }
    // A top edge between the last corner and the first: the sides start on either end of it.
    std::size_t back_start = t1;
    std::size_t forward_start = t2;
    if (t1 == 0 && t2 == n_ - 1) {
        back_start = n_ - 1;
        forward_start = 0;
    }
    Edge back = begin(back_start, false);
    Edge forward = begin(forward_start, true);

    std::int64_t line = std::max<std::int64_t>(top, 0);
    const std::int64_t bottom = std::min<std::int64_t>(max_y, plane_height - 1);
    if (bottom < line) {
        return;
    }
    std::size_t segments = 1;
    for (;;) {
        // A segment normally stops a row above the corner where a side ends; the next one starts
        // on that corner's row.
        const std::int64_t m = std::min(y_of(back.end), y_of(forward.end));
        const std::int64_t last = m < bottom ? std::max(m - 1, line) : std::max(line, bottom);
        for (std::int64_t row = line; row <= last; ++row) {
            fill_row(row, back.x >> 16, forward.x >> 16);
            back.x += back.step;
            forward.x += forward.step;
        }
        if (m >= bottom) {
            return;
        }
        if (y_of(back.end) == m) {
            resume(back, false, m);
        }
        if (y_of(forward.end) == m) {
            resume(forward, true, m);
        }
        detail::check_segments(++segments, n_);
        line = m;
    }
}

}  // namespace

// Corners above the plane are passed by; the edge that comes down into it is clipped. The fill
// skips shapes wholly above the plane, so some corner always stops the walk.
detail::Side detail::enter_plane(std::span<const motion::Point> points, std::size_t start, bool forward) {
    const std::size_t n = points.size() - 1;
    Side side{start, next_corner(start, forward, n)};
    std::size_t moves = 0;
    while (points[side.end].y < 0) {
        if (++moves > n) {
            throw std::logic_error("Music polygon edge");
        }
        side.start = side.end;
        side.end = next_corner(side.end, forward, n);
    }
    return side;
}

// Each side moves on only while its end lies above the bottom row, at most n - 1 times before
// it meets the lowest corner, so a fill takes at most 2n - 1 segments.
void detail::check_segments(std::size_t segments, std::size_t corners) {
    if (segments > 2 * corners + 1) {
        throw std::invalid_argument("Music polygon is not convex");
    }
}

std::uint32_t corner_count(std::size_t polygon) { return static_cast<std::uint32_t>(polygon / 4 + 3); }

std::int16_t radius(std::size_t polygon) { return static_cast<std::int16_t>((polygon % 4 + 4) * 16); }

void update_polygons(State& state, const Random& random, const DrawPolygon& draw_polygon) {
    if (!state.initialized) {
        for (Polygon& p : state.polygons) {
            place(p, random);
        }
        state.initialized = true;
    }
    std::array<motion::Point, 7> corners{};
    for (std::size_t i = 0; i < polygon_count; ++i) {
        Polygon& p = state.polygons[i];
        const std::uint32_t n = corner_count(i);
        const int centre_y = p.y >> 4;  // rounded down
        for (std::uint32_t k = 0; k < n; ++k) {
            const auto angle = static_cast<std::uint8_t>((k * 256) / n + p.angle);
            const motion::Point offset = motion::polar(angle, radius(i));
            corners[k] = motion::Point{motion::wrap(p.x + offset.x), motion::wrap(centre_y + offset.y)};
        }
        corners[n] = corners[0];

        p.x = motion::wrap(p.x + p.dx);
        p.y = motion::wrap(p.y + p.dy);
        p.angle = static_cast<std::uint8_t>(p.angle + p.spin);
        // A centre that went left of 0 counts as far right as well.
        const auto x = static_cast<std::uint16_t>(p.x);
        if (x == 0 || x > 638) {
            p.dx = motion::wrap(-p.dx);
        }
        if (p.y > 7999) {
            reenter(p, random);
        }
        draw_polygon(std::span<const motion::Point>(corners.data(), n + 1));
    }
}

void paint_polygon(std::span<std::uint8_t> plane, std::span<const motion::Point> points) {
    if (plane.size() != plane_bytes || points.size() < 4) {
        throw std::invalid_argument("Music polygon geometry");
    }
    if (points.back() != points.front()) {
        throw std::invalid_argument("Music polygon closure");
    }
    Filler(plane, points).run();
}

}  // namespace vesk::portable::op_music
