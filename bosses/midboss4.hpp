#pragma once
// The stage-4 midboss: a hatch that opens to attack, flying from one side of the playfield to the
// other between attacks. It comes twice in the stage.
//
// It shares the midboss framework (midboss.hpp): the game state prepares its record (start frame
// 2800, at (2304, -512) moving (64, 32) a frame, 1200 HP), calls `activate` every stage frame,
// `update` while it is active and `prepare_render` for the picture. When its first appearance is
// over (destroyed or gone) it arms its own record for the second: start frame 5600, at
// (3840, -512) moving (-64, 32), 1200 HP.
//
// Phases: 0 descending to (5376, 1024), the second time to (768, 1024) (48 frames, cannot be
// hurt), 1 attacks 0, 1, 2, 3 in turn, each opening and closing the hatch, each followed by a
// flight to the other side (nine attacks; the ninth flight leaves the playfield), 254 explosion
// (128 frames) when destroyed, 255 when gone; then inactive. Its enemy bar is full down to
// 1200 HP.

#include <cstdint>
#include <vector>

#include "bosses/midboss.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::midboss4 {

struct System {
    static constexpr std::int32_t kBarDivisor = 1200;
    static constexpr std::uint8_t kMoving = 255;
    static constexpr std::uint16_t kFirstStart = 2800;
    static constexpr std::uint16_t kSecondStart = 5600;

    midboss::Snapshot snapshot;  // `sprite` 0..3 the hatch opening, 4..11 explosion cels
    std::uint8_t attack = 0;     // 0..3 the attack running; 255 moving
    std::uint8_t moves = 0;      // flights made so far
    std::uint8_t volleys = 0;    // raised each time attack 2 opens; never reset
    std::vector<midboss::Draw> draws;
    std::uint32_t score = 0;     // its growth is added to the player's score

    System() = default;
    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}

    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void reset() { midboss::reset(snapshot); }
    // One frame; the gather system is not used by this midboss.
    void update(const midboss::Context& ctx, bullet::System& bullets, gather::System& gathers,
                randring::SharedRandomRing& ring, const midboss::EventCallback& emit);
    void prepare_render(const midboss::Context& ctx);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midboss4
