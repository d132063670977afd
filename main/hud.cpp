/*
 * Builds HUD updates as lists of Request values and writes them only in apply, which sends each
 * request by its kind to put, put_string or put_sjis in list order. initialize emits every label
 * and value row at once. The per-value builders (points, dream, graze, lives, bombs, power, hp)
 * rebuild one row each and can be appended to the same list. hp_update keeps the shown HP gauge in
 * a value the caller owns and moves it toward the current share of 128 before rebuilding the HP
 * rows. A builder throws before it returns anything, so nothing is written on failure.
 */
#include "main/hud.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

namespace vesk::portable::hud {

namespace {

// Digit d is written as gaiji kDigit + d.
constexpr std::uint8_t kDigit = 0xA0;

// Kind 1: a run of gaiji bytes, written with put_string.
Request string_request(std::int32_t column, std::int32_t row, std::uint16_t attribute, std::string text) {
    return {1, column, row, attribute, 0, std::move(text)};
}

// Kind 0: one gaiji with empty text, written with put.
Request gaiji_request(std::int32_t column, std::int32_t row, std::uint16_t attribute, std::uint8_t gaiji) {
    return {0, column, row, attribute, gaiji, {}};
}

// Each value becomes one char, in order, so the string holds exactly those bytes.
std::string glyphs(std::initializer_list<std::uint8_t> bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// Moves each request of `more` to the end of `out` in order; later requests overwrite earlier ones
// in the same cells when applied.
void append(std::vector<Request>& out, std::vector<Request>&& more) {
    for (auto& r : more) out.push_back(std::move(r));
}

// A five-cell field at column 62 with leading zeros blanked and the ones digit always drawn. For
// 305 the cells are blank, blank, 3, 0, 5; for 0 they are four blanks and 0.
std::vector<Request> counter(std::int32_t row, std::uint16_t value) {
    std::string text;
    const std::array<unsigned, 5> places{10000, 1000, 100, 10, 1};
    bool leading = true;
    for (const unsigned place : places) {
        const unsigned digit = value / place % 10;
        // Once a non-zero digit is seen, `leading` stays false, so inner zeros are drawn.
        if (digit != 0 || place == 1) leading = false;
        text.push_back(static_cast<char>(leading ? kBlank : kDigit + digit));
    }
    return {string_request(62, row, kWhite, std::move(text))};
}

// Icons for small counts, "x n" for larger ones; `n` is what is shown, `icons` picks the form.
std::vector<Request> icons_or_count(std::int32_t row, int n, bool icons, std::uint8_t icon) {
    // Icon form: five cells two columns apart (62 to 70). The first n cells get the icon and the
    // rest are blank; n of zero or less leaves all five blank.
    std::vector<Request> out;
    if (icons) {
        for (int i = 0; i < 5; ++i) out.push_back(gaiji_request(62 + 2 * i, row, kWhite, i < n ? icon : kBlank));
        return out;
    }
    // Count form: kind 2 writes these ten Shift-JIS bytes from column 62 first. The digits that
    // follow are written on top at columns 68 and 70.
    out.push_back({2, 62, row, kWhite, 0, glyphs({0x81, 0x40, 0x81, 0x40, 0x81, 0x7E, 0x81, 0x40, 0x81, 0x40})});
    // The tens digit appears only from 10 upward. For 12, digit 1 goes to 68 and digit 2 to 70;
    // for 7, only 70 is written.
    if (n >= 10) out.push_back(gaiji_request(68, row, kWhite, static_cast<std::uint8_t>(kDigit + n / 10)));
    out.push_back(gaiji_request(70, row, kWhite, static_cast<std::uint8_t>(kDigit + n % 10)));
    return out;
}

// Shot levels 0 to 9 select the power bar colour; a higher level throws before any request is
// built.
std::uint16_t shot_level_attribute(std::uint8_t shot_level) {
    static constexpr std::array<std::uint16_t, 10> table{kRed,     kRed,  kRed,  kMagenta, kMagenta,
                                                         kBlue,    kGreen, kCyan, kYellow,  kWhite};
    if (shot_level > 9) throw std::invalid_argument("HUD shot level exceeds original table");
    return table[shot_level];
}

// Each ASCII letter is shifted up by 0x69 into the gaiji codes and padded with kBlank to seven
// cells at column 57, row 23. The rank is not range-checked here; initialize checks it first.
std::vector<Request> rank_name(std::uint8_t rank) {
    static constexpr std::array<std::string_view, 5> words{"EASY", "NORMAL", "HARD", "LUNATIC", "EXTRA"};
    static constexpr std::array<std::uint16_t, 5> attributes{kGreen, kCyan, kMagenta, kRed, kRed};
    std::string text;
    for (const char c : words[rank]) text.push_back(static_cast<char>(static_cast<std::uint8_t>(c) + 0x69));
    text.resize(7, static_cast<char>(kBlank));
    return {string_request(57, 23, attributes[rank], std::move(text))};
}

}  // namespace

// Points row 15, dream row 17 and graze row 19 all use the same five-digit counter.
std::vector<Request> points(std::uint8_t value) { return counter(15, value); }

// Dream is shown ten times larger: 123 is drawn as 1230.
std::vector<Request> dream(std::uint16_t value) { return counter(17, static_cast<std::uint16_t>(value * 10)); }

std::vector<Request> graze(std::uint16_t value) { return counter(19, value); }

// One life less than the count is shown. The byte subtraction read as int8 turns 0 lives into -1,
// which takes the icon form with every cell blank. For 3 lives, two icons are drawn; for 8, the
// count form shows 7.
std::vector<Request> lives(std::uint8_t lives) {
    const int n = static_cast<std::int8_t>(static_cast<std::uint8_t>(lives - 1));
    return icons_or_count(13, n, n < 6, 0xD4);
}

// Fewer than six bombs are drawn as icons; six or more as a count.
std::vector<Request> bombs(std::uint8_t bombs) { return icons_or_count(11, bombs, bombs < 6, 0xD3); }

// An eight-cell gauge at column 56 with 16 units per cell. Full cells use 0x2F, the last cell uses
// 0x20 + ((value - 1) & 15) and the rest are blank. For 40: (40+15)/16 = 3 cells, two of 0x2F then
// 0x27, then five blanks. Any value over 127 uses a fixed eight-byte string.
std::vector<Request> bar(std::uint16_t row, std::int16_t value, std::uint16_t attribute) {
    std::string text;
    if (value > 127) {
        text = glyphs({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37});
    } else {
        if (value < -32752) throw std::invalid_argument("HUD bar would overflow original stack");
        // Values of 16 or less, including zero and negatives, take exactly one cell. For 16 that
        // cell is 0x2F; for 1 it is 0x20.
        const int cells = value <= 16 ? 1 : (value + 15) / 16;
        text.assign(static_cast<std::size_t>(cells - 1), static_cast<char>(0x2F));
        text.push_back(static_cast<char>(0x20 + ((value - 1) & 15)));
        text.resize(8, static_cast<char>(kBlank));
    }
    return {string_request(56, row, attribute, std::move(text))};
}

// The power bar sits on row 22 with the shot level's colour; a shot level above 9 throws.
std::vector<Request> power(std::uint8_t power, std::uint8_t shot_level) {
    return bar(22, power, shot_level_attribute(shot_level));
}

// Zero blanks both HP rows: three cells at column 61 on row 8 and eight cells at column 56 on row
// 9. Otherwise the label is written and the bar colour steps every 32 units: 100/32 = 3 gives
// yellow.
std::vector<Request> hp(std::int16_t value) {
    if (value == 0) {
        return {string_request(61, 8, kWhite, std::string(3, static_cast<char>(kBlank))),
                string_request(56, 9, kWhite, std::string(8, static_cast<char>(kBlank)))};
    }
    // A negative value read as uint16 is 32768 or more, so it throws along with anything above
    // 159.
    const auto unsigned_value = static_cast<std::uint16_t>(value);
    if (unsigned_value > 159) throw std::invalid_argument("HUD HP color exceeds original table");
    static constexpr std::array<std::uint16_t, 5> colours{kRed, kMagenta, kCyan, kYellow, kWhite};
    std::vector<Request> out{string_request(61, 8, kYellow, glyphs({0xEA, 0xEB, 0xEC}))};
    append(out, bar(9, value, colours[unsigned_value / 32]));
    return out;
}

// `displayed` is the caller's gauge state. It climbs one unit per call toward the target but drops
// to the target at once. With hp 0 a negative gauge steps up toward zero by one, and a positive
// gauge snaps to 0.
std::vector<Request> hp_update(std::int16_t& displayed, std::int16_t hp_value, std::int16_t max_hp) {
    int target = 0;
    if (hp_value <= 0) {
        if (displayed < 0) {
            ++displayed;
            return hp(displayed);
        }
        target = 0;
    } else if (hp_value < max_hp) {
        // The int division floors and +1 makes any positive hp show at least one unit. hp 50 of
        // 200 gives 32 + 1 = 33; hp 1 of 1000 gives 1.
        target = 128 * hp_value / max_hp;
        if (target < 128) ++target;
        if (displayed < target) ++displayed;
    } else {
        if (displayed < 128) {
            ++displayed;
            return hp(displayed);
        }
        target = 128;
    }
    // A gauge of 40 with target 33 falls straight to 33.
    if (displayed > target) displayed = static_cast<std::int16_t>(target);
    return hp(displayed);
}

// Character, rank and shot level are checked before any request is built. Labels are then emitted
// in yellow, each followed by its value. The character picks one of two gaiji pairs for the bomb,
// life and power labels. A closing hp(0) leaves the HP rows blank.
std::vector<Request> initialize(Values& values) {
    if (values.character > 1 || values.rank > 4)
        throw std::invalid_argument("HUD character or rank exceeds observed rows");
    const std::uint16_t power_attribute = shot_level_attribute(values.shot_level);
    const bool first = values.character == 0;

    std::vector<Request> out;
    out.push_back(string_request(60, 3, kYellow, glyphs({0xD6, 0xD7, 0xD8, 0xD9})));
    out.push_back(string_request(61, 5, kYellow, glyphs({0xD7, 0xD8, 0xD9})));
    for (const auto& row : score::render(values.score)) {
        // Score text is cut at its first NUL; with no NUL, find gives npos and the whole string is
        // kept.
        std::string text = row.text.substr(0, row.text.find('\0'));
        out.push_back(string_request(row.x, row.y, static_cast<std::uint16_t>(row.attribute), std::move(text)));
    }
    out.push_back(string_request(57, 11, kYellow, first ? glyphs({0xDA, 0xDB}) : glyphs({0xE0, 0xE1})));
    append(out, bombs(values.bombs));
    append(out, lives(values.lives));
    out.push_back(string_request(57, 13, kYellow, first ? glyphs({0xDC, 0xDD}) : glyphs({0xE2, 0xE3})));
    out.push_back(gaiji_request(58, 15, kYellow, 0xE6));
    append(out, points(values.points));
    out.push_back(gaiji_request(58, 17, kYellow, 0xE7));
    append(out, dream(values.dream));
    out.push_back(gaiji_request(58, 19, kYellow, 0xE8));
    append(out, graze(values.graze));
    out.push_back(string_request(62, 21, kYellow, first ? glyphs({0xDE, 0xDF}) : glyphs({0xE4, 0xE5})));
    append(out, bar(22, values.power, power_attribute));
    append(out, rank_name(values.rank));
    append(out, hp(0));
    return out;
}

// Requests are written in list order. Kind 0 writes one gaiji, kind 1 a gaiji string, and any
// other kind a Shift-JIS string (used by the count form).
void apply(registration::TextPlane& plane, const std::vector<Request>& requests) {
    for (const auto& r : requests) {
        if (r.kind == 0) plane.put(r.column, r.row, r.gaiji, r.attribute);
        else if (r.kind == 1) plane.put_string(r.column, r.row, r.text, r.attribute);
        else plane.put_sjis(r.column, r.row, r.text, r.attribute);
    }
}

}  // namespace vesk::portable::hud
