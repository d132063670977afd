// The stage-4 caster's draw list, and the sprite raster and backdrop mode of both stage-4 rivals.

#include <stdexcept>

#include "bosses/tarin.hpp"
#include "bosses/tarin_render.hpp"

namespace vesk::portable::tarin {

// Rebuilds the list on each call. The hit flash lasts one render, because the damage mark is
// cleared right after its draw is queued. Explosions always go last.
void System::prepare_render(std::uint16_t frame) {
    draws.clear();
    caddel::Snapshot& s = snapshot;
    // Converts subpixels to pixels, rounding toward minus infinity: 3072 gives 192.
    const auto px = [](int v) { return static_cast<std::int16_t>(v >> 4); };
    const std::int16_t x = px(s.motion.current.x);
    const std::int16_t y = static_cast<std::int16_t>(px(s.motion.current.y) - 16);
    if (s.phase <= 253) {
        if (moving != 0) {
            draws.push_back(caddel::Draw{caddel::DrawKind::overlay_sprite, px(s.motion.previous.x),
                                         static_cast<std::int16_t>(px(s.motion.previous.y) - 16), s.sprite, 9, {}});
        }
        // Sprite 136 cycles through cels 136..139, one step per 4 frames: frame 13 gives 13 >> 2 =
        // 3, so cel 139.
        const std::uint16_t cel = s.sprite == 136 ? static_cast<std::uint16_t>(136 + ((frame >> 2) & 3)) : s.sprite;
        draws.push_back(caddel::Draw{s.damage != 0 ? caddel::DrawKind::flash_sprite : caddel::DrawKind::sprite, x, y,
                                     cel, 0, {}});
        s.damage = 0;
        for (std::size_t i = 0; i < orbs.size(); ++i) {
            const Orb& orb = orbs[i];
            // Free orbs are skipped, and so are orbs more than 255 subpixels above the top.
            if (orb.state == 0 || orb.position.y < -255) continue;
            // The index staggers the orbs, and each orb steps to its next cel every 2 frames.
            const auto cel_i = static_cast<std::uint16_t>(orb_sprite + (((frame + i) >> 1) & 3));
            draws.push_back(caddel::Draw{caddel::DrawKind::wrap_sprite, static_cast<std::int16_t>(px(orb.position.x) + 16),
                                         px(orb.position.y), cel_i, 0, {}});
        }
    } else if (s.phase == 254) {
        draws.push_back(caddel::Draw{caddel::DrawKind::defeat_sprite, x, y, s.sprite, 0, {}});
    }
    caddel::prepare_explosions(s, draws);
}

// The empty-sheet test comes first, so an empty sheet draws nothing even when the callables are
// empty.
void raster_sprite(const sprite::Sheet& sheet, std::uint32_t cel, int x, int y, caddel::DrawKind kind,
                   const PixelReader& read, const PixelWriter& write) {
    if (sheet.width == 0 || sheet.height == 0 || sheet.count == 0) return;
    if (!write || (kind == caddel::DrawKind::overlay_sprite && !read)) throw std::bad_function_call();
    raster_cel(sheet, cel, x, y, kind, read, write);
}

Backdrop backdrop(std::uint8_t phase, std::int16_t phase_frame) {
    switch (phase) {
    case 0:
    case 255:
        return {static_cast<std::uint8_t>(phase_frame > 2 ? 1 : 0), 0};
    case 1: {
        // Division truncates: phase frame 60 gives cel 7 and mode 2, while frame 64 gives cel 8
        // and mode 3.
        const auto cel = static_cast<std::int16_t>(phase_frame / 8);
        return {static_cast<std::uint8_t>(cel <= 7 ? 2 : 3), cel};
    }
    case 254:
        return {0, 0};
    default:
        return {4, 0};
    }
}

}  // namespace vesk::portable::tarin
