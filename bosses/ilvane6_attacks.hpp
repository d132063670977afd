#pragma once
// The stage-6 boss's twelve attacks and five gathering effects, run by its phases
// (ilvane6_core.hpp: `System::attack`, `System::gathering`).
//
//   phase 2        attacks 0, 1, 2 (by `pattern`)      phases 8, 12   attacks 5, 6, 11
//   phase 4        attack 3 (the safety circle)        phase 14       attacks 7, 8, 9
//   phases 6, 10   attack 4 (the boss unseen)          phase 16       attack 10, the last spell
//
// An attack is driven by the boss's `phase_frame` (advanced by the phase after the attack) and the
// game's frame counter; it finishes itself by setting `pattern` 255 and `phase_frame` 0, except
// attacks 4 and 10, which run until their phase ends. Attacks 3, 5, 6 and 11 open with the
// closing-and-forward animations while the phase frame is 63 or less and close with spin and open.
//
// The attacks keep no state of their own: they fill the bullet system's template, the gather
// template and the laser template field by field, and what they do not set stays as the last user
// left it, across attacks and phases. Every bullet add goes through one routine that hands a hit on
// the player to the laser pool's flag without ever clearing an earlier one.

#include <cstdint>

namespace vesk::portable::ilvane6 {

// 0 to 11; any other value is refused by `System::attack`.
enum class Attack : std::uint8_t {};

// 0 to 4: the rings of dots closing in on a point before a volley; kind 1 is used by no attack.
// Any other value is refused by `System::gathering`.
enum class Gathering : std::uint8_t {};

inline constexpr std::uint8_t kAttacks = 12;
inline constexpr std::uint8_t kGatherings = 5;

}  // namespace vesk::portable::ilvane6
