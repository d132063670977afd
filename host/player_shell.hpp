#pragma once
// What the player's program (the Windows GUI executable, which has no console) asks of the
// desktop: a message box for every line a console program would print, and the Open dialog that
// asks for a game image. A record of function pointers: the system's (player_shell_win32.cpp:
// MessageBoxW and GetOpenFileNameW, no owner window; player_shell_sdl.cpp for the other hosts,
// which have no such program: the text goes to stderr and the dialog finds nothing) or a test's
// substitute. Both calls block until the player has answered.

#include <string>

namespace vesk::portable::player_shell {

// The caption of every message box: the program's name, distinct from the game window's title so
// that the one is never taken for the other.
inline constexpr const char* message_caption = "vesk-rodu64";

struct Api {
    // Shows the text (WTF-8, as host/arguments.hpp carries text; lines end in '\n') with an error
    // icon for a failure, an information icon otherwise; returns once it was closed.
    void (*show_message)(const std::string& text, bool failure);
    // Asks for a game image (*.hdi, or any file): its path as argument text (WTF-8), empty when
    // the player cancelled or the dialog could not open.
    std::string (*open_image)();
};

// The host's own calls.
Api system_api();

}  // namespace vesk::portable::player_shell
