#pragma once
// The draw records of the stage-6 boss's foreground and the pixel rasters the MAIN picture draws
// the stage-6 fight with:
// - `Draw` and `DrawKind`: one request of the foreground list (ilvane6_foreground.hpp). The fields
//   are those of ilvane5::Draw; the kinds add the hit flash of kind 11 and the shape opener 12.
// - `raster_sprite`: one cel of a BFNT sheet, in the plane-addressed forms of ilvane5::raster_sprite
//   or, for kind 11, OR-ing 2 into the picture under the cel's shape.
// - `raster_mono`: a one-colour 16x16 mask (the backdrop's particles, and the bomb's stars).
// - `raster_runs`: the checkerboard's runs of 32 pixels (ilvane6_background.hpp).
//
// Pixels are written through a writer of (x, y, colour index) on the 640x400 frame; the plane
// addressing is that of the PC-98 graphics page, 80 bytes a row: byte offset o holds pixels
// 8 o to 8 o + 7 counted row by row, so a shape running past the right edge continues at the left
// of the next row, and offsets past 31999 (the end of the page) are dropped.

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/ilvane5_render.hpp"
#include "data/sprite_sheet.hpp"

namespace vesk::portable::ilvane6 {

enum class DrawKind : std::uint8_t {
    sprite = 0,             // raster_sprite kind 0: boss, mirror, aura, explosions, crosses
    flash_sprite = 1,       // raster_sprite kind 1: a damaged cross
    defeat_sprite = 2,      // the cel at double size
    ring_dot = 3,           // a dot of an explosion ring, at normal size
    circle = 4,             // outline of radius `sprite` around (x, y) in `colour`
    shape_colour = 5,       // draws nothing: the colour (and `mode`) of the shapes after it
    disc = 6,               // filled disc of radius `sprite` around (x, y) in `colour`
    rectangle = 7,          // rectangle from (x, y) to (x1, y1) in `colour`
    vertical_line = 8,      // column x from y to y1 in `colour`
    shape_end = 9,          // draws nothing
    magnified_sprite = 10,  // raster_sprite kind 10: the boss during the explosion sequence
    overlay_sprite = 11,    // raster_sprite kind 11: a damaged boss or mirror
    shape_begin = 12,       // draws nothing; `mode` 192
};

// One foreground request. Sprite numbers as for caddel::Draw: 3 the large explosion, 4..27 the
// explosion cels, 28..127 the shared effect sheet, 128..255 the stage's boss sheet.
struct Draw {
    DrawKind kind = DrawKind::sprite;
    std::int16_t x = 0;        // sprite: top-left; disc, circle: centre; rectangle: first corner
    std::int16_t y = 0;
    std::uint16_t sprite = 0;  // sprite number; the radius of a disc or circle
    std::uint16_t colour = 0;  // palette index of a shape
    std::int16_t x1 = 0;       // rectangle: second corner; a vertical line's bottom is y1
    std::int16_t y1 = 0;
    std::uint16_t mode = 0;    // colour mode of shape_colour and shape_begin; 3 on the defeat sprite

    friend bool operator==(const Draw&, const Draw&) = default;
};

using PixelReader = ilvane5::PixelReader;
using PixelWriter = ilvane5::PixelWriter;

// One cel of `sheet` with its top-left at (x, y), colour index 0 transparent. Kinds 0, 1 and 10 are
// those of ilvane5::raster_sprite. Kind 11 writes, at each pixel the cel's shape covers (as kind 1
// places it), `read` of that pixel OR 2. Any other kind: std::invalid_argument
// "unsupported Ilvane6 sprite raster kind". A cel outside the sheet: the sheet's std::out_of_range;
// an empty `read` or `write`: std::bad_function_call at the first pixel.
void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, DrawKind kind,
                   const PixelReader& read, const PixelWriter& write);

// The set bits of a 16x16 mask (16 rows of 2 bytes, the most significant bit leftmost) at (x, y) in
// `colour` mod 16: mask row r, column c lands at byte offset
// o = (80 y + (x as unsigned 16-bit) / 8 + ((x mod 8) + c) / 8 + 80 r) mod 65536 and, when o is
// 31999 or less, at pixel v = 8 o + (x + c) mod 8, i.e. (v mod 640, v / 640). A negative x thus
// counts from 65536: x -8 starts 8191 bytes into the row, in the middle of the page.
void raster_mono(const std::array<std::uint8_t, 32>& mask, std::int16_t x, std::int16_t y, std::uint8_t colour,
                 const PixelWriter& write);

// One run of the checkerboard: the 32 pixels of the four bytes from `offset` of the 640x400 page.
struct Run {
    std::uint32_t offset = 0;
    std::uint8_t colour = 0;

    friend bool operator==(const Run&, const Run&) = default;
};

// Every run in order: pixels v = 8 offset to 8 offset + 31 at (v mod 640, v / 640) in the run's
// colour; pixels past the page's 256,000 are dropped.
void raster_runs(const std::vector<Run>& runs, const PixelWriter& write);

}  // namespace vesk::portable::ilvane6
