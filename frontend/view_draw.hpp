#pragma once
// The drawing primitives every front-end picture is made with: single pixels, filled rectangles,
// BFNT cels (plain, flashed or doubled) and the three kinds of CD2/CDG images, plus the writer
// shapes the MAIN picture hands to the boss rasters and the 5x7 capitals of the check screens.
//
// Coordinates are frame pixels, (0, 0) top-left, y downwards, as signed ints; a shape may lie
// partly or wholly outside the frame. Nothing is ever written outside the frame: every pixel is
// clipped to 0 <= x < width, 0 <= y < height, with the bounds formed in 64 bits so that far-off
// positions cannot wrap back into the picture. Palette index 0 of a sprite is transparent.
//
// Writing pixel (x, y) with index i sets `pixels` to the colour of i (see view_frame.hpp) and, only
// when the frame has an index page, the page to i. Every call first checks the Frame invariant
// (`require_frame`). The `PiImage` argument only supplies the palette when the frame carries no
// `colors`. Nothing is allocated per pixel and nothing is kept between calls.
//
// Failures end the refresh with the frame partly drawn:
//   "palette index outside image"      std::runtime_error     an index of 16 or more for a pixel
//                                                             inside the frame (outside: skipped)
//   "BFNT sprite image outside sheet"  std::runtime_error     put_sprite at scale 1, cel >= count,
//                                                             checked before clipping
//   "BFNT sprite pixel"                std::out_of_range      put_sprite doubled, cel >= count
//   "CD2 is not a mask sheet"          std::runtime_error     put_monochrome on another layout
//   "CD2 is not an alpha/color sheet"  std::runtime_error     put_combined on another layout
//   "CD2 is not an opaque color sheet" std::runtime_error     put_opaque on another layout
//   "CD2 pixel outside image"          std::invalid_argument  image >= count, checked before clipping

#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "frontend/view_frame.hpp"
#include "pc98/motion.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vesk::portable {

// One pixel at (x + dx, y + dy), the sums taken in two's complement so that dx and dy act as signed
// offsets. Outside the frame it returns without checking the index.
void put_indexed_pixel(Frame& frame, const PiImage& image, int x, int y, unsigned dx, unsigned dy, unsigned index);

// The same for a list of points in one index (circle outlines, dots): what put_indexed_pixel of
// each point would do, with the frame checked and the colour looked up once.
void put_points(Frame& frame, const PiImage& image, const std::vector<motion::Point>& points, unsigned index);

// put_points as a value that takes one point at a time (for circle::walk and other generators):
// the frame is checked on construction, the index at the first point inside the frame. The frame
// must outlive it and keep its size.
class PointWriter {
public:
    PointWriter(Frame& frame, const PiImage& image, unsigned index);
    void operator()(motion::Point p) {
        if (p.x < 0 || p.y < 0 || static_cast<std::uint32_t>(p.x) >= width_ ||
            static_cast<std::uint32_t>(p.y) >= height_)
            return;
        if (!looked_up_) look_up();
        const std::size_t at = std::size_t{static_cast<std::uint32_t>(p.y)} * width_ + static_cast<std::uint32_t>(p.x);
        pixels_[at] = colour_;
        if (indices_ != nullptr) indices_[at] = index_;
    }

private:
    void look_up();
    const Frame& frame_;
    const PiImage& image_;
    std::uint32_t* pixels_;
    std::uint8_t* indices_;
    std::uint32_t width_, height_;
    std::uint32_t colour_ = 0;
    std::uint8_t index_;
    unsigned full_index_;
    bool looked_up_ = false;
};

// The rectangle of columns x .. x + width - 1 and rows y .. y + height - 1, clipped. A width or
// height of 0 or less, or a rectangle wholly outside, draws nothing and checks nothing.
void fill_rect(Frame& frame, const PiImage& image, int x, int y, int width, int height, unsigned index);

// One BFNT cel with its top-left corner at (x, y).
// Scale 1: the cel's own pixels; with `flash` every non-zero pixel is drawn as index 15 (the hit
// flash of enemies and bosses).
// Any other scale (the renderer passes 2): every pixel as a 2x2 block at (x + 2c, y + 2r), each of
// the four pixels clipped on its own; `flash` likewise draws index 15.
void put_sprite(Frame& frame, const PiImage& image, const sprite::Sheet& sheet, unsigned cel, int x, int y, bool flash,
                unsigned scale);

// The set bits of mask image `image` of a layout-2 sheet in one palette index.
void put_monochrome(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y,
                    unsigned index);

// An alpha/colour image (layout 1): pixels whose alpha bit is set get index p1 + 2 p2 + 4 p3 + 8 p4
// of colour planes 1..4; the others leave the frame untouched.
void put_combined(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y);

// An opaque colour image (layout 0): every pixel drawn, index p0 + 2 p1 + 4 p2 + 8 p3 of planes
// 0..3, index 0 like any other.
void put_opaque(Frame& frame, const PiImage& image, const CdgSheet& sheet, unsigned image_number, int x, int y);

// --- Writer shapes handed to the boss rasters. Frame and image must outlive the callback. ---
// Each writes through put_indexed_pixel, so a value of 16 or more inside the frame fails with
// "palette index outside image" and anything outside the frame is skipped.

using PixelWriter = std::function<void(int x, int y, std::uint8_t value)>;

// The plain writer: the pixel at (x, y).
PixelWriter plain_writer(Frame& frame, const PiImage& image);

// The plain writer as a value called inline by templated rasters (wave::raster_with): the frame is
// checked and its 16 colours taken on construction; each call then does what put_indexed_pixel
// does. The frame must outlive it and keep its size and colours.
class PlainPixelWriter {
public:
    PlainPixelWriter(Frame& frame, const PiImage& image);
    void operator()(int x, int y, std::uint8_t value) const {
        if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width_ || static_cast<std::uint32_t>(y) >= height_)
            return;
        require_view(value < 16, "palette index outside image");
        const std::size_t at = std::size_t{static_cast<std::uint32_t>(y)} * width_ + static_cast<std::uint32_t>(x);
        pixels_[at] = colors_[value];
        if (indices_ != nullptr) indices_[at] = value;
    }

private:
    std::uint32_t* pixels_;
    std::uint8_t* indices_;
    std::uint32_t width_, height_;
    std::array<std::uint32_t, 16> colors_;
};

// The anchored writer: (dx, dy) relative to (X + 24, Y + 8), where (X, Y) is `position` (subpixels)
// divided by 16 rounding toward minus infinity.
sprite::TinyPixel anchored_writer(Frame& frame, const PiImage& image, motion::Point position);

// The wrapped writer of rasters that draw in emulated VRAM rows: VRAM row y goes to display row
// (y + 400 - scroll_row) rem 400, the remainder keeping the dividend's sign, so that a negative sum
// gives a negative row, which is skipped.
PixelWriter wrapped_writer(Frame& frame, const PiImage& image, std::uint32_t scroll_row);

// The 5x7 bitmap of a capital letter as seven rows from the top; bit 4 (0x10) is the leftmost
// column, bit 0 the rightmost. Only A B C D E F H I L M N O P R S T U Y have a shape; any other
// character (lower case, digits, punctuation, space) gives seven zero rows. Scaling is the caller's.
std::array<std::uint8_t, 7> glyph(char letter);

}  // namespace vesk::portable
