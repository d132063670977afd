#include "bosses/circles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace vp = vesk::portable;
namespace circle = vp::circle;
using vp::motion::Point;

namespace {

using Counts = std::map<std::pair<int, int>, int>;

Counts counts(const std::vector<Point>& points) {
    Counts out;
    for (const Point& p : points) ++out[{p.x, p.y}];
    return out;
}

const circle::Clip kWide{-1000, -1000, 2000, 2000};

}  // namespace

TEST(CircleRaster, NothingForRadiusZeroOrACircleOutsideTheClip) {
    EXPECT_TRUE(circle::raster({200, 200}, 0, circle::kPlayfield).empty());
    for (const Point centre : {Point{200, -5}, Point{200, 404}, Point{11, 200}, Point{436, 200}})
        EXPECT_TRUE(circle::raster(centre, 20, circle::kPlayfield).empty()) << centre.x << "," << centre.y;
    // A circle whose bottom touches the clip's first row keeps the points on that row only.
    const std::vector<Point> touching = circle::raster({200, -4}, 20, circle::kPlayfield);
    ASSERT_FALSE(touching.empty());
    for (const Point& p : touching) EXPECT_EQ(p.y, 16);
    EXPECT_EQ(counts(touching).at({200, 16}), 2);
}

TEST(CircleRaster, ACircleInsideRepeatsItsExtremesAndDiagonals) {
    for (const int r : {1, 5, 20, 132}) {
        SCOPED_TRACE(r);
        const std::vector<Point> points = circle::raster({220, 200}, static_cast<std::uint16_t>(r), kWide);
        const Counts seen = counts(points);
        for (const auto& [at, n] : seen) {
            const double distance = std::hypot(at.first - 220, at.second - 200);
            EXPECT_LT(std::abs(distance - r), 1.0) << at.first << "," << at.second;
        }
        // Eight points a step of the walk.
        EXPECT_EQ(points.size() % 8, 0u);
        EXPECT_EQ(seen.at({220 - r, 200}), 2);
        EXPECT_EQ(seen.at({220 + r, 200}), 2);
        EXPECT_EQ(seen.at({220, 200 - r}), 2);
        EXPECT_EQ(seen.at({220, 200 + r}), 2);
        // The same circle on the playfield, which holds it whole, is the same list.
        if (r < 150) {
            EXPECT_EQ(circle::raster({220, 200}, static_cast<std::uint16_t>(r), circle::kPlayfield), points);
        }
    }
}

TEST(CircleRaster, AClippedCircleKeepsEachPointOnceAndSparesTheLastRow) {
    struct Case {
        Point centre;
        int radius;
    };
    const Case cases[] = {
        {{200, 370}, 20},   // cut by the last row
        {{40, 200}, 20},    // cut on the left
        {{410, 30}, 132},   // cut on the right and the top
        {{223, 300}, 132},  // the largest radius, cut by the last row
    };
    const circle::Clip clip = circle::kPlayfield;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.y << " r " << c.radius);
        const auto radius = static_cast<std::uint16_t>(c.radius);
        const Counts clipped = counts(circle::raster(c.centre, radius, clip));
        const Counts whole = counts(circle::raster(c.centre, radius, kWide));
        // The clipped circle holds the points of the whole one inside the clip, except the lower
        // half's points on the last row.
        Counts expected;
        for (const auto& [at, n] : whole) {
            const bool in = at.first >= clip.x0 && at.first <= clip.x1 && at.second >= clip.y0 && at.second <= clip.y1;
            if (in && at.second != clip.y1) expected[at] = 1;
        }
        const int cx = c.centre.x, cy = c.centre.y, r = c.radius;
        const std::pair<int, int> top{cx, cy - r}, bottom{cx, cy + r};
        if (expected.count(top)) expected[top] = 2;
        if (expected.count(bottom)) expected[bottom] = 2;
        EXPECT_EQ(clipped, expected);
        for (const auto& [at, n] : clipped) EXPECT_NE(at.second, clip.y1);
    }
    // The left extreme of the first case lies inside: once, where an inside circle has it twice.
    EXPECT_EQ(counts(circle::raster({200, 370}, 20, clip)).at({180, 370}), 1);
}

TEST(CircleSystem, DrawnRadiiGrowAndCloseOverSeventeenFrames) {
    for (const bool grow : {true, false}) {
        circle::System circles;
        ASSERT_TRUE(circles.add({100, 100}, grow));
        std::vector<int> drawn;
        while (circles.circles[0].state != 0) {
            if (circles.circles[0].state == 1) drawn.push_back(circles.circles[0].radius);
            circles.update();
        }
        ASSERT_EQ(drawn.size(), 17u);
        EXPECT_EQ(drawn.front(), grow ? 4 : 132);
        EXPECT_EQ(drawn.back(), grow ? 132 : 4);
    }
}
