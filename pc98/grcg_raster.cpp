#include "pc98/grcg_raster.hpp"

#include <utility>

namespace vesk::portable::grcg {

namespace {

using motion::wrap;

}  // namespace

void circlefill(motion::Point centre, std::uint16_t radius, const std::function<void(const Request&)>& sink) {
    if (!sink) throw std::bad_function_call();
    const int cx = centre.x;
    const int cy = centre.y;
    if (radius == 0) {
        sink(Request{point_request, centre.x, centre.x, centre.y});
        return;
    }
    auto line = [&](int from, int to, int row) {
        sink(Request{line_request, wrap(from), wrap(to), wrap(row)});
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
        e = wrap(e - (2 * i + 1));
        if (e < 0) {
            line(cx - i, cx + i, cy - f);
            line(cx - i, cx + i, cy + f);
            --f;
            e = wrap(e + 2 * f);
        }
        ++i;
        if (f < i) break;
    }
}

std::optional<Request> stage_hline(std::int16_t x0, std::int16_t x1, std::int16_t y) {
    if (static_cast<std::uint16_t>(y - playfield_top) > playfield_bottom - playfield_top) return std::nullopt;
    std::int16_t a = wrap(x0 - playfield_left);
    std::int16_t b = wrap(x1 - playfield_left);
    if (a < 0 && b < 0) return std::nullopt;
    if (a < 0 || a <= b) std::swap(a, b);
    const std::int16_t left = b > 0 ? b : std::int16_t{0};
    const std::int16_t right = a < 383 ? a : std::int16_t{383};
    if (wrap(right - left) < 0) return std::nullopt;
    return Request{line_request, wrap(left + playfield_left), wrap(right + playfield_left), y};
}

bool stage_pset(motion::Point point) {
    return static_cast<std::uint16_t>(point.x - playfield_left) <= playfield_right - playfield_left &&
           static_cast<std::uint16_t>(point.y - playfield_top) <= playfield_bottom - playfield_top;
}

}  // namespace vesk::portable::grcg
