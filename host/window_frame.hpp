#pragma once
// The whole window's rectangle through a window manager's frame that is told late, for the SDL2
// substitute of the window's system calls (window_monitors_sdl.cpp). Callers place a window by its
// whole rectangle, frame included, as Windows has it (CreateWindowExW, SetWindowPos,
// SetWindowPlacement); SDL sizes the client area and learns the frame only once the window manager
// has taken the window, after it is shown. A rectangle asked for before then goes to the client as
// it is and is kept; once the frame is known, the client is made to fit the rectangle kept. Without
// a window manager no frame is ever told, and the client is the rectangle asked for.
//
// Pure arithmetic on screen rectangles in pixels, so that a late frame can be tested without a
// window manager. A frame is the thickness the window manager adds on each side of the client
// (a Rect's left, top, right, bottom fields); a frame of all zeros is no frame.

#include <cstdint>
#include <optional>

#include "host/win32_window.hpp"

namespace vesk::portable::window_frame {

// What SDL is told: where the whole window's top-left corner goes (SDL_SetWindowPosition takes off
// the frame it knows of itself) and the client's size; each only when it is to change.
struct Placing {
    win32_window::Rect outer{};  // the whole window asked for
    std::int32_t width = 0;      // the client's size (at least 1 x 1)
    std::int32_t height = 0;
    bool move = false;
    bool size = false;

    friend bool operator==(const Placing&, const Placing&) = default;
};

// A rectangle asked for while the frame was not known yet.
struct Kept {
    win32_window::Rect outer{};
    bool move = false;  // its place was asked for, and not only its size
    bool size = false;
    bool waiting = false;
};

// The whole rectangle `outer` asked for (`move`, `size`: which of its place and size; the rest is
// where the window is now). With the frame known (a frame, or none for a window without one),
// the client that fits it now, and nothing stays kept; else the rectangle itself for the client,
// kept (with what an earlier wait asked for) until the frame is told.
Placing ask(Kept& kept, const win32_window::Rect& outer, bool move, bool size,
            const std::optional<win32_window::Rect>& frame);

// The window manager has told its `frame` and the window is in its normal state (neither
// maximised, minimised nor fullscreen): the client that fits the rectangle kept, once. Nothing
// when nothing waits or the frame told is none (the client then already is the rectangle).
std::optional<Placing> told(Kept& kept, const win32_window::Rect& frame);

}  // namespace vesk::portable::window_frame
