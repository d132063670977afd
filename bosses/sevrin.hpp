#pragma once
// The stage-2 boss: two hands that launch rays, circling ring volleys, a spiral of turning bullets
// and a closing storm of stacked spreads.
//
// A plain value record of the game state, started after the stage-2 boss dialogue. Each game frame
// the game state calls `update` with the boss context and the shared systems; `prepare_render` then
// refills `draws` (the boss cel, one line per ray, the explosion rings). It follows the boss
// framework (caddel.hpp): the head record, the event records, the defeat sequence of phases 254 and
// 255, and the common departure copy.
//
// Phases: 0 entrance (321 frames, cannot be hurt), 1 pause (32 frames, cannot be hurt), 2 hand
// patterns between circling ring volleys (until HP 3300 or the eleventh pattern), 3 spiral (until
// HP 2050 or phase frame 2001), 4 the hand patterns in their hard form (until HP 550 or the
// eleventh pattern), 5 the storm (until HP 0 or phase frame 700), 6 defeat prelude (32 frames),
// then 254 and 255. Full HP 4800; damage beyond a phase's threshold is lost.
//
// The hands are 192 subpixels to each side of the boss and 160 above it. A ray is a straight beam:
// its head flies from the hand to the playfield edge at 256 subpixels a frame and bursts there into
// three turning bullets, then its tail follows the same way and the ray is gone. Six ray slots; a
// launch that finds none free is skipped. Rays survive phase changes.
//
// How the boss uses the head record beyond the framework: `pattern` is the circling (0) or a hand
// pattern (1..4) in phases 2 and 4, waiting (0) or firing (1) in phases 3 and 5; `counter` counts
// the patterns of phases 2 and 4 and after phase 5 holds the quick-kill flag; `params[0]` is the
// period of phase 5's stacked spread (by rank: 255, 128, 32, 8); phase 5 keeps its volley step in
// `work[11]`, angle B in `last_pattern` and angle A in `pattern_count`.
//
// Units as the framework's: subpixels, 8-bit angles, game frames; draws in frame pixels.

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::sevrin {

// One ray slot.
struct Ray {
    std::uint8_t ray_state = 0;  // 0 free, 1 the head flies, 2 the tail flies
    motion::Point head;
    motion::Point tail;
    motion::Point velocity;

    friend bool operator==(const Ray&, const Ray&) = default;
};

struct System {
    static constexpr std::int16_t kFullHp = 4800;
    static constexpr std::size_t kRays = 6;

    caddel::Snapshot snapshot;
    std::array<Ray, kRays> rays{};
    std::uint8_t volleys = 0;  // phase-3 volleys fired; never reset
    std::vector<caddel::Draw> draws;

    System() = default;
    // The prepared state on a default head record. std::invalid_argument
    // "Sevrin belongs to the ordinary four-rank route" above rank 3.
    explicit System(unsigned rank);

    // One game frame. std::domain_error "Sevrin stack period would divide by zero in the original"
    // when phase 5 meets a zero `params[0]`; the systems fail as their own headers say.
    void update(const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                randring::SharedRandomRing& ring, const caddel::EventCallback& emit);
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    // Refills `draws` for the frame counter `frame` (sevrin_render.cpp).
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

// The stage-2 boss from the head record of the boss before it, which carries over but for: phase,
// phase frame, pattern, counter and damage 0, at (3072, 1296) and still, pose 0, hit box (384, 384),
// the reward flag set, both small rings stopped, and `params[0]` the stacked-spread period of the
// rank. No rays, no volleys, no draws.
// std::invalid_argument "Sevrin belongs to the ordinary four-rank route" above rank 3.
System prepare_stage2(caddel::Snapshot base, unsigned rank);

}  // namespace vesk::portable::sevrin
