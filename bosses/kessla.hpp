#pragma once
// The stage-4 boss met by the first character: a gunner behind four bits.
//
// A plain value record of the game state, built by `prepare_stage4` at stage load and started
// after the stage-4 dialogue. Each game frame the game state calls `update` with the context (the
// framework's, plus the damage with the bomb at full strength, which the bits take, and
// `guard_flystep`, always 1 in the game), reads `bit_hit` as a hit on the player and clears it;
// `prepare_render` refills `draws` (kessla_render.cpp, with the raster and the lines).
//
// The bits orbit the boss, shield it (its damage is divided by one more than the live bits), fire
// for it and are joined by lines in the picture; each can be shot down. After the entrance (phase
// 0, 97 frames; phase 1, 64 frames, the phase frame counting by 2; both unhurt) the fight is one
// long phase 2: wander 64 frames, choose a pattern, run it, wander again. The first pattern is 10;
// the first choice brings four bits (pattern 0); while bits live the choices draw from 1 to 7,
// never the same twice running; once they are gone a choice draws 1 to 7 in their bit-less form,
// the next gives 10 or 11 and the next brings new bits spinning the other way. Phase 2 ends by
// damage (HP `next_hp`, 0 after the stage-3 boss) or at the 52nd choice; phase 3 (32 frames)
// leads into the explosion 254 and the departure 255. Full HP 6000; items at HP 4500, 2500, 1000.
//
// Bit-less patterns fly to (3072, 1792) in fixed steps whose speed is a 16-bit integer division:
// a zero divisor or a quotient of 32768 is an error, as it was a machine fault.
//
// How the boss uses the head record beyond the framework: `sprite` is the cel (128..135);
// `pattern` 0..7, 10, 11, or 255 while wandering; `counter` counts the choices, then holds the
// quick-kill flag; `work[11]` is the flight step; `last_pattern` and `pattern_count` are the
// patterns' scratch bytes s2 and s3; `background` blue pulses in phase 2.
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

namespace vesk::portable::kessla {

struct Bit {
    std::uint8_t state = 0;  // 0 free; 1 moving out; 2, 3 orbiting; 128..159 dying (low bits count frames)
    std::uint8_t angle = 0;
    motion::Point position;
    std::uint16_t sprite = 0;        // 136..139 alive; explosion cels 4..11 while dying
    std::int16_t radius = 0;
    std::int16_t radius_speed = 0;
    std::int16_t hp = 0;
    std::int16_t damage = 0;         // taken this frame; non-zero draws it flashing
    std::int8_t spin = 0;            // angle added per frame

    friend bool operator==(const Bit&, const Bit&) = default;
};

// The framework's context, the damage with the bomb at full strength (the bits' damage; none when
// empty), and the guard that keeps the bit-less flights off a zero divisor.
struct Context : caddel::Context {
    caddel::Damage damage_full;
    std::uint8_t guard_flystep = 0;
};

// The two ways the bits fire.
inline constexpr std::uint16_t kTangentFire = 13460;  // each bit aims across its orbit
inline constexpr std::uint16_t kPlainFire = 13777;    // the template as it is

struct System {
    static constexpr std::int16_t kFullHp = 6000;

    caddel::Snapshot snapshot;
    std::array<Bit, 4> bits{};
    std::array<std::int16_t, 4> bit_hp = {220, 400, 280, 450};  // start HP of each bit
    // Screen points of the bits alive this frame, packed from the first entry.
    std::array<std::int16_t, 4> bit_screen_x{};
    std::array<std::int16_t, 4> bit_screen_y{};
    std::uint8_t last_pick = 0;       // the last pattern drawn from 1..7
    std::uint8_t last_pick_bits = 0;  // live bits at that choice
    std::uint8_t pulse_down = 0;      // 1 while the background blue falls
    std::int8_t bit_spin = 0;         // spin of the next set of bits
    std::uint8_t alive_bits = 0;      // counted by the last update_bits
    std::uint8_t bitless_picks = 0;   // choices in a row made without bits at it and the one before
    std::uint8_t reward_stage = 0;    // HP rewards paid, 0..3
    std::uint8_t bit_hit = 0;         // 1: a bit touched the player; the game state clears it
    std::uint16_t fire_mode = 0;      // kTangentFire or kPlainFire
    std::vector<caddel::Draw> draws;

    // One game frame.
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                randring::SharedRandomRing& ring, const caddel::EventCallback& emit);
    // One frame of the current pattern.
    void pattern(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                 randring::SharedRandomRing& ring, const caddel::EventCallback& emit);
    // The wind-up steps (pose, sounds, the circle at the casting point, the gather circles of the
    // attack patterns): 2 at phase frame 64, 1 above it, else 0.
    int phase_entry(gather::System& gathers, const enemy::BulletTemplate& volley, const caddel::EventCallback& emit);
    // One wandering step.
    void move(randring::SharedRandomRing& ring);
    // One step of a flight of `steps` steps to (3072, 1792); true once it is over (that step does
    // not move). The first step sets the velocity: the distance divided by steps / 2 - 6, with the
    // errors of `divide`; from step `steps` - 12 on the velocity halves each step.
    bool flystep(std::int16_t steps);
    // The hit step of phase 2; true when `hp` reached `next_hp`.
    bool hittest_phase(const Context& ctx, const caddel::EventCallback& emit);
    // Four new bits around the boss.
    void initialize_bits(randring::SharedRandomRing& ring);
    // One frame of the bits: dying ones count down, live ones orbit, take damage and touch the
    // player; the live ones' screen points are packed.
    void update_bits(const Context& ctx, spark::System& sparks, randring::SharedRandomRing& ring,
                     const caddel::EventCallback& emit);
    // The template from every live bit, by `fire_mode`; std::domain_error "unknown original Kessla
    // bit-fire callback" for another mode when a bit fires.
    void fire_bits(const Context& ctx, bullet::System& bullets, randring::SharedRandomRing& ring);
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    // Refills `draws`: the boss, the lines between the live bits, each bit (kessla_render.cpp).
    // std::domain_error "Kessla render alive count exceeds four owned bits" when `alive_bits` > 4.
    void prepare_render();

    friend bool operator==(const System&, const System&) = default;
};

// The boss from the head record of the boss before it: the head kept but for phase 0, at
// (3072, 1024) and still, cel 128, HP 6000, counter, phase frame, damage and pattern 0, both small
// rings stopped, the reward flag set, hit box (384, 384); all own fields 0 but the bits' start HP.
System prepare_stage4(caddel::Snapshot base);

// The flight's 16-bit signed division, truncating: std::domain_error "original Kessla flystep IDIV
// by zero" for b = 0 and "original Kessla flystep IDIV overflow" for a quotient of 32768.
std::int16_t divide(std::int16_t a, std::int16_t b);

}  // namespace vesk::portable::kessla
