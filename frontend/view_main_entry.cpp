// The entry into MAIN as far as the title needs it: the MAIN input record and the pause are reset,
// and without MAIN data no game state is built (the screen still becomes MAIN, showing the
// hand-off). Polling and the pause act only on a live game.

#include "frontend/view_state.hpp"

namespace vesk::portable {

void FrontEnd::begin_main_input() {
    if (!game) return;
}

void FrontEnd::try_begin_pause(std::uint16_t /*word*/) {
    if (!game) return;
}

void FrontEnd::install_main_scene() {
    main_input = 0;
    main_input_extra = 0;
    main_input_primed = false;
    main_input_polled = false;
    dialog_backdrop.clear();
    dialog_backdrop_frame = 0;
    pause.reset();
    pause_requested = false;
    pause_quit = false;
    pause_frame = Frame{};
    pause_text = registration::TextPlane{};
}

}  // namespace vesk::portable
