#pragma once
// What tests and tools see of the SDL2 window substitute beyond the window record (hosts without
// Windows only): SDL events pushed as the system would deliver them, and the window surface read
// back. Keys are named as SDL names them ("Up", "Keypad 8", "Right Shift", "Keypad Enter").
// SIGINT and SIGTERM (through SDL_QUIT) and SIGHUP ask every window to close, as its close button
// does, at the next message call.

#include <cstdint>
#include <string>
#include <vector>

#include "host/win32_window.hpp"

namespace vesk::portable::win32_window::substitute {

struct KeyEvent {
    const char* key = "";
    bool down = true;
    bool repeat = false;
    bool numlock = false;
    bool alt = false;
    // The symbol the keyboard layout puts on the key, as SDL's key code (a character's code point,
    // 'z' for Z); 0: the one SDL's current layout gives.
    std::int32_t symbol = 0;
};

// Pushes one SDL event for the window; the next message call turns it into messages.
// False when the key name is unknown or SDL refused the event.
bool push_key(Window window, const KeyEvent& event);
bool push_focus(Window window, bool gained);
// The mouse moved to (x, y) of the window's client area.
bool push_mouse_move(Window window, int x, int y);
bool push_close(Window window);
// SDL_QUIT, as SDL sends it on SIGINT or SIGTERM (false before the first window).
bool push_quit();

// Presents the window through SDL's render driver of that name (the software one, on the dummy
// driver, draws into the window surface) instead of what the substitute chose; false when the
// renderer cannot be made, and the window surface serves again.
bool present_with(Window window, const char* render_driver);

// The window surface as XRGB pixels, rows top-down; empty for a window without a surface.
// Only for windows that present through it (also with the software renderer).
struct Surface {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};
Surface surface(Window window);

// The window's title as SDL holds it (UTF-8); empty for a destroyed window.
std::string title(Window window);

// The icon the window was given at creation, as ARGB pixels (straight alpha); empty for none.
Surface icon(Window window);

// The part of the window surface the last EndPaint sent to the display: all of it after the
// surface was made or exposed, nothing when the paint changed nothing.
struct Area {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
Area last_sent(Window window);

namespace detail {

// Makes `signal` ask every window to close at the next message call, as SDL_QUIT does, when its
// disposition is the default; one ignored (as under nohup) or handled by someone else stays so.
// True when the handler was installed. Starting the video does this for SIGHUP, once a process.
bool close_on_signal(int signal);

}  // namespace detail

}  // namespace vesk::portable::win32_window::substitute
