#pragma once
// Console control events on Windows. The program is a console program, so Ctrl-C, Ctrl-Break and
// closing its console (a double-clicked game opens one beside the window) would end the process
// at once, losing the options the window's close saves. While the game's window is open, a
// `Closer` takes those events and closes the window the way its close button does.
//
// Threads: the system calls the handler on a thread of its own for each event. The handler only
// posts the close to the window (PostMessageW is safe from any thread); the game's code stays on
// the game's thread, which says when its window opened and when it has saved and left its loop.
//
// - No window open (the headless check modes, picture extraction, start-up before the window):
//   the event is not taken, and the system's default ends the process as it always did.
// - The first event while the window is open posts one close; every later one changes nothing.
// - The console's close: the system ends the process as soon as the handler returns (or about
//   5 s after the event), so the handler returns only once the game has saved and left its loop,
//   or after `close_wait`, whichever comes first.
//
// Logoff and shutdown never reach a process with a window as console events: they come to the
// window as WM_QUERYENDSESSION / WM_ENDSESSION (frontend/view_window.cpp).

#include "host/win32_window.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vesk::portable::console_close {

// The system's event numbers (the handler's argument).
inline constexpr std::uint32_t ctrl_c_event = 0;
inline constexpr std::uint32_t ctrl_break_event = 1;
inline constexpr std::uint32_t ctrl_close_event = 2;

// Within the system's own limit of about 5 s.
inline constexpr std::chrono::milliseconds close_wait{4000};

class Closer {
public:
    // Asks the game's thread to close the window (on Windows: PostMessageW with WM_CLOSE).
    using Post = std::function<void(win32_window::Window)>;

    explicit Closer(Post post, std::chrono::milliseconds wait = close_wait);
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    // The game's thread: the window is open, events close it from now on.
    void opened(win32_window::Window window);
    // The game's thread: the window's run is over (saved, loop left, or failed).
    void finished();

    // The handler's thread: true when the event is taken, false to leave it to the system.
    bool handle(std::uint32_t event);

private:
    enum class State { idle, open, finished };

    Post post_;
    std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::idle;
    win32_window::Window window_ = nullptr;
    bool closing_ = false;
};

// The process's closer with the system's handler installed on first use, on Windows; null
// elsewhere, where signals close the window (host/window_sdl.cpp). It is never destroyed: a
// handler thread may still be inside it while the process exits.
Closer* system_closer();

}  // namespace vesk::portable::console_close
