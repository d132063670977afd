// The console control handler: the system's events handed to the process's closer, whose post is
// a WM_CLOSE to the game's window.

#include <windows.h>

#include "host/console_close.hpp"

namespace vesk::portable::console_close {

namespace {

Closer& closer() {
    // Never destroyed: a handler thread may be waiting in it while the main thread exits.
    static Closer* const instance = new Closer([](win32_window::Window window) {
        ::PostMessageW(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0);
    });
    return *instance;
}

BOOL WINAPI on_console_event(DWORD event) { return closer().handle(event) ? TRUE : FALSE; }

}  // namespace

Closer* system_closer() {
    Closer& instance = closer();
    static const bool installed = ::SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    // Without the handler the events end the process as before; the window still runs.
    (void)installed;
    return &instance;
}

}  // namespace vesk::portable::console_close
