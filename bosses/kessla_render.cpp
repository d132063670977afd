// The stage-4 gunner's picture: its draw list, its sprite raster, and the lines between its bits
// clipped to the playfield.

#include <stdexcept>

#include "bosses/kessla.hpp"
#include "bosses/kessla_render.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/tarin_render.hpp"

namespace vesk::portable::kessla {

namespace {

// Columns 32..415 and rows 0..367 are the playfield while a line is clipped, because its ends have
// kFieldTop taken off their y first, so these rows are frame rows 16..383.
constexpr int kFieldLeft = 32;
constexpr int kFieldRight = 415;   // last column
constexpr int kFieldBottom = 367;  // last playfield row
constexpr int kFieldTop = 16;      // frame row of playfield row 0

// Outcode bits: a point's code is the OR of the sides it lies beyond, so a corner region carries
// one horizontal and one vertical bit, and 0 means inside.
constexpr unsigned kOutLeft = 1;
constexpr unsigned kOutRight = 2;
constexpr unsigned kOutBelow = 4;
constexpr unsigned kOutAbove = 8;

// A point in playfield rows while it is clipped; a cut may leave 16 bits before it is judged.
struct ClipPoint {
    int x = 0;
    int y = 0;
};

// Only the horizontal bits, so that after a cut onto a top or bottom edge the cut point's x can be
// judged on its own.
unsigned x_code(int x) { return x < kFieldLeft ? kOutLeft : x > kFieldRight ? kOutRight : 0u; }
unsigned outcode(ClipPoint p) { return x_code(p.x) | (p.y < 0 ? kOutAbove : p.y > kFieldBottom ? kOutBelow : 0u); }

// Moves p along the line toward o onto the playfield edge its code names; `code` becomes the code
// the cut point still has.
void clip_endpoint(ClipPoint& p, ClipPoint o, unsigned& code) {
    if (code == 0) return;
    int ye = 0;
    // A horizontal bit is cut first. If the cut lands in rows 0..367 the point is inside; if not,
    // the same moved point is cut again on the top or bottom edge.
    if ((code & (kOutLeft | kOutRight)) != 0) {
        // A vertical line cannot meet a left or right edge, and intersection would divide by zero.
        // `code` stays non-zero, so the caller drops the line.
        if (p.x == o.x) return;
        const int xe = (code & kOutLeft) != 0 ? kFieldLeft : kFieldRight;
        // The y where the line crosses column xe, from o. Example: o (100, 100), p (500, 300), out
        // right: 200 x 315 / 400 truncates to 157, so p becomes (415, 257) and its code becomes 0.
        p.y = o.y + intersection(xe, o.x, p.y - o.y, p.x - o.x);
        p.x = xe;
        // Read as unsigned, a negative row becomes huge, so this one comparison tests 0..367.
        if (static_cast<unsigned>(p.y) <= static_cast<unsigned>(kFieldBottom)) {
            code = 0;
            return;
        }
        ye = p.y < 0 ? 0 : kFieldBottom;
    } else {
        ye = (code & kOutBelow) != 0 ? kFieldBottom : 0;
    }
    // A horizontal line cannot meet a top or bottom edge. `code` stays non-zero and the line is
    // dropped.
    if (o.y == p.y) return;
    p.x = o.x + intersection(ye, o.y, p.x - o.x, p.y - o.y);
    p.y = ye;
    // If the cut point's x is still off the playfield, the line misses it and the non-zero code
    // makes the caller drop it.
    code = x_code(p.x);
}

}  // namespace

int intersection(int a, int b, int c, int d) {
    if (d == 0) throw std::domain_error("original Kessla line clip division by zero");
    // 64 bits: far-apart 16-bit points give products beyond 32 bits.
    const std::int64_t q = static_cast<std::int64_t>(c) * (static_cast<std::int64_t>(a) - b) / d;
    if (q < -32768 || q > 32767) throw std::domain_error("original Kessla line clip quotient overflow");
    return static_cast<int>(q);
}

std::vector<motion::Point> line_pixels(motion::Point from, motion::Point to) {
    ClipPoint p1{from.x, from.y - kFieldTop};
    ClipPoint p2{to.x, to.y - kFieldTop};
    unsigned c1 = outcode(p1);
    unsigned c2 = outcode(p2);
    // Both ends beyond the same edge: the line cannot cross the playfield.
    if ((c1 & c2) != 0) return {};
    if ((c1 | c2) != 0) {
        // p1 is cut first. p2 is cut only while any code is set; a code still set after both cuts
        // means no part of the line is inside.
        clip_endpoint(p1, p2, c1);
        if (c2 != 0 || c1 != 0) {
            clip_endpoint(p2, p1, c2);
            if (c1 != 0 || c2 != 0) return {};
        }
    }
    // Both ends now lie on the playfield, so they fit in 16 bits; kFieldTop is added back to
    // return to frame rows.
    return sevrin::ray_pixels({static_cast<std::int16_t>(p1.x), static_cast<std::int16_t>(p1.y + kFieldTop)},
                              {static_cast<std::int16_t>(p2.x), static_cast<std::int16_t>(p2.y + kFieldTop)});
}

void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, caddel::DrawKind kind,
                   const PixelReader& read, const PixelWriter& write) {
    const bool flash = kind == caddel::DrawKind::flash_sprite || kind == caddel::DrawKind::flash_wrap_sprite;
    // tarin rasters the flashing wrapped kind as a plain wrap_sprite; the flash exists only in the
    // writer below, which turns every written pixel to colour 15.
    const caddel::DrawKind drawn = kind == caddel::DrawKind::flash_wrap_sprite ? caddel::DrawKind::wrap_sprite : kind;
    tarin::raster_cel(sheet, cel, x, y, drawn, read,
                      [&](int px, int py, std::uint8_t value) { write(px, py, flash ? std::uint8_t{15} : value); });
}

void System::prepare_render() {
    draws.clear();
    caddel::Snapshot& s = snapshot;
    const auto x = static_cast<std::int16_t>(s.motion.current.x >> 4);
    const auto y = static_cast<std::int16_t>((s.motion.current.y >> 4) - 16);
    // Up to phase 253 the boss, its lines and its bits are drawn; 254 draws only the defeat cel;
    // 255 draws nothing of its own. Explosions are added in every phase.
    if (s.phase <= 253) {
        draws.push_back(caddel::Draw{s.damage != 0 ? caddel::DrawKind::flash_sprite : caddel::DrawKind::sprite, x, y,
                                     s.sprite, 0, {}});
        // Clearing after the draw makes one hit flash in one picture.
        s.damage = 0;
        const unsigned n = alive_bits;
        if (n > 4) throw std::domain_error("Kessla render alive count exceeds four owned bits");
        const auto line = [&](unsigned from, unsigned to) {
            draws.push_back(caddel::Draw{caddel::DrawKind::line, bit_screen_x[from], bit_screen_y[from], 0, 9,
                                         {bit_screen_x[to], bit_screen_y[to]}});
        };
        // The lines join the packed bits in order and close the ring only from three bits up. n =
        // 4 gives 0-1, 1-2, 2-3, 3-0; n = 2 gives one line; n = 1 gives none. Colour 9.
        for (unsigned i = 1; i < n; ++i) line(i - 1, i);
        if (n > 2) line(n - 1, 0);
        for (Bit& bit : bits) {
            if (bit.state == 0) continue;
            const motion::Point p = bit.position;
            // A bit outside these subpixel bounds is skipped, and its damage is left as it is.
            if (p.x < -255 || p.x > 6143 || p.y < -255 || p.y > 5887) continue;
            draws.push_back(caddel::Draw{bit.damage != 0 ? caddel::DrawKind::flash_wrap_sprite
                                                         : caddel::DrawKind::wrap_sprite,
                                         static_cast<std::int16_t>((p.x >> 4) + 16), static_cast<std::int16_t>(p.y >> 4),
                                         bit.sprite, 0, {}});
            bit.damage = 0;
        }
    } else if (s.phase == 254) {
        draws.push_back(caddel::Draw{caddel::DrawKind::defeat_sprite, x, y, s.sprite, 0, {}});
    }
    caddel::prepare_explosions(s, draws);
}

}  // namespace vesk::portable::kessla
