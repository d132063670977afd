#pragma once
// The render side of the stage-5 boss, and the shape and sprite rasters that the stage-6 boss and
// Sorlane share with it.
//
// What is here:
// - `Draw` and `DrawKind`: one draw request of an Ilvane-style list. The stage-5 boss fills its
//   list in `System::prepare_render` (ilvane5.hpp); the stage-6 boss and Sorlane fill lists of the
//   same records (Sorlane adds a kind 11 of its own, outside this enum's named values).
// - `backdrop` and `backdrop_requests`: the boss backdrop mode of the stage-5 fight and what the
//   MAIN picture draws for it in place of the stage background.
// - The shape generators: discs, rectangles, vertical lines and the backdrop filler, clipped to
//   the playfield. Each comes as a list of spans (a row and an inclusive x range), which the
//   picture fills directly, and as a list of points that expands those spans in order.
// - `raster_sprite`: one cel of a BFNT sheet through a pixel writer, in the plane-addressed form of
//   the sprite kinds (with its wrap from the right edge to the next row) or three times enlarged.
//
// Coordinates are pixels of the 640x400 frame; the playfield is x 32..415, y 16..383. Shape
// arithmetic wraps at 16 bits, as the draw records are 16-bit.

#include <cstdint>
#include <functional>
#include <vector>

#include "bosses/thick_lasers.hpp"
#include "data/sprite_sheet.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::ilvane5 {

// What a draw record asks the MAIN picture to do.
enum class DrawKind : std::uint8_t {
    sprite = 0,            // raster_sprite kind 0: the cel's own colours
    flash_sprite = 1,      // raster_sprite kind 1: every opaque pixel in colour 15 (the boss was hit)
    defeat_sprite = 2,     // the cel at double size, as caddel::DrawKind::defeat_sprite
    ring_dot = 3,          // the cel at normal size (a dot of an explosion ring)
    circle = 4,            // a circle outline of radius `sprite`, as caddel::DrawKind::circle
    laser_colour = 5,      // draws nothing: `colour` is the colour of the laser shapes after it
    disc = 6,              // disc_spans of (x, y) and radius `sprite`, in `colour`
    rectangle = 7,         // rectangle_spans of (x, y) and (x1, y1), in `colour`
    vertical_line = 8,     // vertical_line_spans of x from y to y1, in `colour`
    laser_end = 9,         // draws nothing: the end of a laser command list
    magnified_sprite = 10, // raster_sprite kind 10: the cel three times enlarged
};

// One draw request. Sprite numbers select the sheet as for caddel::Draw: 3 the large explosion,
// 4..27 the explosion cels, 28..127 the shared effect sheet, 128..255 the stage's boss sheet.
struct Draw {
    DrawKind kind = DrawKind::sprite;
    std::int16_t x = 0;       // sprite: top-left; disc: centre; rectangle: first corner; line: top
    std::int16_t y = 0;
    std::uint16_t sprite = 0; // sprite number; the radius of a disc
    std::uint16_t colour = 0; // palette index of a shape (the picture takes its low 4 bits)
    std::int16_t x1 = 0;      // rectangle: second corner; a vertical line's bottom is y1
    std::int16_t y1 = 0;
    std::uint16_t mode = 0;   // colour mode of a laser_colour record; 3 on the defeat sprite

    friend bool operator==(const Draw&, const Draw&) = default;
};

// --- The backdrop of the stage-5 fight ---

// Modes: 0 and 1 no boss backdrop; 2 the backdrop requests replace the stage background; 3 the
// entrance wipe cel `step` over the picture, no backdrop; 4 both.
struct Backdrop {
    std::uint8_t mode = 0;
    std::uint8_t step = 0;  // in phase 1 the phase frame / 4 (truncated, as a byte); else 0

    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

// Phase 0 and 255: mode 0 up to phase frame 2, then 1; phase 1: mode 3 while the step is 7 or
// less, then 4; phases 2..253: mode 2; phase 254: mode 0.
Backdrop backdrop(std::uint8_t phase, std::int16_t phase_frame);

// One backdrop request of the picture.
//   0, 1  mark modes 0 and 1; draw nothing
//   2     cel 0 of the stage's boss backdrop sheet, opaque, top-left (x, y) = (128, 128), value 16
//   3     marks the entrance wipe, x = the step; draws nothing itself (the wipe comes from the mode)
//   4     the filler: filler_spans in colour 0
struct BackgroundDraw {
    std::int32_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int32_t value = 0;

    friend bool operator==(const BackgroundDraw&, const BackgroundDraw&) = default;
};

inline constexpr std::int16_t kBackdropLeft = 128;  // the 288x256 backdrop's top-left
inline constexpr std::int16_t kBackdropTop = 128;

// The requests of the mode `backdrop` gives, drawn in order: mode 0 [0]; mode 1 [1]; mode 2
// [2, 4]; mode 3 [0, 3]; mode 4 [4, 2, 3].
std::vector<BackgroundDraw> backdrop_requests(std::uint8_t phase, std::int16_t phase_frame);

// One command of a thick-laser list (laser::System::draws) as a draw record. A colour command
// becomes a laser_colour record (its colour and mode) and sets `colour`, the colour of the shapes
// after it; a vertical line, a filled circle and a filled rectangle become vertical_line, disc and
// rectangle records in that colour; the end command, or any other, a laser_end record of zeros.
Draw laser_draw(const laser::Draw& command, std::uint16_t& colour);

// --- Shape generators ---

// One run of pixels: row y, columns x0..x1, both ends included, x0 <= x1. Every span a generator
// gives lies on the playfield.
struct Span {
    std::int16_t y = 0;
    std::int16_t x0 = 0;
    std::int16_t x1 = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

using Spans = std::vector<Span>;
using Points = std::vector<motion::Point>;

// The span generators append to `out`, which the caller may reuse from frame to frame.

// A filled disc as the graphic charger fills it (grcg::circle_runs): each run clipped to the
// playfield and dropped when it misses; radius 0 is the centre alone when it lies on the
// playfield. Rows the fill sends twice are kept twice.
void disc_spans(motion::Point centre, std::uint16_t radius, Spans& out);

// The rectangle with corners a and b, both included, clipped to the playfield, rows from the top.
// Each axis: the two values sorted, the playfield origin subtracted (16-bit), the smaller end
// raised to 0 and the larger lowered to 383 (x) or 367 (y); an interval empty after that gives no
// spans.
void rectangle_spans(motion::Point a, motion::Point b, Spans& out);

// Column x from y0 to y1 (either order), one single-pixel span per row from the top; nothing
// unless 32 <= x <= 415; rows clipped as a rectangle's.
void vertical_line_spans(std::int16_t x, std::int16_t y0, std::int16_t y1, Spans& out);

// The playfield outside the 288x256 backdrop at (128, 128): first the block left of the backdrop,
// (32, 128) to (127, 383), then the band above it, (32, 16) to (415, 127). Each playfield pixel
// outside the backdrop appears exactly once, none inside it.
void filler_spans(Spans& out);

// The spans of a shape record (disc, rectangle or vertical line); any other kind appends nothing.
void draw_spans(const Draw& draw, Spans& out);

// Every pixel of the spans in order, each span from its left end to its right end.
Points span_points(const Spans& spans);

// The point lists of the shapes: span_points of the generators above.
Points disc_pixels(motion::Point centre, std::uint16_t radius);
Points rectangle_pixels(motion::Point a, motion::Point b);
Points vertical_line_pixels(std::int16_t x, std::int16_t y0, std::int16_t y1);
Points filler_pixels();

// --- The sprite raster ---

using PixelReader = std::function<std::uint8_t(int x, int y)>;
using PixelWriter = std::function<void(int x, int y, std::uint8_t value)>;

// One cel of `sheet` with its top-left at (x, y); colour index 0 is transparent. `read` is not
// used; it keeps the shape of the other boss rasters.
// - Kinds 0 and 1 address the frame as the 80-byte-wide bit planes do: with
//   B = (x as unsigned 16-bit) / 8 + 80 y, the pixel at column c, row r lands at byte offset
//   o = (B + 80 r + ((x mod 8) + c) / 8) mod 65536 and is written at v = 8 o + (x + c) mod 8,
//   i.e. (v mod 640, v / 640), only when o <= 31999. A cel past the right edge continues at the left
//   of the next row; rows above the top give offsets beyond 31999 and are dropped. Kind 0 writes the
//   cel's colour, kind 1 colour 15.
// - Kind 10: each opaque pixel as the 3x3 block (x + 3c, y + 3r) to (x + 3c + 2, y + 3r + 2),
//   clipped to the playfield as rectangle_spans.
// Any other kind: std::invalid_argument "unsupported Ilvane sprite raster kind". A cel outside the
// sheet: the sheet's std::out_of_range. Writing through an empty `write`: std::bad_function_call.
void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, DrawKind kind,
                   const PixelReader& read, const PixelWriter& write);

// The plane-addressed kinds of `raster_sprite` (0, and 1 with `flash`) with any writer callable,
// which the compiler can inline into the pixel loop. A cel outside the sheet: the sheet's
// std::out_of_range.
template <typename Write>
void raster_plane_cel(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, bool flash, Write&& write) {
    const auto width = static_cast<int>(sheet.width);
    const auto height = static_cast<int>(sheet.height);
    if (width == 0 || height == 0) return;
    const unsigned ux = static_cast<std::uint16_t>(x);
    const unsigned sub = ux & 7;
    const long base = static_cast<long>(ux >> 3) + 80L * y;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* packed = sheet.packed_row(cel, static_cast<std::uint32_t>(r));
        for (int c = 0; c < width; ++c) {
            const std::uint8_t byte = packed[c >> 1];
            const auto p = static_cast<std::uint8_t>((c & 1) != 0 ? byte & 0x0F : byte >> 4);
            if (p == 0) continue;
            const auto offset = static_cast<unsigned>((base + 80L * r + static_cast<long>((sub + c) / 8)) & 0xFFFF);
            if (offset > 31999) continue;
            const unsigned v = 8 * offset + ((sub + static_cast<unsigned>(c)) & 7);
            write(static_cast<int>(v % 640), static_cast<int>(v / 640), flash ? std::uint8_t{15} : p);
        }
    }
}

}  // namespace vesk::portable::ilvane5
