#pragma once
// The stage-5 boss: nineteen phases of attack pairs fired between random teleports, attacks from
// the centre of the playfield and thick-laser phases, on the shared boss framework (caddel.hpp).
//
// The game state builds the live boss from the stage-5 record (stage5::prepare) after the boss
// dialogue, with the dialogue's colour in `background` and `std_callback_frame` 60000, then calls
// `update` once per game frame while the boss is active, `apply_departure` during its departure
// and `prepare_render` (ilvane5_render.cpp) for the draw list.
//
// Phases: 0 entrance (129 frames) and 1 (64 frames), both unhurt; then, with the HP each phase
// ends at (or at its limit, `hp` being set to the threshold either way, so damage never carries
// over):
//   2, 5, 8, 11, 14  attack pairs: attacks 3, 4, 3, 4, each followed by a random teleport; the
//                    fourth teleport ends the phase. 7900, 6000, 4100, 2100, 900
//   3, 6, 9, 12, 15  teleport to the centre (3072, 1280), unhurt
//   4, 7, 10         attack 2 from the centre, 500 frames. 7100, 5200, 3300
//   13, 16           attack 5, a thick laser and closing circles, 288 frames, unhurt
//   17               attack 6, 1000 frames, down to 0 HP; a kill in time sets the quick-kill flag
//   18               32 frames of rings, then 254 (explosion) and 255 (departure)
// A phase won by damage pays 19,200 points in 15 popups and drops five items; the quick kill pays
// 60 popups, 11,264 points (60 x 1280 taken modulo 65,536).
//
// A teleport shrinks the boss into a disc for 32 frames, moves it for 64 and grows it back for 8;
// it cannot be hit meanwhile. A random one draws x, then y, from the ring.
//
// Every bullet add hands the bullet system's player-hit flag to the laser pool: the flag is taken
// aside, the add runs on a clear flag, a hit raises the laser pool's flag, and the bullet system
// gets back the old flag ORed with the new one.

#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/ilvane5_render.hpp"
#include "bosses/thick_lasers.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::ilvane5 {

// The attacks of `pattern`; any other value is refused.
enum class Attack : std::uint8_t {
    centre = 2,  // gather circles, then aimed-at-random special volleys every 16 frames
    rings = 3,   // growing rings every 16 frames at the angle the template holds
    fans = 4,    // narrowing aimed fans every 8 frames
    laser = 5,   // closing circles, the thick laser, a palette glow, rings and a stream
    last = 6,    // four turning special streams every 8 frames
};

// Pattern values of the attack-pair phases besides the attacks 3 (0) and 4 (1).
inline constexpr std::uint8_t kChoose = 254;
inline constexpr std::uint8_t kTeleport = 255;

// Teleport states.
inline constexpr std::uint8_t kIdle = 0;
inline constexpr std::uint8_t kShrinking = 1;
inline constexpr std::uint8_t kMoving = 2;
inline constexpr std::uint8_t kGrowing = 3;

struct System {
    static constexpr std::int16_t kFullHp = 9000;
    static constexpr std::uint8_t kLastPhase = 18;

    caddel::Snapshot snapshot;
    // 60000 when the game state builds the live boss, 0 from the entrance's first frame on (the
    // diagnostics check it once `entrance_started` is set).
    std::uint16_t std_callback_frame = 0;
    std::uint8_t glow = 0;        // the palette tone attack 5 raises and lowers
    std::uint8_t move_state = 0;  // kIdle, kShrinking, kMoving, kGrowing
    std::uint8_t entrance_started = 0;
    std::vector<Draw> draws;      // prepare_render's list

    System() = default;
    // From a copy of the stage-5 record's boss part (the dialogue's result in it).
    explicit System(const caddel::Snapshot& head) : snapshot(head) {}

    // One game frame: the bullet template's origin follows the boss ((0, 256) below its centre),
    // the phase runs (phases above 18: caddel::update_defeat only), the lasers move and test the
    // player, and the HP bar event {5, hp, 9000} closes the frame.
    void update(const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers, laser::System& lasers,
                randring::SharedRandomRing& ring, const caddel::EventCallback& emit);

    // One frame of a teleport, to (3072, 1280) when `fixed_target` is non-zero, else to a random
    // point (x 1024..5119, then y 1024..2047). True in the frame it ends (`pattern` is then 254).
    // The caller advances `phase_frame`.
    bool move(std::uint16_t fixed_target, randring::SharedRandomRing& ring);

    // One frame of an attack, by `phase_frame`. std::invalid_argument "unknown Ilvane5 attack" for
    // a value outside 2..6.
    void pattern(Attack attack, const caddel::Context& ctx, bullet::System& bullets, gather::System& gathers,
                 laser::System& lasers, randring::SharedRandomRing& ring, const caddel::EventCallback& emit);

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

    // Refills `draws` for the game's frame counter: the boss (or its teleport disc), the explosion
    // rings, and the lasers of `lasers` as shape records (none in phase 255). Clears `damage` once
    // the hit flash is drawn.
    void prepare_render(std::uint16_t frame, const laser::System& lasers);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::ilvane5
