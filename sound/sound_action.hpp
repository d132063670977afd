#pragma once
// A sound command of a scene, as MAIN's game state sends it through its sound hook: play an
// effect, the once-per-frame update, or a driver command word.

#include <cstdint>
#include <string>

namespace vesk::portable::sound {

struct Action {
    std::uint32_t kind = 0;  // MAIN sends 0 play effect `value`, 1 update, 3 driver command word
    std::uint16_t value = 0;
    std::string base_name;   // empty in MAIN

    friend bool operator==(const Action&, const Action&) = default;
};

inline constexpr std::uint32_t kPlay = 0;
inline constexpr std::uint32_t kUpdate = 1;
inline constexpr std::uint32_t kDriverCommand = 3;

}  // namespace vesk::portable::sound
