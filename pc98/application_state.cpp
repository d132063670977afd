/*
 * Implements the transitions of the resident record that OP, MAIN and MAINE share. Every
 * transition except `enter` and `publish_statistics` first checks `program` through
 * `require_program`, then rewrites only the fields the next program reads. A change of program
 * always raises `generation` by one and replaces the process generator. Leaving for OP, MAINE or
 * exit resets it to seed 1, while starting MAIN seeds it from `op_frames`. A demo can start in two
 * steps, `prepare_next_demo` in OP and then `start_prepared_demo`, tied by the `demo_prepared`
 * flag, or in one step with `start_next_demo`.
 */
#include "pc98/application_state.hpp"

#include <stdexcept>

namespace vesk::portable::application {

namespace {

// Turns 0..9 into its ASCII digit, e.g. 3 gives '3'.
std::uint8_t digit_of(std::uint8_t value) {
    return static_cast<std::uint8_t>('0' + value);
}

}  // namespace

void State::require_program(Program expected) const {
    if (program != expected) {
        throw std::logic_error("portable transition from wrong program state");
    }
}

// The MAIN generator depends on how many OP menu frames have run, so the same menu path gives the
// same run.
void State::seed_from_op() {
    random = rng::Lcg32{op_frames, 0};
}

// Seed 1 is the same state as the member's default.
void State::reset_random() {
    random = rng::Lcg32{1, 0};
}

// `generation` counts every hand-over; the start_* transitions raise it themselves instead of
// calling this.
void State::hand_over(Program next) {
    generation += 1;
    program = next;
}

// Unlike the named transitions, no program check runs here.
void State::enter(Program next) {
    hand_over(next);
    reset_random();
}

void State::apply_options(const menu::Options& chosen) {
    require_program(Program::op);
    options = chosen;
}

void State::advance_op_menu_frame() {
    require_program(Program::op);
    op_frames += 1;  // wraps at 2^32
}

void State::mark_op_logo_shown() {
    require_program(Program::op);
    logo_shown = 1;
}

// A false `logo_was_shown` leaves an earlier mark in place, so once the logo has been shown
// `logo_shown` stays 1.
void State::complete_op_startup(std::uint32_t seed, bool logo_was_shown) {
    require_program(Program::op);
    random = rng::Lcg32{seed, 0};
    if (logo_was_shown) {
        logo_shown = 1;
    }
}

void State::begin_main(std::uint8_t first_stage, std::uint8_t first_resource_stage,
                       std::uint8_t lives, std::uint8_t bombs, Playchar chosen_playchar,
                       ShotType chosen_shot, std::uint8_t demo) {
    require_program(Program::op);
    stage = first_stage;
    resource_stage = first_resource_stage;
    demo_stage = first_resource_stage;
    // A demo shows the stage its resources come from: first_stage 0 with first_resource_stage 3
    // and demo 2 gives '3'.
    stage_digit = digit_of(demo != 0 ? first_resource_stage : first_stage);
    misses = 0;
    bombs_used = 0;
    start_lives = lives;
    start_bombs = bombs;
    playchar = chosen_playchar;
    shot_type = chosen_shot;
    demo_number = demo;
    end_sequence = EndSequence::running;
    hand_over(Program::main);
    seed_from_op();
}

// Lives and bombs come from the options stored by `apply_options`; stage 0 is the first stage.
void State::start_normal(Playchar chosen_playchar, ShotType chosen_shot) {
    require_program(Program::op);
    generation += 1;
    start_lives = options.lives;
    start_bombs = options.bombs;
    stage = 0;
    stage_digit = '0';
    resource_stage = 0;
    playchar = chosen_playchar;
    shot_type = chosen_shot;
    // A real game restarts the demo cycle at demo 1.
    demo_stage = 0;
    demo_number = 0;
    end_sequence = EndSequence::running;
    misses = 0;
    bombs_used = 0;
    program = Program::main;
    seed_from_op();
}

// Extra ignores the chosen options and always starts with 3 lives and 2 bombs on stage 6.
// `prepare_main_extra` later requires both `stage` and `resource_stage` to still be 6.
void State::start_extra(Playchar chosen_playchar, ShotType chosen_shot) {
    require_program(Program::op);
    generation += 1;
    start_lives = 3;
    start_bombs = 2;
    stage = 6;
    stage_digit = '6';
    resource_stage = 6;
    playchar = chosen_playchar;
    shot_type = chosen_shot;
    demo_stage = 6;
    demo_number = 0;
    end_sequence = EndSequence::running;
    misses = 0;
    bombs_used = 0;
    program = Program::main;
    seed_from_op();
}

void State::choose_next_demo() {
    // Cycles demos 1, 2, 3, 4, 1: 0 after a real game gives 1, 4 or more also gives 1, and e.g. 2
    // gives 3, which plays stage 2 as tarin with shot type 1.
    const std::uint8_t number = demo_number > 3 ? 1 : static_cast<std::uint8_t>(demo_number + 1);
    const Demo& row = DEMOS[number - 1u];
    demo_number = number;
    demo_stage = row.stage;
    resource_stage = row.stage;
    stage_digit = digit_of(row.stage);
    // `stage` stays 0 so that `initialize_demo_stage` accepts the run and then moves `stage` to
    // `demo_stage`.
    stage = 0;
    start_lives = 3;
    start_bombs = 3;
    playchar = row.playchar;
    shot_type = row.shot_type;
}

void State::prepare_next_demo() {
    require_program(Program::op);
    // A second preparation would skip a demo in the cycle, so it is refused until
    // `start_prepared_demo` consumes the first.
    if (demo_prepared == 1) {
        throw std::logic_error("OP demo already prepared");
    }
    choose_next_demo();
    demo_prepared = 1;
}

void State::start_prepared_demo() {
    require_program(Program::op);
    if (demo_prepared == 0) {
        throw std::logic_error("MAIN demo requires its OP preparation");
    }
    generation += 1;
    demo_prepared = 0;
    program = Program::main;
    seed_from_op();
}

void State::start_next_demo() {
    require_program(Program::op);
    if (demo_prepared == 1) {
        throw std::logic_error("OP demo already prepared");
    }
    // The one-step form; it refuses to run while a prepared demo is still waiting.
    choose_next_demo();
    generation += 1;
    demo_prepared = 0;
    program = Program::main;
    seed_from_op();
}

void State::exit_from_op() {
    require_program(Program::op);
    hand_over(Program::exited);
    reset_random();
}

void State::initialize_main_gameplay() {
    require_program(Program::main);
    stage_graze = 0;
    misses = 0;
    bombs_used = 0;
    end_sequence = EndSequence::running;
}

void State::initialize_demo_stage() {
    require_program(Program::main);
    if (demo_number == 0 || stage != 0) {
        throw std::logic_error("demo stage requires first MAIN session");
    }
    // Replaces the seed taken from `op_frames`, so every run of a demo replays the same random
    // sequence.
    random = rng::Lcg32{DEMO_RANDOM_SEED, 0};
    stage = demo_stage;
    stage_digit = digit_of(demo_stage);
}

void State::publish_main_resources(std::uint8_t lives, std::uint8_t bombs) {
    require_program(Program::main);
    lives_left = lives;
    bombs_left = bombs;
}

void State::publish_player_statistics(std::uint8_t missed, std::uint8_t bombs_spent) {
    require_program(Program::main);
    misses = missed;
    bombs_used = bombs_spent;
}

void State::publish_main_resource_stage(std::uint8_t loaded_stage) {
    require_program(Program::main);
    // Only the stage MAIN was asked to load is accepted, which keeps `stage` and `resource_stage`
    // equal afterwards.
    if (loaded_stage != stage) {
        throw std::logic_error("resource stage does not match requested MAIN stage");
    }
    resource_stage = loaded_stage;
}

void State::add_stage_graze(std::uint16_t value) {
    require_program(Program::main);
    // Wraps at 65536.
    stage_graze = static_cast<std::uint16_t>(stage_graze + value);
}

void State::advance_main_stage() {
    require_program(Program::main);
    stage = static_cast<std::uint8_t>(stage + 1);
    // The digit moves with the stage, e.g. stage 2 with '2' becomes stage 3 with '3'.
    stage_digit = static_cast<std::uint8_t>(stage_digit + 1);
}

void State::prepare_main_score() {
    require_program(Program::main);
    end_sequence = EndSequence::score_route;
}

void State::prepare_main_ending(EndSequence end) {
    require_program(Program::main);
    if (end != EndSequence::good_ending && end != EndSequence::bad_ending) {
        throw std::invalid_argument("Ending requires a Good or Bad completion");
    }
    end_sequence = end;
    // Good ending gives '0', bad ending '1'.
    ending_digit = end == EndSequence::good_ending ? '0' : '1';
}

void State::prepare_main_extra() {
    require_program(Program::main);
    if (stage != 6 || resource_stage != 6) {
        throw std::logic_error("Extra completion requires Extra MAIN");
    }
    end_sequence = EndSequence::extra_cleared;
}

void State::publish_statistics(const RunStatistics& run) {
    statistics = run;
    score = run.score_digits;
}

void State::return_from_main(const RunStatistics& run) {
    require_program(Program::main);
    publish_statistics(run);
    hand_over(Program::op);
    reset_random();
}

// Score route and extra_cleared leave `ending_digit` unchanged.
void State::finish_main(const RunStatistics& run, EndSequence end, const std::function<void()>& hook) {
    require_program(Program::main);
    if (end == EndSequence::running) {
        throw std::invalid_argument("MAINE requires a completed run state");
    }
    publish_statistics(run);
    end_sequence = end;
    if (end == EndSequence::good_ending) {
        ending_digit = '0';
    } else if (end == EndSequence::bad_ending) {
        ending_digit = '1';
    }
    if (hook) {
        // The hook runs before `hand_over`, so transitions that require MAIN still pass inside it.
        hook();  // still in MAIN while it runs
    }
    hand_over(Program::maine);
    reset_random();
}

std::uint8_t State::maine_route() const {
    require_program(Program::maine);
    // `running` and any byte without a meaning throw, because MAIN must have recorded how the run
    // ended before MAINE starts.
    switch (end_sequence) {
        case EndSequence::score_route:
            return 0;
        case EndSequence::extra_cleared:
            return 1;
        case EndSequence::bad_ending:
        case EndSequence::good_ending:
            return 2;
        default:
            throw std::logic_error("invalid MAINE resident end state");
    }
}

void State::seed_maine_verdict_random() {
    require_program(Program::maine);
    seed_from_op();
}

void State::publish_maine_verdict_completion(std::uint16_t result) {
    require_program(Program::maine);
    // The verdict's result takes the place of the stage frame count in the stored statistics.
    statistics.stage_frames = result;
}

void State::finish_maine() {
    require_program(Program::maine);
    hand_over(Program::op);
    reset_random();
}

std::uint16_t State::next_process_random() {
    if (program == Program::exited) {
        throw std::logic_error("exited product has no process-local random state");
    }
    // The exited program has dropped its generator state, so drawing from it is refused.
    return random.next15();
}

}  // namespace vesk::portable::application
