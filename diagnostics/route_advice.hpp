#pragma once
// The autopilot: a pure look at a live MAIN game state that returns the host input a simple pilot
// would give for the next refresh. The natural route checks feed it into `FrontEnd::advance` tick
// after tick; the window snapshot and the window's input trace record it.
//
// Units are subpixels (16 to a pixel); the playfield is 0..6143 by 0..5887, y growing downward.
// Every step of the scoring is double-precision floating point in a fixed order, so equal states
// give the same advice bit for bit. Nothing is kept between calls and nothing is allocated.

#include <cstdint>

namespace vesk::portable::gameplay {
class State;
}

namespace vesk::portable::route_advice {

// Advice bits: the low 16 bits are a host input word as `FrontEnd::advance` takes it; bit 16 asks
// for the slow movement (the shift flag). No other bit is ever set.
inline constexpr std::uint32_t advice_up = 0x0001;
inline constexpr std::uint32_t advice_down = 0x0002;
inline constexpr std::uint32_t advice_left = 0x0004;
inline constexpr std::uint32_t advice_right = 0x0008;
inline constexpr std::uint32_t advice_shot = 0x0020;
inline constexpr std::uint32_t advice_bomb = 0x0800;
inline constexpr std::uint32_t advice_slow = 0x10000;

// The advice for the next refresh. Shot is always held. The pilot scores eighteen moves (nine at
// normal speed, then the same nine slow: up-left, up, up-right, left, stand, right, down-left,
// down, down-right) over twelve predicted frames against every active bullet and the enemies
// whose bodies hit, plus a pull toward the target (under the boss at height 4864, else the
// nearest item in play between heights 3520 and 5520, else (3072, 4864)); the lowest score wins,
// earlier moves winning ties. It bombs when the winner still comes within 256 subpixels of a
// threat while the player is neither invincible nor bombing and has a bomb.
std::uint32_t observe(const gameplay::State& game);

}  // namespace vesk::portable::route_advice
