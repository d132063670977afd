// The SDL2 substitute's monitors, placement and fullscreen, on SDL's dummy video driver: displays
// as monitors, the window's rectangle, size changes within the minimum, and a popup over its
// monitor as desktop fullscreen until it is placed back.

#include "tests/host/substitute_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace vesk::test::window_substitute;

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

// A window is created by its whole rectangle, as it is placed and as its placement reads back:
// without a window manager's frame (the dummy driver tells none) the client is that rectangle,
// and a window not shown yet already has it as its normal position.
TEST(WindowSubstitute, AWindowIsCreatedByTheRectangleItsPlacementReadsBack) {
    SubstituteWindow w;
    const ww::Window hidden = w.api.CreateWindowExW(0, L"SubstituteTestClass", L"hidden", ww::ws_overlappedwindow,
                                                    30, 40, 800, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    ww::WindowPlacement placement;
    ASSERT_NE(w.api.GetWindowPlacement(hidden, &placement), 0);
    EXPECT_EQ(placement.normal, (ww::Rect{30, 40, 830, 540}));
    w.api.ShowWindow(hidden, ww::sw_shownormal);
    ww::Rect window{};
    ASSERT_NE(w.api.GetWindowRect(hidden, &window), 0);
    EXPECT_EQ(window, (ww::Rect{30, 40, 830, 540}));
    ww::Rect client{};
    ASSERT_NE(w.api.GetClientRect(hidden, &client), 0);
    EXPECT_EQ(client, (ww::Rect{0, 0, 800, 500}));

    // Placed back where it was read, it stays as it is.
    ASSERT_NE(w.api.GetWindowPlacement(hidden, &placement), 0);
    ASSERT_NE(w.api.SetWindowPlacement(hidden, &placement), 0);
    ASSERT_NE(w.api.GetWindowRect(hidden, &window), 0);
    EXPECT_EQ(window, (ww::Rect{30, 40, 830, 540}));
    w.api.DestroyWindow(hidden);
    w.drain();
}
