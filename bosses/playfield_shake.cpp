/*
 * Turns a shake request into one frame's shift, and moves a page's playfield by that shift in
 * place. `update` counts down the shaking frames and picks a 2-pixel offset from its two
 * arguments, or else takes and clears the stored one-frame offset; `settle` keeps the shift
 * reported active for one more frame. `move` shifts x row by row, then y through the scroll
 * mapping, for 8-bit and 32-bit pixels alike.
 */
#include "bosses/playfield_shake.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vesk::portable::playfield {

namespace {

constexpr std::size_t kWidth = 640;
constexpr std::size_t kRows = 400;
constexpr int kLeft = 32;
constexpr int kColumns = 384;

template <typename Pixel>
void shift_page(std::vector<Pixel>& page, std::uint32_t scroll, const Shift& shift) {
    if (page.size() != kWidth * kRows || scroll > 399) throw std::invalid_argument("shake page extent/scroll");
    const int x = shift.offset.x;
    const int y = shift.offset.y;
    if (x < -384 || x > 384 || y < -400 || y > 400) throw std::invalid_argument("shake move extent");
    Pixel* const base = page.data();
    // Every screen row maps to one page row, so rows are moved in an order that reads each source
    // before it is overwritten, without a copy of the page.
    const auto row = [&](int k) { return base + static_cast<std::size_t>((k - static_cast<int>(scroll) + 400) % 400) * kWidth + kLeft; };
    if (x != 0) {
        // Example: x 2 gives columns 2..383 from 0..381, and columns 0 and 1 keep their pixels; x
        // -2 gives columns 0..381 from 2..383.
        const int first = std::max(0, x);
        const int last = std::min(kColumns - 1, kColumns - 1 + x);
        if (first <= last) {
            const std::size_t count = static_cast<std::size_t>(last - first + 1);
            for (std::size_t r = 0; r < kRows; ++r) {
                Pixel* line = base + r * kWidth + kLeft;
                std::memmove(line + first, line + first - x, count * sizeof(Pixel));
            }
        }
    }
    if (y > 0) {
        // Screen rows 0..y-1 keep their pixels when y is positive.
        for (int k = static_cast<int>(kRows) - 1; k >= y; --k) std::memcpy(row(k), row(k - y), kColumns * sizeof(Pixel));
    } else if (y < 0) {
        for (int k = 0; k <= static_cast<int>(kRows) - 1 + y; ++k) std::memcpy(row(k), row(k - y), kColumns * sizeof(Pixel));
    }
}

}  // namespace

Shift update(Shake& shake, std::uint8_t a, std::uint8_t b) {
    Shift shift;
    if (shake.frames != 0) {
        --shake.frames;
        shift.offset = {static_cast<std::int16_t>(a != 0 ? 2 : -2), static_cast<std::int16_t>(b < 2 ? -2 : 2)};
        shake.settle = 1;
        shift.active = 1;
        // Any offset requested while shaking is dropped.
        shake.offset = {};
        return shift;
    }
    shift.offset = shake.offset;
    if (shift.offset != motion::Point{}) {
        shake.settle = 1;
        shift.active = 1;
        shake.offset = {};
    } else if (shake.settle != 0) {
        // A shift always leaves `settle` at 1, so exactly one extra active frame follows, with a
        // zero offset.
        --shake.settle;
        shift.active = 1;
    }
    return shift;
}

void move(std::vector<std::uint8_t>& page, std::uint32_t scroll, const Shift& shift) { shift_page(page, scroll, shift); }

void move(std::vector<std::uint32_t>& page, std::uint32_t scroll, const Shift& shift) { shift_page(page, scroll, shift); }

}  // namespace vesk::portable::playfield
