#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main/main_state.hpp"
#include "support/main_runner.hpp"

namespace vesk::portable::gameplay {
namespace {

using vesk::test::MainRun;
using vesk::test::MainRunOptions;

std::unique_ptr<MainRun> quiet_run(std::uint8_t stage = 0) {
    MainRunOptions options;
    options.stage = stage;
    options.background = false;
    options.front_end = false;
    return MainRun::new_game(options);
}

std::vector<std::string> departure_events(const State& state) {
    std::vector<std::string> out;
    for (const caddel::Event& e : state.boss_events) {
        if (e.kind >= 6 && e.kind <= 11) out.push_back(std::to_string(e.kind) + "," + std::to_string(e.value));
    }
    return out;
}

// The fight: the boss is updated with the player's invincibility, its score growth is scored and
// its target becomes the homing target, except during its explosion.
TEST(BossStep, FightExchangesValuesWithTheRecord) {
    auto run = quiet_run();
    State& state = *run->state;
    state.caddel_active = true;
    state.caddel.snapshot.bullet_mode = 0;
    run->frame(0);
    EXPECT_EQ(state.caddel.snapshot.phase_frame, 1);
    EXPECT_EQ(state.caddel.snapshot.hp, caddel::System::kFullHp);
    // The stage start gave the player 64 frames of invincibility; the boss hands its copy back.
    EXPECT_EQ(state.caddel.snapshot.bullet_mode, state.lifecycle.life.invincibility);
    EXPECT_EQ(state.homing_target, state.caddel.snapshot.motion.current);
    ASSERT_FALSE(state.boss_events.empty());
    EXPECT_EQ(state.boss_events.back().kind, caddel::kHpBar);
    EXPECT_EQ(state.boss_events.back().value2, 3050);

    state.caddel.snapshot.phase = 0xFE;
    state.caddel.snapshot.sprite = 4;
    state.caddel.snapshot.homing_target = {100, 100};
    state.homing_target.reset();
    run->frame(0);
    EXPECT_FALSE(state.homing_target.has_value());  // explosion: the target is left alone
    EXPECT_EQ(state.caddel.snapshot.slowdown, 2);
    EXPECT_EQ(state.frame_slowdown(), 2);
    state.caddel.snapshot.phase = 0;
    run->frame(0);
    EXPECT_EQ(state.homing_target, state.caddel.snapshot.motion.current);
}

// The stage-2 boss's last attack phase in MAIN: outlasted it ends without the quick-kill flag; beaten
// by the player's shots in time it sets the flag, and the defeat prelude's 25600 points reach the
// player's score.
TEST(BossStep, LastPhaseBeatenOrOutlasted) {
    auto run = quiet_run(1);
    State& state = *run->state;
    state.sevrin_active = true;
    state.sevrin->snapshot.phase = 5;
    state.sevrin->snapshot.pattern = 1;
    state.sevrin->snapshot.phase_frame = 699;
    state.sevrin->snapshot.hp = 500;
    run->frame(0);
    EXPECT_EQ(state.sevrin->snapshot.phase, 6);
    EXPECT_EQ(state.sevrin->snapshot.counter, 0);

    auto other = quiet_run(1);
    State& beaten = *other->state;
    beaten.sevrin_active = true;
    beaten.sevrin->snapshot.phase = 5;
    beaten.sevrin->snapshot.pattern = 1;
    beaten.sevrin->snapshot.phase_frame = 100;
    beaten.sevrin->snapshot.hp = 1;
    beaten.sevrin->snapshot.hit_box = {0x7FFF, 0x7FFF};
    shot::Slot* slot = beaten.shots.allocate(beaten.sevrin->snapshot.motion.current);
    ASSERT_NE(slot, nullptr);
    slot->damage = 40;
    for (int i = 0; i < 10 && beaten.sevrin->snapshot.phase == 5; ++i) other->frame(vesk::test::kHostShot);
    EXPECT_EQ(beaten.sevrin->snapshot.phase, 6);
    EXPECT_EQ(beaten.sevrin->snapshot.counter, 1);
    for (int i = 0; i < 32 && beaten.sevrin->snapshot.phase == 6; ++i) other->frame(0);
    EXPECT_EQ(beaten.sevrin->snapshot.phase, 254);
    EXPECT_EQ(beaten.sevrin->snapshot.score, 25600u);
    EXPECT_EQ(beaten.bullets.bonus_timer, 1);
    EXPECT_EQ(std::count_if(beaten.boss_events.begin(), beaten.boss_events.end(),
                            [](const caddel::Event& e) { return e.kind == caddel::kPointNumber; }),
              20);
}

// While the departure runs the boss is not updated; its record follows the departure.
TEST(BossStep, DepartureReplacesTheFight) {
    auto run = quiet_run(1);
    State& state = *run->state;
    state.sevrin_active = true;
    state.sevrin->snapshot.phase = 0xFF;
    run->frame(0);
    ASSERT_TRUE(state.suspended);
    state.finish_post_boss_dialog();
    sevrin::System expected = *state.sevrin;
    for (int i = 0; i < 20; ++i) run->frame(0);
    // Only the departure's four fields changed, and what the game state hands every boss record.
    expected.apply_departure(*state.departure);
    expected.snapshot.bullet_mode = state.sevrin->snapshot.bullet_mode;
    expected.snapshot.circle_colour = state.sevrin->snapshot.circle_colour;
    expected.draws = state.sevrin->draws;
    EXPECT_EQ(*state.sevrin, expected);
    EXPECT_EQ(state.departure->frame, 20);
    EXPECT_EQ(state.sevrin->snapshot.phase_frame, 20);
    EXPECT_EQ(state.sevrin->snapshot.tone, 60);
    EXPECT_EQ(state.sevrin->snapshot.palette_dirty, 1);
    EXPECT_FALSE(state.suspended);
    EXPECT_EQ(state.departure->next_stage, (std::array<std::uint8_t, 2>{1, '1'}));
}

// Vorlane falls: the frame freezes for the second Extra dialogue; Sorlane's start is followed by a
// frame that only clears the flags, and Sorlane fights from the frame after.
TEST(BossStep, ExtraHandOverBetweenTheTwoBosses) {
    auto run = quiet_run(kExtraStage);
    State& state = *run->state;
    state.program.reset();
    state.vorlane.emplace(state.extra_record->boss);
    state.vorlane->snapshot.phase = 0xFF;
    state.bullets.graze_count = 4;
    run->frame(0);
    EXPECT_TRUE(state.suspended);
    EXPECT_TRUE(state.extra_second_dialog_wanted);
    EXPECT_EQ(departure_events(state), (std::vector<std::string>{"11,60", "6,0"}));
    EXPECT_EQ(state.lifecycle.life.tone, 60);
    EXPECT_EQ(state.vorlane->snapshot.tone, 60);
    EXPECT_EQ(run->resident.stage_graze, 4);
    const std::uint32_t frame = state.frame;
    run->frame(0);
    EXPECT_EQ(state.frame, frame);

    state.start_sorlane_after_dialog();
    run->frame(0);
    EXPECT_FALSE(state.suspended);
    EXPECT_FALSE(state.resume_allowed);
    EXPECT_FALSE(state.sorlane_entry_pending);
    EXPECT_EQ(state.sorlane->snapshot.head.phase_frame, 0);
    EXPECT_EQ(state.frame, frame + 1);
    run->frame(0);
    EXPECT_EQ(state.sorlane->snapshot.head.phase_frame, 1);
}

// Sorlane falls: the Extra departure waits for the third dialogue, gives the all-clear bonus and
// ends the Extra stage at its frame 416.
TEST(BossStep, ExtraDeparture) {
    auto run = quiet_run(kExtraStage);
    State& state = *run->state;
    state.program.reset();
    sorlane::Snapshot base;
    base.head = state.extra_record->boss;
    state.sorlane.emplace(sorlane::prepare_after_dialog(base));
    state.sorlane->snapshot.head.phase = 0xFF;
    run->frame(0);
    ASSERT_TRUE(state.extra_departure.has_value());
    EXPECT_TRUE(state.extra_departure->waiting);
    EXPECT_TRUE(state.suspended);
    EXPECT_EQ(departure_events(state), (std::vector<std::string>{"11,60", "6,0"}));
    state.finish_extra_final_dialog();
    run->frame(0);
    EXPECT_TRUE(state.clear_bonus_events.has_value());
    EXPECT_EQ(state.score.extends, 10);
    EXPECT_FALSE(state.suspended);
    int frames = 0;
    while (!state.extra_end_ready && frames < 1000) {
        run->frame(0);
        ++frames;
    }
    EXPECT_TRUE(state.extra_end_ready);
    EXPECT_EQ(state.extra_departure->frame, 416);
    EXPECT_EQ(state.sorlane->snapshot.head.phase_frame, 416);
    const std::uint32_t frame = state.frame;
    run->frame(0);
    EXPECT_EQ(state.frame, frame);
}

// Ilvane6 falls: the final departure lives in the boss record and ends at its frame 416.
TEST(BossStep, FinalDeparture) {
    auto run = quiet_run(5);
    State& state = *run->state;
    state.program.reset();
    state.ilvane6.emplace(state.stage6_record->boss);
    state.ilvane6_active = true;
    state.ilvane6->snapshot.phase = 0xFF;
    state.bullets.graze_count = 3;
    run->frame(0);
    EXPECT_EQ(departure_events(state), (std::vector<std::string>{"11,60", "7,0"}));
    EXPECT_EQ(state.score.extends, 10);
    EXPECT_EQ(run->resident.stage_graze, 3);
    EXPECT_EQ(state.ilvane6->snapshot.phase_frame, 1);
    int frames = 0;
    while (!state.final_clear_ready && frames < 1000) {
        run->frame(0);
        ++frames;
    }
    EXPECT_EQ(frames, 416);  // frames 1 to 415 advance, the call at 416 ends it
    EXPECT_TRUE(state.final_clear_ready);
    EXPECT_EQ(state.ilvane6->snapshot.phase_frame, 416);
    // The boss itself no longer runs: no HP bar came from it.
    EXPECT_TRUE(std::none_of(state.boss_events.begin(), state.boss_events.end(),
                             [](const caddel::Event& e) { return e.kind == caddel::kHpBar; }));
}

// The lasers and Sorlane carry the player-hit flag between the boss and the bullets.
TEST(BossStep, PlayerHitFlagsTravelThroughTheBosses) {
    auto run = quiet_run(4);
    State& state = *run->state;
    state.ilvane5.emplace(state.stage5_record->boss);
    state.ilvane5_active = true;
    state.lasers.player_hit = 1;  // set after the frame's hit step, as a laser would
    for (int i = 0; i < 70; ++i) {
        state.lasers.player_hit = 0;
        run->frame(0);
    }
    ASSERT_EQ(state.lifecycle.life.invincibility, 0);
    state.lasers.player_hit = 1;
    run->frame(0);
    EXPECT_NE(state.lifecycle.life.miss_timer, 0);
    EXPECT_FALSE(state.lasers.player_hit || state.bullets.player_hit);
}

// The stage-4 rivals' contact flags hit the player and are cleared: Kessla's bits through
// `bit_hit`, Tarin's orbs through `player_hit`, which an orb on the player sets during the fight.
TEST(BossStep, Stage4ContactFlags) {
    for (const std::uint8_t playchar : {0, 1}) {
        MainRunOptions options;
        options.stage = 3;
        options.playchar = playchar;
        options.background = false;
        options.front_end = false;
        auto run = MainRun::new_game(options);
        State& state = *run->state;
        if (playchar == 0) {
            ASSERT_TRUE(state.kessla.has_value());
            state.kessla_active = true;
        } else {
            ASSERT_TRUE(state.tarin.has_value());
            state.tarin_active = true;
        }
        for (int i = 0; i < 70; ++i) run->frame(0);
        ASSERT_EQ(state.lifecycle.life.invincibility, 0) << int(playchar);
        ASSERT_EQ(state.lifecycle.life.miss_timer, 0) << int(playchar);
        if (playchar == 0) {
            state.kessla->bit_hit = 1;  // as a bit touching the player leaves it after its update
        } else {
            state.tarin->orbs[0] = tarin::Orb{2, 0, state.movement.motion.current, {}, {0, -1}, 0, 0, 0, 0};
        }
        run->frame(0);
        if (playchar == 1) {
            EXPECT_EQ(state.tarin->player_hit, 1);
            state.tarin->orbs[0].state = 0;  // gone: only the flag left by the last update hits
        }
        run->frame(0);
        EXPECT_NE(state.lifecycle.life.miss_timer, 0) << int(playchar);
        EXPECT_EQ(playchar == 0 ? state.kessla->bit_hit : state.tarin->player_hit, 0) << int(playchar);
    }
}

// Sorlane fires into its own laser pool: a laser of that pool over the player sets the pool's flag,
// which the game state hands to the bullets' flag, and the player is hit.
TEST(BossStep, SorlaneLaserHitsThePlayer) {
    auto run = quiet_run(kExtraStage);
    State& state = *run->state;
    state.program.reset();
    sorlane::Snapshot base;
    base.head = state.extra_record->boss;
    base.laser = state.lasers;
    state.sorlane.emplace(sorlane::prepare_after_dialog(base));
    state.sorlane->snapshot.head.phase = 1;  // the pause: the boss fires nothing
    for (int i = 0; i < 70; ++i) run->frame(0);
    ASSERT_EQ(state.lifecycle.life.invincibility, 0);
    ASSERT_EQ(state.lifecycle.life.miss_timer, 0);
    const motion::Point player = state.movement.motion.current;
    state.sorlane->snapshot.head.phase_frame = 0;
    state.sorlane->snapshot.laser.slots[1] = laser::Slot{laser::kHold, {player.x, 0}, 0, 32, 48, 8, 64, 64, 6};
    run->frame(0);
    EXPECT_EQ(state.sorlane->snapshot.laser.player_hit, 1);
    EXPECT_TRUE(state.bullets.player_hit);
    EXPECT_EQ(state.lasers.slots[1].state, laser::kFree);  // the game state's own pool stays free
    run->frame(0);
    EXPECT_NE(state.lifecycle.life.miss_timer, 0);
}

// The stage-5 fight works on the game state's laser pool: its laser phase fires into it, the pool's
// lasers come back in the boss's draw list, and the entrance's first frame clears the stage-callback
// frame the start set.
TEST(BossStep, Stage5FightUsesTheLaserPool) {
    auto run = quiet_run(4);
    State& state = *run->state;
    state.ilvane5.emplace(state.stage5_record->boss);
    state.ilvane5->std_callback_frame = 60000;
    state.ilvane5_active = true;
    run->frame(0);
    EXPECT_EQ(state.ilvane5->std_callback_frame, 0);
    EXPECT_EQ(state.ilvane5->entrance_started, 1);
    EXPECT_EQ(state.ilvane5->snapshot.phase_frame, 1);

    caddel::Snapshot& s = state.ilvane5->snapshot;
    s.phase = 13;
    s.phase_frame = 96;
    s.hp = s.next_hp = 2100;
    run->frame(0);
    EXPECT_EQ(state.lasers.slots[1].state, laser::kCharge);
    EXPECT_EQ(state.lasers.slots[1].max_width, state.stage5_record->boss.params[0]);
    const std::vector<ilvane5::Draw>& draws = state.ilvane5->draws;
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[draws.size() - 3].kind, ilvane5::DrawKind::laser_colour);
    EXPECT_EQ(draws[draws.size() - 2].kind, ilvane5::DrawKind::vertical_line);
    EXPECT_EQ(draws.back().kind, ilvane5::DrawKind::laser_end);
}

}  // namespace
}  // namespace vesk::portable::gameplay
