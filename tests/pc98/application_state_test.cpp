/*
 * Tests the State record, which moves between the op, main, maine and exited programs and carries
 * a generation counter, a process random generator, demo bookkeeping and run statistics. The
 * expect_refused helper runs an operation and checks the exception type and message, then checks
 * that the whole record still equals a copy taken beforehand, so a refusal must leave nothing
 * half-done. The tests cover which operations each program accepts, how the demo number cycles,
 * and which seed each transition gives the generator. They also check that finish_main stores the
 * run and calls its hook before it leaves main.
 */
#include "pc98/application_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::portable::application {
namespace {

// Error is caught before std::exception, so a type derived from Error also passes;
// std::invalid_argument derives from std::logic_error, so expect_refused<std::logic_error> accepts
// it too. An exception that does not derive from std::exception is not caught here and ends the
// test.
template <typename Error>
void expect_refused(State& state, const std::function<void(State&)>& operation, const std::string& message,
                    const std::string& label) {
    // The snapshot needs State to be copyable and to have operator==, which the record comparison
    // at the end relies on.
    const State before = state;
    try {
        operation(state);
        ADD_FAILURE() << label << ": no error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), message) << label;
    } catch (const std::exception& error) {
        ADD_FAILURE() << label << ": wrong kind of error: " << error.what();
    }
    // This check runs whether the operation threw or not, so an operation that succeeds wrongly is
    // reported twice, once for the missing error and once for the change.
    EXPECT_EQ(state, before) << label << ": a refused operation changed the record";
}

// Every field gets a distinct nonzero value, so a stored copy of this run can never be mistaken
// for a default RunStatistics{} in equality checks.
RunStatistics sample_statistics() {
    RunStatistics run;
    run.score_digits = {0, 5, 4, 3, 2, 1, 0, 0};
    run.stage_frames = 1200;
    run.items_spawned = 40;
    run.items_collected = 30;
    run.point_items = 20;
    run.point_items_full = 10;
    run.enemies_spawned = 90;
    run.enemies_killed = 80;
    run.slow_frames = 7;
    run.frames = 5000;
    return run;
}

// A default State already starts in op, so only the other programs go through enter; this helper
// is also how tests reach exited.
State in_program(Program program) {
    State state;
    if (program != Program::op) {
        state.enter(program);
    }
    return state;
}

TEST(ApplicationState, FreshRecordHasTheFrontEndDefaults) {
    const State state;
    EXPECT_EQ(state.program, Program::op);
    EXPECT_EQ(state.generation, 1u);
    EXPECT_EQ(state.options, (menu::Options{1, 3, 2, 2, 1, 1}));
    EXPECT_EQ(state.stage_digit, '0');
    EXPECT_EQ(state.ending_digit, '0');
    EXPECT_EQ(state.random, (rng::Lcg32{1, 0}));
    EXPECT_EQ(state.demo_prepared, 0);
    EXPECT_EQ(state.demo_number, 0);
    EXPECT_EQ(state.end_sequence, EndSequence{0});
    EXPECT_EQ(state.statistics, RunStatistics{});
    // Pinning the size at 32 bytes fails the test if a field is added or widened without a
    // matching layout decision.
    EXPECT_EQ(sizeof(RunStatistics), 32u);
}

// Each table entry names the one program its operation needs; the nested loops try it in each of
// the other three programs and expect the same wrong-program message.
TEST(ApplicationState, EveryOperationRefusesTheWrongProgramWithoutChangingAnything) {
    const RunStatistics run = sample_statistics();
    const struct {
        const char* name;
        Program required;
        std::function<void(State&)> operation;
    } operations[] = {
        {"require_program", Program::op, [](State& s) { s.require_program(Program::op); }},
        {"apply_options", Program::op, [](State& s) { s.apply_options(menu::Options{0, 1, 0, 0, 0, 0}); }},
        {"advance_op_menu_frame", Program::op, [](State& s) { s.advance_op_menu_frame(); }},
        {"mark_op_logo_shown", Program::op, [](State& s) { s.mark_op_logo_shown(); }},
        {"complete_op_startup", Program::op, [](State& s) { s.complete_op_startup(5, true); }},
        {"begin_main", Program::op,
         [](State& s) { s.begin_main(1, 1, 3, 2, Playchar::kessla, ShotType{1}, 0); }},
        {"start_normal", Program::op, [](State& s) { s.start_normal(Playchar::tarin, ShotType{0}); }},
        {"start_extra", Program::op, [](State& s) { s.start_extra(Playchar::tarin, ShotType{0}); }},
        {"prepare_next_demo", Program::op, [](State& s) { s.prepare_next_demo(); }},
        {"start_prepared_demo", Program::op, [](State& s) { s.start_prepared_demo(); }},
        {"start_next_demo", Program::op, [](State& s) { s.start_next_demo(); }},
        {"exit_from_op", Program::op, [](State& s) { s.exit_from_op(); }},
        {"initialize_main_gameplay", Program::main, [](State& s) { s.initialize_main_gameplay(); }},
        {"initialize_demo_stage", Program::main, [](State& s) { s.initialize_demo_stage(); }},
        {"publish_main_resources", Program::main, [](State& s) { s.publish_main_resources(2, 1); }},
        {"publish_player_statistics", Program::main, [](State& s) { s.publish_player_statistics(2, 1); }},
        {"publish_main_resource_stage", Program::main, [](State& s) { s.publish_main_resource_stage(0); }},
        {"add_stage_graze", Program::main, [](State& s) { s.add_stage_graze(10); }},
        {"advance_main_stage", Program::main, [](State& s) { s.advance_main_stage(); }},
        {"prepare_main_score", Program::main, [](State& s) { s.prepare_main_score(); }},
        {"prepare_main_ending", Program::main, [](State& s) { s.prepare_main_ending(EndSequence::good_ending); }},
        {"prepare_main_extra", Program::main, [](State& s) { s.prepare_main_extra(); }},
        {"return_from_main", Program::main, [run](State& s) { s.return_from_main(run); }},
        {"finish_main", Program::main,
         [run](State& s) { s.finish_main(run, EndSequence::good_ending, [] { FAIL() << "hook ran"; }); }},
        {"maine_route", Program::maine, [](State& s) { (void)s.maine_route(); }},
        {"seed_maine_verdict_random", Program::maine, [](State& s) { s.seed_maine_verdict_random(); }},
        {"publish_maine_verdict_completion", Program::maine,
         [](State& s) { s.publish_maine_verdict_completion(9); }},
        {"finish_maine", Program::maine, [](State& s) { s.finish_maine(); }},
    };
    // Twenty-eight operations times three wrong programs gives 84 refusals, each checked for an
    // unchanged record.
    for (const auto& entry : operations) {
        for (Program wrong : {Program::op, Program::main, Program::maine, Program::exited}) {
            if (wrong == entry.required) {
                continue;
            }
            State state = in_program(wrong);
            // A frame count of 77 differs from the default seed of 1, so an operation that
            // reseeded from op_frames before refusing would show up as a changed record.
            state.op_frames = 77;
            // The label carries the program as an integer so a failure names the exact pairing.
            expect_refused<std::logic_error>(state, entry.operation, "portable transition from wrong program state",
                                             std::string(entry.name) + " in program " +
                                                 std::to_string(static_cast<int>(wrong)));
        }
    }
}

// Each guarded operation is checked for its own message and exception type once the program check
// has passed.
TEST(ApplicationState, GuardedOperationsRefuseWithTheirOwnMessages) {
    const RunStatistics run = sample_statistics();

    // After one preparation, both a second prepare_next_demo and the one-step start_next_demo are
    // refused with the same message.
    State op;
    op.prepare_next_demo();
    expect_refused<std::logic_error>(op, [](State& s) { s.prepare_next_demo(); }, "OP demo already prepared",
                                     "second preparation");
    expect_refused<std::logic_error>(op, [](State& s) { s.start_next_demo(); }, "OP demo already prepared",
                                     "start_next_demo while prepared");

    // A fresh record has demo_prepared at 0, so starting the prepared demo has nothing to start.
    State unprepared;
    expect_refused<std::logic_error>(unprepared, [](State& s) { s.start_prepared_demo(); },
                                     "MAIN demo requires its OP preparation", "start without preparation");

    // A normal game sets no demo number and leaves resource_stage at 0, which the next three
    // refusals depend on.
    State normal;
    normal.start_normal(Playchar::tarin, ShotType{0});
    expect_refused<std::logic_error>(normal, [](State& s) { s.initialize_demo_stage(); },
                                     "demo stage requires first MAIN session", "demo stage in a normal game");
    // The published stage must match the requested resource stage, which is 0 after start_normal,
    // so 1 is refused.
    expect_refused<std::logic_error>(normal, [](State& s) { s.publish_main_resource_stage(1); },
                                     "resource stage does not match requested MAIN stage", "resource stage 1");
    // Only the good and bad endings are accepted; both an out-of-range value and zero raise
    // std::invalid_argument rather than a logic error.
    expect_refused<std::invalid_argument>(normal, [](State& s) { s.prepare_main_ending(EndSequence{253}); },
                                          "Ending requires a Good or Bad completion", "ending 253");
    expect_refused<std::invalid_argument>(normal, [](State& s) { s.prepare_main_ending(EndSequence{0}); },
                                          "Ending requires a Good or Bad completion", "ending 0");
    // Stages 0 to 5 are all refused, so prepare_main_extra needs at least stage 6.
    for (int stage = 0; stage <= 5; ++stage) {
        State extra_check = normal;
        extra_check.stage = static_cast<std::uint8_t>(stage);
        expect_refused<std::logic_error>(extra_check, [](State& s) { s.prepare_main_extra(); },
                                         "Extra completion requires Extra MAIN", "extra on stage " + std::to_string(stage));
    }
    // Stage 6 alone is not enough: the resource stage must also be the extra one, which
    // start_extra sets and this copy lacks.
    State half_extra = normal;
    half_extra.stage = 6;  // resource stage still 0
    expect_refused<std::logic_error>(half_extra, [](State& s) { s.prepare_main_extra(); },
                                     "Extra completion requires Extra MAIN", "extra with resource stage 0");
    // The hook must not run when finish_main refuses the end sequence, so the flag has to stay
    // false.
    bool hook_ran = false;
    expect_refused<std::invalid_argument>(
        normal, [&](State& s) { s.finish_main(run, EndSequence::running, [&] { hook_ran = true; }); },
        "MAINE requires a completed run state", "finish_main with 55");
    EXPECT_FALSE(hook_ran);

    // The program is checked before the end sequence.
    State in_op;
    expect_refused<std::logic_error>(
        in_op, [&](State& s) { s.finish_main(run, EndSequence::running, {}); },
        "portable transition from wrong program state", "finish_main with 55 outside MAIN");
    // In maine, an invalid ending value still gets the wrong-program message, which shows the
    // program is checked before the argument.
    State maine_ending = in_program(Program::maine);
    expect_refused<std::logic_error>(
        maine_ending, [&](State& s) { s.prepare_main_ending(EndSequence{3}); },
        "portable transition from wrong program state", "bad ending value outside MAIN");

    // Once the stage has advanced, the session no longer counts as the first MAIN session, so the
    // demo stage setup is refused.
    State demo;
    demo.start_next_demo();
    demo.advance_main_stage();
    expect_refused<std::logic_error>(demo, [](State& s) { s.initialize_demo_stage(); },
                                     "demo stage requires first MAIN session", "demo stage after a stage advance");

    // maine_route accepts only the end sequences that finish_main accepts; both 7 and running are
    // refused with the resident-state message.
    State maine = in_program(Program::maine);
    maine.end_sequence = EndSequence{7};
    expect_refused<std::logic_error>(maine, [](State& s) { (void)s.maine_route(); }, "invalid MAINE resident end state",
                                     "route 7");
    maine.end_sequence = EndSequence::running;
    expect_refused<std::logic_error>(maine, [](State& s) { (void)s.maine_route(); }, "invalid MAINE resident end state",
                                     "route 55");

    // After exit_from_op the generator can no longer be drawn from, while the earlier test shows
    // op, main and maine all allow draws.
    State exited;
    exited.exit_from_op();
    expect_refused<std::logic_error>(exited, [](State& s) { (void)s.next_process_random(); },
                                     "exited product has no process-local random state", "random after exit");
}

// The table lists what each demo number selects; the fifth and sixth rows show that number 4 is
// followed by 1 again.
TEST(ApplicationState, DemoCycleRunsOneToFourAndRestartsAfterARealGame) {
    const struct {
        std::uint8_t number;
        std::uint8_t stage;
        Playchar playchar;
        std::uint8_t shot;
    } expected[] = {{1, 3, Playchar::tarin, 0}, {2, 0, Playchar::kessla, 0}, {3, 2, Playchar::tarin, 1},
                    {4, 1, Playchar::kessla, 1}, {1, 3, Playchar::tarin, 0}, {2, 0, Playchar::kessla, 0}};
    State state;
    // A frame count of 1000 makes the op-frame seed visible after start_prepared_demo.
    state.op_frames = 1000;
    for (const auto& e : expected) {
        state.prepare_next_demo();
        EXPECT_EQ(state.demo_prepared, 1);
        EXPECT_EQ(state.demo_number, e.number);
        EXPECT_EQ(state.demo_stage, e.stage);
        // Preparation points resource_stage and stage_digit at the demo's stage while stage itself
        // stays 0 until initialize_demo_stage copies it over.
        EXPECT_EQ(state.resource_stage, e.stage);
        EXPECT_EQ(state.stage, 0);
        EXPECT_EQ(state.stage_digit, '0' + e.stage);
        EXPECT_EQ(state.start_lives, 3);
        EXPECT_EQ(state.start_bombs, 3);
        EXPECT_EQ(state.playchar, e.playchar);
        EXPECT_EQ(state.shot_type, ShotType{e.shot});

        const std::uint32_t generation = state.generation;
        state.start_prepared_demo();
        EXPECT_EQ(state.program, Program::main);
        EXPECT_EQ(state.demo_prepared, 0);
        // Entering main counts as a new generation, just as start_normal does.
        EXPECT_EQ(state.generation, generation + 1);
        EXPECT_EQ(state.random, (rng::Lcg32{1000, 0}));

        state.initialize_main_gameplay();
        state.initialize_demo_stage();
        EXPECT_EQ(state.stage, e.stage);
        EXPECT_EQ(state.stage_digit, '0' + e.stage);
        // For every demo in the table, the demo stage replaces the op-frame seed of 1000 with 318.
        EXPECT_EQ(state.random, (rng::Lcg32{318, 0}));
        state.publish_main_resource_stage(e.stage);
        state.return_from_main(sample_statistics());
        EXPECT_EQ(state.program, Program::op);
        EXPECT_EQ(state.demo_number, e.number);  // kept for OP's after-demo start
    }

    // A real game clears demo_number, so the next demo choice starts again from number 1 instead
    // of following number 2.
    state.start_normal(Playchar::kessla, ShotType{1});
    EXPECT_EQ(state.demo_number, 0);
    state.return_from_main(sample_statistics());
    state.start_next_demo();  // the one-step form chooses and starts at once
    EXPECT_EQ(state.demo_number, 1);
    EXPECT_EQ(state.demo_stage, 3);
    EXPECT_EQ(state.program, Program::main);
    EXPECT_EQ(state.demo_prepared, 0);
}

// Any demo number outside 1 to 3 also leads to 1, not only 4.
TEST(ApplicationState, DemoNumberAboveFourAlsoRestartsAtOne) {
    State state;
    state.demo_number = 200;
    state.prepare_next_demo();
    EXPECT_EQ(state.demo_number, 1);
}

// In base, the options, op frame count and leftover run fields are all set first, so each start
// path can be checked for what it copies and what it resets.
TEST(ApplicationState, StartsIntoMainSetTheRunAndSeedFromTheOpFrameCount) {
    State base;
    base.apply_options(menu::Options{2, 5, 1, 0, 2, 0});
    // With 318 advances, the seed of 318 seen below shows that op_frames counted up from zero by
    // one per frame.
    for (int i = 0; i < 318; ++i) {
        base.advance_op_menu_frame();
    }
    // Stale misses, bombs, demo fields and end sequence are planted so each start can be shown to
    // clear them.
    base.misses = 4;
    base.bombs_used = 5;
    base.demo_number = 3;
    base.demo_stage = 2;
    base.end_sequence = EndSequence::good_ending;

    State normal = base;
    normal.start_normal(Playchar::kessla, ShotType{1});
    EXPECT_EQ(normal.program, Program::main);
    EXPECT_EQ(normal.generation, 2u);
    // A normal start takes lives and bombs from the applied options (5 and 1 here), while
    // start_extra below always uses 3 and 2.
    EXPECT_EQ(normal.start_lives, 5);
    EXPECT_EQ(normal.start_bombs, 1);
    EXPECT_EQ(normal.stage, 0);
    EXPECT_EQ(normal.stage_digit, '0');
    EXPECT_EQ(normal.resource_stage, 0);
    EXPECT_EQ(normal.playchar, Playchar::kessla);
    EXPECT_EQ(normal.shot_type, ShotType{1});
    EXPECT_EQ(normal.demo_number, 0);
    EXPECT_EQ(normal.demo_stage, 0);
    EXPECT_EQ(normal.end_sequence, EndSequence::running);
    EXPECT_EQ(normal.misses, 0);
    EXPECT_EQ(normal.bombs_used, 0);
    EXPECT_EQ(normal.random, (rng::Lcg32{318, 0}));

    State extra = base;
    extra.start_extra(Playchar::tarin, ShotType{0});
    EXPECT_EQ(extra.start_lives, 3);
    EXPECT_EQ(extra.start_bombs, 2);
    EXPECT_EQ(extra.stage, 6);
    EXPECT_EQ(extra.stage_digit, '6');
    EXPECT_EQ(extra.resource_stage, 6);
    EXPECT_EQ(extra.demo_stage, 6);
    EXPECT_EQ(extra.demo_number, 0);
    EXPECT_EQ(extra.random, (rng::Lcg32{318, 0}));
    // The extra start sets both stage and resource stage to 6, which is exactly what
    // prepare_main_extra needs.
    extra.prepare_main_extra();
    EXPECT_EQ(extra.end_sequence, EndSequence::extra_cleared);

    State begun = base;
    // Arguments are stage 2, resource stage 4, lives 6, bombs 0 and demo number 0; demo_stage
    // follows the resource stage, and with no demo the stage digit follows stage.
    begun.begin_main(2, 4, 6, 0, Playchar::kessla, ShotType{0}, 0);
    EXPECT_EQ(begun.stage, 2);
    EXPECT_EQ(begun.resource_stage, 4);
    EXPECT_EQ(begun.demo_stage, 4);
    EXPECT_EQ(begun.stage_digit, '2');
    EXPECT_EQ(begun.start_lives, 6);
    EXPECT_EQ(begun.start_bombs, 0);
    EXPECT_EQ(begun.demo_number, 0);
    EXPECT_EQ(begun.end_sequence, EndSequence::running);
    EXPECT_EQ(begun.program, Program::main);
    EXPECT_EQ(begun.generation, 2u);
    EXPECT_EQ(begun.random, (rng::Lcg32{318, 0}));

    State begun_demo = base;
    begun_demo.begin_main(0, 4, 3, 3, Playchar::tarin, ShotType{1}, 2);
    EXPECT_EQ(begun_demo.stage_digit, '4');  // a demo shows its resource stage
    EXPECT_EQ(begun_demo.demo_number, 2);
}

// Each transition sets the generator to a fixed seed no matter how many draws came before, so a
// draw is made before each step to show the seed is replaced, not continued.
TEST(ApplicationState, ReseedingFollowsEveryTransition) {
    State state;
    // Advancing from the top 32-bit value wraps op_frames to 0 without an error.
    state.op_frames = 0xFFFFFFFFu;
    state.advance_op_menu_frame();
    EXPECT_EQ(state.op_frames, 0u);  // 32-bit wrap
    state.op_frames = 4242;

    // complete_op_startup seeds from its first argument, not from op_frames, and its flag alone
    // decides logo_shown.
    state.complete_op_startup(99, false);
    EXPECT_EQ(state.random, (rng::Lcg32{99, 0}));
    EXPECT_EQ(state.logo_shown, 0);
    state.complete_op_startup(98, true);
    EXPECT_EQ(state.logo_shown, 1);
    (void)state.next_process_random();

    // start_normal seeds from the op frame count of 4242 even though a draw was just made.
    state.start_normal(Playchar::tarin, ShotType{0});
    EXPECT_EQ(state.random, (rng::Lcg32{4242, 0}));
    (void)state.next_process_random();
    state.prepare_main_ending(EndSequence::bad_ending);
    // Leaving main for maine resets the generator to {1, 0}.
    state.finish_main(sample_statistics(), EndSequence::bad_ending, {});
    EXPECT_EQ(state.random, (rng::Lcg32{1, 0}));
    EXPECT_EQ(state.program, Program::maine);

    (void)state.next_process_random();
    // The verdict seed reuses the op frame count, which is still 4242 because nothing in main or
    // maine changes it.
    state.seed_maine_verdict_random();
    EXPECT_EQ(state.random, (rng::Lcg32{4242, 0}));
    (void)state.next_process_random();
    state.finish_maine();
    EXPECT_EQ(state.program, Program::op);
    EXPECT_EQ(state.random, (rng::Lcg32{1, 0}));

    (void)state.next_process_random();
    // enter itself also resets the seed, even when no other field changes.
    state.enter(Program::maine);
    EXPECT_EQ(state.random, (rng::Lcg32{1, 0}));
    state.enter(Program::op);
    (void)state.next_process_random();
    state.exit_from_op();
    EXPECT_EQ(state.program, Program::exited);
    EXPECT_EQ(state.random, (rng::Lcg32{1, 0}));
}

// Starting from the default seed {1, 0}, the first two draws are 346 and 130 in each live program,
// and each draw adds one to steps.
TEST(ApplicationState, ProcessRandomDrawsInEveryLiveProgram) {
    for (Program program : {Program::op, Program::main, Program::maine}) {
        State state = in_program(program);
        EXPECT_EQ(state.next_process_random(), 346);
        EXPECT_EQ(state.next_process_random(), 130);
        EXPECT_EQ(state.random.steps, 2u);
    }
}

// In each case, the hook records what it sees; seen starts as exited so a hook that never ran
// fails the check that it saw main.
TEST(ApplicationState, FinishMainStoresTheRunThenCallsTheHookWhileStillInMain) {
    const RunStatistics run = sample_statistics();
    const struct {
        EndSequence end;
        std::uint8_t digit_before;
        std::uint8_t digit_after;
        std::uint8_t route;
    } cases[] = {{EndSequence::good_ending, '1', '0', 2},
                 {EndSequence::bad_ending, '0', '1', 2},
                 {EndSequence::score_route, '1', '1', 0},
                 {EndSequence::extra_cleared, '1', '1', 1}};
    for (const auto& c : cases) {
        State state;
        state.start_normal(Playchar::tarin, ShotType{0});
        state.ending_digit = c.digit_before;
        const std::uint32_t generation = state.generation;
        Program seen = Program::exited;
        std::uint32_t seen_generation = 0;
        // Inside the hook the run and end sequence are already stored, but the program is still
        // main and the generation is unchanged.
        state.finish_main(run, c.end, [&] {
            seen = state.program;
            seen_generation = state.generation;
            EXPECT_EQ(state.statistics, run);
            EXPECT_EQ(state.end_sequence, c.end);
        });
        EXPECT_EQ(seen, Program::main);
        EXPECT_EQ(seen_generation, generation);
        EXPECT_EQ(state.program, Program::maine);
        EXPECT_EQ(state.generation, generation + 1);
        // A good ending sets the ending digit to '0' and a bad one to '1', while the score route
        // and extra clear keep whatever digit was there.
        EXPECT_EQ(state.ending_digit, c.digit_after);
        EXPECT_EQ(state.score, run.score_digits);
        // The route follows the end sequence: 0 for the score route, 1 for the extra clear and 2
        // for either ending.
        EXPECT_EQ(state.maine_route(), c.route);
    }
}

// 65000 + 600 = 65600, which wraps at 16 bits to 65600 - 65536 = 64, so stage_graze is a wrapping
// 16-bit counter.
TEST(ApplicationState, MainBookkeepingWrapsAndHasNoUpperBound) {
    State state;
    state.start_extra(Playchar::kessla, ShotType{0});
    state.add_stage_graze(65000);
    state.add_stage_graze(600);
    EXPECT_EQ(state.stage_graze, 64);
    // The extra stage 6 advances to 7 with no upper limit; stage and stage_digit wrap separately
    // as 8-bit values, so 255 goes to 0 for both.
    state.advance_main_stage();
    EXPECT_EQ(state.stage, 7);
    EXPECT_EQ(state.stage_digit, '7');
    state.stage = 255;
    state.stage_digit = 255;
    state.advance_main_stage();
    EXPECT_EQ(state.stage, 0);
    EXPECT_EQ(state.stage_digit, 0);

    // The published lives and bombs survive initialize_main_gameplay, while graze, misses and
    // bombs used read zero after it and the end sequence returns to running.
    state.publish_main_resources(2, 1);
    state.publish_player_statistics(3, 4);
    state.initialize_main_gameplay();
    EXPECT_EQ(state.lives_left, 2);
    EXPECT_EQ(state.bombs_left, 1);
    EXPECT_EQ(state.stage_graze, 0);
    EXPECT_EQ(state.misses, 0);
    EXPECT_EQ(state.bombs_used, 0);
    EXPECT_EQ(state.end_sequence, EndSequence::running);
    state.prepare_main_score();
    EXPECT_EQ(state.end_sequence, EndSequence::score_route);
}

// publish_statistics is accepted in op; finish_main then replaces the statistics with the run, and
// the verdict completion overwrites only stage_frames, leaving frames at 5000.
TEST(ApplicationState, VerdictResultOverwritesStageFramesOfThePublishedStatistics) {
    State state;
    state.publish_statistics(sample_statistics());  // allowed in any program
    state.start_normal(Playchar::tarin, ShotType{0});
    state.finish_main(sample_statistics(), EndSequence::score_route, {});
    state.publish_maine_verdict_completion(0xBEEF);
    EXPECT_EQ(state.statistics.stage_frames, 0xBEEF);
    EXPECT_EQ(state.statistics.frames, 5000u);
}

}  // namespace
}  // namespace vesk::portable::application
