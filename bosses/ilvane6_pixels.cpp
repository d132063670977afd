// The stage-6 rasters: sprites with the hit flash, one-colour masks and checkerboard runs.

#include "bosses/ilvane6_pixels.hpp"

#include <stdexcept>

namespace vesk::portable::ilvane6 {

// Kinds 0, 1 and 10 pass straight to the stage-5 raster with the matching stage-5 kind, so their
// pixels and errors are that function's.
void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, DrawKind kind,
                   const PixelReader& read, const PixelWriter& write) {
    switch (kind) {
    case DrawKind::sprite:
        ilvane5::raster_sprite(sheet, cel, x, y, ilvane5::DrawKind::sprite, read, write);
        return;
    case DrawKind::flash_sprite:
        ilvane5::raster_sprite(sheet, cel, x, y, ilvane5::DrawKind::flash_sprite, read, write);
        return;
    case DrawKind::magnified_sprite:
        ilvane5::raster_sprite(sheet, cel, x, y, ilvane5::DrawKind::magnified_sprite, read, write);
        return;
    // Only the pixels the flash form would write are touched, and the cel's own colour is ignored.
    // For example, a picture pixel of 5 becomes 7, and one of 2 or 3 stays as it is.
    case DrawKind::overlay_sprite:
        // The flash form places the shape; bit 1 of what lies under it is set.
        ilvane5::raster_sprite(sheet, cel, x, y, ilvane5::DrawKind::flash_sprite, read,
                               [&read, &write](int px, int py, std::uint8_t) {
                                   write(px, py, static_cast<std::uint8_t>(read(px, py) | 2));
                               });
        return;
    // The shape and marker kinds (2 to 9 and 12) have no sprite raster here, so they land in this
    // branch along with any value outside the enum.
    default:
        throw std::invalid_argument("unsupported Ilvane6 sprite raster kind");
    }
}

void raster_mono(const std::array<std::uint8_t, 32>& mask, std::int16_t x, std::int16_t y, std::uint8_t colour,
                 const PixelWriter& write) {
    // The 16-bit unsigned view makes a negative x wrap. For example, x -8 becomes 65528, which is
    // byte 8191 of the row with a sub-byte shift of 0.
    const unsigned ux = static_cast<std::uint16_t>(x);
    const unsigned sub = ux & 7;
    const long base = static_cast<long>(ux >> 3) + 80L * y;
    const auto value = static_cast<std::uint8_t>(colour % 16);
    for (unsigned r = 0; r < 16; ++r) {
        // Mask row r is two bytes with the first one high, so column c is bit 15 - c.
        const unsigned bits = static_cast<unsigned>(mask[2 * r] << 8 | mask[2 * r + 1]);
        for (unsigned c = 0; c < 16; ++c) {
            if ((bits & (0x8000u >> c)) == 0) continue;
            // Carrying (sub + c) / 8 into the byte offset lets a mask that starts mid-byte spill
            // into the next byte. For example, x 13 and c 5 give sub 5 and one extra byte, and bit
            // (5 + 5) & 7 = 2 of it.
            const auto o = static_cast<unsigned>((base + 80L * r + static_cast<long>((sub + c) / 8)) & 0xFFFF);
            if (o > 31999) continue;
            // Pixels are counted linearly across 640-wide rows, so a byte past the row's end lands
            // at the left of the next row.
            const unsigned v = 8 * o + ((sub + c) & 7);
            write(static_cast<int>(v % 640), static_cast<int>(v / 640), value);
        }
    }
}

void raster_runs(const std::vector<Run>& runs, const PixelWriter& write) {
    constexpr std::uint64_t kPagePixels = 640 * 400;
    for (const Run& run : runs) {
        // A byte holds 8 pixels and a run covers four bytes. For example, offset 10 writes pixels
        // 80 to 111 of row 0.
        const std::uint64_t first = 8 * std::uint64_t{run.offset};
        // The loop stops at the page's last pixel, so a run that starts near the end is cut short
        // and one past the end writes nothing.
        for (std::uint64_t v = first; v < first + 32 && v < kPagePixels; ++v)
            write(static_cast<int>(v % 640), static_cast<int>(v / 640), run.colour);
    }
}

}  // namespace vesk::portable::ilvane6
