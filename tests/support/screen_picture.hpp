#pragma once
// Finds a frame in a screen shot at whatever size a nearest-neighbour scaler drew it, for the
// window scripts (vesk-xwd find --in): the window's client area is searched, the frame may be
// scaled on each axis on its own (a stretched picture is found with its true size), and the
// rest of the area must be black. Once found, the picture's place also tells whether a later
// shot shows a dimmed frame under an overlay there (vesk-xwd waiting).
//
// Scalers differ in which of two source pixels a screen pixel on their border takes (the one
// under its left edge, under its centre, or a fixed-point step off either), so any source pixel
// that overlaps the screen pixel is accepted; of the places and sizes that pass, the one whose
// pixels most often are the source pixel under their centre, or under their corner, is reported. A blend of two source pixels (a smoothing scaler) or another picture is no
// match.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::test {

// Pixels as 0xRRGGBB, rows top-down.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

struct Rect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct PictureSearch {
    std::optional<Rect> picture;  // where the frame is drawn, in screen coordinates
    std::string reason;           // why there is none
};

// The frame inside `within` of the screen. Throws std::invalid_argument when `within` is empty or
// not inside the screen, or the frame is all black (nothing to find it by).
PictureSearch find_picture(const Image& screen, const Image& frame, const Rect& within);

// Whether the picture at `picture` of the screen (a frame drawn there nearest neighbour, where
// find_picture found it) shows a frame dimmed to half brightness with rows [over_top, over_bottom)
// of `over` drawn across it: the screen pixels of those rows are `over`'s pixels (any source pixel
// a screen pixel overlaps, as find_picture accepts them), the others have no channel above 0x7F
// and not all of them are black. A screen pixel on the border of the two parts may be either.
// Empty when it does, else why not. Throws std::invalid_argument when `picture` is empty or not
// inside the screen, or the rows are not inside `over`.
std::string dimmed_fault(const Image& screen, const Rect& picture, const Image& over, std::uint32_t over_top,
                         std::uint32_t over_bottom);

}  // namespace vesk::test
