#pragma once
// What the window shows while a game waits for the player (the frozen state of view_window.hpp):
// the game's picture dimmed to half brightness, one centred line on a black band across it, and
// the window title with the same words. The window draws it at present time into a picture of
// its own; the game's frame is only read, so the frame, the traces and the check pictures are
// the same whether a game waits or not.
//
// The line is drawn with the half-width (8x16) glyphs of the PC-98 font that the text plane uses,
// white on the band, at the picture's own scale: at 640x400 it is 248x16 pixels, centred. An
// empty font (a run without one) leaves the band without text; the title still says it.

#include "frontend/view_frame.hpp"
#include "main/dialog.hpp"

#include <cstdint>
#include <vector>

namespace vesk::portable::window_wait {

// The window's title, and the title while a game waits.
inline constexpr const wchar_t* title = L"VESK Rodu 64";
inline constexpr const wchar_t* waiting_title = L"VESK Rodu 64 - Paused - press a key to play on";
// The line over the picture, in single-byte codes of the font.
inline constexpr const char* line = "Paused - press a key to play on";

inline constexpr std::uint32_t glyph_width = 8;
inline constexpr std::uint32_t glyph_height = 16;
// Rows of band above and below the line.
inline constexpr std::uint32_t band_margin = 8;
inline constexpr std::uint32_t band_color = 0xFF000000;
inline constexpr std::uint32_t ink_color = 0xFFFFFFFF;

// Where the band and the line lie in a picture of width x height pixels: the band spans the whole
// width, centred vertically (rows [band_top, band_bottom), clipped to the picture); the line is
// centred in it, starting at column line_left (negative when the picture is narrower than the
// line, whose columns outside the picture are then not drawn).
struct Layout {
    std::uint32_t band_top = 0;
    std::uint32_t band_bottom = 0;
    std::int64_t line_left = 0;
    std::int64_t line_top = 0;
};
Layout layout(std::uint32_t width, std::uint32_t height);

// `picture` becomes the frame's pixels with each of red, green and blue halved (rounded down,
// opaque), the band black and the line's ink white. An empty frame gives an empty picture.
void draw(const Frame& frame, const dialog::Font& font, std::vector<std::uint32_t>& picture);

}  // namespace vesk::portable::window_wait
