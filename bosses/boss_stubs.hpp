#pragma once
// The boss and midboss systems as the game state holds them: each system's head record and draw
// list, the stage preparations that chain one stage's boss record into the next, the stage records
// of stages 5, 6 and Extra, the midbosses' activation, the departure copy and the playfield shake.
//
// The fights here are plain: a boss or midboss takes the damage its shot hit test reports from its
// hit points and falls when none are left (a boss then shows phase 0xFF with its defeated byte set),
// or leaves unbeaten when its time limit runs out; it fires nothing. Each one-frame update takes the
// contexts and systems a fight works on, so the game state drives them exactly as it drives a fight
// with attack patterns.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/midboss.hpp"
#include "bosses/thick_lasers.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/enemy_system.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::caddel {

// One draw request of a boss for the MAIN picture.
struct Draw {
    std::uint32_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t cel = 0;
    std::uint8_t colour = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

// Copies the departure's frame, position, tone and tone flag into the record's phase frame, target
// point, tone and tone flag (the same bits; the frame is signed in the departure).
void apply_departure(Snapshot& record, const transition::Departure& departure);

// The three dialogue result bytes into the record (the first two are one little-endian word).
void store_dialogue(Snapshot& record, const std::array<std::uint8_t, 3>& result);

// The damage the player's shots deal this frame inside a box (centre, half-size).
using HitTest = std::function<std::uint16_t(motion::Point centre, motion::Point half_size)>;
// Shows a new graze count on the HUD.
using GrazeDisplay = std::function<void(std::uint16_t count)>;
using EventCallback = std::function<void(const Event&)>;

// What the game state hands every boss for one frame.
struct Context {
    std::uint16_t frame = 0;
    std::uint8_t power = 0;
    motion::Point player;
    std::uint8_t difficulty = 0;
    std::uint8_t play_rank = 0;
    std::uint8_t frame_parity = 0;
    std::uint8_t no_contact = 0;
    std::uint8_t turbo = 0;
    std::uint16_t graze_score = 0;
    GrazeDisplay on_graze;
    HitTest hit_test;  // damage quartered while bombing
};

// A fight's hit points and its time.
struct Fight {
    static constexpr std::uint16_t kHitPoints = 500;
    static constexpr std::uint16_t kTimeLimit = 4000;  // frames before the boss leaves unbeaten

    std::uint16_t hit_points = kHitPoints;
    std::uint16_t frames = 0;

    friend bool operator==(const Fight&, const Fight&) = default;
};

// One frame of a fight on a head record: nothing once the phase is 0xFF. Otherwise the damage of
// `hit_test` at the record's position (the hit box as half-size) is taken from the hit points and
// added to the score total, and the HP bar event {5, hit points, maximum} is sent; with no hit
// points left the phase becomes 0xFF and the defeated byte 1, at the time limit the phase becomes
// 0xFF with the defeated byte left 0. The homing target follows the boss.
void fight_frame(Snapshot& record, Fight& fight, const HitTest& hit_test, const EventCallback& callback);

// One draw of the record's sprite at its position on the 640x400 page.
std::vector<Draw> record_draws(const Snapshot& record);

// The stage-1 boss.
struct System {
    Snapshot snapshot;
    Fight fight;
    std::vector<Draw> draws;

    // The default head record at (3072, 640), current and previous.
    System();
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    void update(const Context& context, bullet::System& bullets, gather::System& gathers, spark::System& sparks,
                randring::SharedRandomRing& ring, const EventCallback& callback);
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::caddel

namespace vesk::portable::midboss {

struct Draw {
    std::uint32_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t cel = 0;
    std::uint8_t colour = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

// 0 background tile, 1 sound, 2 spark circle, 3 homing target, 5 HP bar, 6 point number,
// 7 background speed, 8 playfield shake frames, 11 item; others are only recorded.
struct Event {
    std::uint32_t kind = 0;
    motion::Point point;
    std::uint16_t value = 0;
    std::uint16_t value2 = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

using EventCallback = std::function<void(const Event&)>;

// What the game state hands a midboss for one frame.
struct Context {
    std::uint16_t frame = 0;
    std::int16_t scroll_displacement = 0;
    std::uint16_t scroll_line = 0;
    std::uint8_t speed = 2;  // the background's scroll speed; 2 without a background
    motion::Point player;
    std::uint8_t difficulty = 0;
    std::uint8_t play_rank = 0;
    std::uint8_t frame_parity = 0;
    std::uint8_t no_contact = 0;
    std::uint8_t turbo = 0;
    std::uint16_t graze_score = 0;
    caddel::GrazeDisplay on_graze;
    caddel::HitTest hit_test;
    enemy::Context* enemy = nullptr;
    std::uint8_t subpixel = 0;  // the background's sub-pixel accumulator
};

// The midboss starts at its start frame: active 1, phase 0, phase frame 0.
void activate(Snapshot& snapshot, std::uint16_t frame);

// Half-size of a midboss's hit box, and the frames it stays before it leaves unbeaten.
inline constexpr motion::Point kHitHalfSize{512, 512};
inline constexpr std::uint16_t kTimeLimit = 1500;

// One frame of a midboss on its record: nothing while it is not active. Otherwise the phase frame
// counts, the damage of the context's hit test at its position is taken from the hit points and
// added to `score`, and the HP bar event {5, 128 x hit points / `max_hit_points`} is sent; with no
// hit points left, or at the time limit, the midboss leaves: active 0 and phase 0xFF.
void fight_frame(Snapshot& snapshot, std::uint16_t max_hit_points, std::uint32_t& score, const Context& context,
                 const EventCallback& callback);

// One draw of the record's sprite at its position while it is active; none otherwise.
std::vector<Draw> record_draws(const Snapshot& snapshot);

// The stage-1 midboss.
struct System {
    Snapshot snapshot;
    std::uint16_t max_hit_points = 800;
    std::uint32_t score = 0;
    std::vector<Draw> draws;

    // At (3072, 5888), velocity (0, 16), start frame 3100, 800 hit points.
    System();
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void update(const Context& context, bullet::System&, randring::SharedRandomRing&,
                const EventCallback& callback) {
        fight_frame(snapshot, max_hit_points, score, context, callback);
    }
    void prepare_render(const Context&) { draws = record_draws(snapshot); }

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midboss

// The midbosses of stages 2, 3, 4 and Extra: built on a prepared record, empty draw list.
namespace vesk::portable::midboss2 {
struct System {
    midboss::Snapshot snapshot;
    std::uint16_t max_hit_points = 0;
    std::uint32_t score = 0;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared), max_hit_points(prepared.hp) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void update(const midboss::Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                const midboss::EventCallback& callback) {
        midboss::fight_frame(snapshot, max_hit_points, score, context, callback);
    }
    void prepare_render(const midboss::Context&) { draws = midboss::record_draws(snapshot); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midboss2

namespace vesk::portable::midboss3 {
struct System {
    midboss::Snapshot snapshot;
    std::uint16_t max_hit_points = 0;
    std::uint32_t score = 0;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared), max_hit_points(prepared.hp) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void update(const midboss::Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                const midboss::EventCallback& callback) {
        midboss::fight_frame(snapshot, max_hit_points, score, context, callback);
    }
    void prepare_render(const midboss::Context&) { draws = midboss::record_draws(snapshot); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midboss3

namespace vesk::portable::midboss4 {
struct System {
    midboss::Snapshot snapshot;
    std::uint16_t max_hit_points = 0;
    std::uint32_t score = 0;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared), max_hit_points(prepared.hp) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void update(const midboss::Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                const midboss::EventCallback& callback) {
        midboss::fight_frame(snapshot, max_hit_points, score, context, callback);
    }
    void prepare_render(const midboss::Context&) { draws = midboss::record_draws(snapshot); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midboss4

namespace vesk::portable::midbossx {
struct System {
    midboss::Snapshot snapshot;
    std::uint16_t max_hit_points = 0;
    std::uint32_t score = 0;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared), max_hit_points(prepared.hp) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }
    void update(const midboss::Context& context, bullet::System&, randring::SharedRandomRing&,
                const midboss::EventCallback& callback) {
        midboss::fight_frame(snapshot, max_hit_points, score, context, callback);
    }
    void prepare_render(const midboss::Context&) { draws = midboss::record_draws(snapshot); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midbossx

namespace vesk::portable::sevrin {
struct System {
    caddel::Snapshot snapshot;
    std::uint8_t rank = 0;  // the difficulty row of its rank parameter
    caddel::Fight fight;
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    void update(const caddel::Context& context, bullet::System&, gather::System&, spark::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

// From a copy of the base record: phase, phase frame and defeated cleared, at (3072, 1296) with
// sprite 0 and hit box 384 x 384. std::invalid_argument
// "Sevrin belongs to the ordinary four-rank route" above difficulty 3.
System prepare_stage2(caddel::Snapshot base, unsigned difficulty);
}  // namespace vesk::portable::sevrin

namespace vesk::portable::tova {
// The boss context with a second hit test (damage not quartered).
struct Context {
    caddel::Context base;
    caddel::HitTest hit_test2;
};

struct System {
    caddel::Snapshot snapshot;
    caddel::Fight fight;
    bool player_hit = false;  // the game state reads and clears it
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    void update(const Context& context, bullet::System&, gather::System&, spark::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render(std::uint16_t frame);

    friend bool operator==(const System&, const System&) = default;
};

// At (3072, 1024) with sprite 134 and hit box 384 x 384.
System prepare_stage3(caddel::Snapshot base);
}  // namespace vesk::portable::tova

namespace vesk::portable::kessla {
struct Context {
    caddel::Context base;
    caddel::HitTest hit_test2;
    std::uint8_t flag = 0;  // the game state sets it to 1
};

struct System {
    caddel::Snapshot snapshot;
    caddel::Fight fight;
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
    caddel::HitTest hit_test2;
};

struct System {
    caddel::Snapshot snapshot;
    std::uint8_t rank_row = 0;  // the row of its rank table; any difficulty above 3 takes row 1
    caddel::Fight fight;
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

namespace vesk::portable::stage5 {
// The boss's head record before its fight, then the stage's midboss (which never starts).
struct Record {
    caddel::Snapshot boss;
    midboss::Snapshot midboss;
    std::array<std::uint8_t, 2> params{};  // the boss's rank parameters

    friend bool operator==(const Record&, const Record&) = default;
};

// Boss at (3072, 1024), hit box 416 x 416, laser width 144, 160, 168, 180 by difficulty (160 for
// any other); midboss start frame 60000, no hit points, inactive. No failure.
Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned difficulty);
}  // namespace vesk::portable::stage5

namespace vesk::portable::stage6 {
using Record = stage5::Record;

// Boss at (3072, 1280), hit box 384 x 768, parameters (48, 1), (64, 1), (80, 2), (96, 4) by
// difficulty; midboss as on stage 5. std::invalid_argument "Stage6 requires an ordinary rank"
// above difficulty 3.
Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned difficulty);
}  // namespace vesk::portable::stage6

namespace vesk::portable::stagex {
using Record = stage5::Record;

// Boss as on stage 6 with its first parameter 0; midboss at (-256, 4096), velocity (64, -64),
// start frame 5400, 4096 hit points, angle 96, inactive. No failure.
Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss);
}  // namespace vesk::portable::stagex

namespace vesk::portable::ilvane5 {
struct System {
    caddel::Snapshot snapshot;
    caddel::Fight fight;
    std::vector<caddel::Draw> draws;

    // From a copy of the stage-5 record's boss part with the dialogue result in it.
    explicit System(const caddel::Snapshot& head) : snapshot(head) {}
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }
    void update(const caddel::Context& context, bullet::System&, gather::System&, laser::System&,
                randring::SharedRandomRing&, const caddel::EventCallback& callback);
    void prepare_render(std::uint16_t frame, const laser::System& lasers);

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::ilvane5

namespace vesk::portable::ilvane6 {
struct Context {
    caddel::Context base;
    caddel::HitTest hit_test2;
};

// The stage-6 boss's companions; none fight here.
struct Entities {
    std::vector<caddel::Draw> draws;

    friend bool operator==(const Entities&, const Entities&) = default;
};

struct System {
    caddel::Snapshot snapshot;
    std::array<std::uint8_t, 3> backdrop{};  // the bytes the backdrop leaves, copied in every frame
    caddel::Fight fight;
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

    caddel::Fight fight;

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
    caddel::Fight fight;
    std::vector<caddel::Draw> draws;

    void update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                const caddel::EventCallback& callback);
    void prepare_render(std::uint16_t frame, std::uint8_t mode);

    friend bool operator==(const System&, const System&) = default;
};

// The head record at its start: (3072, 1536), still, sprite 128, phase and phase frame 0,
// hit box 384 x 768, flags 1; the rest of the base kept.
System prepare_after_dialog(Snapshot base);
}  // namespace vesk::portable::sorlane

namespace vesk::portable::playfield {
struct Shake {
    std::int16_t remaining_frames = 0;  // set by the midbosses' shake event
    std::int16_t step = 0;
    std::uint8_t mode = 0;

    friend bool operator==(const Shake&, const Shake&) = default;
};

// This frame's playfield shift.
struct Offset {
    std::uint32_t shift = 0;
    std::uint8_t byte = 0;

    friend bool operator==(const Offset&, const Offset&) = default;
};

// One frame of the shake: while frames remain, one frame less and a shift of 2 lines on odd frames
// (`byte` 1 while shaking); no shift once none remain.
Offset update(Shake& shake, std::uint8_t frame_parity, std::uint8_t frame_mod4);
}  // namespace vesk::portable::playfield
