#pragma once
// The score store as MAIN sees it when a run starts: the one question it asks is the high score of
// the chosen character and rank. The file format, its commit and the ranking operations live with
// the rest of the save data; until they are here the store answers through a reader the owner
// installs (a test installs its own).

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace vesk::portable::score_file {

// Eight score digits, least significant first (the form score::Snapshot keeps them in).
using Digits = std::array<std::uint8_t, 8>;

// Draws 15-bit values from the resident process generator.
using RandomSource = std::function<std::uint16_t()>;

class HostStore {
public:
    using MainHighscoreReader =
        std::function<Digits(std::uint8_t playchar, std::uint8_t difficulty, const RandomSource& random)>;

    HostStore() = default;
    explicit HostStore(MainHighscoreReader reader) : main_highscore_reader_(std::move(reader)) {}

    // The stored high score of that character and rank. Failures of the store are runtime errors
    // and reach the caller unchanged; a store without a reader throws std::bad_function_call.
    Digits read_main_highscore(std::uint8_t playchar, std::uint8_t difficulty, const RandomSource& random) {
        return main_highscore_reader_(playchar, difficulty, random);
    }

private:
    MainHighscoreReader main_highscore_reader_;
};

}  // namespace vesk::portable::score_file
