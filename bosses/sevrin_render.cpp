// The stage-2 boss's draw list, the pixels of a ray and the backdrop code.

#include "bosses/sevrin_render.hpp"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "bosses/sevrin.hpp"

namespace vesk::portable::sevrin {

namespace {

caddel::Draw boss_cel(caddel::DrawKind kind, int x, int y, int sprite) {
    return caddel::Draw{kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::uint16_t>(sprite), 0, {}};
}

// A ray end on the frame: the division truncates toward zero.
motion::Point ray_end(motion::Point p) {
    // Division truncates toward zero, unlike a shift: x = -24 gives -24 / 16 = -1 and so pixel 31,
    // where -24 >> 4 would give -2 and pixel 30. The 32 and 16 are the offsets from the playfield
    // to the frame.
    return {static_cast<std::int16_t>(p.x / 16 + 32), static_cast<std::int16_t>(p.y / 16 + 16)};
}

bool on_frame(motion::Point p) {
    // The casts make negative coordinates count as too large: -1 becomes 65535 and fails the test,
    // so one unsigned compare per axis checks both bounds.
    return static_cast<std::uint16_t>(p.x) < 640 && static_cast<std::uint16_t>(p.y) < 400;
}

}  // namespace

void System::prepare_render(std::uint16_t frame) {
    draws.clear();
    caddel::Snapshot& s = snapshot;
    // The top-left corner of the 64x64 cel.
    const int x = s.motion.current.x >> 4;
    // The cel's top edge sits 16 pixels above the boss's converted y. These shifts floor negative
    // values, unlike ray_end's division.
    const int y = (s.motion.current.y >> 4) - 16;
    const int pose = s.sprite;
    if (s.phase <= 1) {
        // (frame >> 2) & 3 steps through 0..3 and changes once every 4 frames, so phases 0 and 1
        // cycle four cels.
        draws.push_back(boss_cel(caddel::DrawKind::sprite, x, y, 146 + pose + ((frame >> 2) & 3)));
        if (s.phase == 0 && s.phase_frame > 128) {
            // Three circles closing in on the boss during the entrance.
            const int r = 640 - 2 * s.phase_frame;
            const auto circle = [&](int radius, std::uint8_t colour) {
                draws.push_back(caddel::Draw{caddel::DrawKind::circle, static_cast<std::int16_t>(x + 32),
                                             static_cast<std::int16_t>(y + 24), static_cast<std::uint16_t>(radius),
                                             colour, {}});
            };
            circle(r, 7);
            circle(r + 6, 6);
            circle(r + 12, 6);
        }
    } else if (s.phase <= 253) {
        int cel = 146 + pose;
        // Poses 0 and 12 animate over four cels and poses 4 and 6 over two. Every other pose shows
        // its single cel.
        if (pose == 0 || pose == 12) {
            cel += (frame >> 2) & 3;
        } else if (pose == 4 || pose == 6) {
            cel += (frame >> 2) & 1;
        }
        draws.push_back(boss_cel(s.damage != 0 ? caddel::DrawKind::flash_sprite : caddel::DrawKind::sprite, x, y, cel));
        for (const Ray& ray : rays) {
            if (ray.ray_state == 0) continue;
            const motion::Point head = ray_end(ray.head);
            // Each ray that is not free becomes one colour-9 line from its head to its tail, both
            // converted by ray_end.
            draws.push_back(caddel::Draw{caddel::DrawKind::line, head.x, head.y, 0, 9, ray_end(ray.tail)});
        }
    } else if (s.phase == 254) {
        // Phase 254 passes the pose itself as the sprite number, without the 146 base. Phase 255
        // draws no boss cel, only the explosions added below.
        draws.push_back(boss_cel(caddel::DrawKind::defeat_sprite, x, y, pose));
    }
    caddel::prepare_explosions(s, draws);
}

std::vector<motion::Point> ray_pixels(motion::Point from, motion::Point to) {
    if (!on_frame(from) || !on_frame(to)) throw std::out_of_range("Sevrin ray exceeds default screen clip");
    // Equal x keeps the given order, so a vertical line runs from `from` to `to`.
    if (to.x < from.x) std::swap(from, to);
    const int dx = to.x - from.x;
    const int dy = std::abs(to.y - from.y);
    const int y_step = to.y < from.y ? -1 : 1;
    const bool steep = dy > dx;
    const int n = steep ? dy : dx;
    const int m = steep ? dx : dy;
    // Example: dx = 4 and dy = 2 give step = 2 * 65536 / 4 = 32768.
    const std::uint32_t step = n == 0 ? 0 : static_cast<std::uint32_t>(m) * 65536u / static_cast<std::uint32_t>(n);

    std::vector<motion::Point> pixels;
    pixels.reserve(static_cast<std::size_t>(n) + 1);
    int x = from.x;
    int y = from.y;
    // Trace for (0,0) to (4,2): the fraction goes 65536 (carry), 32768, 65536 (carry), 32768. This
    // yields (0,0), (1,1), (2,1), (3,2), (4,2).
    std::uint32_t fraction = 32768;
    for (int i = 0;; ++i) {
        pixels.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
        // The break comes after pushing, so the loop yields n + 1 points. A single point (n = 0)
        // yields just itself.
        if (i == n) break;
        fraction += step;
        const bool carry = fraction >= 65536;
        fraction &= 0xFFFF;
        if (steep) {
            y += y_step;
            if (carry) ++x;
        } else {
            ++x;
            if (carry) y += y_step;
        }
    }
    return pixels;
}

Backdrop backdrop(const caddel::Snapshot& s) {
    switch (s.phase) {
    case 0:
    case 254:
        return {};
    case 255:
        return {s.phase_frame > 2 ? 1u : 0u, 0};
    case 1:
        // The value counts phase 1's frames at half rate.
        return {3, static_cast<std::uint16_t>(s.phase_frame >> 1)};
    default:
        return {2, 0};
    }
}

}  // namespace vesk::portable::sevrin
