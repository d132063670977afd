// The SDL2 substitute's painting, on SDL's dummy video driver: invalidation and WM_PAINT, the
// picture stretched through the window surface at any scale against a plain nearest-pixel
// reference, redrawing only what changed, black borders, and painting through a renderer.

#include "tests/host/substitute_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vesk::test::window_substitute;

TEST(WindowSubstitute, InvalidationBringsOnePaintAndStretchingDoublesTheFrame) {
    SubstituteWindow w;
    ww::Message m;
    EXPECT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
    w.api.InvalidateRect(w.window, nullptr, 0);
    ASSERT_NE(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
    EXPECT_EQ(m.message, ww::wm_paint);
    // WM_PAINT stays until the window is validated.
    ASSERT_NE(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
    EXPECT_EQ(m.message, ww::wm_paint);

    const std::vector<std::uint32_t> frame = test_frame(0x123456);
    EXPECT_EQ(paint(w, frame, 1280, 800), 400);
    EXPECT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
    EXPECT_EQ(doubling_faults(w, frame), 0u);

    // A bottom-up bitmap at another scale lands upright.
    EXPECT_EQ(paint(w, frame, 640, 400, false), 400);
    const sub::Surface flipped = sub::surface(w.window);
    EXPECT_EQ(flipped.pixels[0], frame[399 * 640] & 0xFFFFFF);
    EXPECT_EQ(flipped.pixels[399 * 1280 + 5], frame[5] & 0xFFFFFF);
    // Sources outside the bitmap are refused.
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    ww::BitmapInfo info;
    info.header = {40, 640, 400, 1, 32, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(w.api.StretchDIBits(dc, 0, 0, 1280, 800, 1, 0, 640, 400, frame.data(), &info, ww::dib_rgb_colors,
                                  ww::srccopy),
              0);
    w.api.EndPaint(w.window, &ps);
}

// Each paint must leave exactly the doubled frame, whether the window surface redraws only the
// rows that changed or a renderer scales a texture: after a change in a few rows, after a paint
// of the same frame, and after a paint at another scale that the next doubled paint must cover.
TEST(WindowSubstitute, EveryPaintShowsExactlyTheDoubledFrame) {
    for (const char* presenter : {"", "software"}) {
        SCOPED_TRACE(*presenter != 0 ? presenter : "window surface");
        SubstituteWindow w;
        if (*presenter != 0) {
            ASSERT_TRUE(sub::present_with(w.window, presenter));
        }
        std::vector<std::uint32_t> frame = test_frame(0x654321);
        ASSERT_EQ(paint(w, frame, 1280, 800), 400);
        EXPECT_EQ(doubling_faults(w, frame), 0u);
        for (const std::size_t at : {std::size_t{0}, std::size_t{200 * 640 + 17}, std::size_t{399 * 640 + 639}}) {
            frame[at] ^= 0xFFFFFF;
        }
        ASSERT_EQ(paint(w, frame, 1280, 800), 400);
        EXPECT_EQ(doubling_faults(w, frame), 0u) << "after a change in three rows";
        ASSERT_EQ(paint(w, frame, 1280, 800), 400);
        EXPECT_EQ(doubling_faults(w, frame), 0u) << "after the same frame again";
        ASSERT_EQ(paint(w, test_frame(0), 640, 400), 400);
        ASSERT_EQ(paint(w, frame, 1280, 800), 400);
        EXPECT_EQ(doubling_faults(w, frame), 0u) << "after a paint at another scale";
    }
    SubstituteWindow w;
    EXPECT_FALSE(sub::present_with(w.window, "no such renderer"));
    const std::vector<std::uint32_t> frame = test_frame(0x0F0F0F);
    ASSERT_EQ(paint(w, frame, 1280, 800), 400);
    EXPECT_EQ(doubling_faults(w, frame), 0u);

    // Rows of six pixels, no whole number of groups of four: changes in the last two are drawn,
    // alone and with one in the first four.
    std::vector<std::uint32_t> small{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ww::BitmapInfo info;
    info.header = {40, 6, -2, 1, 32, 0, 0, 0, 0, 0, 0};
    const std::vector<std::vector<std::size_t>> changes{{}, {5}, {6, 11}};
    for (const std::vector<std::size_t>& changed : changes) {
        for (const std::size_t at : changed) small[at] = 0xABCDEF;
        ww::PaintStruct ps;
        const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
        ASSERT_EQ(w.api.StretchDIBits(dc, 4, 2, 12, 4, 0, 0, 6, 2, small.data(), &info, ww::dib_rgb_colors,
                                      ww::srccopy),
                  2);
        w.api.EndPaint(w.window, &ps);
        const sub::Surface surface = sub::surface(w.window);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(surface.pixels[static_cast<std::size_t>((2 + y) * 1280 + 4 + x)],
                          small[static_cast<std::size_t>(y / 2 * 6 + x / 2)])
                    << "pixel " << x << "," << y << " after " << changed.size() << " changes";
    }
}

namespace {

struct Placement {
    int x, y, width, height;
};

// What a plain nearest-pixel stretch of the 640x400 `frame` onto `place` leaves on `before`.
std::vector<std::uint32_t> stretched(std::vector<std::uint32_t> before, int surface_width, int surface_height,
                                     const std::vector<std::uint32_t>& frame, const Placement& place) {
    for (int y = 0; y < surface_height; ++y) {
        for (int x = 0; x < surface_width; ++x) {
            if (x < place.x || y < place.y || x >= place.x + place.width || y >= place.y + place.height) continue;
            const std::int64_t sx = (std::int64_t{x} - place.x) * 640 / place.width;
            const std::int64_t sy = (std::int64_t{y} - place.y) * 400 / place.height;
            before[static_cast<std::size_t>(y * surface_width + x)] =
                frame[static_cast<std::size_t>(sy * 640 + sx)] & 0xFFFFFF;
        }
    }
    return before;
}

// Pixels of the surface that differ from `expected`, with the first of them.
std::string faults(const sub::Surface& surface, const std::vector<std::uint32_t>& expected) {
    if (surface.pixels.size() != expected.size()) return "a surface of another size";
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (surface.pixels[i] == expected[i]) continue;
        if (count++ == 0) first = i;
    }
    if (count == 0) return "";
    return std::to_string(count) + " pixels, the first at " + std::to_string(first % surface.width) + "," +
           std::to_string(first / surface.width);
}

// One paint: optional black rectangles, then the frame stretched onto `place`.
void paint_at(SubstituteWindow& w, const std::vector<std::uint32_t>& frame, const Placement& place,
              const std::vector<Placement>& black = {}) {
    ww::BitmapInfo info;
    info.header = {40, 640, -400, 1, 32, 0, 0, 0, 0, 0, 0};
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    ASSERT_NE(dc, nullptr);
    for (const Placement& b : black) {
        EXPECT_EQ(w.api.PatBlt(dc, b.x, b.y, b.width, b.height, ww::blackness), 1);
    }
    w.api.SetStretchBltMode(dc, ww::coloroncolor);
    EXPECT_EQ(w.api.StretchDIBits(dc, place.x, place.y, place.width, place.height, 0, 0, 640, 400, frame.data(), &info,
                                  ww::dib_rgb_colors, ww::srccopy),
              400);
    w.api.EndPaint(w.window, &ps);
}

bool covers(const sub::Area& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

}  // namespace

// Every scale the window may choose, and destinations the surface clips on each side: the first
// paint, a paint that changes a few pixels (only they are redrawn, and the part sent covers
// them), and the same frame again (nothing is redrawn or sent) each leave exactly what a plain
// nearest-pixel stretch would.
TEST(WindowSubstitute, AnyScaleShowsTheNearestPixelsAndRedrawsOnlyWhatChanged) {
    struct Case {
        const char* name;
        int surface_width, surface_height;
        Placement place;
    };
    const Case cases[] = {
        {"1x", 800, 500, {80, 50, 640, 400}},
        {"2x", 1280, 800, {0, 0, 1280, 800}},
        {"3x", 1920, 1200, {0, 0, 1920, 1200}},
        {"2.7x fitted on 1920x1080", 1920, 1080, {96, 0, 1728, 1080}},
        {"fitted on 1366x768", 1366, 768, {69, 0, 1228, 767}},
        {"1.15x by 1.37x, stretched", 737, 551, {0, 0, 737, 551}},
        {"halved", 640, 400, {100, 50, 320, 200}},
        {"clipped on the left", 1280, 800, {-101, 0, 1280, 800}},
        {"clipped on the right", 1280, 800, {301, 10, 1280, 800}},
        {"clipped at the top", 1280, 800, {0, -77, 1280, 800}},
        {"clipped at the bottom", 1280, 800, {5, 499, 1280, 800}},
        {"larger than the surface on every side", 1280, 800, {-333, -201, 1920, 1200}},
        {"wholly outside", 640, 400, {640, 0, 1280, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubstituteWindow w(c.surface_width, c.surface_height);
        const sub::Surface blank = sub::surface(w.window);
        ASSERT_EQ(blank.width, c.surface_width);
        std::vector<std::uint32_t> frame = test_frame(0x2468AC);
        paint_at(w, frame, c.place);
        std::vector<std::uint32_t> expected =
            stretched(blank.pixels, c.surface_width, c.surface_height, frame, c.place);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after the first paint";

        for (const int at : {0, 639, 399 * 640, 399 * 640 + 639}) frame[static_cast<std::size_t>(at)] ^= 0x808080;
        paint_at(w, frame, c.place);
        expected = stretched(expected, c.surface_width, c.surface_height, frame, c.place);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after the corners changed";

        // One pixel in the middle of a row: a small part around it is sent.
        frame[200 * 640 + 317] ^= 0x808080;
        paint_at(w, frame, c.place);
        expected = stretched(expected, c.surface_width, c.surface_height, frame, c.place);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after one pixel changed";
        const sub::Area sent = sub::last_sent(w.window);
        // The surface pixel in the middle of the source pixel's area; a smaller picture leaves
        // some source pixels out.
        const int x = c.place.x + (2 * 317 + 1) * c.place.width / 1280;
        const int y = c.place.y + (2 * 200 + 1) * c.place.height / 800;
        const bool shown =
            (x - c.place.x) * 640 / c.place.width == 317 && (y - c.place.y) * 400 / c.place.height == 200;
        if (shown && x >= 0 && y >= 0 && x < c.surface_width && y < c.surface_height) {
            EXPECT_TRUE(covers(sent, x, y)) << "the change at " << x << "," << y << " was not sent";
        }
        EXPECT_LE(std::int64_t{sent.width} * sent.height * 100, std::int64_t{c.surface_width} * c.surface_height)
            << "one changed pixel sent " << sent.width << "x" << sent.height;

        paint_at(w, frame, c.place);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after the same frame again";
        EXPECT_EQ(sub::last_sent(w.window).width * sub::last_sent(w.window).height, 0) << "an unchanged frame was sent";
    }
}

// What the surface shows is known only for one placement: after a paint elsewhere or a black
// rectangle over the picture, the next paint draws the whole picture though its source is the
// same; after another frame, every row.
TEST(WindowSubstitute, ThePictureIsDrawnWhollyAgainAfterAnythingElseDrewOverIt) {
    SubstituteWindow w(1920, 1080);
    const sub::Surface blank = sub::surface(w.window);
    const std::vector<std::uint32_t> frame = test_frame(0x13579B);
    const std::vector<std::uint32_t> other = test_frame(0xFDB975);
    const Placement fitted{96, 0, 1728, 1080};
    const Placement doubled{320, 140, 1280, 800};
    const std::vector<std::uint32_t> expected = stretched(blank.pixels, 1920, 1080, frame, fitted);

    paint_at(w, frame, fitted);
    paint_at(w, other, doubled);
    paint_at(w, frame, fitted);
    EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after a paint at another scale";

    paint_at(w, frame, fitted, {{500, 300, 200, 100}});
    paint_at(w, frame, fitted);
    EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after a black rectangle over the picture";

    // The same placement with the source moved by one row and one column: only the values count.
    paint_at(w, other, fitted);
    paint_at(w, frame, fitted);
    EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after another frame";
}

// Black borders around the picture are filled once; later paints neither fill nor send them
// again until something draws over them.
TEST(WindowSubstitute, BlackBordersAreFilledOnceAndAgainOnlyWhenDrawnOver) {
    for (const char* presenter : {"", "software"}) {
        SCOPED_TRACE(*presenter != 0 ? presenter : "window surface");
        SubstituteWindow w(1600, 800);
        if (*presenter != 0) {
            ASSERT_TRUE(sub::present_with(w.window, presenter));
        }
        const std::vector<std::uint32_t> frame = test_frame(0x5A5A5A);
        const Placement whole{0, 0, 1600, 800};
        const Placement fitted{160, 0, 1280, 800};
        const std::vector<Placement> borders{{0, 0, 160, 800}, {1440, 0, 160, 800}};
        // The picture over all of the surface first, so that the borders have something to cover.
        paint_at(w, test_frame(0xFFFFFF), whole);
        paint_at(w, frame, fitted, borders);
        const std::vector<std::uint32_t> expected =
            stretched(std::vector<std::uint32_t>(1600 * 800, 0), 1600, 800, frame, fitted);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after the first paint with borders";
        paint_at(w, frame, fitted, borders);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after the same paint again";
        if (*presenter == 0) {
            EXPECT_EQ(sub::last_sent(w.window).width * sub::last_sent(w.window).height, 0)
                << "borders already black were sent again";
        }
        // Drawn over, the borders are black again only through another fill.
        paint_at(w, test_frame(0xFFFFFF), whole);
        paint_at(w, frame, fitted, borders);
        EXPECT_EQ(faults(sub::surface(w.window), expected), "") << "after a paint over the borders";
    }
    SubstituteWindow w(640, 400);
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    EXPECT_EQ(w.api.PatBlt(dc, 0, 0, 10, 10, 0x00FF0062), 0) << "WHITENESS is not given";
    EXPECT_EQ(w.api.PatBlt(dc, 700, 0, 10, 10, ww::blackness), 1) << "outside the surface: nothing to fill";
    EXPECT_EQ(w.api.PatBlt(dc, -5, -5, 0, 10, ww::blackness), 1);
    EXPECT_EQ(w.api.PatBlt(nullptr, 0, 0, 10, 10, ww::blackness), 0);
    w.api.EndPaint(w.window, &ps);
}

// PatBlt paints black where asked, clipped to the window, and a doubled picture drawn after it
// over the same place is whole again.
TEST(WindowSubstitute, PatBltPaintsBlackAndTheNextPictureIsWhole) {
    SubstituteWindow w;
    const std::vector<std::uint32_t> frame = test_frame(0x2468AC);
    ASSERT_EQ(paint(w, frame, 1280, 800), 400);
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    EXPECT_EQ(w.api.PatBlt(dc, -10, 100, 60, 50, ww::blackness), 1);
    EXPECT_EQ(w.api.PatBlt(dc, 0, 0, 10, 10, ww::srccopy), 0);  // only BLACKNESS
    w.api.EndPaint(w.window, &ps);
    const sub::Surface surface = sub::surface(w.window);
    for (int y = 95; y < 155; ++y) {
        for (int x = 0; x < 60; ++x) {
            const std::uint32_t shown = surface.pixels[static_cast<std::size_t>(y * 1280 + x)];
            if (y >= 100 && y < 150 && x < 50) {
                EXPECT_EQ(shown, 0u) << x << "," << y;
            } else {
                EXPECT_EQ(shown, frame[static_cast<std::size_t>(y / 2 * 640 + x / 2)] & 0xFFFFFF) << x << "," << y;
            }
        }
    }
    ASSERT_EQ(paint(w, frame, 1280, 800), 400);
    EXPECT_EQ(doubling_faults(w, frame), 0u);
}
