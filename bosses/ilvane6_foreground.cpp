// The stage-6 boss's draw list.

#include "bosses/ilvane6_foreground.hpp"

namespace vesk::portable::ilvane6 {

namespace {

std::int16_t wrap_front(int value) { return motion::wrap(value); }

Draw sprite_record(DrawKind kind, int x, int y, int sprite) {
    return Draw{kind, wrap_front(x), wrap_front(y), static_cast<std::uint16_t>(sprite), 0, 0, 0, 0};
}

// The two halves of a boss figure at (x, y) in screen pixels, flashing on every other hit frame.
void figure(std::vector<Draw>& draws, int x, int y, std::uint8_t sprite, std::uint8_t& damage, std::uint8_t& flash) {
    // The flash count only moves on hit frames, so hit frames alternate between overlay and plain.
    const DrawKind kind = damage != 0 && flash % 2 == 0 ? DrawKind::overlay_sprite : DrawKind::sprite;
    draws.push_back(sprite_record(kind, x - 16, y - 32, sprite));
    draws.push_back(sprite_record(kind, x + 32, y - 32, sprite + 1));
    if (damage != 0) ++flash;
    // Clearing here consumes the frame's hit mark. This is what resets mirror_damage and the
    // snapshot's damage.
    damage = 0;
}

}  // namespace

void Foreground::prepare_render(System& boss, std::uint16_t frame, const laser::System& lasers, Entities& entities) {
    draws.clear();
    caddel::Snapshot& s = boss.snapshot;
    // Subpixels to screen pixels.
    const int bx = s.motion.current.x / 16;
    const int by = s.motion.current.y / 16;
    // Phase 255 draws nothing. Phase 254 draws only the magnified defeat cel.
    if (s.phase == 255) return;
    if (s.phase == 254) {
        Draw defeat = sprite_record(DrawKind::magnified_sprite, bx - 16, by - 32, s.sprite);
        defeat.mode = 3;
        draws.push_back(defeat);
        return;
    }
    // Aura cels 182..185 each show for four frames.
    if (boss.aura != 0) draws.push_back(sprite_record(DrawKind::sprite, bx + 8, by - 8, 182 + ((frame >> 2) & 3)));
    if (s.sprite != 0) {
        figure(draws, bx, by, s.sprite, s.damage, flash);
        // The mirror shows the boss's current cel, with its own hit mark and flash count.
        if (boss.mirror_state == 2) {
            figure(draws, boss.mirror.x / 16, boss.mirror.y / 16, s.sprite, boss.mirror_damage, mirror_flash);
        }
    }

    std::vector<caddel::Draw> explosions;
    caddel::prepare_explosions(s, explosions);
    for (const caddel::Draw& d : explosions) {
        // Only the low byte of the caddel draw kind is kept as the DrawKind.
        draws.push_back(Draw{static_cast<DrawKind>(static_cast<std::uint32_t>(d.kind) & 0xFF), d.x, d.y, d.sprite,
                             d.colour, 0, 0, 0});
    }

    // The colour carries forward: a colour record sets it for the shapes after it, even into the
    // entity records below.
    std::uint16_t colour = 0;
    for (const laser::Draw& d : lasers.draws()) {
        switch (d.op) {
        case laser::kSetColour:
            colour = static_cast<std::uint16_t>(d.colour);
            draws.push_back(Draw{DrawKind::shape_colour, 0, 0, 0, colour, 0, 0, static_cast<std::uint16_t>(d.mode)});
            break;
        case laser::kVerticalLine:
            draws.push_back(Draw{DrawKind::vertical_line, d.x, d.y, 0, colour, 0, d.y2, 0});
            break;
        case laser::kCircle:
            draws.push_back(Draw{DrawKind::disc, d.x, d.y, static_cast<std::uint16_t>(d.radius), colour, 0, 0, 0});
            break;
        case laser::kRectangle:
            draws.push_back(Draw{DrawKind::rectangle, d.x, d.y, 0, colour, d.x2, d.y2, 0});
            break;
        default:
            draws.push_back(Draw{DrawKind::shape_end, 0, 0, 0, 0, 0, 0, 0});
            break;
        }
    }

    // Calling this also advances the cross bursts, so more than one call per frame shortens them.
    entities.prepare_render();
    for (const EntityDraw& e : entities.draws) {
        switch (e.kind) {
        case 0:
        case 1:
            draws.push_back(
                sprite_record(e.kind == 0 ? DrawKind::sprite : DrawKind::flash_sprite, e.x, e.y, e.value));
            break;
        case 2:
            draws.push_back(Draw{DrawKind::shape_begin, 0, 0, 0, 0, 0, 0, e.value});
            break;
        case 3:
            colour = e.value;
            draws.push_back(Draw{DrawKind::shape_colour, 0, 0, 0, colour, 0, 0, 0});
            break;
        case 4:
            draws.push_back(Draw{DrawKind::disc, e.x, e.y, e.value, colour, 0, 0, 0});
            break;
        case 5:
            draws.push_back(Draw{DrawKind::circle, e.x, e.y, e.value, colour, 0, 0, 0});
            break;
        // Kind 6 and any unknown kind close the shape group.
        default:
            draws.push_back(Draw{DrawKind::shape_end, 0, 0, 0, 0, 0, 0, 0});
            break;
        }
    }
}

}  // namespace vesk::portable::ilvane6
