#pragma once
// The interactive window: `show_window` opens a window over the window record
// (host/win32_window.hpp), runs the front end at the PC-98 display rate of 56.42 Hz and returns
// when the window has been closed. `title_window_proc` is its window procedure.
//
// Size and place (frontend/view_window_size.hpp): the window opens with a 1280x800 client area
// (times the monitor's scale, in whole multiples of 640x400) when that fits the work area of its
// monitor, else with the largest 8:5 client that fits, the whole window on the work area; or at
// the player's last placement when its title bar is still on a monitor. The player may resize and
// maximise it; the picture is drawn at the largest size of its shape that fits (whole multiples
// only with `integer_scale`), centred, nearest pixel, with black around it. Alt+Enter and F11
// toggle borderless fullscreen on the window's monitor, the mouse cursor hidden over it; neither
// reaches the game (the Enter of Alt+Enter stays held back until its release).
//
// Focus: while the window is not in the foreground, a game being played (MAIN, not the demo)
// stops advancing, and once the player is back it waits for the first key press or new joystick
// button, which only wakes it and is held back from the game until released. The refreshes still
// count and are traced (focused 0, the game's counters as they stood). Freezing rather than
// opening the pause menu: the game cannot pause in every MAIN state (a dialogue, Game Over, a
// bomb, the stage transitions), and not advancing changes nothing of its state. With
// `presentation.run_unfocused` the game runs on as before. While a game waits, the window shows
// it (frontend/view_window_wait.hpp): the picture dimmed with a line over it, and the title says
// so; both go the moment the game wakes.
//
// Time: host nanoseconds of host_window::now_ns. The schedule's deadline is the next due refresh;
// the pump sleeps on a one-shot high-resolution waitable timer armed for it (in 100 ns units,
// rounded up so that a wake is never early) and sends WM_TIMER when it fires. With
// VESK_LEGACY_WINDOW_TIMER = "1", or when the waitable timer cannot be made or armed, a 4 ms
// SetTimer drives the same WM_TIMER. Each WM_TIMER runs every refresh due by then, at most 4.
//
// Everything runs on the calling thread; the procedure runs inside the pump's message calls.
// Closing: the close button, a menu quit, a console event (through the platform's closer,
// host/console_close.hpp) and the end of the session all end the run the same way, and what the
// close saves (the options, at the title) is saved once. The session's end is never refused: on
// WM_ENDSESSION the save happens before the message returns, since the process may be ended
// right after it.
// Closing (the close button, a menu quit, the session's end) tells `presentation.closed` once how
// the player left the window; a failure does not.
// Exceptions never cross the system's dispatch: the procedure keeps the first one in the context,
// clears the window's user data and destroys the window, and `show_window` rethrows it after the
// pump. On every failure the window is destroyed before the context unwinds.

#include "app/assets.hpp"
#include "frontend/view_state.hpp"
#include "host/console_close.hpp"
#include "host/host_joystick.hpp"
#include "host/host_window.hpp"
#include "host/win32_window.hpp"
#include "op/menu.hpp"

#include <bitset>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::portable {

inline constexpr std::uintptr_t window_timer_id = 1;
inline constexpr std::uint32_t window_timer_ms = 4;
inline constexpr std::uint32_t window_messages_per_wake = 64;
inline constexpr const wchar_t* window_class_name = L"VESKRodu64Title";

// What the pump and the procedure share. It lives in show_window's frame; its address is the
// window's creation parameter and user data. The first five members are built in this order and
// destroyed in reverse.
struct WindowContext {
    WindowContext(const win32_window::Api& api, const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2,
                  const CdgSheet& car, const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets,
                  std::unique_ptr<host_joystick::Device> joystick_device);
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    host_window::Trace trace;
    FrontEnd front_end;
    host_window::Schedule schedule;
    host_window::Keyboard keyboard;
    host_joystick::Joystick joystick;

    const win32_window::Api* api;
    const host_window::Presentation* presentation;
    win32_window::Window window = nullptr;  // null once destroyed
    std::exception_ptr failure;             // the first failure inside the procedure
    // One menu input handed to the front end; true asks to quit.
    std::function<bool(FrontEnd&, menu::Input)> menu_input;

    // Fullscreen: the style and placement to go back to.
    bool fullscreen = false;
    std::intptr_t windowed_style = 0;
    win32_window::WindowPlacement windowed{};
    win32_window::Cursor arrow = nullptr;  // the class cursor
    // A game held while the player is away, until the first key press after the return.
    bool frozen = false;
    // What the window paints while a game waits: its frame dimmed, with the line over it.
    std::vector<std::uint32_t> wait_picture;
    // Virtual keys held back from the game and the menus until their release.
    std::bitset<256> held_back;
    bool closed_told = false;
};

// The window procedure reaches the system through the record in force on this thread.
class WindowApiScope {
public:
    explicit WindowApiScope(const win32_window::Api& api);
    ~WindowApiScope();
    WindowApiScope(const WindowApiScope&) = delete;
    WindowApiScope& operator=(const WindowApiScope&) = delete;

private:
    const win32_window::Api* previous_;
};

std::intptr_t title_window_proc(win32_window::Window window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam);

// Registers the window class (once per process) and opens the window of a context at the size
// and place described above, the context as creation parameter, then shows it (maximised or
// fullscreen as the presentation asks). "cannot register Win32 title class",
// "cannot create Win32 title window". Needs a WindowApiScope of the context's record.
void open_title_window(WindowContext& context);

// The relative due time of the waitable timer for a deadline, in 100 ns units: -1 when the
// deadline is at most 100 ns ahead (or past), else minus the ceiling of the distance.
std::int64_t window_due_time(std::int64_t deadline, std::int64_t now);

// VESK_LEGACY_WINDOW_TIMER selects the 4 ms timer only when it is exactly "1".
bool legacy_window_timer(const char* value);

// The menu input a first key press gives, by virtual key; none for other keys.
std::optional<menu::Input> window_menu_input(std::uint32_t virtual_key);

// Whether a game being played is on screen: MAIN with a game that is not the title's demo.
bool window_game_live(const FrontEnd& front);

// Alt+Enter and F11 toggle fullscreen; what the window's monitor and style allow.
void toggle_window_fullscreen(WindowContext& context);

// The devices the window runs on: the host's own, or fakes. `console` (optional) is told when
// the window opens and when its run is over, so that console events close it.
struct WindowPlatform {
    win32_window::Api api;
    std::function<std::unique_ptr<host_joystick::Device>()> joystick;
    audio::DeviceFactory audio;
    console_close::Closer* console = nullptr;
};
WindowPlatform system_window_platform();

void show_window(const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
                 const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets);
void show_window(const WindowPlatform& platform, const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2,
                 const CdgSheet& car, const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets);

}  // namespace vesk::portable
