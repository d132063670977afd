#pragma once
// The title screen's two menus as pure logic: the main menu (start, Extra start, ranking, Music
// Room, options, quit) and the option menu that edits the six options. The front end feeds one
// input per key or joystick press, draws the state and acts on each outcome; nothing here draws
// or plays a sound.

#include <cstdint>

#include "op/menu_options.hpp"

namespace vesk::portable::menu {

// One menu input. The front end tests newly pressed joystick bits in the order 0x01 up,
// 0x02 down, 0x04 left, 0x08 right, 0x20 confirm, 0x10 cancel.
enum class Input : std::uint8_t { up = 0, down = 1, left = 2, right = 3, confirm = 4, cancel = 5 };

// Main menu items by cursor value.
inline constexpr std::uint8_t item_start = 0;
inline constexpr std::uint8_t item_extra = 1;
inline constexpr std::uint8_t item_ranking = 2;
inline constexpr std::uint8_t item_music_room = 3;
inline constexpr std::uint8_t item_options = 4;
inline constexpr std::uint8_t item_quit = 5;

// Option menu items by cursor value: 0 rank, 1 lives, 2 bombs, 3 bgm, 4 se, 5 turbo, then these.
inline constexpr std::uint8_t option_reset = 6;
inline constexpr std::uint8_t option_back = 7;

// Reset to defaults in the option menu. Its music option (2) is not the first-run default (1).
inline constexpr Options reset_options{1, 3, 2, 2, 1, 1};

struct Outcome {
    static constexpr std::uint8_t nothing = 0;
    static constexpr std::uint8_t chosen = 1;
    static constexpr std::uint8_t quit = 2;

    std::uint8_t kind = nothing;
    std::uint8_t item = 0;  // the chosen main-menu item; 5 with quit; 0 with nothing

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct State {
    // The main menu with the cursor on item 0.
    State(bool extra, const Options& edited);

    Outcome handle(Input input);
    // Up (-1) or down (+1). The main menu skips the Extra item both ways while it is unavailable.
    void move_vertical(int step);
    // Steps the option under the cursor, forward when direction > 0. Every option wraps; the
    // effect option runs the other way (forward lowers it).
    void change_option(int direction);
    // Back to the main menu with the cursor on the option menu entry.
    void return_to_main();

    bool in_options = false;
    std::uint8_t cursor = 0;  // 0..5 in the main menu, 0..7 in the option menu
    bool extra_available = false;
    Options options;

    friend bool operator==(const State&, const State&) = default;
};

}  // namespace vesk::portable::menu
