#pragma once
// The resident record that OP, MAIN and MAINE hand to each other: which program runs, what one
// program leaves for the next, and the process random generator. Every change of program is a
// named transition that refuses to run from the wrong program, so a mixed-up scene order stops
// at once instead of running on with stale data.

#include <array>
#include <cstdint>
#include <functional>

#include "op/menu_options.hpp"
#include "pc98/random_lcg.hpp"

namespace vesk::portable::application {

enum class Program : std::uint8_t { op = 0, main = 1, maine = 2, exited = 3 };

enum class Playchar : std::uint8_t { tarin = 0, kessla = 1 };

// The shot type of the chosen character, 0 or 1.
enum class ShotType : std::uint8_t {};

// How the last MAIN run ended; any byte may be stored, only these have a meaning.
enum class EndSequence : std::uint8_t {
    score_route = 0,
    running = 55,
    extra_cleared = 253,
    bad_ending = 254,
    good_ending = 255,
};

// The counts of a finished run, 32 bytes.
struct RunStatistics {
    std::array<std::uint8_t, 8> score_digits{};  // least significant first, each 0..9
    std::uint16_t stage_frames = 0;              // MAINE overwrites it with the verdict's result
    std::uint16_t items_spawned = 0;
    std::uint16_t items_collected = 0;
    std::uint16_t point_items = 0;
    std::uint16_t point_items_full = 0;
    std::uint16_t enemies_spawned = 0;
    std::uint16_t enemies_killed = 0;
    std::uint16_t reserved = 0;
    std::uint32_t slow_frames = 0;
    std::uint32_t frames = 0;

    friend bool operator==(const RunStatistics&, const RunStatistics&) = default;
};

// One OP demo: the stage it plays and the character and shot type it plays with.
struct Demo {
    std::uint8_t stage = 0;
    Playchar playchar = Playchar::tarin;
    ShotType shot_type{};
};

// Demos 1 to 4, in the order the idle cycle plays them.
inline constexpr std::array<Demo, 4> DEMOS = {{
    {3, Playchar::tarin, ShotType{0}},
    {0, Playchar::kessla, ShotType{0}},
    {2, Playchar::tarin, ShotType{1}},
    {1, Playchar::kessla, ShotType{1}},
}};

// The seed every run of a demo starts its stage from.
inline constexpr std::uint32_t DEMO_RANDOM_SEED = 318;

struct State {
    std::uint8_t demo_prepared = 0;
    Program program = Program::op;
    std::uint32_t generation = 1;
    menu::Options options{};  // {1, 3, 2, 2, 1, 1}
    std::uint8_t lives_left = 0;
    std::uint8_t start_lives = 0;
    std::uint8_t bombs_left = 0;
    std::uint8_t start_bombs = 0;
    std::uint8_t stage = 0;
    std::uint8_t stage_digit = '0';
    std::uint16_t stage_graze = 0;
    std::uint8_t misses = 0;
    std::uint8_t bombs_used = 0;
    std::uint8_t resource_stage = 0;
    Playchar playchar = Playchar::tarin;
    ShotType shot_type{};
    std::uint32_t op_frames = 0;
    std::array<std::uint8_t, 8> score{};
    EndSequence end_sequence = EndSequence::score_route;
    std::uint8_t ending_digit = '0';
    RunStatistics statistics{};
    std::uint8_t demo_stage = 0;
    std::uint8_t demo_number = 0;
    std::uint8_t logo_shown = 0;
    rng::Lcg32 random{1, 0};

    // Throws std::logic_error "portable transition from wrong program state" unless `program` is
    // the given one.
    void require_program(Program expected) const;

    // Any program to any program, unchecked.
    void enter(Program next);

    // OP.
    void apply_options(const menu::Options& chosen);
    void advance_op_menu_frame();
    void mark_op_logo_shown();
    void complete_op_startup(std::uint32_t seed, bool logo_was_shown);
    void begin_main(std::uint8_t first_stage, std::uint8_t first_resource_stage, std::uint8_t lives,
                    std::uint8_t bombs, Playchar chosen_playchar, ShotType chosen_shot,
                    std::uint8_t demo);
    void start_normal(Playchar chosen_playchar, ShotType chosen_shot);
    void start_extra(Playchar chosen_playchar, ShotType chosen_shot);
    void prepare_next_demo();
    void start_prepared_demo();
    void start_next_demo();
    void exit_from_op();

    // MAIN.
    void initialize_main_gameplay();
    void initialize_demo_stage();
    void publish_main_resources(std::uint8_t lives, std::uint8_t bombs);
    void publish_player_statistics(std::uint8_t missed, std::uint8_t bombs_spent);
    void publish_main_resource_stage(std::uint8_t loaded_stage);
    void add_stage_graze(std::uint16_t value);
    void advance_main_stage();
    void prepare_main_score();
    void prepare_main_ending(EndSequence end);
    void prepare_main_extra();
    void return_from_main(const RunStatistics& run);
    void finish_main(const RunStatistics& run, EndSequence end, const std::function<void()>& hook);

    // Any program.
    void publish_statistics(const RunStatistics& run);

    // MAINE.
    // 0 score route, 1 Extra route, 2 ending route.
    std::uint8_t maine_route() const;
    void seed_maine_verdict_random();
    void publish_maine_verdict_completion(std::uint16_t result);
    void finish_maine();

    // Any program but exited: next15 of the process generator.
    std::uint16_t next_process_random();

    friend bool operator==(const State&, const State&) = default;

private:
    void seed_from_op();
    void reset_random();
    void choose_next_demo();
    void hand_over(Program next);
};

}  // namespace vesk::portable::application
