#pragma once
// Filled shapes as the graphic charger paints them: a filled circle broken into
// horizontal runs, and the clipping of runs and points to the playfield.

#include <cstdint>
#include <functional>
#include <optional>

#include "pc98/motion.hpp"

namespace vesk::portable::grcg {

// One fill request in screen pixels of the 640x400 frame.
struct Request {
    std::uint8_t kind = 0;   // 0 one point, 1 one horizontal run
    std::int16_t x = 0;      // left end (a point's x)
    std::int16_t x_end = 0;  // right end, inclusive (a point's x again)
    std::int16_t y = 0;

    friend bool operator==(const Request&, const Request&) = default;
};

inline constexpr std::uint8_t point_request = 0;
inline constexpr std::uint8_t line_request = 1;

// The playfield in screen pixels.
inline constexpr std::int16_t playfield_left = 32;
inline constexpr std::int16_t playfield_right = 415;
inline constexpr std::int16_t playfield_top = 16;
inline constexpr std::int16_t playfield_bottom = 383;

// Sends the runs of a filled circle about centre (whole screen pixels) to the
// sink; radius 0 sends one point. Rows may be sent more than once. An empty sink
// throws std::bad_function_call.
void circlefill(motion::Point centre, std::uint16_t radius, const std::function<void(const Request&)>& sink);

// The run x0..x1 (either order) on row y clipped to the playfield, or nothing.
std::optional<Request> stage_hline(std::int16_t x0, std::int16_t x1, std::int16_t y);

// Whether a point lies on the playfield.
bool stage_pset(motion::Point point);

}  // namespace vesk::portable::grcg
