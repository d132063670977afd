/*
 * Draws every non-boss actor layer into the MAIN frame. draw_main_actors checks the frame once and
 * then calls the layers in a fixed order, so later layers overwrite earlier ones. Most layers go
 * through the shared primitives (put_sprite, put_indexed_pixel, put_points, the anchored and
 * wrapped writers). The player and the 8x8 dots write indices and colours directly at stride 640,
 * relying on that one check. The dot images are collected into a function-local static the first
 * time they are needed.
 */
#include "frontend/view_main_actors.hpp"

#include "bosses/circles.hpp"
#include "frontend/view_draw.hpp"
#include "main/bullet_geometry.hpp"

#include <string>

namespace vesk::portable {

namespace {

// The set pixels of an 8x8 dot image, row by row, as offsets (column, row).
struct DotPixels {
    // Up to 64 set-pixel offsets in scan order; only the first `count` entries are meaningful.
    std::array<std::array<std::uint8_t, 2>, 64> at{};
    std::size_t count = 0;

    // There is no bounds check: an 8x8 image has at most 64 set pixels, so the 8x8 scans below
    // cannot push count past 64.
    void add(unsigned c, unsigned r) { at[count++] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r)}; }
};

// The 8x8 dot images, read once from their pixel functions.
struct DotImages {
    DotPixels gather;
    std::array<DotPixels, 8> sparks;
    std::array<DotPixels, 2> pellet;  // the pixels of index 15, then those of index 9

    // Rows are the outer loop and columns the inner, so every list keeps row-major order. A pellet
    // pixel whose value is neither 15 nor 9 goes into neither list and is never drawn.
    DotImages() {
        for (unsigned r = 0; r < 8; ++r) {
            for (unsigned c = 0; c < 8; ++c) {
                if (gather::pixel(c, r)) gather.add(c, r);
                for (unsigned k = 0; k < 8; ++k)
                    if (spark::pixel(k, c, r)) sparks[k].add(c, r);
                const std::uint8_t v = bullet::pellet_pixel(c, r);
                if (v == 15) pellet[0].add(c, r);
                if (v == 9) pellet[1].add(c, r);
            }
        }
    }
};

// Built on the first call and reused by every later frame.
const DotImages& dot_images() {
    static const DotImages images;
    return images;
}

// The pixels of a dot image with its top-left at (x, y), clipped, in one index. The index is
// checked at the first pixel that lands inside the frame, as single pixels are.
void put_dot(Frame& frame, int x, int y, const DotPixels& dot, unsigned index) {
    // `whole` means all 8x8 cells lie inside 640x400. For example, x = 632 still fits, since its
    // columns 632..639 are inside. When it holds, the loop skips per-pixel clipping.
    const bool whole = x >= 0 && y >= 0 && x <= 640 - 8 && y <= 400 - 8;
    // An image lying entirely outside the frame writes nothing and never checks its index.
    if (!whole && (x <= -8 || y <= -8 || x >= 640 || y >= 400)) return;
    bool checked = false;
    for (std::size_t k = 0; k < dot.count; ++k) {
        const int px = x + dot.at[k][0];
        const int py = y + dot.at[k][1];
        if (!whole && (px < 0 || py < 0 || px >= 640 || py >= 400)) continue;
        // Because the index is checked only when a pixel actually lands, an out-of-range index on
        // a fully clipped dot raises nothing.
        if (!checked) {
            require_view(index < 16, "palette index outside image");
            checked = true;
        }
        // Stride 640, the index page and `colors` are used without checks because draw_main_actors
        // has already required a 640x400 frame that has them.
        const std::size_t at = std::size_t(py) * 640 + std::size_t(px);
        frame.indices[at] = static_cast<std::uint8_t>(index);
        frame.pixels[at] = (*frame.colors)[index];
    }
}

int actor_x(const motion::Point& p) { return subpixel_to_pixel(p.x); }
int actor_y(const motion::Point& p) { return subpixel_to_pixel(p.y); }

void draw_enemies(const MainCanvas& c) {
    const MainSprites& s = c.sprites;
    for (const enemy::RenderRecord& e : c.game.enemies.render) {
        if (!e.visible) continue;
        const unsigned n = e.cel;
        // The +16 folds the playfield x origin into the 32x32 anchor; y needs no offset.
        const int x = actor_x(e.point) + 16;
        const int y = actor_y(e.point);
        // Cels 4..27 come from sheet32 at n - 4 and 128 and up from the pattern bank; 0..3 and
        // 28..127 fail.
        if (n >= 4 && n < 28) {
            put_sprite(c.frame, c.image(), s.sheet32, n - 4, x, y, e.flash, 1);
        } else if (n >= 128) {
            const PatternEntry& entry = s.patterns[n];
            require_view(entry.sheet != nullptr, "enemy references absent stage sprite");
            put_sprite(c.frame, c.image(), *entry.sheet, entry.cel, x, y, e.flash, 1);
        } else {
            fail_view("enemy references unsupported sprite sheet");
        }
    }
}

// Two beams of the laser's dot columns from the top of the playfield down to the laser's y.
void draw_shot_laser(const MainCanvas& c) {
    const shot::Laser& laser = c.game.shots.snapshot().laser;
    // The beams appear only once the laser's time is past 32.
    if (laser.time <= 32) return;
    // The index alternates between 9 on even game frames and 8 on odd ones.
    const unsigned index = c.game.frame % 2 == 0 ? 9 : 8;
    // Mask bit 7 is the leftmost column: column col is lit when (0x80 >> col) is set.
    const std::uint8_t mask = laser.dots();
    const int y_end = actor_y(laser.origin);
    if (y_end < 0) return;
    // Each beam is 8 columns wide, starting 24 pixels either side of the centre, and runs y_end
    // rows down from row 16; a y_end of 0 draws nothing.
    const int centre = actor_x(laser.origin) + 28;
    for (const int x0 : {centre - 24, centre + 24}) {
        for (int k = 0; k < y_end; ++k) {
            for (int col = 0; col < 8; ++col) {
                if (mask & (0x80 >> col)) put_indexed_pixel(c.frame, c.image(), x0 + col, 16 + k, 0, 0, index);
            }
        }
    }
}

void draw_shots(const MainCanvas& c) {
    const auto& slots = c.game.shots.snapshot().slots;
    // Slots are walked from last to first, so lower-numbered slots are drawn later and end up on
    // top.
    for (std::size_t i = slots.size(); i-- > 0;) {
        const shot::Slot& shot = slots[i];
        if (shot.state < 1 || shot.state > 17) continue;
        unsigned n = shot.pattern;
        // A state-1 shot alternates between pattern and pattern + 1 by the parity of its age.
        if (shot.state == 1) n += shot.age % 2u;
        // Only the low byte counts. The unsigned subtraction turns patterns below 28 into huge
        // values, so the single cel < 100 check rejects both ends; for example, 27 gives
        // 4294967295.
        const unsigned cel = (n & 0xFFu) - 28u;
        require_view(cel < 100, "shot references absent PAVO16 pattern");
        put_sprite(c.frame, c.image(), c.sprites.sheet16, cel, actor_x(shot.motion.current) + 24, actor_y(shot.motion.current) + 8,
                   false, 1);
    }
}

// Player draws are in VRAM rows: row (400 - s + y + r) mod 400, unsigned 32-bit.
void draw_player(const MainCanvas& c) {
    const MainSprites& s = c.sprites;
    const std::array<std::uint32_t, 16>& table = *c.frame.colors;
    for (const player::RenderDraw& d : c.game.player_draws) {
        // The player sheet is chosen by the low bit of playchar.
        const sprite::Sheet* sheet = &s.player_sheets[static_cast<std::size_t>(c.playchar) & 1];
        std::uint32_t cel = d.pattern;
        // Kind 2 draws use the 16x16 sheet at pattern - 28; otherwise pattern 3 selects sheetd cel
        // 0.
        if (d.kind == 2) {
            sheet = &s.sheet16;
            cel = d.pattern - 28u;
        } else if (d.pattern == 3) {
            sheet = &s.sheetd;
            cel = 0;
        }
        for (std::uint32_t r = 0; r < sheet->height; ++r) {
            // The % 400 keeps every row inside 0..399 whatever d.y and scroll are, so the write
            // stays in the buffer. For example, scroll 10, d.y 5 and r 0 give row 395.
            const std::uint32_t row = (400u - c.scroll + static_cast<std::uint32_t>(std::int32_t{d.y}) + r) % 400u;
            for (std::uint32_t col = 0; col < sheet->width; ++col) {
                const std::uint8_t v = sheet->pixel(cel, col, r);
                // Pixel value 0 is transparent.
                if (v == 0) continue;
                const std::int64_t x = std::int64_t{d.x} + col;
                if (x < 0 || x >= 640) continue;
                // Kind 1 fills the cel's shape with solid index 15, ignoring the sheet's values.
                const std::uint8_t index = d.kind == 1 ? 15 : v;
                require_view(index < 16, "palette index outside image");
                const std::size_t at = std::size_t{row} * 640 + std::size_t(x);
                c.frame.indices[at] = index;
                c.frame.pixels[at] = table[index];
            }
        }
    }
}

void draw_gather_dots(const MainCanvas& c) {
    for (const gather::Point& p : c.game.gathers.points())
        put_dot(c.frame, actor_x(p.point) + 28, actor_y(p.point) + 12, dot_images().gather, p.colour);
}

void draw_sparks(const MainCanvas& c) {
    for (const spark::Slot& slot : c.game.sparks.slots) {
        if (slot.state != 1) continue;
        // The image is chosen by the spark's age mod 8, and every live spark uses index 12.
        put_dot(c.frame, actor_x(slot.motion.current) + 28, actor_y(slot.motion.current) + 12, dot_images().sparks[slot.age % 8u],
                12);
    }
}

void draw_items(const MainCanvas& c) {
    // Splash dots go down first, so the item sprites cover them.
    put_points(c.frame, c.image(), c.game.items.splashes.dots(), 15);
    for (const item::Item& item : c.game.items.items) {
        if (item.state != 1) continue;
        put_sprite(c.frame, c.image(), c.sprites.sheet16, static_cast<unsigned>(item.type) + 16,
                   actor_x(item.motion.current) + 24, actor_y(item.motion.current) + 8, false, 1);
    }
}

void draw_point_numbers(const MainCanvas& c) {
    // The wrapped writer takes the scroll row, so point numbers move with the emulated VRAM rows,
    // as the player's do.
    const PixelWriter write = wrapped_writer(c.frame, c.image(), c.scroll);
    for (const pointnum::Draw& d : c.game.point_numbers.draws) pointnum::raster(c.sprites.number_font, d, write);
}

[[noreturn]] void fail_bullet(const MainCanvas& c, const bullet::Entity& b, std::size_t slot) {
    const bullet::System& bullets = c.game.bullets;
    // The message carries the bullet's sprite, slot, phase and movement, plus the bullet system's
    // timers and the game frame.
    const std::string message = "bullet references absent 16px sprite: pattern=" + std::to_string(b.sprite) +
                                " slot=" + std::to_string(slot) + " phase=" + std::to_string(b.speed_phase) +
                                " movement=" + std::to_string(b.special_kind) +
                                " clear=" + std::to_string(bullets.clear_timer) +
                                " zap=" + std::to_string(bullets.bonus_timer) + " frame=" + std::to_string(c.game.frame);
    fail_view(message.c_str());
}

// A bullet by its sprite number, anchored at its position.
void draw_bullet_sprite(const MainCanvas& c, const bullet::Entity& b, std::size_t slot) {
    const MainSprites& s = c.sprites;
    const unsigned n = b.sprite;
    const motion::Point at = b.motion.current;
    // Numbers below 20 go through the tiny-16 raster anchored on the bullet's position: 0..2 use
    // the player sheet at cel n, 3 uses sheetd, and 4..19 use sheet32 at n - 4.
    if (n < 20) {
        const sprite::Sheet* sheet = &s.sheet32;
        std::uint32_t cel = n - 4;
        if (n < 3) {
            sheet = &s.player_sheets[static_cast<std::size_t>(c.playchar) & 1];
            cel = n;
        } else if (n == 3) {
            sheet = &s.sheetd;
            cel = 0;
        }
        sprite::raster_unconverted_tiny16(*sheet, cel, anchored_writer(c.frame, c.image(), at));
    } else if (n >= 28 && n - 28 < s.sheet16.count) {
        put_sprite(c.frame, c.image(), s.sheet16, n - 28, actor_x(at) + 24, actor_y(at) + 8, false, 1);
    } else {
        fail_bullet(c, b, slot);
    }
}

// The bullets' clearing explosion: cels 15.. of the directional sprites, 19.. of the others.
unsigned clear_base(unsigned sprite) {
    // For example, sprite 54 uses clear cels from 15 and sprite 60 from 19.
    return (sprite == 54 || sprite == 55 || sprite == 57 || (sprite >= 76 && sprite <= 91)) ? 15 : 19;
}

void draw_bullets(const MainCanvas& c) {
    const bullet::System& bullets = c.game.bullets;
    // Both counters published at the end of the update are 0: pellets are dots (second pass).
    const bool pellet_pass = c.game.bullet_guard_view == 0;
    // Pellets occupy the lowest kPelletSlots slots, so on the pellet pass this top-down walk stops
    // at the first pellet and leaves the pellets to the dot passes.
    for (std::size_t i = bullet::System::kSlots; i-- > 0;) {
        const bool pellet = i < bullet::System::kPelletSlots;
        if (pellet && pellet_pass) break;
        const bullet::Entity& b = bullets.entities[i];
        if (b.state != 1) continue;
        // Pellets drawn off the pellet pass, and bullets with a speed_phase below 4, use their
        // sprite; a phase of 4 or more is the clearing explosion.
        if (pellet || b.speed_phase < 4) {
            draw_bullet_sprite(c, b, i);
            continue;
        }
        const auto x = static_cast<std::uint16_t>(b.motion.current.x);
        const auto y = static_cast<std::uint16_t>(b.motion.current.y);
        // The 16-bit limits keep the 32x32 cel inside the frame: 5887 >> 4 = 367, whose rows end
        // at 398. A negative position becomes a large 16-bit value and is skipped.
        if (x > 6143 || y > 5887) continue;
        // For example, a directional sprite in phase 9 uses cel 15 + 9 / 4 = 17.
        put_sprite(c.frame, c.image(), c.sprites.sheet32, clear_base(b.sprite) + b.speed_phase / 4u, (x >> 4) + 16,
                   y >> 4, false, 1);
    }
    if (!pellet_pass) return;
    // All index-15 pixels first, then all index-9 pixels.
    for (const unsigned pass : {0u, 1u}) {
        const DotPixels& dot = dot_images().pellet[pass];
        const unsigned index = pass == 0 ? 15 : 9;
        for (std::size_t i = bullet::System::kPelletSlots; i-- > 0;) {
            const bullet::Entity& b = bullets.entities[i];
            // A pellet whose visibility flag is 0 is skipped.
            if (b.state != 1 || bullets.pellet_visible[i] == 0) continue;
            put_dot(c.frame, actor_x(b.motion.current) + 28, actor_y(b.motion.current) + 12, dot, index);
        }
    }
}

void draw_circles(const MainCanvas& c) {
    // The clip is the whole frame, not the playfield.
    constexpr circle::Clip kFrameClip{0, 0, 639, 399};
    for (const circle::Circle& circle : c.game.circles.circles) {
        if (circle.state != 1) continue;
        // The radius is truncated to 16 bits, and every circle uses the shared colour of the
        // circle system.
        circle::walk(circle.centre, static_cast<std::uint16_t>(circle.radius), kFrameClip,
                     PointWriter(c.frame, c.image(), c.game.circles.colour));
    }
}

void draw_titles(const MainCanvas& c) {
    Frame& frame = c.frame;
    const PiImage& image = c.image();
    // Each title pixel goes through put_indexed_pixel, which clips it and checks its index.
    c.sprites.titles.raster(c.game.title_draws, c.scroll, [&frame, &image](unsigned x, unsigned y, std::uint8_t v) {
        put_indexed_pixel(frame, image, static_cast<int>(x), static_cast<int>(y), 0, 0, v);
    });
}

}  // namespace

void draw_main_actors(const MainCanvas& c) {
    // require_frame runs first, so the test below inspects a frame whose buffers already match its
    // size.
    require_frame(c.frame);
    // The direct writers in this file depend on this exact shape: stride 640, an index page, and a
    // colour table.
    require_view(c.frame.width == 640 && c.frame.height == 400 && !c.frame.indices.empty() && c.frame.colors,
                 "MAIN actors need a 640x400 MAIN frame");
    draw_enemies(c);
    draw_shot_laser(c);
    draw_shots(c);
    draw_player(c);
    draw_gather_dots(c);
    draw_sparks(c);
    draw_items(c);
    draw_point_numbers(c);
    draw_bullets(c);
    draw_circles(c);
    draw_titles(c);
}

}  // namespace vesk::portable
