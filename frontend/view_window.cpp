// The window, its frame pump and its window procedure. Order is behaviour here: the context's
// members are built in declaration order, the set-up steps of show_window run in a fixed order,
// and one WM_TIMER reads the host clock once and runs exactly the refreshes due by then.

#include "frontend/view_window.hpp"

#include "frontend/view_render.hpp"
#include "frontend/view_window_size.hpp"
#include "frontend/view_window_wait.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace vesk::portable {

namespace {

namespace ww = win32_window;

// Set by WindowApiScope and read by title_window_proc, which has no other way to reach the API
// table. While it is null, the procedure answers 0 to every message.
thread_local const ww::Api* active_window_api = nullptr;

// The context's default menu_input: true when the title menu quit.
bool front_end_menu_input(FrontEnd& front, menu::Input input) { return front.input(input); }

// The joystick's newly pressed buttons as menu inputs (joins with the front end's joystick_menu):
// up, down, left, right, first button (confirm), second button (cancel, not in live MAIN).
bool window_joystick_menu(WindowContext& c) {
    // The table's order is the order in which buttons pressed in the same refresh reach the menus.
    static constexpr std::pair<std::uint8_t, menu::Input> buttons[] = {
        {host_joystick::stick_up, menu::Input::up},         {host_joystick::stick_down, menu::Input::down},
        {host_joystick::stick_left, menu::Input::left},     {host_joystick::stick_right, menu::Input::right},
        {host_joystick::button1, menu::Input::confirm},     {host_joystick::button2, menu::Input::cancel},
    };
    for (const auto& [bit, input] : buttons) {
        if ((c.joystick.pressed & bit) == 0) continue;
        // Cancel is skipped in live MAIN, as Escape is in key_message; there the pause comes from
        // the input word.
        if (input == menu::Input::cancel && c.front_end.screen == 2 && c.front_end.game) continue;
        // The first input that makes the title menu quit ends the scan, and any later buttons are
        // dropped.
        if (c.menu_input(c.front_end, input)) return true;
    }
    return false;
}

// Null before WM_NCCREATE has stored the context, and after destroy_without_context has cleared
// it.
WindowContext* context_of(const ww::Api& api, ww::Window window) {
    return reinterpret_cast<WindowContext*>(api.GetWindowLongPtrW(window, ww::gwlp_userdata));
}

ww::Rect client_of(const ww::Api& api, ww::Window window) {
    ww::Rect client{};
    api.GetClientRect(window, &client);
    return client;
}

// Where the picture goes in the window's client area now.
ww::Rect picture_in(const WindowContext& c, ww::Window window) {
    const ww::Rect client = client_of(*c.api, window);
    return window_size::picture_rect({client.right - client.left, client.bottom - client.top},
                                     c.presentation->integer_scale);
}

// A new picture: only where it goes needs painting (the borders stay black).
void invalidate_window(WindowContext& c, ww::Window window) {
    const ww::Rect picture = picture_in(c, window);
    // The last argument is 0, so the background is not erased; paint_window covers every pixel
    // itself.
    c.api->InvalidateRect(window, &picture, 0);
}

// A game starts or stops waiting for the player: the title says so, and the picture is painted
// again at once (the refreshes of a waiting game repaint nothing).
void set_frozen(WindowContext& c, ww::Window window, bool frozen) {
    // Nothing happens when the state is unchanged, so the title bar and the picture are not reset
    // every refresh.
    if (c.frozen == frozen) return;
    c.frozen = frozen;
    c.api->SetWindowTextW(window, frozen ? window_wait::waiting_title : window_wait::title);
    invalidate_window(c, window);
}

// --- Fullscreen ---

bool monitor_of(const ww::Api& api, ww::Monitor monitor, ww::MonitorInfo& info) {
    // Cleared first so that a failed query leaves no stale rectangles; a null monitor is refused
    // without calling the API.
    info = ww::MonitorInfo{};
    return monitor != nullptr && api.GetMonitorInfoW(monitor, &info) != 0;
}

// Covers the window's monitor, frame and all, keeping what to go back to.
void enter_fullscreen(WindowContext& c, ww::Window window) {
    const ww::Api& api = *c.api;
    ww::MonitorInfo info;
    // The move is abandoned when the monitor or the current placement cannot be read; c.fullscreen
    // then stays false.
    if (!monitor_of(api, api.MonitorFromWindow(window, ww::monitor_defaulttonearest), info)) return;
    c.windowed = ww::WindowPlacement{};
    if (api.GetWindowPlacement(window, &c.windowed) == 0) return;
    // Kept so that leave_fullscreen can restore the exact style.
    c.windowed_style = api.GetWindowLongPtrW(window, ww::gwl_style);
    // The overlapped-window bits (caption, sizing frame) are removed and popup added, so the
    // window covers the monitor without a border.
    const auto popup = static_cast<std::intptr_t>(
        (static_cast<std::uint32_t>(c.windowed_style) & ~ww::ws_overlappedwindow) | ww::ws_popup);
    api.SetWindowLongPtrW(window, ww::gwl_style, popup);
    const ww::Rect& m = info.monitor;
    api.SetWindowPos(window, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     ww::swp_noownerzorder | ww::swp_framechanged);
    c.fullscreen = true;
    // Hidden here; WM_SETCURSOR keeps it hidden over the client area.
    api.SetCursor(nullptr);
    api.InvalidateRect(window, nullptr, 0);
}

void leave_fullscreen(WindowContext& c, ww::Window window) {
    const ww::Api& api = *c.api;
    // Undoes enter_fullscreen: style first, then the saved placement, then a frame-changed pass
    // that neither moves nor sizes.
    api.SetWindowLongPtrW(window, ww::gwl_style, c.windowed_style);
    api.SetWindowPlacement(window, &c.windowed);
    api.SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     ww::swp_nomove | ww::swp_nosize | ww::swp_nozorder | ww::swp_noownerzorder |
                         ww::swp_framechanged);
    c.fullscreen = false;
    api.SetCursor(c.arrow);
    api.InvalidateRect(window, nullptr, 0);
}

// --- Where the window opens ---

// The frame a window of the title window's style has around its client area at `dpi`.
window_size::Frame window_frame(const ww::Api& api, std::uint32_t dpi) {
    ww::Rect r{0, 0, 0, 0};
    // For an empty client rectangle, the adjusted rectangle's negative left and top and positive
    // right and bottom are the frame's thickness on each side. If the call gave {-8,-31,8,8}, the
    // frame is {8,31,8,8}.
    api.AdjustWindowRectExForDpi(&r, ww::ws_overlappedwindow, 0, 0, dpi);
    return window_size::Frame{-r.left, -r.top, r.right, r.bottom};
}

// Inclusive containment: a rectangle equal to the area counts as within it.
bool within(const ww::Rect& r, const ww::Rect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// The frame the window has now: how much larger than its client area it is (the sides as one).
window_size::Frame measured_frame(const ww::Api& api, ww::Window window, const ww::Rect& outer) {
    const ww::Rect client = client_of(api, window);
    // Both differences go to right and bottom, clamped at 0. An outer width of 1296 over a client
    // width of 1280 gives 16.
    return window_size::Frame{0, 0, std::max(0, (outer.right - outer.left) - (client.right - client.left)),
                              std::max(0, (outer.bottom - outer.top) - (client.bottom - client.top))};
}

void move_window(const ww::Api& api, ww::Window window, const ww::Rect& r) {
    api.SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     ww::swp_nozorder | ww::swp_noactivate);
}

// Where and how the window opens, as planned before it exists.
struct Opening {
    ww::Rect window;  // frame included
    ww::Rect work;    // the work area it opens on; empty when no monitor answered
    bool from_placement = false;
    bool maximized = false;
    bool fullscreen = false;
};

// The player's last placement when its title bar is still on the work area of a monitor (the
// whole window then moved onto that work area); else the primary monitor's opening size.
Opening plan_opening(const ww::Api& api, const host_window::Presentation& presentation) {
    Opening o;
    o.fullscreen = presentation.fullscreen;
    const window_size::Frame frame = window_frame(api, ww::default_dpi);
    const host_window::Placement& last = presentation.placement;
    ww::MonitorInfo info;
    if (last.valid()) {
        // The probe point is the horizontal centre of the last placement and half the title bar's
        // height below its top, capped by the window's height. With top 100, frame top 31 and
        // height 500, it lies at y = 100 + 15.
        const ww::Point bar{last.left + (last.right - last.left) / 2,
                            last.top + std::min(frame.top, last.bottom - last.top) / 2};
        // With defaulttonull, a point off every monitor gives no monitor, and the plan falls
        // through to the primary monitor.
        if (monitor_of(api, api.MonitorFromPoint(bar, ww::monitor_defaulttonull), info) &&
            within({bar.x, bar.y, bar.x + 1, bar.y + 1}, info.work)) {
            o.work = info.work;
            // The last placement is kept in size and moved whole onto the work area.
            o.window = window_size::inside({last.left, last.top, last.right, last.bottom}, info.work);
            o.from_placement = true;
            o.maximized = last.maximized;
            // Fullscreen opens if either the presentation asks for it or the last session ended in
            // it.
            o.fullscreen = o.fullscreen || last.fullscreen;
            return o;
        }
    }
    // Used only when the primary monitor reports a non-empty work area.
    if (monitor_of(api, api.MonitorFromPoint({0, 0}, ww::monitor_defaulttoprimary), info) &&
        info.work.right > info.work.left && info.work.bottom > info.work.top) {
        o.work = info.work;
        o.window = window_size::opening_window(info.work, frame, ww::default_dpi);
        return o;
    }
    // No monitor to measure: the preferred size where the system puts it.
    const window_size::Size client = window_size::preferred_client(ww::default_dpi);
    // o.work stays empty here, which makes open_title_window leave the position to the system.
    o.window = ww::Rect{0, 0, client.width + frame.width(), client.height + frame.height()};
    return o;
}

// --- Key, paint and refresh steps ---

// Alt, either one: the first half of Alt+Enter (and of Alt+Tab back to the window).
bool alt_key(std::uint32_t virtual_key) {
    // The generic Alt code and the left and right Alt codes.
    return virtual_key == ww::vk_menu || virtual_key == 0xA4 || virtual_key == 0xA5;
}

std::intptr_t key_message(WindowContext& c, ww::Window window, std::uint32_t message, std::uintptr_t wparam,
                          std::intptr_t lparam) {
    const ww::Api& api = *c.api;
    const auto virtual_key = static_cast<std::uint32_t>(wparam);
    const auto bits = static_cast<std::uint32_t>(lparam);
    const bool down = message == ww::wm_keydown || message == ww::wm_syskeydown;
    // The key_previous bit marks an auto-repeat, so only a press with it clear is a first press.
    const bool first_press = down && (bits & ww::key_previous) == 0;
    // A key held back reaches neither the game nor the menus, auto-repeats included, until its
    // release; a fresh press means the release went elsewhere.
    if (virtual_key < c.held_back.size() && c.held_back[virtual_key]) {
        if (!first_press) {
            // Repeats are swallowed; only the release lifts the hold.
            if (!down) c.held_back[virtual_key] = false;
            return 0;
        }
        // A fresh press while held back means the release was missed, so the key counts again from
        // this press.
        c.held_back[virtual_key] = false;
    }
    // Alt+Enter toggles once per press. Return is held back so its repeats and release never reach
    // the game or the menus as a confirm.
    if (virtual_key == ww::vk_return && message == ww::wm_syskeydown && (bits & ww::key_alt) != 0) {
        if (first_press) toggle_window_fullscreen(c);
        c.held_back[ww::vk_return] = true;
        return 0;
    }
    // Every F11 message, release included, is swallowed; only a plain first press toggles.
    if (virtual_key == ww::vk_f11) {
        if (first_press && message == ww::wm_keydown) toggle_window_fullscreen(c);
        return 0;
    }
    // Alt does not wake the game, so Alt+Tab back to the window or Alt+Enter is not spent on
    // waking.
    if (c.frozen && first_press && !alt_key(virtual_key)) {
        // The player is back: this press only wakes the game.
        set_frozen(c, window, false);
        // The waking key is held back, so its repeats and release stay out of the game.
        if (virtual_key < c.held_back.size()) c.held_back[virtual_key] = true;
        return 0;
    }
    // Each key message still here updates the emulated keyboard with a time stamp: downs and ups,
    // system keys included.
    if (const auto key = host_window::host_key_for_virtual_key(virtual_key, bits)) {
        const bool pressed = message == ww::wm_keydown || message == ww::wm_syskeydown;
        c.keyboard.key(*key, pressed, host_window::now_ns());
    }
    // System keys and releases go on to the default procedure, which keeps the system's Alt
    // handling; only WM_KEYDOWN drives the menus.
    if (message != ww::wm_keydown) return api.DefWindowProcW(window, message, wparam, lparam);
    // Auto-repeats do not step the menus.
    if ((bits & ww::key_previous) != 0) return 0;
    const std::optional<menu::Input> input = window_menu_input(virtual_key);
    if (!input) return api.DefWindowProcW(window, message, wparam, lparam);
    if (*input == menu::Input::cancel && c.front_end.screen == 2 && c.front_end.game) {
        // Escape in live MAIN reaches the game through the keyboard only.
        invalidate_window(c, window);
        return 0;
    }
    const bool quit = c.menu_input(c.front_end, *input);
    // Only a quitting confirm or cancel closes the window; a quit through any other input just
    // repaints.
    if (quit && (*input == menu::Input::confirm || *input == menu::Input::cancel)) {
        api.DestroyWindow(window);
        return 0;
    }
    invalidate_window(c, window);
    return 0;
}

void paint_window(WindowContext& c, ww::Window window) {
    const ww::Api& api = *c.api;
    const std::int64_t t0 = c.trace.enabled ? host_window::now_ns() : 0;
    ww::PaintStruct ps;
    const ww::DeviceContext dc = api.BeginPaint(window, &ps);
    const ww::Rect client = client_of(api, window);
    const ww::Rect picture = picture_in(c, window);
    // Black around the picture, where the paint reaches.
    const ww::Rect bands[] = {
        {client.left, client.top, client.right, picture.top},
        {client.left, picture.bottom, client.right, client.bottom},
        {client.left, std::max(client.top, picture.top), picture.left, std::min(client.bottom, picture.bottom)},
        {picture.right, std::max(client.top, picture.top), client.right, std::min(client.bottom, picture.bottom)},
    };
    for (const ww::Rect& band : bands) {
        const ww::Rect& due = ps.paint;
        // Empty bands and bands outside the paint's update rectangle are skipped.
        if (band.left >= band.right || band.top >= band.bottom || band.right <= due.left || band.left >= due.right ||
            band.bottom <= due.top || band.top >= due.bottom) {
            continue;
        }
        api.PatBlt(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, ww::blackness);
    }
    const Frame& frame = c.front_end.frame;
    const void* bits = frame.pixels.data();
    if (c.frozen) {
        // The wait is drawn into the window's own copy; the game's frame stays as it is.
        static const dialog::Font no_font;
        const FrontEnd& front = c.front_end;
        window_wait::draw(frame, front.sprites ? front.sprites->font : no_font, c.wait_picture);
        bits = c.wait_picture.data();
    }
    ww::BitmapInfo info;
    info.header.size = sizeof(ww::BitmapInfoHeader);
    info.header.width = static_cast<std::int32_t>(frame.width);
    // A negative height makes a top-down bitmap, so the frame's first row is the top of the
    // picture.
    info.header.height = -static_cast<std::int32_t>(frame.height);
    info.header.planes = 1;
    info.header.bit_count = 32;
    info.header.compression = ww::bi_rgb;
    // Nothing is stretched when the frame has no pixels or the picture rectangle is empty.
    if (!frame.pixels.empty() && picture.right > picture.left && picture.bottom > picture.top) {
        // The stretch keeps whole pixels rather than blending, for the integer or fractional
        // scale.
        api.SetStretchBltMode(dc, ww::coloroncolor);
        api.StretchDIBits(dc, picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top,
                          0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height), bits, &info,
                          ww::dib_rgb_colors, ww::srccopy);
    }
    api.EndPaint(window, &ps);
    // The present is traced against the refreshes completed so far.
    if (c.trace.enabled) c.trace.present(c.schedule.completed, t0, host_window::now_ns(), true);
}

// Keeps the front end's input pointers installed only while the refresh runs.
struct InstalledSource {
    FrontEnd& front;
    InstalledSource(FrontEnd& f, pc98_input::ByteSource* source,
                    std::function<void(const pc98_input::Observation&)>* observer)
        : front(f) {
        front.input_source = source;
        front.input_observer = observer;
    }
    ~InstalledSource() {
        front.input_source = nullptr;
        front.input_observer = nullptr;
    }
    InstalledSource(const InstalledSource&) = delete;
    InstalledSource& operator=(const InstalledSource&) = delete;
};

// The host clock is read once, and refreshes run while that time is past the deadline. The
// admitted count is reset here, and the loop stops once it passes 3, so a late tick runs a bounded
// burst; resync after the loop deals with the rest.
void refresh_tick(WindowContext& c, ww::Window window) {
    const ww::Api& api = *c.api;
    FrontEnd& front = c.front_end;
    const std::int64_t now = host_window::now_ns();
    c.schedule.admitted = 0;
    // The blink clock moves even when no refresh is due; a frozen window ignores the result.
    bool repaint = !c.frozen && front.observe_text_time(now);
    while (c.schedule.admitted <= 3 && now >= c.schedule.deadline) {
        const bool foreground = api.GetForegroundWindow() == window;
        // A game that is not live, or a window allowed to run unfocused, never waits. A live game
        // freezes when the window loses focus, but regaining focus alone does not wake it.
        if (c.presentation->run_unfocused || !window_game_live(front)) {
            set_frozen(c, window, false);
        } else if (!foreground) {
            set_frozen(c, window, true);
        }
        c.joystick.update(foreground);
        // Only a fresh joystick press wakes the game; forget makes all buttons count again only
        // once released.
        if (c.frozen && foreground && c.joystick.pressed != 0) {
            // The player is back: the press only wakes the game; the buttons count again once
            // all were released.
            set_frozen(c, window, false);
            c.joystick.forget();
        }
        if (c.frozen) {
            // The game waits: the refresh counts, so that no backlog piles up, and is traced.
            const std::int64_t deadline_before = c.schedule.deadline;
            // The frozen refresh completes by the current slowdown, so the deadline keeps moving
            // and no backlog builds up; advance is never called.
            c.schedule.complete(front.slowdown());
            if (c.trace.enabled) {
                const std::int64_t t = host_window::now_ns();
                c.trace.refresh(c.schedule.completed, t, t, deadline_before, host_window::Input{}, foreground,
                                front.slowdown(), front.slowdown(), front.window_snapshot());
            }
            continue;
        }
        // A quitting joystick input destroys the window and returns before resync.
        if (window_joystick_menu(c)) {
            api.DestroyWindow(window);
            return;
        }
        const std::uint8_t pressed = c.joystick.pressed;
        const host_window::Input in = host_window::input(c.keyboard.keys(), foreground);
        const std::uint8_t held = c.joystick.held;
        // The joystick's held bits 0x2F join the word as they are, and bit 0x10 moves to 0x0800.
        // Held 0x13 gives 0x03 | 0x0800.
        const auto word = static_cast<std::uint16_t>(in.word | (held & 0x2F) | ((held << 7) & 0x0800));

        bool focus = false;
        std::int64_t port_time = 0;
        const bool traced = c.trace.enabled;
        // The joystick source wraps the keyboard's elapsed source. Its clock callbacks also record
        // whether the window has focus, and a traced run stamps each port read.
        pc98_input::ByteSource source = c.joystick.source(
            c.keyboard.elapsed_source(
                [&]() {
                    focus = api.GetForegroundWindow() == window;
                    return host_window::now_ns();
                },
                [&](pc98_input::Operation) {
                    if (traced) port_time = host_window::now_ns();
                }),
            [&]() {
                focus = api.GetForegroundWindow() == window;
                return focus;
            });
        std::function<void(const pc98_input::Observation&)> observer;
        if (traced) {
            // A poll is traced under the next completed count, since this refresh is not complete
            // yet.
            observer = [&](const pc98_input::Observation& observation) {
                c.trace.input_poll(c.schedule.completed + 1, port_time, host_window::now_ns(), observation, focus,
                                   front.window_snapshot());
            };
        }

        const std::uint16_t slow_before = front.slowdown();
        const std::int64_t deadline_before = c.schedule.deadline;
        const std::int64_t t_begin = traced ? host_window::now_ns() : 0;
        const bool animated_before = front.animated();
        // The source must have its group and shift readers, a joystick presence and byte either
        // both set or both empty, and the front end no input pointers yet. Without these, a nested
        // or leftover installation fails.
        require_view(source.group && source.shift &&
                         static_cast<bool>(source.joystick_present) == static_cast<bool>(source.joystick_byte) &&
                         front.input_sampler == nullptr && front.input_source == nullptr,
                     "invalid frontend byte source");
        std::int64_t t_end = 0;
        {
            // The scope ends before the trace reads the snapshot, so the front end's pointers are
            // already cleared.
            const InstalledSource installed(front, &source, &observer);
            front.advance(word, in.shift, true);
        }
        if (traced) t_end = host_window::now_ns();
        // A repaint is due when the blink phase changed, the picture animates before or after, or
        // a joystick button was pressed.
        repaint = repaint || animated_before || pressed != 0 || front.animated();
        // The refresh counts by the slowdown read after the step, so a change made inside it
        // applies at once.
        c.schedule.complete(front.slowdown());
        if (traced) {
            c.trace.refresh(c.schedule.completed, t_begin, t_end, deadline_before, host_window::Input{word, in.shift},
                            foreground, slow_before, front.slowdown(), front.window_snapshot());
        }
    }
    // Left-over deadlines after the burst are resynced to now, and the skipped count is traced.
    const std::int64_t skipped = c.schedule.resync(now, front.slowdown());
    if (c.trace.enabled) c.trace.resync(now, skipped, front.slowdown());
    if (repaint) invalidate_window(c, window);
}

// How the player leaves the window, told once when it closes.
void tell_closed(WindowContext& c, ww::Window window) {
    if (c.closed_told) return;
    // Marked before the callback check, so every later call does nothing, even without a callback.
    c.closed_told = true;
    if (!c.presentation->closed) return;
    const ww::Api& api = *c.api;
    ww::WindowPlacement placement;
    if (c.fullscreen) {
        // In fullscreen, the placement saved on entering is reported, so the windowed size is kept
        // rather than the monitor's.
        placement = c.windowed;
    } else if (api.GetWindowPlacement(window, &placement) == 0) {
        return;
    }
    // The placement's rectangle is relative to the monitor's work area.
    ww::MonitorInfo info;
    ww::Point origin;
    if (monitor_of(api, api.MonitorFromWindow(window, ww::monitor_defaulttonearest), info)) {
        // The rectangle is shifted by the work area's offset inside the monitor.
        origin = {info.work.left - info.monitor.left, info.work.top - info.monitor.top};
    }
    host_window::Placement left;
    left.left = placement.normal.left + origin.x;
    left.top = placement.normal.top + origin.y;
    left.right = placement.normal.right + origin.x;
    left.bottom = placement.normal.bottom + origin.y;
    // Maximized counts also when the window was minimized from a maximized state.
    left.maximized = placement.show == static_cast<std::uint32_t>(ww::sw_showmaximized) ||
                     (placement.show == static_cast<std::uint32_t>(ww::sw_showminimized) &&
                      (placement.flags & ww::wpf_restoretomaximized) != 0);
    left.fullscreen = c.fullscreen;
    c.presentation->closed(left);
}

// The smallest window: a client of one 640x400 picture with the frame of the window's style.
void limit_size(const WindowContext& c, ww::Window window, ww::MinMaxInfo& limits) {
    const ww::Api& api = *c.api;
    ww::Rect r{0, 0, window_size::picture_width, window_size::picture_height};
    // The current style (popup in fullscreen) and the window's own DPI decide the frame added to
    // 640x400.
    const auto style = static_cast<std::uint32_t>(api.GetWindowLongPtrW(window, ww::gwl_style));
    api.AdjustWindowRectExForDpi(&r, style, 0, 0, api.GetDpiForWindow(window));
    limits.min_track_size = {r.right - r.left, r.bottom - r.top};
}

// What closing the window saves: the options when the title runs. Once only, as the close
// leaves the title.
void close_window_once(WindowContext& context) {
    FrontEnd& front = context.front_end;
    if (front.application.program == application::Program::op) front.close_window();
}

std::intptr_t window_dispatch(const ww::Api& api, WindowContext* c, ww::Window window, std::uint32_t message,
                       std::uintptr_t wparam, std::intptr_t lparam) {
    // The context comes from CreateWindowExW's last argument. Its window handle is set this early,
    // so handlers running during creation already find it.
    if (message == ww::wm_nccreate) {
        const auto* create = reinterpret_cast<const ww::CreateStruct*>(lparam);
        api.SetWindowLongPtrW(window, ww::gwlp_userdata, reinterpret_cast<std::intptr_t>(create->create_params));
        auto* context = static_cast<WindowContext*>(create->create_params);
        if (context != nullptr) context->window = window;
        return api.DefWindowProcW(window, message, wparam, lparam);
    }
    // Without a context (before WM_NCCREATE, or after destroy_without_context), only WM_DESTROY is
    // handled, so the message loop still ends.
    if (c == nullptr) {
        if (message == ww::wm_destroy) {
            api.PostQuitMessage(0);
            return 0;
        }
        return api.DefWindowProcW(window, message, wparam, lparam);
    }
    switch (message) {
    case ww::wm_keydown:
    case ww::wm_keyup:
    case ww::wm_syskeydown:
    case ww::wm_syskeyup: return key_message(*c, window, message, wparam, lparam);
    case ww::wm_syschar:
        // Alt+Enter is the window's: no beep for a menu it does not have.
        if (wparam == '\r') return 0;
        return api.DefWindowProcW(window, message, wparam, lparam);
    // The picture's place and the black bands change with the size, so the whole client area is
    // redrawn.
    case ww::wm_size: api.InvalidateRect(window, nullptr, 0); return 0;
    case ww::wm_erasebkgnd: return 1;  // the paint covers every pixel
    case ww::wm_getminmaxinfo: limit_size(*c, window, *reinterpret_cast<ww::MinMaxInfo*>(lparam)); return 0;
    case ww::wm_setcursor:
        // The hit-test code is in the low word of lparam; the cursor is hidden only over the
        // client area in fullscreen.
        if (c->fullscreen && (static_cast<std::uint32_t>(lparam) & 0xFFFF) == ww::htclient) {
            api.SetCursor(nullptr);
            return 1;
        }
        return api.DefWindowProcW(window, message, wparam, lparam);
    case ww::wm_dpichanged: {
        // The system's rectangle keeps the picture's size in the new scale.
        const auto* r = reinterpret_cast<const ww::Rect*>(lparam);
        if (!c->fullscreen) {
            api.SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             ww::swp_nozorder | ww::swp_noactivate);
        }
        return 0;
    }
    case ww::wm_setfocus:
    case ww::wm_killfocus:
        // Keys released elsewhere are not seen: nothing stays held, nor held back.
        c->keyboard.focus(message == ww::wm_setfocus, host_window::now_ns());
        c->held_back.reset();
        return api.DefWindowProcW(window, message, wparam, lparam);
    case ww::wm_destroy:
        tell_closed(*c, window);
        // A null window tells the pumps to stop sending WM_TIMER.
        c->window = nullptr;
        api.PostQuitMessage(0);
        return 0;
    case ww::wm_queryendsession: return 1;
    case ww::wm_endsession:
        // A non-zero wparam means the session really ends. Options are saved and the placement
        // reported here, since the process may end without further messages.
        if (wparam != 0) {
            close_window_once(*c);
            tell_closed(*c, window);
            api.DestroyWindow(window);
        }
        return 0;
    case ww::wm_paint: paint_window(*c, window); return 0;
    case ww::wm_timer: refresh_tick(*c, window); return 0;
    default: return api.DefWindowProcW(window, message, wparam, lparam);
    }
}

// Destroys the window with its user data cleared first, so that its last messages find no context.
void destroy_without_context(const ww::Api& api, WindowContext& c) {
    const ww::Window window = c.window;
    if (window == nullptr) return;
    c.window = nullptr;
    // With the user data cleared first, WM_DESTROY takes the no-context path: PostQuitMessage
    // still ends the loop, but tell_closed is not run.
    api.SetWindowLongPtrW(window, ww::gwlp_userdata, 0);
    api.DestroyWindow(window);
}

// --- The pump ---

bool arm_frame_timer(const ww::Api& api, ww::Handle timer, std::int64_t deadline) {
    // A due time in 100 ns units, negative for relative.
    const std::int64_t due = window_due_time(deadline, host_window::now_ns());
    return api.SetWaitableTimer(timer, &due, 0, nullptr, nullptr, 0) != 0;
}

void legacy_pump(const ww::Api& api, WindowContext& c, bool timer_started) {
    // The SetTimer pump: it creates its timer unless the caller already did. GetMessageW gives -1
    // on error and 0 on WM_QUIT. A failure captured by the window procedure ends the loop.
    if (!timer_started) {
        require_view(api.SetTimer(c.window, window_timer_id, window_timer_ms, nullptr) != 0,
                     "cannot create MAIN frame timer");
    }
    ww::Message message;
    for (;;) {
        const std::int32_t got = api.GetMessageW(&message, nullptr, 0, 0);
        require_view(got != -1, "Win32 message retrieval failed");
        if (got == 0) return;
        api.TranslateMessage(&message);
        api.DispatchMessageW(&message);
        if (c.failure) return;
    }
}

// True when WM_QUIT ended the pump.
bool waitable_pump(const ww::Api& api, WindowContext& c, ww::Handle timer) {
    for (;;) {
        // mwmo_inputavailable also wakes for input already queued but not yet seen.
        const std::uint32_t woke =
            api.MsgWaitForMultipleObjectsEx(1, &timer, ww::infinite, ww::qs_allinput_touch_pointer,
                                            ww::mwmo_inputavailable);
        require_view(woke != ww::wait_failed, "Win32 frame wait failed");
        // When the timer fires, WM_TIMER is sent synchronously, so refresh_tick runs now, and the
        // timer is re-armed at the new deadline. If re-arming fails, a SetTimer timer takes over,
        // and false sends the caller on to the legacy pump.
        if (woke == ww::wait_object_0) {
            const ww::Window window = c.window;
            if (window != nullptr) api.SendMessageW(window, ww::wm_timer, window_timer_id, 0);
            if (c.failure) return true;
            if (!arm_frame_timer(api, timer, c.schedule.deadline)) {
                require_view(c.window != nullptr &&
                                 api.SetTimer(c.window, window_timer_id, window_timer_ms, nullptr) != 0,
                             "cannot restore MAIN frame timer");
                return false;
            }
            continue;
        }
        ww::Message message;
        // At most window_messages_per_wake messages per wake, so a flood of messages cannot hold
        // off the frame timer.
        for (std::uint32_t n = 0; n < window_messages_per_wake; ++n) {
            if (api.PeekMessageW(&message, nullptr, 0, 0, ww::pm_remove) == 0) break;
            if (message.message == ww::wm_quit) return true;
            api.TranslateMessage(&message);
            api.DispatchMessageW(&message);
            if (c.failure) return true;
        }
    }
}

// Cancels and closes the waitable timer on scope exit, failures included.
struct TimerHandle {
    const ww::Api& api;
    ww::Handle handle = nullptr;
    ~TimerHandle() {
        if (handle == nullptr) return;
        api.CancelWaitableTimer(handle);
        api.CloseHandle(handle);
    }
};

// Destroys the window without its context when show_window leaves, failures included.
struct WindowOwner {
    const ww::Api& api;
    WindowContext& context;
    ~WindowOwner() { destroy_without_context(api, context); }
};

// Tells the console's closer that the run is over, after the window is gone, also on a failure.
struct ConsoleRun {
    console_close::Closer* closer;
    ~ConsoleRun() {
        if (closer != nullptr) closer->finished();
    }
};

}  // namespace

// --- Front-end members of the window ---

void FrontEnd::enable_audio_output(audio::DeviceFactory factory) {
    // One audio output per front end, and only with assets to take the muted flag from.
    require_view(assets != nullptr && !audio_output, "audio output requires one application owner");
    audio_output = std::make_unique<audio::Output>(assets->muted, std::move(factory), [](const std::string& error) {
        std::cerr << "Audio output disabled: " << error << '\n';
        std::cerr.flush();
    });
}

void FrontEnd::seed_ui_window(const std::string& scene) {
    require_view(assets != nullptr && assets->muted && !assets->window_trace.empty(),
                 "UI inspection requires a muted traced window");
    // The start-up and setup scenes are dropped, since they run before any other scene; the name
    // entry or the Ending can then run.
    startup.reset();
    startup_renderer.reset();
    setup.reset();
    setup_renderer.reset();
    // The score store opens directly, and no later reopen is scheduled.
    auto store = std::make_unique<score_file::HostStore>(std::filesystem::path(assets->save_dir));
    score_store = std::move(store);
    reopen_score_store = false;
    // The scene name is checked only after the start-up scenes are dropped and the store is
    // opened.
    if (scene != "registration" && scene != "ending") throw std::runtime_error("unknown UI inspection scene");
    const bool name_entry = scene == "registration";
    if (name_entry) {
        require_view(registration_gate && application.program == application::Program::op,
                     "registration fixture requires fresh OP");
    }
    // A finished first game: default options, 318 title frames, a normal start, stage 6.
    application.apply_options(menu::Options{1, 3, 2, 2, 1, 1});
    for (int i = 0; i < 318; ++i) application.advance_op_menu_frame();
    application.start_normal(application::Playchar{0}, application::ShotType{0});
    for (int i = 0; i < 5; ++i) application.advance_main_stage();
    application::RunStatistics run;
    run.score_digits[6] = 1;
    if (name_entry) {
        application.finish_main(run, application::EndSequence::good_ending, {});
        begin_registration(0, 2);
        frame = render();
        return;
    }
    ending = std::make_unique<maine::Ending>(application, run, application::EndSequence::good_ending, assets->ending,
                                             [] {}, false, timeline.get(), &clock);
    // The Ending runs one refresh at a time with input word 0, for at most 300 refreshes, until it
    // leaves phase 0. It must then be in phase 1.
    for (int i = 0; i < 300 && ending->phase == 0; ++i) {
        ending->advance_elapsed(refresh_period_ns, [] { return std::uint16_t{0}; }, {}, {});
    }
    require_view(ending->phase == 1, "UI fixture did not enter Ending");
    screen = 3;
    frame = render();
}

void FrontEnd::close_window() {
    // The true argument saves the options as a full record.
    application.apply_options(menu.options);
    if (configuration_store) configuration_store->save(menu.options, true);
    application.exit_from_op();
    release_sound();
}

// --- The window ---

WindowContext::WindowContext(const ww::Api& api_, const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2,
                             const CdgSheet& car, const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets,
                             std::unique_ptr<host_joystick::Device> joystick_device)
    : trace(assets.window_trace, assets.muted),
      front_end(op1, sft1, sft2, car, slb1, sl, &assets, gameplay::Mode::ordinary),
      schedule{host_window::now_ns() + host_window::refresh_period_ns, 0, 0},
      keyboard(host_window::now_ns(), host_window::Keyboard::available_cpu),
      joystick(std::move(joystick_device)),
      api(&api_),
      presentation(&assets.presentation),
      menu_input(front_end_menu_input) {}

// The previous pointer is restored on exit, so nested scopes unwind correctly.
WindowApiScope::WindowApiScope(const ww::Api& api) : previous_(active_window_api) { active_window_api = &api; }

WindowApiScope::~WindowApiScope() { active_window_api = previous_; }

std::intptr_t title_window_proc(ww::Window window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    const ww::Api* api = active_window_api;
    if (api == nullptr) return 0;
    // On WM_NCCREATE the user data is not set yet, so no context is looked up.
    WindowContext* c = message == ww::wm_nccreate ? nullptr : context_of(*api, window);
    // Exceptions must not cross the window procedure. The first one is stored in the context, and
    // the window is destroyed without its context; the pumps then see the failure, and show_window
    // rethrows it. Before a context exists, the exception is dropped and 0 returned.
    try {
        return window_dispatch(*api, c, window, message, wparam, lparam);
    } catch (...) {
        if (c != nullptr) {
            if (!c->failure) c->failure = std::current_exception();
            if (c->window == nullptr) c->window = window;
            destroy_without_context(*api, *c);
        }
        return 0;
    }
}

std::int64_t window_due_time(std::int64_t deadline, std::int64_t now) {
    const std::int64_t d = deadline - now;
    // A passed deadline gives -1, the shortest relative wait. Otherwise the wait is rounded up to
    // 100 ns: 17,723,227 ns gives -177,233.
    if (d <= 0) return -1;
    return -((d + 99) / 100);
}

// Only the exact value "1" selects the legacy timer.
bool legacy_window_timer(const char* value) { return value != nullptr && std::string(value) == "1"; }

// Arrow keys step, Return or Z confirms, and Escape cancels.
std::optional<menu::Input> window_menu_input(std::uint32_t virtual_key) {
    switch (virtual_key) {
    case 0x26: return menu::Input::up;
    case 0x28: return menu::Input::down;
    case 0x25: return menu::Input::left;
    case 0x27: return menu::Input::right;
    case 0x0D:
    case 0x5A: return menu::Input::confirm;
    case 0x1B: return menu::Input::cancel;
    default: return std::nullopt;
    }
}

// Live means MAIN on screen 2 with a game that is not a demo.
bool window_game_live(const FrontEnd& front) {
    return front.screen == 2 && front.game != nullptr && front.application.demo_number == 0;
}

void toggle_window_fullscreen(WindowContext& c) {
    if (c.window == nullptr) return;
    if (c.fullscreen) {
        leave_fullscreen(c, c.window);
    } else {
        enter_fullscreen(c, c.window);
    }
}

WindowPlatform system_window_platform() {
    return WindowPlatform{ww::system_api(), [] { return host_joystick::platform_device(); },
                          [] { return audio::platform_device(); }, console_close::system_closer()};
}

void open_title_window(WindowContext& context) {
    const ww::Api& api = *context.api;
    ww::WindowClass window_class;
    window_class.procedure = title_window_proc;
    window_class.instance = api.GetModuleHandleW(nullptr);
    window_class.cursor = api.LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(ww::idc_arrow));
    window_class.icon = api.LoadIconW(window_class.instance, reinterpret_cast<const wchar_t*>(ww::program_icon));
    window_class.class_name = window_class_name;
    // Registering again fails with class-already-exists, which is accepted, so a later window in
    // the same process reuses the class.
    if (api.RegisterClassW(&window_class) == 0) {
        require_view(api.GetLastError() == ww::error_class_already_exists, "cannot register Win32 title class");
    }
    // Kept for leave_fullscreen, which restores the arrow.
    context.arrow = window_class.cursor;

    const Opening opening = plan_opening(api, *context.presentation);
    const ww::Rect& r = opening.window;
    // An empty work area means no monitor answered, and the system picks the position.
    const bool placed = opening.work.right > opening.work.left;
    const ww::Window window = api.CreateWindowExW(
        0, window_class_name, window_wait::title, ww::ws_overlappedwindow, placed ? r.left : ww::cw_usedefault,
        placed ? r.top : ww::cw_usedefault, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
        window_class.instance, &context);
    require_view(window != nullptr, "cannot create Win32 title window");
    context.window = window;
    std::uint32_t dpi = ww::default_dpi;
    // Only the default opening is resized for the monitor's DPI; a player's placement is kept as
    // it was.
    if (placed && !opening.from_placement) {
        // The size for the monitor's scale, known once the window is on it.
        dpi = api.GetDpiForWindow(window);
        if (dpi != ww::default_dpi) {
            const ww::Rect scaled = window_size::opening_window(opening.work, window_frame(api, dpi), dpi);
            move_window(api, window, scaled);
        }
    }
    api.ShowWindow(window, opening.maximized ? ww::sw_showmaximized : ww::sw_shownormal);
    // ShowWindow dispatches messages; a failure among them has already destroyed the window and
    // cleared context.window.
    if (context.window == nullptr) return;  // a failure while showing
    if (placed && !opening.maximized) {
        // A frame other than the system said (a window manager's, learnt once shown): the whole
        // window still goes on the work area, and the opening size is planned again with that
        // frame, so that the client has the size and shape it was meant to have. The player's
        // placement is the whole window already, frame included.
        ww::Rect actual{};
        if (api.GetWindowRect(window, &actual) != 0) {
            if (opening.from_placement) {
                if (!within(actual, opening.work)) move_window(api, window, window_size::inside(actual, opening.work));
            } else {
                const window_size::Frame measured = measured_frame(api, window, actual);
                const window_size::Frame said = window_frame(api, dpi);
                if (!within(actual, opening.work) || measured.width() != said.width() ||
                    measured.height() != said.height()) {
                    move_window(api, window, window_size::opening_window(opening.work, measured, dpi));
                }
            }
        }
    }
    // Fullscreen is entered after the window is placed, so the windowed placement saved is the
    // planned one.
    if (opening.fullscreen) enter_fullscreen(context, window);
}

void show_window(const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
                 const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets) {
    show_window(system_window_platform(), op1, sft1, sft2, car, slb1, sl, assets);
}

void show_window(const WindowPlatform& platform, const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2,
                 const CdgSheet& car, const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets) {
    const ww::Api& api = platform.api;
    const WindowApiScope scope(api);
    WindowContext context(api, op1, sft1, sft2, car, slb1, sl, assets,
                          platform.joystick ? platform.joystick() : nullptr);
    FrontEnd& front = context.front_end;
    // Registration must be enabled before the inspection seed, which requires its gate for the
    // name entry.
    front.enable_audio_output(platform.audio);
    front.enable_configuration();
    front.enable_registration();
    front.real_time_gate = true;
    if (const char* scene = std::getenv("VESK_UI_TEST_SCENE")) front.seed_ui_window(scene);

    // Declared before the owner, so the window is destroyed first and the console is told
    // afterwards.
    const ConsoleRun console{platform.console};
    const WindowOwner owner{api, context};
    open_title_window(context);
    if (context.failure) std::rethrow_exception(context.failure);
    if (platform.console != nullptr) platform.console->opened(context.window);

    {
        TimerHandle timer{api};
        // The legacy pump runs when the variable asks for it, the high-resolution timer cannot be
        // created or first armed, or the waitable pump gives up re-arming.
        bool legacy = legacy_window_timer(std::getenv("VESK_LEGACY_WINDOW_TIMER"));
        if (!legacy) {
            timer.handle = api.CreateWaitableTimerExW(nullptr, nullptr, ww::create_waitable_timer_high_resolution,
                                                      ww::timer_access);
            legacy = timer.handle == nullptr || !arm_frame_timer(api, timer.handle, context.schedule.deadline);
            if (legacy) {
                legacy_pump(api, context, false);
            } else if (!waitable_pump(api, context, timer.handle)) {
                legacy_pump(api, context, true);
            }
        } else {
            legacy_pump(api, context, false);
        }
        // A failure captured by the window procedure is rethrown here, and the owner and console
        // guards still run.
        if (context.failure) std::rethrow_exception(context.failure);

        close_window_once(context);
        // Runs only after the message loop ended without failure.
        context.trace.finish(front.window_snapshot());
    }
}

}  // namespace vesk::portable
