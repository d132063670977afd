#pragma once
// Stand-ins for the bosses whose fights are not built yet, on the shared records of the boss
// framework: each system's head record, own fields where the game state touches them, and draw
// list; the stage preparations that chain one stage's boss record into the next; the departure
// copy.
//
// The fights here are plain: a boss takes the damage its context reports from its hit points and
// falls when none are left (it then shows phase 255 with its quick-kill flag `counter` set), or
// leaves unbeaten when its time limit runs out; it fires nothing. Each one-frame
// update takes the contexts and systems its real fight will work on, so the game state drives them
// exactly as it drives a fight with attack patterns. Each stand-in is separable: its namespace
// here is replaced by the boss's own source when its fight is built.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/thick_lasers.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::stand_in {

// A stand-in fight's hit points and its time.
struct Fight {
    static constexpr std::uint16_t kHitPoints = 500;
    static constexpr std::uint16_t kTimeLimit = 4000;  // frames before the boss leaves unbeaten

    std::uint16_t hit_points = kHitPoints;
    std::uint16_t frames = 0;

    friend bool operator==(const Fight&, const Fight&) = default;
};

// One frame of a stand-in boss fight on a head record: nothing once the phase is 255. Otherwise the
// damage at the record's position (the hit box as half-size) is taken from the hit points and added
// to the score total, and the HP bar event {5, hit points, maximum} is sent; with no hit points left
// the phase becomes 255 and `counter` 1, at the time limit the phase becomes 255 with `counter` 0.
// The homing target follows the boss.
void fight_frame(caddel::Snapshot& record, Fight& fight, const caddel::Damage& damage,
                 const caddel::EventCallback& callback);

// One draw of the record's sprite at its position on the 640x400 frame.
std::vector<caddel::Draw> record_draws(const caddel::Snapshot& record);

// A boss's start: phase, phase frame and quick-kill flag cleared, its own position (current and
// previous), still, with its sprite and hit box; the rest of the base record carries over.
caddel::Snapshot start_record(caddel::Snapshot base, motion::Point position, std::uint8_t sprite,
                              motion::Point hit_box);

}  // namespace vesk::portable::stand_in

namespace vesk::portable::kessla {
struct Context {
    caddel::Context base;
    caddel::Damage damage_full;  // the bomb counted at full strength
    std::uint8_t guard_flystep = 0;  // the game state sets it to 1
};

struct System {
    caddel::Snapshot snapshot;
    stand_in::Fight fight;
    bool player_hit = false;  // the game state reads and clears it
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    void update(const Context& context, bullet::System&, gather::System&, spark::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render();

    friend bool operator==(const System&, const System&) = default;
};

// At (3072, 1024) with sprite 128 and hit box 384 x 384.
System prepare_stage4(caddel::Snapshot base);
}  // namespace vesk::portable::kessla

namespace vesk::portable::tarin {
struct Context {
    caddel::Context base;
    caddel::Damage damage_full;  // the bomb counted at full strength
};

struct System {
    caddel::Snapshot snapshot;
    std::uint8_t rank_row = 0;  // the row of its rank table; any difficulty above 3 takes row 1
    stand_in::Fight fight;
    bool player_hit = false;  // the game state reads and clears it
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    void update(const Context& context, bullet::System&, gather::System&, spark::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

// At (3072, 1024) with sprite 128 and hit box 384 x 384; no failure.
System prepare_stage4(caddel::Snapshot base, unsigned difficulty);
}  // namespace vesk::portable::tarin


namespace vesk::portable::ilvane6 {
struct Context {
    caddel::Context base;
    caddel::Damage damage_full;  // the bomb counted at full strength
};

// The stage-6 boss's companions; none fight here.
struct Entities {
    std::vector<caddel::Draw> draws;

    friend bool operator==(const Entities&, const Entities&) = default;
};

struct System {
    caddel::Snapshot snapshot;
    std::array<std::uint8_t, 3> backdrop{};  // the bytes the backdrop leaves, copied in every frame
    stand_in::Fight fight;
    Entities entities;  // built with the fight
    std::vector<caddel::Draw> draws;

    explicit System(const caddel::Snapshot& head) : snapshot(head) {}
    void update(const Context& context, bullet::System&, gather::System&, spark::System&, laser::System&,
                Entities&, randring::SharedRandomRing&, const caddel::EventCallback& callback);

    friend bool operator==(const System&, const System&) = default;
};

// The stage-6 backdrop.
struct Background {
    std::array<std::uint8_t, 3> dialogue{};  // the result of the dialogue before the fight
    std::array<std::uint8_t, 3> copied{};    // the bytes the game state copies into the boss record

    // Back to the initial values, with the dialogue result.
    void reset(const std::array<std::uint8_t, 3>& result) { *this = Background{result, {}}; }
    // Leaves the phase byte and the phase frame (low byte, high byte) in `copied`.
    void prepare_render(std::uint8_t phase, std::int16_t phase_frame, randring::SharedRandomRing& ring);

    friend bool operator==(const Background&, const Background&) = default;
};

// The stage-6 foreground draw list.
struct Foreground {
    std::vector<caddel::Draw> draws;

    // The boss's sprite, then the draws of its entities.
    void prepare_render(const System& system, std::uint16_t frame, const laser::System& lasers,
                        const Entities& entities);

    friend bool operator==(const Foreground&, const Foreground&) = default;
};
}  // namespace vesk::portable::ilvane6

namespace vesk::portable::vorlane {
struct Context {
    caddel::Context base;
    bool bombing = false;
};

struct System {
    caddel::Snapshot snapshot;
    std::uint16_t midboss_start_frame = 0;  // the Extra midboss's start frame when the fight began
    std::uint8_t carried = 0;               // handed on to the second Extra boss
    std::vector<caddel::Draw> draws;

    stand_in::Fight fight;

    System(const caddel::Snapshot& head, std::uint16_t start_frame)
        : snapshot(head), midboss_start_frame(start_frame) {}
    void update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render();

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::vorlane

namespace vesk::portable::sorlane {
// The base record the game state builds from the first Extra boss.
struct Snapshot {
    caddel::Snapshot head;
    laser::System laser;
    std::uint8_t carried = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Context {
    caddel::Context base;
    bool bombing = false;
};

struct System {
    Snapshot snapshot;
    bool player_hit = false;  // the game state hands the bullets' flag in and takes it back
    stand_in::Fight fight;
    std::vector<caddel::Draw> draws;

    void update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render(std::uint16_t frame, std::uint8_t mode);

    friend bool operator==(const System&, const System&) = default;
};

// The head record at its start: (3072, 1536), still, sprite 128, phase and phase frame 0,
// hit box 384 x 768, reward flag 1; the rest of the base kept.
System prepare_after_dialog(Snapshot base);
}  // namespace vesk::portable::sorlane
