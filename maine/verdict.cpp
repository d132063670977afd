/*
 * Builds the skill verdict page as a list of requests and works out the rating in the same pass.
 * The Plan constructor checks the input, queues the picture and the fade-in, then draws each row.
 * Each rate row goes through percentage, which adds its rate into the shared points (or subtracts
 * it) before fraction, number and gaiji turn it into cells and emit appends the request. After the
 * spirit and slowdown rows, points becomes the rating, clamped to 0 and to cap, and the page ends
 * with the rating and a commentary record or with the slowdown notice, then a wait and a fade.
 */
#include "maine/verdict.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "pc98/random_lcg.hpp"

namespace vesk::portable::verdict {

namespace {

using maine::RequestKind;

constexpr std::int32_t label_colour = 15;
constexpr std::int32_t value_colour = 14;
constexpr std::int32_t text_effect = 2;
constexpr std::int32_t gaiji_advance = 16;
// 100.00 % in the page's 1/10000 units. It is also the spirit's upper bound and the numerator of
// every division in percentage.
constexpr std::uint32_t full_rate = 1000000;
// Bytes per commentary record: record n starts at n × 30 in the file, so record 25 needs 780
// bytes.
constexpr std::size_t record_size = 30;
constexpr std::size_t record_text = 28;  // the byte after the longest shown text

// Shift-JIS texts of the page.
constexpr std::array<std::string_view, 12> labels{
    // seven full-width spaces, one space, then "skill verdict"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x20\x98\x72\x91\x4F\x94\xBB\x92\xE8",
    "\x93\xEF\x88\xD5\x93\x78",                                          // difficulty
    "\x8D\xC5\x8F\x49\x93\xBE\x93\x5F",                                  // final score
    "\x83\x7E\x83\x58\x89\xF1\x90\x94",                                  // misses
    "\x83\x7B\x83\x80\x8E\x67\x97\x70\x89\xF1\x90\x94",                  // bombs used
    "\x83\x51\x81\x5B\x83\x80\x92\x42\x90\xAC\x97\xA6",                  // completion rate
    "\x88\xAB\x97\xEC\x91\xDE\x8E\xA1\x97\xA6",                          // enemy defeat rate
    "\x83\x41\x83\x43\x83\x65\x83\x80\x89\xF1\x8E\xFB\x97\xA6",          // item collection rate
    "\x93\xBE\x93\x5F\x83\x41\x83\x43\x83\x65\x83\x80\x8D\xC5\x8D\x82\x93\x5F\x97\xA6",  // point items at top
    "\x8B\x43\x8D\x87\x82\xA2",                                          // spirit
    "\x8F\x88\x97\x9D\x97\x8E\x82\xBF\x97\xA6",                          // slowdown rate
    "\x82\xA0\x82\xC8\x82\xBD\x82\xCC\x98\x72\x91\x4F",                  // your skill
};
constexpr std::string_view full_stop = "\x81\x44";  // full-width period
constexpr std::string_view percent = "\x81\x93";    // full-width percent sign
constexpr std::string_view points_unit = "\x93\x5F";
constexpr std::string_view times_unit = "\x89\xF1";
constexpr std::string_view unknown_rating = "\x81\x48\x81\x48\x81\x48\x81\x48\x81\x48\x81\x48\x93\x5F";
// "no verdict because of slowdown"
constexpr std::string_view slowdown_notice =
    "\x8F\x88\x97\x9D\x97\x8E\x82\xBF\x82\xC9\x82\xE6\x82\xE9\x94\xBB\x92\xE8\x95\x73\x89\xC2";

// Seven right-aligned cells per rank: EASY, NORMAL, HARD, LUNATIC, EXTRA.
constexpr std::array<std::array<std::uint8_t, 7>, 5> rank_names{{
    {0x02, 0x02, 0x02, 0xAE, 0xAA, 0xBC, 0xC2},
    {0x02, 0xB7, 0xB8, 0xBB, 0xB6, 0xAA, 0xB5},
    {0x02, 0x02, 0x02, 0xB1, 0xAA, 0xBB, 0xAD},
    {0xB5, 0xBE, 0xB7, 0xAA, 0xBD, 0xB2, 0xAC},
    {0x02, 0x02, 0xAE, 0xC1, 0xBD, 0xBB, 0xAA},
}};

// Rank: cap and the change of the rating.
constexpr std::array<std::pair<std::uint32_t, std::int32_t>, 5> rank_terms{{
    {800000, -50000}, {1000000, 0}, {1200000, 150000}, {1400000, 300000}, {1500000, 450000}}};

// Two's-complement sums of the 32-bit registers: a rate is unsigned, the points signed.
std::int32_t wrapping_add(std::int32_t points, std::uint32_t rate) {
    // Adds in unsigned arithmetic and converts back, so the sum wraps modulo 2^32 instead of
    // overflowing: 2147000000 plus 1000000 gives a negative value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(points) + rate);
}
std::int32_t wrapping_sub(std::int32_t points, std::uint32_t rate) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(points) - rate);
}

std::string cell_string(std::initializer_list<std::uint8_t> cells) {
    return std::string(cells.begin(), cells.end());
}

// 25 for no points, 24 down to 4 by 50000 up to 1049999, then 3, 2, 1 and 0 from 1500000.
std::int32_t commentary_index(std::int32_t points) {
    // Zero picks the last record. Points of 1 to 49999 give 24, 120000 gives 24 − 2 = 22, and
    // 1049999 gives 24 − 20 = 4. The caller passes only clamped, non-negative points.
    if (points == 0) return 25;
    if (points <= 1049999) return 24 - points / 50000;
    if (points <= 1199999) return 3;
    if (points < 1350000) return 2;
    if (points <= 1499999) return 1;
    return 0;
}

}  // namespace

std::string_view kind_name(maine::RequestKind kind) { return maine::kind_name(kind); }

void Plan::emit(RequestKind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                std::string text) {
    // The five integers land in the request in the order a to e; the wrappers below show what each
    // slot means for their kind.
    requests.push_back(maine::Request{kind, {a, b, c, d, e}, std::move(text)});
}

void Plan::text(std::int32_t x, std::int32_t y, std::string_view sjis, std::int32_t colour) {
    // Slot c carries the colour and slot d the fixed text effect.
    emit(RequestKind::text, x, y, colour, text_effect, 0, std::string(sjis));
}

void Plan::gaiji(std::int32_t x, std::int32_t y, std::string_view codes) {
    // When there is no zero byte, find returns npos and substr keeps every code. blank_code is 2,
    // not 0, so blank cells are never cut.
    emit(RequestKind::gaiji, x, y, gaiji_advance, value_colour, 0, std::string(codes.substr(0, codes.find('\0'))));
}

void Plan::number(std::int32_t x, std::int32_t y, std::uint16_t value, bool pad) {
    // Without pad, 7 gives blank, blank, 7 and 45 gives blank, 4, 5. With pad, 5 gives blank, 0,
    // 5, so decimals always show two digits.
    const auto digit = [](unsigned d) { return static_cast<std::uint8_t>(digit_code + d); };
    std::uint8_t hundreds = blank_code;
    std::uint8_t tens = digit((value % 100u) / 10u);
    if (!pad) {
        if (value >= 100) hundreds = static_cast<std::uint8_t>((digit_code + value / 100u) & 0xFF);
        if (value < 10) tens = blank_code;
    }
    gaiji(x, y, cell_string({hundreds, tens, digit(value % 10u)}));
}

void Plan::fraction(std::int32_t x, std::int32_t y, std::uint32_t value) {
    // Example: 987654 shows 98 and then 76 (7654 / 100). The last two digits are dropped, not
    // rounded.
    number(x, y, static_cast<std::uint16_t>(value / 10000), false);
    number(x + 48, y, static_cast<std::uint16_t>((value % 10000) / 100), true);
    // Lands in the blank hundreds cell of the decimals.
    text(x + 48, y, full_stop, value_colour);
}

void Plan::percentage(std::int32_t x, std::int32_t y, std::uint16_t den, std::uint16_t num, bool subtract) {
    std::uint32_t rate = 0;
    // Divides first, so the result truncates: den 44000 and num 22000 give 22 × 22000 = 484000
    // (48.40 %), not 500000. The equal case is handled separately so that it reaches exactly
    // 1000000.
    if (den != 0) rate = num == den ? full_rate : (full_rate / den) * num;
    // Each call changes the shared points, so the final rating carries every rate added before it.
    points = subtract ? wrapping_sub(points, rate) : wrapping_add(points, rate);
    fraction(x, y, rate);
    text(x + 96, y, percent, value_colour);
}

Plan::Plan(const Input& input, const Bytes& commentary_file) {
    points = input.start_points;
    // Starts as the stage frame count; the end sequence below may replace it with the full
    // denominator.
    completion = input.statistics.stage_frames;
    // Extra always takes the fifth row of rank_names and rank_terms, whatever the options' rank
    // is.
    rank = input.stage == 6 ? 4 : input.options.rank;
    // A rank above 3 is rejected outside Extra because it indexes both tables directly.
    if ((input.stage != 6 && rank > 3) || input.start_lives < 1 || input.start_lives > 6)
        throw std::invalid_argument("verdict requires a valid rank and starting lives");
    const auto& digits = input.score;
    if (std::any_of(digits.begin(), digits.begin() + 7, [](std::uint8_t d) { return d > 9; }) ||
        digits[7] > top_score_digit)
        throw std::invalid_argument("verdict score is not eight BCD digits");

    // While page 1 is the access page, the picture is loaded, its palette set, put and freed, the
    // page copied and the fade requested. Only then does access return to page 0, which is shown.
    emit(RequestKind::tone, 0);
    emit(RequestKind::access, 1);
    emit(RequestKind::pi_load, 0, 0, "ude.pi");
    emit(RequestKind::pi_palette);
    emit(RequestKind::pi_put, 0, 0, 0, 0, 0, {});
    emit(RequestKind::pi_free);
    emit(RequestKind::copy_page, 0);
    emit(RequestKind::fade, 0, 1, 4, 0, 0, {});
    emit(RequestKind::access, 0);
    emit(RequestKind::show, 0);

    // Labels sit 24 pixels apart from y 48, so label 9 is at 264 and label 10 at 288, matching
    // their value rows. The last label is moved down to 336.
    for (std::size_t i = 0; i < labels.size(); ++i)
        text(16, i + 1 == labels.size() ? 336 : 48 + 24 * static_cast<std::int32_t>(i), labels[i], label_colour);

    // The seven table bytes are used directly as gaiji codes. None of them is zero, so gaiji keeps
    // all seven.
    gaiji(176, 72, std::string_view(reinterpret_cast<const char*>(rank_names[rank].data()), rank_names[rank].size()));

    // Nine cells: the top digit's tens and units, then digits 6 to 0; leading zeros blank.
    const std::array<std::uint8_t, 9> score_cells{static_cast<std::uint8_t>(digits[7] / 10),
                                                  static_cast<std::uint8_t>(digits[7] % 10),
                                                  digits[6], digits[5], digits[4], digits[3], digits[2], digits[1],
                                                  digits[0]};
    // Example: a top of 0 and digits 6 to 0 of 0012345 give four blanks, then 1 2 3 4 5. Once a
    // non-zero digit is seen, later zeros show. An all-zero score shows nine blanks.
    std::string score_text;
    bool leading = true;
    for (const std::uint8_t d : score_cells) {
        leading = leading && d == 0;
        score_text.push_back(static_cast<char>(leading ? blank_code : digit_code + d));
    }
    gaiji(144, 96, score_text);
    text(288, 96, points_unit, value_colour);

    number(240, 120, input.misses, false);
    number(240, 144, input.bombs_used, false);
    text(288, 120, times_unit, value_colour);
    text(288, 144, times_unit, value_colour);

    const application::RunStatistics& run = input.statistics;
    const auto end = static_cast<std::uint8_t>(input.end_sequence);
    std::uint16_t denominator = 44000;
    // Extra rates completion against 12000 and other stages against 44000. End 253 in Extra, or
    // 255 elsewhere, counts the completion as full.
    if (input.stage == 6) {
        denominator = 12000;
        if (end == 253) completion = 12000;
    } else if (end == 255) {
        completion = 44000;
    }
    percentage(192, 168, denominator, completion, input.subtract);
    // A spawn count of zero gives a rate of 0 instead of a division by zero.
    percentage(192, 192, run.enemies_spawned, run.enemies_killed, input.subtract);
    percentage(192, 216, run.items_spawned, run.items_collected, input.subtract);
    percentage(192, 240, run.point_items, run.point_items_full, input.subtract);

    // Spirit: the lives and bombs chosen, the turbo, the graze, and a random share of the items
    // left behind.
    std::uint32_t spirit = (6u - input.start_lives) * 500u;
    // Example: 3 starting lives give 1500, no bombs add 2500, turbo adds 2000 and graze 300 adds
    // 600. That is 6600, shown as 660000 (66.00 %).
    if (input.start_bombs == 0) spirit += 2500;
    if (input.start_bombs == 1) spirit += 1500;
    if (input.options.turbo != 0) spirit += 2000;
    // The doubled graze is cut to 16 bits: graze 40000 adds 80000 & 0xFFFF = 14464.
    spirit += (2u * input.graze) & 0xFFFF;
    rng::Lcg32 generator{input.seed, 0};
    const std::uint16_t appeared = run.items_spawned;
    const std::uint16_t collected = run.items_collected;
    if (collected != appeared) {
        if (appeared != 0) {
            // Example: 150 of 200 items gives a share of 750000 and a missed value of 250000, so
            // the draw is taken modulo 2500.
            const std::uint32_t share = (full_rate / appeared) * collected;
            const std::uint32_t missed = full_rate - share;
            // With 99 or less missed, missed / 100 would be 0, so no draw is made and a modulo by
            // zero is avoided.
            drew = missed > 99;
            if (drew) spirit += generator.next15() % (missed / 100);
        } else {
            // Items collected while none were spawned still draw, modulo 10000.
            drew = true;
            spirit += generator.next15() % 10000u;
        }
    }
    // Taken after at most one draw; the routes compare it with the run.
    random_state = generator.state;
    const std::uint32_t spirit_value = std::min<std::uint32_t>(spirit * 100u, full_rate);
    points = wrapping_add(points, spirit_value);
    fraction(192, 264, spirit_value);
    text(288, 264, percent, value_colour);

    // Uses tenths of the frame counts. Example: 36000 frames with 3600 slow give (1000000 / 3600)
    // × 360 = 277 × 360 = 99720 (9.97 %).
    percentage(192, 288, static_cast<std::uint16_t>(run.frames / 10), static_cast<std::uint16_t>(run.slow_frames / 10),
               input.subtract);

    // The rating. W stays far inside 32 bits: |points / 5| < 430 million, the terms below 10
    // million.
    std::int32_t rating = points / 5;
    const std::uint8_t d7 = digits[7];
    // A top digit of exactly 9 adds a flat 600000. Any other top digit, including 10 to 95, adds
    // digit 6 × 10000, plus (top − 3) × 100000 from 4 upward. Example: a top of 5 with digit 6 of
    // 3 adds 230000.
    if (d7 == 9) {
        rating += 600000;
    } else {
        rating += digits[6] * 10000;
        if (d7 >= 4) rating += (d7 - 3) * 100000;
    }
    // The rank sets the starting cap and shifts the rating. Example: rank 2 starts at a cap of
    // 1200000 and adds 150000.
    cap = rank_terms[rank].first;
    rating += rank_terms[rank].second;
    // Fewer starting lives raise both the cap and the rating. Three lives change nothing, and 4 to
    // 6 lives lower only the cap.
    switch (input.start_lives) {
        case 1:
            cap += 100000;
            rating += 50000;
            break;
        case 2:
            cap += 50000;
            rating += 25000;
            break;
        case 4:
            cap -= 25000;
            break;
        case 5:
            cap -= 50000;
            break;
        case 6:
            cap -= 75000;
            break;
        default:
            break;
    }
    if (input.start_bombs == 0) {
        cap += 100000;
        rating += 50000;
    } else if (input.start_bombs == 1) {
        cap += 50000;
        rating += 20000;
    }
    if (input.options.turbo == 0) rating -= 100000;
    // Five misses cost 100000. The cost stops growing at 15 misses (300000), and likewise at 30
    // bombs (90000) on the next line.
    rating -= input.misses > 14 ? 300000 : 20000 * input.misses;
    rating -= input.bombs_used > 29 ? 90000 : 3000 * input.bombs_used;
    // An end value of 252 or less costs 200000 in Extra and halves the rating elsewhere. End 254
    // lowers the cap by 100000; 253 and 255 change neither.
    if (end <= 252) {
        if (input.stage == 6) {
            rating -= 200000;
        } else {
            rating /= 2;
        }
    } else if (end == 254) {
        cap -= 100000;
    }
    // A negative rating becomes 0; otherwise the cap wins. Example: a rating of 1300000 with a cap
    // of 1200000 gives 1200000.
    points = rating < 0 ? 0 : static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(rating), cap));

    // The rating is shown only when slow frames are under half of all frames: 499 of 1000 shows
    // it, 500 does not. points is kept either way.
    shown = run.slow_frames < (run.frames >> 1);
    if (shown) {
        fraction(192, 336, static_cast<std::uint32_t>(points));
        text(288, 336, points_unit, value_colour);
        emit(RequestKind::file_open, 0, 0, "_ude.txt");
        const std::int32_t index = commentary_index(points);
        // Record 0 is at the start of the file, so it needs no seek; index 22 seeks to 660.
        if (index != 0) emit(RequestKind::file_seek, index * static_cast<std::int32_t>(record_size));
        commentary = index;
        const std::size_t at = static_cast<std::size_t>(index) * record_size;
        // Checks the local copy of the file, so a short file throws while the plan is built rather
        // than when it is played.
        if (commentary_file.size() < at + record_size)
            throw std::invalid_argument("verdict commentary record is truncated");
        std::string record(commentary_file.begin() + static_cast<std::ptrdiff_t>(at),
                           commentary_file.begin() + static_cast<std::ptrdiff_t>(at + record_size));
        // The record goes with the read request, so the sink sees the bytes that were read.
        emit(RequestKind::file_read, static_cast<std::int32_t>(record_size), 0, record);
        emit(RequestKind::file_close);
        emit(RequestKind::delay, 64);
        // Cuts the drawn text at 28 bytes, and c_str stops earlier at any zero byte in the record.
        // The read request above keeps all 30 bytes.
        record[record_text] = '\0';
        text(64, 360, std::string_view(record.c_str()), label_colour);
    } else {
        text(192, 336, unknown_rating, value_colour);
        text(64, 360, slowdown_notice, label_colour);
    }
    emit(RequestKind::wait, 0);
    emit(RequestKind::fade, 0, 0, 2, 0, 0, {});
}

}  // namespace vesk::portable::verdict
