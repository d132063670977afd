#pragma once
// The stage-4 boss met by the second character: a caster who throws glowing orbs besides bullets.
//
// A plain value record of the game state, built by `prepare_stage4` at stage load and started
// after the stage-4 dialogue. Each game frame the game state calls `update` with the context (the
// framework's, plus `orb_hit`: the shot test at full bomb strength, which spends the player's shots
// that strike an orb), reads `player_hit` as a hit on the player and clears it; `prepare_render`
// refills `draws`. It follows the boss framework (caddel.hpp) for the head record, events, defeat
// sequence and departure copy.
//
// Phases: 0 entrance (97 frames) and 1 (64 frames, the phase frame counts by 2), both unhurt;
// then attack phases 2, 4, 6, 8, 9 and 11 with the returns 3, 5, 7 and 10 (64 frames each)
// between them, and 12 (32 frames) before the explosion 254 and the departure 255. An attack
// phase ends by damage at its threshold (7900, 6300, 4500, 2700, 900, 0; full HP 9100) or after a
// number of moves or choices (9, 18, 11, 10, 12; phase 11 after frame 999). Either end sets `hp`
// to the threshold; only an end by damage pays the rewards and the items.
//
// Orbs: 32 slots. A circling orb rides on a circle that widens to radius 1024 around
// `orbit_centre`, then flies off at a right angle to its circling; a streamed orb flies straight
// out. Flying orbs fall (velocity y + 1 a frame), bounce off both side walls and vanish below the
// playfield. They move, hurt and are drawn in every phase up to 12, across phase changes.
//
// How the boss uses the head record beyond the framework: `sprite` is the pose cel (128 idle, 129,
// 130..135 gathering, 136 casting and drawn animated); `pattern` the attack, 255 moving or
// choosing; `counter` the moves or choices of an attack phase, then the quick-kill flag;
// `params[0]`, `params[1]`, `work[0..4]` the rank row; `work[8]` the last phase-4 wave.
//
// Its sprite raster and backdrop mode, which serve both stage-4 rivals, are in tarin_render.hpp.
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

namespace vesk::portable::tarin {

struct Orb {
    std::uint8_t state = 0;  // 0 free, 1 circling, 2 flying
    std::uint8_t angle = 0;
    motion::Point position;
    motion::Point centre;    // of the circle it rides while circling
    motion::Point velocity;
    std::int16_t timer = 0;  // circling: frames left; flying: frames flown
    std::int16_t radius = 0;
    std::uint8_t speed = 0;  // launch speed
    std::int8_t spin = 0;    // angle step while circling

    friend bool operator==(const Orb&, const Orb&) = default;
};

// The framework's context; `orb_hit` is asked about every orb's box each frame (its result is
// ignored: the game state spends the shots it finds there). Empty: no shots are spent.
struct Context : caddel::Context {
    caddel::Damage orb_hit;
};

struct System {
    static constexpr std::int16_t kFullHp = 9100;
    static constexpr std::size_t kOrbs = 32;

    caddel::Snapshot snapshot;
    std::uint8_t stream_angle = 0;  // direction of the next streamed orb
    motion::Point stream_origin;    // where orbs start
    motion::Point orbit_centre;     // centre of circling orbs
    std::int16_t orbit_time = 0;    // frames a circling orb circles
    std::uint8_t orb_speed = 0;     // launch speed of orbs
    std::int8_t orb_spin = 0;       // circling step; also taken from `stream_angle` per streamed orb
    std::array<Orb, kOrbs> orbs{};
    std::int8_t turn = 0;           // phase-2 aimed stream: +2 or -2 a volley
    std::uint8_t pulse_down = 0;    // background pulse: 0 rising, 1 falling
    std::uint8_t orb_sprite = 0;    // first of the four orb cels
    std::uint8_t moving = 0;        // 1 during a side-step (an afterimage is drawn)
    std::int8_t swing = 0;          // 120 or -120, toggled by the phase-8 side attack
    std::uint8_t player_hit = 0;    // 1: an orb touched the player; the game state clears it
    std::vector<caddel::Draw> draws;

    // One game frame; the spark system is not used.
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                randring::SharedRandomRing& ring, const caddel::EventCallback& emit);
    // One frame of every orb: circling, flying, then the box event, the shot test and the contact
    // test of each slot still busy.
    void update_orbs(const Context& ctx, const caddel::EventCallback& emit);
    // Up to `count` circling orbs in the free slots, spread evenly from `first_angle`.
    // std::domain_error "original Tarin spinning-orb IDIV by zero" for a count of 0 while a slot is
    // free (a full pool drops the wave silently).
    void add_spinning(std::uint8_t first_angle, std::int16_t count);
    // One streamed orb in the first free slot (none when all are taken).
    void add_moving();
    // One step of the background red pulse between 65 and 239.
    void pulse();
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    // Refills `draws` for the frame counter `frame`.
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

// The boss from the head record of the boss before it and the difficulty rank (any rank above 3
// takes the row of rank 1): the head kept but for phase, phase frame, pattern, counter and damage
// 0, both small rings stopped, the reward flag set, at (3072, 1024) and still, cel 128, hit box
// (384, 384), and the rank row in `params` and `work[0..4]`; all own fields 0.
System prepare_stage4(caddel::Snapshot base, std::uint32_t rank);

}  // namespace vesk::portable::tarin
