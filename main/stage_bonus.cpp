/*
 * Builds the stage-clear or all-clear bonus screen as a list of events and applies the bonus and
 * rank changes to the state. apply sums the stage, power, dream and graze amounts, plus lives on
 * all-clear, and multiplies the sum by the point item count. It then scales the result by the
 * boss, starting-lives, continue and difficulty rules and adds it to s.pending. Screen, digits and
 * point_count turn values into glyph strings for the events. After a normal clear, rank moves with
 * the unscaled total and a bomb is added.
 */
#include "main/stage_bonus.hpp"

#include <algorithm>

namespace vesk::portable::bonus {

namespace {

constexpr std::int32_t kWhite = 225;
constexpr std::int32_t kRed = 65;
constexpr std::int32_t kGreen = 129;
constexpr std::int32_t kYellowBlink = 195;
constexpr std::uint8_t kBlank = 0x02;
constexpr std::uint8_t kDigit = 0xA0;

struct Screen {
    std::vector<Event>& events;

    void label(std::int32_t row, std::string_view text, std::int32_t attribute = kWhite) {
        // Labels are kind 1 events at column 6, and numbers are kind 2 events at the given column.
        // Both have a zero fifth field.
        events.push_back({1, 6, row, attribute, 0, std::string(text)});
    }
    void number(std::int32_t column, std::int32_t row, std::string glyphs) {
        events.push_back({2, column, row, kWhite, 0, std::move(glyphs)});
    }
};

void raise_rank(State& s, std::vector<Event>& events, std::uint8_t amount) {
    events.push_back({3, 0, 0, 0, amount, {}});
    // Rank rises by amount but stops at play_rank_max.
    s.play_rank = static_cast<std::uint8_t>(std::min<int>(s.play_rank + amount, s.play_rank_max));
}

void lower_rank(State& s, std::vector<Event>& events, std::uint8_t amount) {
    events.push_back({4, 0, 0, 0, amount, {}});
    // Signed bytes: a rank that would go below zero stops at the floor.
    const auto lowered = static_cast<std::int8_t>(static_cast<std::uint8_t>(s.play_rank - amount));
    const auto floor = static_cast<std::int8_t>(s.play_rank_floor);
    // For example, rank 1 lowered by 2 wraps to 255, which reads as -1 and stops at a floor of 0.
    s.play_rank = static_cast<std::uint8_t>(std::max(lowered, floor));
}

std::string point_count(std::uint8_t count) {
    // Always five glyphs: two blanks, then hundreds, tens and ones, with leading zeros blank. 7
    // gives four blanks and 7, and 105 gives two blanks then 1, 0, 5.
    std::string out(2, static_cast<char>(kBlank));
    const unsigned hundreds = count / 100;
    const unsigned tens = count / 10 % 10;
    out.push_back(static_cast<char>(hundreds ? kDigit + hundreds : kBlank));
    out.push_back(static_cast<char>(hundreds || tens ? kDigit + tens : kBlank));
    out.push_back(static_cast<char>(kDigit + count % 10));
    return out;
}

}  // namespace

std::string digits(std::uint32_t amount) {
    std::string out;
    // The millions glyph takes the whole count of millions, so amounts from 10,000,000 show a
    // glyph past the digits rather than losing their top.
    out.push_back(static_cast<char>(amount >= 1000000 ? static_cast<std::uint8_t>(kDigit + amount / 1000000) : kBlank));
    bool leading = amount < 1000000;
    // Places 100,000 down to 1 follow, blank until the first nonzero digit, and the ones place
    // always shows. A final 0 glyph ends the string, eight glyphs in all: 1234 shows three blanks
    // then 1, 2, 3, 4, 0, and 0 shows six blanks then 0, 0.
    for (std::uint32_t place = 100000; place >= 1; place /= 10) {
        const std::uint32_t digit = amount / place % 10;
        if (digit != 0 || place == 1) leading = false;
        out.push_back(static_cast<char>(leading ? kBlank : kDigit + digit));
    }
    out.push_back(static_cast<char>(kDigit));
    return out;
}

Result apply(const Context& c, State& s, bool all_clear) {
    Result result;
    auto& events = result.events;
    Screen screen{events};
    // r moves the first four rows down by one on a normal clear.
    const std::int32_t r = all_clear ? 0 : 1;
    const bool extra = c.difficulty == 4;

    s.display_time = 60;
    events.push_back({0, 0, 0, 0, 60, {}});
    if (all_clear) s.extends = 10;

    if (all_clear) events.push_back({2, 19, 4, kWhite, 0, std::string(text::gpCONGRATULATION)});
    else events.push_back({2, 20, 4, kWhite, 0, std::string(text::gpCLEAR_BONUS)});

    const std::int32_t point_row = all_clear ? 17 : 16;
    screen.label(6 + r, all_clear ? text::aALL_CLEAR : text::aBONUS_STAGE);
    screen.label(8 + r, all_clear ? text::aPOWERX50_2 : text::aPOWERX50);
    screen.label(10 + r, all_clear ? text::aBONUS_DREAM_2 : text::aBONUS_DREAM);
    screen.label(12 + r, all_clear ? text::aGRAZEX50_2 : text::aGRAZEX50);
    if (all_clear) screen.label(14, extra ? text::aPLAYER_REM_30000 : text::aPLAYER_REM_10000);
    screen.label(point_row, all_clear ? text::aBONUS_POINT_2 : text::aBONUS_POINT);
    screen.label(21, all_clear ? text::aBONUS_TOTAL_2 : text::aBONUS_TOTAL);
    if (!all_clear) screen.label(22, text::aBOMB_EXTEND, kYellowBlink);

    // Stage 2 gives 300 on a normal clear, and all-clear always gives 1000.
    const std::uint32_t stage_amount = all_clear ? 1000u : 100u * (c.stage + 1u);
    const std::uint32_t power_amount = 5u * c.power;
    const std::uint32_t dream_amount = c.dream;
    // The graze and lives amounts are cut to 16 bits before they are shown or added.
    const std::uint32_t graze_amount = static_cast<std::uint16_t>(5u * c.graze);
    std::uint32_t subtotal = stage_amount + power_amount + dream_amount + graze_amount;
    screen.number(34, 6 + r, digits(stage_amount));
    screen.number(34, 8 + r, digits(power_amount));
    screen.number(34, 10 + r, digits(dream_amount));
    screen.number(34, 12 + r, digits(graze_amount));
    if (all_clear) {
        const int per_life = extra ? 3000 : 1000;
        const std::uint32_t lives_amount = static_cast<std::uint16_t>(per_life * (c.lives - 1));
        screen.number(34, 14, digits(lives_amount));
        subtotal += lives_amount;
    }

    screen.number(40, point_row, point_count(c.point_items));
    // Every amount is multiplied by the point item count, so no point items means no bonus. The
    // total is stored before any penalty.
    const std::uint32_t total = subtotal * c.point_items;
    result.total = total;

    std::uint32_t bonus = total;
    if (c.boss_defeated == 0) {
        screen.label(20, text::aBOSS_FINAL_TIMEOUT, kRed);
        bonus = 0;
    } else {
        // Penalties stack, each an integer division after a multiply. A total of 1,000,000 with
        // five starting lives, one continue and hard difficulty goes to 500,000, then 400,000,
        // then 480,000.
        switch (c.start_lives) {
            case 4: bonus = bonus * 7 / 10; screen.label(18, text::aPENALTY_4, kRed); break;
            case 5: bonus = bonus * 5 / 10; screen.label(18, text::aPENALTY_5, kRed); break;
            case 6: bonus = bonus * 3 / 10; screen.label(18, text::aPENALTY_6, kRed); break;
            default: break;
        }
        switch (c.continues) {
            case 1: bonus = bonus * 8 / 10; screen.label(19, text::aPENALTY_CONT_1, kRed); break;
            case 2: bonus = bonus * 6 / 10; screen.label(19, text::aPENALTY_CONT_2, kRed); break;
            case 3: bonus = bonus * 4 / 10; screen.label(19, text::aPENALTY_CONT_3, kRed); break;
            default: break;
        }
    }
    // The difficulty multiplier follows whether or not the boss was beaten.
    switch (c.difficulty) {
        case 0: bonus = bonus * 5 / 10; screen.label(20, text::aBONUS_EASY, kRed); break;
        case 1: screen.label(20, text::aBONUS_NORMAL, kGreen); break;
        case 2: bonus = bonus * 12 / 10; screen.label(20, text::aBONUS_HARD, kGreen); break;
        case 3: bonus = bonus * 14 / 10; screen.label(20, text::aBONUS_LUNATIC, kGreen); break;
        // Difficulty 4 and any other value keep the bonus and add no label.
        default: break;
    }

    result.awarded = bonus;
    screen.number(34, 21, digits(bonus));
    s.pending += bonus;
    // All-clear ends here, without rank changes or the extra bomb.
    if (all_clear) return result;

    // Rank follows the unpenalised total: 1,200,000 or more gives +4, 800,000 gives +2 and 500,000
    // gives +1. From 200,001 to 499,999 nothing changes, 100,001 to 200,000 gives -1, and 100,000
    // or less gives -2.
    if (total >= 1200000) raise_rank(s, events, 4);
    else if (total >= 800000) raise_rank(s, events, 2);
    else if (total >= 500000) raise_rank(s, events, 1);
    else if (total > 200000) {
    } else if (total > 100000) lower_rank(s, events, 1);
    else lower_rank(s, events, 2);

    ++s.bombs;
    // Kind 5 reports the bomb added by a normal clear.
    events.push_back({5, 0, 0, 0, 0, {}});

    // Each of the two checks can raise rank by 2 more, still capped at play_rank_max.
    if (c.misses <= c.allowance) raise_rank(s, events, 2);
    if (c.bombs_used <= 2 * c.allowance) raise_rank(s, events, 2);
    return result;
}

}  // namespace vesk::portable::bonus
