// The SDL2 substitute's monitors, placement and fullscreen (hosts without Windows): SDL's
// displays are the monitors (a handle is the display index plus one, the first the primary), the
// usable bounds their work areas. A window's rectangle is its client area with the window
// manager's frame around it, as far as the window manager has told it; GetWindowPlacement keeps the
// last rectangle of the normal state, as Windows does, in workspace coordinates. The rectangles
// CreateWindowExW, SetWindowPos and SetWindowPlacement take are the whole window's; one asked for
// before the frame is told is kept until it is (window_frame.hpp), so that a placement read back
// opens the same client. A popup window placed over its whole monitor becomes SDL's desktop
// fullscreen, so that the window manager knows.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "host/win32_window.hpp"
#include "host/window_sdl_record.hpp"

namespace vesk::portable::win32_window::sdl {

bool fullscreen(const ww::WindowTag& window) {
    return (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The window manager's frame around the client area: none in fullscreen or for a window without
// a caption; the last one it said while SDL has none; not known before it said any.
std::optional<ww::Rect> known_frame(ww::WindowTag& window) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (fullscreen(window) || (window.style & ww::ws_caption) != ww::ws_caption) return ww::Rect{};
    if (SDL_GetWindowBordersSize(window.sdl, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0) {
        window.frame = ww::Rect{left, top, right, bottom};
    }
    if (window.frame == ww::Rect{}) return std::nullopt;
    return window.frame;
}

ww::Rect borders(ww::WindowTag& window) { return known_frame(window).value_or(ww::Rect{}); }

namespace {

// Shown and neither maximised, minimised nor fullscreen: the state whose rectangle the placement keeps.
bool normal_state(const ww::WindowTag& window) {
    const std::uint32_t other = SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN;
    return (SDL_GetWindowFlags(window.sdl) & other) == 0;
}

// Tells SDL where the whole window goes and the client's size. SDL places the client area and
// takes off the frame it knows of itself, which may be none yet (before the window manager told
// it, or just after fullscreen): the window manager then puts the frame's corner where SDL asked.
void apply(ww::WindowTag& window, const window_frame::Placing& p) {
    if (p.size) SDL_SetWindowSize(window.sdl, p.width, p.height);
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (fullscreen(window) || SDL_GetWindowBordersSize(window.sdl, &top, &left, &bottom, &right) != 0) top = left = 0;
    if (p.move) SDL_SetWindowPosition(window.sdl, p.outer.left + left, p.outer.top + top);
}

// A window waiting for its frame takes the rectangle kept for it once the frame is known and the
// window is in its normal state (a maximised one waits until it is restored).
void settle(ww::WindowTag& window) {
    if (!window.kept.waiting) return;
    if (!normal_state(window)) return;
    const std::optional<ww::Rect> frame = known_frame(window);
    if (!frame) return;
    if (const std::optional<window_frame::Placing> p = window_frame::told(window.kept, *frame)) apply(window, *p);
}

}  // namespace

void settle_frames() {
    for (const auto& w : state().windows) {
        if (w->alive && w->kept.waiting) settle(*w);
    }
}

// The window's rectangle on the screen, frame included.
ww::Rect outer_rect(ww::WindowTag& window) {
    settle(window);
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window.sdl, &x, &y);
    SDL_GetWindowSize(window.sdl, &w, &h);
    const ww::Rect b = borders(window);
    return ww::Rect{x - b.left, y - b.top, x + w + b.right, y + h + b.bottom};
}

// Keeps the normal position while the window is in its normal state.
void remember_normal(ww::WindowTag& window) {
    if (!normal_state(window)) return;
    window.normal = outer_rect(window);
    window.normal_known = true;
}

std::int32_t adjust_window_rect(ww::Rect* rect, std::uint32_t, std::int32_t) {
    // Windows of the substitute have no frame: the window is its client area.
    if (rect == nullptr) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    return 1;
}

std::int32_t client_rect(ww::Window window, ww::Rect* rect) {
    if (!live(window) || rect == nullptr) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = ww::Rect{0, 0, w, h};
    return 1;
}

namespace {

// A monitor handle is SDL's display index plus one.
ww::Monitor monitor_handle(int display) {
    return reinterpret_cast<ww::Monitor>(static_cast<std::uintptr_t>(display) + 1);
}

bool display_bounds(int display, ww::Rect& bounds, bool usable) {
    SDL_Rect r{};
    if ((usable ? SDL_GetDisplayUsableBounds(display, &r) : SDL_GetDisplayBounds(display, &r)) != 0) return false;
    bounds = ww::Rect{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

// The display a point lies on, else by `flags` the primary one, the nearest or none (-1).
int display_at(ww::Point point, std::uint32_t flags) {
    int nearest = -1;
    std::int64_t nearest_distance = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        ww::Rect b;
        if (!display_bounds(i, b, false)) continue;
        const std::int64_t dx = point.x < b.left ? b.left - point.x : point.x >= b.right ? point.x - b.right + 1 : 0;
        const std::int64_t dy = point.y < b.top ? b.top - point.y : point.y >= b.bottom ? point.y - b.bottom + 1 : 0;
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance == 0) return i;
        if (nearest < 0 || distance < nearest_distance) {
            nearest = i;
            nearest_distance = distance;
        }
    }
    if (flags == ww::monitor_defaulttonearest) return nearest;
    if (flags == ww::monitor_defaulttoprimary && SDL_GetNumVideoDisplays() > 0) return 0;
    return -1;
}

}  // namespace

ww::Monitor monitor_from_point(ww::Point point, std::uint32_t flags) {
    if (!start_video()) {
        fail(ww::error_invalid_parameter);
        return nullptr;
    }
    const int display = display_at(point, flags);
    return display < 0 ? nullptr : monitor_handle(display);
}

ww::Monitor monitor_from_window(ww::Window window, std::uint32_t flags) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return nullptr;
    }
    const int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display >= 0) return monitor_handle(display);
    const ww::Rect r = outer_rect(*window);
    return monitor_from_point({r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}, flags);
}

std::int32_t monitor_info(ww::Monitor monitor, ww::MonitorInfo* info) {
    const auto display = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(monitor)) - 1;
    if (info == nullptr || info->size < sizeof(ww::MonitorInfo) || !state().video || display < 0 ||
        display >= SDL_GetNumVideoDisplays()) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    const int index = static_cast<int>(display);
    if (!display_bounds(index, info->monitor, false)) return 0;
    if (!display_bounds(index, info->work, true)) info->work = info->monitor;
    info->flags = index == 0 ? 1u : 0u;  // MONITORINFOF_PRIMARY
    return 1;
}

std::uint32_t dpi_for_window(ww::Window window) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    return ww::default_dpi;
}

std::int32_t adjust_for_dpi(ww::Rect* rect, std::uint32_t style, std::int32_t menu, std::uint32_t, std::uint32_t) {
    return adjust_window_rect(rect, style, menu);
}

std::int32_t window_rect(ww::Window window, ww::Rect* rect) {
    if (!live(window) || rect == nullptr) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    *rect = outer_rect(*window);
    return 1;
}

namespace {

// Screen and workspace coordinates differ by where the work area of the window's display starts.
ww::Point workspace_origin(ww::WindowTag& window) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window.sdl));
    ww::Rect bounds;
    ww::Rect work;
    if (!display_bounds(display, bounds, false) || !display_bounds(display, work, true)) return {};
    return ww::Point{work.left - bounds.left, work.top - bounds.top};
}

// Moves and sizes the window so that its outer rectangle is `r` (of which only the place or the
// size may be asked for), now or once the frame is known.
void place(ww::WindowTag& window, const ww::Rect& r, bool move, bool size) {
    const ww::Rect now = outer_rect(window);
    const ww::Rect corner = move ? r : now;
    const std::int32_t width = size ? r.right - r.left : now.right - now.left;
    const std::int32_t height = size ? r.bottom - r.top : now.bottom - now.top;
    const ww::Rect outer{corner.left, corner.top, corner.left + width, corner.top + height};
    apply(window, window_frame::ask(window.kept, outer, move, size, known_frame(window)));
}

// Leaves desktop fullscreen; false when SDL refused.
bool leave_fullscreen(ww::WindowTag& window) {
    if (!fullscreen(window)) return true;
    if (SDL_SetWindowFullscreen(window.sdl, 0) != 0) return false;
    invalidate_whole(window);
    return true;
}

}  // namespace

std::int32_t set_window_pos(ww::Window window, ww::Window, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, std::uint32_t flags) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    const bool move = (flags & ww::swp_nomove) == 0;
    const bool size = (flags & ww::swp_nosize) == 0;
    const ww::Rect target{x, y, x + width, y + height};
    // A popup over its whole monitor is fullscreen as the window manager knows it.
    if ((window->style & ww::ws_popup) != 0 && move && size) {
        const int display = display_at({x, y}, ww::monitor_defaulttonull);
        ww::Rect bounds;
        if (display >= 0 && display_bounds(display, bounds, false) && bounds.left == target.left &&
            bounds.top == target.top && bounds.right == target.right && bounds.bottom == target.bottom) {
            if (fullscreen(*window)) return 1;
            // SDL takes the display the window is on.
            SDL_SetWindowPosition(window->sdl, x, y);
            if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
                fail(ww::error_invalid_parameter);
                return 0;
            }
            invalidate_whole(*window);
            return 1;
        }
    }
    if ((move || size) && !leave_fullscreen(*window)) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    if ((flags & ww::swp_framechanged) != 0) {
        SDL_SetWindowBordered(window->sdl, (window->style & ww::ws_caption) == ww::ws_caption ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(window->sdl, (window->style & ww::ws_thickframe) != 0 ? SDL_TRUE : SDL_FALSE);
    }
    if (move || size) {
        if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MAXIMIZED) != 0) SDL_RestoreWindow(window->sdl);
        place(*window, target, move, size);
        remember_normal(*window);
    }
    return 1;
}

std::int32_t get_placement(ww::Window window, ww::WindowPlacement* placement) {
    if (!live(window) || placement == nullptr) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    const std::uint32_t flags = SDL_GetWindowFlags(window->sdl);
    *placement = ww::WindowPlacement{};
    placement->show = (flags & SDL_WINDOW_MINIMIZED) != 0   ? ww::sw_showminimized
                      : (flags & SDL_WINDOW_MAXIMIZED) != 0 ? ww::sw_showmaximized
                                                            : ww::sw_shownormal;
    const ww::Rect normal = window->normal_known ? window->normal : outer_rect(*window);
    const ww::Point origin = workspace_origin(*window);
    placement->normal = ww::Rect{normal.left - origin.x, normal.top - origin.y, normal.right - origin.x,
                                 normal.bottom - origin.y};
    return 1;
}

std::int32_t set_placement(ww::Window window, const ww::WindowPlacement* placement) {
    if (!live(window) || placement == nullptr || placement->length != sizeof(ww::WindowPlacement)) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    if (!leave_fullscreen(*window)) return 0;
    const std::uint32_t flags = SDL_GetWindowFlags(window->sdl);
    if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) != 0) SDL_RestoreWindow(window->sdl);
    const ww::Point origin = workspace_origin(*window);
    const ww::Rect& n = placement->normal;
    const ww::Rect normal{n.left + origin.x, n.top + origin.y, n.right + origin.x, n.bottom + origin.y};
    place(*window, normal, true, true);
    window->normal = normal;
    window->normal_known = true;
    if (placement->show == ww::sw_showmaximized) SDL_MaximizeWindow(window->sdl);
    if (placement->show == ww::sw_showminimized || placement->show == ww::sw_minimize) {
        SDL_MinimizeWindow(window->sdl);
    }
    return 1;
}

std::int32_t show_window(ww::Window window, int command) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    const bool was_visible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
    switch (command) {
    case ww::sw_hide: SDL_HideWindow(window->sdl); return was_visible ? 1 : 0;
    case ww::sw_minimize:
    case ww::sw_showminimized: SDL_MinimizeWindow(window->sdl); break;
    case ww::sw_showmaximized:
        SDL_ShowWindow(window->sdl);
        if (window->kept.waiting) {
            // The window manager tells the frame as it maps the window: the client takes the
            // rectangle kept for it first, so that restoring the window gives that rectangle.
            SDL_PumpEvents();
            settle(*window);
        }
        SDL_MaximizeWindow(window->sdl);
        break;
    case ww::sw_shownormal:
    case ww::sw_restore:
        SDL_ShowWindow(window->sdl);
        SDL_RestoreWindow(window->sdl);
        break;
    default: SDL_ShowWindow(window->sdl); break;
    }
    if (!was_visible && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0) became_visible(window);
    return was_visible ? 1 : 0;
}

}  // namespace vesk::portable::win32_window::sdl
