/*
 * Builds the wave's sine from one stored quarter period and fronts the raster with its argument
 * checks. `raster` checks the arguments, refuses an empty callback, then hands over to the
 * template `raster_with`, which repeats the checks and draws.
 */
#include "bosses/super_wave.hpp"

#include <array>
#include <stdexcept>


namespace vesk::portable::wave {

namespace {

// The quarter wave from angle 0 to 64, amplitude 127.
constexpr std::array<std::uint8_t, 65> kQuarter = {
    0,   3,   6,   9,   12,  15,  18,  21,  24,  28,  31,  34,  37,  40,  43,  46,  48,  51,  54,  57,  60,  63,
    65,  68,  71,  73,  76,  78,  81,  83,  85,  88,  90,  92,  94,  96,  98,  100, 102, 104, 106, 108, 109, 111,
    112, 114, 115, 117, 118, 119, 120, 121, 122, 123, 124, 124, 125, 126, 126, 127, 127, 127, 127, 127, 127,
};

}  // namespace

int sine(std::uint8_t angle) {
    const unsigned b = angle & 127u;
    // Angles 65..127 mirror onto entries 63..1 through 128 - b. For example, angle 100 reads entry
    // 28, and angle 228 (bit 7 set, low bits 100) reads the same entry and negates it.
    const int value = kQuarter[b <= 64 ? b : 128 - b];
    return (angle & 128u) ? -value : value;
}

void check_raster(const sprite::Sheet& sheet, unsigned cel, std::int16_t length) {
    if (sheet.height < 1 || sheet.height > 96 || sheet.width == 0 || sheet.width % 16 != 0)
        throw std::invalid_argument("unsupported wave pattern dimensions");
    if (cel >= sheet.count) throw std::out_of_range("wave pattern index");
    if (length == 0) throw std::domain_error("wave length division by zero");
}

void raster(const sprite::Sheet& sheet, unsigned cel, std::int16_t x, std::int16_t y, std::int16_t length,
            std::uint16_t amplitude, std::uint16_t phase, const PixelCallback& pixel) {
    check_raster(sheet, cel, length);
    if (!pixel) throw std::bad_function_call();
    raster_with(sheet, cel, x, y, length, amplitude, phase, pixel);
}

}  // namespace vesk::portable::wave
