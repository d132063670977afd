#pragma once
// What the Music Room keeps between visits: the piece playing, the falling polygons and the text
// effect, until OP starts afresh. The front end owns it; `State{}` is the state of a fresh OP
// (all zero but `page` 1 and `effect` 2). A Music Room scene sets `page`, `comment_shown` and
// `cursor` (to `selected`) again at every entry.

#include <array>
#include <cstdint>

namespace vesk::portable::op_music {

// One background polygon. Polygon i (0..15) has i / 4 + 3 corners and a radius of
// ((i mod 4) + 4) * 16 pixels.
struct Polygon {
    std::int16_t x = 0;      // centre, pixels
    std::int16_t y = 0;      // centre, 1/16 pixel
    std::int16_t dx = 0;     // pixels per frame
    std::int16_t dy = 0;     // 1/16 pixel per frame, always positive
    std::uint8_t angle = 0;  // 256 steps per turn
    std::int8_t spin = 0;    // angle change per frame

    friend bool operator==(const Polygon&, const Polygon&) = default;
};

inline constexpr std::size_t polygon_count = 16;
inline constexpr std::size_t comment_lines = 20;
inline constexpr std::size_t comment_line_bytes = 40;
inline constexpr std::size_t comment_bytes = comment_lines * comment_line_bytes;  // one block of "_MUSIC.TXT"

struct State {
    std::array<Polygon, polygon_count> polygons{};
    bool initialized = false;                                // the polygons have been placed
    std::uint8_t selected = 0;                               // the piece playing, 0..21
    std::uint8_t cursor = 0;                                 // the highlighted row, 0..23, never 22
    std::uint8_t page = 1;                                   // the page being drawn; the other one is shown
    bool comment_shown = false;                              // a comment page is on screen
    std::array<std::uint8_t, comment_bytes> comment_text{};  // 20 lines of 40 bytes
    std::int32_t effect = 2;                                 // the text effect of every text event, 0..7

    friend bool operator==(const State&, const State&) = default;
};

}  // namespace vesk::portable::op_music
