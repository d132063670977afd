// The three MAINE routes from the end of MAIN back to OP on the synthetic game, frame-driven and
// time-driven, with a real score store, the sound timeline on a resident driver and scripted keys.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "maine/maine_ending.hpp"
#include "maine/maine_extra_route.hpp"
#include "maine/maine_score_route.hpp"
#include "maine/registration_scene.hpp"
#include "support/cutscene_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"
#include "support/maine_route_rig.hpp"
#include "support/timeline_harness.hpp"

namespace vesk::test {
namespace {

namespace vp = vesk::portable;
namespace maine = vp::maine;
using vp::application::EndSequence;
using vp::application::Program;

// Drives the three MAINE routes (score-only, Extra and the full Ending) through a RouteRig that
// owns the state, score store, sound timeline, clock and scripted keys. Each route is stepped
// either one frame a call with advance or from elapsed nanoseconds with advance_elapsed. The route
// runners return an Outcome, so a frame-driven run and a time-driven run can be compared field by
// field. Other tests check the constructors' refusals of wrong end sequences and erased assets.
// They also check that a verdict whose process RNG draw stops matching, once the resident seed is
// moved, fails and freezes its route, and that script measure waits follow the song, or count
// fallback frames when there is no music. data() hands out the shared synthetic MAINE data that
// every test copies its assets from.
const MaineData& data() { return synthetic_maine_data(); }

// The single bgm_control event that the tests expect as both the opening and the closing sound
// events of every route.
const std::vector<vp::cutscene::Event> one_fade{vp::cutscene::event(vp::cutscene::Kind::bgm_control, 0x0204)};

// What a route leaves behind, to compare the two driving forms.
struct Outcome {
    vp::application::State state;
    Bytes disk;
    vp::verdict::Result verdict;
    // The score store's commit count after the run; a completed route expects exactly 1.
    std::uint32_t commits = 0;
};

// Uses EXPECT rather than ASSERT, so every differing field of the two outcomes is reported, not
// only the first.
void expect_same(const Outcome& frame, const Outcome& timed) {
    EXPECT_EQ(frame.state, timed.state);
    EXPECT_EQ(frame.disk, timed.disk);
    EXPECT_EQ(frame.verdict, timed.verdict);
    EXPECT_EQ(frame.commits, timed.commits);
}

// Back in OP with the process generator restarted, and the saved file on disk.
void expect_back_in_op(const RouteRig& rig) {
    EXPECT_EQ(rig.state.program, Program::op);
    // The process generator must be back at Lcg32{1, 0} after the return to OP.
    EXPECT_EQ(rig.state.random, (vp::rng::Lcg32{1, 0}));
    // The disk bytes must match both the store's file image and the image the store rebuilds, so
    // the saved file and the in-memory record agree.
    EXPECT_EQ(rig.disk(), rig.store.file.image);
    EXPECT_EQ(rig.disk(), rig.store.image());
    EXPECT_EQ(rig.store.commit_count(), 1u);  // the name entry's one save
    // The hook must have run exactly once, and while the program was still MAIN, so the hand-over
    // did not repeat on the way back to OP.
    EXPECT_EQ(rig.hook_calls, 1);
    EXPECT_EQ(rig.hook_program, Program::main);
}

// ---------------------------------------------------------------- score-only route

Outcome run_score_route(bool timed) {
    // Rank 2; `timed` decides whether the rig supplies a clock, and therefore whether
    // advance_elapsed is usable.
    RouteRig rig({.sequence = EndSequence::score_route, .rank = 2, .timed = timed});
    // A copy of the registration graphics with notice_effect set to 5, so the check below can show
    // that the route's constructor reset it to 0 on its own copy.
    vp::registration::GraphicsAssets graphics = data().registration;
    graphics.notice_effect = 5;
    // Snapshot of the disk before the route, compared at the end to show that the name entry wrote
    // the file.
    const Bytes before = rig.disk();
    maine::ScoreRoute route(rig.state, rig.statistics, graphics, data().ending, rig.store, rig.hook(), &rig.timeline,
                            rig.clock_or_null());
    // The hand-over ran inside the constructor, the hook in MAIN, and MAINE's sound started.
    EXPECT_EQ(rig.hook_calls, 1);
    EXPECT_EQ(rig.state.program, Program::maine);
    EXPECT_EQ(rig.timeline.program, Program::maine);
    EXPECT_EQ(rig.timeline.generation, rig.state.generation);
    EXPECT_EQ(route.graphics.notice_effect, 0u);
    const auto done = [&] { return route.phase == maine::ScoreRoute::phase_done; };
    if (!timed) {
        // frames() returns how many frames it stepped before the predicate held: phase 0 is left
        // after exactly 100 frames, within the cap of 200.
        EXPECT_EQ(rig.frames([&](std::uint64_t n) { route.advance(RouteRig::key(n)); },
                             [&] { return route.phase != 0; }, 200),
                  100u);
        // Boundary 0 is stamped at frame 0 and boundary 1 at frame 100, the frame on which phase 0
        // ended.
        EXPECT_EQ(route.boundaries, (std::vector<maine::ScoreBoundary>{{0, 0}, {1, 100}}));
        // The key index is offset by 100, so the scripted key sequence continues where the first
        // stretch stopped instead of starting over.
        rig.frames([&](std::uint64_t n) { route.advance(RouteRig::key(n + 100)); }, done, 20000);
    } else {
        // The delay follows the clock's VSYNCs: 100 of them, one a refresh.
        rig.spans([&](std::uint64_t n, std::uint64_t ns) { return route.advance_elapsed(ns, RouteRig::key(n)); },
                  [&] { return route.phase != 0; }, 200);
        // The time-driven form must stamp the same two boundaries at the same frames as the
        // frame-driven one.
        EXPECT_EQ(route.boundaries, (std::vector<maine::ScoreBoundary>{{0, 0}, {1, 100}}));
        rig.spans([&](std::uint64_t n, std::uint64_t ns) { return route.advance_elapsed(ns, RouteRig::key(n + 100)); },
                  done, 20000);
        // Once the route is done, no phase owns elapsed time, so any further time-driven step
        // throws.
        expect_throw_message<std::logic_error>([&] { route.advance_elapsed(1, 0); }, "route phase has no elapsed owner");
    }
    EXPECT_TRUE(done());
    EXPECT_FALSE(route.failed);
    // Five boundaries are expected; the size check keeps the indexing below in range, and a wrong
    // count is reported as a failure instead.
    if (route.boundaries.size() == 5) {
        EXPECT_EQ(route.boundaries[2].boundary, 2u);
        EXPECT_GT(route.boundaries[2].frame, 100u);
        // Boundaries 3 and 4 both fall on the final frame count.
        EXPECT_EQ(route.boundaries[3], (maine::ScoreBoundary{3, route.frame_count}));
        EXPECT_EQ(route.boundaries[4], (maine::ScoreBoundary{4, route.frame_count}));
    } else {
        ADD_FAILURE() << route.boundaries.size() << " boundaries";
    }
    EXPECT_EQ(route.closing_sound_events, one_fade);
    expect_back_in_op(rig);
    EXPECT_NE(rig.disk(), before);
    // The verdict's completion went on with the run statistics.
    EXPECT_EQ(rig.state.statistics.stage_frames, route.verdict_scene->result.completion);
    return {rig.state, rig.disk(), route.verdict_scene->result, rig.store.commit_count()};
}

// Runs the score-only route once per driving form and requires both to leave the same state, disk,
// verdict and commit count.
TEST(ScoreRoute, RunsToOpFrameDrivenAndTimeDrivenAlike) {
    const Outcome frame = run_score_route(false);
    const Outcome timed = run_score_route(true);
    expect_same(frame, timed);
}

TEST(ScoreRoute, RefusesWrongStatesAndMissingVerdictFiles) {
    {
        // A good-ending rig, not a score-route one, so the constructor must refuse it.
        RouteRig rig({.sequence = EndSequence::good_ending});
        expect_throw_message<std::logic_error>(
            [&] {
                maine::ScoreRoute(rig.state, rig.statistics, data().registration, data().ending, rig.store, rig.hook(),
                                  &rig.timeline, nullptr);
            },
            "score-only MAINE requires the completed MAIN Quit request");
        // The refusal comes before the hand-over, so the hook never ran.
        EXPECT_EQ(rig.hook_calls, 0);
    }
    // Erases the verdict picture in one pass and the verdict text in the other; either loss must
    // give the same error.
    for (const bool picture : {false, true}) {
        RouteRig rig({.sequence = EndSequence::score_route});
        vp::cutscene::Assets assets = data().ending;
        if (picture) {
            assets.pictures.erase("UDE.PI");
        } else {
            assets.files.erase("_UDE.TXT");
        }
        expect_throw_message<std::invalid_argument>(
            [&] {
                maine::ScoreRoute(rig.state, rig.statistics, data().registration, assets, rig.store, rig.hook(),
                                  &rig.timeline, nullptr);
            },
            "score-only MAINE verdict resources are missing");
        // The program is still MAIN, so the missing resources were caught before any hand-over to
        // MAINE.
        EXPECT_EQ(rig.state.program, Program::main);
    }
}

TEST(ScoreRoute, AVerdictWhoseDrawDisagreesFailsTheRouteForGood) {
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed);
        // Runs once frame-driven and once time-driven; SCOPED_TRACE labels which form a failure
        // came from.
        RouteRig rig({.sequence = EndSequence::score_route, .timed = timed});
        maine::ScoreRoute route(rig.state, rig.statistics, data().registration, data().ending, rig.store, rig.hook(),
                                &rig.timeline, rig.clock_or_null());
        const auto verdict = [&] { return route.phase == maine::ScoreRoute::phase_verdict; };
        if (timed) {
            rig.spans([&](std::uint64_t n, std::uint64_t ns) { return route.advance_elapsed(ns, RouteRig::key(n)); },
                      verdict, 20000);
        } else {
            rig.frames([&](std::uint64_t n) { route.advance(RouteRig::key(n)); }, verdict, 20000);
        }
        // The route has to be in its verdict phase before the seed is changed; otherwise the rest
        // of the test means nothing.
        ASSERT_TRUE(verdict());
        // The resident seed moves after the verdict computed its draw.
        rig.state.op_frames += 1;
        std::string message;
        // Steps at most 2000 times and stops at the first step that throws a logic_error with a
        // message.
        for (int n = 0; n < 2000 && message.empty(); ++n) {
            message = message_of<std::logic_error>([&] {
                if (timed) {
                    route.advance_elapsed(refresh_ns, RouteRig::key(static_cast<std::uint64_t>(n)));
                } else {
                    route.advance(RouteRig::key(static_cast<std::uint64_t>(n)));
                }
            });
        }
        EXPECT_EQ(message, "score-route verdict process RNG differs");
        EXPECT_TRUE(route.failed);
        // After the failure the route is frozen: a frame step does nothing, and a time step hands
        // back all 12345 ns unused, while frame count and phase stay as they were.
        const std::uint32_t frames = route.frame_count;
        route.advance(0x20);
        EXPECT_EQ(route.advance_elapsed(12345, 0x20), 12345u);
        EXPECT_EQ(route.frame_count, frames);
        EXPECT_EQ(route.phase, maine::ScoreRoute::phase_verdict);
        // A failed route never goes back to OP; the program stays MAINE.
        EXPECT_EQ(rig.state.program, Program::maine);
    }
    // Without a clock the route has no time-driven form, so advance_elapsed throws at once.
    RouteRig rig({.sequence = EndSequence::score_route});
    maine::ScoreRoute route(rig.state, rig.statistics, data().registration, data().ending, rig.store, rig.hook(),
                            &rig.timeline, nullptr);
    expect_throw_message<std::logic_error>([&] { route.advance_elapsed(1, 0); }, "route phase has no elapsed owner");
}

// ---------------------------------------------------------------- Extra route

Outcome run_extra_route(bool timed) {
    // Character 1 at rank 2; the picture check below shows that the Extra route's congratulation
    // picture ignores this rank.
    RouteRig rig({.sequence = EndSequence::extra_cleared, .character = 1, .rank = 2, .timed = timed});
    maine::ExtraRoute route(rig.state, rig.statistics, data().registration, data().ending, rig.store, rig.hook(),
                            &rig.timeline, rig.clock_or_null());
    // Unlike the score-only route, construction here does not hand over: the state still reads
    // MAIN with the Extra-cleared end sequence.
    EXPECT_EQ(rig.state.end_sequence, EndSequence::extra_cleared);
    EXPECT_EQ(rig.state.program, Program::main);
    EXPECT_EQ(route.opening_sound_events, one_fade);
    std::string picture;
    std::vector<int> tones;
    // Records the last congratulation picture seen, because the scene may be gone by the time the
    // route is done.
    const auto watch = [&] {
        if (route.congratulations) picture = route.congratulations->picture;
    };
    const auto done = [&] { return route.phase == maine::ExtraRoute::phase_done; };
    if (!timed) {
        // Runs until phase 0 ends, which for this route is the 273-frame fade; only then has the
        // hook run and the tone reached 0.
        rig.frames([&](std::uint64_t n) { route.advance(RouteRig::key(n)); }, [&] { return route.phase != 0; }, 400);
        EXPECT_EQ(route.fade_frames(), 273u);
        EXPECT_EQ(route.tone(), 0);
        EXPECT_EQ(rig.hook_calls, 1);
        rig.frames(
            [&](std::uint64_t n) {
                route.advance(RouteRig::key(n));
                watch();
            },
            done, 20000);
        // Boundary 4 lands on frame 373, which is 100 frames past the 273-frame fade.
        EXPECT_EQ(route.boundaries[4], (maine::ExtraBoundary{4, 373}));
    } else {
        std::uint64_t calls = 0;
        rig.spans(
            [&](std::uint64_t n, std::uint64_t ns) {
                ++calls;
                // The tone callback collects every tone the fade reports in the time-driven form.
                const std::uint64_t left = route.advance_elapsed(ns, RouteRig::key(n), [&](int t) { tones.push_back(t); });
                watch();
                return left;
            },
            done, 20000);
        // One frame a call, however much time it covered.
        EXPECT_EQ(route.frame_count, calls);
        // The fade must report more than ten tones and end on tone 0, the same end state the
        // frame-driven form checks with tone().
        EXPECT_GT(tones.size(), 10u);
        EXPECT_EQ(tones.back(), 0);
        expect_throw_message<std::logic_error>([&] { route.advance_elapsed(1, 0, nullptr); },
                                               "route phase has no elapsed owner");
    }
    EXPECT_TRUE(done());
    // The rank-4 picture of the character, whatever the options' rank.
    EXPECT_EQ(picture, "CONG14.pi");
    // Ten boundaries, numbered 0 to 9 in the order they were stamped.
    EXPECT_EQ(route.boundaries.size(), 10u);
    for (std::uint32_t k = 0; k < route.boundaries.size(); ++k) EXPECT_EQ(route.boundaries[k].boundary, k);
    EXPECT_EQ(route.closing_sound_events, one_fade);
    expect_back_in_op(rig);
    return {rig.state, rig.disk(), route.verdict_scene->result, rig.store.commit_count()};
}

// Both driving forms must agree, and the verdict of this run must come out at rank 4.
TEST(ExtraRoute, RunsToOpFrameDrivenAndTimeDrivenAlike) {
    const Outcome frame = run_extra_route(false);
    const Outcome timed = run_extra_route(true);
    expect_same(frame, timed);
    EXPECT_EQ(frame.verdict.rank, 4);
}

TEST(ExtraRoute, AVerdictWhoseDrawDisagreesFailsTheRouteForGood) {
    RouteRig rig({.sequence = EndSequence::extra_cleared});
    // Passes the rig's clock directly, so this route is time-driven whatever the rig's timed flag
    // says.
    maine::ExtraRoute route(rig.state, rig.statistics, data().registration, data().ending, rig.store, rig.hook(),
                            &rig.timeline, &rig.clock);
    // Steps until the verdict phase; the ASSERT afterwards stops the test if that phase was never
    // reached.
    rig.spans([&](std::uint64_t n, std::uint64_t ns) { return route.advance_elapsed(ns, RouteRig::key(n), nullptr); },
              [&] { return route.phase == maine::ExtraRoute::phase_verdict; }, 20000);
    ASSERT_EQ(route.phase, maine::ExtraRoute::phase_verdict);
    // Flips one bit of op_frames so that the resident seed no longer matches the draw the verdict
    // computed.
    rig.state.op_frames ^= 0x100;
    std::string message;
    for (std::uint64_t n = 0; n < 2000 && message.empty(); ++n)
        message = message_of<std::logic_error>([&] { route.advance_elapsed(refresh_ns, RouteRig::key(n), nullptr); });
    EXPECT_EQ(message, "Extra-route verdict process RNG differs");
    EXPECT_TRUE(route.failed);
    const std::uint32_t frames = route.frame_count;
    // The frozen route hands back all 777 ns, and a frame step leaves frame_count unchanged.
    EXPECT_EQ(route.advance_elapsed(777, 0x20, nullptr), 777u);
    route.advance(0x20);
    EXPECT_EQ(route.frame_count, frames);
    EXPECT_EQ(rig.state.program, Program::maine);
}

TEST(ExtraRoute, RefusesWrongStatesAndMissingResources) {
    {
        // A good-ending rig is not an outgoing Extra MAIN, so construction must throw.
        RouteRig rig({.sequence = EndSequence::good_ending});
        expect_throw_message<std::logic_error>(
            [&] {
                maine::ExtraRoute(rig.state, rig.statistics, data().registration, data().ending, rig.store, rig.hook(),
                                  &rig.timeline, nullptr);
            },
            "Extra MAINE requires an outgoing Extra MAIN");
    }
    // Each name is erased from both the text and the picture maps; erasing it from the map that
    // lacks it has no effect.
    for (const std::string missing : {"_UDE.TXT", "UDE.PI", "CONG04.PI"}) {
        RouteRig rig({.sequence = EndSequence::extra_cleared});
        vp::cutscene::Assets assets = data().ending;
        assets.files.erase(missing);
        assets.pictures.erase(missing);
        expect_throw_message<std::invalid_argument>(
            [&] {
                maine::ExtraRoute(rig.state, rig.statistics, data().registration, assets, rig.store, rig.hook(),
                                  &rig.timeline, nullptr);
            },
            "Extra MAINE resources are missing");
        // The end sequence still reads running, so a refused constructor records nothing in the
        // state.
        EXPECT_EQ(rig.state.end_sequence, EndSequence::running);
    }
}

// ---------------------------------------------------------------- full ending

struct EndingRun {
    // What the Ending left behind, in the same shape as the other routes, so two runs can be
    // compared.
    Outcome outcome;
    // Set when the verdict led on to the congratulation phase.
    bool congratulated = false;
    std::uint32_t text_effect = 0;
    // Refreshes spent in the closing delay phase; the frame-driven tests expect 100.
    std::uint64_t delay_frames = 0;
};

// Runs the Ending through its phases, starting each scene when asked, then the name entry as the
// front end would, and closes MAINE.
EndingRun run_ending(EndSequence sequence, std::uint8_t rank, bool timed, bool driver = true) {
    // With `driver` the rig gets the test sound profile, so music plays on a resident driver;
    // without it the profile is nullopt and measure waits count frames instead.
    RouteRig rig({.sequence = sequence,
                  .character = 1,
                  .shot = 1,
                  .rank = rank,
                  .timed = timed,
                  .profile = driver ? std::optional(opn_test_profile()) : std::nullopt});
    maine::Ending ending(rig.state, rig.statistics, sequence, data().ending, rig.hook(), true, &rig.timeline,
                         rig.clock_or_null());
    EXPECT_EQ(ending.opening_sound_events, one_fade);
    // The bad ending loads _ED111.TXT and any other sequence _ED110.TXT, for character 1 with shot
    // 1.
    EXPECT_EQ(ending.script_name, sequence == EndSequence::bad_ending ? "_ED111.TXT" : "_ED110.TXT");
    EndingRun run;
    // One key counter shared by every phase and by the name entry, so the scripted keys run on
    // unbroken across the whole ending.
    std::uint64_t refresh = 0;
    std::vector<std::string> staff_problems;
    // Steps until the phase leaves `phase`; returns the refreshes taken.
    const auto until_past = [&](std::int32_t phase) {
        const auto left = [&] { return ending.phase != phase; };
        std::uint64_t n = 0;
        if (timed) {
            n = rig.spans(
                [&](std::uint64_t, std::uint64_t ns) {
                    // The key is taken once for each span, and the key reader returns that same
                    // value however often it is asked during the span.
                    const std::uint16_t k = RouteRig::key(refresh++);
                    return ending.advance_elapsed(ns, [k] { return k; }, nullptr, nullptr);
                },
                left, 100000);
        } else {
            n = rig.frames(
                [&](std::uint64_t) {
                    // State and target are read before the step, so that after it the test can
                    // tell whether a staff-roll measure wait (state 2) has just ended.
                    const bool was_waiting = ending.staff_scene && ending.staff_scene->state == 2;
                    const std::uint16_t target = ending.staff_scene ? ending.staff_scene->target_measure : 0;
                    ending.advance(RouteRig::key(refresh++), nullptr);
                    // A staff-roll measure wait ends when the song has reached the measure, not before.
                    if (!ending.staff_scene) return;
                    // Still waiting after the song has reached the target measure means the wait
                    // overran.
                    if (ending.staff_scene->state == 2 && rig.measure() >= ending.staff_scene->target_measure)
                        staff_problems.push_back("waiting at measure " + std::to_string(rig.measure()));
                    // Leaving the wait while the song is still below the target measure means it
                    // ended too early.
                    if (was_waiting && ending.staff_scene->state != 2 && rig.measure() < target)
                        staff_problems.push_back("left early at measure " + std::to_string(rig.measure()));
                },
                left, 100000);
        }
        return n;
    };
    // The fade must take 273 steps; the count is checked only frame-driven, because spans are not
    // required to map one to one onto frames.
    const std::uint64_t fade = until_past(maine::Ending::phase_main_fade);
    if (!timed) {
        EXPECT_EQ(fade, 273u);
        EXPECT_EQ(ending.fade_frames(), 273u);
    }
    EXPECT_EQ(rig.state.program, Program::maine);
    EXPECT_EQ(rig.hook_calls, 1);
    // After the script the Ending stops and waits for the front end to start the staff roll.
    until_past(maine::Ending::phase_script);
    EXPECT_EQ(ending.phase, maine::Ending::phase_await_staff);
    // Left to itself the Ending waits.
    ending.advance(0x20, nullptr);
    EXPECT_EQ(ending.phase, maine::Ending::phase_await_staff);
    // While waiting, the time-driven form refuses to step at all.
    if (timed) {
        expect_throw_message<std::logic_error>(
            [&] { ending.advance_elapsed(refresh_ns, [] { return std::uint16_t{0x20}; }, nullptr, nullptr); },
            "Ending phase has no elapsed owner");
    }
    // The verdict cannot start before a staff roll has been completed.
    expect_throw_message<std::logic_error>([&] { ending.start_verdict(); }, "verdict requires a completed Staff Roll");
    ending.start_staff_roll(data().staff);
    // The scripts of character 1, shot 1 draw in effect 5 (the bad ending's) or 2.
    EXPECT_EQ(ending.text_effect, sequence == EndSequence::bad_ending ? 5u : 2u);
    until_past(maine::Ending::phase_staff);
    EXPECT_EQ(staff_problems, std::vector<std::string>{});
    if (driver) {
        // With music on the driver, the song must have reached at least measure 48 by the end of
        // the staff roll.
        EXPECT_GE(rig.measure(), 48);  // the staff roll's last measure
    }
    ending.start_verdict();
    until_past(maine::Ending::phase_verdict);
    // If no verdict scene exists, the run records a default-built Result.
    run.outcome.verdict = ending.verdict_scene ? ending.verdict_scene->result : vp::verdict::Result{};
    EXPECT_EQ(rig.state.statistics.stage_frames, run.outcome.verdict.completion);
    // Only a verdict that goes on to congratulations reaches this phase; the other branch checks
    // that starting congratulations is refused instead.
    if (ending.phase == maine::Ending::phase_await_congratulations) {
        run.congratulated = true;
        expect_throw_message<std::logic_error>([&] { ending.start_staff_roll(data().staff); },
                                               "Staff Roll requires a completed Ending");
        ending.start_congratulations();
        EXPECT_EQ(ending.text_effect, 2u);  // the verdict's text effect wins
        // The picture name is built from the rank: rank 1 gives "CONG11.pi", for example.
        EXPECT_EQ(ending.congratulations->picture, "CONG1" + std::to_string(rank) + ".pi");
        until_past(maine::Ending::phase_congratulations);
    } else {
        expect_throw_message<std::logic_error>([&] { ending.start_congratulations(); },
                                               "congratulations requires a completed verdict");
    }
    // Both branches must reach the closing delay, and the closing sound events must already have
    // been set.
    EXPECT_EQ(ending.phase, maine::Ending::phase_delay);
    EXPECT_EQ(ending.closing_sound_events, one_fade);
    run.delay_frames = until_past(maine::Ending::phase_delay);
    EXPECT_EQ(ending.phase, maine::Ending::phase_done);
    // The opening sound events stay as they were after the Ending is done.
    EXPECT_EQ(ending.opening_sound_events, one_fade);
    run.text_effect = ending.text_effect;
    if (timed) {
        expect_throw_message<std::logic_error>(
            [&] { ending.advance_elapsed(1, [] { return std::uint16_t{0}; }, nullptr, nullptr); },
            "Ending phase has no elapsed owner");
    }

    // The front end's name entry, in the ending's text effect, then a fresh OP.
    vp::registration::GraphicsAssets graphics = data().registration;
    // The name entry draws in whatever text effect the Ending left behind.
    graphics.notice_effect = ending.text_effect;
    vp::registration::Run entry;
    entry.stage = rig.state.stage;
    entry.rank = rig.state.options.rank;
    // Turns the character number into an ASCII digit: playchar 1 becomes '1'.
    entry.character = static_cast<std::uint8_t>('0' + static_cast<int>(rig.state.playchar));
    entry.shot_type = static_cast<std::uint8_t>(rig.state.shot_type);
    entry.end_sequence = static_cast<std::uint8_t>(rig.state.end_sequence);
    entry.score = rig.state.score;
    // The scene draws from the state's process RNG, applies every score-file operation to the
    // store, and passes its sound events on to the timeline.
    vp::registration::Scene name(
        graphics, entry, rig.store.file, [&] { return rig.state.next_process_random(); }, 0,
        [&](const vp::score_file::Operation& op) { rig.store.apply(op); },
        [&](const vp::registration::Event& e) { rig.timeline.registration(e); }, nullptr);
    // Uses the shared key counter, converted into name-entry input, until the scene reaches its
    // done state.
    rig.frames([&](std::uint64_t) { name.advance(vp::registration::input_from_main_actions(RouteRig::key(refresh++))); },
               [&] { return name.state == vp::registration::Scene::state_done; }, 20000);
    // Closing MAINE here brings the state back to OP; the save made by the name entry is the
    // single commit that expect_back_in_op requires.
    rig.state.finish_maine();
    expect_back_in_op(rig);
    run.outcome.state = rig.state;
    run.outcome.disk = rig.disk();
    run.outcome.commits = rig.store.commit_count();
    return run;
}

TEST(Ending, FullEndingsFromMainToTheNameEntryFrameDriven) {
    // Music on the resident driver in one case; without a driver the measure waits count frames.
    struct Case {
        EndSequence sequence;
        std::uint8_t rank;
        bool congratulated;
        bool driver;
    };
    // Two bad endings and one good ending; only the rank-1 bad ending runs with a music driver,
    // and it is also the one case that skips congratulations.
    for (const Case& c : {Case{EndSequence::bad_ending, 0, true, false}, Case{EndSequence::bad_ending, 1, false, true},
                          Case{EndSequence::good_ending, 1, true, false}}) {
        // The trace label joins sequence and rank as sequence * 10 + rank.
        SCOPED_TRACE(static_cast<int>(c.sequence) * 10 + c.rank);
        const EndingRun run = run_ending(c.sequence, c.rank, false, c.driver);
        EXPECT_EQ(run.congratulated, c.congratulated);
        EXPECT_EQ(run.delay_frames, 100u);
        // Congratulated runs end in text effect 2, the one the verdict sets; the uncongratulated
        // bad ending keeps the script's effect 5.
        EXPECT_EQ(run.text_effect, c.congratulated ? 2u : 5u);
    }
}

// A good ending at rank 1, once frame-driven and once time-driven: both must leave the same
// outcome and text effect, and the timed run must be congratulated.
TEST(Ending, TimeDrivenEndingLeavesWhatTheFrameDrivenOneLeaves) {
    const EndingRun frame = run_ending(EndSequence::good_ending, 1, false);
    const EndingRun timed = run_ending(EndSequence::good_ending, 1, true);
    expect_same(frame.outcome, timed.outcome);
    EXPECT_TRUE(timed.congratulated);
    EXPECT_EQ(timed.text_effect, frame.text_effect);
}

TEST(Ending, MainFadeTakes273FramesEndingAtTone4) {
    RouteRig rig({});
    maine::Ending ending(rig.state, rig.statistics, EndSequence::good_ending, data().ending, rig.hook(), true,
                         &rig.timeline, nullptr);
    std::vector<int> tones;
    // 272 steps keep the Ending in the fade; the tone holds at 100 through index 15, drops to 94
    // at index 16 and ends at 4.
    for (int n = 0; n < 272; ++n) {
        ending.advance(0, nullptr);
        tones.push_back(ending.tone());
    }
    EXPECT_EQ(ending.phase, maine::Ending::phase_main_fade);
    EXPECT_EQ(tones[15], 100);
    EXPECT_EQ(tones[16], 94);
    EXPECT_EQ(tones.back(), 4);
    // The hook has not run while the fade lasted.
    EXPECT_EQ(rig.hook_calls, 0);
    // The 273rd step ends the fade: the script phase begins, the tone reads 0, the hook runs once
    // and the script scene exists.
    ending.advance(0, nullptr);
    EXPECT_EQ(ending.phase, maine::Ending::phase_script);
    EXPECT_EQ(ending.fade_frames(), 273u);
    EXPECT_EQ(ending.tone(), 0);
    EXPECT_EQ(rig.hook_calls, 1);
    EXPECT_TRUE(ending.scene);
    // MAINE's runtime entered with the resident generation and options, and no effect load.
    EXPECT_EQ(rig.timeline.program, Program::maine);
    EXPECT_EQ(rig.timeline.generation, rig.state.generation);
}

TEST(Ending, AVerdictWhoseDrawDisagreesFailsTheEnding) {
    // Without a music driver the measure waits count frames: the quickest way to the verdict.
    RouteRig rig({.sequence = EndSequence::good_ending, .profile = std::nullopt});
    maine::Ending ending(rig.state, rig.statistics, EndSequence::good_ending, data().ending, rig.hook(), true,
                         &rig.timeline, nullptr);
    // The ASSERT inside the lambda only leaves the lambda, so the callers repeat nothing after a
    // miss.
    const auto until = [&](std::int32_t phase) {
        rig.frames([&](std::uint64_t n) { ending.advance(RouteRig::key(n), nullptr); },
                   [&] { return ending.phase == phase; }, 100000);
        ASSERT_EQ(ending.phase, phase);
    };
    until(maine::Ending::phase_await_staff);
    ending.start_staff_roll(data().staff);
    until(maine::Ending::phase_await_verdict);
    ending.start_verdict();
    ASSERT_EQ(ending.phase, maine::Ending::phase_verdict);
    // The resident seed moves after the verdict computed its draw.
    rig.state.op_frames ^= 0x100;
    std::string message;
    for (std::uint64_t n = 0; n < 2000 && message.empty(); ++n)
        message = message_of<std::logic_error>([&] { ending.advance(RouteRig::key(n), nullptr); });
    EXPECT_EQ(message, "verdict process RNG differs from its original-controlled calculation");
}

TEST(Ending, RefusalsAndMissingScript) {
    {
        RouteRig rig({});
        vp::cutscene::Assets assets = data().ending;
        // The default rig's good ending needs _ED000.TXT; removing it must make construction
        // throw.
        assets.files.erase("_ED000.TXT");
        expect_throw_message<std::invalid_argument>(
            [&] {
                maine::Ending(rig.state, rig.statistics, EndSequence::good_ending, assets, rig.hook(), true,
                              &rig.timeline, nullptr);
            },
            "MAINE Ending script is missing");
    }
    {
        RouteRig rig({});
        expect_throw_message<std::invalid_argument>(
            [&] {
                // An Extra-cleared sequence is neither Good nor Bad, so the Ending refuses it.
                maine::Ending(rig.state, rig.statistics, EndSequence::extra_cleared, data().ending, rig.hook(), true,
                              &rig.timeline, nullptr);
            },
            "Ending requires a Good or Bad completion");
        // Moves the state out of MAIN through the score route; building an Ending afterwards is a
        // transition from the wrong program state.
        rig.state.finish_main(rig.statistics, EndSequence::score_route, nullptr);
        expect_throw_message<std::logic_error>(
            [&] {
                maine::Ending(rig.state, rig.statistics, EndSequence::good_ending, data().ending, rig.hook(), true,
                              &rig.timeline, nullptr);
            },
            "portable transition from wrong program state");
    }
    RouteRig rig({});
    maine::Ending ending(rig.state, rig.statistics, EndSequence::good_ending, data().ending, rig.hook(), true,
                         &rig.timeline, nullptr);
    // Built without a clock, so the time-driven form throws at the first call, even in the fade.
    expect_throw_message<std::logic_error>(
        [&] { ending.advance_elapsed(1, [] { return std::uint16_t{0}; }, nullptr, nullptr); },
        "Ending phase has no elapsed owner");
    // The staff roll cannot start before the Ending's script has been completed.
    expect_throw_message<std::logic_error>([&] { ending.start_staff_roll(data().staff); },
                                           "Staff Roll requires a completed Ending");
}

// ---------------------------------------------------------------- measure waits

// An Ending whose script loads a song, waits for measure 3 (or `frames` without music) and ends.
struct MeasureScript {
    // Builds the one-song script, sets up the Ending with music only when bgm is non-zero, and
    // steps through the fade.
    explicit MeasureScript(std::uint8_t bgm, std::int32_t frames, bool timed)
        : rig({.bgm = bgm, .timed = timed}) {
        assets = data().ending;
        // The script plays "end1", waits for measure 3 with `frames` as its fallback, shows one
        // piece of text and stops.
        assets.files["_ED000.TXT"] = CutsceneWriter().music("end1").measure(3, frames).text("\x82\xA0").stop().bytes();
        ending = std::make_unique<maine::Ending>(rig.state, rig.statistics, EndSequence::good_ending, assets, rig.hook(),
                                                 bgm != 0, &rig.timeline, rig.clock_or_null());
        // At most 273 steps, the fade's length, and it stops as soon as the phase leaves 0.
        for (int n = 0; n < 273; ++n) {
            if (timed) {
                ending->advance_elapsed(refresh_ns, [] { return std::uint16_t{0}; }, nullptr, nullptr);
            } else {
                ending->advance(0, nullptr);
            }
            if (ending->phase != 0) break;
        }
    }

    // Declared first, so it is built first; ending is declared last, so it is destroyed before the
    // rig and the assets it was built from.
    RouteRig rig;
    vp::cutscene::Assets assets;
    std::unique_ptr<maine::Ending> ending;
};

TEST(Ending, MeasureWaitsFollowTheSongWithMusic) {
    // Music on bgm 2 with a fallback of 12 frames.
    MeasureScript m(2, 12, false);
    ASSERT_EQ(m.ending->phase, maine::Ending::phase_script);
    std::vector<std::int32_t> states;
    std::vector<std::uint16_t> measures;
    m.rig.frames(
        [&](std::uint64_t) {
            m.ending->advance(0, nullptr);
            states.push_back(m.ending->scene ? m.ending->scene->script.state : -1);
            measures.push_back(m.rig.measure());
        },
        [&] { return m.ending->phase != maine::Ending::phase_script; }, 2000);
    // Finds where the run of measure-wait states starts and where it ends in the recorded states.
    std::size_t first = 0;
    while (first < states.size() && states[first] != vp::cutscene::Script::state_measure) ++first;
    std::size_t last = first;
    while (last < states.size() && states[last] == vp::cutscene::Script::state_measure) ++last;
    // The wait has to end within the recorded steps, so measures[last] exists.
    ASSERT_LT(last, states.size());
    EXPECT_GT(last - first, 12u);  // the song, not the 12 fallback frames
    // On the last waiting frame the song is still below measure 3; on the first frame after it the
    // song is at 3 or beyond.
    EXPECT_LT(measures[last - 1], 3);
    EXPECT_GE(measures[last], 3);
}

// Time-driven, the text event must fire when the song's measure reads exactly 3, not one step
// later.
TEST(Ending, MeasureWaitsTimeDrivenEndAtTheMeasuresTimerTick) {
    MeasureScript m(2, 12, true);
    ASSERT_EQ(m.ending->phase, maine::Ending::phase_script);
    std::uint16_t measure_at_text = 0;
    m.rig.spans(
        [&](std::uint64_t, std::uint64_t ns) {
            return m.ending->advance_elapsed(
                ns, [] { return std::uint16_t{0}; },
                [&](const vp::cutscene::Event& e) {
                    if (e.kind == vp::cutscene::Kind::text) measure_at_text = m.rig.measure();
                },
                nullptr);
        },
        [&] { return m.ending->phase != maine::Ending::phase_script; }, 2000);
    EXPECT_EQ(measure_at_text, 3);
}

// The wait reads its measure and fallback frames from the sound request the canvas recorded as
// the wait began; a record without it stops the Ending.
TEST(Ending, AMeasureWaitWithoutItsRecordedRequestFails) {
    // Without music the wait counts frames, which keeps the Ending in its measure state long
    // enough to change what was recorded.
    MeasureScript m(0, 12, false);
    ASSERT_EQ(m.ending->phase, maine::Ending::phase_script);
    m.rig.frames([&](std::uint64_t) { m.ending->advance(0, nullptr); },
                 [&] { return m.ending->scene->script.state == vp::cutscene::Script::state_measure; }, 2000);
    ASSERT_EQ(m.ending->scene->script.state, vp::cutscene::Script::state_measure);
    std::vector<vp::cutscene::Event>& recorded = m.ending->scene->canvas.recorded_events;
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back().kind, vp::cutscene::Kind::measure);
    // Drops the recorded measure request, so the next step finds the wait without its request.
    recorded.pop_back();
    expect_throw_message<std::logic_error>([&] { m.ending->advance(0, nullptr); },
                                           "MAINE measure wait lacks a sound request");
}

TEST(Ending, MeasureWaitsWithoutMusicCountTheirFrames) {
    // Fallbacks of 0, 3 and 12 frames; with 0 the script should not sit in a measure state at all.
    for (const std::int32_t frames : {0, 3, 12}) {
        SCOPED_TRACE(frames);
        MeasureScript m(0, frames, false);
        std::vector<std::int32_t> states;
        m.rig.frames(
            [&](std::uint64_t) {
                m.ending->advance(0, nullptr);
                states.push_back(m.ending->scene ? m.ending->scene->script.state : -1);
            },
            [&] { return m.ending->phase != maine::Ending::phase_script; }, 2000);
        std::size_t waiting = 0;
        for (const std::int32_t s : states) waiting += s == vp::cutscene::Script::state_measure ? 1 : 0;
        // b frames: the script resumes in the b-th frame after the one the wait began in.
        EXPECT_EQ(waiting, static_cast<std::size_t>(frames));
        // With no music loaded, the song's measure stays at 0 throughout.
        EXPECT_EQ(m.rig.measure(), 0);
    }
}

}  // namespace
}  // namespace vesk::test
