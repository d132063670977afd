#pragma once
// Where the name entry's score table puts the digits of one score: one 16x16 numeral per digit
// from the "SCNUM2.BFT" sheet (cels 0..9 the plain digits, 10..19 the highlighted ones), drawn
// 2 pixels above the row's base line. The top digit may pass 9 (up to 95); it is then drawn as
// two numerals, its tens one cell further left.

#include <cstdint>
#include <span>
#include <vector>

namespace vesk::portable::registration::numerals {

struct Request {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t cel = 0;

    friend bool operator==(const Request&, const Request&) = default;
};

// The numerals of row `row` of character `character`'s table, from the eight stored score bytes
// (0xA0 + digit, least significant first): the top digit's (at x 172 - 32 and 172 - 16 for
// character 0, 480 - 32 and - 16 for character 1), then digits 6 to 0 left to right.
// Throws std::invalid_argument "registration numeral row ownership" for a row above 9 or a
// character above 1.
std::vector<Request> row(std::span<const std::uint8_t, 8> score, std::uint32_t row, bool highlight,
                         std::uint32_t character);

}  // namespace vesk::portable::registration::numerals
