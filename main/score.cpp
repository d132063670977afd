/*
 * Advances the score by one count-up step per frame and builds the HUD events from it. update
 * takes a step out of the pending amount and adds it digit by digit into score_digits from digit 1
 * up, so digit 0 is never touched. Once the high score is matched it follows the score. update
 * then calls render for both rows and extend, which grants at most one extra life per call. Each
 * function changes the caller's Snapshot in place and returns its events in the order they were
 * made.
 */
#include "main/score.hpp"

#include <algorithm>

namespace vesk::portable::score {

namespace {

// Adds `value` plus the carry into one decimal digit; returns the carry out.
std::uint8_t add_digit(std::uint8_t& digit, unsigned value, unsigned carry) {
    // Each operand digit is 0..9 and the carry is at most 1, so sum is at most 19 and one
    // subtraction brings it back to a single digit.
    unsigned sum = digit + value + carry;
    std::uint8_t out = 0;
    if (sum >= 10) {
        sum -= 10;
        out = 1;
    }
    digit = static_cast<std::uint8_t>(sum);
    return out;
}

Event row_event(Snapshot& snapshot, const std::array<std::uint8_t, 8>& digits, std::int32_t row) {
    // Digits are stored least significant first, so the row is written from digit 7 down to digit
    // 0, each offset to its glyph.
    for (std::size_t i = 0; i < 8; ++i) snapshot.text[i] = static_cast<std::uint8_t>(digits[7 - i] + kDigitGlyph);
    Event event{0, 56, row, kTextAttribute, {}};
    // Bytes are copied until a zero byte or the end of the eight.
    for (const std::uint8_t b : snapshot.text) {
        if (b == 0) break;
        event.text.push_back(static_cast<char>(b));
    }
    return event;
}

// Each extend count checks its own threshold on digits 6 and 7, and from five extends on none is
// due. With two extends, for example, digit 7 must be nonzero and digit 6 at least 5.
bool extend_due(const Snapshot& s) {
    const std::uint8_t d6 = s.score_digits[6];
    const std::uint8_t d7 = s.score_digits[7];
    switch (s.extends) {
        case 0: return d6 >= 3;
        case 1: return d6 >= 8;
        case 2: return d7 != 0 && d6 >= 5;
        case 3: return d7 >= 2 && d6 >= 2;
        case 4: return d7 >= 3;
        default: return false;
    }
}

}  // namespace

std::uint32_t numeric_units(const std::array<std::uint8_t, 8>& digits) {
    std::uint32_t value = 0;
    // Horner's rule from the top digit down, so digit 1 = 5 and digit 2 = 3 give 35. The loop
    // stops once k reaches 0, so digit 0 never counts.
    for (std::size_t k = 7; k >= 1; --k) value = value * 10 + digits[k];
    return value;
}

std::vector<Event> render(Snapshot& snapshot) {
    std::vector<Event> events;
    events.push_back(row_event(snapshot, snapshot.hiscore_digits, 4));
    events.push_back(row_event(snapshot, snapshot.score_digits, 6));
    return events;
}

std::vector<Event> extend(Snapshot& snapshot) {
    std::vector<Event> events;
    if (!extend_due(snapshot)) return events;
    events.push_back({1, 0, 0, 4, {}});
    // Rank rises by 4 but never past play_rank_max. extends advances even when lives is already
    // 100, so the next call tests the next threshold.
    snapshot.play_rank = static_cast<std::uint8_t>(std::min<int>(snapshot.play_rank + 4, snapshot.play_rank_max));
    ++snapshot.extends;
    if (snapshot.lives < 100) {
        ++snapshot.lives;
        snapshot.guard_timer = std::max<std::uint8_t>(snapshot.guard_timer, 20);
        events.push_back({2, 0, 0, 0, {}});
        snapshot.popup_kind = 1;
        snapshot.popup_pending = 1;
        events.push_back({3, 0, 0, 7, {}});
    }
    return events;
}

std::vector<Event> update(Snapshot& snapshot) {
    const std::uint32_t pending = snapshot.score_delta;
    if (pending == 0) return {};
    // The step is the previous step cut to the pending amount, then raised to at least a
    // thirty-second of what is pending, clamped to 1..6111. That floor never exceeds pending, so
    // neither does step. Pending 1000 after a step of 0 gives a step of 31, leaving 969.
    std::uint32_t step = snapshot.score_delta_frame & 0xFFFF;
    if (pending < step) step = pending;
    const std::uint32_t pace = std::clamp<std::uint32_t>(pending / 32, 1, 6111);
    if (step < pace) step = pace;
    snapshot.score_delta_frame = step;

    snapshot.step_digits[0] = static_cast<std::uint8_t>(step % 10);
    snapshot.step_digits[1] = static_cast<std::uint8_t>(step / 10 % 10);
    snapshot.step_digits[2] = static_cast<std::uint8_t>(step / 100 % 10);
    snapshot.step_digits[3] = static_cast<std::uint8_t>(step / 1000 % 10);
    snapshot.step_ten_thousands = static_cast<std::uint8_t>(step / 10000 % 10);

    auto& d = snapshot.score_digits;
    std::uint8_t carry = 0;
    for (std::size_t k = 0; k < 4; ++k) carry = add_digit(d[k + 1], snapshot.step_digits[k], carry);
    carry = add_digit(d[5], snapshot.step_ten_thousands, carry);
    carry = add_digit(d[6], snapshot.high_addends[0], carry);
    // The top digit takes its carry without wrapping, so it may pass 9.
    d[7] = static_cast<std::uint8_t>(d[7] + carry + snapshot.high_addends[1]);

    // Once reached, the high score copies the score every frame, and the popup is raised only on
    // the first match.
    if (snapshot.hiscore_reached) {
        snapshot.hiscore_digits = d;
    } else {
        bool reached = true;  // all eight equal counts as reached
        // Compares from digit 7 down, digit 0 included, and the first unequal digit decides.
        for (std::size_t k = 8; k-- > 0;) {
            if (d[k] != snapshot.hiscore_digits[k]) {
                reached = d[k] > snapshot.hiscore_digits[k];
                break;
            }
        }
        if (reached) {
            snapshot.hiscore_reached = 1;
            snapshot.hiscore_digits = d;
            snapshot.popup_kind = 0;
            snapshot.popup_pending = 1;
        }
    }
    snapshot.score_delta = pending - step;

    std::vector<Event> events = render(snapshot);
    snapshot.render_flag = 0;
    for (auto& e : extend(snapshot)) events.push_back(std::move(e));
    return events;
}

}  // namespace vesk::portable::score
