// Fuzzes MPN tile image decoding and its pixel accessor: only the tile images' faults may escape.

#include "main/stage_background.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vesk::portable::stage::TileImages;
    try {
        const TileImages tiles(std::span<const std::uint8_t>(data, size));
        // Each image is 16x16, so the pixel store holds 256 entries per image, with 1 to 256
        // images.
        if (tiles.count < 1 || tiles.count > 256 || tiles.pixels.size() != tiles.count * 256u) __builtin_trap();
        unsigned sum = 0;
        for (unsigned image = 0; image < tiles.count; ++image)
            for (unsigned y = 0; y < 16; ++y)
                for (unsigned x = 0; x < 16; ++x) {
                    const std::uint8_t colour = tiles.pixel(image, x, y);
                    // Pixels are 4-bit colours, so any value above 15 traps.
                    if (colour > 15) __builtin_trap();
                    sum += colour;
                }
        try {
            // The image index equal to count is out of range and must throw rather than return.
            sum += tiles.pixel(tiles.count, 0, 0);
            __builtin_trap();
        } catch (const std::out_of_range& e) {
            if (std::strcmp(e.what(), "MPN tile pixel") != 0) __builtin_trap();
        }
        (void)sum;
    } catch (const std::invalid_argument& e) {
        // These are the only faults the constructor may raise.
        if (std::strcmp(e.what(), "invalid MPN header") != 0 && std::strcmp(e.what(), "truncated MPN planes") != 0)
            __builtin_trap();
    }
    return 0;
}
