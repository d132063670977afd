// The finder the window scripts judge the window's picture with: it must report where and how
// large any nearest-neighbour scaler drew the frame, and find nothing where a smoothing scaler,
// another picture, a cut-off picture or a stray lit pixel is.
#include "support/screen_picture.hpp"

#include "support/expect_throw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vt = vesk::test;

namespace {

constexpr std::uint32_t screen_width = 1366;
constexpr std::uint32_t screen_height = 768;

// A 640x400 frame with a black margin of 8 pixels (as the title's has none, the finder must not
// rely on one either way) and a different colour in nearly every pixel, so that a picture a
// pixel too large or too small differs somewhere.
vt::Image frame_with(std::uint32_t margin) {
    vt::Image frame{640, 400, std::vector<std::uint32_t>(640 * 400, 0)};
    std::uint32_t state = 12345;
    for (std::uint32_t y = margin; y < 400 - margin; ++y) {
        for (std::uint32_t x = margin; x < 640 - margin; ++x) {
            state = state * 1103515245u + 12345u;
            frame.pixels[y * 640 + x] = ((state >> 8) & 0xFFFFFF) | 0x010101;
        }
    }
    return frame;
}

vt::Image black_screen() {
    return {screen_width, screen_height, std::vector<std::uint32_t>(std::size_t{screen_width} * screen_height, 0)};
}

// Which source pixel a scaler takes for screen pixel i of `size`, from `source` pixels.
enum class Scaler { left_edge, centre, fixed_point };
std::uint32_t source_of(Scaler scaler, std::uint32_t i, std::uint32_t size, std::uint32_t source) {
    switch (scaler) {
    case Scaler::left_edge: return static_cast<std::uint32_t>(std::uint64_t{i} * source / size);
    case Scaler::centre: return static_cast<std::uint32_t>((2 * std::uint64_t{i} + 1) * source / (2 * std::uint64_t{size}));
    case Scaler::fixed_point: {
        // A 16.16 step from half a step in, as software blitters do.
        const std::uint64_t step = (std::uint64_t{source} << 16) / size;
        return static_cast<std::uint32_t>((step / 2 + i * step) >> 16);
    }
    }
    return 0;
}

void draw(vt::Image& screen, const vt::Image& frame, const vt::Rect& at, Scaler scaler) {
    for (std::uint32_t y = 0; y < at.height; ++y) {
        for (std::uint32_t x = 0; x < at.width; ++x) {
            screen.pixels[std::size_t{at.y + y} * screen.width + at.x + x] =
                frame.at(source_of(scaler, x, at.width, frame.width), source_of(scaler, y, at.height, frame.height));
        }
    }
}

std::string text(const std::optional<vt::Rect>& r) {
    if (!r) return "none";
    return std::to_string(r->x) + " " + std::to_string(r->y) + " " + std::to_string(r->width) + " " +
           std::to_string(r->height);
}

}  // namespace

TEST(ScreenPicture, FindsEachScalersPictureAtItsPlaceAndSize) {
    struct Case {
        const char* what;
        vt::Rect client;
        vt::Rect picture;
    };
    const Case cases[] = {
        {"1x in a 640x400 client", {100, 50, 640, 400}, {100, 50, 640, 400}},
        {"at the left of its client (the script judges the centring)", {40, 20, 1300, 740}, {40, 20, 1184, 740}},
        {"fullscreen on 1366x768: centred, black at the sides", {0, 0, 1366, 768}, {69, 0, 1228, 768}},
        {"a wide client: black at the sides", {10, 30, 1100, 500}, {160, 30, 800, 500}},
        {"a tall client: black above and below", {10, 30, 800, 640}, {10, 100, 800, 500}},
        {"stretched to the client: the true size", {0, 0, 1366, 768}, {0, 0, 1366, 768}},
        {"smaller than the frame", {200, 200, 512, 320}, {200, 200, 512, 320}},
        {"an odd size", {300, 100, 1001, 626}, {300, 100, 1001, 626}},
    };
    for (const std::uint32_t margin : {0u, 8u}) {
        const vt::Image frame = frame_with(margin);
        for (const Case& c : cases) {
            for (const Scaler scaler : {Scaler::left_edge, Scaler::centre, Scaler::fixed_point}) {
                vt::Image screen = black_screen();
                draw(screen, frame, c.picture, scaler);
                const vt::PictureSearch found = vt::find_picture(screen, frame, c.client);
                EXPECT_EQ(text(found.picture), text(c.picture))
                    << c.what << ", margin " << margin << ", scaler " << static_cast<int>(scaler) << ": " << found.reason;
            }
        }
    }
}

TEST(ScreenPicture, FindsNothingButTheFramesOwnPicture) {
    const vt::Image frame = frame_with(0);
    const vt::Rect client{0, 0, 1366, 768};
    const vt::Rect picture{69, 0, 1228, 768};
    const std::string lit = "the frame is not drawn in 0,0,1366,768 (lit from 69,0 to 1296,767)";

    // A smoothing scaler: each pixel of a 2x picture is the mean of its two source neighbours.
    vt::Image smooth = black_screen();
    for (std::uint32_t y = 0; y < 768; ++y) {
        for (std::uint32_t x = 0; x < 1228; ++x) {
            const std::uint32_t a = frame.at(x * 640 / 1228, y * 400 / 768);
            const std::uint32_t b = frame.at(std::min(x * 640 / 1228 + 1, 639u), y * 400 / 768);
            std::uint32_t mean = 0;
            for (int shift = 0; shift < 24; shift += 8) mean |= ((((a >> shift) & 255) + ((b >> shift) & 255)) / 2) << shift;
            smooth.pixels[y * 1366 + 69 + x] = mean;
        }
    }
    EXPECT_EQ(vt::find_picture(smooth, frame, client).reason, lit);

    // Another picture: the frame with a 16x16 block moved (a menu cursor on the next item).
    vt::Image moved_frame = frame;
    for (std::uint32_t y = 200; y < 216; ++y) {
        for (std::uint32_t x = 300; x < 316; ++x) moved_frame.pixels[y * 640 + x] = frame.at(x, y + 32);
    }
    vt::Image moved = black_screen();
    draw(moved, moved_frame, picture, Scaler::centre);
    EXPECT_EQ(vt::find_picture(moved, frame, client).reason, lit);

    // A lit pixel in the black beside the picture.
    vt::Image stray = black_screen();
    draw(stray, frame, picture, Scaler::centre);
    stray.pixels[400 * 1366 + 20] = 0x000001;
    EXPECT_EQ(vt::find_picture(stray, frame, client).reason,
              "the frame is not drawn in 0,0,1366,768 (lit from 20,0 to 1296,767)");

    // The picture runs past the client's bottom edge.
    vt::Image cut = black_screen();
    draw(cut, frame, picture, Scaler::centre);
    EXPECT_EQ(vt::find_picture(cut, frame, {69, 0, 1228, 700}).reason,
              "the frame is not drawn in 69,0,1228,700 (lit from 69,0 to 1296,699)");

    EXPECT_EQ(vt::find_picture(black_screen(), frame, {10, 20, 30, 40}).reason, "nothing but black in 10,20,30,40");
}

TEST(ScreenPicture, RejectsARectangleOffTheScreenAndAnAllBlackFrame) {
    const vt::Image frame = frame_with(0);
    vt::expect_throw_message<std::invalid_argument>(
        [&] { vt::find_picture(black_screen(), frame, {100, 0, 1280, 800}); },
        "the rectangle 100,0,1280,800 is not inside the 1366x768 screen shot");
    vt::expect_throw_message<std::invalid_argument>(
        [&] { vt::find_picture(black_screen(), frame, {0, 0, 0, 10}); },
        "the rectangle 0,0,0,10 is not inside the 1366x768 screen shot");
    vt::Image black_frame{640, 400, std::vector<std::uint32_t>(640 * 400, 0)};
    vt::expect_throw_message<std::invalid_argument>(
        [&] { vt::find_picture(black_screen(), black_frame, {0, 0, 100, 100}); }, "the frame is all black");
}

namespace {

// The frame each colour halved, with rows 184..215 of `over` across it: the picture of a waiting
// game as the window draws it.
vt::Image dimmed_under(const vt::Image& frame, const vt::Image& over) {
    vt::Image out = frame;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            std::uint32_t& p = out.pixels[y * frame.width + x];
            p = y >= 184 && y < 216 ? over.at(x, y) : (p >> 1) & 0x7F7F7F;
        }
    }
    return out;
}

// Black but for white ink in rows 184..215.
vt::Image band_overlay() {
    vt::Image over{640, 400, std::vector<std::uint32_t>(640 * 400, 0)};
    for (std::uint32_t y = 192; y < 208; ++y) {
        for (std::uint32_t x = 196; x < 444; ++x) {
            if ((x * 7 + y * 3) % 5 < 2) over.pixels[y * 640 + x] = 0xFFFFFF;
        }
    }
    return over;
}

}  // namespace

TEST(ScreenPicture, TellsADimmedFrameUnderTheOverlayAtAnySizeAndScaler) {
    const vt::Image frame = frame_with(8);
    const vt::Image over = band_overlay();
    const vt::Image waiting = dimmed_under(frame, over);
    const vt::Rect pictures[] = {{100, 50, 640, 400}, {69, 0, 1228, 768}, {10, 100, 800, 500}, {300, 100, 1001, 626}};
    for (const vt::Rect& at : pictures) {
        for (const Scaler scaler : {Scaler::left_edge, Scaler::centre, Scaler::fixed_point}) {
            vt::Image screen = black_screen();
            draw(screen, waiting, at, scaler);
            EXPECT_EQ(vt::dimmed_fault(screen, at, over, 184, 216), "")
                << text(at) << ", scaler " << static_cast<int>(scaler);
        }
    }
}

TEST(ScreenPicture, TellsWhatIsNotADimmedFrameUnderTheOverlay) {
    const vt::Image frame = frame_with(0);
    const vt::Image over = band_overlay();
    const vt::Rect at{100, 50, 640, 400};
    const auto fault_of = [&](const vt::Image& shown) {
        vt::Image screen = black_screen();
        draw(screen, shown, at, Scaler::centre);
        return vt::dimmed_fault(screen, at, over, 184, 216);
    };
    // The frame as it is, with the overlay: its first pixel is brighter than half.
    vt::Image plain = frame;
    for (std::uint32_t i = 184 * 640; i < 216 * 640; ++i) plain.pixels[i] = over.pixels[i];
    plain.pixels[0] = 0x00FF00;
    EXPECT_EQ(fault_of(plain), "brighter than half at 100,50 (0x00FF00)");
    // Dimmed without the overlay: the band's first row shows the frame.
    vt::Image bare = dimmed_under(frame, over);
    for (std::uint32_t i = 184 * 640; i < 216 * 640; ++i) bare.pixels[i] = (frame.pixels[i] >> 1) & 0x7F7F7F;
    bare.pixels[184 * 640] = 0x123456;
    EXPECT_EQ(fault_of(bare), "not the overlay at 100,234 (0x123456)");
    // The overlay with one ink pixel missing.
    vt::Image missing = dimmed_under(frame, over);
    const auto ink = std::find(missing.pixels.begin(), missing.pixels.end(), 0xFFFFFFu) - missing.pixels.begin();
    missing.pixels[ink] = 0;
    EXPECT_EQ(fault_of(missing), "not the overlay at " + std::to_string(100 + ink % 640) + "," +
                                     std::to_string(50 + ink / 640) + " (0x000000)");
    // Nothing but the overlay: no game under it.
    EXPECT_EQ(fault_of(dimmed_under(vt::Image{640, 400, std::vector<std::uint32_t>(640 * 400, 0)}, over)),
              "nothing but black outside the overlay in 100,50,640,400");

    vt::expect_throw_message<std::invalid_argument>(
        [&] { vt::dimmed_fault(black_screen(), {100, 0, 1280, 800}, over, 184, 216); },
        "the rectangle 100,0,1280,800 is not inside the 1366x768 screen shot");
    vt::expect_throw_message<std::invalid_argument>(
        [&] { vt::dimmed_fault(black_screen(), at, over, 184, 401); },
        "the rows 184..401 are not inside the 400 rows of the overlay");
}
