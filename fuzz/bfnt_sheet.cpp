// Fuzzes BFNT parsing, the pixel accessors and the raw tiny patterns: only the sheet's own
// exceptions may escape.

#include "data/sprite_sheet.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vesk::portable::Bytes file(data, data + size);
    try {
        // Any input the parser rejects with std::invalid_argument is caught by the outer handler.
        // Any other exception escapes and is reported as a finding.
        const vesk::portable::sprite::Sheet sheet(file);
        unsigned sum = 0;
        // Only the first 16 cels are walked, which bounds the time spent on each input.
        const std::uint32_t cels = std::min<std::uint32_t>(sheet.count, 16);
        for (std::uint32_t cel = 0; cel < cels; ++cel) {
            for (std::uint32_t row = 0; row < sheet.height; ++row) {
                const std::uint8_t* packed = sheet.packed_row(cel, row);
                for (std::uint32_t column = 0; column < sheet.width; ++column) {
                    const std::uint8_t pixel = sheet.pixel(cel, column, row);
                    const std::uint8_t byte = packed[column / 2];
                    // Each packed byte holds two 4-bit pixels, the even column in the high nibble:
                    // for byte 0xA3, column 0 reads 0xA and column 1 reads 0x3. `pixel` must agree
                    // with this.
                    if (pixel != ((column % 2) ? (byte & 0x0F) : (byte >> 4))) __builtin_trap();
                    sum += pixel;
                }
            }
            try {
                // Refusing a cel with std::out_of_range is allowed. Any point the callback
                // receives must lie within 16x16 and carry a 4-bit colour.
                vesk::portable::sprite::raster_unconverted_tiny16(
                    sheet, cel, [&](std::uint32_t x, std::uint32_t y, std::uint8_t colour) {
                        if (x > 15 || y > 15 || colour > 15) __builtin_trap();
                        sum += colour;
                    });
            } catch (const std::out_of_range&) {
            }
        }
        // Each tuple puts exactly one coordinate at its bound. `pixel` must throw
        // std::out_of_range for each, so reaching the trap means it returned instead.
        for (const auto& [cel, column, row] : {std::tuple{sheet.count, 0u, 0u}, std::tuple{0u, sheet.width, 0u},
                                               std::tuple{0u, 0u, sheet.height}}) {
            try {
                sum += sheet.pixel(cel, column, row);
                __builtin_trap();
            } catch (const std::out_of_range&) {
            }
        }
        // The summed pixel values feed this check, which traps only if the total is exactly
        // 0xFFFFFFFF.
        if (sum == 0xFFFFFFFFu) __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
