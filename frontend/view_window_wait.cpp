/*
 * Builds the picture shown while a game waits. `layout` places the black band and the text line
 * for a given size, and `draw` dims a copy of the frame, fills the band and stamps the line's
 * glyphs, clipping every row and column to the picture.
 */
#include "frontend/view_window_wait.hpp"

#include <algorithm>
#include <cstring>

namespace vesk::portable::window_wait {

Layout layout(std::uint32_t width, std::uint32_t height) {
    const std::int64_t band_height = glyph_height + 2 * band_margin;
    // At a height of 400 the band is 32 rows high, with top 184, so it covers rows 184-216 and the
    // line starts at row 192. Below 32 rows top goes negative: the band is clamped to 0, while
    // line_top keeps the negative value.
    const std::int64_t top = (std::int64_t{height} - band_height) / 2;
    Layout out;
    out.band_top = static_cast<std::uint32_t>(std::max<std::int64_t>(top, 0));
    out.band_bottom = static_cast<std::uint32_t>(std::min<std::int64_t>(top + band_height, height));
    out.line_top = top + band_margin;
    const auto line_width = static_cast<std::int64_t>(std::strlen(line) * glyph_width);
    // The 31-character line is 248 pixels wide, so at 640 wide it starts at (640-248)/2 = 196.
    out.line_left = (std::int64_t{width} - line_width) / 2;
    return out;
}

void draw(const Frame& frame, const dialog::Font& font, std::vector<std::uint32_t>& picture) {
    picture.resize(frame.pixels.size());
    if (frame.pixels.empty()) return;
    // The resize comes first, so an empty frame still leaves an empty picture. The size check
    // guarantees that every row-by-width index below stays in range.
    require_view(frame.pixels.size() == std::size_t{frame.width} * frame.height, "invalid frame");
    // The mask drops the bit that each channel's shift moves into its lower neighbour, so each
    // channel is halved on its own. For example, 0xFFFFFFFF becomes 0xFF7F7F7F, with alpha forced
    // to opaque.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000 | ((frame.pixels[i] >> 1) & 0x7F7F7F);
    const Layout at = layout(frame.width, frame.height);
    std::fill(picture.begin() + std::ptrdiff_t{at.band_top} * frame.width,
              picture.begin() + std::ptrdiff_t{at.band_bottom} * frame.width, band_color);
    const std::size_t count = std::strlen(line);
    for (std::uint32_t r = 0; r < glyph_height; ++r) {
        const std::int64_t y = at.line_top + r;
        if (y < 0 || y >= frame.height) continue;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t bits = font.ank_row(static_cast<std::uint8_t>(line[i]), r);
            for (std::uint32_t k = 0; k < glyph_width; ++k) {
                const std::int64_t x = at.line_left + static_cast<std::int64_t>(i * glyph_width + k);
                // Bit 7 of a glyph row is its leftmost column. Unset bits and columns outside the
                // picture are skipped.
                if ((bits >> (7 - k) & 1u) == 0 || x < 0 || x >= frame.width) continue;
                picture[static_cast<std::size_t>(y) * frame.width + static_cast<std::size_t>(x)] = ink_color;
            }
        }
    }
}

}  // namespace vesk::portable::window_wait
