// The draw lists of the boss framework (explosion rings and the big ring's flash) and of the
// stage-1 boss.

#include "bosses/caddel.hpp"

namespace vesk::portable::caddel {

namespace {

// floor(v / 16) of a subpixel value.
int pixel(int v) { return v >> 4; }

// The point of a ring at angle a, before the division to pixels.
motion::Point ring_point(const ExplosionRing& r, std::uint8_t a) {
    // The x and y offsets come from two separate polar calls, each keeping only its own axis, so
    // the two radii and the y angle shift act independently; the sums wrap to 16 bits.
    const std::int16_t dx = motion::polar(a, r.radius.x).x;
    const std::int16_t dy = motion::polar(static_cast<std::uint8_t>(a + r.angle_offset), r.radius.y).y;
    return {motion::wrap(r.centre.x + dx), motion::wrap(r.centre.y + dy)};
}

// A ring is drawn before it grows, so it shows ages 0 to 31 and goes inactive on the 32nd call,
// when age reaches 32.
void grow(ExplosionRing& r) {
    r.radius = {motion::wrap(r.radius.x + r.growth.x), motion::wrap(r.radius.y + r.growth.y)};
    ++r.age;
    if (r.age >= 32) r.active = 0;
}

Draw sprite_draw(DrawKind kind, int x, int y, int sprite) {
    return Draw{kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(sprite), 0,
                {}};
}

}  // namespace

// Each small ring gives 64 dots, one every 4 angle steps. The offsets +24 and +8 are the playfield
// origin (32, 16) less half the 16-pixel dot.
void prepare_explosions(Snapshot& s, std::vector<Draw>& draws) {
    for (int i = 0; i < 2; ++i) {
        ExplosionRing& r = s.rings[static_cast<std::size_t>(i)];
        if (r.active == 0) continue;
        for (int a = 0; a < 256; a += 4) {
            const motion::Point p = ring_point(r, static_cast<std::uint8_t>(a));
            const int x = pixel(p.x);
            const int y = pixel(p.y);
            // A 16x16 dot centred on the point; dots wholly outside the playfield are dropped.
            if (x >= -7 && x <= 391 && y >= -7 && y <= 375) draws.push_back(sprite_draw(DrawKind::ring_dot, x + 24, y + 8, 68));
        }
        grow(r);
    }

    // An inactive big ring also resets `flash_frame`, so the next big ring's flash starts from
    // frame 1.
    ExplosionRing& big = s.rings[2];
    if (big.active == 0) {
        s.flash_frame = 0;
        return;
    }
    for (int a = 0; a < 256; a += 16) {
        const motion::Point p = ring_point(big, static_cast<std::uint8_t>(a));
        // Points with negative coordinates are skipped, so the truncating division below matches
        // the floor used elsewhere.
        if (p.x < 0 || p.y < 0) continue;
        const int x = p.x / 16;
        const int y = p.y / 16 - 16;
        if (y >= 0 && y <= 336 && x <= 384) draws.push_back(sprite_draw(DrawKind::sprite, x, y, 3));
    }
    grow(big);

    // Tone frames 1..7 alternate 150 (odd) and 100. Frames 8..15 fall from 148 to 106 (196 - 6 x
    // 15 = 106). Then the tone stays 100. The palette is marked dirty on every frame the big ring
    // is alive.
    const int c = s.flash_frame = motion::wrap(s.flash_frame + 1);
    if (c >= 1 && c <= 7) {
        s.tone = (c & 1) != 0 ? 150 : 100;
    } else if (c >= 8 && c <= 15) {
        s.tone = static_cast<std::int16_t>(196 - 6 * c);
    } else {
        s.tone = 100;
    }
    s.palette_dirty = 1;
}

// Phases 0 and 1 toggle between two cels every 4 frames. Phases 2..253 cycle four cels and flash
// on damage. Phase 254 draws the explosion cel. Phase 255 draws only the rings.
void System::prepare_render(std::uint16_t frame) {
    draws.clear();
    Snapshot& s = snapshot;
    const int x = pixel(s.motion.current.x);
    const int y = pixel(s.motion.current.y);
    if (s.phase <= 1) {
        draws.push_back(sprite_draw(DrawKind::sprite, x + 16, y - 8, s.sprite + ((frame >> 2) & 1)));
        // At phase frame 192 the inner radius is 320 pixels, and at 351 it is 2. The outer two
        // circles are 6 and 12 pixels wider.
        if (s.phase == 0 && s.phase_frame > 191) {
            // Three entrance circles closing in over 160 frames.
            const int r = 704 - 2 * s.phase_frame;
            const auto circle = [&](int radius, std::uint8_t colour) {
                draws.push_back(Draw{DrawKind::circle, static_cast<std::int16_t>(x + 40), static_cast<std::int16_t>(y),
                                     static_cast<std::uint16_t>(radius), colour, {}});
            };
            circle(r, 15);
            circle(r + 6, 9);
            circle(r + 12, 9);
        }
    } else if (s.phase <= 253) {
        const DrawKind kind = s.damage != 0 ? DrawKind::flash_sprite : DrawKind::sprite;
        draws.push_back(sprite_draw(kind, x, y - 24, s.sprite + ((frame >> 2) & 3)));
    } else if (s.phase == 254) {
        draws.push_back(sprite_draw(DrawKind::defeat_sprite, x, y - 16, s.sprite));
    }
    prepare_explosions(s, draws);
}

}  // namespace vesk::portable::caddel
