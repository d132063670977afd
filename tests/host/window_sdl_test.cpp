// The SDL2 substitute for the window's system calls, on SDL's dummy video driver: classes,
// creation, the message order, key, focus and close messages from SDL events and signals,
// painting through the window surface (scaled to any size, against a plain nearest-pixel
// reference, with black borders) and through a renderer, and timers. Creation without a
// display runs in fresh processes.

#include "host/window_sdl.hpp"

#include "host/icon.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ww = vesk::portable::win32_window;
namespace sub = vesk::portable::win32_window::substitute;

struct Seen {
    std::uint32_t message;
    std::uintptr_t wparam;
    std::uint32_t lparam;
};
std::vector<Seen> seen;
void* creation_parameter = nullptr;

std::intptr_t record_proc(ww::Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    const ww::Api api = ww::system_api();
    if (message == ww::wm_nccreate) {
        creation_parameter = reinterpret_cast<const ww::CreateStruct*>(lparam)->create_params;
    }
    seen.push_back({message, wparam, static_cast<std::uint32_t>(lparam)});
    if (message == ww::wm_getminmaxinfo) {
        reinterpret_cast<ww::MinMaxInfo*>(lparam)->min_track_size = {640, 400};
        return 0;
    }
    if (message == ww::wm_destroy) {
        api.PostQuitMessage(7);
        return 0;
    }
    return api.DefWindowProcW(window, message, wparam, lparam);
}

std::int64_t ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

struct SubstituteWindow {
    ww::Api api = ww::system_api();
    ww::Window window = nullptr;
    int parameter = 0;

    explicit SubstituteWindow(int width = 1280, int height = 800) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ww::WindowClass c;
        c.procedure = record_proc;
        c.class_name = L"SubstituteTestClass";
        if (api.RegisterClassW(&c) == 0) {
            EXPECT_EQ(api.GetLastError(), ww::error_class_already_exists);
        }
        ww::Rect r{0, 0, width, height};
        api.AdjustWindowRect(&r, ww::ws_overlappedwindow, 0);
        seen.clear();
        window = api.CreateWindowExW(0, L"SubstituteTestClass", L"test", ww::ws_overlappedwindow | ww::ws_visible,
                                     ww::cw_usedefault, ww::cw_usedefault, r.right - r.left, r.bottom - r.top,
                                     nullptr, nullptr, nullptr, &parameter);
        drain();
        seen.clear();
    }
    ~SubstituteWindow() {
        if (window != nullptr && api.DestroyWindow(window) != 0) drain();
    }
    // Dispatches every waiting message (WM_PAINT is validated by the default procedure).
    std::optional<int> drain() {
        ww::Message m;
        for (int guard = 0; guard < 1000 && api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove) != 0; ++guard) {
            if (m.message == ww::wm_quit) return static_cast<int>(m.wparam);
            api.DispatchMessageW(&m);
        }
        return std::nullopt;
    }
    std::vector<Seen> messages_of(std::uint32_t first, std::uint32_t last) {
        drain();
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.message >= first && s.message <= last) out.push_back(s);
        }
        seen.clear();
        return out;
    }
};

}  // namespace

TEST(WindowSubstitute, ClassesRegisterOnceAndCreationCarriesTheParameter) {
    SubstituteWindow w;
    ASSERT_NE(w.window, nullptr);
    EXPECT_EQ(creation_parameter, &w.parameter);
    ww::WindowClass c;
    c.procedure = record_proc;
    c.class_name = L"SubstituteTestClass";
    EXPECT_EQ(w.api.RegisterClassW(&c), 0);
    EXPECT_EQ(w.api.GetLastError(), 1410u);
    ww::Rect client;
    ASSERT_NE(w.api.GetClientRect(w.window, &client), 0);
    EXPECT_EQ(client.right - client.left, 1280);
    EXPECT_EQ(client.bottom - client.top, 800);
    EXPECT_EQ(w.api.GetForegroundWindow(), w.window);
    EXPECT_EQ(w.api.SetWindowLongPtrW(w.window, ww::gwlp_userdata, 42), 0);
    EXPECT_EQ(w.api.GetWindowLongPtrW(w.window, ww::gwlp_userdata), 42);
}

TEST(WindowSubstitute, AClassWithTheProgramIconGivesItsWindowsTheDrawnIcon) {
    SubstituteWindow plain;  // its class has no icon
    ASSERT_NE(plain.window, nullptr);
    EXPECT_TRUE(sub::icon(plain.window).pixels.empty());

    const ww::Api& api = plain.api;
    EXPECT_EQ(api.LoadIconW(nullptr, reinterpret_cast<const wchar_t*>(std::uintptr_t{2})), nullptr);
    EXPECT_EQ(api.GetLastError(), ww::error_resource_name_not_found);
    ww::WindowClass c;
    c.procedure = record_proc;
    c.class_name = L"SubstituteIconClass";
    c.icon = api.LoadIconW(nullptr, reinterpret_cast<const wchar_t*>(ww::program_icon));
    ASSERT_NE(c.icon, nullptr);
    if (api.RegisterClassW(&c) == 0) {
        EXPECT_EQ(api.GetLastError(), ww::error_class_already_exists);
    }
    const ww::Window window = api.CreateWindowExW(0, L"SubstituteIconClass", L"icon", ww::ws_visible, 0, 0, 64, 40,
                                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const sub::Surface shown = sub::icon(window);
    EXPECT_EQ(shown.width, 64);
    EXPECT_EQ(shown.height, 64);
    EXPECT_EQ(shown.pixels, vesk::portable::icon::pixels(64));
    plain.api.DestroyWindow(window);
    plain.drain();
}

TEST(WindowSubstitute, SdlKeysBecomeKeyMessagesWithScanCodeExtendedAndRepeatBits) {
    struct Case {
        sub::KeyEvent event;
        std::uint32_t message;
        std::uintptr_t vk;
        std::uint32_t lparam;
    };
    const Case cases[] = {
        {{"Up"}, ww::wm_keydown, 0x26, 0x01480001},
        {{"Up", true, true}, ww::wm_keydown, 0x26, 0x41480001},
        {{"Up", false}, ww::wm_keyup, 0x26, 0xC1480001},
        {{"Keypad 8", true, false, true}, ww::wm_keydown, 0x68, 0x00480001},   // NumLock on: a digit
        {{"Keypad 8", true, false, false}, ww::wm_keydown, 0x26, 0x00480001},  // NumLock off: up, not extended
        {{"Keypad 7", true, false, false}, ww::wm_keydown, 0x24, 0x00470001},
        {{"Home"}, ww::wm_keydown, 0x24, 0x01470001},
        {{"Keypad Enter"}, ww::wm_keydown, 0x0D, 0x011C0001},
        {{"Return"}, ww::wm_keydown, 0x0D, 0x001C0001},
        {{"Right Shift"}, ww::wm_keydown, 0x10, 0x00360001},
        {{"Left Shift"}, ww::wm_keydown, 0x10, 0x002A0001},
        {{"Escape"}, ww::wm_keydown, 0x1B, 0x00010001},
        {{"Z"}, ww::wm_keydown, 0x5A, 0x002C0001},
        {{"X"}, ww::wm_keydown, 0x58, 0x002D0001},
        {{"Q"}, ww::wm_keydown, 0x51, 0x00100001},
        {{"Space"}, ww::wm_keydown, 0x20, 0x00390001},
        {{"Return", true, false, false, true}, ww::wm_syskeydown, 0x0D, 0x201C0001},
    };
    SubstituteWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.key);
        ASSERT_TRUE(sub::push_key(w.window, c.event));
        const auto keys = w.messages_of(ww::wm_keydown, ww::wm_syskeyup);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].message, c.message);
        EXPECT_EQ(keys[0].wparam, c.vk);
        EXPECT_EQ(keys[0].lparam, c.lparam);
    }
    EXPECT_FALSE(sub::push_key(w.window, {"No Such Key"}));
}

TEST(WindowSubstitute, FocusEventsBecomeFocusMessagesAndTheForegroundWindow) {
    SubstituteWindow w;
    ASSERT_TRUE(sub::push_focus(w.window, false));
    auto focus = w.messages_of(ww::wm_setfocus, ww::wm_killfocus);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].message, ww::wm_killfocus);
    EXPECT_EQ(w.api.GetForegroundWindow(), nullptr);
    ASSERT_TRUE(sub::push_focus(w.window, true));
    focus = w.messages_of(ww::wm_setfocus, ww::wm_killfocus);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].message, ww::wm_setfocus);
    EXPECT_EQ(w.api.GetForegroundWindow(), w.window);
}

std::vector<std::uint32_t> test_frame(std::uint32_t seed) {
    std::vector<std::uint32_t> frame(640 * 400);
    for (std::uint32_t y = 0; y < 400; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) frame[y * 640 + x] = (x * 0x0301) ^ (y * 0x050700) ^ seed;
    return frame;
}

// One paint of the whole frame, stretched onto (0, 0, width, height); StretchDIBits' result.
int paint(SubstituteWindow& w, const std::vector<std::uint32_t>& frame, int width, int height, bool top_down = true) {
    ww::BitmapInfo info;
    info.header = {40, 640, top_down ? -400 : 400, 1, 32, 0, 0, 0, 0, 0, 0};
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    if (dc == nullptr) return -1;
    w.api.SetStretchBltMode(dc, ww::coloroncolor);
    const int rows = w.api.StretchDIBits(dc, 0, 0, width, height, 0, 0, 640, 400, frame.data(), &info,
                                         ww::dib_rgb_colors, ww::srccopy);
    w.api.EndPaint(w.window, &ps);
    return rows;
}

// Pixels of the 1280x800 window that are not the frame doubled.
std::size_t doubling_faults(SubstituteWindow& w, const std::vector<std::uint32_t>& frame) {
    const sub::Surface surface = sub::surface(w.window);
    if (surface.width != 1280 || surface.height != 800) return 1280 * 800;
    std::size_t faults = 0;
    for (std::size_t y = 0; y < 800; ++y)
        for (std::size_t x = 0; x < 1280; ++x)
            faults += surface.pixels[y * 1280 + x] != (frame[(y / 2) * 640 + x / 2] & 0xFFFFFF) ? 1 : 0;
    return faults;
}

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

TEST(WindowSubstitute, CloseDestroysTheWindowAndQuitEndsGetMessage) {
    SubstituteWindow w;
    ASSERT_TRUE(sub::push_close(w.window));
    const std::optional<int> code = w.drain();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 7);
    bool destroyed = false;
    for (const Seen& s : seen) destroyed = destroyed || s.message == ww::wm_destroy;
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(w.api.DestroyWindow(w.window), 0);
    EXPECT_EQ(w.api.GetLastError(), 1400u);
    w.api.PostQuitMessage(3);
    ww::Message m;
    EXPECT_EQ(w.api.GetMessageW(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, ww::wm_quit);
    EXPECT_EQ(m.wparam, 3u);
    w.window = nullptr;
}

std::size_t count_of(std::uint32_t message) {
    std::size_t n = 0;
    for (const Seen& s : seen) n += s.message == message ? 1 : 0;
    return n;
}

// Dispatches messages, waiting for them, until WM_QUIT (its code) or for a second (GetMessage
// would wait for good when no message comes).
std::optional<int> run_until_quit(SubstituteWindow& w) {
    const auto start = std::chrono::steady_clock::now();
    ww::Message m;
    while (ms_since(start) < 1'000'000) {
        if (w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove) == 0) {
            w.api.MsgWaitForMultipleObjectsEx(0, nullptr, 10, ww::qs_allinput_touch_pointer, ww::mwmo_inputavailable);
            continue;
        }
        if (m.message == ww::wm_quit) return static_cast<int>(m.wparam);
        w.api.DispatchMessageW(&m);
    }
    return std::nullopt;
}

TEST(WindowSubstitute, SdlQuitClosesTheWindowOnceLikeTheCloseButton) {
    for (const int closes : {0, 1}) {
        SubstituteWindow w;
        if (closes != 0) {
            ASSERT_TRUE(sub::push_close(w.window));
        }
        ASSERT_TRUE(sub::push_quit());
        ASSERT_TRUE(sub::push_quit());
        EXPECT_EQ(run_until_quit(w), std::optional<int>(7)) << closes;
        EXPECT_EQ(count_of(ww::wm_close), 1u) << closes;
        EXPECT_EQ(count_of(ww::wm_destroy), 1u) << closes;
        w.window = nullptr;
    }
    // Without a window a quit asks nothing of anyone.
    ASSERT_TRUE(sub::push_quit());
    ww::Message m;
    EXPECT_EQ(ww::system_api().PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
}

// SIGTERM (as from timeout or kill) and SIGHUP (the terminal closed) end the run through WM_CLOSE;
// the handlers stay while the game saves, so a second signal can neither kill the process nor
// close anything again.
TEST(WindowSubstitute, SigtermAndSighupBecomeOneCloseAndASecondSignalIsAbsorbed) {
    struct Case {
        int signal;
        const char* name;
    };
    std::string ignored;
    for (const Case& c : {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        SubstituteWindow w;
        struct sigaction taken {};
        ASSERT_EQ(sigaction(c.signal, nullptr, &taken), 0);
        if (taken.sa_handler == SIG_IGN) {
            ignored = ignored + " " + c.name;
            continue;
        }
        ASSERT_NE(taken.sa_handler, SIG_DFL) << "the window does not take the signal";
        ASSERT_EQ(std::raise(c.signal), 0);
        ASSERT_EQ(std::raise(c.signal), 0);
        EXPECT_EQ(run_until_quit(w), std::optional<int>(7));
        EXPECT_EQ(count_of(ww::wm_close), 1u);
        w.window = nullptr;
        seen.clear();
        ASSERT_EQ(std::raise(c.signal), 0);
        ww::Message m;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(0, nullptr, 5, 0, 0), ww::wait_timeout);
        }
        EXPECT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
        EXPECT_TRUE(seen.empty());
    }
    if (!ignored.empty()) GTEST_SKIP() << "ignored in this process:" << ignored;
}

// A signal ignored by the parent (as under nohup) stays ignored; over the default the handler goes
// in with SA_RESTART, and the close it asks for is taken at the very next message call, with no
// SDL event queued.
TEST(WindowSubstitute, ASignalClosesOnlyOverTheDefaultDisposition) {
    struct Restore {
        struct sigaction before {};
        Restore() { sigaction(SIGUSR2, nullptr, &before); }
        ~Restore() { sigaction(SIGUSR2, &before, nullptr); }
    } restore;
    SubstituteWindow w;
    struct sigaction set {};
    set.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &set, nullptr), 0);
    EXPECT_FALSE(sub::detail::close_on_signal(SIGUSR2));
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ww::Message m;
    EXPECT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);

    set.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGUSR2, &set, nullptr), 0);
    EXPECT_TRUE(sub::detail::close_on_signal(SIGUSR2));
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    EXPECT_NE(now.sa_flags & SA_RESTART, 0);
    // Once installed it is no longer the default: a second call leaves it alone.
    EXPECT_FALSE(sub::detail::close_on_signal(SIGUSR2));
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ASSERT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 1);
    EXPECT_EQ(m.message, ww::wm_close);
    EXPECT_EQ(m.window, w.window);
    w.api.DispatchMessageW(&m);
    EXPECT_EQ(w.drain(), std::optional<int>(7));
    EXPECT_EQ(count_of(ww::wm_close), 1u);
    w.window = nullptr;
}

TEST(WindowSubstitute, TheFourMillisecondTimerPostsTimerMessages) {
    SubstituteWindow w;
    ASSERT_EQ(w.api.SetTimer(w.window, 1, 4, nullptr), 1u);
    const auto start = std::chrono::steady_clock::now();
    ww::Message m;
    int timers = 0;
    while (timers < 3 && ms_since(start) < 5'000'000) {
        ASSERT_EQ(w.api.GetMessageW(&m, nullptr, 0, 0), 1);
        if (m.message == ww::wm_timer) {
            EXPECT_EQ(m.wparam, 1u);
            ++timers;
        }
        w.api.DispatchMessageW(&m);
    }
    EXPECT_EQ(timers, 3);
    EXPECT_GE(ms_since(start), 12'000);
}

TEST(WindowSubstitute, AOneShotTimerWakesTheWaitOnceAtItsDueTime) {
    SubstituteWindow w;
    const ww::Handle timer = w.api.CreateWaitableTimerExW(nullptr, nullptr, ww::create_waitable_timer_high_resolution,
                                                          ww::timer_access);
    ASSERT_NE(timer, nullptr);
    const std::int64_t due = -20'000;  // 2 ms
    ASSERT_NE(w.api.SetWaitableTimer(timer, &due, 0, nullptr, nullptr, 0), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, ww::infinite, ww::qs_allinput_touch_pointer,
                                                ww::mwmo_inputavailable),
              0u);
    EXPECT_GE(ms_since(start), 2'000);
    // One shot: the next wait times out.
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, 5, ww::qs_allinput_touch_pointer, ww::mwmo_inputavailable),
              ww::wait_timeout);
    // Input waiting wakes the wait with the index after the handles.
    ASSERT_TRUE(sub::push_key(w.window, {"Z"}));
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, 1000, ww::qs_allinput_touch_pointer,
                                                ww::mwmo_inputavailable),
              1u);
    w.drain();
    EXPECT_NE(w.api.CancelWaitableTimer(timer), 0);
    EXPECT_NE(w.api.CloseHandle(timer), 0);
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, 0, 0, 0), ww::wait_failed);
}

namespace {

// A window of the substitute in this (fresh) process with no display at all and SDL_VIDEODRIVER
// as given (null: unset).
bool window_without_display(const char* driver) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"}) unsetenv(name);
    if (driver == nullptr) {
        unsetenv("SDL_VIDEODRIVER");
    } else {
        setenv("SDL_VIDEODRIVER", driver, 1);
    }
    const ww::Api api = ww::system_api();
    ww::WindowClass c;
    c.procedure = record_proc;
    c.class_name = L"FreshProcessClass";
    if (api.RegisterClassW(&c) == 0) return false;
    return api.CreateWindowExW(0, L"FreshProcessClass", L"test", ww::ws_overlappedwindow | ww::ws_visible,
                               ww::cw_usedefault, ww::cw_usedefault, 1280, 800, nullptr, nullptr, nullptr,
                               nullptr) != nullptr;
}

}  // namespace

// SDL's video starts once per process, so each case runs in a process of its own. Without a
// display no driver that shows windows starts and SDL must not fall back to one that shows
// nothing, quietly; only a headless driver named in SDL_VIDEODRIVER runs without a display.
TEST(WindowSubstituteDeathTest, WithoutADisplayOnlyAChosenHeadlessDriverMakesAWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a console display may serve KMSDRM here";
    EXPECT_EXIT(std::exit(window_without_display(nullptr) ? 0 : 1), testing::ExitedWithCode(1), testing::IsEmpty());
    EXPECT_EXIT(std::exit(window_without_display("x11") ? 0 : 1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(window_without_display("offscreen") ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(window_without_display("dummy") ? 0 : 1), testing::ExitedWithCode(0), "");
}

namespace {


ww::Rect client_of(SubstituteWindow& w) {
    ww::Rect r{};
    w.api.GetClientRect(w.window, &r);
    return r;
}

}  // namespace

// The dummy driver's one display is the primary monitor; its work area is all of it. Without a
// window manager the window's rectangle is its client area where SDL put it.
TEST(WindowSubstitute, MonitorsAreSdlsDisplaysAndTheWindowRectIsItsPlace) {
    SubstituteWindow w;
    const ww::Monitor primary = w.api.MonitorFromPoint({0, 0}, ww::monitor_defaulttonull);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(w.api.MonitorFromWindow(w.window, ww::monitor_defaulttonull), primary);
    EXPECT_EQ(w.api.MonitorFromPoint({-50000, 0}, ww::monitor_defaulttonull), nullptr);
    EXPECT_EQ(w.api.MonitorFromPoint({-50000, 0}, ww::monitor_defaulttonearest), primary);
    EXPECT_EQ(w.api.MonitorFromPoint({-50000, 0}, ww::monitor_defaulttoprimary), primary);
    ww::MonitorInfo info;
    ASSERT_NE(w.api.GetMonitorInfoW(primary, &info), 0);
    EXPECT_EQ(info.monitor.left, 0);
    EXPECT_EQ(info.monitor.top, 0);
    EXPECT_GT(info.monitor.right, 0);
    EXPECT_GT(info.monitor.bottom, 0);
    EXPECT_TRUE(info.work == info.monitor);
    EXPECT_EQ(info.flags, 1u);  // primary
    ww::MonitorInfo small;
    small.size = 20;
    EXPECT_EQ(w.api.GetMonitorInfoW(primary, &small), 0);
    EXPECT_EQ(w.api.GetMonitorInfoW(nullptr, &info), 0);

    EXPECT_EQ(w.api.GetDpiForWindow(w.window), 96u);
    ww::Rect r{0, 0, 640, 400};
    ASSERT_NE(w.api.AdjustWindowRectExForDpi(&r, ww::ws_overlappedwindow, 0, 0, 144), 0);
    EXPECT_TRUE(r == (ww::Rect{0, 0, 640, 400}));

    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 30, 40, 800, 500, ww::swp_nozorder), 0);
    ww::Rect window{};
    ASSERT_NE(w.api.GetWindowRect(w.window, &window), 0);
    EXPECT_TRUE(window == (ww::Rect{30, 40, 830, 540}));
    EXPECT_TRUE(client_of(w) == (ww::Rect{0, 0, 800, 500}));
    ww::WindowPlacement placement;
    ASSERT_NE(w.api.GetWindowPlacement(w.window, &placement), 0);
    EXPECT_EQ(placement.show, static_cast<std::uint32_t>(ww::sw_shownormal));
    EXPECT_TRUE(placement.normal == window);
}

// A new size comes as WM_SIZE with the client's size, never below the minimum the window
// procedure gave, and the whole client area is painted again.
TEST(WindowSubstitute, SizeChangesBecomeWmSizeWithinTheMinimum) {
    SubstituteWindow w;
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 0, 0, 960, 600, ww::swp_nomove | ww::swp_nozorder), 0);
    auto sizes = w.messages_of(ww::wm_size, ww::wm_size);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wparam, ww::size_restored);
    EXPECT_EQ(sizes[0].lparam, (600u << 16) | 960u);
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 0, 0, 100, 100, ww::swp_nomove | ww::swp_nozorder), 0);
    sizes = w.messages_of(ww::wm_size, ww::wm_size);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lparam, (400u << 16) | 640u);
    EXPECT_TRUE(client_of(w) == (ww::Rect{0, 0, 640, 400}));

    // An invalidated part is what the paint is asked to cover; a size change asks for all of it.
    const ww::Rect part{10, 20, 110, 220};
    w.api.InvalidateRect(w.window, &part, 0);
    const ww::Rect other{200, 5, 300, 30};
    w.api.InvalidateRect(w.window, &other, 0);
    ww::PaintStruct ps;
    ASSERT_NE(w.api.BeginPaint(w.window, &ps), nullptr);
    EXPECT_TRUE(ps.paint == (ww::Rect{10, 5, 300, 220}));
    w.api.EndPaint(w.window, &ps);
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 0, 0, 700, 500, ww::swp_nomove | ww::swp_nozorder), 0);
    w.drain();  // WM_SIZE, then the default paint
    w.api.InvalidateRect(w.window, &part, 0);
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 0, 0, 720, 450, ww::swp_nomove | ww::swp_nozorder), 0);
    ww::Message m;
    while (w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove) != 0 && m.message != ww::wm_paint) {
        w.api.DispatchMessageW(&m);
    }
    ASSERT_NE(w.api.BeginPaint(w.window, &ps), nullptr);
    EXPECT_TRUE(ps.paint == (ww::Rect{0, 0, 720, 450}));
    w.api.EndPaint(w.window, &ps);
}

// A popup placed over its whole monitor is fullscreen: the client is the monitor; the style and
// placement put back, the window is where it was.
TEST(WindowSubstitute, APopupOverItsMonitorIsFullscreenUntilPlacedBack) {
    SubstituteWindow w;
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 20, 30, 640, 400, ww::swp_nozorder), 0);
    ww::WindowPlacement before;
    ASSERT_NE(w.api.GetWindowPlacement(w.window, &before), 0);
    const std::intptr_t style = w.api.GetWindowLongPtrW(w.window, ww::gwl_style);
    EXPECT_EQ(static_cast<std::uint32_t>(style), ww::ws_overlappedwindow | ww::ws_visible);
    ww::MonitorInfo info;
    ASSERT_NE(w.api.GetMonitorInfoW(w.api.MonitorFromWindow(w.window, ww::monitor_defaulttonearest), &info), 0);
    const ww::Rect& m = info.monitor;

    EXPECT_EQ(w.api.SetWindowLongPtrW(w.window, ww::gwl_style, ww::ws_popup | ww::ws_visible), style);
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                                 ww::swp_noownerzorder | ww::swp_framechanged),
              0);
    EXPECT_TRUE(client_of(w) == (ww::Rect{0, 0, m.right - m.left, m.bottom - m.top}));
    ww::Rect window{};
    w.api.GetWindowRect(w.window, &window);
    EXPECT_TRUE(window == m);
    const auto sizes = w.messages_of(ww::wm_size, ww::wm_size);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().lparam,
              (static_cast<std::uint32_t>(m.bottom - m.top) << 16) | static_cast<std::uint32_t>(m.right - m.left));
    // Fullscreen is no normal position.
    ww::WindowPlacement during;
    ASSERT_NE(w.api.GetWindowPlacement(w.window, &during), 0);
    EXPECT_TRUE(during.normal == before.normal);

    w.api.SetWindowLongPtrW(w.window, ww::gwl_style, style);
    ASSERT_NE(w.api.SetWindowPlacement(w.window, &before), 0);
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 0, 0, 0, 0,
                                 ww::swp_nomove | ww::swp_nosize | ww::swp_nozorder | ww::swp_framechanged),
              0);
    w.api.GetWindowRect(w.window, &window);
    EXPECT_EQ(window, (ww::Rect{20, 30, 660, 430}));
    EXPECT_EQ(client_of(w), (ww::Rect{0, 0, 640, 400}));

    // A popup elsewhere is only a window without a frame.
    w.api.SetWindowLongPtrW(w.window, ww::gwl_style, ww::ws_popup | ww::ws_visible);
    ASSERT_NE(w.api.SetWindowPos(w.window, nullptr, 10, 10, 800, 500, ww::swp_framechanged), 0);
    EXPECT_EQ(client_of(w), (ww::Rect{0, 0, 800, 500}));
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

// The mouse over the window asks for the cursor, once while a request waits; SetCursor(null)
// hides SDL's cursor and any cursor shows it.
TEST(WindowSubstitute, MouseMovesAskForTheCursorAndSetCursorHidesIt) {
    SubstituteWindow w;
    ASSERT_TRUE(sub::push_mouse_move(w.window, 10, 10));
    ASSERT_TRUE(sub::push_mouse_move(w.window, 11, 10));
    const auto asked = w.messages_of(ww::wm_setcursor, ww::wm_setcursor);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].lparam & 0xFFFF, ww::htclient);
    EXPECT_EQ(asked[0].lparam >> 16, ww::wm_mousemove);
    const ww::Cursor arrow = w.api.LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(ww::idc_arrow));
    w.api.SetCursor(arrow);
    EXPECT_NE(w.api.SetCursor(nullptr), nullptr);  // it was shown
    EXPECT_EQ(w.api.SetCursor(arrow), nullptr);    // it was hidden
    EXPECT_NE(w.api.SetCursor(arrow), nullptr);
}
