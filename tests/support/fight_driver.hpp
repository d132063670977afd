#pragma once
// A headless arena for one boss or midboss fight, the shared harness of the boss tests: the real
// bullet, gather, spark and thick-laser systems, a random ring filled from a seed, the player's
// position and the damage the player deals chosen per frame, and a log of every event with the
// frame it came in.
//
// Each frame the test runs its boss's update with the arena's context and systems, then the arena
// moves bullets, gather circles (releasing their volleys into the bullets) and sparks as the game
// state does, and advances its frame counter:
//
//     vesk::test::FightArena arena(7);
//     arena.damage = vesk::test::constant_damage(4);
//     caddel::System boss;
//     const auto step = [&](vesk::test::FightArena& a) {
//         boss.update(a.boss_context(), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
//         boss.prepare_render(a.frame);
//     };
//     arena.run(step, [&] { return boss.snapshot.phase == 255; }, 20000);
//
// A midboss runs the same way with `midboss_context()` and `midboss_log()`; a boss whose context
// adds the full-strength damage builds it from `boss_context()` and `damage_full_callback()`.

#include <cstdint>
#include <functional>
#include <vector>

#include "bosses/caddel.hpp"
#include "bosses/midboss.hpp"
#include "bosses/thick_lasers.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::test {


// An event and the arena frame it was sent in.
template <typename Event>
struct Logged {
    std::uint32_t frame = 0;
    Event event;

    friend bool operator==(const Logged&, const Logged&) = default;
};

// The damage dealt to a box (centre, half-size) in a frame; 0 is none.
using DamageScript = std::function<std::uint16_t(std::uint32_t frame, portable::motion::Point centre,
                                                 portable::motion::Point half_size)>;
// The player's position in a frame.
using PlayerScript = std::function<portable::motion::Point(std::uint32_t frame)>;

// The same damage every frame, whatever the box.
DamageScript constant_damage(std::uint16_t amount);

// One phase of a boss fight as the arena saw it.
struct PhaseRun {
    std::uint8_t phase = 0;
    std::uint32_t first_frame = 0;  // the arena frame it began in
    std::uint32_t frames = 0;       // frames that began in it
    std::int16_t hp_after = 0;      // the record's HP when its last frame ended
    std::uint32_t score = 0;        // growth of the record's score over its frames
    std::uint32_t popups = 0;       // point-number events sent in its frames
    std::vector<std::uint16_t> items;  // the item types dropped in its frames, in order

    friend bool operator==(const PhaseRun&, const PhaseRun&) = default;
};

class FightArena {
public:
    using Step = std::function<void(FightArena&)>;

    // The ring filled from a generator whose state is `seed`; the sparks' directions from the same
    // generator; every system otherwise as at a stage start.
    explicit FightArena(std::uint32_t seed);

    // The contexts of the current frame, as the game state builds them. Their damage callback asks
    // `damage` (none while it is empty) and counts what it gave in `damage_dealt`.
    portable::caddel::Context boss_context();
    portable::midboss::Context midboss_context();
    // The second damage callback of the stage-3 and later bosses (the bomb at full strength): asks
    // `damage_full` (none while it is empty) and counts what it gave in `damage_dealt`.
    portable::caddel::Damage damage_full_callback();
    // Callbacks that append to the logs.
    portable::caddel::EventCallback boss_log();
    portable::midboss::EventCallback midboss_log();

    // One frame: `step` (the fight's update and render preparation), then the bullets, gathers and
    // sparks, then the frame counter.
    void frame(const Step& step);
    // Frames until `stop` holds (checked before each frame) or `limit` frames ran; the frames run.
    std::uint32_t run(const Step& step, const std::function<bool()>& stop, std::uint32_t limit);

    // The logged events of one kind.
    std::vector<Logged<portable::caddel::Event>> boss_events_of(std::int32_t kind) const;
    std::vector<Logged<portable::midboss::Event>> midboss_events_of(std::int32_t kind) const;
    // Bullets in use.
    unsigned active_bullets() const;

    portable::bullet::System bullets;
    portable::gather::System gathers;
    portable::spark::System sparks;
    portable::laser::System lasers;
    portable::randring::SharedRandomRing ring;

    std::uint32_t frame_count = 0;  // frames run; the contexts carry its low 16 bits
    std::uint8_t power = 128;
    std::uint8_t rank = 1;        // difficulty 0..3, 4 the Extra stage
    std::uint8_t play_rank = 16;
    PlayerScript player;          // empty: (3072, 5248), the player's start
    DamageScript damage;          // empty: no damage callback at all
    DamageScript damage_full;     // empty: no full-strength damage callback
    std::int16_t hud_bar = 0;     // the HUD enemy bar a midboss context points at
    std::uint8_t background_mode = 2;
    std::int16_t scroll = 0;
    std::uint8_t scrolling = 0;
    std::uint8_t scroll_speed = 0;

    std::uint32_t damage_dealt = 0;
    std::vector<Logged<portable::caddel::Event>> boss_events;
    std::vector<Logged<portable::midboss::Event>> midboss_events;

    // Runs frames as `run` does and splits them into the boss's phases, read from `record` before
    // and after each frame: a phase's frames are those that began in it. Popups and items are
    // counted from the events the step sent through `boss_log()`.
    std::vector<PhaseRun> run_phases(const Step& step, const std::function<const portable::caddel::Snapshot&()>& record,
                                            const std::function<bool()>& stop, std::uint32_t limit);

private:
    portable::bullet::Context bullet_context() const;
    portable::caddel::Damage damage_callback();
};

}  // namespace vesk::test
