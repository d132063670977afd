#include "bosses/ilvane6.hpp"

namespace vesk::portable::ilvane6 {

void raster_mono(const std::array<std::uint8_t, 32>& mask, std::int16_t x, std::int16_t y, std::uint8_t colour,
                 const MonoWriter& writer) {
    // x / 8 and x mod 8 as the shift and mask of the machine: floor and 0..7 for negative x.
    const int column_byte = x >> 3;
    const int bit = x & 7;
    for (int i = 0; i < 16; ++i) {
        const unsigned row_bits = static_cast<unsigned>(mask[2 * i] << 8 | mask[2 * i + 1]);
        for (int j = 0; j < 16; ++j) {
            if (!(row_bits & (0x8000u >> j))) continue;
            const unsigned o = static_cast<unsigned>((y + i) * 80 + column_byte + (bit + j) / 8) & 0xFFFFu;
            if (o > 31999) continue;
            const unsigned q = ((8 * o) & 0x7FFFFu) + static_cast<unsigned>((x + j) & 7);
            writer(static_cast<int>(q % 640), static_cast<int>(q / 640), static_cast<std::uint8_t>(colour % 16));
        }
    }
}

}  // namespace vesk::portable::ilvane6
