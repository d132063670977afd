#pragma once
// The second boss of the Extra stage, on the shared boss framework (caddel.hpp).
//
// The game state starts it after the second Extra dialogue, in place of the first Extra boss
// (vorlane.hpp), from a base record it builds: every field 0, then the first boss's head, the game
// state's thick-laser pool and the first boss's `guard`, so that a bomb guard still counting when
// that boss fell carries into this fight. `prepare_after_dialog` places it; the game state then
// calls `update` once per game frame and `prepare_render` (sorlane_render.hpp) once per game frame
// with mode 0. Around each update it hands the bullet system's player-hit flag into the record's
// own laser pool and takes it back from there. Phase 255 (the departure) is the game state's.
//
// Unlike the other bosses it keeps its whole state in its own record, `Snapshot`, which begins
// with a `caddel::Snapshot` (`head`) so that the framework's defeat sequence and explosion rings
// run on it unchanged, and goes on with the falling columns, its own laser pool and the glide.
//
// Phases: 0 entrance (129 frames, hits flash but cost nothing), 1 pause (64), 2 to 5 attack pairs
// alternating with 64-frame glides (an attack lasts 144 frames; after 18 glides a ring volley joins
// in and the 22nd glide ends the phase by time), 6 a glide back to the centre (128), 7 a timed
// attack (until frame 1500), 8 the last attack (until frame 5000; a win in time is the quick kill),
// 9 rings (32), then 254 (explosion). Full HP 18700; the phases end at 14700, 12700, 8900, 5500,
// 3000 and 0. A phase won by damage pays 62,464 points (100 popups, a 16-bit amount) and five
// items; the quick kill 59,392 (200 popups).
//
// Two rules run through the fight: while the boss glides (`wave` non-zero) it shimmers and cannot
// be hit; while the player's bomb runs, and for 30 frames after, `guard` keeps damage off.
//
// Units: subpixels (1/16 pixel) of the playfield with 16-bit wrap-around, 8-bit angles, game
// frames. The order of random draws is behaviour (demos replay on it): every draw is made whether
// or not the event callback is empty.

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/sorlane_render.hpp"
#include "bosses/thick_lasers.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::sorlane {

// One falling column of bullets; `position` is its top (y 0).
struct Column {
    motion::Point position;

    friend bool operator==(const Column&, const Column&) = default;
};

struct Snapshot {
    // The framework's head. `pattern` in phases 2 to 5: 0 and 1 the phase's two attacks, 255 a
    // glide; `angle` the wave phase (advanced by the render); `counter` the glides of the attack
    // phase, after phase 8 the quick-kill flag; `last_pattern` and `pattern_count` attack angles.
    caddel::Snapshot head;
    std::array<Column, 16> columns{};
    laser::System laser;        // the boss's own thick lasers
    std::int16_t target_x = 0;  // where a glide heads
    std::uint8_t wave = 0;      // the wave amplitude while gliding; 0 standing still
    std::uint8_t flash_toggle = 0;  // frames drawn with damage
    std::uint8_t guard = 0;     // the bomb guard: 31 while bombing, then down to 0

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// What the game state hands the boss for one frame: the framework's context and the running-bomb
// flag. The framework code (caddel::update_defeat) gets `base`.
struct Context {
    caddel::Context base;
    std::uint8_t bombing = 0;  // non-zero while the player's bomb runs
};

// The attacks of `pattern`: 0 to 7 the pairs of phases 2 to 5 (charged and fired on the common
// schedule of `phase_state`), 8 phase 7's, 9 and 10 phase 8's, 11 the ring volley alone. A value
// above 11 runs the schedule and fires nothing.
enum class Attack : std::uint8_t {
    ring_burst = 0,      // one ring of 90
    fan_pairs = 1,       // mirrored fans turning every other frame
    side_specials = 2,   // special bullets from random points, and a ring every 16 frames
    turning_specials = 3,  // turning special bullets and releasing gather circles
    stacks = 4,          // stacked volleys while charging, then spawn-4 volleys
    widening_fan = 5,    // an aimed fan that widens every 4 frames
    closing_pairs = 6,   // two fans turning toward each other
    columns = 7,         // a thick laser, then bullets falling from 16 columns
    random_rings = 8,    // rings from random points every 8 frames
    spirals = 9,         // mirrored spirals and side streams
    rain = 10,           // fast rings from random points every 4 frames
    ring_volley = 11,
};

// Stages of `phase_state`.
inline constexpr std::uint8_t kIdle = 0;
inline constexpr std::uint8_t kCharging = 1;
inline constexpr std::uint8_t kSetUp = 2;
inline constexpr std::uint8_t kFiring = 3;
inline constexpr std::uint8_t kDone = 4;

inline constexpr std::uint8_t kGlide = 255;  // `pattern` while gliding (phases 2 to 5)

struct System {
    static constexpr std::int16_t kFullHp = 18700;
    static constexpr std::uint8_t kGuardFrames = 31;

    Snapshot snapshot;
    std::vector<Draw> draws;

    System() = default;
    explicit System(const Snapshot& prepared) : snapshot(prepared) {}

    // One game frame: the guard, the bullet template's origin ((-208, -768) from the centre, spawn
    // 1), the phase (254: caddel::update_defeat only), the homing target while standing still, the
    // lasers and the HP bar event {5, hp, 18700}. std::logic_error "Sorlane requires Extra
    // post-dialog owner" in phases 10 to 253 and 255.
    void update(const Context& ctx, bullet::System& bullets, gather::System& gathers, randring::SharedRandomRing& ring,
                const caddel::EventCallback& emit);

    // The hit step; every branch counts the phase frame. Nothing more while gliding; while the
    // guard runs only the box event for (768, 768) and, for any damage, sound 10; nothing more
    // with `sprite` 0; else the framework's hit step. True when the phase is beaten by damage.
    bool hit(const Context& ctx, const caddel::EventCallback& emit);

    // The common schedule of attacks 0 to 7 by `phase_frame`: the gathering circles (48 to 64),
    // then the stage: kIdle up to frame 8, kCharging to 79 (sound 8 at 32), kSetUp at 80, kFiring
    // to 143, kDone from 144. Sets the pose.
    std::uint8_t phase_state(const Context& ctx, bullet::System& bullets, gather::System& gathers,
                             const caddel::EventCallback& emit);

    // One frame of an attack. Attacks 0 to 7 end themselves in kDone (`pattern` 255, `phase_frame`
    // 0); 8 to 11 never end.
    void pattern(Attack attack, const Context& ctx, bullet::System& bullets, gather::System& gathers,
                 randring::SharedRandomRing& ring, const caddel::EventCallback& emit);

    // The gathering step of `phase_state` on its own.
    void gather_intro(bullet::System& bullets, gather::System& gathers, const caddel::EventCallback& emit);
    // A 64-frame glide toward `target_x` by `phase_frame` (the velocity taken at frame 1, the wave
    // rising to frame 32 and falling after); true at frame 64, where `wave` is 0 again.
    bool wave_step();
    // The glide back to the centre by `phase_frame` (frames 1 to 128); true at frame 128, where x is
    // 3072 and `wave` 0.
    bool wave_bounce();

    // `draws` = sorlane_render::prepare of the record.
    void prepare_render(std::uint16_t frame, std::uint8_t mode);

    friend bool operator==(const System&, const System&) = default;
};

// The base record placed for the fight: at (3072, 1536) (current and previous), still, sprite 128,
// phase, phase frame, damage, pattern and counter 0, first parameter 1, hit box (384, 768), reward
// flag 1, both small rings inactive, not exploded. Every other field kept.
Snapshot prepare_after_dialog(Snapshot base);

}  // namespace vesk::portable::sorlane
