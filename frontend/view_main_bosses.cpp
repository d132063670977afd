#include "frontend/view_main_bosses.hpp"

#include "bosses/circles.hpp"
#include "bosses/ilvane5_render.hpp"
#include "bosses/ilvane6_pixels.hpp"
#include "bosses/sevrin_render.hpp"
#include "bosses/sorlane_render.hpp"
#include "frontend/view_draw.hpp"

namespace vesk::portable {

namespace {

// A sheet and cel a sprite number selects; sheet null when it selects nothing.
struct Cel {
    const sprite::Sheet* sheet = nullptr;
    std::uint32_t cel = 0;
};

// Resolves a sprite number; `empty_slot` when a bank entry holds no sheet, `absent` for numbers
// that select nothing.
Cel resolve_sprite(const MainSprites& s, unsigned n, const char* empty_slot, const char* absent) {
    if (n >= 128 && n < 256) {
        const PatternEntry& entry = s.patterns[n];
        require_view(entry.sheet != nullptr, empty_slot);
        return {entry.sheet, entry.cel};
    }
    if (n == 3) return {&s.sheetd, 0};
    if (n >= 4 && n < 28) return {&s.sheet32, n - 4};
    if (n >= 28 && n < 128) return {&s.sheet16, n - 28};
    fail_view(absent);
}

void put_point_list(const MainCanvas& c, const std::vector<motion::Point>& points, unsigned index) {
    put_points(c.frame, c.image(), points, index);
}

constexpr circle::Clip kWholeFrame{0, 0, 639, 399};

// The list of the stage-5 boss: shapes in their colour's low four bits, sprites through its
// plane-addressed raster.
void draw_ilvane5_list(const MainCanvas& c, const std::vector<ilvane5::Draw>& draws) {
    using Kind = ilvane5::DrawKind;
    constexpr const char* kAbsent = "Ilvane5 references absent sprite";
    const IndexReader read = plain_reader(c.frame);
    const PixelWriter write = plain_writer(c.frame, c.image());
    for (const ilvane5::Draw& d : draws) {
        const unsigned colour = d.colour % 16u;
        const motion::Point at{d.x, d.y};
        switch (d.kind) {
        case Kind::circle: circle::walk(at, d.sprite, kWholeFrame, PointWriter(c.frame, c.image(), colour)); break;
        case Kind::disc: put_point_list(c, ilvane5::disc_pixels(at, d.sprite), colour); break;
        case Kind::rectangle: put_point_list(c, ilvane5::rectangle_pixels(at, {d.x1, d.y1}), colour); break;
        case Kind::vertical_line: put_point_list(c, ilvane5::vertical_line_pixels(d.x, d.y, d.y1), colour); break;
        case Kind::laser_colour:
        case Kind::laser_end: break;
        default: {
            const Cel cel = resolve_sprite(c.sprites, d.sprite, kAbsent, kAbsent);
            if (d.kind == Kind::defeat_sprite || d.kind == Kind::ring_dot) {
                put_sprite(c.frame, c.image(), *cel.sheet, cel.cel, d.x, d.y, false,
                           d.kind == Kind::defeat_sprite ? 2 : 1);
            } else {
                ilvane5::raster_sprite(*cel.sheet, cel.cel, d.x, d.y, d.kind, read, write);
            }
        }
        }
    }
}

// The stage-6 and second Extra bosses keep draw lists of their own record types; their kinds 0 to 10
// mean what the stage-5 kinds mean, so the picture draws them through the stage-5 list. A wave half
// and a damaged (overlay) cel are drawn as plain cels, and the stage-6 shape start draws nothing.
ilvane5::Draw as_stage5_draw(ilvane5::DrawKind kind, std::int16_t x, std::int16_t y, std::uint16_t sprite,
                             std::uint16_t colour, std::int16_t x1, std::int16_t y1, std::uint16_t mode) {
    return ilvane5::Draw{kind, x, y, sprite, colour, x1, y1, mode};
}

std::vector<ilvane5::Draw> stage5_draws(const std::vector<sorlane::Draw>& draws) {
    std::vector<ilvane5::Draw> out;
    out.reserve(draws.size());
    for (const sorlane::Draw& d : draws) {
        const ilvane5::DrawKind kind = d.kind == sorlane::kWaveSprite ? ilvane5::DrawKind::sprite : d.kind;
        out.push_back(as_stage5_draw(kind, d.x, d.y, d.sprite, d.colour, d.x1, d.y1, d.mode));
    }
    return out;
}

std::vector<ilvane5::Draw> stage5_draws(const std::vector<ilvane6::Draw>& draws) {
    std::vector<ilvane5::Draw> out;
    out.reserve(draws.size());
    for (const ilvane6::Draw& d : draws) {
        ilvane5::DrawKind kind = static_cast<ilvane5::DrawKind>(d.kind);
        if (d.kind == ilvane6::DrawKind::overlay_sprite) kind = ilvane5::DrawKind::sprite;
        if (d.kind == ilvane6::DrawKind::shape_begin) kind = ilvane5::DrawKind::laser_end;
        out.push_back(as_stage5_draw(kind, d.x, d.y, d.sprite, d.colour, d.x1, d.y1, d.mode));
    }
    return out;
}

}  // namespace

void draw_caddel_list(const MainCanvas& c, const std::vector<caddel::Draw>& draws) {
    using Kind = caddel::DrawKind;
    Frame& frame = c.frame;
    const PiImage& image = c.image();
    const MainSprites& s = c.sprites;
    const bool vorlane = c.game.vorlane.has_value();
    for (const caddel::Draw& d : draws) {
        const motion::Point at{d.x, d.y};
        if (d.kind == Kind::line) {
            put_point_list(c, sevrin::ray_pixels(at, d.end), d.colour);
            continue;
        }
        if (d.kind == Kind::circle) {
            circle::walk(at, d.sprite, circle::kPlayfield, PointWriter(c.frame, c.image(), d.colour));
            continue;
        }
        const unsigned n = d.sprite;
        const Cel cel =
            resolve_sprite(s, n, "Caddel references an empty dynamic stage slot", "Caddel references absent sprite");
        if (n >= 128) {
            if (vorlane) {
                const auto kind = d.kind == Kind::flash_sprite ? ilvane5::DrawKind::flash_sprite : ilvane5::DrawKind::sprite;
                ilvane5::raster_sprite(*cel.sheet, cel.cel, d.x, d.y, kind, plain_reader(frame), plain_writer(frame, image));
            } else {
                put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, d.kind == Kind::flash_sprite, 1);
            }
        } else if (n >= 4 && n < 28) {
            // Explosion cels: doubled for a defeat, flashed by kind 8 only.
            if (d.kind == Kind::defeat_sprite) {
                put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, false, 2);
            } else {
                put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, d.kind == Kind::flash_wrap_sprite, 1);
            }
        } else {
            put_sprite(frame, image, *cel.sheet, cel.cel, d.x, d.y, false, 1);
        }
    }
}

void draw_main_boss(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    if (g.boss_active() == 0) return;
    if (g.sorlane) {
        draw_ilvane5_list(c, stage5_draws(g.sorlane->draws));
    } else if (g.ilvane5_active) {
        // A stage-5 boss without its system has prepared nothing to draw.
        if (g.ilvane5) draw_ilvane5_list(c, g.ilvane5->draws);
    } else if (g.ilvane6_active) {
        draw_ilvane5_list(c, stage5_draws(g.ilvane6_foreground.draws));
    } else {
        // Vorlane, Kessla, Tarin, Tova, Sevrin, Caddel.
        draw_caddel_list(c, g.vorlane ? g.vorlane->draws : g.boss_draws());
    }
}

void draw_main_midboss(const MainCanvas& c) {
    const gameplay::State& g = c.game;
    if (g.midboss_state().active == 0) return;
    const MainSprites& s = c.sprites;
    for (const midboss::Draw& d : g.midboss_draws()) {
        const bool flash = d.flash != 0;
        if (d.sprite >= 128) {
            require_view(d.sprite < 256, "midboss pattern outside stage bank");
            const PatternEntry& entry = s.patterns[d.sprite];
            require_view(entry.sheet != nullptr, "midboss references absent stage sprite");
            put_sprite(c.frame, c.image(), *entry.sheet, entry.cel, d.x, d.y, flash, 1);
        } else {
            require_view(d.sprite >= 4 && d.sprite - 4u < 24u, "midboss references absent defeat sprite");
            put_sprite(c.frame, c.image(), s.sheet32, d.sprite - 4u, d.x, d.y, flash, 1);
        }
    }
}

}  // namespace vesk::portable
