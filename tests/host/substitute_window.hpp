#pragma once
// A window of the SDL2 substitute on SDL's dummy video driver for the substitute's tests: one
// window class whose procedure records every message, a 1280x800 window of it, and the paint of a
// 640x400 test frame. Shared by the tests of each part of the substitute; the class is registered
// once a process, so what it records lives here once.

#include "host/window_sdl.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vesk::test::window_substitute {

namespace ww = vesk::portable::win32_window;
namespace sub = vesk::portable::win32_window::substitute;

struct Seen {
    std::uint32_t message;
    std::uintptr_t wparam;
    std::uint32_t lparam;
};
inline std::vector<Seen> seen;
inline void* creation_parameter = nullptr;

inline std::intptr_t record_proc(ww::Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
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

inline std::int64_t ms_since(std::chrono::steady_clock::time_point start) {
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

inline std::vector<std::uint32_t> test_frame(std::uint32_t seed) {
    std::vector<std::uint32_t> frame(640 * 400);
    for (std::uint32_t y = 0; y < 400; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) frame[y * 640 + x] = (x * 0x0301) ^ (y * 0x050700) ^ seed;
    return frame;
}

// One paint of the whole frame, stretched onto (0, 0, width, height); StretchDIBits' result.
inline int paint(SubstituteWindow& w, const std::vector<std::uint32_t>& frame, int width, int height, bool top_down = true) {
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
inline std::size_t doubling_faults(SubstituteWindow& w, const std::vector<std::uint32_t>& frame) {
    const sub::Surface surface = sub::surface(w.window);
    if (surface.width != 1280 || surface.height != 800) return 1280 * 800;
    std::size_t faults = 0;
    for (std::size_t y = 0; y < 800; ++y)
        for (std::size_t x = 0; x < 1280; ++x)
            faults += surface.pixels[y * 1280 + x] != (frame[(y / 2) * 640 + x / 2] & 0xFFFFFF) ? 1 : 0;
    return faults;
}


inline ww::Rect client_of(SubstituteWindow& w) {
    ww::Rect r{};
    w.api.GetClientRect(w.window, &r);
    return r;
}

}  // namespace vesk::test::window_substitute
