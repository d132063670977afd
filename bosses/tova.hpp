#pragma once
// The stage-3 boss: a scythe thrower on an orbit, fighting in five acts.
//
// A plain value record of the game state, started after the stage-3 boss dialogue (which may come
// while the stage's waves still run). Each game frame the game state calls `update` with the boss
// context (the framework's, plus the damage with the bomb at full strength) and the shared
// systems, reads `scythe_hit` as a hit on the player and clears it; `prepare_render` refills
// `draws`. It follows the boss framework (caddel.hpp) for the head record, events, defeat
// sequence and departure copy.
//
// Phases: 0 (one frame), 1 prelude (swaying and throwing, cannot be hurt, until the stage frame
// exceeds 9239), 2 descent (32 frames, cannot be hurt), 3 the fight on the orbit around
// (3072, 1536): five acts of patterns, each act ended by damage (HP 4700, 3300, 2100, 700) or by a
// pattern count (7, 15, 23, 31 patterns begun in all; an act that times out drops HP to 4500,
// 3000, 1500, 0), the last act by HP 0 or after the 39th pattern; 4 defeat prelude (32 frames);
// then 254 and 255. Full HP 6000.
//
// The scythe: wound up for 64 frames (it appears at the boss on the 56th), it homes on the player
// for 16 frames, flies on, curves away near a playfield edge until it has slowed down, flies back
// and is caught; the catch winds down for 32 frames. While it flies the player's shots push it
// back, and it hits the player within 384 subpixels on both axes. It runs in every phase.
//
// How the boss uses the head record beyond the framework: `sprite` is the cel itself (134..141);
// `pattern` 0..8 in phase 3 and 255 between patterns (0 or 255 in phase 1); `counter` counts the
// patterns begun in phase 3 (it runs on across acts), then holds the quick-kill flag; `angle` is
// the orbit angle (the patterns turn the template's angle, never this one); the x of
// `motion.previous` is the orbit radius in phase 3, where the boss is placed, never moved.
//
// Units as the framework's: subpixels, 8-bit angles, game frames; draws in frame pixels.

#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::tova {

// The boss state: the framework's head record followed by the scythe and the acts.
struct Snapshot : caddel::Snapshot {
    // 0 idle, 1 wind-up, 2 homing, 3..6 curving at the left, right, bottom or top edge,
    // 7 returning, 8 caught.
    std::uint8_t scythe_state = 0;
    std::uint8_t scythe_flight = 0;  // 1 while it flies (moves, takes hits, is drawn); 2 the frame after the catch
    motion::Motion scythe;
    std::uint16_t scythe_frame = 0;  // frames in the wind-up, homing or caught state
    std::uint8_t scythe_angle = 0;
    std::uint8_t scythe_speed = 0;   // subpixels a frame
    std::int8_t scythe_turn = 0;     // the last homing turn: 1, -1 or 0
    std::int16_t orbit_frame = 0;    // 0..767
    std::uint8_t act = 0;            // 0..4 in phase 3
    std::uint8_t scythe_hit = 0;     // 1: the scythe touched the player; the game state clears it

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The framework's context with the damage the bomb deals at full strength, which judges the shots
// on the scythe (`damage` when it is empty).
struct Context : caddel::Context {
    caddel::Damage damage_full;
};

struct System {
    static constexpr std::int16_t kFullHp = 6000;

    Snapshot snapshot;
    std::vector<caddel::Draw> draws;

    System() = default;
    explicit System(const Snapshot& prepared) : snapshot(prepared) {}

    // One game frame: the scythe first, then the phase.
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                randring::SharedRandomRing& ring, const caddel::EventCallback& emit);
    // One frame of the scythe.
    void update_scythe(const Context& ctx, const caddel::EventCallback& emit);
    // Readies a throw at `target`: speed 8, heading from the boss to the target, wind-up from 0.
    void initialize_scythe(motion::Point target);
    // One step of the orbit: the radius and angle by `orbit_frame` (a 768-frame cycle of widening,
    // turning and narrowing), then the boss placed on it. The caller counts `orbit_frame`.
    void update_orbit();
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    // Refills `draws` for the frame counter `frame`.
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

// The stage-3 boss from the head record of the boss before it, which carries over but for: phase,
// phase frame, pattern, counter and damage 0, at (3072, 1024) and still, cel 134, hit box
// (384, 384), the reward flag set, both small rings stopped; the scythe and acts all 0.
Snapshot prepare_stage3(caddel::Snapshot base);

// The stage-3 backdrop for the boss state: code 1 with the boss's previous position and, while the
// scythe flies, the scythe's (phases 0 and 1 after their frame 2); 3 with `value`
// floor(phase frame / 2) (phase 2); 2 (phases 3 to 253); 1 without points (phase 255 after its
// frame 2); 0 otherwise. Nothing in the game calls it; it states the boss's side of the backdrop.
struct Backdrop {
    std::uint32_t code = 0;
    std::uint16_t value = 0;
    std::vector<motion::Point> points;

    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

Backdrop backdrop(const Snapshot& snapshot);

}  // namespace vesk::portable::tova
