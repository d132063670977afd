/*
 * Keeps the title menu's cursor and edited options and maps each input to an outcome. handle works
 * in one of two modes. In the main list of six items, up and down move, confirm chooses an item or
 * opens the options, and cancel quits. In the options list of eight rows, left and right change
 * the row's value through change_option, and cancel or the back row return to the main list. Only
 * confirm and cancel in the main list can give a non-empty outcome.
 */
#include "op/menu.hpp"

namespace vesk::portable::menu {

namespace {

// value stepped by +1 or -1 and wrapped into first..last.
std::uint8_t cycle(std::uint8_t value, int step, int first, int last) {
    // Wraps instead of clamping: cycle(6, +1, 1, 6) gives 1, and cycle(0, -1, 0, 3) gives 3.
    int next = value + step;
    if (next > last) next = first;
    if (next < first) next = last;
    return static_cast<std::uint8_t>(next);
}

}  // namespace

State::State(bool extra, const Options& edited) : extra_available(extra), options(edited) {}

void State::move_vertical(int step) {
    if (in_options) {
        // Adding the row count keeps the sum non-negative before the %, so moving up from row 0
        // lands on row 7.
        cursor = static_cast<std::uint8_t>((cursor + step + 8) % 8);
        return;
    }
    cursor = static_cast<std::uint8_t>((cursor + step + 6) % 6);
    // When Extra is locked, the cursor skips its item: moving up lands on item_start and moving
    // down on item_ranking.
    if (!extra_available && cursor == item_extra) cursor = step < 0 ? item_start : item_ranking;
}

void State::change_option(int direction) {
    const int step = direction > 0 ? 1 : -1;
    switch (cursor) {
        case 0:
            options.rank = cycle(options.rank, step, 0, 3);
            break;
        case 1:
            options.lives = cycle(options.lives, step, 1, 6);
            break;
        case 2:
            options.bombs = cycle(options.bombs, step, 0, 2);
            break;
        case 3:
            options.bgm = cycle(options.bgm, step, 0, 2);
            break;
        case 4:
            // Sound effects cycle against the direction pressed, so right lowers the value.
            options.se = cycle(options.se, -step, 0, 2);
            break;
        case 5:
            // Turbo toggles whichever way is pressed.
            options.turbo = options.turbo == 0 ? 1 : 0;
            break;
        default:
            break;
    }
}

void State::return_to_main() {
    in_options = false;
    cursor = item_options;
}

Outcome State::handle(Input input) {
    if (in_options) {
        switch (input) {
            case Input::up:
                move_vertical(-1);
                break;
            case Input::down:
                move_vertical(1);
                break;
            case Input::left:
                change_option(-1);
                break;
            case Input::right:
                change_option(1);
                break;
            case Input::confirm:
                if (cursor == option_reset) {
                    options = reset_options;
                } else if (cursor == option_back) {
                    return_to_main();
                } else {
                    // Confirm on any other row acts like right.
                    change_option(1);
                }
                break;
            case Input::cancel:
                return_to_main();
                break;
        }
        return {};
    }
    switch (input) {
        case Input::up:
            move_vertical(-1);
            return {};
        case Input::down:
            move_vertical(1);
            return {};
        case Input::left:
        case Input::right:
            return {};
        case Input::confirm:
            if (cursor == item_options) {
                in_options = true;
                // Opening the options puts the cursor on row 0, the rank.
                cursor = 0;
                return {};
            }
            // The quit item gives the same outcome as cancel.
            if (cursor == item_quit) return {Outcome::quit, item_quit};
            return {Outcome::chosen, cursor};
        case Input::cancel:
            return {Outcome::quit, item_quit};
    }
    return {};
}

}  // namespace vesk::portable::menu
