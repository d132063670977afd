/*
 * Tests the GRCG raster helpers: circlefill reports a filled disc as requests passed to a callback
 * sink, stage_hline clips a horizontal run to the playfield, and stage_pset tells whether a point
 * lies on it. The helper circle collects every request circlefill emits, in order, so a test can
 * compare whole sequences, and run builds the kind 1 run request those sequences are expected to
 * hold. The expected playfield spans columns 32..415 and rows 16..383.
 */
#include "pc98/grcg_raster.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

namespace grcg = vesk::portable::grcg;
using grcg::Request;
using vesk::portable::motion::Point;

// The sink lambda captures out by reference, so out must outlive the circlefill call, which it
// does because the call returns before out is returned.
std::vector<Request> circle(Point centre, std::uint16_t radius) {
    std::vector<Request> out;
    grcg::circlefill(centre, radius, [&](const Request& r) { out.push_back(r); });
    return out;
}

// The casts wrap plain ints to 16 bits, so test values such as 32768 become -32768, which the
// wrapping test relies on.
Request run(int x0, int x1, int y) {
    return Request{1, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y)};
}

TEST(GrcgRaster, CircleRunsForSmallRadii) {
    // Radius 0 yields a single kind 0 request at the centre instead of a run; radius 1 yields six
    // runs, the centre row twice and then rows 49 and 51 each twice.
    EXPECT_EQ(circle({100, 50}, 0), (std::vector<Request>{{0, 100, 100, 50}}));
    EXPECT_EQ(circle({100, 50}, 1), (std::vector<Request>{run(99, 101, 50), run(99, 101, 50), run(99, 101, 49),
                                                          run(99, 101, 51), run(99, 101, 49), run(99, 101, 51)}));
    EXPECT_EQ(circle({100, 50}, 2), (std::vector<Request>{run(98, 102, 50), run(98, 102, 50), run(98, 102, 49),
                                                          run(98, 102, 51), run(99, 101, 48), run(99, 101, 52)}));
}

TEST(GrcgRaster, CircleCoversTheDiscSymmetrically) {
    // Every row from cy - r to cy + r is covered, each by a run centred on cx,
    // and the widest run is the centre row.
    for (std::uint16_t r : {3, 7, 20, 64}) {
        const auto requests = circle({300, 200}, r);
        // Indexed by row offset from 200 - r and filled with -1, so a row that no run covers fails
        // the EXPECT_GE check below.
        std::vector<int> widest(2 * r + 1, -1);
        for (const Request& q : requests) {
            ASSERT_EQ(q.kind, 1);
            // x + x_end == 600 means each run is centred on column 300; for example a half-width
            // of 3 gives 297..303.
            ASSERT_EQ(q.x + q.x_end, 600);
            ASSERT_GE(q.y, 200 - r);
            ASSERT_LE(q.y, 200 + r);
            int& w = widest[q.y - (200 - r)];
            // The half-width of the run is x_end - 300; the widest one seen on each row is kept.
            w = std::max(w, q.x_end - 300);
        }
        for (int row = 0; row <= 2 * r; ++row) {
            EXPECT_GE(widest[row], 0) << "radius " << r << " row " << row;
            EXPECT_EQ(widest[row], widest[2 * r - row]);
            EXPECT_LE(widest[row], r);
        }
        EXPECT_EQ(widest[r], r);
    }
}

TEST(GrcgRaster, CoordinatesWrapToSixteenBits) {
    // With the centre at 32767, the right end 32767 + 1 wraps to -32768; with the centre row at
    // -32768, the row above it, -32768 - 1, wraps to 32767.
    const auto requests = circle({32767, -32768}, 1);
    EXPECT_EQ(requests[0], run(32766, -32768, -32768));
    EXPECT_EQ(requests[2], run(32766, -32768, 32767));
    // A huge radius still ends.
    std::size_t count = 0;
    // 65535 is the largest radius a uint16_t can hold.
    grcg::circlefill({0, 0}, 65535, [&](const Request&) { ++count; });
    EXPECT_GT(count, 0u);
}

TEST(GrcgRaster, EmptySinkIsRefused) {
    // An empty std::function throws std::bad_function_call when called, so this expects circlefill
    // to call the sink.
    EXPECT_THROW(grcg::circlefill({0, 0}, 3, nullptr), std::bad_function_call);
}

TEST(GrcgRaster, LinesClipToThePlayfield) {
    struct Case {
        int x0, x1, y;
        std::optional<Request> clipped;
    };
    // Endpoints may come in either order; a run that misses the playfield entirely gives
    // std::nullopt, and a partial run is cut to 32..415.
    const Case cases[] = {
        {100, 200, 100, run(100, 200, 100)},
        {200, 100, 100, run(100, 200, 100)},   // either order
        {0, 31, 100, std::nullopt},            // entirely left
        {31, 0, 100, std::nullopt},
        {10, 40, 100, run(32, 40, 100)},       // cut at 32
        {40, 10, 100, run(32, 40, 100)},
        {400, 500, 100, run(400, 415, 100)},   // cut at 415
        {500, 600, 100, std::nullopt},         // entirely right
        {-5, 1000, 100, run(32, 415, 100)},
        {32, 32, 100, run(32, 32, 100)},
        {415, 415, 100, run(415, 415, 100)},
        {416, 416, 100, std::nullopt},
        {100, 200, 15, std::nullopt},          // rows outside 16..383
        {100, 200, 16, run(100, 200, 16)},
        {100, 200, 383, run(100, 200, 383)},
        {100, 200, 384, std::nullopt},
        {100, 200, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grcg::stage_hline(static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.x1),
                                    static_cast<std::int16_t>(c.y)),
                  c.clipped)
            << c.x0 << ".." << c.x1 << " row " << c.y;
    }
}

TEST(GrcgRaster, PointsOnThePlayfield) {
    struct Case {
        Point point;
        bool inside;
    };
    const Case cases[] = {
        {{31, 100}, false}, {{416, 100}, false}, {{32, 16}, true},   {{415, 383}, true},
        {{100, 15}, false}, {{100, 384}, false}, {{-1, -1}, false},  {{200, 200}, true},
    };
    // True only for points inside columns 32..415 and rows 16..383, edges included.
    for (const Case& c : cases) EXPECT_EQ(grcg::stage_pset(c.point), c.inside) << c.point.x << "," << c.point.y;
}

}  // namespace
