#pragma once
// How the player left the window: where it stood and whether it filled its monitor. The window
// opens from one (when it still fits a monitor) and reports one when it closes, so that the
// player's settings file can keep it between runs. Screen coordinates in physical pixels.

#include <cstdint>
#include <functional>

namespace vesk::portable::host_window {

struct Placement {
    // The window's restored rectangle (not fullscreen, not maximised), frame included.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool maximized = false;
    bool fullscreen = false;

    bool valid() const { return right > left && bottom > top; }
    friend bool operator==(const Placement&, const Placement&) = default;
};

// How the window shows the picture, from the command line and the player's settings.
struct Presentation {
    bool integer_scale = false;  // only whole multiples of 640x400 (at least 1x)
    bool fullscreen = false;     // start in borderless fullscreen
    bool run_unfocused = false;  // a game keeps running while the window is in the background
    Placement placement;         // where to open; not valid: the default size and place
    // Told once, as the window closes, how the player left it.
    std::function<void(const Placement&)> closed;
};

}  // namespace vesk::portable::host_window
