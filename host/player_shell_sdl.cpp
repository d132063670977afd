// The player's shell on the hosts without a GUI executable: the message is the console's line,
// and there is no dialog to ask with.

#include "host/player_shell.hpp"

#include <iostream>

namespace vesk::portable::player_shell {

namespace {

void show_message(const std::string& text, bool) {
    std::cerr << text;
    if (text.empty() || text.back() != '\n') std::cerr << '\n';
    std::cerr.flush();
}

std::string open_image() { return {}; }

}  // namespace

Api system_api() { return Api{show_message, open_image}; }

}  // namespace vesk::portable::player_shell
