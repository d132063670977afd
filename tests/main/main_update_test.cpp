#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/main_state.hpp"
#include "support/main_runner.hpp"
#include "support/text_dump.hpp"

namespace vesk::portable::gameplay {
namespace {

using vesk::test::MainRun;
using vesk::test::MainRunOptions;

// Shoots all the time and weaves: left for 40 frames, still, right for 40 frames, still.
std::uint16_t weave(std::uint32_t frame) {
    const std::uint32_t quarter = (frame / 40) % 4;
    const std::uint16_t move = quarter == 0 ? vesk::test::kHostLeft : quarter == 2 ? vesk::test::kHostRight : 0;
    return static_cast<std::uint16_t>(vesk::test::kHostShot | move);
}

// Sets bit 0 of the process-wide suppression byte for a scope.
struct SuppressHits {
    unsigned char saved = vesk_suppress_player_hits;
    SuppressHits() { vesk_suppress_player_hits = static_cast<unsigned char>(saved | 1); }
    ~SuppressHits() { vesk_suppress_player_hits = saved; }
};

bool is_departure_kind(std::uint32_t kind) { return kind >= 6 && kind <= 11; }

std::string describe(const caddel::Event& e) {
    return "{" + std::to_string(e.kind) + "," + std::to_string(e.value) + "}";
}

TEST(MainUpdate, SuppressionByteStartsWithBitZeroClear) {
    EXPECT_EQ(vesk_suppress_player_hits, 0xA4);
}

// Stage 1 from the first frame to the next-stage request, sampled every 128 frames: the waves, the
// midboss at frame 3100, the boss fight and its departure, for a player who stays below the boss.
// Hits against the player are suppressed so that the run reaches the end of the stage whatever the
// bullets do.
TEST(MainUpdate, GoldenStage1Trace) {
    SuppressHits suppress;
    auto run = MainRun::new_game({});
    std::ostringstream trace;
    const std::uint32_t frames = run->run(
        [&](std::uint32_t frame) {
            if (frame % 128 == 0) trace << vesk::test::trace_line(*run->state) << "\n";
            return vesk::test::chase_input(*run->state);
        },
        [](const MainRun& r) { return r.state->next_stage_ready; }, 12000);
    const State& state = *run->state;
    ASSERT_TRUE(state.next_stage_ready) << "after " << frames << " frames";
    trace << vesk::test::trace_line(state) << "\n";
    for (const std::string& line : run->log) trace << line << "\n";
    const application::RunStatistics stats = state.run_statistics();
    trace << "statistics stage_frames=" << stats.stage_frames << " items=" << stats.items_spawned << "/"
          << stats.items_collected << " points=" << stats.point_items << "/" << stats.point_items_full
          << " enemies=" << stats.enemies_spawned << "/" << stats.enemies_killed << " slow=" << stats.slow_frames
          << " frames=" << stats.frames << "\n";
    trace << "bonus total=" << state.clear_bonus_amounts.total << " awarded=" << state.clear_bonus_amounts.awarded
          << "\n";
    const std::string message = vesk::test::compare_golden("main/golden/main_stage1_trace.txt", trace.str());
    EXPECT_TRUE(message.empty()) << message;

    // What holds whatever the trace says.
    EXPECT_EQ(stats.frames, state.frame);  // one count per played frame, none for the held calls
    EXPECT_LT(stats.frames, run->calls);
    EXPECT_EQ(stats.score_digits, state.score.score_digits);
    EXPECT_EQ(stats.enemies_killed, state.enemies.killed);
    EXPECT_EQ(state.resident.stage, 1);
    EXPECT_TRUE(state.clear_bonus_events.has_value());
    EXPECT_EQ(state.caddel.snapshot.counter, 1);  // the last phase was beaten in time
    EXPECT_TRUE(state.overlay_closed);
    // The sound hook got one update per played frame.
    const auto updates = std::count_if(run->sounds.begin(), run->sounds.end(),
                                       [](const sound::Action& a) { return a.kind == sound::Action::frame_update; });
    EXPECT_EQ(static_cast<std::uint32_t>(updates), stats.frames);
    // Further calls hold.
    const std::uint32_t frame = state.frame;
    run->state->update(std::uint16_t{0}, false, false, 0, nullptr);
    EXPECT_EQ(state.frame, frame);
}

// What a frame of stage 1 shows of its midboss and boss.
struct Stage1Course {
    std::vector<std::pair<std::uint32_t, int>> midboss_phases;  // (frame, phase) at every change
    std::vector<std::pair<std::uint32_t, int>> boss_phases;
    std::vector<std::int16_t> hp_at_phase_start;                // the boss's HP as each phase begins
    int midboss_destroyed = 0;                                  // midboss events of kind 9
    int midboss_mode_changes = 0;                               // kind 7
    int boss_popups = 0;                                        // boss events of kind 3
    int boss_items = 0;                                         // kind 4
};

Stage1Course play_stage1(const std::function<std::uint16_t(const State&)>& input) {
    SuppressHits suppress;
    auto run = MainRun::new_game({});
    Stage1Course course;
    int midboss_phase = -1;
    int boss_phase = -1;
    for (int i = 0; i < 12000 && !run->state->next_stage_ready; ++i) {
        run->frame(input(*run->state));
        const State& s = *run->state;
        const int m = s.midboss1.snapshot.active != 0 ? s.midboss1.snapshot.phase : -1;
        const int b = s.caddel_active ? s.caddel.snapshot.phase : -1;
        if (m != midboss_phase) course.midboss_phases.emplace_back(s.frame, m);
        if (b != boss_phase) {
            course.boss_phases.emplace_back(s.frame, b);
            course.hp_at_phase_start.push_back(s.caddel.snapshot.hp);
        }
        midboss_phase = m;
        boss_phase = b;
        for (const midboss::Event& e : s.midboss_events) {
            course.midboss_destroyed += e.kind == midboss::kDestroyed ? 1 : 0;
            course.midboss_mode_changes += e.kind == midboss::kBackgroundMode ? 1 : 0;
        }
        for (const caddel::Event& e : s.boss_events) {
            course.boss_popups += e.kind == caddel::kPointNumber ? 1 : 0;
            course.boss_items += e.kind == caddel::kItem ? 1 : 0;
        }
    }
    EXPECT_TRUE(run->state->next_stage_ready);
    return course;
}

std::vector<int> phases_of(const std::vector<std::pair<std::uint32_t, int>>& changes) {
    std::vector<int> out;
    for (const auto& change : changes) out.push_back(change.second);
    return out;
}

// Stage 1 runs past frame 3100 into its midboss, which rises, takes shape and attacks while the
// background scrolls at its own speed 2. A player who shoots at them beats the midboss and every
// phase of the boss; one who never shoots sees the midboss leave when the scrolling speeds up and
// the boss outlast each phase (HP untouched, its patterns and times run out).
TEST(MainUpdate, Stage1MidbossAndBossBeatenOrOutlasted) {
    const std::vector<int> midboss_course = {0, 1, 2, 3, 254, 255, -1};
    const std::vector<int> boss_course = {0, 1, 2, 3, 4, 5, 254, 255};

    const Stage1Course shooter = play_stage1([](const State& s) { return vesk::test::chase_input(s); });
    EXPECT_EQ(phases_of(shooter.midboss_phases), midboss_course);
    ASSERT_FALSE(shooter.midboss_phases.empty());
    EXPECT_EQ(shooter.midboss_phases[0].first, 3101u);  // the frame after its start frame 3100 ran
    EXPECT_EQ(shooter.midboss_destroyed, 1);
    EXPECT_EQ(shooter.midboss_mode_changes, 1);  // its explosion speeds the background up
    EXPECT_EQ(phases_of(shooter.boss_phases), boss_course);
    // Phases 2 and 3 beaten by damage give 5 popups and 5 items each, the quick kill 10 popups.
    EXPECT_EQ(shooter.boss_popups, 20);
    EXPECT_EQ(shooter.boss_items, 10);
    EXPECT_EQ(shooter.hp_at_phase_start[3], 1950);
    EXPECT_EQ(shooter.hp_at_phase_start[4], 450);

    const Stage1Course idle = play_stage1([](const State&) { return std::uint16_t{0}; });
    EXPECT_EQ(phases_of(idle.midboss_phases), midboss_course);
    EXPECT_EQ(idle.midboss_destroyed, 0);
    EXPECT_EQ(idle.midboss_mode_changes, 1);
    EXPECT_EQ(phases_of(idle.boss_phases), boss_course);
    EXPECT_EQ(idle.boss_popups, 0);
    EXPECT_EQ(idle.boss_items, 0);
    EXPECT_EQ(idle.hp_at_phase_start[2], 3050);
    EXPECT_EQ(idle.hp_at_phase_start[3], 1950);
    EXPECT_EQ(idle.hp_at_phase_start[4], 450);
    ASSERT_EQ(idle.boss_phases.size(), boss_course.size());
    const auto length = [&](std::size_t i) { return idle.boss_phases[i + 1].first - idle.boss_phases[i].first; };
    EXPECT_EQ(length(0), 351u);             // entrance: 352 frames, the first one seen as the start
    EXPECT_EQ(length(1), 32u);              // pause
    EXPECT_EQ(length(2), 15u * 119u + 1u);  // fifteen patterns, then the sixteenth choice ends it
    EXPECT_EQ(length(3), 129u + 1501u + 1u);
    EXPECT_EQ(length(4), 130u + 601u);
    EXPECT_EQ(length(5), 32u);
    EXPECT_EQ(length(6), 64u);
}

// What a later stage shows of its midboss and boss, frame by frame.
struct StageCourse {
    std::vector<std::pair<std::uint32_t, int>> midboss_phases;  // (frame, phase) at every change; -1 inactive
    std::vector<std::pair<std::uint32_t, int>> boss_phases;     // -1 while no boss fights
    int midboss_destroyed = 0;                                  // midboss events of kind 9
    std::uint8_t boss_counter = 0;                              // the quick-kill flag the boss ended with
    std::uint32_t frames = 0;
    bool done = false;                                          // the stop held
};

StageCourse play_stage(std::uint8_t stage, const std::function<bool(const State&)>& stop, std::uint8_t playchar = 0) {
    SuppressHits suppress;
    MainRunOptions options;
    options.stage = stage;
    options.playchar = playchar;
    auto run = MainRun::new_game(options);
    StageCourse course;
    int midboss_phase = -2;
    int boss_phase = -2;
    for (int i = 0; i < 30000 && !stop(*run->state); ++i) {
        run->frame(vesk::test::chase_input(*run->state));
        const State& s = *run->state;
        const int m = s.midboss_state().active != 0 ? s.midboss_state().phase : -1;
        const int b = s.boss_active() != 0 ? s.boss_snapshot().phase : -1;
        if (m != midboss_phase) course.midboss_phases.emplace_back(s.frame, m);
        if (b != boss_phase) course.boss_phases.emplace_back(s.frame, b);
        midboss_phase = m;
        boss_phase = b;
        for (const midboss::Event& e : s.midboss_events) course.midboss_destroyed += e.kind == midboss::kDestroyed ? 1 : 0;
        if (s.boss_active() != 0) course.boss_counter = s.boss_snapshot().counter;
        course.frames = s.frame;
    }
    course.done = stop(*run->state);
    return course;
}

std::vector<std::uint32_t> starts_of(const std::vector<std::pair<std::uint32_t, int>>& changes, int phase) {
    std::vector<std::uint32_t> out;
    for (const auto& change : changes)
        if (change.second == phase) out.push_back(change.first);
    return out;
}

// Stages 2, 3 and 4 and the Extra stage run past their midbosses' start frames (2600, 1600, 2800
// and 5600, 5400) before their bosses come. A player who shoots at them with hits suppressed
// destroys the midboss of stages 3 and 4 and beats the bosses of stages 2 to 4 (either stage-4
// rival, by the character played) in time. The stage-2 midboss, which an immune block shields
// from the low-power shots, and the Extra midboss, which cannot be hurt, run their course by time
// and leave.
TEST(MainUpdate, LaterStagesPassTheirMidbossesAndWinTheirBosses) {
    struct Case {
        std::uint8_t stage;
        std::uint8_t playchar;
        std::vector<std::uint32_t> midboss_starts;  // frames after each start frame ran
        int destroyed;
        std::vector<int> boss_course;
    };
    const std::vector<int> beaten = {0, 1, 2, 3, 4, 5, 6, 254, 255};
    const std::vector<Case> cases = {
        {1, 0, {2601}, 0, beaten},
        {2, 0, {1601}, 1, {1, 2, 3, 4, 254, 255}},  // phase 0 lasts the boss's first frame
        {3, 0, {2801, 5601}, 2, {0, 1, 2, 3, 254, 255}},  // the rival of the first character: Kessla
        {3, 1, {2801, 5601}, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 254, 255}},  // Tarin
        {kExtraStage, 0, {5401}, 0, {0}},
    };
    for (const Case& c : cases) {
        const bool extra = c.stage == kExtraStage;
        const StageCourse course = play_stage(
            c.stage, [extra](const State& s) { return extra ? s.vorlane.has_value() : s.next_stage_ready; },
            c.playchar);
        const std::string label = "stage " + std::to_string(c.stage) + " character " + std::to_string(c.playchar);
        ASSERT_TRUE(course.done) << label;
        EXPECT_EQ(starts_of(course.midboss_phases, 0), c.midboss_starts) << label;
        EXPECT_EQ(course.midboss_destroyed, c.destroyed) << label;
        // The boss comes once the midboss is gone.
        ASSERT_GE(course.boss_phases.size(), 2u) << label;
        EXPECT_GT(course.boss_phases[1].first, course.midboss_phases.back().first) << label;
        EXPECT_EQ(course.midboss_phases.back().second, -1) << label;
        std::vector<int> boss = phases_of(course.boss_phases);
        boss.erase(boss.begin());  // -1 before the fight
        EXPECT_EQ(boss, c.boss_course) << label;
        if (c.stage <= 3) {
            EXPECT_EQ(course.boss_counter, 1) << label;  // the last phase beaten in time
        }
    }
}

// The stage-6 fight on the synthetic stage: a player who stays below the boss and shoots, with hits
// suppressed, takes it through its eighteen phases, the explosion and the final departure, and
// kills the last spell in time. The entrance lasts 129 frames (the first seen as the start), the
// pause 64, each invisible sweep 321.
TEST(MainUpdate, Stage6FightRunsToTheFinalClear) {
    const StageCourse course = play_stage(5, [](const State& s) { return s.final_clear_ready; });
    ASSERT_TRUE(course.done);
    std::vector<int> boss = phases_of(course.boss_phases);
    ASSERT_FALSE(boss.empty());
    boss.erase(boss.begin());  // -1 before the fight
    EXPECT_EQ(boss, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 254, 255}));
    EXPECT_EQ(course.boss_counter, 1);
    const auto length = [&](int phase) {
        for (std::size_t i = 0; i + 1 < course.boss_phases.size(); ++i)
            if (course.boss_phases[i].second == phase) return course.boss_phases[i + 1].first - course.boss_phases[i].first;
        return 0u;
    };
    EXPECT_EQ(length(0), 128u);
    EXPECT_EQ(length(1), 64u);
    EXPECT_EQ(length(6), 321u);
    EXPECT_EQ(length(10), 321u);
    EXPECT_EQ(length(17), 32u);
}

// Each frame of the stage-6 fight the backdrop runs before the boss on the phase and phase frame
// the boss left the frame before, and its colour becomes the boss's background; the foreground
// runs once a frame after the update.
TEST(MainUpdate, Stage6BackdropFollowsTheBossOneFrameLate) {
    SuppressHits suppress;
    MainRunOptions options;
    options.stage = 5;
    auto run = MainRun::new_game(options);
    const State& s = *run->state;
    int wipes = 0;
    int particle_frames = 0;
    for (int i = 0; i < 20000 && !(s.ilvane6 && s.ilvane6->snapshot.phase == 3); ++i) {
        const bool fighting = s.ilvane6_active && s.ilvane6;
        const std::uint8_t phase = fighting ? s.ilvane6->snapshot.phase : 0;
        const std::int16_t phase_frame = fighting ? s.ilvane6->snapshot.phase_frame : 0;
        run->frame(vesk::test::chase_input(s));
        if (!fighting) continue;
        ASSERT_EQ(s.ilvane6->snapshot.background, s.ilvane6_background.colour);
        const std::vector<ilvane6::BackgroundDraw>& draws = s.ilvane6_background.draws;
        if (phase == 1) {
            ASSERT_EQ(draws.size(), 4u);
            EXPECT_EQ(draws[3].kind, 4);
            EXPECT_EQ(draws[3].value, phase_frame / 4);
            ++wipes;
        } else if (phase == 2) {
            ASSERT_EQ(draws.size(), 2u + 2u + 56u + 1u);
            EXPECT_EQ(draws[1].kind, 3);
            ++particle_frames;
        }
        // The boss's damage byte is cleared by the foreground whenever the boss is drawn.
        if (s.ilvane6->snapshot.sprite != 0) {
            EXPECT_EQ(s.ilvane6->snapshot.damage, 0);
        }
    }
    EXPECT_EQ(wipes, 64);
    EXPECT_GT(particle_frames, 1000);
    ASSERT_TRUE(s.ilvane6.has_value());
    // The particles were set up on phase-0 frame 2.
    EXPECT_NE(s.ilvane6_background.shapes, ilvane6::Background{}.shapes);
}

// The stage-3 boss's prelude lasts until the stage frame 9240, whenever it began; the Extra
// midboss's phases take 320, 320, 320, 640, 440 and 518 frames.
TEST(MainUpdate, StageTimesOfTheStage3BossAndTheExtraMidboss) {
    const StageCourse stage3 = play_stage(2, [](const State& s) { return s.next_stage_ready; });
    EXPECT_EQ(starts_of(stage3.boss_phases, 2), (std::vector<std::uint32_t>{9241}));
    const StageCourse extra = play_stage(kExtraStage, [](const State& s) { return s.vorlane.has_value(); });
    std::vector<std::uint32_t> lengths;
    for (std::size_t i = 1; i + 1 < extra.midboss_phases.size(); ++i)
        lengths.push_back(extra.midboss_phases[i + 1].first - extra.midboss_phases[i].first);
    ASSERT_EQ(lengths.size(), 7u);
    lengths.pop_back();  // phase 6 lasts until it has left
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{319, 320, 320, 640, 440, 518}));  // the first seen after its first frame
}

// The Extra stage to its end for a player who shoots below the bosses with hits suppressed: Vorlane
// fights through its phases, the second dialogue hands its record and bomb guard to Sorlane, whose
// fight runs to its explosion, and the third dialogue lets the Extra departure end the stage.
TEST(MainUpdate, ExtraStageFightsBothBosses) {
    SuppressHits suppress;
    MainRunOptions options;
    options.stage = kExtraStage;
    auto run = MainRun::new_game(options);
    const State& s = *run->state;
    std::vector<int> vorlane_course;
    std::vector<int> sorlane_course;
    std::uint32_t sorlane_score = 0;
    int waving_frames = 0;
    for (int i = 0; i < 60000 && !s.extra_end_ready; ++i) {
        const int angle_before = s.sorlane ? s.sorlane->snapshot.head.angle : -1;
        run->frame(vesk::test::chase_input(s));
        // The render preparation runs once a game frame: a waving frame moves the wave on by 4.
        if (angle_before >= 0 && s.sorlane->snapshot.wave != 0) {
            ++waving_frames;
            ASSERT_EQ(s.sorlane->snapshot.head.angle, (angle_before + 4) % 256) << "frame " << s.frame;
        }
        if (s.vorlane && (vorlane_course.empty() || vorlane_course.back() != s.vorlane->snapshot.phase)) {
            vorlane_course.push_back(s.vorlane->snapshot.phase);
        }
        if (s.sorlane) {
            if (sorlane_course.empty() || sorlane_course.back() != s.sorlane->snapshot.head.phase) {
                sorlane_course.push_back(s.sorlane->snapshot.head.phase);
            }
            sorlane_score = s.sorlane->snapshot.head.score;
        }
    }
    ASSERT_TRUE(s.extra_end_ready) << "frame " << s.frame;
    EXPECT_EQ(vorlane_course, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 254, 255}));
    EXPECT_EQ(sorlane_course, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 254, 255}));
    // Sorlane's record carries Vorlane's score on: every attack phase won (62,464 each, once for
    // Vorlane and five times for Sorlane) and both quick kills (59,392 each).
    EXPECT_EQ(sorlane_score, 6u * 62464u + 2u * 59392u);
    EXPECT_GT(waving_frames, 1000);
    EXPECT_EQ(run->log, (std::vector<std::string>{"frame 11196: first Extra boss", "frame 14909: second Extra boss",
                                                  "frame 27237: third Extra dialogue"}));
}

// The whole departure of a stage, as the boss event log shows it frame by frame.
TEST(MainUpdate, DepartureLogOrder) {
    SuppressHits suppress;
    auto run = MainRun::new_game({});
    run->run(weave, [](const MainRun& r) { return r.state->departure.has_value(); }, 12000);
    ASSERT_TRUE(run->state->departure.has_value());
    std::vector<std::string> log;
    const auto collect = [&] {
        for (const caddel::Event& e : run->state->boss_events) {
            if (is_departure_kind(e.kind)) log.push_back(describe(e));
        }
    };
    collect();
    // The first departure frame waited for the closing dialogue.
    EXPECT_EQ(log, (std::vector<std::string>{"{11,60}", "{6,0}"}));
    EXPECT_TRUE(run->state->suspended);
    log.clear();
    std::size_t commands = 0;
    while (!run->state->next_stage_ready) {
        const std::size_t before = run->sounds.size();
        run->frame(0);
        collect();
        for (std::size_t i = before; i < run->sounds.size(); ++i) {
            if (run->sounds[i] == sound::Action{sound::Action::command, 0x020A, {}}) ++commands;
        }
        ASSERT_LT(log.size(), 2000u);
    }
    // The resumed frame skipped the log reset, so it still holds the frozen frame's {11,60} and {6};
    // then {7} at frame 0, {11,60} for frames 1 to 488, {8,10} at 416 and {9}, {10,1} at 488.
    ASSERT_EQ(log.size(), 3u + 488u + 3u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"{11,60}", "{6,0}", "{7,0}"}));
    EXPECT_EQ(log[418], "{11,60}");
    EXPECT_EQ(log[419], "{8,10}");
    EXPECT_EQ(log[491], "{11,60}");
    EXPECT_EQ(log[492], "{9,0}");
    EXPECT_EQ(log[493], "{10,1}");
    EXPECT_EQ(commands, 1u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "{11,60}"), 489);
    EXPECT_TRUE(run->state->next_stage_ready);
    EXPECT_EQ(run->state->overlay.mode, 0);  // the covering has finished with the fill
    EXPECT_FALSE(run->state->suspended);
}

// The ordinary departure freezes at its frame 0 until the closing dialogue is over.
TEST(MainUpdate, SuspendAndResume) {
    MainRunOptions options;
    options.front_end = false;
    auto run = MainRun::new_game(options);
    State& state = *run->state;
    state.caddel_active = true;
    state.caddel.snapshot.phase = 0xFF;
    state.caddel.snapshot.homing_target = {1000, 800};
    const std::uint16_t graze_before = run->resident.stage_graze;
    state.bullets.graze_count = 7;
    run->frame(0);
    ASSERT_TRUE(state.suspended);
    EXPECT_TRUE(state.post_boss_dialog_pending);
    EXPECT_EQ(state.frame, 0u);  // the frame froze before its counter moved
    EXPECT_EQ(run->resident.stage_graze, graze_before + 7);
    EXPECT_FALSE(state.clear_bonus_events.has_value());
    EXPECT_EQ(state.frozen_contexts.bullet.difficulty, state.difficulty);
    EXPECT_TRUE(state.frozen_contexts.graze_display != nullptr);

    // Held: nothing moves, whatever the input.
    const player::Movement movement = state.movement;
    for (int i = 0; i < 5; ++i) run->frame(vesk::test::kHostLeft | vesk::test::kHostShot);
    EXPECT_EQ(state.frame, 0u);
    EXPECT_EQ(state.movement, movement);
    EXPECT_EQ(state.boss_events.size(), 2u);
    EXPECT_EQ(run->resident.stage_graze, graze_before + 7);

    state.finish_post_boss_dialog();
    EXPECT_TRUE(state.resume_allowed);
    run->frame(0);
    EXPECT_FALSE(state.suspended);
    EXPECT_FALSE(state.resume_allowed);
    EXPECT_TRUE(state.clear_bonus_events.has_value());
    EXPECT_EQ(state.departure->frame, 1);
    EXPECT_EQ(state.frame, 1u);
    EXPECT_EQ(run->resident.stage_graze, graze_before + 7);  // the graze was added once
    // The resumed frame skipped the player: the movement is where the freeze left it.
    EXPECT_EQ(state.movement, movement);
    ASSERT_GE(state.boss_events.size(), 3u);
    EXPECT_EQ(describe(state.boss_events[2]), "{7,0}");
    EXPECT_FALSE(state.homing_target.has_value());
    // The boss record follows the departure.
    EXPECT_EQ(state.caddel.snapshot.phase_frame, 1);
    EXPECT_EQ(state.caddel.snapshot.tone, 60);
    EXPECT_EQ(state.caddel.snapshot.homing_target, transition::kNoTarget);
}

TEST(MainUpdate, ClearBonusAppliedOncePerStage) {
    SuppressHits suppress;
    auto run = MainRun::new_game({});
    run->run(weave, [](const MainRun& r) { return r.state->clear_bonus_events.has_value(); }, 12000);
    State& state = *run->state;
    ASSERT_TRUE(state.clear_bonus_events.has_value());
    const auto score = state.score_state;
    const std::uint8_t rank = state.play_rank;
    const auto amounts = state.clear_bonus_amounts;
    EXPECT_GT(amounts.total, 0u);
    try {
        state.apply_clear_bonus(false);
        FAIL() << "no throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "repeated stage-clear bonus");
    }
    EXPECT_EQ(state.score_state, score);
    EXPECT_EQ(state.play_rank, rank);
    EXPECT_EQ(state.clear_bonus_amounts, amounts);
    // The rest of the departure does not apply it again, and the next stage starts without it.
    run->run(weave, [](const MainRun& r) { return r.state->next_stage_ready; }, 1000);
    ASSERT_TRUE(state.next_stage_ready);
    run->frame(weave(0));
    EXPECT_EQ(state.stage, 1);
    EXPECT_FALSE(state.clear_bonus_events.has_value());
}

// Stage holds while the boss dialogue may start: even frames only, per-stage conditions.
TEST(MainUpdate, DialogHoldsOnEvenFramesOnly) {
    struct Case {
        std::uint8_t stage;
        bool program_done;
        bool holds_on_even;
    };
    const std::vector<Case> cases = {
        {0, true, false},  // stage 1: the front end starts the boss; update never holds
        {1, true, true},  {1, false, false}, {2, false, true},  // stage 3 ignores the end flag
        {3, true, true},  {4, true, true},  {5, true, true},
    };
    for (const Case& c : cases) {
        MainRunOptions options;
        options.stage = c.stage;
        options.front_end = false;
        auto run = MainRun::new_game(options);
        State& state = *run->state;
        run->background->speed = 0;
        state.program->finished = c.program_done;
        state.frame = 301;
        state.update(std::uint16_t{0}, false, false, 0, &*run->background);
        EXPECT_EQ(state.frame, 302u) << "odd frame never holds, stage " << int(c.stage);
        state.update(std::uint16_t{0}, false, false, 0, &*run->background);
        EXPECT_EQ(state.frame, c.holds_on_even ? 302u : 303u) << "stage " << int(c.stage);
        // Without a background no hold applies.
        state.update(std::uint16_t{0}, false, false, 0, nullptr);
        EXPECT_EQ(state.frame, c.holds_on_even ? 303u : 304u) << "stage " << int(c.stage);
    }
    // A fighting midboss or boss lifts the hold.
    MainRunOptions options;
    options.stage = 1;
    options.front_end = false;
    auto run = MainRun::new_game(options);
    State& state = *run->state;
    run->background->speed = 0;
    state.program->finished = true;
    state.frame = 302;
    state.midboss2->snapshot.active = 1;
    state.update(std::uint16_t{0}, false, false, 0, &*run->background);
    EXPECT_EQ(state.frame, 303u);
}

TEST(MainUpdate, PlayRankClockPeriods) {
    struct Case {
        std::uint8_t lives;
        std::uint32_t period;
    };
    for (const Case c : {Case{0, 6000}, Case{1, 5500}, Case{9, 1500}, Case{10, 1000}, Case{12, 1000}}) {
        MainRunOptions options;
        options.background = false;
        options.front_end = false;
        options.rank = 1;
        auto run = MainRun::new_game(options);
        State& state = *run->state;
        state.score_state.lives = c.lives;
        state.play_rank = 16;
        state.frame = c.period * 3 - 1;
        state.update(std::uint16_t{0}, false, false, 0, nullptr);
        EXPECT_EQ(state.play_rank, 17) << int(c.lives);
        state.update(std::uint16_t{0}, false, false, 0, nullptr);
        EXPECT_EQ(state.play_rank, 17) << int(c.lives);
        // At the ceiling it stays.
        state.play_rank = play_rank_ceiling(1);
        state.frame = c.period * 2 - 1;
        state.update(std::uint16_t{0}, false, false, 0, nullptr);
        EXPECT_EQ(state.play_rank, play_rank_ceiling(1)) << int(c.lives);
    }
}

TEST(MainUpdate, SlowdownRule) {
    MainRunOptions options;
    options.background = false;
    options.front_end = false;
    auto run = MainRun::new_game(options);
    State& state = *run->state;
    // Before any frame the observation has nothing to count.
    state.observe_refreshes(5);
    EXPECT_EQ(state.frame_counts.slow_frames, 0u);

    state.update(std::uint16_t{0}, false, false, 0, nullptr);
    EXPECT_EQ(state.frame_slowdown(), 1);
    state.observe_refreshes(0);
    EXPECT_EQ(state.frame_counts.slow_frames, 0u);
    state.observe_refreshes(1);  // the frame was observed already
    EXPECT_EQ(state.frame_counts.slow_frames, 0u);
    state.update(std::uint16_t{0}, false, false, 0, nullptr);
    state.observe_refreshes(1);
    EXPECT_EQ(state.frame_counts.slow_frames, 1u);
    state.observe_refreshes(1);
    EXPECT_EQ(state.frame_counts.slow_frames, 1u);

    // A boss whose slowdown is 3.
    state.caddel_active = true;
    state.caddel.snapshot.slowdown = 3;
    state.frame_counts.frames += 1;
    state.observe_refreshes(2);
    EXPECT_EQ(state.frame_counts.slow_frames, 1u);
    state.frame_counts.frames += 1;
    state.observe_refreshes(3);
    EXPECT_EQ(state.frame_counts.slow_frames, 2u);
    // Bullets slower than the boss win.
    state.bullets.slowdown = 4;
    state.frame_counts.frames += 1;
    state.observe_refreshes(3);
    EXPECT_EQ(state.frame_counts.slow_frames, 2u);
    EXPECT_EQ(state.frame_counts.observed_frame, state.frame_counts.frames);
}

// A recording replays to its last played frame; the call at frame 3996 ends the demo.
TEST(MainUpdate, DemoReplayEndsAtFrame3996) {
    SuppressHits suppress;
    const Bytes recording = vesk::test::demo_recording(
        [](unsigned frame) { return static_cast<std::uint8_t>(0x20 | ((frame / 50) % 2 == 0 ? 0x04 : 0x08)); },
        [](unsigned frame) { return static_cast<std::uint8_t>(frame % 7 == 0 ? 1 : 0); });
    auto run = MainRun::demo(2, recording, false);
    State& state = *run->state;
    EXPECT_EQ(state.difficulty, 2);
    std::vector<pc98_input::Snapshot> samples;
    state.demo_sample_hook = [&](pc98_input::Snapshot s) { samples.push_back(s); };
    run->run(nullptr, [](const MainRun& r) { return r.state->demo_finished; }, 5000);
    EXPECT_TRUE(state.demo_finished);
    EXPECT_EQ(state.frame, 3996u);
    EXPECT_FALSE(state.replay.has_value());
    ASSERT_EQ(samples.size(), 3997u);  // frames 0 to 3996, the last one the ending sample
    EXPECT_EQ(samples[7], (pc98_input::Snapshot{static_cast<std::uint16_t>(recording[7]), 1}));
    EXPECT_EQ(samples[8].shift, 0);
    EXPECT_GT(state.shots.snapshot().total_damage + state.enemies.score_total, 0u);
    // Every later call does nothing.
    const std::uint32_t frames = state.frame_counts.frames;
    run->frame(vesk::test::kHostShot);
    EXPECT_EQ(state.frame, 3996u);
    EXPECT_EQ(state.frame_counts.frames, frames);
}

// Any host key that survives the mapping, Q included, ends the demo in the call that carries it.
TEST(MainUpdate, QuitKeyEndsDemo) {
    const Bytes recording = vesk::test::demo_recording(nullptr, nullptr);
    for (const std::uint16_t key : {vesk::test::kHostQuit, vesk::test::kHostShot, vesk::test::kHostBomb}) {
        auto run = MainRun::demo(1, recording, false);
        State& state = *run->state;
        for (int i = 0; i < 10; ++i) run->frame(0);
        EXPECT_EQ(state.frame, 10u);
        run->frame(key);
        EXPECT_TRUE(state.demo_finished) << key;
        EXPECT_EQ(state.frame, 10u);
        EXPECT_EQ(state.demo_sample.input, player::input_from_host_actions(key) | (key & 0x4000));
    }
    // Outside a demo Q is dropped by the mapping and nothing ends.
    MainRunOptions options;
    options.background = false;
    auto run = MainRun::new_game(options);
    run->frame(vesk::test::kHostQuit);
    EXPECT_FALSE(run->state->demo_finished);
    EXPECT_EQ(run->state->last_input, 0);
}

// The last life: the frame freezes, the Game Over scene runs frame by frame, then continue or quit.
struct GameOverRun {
    std::unique_ptr<MainRun> run;
    std::vector<gameover::Event> hooked;

    explicit GameOverRun(std::uint8_t stage = 0) {
        MainRunOptions options;
        options.stage = stage;
        options.lives = 1;
        options.background = false;
        run = MainRun::new_game(options);
        run->state->gameover_hook = [this](const gameover::Event& e) { hooked.push_back(e); };
    }
    State& state() { return *run->state; }
    // Hit at frame 10; the miss sequence ends in the last-life call.
    void lose_last_life() {
        for (int i = 0; i < 70; ++i) run->frame(0);  // the stage-start invincibility runs out
        state().bullets.player_hit = true;
        for (int i = 0; i < 60 && !state().gameover_frozen; ++i) run->frame(0);
    }
    // Runs the scene to its key wait and a menu choice: `up` selects NO.
    void choose(bool up) {
        int guard = 0;
        while (state().gameover && state().gameover->step < 6 && guard++ < 400) {
            run->frame(guard % 4 == 3 ? vesk::test::kHostShot : 0);
        }
        ASSERT_TRUE(state().gameover);
        ASSERT_EQ(state().gameover->step, 6);
        run->frame(0);
        run->frame(0);
        if (up) {
            run->frame(vesk::test::kHostUp);
            run->frame(0);
            run->frame(0);
        }
        run->frame(vesk::test::kHostShot);
        for (int i = 0; i < 400 && state().gameover && !state().gameover->finished(); ++i) run->frame(0);
    }
};

TEST(MainUpdate, GameOverFreezeAndContinue) {
    GameOverRun game;
    game.lose_last_life();
    State& state = game.state();
    ASSERT_TRUE(state.gameover_frozen);
    ASSERT_TRUE(state.gameover);
    EXPECT_TRUE(state.lifecycle.suspended);
    const std::uint32_t frozen_at = state.frame;
    EXPECT_FALSE(game.hooked.empty());
    EXPECT_EQ(state.frozen_contexts.enemy.difficulty, state.difficulty);

    game.choose(false);
    // The continue was chosen: the scene is gone, the frame plays on in the same call.
    EXPECT_FALSE(state.gameover);
    EXPECT_FALSE(state.gameover_context.has_value());
    EXPECT_FALSE(state.gameover_frozen);
    EXPECT_FALSE(state.lifecycle.suspended);
    EXPECT_EQ(state.lifecycle.life.gameover_result, 0);
    EXPECT_GT(state.frame, frozen_at);
    EXPECT_EQ(state.score.score_digits[0], 1);  // one continue used
    EXPECT_EQ(state.score_state.lives, game.run->resident.start_lives);
    EXPECT_FALSE(state.score_route_ready);
    const auto continued = std::count_if(game.hooked.begin(), game.hooked.end(),
                                         [](const gameover::Event& e) { return e.kind == gameover::Kind::continue_chosen; });
    EXPECT_EQ(continued, 1);
    // Play goes on.
    const std::uint32_t frame = state.frame;
    for (int i = 0; i < 5; ++i) game.run->frame(0);
    EXPECT_EQ(state.frame, frame + 5);
}

TEST(MainUpdate, GameOverQuitHoldsForTheScoreRoute) {
    GameOverRun game;
    game.lose_last_life();
    State& state = game.state();
    ASSERT_TRUE(state.gameover_frozen);
    game.choose(true);
    ASSERT_TRUE(state.gameover);
    EXPECT_GT(state.gameover->step, gameover::Scene::step_continued);
    EXPECT_TRUE(state.score_route_ready);
    EXPECT_EQ(state.lifecycle.life.gameover_result, 1);
    EXPECT_FALSE(state.lifecycle.suspended);
    const std::uint32_t frame = state.frame;
    for (int i = 0; i < 5; ++i) game.run->frame(vesk::test::kHostShot);
    EXPECT_EQ(state.frame, frame);
    EXPECT_EQ(state.score.score_digits[0], 0);
}

TEST(MainUpdate, GameOverOnStageSixEndsTheRunAtOnce) {
    GameOverRun game(5);
    game.lose_last_life();
    State& state = game.state();
    EXPECT_TRUE(state.ending_ready);
    ASSERT_EQ(state.gameover_events.size(), 1u);
    EXPECT_EQ(state.gameover_events[0].kind, gameover::Kind::ending);
    // The scene is finished; the next call resolves the life cycle and holds.
    game.run->frame(0);
    EXPECT_FALSE(state.lifecycle.suspended);
    EXPECT_EQ(state.lifecycle.life.gameover_result, 1);
}

// Hits against the player: the flags are taken and cleared; the suppression byte and the fixture
// mode stop them being taken, not cleared.
TEST(MainUpdate, HitsAndTheirSuppression) {
    struct Case {
        const char* label;
        Mode mode;
        bool suppress;
        bool taken;
    };
    for (const Case& c : {Case{"ordinary", Mode::ordinary, false, true}, Case{"byte", Mode::ordinary, true, false},
                          Case{"fixture", Mode::actor_control, false, false}}) {
        MainRunOptions options;
        options.background = false;
        options.mode = c.mode;
        auto run = MainRun::new_game(options);
        State& state = *run->state;
        for (int i = 0; i < 70; ++i) run->frame(0);
        ASSERT_EQ(state.lifecycle.life.invincibility, 0);
        const unsigned char saved = vesk_suppress_player_hits;
        if (c.suppress) vesk_suppress_player_hits = static_cast<unsigned char>(saved | 1);
        state.enemies.player_touched = true;
        run->frame(0);
        vesk_suppress_player_hits = saved;
        EXPECT_EQ(state.lifecycle.life.miss_timer != 0, c.taken) << c.label;
        EXPECT_FALSE(state.enemies.player_touched) << c.label;
    }
}


// The stage program goes on during the stage-3 fight only; no boss frame counts as a stage frame.
TEST(MainUpdate, StageProgramDuringBossFights) {
    struct Case {
        const char* label;
        std::function<void(State&)> fight;
        bool program_runs;
        bool stage_frame_counts;
    };
    const std::vector<Case> cases = {
        {"no boss", [](State&) {}, true, true},
        {"Tova", [](State& s) { s.tova_active = true; }, true, false},
        {"Caddel", [](State& s) { s.caddel_active = true; }, false, false},
    };
    for (const Case& c : cases) {
        MainRunOptions options;
        options.stage = 2;
        options.background = false;
        options.front_end = false;
        auto run = MainRun::new_game(options);
        State& state = *run->state;
        ASSERT_TRUE(state.tova.has_value());
        const std::uint32_t cursor = state.program->wave_cursor;
        ASSERT_LT(cursor, state.program->waves.size());
        state.frame = state.program->waves[cursor].frame;
        ASSERT_EQ(state.midboss_state().active, 0);
        c.fight(state);
        const std::uint16_t stage_frames = state.frame_counts.stage_frames;
        run->frame(0);
        EXPECT_EQ(state.program->wave_cursor, c.program_runs ? cursor + 1 : cursor) << c.label;
        EXPECT_EQ(vesk::test::active_enemies(state) > 0, c.program_runs) << c.label;
        EXPECT_EQ(state.frame_counts.stage_frames, stage_frames + (c.stage_frame_counts ? 1 : 0)) << c.label;
    }
}

// An extend lifts the bullets' clear counter to 20 when it is below 20, and leaves a higher one.
TEST(MainUpdate, ExtendLiftsTheClearCounterTo20) {
    struct Case {
        std::uint8_t clear_counter;
        bool lifted;
    };
    for (const Case c : {Case{5, true}, Case{19, true}, Case{25, false}}) {
        const auto play = [&](bool extend) {
            MainRunOptions options;
            options.background = false;
            options.front_end = false;
            auto run = MainRun::new_game(options);
            State& state = *run->state;
            state.score.score_digits[6] = extend ? 3 : 2;  // 3,000,000 earns the first extend
            state.score_state.item_score = 1;
            state.bullets.clear_timer = c.clear_counter;
            run->frame(0);
            EXPECT_EQ(state.score_state.lives, extend ? 4 : 3);
            EXPECT_EQ(state.lifecycle.life.guard_timer, state.bullets.clear_timer);
            return state.bullets.clear_timer;
        };
        const std::uint8_t plain = play(false);
        const std::uint8_t extended = play(true);
        EXPECT_EQ(extended, c.lifted ? 20 : plain) << int(c.clear_counter);
        EXPECT_NE(plain, 20) << int(c.clear_counter);
    }
}

// A hit flag raised after the frame's hit step (here by the sound of the player's shot) makes the
// sprite requests of the same frame show the hit without clearing the flag; the next frame's hit
// step takes it and clears it. The suppression byte and the fixture mode keep it from being taken.
TEST(MainUpdate, HitRaisedLateInTheFrameShowsAtOnce) {
    struct Case {
        const char* label;
        Mode mode;
        bool suppress;
        bool taken;
    };
    for (const Case& c : {Case{"ordinary", Mode::ordinary, false, true}, Case{"byte", Mode::ordinary, true, false},
                          Case{"fixture", Mode::actor_control, false, false}}) {
        MainRunOptions options;
        options.background = false;
        options.front_end = false;
        options.mode = c.mode;
        auto run = MainRun::new_game(options);
        State& state = *run->state;
        for (int i = 0; i < 70; ++i) run->frame(0);
        ASSERT_EQ(state.lifecycle.life.invincibility, 0) << c.label;
        bool armed = true;
        state.sound_hook = [&](const sound::Action& action) {
            if (armed && action.kind == sound::Action::play) {
                state.enemies.player_touched = true;
                armed = false;
            }
        };
        const unsigned char saved = vesk_suppress_player_hits;
        if (c.suppress) vesk_suppress_player_hits = static_cast<unsigned char>(saved | 1);
        run->frame(vesk::test::kHostShot);
        ASSERT_FALSE(armed) << c.label;
        EXPECT_EQ(state.lifecycle.life.hit, c.taken ? 1 : 0) << c.label;
        EXPECT_TRUE(state.enemies.player_touched) << c.label;
        EXPECT_EQ(state.lifecycle.life.miss_timer, 0) << c.label;
        run->frame(0);
        vesk_suppress_player_hits = saved;
        EXPECT_FALSE(state.enemies.player_touched) << c.label;
        EXPECT_EQ(state.lifecycle.life.miss_timer != 0, c.taken) << c.label;
    }
}

}  // namespace
}  // namespace vesk::portable::gameplay
