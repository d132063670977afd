#include "op/music_polygons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/main.hpp"
#include "support/expect_throw.hpp"

namespace vesk::portable::op_music {
namespace {

using motion::Point;
using vesk::test::expect_throw_message;

// A random source that hands out a script of values, then zeros, and counts its draws.
struct Script {
    std::vector<std::uint16_t> values;
    std::size_t drawn = 0;
    Random source() {
        return [this] { return drawn < values.size() ? values[drawn++] : (++drawn, std::uint16_t{0}); };
    }
};

struct Drawn {
    std::vector<std::vector<Point>> lists;
    DrawPolygon sink() {
        return [this](std::span<const Point> points) { lists.emplace_back(points.begin(), points.end()); };
    }
};

// A state already placed: every polygon still, far from the edges, well above the re-entry line.
State placed() {
    State state;
    state.initialized = true;
    for (Polygon& p : state.polygons) p = Polygon{320, 1600, 0, 32, 0, 0};
    return state;
}

TEST(MusicPolygons, FirstPlacementDrawsSixValuesPerPolygonInOrder) {
    Script script;
    // Polygon 0: x, y, dx, then dy, angle and spin.
    script.values = {1000, 7000, 4, 3, 0x1FF, 4, 639, 6399, 7, 0, 0x80, 7};
    State state;
    Drawn drawn;
    update_polygons(state, script.source(), drawn.sink());
    EXPECT_EQ(script.drawn, 96u);
    EXPECT_TRUE(state.initialized);
    // The move of the first frame follows the placement.
    const Polygon& p0 = state.polygons[0];
    EXPECT_EQ(p0.dx, 1);     // 4 - 4 is 0, which becomes 1
    EXPECT_EQ(p0.x, 361);    // 1000 mod 640, moved by dx
    EXPECT_EQ(p0.dy, 80);    // 3 * 16 + 32
    EXPECT_EQ(p0.y, 680);    // 7000 mod 6400 + 80
    EXPECT_EQ(p0.spin, 4);   // 4 - 4 is 0, which becomes 4
    EXPECT_EQ(p0.angle, 3);  // 0xFF + 4
    const Polygon& p1 = state.polygons[1];
    EXPECT_EQ(p1.dx, -3);
    EXPECT_EQ(p1.x, 636);
    EXPECT_EQ(p1.dy, 32);
    EXPECT_EQ(p1.y, 6399 + 32);
    EXPECT_EQ(p1.spin, -3);
    EXPECT_EQ(p1.angle, 0x7D);
    ASSERT_EQ(drawn.lists.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(drawn.lists[i].size(), corner_count(i) + 1) << i;
        EXPECT_EQ(drawn.lists[i].front(), drawn.lists[i].back()) << i;
    }
    // Polygon 0's corners were made before the move: centre (360, 600 / 16 ... rounded down).
    EXPECT_EQ(drawn.lists[0][0], (Point{static_cast<std::int16_t>(360 + motion::polar(0xFF, 64).x),
                                        static_cast<std::int16_t>(37 + motion::polar(0xFF, 64).y)}));

    // A placed state draws nothing more.
    update_polygons(state, script.source(), drawn.sink());
    EXPECT_EQ(script.drawn, 96u);
}

TEST(MusicPolygons, ShapesAndRadii) {
    const std::uint32_t corners[] = {3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
    const std::int16_t radii[] = {64, 80, 96, 112};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(corner_count(i), corners[i]);
        EXPECT_EQ(radius(i), radii[i % 4]);
    }
    State state = placed();
    state.polygons[4] = Polygon{100, 1615, 0, 32, 0, 0};  // a square of radius 64 centred at (100, 100)
    Drawn drawn;
    Script script;
    update_polygons(state, script.source(), drawn.sink());
    EXPECT_EQ(drawn.lists[4], (std::vector<Point>{{164, 100}, {100, 164}, {36, 100}, {100, 36}, {164, 100}}));
    // Polygon 0 (three corners, radius 64) at angle 0: corners at angles 0, 85 and 170.
    EXPECT_EQ(drawn.lists[0][0], (Point{384, 100}));
    const Point second = motion::polar(85, 64);
    EXPECT_EQ(drawn.lists[0][1],
              (Point{static_cast<std::int16_t>(320 + second.x), static_cast<std::int16_t>(100 + second.y)}));
}

TEST(MusicPolygons, MovesBouncesAndReentries) {
    struct Case {
        const char* label;
        Polygon before;
        std::vector<std::uint16_t> draws;
        Polygon after;
        std::size_t drawn;
    };
    const Case cases[] = {
        {"moves and spins", {100, 160, 2, 48, 250, 7}, {}, {102, 208, 2, 48, 1, 7}, 0},
        {"bounces at 0", {1, 160, -1, 32, 0, 0}, {}, {0, 192, 1, 32, 0, 0}, 0},
        {"bounces at 639", {638, 160, 1, 32, 0, 0}, {}, {639, 192, -1, 32, 0, 0}, 0},
        {"not at 638", {637, 160, 1, 32, 0, 0}, {}, {638, 192, 1, 32, 0, 0}, 0},
        {"bounces when negative", {1, 160, -3, 32, 0, 0}, {}, {-2, 192, 3, 32, 0, 0}, 0},
        {"no re-entry at 7999", {300, 7919, 0, 80, 0, 0}, {}, {300, 7999, 0, 80, 0, 0}, 0},
        {"re-entry at 8000", {300, 7920, 0, 80, 0, 0}, {650, 0, 3, 0x42, 0}, {10, -1600, 8, 80, 0x42, 4}, 5},
        {"re-entry dx 0 becomes 1", {300, 7968, 0, 32, 0, 0}, {5, 8, 0, 1, 7}, {5, -1600, 1, 32, 1, -3}, 5},
        {"re-entry dx as low as -7", {300, 7968, 0, 32, 0, 0}, {5, 15, 0, 1, 7}, {5, -1600, -7, 32, 1, -3}, 5},
    };
    for (const Case& c : cases) {
        State state = placed();
        state.polygons[7] = c.before;
        Script script;
        script.values = c.draws;
        Drawn drawn;
        update_polygons(state, script.source(), drawn.sink());
        EXPECT_EQ(state.polygons[7], c.after) << c.label;
        EXPECT_EQ(script.drawn, c.drawn) << c.label;
    }
}

TEST(MusicPolygons, MissingCallablesFail) {
    State state = placed();
    Script script;
    Drawn drawn;
    EXPECT_THROW(update_polygons(state, script.source(), DrawPolygon{}), std::bad_function_call);
    State fresh;
    EXPECT_THROW(update_polygons(fresh, Random{}, drawn.sink()), std::bad_function_call);
}

Bytes blank_plane() { return Bytes(plane_bytes, 0); }

std::vector<Point> closed(std::vector<Point> corners) {
    corners.push_back(corners.front());
    return corners;
}

// The filled runs of each row: first and last column, or (-1, -1) for an empty row; a row that is
// not one run is reported as (-2, -2).
std::vector<std::pair<int, int>> runs(const Bytes& plane) {
    std::vector<std::pair<int, int>> out(400, {-1, -1});
    for (int y = 0; y < 400; ++y) {
        int first = -1;
        int last = -1;
        int pieces = 0;
        for (int x = 0; x < 640; ++x) {
            if ((plane[y * 640 + x] & 1) == 0) continue;
            if (last != x - 1) ++pieces;
            if (first < 0) first = x;
            last = x;
        }
        out[y] = pieces > 1 ? std::pair{-2, -2} : std::pair{first, last};
    }
    return out;
}

TEST(MusicPolygons, TheTriangle) {
    Bytes plane = blank_plane();
    paint_polygon(plane, closed({{10, 10}, {20, 10}, {10, 20}}));
    const auto rows = runs(plane);
    for (int y = 0; y < 400; ++y) {
        if (y < 10 || y > 20) {
            EXPECT_EQ(rows[y], (std::pair{-1, -1})) << y;
        } else {
            EXPECT_EQ(rows[y], (std::pair{10, 20 - (y - 10)})) << y;
        }
    }
}

TEST(MusicPolygons, ClippedAtTheTopAndOutsideThePlane) {
    Bytes plane = blank_plane();
    // Apex 10 rows above the plane: both edges start at row 0, ten pixels in.
    paint_polygon(plane, closed({{100, -10}, {120, 10}, {80, 10}}));
    const auto rows = runs(plane);
    for (int y = 0; y <= 10; ++y) EXPECT_EQ(rows[y], (std::pair{90 - y, 110 + y})) << y;
    EXPECT_EQ(rows[11], (std::pair{-1, -1}));

    const std::vector<std::vector<Point>> outside = {
        {{10, -50}, {60, -20}, {0, -1}},     // above
        {{-50, 10}, {-1, 60}, {-70, 300}},   // left
        {{640, 10}, {700, 60}, {650, 300}},  // right
        {{10, 400}, {60, 420}, {0, 500}},    // below
    };
    for (const auto& corners : outside) {
        Bytes untouched = blank_plane();
        paint_polygon(untouched, closed(corners));
        EXPECT_EQ(untouched, blank_plane());
    }
    // A horizontal top edge between the last corner and the first.
    Bytes square = blank_plane();
    paint_polygon(square, closed({{30, 5}, {30, 8}, {20, 8}, {20, 5}}));
    const auto square_rows = runs(square);
    for (int y = 5; y <= 8; ++y) EXPECT_EQ(square_rows[y], (std::pair{20, 30})) << y;
    EXPECT_EQ(square_rows[4], (std::pair{-1, -1}));
    EXPECT_EQ(square_rows[9], (std::pair{-1, -1}));
}

TEST(MusicPolygons, Failures) {
    Bytes plane = blank_plane();
    Bytes short_plane(plane_bytes - 1);
    const std::vector<Point> triangle = closed({{10, 10}, {20, 10}, {10, 20}});
    expect_throw_message<std::invalid_argument>([&] { paint_polygon(short_plane, triangle); },
                                                "Music polygon geometry");
    expect_throw_message<std::invalid_argument>(
        [&] {
            paint_polygon(plane, closed({{1, 1}, {5, 5}}));
        },
        "Music polygon geometry");
    expect_throw_message<std::invalid_argument>(
        [&] {
            paint_polygon(plane, std::vector<Point>{{10, 10}, {20, 10}, {10, 20}, {10, 11}});
        },
        "Music polygon closure");
    EXPECT_EQ(plane, blank_plane());

    // The fill leaves shapes wholly above the plane alone before any side is walked, and its
    // sides reach the lowest corner within 2n - 1 segments; both guards are checked directly.
    const std::vector<Point> above = closed({{10, -50}, {60, -20}, {0, -1}});
    for (const bool forward : {false, true})
        for (std::size_t start = 0; start < 3; ++start)
            expect_throw_message<std::logic_error>([&] { detail::enter_plane(above, start, forward); },
                                                   "Music polygon edge");
    paint_polygon(plane, above);
    EXPECT_EQ(plane, blank_plane());
    // Corners above the plane are passed by in the walk's direction, across the list's end.
    const std::vector<Point> dipping = closed({{0, -9}, {5, -3}, {9, 4}, {3, -7}});
    const auto side = [&](std::size_t start, bool forward) {
        const detail::Side s = detail::enter_plane(dipping, start, forward);
        return std::pair{s.start, s.end};
    };
    EXPECT_EQ(side(0, true), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(side(3, true), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(side(0, false), (std::pair<std::size_t, std::size_t>{3, 2}));
    EXPECT_EQ(side(1, false), (std::pair<std::size_t, std::size_t>{3, 2}));
    // From the only corner in the plane, either way round the whole list.
    EXPECT_EQ(side(2, true), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(side(2, false), (std::pair<std::size_t, std::size_t>{3, 2}));
    for (const std::size_t corners : {3u, 6u}) {
        EXPECT_NO_THROW(detail::check_segments(2 * corners + 1, corners));
        expect_throw_message<std::invalid_argument>([&] { detail::check_segments(2 * corners + 2, corners); },
                                                    "Music polygon is not convex");
    }
}

// A shape that is not convex can take its second side back up above the plane after the top
// was clipped; the rows above the plane are skipped instead of written before its start.
TEST(MusicPolygons, AShapeThatTurnsBackAboveThePlaneStaysInside) {
    Bytes plane = blank_plane();
    paint_polygon(plane, closed({{100, -50}, {200, 10}, {210, -30}, {220, 100}, {50, 100}}));
    for (std::size_t i = 0; i < plane.size(); ++i) ASSERT_LE(plane[i], 1) << i;
    const auto rows = runs(plane);
    EXPECT_NE(rows[0].first, -1);
    EXPECT_NE(rows[100].first, -1);
    EXPECT_EQ(rows[101].first, -1);
}

// Random convex polygons of 3 to 9 corners, many crossing each edge of the plane: every row from
// the clipped top to the bottom corner that the shape reaches is one run within a pixel of the
// exact edges (a pixel and a half where the top was clipped, whose start is truncated), no other
// row is touched, and only bit 0 changes.
TEST(MusicPolygons, RandomConvexPolygonsFillOneRunPerRow) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const double pi = std::acos(-1.0);
    int crossing[4] = {};
    int polygons = 0;
    double worst[2] = {};  // unclipped, clipped at the top
    while (polygons < 300) {
        const int n = 3 + static_cast<int>(next() % 7);
        const double cx = -150.0 + next() % 940;
        const double cy = -150.0 + next() % 700;
        const double r = 5.0 + next() % 250;
        std::vector<double> angles;
        for (int k = 0; k < n; ++k) angles.push_back(2 * pi * (next() % 3600) / 3600.0);
        std::sort(angles.begin(), angles.end());
        std::vector<Point> corners;
        for (const double a : angles)
            corners.push_back({static_cast<std::int16_t>(std::lround(cx + r * std::cos(a))),
                               static_cast<std::int16_t>(std::lround(cy + r * std::sin(a)))});
        // Only strictly convex corner lists count.
        bool convex = true;
        for (int k = 0; k < n && convex; ++k) {
            const Point a = corners[k];
            const Point b = corners[(k + 1) % n];
            const Point c = corners[(k + 2) % n];
            const long cross = static_cast<long>(b.x - a.x) * (c.y - b.y) - static_cast<long>(b.y - a.y) * (c.x - b.x);
            convex = cross > 0;
        }
        if (!convex) continue;
        ++polygons;

        int top = 1 << 20, bottom = -(1 << 20), left = 1 << 20, right = -(1 << 20);
        for (const Point& p : corners) {
            top = std::min<int>(top, p.y);
            bottom = std::max<int>(bottom, p.y);
            left = std::min<int>(left, p.x);
            right = std::max<int>(right, p.x);
        }
        crossing[0] += top < 0 && bottom >= 0;
        crossing[1] += top <= 399 && bottom > 399;
        crossing[2] += left < 0 && right >= 0;
        crossing[3] += left <= 639 && right > 639;

        Bytes plane(plane_bytes);
        for (auto& b : plane) b = static_cast<std::uint8_t>(next() & 0xFE);
        const Bytes before = plane;
        paint_polygon(plane, closed(corners));
        // One assertion a plane: a quarter of a million of them is most of the test's time.
        std::size_t changed = 0;
        while (changed < plane.size() && (plane[changed] & 0xFE) == before[changed]) ++changed;
        ASSERT_EQ(changed, plane.size()) << polygons;

        const auto rows = runs(plane);
        const double tolerance = top < 0 ? 1.5 : 1.0;
        for (int y = 0; y < 400; ++y) {
            // The exact span of the row.
            double lo = 1e9, hi = -1e9;
            for (int k = 0; k < n; ++k) {
                const Point a = corners[k];
                const Point b = corners[(k + 1) % n];
                if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
                if (a.y == b.y) {
                    lo = std::min<double>({lo, static_cast<double>(a.x), static_cast<double>(b.x)});
                    hi = std::max<double>({hi, static_cast<double>(a.x), static_cast<double>(b.x)});
                } else {
                    const double x = a.x + static_cast<double>(b.x - a.x) * (y - a.y) / (b.y - a.y);
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
            ASSERT_NE(rows[y].first, -2) << "polygon " << polygons << " row " << y;
            if (lo > hi || hi < -tolerance || lo > 639.0 + tolerance) {
                ASSERT_EQ(rows[y].first, -1) << "polygon " << polygons << " row " << y;
                continue;
            }
            if (hi < tolerance || lo > 639.0 - tolerance) continue;  // grazing a side
            ASSERT_NE(rows[y].first, -1) << "polygon " << polygons << " row " << y;
            const double want_lo = std::clamp(lo, 0.0, 639.0);
            const double want_hi = std::clamp(hi, 0.0, 639.0);
            const double miss = std::max(std::abs(rows[y].first - want_lo), std::abs(rows[y].second - want_hi));
            worst[top < 0] = std::max(worst[top < 0], miss);
            ASSERT_LE(miss, tolerance) << "polygon " << polygons << " row " << y << " run " << rows[y].first << ".."
                                       << rows[y].second << " exact " << lo << ".." << hi;
        }
    }
    for (const int c : crossing) EXPECT_GE(c, 30);
    RecordProperty("worst_miss", std::to_string(worst[0]));
    RecordProperty("worst_miss_clipped", std::to_string(worst[1]));
}

}  // namespace
}  // namespace vesk::portable::op_music
