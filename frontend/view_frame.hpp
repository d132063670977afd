#pragma once
// The picture every screen is composed into, and the colour rules all drawing shares.
//
// A `Frame` holds 32-bit colours (0xFF000000 + R << 16 + G << 8 + B, top byte always 0xFF) row by
// row from the top-left, the page of 4-bit palette indices (0..15) the picture was drawn from, and,
// for MAIN pictures, the 48-byte palette and the 16 colours it was drawn with. The window paints
// `pixels`, `write_bmp` stores them, the pause and fade code keep whole frames as values, and the
// boss renderers read back the index page through the readers below. Pictures the window shows are
// 640 x 400; the drawing functions (view_draw.hpp) take any size and clip every pixel to it.
//
// Colour of palette index i for a picture: entry i of `colors` when the frame has them (the MAIN
// picture widens its palette once per frame into them), else `palette_color` of the `PiImage` the
// drawing call is handed, which serves only as that palette source.
//
// Everything here runs on the window thread or on a check's single thread. Front-end preconditions
// fail through `require_view`: std::runtime_error with the message, which ends the refresh.

#include "app/main.hpp"
#include "data/pi_image.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vesk::portable {

struct Frame {
    std::uint32_t width = 0;    // pixels; 640 for every picture the window shows
    std::uint32_t height = 0;   // pixels; 400 for every picture the window shows
    // width x height colours, row-major from the top-left.
    std::vector<std::uint32_t> pixels;
    // Empty (the picture has no index page) or width x height palette indices in the order of
    // `pixels`. Drawing keeps an empty page empty.
    Bytes indices;
    // Palette entries 0..15, three bytes R, G, B each, the 4-bit level in the high nibble.
    std::optional<std::array<std::uint8_t, 48>> palette;
    // The colour of each palette index for this picture; when present every primitive takes its
    // colours from here instead of from the PiImage it is handed.
    std::optional<std::array<std::uint32_t, 16>> colors;

    friend bool operator==(const Frame&, const Frame&) = default;
};

// A width x height frame of opaque black (0xFF000000) with an index page of zeros (or none), both
// optional blocks absent.
Frame blank_frame(std::uint32_t width, std::uint32_t height, bool with_indices = true);

// Throws std::runtime_error with the message.
[[noreturn]] void fail_view(const char* message);

// The assertion of all front-end and check code: throws std::runtime_error with the message when
// the condition is false. Inline: the per-pixel writers call it.
inline void require_view(bool condition, const char* message) {
    if (!condition) [[unlikely]]
        fail_view(message);
}

// The Frame invariant, checked once by every drawing call before it touches the buffers: `pixels`
// holds width x height entries ("frame pixels do not match its size") and `indices` is empty or
// the same size ("frame index page does not match its size"). A broken frame would otherwise be
// written out of bounds.
inline void require_frame(const Frame& frame) {
    const std::uint64_t size = std::uint64_t{frame.width} * frame.height;
    require_view(frame.pixels.size() == size, "frame pixels do not match its size");
    require_view(frame.indices.empty() || frame.indices.size() == size, "frame index page does not match its size");
}

// A 4-bit palette level v (the high nibble of a palette byte) widened to 8 bits: 16v + 5(v >> 2),
// giving 0, 16, 32, 48, 69, 85, 101, 117, 138, 154, 170, 186, 207, 223, 239, 255.
constexpr std::uint8_t widen_level(std::uint8_t byte) {
    const unsigned v = byte >> 4;
    return static_cast<std::uint8_t>(16 * v + 5 * (v >> 2));
}

// Palette entry `index` of the picture as a colour. Index 16 or more: "palette index outside image".
inline std::uint32_t palette_color(const PiImage& image, unsigned index) {
    require_view(index < 16, "palette index outside image");
    const std::uint8_t* entry = image.palette.data() + 3 * index;
    return 0xFF000000u | std::uint32_t{widen_level(entry[0])} << 16 | std::uint32_t{widen_level(entry[1])} << 8 |
           widen_level(entry[2]);
}

// The 16 colours drawing uses on this frame: the frame's `colors` when present, else palette_color
// of every entry of `image`.
std::array<std::uint32_t, 16> frame_colors(const Frame& frame, const PiImage& image);

// --- Index-page readers handed to the boss rasters (they read what was drawn so far) ---

// The plain reader: index y x width + x of the page; 0 outside the frame or on an empty page.
std::uint8_t read_index(const Frame& frame, int x, int y);
// The fixed-stride reader of the rasters that assume a 640-wide page: index y x 640 + x; 0 for
// x >= 640, beyond the page or on an empty page.
std::uint8_t read_index_fixed(const Frame& frame, unsigned x, unsigned y);

using IndexReader = std::function<std::uint8_t(int x, int y)>;
using FixedIndexReader = std::function<std::uint8_t(unsigned x, unsigned y)>;

// The readers as callbacks on a frame that must outlive them.
IndexReader plain_reader(const Frame& frame);
FixedIndexReader fixed_reader(const Frame& frame);

}  // namespace vesk::portable
