#pragma once
// The stage-3 midboss: it attacks, then dashes along a fixed schedule of twelve directions, and so
// on, until it is destroyed or dashes off the playfield.
//
// It shares the midboss framework (midboss.hpp): the game state prepares its record (start frame
// 1600, at (3072, -512) moving down 64 a frame, 850 HP), calls `activate` every stage frame,
// `update` while it is active and `prepare_render` for the picture.
//
// Phases: 0 descending to (3072, 768) (20 frames, cannot be hurt), 1 attacks (from a random first
// one, then by the dash count) each followed by a 68-frame dash (63 frames at 32 a frame, closing
// circles as it stops), 254 explosion (128 frames) when destroyed, 3 when it has left the
// playfield; inactive after either.
//
// The schedule has twelve entries; a midboss still alive after them goes round the schedule again
// (`fly_angles[dashes mod 12]`): that thirteenth dash and the fourteenth take it off through the
// bottom of the playfield, with either `mirror`. Its enemy bar is full down to 850 HP.

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/midboss.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::midboss3 {

// The dash directions, in order.
inline constexpr std::array<std::uint8_t, 12> fly_angles = {24, 104, 152, 232, 0, 96, 160, 64, 224, 128, 32, 96};

struct System {
    static constexpr std::int32_t kBarDivisor = 850;
    static constexpr std::uint8_t kDashing = 255;

    midboss::Snapshot snapshot;  // `sprite` 0 hovering, 1 dashing, 4..11 explosion cels
    std::uint8_t attack = 0;     // 0..3 the attack running; 255 dashing
    std::uint8_t mirror = 0;     // 1 mirrors every dash left to right
    std::uint8_t dashes = 0;     // dashes begun so far
    std::vector<midboss::Draw> draws;
    std::uint32_t score = 0;     // its growth is added to the player's score

    System() = default;
    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}

    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void reset() { midboss::reset(snapshot); }
    void update(const midboss::Context& ctx, bullet::System& bullets, gather::System& gathers,
                randring::SharedRandomRing& ring, const midboss::EventCallback& emit);
    void prepare_render(const midboss::Context& ctx);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midboss3
