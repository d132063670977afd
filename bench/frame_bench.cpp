// Composing one busy 640x400 MAIN-like frame with the drawing primitives, part by part and whole,
// and drawing two full-width thick lasers from their commands as filled spans.

#include "bosses/circles.hpp"
#include "bosses/super_wave.hpp"
#include "bosses/thick_lasers.hpp"
#include "frontend/view_draw.hpp"
#include "pc98/grcg_raster.hpp"
#include "support/sheet_writer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Linear congruential step on a 32-bit state that wraps at 2^32; returning `state >> 8` drops the
// low bits, which repeat with short periods in such a generator. The caller's state is updated in
// place, so one seed gives one fixed sequence.
std::uint32_t next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// `count` cels of size x size: a centred disc of `diameter` pixels in colours 1..15, transparent
// around it, like bullets and enemies.
vp::Bytes disc_sheet(std::uint32_t size, unsigned count, int diameter) {
    // Disc membership uses doubled coordinates so that both pixel centres and the cel centre fall
    // on integers. For size 16 and diameter 12 (r = 8), the middle row y = 8 has dy = 1. At x = 2,
    // dx = -11 and 121 + 1 <= 144, so the pixel is filled; at x = 1, dx = -13 and 170 > 144, so it
    // is not. The result is 12 filled pixels on that row.
    vt::BfntSpec wanted;
    wanted.width = size;
    wanted.height = size;
    const int r = static_cast<int>(size) / 2;
    const int d2 = diameter * diameter;
    for (unsigned c = 0; c < count; ++c) {
        std::vector<std::uint8_t> cel(std::size_t{size} * size, 0);
        for (int y = 0; y < int(size); ++y)
            for (int x = 0; x < int(size); ++x) {
                const int dx = 2 * x + 1 - 2 * r, dy = 2 * y + 1 - 2 * r;
                // `1 + (...) % 15` gives 1..15 and never 0, so only the pixels outside the disc
                // keep index 0, the transparent one.
                if (dx * dx + dy * dy <= d2) cel[y * size + x] = static_cast<std::uint8_t>(1 + (x + y + c) % 15);
            }
        wanted.cels.push_back(cel);
    }
    return vt::write_bfnt(wanted);
}

// Holds everything the drawing benchmarks share: one 640x400 frame, the palette image, encoded
// sheet files and fixed positions. The sheets are decoded from these files by each benchmark, not
// here.
struct Scene {
    vp::PiImage image;
    vp::Frame frame = vp::blank_frame(640, 400);
    vp::Bytes backdrop_file, small_file, medium_file, large_file, wave_file;
    std::vector<vp::motion::Point> small, medium;
    std::vector<vp::motion::Point> circle_centres;

    Scene() {
        // Each of the 48 palette bytes keeps only its high nibble.
        for (unsigned i = 0; i < 48; ++i) image.palette[i] = static_cast<std::uint8_t>((i * 37) & 0xF0);
        // The MAIN picture widens its palette once per frame into the frame's colours.
        std::array<std::uint32_t, 16> colors{};
        // The frame's colours are taken once here, so none of the timed drawing pays for this
        // palette conversion.
        for (unsigned i = 0; i < 16; ++i) colors[i] = vp::palette_color(image, i);
        frame.colors = colors;

        std::uint32_t state = 7;
        // Fills the 384x256 backdrop with indices 0..15 from the same seeded sequence that later
        // places the sprites, so the whole scene is identical on every run.
        std::vector<std::uint8_t> backdrop(384 * 256);
        for (auto& v : backdrop) v = static_cast<std::uint8_t>(next(state) & 15);
        backdrop_file = vt::write_cdg(384, 256, 0, {backdrop});
        small_file = disc_sheet(16, 8, 12);   // round bullets
        medium_file = disc_sheet(32, 4, 32);  // enemies
        large_file = disc_sheet(64, 1, 64);   // a midboss
        // The wave pattern: a figure filling an ellipse of the 64x96 cel, in bands of colour.
        vt::BfntSpec wave;
        wave.width = 64;
        wave.height = 96;
        wave.cels.push_back(std::vector<std::uint8_t>(64 * 96));
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 64; ++x) {
                // This is the ellipse test x²/32² + y²/48² <= 1 in doubled coordinates, with both
                // sides multiplied out to avoid division. The largest left side is about 73.5
                // million, so the arithmetic stays within int. The colour changes every 6 rows.
                const int dx = 2 * x - 63, dy = 2 * y - 95;
                if (dx * dx * 96 * 96 + dy * dy * 64 * 64 <= 64 * 64 * 96 * 96)
                    wave.cels[0][y * 64 + x] = static_cast<std::uint8_t>(1 + (y / 6) % 15);
            }
        }
        wave_file = vt::write_bfnt(wave);

        // Positions over the playfield (x 32..415, y 16..383), some hanging over its edges.
        for (int i = 0; i < 440; ++i)
            small.push_back({static_cast<std::int16_t>(24 + next(state) % 392), static_cast<std::int16_t>(8 + next(state) % 376)});
        // Values in a braced initializer list are evaluated left to right, so x always takes the
        // earlier `next` value and y the later one. Medium positions lie in x 16..415 and y
        // 0..383.
        for (int i = 0; i < 32; ++i)
            medium.push_back({static_cast<std::int16_t>(16 + next(state) % 400), static_cast<std::int16_t>(next(state) % 384)});
        // The 16 centres step diagonally from (100, 120) to (295, 255).
        for (int i = 0; i < 16; ++i)
            circle_centres.push_back({static_cast<std::int16_t>(100 + 13 * i), static_cast<std::int16_t>(120 + 9 * i)});
    }
};

// Function-local static, built on first use and shared by every benchmark. The frame therefore
// keeps whatever the previous benchmark drew into it.
Scene& scene() {
    static Scene s;
    return s;
}

void fill(Scene& s) { vp::fill_rect(s.frame, s.image, 0, 0, 640, 400, 0); }

void backdrop(Scene& s, const vp::CdgSheet& sheet) { vp::put_opaque(s.frame, s.image, sheet, 0, 32, 64); }

// The 440 small sprites cycle through the sheet's 8 cels; the 32 medium ones below cycle through
// its 4.
void small_cels(Scene& s, const vp::sprite::Sheet& sheet) {
    for (std::size_t i = 0; i < s.small.size(); ++i)
        vp::put_sprite(s.frame, s.image, sheet, static_cast<unsigned>(i % 8), s.small[i].x, s.small[i].y, false, 1);
}

void medium_cels(Scene& s, const vp::sprite::Sheet& sheet) {
    for (std::size_t i = 0; i < s.medium.size(); ++i)
        vp::put_sprite(s.frame, s.image, sheet, static_cast<unsigned>(i % 4), s.medium[i].x, s.medium[i].y, false, 1);
}

// Differs from the other sprite draws only in its `true` argument, which is the case timed as
// flashed_cel_64x64.
void flashed_cel(Scene& s, const vp::sprite::Sheet& sheet) { vp::put_sprite(s.frame, s.image, sheet, 0, 180, 60, true, 1); }

// Each of the 16 circles has radius 132, is clipped to the playfield, and writes its points in
// colour 12.
void circles(Scene& s) {
    for (const vp::motion::Point centre : s.circle_centres)
        vp::circle::walk(centre, 132, vp::circle::kPlayfield, vp::PointWriter(s.frame, s.image, 12));
}

// Each call gets a new phase from the caller; the counter is 16-bit and wraps after 65,536
// iterations.
void wave(Scene& s, const vp::sprite::Sheet& sheet, std::uint16_t phase) {
    vp::wave::raster_with(sheet, 0, 200, 150, 96, 24, phase, vp::PlainPixelWriter(s.frame, s.image));
}

enum Part { kFill, kBackdrop, kSmall, kMedium, kFlash, kCircles, kWave, kWhole };

// The sheets are decoded once before the loop, so only drawing is timed. With kWhole the parts run
// in the order listed, each drawing over the last. ClobberMemory keeps the frame writes from being
// dropped.
void busy_frame(benchmark::State& state, Part part) {
    Scene& s = scene();
    const vp::CdgSheet backdrop_sheet(s.backdrop_file);
    const vp::sprite::Sheet small_sheet(s.small_file), medium_sheet(s.medium_file), large_sheet(s.large_file),
        wave_sheet(s.wave_file);
    std::uint16_t phase = 0;
    for (auto _ : state) {
        if (part == kFill || part == kWhole) fill(s);
        if (part == kBackdrop || part == kWhole) backdrop(s, backdrop_sheet);
        if (part == kSmall || part == kWhole) small_cels(s, small_sheet);
        if (part == kMedium || part == kWhole) medium_cels(s, medium_sheet);
        if (part == kFlash || part == kWhole) flashed_cel(s, large_sheet);
        if (part == kCircles || part == kWhole) circles(s);
        if (part == kWave || part == kWhole) wave(s, wave_sheet, phase++);
        benchmark::DoNotOptimize(s.frame.pixels.data());
        benchmark::ClobberMemory();
    }
}

// Fills the span x0..x1 (inclusive) of row y, clipped to the playfield, as the picture fills GRCG runs.
void span(vp::Frame& frame, const vp::PiImage& image, int x0, int x1, int y, unsigned index) {
    // `run` is empty when the span lies wholly outside the playfield, and then nothing is drawn.
    // The end is inclusive, hence the +1 in the width.
    const auto run = vp::grcg::stage_hline(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(x1),
                                           static_cast<std::int16_t>(y));
    if (run) vp::fill_rect(frame, image, run->x, run->y, run->x_end - run->x + 1, 1, index);
}

// `index` carries over between draws: a kSetColour entry sets the colour for every later shape
// until the next one, and shapes before any colour use index 0. The `& 15` keeps the index within
// the 16 frame colours.
void draw_lasers(vp::Frame& frame, const vp::PiImage& image, const vp::laser::System& lasers) {
    unsigned index = 0;
    for (const vp::laser::Draw& d : lasers.draws()) {
        switch (d.op) {
        case vp::laser::kSetColour: index = static_cast<unsigned>(d.colour) & 15; break;
        case vp::laser::kVerticalLine:
            // A vertical line is drawn as one-pixel spans row by row, so each row is clipped on
            // its own.
            for (int y = d.y; y <= d.y2; ++y) span(frame, image, d.x, d.x, y, index);
            break;
        case vp::laser::kCircle:
            // circlefill hands over one horizontal request per row, and each goes through the same
            // playfield clipping.
            vp::grcg::circlefill({d.x, d.y}, static_cast<std::uint16_t>(d.radius), [&](const vp::grcg::Request& r) {
                span(frame, image, r.x, r.x_end, r.y, index);
            });
            break;
        case vp::laser::kRectangle: {
            // The rectangle is clamped to the playfield edges. If the clamp leaves no rows or
            // columns, for example when y is below playfield_bottom's row range, it is skipped
            // rather than given a negative size.
            const int top = std::max<int>(d.y, vp::grcg::playfield_top);
            const int bottom = std::min<int>(d.y2, vp::grcg::playfield_bottom);
            const int left = std::max<int>(d.x, vp::grcg::playfield_left);
            const int right = std::min<int>(d.x2, vp::grcg::playfield_right);
            if (top <= bottom && left <= right)
                vp::fill_rect(frame, image, left, top, right - left + 1, bottom - top + 1, index);
            break;
        }
        default: break;
        }
    }
}

void two_full_width_lasers(benchmark::State& state) {
    Scene& s = scene();
    vp::laser::System lasers;
    lasers.initialize();
    // Slots 1 and 2 are set up; slot 0 is left as `initialize` made it. Each laser is held at its
    // full width of 180.
    for (std::size_t i = 1; i <= 2; ++i) {
        vp::laser::Slot& slot = lasers.slots[i];
        slot.state = vp::laser::kHold;
        slot.origin = {static_cast<std::int16_t>(i == 1 ? 1536 : 4608), 512};
        slot.colour = 6;
        slot.width = slot.max_width = 180;
    }
    for (auto _ : state) {
        draw_lasers(s.frame, s.image, lasers);
        benchmark::DoNotOptimize(s.frame.pixels.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Each capture registers `busy_frame` under its own name with one Part. The same shared Scene
// frame carries over between them.
BENCHMARK_CAPTURE(busy_frame, whole, kWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, fill_rect_640x400, kFill)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, opaque_cd2_384x256, kBackdrop)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, cels_16x16_x440, kSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, cels_32x32_x32, kMedium)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, flashed_cel_64x64, kFlash)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, circles_r132_x16, kCircles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(busy_frame, wave_64x96, kWave)->Unit(benchmark::kMicrosecond);
BENCHMARK(two_full_width_lasers)->Unit(benchmark::kMicrosecond);
