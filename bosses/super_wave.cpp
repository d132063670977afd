#include "bosses/super_wave.hpp"

#include <array>
#include <stdexcept>

#include "pc98/motion.hpp"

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
    const int value = kQuarter[b <= 64 ? b : 128 - b];
    return (angle & 128u) ? -value : value;
}

void raster(const sprite::Sheet& sheet, unsigned cel, std::int16_t x, std::int16_t y, std::int16_t length,
            std::uint16_t amplitude, std::uint16_t phase, const PixelCallback& pixel) {
    if (sheet.height < 1 || sheet.height > 96 || sheet.width == 0 || sheet.width % 16 != 0)
        throw std::invalid_argument("unsupported wave pattern dimensions");
    if (cel >= sheet.count) throw std::out_of_range("wave pattern index");
    if (length == 0) throw std::domain_error("wave length division by zero");
    if (!pixel) throw std::bad_function_call();

    // |length| as an unsigned word: -32768 gives 32768.
    const auto raw = static_cast<std::uint16_t>(length);
    const unsigned span = length < 0 ? static_cast<std::uint16_t>(-raw) : raw;
    const bool alternate = (raw >> 8) != 0;
    auto a = static_cast<std::int8_t>(amplitude & 0xFF);

    for (std::uint32_t i = 0; i < sheet.height; ++i) {
        const auto angle = static_cast<std::uint8_t>(phase + (i * 256) / span);
        const int h = a * sine(angle);
        const int shift = h >> 7;  // floor(h / 128)
        const std::int16_t m = motion::wrap(x + shift);
        const std::uint8_t* row = sheet.packed_row(cel, i);
        // The row's first plane byte (16-bit) and its bit position: floor(m / 8) and m mod 8.
        const int first_byte = (y + static_cast<int>(i)) * 80 + (m >> 3);
        const int bit = m & 7;
        for (std::uint32_t j = 0; j < sheet.width; ++j) {
            const std::uint8_t packed = row[j / 2];
            const std::uint8_t colour = (j & 1) ? (packed & 15) : (packed >> 4);
            if (colour == 0) continue;
            // The pixel's place comes from the wrapped 16-bit byte address, so that a row beyond
            // the 65,536-byte plane lands on the page (or is dropped), never below it.
            const unsigned address = static_cast<unsigned>(first_byte + (bit + static_cast<int>(j)) / 8) & 0xFFFFu;
            if (address > 31999) continue;
            const unsigned p = 8 * address + ((bit + j) & 7u);
            pixel(static_cast<int>(p % 640), static_cast<int>(p / 640), colour);
        }
        if (alternate) a = static_cast<std::int8_t>(-a);
    }
}

}  // namespace vesk::portable::wave
