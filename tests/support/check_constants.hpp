#pragma once
// Plays the synthetic stages on the game library the way the fixtures of the check modes do, in
// actor-control mode (the player's hits are not consumed), and gathers the facts those checks
// compare against: the frame each stage's boss dialogue may begin, how each midboss came and
// went, the player's power along the way, kills and live bullets at fixed frames.
//
// Three players, as the fixtures drive them: a centre shooter that stays at its start point and
// holds shot, a steering shooter that follows the boss or midboss sideways, and an idle player.
//
//     auto run = vesk::test::MainRun::new_game(vesk::test::route_options(0));
//     const vesk::test::StageFacts facts = vesk::test::play_to_gate(*run, vesk::test::Actor::idle);

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "support/main_runner.hpp"

namespace vesk::test {

enum class Actor { centre_shooter, steering_shooter, idle };

// The host word the player gives this frame.
std::uint16_t actor_input(Actor actor, const portable::gameplay::State& state);

// A new game's options in actor-control mode, starting at `stage` (0..5, or 6 for the Extra).
MainRunOptions route_options(std::uint8_t stage, std::uint8_t rank = 1, std::uint8_t playchar = 0);

// Whether the stage's dialogue may begin now (the ready test of the stage the run stands in).
bool dialog_ready(const MainRun& run);

struct MidbossFacts {
    std::uint32_t activations = 0;       // frames on which it went from idle to active
    std::uint32_t first_active = 0;      // stage frame of the first active frame
    std::uint32_t last_active = 0;       // stage frame of the last active frame
    std::uint32_t active_frames = 0;
    std::uint32_t drawn_frames = 0;      // active frames on which the game prepared a draw of it
    std::uint8_t power_at_start = 0;     // the player's power on its first active frame
    std::bitset<256> phases;             // phases seen while active
    std::vector<std::uint16_t> items;    // item types it dropped, in order
};

struct StageFacts {
    std::uint8_t stage = 0;
    std::uint32_t gate_frame = 0;        // 0: the dialogue gate was not reached
    std::uint32_t kills_at_1200 = 0;     // enemies killed by stage frame 1,200
    std::uint32_t bullets_at_900 = 0;    // live bullets at stage frame 900
    std::uint32_t enemy_frames = 0;      // frames with at least one enemy
    std::uint32_t bullet_frames = 0;     // frames with at least one bullet
    std::uint32_t full_power_frames = 0; // frames with power 128
    std::uint8_t power_before = 0;       // the player's power before the first frame played
    std::uint8_t highest_power = 0;
    MidbossFacts midboss;
};

// Plays the run's current stage with `actor` until its dialogue may begin, or `limit` frames.
// The run stands at the gate afterwards (its next frame starts the boss).
StageFacts play_to_gate(MainRun& run, Actor actor, std::uint32_t limit = 20000);

// Plays on from a gate through the boss fight until the next stage is loaded (the run's stage
// changes) or `limit` frames; returns the frames played.
std::uint32_t play_to_next_stage(MainRun& run, Actor actor, std::uint32_t limit = 40000);

// The seconds from the start of the synthetic song `stem` (the M86 file when `opna`) at which
// measures 1, 2, ... `measures` begin, played tick by tick with the FM player; stops early after
// `limit` seconds.
std::vector<double> measure_times(const std::string& stem, bool opna, unsigned measures, double limit = 60.0);

}  // namespace vesk::test
