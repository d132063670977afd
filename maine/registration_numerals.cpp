/*
 * Turns one stored score into the numeral placements for a table row. The top digit takes one or
 * two cels and the other seven take one each, placed 16 pixels apart.
 */
#include "maine/registration_numerals.hpp"

#include <stdexcept>

namespace vesk::portable::registration::numerals {

std::vector<Request> row(std::span<const std::uint8_t, 8> score, std::uint32_t row, bool highlight,
                         std::uint32_t character) {
    if (row > 9 || character > 1) throw std::invalid_argument("registration numeral row ownership");
    // Row 0 stands apart at y 96; the other rows run from 128 for row 1 to 256 for row 9.
    const auto y = static_cast<std::uint16_t>(row == 0 ? 96 : 16 * row + 112);
    const std::uint16_t offset = highlight ? 10 : 0;
    const std::uint16_t base = character == 0 ? 172 : 480;
    const auto cel = [offset](unsigned digit) { return static_cast<std::uint16_t>(digit + offset); };
    std::vector<Request> out;
    out.reserve(9);
    // For example, a top byte of 0xAC gives 12, drawn as plain cels 1 and 2 at x 140 and 156 for
    // character 0.
    const auto top = static_cast<std::uint8_t>(score[7] - 0xA0);
    if (top > 9) out.push_back({static_cast<std::uint16_t>(base - 32), y, cel(top / 10u)});
    out.push_back({static_cast<std::uint16_t>(base - 16), y, cel(top % 10u)});
    for (int k = 6; k >= 0; --k)
        out.push_back({static_cast<std::uint16_t>(base + 16 * (6 - k)), y,
                       static_cast<std::uint16_t>(static_cast<std::uint16_t>(score[static_cast<std::size_t>(k)] - 0xA0) + offset)});
    return out;
}

}  // namespace vesk::portable::registration::numerals
