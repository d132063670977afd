#pragma once
// The picture side of the stage-4 gunner: the raster of its draw kinds and the pixels of the lines
// that join its bits, clipped to the playfield. `kessla::System::prepare_render` is declared with
// the boss in kessla.hpp.
//
// Coordinates are pixels of the 640x400 frame; the playfield is x 32..415, y 16..383.

#include <cstdint>
#include <functional>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/tarin_render.hpp"
#include "data/sprite_sheet.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::kessla {

using PixelReader = tarin::PixelReader;
using PixelWriter = tarin::PixelWriter;

// One cel through tarin::raster_sprite, `flash_wrap_sprite` wrapping as `wrap_sprite`; the flashing
// kinds (1 and 8) write colour 15. An empty `write` throws std::bad_function_call when a pixel is
// written.
void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, caddel::DrawKind kind,
                   const PixelReader& read, const PixelWriter& write);

// The pixels of the line between two frame points that lie inside the playfield (x 32..415,
// y 16..383), both clipped ends included, in sevrin::ray_pixels order; empty when it misses the
// playfield. The clip divides as the game did: std::domain_error "original Kessla line clip
// division by zero" or "original Kessla line clip quotient overflow" where a cut point's offset
// leaves 16 bits.
std::vector<motion::Point> line_pixels(motion::Point p1, motion::Point p2);

// c x (a - b) / d, truncating, the product in 64 bits; the errors of `line_pixels` for d = 0 and
// a quotient outside -32768..32767.
int intersection(int a, int b, int c, int d);

}  // namespace vesk::portable::kessla
