// The stage-5 boss's draw list and backdrop, and the shape and sprite rasters of the Ilvane-style
// draw lists.

#include "bosses/ilvane5_render.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "bosses/caddel.hpp"
#include "bosses/ilvane5.hpp"
#include "pc98/grcg_raster.hpp"

namespace vesk::portable::ilvane5 {

namespace {

constexpr int kFieldLeft = grcg::playfield_left;
constexpr int kFieldTop = grcg::playfield_top;
constexpr int kFieldWidth = grcg::playfield_right - grcg::playfield_left;   // 383: the last column
constexpr int kFieldHeight = grcg::playfield_bottom - grcg::playfield_top;  // 367: the last row

// Shape coordinates are stored in 16-bit fields, so each sum passes through this first.
std::int16_t wrap_px(int value) { return motion::wrap(value); }

// One axis of a clipped shape: the two ends sorted, the playfield origin subtracted in 16 bits,
// the smaller end raised to 0 and the larger lowered to `last`. False when nothing is left.
bool clip_axis(std::int16_t a, std::int16_t b, int origin, int last, int& lo, int& hi) {
    // Example: ends 400 and 10 with origin 0 and last 383 swap to 10 and 400 and clip to lo 10, hi
    // 383; an end below the origin gives a negative and is raised to 0.
    if (b < a) std::swap(a, b);
    lo = std::max(0, static_cast<int>(wrap_px(a - origin)));
    hi = std::min(last, static_cast<int>(wrap_px(b - origin)));
    return lo <= hi;
}

// Fills kind, position, sprite and colour; x1, y1 and mode stay 0.
Draw shape(DrawKind kind, int x, int y, int sprite, std::uint16_t colour) {
    return Draw{kind, wrap_px(x), wrap_px(y), static_cast<std::uint16_t>(sprite), colour, 0, 0, 0};
}

}  // namespace

// --- Backdrop ---

Backdrop backdrop(std::uint8_t phase, std::int16_t phase_frame) {
    // Phase 1: step counts 4-frame blocks; frames 0 to 31 give mode 3 with steps 0 to 7, frame 32
    // on gives mode 4 with steps from 8.
    if (phase == 1) {
        const auto step = static_cast<std::uint8_t>(phase_frame / 4);
        return Backdrop{static_cast<std::uint8_t>(step <= 7 ? 3 : 4), step};
    }
    // Entrance and departure: mode 0 for the first three frames, then mode 1.
    if (phase == 0 || phase == 255) return Backdrop{static_cast<std::uint8_t>(phase_frame <= 2 ? 0 : 1), 0};
    if (phase == 254) return Backdrop{0, 0};
    return Backdrop{2, 0};
}

std::vector<BackgroundDraw> backdrop_requests(std::uint8_t phase, std::int16_t phase_frame) {
    const Backdrop b = backdrop(phase, phase_frame);
    // The lists are in drawing order; mode 2 puts the picture before the filler, mode 4 the filler
    // first and the wipe last.
    const BackgroundDraw picture{2, kBackdropLeft, kBackdropTop, 16};
    const BackgroundDraw filler{4, 0, 0, 0};
    const BackgroundDraw wipe{3, static_cast<std::int16_t>(b.step), 0, 0};
    switch (b.mode) {
    case 0:
        return {BackgroundDraw{0, 0, 0, 0}};
    case 1:
        return {BackgroundDraw{1, 0, 0, 0}};
    case 2:
        return {picture, filler};
    case 3:
        return {BackgroundDraw{0, 0, 0, 0}, wipe};
    default:
        return {filler, picture, wipe};
    }
}

// --- Shape generators ---

void disc_spans(motion::Point centre, std::uint16_t radius, Spans& out) {
    // A single point is kept only when stage_pset accepts it and a run only when stage_hline
    // returns one, each stored as a span of its row.
    grcg::circle_runs(centre, radius, [&out](const grcg::Request& request) {
        if (request.kind == grcg::point_request) {
            if (grcg::stage_pset({request.x, request.y})) out.push_back(Span{request.y, request.x, request.x});
            return;
        }
        if (const auto run = grcg::stage_hline(request.x, request.x_end, request.y))
            out.push_back(Span{run->y, run->x, run->x_end});
    });
}

void rectangle_spans(motion::Point a, motion::Point b, Spans& out) {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    // Clipping works in playfield-relative coordinates; the results are shifted back before the
    // spans are stored, one per row from top to bottom.
    if (!clip_axis(a.x, b.x, kFieldLeft, kFieldWidth, left, right)) return;
    if (!clip_axis(a.y, b.y, kFieldTop, kFieldHeight, top, bottom)) return;
    const auto x0 = static_cast<std::int16_t>(left + kFieldLeft);
    const auto x1 = static_cast<std::int16_t>(right + kFieldLeft);
    for (int y = top; y <= bottom; ++y) out.push_back(Span{static_cast<std::int16_t>(y + kFieldTop), x0, x1});
}

void vertical_line_spans(std::int16_t x, std::int16_t y0, std::int16_t y1, Spans& out) {
    // A column outside the playfield draws nothing, whatever its rows.
    if (x < grcg::playfield_left || x > grcg::playfield_right) return;
    int top = 0;
    int bottom = 0;
    if (!clip_axis(y0, y1, kFieldTop, kFieldHeight, top, bottom)) return;
    for (int y = top; y <= bottom; ++y) out.push_back(Span{static_cast<std::int16_t>(y + kFieldTop), x, x});
}

void filler_spans(Spans& out) {
    // Only what the backdrop leaves uncovered: filling the whole playfield after the backdrop
    // (mode 2 draws the backdrop first) would wipe it.
    rectangle_spans({grcg::playfield_left, kBackdropTop}, {kBackdropLeft - 1, grcg::playfield_bottom}, out);
    // The first strip runs left of the backdrop from its top row to the bottom; this one spans the
    // full width above it, so the two never overlap.
    rectangle_spans({grcg::playfield_left, grcg::playfield_top}, {grcg::playfield_right, kBackdropTop - 1}, out);
}

void draw_spans(const Draw& draw, Spans& out) {
    // Only the three shape kinds yield spans; sprite and laser-control kinds add nothing.
    switch (draw.kind) {
    case DrawKind::disc:
        disc_spans({draw.x, draw.y}, draw.sprite, out);
        break;
    case DrawKind::rectangle:
        rectangle_spans({draw.x, draw.y}, {draw.x1, draw.y1}, out);
        break;
    case DrawKind::vertical_line:
        vertical_line_spans(draw.x, draw.y, draw.y1, out);
        break;
    default:
        break;
    }
}

Points span_points(const Spans& spans) {
    std::size_t count = 0;
    // A first pass counts the pixels so points is allocated once; every span must have x0 <= x1,
    // as the clipped generators here ensure.
    for (const Span& s : spans) count += static_cast<std::size_t>(s.x1 - s.x0 + 1);
    Points points;
    points.reserve(count);
    for (const Span& s : spans)
        for (int x = s.x0; x <= s.x1; ++x) points.push_back({static_cast<std::int16_t>(x), s.y});
    return points;
}

namespace {

template <typename Generate>
Points points_of(Generate&& generate) {
    Spans spans;
    generate(spans);
    return span_points(spans);
}

}  // namespace

Points disc_pixels(motion::Point centre, std::uint16_t radius) {
    return points_of([&](Spans& s) { disc_spans(centre, radius, s); });
}

Points rectangle_pixels(motion::Point a, motion::Point b) {
    return points_of([&](Spans& s) { rectangle_spans(a, b, s); });
}

Points vertical_line_pixels(std::int16_t x, std::int16_t y0, std::int16_t y1) {
    return points_of([&](Spans& s) { vertical_line_spans(x, y0, y1, s); });
}

Points filler_pixels() {
    return points_of([](Spans& s) { filler_spans(s); });
}

// --- Sprite raster ---

void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, DrawKind kind, const PixelReader&,
                   const PixelWriter& write) {
    // The kind is checked before the sheet, so an unsupported kind throws even for an empty sheet.
    if (kind != DrawKind::sprite && kind != DrawKind::flash_sprite && kind != DrawKind::magnified_sprite)
        throw std::invalid_argument("unsupported Ilvane sprite raster kind");
    const auto width = static_cast<int>(sheet.width);
    const auto height = static_cast<int>(sheet.height);
    // An empty sheet draws nothing.
    if (width == 0 || height == 0) return;

    if (kind == DrawKind::magnified_sprite) {
        Spans spans;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const std::uint8_t p =
                    sheet.pixel(cel, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
                // Pixel value 0 is transparent.
                if (p == 0) continue;
                // Each source pixel becomes a 3x3 block clipped to the playfield: pixel (2, 1)
                // fills x+6..x+8, y+3..y+5.
                const int left = x + 3 * c;
                const int top = y + 3 * r;
                spans.clear();
                rectangle_spans({wrap_px(left), wrap_px(top)}, {wrap_px(left + 2), wrap_px(top + 2)}, spans);
                for (const Span& s : spans)
                    for (int px = s.x0; px <= s.x1; ++px) write(px, s.y, p);
            }
        return;
    }

    // Plain and flash sprites go to raster_plane_cel, the flag choosing the flash form.
    raster_plane_cel(sheet, cel, x, y, kind == DrawKind::flash_sprite, write);
}

// --- The stage-5 boss's draw list ---

void System::prepare_render(std::uint16_t frame, const laser::System& lasers) {
    draws.clear();
    caddel::Snapshot& s = snapshot;
    // Positions are in sixteenths of a pixel.
    const int x = s.motion.current.x >> 4;
    const int y = s.motion.current.y >> 4;
    const DrawKind pose = s.damage != 0 ? DrawKind::flash_sprite : DrawKind::sprite;
    const auto whole = [&](DrawKind kind) { draws.push_back(shape(kind, x, y - 16, 128, 0)); };

    if (s.phase == 254) {
        // The explosion pose: sprite s.sprite (4 from the finale), magnified, with mode 3.
        Draw defeat = shape(DrawKind::magnified_sprite, x - 16, y - 32, s.sprite, 0);
        defeat.mode = 3;
        draws.push_back(defeat);
    } else if (s.phase <= 1) {
        whole(pose);
        // The hit flash lasts one drawn frame: damage is cleared once the pose has been chosen
        // from it.
        s.damage = 0;
    } else if (s.phase <= 253) {
        // The disc sits on the boss's screen centre: it shrinks by 2 a frame, holds radius 16 while
        // the boss moves, and grows by 8 a frame.
        const int cx = x + 32;
        const int cy = y + 16;
        switch (move_state) {
        case kIdle: {
            // k cycles 0..3 every 4 game frames; frame 9 gives k 2, so sprites 133 and 134 for the
            // two halves.
            const int k = (frame >> 2) & 3;
            draws.push_back(shape(pose, x - 16, y - 32, 129 + 2 * k, 0));
            draws.push_back(shape(pose, x + 32, y - 32, 130 + 2 * k, 0));
            s.damage = 0;
            break;
        }
        case kShrinking:
            // At phase_frame 0 the radius is 80; at 32 it is 16, the moving disc's size.
            draws.push_back(shape(DrawKind::disc, cx, cy, wrap_px((40 - s.phase_frame) * 2), 15));
            whole(DrawKind::sprite);
            break;
        case kMoving:
            draws.push_back(shape(DrawKind::disc, cx, cy, 16, 15));
            whole(DrawKind::sprite);
            break;
        case kGrowing:
            // From radius 16 at phase_frame 0 up to 80 at 8, the size the shrink started from.
            draws.push_back(shape(DrawKind::disc, cx, cy, wrap_px(s.phase_frame * 8 + 16), 15));
            whole(DrawKind::sprite);
            break;
        default:
            break;
        }
    }

    std::vector<caddel::Draw> explosions;
    caddel::prepare_explosions(s, explosions);
    for (const caddel::Draw& d : explosions) {
        // Only the low byte of the framework's kind is kept as this list's kind.
        draws.push_back(Draw{static_cast<DrawKind>(static_cast<std::uint32_t>(d.kind) & 0xFF), d.x, d.y, d.sprite,
                             d.colour, 0, 0, 0});
    }

    // Phase 255 draws the explosions only.
    if (s.phase == 255) return;
    std::uint16_t colour = 0;
    // colour carries from each set-colour record to the shapes after it and starts at 0 for every
    // list.
    for (const laser::Draw& d : lasers.draws()) draws.push_back(laser_draw(d, colour));
}

// A set-colour record updates `colour` for later calls and becomes a laser_colour draw carrying
// its mode; any unknown op becomes laser_end.
Draw laser_draw(const laser::Draw& d, std::uint16_t& colour) {
    switch (d.op) {
    case laser::kSetColour:
        colour = static_cast<std::uint16_t>(d.colour);
        return Draw{DrawKind::laser_colour, 0, 0, 0, colour, 0, 0, static_cast<std::uint16_t>(d.mode)};
    case laser::kVerticalLine:
        return Draw{DrawKind::vertical_line, d.x, d.y, 0, colour, 0, d.y2, 0};
    case laser::kCircle:
        return Draw{DrawKind::disc, d.x, d.y, static_cast<std::uint16_t>(d.radius), colour, 0, 0, 0};
    case laser::kRectangle:
        return Draw{DrawKind::rectangle, d.x, d.y, 0, colour, d.x2, d.y2, 0};
    default:
        return Draw{DrawKind::laser_end, 0, 0, 0, 0, 0, 0, 0};
    }
}

}  // namespace vesk::portable::ilvane5
