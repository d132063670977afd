#pragma once
// The eight-digit score of MAIN. Points earned wait in a pending amount that is counted into the
// digits a step at a time, once per frame; the high score follows once reached, and fixed digit
// thresholds award extra lives. The digits are kept as digits (not one integer) because the ones
// digit holds the continue count and the top digit may grow past 9.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::portable::score {

struct Snapshot {
    std::array<std::uint8_t, 8> score_digits{};    // least significant first
    std::array<std::uint8_t, 8> hiscore_digits{};  // the high score shown
    std::array<std::uint8_t, 4> step_digits{};     // last step: ones, tens, hundreds, thousands
    std::uint8_t step_ten_thousands = 0;
    std::array<std::uint8_t, 2> high_addends{};    // added into digits 6 and 7; zero in MAIN
    std::array<std::uint8_t, 8> text{};            // glyph bytes of the last rendered row
    std::uint32_t score_delta = 0;                 // pending, in units of ten points
    std::uint32_t score_delta_frame = 0;           // the count-up step (low 16 bits used)
    std::uint8_t hiscore_reached = 0;
    std::uint8_t render_flag = 0;
    std::uint8_t extends = 0;
    std::uint8_t lives = 0;
    std::uint8_t guard_timer = 0;
    std::uint8_t play_rank = 0;
    std::uint8_t play_rank_floor = 0;
    std::uint8_t play_rank_max = 0;
    std::uint8_t popup_kind = 0;     // 0 high score, 1 extend
    std::uint8_t popup_pending = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// One HUD step for the game state: 0 text write, 1 extend mark, 2 redraw lives, 3 sound effect.
struct Event {
    std::uint32_t kind = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t attribute = 0;
    std::string text;  // glyph bytes

    friend bool operator==(const Event&, const Event&) = default;
};

inline constexpr std::int32_t kTextAttribute = 0xE1;
inline constexpr std::uint8_t kDigitGlyph = 0xA0;

// digit 1 + 10 x digit 2 + ... + 1,000,000 x digit 7 (the score in units of ten); digit 0 ignored.
std::uint32_t numeric_units(const std::array<std::uint8_t, 8>& digits);

// The high score at (56, 4) and the score at (56, 6); leaves the score row's bytes in `text`.
std::vector<Event> render(Snapshot& snapshot);

// The events of one extend when the score has passed the next threshold; empty otherwise.
std::vector<Event> extend(Snapshot& snapshot);

// One frame of count-up; nothing when no points are pending.
std::vector<Event> update(Snapshot& snapshot);

}  // namespace vesk::portable::score
