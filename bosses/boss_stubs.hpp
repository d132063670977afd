#pragma once
// The boss and midboss systems as the game state holds them, reduced to what the game state itself
// builds, reads and hands over: each system's head record and draw list, the stage preparations
// that chain one stage's boss record into the next, the stage records of stages 5, 6 and Extra,
// the midbosses' activation, the departure copy, the laser pool's player-hit flag and the
// playfield shake. The fights themselves (updates, contexts, drawing) are written with each boss;
// until then these are the records the hand-overs run on.

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/midboss.hpp"
#include "main/stage_transition.hpp"
#include "pc98/motion.hpp"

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

// The stage-1 boss.
struct System {
    Snapshot snapshot;
    std::vector<Draw> draws;

    // The default head record at (3072, 640), current and previous.
    System();
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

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

// The midboss starts at its start frame: active 1, phase 0, phase frame 0.
void activate(Snapshot& snapshot, std::uint16_t frame);

// The stage-1 midboss.
struct System {
    Snapshot snapshot;
    std::vector<Draw> draws;

    // At (3072, 5888), velocity (0, 16), start frame 3100, 800 hit points.
    System();
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::midboss

// The midbosses of stages 2, 3, 4 and Extra: built on a prepared record, empty draw list.
namespace vesk::portable::midboss2 {
struct System {
    midboss::Snapshot snapshot;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midboss2

namespace vesk::portable::midboss3 {
struct System {
    midboss::Snapshot snapshot;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midboss3

namespace vesk::portable::midboss4 {
struct System {
    midboss::Snapshot snapshot;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midboss4

namespace vesk::portable::midbossx {
struct System {
    midboss::Snapshot snapshot;
    std::vector<midboss::Draw> draws;

    explicit System(const midboss::Snapshot& prepared) : snapshot(prepared) {}
    void activate(std::uint16_t frame) { midboss::activate(snapshot, frame); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::midbossx

namespace vesk::portable::sevrin {
struct System {
    caddel::Snapshot snapshot;
    std::uint8_t rank = 0;  // the difficulty row of its rank parameter
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

    friend bool operator==(const System&, const System&) = default;
};

// From a copy of the base record: phase, phase frame and defeated cleared, at (3072, 1296) with
// sprite 0 and hit box 384 x 384. std::invalid_argument
// "Sevrin belongs to the ordinary four-rank route" above difficulty 3.
System prepare_stage2(caddel::Snapshot base, unsigned difficulty);
}  // namespace vesk::portable::sevrin

namespace vesk::portable::tova {
struct System {
    caddel::Snapshot snapshot;
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

    friend bool operator==(const System&, const System&) = default;
};

// At (3072, 1024) with sprite 134 and hit box 384 x 384.
System prepare_stage3(caddel::Snapshot base);
}  // namespace vesk::portable::tova

namespace vesk::portable::kessla {
struct System {
    caddel::Snapshot snapshot;
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

    friend bool operator==(const System&, const System&) = default;
};

// At (3072, 1024) with sprite 128 and hit box 384 x 384.
System prepare_stage4(caddel::Snapshot base);
}  // namespace vesk::portable::kessla

namespace vesk::portable::tarin {
struct System {
    caddel::Snapshot snapshot;
    std::uint8_t rank_row = 0;  // the row of its rank table; any difficulty above 3 takes row 1
    std::vector<caddel::Draw> draws;

    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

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

namespace vesk::portable::laser {
struct System {
    bool player_hit = false;  // the game state reads and sets it around the stage-5 and -6 fights

    // Back to the stage-start state.
    void initialize() { *this = System{}; }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::laser

namespace vesk::portable::ilvane5 {
struct System {
    caddel::Snapshot snapshot;
    std::vector<caddel::Draw> draws;

    // From a copy of the stage-5 record's boss part with the dialogue result in it.
    explicit System(const caddel::Snapshot& head) : snapshot(head) {}
    void apply_departure(const transition::Departure& departure) { caddel::apply_departure(snapshot, departure); }

    friend bool operator==(const System&, const System&) = default;
};
}  // namespace vesk::portable::ilvane5

namespace vesk::portable::ilvane6 {
struct System {
    caddel::Snapshot snapshot;
    std::vector<caddel::Draw> draws;

    explicit System(const caddel::Snapshot& head) : snapshot(head) {}

    friend bool operator==(const System&, const System&) = default;
};

// The stage-6 backdrop.
struct Background {
    std::array<std::uint8_t, 3> dialogue{};  // the result of the dialogue before the fight
    std::array<std::uint8_t, 3> copied{};    // the bytes the game state copies into the boss record

    // Back to the initial values, with the dialogue result.
    void reset(const std::array<std::uint8_t, 3>& result) { *this = Background{result, {}}; }

    friend bool operator==(const Background&, const Background&) = default;
};

// The stage-6 foreground draw list.
struct Foreground {
    std::vector<caddel::Draw> draws;

    friend bool operator==(const Foreground&, const Foreground&) = default;
};
}  // namespace vesk::portable::ilvane6

namespace vesk::portable::vorlane {
struct System {
    caddel::Snapshot snapshot;
    std::uint16_t midboss_start_frame = 0;  // the Extra midboss's start frame when the fight began
    std::uint8_t carried = 0;               // handed on to the second Extra boss
    std::vector<caddel::Draw> draws;

    System(const caddel::Snapshot& head, std::uint16_t start_frame)
        : snapshot(head), midboss_start_frame(start_frame) {}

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

struct System {
    Snapshot snapshot;
    bool player_hit = false;
    std::vector<caddel::Draw> draws;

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
}  // namespace vesk::portable::playfield
