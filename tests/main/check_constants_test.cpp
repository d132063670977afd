// The synthetic game holds the constants the check modes compare against: each stage's boss
// dialogue begins on the frame the checks expect, the midbosses come and go as the checks count
// them, power arrives only where the checks allow it, and the songs keep the measure times the
// ending's waits need. Every route is played on the game library in actor-control mode, by the
// three players the fixtures use. A failure names the constant's row in the table of check
// constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/stage_program.hpp"
#include "support/check_constants.hpp"
#include "support/expect_throw.hpp"
#include "support/live_main.hpp"
#include "support/sanitized.hpp"
#include "support/maine_route_rig.hpp"
#include "support/synthetic_sound.hpp"
#include "maine/maine_ending.hpp"
#include "sound/beeper.hpp"
#include "support/synthetic_game.hpp"
#include "support/stage_writer.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/trace_recorder.hpp"

namespace vesk::test {
namespace {

constexpr std::uint8_t kLunatic = 3;
constexpr std::uint8_t kFullPower = 128;

std::string row(int number) { return "row " + std::to_string(number) + ": "; }

// The stage-1 midboss's reward: its score counter.
std::uint32_t stage1_reward(const MainRun& run) { return run.state->midboss1.score; }

TEST(CheckConstants, StageOneGateIsEvenAfter4500AndTheMidbossComesAndGoes) {
    for (const std::uint8_t playchar : {0, 1}) {
        std::uint32_t gates[2] = {};
        for (const Actor actor : {Actor::idle, Actor::centre_shooter}) {
            const bool shooting = actor == Actor::centre_shooter;
            SCOPED_TRACE(std::string(shooting ? "centre shooter" : "idle") + ", character " +
                         std::to_string(playchar));
            auto run = MainRun::new_game(route_options(0, 1, playchar));
            const StageFacts facts = play_to_gate(*run, actor);
            gates[shooting ? 1 : 0] = facts.gate_frame;
            EXPECT_GT(facts.gate_frame, 4500u) << row(1) << "stage-1 gate above 4,500";
            EXPECT_EQ(facts.gate_frame % 2, 0u) << row(1) << "stage-1 gate even";
            EXPECT_EQ(facts.gate_frame, synthetic_stage_timeline(0).gate) << row(1);
            EXPECT_GT(facts.gate_frame, 3996u) << row(52);

            const MidbossFacts& midboss = facts.midboss;
            EXPECT_EQ(midboss.first_active, 3100u) << row(14);
            EXPECT_TRUE(midboss.phases.test(1) && midboss.phases.test(3)) << row(14) << "phases 1 and 3 seen";
            EXPECT_LT(midboss.last_active + 1, 4500u) << row(14) << "gone within 4,500 steps";
            EXPECT_LT(midboss.last_active, facts.gate_frame) << row(1) << "midboss gone before the gate";
            EXPECT_EQ(stage1_reward(*run), shooting ? 6400u : 0u) << row(14) << "reward";
            if (shooting) {
                EXPECT_GT(facts.kills_at_1200, 0u) << row(15) << "a kill within 1,200 steps";
                EXPECT_EQ(facts.highest_power, facts.power_before) << row(33) << "no power gained in stage 1";
            }
        }
        EXPECT_EQ(gates[0], gates[1]) << row(1) << "the same gate for idle and shooting runs";
    }
}

TEST(CheckConstants, StageOneHasLiveLunaticBulletsAtFrame900) {
    for (const std::uint8_t playchar : {0, 1}) {
        auto run = MainRun::new_game(route_options(0, kLunatic, playchar));
        const StageFacts facts = play_to_gate(*run, Actor::idle, 901);
        EXPECT_GT(facts.bullets_at_900, 0u) << row(16) << "character " << int(playchar);
    }
}

TEST(CheckConstants, LowPowerRouteKeepsTheStageTwoMidbossOnScreen) {
    // The centre shooter plays stage 1 and its boss, then stage 2.
    auto run = MainRun::new_game(route_options(0));
    const StageFacts first = play_to_gate(*run, Actor::centre_shooter);
    ASSERT_NE(first.gate_frame, 0u);
    play_to_next_stage(*run, Actor::centre_shooter);
    ASSERT_EQ(run->state->stage, 1u);
    const StageFacts second = play_to_gate(*run, Actor::centre_shooter);
    EXPECT_EQ(second.gate_frame, 6982u) << row(3) << "stage-2 gate";
    EXPECT_GT(second.gate_frame, 3996u) << row(52);
    EXPECT_EQ(second.midboss.first_active, 2600u) << row(3);
    EXPECT_LT(second.midboss.last_active + 500, second.gate_frame) << row(3) << "midboss idle well before the gate";
    EXPECT_GT(second.midboss.drawn_frames, 500u) << row(33) << "stage-2 midboss drawn on more than 500 frames";
    EXPECT_TRUE(second.midboss.phases.test(2)) << row(33) << "phase 2 seen";
    EXPECT_EQ(second.highest_power, second.power_before) << row(33) << "no power gained in stage 2";
}

TEST(CheckConstants, StageThreeGivesFullPowerAndItsGateComesAfterTheDemo) {
    for (const Actor actor : {Actor::idle, Actor::centre_shooter}) {
        const bool shooting = actor == Actor::centre_shooter;
        SCOPED_TRACE(shooting ? "centre shooter" : "idle");
        auto run = MainRun::new_game(route_options(2));
        const StageFacts facts = play_to_gate(*run, actor);
        EXPECT_GT(facts.gate_frame, 3996u) << row(4) << "stage-3 gate after the demo's 3,996 frames";
        EXPECT_EQ(facts.midboss.power_at_start, kFullPower) << row(34) << "full power before the midboss";
        EXPECT_EQ(facts.midboss.first_active, 1600u) << row(4);
        if (shooting) {
            EXPECT_TRUE(facts.midboss.phases.test(254)) << row(34) << "stage-3 midboss destroyed";
        }
    }
}

TEST(CheckConstants, StageFourGateFollowsBothMidbossAppearances) {
    for (const Actor actor : {Actor::idle, Actor::steering_shooter}) {
        SCOPED_TRACE(actor == Actor::idle ? "idle" : "steering shooter");
        auto run = MainRun::new_game(route_options(3));
        const StageFacts facts = play_to_gate(*run, actor);
        EXPECT_NE(facts.gate_frame, 0u) << row(6);
        EXPECT_GT(facts.gate_frame, 3996u) << row(52);
        EXPECT_EQ(facts.midboss.activations, 2u) << row(6) << "two midboss activations before the dialogue";
        EXPECT_EQ(facts.midboss.first_active, 2800u) << row(5);
    }
}

TEST(CheckConstants, FullPowerFromStageThreeDestroysBothStageFourMidbosses) {
    // The steering shooter plays stage 3 and its boss, then stage 4.
    auto run = MainRun::new_game(route_options(2));
    ASSERT_NE(play_to_gate(*run, Actor::steering_shooter).gate_frame, 0u);
    play_to_next_stage(*run, Actor::steering_shooter);
    ASSERT_EQ(run->state->stage, 3u);
    const StageFacts facts = play_to_gate(*run, Actor::steering_shooter);
    EXPECT_EQ(facts.power_before, kFullPower) << row(35) << "full power carried from stage 3";
    EXPECT_EQ(facts.midboss.activations, 2u) << row(6);
    EXPECT_TRUE(facts.midboss.phases.test(254)) << row(35) << "destroyed";
    EXPECT_EQ(facts.midboss.items, (std::vector<std::uint16_t>{4, 5})) << row(35) << "item types 4 then 5";
}

// The demos play stages 4, 1, 3 and 2 from their recordings for 3,996 frames, end by themselves
// and never meet a dialogue gate or the Game Over.
TEST(CheckConstants, DemosRunTheirWholeLengthWithoutGateOrGameOver) {
    const std::uint8_t stages[4] = {3, 0, 2, 1};
    const SyntheticGame game = synthetic_game();
    for (std::uint8_t number = 1; number <= 4; ++number) {
        SCOPED_TRACE("demo " + std::to_string(number));
        const Bytes& recording = game.main.at("DEMO" + std::to_string(number) + ".REC");
        EXPECT_EQ(recording.size(), 8000u) << row(50);
        auto run = MainRun::demo(number, recording);
        const portable::gameplay::State& s = *run->state;
        EXPECT_EQ(s.stage, stages[number - 1]);
        EXPECT_EQ(s.difficulty, 2u) << row(51);
        EXPECT_EQ(s.score_state.power, kFullPower) << row(51);
        bool gate = false;
        for (int n = 0; n < 4100 && !s.demo_finished && !s.gameover; ++n) {
            gate = gate || dialog_ready(*run);
            run->frame(0);
        }
        EXPECT_TRUE(s.demo_finished) << row(51) << "the demo ends by itself";
        EXPECT_EQ(s.gameover, nullptr) << row(51) << "no Game Over";
        EXPECT_EQ(s.frame, 3996u) << row(51) << "3,996 frames";
        EXPECT_FALSE(gate) << row(52) << "no dialogue gate within the demo";
    }
}

// The same recordings through the front end, as the demo checks and the demo captures play them:
// one game frame a refresh to frame 3,996 (every capture frame met), or 120 when a key ends the
// demo on the refresh that plays frame 120.
TEST(CheckConstants, DemosReplayOneFrameARefreshThroughTheFrontEnd) {
    const std::uint32_t captures[] = {1, 2, 3, 72, 73, 74, 1952, 3379, 3709, 3996};
    // The demo checks' abort word of each demo: up, shot, Esc and the extra host bit.
    const std::uint16_t abort_words[4] = {0x0001, 0x0020, 0x2000, 0x4000};
    for (std::uint8_t number = 1; number <= 4; ++number) {
        for (const bool abort : {false, true}) {
            // The sanitizer build plays each demo once, aborting every other one.
            if (kSanitized && abort != (number % 2 == 0)) continue;
            SCOPED_TRACE("demo " + std::to_string(number) + (abort ? ", aborted" : ""));
            LiveMain m;
            m.open_score_store();
            m.front->application.demo_number = static_cast<std::uint8_t>(number - 1);
            m.start_demo();
            portable::FrontEnd& f = *m.front;
            ASSERT_NE(f.game, nullptr);
            ASSERT_EQ(f.application.demo_number, number);
            std::vector<std::uint32_t> met;
            bool one_a_refresh = true;
            bool gameover = false;
            std::uint32_t refreshes = 0;
            // The demo, its fade out of MAIN, and the return to OP that publishes its statistics.
            while (f.application.program == portable::application::Program::main && refreshes < 5000) {
                ++refreshes;
                if (!f.game || f.screen != 2) {
                    f.advance(0, false);
                    continue;
                }
                const std::uint32_t before = f.game->frame;
                const bool finished = f.game->demo_finished;
                f.advance(abort && before == 120 ? abort_words[number - 1] : 0, false);
                if (!f.game || f.screen != 2) continue;
                gameover = gameover || f.game->gameover != nullptr;
                if (f.game->frame != before) {
                    one_a_refresh = one_a_refresh && f.game->frame == before + 1;
                    if (std::find(std::begin(captures), std::end(captures), f.game->frame) != std::end(captures))
                        met.push_back(f.game->frame);
                } else if (!finished && !f.game->demo_finished) {
                    one_a_refresh = false;
                }
            }
            EXPECT_EQ(f.application.program, portable::application::Program::op) << row(51) << "back in OP";
            EXPECT_TRUE(one_a_refresh) << row(51) << "one game frame a refresh";
            EXPECT_FALSE(gameover) << row(51) << "no Game Over";
            EXPECT_EQ(f.application.statistics.frames, abort ? 120u : 3996u) << row(51);
            if (!abort) {
                EXPECT_EQ(met, std::vector<std::uint32_t>(std::begin(captures), std::end(captures))) << row(53);
            }
        }
    }
}

TEST(CheckConstants, StagesFiveAndSixReachTheirGateJustAfter800Frames) {
    for (const std::uint8_t stage : {4, 5}) {
        SCOPED_TRACE("stage index " + std::to_string(stage));
        auto run = MainRun::new_game(route_options(stage));
        const StageFacts facts = play_to_gate(*run, Actor::idle);
        const int number = stage == 4 ? 7 : 8;
        EXPECT_GT(facts.gate_frame, 801u) << row(number) << "gate above frame 801";
        EXPECT_LE(facts.gate_frame, 1000u) << row(number) << "gate about frame 900";
        EXPECT_GT(facts.enemy_frames, 0u) << row(number) << "enemies before the gate";
        EXPECT_GT(facts.bullet_frames, 0u) << row(number) << "bullets before the gate";
    }
}

TEST(CheckConstants, ExtraGateIsFrame11196WithFullPowerForAnIdlePlayer) {
    auto run = MainRun::new_game(route_options(portable::gameplay::kExtraStage));
    const StageFacts facts = play_to_gate(*run, Actor::idle);
    EXPECT_EQ(facts.gate_frame, 11196u) << row(9) << "Extra gate, Vorlane's first frame 11,197";
    EXPECT_EQ(facts.midboss.first_active, 5400u) << row(11);
    EXPECT_GT(facts.midboss.active_frames, 2500u) << row(12);
    EXPECT_GT(facts.midboss.drawn_frames, 2400u) << row(12);
    EXPECT_EQ(facts.midboss.items.size(), 9u) << row(12) << "nine drops";
    for (int phase = 0; phase <= 6; ++phase) EXPECT_TRUE(facts.midboss.phases.test(phase)) << row(12) << phase;
    EXPECT_LT(facts.midboss.last_active, facts.gate_frame) << row(9) << "midboss idle before the gate";
    EXPECT_GT(facts.full_power_frames, 0u) << row(13) << "full power with the player idle";
    EXPECT_EQ(facts.midboss.power_at_start, kFullPower) << row(13) << "full power before the midboss";
}

// Whole games through the front end, in actor-control mode with the fixtures' dialogue key rule:
// every dialogue freezes the game long enough, shows its key waits where the fixtures look for
// them, and leaves the bank the next fight checks. Normal games meet the stage-6 dialogue, Easy
// ones end on the stage-5 texts of the bad ending.
TEST(CheckConstants, DialoguesOfTheNormalAndEasyGamesThroughTheFrontEnd) {
    for (const std::uint8_t rank : {1, 0}) {
        for (const std::uint8_t playchar : {0, 1}) {
            // The sanitizer build plays each rank once, with the other character each time.
            if (kSanitized && playchar != 1 - rank) continue;
            SCOPED_TRACE("rank " + std::to_string(rank) + ", character " + std::to_string(playchar));
            auto m = route_front_end(rank);
            m->start_normal(static_cast<portable::application::Playchar>(playchar));
            const FrontFacts facts = play_front(
                *m->front, Actor::centre_shooter,
                [](const portable::FrontEnd& f) { return f.application.program != portable::application::Program::main; },
                300000);
            ASSERT_EQ(m->front->application.program, portable::application::Program::maine) << row(17);
            // Five or six pre-boss dialogues and a closing one after each boss but the last.
            std::uint32_t pre = 0;
            for (const DialogFacts& d : facts.dialogs) {
                SCOPED_TRACE("stage index " + std::to_string(d.stage) + (d.closing ? " closing" : ""));
                pre += d.closing ? 0 : 1;
                EXPECT_GE(d.refreshes, 110u) << row(37) << "frozen refreshes";
                EXPECT_TRUE(d.release_before_press) << row(39);
                if (d.closing) {
                    EXPECT_GE(d.waits_with_portrait, 1u) << row(38) << "boss portrait at a key wait";
                } else {
                    EXPECT_GE(d.waits_after_text, 1u) << row(38) << "player text at a key wait";
                    EXPECT_GE(d.waits_with_portrait, 2u) << row(38) << "boss portrait at two key waits";
                }
                if (d.closing) continue;
                if (d.stage == 0) {
                    EXPECT_EQ(d.slot_end, 140u) << row(19);
                    EXPECT_EQ(d.bank, (std::vector<BankSheet>{{128, 32, 48, 4}, {132, 64, 80, 8}})) << row(19);
                }
                if (d.stage == 1) {
                    EXPECT_EQ(d.slot_end, 162u) << row(20) << "stage 2 loads nothing";
                }
                if (d.stage == 2) {
                    EXPECT_EQ(d.slot_end, 146u) << row(22);
                    EXPECT_EQ(d.bank, (std::vector<BankSheet>{{128, 32, 32, 6}, {134, 64, 64, 12}})) << row(22);
                }
                if (d.stage == 5) {
                    EXPECT_GE(d.refreshes, 101u) << row(8) << "stage-6 blocked ticks";
                }
            }
            EXPECT_EQ(pre, rank == 0 ? 5u : 6u) << row(37);
        }
    }
}

// The Extra stage through the front end, idle, with the fixtures' dialogue key rule: its first
// dialogue is due well inside the Extra checks' 12,000 refreshes, Vorlane and Sorlane reach their
// departures inside their checks' budgets, and the three dialogues stop where the checks read
// the script's offset.
TEST(CheckConstants, ExtraDialoguesAndBudgetsThroughTheFrontEnd) {
    for (const std::uint8_t playchar : {0, 1}) {
        SCOPED_TRACE("character " + std::to_string(playchar));
        auto m = route_front_end();
        m->start_extra(static_cast<portable::application::Playchar>(playchar));
        const FrontFacts facts = play_front(
            *m->front, Actor::idle,
            [](const portable::FrontEnd& f) { return f.application.program != portable::application::Program::main; },
            100000);
        EXPECT_GT(facts.extra_frontier, 0u) << row(10);
        EXPECT_LT(facts.extra_frontier, 12000u) << row(10) << "Extra frontier refreshes";
        EXPECT_EQ(facts.vorlane_first_frame, 11197u) << row(9);
        EXPECT_GT(facts.vorlane_end, 0u) << row(18);
        EXPECT_LT(facts.vorlane_end, 28000u) << row(18) << "Vorlane budget";
        EXPECT_GT(facts.sorlane_end, 0u) << row(18);
        EXPECT_LT(facts.sorlane_end, 70000u) << row(18) << "Sorlane budget";
        EXPECT_EQ(facts.offset_at_vorlane, 987u) << row(40);
        EXPECT_EQ(facts.offset_at_sorlane, 1736u) << row(40);
        ASSERT_EQ(facts.dialogs.size(), 3u) << row(40);
        EXPECT_EQ(facts.dialogs[0].end_offset, 987u) << row(40);
        EXPECT_EQ(facts.dialogs[1].end_offset, 1736u) << row(40);
        EXPECT_EQ(facts.dialogs[2].end_offset, 1961u) << row(40);
        for (const DialogFacts& d : facts.dialogs) {
            EXPECT_GE(d.waits, 1u) << row(39) << "a key wait in every Extra dialogue";
            EXPECT_TRUE(d.release_before_press) << row(39);
            EXPECT_GE(d.refreshes, 110u) << row(37);
        }
    }
}

// The staff roll follows "STAFF" on the resident driver to its last measure and hands over to the
// verdict well inside the ending route's 9,999 refreshes.
TEST(CheckConstants, StaffRollReachesTheVerdictInTime) {
    namespace maine = portable::maine;
    RouteRig rig({.sequence = portable::application::EndSequence::good_ending, .character = 0, .shot = 0});
    maine::Ending ending(rig.state, rig.statistics, portable::application::EndSequence::good_ending,
                         synthetic_maine_data().ending, rig.hook(), true, &rig.timeline, nullptr);
    std::uint64_t refresh = 0;
    rig.frames([&](std::uint64_t) { ending.advance(RouteRig::key(refresh++), nullptr); },
               [&] { return ending.phase == maine::Ending::phase_await_staff; }, 100000);
    ASSERT_EQ(ending.phase, maine::Ending::phase_await_staff);
    ending.start_staff_roll(synthetic_maine_data().staff);
    const std::uint64_t staff = rig.frames([&](std::uint64_t) { ending.advance(0, nullptr); },
                                           [&] { return ending.phase != maine::Ending::phase_staff; }, 20000);
    EXPECT_EQ(ending.phase, maine::Ending::phase_await_verdict) << row(47);
    EXPECT_LT(staff, 9999u) << row(47) << "staff roll refreshes";
    EXPECT_GE(rig.measure(), 48) << row(47);
}

// The game's beeper effects and the songs of both boards.
TEST(CheckConstants, EffectsAndSongsForBothBoards) {
    const SyntheticGame game = synthetic_game();
    portable::sound::Beeper beeper;
    EXPECT_EQ(beeper.read(game.main.at("PAVO.EFS")), 0) << row(48);
    EXPECT_EQ(beeper.loaded, 15u) << row(48) << "PAVO.EFS effects";
    for (const std::string& stem : synthetic_song_stems()) {
        std::string name = stem;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto& archive = stem.rfind("st", 0) == 0 ? game.main : game.op;
        EXPECT_TRUE(archive.count(name + ".M26") == 1 && archive.count(name + ".M86") == 1) << row(49) << stem;
    }
    // The resident driver of each board, with the music option "FM for the board present".
    for (const bool opna : {false, true}) {
        RouteRig rig({.profile = opna ? opna_test_profile() : opn_test_profile()});
        ASSERT_NE(rig.timeline.runtime, nullptr);
        EXPECT_EQ(rig.timeline.runtime->control.music_mode, opna ? 2u : 1u) << row(49) << (opna ? "OPNA" : "OPN");
    }
}

// A whole normal game for the centre shooter: every gate where its stage's timeline puts it, and
// the final clear well inside the natural route's budget of 200,000 refreshes.
TEST(CheckConstants, NormalRouteMeetsEveryGateAndEnds) {
    auto run = MainRun::new_game(route_options(0));
    const portable::gameplay::State& s = *run->state;
    for (std::uint8_t stage = 0; stage <= 5; ++stage) {
        ASSERT_EQ(s.stage, stage);
        EXPECT_EQ(play_to_gate(*run, Actor::centre_shooter).gate_frame, synthetic_stage_timeline(stage).gate)
            << row(17) << "stage index " << int(stage);
        if (stage < 5) play_to_next_stage(*run, Actor::centre_shooter);
    }
    run->run([&](std::uint32_t) { return actor_input(Actor::centre_shooter, s); },
             [](const MainRun& r) { return r.state->final_clear_ready; }, 60000);
    EXPECT_TRUE(s.final_clear_ready) << row(17);
    EXPECT_LT(run->calls, 150000u) << row(17);
}

// The solver meets odd and even frames alike, after runs of its own speeds, and refuses runs that
// already pass the frame.
TEST(CheckConstants, SpeedStreamsEndOnTheFrameAsked) {
    for (const std::uint32_t end : {850u, 851u, 900u, 2001u, 4000u, 6982u, 11196u}) {
        EXPECT_EQ(scroll_end_frame(speed_stream_ending_at({}, end)), end);
        EXPECT_EQ(scroll_end_frame(speed_stream_ending_at({{3, 8}, {1, 2}}, end + 800, 12)), end + 800);
    }
    expect_throw_message<std::invalid_argument>([] { speed_stream_ending_at({{10, 8}}, 1000); },
                                                "scroll runs pass the end frame");
}

// Stage 1's scroll end is the one without its midboss's explosion.
TEST(CheckConstants, TimelinesAreWhatTheStageFilesScroll) {
    for (unsigned stage = 0; stage <= 6; ++stage) {
        SCOPED_TRACE("stage index " + std::to_string(stage));
        const StageFiles files = synthetic_stage_files(stage);
        const std::size_t order = files.std[2];
        const Bytes speeds(files.std.begin() + 4 + static_cast<std::ptrdiff_t>(order),
                           files.std.begin() + 4 + static_cast<std::ptrdiff_t>(order) + files.std[3 + order]);
        EXPECT_EQ(scroll_end_frame(speeds), synthetic_stage_timeline(stage).scroll_end);
        EXPECT_EQ(portable::stage::Program(files.std).waves.back().frame, synthetic_stage_timeline(stage).last_wave);
    }
}

TEST(CheckConstants, SongMeasuresFitTheEndingWaits) {
    for (const bool opna : {false, true}) {
        SCOPED_TRACE(opna ? "M86" : "M26");
        const std::vector<double> staff = measure_times("staff", opna, 4);
        ASSERT_EQ(staff.size(), 4u) << row(45);
        for (std::size_t m = 1; m < staff.size(); ++m) {
            EXPECT_GE(staff[m] - staff[m - 1], 1.3) << row(45) << "STAFF measure " << m;
            EXPECT_LE(staff[m] - staff[m - 1], 2.0) << row(45) << "STAFF measure " << m;
        }
        // Three measures outlast the staff roll's 205-refresh fade-in (56.4 refreshes a second).
        EXPECT_GT(staff[2], 205 / 56.4) << row(45);
        const std::vector<double> logo = measure_times("logo", opna, 7);
        ASSERT_EQ(logo.size(), 7u) << row(44);
        EXPECT_LT(logo[1], 14.0) << row(43) << "logo measure 2 within 14 s";
        EXPECT_LT(logo[0], 8.8) << row(44) << "first logo measure";
        EXPECT_LT(logo[6] - logo[0], 16.0) << row(44) << "six further measures";
        const std::vector<double> st00 = measure_times("st00", opna, 3);
        ASSERT_EQ(st00.size(), 3u) << row(46);
        EXPECT_LT(st00[2], 16.0) << row(46) << "three st00 measures";
    }
}

}  // namespace
}  // namespace vesk::test

namespace vesk::test {
namespace {

// The trace plans derived by playing the synthetic game: stage 1 with one Game Over and its
// continue, the stage-1 boss shot at from a searched update so that the departure request comes 1
// to 16 updates after update 9,835; then stage 2 to its departure and a span of stage 3, every
// dialogue and continue met declared in the waits.
TEST(CheckConstants, TracePlansDepartAfterUpdate9835) {
    // Tens of thousands of updates: the release build records them here and in its check ctest.
    if (kSanitized) GTEST_SKIP() << "the trace plans' recording: release build only";
    TempDir dir;
    const TraceRecording r = record_trace_plans(front_end_maine_assets(dir.path(), false));
    EXPECT_GT(r.departure_update, 9835u) << row(2);
    EXPECT_LE(r.departure_update, 9851u) << row(2);
    EXPECT_GE(r.stage1_gameovers, 1u) << row(59) << "the recording runs out of lives once";
    EXPECT_EQ(r.ordinary_inputs.substr(0, r.ordinary_inputs.find('\n')), "37 9835 0 0") << row(59);
    EXPECT_EQ(r.epoch_plan.substr(0, r.epoch_plan.find('\n')),
              "VESK_STAGE_EPOCH 1 " + std::to_string(r.stage2_updates) + " 32 0")
        << row(60);
    EXPECT_NE(r.epoch_waits.find(" dialogue\n"), std::string::npos) << row(60) << "the stage-2 boss dialogue declared";
    EXPECT_EQ(r.epoch_clear.substr(0, 19), "VESK_STAGE_CLEAR 2 ") << row(60);
}

}  // namespace
}  // namespace vesk::test
