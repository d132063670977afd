#pragma once
// The interactive window: `show_window` opens a 1280x800 window over the window record
// (host/win32_window.hpp), runs the front end at the PC-98 display rate of 56.42 Hz and returns
// when the window has been closed. `title_window_proc` is its window procedure.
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

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace vesk::portable {

inline constexpr std::int32_t window_client_width = 1280;
inline constexpr std::int32_t window_client_height = 800;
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
    win32_window::Window window = nullptr;  // null once destroyed
    std::exception_ptr failure;             // the first failure inside the procedure
    // One menu input handed to the front end; true asks to quit.
    std::function<bool(FrontEnd&, menu::Input)> menu_input;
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

// Registers the window class (once per process) and opens the window of a context: 1280x800
// client pixels, the context as creation parameter. "cannot register Win32 title class",
// "cannot create Win32 title window". Needs a WindowApiScope of the context's record.
void open_title_window(WindowContext& context);

// The relative due time of the waitable timer for a deadline, in 100 ns units: -1 when the
// deadline is at most 100 ns ahead (or past), else minus the ceiling of the distance.
std::int64_t window_due_time(std::int64_t deadline, std::int64_t now);

// VESK_LEGACY_WINDOW_TIMER selects the 4 ms timer only when it is exactly "1".
bool legacy_window_timer(const char* value);

// The menu input a first key press gives, by virtual key; none for other keys.
std::optional<menu::Input> window_menu_input(std::uint32_t virtual_key);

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
