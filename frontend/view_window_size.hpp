#pragma once
// Where the window opens and where the 640x400 picture goes inside it: pure arithmetic on
// rectangles in physical pixels, so that every screen size and scale can be tested without a
// display. The window's frame comes in as the thickness it adds around the client area (from
// AdjustWindowRectEx[ForDpi], or measured once the window exists).

#include <cstdint>

#include "host/win32_window.hpp"

namespace vesk::portable::window_size {

inline constexpr std::int32_t picture_width = 640;
inline constexpr std::int32_t picture_height = 400;
// The client area the window opens with at 96 DPI when the screen has room for it.
inline constexpr std::int32_t opening_width = 1280;
inline constexpr std::int32_t opening_height = 800;

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// How far the window's frame reaches beyond its client area on each side (all >= 0).
struct Frame {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return left + right; }
    std::int32_t height() const { return top + bottom; }
};

// The client area the window asks for at `dpi` (96 = 100%): 1280x800 scaled, rounded down to a
// whole multiple of 640x400, at least 640x400.
Size preferred_client(std::uint32_t dpi);

// The window rectangle (frame included) to open with on a monitor whose work area is `work`:
// the preferred client when it fits with its frame, else the largest client of exactly 8:5 that
// does (at least 8x5); centred in the work area.
win32_window::Rect opening_window(const win32_window::Rect& work, const Frame& frame, std::uint32_t dpi);

// `window` moved (and shrunk when larger) so that it lies wholly inside `work`.
win32_window::Rect inside(const win32_window::Rect& window, const win32_window::Rect& work);

// The rectangle the picture fills in a client area of `client`, centred: the largest of the
// picture's 8:5 shape that fits, or with `integer_scale` the largest whole multiple k >= 1 of
// 640x400 that fits (1x, clipped on both sides, when the client is smaller).
win32_window::Rect picture_rect(Size client, bool integer_scale);

}  // namespace vesk::portable::window_size
