// Fuzzes CD2/CDG parsing and pixel addressing: only the sheet's own exceptions may escape.

#include "data/sprite_sheet.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vesk::portable::Bytes file(data, data + size);
    try {
        const vesk::portable::CdgSheet sheet(file);
        unsigned sum = 0;
        // The file holds every plane of every image, so this loop is bounded by its size.
        for (std::uint32_t image = 0; image < sheet.count; ++image) {
            for (std::uint32_t plane = 0; plane < sheet.planes; ++plane) {
                for (std::uint32_t row = 0; row < sheet.height; ++row) {
                    for (std::uint32_t column = 0; column < sheet.width; ++column) {
                        sum += sheet.bit(image, plane, column, row);
                    }
                }
            }
        }
        try {
            sum += sheet.bit(sheet.count, 0, 0, 0);
        } catch (const std::invalid_argument&) {
        }
        try {
            sum += sheet.bit(0, 0, sheet.width, sheet.height);
        } catch (const std::invalid_argument&) {
        }
        if (sum == 0xFFFFFFFFu) __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
