#pragma once
// The picture side of the stage-4 rivals: the sprite raster that draws the boss kinds of both
// stage-4 bosses' draw lists, and the backdrop mode their fights select. `tarin::System::
// prepare_render` is declared with the boss in tarin.hpp.
//
// Coordinates are pixels of the 640x400 frame.

#include <cstdint>
#include <functional>

#include "bosses/caddel.hpp"
#include "data/sprite_sheet.hpp"

namespace vesk::portable::tarin {

using PixelReader = std::function<std::uint8_t(int x, int y)>;
using PixelWriter = std::function<void(int x, int y, std::uint8_t value)>;

// One cel of a BFNT sheet with its top-left at (x, y) on the 640x400 frame; only non-zero pixels.
// - `wrap_sprite` (7): rows at 400 or below are written at row mod 400 with only the x test; rows
//   above the frame are clipped.
// - `overlay_sprite` (6): each pixel inside the frame becomes read(x, y) | 9.
// - Any other kind (flashing is the caller's): the cel's colour, clipped to the frame.
// Nothing for an empty sheet. Otherwise an empty `write`, or an empty `read` for kind 6, throws
// std::bad_function_call; a cel beyond the sheet the sheet's std::out_of_range.
void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, caddel::DrawKind kind,
                   const PixelReader& read, const PixelWriter& write);

// `raster_sprite` with any callables, which the compiler can inline into the pixel loop.
template <typename Read, typename Write>
void raster_cel(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, caddel::DrawKind kind, Read&& read,
                Write&& write) {
    if (sheet.width == 0 || sheet.height == 0 || sheet.count == 0) return;
    const int width = static_cast<int>(sheet.width);
    const int height = static_cast<int>(sheet.height);
    // The columns of the cel inside the frame, the same for every row.
    const int first = x < 0 ? -x : 0;
    const int last = x + width > 640 ? 640 - x : width;  // exclusive
    if (first >= last) return;
    const bool overlay = kind == caddel::DrawKind::overlay_sprite;
    for (int r = 0; r < height; ++r) {
        int row = y + r;
        if (kind == caddel::DrawKind::wrap_sprite && row >= 400) {
            row %= 400;
        } else if (row < 0 || row > 399) {
            continue;
        }
        const std::uint8_t* packed = sheet.packed_row(cel, static_cast<std::uint32_t>(r));
        for (int c = first; c < last; ++c) {
            const std::uint8_t byte = packed[c >> 1];
            const auto p = static_cast<std::uint8_t>((c & 1) != 0 ? byte & 0x0F : byte >> 4);
            if (p == 0) continue;
            if (overlay) {
                write(x + c, row, static_cast<std::uint8_t>(read(x + c, row) | 9));
            } else {
                write(x + c, row, p);
            }
        }
    }
}

// The backdrop of a stage-4 rival fight: `mode` (low 3 bits) 0 none, 1 plain, 2 the entrance wipe,
// 3 the wipe over the boss backdrop, 4 the boss backdrop; `cel` the wipe cel (phase 1 only).
struct Backdrop {
    std::uint8_t mode = 0;
    std::int16_t cel = 0;

    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

// Phase 0: mode 1 after its frame 2, else 0; phase 1: cel = frame / 8, mode 2 up to cel 7, then 3;
// phases 2..253: 4; 254: 0; 255: 1 after its frame 2, else 0.
Backdrop backdrop(std::uint8_t phase, std::int16_t phase_frame);

}  // namespace vesk::portable::tarin
