#pragma once
// The Extra-stage midboss: it cannot be hurt; it circles, fires, drops items and leaves.
//
// It shares the midboss framework (midboss.hpp): the Extra record's preparation gives its record
// (start frame 5400, at (-256, 4096) moving (64, -64), `hp` 4096, `angle` 96), and the game state
// calls `activate` every stage frame, `update` while it is active and `prepare_render` for the
// picture. It has no own fields and no score. `hp` is the radius of its orbit around (3072, 1536)
// in subpixels and `angle` the orbit angle; the velocity's x is its sideways speed from phase 3
// on.
//
// Phases by time alone: 0 spiralling in to radius 128, 1 out to 896, 2 in again with rings
// (320 frames each), 3 swinging sideways with turning spreads (640 frames), 4 swinging wider with
// double rings (440 frames), 5 item drops and spreads (518 frames), 6 leaving sideways; then
// inactive. It sends no damage box, enemy bar or homing-target events.

#include <cstdint>
#include <vector>

#include "bosses/midboss.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::midbossx {

struct System {
    midboss::Snapshot snapshot;
    std::vector<midboss::Draw> draws;

    System() = default;
    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}

    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void reset() { midboss::reset(snapshot); }
    void update(const midboss::Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring,
                const midboss::EventCallback& emit);
    void prepare_render(const midboss::Context& ctx);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midbossx
