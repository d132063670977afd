#pragma once
// Filled shapes as the graphic charger paints them: a filled circle broken into
// horizontal runs, and the clipping of runs and points to the playfield.
//
// The walk and the clipping are inline templates so that a renderer filling thousands of
// runs a frame (the thick lasers' discs) pays no call per run; `circlefill` is the same
// walk behind a callback.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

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

// 16-bit two's complement wrap, as motion::wrap, inline for the per-run paths.
constexpr std::int16_t wrap_run(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

// The requests of circlefill, handed to any callable taking a const Request&.
template <typename Sink>
void circle_runs(motion::Point centre, std::uint16_t radius, Sink&& sink) {
    const int cx = centre.x;
    const int cy = centre.y;
    if (radius == 0) {
        sink(Request{point_request, centre.x, centre.x, centre.y});
        return;
    }
    const auto line = [&](int from, int to, int row) {
        sink(Request{line_request, wrap_run(from), wrap_run(to), wrap_run(row)});
    };
    // Midpoint walk: i steps along one axis while f, the run's half-width, shrinks.
    std::int16_t e = static_cast<std::int16_t>(radius);
    // i only grows and f never exceeds the radius, so the walk ends within
    // 65,536 steps whatever the radius.
    int i = 0;
    int f = radius;
    for (;;) {
        line(cx - f, cx + f, cy - i);
        line(cx - f, cx + f, cy + i);
        e = wrap_run(e - (2 * i + 1));
        if (e < 0) {
            line(cx - i, cx + i, cy - f);
            line(cx - i, cx + i, cy + f);
            --f;
            e = wrap_run(e + 2 * f);
        }
        ++i;
        if (f < i) break;
    }
}

// Sends the runs of a filled circle about centre (whole screen pixels) to the
// sink; radius 0 sends one point. Rows may be sent more than once. An empty sink
// throws std::bad_function_call.
void circlefill(motion::Point centre, std::uint16_t radius, const std::function<void(const Request&)>& sink);

// The run x0..x1 (either order) on row y clipped to the playfield, or nothing.
inline std::optional<Request> stage_hline(std::int16_t x0, std::int16_t x1, std::int16_t y) {
    if (static_cast<std::uint16_t>(y - playfield_top) > playfield_bottom - playfield_top) return std::nullopt;
    std::int16_t a = wrap_run(x0 - playfield_left);
    std::int16_t b = wrap_run(x1 - playfield_left);
    if (a < 0 && b < 0) return std::nullopt;
    if (a < 0 || a <= b) std::swap(a, b);
    const std::int16_t left = b > 0 ? b : std::int16_t{0};
    const std::int16_t right = a < 383 ? a : std::int16_t{383};
    if (wrap_run(right - left) < 0) return std::nullopt;
    return Request{line_request, wrap_run(left + playfield_left), wrap_run(right + playfield_left), y};
}

// Whether a point lies on the playfield.
inline bool stage_pset(motion::Point point) {
    return static_cast<std::uint16_t>(point.x - playfield_left) <= playfield_right - playfield_left &&
           static_cast<std::uint16_t>(point.y - playfield_top) <= playfield_bottom - playfield_top;
}

}  // namespace vesk::portable::grcg
