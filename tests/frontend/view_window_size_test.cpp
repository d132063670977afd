// Where the window opens and where the picture goes inside it, on the screens players have:
// small laptops, full HD and 4K, at 100% to 200% display scaling, with and without a frame.

#include "frontend/view_window_size.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ws = vesk::portable::window_size;
namespace ww = vesk::portable::win32_window;

// Rectangles print as {left, top, right, bottom} in failures (also in the window tests).
namespace vesk::portable::win32_window {
inline void PrintTo(const Rect& r, std::ostream* out) {
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace vesk::portable::win32_window

namespace {

constexpr ws::Frame windows10{8, 31, 8, 8};   // WS_OVERLAPPEDWINDOW at 96 DPI
constexpr ws::Frame windows150{11, 45, 11, 11};  // the same at 144 DPI
constexpr ws::Frame frameless{};               // the SDL substitute before the window manager answers

}  // namespace

TEST(WindowSize, ThePreferredClientIsAWholeMultipleOfThePicture) {
    struct Case {
        std::uint32_t dpi;
        ws::Size client;
    };
    const Case cases[] = {
        {96, {1280, 800}},   {120, {1280, 800}},   // 125%: 1600x1000 rounds down to 2x
        {144, {1920, 1200}}, {168, {1920, 1200}},  // 150%, 175%
        {192, {2560, 1600}}, {288, {3840, 2400}},  // 200%, 300%
        {72, {640, 400}},    {48, {640, 400}},    {0, {640, 400}},  // never below 1x
    };
    for (const Case& c : cases) EXPECT_EQ(ws::preferred_client(c.dpi), c.client) << c.dpi;
}

TEST(WindowSize, TheWindowOpensWhollyInsideTheWorkAreaWithThePicturesShape) {
    struct Case {
        const char* screen;
        ww::Rect work;
        ws::Frame frame;
        std::uint32_t dpi;
        ww::Rect window;
    };
    const Case cases[] = {
        // Room for 1280x800 and its frame: that size, centred.
        {"1920x1080", {0, 0, 1920, 1040}, windows10, 96, {312, 100, 1608, 939}},
        {"3840x2160", {0, 0, 3840, 2120}, windows10, 96, {1272, 640, 2568, 1479}},
        {"3840x2160 at 200%", {0, 0, 3840, 2120}, {16, 62, 16, 16}, 192, {624, 221, 3216, 1899}},
        {"2560x1600 at 150%", {0, 0, 2560, 1560}, windows150, 144, {309, 152, 2251, 1408}},
        // Too small: the largest 8:5 client that fits with its frame.
        {"1366x768", {0, 0, 1366, 728}, windows10, 96, {127, 2, 1239, 726}},         // 1096x685
        {"1280x720", {0, 0, 1280, 680}, windows10, 96, {120, 0, 1160, 679}},         // 1024x640
        {"1920x1080 at 150%", {0, 0, 1920, 1040}, windows150, 144, {165, 2, 1755, 1038}},  // 1568x980
        {"1366x768 frameless", {0, 0, 1366, 768}, frameless, 96, {71, 1, 1295, 766}},  // 1224x765
        {"1280x800 frameless", {0, 0, 1280, 800}, frameless, 96, {0, 0, 1280, 800}},
        // A second monitor to the right, its taskbar at the top.
        {"right of 1920, 1366x768", {1920, 40, 3286, 768}, windows10, 96, {2047, 42, 3159, 766}},
        // Nothing sensible fits: one step of the shape, still centred.
        {"tiny", {0, 0, 10, 10}, windows10, 96, {-7, -17, 17, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const ww::Rect window = ws::opening_window(c.work, c.frame, c.dpi);
        EXPECT_EQ(window, c.window);
        const std::int32_t client_width = window.right - window.left - c.frame.width();
        const std::int32_t client_height = window.bottom - window.top - c.frame.height();
        EXPECT_EQ(client_width * 5, client_height * 8);  // exactly 8:5
        if (c.work.right - c.work.left >= 40) {
            EXPECT_GE(window.left, c.work.left);
            EXPECT_GE(window.top, c.work.top);
            EXPECT_LE(window.right, c.work.right);
            EXPECT_LE(window.bottom, c.work.bottom);
        }
    }
}

TEST(WindowSize, AWindowIsMovedAndShrunkIntoTheWorkArea) {
    const ww::Rect work{0, 0, 1366, 728};
    EXPECT_EQ(ws::inside({100, 50, 1396, 889}, work), (ww::Rect{70, 0, 1366, 728}));   // too tall
    EXPECT_EQ(ws::inside({-100, -50, 1400, 900}, work), work);                         // larger both ways
    EXPECT_EQ(ws::inside({1000, 600, 1500, 900}, work), (ww::Rect{866, 428, 1366, 728}));  // off the corner
    EXPECT_EQ(ws::inside({-30, 10, 470, 310}, work), (ww::Rect{0, 10, 500, 310}));
    EXPECT_EQ(ws::inside({10, 20, 30, 40}, work), (ww::Rect{10, 20, 30, 40}));          // already inside
}

TEST(WindowSize, ThePictureIsTheLargestCentredRectangleOfItsShape) {
    struct Case {
        ws::Size client;
        bool integer;
        ww::Rect picture;
    };
    const Case cases[] = {
        {{1280, 800}, false, {0, 0, 1280, 800}},
        {{1366, 768}, false, {69, 0, 1297, 768}},       // maximised on a small laptop: bars left and right
        {{1920, 1080}, false, {96, 0, 1824, 1080}},
        {{3840, 2160}, false, {192, 0, 3648, 2160}},
        {{800, 600}, false, {0, 50, 800, 550}},         // 4:3: bars above and below
        {{1096, 685}, false, {0, 0, 1096, 685}},        // the opening size on 1366x768
        {{640, 400}, false, {0, 0, 640, 400}},
        {{8, 5}, false, {0, 0, 8, 5}},
        {{1, 1}, false, {0, 0, 1, 0}},                  // nothing to draw
        {{1280, 800}, true, {0, 0, 1280, 800}},
        {{1366, 768}, true, {363, 184, 1003, 584}},     // 1x
        {{1920, 1080}, true, {320, 140, 1600, 940}},    // 2x
        {{1920, 1200}, true, {0, 0, 1920, 1200}},       // 3x exactly
        {{3840, 2160}, true, {320, 80, 3520, 2080}},    // 5x
        {{1279, 800}, true, {319, 200, 959, 600}},      // one pixel short of 2x
        {{600, 300}, true, {-20, -50, 620, 350}},       // smaller than 1x: centred and clipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client.width << "x" << c.client.height << (c.integer ? " integer" : ""));
        EXPECT_EQ(ws::picture_rect(c.client, c.integer), c.picture);
    }
}
