#pragma once
// Finds a frame in a screen shot at whatever size a nearest-neighbour scaler drew it, for the
// window scripts (vesk-xwd find --in): the window's client area is searched, the frame may be
// scaled on each axis on its own (a stretched picture is found with its true size), and the
// rest of the area must be black.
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

}  // namespace vesk::test
