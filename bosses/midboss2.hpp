#pragma once
// The stage-2 midboss: it steps between three places in a row (x 816, 3072 and 5328), attacking at
// each, and flies off the top after its seventeenth move or when destroyed.
//
// It shares the midboss framework (midboss.hpp): the game state prepares its record (start frame
// 2600, at (3072, -512) moving down 16 a frame, 750 HP), calls `activate` every stage frame,
// `update` while it is active and `prepare_render` for the picture.
//
// Phases: 0 descending to (3072, 1024) (96 frames, cannot be hurt), 1 attacks 0, 1, 2, 3, 0, ...,
// each followed by a 52-frame move, 2 leaving upward (cannot be hurt), then 3 and inactive. It has
// no explosion: destroyed, it flies off all the same. Its enemy bar is full down to 750 HP.

#include <cstdint>
#include <vector>

#include "bosses/midboss.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::midboss2 {

struct System {
    static constexpr std::int32_t kBarDivisor = 750;
    static constexpr std::uint8_t kMoving = 255;

    midboss::Snapshot snapshot;  // `sprite` 0 facing forward, 1 moving left, 2 moving right
    std::uint8_t attack = 0;     // 0..3 the attack running; 255 moving
    std::uint8_t side = 0;       // 0 left, 1 centre, 2 right
    std::uint8_t moves = 0;      // moves made so far
    std::vector<midboss::Draw> draws;
    std::uint32_t score = 0;     // its growth is added to the player's score

    System() = default;
    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}

    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void reset() { midboss::reset(snapshot); }
    void update(const midboss::Context& ctx, bullet::System& bullets, gather::System& gathers,
                randring::SharedRandomRing& ring, const midboss::EventCallback& emit);
    // Refills `draws`. std::domain_error "Stage2 midboss sprite outside gameplay range" for a
    // `sprite` above 2 while it is drawn.
    void prepare_render(const midboss::Context& ctx);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midboss2
