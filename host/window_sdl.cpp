// The window record for hosts without Windows: the USER32, GDI32 and KERNEL32 calls the title
// window makes, made over SDL2. Only what the window relies on is modelled (see win32_window.hpp):
// one thread, one message queue, windows without a frame of their own (the window manager's, when
// it reports one, counts in the window rectangle), SDL's displays as monitors, SDL events turned
// into key, focus, size, cursor and close messages, desktop fullscreen for a popup window over its
// monitor, WM_PAINT from invalidation, SetTimer and one-shot waitable timers on the steady clock.
// Message order is the system's: queued messages, then WM_QUIT, then WM_PAINT, then WM_TIMER.
// SDL_QUIT (SIGINT, SIGTERM) and SIGHUP are the close button of every window. Windows appear only
// on a driver that shows them, unless SDL_VIDEODRIVER names a headless one. A paint presents
// through a hardware renderer, scaled there, or else through the window surface (X shared memory),
// never through a software OpenGL.

#include <SDL2/SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/arguments.hpp"
#include "host/icon.hpp"
#include "host/win32_window.hpp"
#include "host/window_sdl.hpp"

namespace vesk::portable::win32_window {

struct DeviceContextTag {
    WindowTag* window = nullptr;
    int stretch_mode = 1;  // BLACKONWHITE, the system's initial mode
};

// How a window's paints reach the screen. With a renderer, StretchDIBits uploads the bitmap into
// a streaming texture and the renderer scales it; EndPaint presents. Without one, StretchDIBits
// draws into the window surface, scaled only where its source changed, and EndPaint sends the
// display only the part redrawn.
struct Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    bool drawn = false;  // this paint drew through the renderer

    bool whole = true;  // the next EndPaint updates the whole surface
    SDL_Rect dirty{};   // else the part redrawn since the last update
    SDL_Rect sent{};    // what the last EndPaint updated
    // The surface last drawn on: its address, pixels, width, height and pitch.
    std::int64_t surface_key[5] = {};
    // What the surface shows of the last picture scaled onto it: its geometry (destination,
    // source size, alpha), the part of the surface it covers, the first surface column and row of
    // each source column and row (one more entry ends the last), and its source pixels.
    bool shown_valid = false;
    std::int64_t shown_geometry[7] = {};
    SDL_Rect shown_area{};
    std::vector<int> column_start;
    std::vector<int> row_start;
    std::vector<std::uint32_t> shown;
    int factor = 0;  // surface columns a source column covers, when a whole number
    // Parts of the surface filled black and not drawn over since.
    std::vector<SDL_Rect> black;
};

// The surface is new or the screen lost it: the next paint draws everything again.
void forget_surface(Presenter& p) {
    p.shown_valid = false;
    p.black.clear();
}

struct WindowTimer {
    std::uintptr_t id = 0;
    std::int64_t period_ns = 0;
    std::int64_t next_ns = 0;
    TimerProcedure procedure = nullptr;
};

// A window of the substitute. Destroyed windows keep their record (marked dead) so that a stale
// handle is refused rather than reused.
struct WindowTag {
    SDL_Window* sdl = nullptr;
    std::uint32_t sdl_id = 0;
    Procedure procedure = nullptr;
    std::intptr_t user_data = 0;
    bool alive = true;
    bool destroying = false;
    bool invalid = false;
    Rect invalid_rect{};  // the union of what was invalidated, in client coordinates
    bool painting = false;
    std::uint32_t style = 0;  // GWL_STYLE
    // The last rectangle (frame included, on the screen) the window had while neither maximised,
    // minimised nor fullscreen: what GetWindowPlacement reports as its normal position.
    Rect normal{};
    bool normal_known = false;
    // The window manager's frame as last reported (left, top, right, bottom thickness): SDL
    // forgets it in fullscreen and learns it again only some time after the window leaves it.
    Rect frame{};
    DeviceContextTag context;
    Presenter presenter;
    std::vector<WindowTimer> timers;
    std::int32_t icon_size = 0;  // of the icon given to SDL (0: none)
    std::vector<std::uint32_t> icon;
};

}  // namespace vesk::portable::win32_window

namespace vesk::portable {

namespace {

namespace ww = win32_window;

struct WaitableTimer {
    bool manual_reset = false;
    bool armed = false;
    bool signalled = false;
    std::int64_t due_ns = 0;
    std::int64_t period_ns = 0;
};

struct RegisteredClass {
    std::wstring name;
    ww::WindowClass record;
};

struct Substitute {
    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<ww::WindowTag>> windows;
    std::vector<std::unique_ptr<WaitableTimer>> timers;
    std::deque<ww::Message> queue;
    bool quit_posted = false;
    int quit_code = 0;
    std::uint32_t last_error = 0;
    ww::Window focus = nullptr;
    bool video = false;
    bool headless = false;       // the driver shows nothing (chosen by SDL_VIDEODRIVER)
    std::int64_t pumped_ns = 0;  // when SDL last read the display connection
    std::uint16_t next_atom = 0xC000;
};

Substitute& state() {
    static Substitute substitute;
    return substitute;
}

// Set by the handler of a signal that closes the windows (SIGHUP), which may do nothing more; the
// next message call takes it, as SDL takes its own signals' flag when it reads events.
std::atomic<bool> close_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void signal_close(int) { close_signalled.store(true, std::memory_order_relaxed); }

void fail(std::uint32_t error) { state().last_error = error; }

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool live(ww::Window window) {
    if (window == nullptr) return false;
    for (const auto& w : state().windows) {
        if (w.get() == window) return w->alive;
    }
    return false;
}

WaitableTimer* waitable(ww::Handle handle) {
    for (const auto& t : state().timers) {
        if (t.get() == handle) return t.get();
    }
    return nullptr;
}

ww::Window window_of_sdl(std::uint32_t id) {
    for (const auto& w : state().windows) {
        if (w->alive && w->sdl_id == id) return w.get();
    }
    return nullptr;
}

void post(ww::Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    ww::Message m;
    m.window = window;
    m.message = message;
    m.wparam = wparam;
    m.lparam = lparam;
    m.time = static_cast<std::uint32_t>(SDL_GetTicks());
    state().queue.push_back(m);
}

// The whole client area needs painting and the screen all of it again.
void invalidate_whole(ww::WindowTag& window) {
    int w = 0;
    int h = 0;
    if (window.sdl != nullptr) SDL_GetWindowSize(window.sdl, &w, &h);
    window.invalid = true;
    window.invalid_rect = ww::Rect{0, 0, w, h};
    window.presenter.whole = true;
    ww::forget_surface(window.presenter);
}

bool fullscreen(const ww::WindowTag& window) {
    return (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The window manager's frame around the client area: none in fullscreen, for a window without a
// caption or before the window manager said; the last one it said while SDL has none.
ww::Rect borders(ww::WindowTag& window) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (fullscreen(window) || (window.style & ww::ws_caption) != ww::ws_caption) return {};
    if (SDL_GetWindowBordersSize(window.sdl, &top, &left, &bottom, &right) == 0 &&
        (top | left | bottom | right) != 0) {
        window.frame = ww::Rect{left, top, right, bottom};
    }
    return window.frame;
}

// The window's rectangle on the screen, frame included.
ww::Rect outer_rect(ww::WindowTag& window) {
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
    const std::uint32_t flags = SDL_GetWindowFlags(window.sdl);
    const std::uint32_t other = SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN;
    if ((flags & other) != 0) return;
    window.normal = outer_rect(window);
    window.normal_known = true;
}

// --- Keys: SDL scancodes to virtual keys and set-1 scan codes ---

struct VirtualKey {
    std::uint32_t vk = 0;
    std::uint32_t scan = 0;
    bool extended = false;
};

VirtualKey keypad_key(SDL_Scancode code, bool numlock) {
    struct Pad {
        SDL_Scancode code;
        std::uint32_t digit, navigation, scan;
    };
    static constexpr Pad pads[] = {
        {SDL_SCANCODE_KP_7, 0x67, 0x24, 0x47}, {SDL_SCANCODE_KP_8, 0x68, 0x26, 0x48},
        {SDL_SCANCODE_KP_9, 0x69, 0x21, 0x49}, {SDL_SCANCODE_KP_4, 0x64, 0x25, 0x4B},
        {SDL_SCANCODE_KP_5, 0x65, 0x0C, 0x4C}, {SDL_SCANCODE_KP_6, 0x66, 0x27, 0x4D},
        {SDL_SCANCODE_KP_1, 0x61, 0x23, 0x4F}, {SDL_SCANCODE_KP_2, 0x62, 0x28, 0x50},
        {SDL_SCANCODE_KP_3, 0x63, 0x22, 0x51}, {SDL_SCANCODE_KP_0, 0x60, 0x2D, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E, 0x53},
    };
    for (const Pad& pad : pads) {
        if (pad.code == code) return {numlock ? pad.digit : pad.navigation, pad.scan, false};
    }
    return {};
}

VirtualKey virtual_key(SDL_Scancode code, bool numlock) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        static constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        const auto i = static_cast<std::uint32_t>(code - SDL_SCANCODE_A);
        return {0x41 + i, letters[i], false};
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
        const auto i = static_cast<std::uint32_t>(code - SDL_SCANCODE_1);  // 1..9, then 0
        return {i == 9 ? 0x30u : 0x31 + i, 0x02 + i, false};
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        const auto i = static_cast<std::uint32_t>(code - SDL_SCANCODE_F1);
        return {0x70 + i, i < 10 ? 0x3B + i : 0x57 + (i - 10), false};
    }
    switch (code) {
    case SDL_SCANCODE_UP: return {0x26, 0x48, true};
    case SDL_SCANCODE_DOWN: return {0x28, 0x50, true};
    case SDL_SCANCODE_LEFT: return {0x25, 0x4B, true};
    case SDL_SCANCODE_RIGHT: return {0x27, 0x4D, true};
    case SDL_SCANCODE_HOME: return {0x24, 0x47, true};
    case SDL_SCANCODE_END: return {0x23, 0x4F, true};
    case SDL_SCANCODE_PAGEUP: return {0x21, 0x49, true};
    case SDL_SCANCODE_PAGEDOWN: return {0x22, 0x51, true};
    case SDL_SCANCODE_INSERT: return {0x2D, 0x52, true};
    case SDL_SCANCODE_DELETE: return {0x2E, 0x53, true};
    case SDL_SCANCODE_RETURN: return {0x0D, 0x1C, false};
    case SDL_SCANCODE_KP_ENTER: return {0x0D, 0x1C, true};
    case SDL_SCANCODE_ESCAPE: return {0x1B, 0x01, false};
    case SDL_SCANCODE_SPACE: return {0x20, 0x39, false};
    case SDL_SCANCODE_TAB: return {0x09, 0x0F, false};
    case SDL_SCANCODE_BACKSPACE: return {0x08, 0x0E, false};
    case SDL_SCANCODE_LSHIFT: return {0x10, 0x2A, false};
    case SDL_SCANCODE_RSHIFT: return {0x10, 0x36, false};
    case SDL_SCANCODE_LCTRL: return {0x11, 0x1D, false};
    case SDL_SCANCODE_RCTRL: return {0x11, 0x1D, true};
    case SDL_SCANCODE_LALT: return {0x12, 0x38, false};
    case SDL_SCANCODE_RALT: return {0x12, 0x38, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x90, 0x45, true};
    default: return keypad_key(code, numlock);
    }
}

void key_message(const SDL_KeyboardEvent& key) {
    const ww::Window window = window_of_sdl(key.windowID);
    if (window == nullptr) return;
    const VirtualKey vk = virtual_key(key.keysym.scancode, (key.keysym.mod & KMOD_NUM) != 0);
    if (vk.vk == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk.vk == 0x12;
    std::uint32_t lparam = 1 | (vk.scan << 16);
    if (vk.extended) lparam |= ww::key_extended;
    if ((key.keysym.mod & KMOD_ALT) != 0) lparam |= ww::key_alt;
    if (!down || key.repeat != 0) lparam |= ww::key_previous;
    if (!down) lparam |= ww::key_transition;
    const std::uint32_t message = down ? (alt ? ww::wm_syskeydown : ww::wm_keydown)
                                       : (alt ? ww::wm_syskeyup : ww::wm_keyup);
    post(window, message, vk.vk, static_cast<std::intptr_t>(lparam));
}

void window_event(const SDL_WindowEvent& event) {
    const ww::Window window = window_of_sdl(event.windowID);
    if (window == nullptr) return;
    Substitute& s = state();
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (s.focus != window) {
            s.focus = window;
            post(window, ww::wm_setfocus, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (s.focus == window) {
            s.focus = nullptr;
            post(window, ww::wm_killfocus, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE: post(window, ww::wm_close, 0, 0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        invalidate_whole(*window);
        remember_normal(*window);
        const std::uint32_t flags = SDL_GetWindowFlags(window->sdl);
        const std::uintptr_t kind = (flags & SDL_WINDOW_MAXIMIZED) != 0 ? ww::size_maximized : ww::size_restored;
        const auto size = (static_cast<std::uint32_t>(event.data2 & 0xFFFF) << 16) |
                          static_cast<std::uint32_t>(event.data1 & 0xFFFF);
        post(window, ww::wm_size, kind, static_cast<std::intptr_t>(size));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: post(window, ww::wm_size, ww::size_minimized, 0); break;
    case SDL_WINDOWEVENT_MOVED: remember_normal(*window); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        // The screen lost what the window showed, or the surface is new: the next paint draws
        // and sends all of it again.
        invalidate_whole(*window);
        break;
    default: break;
    }
}

// SDL_QUIT (SIGINT, SIGTERM) or SIGHUP: the player asked the game to close, as with the close
// button of every window. A window destroyed by the first request drops any later ones.
void close_every_window() {
    for (const auto& w : state().windows) {
        if (w->alive && !w->destroying) post(w.get(), ww::wm_close, 0, 0);
    }
}

// Turns a close signalled since the last call and the events SDL has queued into messages,
// without reading the display connection.
void take_events() {
    if (close_signalled.exchange(false, std::memory_order_relaxed)) close_every_window();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            key_message(event.key);
        } else if (event.type == SDL_WINDOWEVENT) {
            window_event(event.window);
        } else if (event.type == SDL_MOUSEMOTION) {
            // The mouse over a window asks it for its cursor; one request waits at a time.
            const ww::Window window = window_of_sdl(event.motion.windowID);
            const auto& queue = state().queue;
            const bool waiting = std::any_of(queue.begin(), queue.end(), [window](const ww::Message& m) {
                return m.window == window && m.message == ww::wm_setcursor;
            });
            if (window != nullptr && !waiting) {
                post(window, ww::wm_setcursor, reinterpret_cast<std::uintptr_t>(window),
                     static_cast<std::intptr_t>(ww::htclient | (ww::wm_mousemove << 16)));
            }
        } else if (event.type == SDL_QUIT) {
            close_every_window();
        }
    }
}

// Reading the display connection costs system calls: every message call reads it at most every
// 2 ms, and the waits read it when they wake.
constexpr std::int64_t pump_interval_ns = 2'000'000;

void pump_events() {
    Substitute& s = state();
    if (!s.video) return;
    const std::int64_t now = steady_ns();
    if (now - s.pumped_ns >= pump_interval_ns) {
        SDL_PumpEvents();
        s.pumped_ns = now;
    }
    take_events();
}

// The earliest SetTimer due time, or -1 without timers.
std::int64_t next_window_timer() {
    std::int64_t next = -1;
    for (const auto& w : state().windows) {
        if (!w->alive) continue;
        for (const ww::WindowTimer& t : w->timers) {
            if (next < 0 || t.next_ns < next) next = t.next_ns;
        }
    }
    return next;
}

// The next message in the system's order; `remove` takes it off (WM_PAINT stays until the window
// is validated).
bool next_message(ww::Message* message, bool remove) {
    Substitute& s = state();
    pump_events();
    if (!s.queue.empty()) {
        *message = s.queue.front();
        if (remove) s.queue.pop_front();
        return true;
    }
    if (s.quit_posted) {
        *message = ww::Message{};
        message->message = ww::wm_quit;
        message->wparam = static_cast<std::uintptr_t>(s.quit_code);
        if (remove) s.quit_posted = false;
        return true;
    }
    for (const auto& w : s.windows) {
        if (w->alive && w->invalid) {
            *message = ww::Message{};
            message->window = w.get();
            message->message = ww::wm_paint;
            return true;
        }
    }
    const std::int64_t now = steady_ns();
    for (const auto& w : s.windows) {
        if (!w->alive) continue;
        for (ww::WindowTimer& t : w->timers) {
            if (now < t.next_ns) continue;
            *message = ww::Message{};
            message->window = w.get();
            message->message = ww::wm_timer;
            message->wparam = t.id;
            message->lparam = reinterpret_cast<std::intptr_t>(t.procedure);
            if (remove) t.next_ns = now + t.period_ns;
            return true;
        }
    }
    return false;
}

bool input_available() {
    ww::Message ignored;
    return next_message(&ignored, false);
}

// Sleeps until `until_ns` (or for good when negative) or until an SDL event arrives. A signalled
// close wakes nothing: a wait lasts at most 100 ms, and the message call after it takes the close.
void wait_until(std::int64_t until_ns) {
    Substitute& s = state();
    const std::int64_t left = until_ns < 0 ? 100'000'000 : until_ns - steady_ns();
    if (left <= 0) return;
    if (s.video) {
        // Whole milliseconds, rounded up: one wake per wait rather than a second for the rest.
        // SDL reads the display connection on entry and on waking, so no message call needs to.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, 100)));
        s.pumped_ns = steady_ns();
    } else {
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<std::int64_t>(left, 1'000'000)));
    }
}

void update_timer(WaitableTimer& t, std::int64_t now) {
    if (!t.armed || now < t.due_ns) return;
    t.signalled = true;
    if (t.period_ns > 0) {
        while (t.due_ns <= now) t.due_ns += t.period_ns;
    } else {
        t.armed = false;
    }
}

// --- USER32 ---

std::uint16_t register_class(const ww::WindowClass* window_class) {
    if (window_class == nullptr || window_class->procedure == nullptr || window_class->class_name == nullptr) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    Substitute& s = state();
    const std::wstring name = window_class->class_name;
    for (const RegisteredClass& c : s.classes) {
        if (c.name == name) {
            fail(ww::error_class_already_exists);
            return 0;
        }
    }
    s.classes.push_back({name, *window_class});
    return s.next_atom++;
}

std::int32_t adjust_window_rect(ww::Rect* rect, std::uint32_t, std::int32_t) {
    // Windows of the substitute have no frame: the window is its client area.
    if (rect == nullptr) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    return 1;
}

// The title for SDL, which takes UTF-8; wchar_t holds whole code points on these hosts.
std::string utf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (; *text != 0; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF) {
            out += '?';
        } else {
            arguments::append_utf8(out, c);
        }
    }
    return out;
}

// Drivers whose windows nobody sees.
bool shows_nothing(const char* driver) {
    if (driver == nullptr) return true;
    for (const char* headless : {"dummy", "offscreen", "evdev"}) {
        if (SDL_strcasecmp(driver, headless) == 0) return true;
    }
    return false;
}

// Whether the Wayland client library has anywhere to look for a compositor; without one it fails
// with a line of its own on standard error.
bool wayland_reachable() {
    const char* socket = SDL_getenv("WAYLAND_SOCKET");
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    return (socket != nullptr && *socket != 0) || (display != nullptr && display[0] == '/') ||
           (runtime != nullptr && runtime[0] == '/');
}

// Starts SDL's video on a driver that shows windows: SDL's own choice among those, never a
// headless fallback. SDL_VIDEODRIVER, when set, is taken as it stands (tests choose dummy).
bool start_video() {
    Substitute& s = state();
    if (s.video) return true;
    // The close button asks to close only its window; SDL_QUIT then comes only from signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A window surface is the driver's own (X shared memory), not a texture of a software OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool explicit_choice = chosen != nullptr && *chosen != 0;
    if (!explicit_choice) {
        std::string visible;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const char* driver = SDL_GetVideoDriver(i);
            if (shows_nothing(driver) || (SDL_strcasecmp(driver, "wayland") == 0 && !wayland_reachable())) continue;
            visible += visible.empty() ? "" : ",";
            visible += driver;
        }
        if (visible.empty()) return false;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, visible.c_str());
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!explicit_choice) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!started) return false;
    s.video = true;
    // SDL has taken SIGINT and SIGTERM; closing the terminal should likewise close the game, which
    // saves its options, rather than kill it. Not where SDL is told to leave signals alone.
    if (!SDL_GetHintBoolean(SDL_HINT_NO_SIGNAL_HANDLERS, SDL_FALSE)) {
        ww::substitute::detail::close_on_signal(SIGHUP);
    }
    s.headless = shows_nothing(SDL_GetCurrentVideoDriver());
    // The window reads keys only, and joysticks by polling: no text input, no joystick events,
    // no poll sentinel, so that reading the display connection stays cheap.
    SDL_StopTextInput();
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_EventState(SDL_POLLSENTINEL, SDL_IGNORE);
    s.pumped_ns = steady_ns();
    return true;
}

// True for a renderer the GPU runs; Mesa's software rasterisers name themselves in GL_RENDERER.
bool hardware_renderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) return false;
    if (SDL_strncasecmp(info.name, "opengl", 6) != 0) return true;
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string == nullptr ? nullptr : reinterpret_cast<const char*>(get_string(0x1F01));
    if (name == nullptr) return false;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* software : {"llvmpipe", "softpipe", "software", "swrast"}) {
        if (lower.find(software) != std::string::npos) return false;
    }
    return true;
}

void drop_renderer(ww::Presenter& p) {
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
    p = ww::Presenter{};
}

// Presents `window` through `renderer` from now on, or through the window surface when it is null.
bool present_through(ww::Window window, SDL_Renderer* renderer) {
    drop_renderer(window->presenter);
    if (renderer == nullptr) return false;
    window->presenter.renderer = renderer;
    return true;
}

std::int32_t destroy_window(ww::Window window);

// The one icon LoadIconW gives: the program's own.
int program_icon_object = 0;

// Window managers scale the icon for their title bars and task lists; 64 px serves them all.
void set_program_icon(ww::Window window) {
    constexpr int size = 64;
    std::vector<std::uint32_t> pixels = icon::pixels(size);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;  // the window goes on with the system's icon
    SDL_SetWindowIcon(window->sdl, surface);
    SDL_FreeSurface(surface);
    window->icon_size = size;
    window->icon = std::move(pixels);
}

// A window just shown becomes the active one where the driver has no focus of its own to report
// (the dummy and off-screen drivers); elsewhere focus comes with SDL's events.
void became_visible(ww::Window window) {
    Substitute& s = state();
    // The window manager tells its frame while it maps the window: SDL reads it from the events
    // queued by then, so that GetWindowRect has it from now on.
    if (!s.headless) {
        SDL_PumpEvents();
        s.pumped_ns = steady_ns();
    }
    invalidate_whole(*window);
    remember_normal(*window);
    if (s.focus != window && (s.headless || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0)) {
        s.focus = window;
        post(window, ww::wm_setfocus, 0, 0);
    }
}

ww::Window create_window(std::uint32_t ex_style, const wchar_t* class_name, const wchar_t* title,
                         std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, ww::Window parent, void* menu, ww::Instance instance, void* param) {
    Substitute& s = state();
    const RegisteredClass* found = nullptr;
    for (const RegisteredClass& c : s.classes) {
        if (class_name != nullptr && c.name == class_name) found = &c;
    }
    if (found == nullptr) {
        fail(ww::error_cannot_find_class);
        return nullptr;
    }
    if (!start_video()) {
        fail(ww::error_invalid_parameter);
        return nullptr;
    }
    if (width == ww::cw_usedefault || width <= 0) width = 640;
    if (height == ww::cw_usedefault || height <= 0) height = 480;
    const int px = x == ww::cw_usedefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int py = y == ww::cw_usedefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    const bool visible = (style & ww::ws_visible) != 0;
    std::uint32_t flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & ww::ws_thickframe) != 0) flags |= SDL_WINDOW_RESIZABLE;
    if ((style & ww::ws_caption) != ww::ws_caption) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = SDL_CreateWindow(utf8(title).c_str(), px, py, width, height, flags);
    if (sdl == nullptr) {
        fail(ww::error_invalid_parameter);
        return nullptr;
    }
    auto record = std::make_unique<ww::WindowTag>();
    record->sdl = sdl;
    record->sdl_id = SDL_GetWindowID(sdl);
    record->procedure = found->record.procedure;
    record->context.window = record.get();
    record->style = style;
    if (visible) invalidate_whole(*record);
    const ww::Window window = record.get();
    s.windows.push_back(std::move(record));
    if (found->record.icon == &program_icon_object) set_program_icon(window);
    if (!s.headless) {
        // A renderer the GPU runs scales the picture there; without one the surface serves.
        SDL_Renderer* renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_ACCELERATED);
        if (renderer != nullptr && !hardware_renderer(renderer)) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
        present_through(window, renderer);
    }

    ww::CreateStruct create;
    create.create_params = param;
    create.instance = instance;
    create.menu = menu;
    create.parent = parent;
    create.height = height;
    create.width = width;
    create.y = y;
    create.x = x;
    create.style = static_cast<std::int32_t>(style);
    create.name = title;
    create.class_name = class_name;
    create.ex_style = ex_style;
    const auto lparam = reinterpret_cast<std::intptr_t>(&create);
    if (window->procedure(window, ww::wm_nccreate, 0, lparam) == 0 ||
        window->procedure(window, ww::wm_create, 0, lparam) == -1) {
        if (live(window)) destroy_window(window);
        fail(ww::error_invalid_parameter);
        return nullptr;
    }
    if (!live(window)) return window;
    // The smallest size the player may make the window.
    ww::MinMaxInfo limits;
    limits.min_track_size = {1, 1};
    window->procedure(window, ww::wm_getminmaxinfo, 0, reinterpret_cast<std::intptr_t>(&limits));
    if (!live(window)) return window;
    SDL_SetWindowMinimumSize(sdl, std::max(1, limits.min_track_size.x), std::max(1, limits.min_track_size.y));
    if (visible) became_visible(window);
    return window;
}

ww::Cursor load_cursor(ww::Instance, const wchar_t*) {
    // The system's arrow is SDL's default cursor; the handle only has to be non-null.
    static int arrow = 0;
    return &arrow;
}

ww::Icon load_icon(ww::Instance, const wchar_t* name) {
    if (reinterpret_cast<std::uintptr_t>(name) != ww::program_icon) {
        fail(ww::error_resource_name_not_found);
        return nullptr;
    }
    return &program_icon_object;
}

std::intptr_t get_window_long(ww::Window window, int index) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    if (index == ww::gwl_style) {
        const bool shown = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
        return static_cast<std::intptr_t>((window->style & ~ww::ws_visible) | (shown ? ww::ws_visible : 0));
    }
    if (index != ww::gwlp_userdata) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    return window->user_data;
}

std::intptr_t set_window_long(ww::Window window, int index, std::intptr_t value) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    if (index == ww::gwl_style) {
        // Takes effect with SetWindowPos' SWP_FRAMECHANGED, as the system's frame does.
        const std::intptr_t previous = get_window_long(window, index);
        window->style = static_cast<std::uint32_t>(value);
        return previous;
    }
    if (index != ww::gwlp_userdata) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    const std::intptr_t previous = window->user_data;
    window->user_data = value;
    return previous;
}

ww::DeviceContext begin_paint(ww::Window window, ww::PaintStruct* paint);
std::int32_t end_paint(ww::Window window, const ww::PaintStruct* paint);

std::intptr_t send_message(ww::Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    return window->procedure(window, message, wparam, lparam);
}

std::intptr_t default_procedure(ww::Window window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    switch (message) {
    case ww::wm_nccreate: return 1;
    case ww::wm_close: destroy_window(window); return 0;
    case ww::wm_paint: {
        ww::PaintStruct paint;
        if (begin_paint(window, &paint) != nullptr) end_paint(window, &paint);
        return 0;
    }
    case ww::wm_setcursor:
        // The class cursor is SDL's arrow.
        if ((static_cast<std::uint32_t>(lparam) & 0xFFFF) == ww::htclient) SDL_ShowCursor(SDL_ENABLE);
        return 0;
    case ww::wm_syskeydown:
        // Alt+F4 closes the window.
        if (wparam == 0x73 && (static_cast<std::uint32_t>(lparam) & ww::key_alt) != 0) {
            send_message(window, ww::wm_close, 0, 0);
        }
        return 0;
    default: return 0;
    }
}

std::int32_t get_message(ww::Message* message, ww::Window, std::uint32_t, std::uint32_t) {
    if (message == nullptr) {
        fail(ww::error_invalid_parameter);
        return -1;
    }
    while (!next_message(message, true)) wait_until(next_window_timer());
    return message->message == ww::wm_quit ? 0 : 1;
}

std::int32_t peek_message(ww::Message* message, ww::Window, std::uint32_t, std::uint32_t, std::uint32_t remove) {
    if (message == nullptr) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    return next_message(message, (remove & ww::pm_remove) != 0) ? 1 : 0;
}

std::int32_t translate_message(const ww::Message* message) {
    // No character messages: the window reads virtual keys only.
    return message != nullptr && message->message >= ww::wm_keydown && message->message <= ww::wm_syskeyup ? 1 : 0;
}

std::intptr_t dispatch_message(const ww::Message* message) {
    if (message == nullptr) return 0;
    if (message->message == ww::wm_timer && message->lparam != 0) {
        reinterpret_cast<ww::TimerProcedure>(message->lparam)(message->window, ww::wm_timer, message->wparam,
                                                             message->time);
        return 0;
    }
    if (message->window == nullptr) return 0;
    return send_message(message->window, message->message, message->wparam, message->lparam);
}

std::uint32_t wait_for_messages(std::uint32_t count, const ww::Handle* handles, std::uint32_t milliseconds,
                                std::uint32_t wake_mask, std::uint32_t) {
    std::vector<WaitableTimer*> timers;
    for (std::uint32_t i = 0; i < count; ++i) {
        WaitableTimer* t = handles == nullptr ? nullptr : waitable(handles[i]);
        if (t == nullptr) {
            fail(ww::error_invalid_handle);
            return ww::wait_failed;
        }
        timers.push_back(t);
    }
    const std::int64_t give_up =
        milliseconds == ww::infinite ? -1 : steady_ns() + std::int64_t{milliseconds} * 1'000'000;
    for (;;) {
        const std::int64_t now = steady_ns();
        for (std::uint32_t i = 0; i < count; ++i) {
            update_timer(*timers[i], now);
            if (timers[i]->signalled) {
                if (!timers[i]->manual_reset) timers[i]->signalled = false;
                return ww::wait_object_0 + i;
            }
        }
        if (wake_mask != 0 && input_available()) return ww::wait_object_0 + count;
        if (give_up >= 0 && now >= give_up) return ww::wait_timeout;
        std::int64_t until = give_up;
        for (const WaitableTimer* t : timers) {
            if (t->armed && (until < 0 || t->due_ns < until)) until = t->due_ns;
        }
        const std::int64_t window_timer = next_window_timer();
        if (window_timer >= 0 && (until < 0 || window_timer < until)) until = window_timer;
        wait_until(until);
    }
}

std::uintptr_t set_timer(ww::Window window, std::uintptr_t id, std::uint32_t milliseconds,
                         ww::TimerProcedure procedure) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    const std::int64_t period = std::int64_t{std::max<std::uint32_t>(milliseconds, 1)} * 1'000'000;
    for (ww::WindowTimer& t : window->timers) {
        if (t.id == id) {
            t = {id, period, steady_ns() + period, procedure};
            return id != 0 ? id : 1;
        }
    }
    window->timers.push_back({id, period, steady_ns() + period, procedure});
    return id != 0 ? id : 1;
}

void post_quit(int exit_code) {
    state().quit_posted = true;
    state().quit_code = exit_code;
}

std::int32_t destroy_window(ww::Window window) {
    if (!live(window) || window->destroying) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    Substitute& s = state();
    window->destroying = true;
    if (s.focus == window) s.focus = nullptr;
    window->procedure(window, ww::wm_destroy, 0, 0);
    window->procedure(window, ww::wm_ncdestroy, 0, 0);
    window->alive = false;
    window->timers.clear();
    std::erase_if(s.queue, [window](const ww::Message& m) { return m.window == window; });
    drop_renderer(window->presenter);
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    return 1;
}

std::int32_t invalidate_rect(ww::Window window, const ww::Rect* rect, std::int32_t) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    ww::Rect area{0, 0, w, h};
    if (rect != nullptr) {
        area = ww::Rect{std::max(0, rect->left), std::max(0, rect->top), std::min(w, rect->right),
                        std::min(h, rect->bottom)};
        if (area.left >= area.right || area.top >= area.bottom) return 1;
    }
    ww::Rect& r = window->invalid_rect;
    if (!window->invalid) {
        r = area;
    } else {
        r = ww::Rect{std::min(r.left, area.left), std::min(r.top, area.top), std::max(r.right, area.right),
                     std::max(r.bottom, area.bottom)};
    }
    window->invalid = true;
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

ww::DeviceContext begin_paint(ww::Window window, ww::PaintStruct* paint) {
    if (!live(window) || paint == nullptr) {
        fail(ww::error_invalid_window_handle);
        return nullptr;
    }
    *paint = ww::PaintStruct{};
    paint->context = &window->context;
    if (window->invalid) {
        paint->paint = window->invalid_rect;
    } else {
        client_rect(window, &paint->paint);
    }
    window->invalid = false;
    window->painting = true;
    window->presenter.drawn = false;
    return paint->context;
}

// Shows what the paint drew: through the renderer, or the parts of the surface that changed.
void present(ww::WindowTag& window) {
    ww::Presenter& p = window.presenter;
    if (p.renderer != nullptr) {
        // A renderer's back buffer holds nothing worth showing until a paint draws on it.
        if (p.drawn) SDL_RenderPresent(p.renderer);
        p.drawn = false;
        return;
    }
    if (p.whole) {
        SDL_UpdateWindowSurface(window.sdl);
        p.sent = SDL_Rect{0, 0, 0, 0};
        SDL_GetWindowSize(window.sdl, &p.sent.w, &p.sent.h);
    } else {
        if (!SDL_RectEmpty(&p.dirty)) SDL_UpdateWindowSurfaceRects(window.sdl, &p.dirty, 1);
        p.sent = p.dirty;
    }
    p.whole = false;
    p.dirty = SDL_Rect{};
}

std::int32_t end_paint(ww::Window window, const ww::PaintStruct*) {
    if (!live(window)) return 1;
    if (window->painting) present(*window);
    window->painting = false;
    return 1;
}

ww::Window foreground_window() { return live(state().focus) ? state().focus : nullptr; }

// --- Monitors, placement and fullscreen ---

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

// Screen and workspace coordinates differ by where the work area of the window's display starts.
ww::Point workspace_origin(ww::WindowTag& window) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window.sdl));
    ww::Rect bounds;
    ww::Rect work;
    if (!display_bounds(display, bounds, false) || !display_bounds(display, work, true)) return {};
    return ww::Point{work.left - bounds.left, work.top - bounds.top};
}

// Moves and sizes the window so that its outer rectangle is `r`. SDL places the client area and
// takes off the frame it knows of itself, which may be none yet just after fullscreen.
void place(ww::WindowTag& window, const ww::Rect& r, bool move, bool size) {
    const ww::Rect b = borders(window);
    if (size) {
        SDL_SetWindowSize(window.sdl, std::max(1, r.right - r.left - b.left - b.right),
                          std::max(1, r.bottom - r.top - b.top - b.bottom));
    }
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (fullscreen(window) || SDL_GetWindowBordersSize(window.sdl, &top, &left, &bottom, &right) != 0) top = left = 0;
    if (move) SDL_SetWindowPosition(window.sdl, r.left + left, r.top + top);
}

// Leaves desktop fullscreen; false when SDL refused.
bool leave_fullscreen(ww::WindowTag& window) {
    if (!fullscreen(window)) return true;
    if (SDL_SetWindowFullscreen(window.sdl, 0) != 0) return false;
    invalidate_whole(window);
    return true;
}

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

ww::Cursor set_cursor(ww::Cursor cursor) {
    // One arrow stands for every cursor: SDL's own, shown or hidden over the windows.
    static int arrow = 0;
    const bool shown = !state().video || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (state().video) SDL_ShowCursor(cursor != nullptr ? SDL_ENABLE : SDL_DISABLE);
    return shown ? &arrow : nullptr;
}

// --- GDI32 ---

int set_stretch_mode(ww::DeviceContext context, int mode) {
    if (context == nullptr || !live(context->window) || mode < 1 || mode > 4) return 0;
    const int previous = context->stretch_mode;
    context->stretch_mode = mode;
    return previous;
}

// The rows of a 32-bit bitmap, top-down whatever its stored order.
struct BitmapRows {
    const std::uint32_t* bits;
    std::int64_t width;
    std::int64_t height;  // negative when stored top-down
    const std::uint32_t* operator()(std::int64_t y) const {
        const std::int64_t stored = height < 0 ? y : height - 1 - y;
        return bits + stored * width;
    }
};

struct Stretch {
    int x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height;
};

void mark_dirty(ww::Presenter& p, const SDL_Rect& area) {
    if (SDL_RectEmpty(&area)) return;
    if (SDL_RectEmpty(&p.dirty)) {
        p.dirty = area;
    } else {
        SDL_UnionRect(&p.dirty, &area, &p.dirty);
    }
}

// The pixels [first, end) outside which two rows are equal, in whole groups of four; first == end
// for equal rows.
struct Span {
    int first;
    int end;
};

Span changed_span(const std::uint32_t* now, const std::uint32_t* before, int width) {
    int first = 0;
#if defined(__SSE2__)
    const auto differs = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + at));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) != 0xFFFF;
    };
    while (first + 4 <= width && !differs(first)) first += 4;
    if (first + 4 <= width) {
        int end = width & ~3;
        if (end < width && std::memcmp(now + end, before + end, static_cast<std::size_t>(width - end) * 4) != 0) {
            return {first, width};
        }
        while (!differs(end - 4)) end -= 4;
        return {first, end};
    }
#endif
    while (first < width && now[first] == before[first]) ++first;
    if (first == width) return {width, width};
    int end = width;
    while (now[end - 1] == before[end - 1]) --end;
    return {first & ~3, std::min(width, (end + 3) & ~3)};
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The surface `p` last drew on; when SDL has made it anew (the window was resized), nothing of
// what the presenter knew it to show holds any more.
void follow_surface(ww::Presenter& p, SDL_Surface* surface) {
    const std::int64_t key[5] = {reinterpret_cast<std::intptr_t>(surface),
                                 reinterpret_cast<std::intptr_t>(surface->pixels), surface->w, surface->h,
                                 surface->pitch};
    if (std::equal(key, key + 5, p.surface_key)) return;
    std::copy(key, key + 5, p.surface_key);
    forget_surface(p);
}

// Something other than the scaled picture drew over `area`.
void drawn_over(ww::Presenter& p, const SDL_Rect& area) {
    if (p.shown_valid && SDL_HasIntersection(&area, &p.shown_area)) p.shown_valid = false;
    std::erase_if(p.black, [&area](const SDL_Rect& black) { return SDL_HasIntersection(&area, &black); });
}

// Where each source column (or row) lands: entry i is the first surface position that shows
// source column i or a later one, clipped to [clip_first, clip_end); entry `size` ends the last.
// Destination offset d shows source column d * size / dest_size, as COLORONCOLOR keeps.
void place(std::vector<int>& start, int dest, int dest_size, int size, int clip_first, int clip_end) {
    start.resize(static_cast<std::size_t>(size) + 1);
    for (int i = 0; i <= size; ++i) {
        const std::int64_t offset = (std::int64_t{i} * dest_size + size - 1) / size;
        start[static_cast<std::size_t>(i)] =
            static_cast<int>(std::clamp<std::int64_t>(dest + offset, clip_first, clip_end));
    }
}

// Source pixels [first, end) across a surface row, each over its columns, touching nothing
// outside them; they are kept in `seen` too. Returns whether `next`, the surface row below, was
// drawn too (only for whole factors, where that spares a copy).
bool build_row(const std::uint32_t* in, std::uint32_t* seen, const int* column_start, int first, int end,
               std::uint32_t* row, std::uint32_t* next, std::uint32_t alpha, int factor) {
    const auto fill = [&](int c) { std::fill(row + column_start[c], row + column_start[c + 1], in[c] | alpha); };
#if defined(__SSE2__)
    // Columns a whole number of times as wide: four pixels at a time.
    if (factor == 1 || factor == 2) {
        const __m128i set = _mm_set1_epi32(static_cast<int>(alpha));
        std::uint32_t* out = row + column_start[first];
        const std::ptrdiff_t below = next == nullptr ? 0 : next - row;
        int c = first;
        for (; c + 4 <= end; c += 4, out += 4 * factor) {
            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(seen + c), source);
            const __m128i p = _mm_or_si128(source, set);
            if (factor == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
                if (below != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + below), p);
            } else {
                const __m128i low = _mm_unpacklo_epi32(p, p);
                const __m128i high = _mm_unpackhi_epi32(p, p);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), high);
                if (below != 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + below), low);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + below + 4), high);
                }
            }
        }
        std::copy(in + c, in + end, seen + c);
        for (; c < end; ++c) {
            fill(c);
            if (next != nullptr) std::fill(next + column_start[c], next + column_start[c + 1], in[c] | alpha);
        }
        return next != nullptr;
    }
#endif
    std::copy(in + first, in + end, seen + first);
#if defined(__SSE2__)
    // Else four at a time from each pixel's first column, up to three past its run, which the next
    // pixel's run overwrites; the last pixels, whose excess would pass the end, exactly.
    const int limit = column_start[end] - 3;
    int c = first;
    for (; c < end && column_start[c + 1] <= limit; ++c) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(in[c] | alpha));
        for (int x = column_start[c]; x < column_start[c + 1]; x += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
        }
    }
    for (; c < end; ++c) fill(c);
#else
    (void)next;
    (void)factor;
    for (int c = first; c < end; ++c) fill(c);
#endif
    return false;
}

// The picture scaled onto a 32-bit surface, nearest pixel. Only the parts of source rows that
// differ from what the surface already shows in this geometry are drawn again: each such part is
// built once, in the first surface row it covers, and copied onto the others.
void scale_changed_rows(ww::Presenter& p, SDL_Surface* surface, const BitmapRows& rows, const Stretch& s,
                        std::uint32_t alpha) {
    const int x0 = static_cast<int>(std::max<std::int64_t>(0, s.x_dest));
    const int x1 = static_cast<int>(std::min<std::int64_t>(surface->w, std::int64_t{s.x_dest} + s.dest_width));
    const int y0 = static_cast<int>(std::max<std::int64_t>(0, s.y_dest));
    const int y1 = static_cast<int>(std::min<std::int64_t>(surface->h, std::int64_t{s.y_dest} + s.dest_height));
    if (x0 >= x1 || y0 >= y1) return;
    const std::int64_t geometry[7] = {s.x_dest, s.y_dest, s.dest_width, s.dest_height, s.src_width, s.src_height,
                                      alpha};
    const bool known = p.shown_valid && std::equal(geometry, geometry + 7, p.shown_geometry);
    if (!known) {
        const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
        drawn_over(p, area);
        place(p.column_start, s.x_dest, s.dest_width, s.src_width, x0, x1);
        place(p.row_start, s.y_dest, s.dest_height, s.src_height, y0, y1);
        p.shown.resize(static_cast<std::size_t>(s.src_width) * static_cast<std::size_t>(s.src_height));
        // Columns a whole number of times as wide, none of them clipped, are built in fours.
        const bool whole_width = s.x_dest >= 0 && std::int64_t{s.x_dest} + s.dest_width <= surface->w;
        p.factor = whole_width && s.dest_width % s.src_width == 0 ? s.dest_width / s.src_width : 0;
        p.shown_area = area;
        p.shown_valid = true;
        std::copy(geometry, geometry + 7, p.shown_geometry);
    }
    // The source columns and rows that reach the surface.
    const int c0 = static_cast<int>((std::int64_t{x0} - s.x_dest) * s.src_width / s.dest_width);
    const int c1 = static_cast<int>((std::int64_t{x1} - 1 - s.x_dest) * s.src_width / s.dest_width) + 1;
    const int r0 = static_cast<int>((std::int64_t{y0} - s.y_dest) * s.src_height / s.dest_height);
    const int r1 = static_cast<int>((std::int64_t{y1} - 1 - s.y_dest) * s.src_height / s.dest_height) + 1;
    const int* column_start = p.column_start.data();
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    SDL_Rect redrawn{x1, y1, 0, 0};  // as left, top, right, bottom until the end
    for (int r = r0; r < r1; ++r) {
        const int top = p.row_start[static_cast<std::size_t>(r)];
        const int bottom = p.row_start[static_cast<std::size_t>(r) + 1];
        if (top == bottom) continue;  // a row the scale leaves out
        const std::uint32_t* in = rows(s.y_src + std::int64_t{r}) + s.x_src;
        std::uint32_t* seen = p.shown.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(s.src_width);
        Span span{c0, c1};
        if (known) {
            span = changed_span(in + c0, seen + c0, c1 - c0);
            if (span.first == span.end) continue;
            span = {c0 + span.first, c0 + span.end};
        }
        const int left = column_start[span.first];
        const int right = column_start[span.end];
        auto* first_row = reinterpret_cast<std::uint32_t*>(pixels + std::ptrdiff_t{top} * surface->pitch);
        auto* second_row = bottom - top > 1 ? reinterpret_cast<std::uint32_t*>(
                                                  pixels + std::ptrdiff_t{top + 1} * surface->pitch)
                                            : nullptr;
        const bool two =
            build_row(in, seen, column_start, span.first, span.end, first_row, second_row, alpha, p.factor);
        for (int y = top + (two ? 2 : 1); y < bottom; ++y) {
            std::memcpy(reinterpret_cast<std::uint32_t*>(pixels + std::ptrdiff_t{y} * surface->pitch) + left,
                        first_row + left, static_cast<std::size_t>(right - left) * 4);
        }
        redrawn = {std::min(redrawn.x, left), std::min(redrawn.y, top), std::max(redrawn.w, right),
                   std::max(redrawn.h, bottom)};
    }
    if (redrawn.w > redrawn.x) {
        mark_dirty(p, SDL_Rect{redrawn.x, redrawn.y, redrawn.w - redrawn.x, redrawn.h - redrawn.y});
    }
}

// Any stretch onto a surface of another pixel format, nearest pixel, as COLORONCOLOR deletes rows
// and columns; all of it is drawn.
void stretch_rows(ww::Presenter& p, SDL_Surface* surface, const BitmapRows& rows, const Stretch& s) {
    const int x0 = std::max(0, s.x_dest);
    const int x1 = static_cast<int>(std::min<std::int64_t>(surface->w, std::int64_t{s.x_dest} + s.dest_width));
    const int y0 = std::max(0, s.y_dest);
    const int y1 = static_cast<int>(std::min<std::int64_t>(surface->h, std::int64_t{s.y_dest} + s.dest_height));
    if (x0 >= x1 || y0 >= y1) return;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* in = rows(s.y_src + (std::int64_t{y} - s.y_dest) * s.src_height / s.dest_height) + s.x_src;
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t v = in[(std::int64_t{x} - s.x_dest) * s.src_width / s.dest_width];
            const Uint32 mapped = SDL_MapRGB(surface->format, static_cast<Uint8>(v >> 16), static_cast<Uint8>(v >> 8),
                                             static_cast<Uint8>(v));
            std::memcpy(out + static_cast<std::ptrdiff_t>(x) * surface->format->BytesPerPixel, &mapped,
                        surface->format->BytesPerPixel);
        }
    }
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    drawn_over(p, area);
    mark_dirty(p, area);
}

bool draw_on_surface(ww::WindowTag& window, const BitmapRows& rows, const Stretch& s) {
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdl);
    if (surface == nullptr) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    follow_surface(window.presenter, surface);
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        scale_changed_rows(window.presenter, surface, rows, s, format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0);
    } else {
        stretch_rows(window.presenter, surface, rows, s);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
}

// The source rectangle into the renderer's streaming texture, scaled onto the destination by the
// renderer with the nearest texel.
bool draw_through_renderer(ww::Presenter& p, const BitmapRows& rows, const Stretch& s) {
    if (p.texture == nullptr || p.texture_width != s.src_width || p.texture_height != s.src_height) {
        if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, s.src_width,
                                      s.src_height);
        p.texture_width = p.texture == nullptr ? 0 : s.src_width;
        p.texture_height = p.texture == nullptr ? 0 : s.src_height;
        if (p.texture == nullptr || SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeNearest) != 0) return false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.texture, nullptr, &pixels, &pitch) != 0) return false;
    for (int r = 0; r < s.src_height; ++r) {
        std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(r) * pitch,
                    rows(s.y_src + std::int64_t{r}) + s.x_src, static_cast<std::size_t>(s.src_width) * 4);
    }
    SDL_UnlockTexture(p.texture);
    if (!p.drawn) {
        SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
        SDL_RenderClear(p.renderer);
    }
    const SDL_Rect to{s.x_dest, s.y_dest, s.dest_width, s.dest_height};
    if (SDL_RenderCopy(p.renderer, p.texture, nullptr, &to) != 0) return false;
    p.drawn = true;
    return true;
}

int stretch_bits(ww::DeviceContext context, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                 int y_src, int src_width, int src_height, const void* bits, const ww::BitmapInfo* info,
                 std::uint32_t usage, std::uint32_t rop) {
    if (context == nullptr || !live(context->window) || bits == nullptr || info == nullptr) return 0;
    const ww::BitmapInfoHeader& h = info->header;
    if (h.size < sizeof(ww::BitmapInfoHeader) || h.planes != 1 || h.bit_count != 32 || h.compression != ww::bi_rgb ||
        h.width <= 0 || h.height == 0 || usage != ww::dib_rgb_colors || rop != ww::srccopy) {
        return 0;
    }
    if (dest_width <= 0 || dest_height <= 0 || src_width <= 0 || src_height <= 0) return 0;
    const std::int64_t bitmap_height = h.height < 0 ? -std::int64_t{h.height} : h.height;
    if (x_src < 0 || y_src < 0 || std::int64_t{x_src} + src_width > h.width ||
        std::int64_t{y_src} + src_height > bitmap_height) {
        return 0;
    }
    const BitmapRows rows{static_cast<const std::uint32_t*>(bits), h.width,
                          h.height < 0 ? -bitmap_height : bitmap_height};
    const Stretch stretch{x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height};
    ww::WindowTag& window = *context->window;
    const bool drawn = window.presenter.renderer != nullptr ? draw_through_renderer(window.presenter, rows, stretch)
                                                            : draw_on_surface(window, rows, stretch);
    return drawn ? src_height : 0;
}

// BLACKNESS over a rectangle, clipped to the window; one without width or height fills nothing.
// On the surface a part already filled black and not drawn over since is neither filled nor sent
// again.
int pat_blt(ww::DeviceContext context, int x, int y, int width, int height, std::uint32_t rop) {
    if (context == nullptr || !live(context->window) || rop != ww::blackness) return 0;
    ww::WindowTag& window = *context->window;
    ww::Presenter& p = window.presenter;
    SDL_Surface* surface = p.renderer != nullptr ? nullptr : SDL_GetWindowSurface(window.sdl);
    int target_width = 0;
    int target_height = 0;
    if (p.renderer != nullptr) {
        if (SDL_GetRendererOutputSize(p.renderer, &target_width, &target_height) != 0) return 0;
    } else if (surface != nullptr) {
        target_width = surface->w;
        target_height = surface->h;
    } else {
        return 0;
    }
    if (width <= 0 || height <= 0) return 1;
    const std::int64_t left = std::max(0, x);
    const std::int64_t top = std::max(0, y);
    const std::int64_t right = std::min<std::int64_t>(target_width, std::int64_t{x} + width);
    const std::int64_t bottom = std::min<std::int64_t>(target_height, std::int64_t{y} + height);
    const SDL_Rect area{static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(std::max<std::int64_t>(0, right - left)),
                        static_cast<int>(std::max<std::int64_t>(0, bottom - top))};
    if (p.renderer != nullptr) {
        // The back buffer holds nothing until the first drawing of a paint clears it.
        SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
        if (!p.drawn) SDL_RenderClear(p.renderer);
        p.drawn = true;
        return SDL_RectEmpty(&area) || SDL_RenderFillRect(p.renderer, &area) == 0 ? 1 : 0;
    }
    if (SDL_RectEmpty(&area)) return 1;
    follow_surface(p, surface);
    const auto holds = [&area](const SDL_Rect& black) { return contains(black, area); };
    if (std::any_of(p.black.begin(), p.black.end(), holds)) return 1;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return 0;
    const bool filled = SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, 0, 0, 0)) == 0;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!filled) return 0;
    drawn_over(p, area);
    mark_dirty(p, area);
    // A window's borders are a few rectangles; a longer list would only cost the lookups.
    if (p.black.size() == 8) p.black.erase(p.black.begin());
    p.black.push_back(area);
    return 1;
}

// --- KERNEL32 ---

ww::Instance module_handle(const wchar_t*) {
    static int module = 0;
    return &module;
}

ww::Handle create_timer(void*, const wchar_t* name, std::uint32_t flags, std::uint32_t) {
    if (name != nullptr || (flags & ~std::uint32_t{0x3}) != 0) {
        fail(ww::error_invalid_parameter);
        return nullptr;
    }
    auto timer = std::make_unique<WaitableTimer>();
    timer->manual_reset = (flags & 0x1) != 0;
    state().timers.push_back(std::move(timer));
    return state().timers.back().get();
}

std::int32_t set_waitable_timer(ww::Handle handle, const std::int64_t* due, std::int32_t period, void* completion,
                                void*, std::int32_t) {
    WaitableTimer* t = waitable(handle);
    if (t == nullptr) {
        fail(ww::error_invalid_handle);
        return 0;
    }
    if (due == nullptr || period < 0 || completion != nullptr) {
        fail(ww::error_invalid_parameter);
        return 0;
    }
    const std::int64_t now = steady_ns();
    if (*due < 0) {
        t->due_ns = now + -(*due) * 100;
    } else {
        // An absolute time in 100 ns units since 1601, taken against the system clock.
        const std::int64_t since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
        const std::int64_t file_time_now = since_1970 / 100 + 116'444'736'000'000'000;
        t->due_ns = now + (*due - file_time_now) * 100;
    }
    t->period_ns = std::int64_t{period} * 1'000'000;
    t->armed = true;
    t->signalled = false;
    return 1;
}

std::int32_t cancel_timer(ww::Handle handle) {
    WaitableTimer* t = waitable(handle);
    if (t == nullptr) {
        fail(ww::error_invalid_handle);
        return 0;
    }
    t->armed = false;
    return 1;
}

std::int32_t close_handle(ww::Handle handle) {
    auto& timers = state().timers;
    const auto it = std::find_if(timers.begin(), timers.end(), [handle](const auto& t) { return t.get() == handle; });
    if (it == timers.end()) {
        fail(ww::error_invalid_handle);
        return 0;
    }
    timers.erase(it);
    return 1;
}

std::uint32_t last_error() { return state().last_error; }

}  // namespace

win32_window::Api win32_window::system_api() {
    return win32_window::Api{register_class,   adjust_window_rect, create_window,     load_cursor,
                             load_icon,        get_window_long,  set_window_long,    default_procedure, get_message,
                             peek_message,     translate_message,  dispatch_message,  send_message,
                             wait_for_messages, set_timer,         post_quit,         destroy_window,
                             invalidate_rect,  begin_paint,        end_paint,         client_rect,
                             foreground_window, monitor_from_window, monitor_from_point, monitor_info,
                             dpi_for_window,   adjust_for_dpi,     window_rect,       set_window_pos,
                             get_placement,    set_placement,      show_window,       set_cursor,
                             set_stretch_mode, stretch_bits,       pat_blt,           module_handle,
                             create_timer,     set_waitable_timer, cancel_timer,      close_handle,
                             last_error};
}

namespace win32_window::substitute {

bool push_key(Window window, const KeyEvent& key) {
    if (!live(window)) return false;
    const SDL_Scancode code = SDL_GetScancodeFromName(key.key);
    if (code == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event event{};
    event.type = key.down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window->sdl_id;
    event.key.state = key.down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = key.repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = static_cast<Uint16>((key.numlock ? KMOD_NUM : 0) | (key.alt ? KMOD_LALT : 0));
    return SDL_PushEvent(&event) == 1;
}

bool push_window_event(Window window, Uint8 kind) {
    if (!live(window)) return false;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window->sdl_id;
    event.window.event = kind;
    return SDL_PushEvent(&event) == 1;
}

bool push_focus(Window window, bool gained) {
    return push_window_event(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

bool push_mouse_move(Window window, int x, int y) {
    if (!live(window)) return false;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window->sdl_id;
    event.motion.x = x;
    event.motion.y = y;
    return SDL_PushEvent(&event) == 1;
}

bool push_close(Window window) { return push_window_event(window, SDL_WINDOWEVENT_CLOSE); }

bool push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return state().video && SDL_PushEvent(&event) == 1;
}

bool present_with(Window window, const char* render_driver) {
    if (!live(window) || render_driver == nullptr) return false;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, render_driver) == 0) {
            return present_through(window, SDL_CreateRenderer(window->sdl, i, 0));
        }
    }
    return false;
}

bool detail::close_on_signal(int signal) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return false;
    struct sigaction action {};
    action.sa_handler = signal_close;
    sigemptyset(&action.sa_mask);
    // A call the signal lands in (a file write while the options are saved) goes on, not EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

Surface icon(Window window) {
    Surface out;
    if (!live(window)) return out;
    out.width = window->icon_size;
    out.height = window->icon_size;
    out.pixels = window->icon;
    return out;
}

Area last_sent(Window window) {
    if (!live(window)) return {};
    const SDL_Rect& sent = window->presenter.sent;
    return {sent.x, sent.y, sent.w, sent.h};
}

Surface surface(Window window) {
    Surface out;
    if (!live(window)) return out;
    SDL_Surface* s = SDL_GetWindowSurface(window->sdl);
    if (s == nullptr) return out;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return out;
    out.width = s->w;
    out.height = s->h;
    out.pixels.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
    const bool xrgb = s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = 0; xrgb && y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) + static_cast<std::size_t>(x)] =
                row[x] & 0xFFFFFF;
        }
    }
    for (int y = 0; !xrgb && y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            Uint32 raw = 0;
            std::memcpy(&raw,
                        static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch +
                            static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel,
                        std::min<std::size_t>(4, s->format->BytesPerPixel));
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(raw, s->format, &r, &g, &b);
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) + static_cast<std::size_t>(x)] =
                (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return out;
}

}  // namespace win32_window::substitute

}  // namespace vesk::portable
