#pragma once
// The six option bytes kept in the configuration file and copied into the resident state.

#include <cstdint>

namespace vesk::portable::menu {

struct Options {
    std::uint8_t rank = 1;   // 0..3: Easy, Normal, Hard, Lunatic
    std::uint8_t lives = 3;  // lives at the start of a game
    std::uint8_t bombs = 2;  // bombs at the start of a game
    std::uint8_t bgm = 2;    // music option
    std::uint8_t se = 1;     // sound-effect option
    std::uint8_t turbo = 1;  // 0 is the slow mode

    friend bool operator==(const Options&, const Options&) = default;
};

}  // namespace vesk::portable::menu
