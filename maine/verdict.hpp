#pragma once
// The skill verdict page after a finished run: difficulty, final score, misses and bombs used,
// five rates, the spirit value, and a skill rating in points with a one-line commentary from
// "_UDE.TXT" picked by the rating. `verdict::Plan` computes the whole page when it is built, as
// the list of `maine::Request` steps that draw it, wait for a key and fade out; the verdict scene
// plays the list. The MAINE routes check the run against the kept values: the completion count,
// the random generator's state after the spirit's draw, and whether it drew.
//
// Rates and values are in units of 1/10000 (1000000 is 100.00 %). The rates are unsigned 32-bit
// and the running `points` signed 32-bit; both wrap, as the PC-98 program's registers did, so a
// rate far above 100 % (num far above den) gives the wrapped sums.
//
// The top score digit may pass 9 (MAIN lets it grow, up to 95 in the score file): the score is
// shown as nine gaiji cells from x 144, the top digit's tens and units first, and the rating
// reads the top digit as it is.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.hpp"
#include "op/menu_options.hpp"
#include "pc98/application_state.hpp"
#include "pc98/maine_animation.hpp"

namespace vesk::portable::verdict {

// Filled from the resident state; the fields up to `tail` are its fields of the same meaning.
struct Input {
    menu::Options options{};  // rank (0..3) and turbo (0: slow mode) are read
    std::uint8_t lives_left = 0;
    std::uint8_t start_lives = 3;  // 1..6
    std::uint8_t bombs_left = 0;
    std::uint8_t start_bombs = 2;
    std::uint8_t stage = 0;  // 6: the Extra stage
    std::uint8_t stage_digit = '0';
    std::uint16_t graze = 0;
    std::uint8_t state_misses = 0;
    std::uint8_t state_bombs_used = 0;
    std::uint8_t stage_reached = 0;
    application::Playchar character = application::Playchar::tarin;
    application::ShotType shot{};
    std::uint32_t seed = 0;  // the OP frame count; the spirit's generator starts here
    std::array<std::uint8_t, 8> score{};  // least significant first; digits 0..6 at most 9, the top at most 95
    application::EndSequence end_sequence = application::EndSequence::good_ending;
    std::uint8_t end_digit = '0';
    application::RunStatistics statistics{};
    std::uint16_t tail = 0;
    std::uint8_t misses = 0;
    std::uint8_t bombs_used = 0;
    std::int32_t start_points = 0;
    bool subtract = false;  // every rate is subtracted from the points instead of added
};

// Gaiji codes of the page.
inline constexpr std::uint8_t digit_code = 0xA0;   // + digit
inline constexpr std::uint8_t letter_code = 0xAA;  // + letter (A to Z)
inline constexpr std::uint8_t blank_code = 0x02;
inline constexpr std::uint8_t top_score_digit = 95;

// The name of a request kind, as `maine::kind_name`.
std::string_view kind_name(maine::RequestKind kind);

class Plan {
public:
    // Throws std::invalid_argument "verdict requires a valid rank and starting lives", "verdict
    // score is not eight BCD digits" or "verdict commentary record is truncated".
    Plan(const Input& input, const Bytes& commentary);

    // Appends one request; the short form sets b, d and e to 0.
    void emit(maine::RequestKind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
              std::int32_t e, std::string text);
    void emit(maine::RequestKind kind, std::int32_t a = 0, std::int32_t c = 0, std::string text = {}) {
        emit(kind, a, 0, c, 0, 0, std::move(text));
    }
    // Shift-JIS text in the text effect 2.
    void text(std::int32_t x, std::int32_t y, std::string_view sjis, std::int32_t colour);
    // Gaiji codes up to the first zero byte, 16 pixels apart, in colour 14.
    void gaiji(std::int32_t x, std::int32_t y, std::string_view codes);
    // Three cells: hundreds, tens, units of `value`. Without `pad` the hundreds show from 100
    // ((0xA0 + value / 100) modulo 256, so 1000 and more show a letter) and the tens from 10;
    // with `pad` the hundreds are blank and the tens always show.
    void number(std::int32_t x, std::int32_t y, std::uint16_t value, bool pad);
    // v / 10000 as a number, then its next two decimals after a full-width period.
    void fraction(std::int32_t x, std::int32_t y, std::uint32_t value);
    // The rate num / den (0 for den 0, 1000000 when equal, else (1000000 / den) x num), added to
    // or subtracted from `points`, shown with a percent sign.
    void percentage(std::int32_t x, std::int32_t y, std::uint16_t den, std::uint16_t num, bool subtract);

    std::int32_t points = 0;     // running sum of rates; at the end the rating in 1/10000 points
    std::uint32_t cap = 0;       // the highest rating this run may get
    std::uint32_t random_state = 0;
    std::uint16_t completion = 0;
    std::uint8_t rank = 0;           // 4 in the Extra stage
    std::int32_t commentary = -1;    // record index 0..25
    bool shown = false;              // the rating and commentary were shown
    bool drew = false;               // the spirit drew a random number
    std::vector<maine::Request> requests;
};

}  // namespace vesk::portable::verdict
