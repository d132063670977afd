/*
 * Locates a nearest-neighbour scaled copy of a frame inside a screen rectangle, then checks a
 * later shot of that place for a dimmed frame under an overlay. find_picture takes the lit bounds
 * of the frame and of the searched area. It lets candidates propose a few sizes and origins per
 * axis from the ratio of those bounds, and tests every row and column pair with shows. It keeps
 * the pair whose pixels most often equal the source pixel under their centre or their corner.
 * dimmed_fault reuses Axis to map each screen pixel back to the overlay's pixels and to class its
 * row as dimmed, covered or border.
 */
#include "support/screen_picture.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::test {

namespace {

// One axis of a picture drawn at `size` pixels from `source` pixels: for each screen pixel the
// source pixels it overlaps (low..high; low is the one under its left edge) and the one under
// its centre.
struct Axis {
    std::uint32_t origin = 0;
    std::uint32_t size = 0;
    std::vector<std::uint32_t> low, high, centre;

    Axis(std::uint32_t origin_, std::uint32_t size_, std::uint32_t source) : origin(origin_), size(size_) {
        // 64-bit arithmetic keeps i * source from overflowing. For a source of 640 drawn at 960,
        // screen pixel 1 spans source 0.67..1.33, giving low 0, high 1 and centre 1.
        for (std::uint64_t i = 0; i < size; ++i) {
            low.push_back(static_cast<std::uint32_t>(i * source / size));
            high.push_back(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(((i + 1) * source + size - 1) / size - 1, source - 1)));
            centre.push_back(static_cast<std::uint32_t>((2 * i + 1) * source / (2 * std::uint64_t{size})));
        }
    }
};

// The places and sizes one axis may have: the lit span [shown_first, shown_last] of the screen
// shows the frame's lit span [first, last] of `source` pixels, and nothing outside the picture
// is lit; the picture lies within [limit_low, limit_high).
std::vector<Axis> candidates(std::uint32_t shown_first, std::uint32_t shown_last, std::uint32_t first,
                             std::uint32_t last, std::uint32_t source, std::uint32_t limit_low,
                             std::uint32_t limit_high) {
    std::vector<Axis> out;
    // The size is estimated from the ratio of lit spans: 11 lit frame pixels shown as 33 screen
    // pixels of a 640-pixel frame give 1920, so sizes 1918..1923 are tried.
    const double estimate = double(shown_last - shown_first + 1) * source / double(last - first + 1);
    const auto from = static_cast<std::int64_t>(estimate) - 2;
    for (std::int64_t size = std::max<std::int64_t>(from, 1); size <= from + 5; ++size) {
        // The first screen pixel that shows source pixel `first`.
        const std::int64_t lead = (std::int64_t{first} * size + source - 1) / source;
        // Origins within one of shown_first - lead allow for the scaler's rounding at the lit
        // edge. A candidate is dropped if it reaches past the limits or does not hold the whole
        // lit span, since nothing outside the picture may be lit.
        for (std::int64_t origin = shown_first - lead - 1; origin <= shown_first - lead + 1; ++origin) {
            if (origin < limit_low || origin + size > limit_high) continue;
            if (shown_first < origin || shown_last >= origin + size) continue;
            out.emplace_back(static_cast<std::uint32_t>(origin), static_cast<std::uint32_t>(size), source);
        }
    }
    return out;
}

// Whether the picture at (columns, rows) shows the frame; `exact` is the larger of the counts of
// screen pixels that are the source pixel under their centre and under their top left corner:
// the true place and size of either kind of scaler's picture scores highest.
bool shows(const Image& screen, const Image& frame, const Axis& columns, const Axis& rows, std::uint64_t& exact) {
    // A pixel that matches neither its centre nor its corner source pixel is still accepted if it
    // equals any source pixel it overlaps; a single pixel that matches none rejects the whole
    // placement.
    std::uint64_t centres = 0, corners = 0;
    for (std::uint32_t y = 0; y < rows.size; ++y) {
        for (std::uint32_t x = 0; x < columns.size; ++x) {
            const std::uint32_t shown = screen.at(columns.origin + x, rows.origin + y);
            const bool centre = shown == frame.at(columns.centre[x], rows.centre[y]);
            const bool corner = shown == frame.at(columns.low[x], rows.low[y]);
            centres += centre, corners += corner;
            if (centre || corner) continue;
            bool near = false;
            for (std::uint32_t fy = rows.low[y]; fy <= rows.high[y] && !near; ++fy) {
                for (std::uint32_t fx = columns.low[x]; fx <= columns.high[x] && !near; ++fx) {
                    near = shown == frame.at(fx, fy);
                }
            }
            if (!near) return false;
        }
    }
    // exact is written only on success, so a rejected placement leaves the caller's value
    // untouched.
    exact = std::max(centres, corners);
    return true;
}

struct Span {
    // The span starts inverted, so empty() holds until a lit pixel is seen.
    std::uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    bool empty() const { return x0 > x1; }
};

// The bounds of the pixels that are not black in the rectangle.
Span lit(const Image& image, const Rect& r) {
    Span s;
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        for (std::uint32_t x = r.x; x < r.x + r.width; ++x) {
            // Only exactly 0 counts as black; any nonzero colour, however dark, counts as lit.
            if (image.at(x, y) == 0) continue;
            s.x0 = std::min(s.x0, x), s.x1 = std::max(s.x1, x), s.y0 = std::min(s.y0, y), s.y1 = std::max(s.y1, y);
        }
    }
    return s;
}

std::string text(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

std::string hex_colour(std::uint32_t colour) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "0x";
    // Six hex digits cover 24 bits, and higher bits are not shown: 0x1FF8000 prints as 0xFF8000.
    for (int shift = 20; shift >= 0; shift -= 4) out += digits[(colour >> shift) & 0xF];
    return out;
}

void require_inside(const Image& screen, const Rect& r) {
    // The sums are widened to 64 bits so that an x near UINT32_MAX cannot wrap past the size
    // check.
    if (r.width == 0 || r.height == 0 || std::uint64_t{r.x} + r.width > screen.width ||
        std::uint64_t{r.y} + r.height > screen.height) {
        throw std::invalid_argument("the rectangle " + text(r) + " is not inside the " + std::to_string(screen.width) +
                                    "x" + std::to_string(screen.height) + " screen shot");
    }
}

}  // namespace

PictureSearch find_picture(const Image& screen, const Image& frame, const Rect& within) {
    require_inside(screen, within);
    // The lit bounds of the frame and of the searched area are the two spans that candidates
    // scales between.
    const Span source = lit(frame, {0, 0, frame.width, frame.height});
    if (source.empty()) throw std::invalid_argument("the frame is all black");
    const Span shown = lit(screen, within);
    if (shown.empty()) return {std::nullopt, "nothing but black in " + text(within)};
    const std::vector<Axis> columns =
        candidates(shown.x0, shown.x1, source.x0, source.x1, frame.width, within.x, within.x + within.width);
    const std::vector<Axis> rows =
        candidates(shown.y0, shown.y1, source.y0, source.y1, frame.height, within.y, within.y + within.height);
    const Axis* best_columns = nullptr;
    const Axis* best_rows = nullptr;
    // Only a strictly greater score replaces the best, so a tie keeps the first placement found,
    // with rows in the outer loop and columns in the inner loop.
    std::uint64_t best = 0;
    for (const Axis& r : rows) {
        for (const Axis& c : columns) {
            std::uint64_t exact = 0;
            if (shows(screen, frame, c, r, exact) && (best_columns == nullptr || exact > best)) {
                best_columns = &c, best_rows = &r, best = exact;
            }
        }
    }
    if (best_columns == nullptr) {
        return {std::nullopt, "the frame is not drawn in " + text(within) + " (lit from " + std::to_string(shown.x0) +
                                  "," + std::to_string(shown.y0) + " to " + std::to_string(shown.x1) + "," +
                                  std::to_string(shown.y1) + ")"};
    }
    // The reason is left empty when a picture is found.
    return {Rect{best_columns->origin, best_rows->origin, best_columns->size, best_rows->size}, ""};
}

std::string dimmed_fault(const Image& screen, const Rect& picture, const Image& over, std::uint32_t over_top,
                         std::uint32_t over_bottom) {
    require_inside(screen, picture);
    // over_top < over_bottom also keeps over_bottom - 1 below from wrapping.
    if (over_top >= over_bottom || over_bottom > over.height) {
        throw std::invalid_argument("the rows " + std::to_string(over_top) + ".." + std::to_string(over_bottom) +
                                    " are not inside the " + std::to_string(over.height) + " rows of the overlay");
    }
    const Axis columns(picture.x, picture.width, over.width);
    const Axis rows(picture.y, picture.height, over.height);
    bool lit_below = false;
    for (std::uint32_t y = 0; y < rows.size; ++y) {
        // A row is dimmed when every source row it overlaps lies outside the overlay rows, and
        // covered when every one lies inside; a row overlapping both is a border row, where either
        // result is accepted.
        const bool dimmed = rows.high[y] < over_top || rows.low[y] >= over_bottom;
        const bool covered = rows.low[y] >= over_top && rows.high[y] < over_bottom;
        for (std::uint32_t x = 0; x < columns.size; ++x) {
            const std::uint32_t sx = columns.origin + x, sy = rows.origin + y;
            const std::uint32_t shown = screen.at(sx, sy);
            // Dim means no channel has its top bit set, so every channel is at most 0x7F.
            const bool dim = (shown & 0x808080) == 0;
            bool drawn = false;
            // Only the overlapped source rows that lie inside the overlay are searched; on a
            // dimmed row first exceeds last, so drawn stays false.
            const std::uint32_t first = std::max(rows.low[y], over_top);
            const std::uint32_t last = std::min(rows.high[y], over_bottom - 1);
            for (std::uint32_t fy = first; fy <= last && !drawn; ++fy) {
                for (std::uint32_t fx = columns.low[x]; fx <= columns.high[x] && !drawn; ++fx) {
                    drawn = shown == over.at(fx, fy);
                }
            }
            const auto at = [&] {
                return std::to_string(sx) + "," + std::to_string(sy) + " (" + hex_colour(shown) + ")";
            };
            if (dimmed && !dim) return "brighter than half at " + at();
            if (covered && !drawn) return "not the overlay at " + at();
            if (!dimmed && !covered && !dim && !drawn) return "neither dimmed nor the overlay at " + at();
            // At least one dimmed pixel must be nonzero, so an all-black area outside the overlay
            // does not pass as a dimmed frame.
            lit_below = lit_below || (dimmed && shown != 0);
        }
    }
    if (!lit_below) return "nothing but black outside the overlay in " + text(picture);
    return "";
}

}  // namespace vesk::test
