// The window record for hosts without Windows: the USER32, GDI32 and KERNEL32 calls the title
// window makes, made over SDL2. Only what the window relies on is modelled (see win32_window.hpp):
// one thread, one message queue, windows without a frame of their own (the window manager's, when
// it reports one, counts in the window rectangle), SDL's displays as monitors, SDL events turned
// into key, focus, size, cursor and close messages, desktop fullscreen for a popup window over its
// monitor, WM_PAINT from invalidation, SetTimer and one-shot waitable timers on the steady clock.
// Message order is the system's: queued messages, then WM_QUIT, then WM_PAINT, then WM_TIMER.
// SDL_QUIT (SIGINT, SIGTERM) and SIGHUP are the close button of every window. Windows appear only
// on a driver that shows them, unless SDL_VIDEODRIVER names a headless one.
//
// This file models the windows and their message queue: classes, creation and destruction, the
// SDL events turned into messages, the waits, window and waitable timers. Which key an SDL key
// event is lies in window_keys_sdl.cpp; monitors, placement and fullscreen in
// window_monitors_sdl.cpp; painting in window_paint_sdl.cpp; the record they share is
// window_sdl_record.hpp.

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/arguments.hpp"
#include "host/icon.hpp"
#include "host/win32_window.hpp"
#include "host/window_sdl.hpp"
#include "host/window_sdl_record.hpp"

namespace vesk::portable::win32_window::sdl {

Substitute& state() {
    static Substitute substitute;
    return substitute;
}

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

namespace {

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

}  // namespace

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

namespace {

// Set by the handler of a signal that closes the windows (SIGHUP), which may do nothing more; the
// next message call takes it, as SDL takes its own signals' flag when it reads events.
std::atomic<bool> close_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void signal_close(int) { close_signalled.store(true, std::memory_order_relaxed); }

void key_message(const SDL_KeyboardEvent& key) {
    const ww::Window window = window_of_sdl(key.windowID);
    if (window == nullptr) return;
    const VirtualKey vk = virtual_key(key.keysym.scancode, key.keysym.sym, (key.keysym.mod & KMOD_NUM) != 0);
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
    settle_frames();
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
}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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
    const bool placed = x != ww::cw_usedefault;
    const int px = placed ? x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int py = placed ? y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const bool visible = (style & ww::ws_visible) != 0;
    std::uint32_t flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & ww::ws_thickframe) != 0) flags |= SDL_WINDOW_RESIZABLE;
    const bool framed = (style & ww::ws_caption) == ww::ws_caption;
    if (!framed) flags |= SDL_WINDOW_BORDERLESS;
    // The size is the whole window's; a frame, told only once the window is shown, is then taken
    // off the client.
    window_frame::Kept kept;
    const std::optional<ww::Rect> no_frame = framed ? std::nullopt : std::optional<ww::Rect>(ww::Rect{});
    const ww::Rect whole = placed ? ww::Rect{x, y, x + width, y + height} : ww::Rect{0, 0, width, height};
    const window_frame::Placing asked = window_frame::ask(kept, whole, placed, true, no_frame);
    SDL_Window* sdl = SDL_CreateWindow(utf8(title).c_str(), px, py, asked.width, asked.height, flags);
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
    record->kept = kept;
    // Its normal position until it has one of its own (a window shown maximised).
    record->normal = outer_rect(*record);
    record->normal_known = true;
    if (visible) invalidate_whole(*record);
    const ww::Window window = record.get();
    s.windows.push_back(std::move(record));
    if (found->record.icon == &program_icon_object) set_program_icon(window);
    if (!s.headless) start_presenting(window);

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

ww::Window foreground_window() { return live(state().focus) ? state().focus : nullptr; }

ww::Cursor set_cursor(ww::Cursor cursor) {
    // One arrow stands for every cursor: SDL's own, shown or hidden over the windows.
    static int arrow = 0;
    const bool shown = !state().video || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (state().video) SDL_ShowCursor(cursor != nullptr ? SDL_ENABLE : SDL_DISABLE);
    return shown ? &arrow : nullptr;
}

std::int32_t set_window_text(ww::Window window, const wchar_t* text) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    SDL_SetWindowTitle(window->sdl, utf8(text).c_str());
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

}  // namespace vesk::portable::win32_window::sdl

namespace vesk::portable::win32_window {

Api system_api() {
    using namespace sdl;
    return Api{register_class,    adjust_window_rect,  create_window,      load_cursor,
               load_icon,         get_window_long,     set_window_long,    default_procedure,
               get_message,       peek_message,        translate_message,  dispatch_message,
               send_message,      wait_for_messages,   set_timer,          post_quit,
               destroy_window,    invalidate_rect,     begin_paint,        end_paint,
               client_rect,       foreground_window,   monitor_from_window, monitor_from_point,
               monitor_info,      dpi_for_window,      adjust_for_dpi,     window_rect,
               set_window_pos,    get_placement,       set_placement,      show_window,
               set_cursor,        set_window_text,     set_stretch_mode,   stretch_bits,       pat_blt,
               module_handle,     create_timer,        set_waitable_timer, cancel_timer,
               close_handle,      last_error};
}

}  // namespace vesk::portable::win32_window

namespace vesk::portable::win32_window::substitute {

using namespace sdl;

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
    event.key.keysym.sym =
        key.symbol != 0 ? static_cast<SDL_Keycode>(key.symbol) : SDL_GetKeyFromScancode(code);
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

std::string title(Window window) {
    if (!live(window)) return {};
    return SDL_GetWindowTitle(window->sdl);
}

Surface icon(Window window) {
    Surface out;
    if (!live(window)) return out;
    out.width = window->icon_size;
    out.height = window->icon_size;
    out.pixels = window->icon;
    return out;
}

}  // namespace vesk::portable::win32_window::substitute
