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
#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/view_state.hpp"
#include "support/live_main.hpp"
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

// --- The front end's share: refreshes, dialogues and the pattern bank ---

// The fixtures' dialogue key rule: the dialogue key 0x1000 exactly when the dialogue's opening is
// over and its script waits for a key press (state 4); 0 otherwise and without a dialogue.
std::uint16_t dialog_key(const portable::FrontEnd& front);

// A run of bank entries that point into one sheet: the first entry and the sheet's shape.
struct BankSheet {
    std::uint32_t first = 0;
    std::uint32_t width = 0, height = 0, count = 0;
    friend bool operator==(const BankSheet&, const BankSheet&) = default;
};
// The sheets behind bank entries 128 up to the slot end, in entry order.
std::vector<BankSheet> dialog_bank(const portable::MainSprites& sprites);

struct DialogFacts {
    std::uint8_t stage = 0;                // the game's stage byte while it ran
    bool closing = false;                  // a post-boss dialogue
    std::uint32_t refreshes = 0;           // refreshes that found it open (the game frozen)
    std::uint32_t waits = 0;               // key waits met after the opening
    std::uint32_t waits_after_text = 0;    // of those, with text shown and no boss portrait yet
    std::uint32_t waits_with_portrait = 0; // of those, with the boss portrait shown
    bool release_before_press = true;      // each key wait passed state 3 before state 4
    std::uint64_t end_offset = 0;          // the script's read offset when it closed
    std::uint32_t slot_end = 0;            // the bank's slot end when it closed
    std::vector<BankSheet> bank;           // the dialogue sheets in the bank when it closed
};

struct FrontFacts {
    std::uint32_t refreshes = 0;
    std::vector<DialogFacts> dialogs;
    std::uint32_t extra_frontier = 0;      // refresh at which the first Extra dialogue was due
    std::uint32_t vorlane_end = 0;         // refresh at which Vorlane stood in phase 255
    std::uint32_t sorlane_end = 0;         // refresh at which Sorlane stood in phase 255, clock 0
    std::uint64_t offset_at_vorlane = 0;   // the dialogue script's read offset in Vorlane's first battle refresh
    std::uint32_t vorlane_first_frame = 0; // the game frame counter after that refresh
    std::uint64_t offset_at_sorlane = 0;
};

// A front end over the synthetic game (with its MAINE data) in actor-control mode, every gate
// open, a score store in its temporary directory and the given rank.
std::unique_ptr<LiveMain> route_front_end(std::uint8_t rank = 1);

// Advances the front end with `actor` outside dialogues and the dialogue key rule inside them
// until `stop` holds (tested before each refresh) or `limit` refreshes ran.
FrontFacts play_front(portable::FrontEnd& front, Actor actor,
                      const std::function<bool(const portable::FrontEnd&)>& stop, std::uint32_t limit);

}  // namespace vesk::test
