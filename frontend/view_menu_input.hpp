#pragma once
// Menu input: the title screens take one key press at a time through `FrontEnd::input`, called by
// the window on the first press of a key and by the checks directly; the joystick's newly pressed
// buttons reach it through `joystick_menu`.
//
// Menu sounds go to the sound timeline as actions with no name: a cursor move is a replay of effect
// 1, a choice a replay of effect 11, a game start the driver command 0x020A. Each game start from
// the selection writes one line to standard output:
//     MAIN handoff playchar=<character> shot=<shot> generation=<generation>

#include "frontend/view_state.hpp"
#include "host/host_joystick.hpp"
#include "op/menu.hpp"

#include <cstdint>

namespace vesk::portable {

inline constexpr std::uint16_t menu_cursor_effect = 1;
inline constexpr std::uint16_t menu_choose_effect = 11;
inline constexpr std::uint16_t menu_game_start_command = 0x020A;

// One `input` per newly pressed button, in the order up, down, left, right, first button
// (confirm), second button (cancel); cancel is not passed on while a game runs on screen 2 (the
// pause key there is the game's own). True as soon as an input quits.
bool joystick_menu(FrontEnd& front, const host_joystick::Joystick& joystick);

}  // namespace vesk::portable
