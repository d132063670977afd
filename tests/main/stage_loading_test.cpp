/*
 * Tests the two ways the gameplay state enters a stage: load_stage, which starts on whatever stage
 * the state already names, and prepare_next_stage_actors, which moves on only after a departure
 * request. Each test builds a resident application::State with new_game, a demo start or an Extra
 * start, and wraps it in a gameplay State with build. It then feeds in synthetic stage program
 * bytes from std_of and checks which optional boss and midboss records exist, which fields were
 * reset, which carried over, and how many process random draws were used. records_of and describe
 * turn the eleven optional records into one space-separated name list, so a single string
 * comparison checks them all. Observed and expect_unchanged capture what a refused preparation
 * must leave alone and compare against it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/main_state.hpp"
#include "main/stage_session.hpp"
#include "support/stage_writer.hpp"

namespace vesk::portable::gameplay {
namespace {

using application::Playchar;
using application::ShotType;

// Starts a normal run with the given rank as the first of the six option values. The other five
// values stay fixed, so only rank and character vary between tests.
application::State new_game(std::uint8_t rank, Playchar playchar = Playchar::tarin) {
    application::State resident;
    resident.apply_options({rank, 3, 2, 2, 1, 1});
    resident.op_frames = 4321;
    resident.start_normal(playchar, ShotType{0});
    return resident;
}

// The tests read resident after the State acts on it and expect its random generator to have moved
// on. The State therefore works on this object, so the resident must outlive the returned State.
std::unique_ptr<State> build(application::State& resident) {
    return std::make_unique<State>(resident, Mode::ordinary, player::LifeState{}, nullptr);
}

// Only the std part of the synthetic files for a stage number is used; the tests pass stage
// numbers 0 to 6.
Bytes std_of(unsigned stage) { return vesk::test::synthetic_stage_files(stage).std; }

// What the departure does before the front end prepares the next stage.
void request_next_stage(State& state) {
    // Both steps are needed. The refusal test shows that the flag alone, the advance alone, or a
    // double advance each make prepare_next_stage_actors throw.
    state.next_stage_ready = true;
    state.resident.advance_main_stage();
}

// Which optional records a stage holds.
struct Records {
    // One flag per optional record. The order here must match records_of's initializer, because
    // aggregate initialization assigns by position.
    bool midboss2, midboss3, midboss4, stage5, stage6, extra, midbossx, sevrin, tova, kessla, tarin;
};

// Reports presence only, not contents. Tests that care about a record's fields compare it
// separately.
Records records_of(const State& state) {
    return {state.midboss2.has_value(),      state.midboss3.has_value(),     state.midboss4.has_value(),
            state.stage5_record.has_value(), state.stage6_record.has_value(), state.extra_record.has_value(),
            state.midbossx.has_value(),      state.sevrin.has_value(),        state.tova.has_value(),
            state.kessla.has_value(),        state.tarin.has_value()};
}

// Names are emitted in the fixed order of the named array, not in the order records were created.
// For example, midboss4 and kessla present gives "midboss4 kessla", and no records gives an empty
// string.
std::string describe(const Records& r) {
    std::string out;
    const std::pair<bool, const char*> named[] = {
        {r.midboss2, "midboss2"}, {r.midboss3, "midboss3"}, {r.midboss4, "midboss4"}, {r.stage5, "stage5"},
        {r.stage6, "stage6"},     {r.extra, "extra"},       {r.midbossx, "midbossx"}, {r.sevrin, "sevrin"},
        {r.tova, "tova"},         {r.kessla, "kessla"},     {r.tarin, "tarin"}};
    for (const auto& [present, name] : named) {
        // A separating space is added only before the second and later names, so there is never a
        // leading or trailing space.
        if (present) out += std::string(out.empty() ? "" : " ") + name;
    }
    return out;
}

// The fields a following stage gives every new boss head record.
void expect_ready_for_stage(const caddel::Snapshot& record, const std::string& label) {
    EXPECT_EQ(record.bullet_mode, 64) << label;
    EXPECT_EQ(record.shake_mode, 2) << label;
    EXPECT_EQ(record.shake, (motion::Point{0, 0})) << label;
    EXPECT_EQ(record.slowdown, 1) << label;
    EXPECT_EQ(record.exploded, 0) << label;
    EXPECT_EQ(record.tone, 100) << label;
    EXPECT_EQ(record.phase, 0) << label;
    EXPECT_EQ(record.phase_frame, 0) << label;
    EXPECT_EQ(record.counter, 0) << label;
}

// Sets dirty values on everything load_stage should reset, plus distinct values on what it should
// keep, then checks both groups after one load.
TEST(LoadStage, FirstStageResetsThePoolsAndKeepsTheRun) {
    application::State resident = new_game(1);
    auto state = build(resident);
    // Leftovers of an earlier stage that load_stage must clear.
    state->enemies.gone = 9;
    state->bullets.graze_count = 33;
    state->caddel.snapshot.phase = 0xFF;
    state->caddel_active = true;
    state->midboss1.snapshot.active = 1;
    state->midboss2.emplace(midboss::Snapshot{});
    state->sevrin = sevrin::prepare_stage2({}, 1);
    state->ilvane6.emplace(caddel::Snapshot{});
    state->ilvane6_active = true;
    state->extra_end_ready = true;
    state->stage6_dialog_gate = true;
    state->suspended = true;
    state->next_stage_ready = true;
    state->post_boss_dialog_pending = true;
    state->departure.emplace();
    state->clear_bonus_events.emplace();
    state->homing_target = motion::Point{1, 2};
    state->overlay = {72, 3};
    state->popup.pending = true;
    state->lasers.player_hit = 1;
    state->bomb_view.mode = 2;
    state->bullet_guard_view = 0x1234;
    state->circles.colour = 9;
    // What load_stage keeps.
    state->frame = 6;
    state->scroll_line = 100;
    state->score_state.point_items = 12;
    state->shots.snapshot().total_damage = 77;
    // The ring, drop counter and resident generator are copied beforehand because load_stage must
    // leave all three exactly as they were.
    const randring::SharedRandomRing ring = state->ring;
    const std::uint8_t drop = state->drop_sequence.counter;
    const rng::Lcg32 generator = resident.random;

    const Bytes bytes = std_of(0);
    state->load_stage(bytes);
    EXPECT_EQ(resident.random, generator);  // the first stage draws no process random

    ASSERT_NE(state->program, nullptr);
    EXPECT_EQ(*state->program, stage::Program(bytes));
    EXPECT_EQ(describe(records_of(*state)), "");
    EXPECT_FALSE(state->ilvane6.has_value());
    EXPECT_EQ(state->enemies, enemy::System{});
    EXPECT_EQ(state->bullets, bullet::System{});
    EXPECT_EQ(state->caddel, caddel::System{});
    EXPECT_EQ(state->midboss1, midboss::System{});
    EXPECT_EQ(state->circles, circle::System{});
    // The expected laser pool is an initialized one, not a default-constructed one, so
    // load_stage's reset must match what initialize produces.
    laser::System fresh_lasers;
    fresh_lasers.initialize();
    EXPECT_EQ(state->lasers, fresh_lasers);
    EXPECT_EQ(state->bomb_view, BombView{});
    EXPECT_EQ(state->bullet_guard_view, 0);
    EXPECT_EQ(state->boss_active(), 0);
    EXPECT_FALSE(state->extra_end_ready || state->stage6_dialog_gate || state->suspended || state->next_stage_ready ||
                 state->post_boss_dialog_pending);
    EXPECT_FALSE(state->departure.has_value());
    EXPECT_FALSE(state->clear_bonus_events.has_value());
    EXPECT_FALSE(state->homing_target.has_value());
    EXPECT_EQ(state->overlay, (transition::Overlay{0, 1}));
    EXPECT_FALSE(state->popup.pending);
    // Whatever text was last shown, the overlay text is set back to this fixed starting value.
    EXPECT_EQ(state->last_overlay_text, (transition::Text{0, 4, 1, 32, 5}));
    EXPECT_EQ(state->lifecycle.life.invincibility, 64);  // the life cycle's stage start
    // Blink phase frame % 4 and the scroll line.
    EXPECT_EQ(state->player_draws, player::render_requests(state->lifecycle.life, state->movement.motion,
                                                           shot::level_for_power(state->score_state.power), 38, 2, 100));
    // load_stage keeps the frame, here 6, whereas prepare_next_stage_actors sets it to 0, as the
    // walk test checks.
    EXPECT_EQ(state->frame, 6u);
    EXPECT_EQ(state->ring, ring);
    EXPECT_EQ(state->drop_sequence.counter, drop);
    EXPECT_EQ(state->score_state.point_items, 12);
    EXPECT_EQ(state->shots.snapshot().total_damage, 77u);
}

// Each case starts a fresh run directly on one stage and lists the records that stage alone should
// create. Records of earlier stages are not built.
TEST(LoadStage, EachStartingStagePreparesItsOwnMidbossAndBoss) {
    struct Case {
        std::uint8_t stage;
        std::uint8_t playchar;
        const char* records;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, "midboss2 sevrin"},
        {2, 0, "midboss3 tova"},
        {3, 0, "midboss4 kessla"},  // the rival is always the other character
        {3, 1, "midboss4 tarin"},
        {4, 0, ""},
        {5, 1, ""},
    };
    for (const Case& c : cases) {
        const std::string label = "stage " + std::to_string(c.stage) + " playchar " + std::to_string(c.playchar);
        application::State resident = new_game(3);
        auto state = build(resident);
        // Stage and character are written straight into the gameplay state; load_stage takes them
        // from there, not from the resident.
        state->stage = c.stage;
        state->playchar = c.playchar;
        state->load_stage(std_of(c.stage));
        EXPECT_EQ(describe(records_of(*state)), c.records) << label;
        // Preparing a midboss leaves it inactive; activation happens later by frame, as the last
        // test shows.
        EXPECT_EQ(state->midboss_state().active, 0) << label;
    }

    // The records themselves: midbosses from the fresh stage-1 midboss, bosses from the default record.
    application::State resident = new_game(3);
    auto state = build(resident);
    state->stage = 1;
    state->load_stage(std_of(1));
    // The stage-2 midboss comes from a fresh midboss system's snapshot, and Sevrin from a default
    // boss snapshot at rank 3.
    EXPECT_EQ(state->midboss2->snapshot, session::prepare_stage2_midboss(midboss::System{}.snapshot));
    EXPECT_EQ(state->sevrin, sevrin::prepare_stage2(caddel::Snapshot{}, 3));
    // The checks compare addresses, so boss_snapshot and midboss_state must return references into
    // the stored records, not copies.
    EXPECT_EQ(&state->boss_snapshot(), &state->sevrin->snapshot);
    EXPECT_EQ(&state->midboss_state(), &state->midboss2->snapshot);
    EXPECT_EQ(state->boss_snapshot().motion.current, (motion::Point{3072, 1296}));
}

// Runs each demo through the resident and checks that load_stage takes the demo's stage, not a
// stage set by the test.
TEST(LoadStage, DemosStartOnTheirOwnStage) {
    struct Case {
        std::uint8_t demo;
        std::uint8_t stage;
        const char* records;
    };
    const Case cases[] = {{1, 3, "midboss4 kessla"}, {2, 0, ""}, {3, 2, "midboss3 tova"}, {4, 1, "midboss2 sevrin"}};
    for (const Case& c : cases) {
        application::State resident;
        // demo_number is set one below the case's demo before start_next_demo is called; the stage
        // the state ends up on is checked against the case.
        resident.demo_number = static_cast<std::uint8_t>(c.demo - 1);
        resident.start_next_demo();
        auto state = build(resident);
        // A zero-filled replay buffer is attached before loading so the state runs as a demo
        // replay.
        state->set_demo_replay(Bytes(8000, 0));
        state->load_stage(std_of(c.stage));
        // The test never sets state->stage here, so this value can only come from the demo start.
        EXPECT_EQ(state->stage, c.stage) << "demo " << int(c.demo);
        EXPECT_EQ(describe(records_of(*state)), c.records) << "demo " << int(c.demo);
    }
}

// The Extra start loads program 6 and must build extra_record first, then take midbossx from that
// record's midboss.
TEST(LoadStage, ExtraStageBuildsItsRecordBeforeTheMidbossOnIt) {
    application::State resident;
    resident.start_extra(Playchar::tarin, ShotType{1});
    auto state = build(resident);
    state->load_stage(std_of(6));
    ASSERT_TRUE(state->extra_record.has_value());
    ASSERT_TRUE(state->midbossx.has_value());
    // The expected record is built from a default boss snapshot and a fresh midboss snapshot, so
    // any leftover state would show up as a mismatch.
    EXPECT_EQ(*state->extra_record, stagex::prepare(caddel::System{}.snapshot, midboss::System{}.snapshot));
    EXPECT_EQ(state->midbossx->snapshot, state->extra_record->midboss);
    EXPECT_EQ(state->midbossx->snapshot.start_frame, 5400);
    EXPECT_EQ(state->midbossx->snapshot.hp, 4096);
    EXPECT_TRUE(state->midbossx->draws.empty());
    // On the Extra stage both accessors point into the Extra records: the midboss into midbossx
    // and the boss into extra_record's boss.
    EXPECT_EQ(&state->midboss_state(), &state->midbossx->snapshot);
    EXPECT_EQ(&state->boss_snapshot(), &state->extra_record->boss);
    EXPECT_EQ(state->boss_snapshot().motion.current, (motion::Point{3072, 1280}));

    // A second load replaces the Extra records rather than keeping the old ones.
    state->extra_record->boss.phase = 0xFF;
    // vorlane stands in for a fight record created during the Extra stage; a reload must discard
    // it as well.
    state->vorlane.emplace(caddel::Snapshot{});
    state->load_stage(std_of(6));
    EXPECT_EQ(state->extra_record->boss.phase, 0);
    EXPECT_FALSE(state->vorlane.has_value());
}

TEST(LoadStage, MalformedProgramIsRefused) {
    application::State resident = new_game(1);
    auto state = build(resident);
    // A three-byte program is refused with invalid_argument even on a state that has never loaded
    // a stage.
    EXPECT_THROW(state->load_stage(Bytes{1, 2, 3}), std::invalid_argument);

    // The refused program drops and resets nothing of what a stage already holds.
    state->load_stage(std_of(0));
    // The current Program's address is kept so the test can confirm that a refused load does not
    // replace the object.
    const stage::Program* program = state->program.get();
    state->extra_record = stagex::prepare({}, {});
    state->sevrin = sevrin::prepare_stage2({}, 1);
    state->extra_end_ready = true;
    state->stage6_dialog_gate = true;
    state->caddel_active = true;
    state->bomb_view.mode = 2;
    state->bullet_guard_view = 0x0102;
    state->ilvane6_background.colour = {1, 2, 3};
    state->bullets.graze_count = 5;
    state->departure.emplace();
    state->overlay = {72, 3};
    // ADD_FAILURE in the try body catches an accepted program, while the state checks after the
    // catch still run.
    try {
        state->load_stage(Bytes{0xFF});
        ADD_FAILURE() << "malformed program accepted";
    } catch (const std::invalid_argument&) {
    }
    // Every field set above is unchanged, so the program bytes are validated before load_stage
    // resets anything.
    EXPECT_EQ(state->program.get(), program);
    EXPECT_EQ(describe(records_of(*state)), "extra sevrin");
    EXPECT_TRUE(state->extra_end_ready && state->stage6_dialog_gate && state->caddel_active);
    EXPECT_EQ(state->bomb_view.mode, 2);
    EXPECT_EQ(state->bullet_guard_view, 0x0102);
    EXPECT_EQ(state->ilvane6_background.colour, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(state->bullets.graze_count, 5);
    EXPECT_TRUE(state->departure.has_value());
    EXPECT_EQ(state->overlay, (transition::Overlay{72, 3}));
}

// Fills in every record, fight, draw list and flag that any stage could leave behind, then checks
// that a load of stage 0 clears them all.
TEST(LoadStage, DropsEveryRecordAndFightOfAnEarlierRun) {
    application::State resident = new_game(1, Playchar::kessla);
    auto state = build(resident);
    state->midboss2.emplace(midboss::Snapshot{});
    state->midboss3.emplace(midboss::Snapshot{});
    state->midboss4.emplace(midboss::Snapshot{});
    state->stage5_record = stage5::prepare({}, {}, 1);
    state->stage6_record = stage6::prepare({}, {}, 1);
    state->extra_record = stagex::prepare({}, {});
    state->midbossx.emplace(midboss::Snapshot{});
    state->sevrin = sevrin::prepare_stage2({}, 1);
    state->tova.emplace(tova::prepare_stage3({}));
    state->kessla = kessla::prepare_stage4({});
    state->tarin = tarin::prepare_stage4({}, 1);
    state->ilvane5.emplace(caddel::Snapshot{});
    state->ilvane6.emplace(caddel::Snapshot{});
    state->vorlane.emplace(caddel::Snapshot{});
    state->sorlane.emplace();
    state->extra_departure.emplace();
    state->ilvane_midboss_draws.push_back({});
    state->ilvane6_foreground.draws.push_back({});
    state->ilvane6_background.colour = {4, 5, 6};
    state->ilvane6_entities.add_cross({}, 0, 0);
    // Sets fifteen bool members through pointers to members, so one loop covers every activity and
    // dialog flag listed.
    for (bool State::*flag :
         {&State::ilvane6_active, &State::ilvane5_active, &State::kessla_active, &State::tarin_active,
          &State::caddel_active, &State::sevrin_active, &State::tova_active, &State::extra_dialog_gate,
          &State::extra_second_dialog_wanted, &State::sorlane_entry_pending, &State::extra_third_dialog_done,
          &State::final_clear_ready, &State::ending_ready, &State::resume_allowed, &State::overlay_closed}) {
        (*state).*flag = true;
    }
    state->title_draws.push_back({});
    state->last_overlay_text = {1, 2, 3, 4, 5};

    state->load_stage(std_of(0));
    EXPECT_EQ(describe(records_of(*state)), "");
    EXPECT_FALSE(state->ilvane5 || state->ilvane6 || state->vorlane || state->sorlane || state->extra_departure);
    // boss_active being 0 covers the seven *_active flags set above, which are not listed again in
    // the next check.
    EXPECT_EQ(state->boss_active(), 0);
    EXPECT_FALSE(state->extra_dialog_gate || state->extra_second_dialog_wanted || state->sorlane_entry_pending ||
                 state->extra_third_dialog_done || state->final_clear_ready || state->ending_ready ||
                 state->resume_allowed || state->overlay_closed);
    EXPECT_TRUE(state->ilvane_midboss_draws.empty());
    EXPECT_EQ(state->ilvane6_background, ilvane6::Background{});
    EXPECT_EQ(state->ilvane6_foreground, ilvane6::Foreground{});
    EXPECT_EQ(state->ilvane6_entities, ilvane6::Entities{});
    EXPECT_TRUE(state->title_draws.empty());
    EXPECT_EQ(state->last_overlay_text, (transition::Text{0, 4, 1, 32, 5}));
    // With no stage-specific boss or midboss record left, the accessors fall back to the stage-1
    // caddel boss and midboss1.
    EXPECT_EQ(&state->boss_snapshot(), &state->caddel.snapshot);
    EXPECT_EQ(&state->midboss_state(), &state->midboss1.snapshot);
}

// For each rank 0 to 3, loads stage 1 and stage 3 on separate runs and checks the rank-dependent
// first parameter. For example, rank 2 gives a Sevrin value of 32 and a Tarin value of 8.
TEST(LoadStage, TheRankReachesTheStageBosses) {
    for (const std::uint8_t rank : {0, 1, 2, 3}) {
        application::State resident = new_game(rank, Playchar::kessla);
        auto sevrin_stage = build(resident);
        sevrin_stage->stage = 1;
        sevrin_stage->load_stage(std_of(1));
        static constexpr std::uint8_t kStackPeriod[] = {255, 128, 32, 8};
        EXPECT_EQ(sevrin_stage->sevrin->snapshot.params[0], kStackPeriod[rank]);

        // A second resident and state keep the stage-3 load independent of the stage-1 load above.
        application::State other = new_game(rank, Playchar::kessla);
        auto tarin_stage = build(other);
        tarin_stage->stage = 3;
        tarin_stage->load_stage(std_of(3));
        // Playing as kessla makes Tarin the stage-3 rival, so the tarin record must exist.
        ASSERT_TRUE(tarin_stage->tarin.has_value());
        EXPECT_EQ(tarin_stage->tarin->snapshot.params[0], (std::array<int, 4>{4, 6, 8, 12}[rank]));
        // When stage 3 is loaded directly, Tarin is prepared from a default boss snapshot, since
        // no earlier boss exists to copy from.
        EXPECT_EQ(tarin_stage->tarin->snapshot, tarin::prepare_stage4(caddel::Snapshot{}, rank).snapshot);
        EXPECT_EQ(tarin_stage->midboss4->snapshot, session::prepare_stage4_midboss(midboss::System{}.snapshot));
    }
}

// One walk parameter set: the rank passed to new_game and the character the run starts with.
struct WalkCase {
    std::uint8_t rank;
    Playchar playchar;
};

class StageWalk : public ::testing::TestWithParam<WalkCase> {};

// Walks one run from stage 0 through stage 5 with prepare_next_stage_actors. It checks per stage
// what is reset, what random draws were made, which records exist, and that marks on the first
// boss carry into every later boss.
TEST_P(StageWalk, EveryStageChainsItsRecordsFromThePreviousStage) {
    const WalkCase walk = GetParam();
    application::State resident = new_game(walk.rank, walk.playchar);
    auto state = build(resident);
    state->load_stage(std_of(0));

    // Marks on the stage-1 boss that must travel into the next bosses.
    state->caddel.snapshot.homing_target = {11, 22};
    state->caddel.snapshot.circle_colour = 7;
    state->caddel.snapshot.score = 1234;
    state->caddel.snapshot.phase = 0xFF;
    state->caddel.snapshot.counter = 1;
    state->caddel.snapshot.slowdown = 2;
    state->caddel_active = true;
    state->midboss1.snapshot.angle = 55;  // the midboss records carry their other fields along

    // Records pile up over stages 1 to 3, with the stage-3 rival being the other character. The
    // two empty entries are never read, because stages 4 and 5 are checked field by field below.
    const std::vector<const char*> expected_records = {"midboss2 sevrin", "midboss3 sevrin tova",
                                                       walk.playchar == Playchar::tarin ? "midboss4 sevrin tova kessla"
                                                                                        : "midboss4 sevrin tova tarin",
                                                       "", ""};
    for (std::uint8_t next = 1; next <= 5; ++next) {
        const std::string label = "stage " + std::to_string(next);
        // Each iteration dirties the frame, suspension, event lists and shake again, so every
        // preparation must clear them itself.
        request_next_stage(*state);
        state->frame = 900;
        state->suspended = true;
        state->boss_events.push_back({});
        state->clear_bonus_events.emplace();
        state->shake.frames = 30;
        // The generator is copied just before preparation so the exact draws can be replayed and
        // counted.
        const rng::Lcg32 generator = resident.random;
        const Bytes bytes = std_of(next);
        state->prepare_next_stage_actors(bytes);

        EXPECT_EQ(state->stage, next) << label;
        EXPECT_EQ(state->frame, 0u) << label;
        EXPECT_EQ(*state->program, stage::Program(bytes)) << label;
        EXPECT_FALSE(state->next_stage_ready || state->suspended || state->caddel_active || state->sevrin_active ||
                     state->tova_active || state->kessla_active || state->tarin_active || state->ilvane5_active)
            << label;
        EXPECT_TRUE(state->boss_events.empty()) << label;
        EXPECT_FALSE(state->clear_bonus_events.has_value()) << label;
        EXPECT_EQ(state->shake.frames, 0) << label;
        // For this synthetic run, both the bonus context's stage and its allowance equal the stage
        // just entered.
        EXPECT_EQ(state->bonus_context.stage, next) << label;
        EXPECT_EQ(state->bonus_context.allowance, next) << label;
        EXPECT_EQ(state->lifecycle.life.tone, 100) << label;
        EXPECT_EQ(state->boss_view.tone, 100) << label;
        EXPECT_EQ(state->movement.motion.current, player::Movement::kStart) << label;

        // The actor set-up drew the ring, the drop sequence and the spark angles, and nothing else.
        rng::Lcg32 replay = generator;
        std::array<std::uint8_t, 256> ring{};
        for (int i = 255; i >= 0; --i) ring[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(replay.next15());
        EXPECT_EQ(state->ring.bytes, ring) << label;
        EXPECT_EQ(state->drop_sequence.counter, replay.next15() & 15) << label;
        for (int i = 0; i < 96; ++i) replay.next15();
        EXPECT_EQ(resident.random, replay) << label;

        const Records records = records_of(*state);
        // Stages 1 to 3 use the accumulated name list. On stages 4 and 5, only the matching stage5
        // or stage6 record must exist, and all three earlier midboss records must be gone.
        if (next <= 3) {
            EXPECT_EQ(describe(records), expected_records[next - 1]) << label;
        } else {
            EXPECT_EQ(records.stage5, next == 4) << label;
            EXPECT_EQ(records.stage6, next == 5) << label;
            EXPECT_FALSE(records.midboss2 || records.midboss3 || records.midboss4) << label;
        }
        // The difficulty reaches every boss that depends on it.
        static constexpr std::uint8_t kLaserWidth[] = {144, 160, 168, 180};
        static constexpr std::array<std::uint8_t, 2> kStage6Params[] = {{48, 1}, {64, 1}, {80, 2}, {96, 4}};
        if (next == 1) {
            static constexpr std::uint8_t kStackPeriod[] = {255, 128, 32, 8};
            EXPECT_EQ(state->sevrin->snapshot.params[0], kStackPeriod[walk.rank]) << label;
        } else if (next == 3 && walk.playchar == Playchar::kessla) {
            EXPECT_EQ(state->tarin->snapshot.params[0], (std::array<int, 4>{4, 6, 8, 12}[walk.rank])) << label;
        } else if (next == 4) {
            EXPECT_EQ(state->stage5_record->boss.params[0], kLaserWidth[walk.rank]) << label;
        } else if (next == 5) {
            EXPECT_EQ(state->stage6_record->boss.params, kStage6Params[walk.rank]) << label;
        }

        // Whichever record boss_snapshot picks for this stage is the one that must look freshly
        // readied while still carrying the stage-1 marks.
        const caddel::Snapshot& boss = state->boss_snapshot();
        expect_ready_for_stage(boss, label);
        EXPECT_EQ(boss.homing_target, (motion::Point{11, 22})) << label;
        EXPECT_EQ(boss.circle_colour, 7) << label;
        EXPECT_EQ(boss.score, 1234u) << label;
        // The midboss angle set on midboss1 before the walk must still be there in each later
        // stage's midboss record.
        EXPECT_EQ(state->midboss_state().angle, 55) << label;
        EXPECT_EQ(state->midboss_state().active, 0) << label;

        // This stage's boss falls like the last one before the next preparation.
        caddel::Snapshot& head = const_cast<caddel::Snapshot&>(boss);
        head.phase = 0xFF;
        head.counter = 1;
        head.slowdown = 3;
        head.shake_mode = 9;
    }

    // Stage 2 no longer holds the stage-2 midboss; Tova's head started as a copy of Sevrin's.
    EXPECT_EQ(state->sevrin->snapshot.motion.current, (motion::Point{3072, 1296}));
    EXPECT_EQ(state->tova->snapshot.sprite, 134);
    ASSERT_TRUE(state->stage6_record.has_value());
    EXPECT_EQ(state->stage6_record->boss.hit_box, (motion::Point{384, 768}));
    EXPECT_EQ(state->stage6_record->midboss.start_frame, 60000);
}

// Three runs: ranks 0 and 3 as tarin, and rank 1 as kessla, which covers both rivals and both ends
// of the rank range.
INSTANTIATE_TEST_SUITE_P(RanksAndCharacters, StageWalk,
                         ::testing::Values(WalkCase{0, Playchar::tarin}, WalkCase{1, Playchar::kessla},
                                           WalkCase{3, Playchar::tarin}));

// Sets a homing target on Sevrin after stage 1 is prepared, then checks that preparing stage 2
// copies it into Tova and drops midboss2.
TEST(PrepareNextStage, StageTwoDropsTheStageTwoMidbossAndFightsTova) {
    application::State resident = new_game(1);
    auto state = build(resident);
    state->load_stage(std_of(0));
    request_next_stage(*state);
    state->prepare_next_stage_actors(std_of(1));
    state->sevrin->snapshot.homing_target = {5, 6};
    request_next_stage(*state);
    state->prepare_next_stage_actors(std_of(2));
    EXPECT_FALSE(state->midboss2.has_value());
    EXPECT_EQ(&state->boss_snapshot(), &state->tova->snapshot);
    EXPECT_EQ(state->tova->snapshot.homing_target, (motion::Point{5, 6}));
    EXPECT_EQ(&state->midboss_state(), &state->midboss3->snapshot);
    // The stage-2 midboss starts at frame 1600 in this synthetic program set.
    EXPECT_EQ(state->midboss3->snapshot.start_frame, 1600);
}

// When the stage-4 boss is being fought as ilvane5, the next preparation takes the stage-5 boss
// from that fight record rather than from stage5_record. Only the ilvane5 copy holds the changed
// homing target.
TEST(PrepareNextStage, StageSixFollowsTheFightingStageFiveBoss) {
    application::State resident = new_game(2);
    auto state = build(resident);
    state->load_stage(std_of(0));
    for (std::uint8_t next = 1; next <= 4; ++next) {
        request_next_stage(*state);
        state->prepare_next_stage_actors(std_of(next));
    }
    caddel::Snapshot head = state->stage5_record->boss;
    head.homing_target = {-7, -8};
    state->ilvane5.emplace(head);
    state->ilvane5_active = true;
    request_next_stage(*state);
    state->prepare_next_stage_actors(std_of(5));
    EXPECT_EQ(state->stage6_record->boss.homing_target, (motion::Point{-7, -8}));
    // Once stage 5 is prepared, both the stage5 record and the ilvane5 activity flag are cleared.
    EXPECT_FALSE(state->stage5_record.has_value());
    EXPECT_FALSE(state->ilvane5_active);
    // rank 2 from new_game selects {80, 2}, the third entry of the walk test's stage-6 table.
    EXPECT_EQ(state->stage6_record->boss.params, (std::array<std::uint8_t, 2>{80, 2}));
}

// Dirties everything a finished stage leaves behind and gives distinct values to what the run
// keeps, then checks both groups after one stage-1 preparation.
TEST(PrepareNextStage, ClearsTheStageFlagsAndKeepsTheRun) {
    application::State resident = new_game(1);
    auto state = build(resident);
    state->load_stage(std_of(0));
    // What the stage that ends leaves behind.
    state->departure.emplace();
    state->overlay = {72, 3};
    state->title_draws.push_back({});
    state->popup.pending = true;
    state->last_overlay_text = {1, 50, 20, 65, 1};
    state->resume_allowed = true;
    state->overlay_closed = true;
    state->stage6_dialog_gate = true;
    state->ending_ready = true;
    state->post_boss_dialog_pending = true;
    state->score_events.push_back({});
    state->enemy_events.push_back({});
    state->bullet_events.push_back({});
    state->midboss_events.push_back({});
    state->item_results[3].collected = true;
    state->shake_offset = {{2, 1}, 1, 0};
    state->shake = {{3, 4}, 30, 7};
    // The first boss_view field is dirtied while the other two keep values that must survive, as
    // the check below shows.
    state->boss_view = {60, 0xFF, 416};
    state->lifecycle.life.tone = 60;
    // Writes an 'x' at row 10, column 10. The text grid is 80 cells wide, so the cell index is 10
    // * 80 + 10 = 810.
    state->text.put_character(10, 10, 'x', 1);
    // What carries over into the next stage.
    state->homing_target = motion::Point{100, 200};
    state->bomb_view.mode = 1;
    state->frame_counts = {12, 3, 900, 899};
    state->score_state.power = 64;
    state->score_state.lives = 2;
    state->items.made = 17;
    state->enemies.gone = 40;
    state->score.score_digits = {0, 0, 5, 1, 0, 0, 0, 0};
    state->scroll_line = 200;

    request_next_stage(*state);
    state->prepare_next_stage_actors(std_of(1));

    EXPECT_FALSE(state->departure.has_value());
    EXPECT_EQ(state->overlay, (transition::Overlay{0, 1}));
    EXPECT_TRUE(state->title_draws.empty());
    EXPECT_FALSE(state->popup.pending);
    EXPECT_EQ(state->last_overlay_text, (transition::Text{0, 4, 1, 32, 5}));
    EXPECT_FALSE(state->resume_allowed || state->overlay_closed || state->stage6_dialog_gate || state->ending_ready ||
                 state->post_boss_dialog_pending);
    EXPECT_TRUE(state->score_events.empty() && state->enemy_events.empty() && state->bullet_events.empty() &&
                state->midboss_events.empty());
    EXPECT_EQ(state->item_results, item::UpdateResult{});
    EXPECT_EQ(state->shake_offset, playfield::Shift{});
    // The requested offset and the frames left are cleared; the settle count is kept.
    EXPECT_EQ(state->shake, (playfield::Shake{{0, 0}, 0, 7}));
    // Only the first boss_view field goes back to 100; the other two carry over unchanged.
    EXPECT_EQ(state->boss_view, (BossView{100, 0xFF, 416}));
    EXPECT_EQ(state->lifecycle.life.tone, 100);
    // The written cell becomes a space with attribute 5, so preparation clears the text layer.
    EXPECT_EQ(state->text.text[10 * 80 + 10], 0x20);
    EXPECT_EQ(state->text.attributes[10 * 80 + 10], 5);
    // The frame is now 0, so the blink phase argument is 0, and the kept scroll line of 200 is
    // passed through; power 64 picks the shot level.
    EXPECT_EQ(state->player_draws,
              player::render_requests(state->lifecycle.life, state->movement.motion, shot::level_for_power(64), 38, 0,
                                      200));

    // Homing target, bomb view, frame counts, score state, item and enemy counts and score digits
    // all belong to the run and pass through unchanged.
    EXPECT_EQ(state->homing_target, (motion::Point{100, 200}));
    EXPECT_EQ(state->bomb_view.mode, 1);
    EXPECT_EQ(state->frame_counts, (FrameCounts{12, 3, 900, 899}));
    EXPECT_EQ(state->score_state.power, 64);
    EXPECT_EQ(state->score_state.lives, 2);
    EXPECT_EQ(state->items.made, 17);
    EXPECT_EQ(state->enemies.gone, 40);
    EXPECT_EQ(state->score.score_digits, (std::array<std::uint8_t, 8>{0, 0, 5, 1, 0, 0, 0, 0}));
}

// A snapshot of what a refused preparation must leave alone.
struct Observed {
    const stage::Program* program;
    std::uint8_t stage;
    std::uint32_t frame;
    randring::SharedRandomRing ring;
    std::string records;
    bool next_stage_ready;
    // Held by value, so later changes to the state's resident are compared against the value it
    // had before the call.
    application::State resident;

    explicit Observed(const State& state)
        : program(state.program.get()),
          stage(state.stage),
          frame(state.frame),
          ring(state.ring),
          records(describe(records_of(state))),
          next_stage_ready(state.next_stage_ready),
          resident(state.resident) {}
};

// Compares a state after a refused call with a capture made just before the call.
void expect_unchanged(const State& state, const Observed& before, const std::string& label) {
    EXPECT_EQ(state.program.get(), before.program) << label;
    EXPECT_EQ(state.stage, before.stage) << label;
    EXPECT_EQ(state.frame, before.frame) << label;
    EXPECT_EQ(state.ring, before.ring) << label;
    EXPECT_EQ(describe(records_of(state)), before.records) << label;
    EXPECT_EQ(state.next_stage_ready, before.next_stage_ready) << label;
    EXPECT_EQ(state.resident, before.resident) << label;
}

// Every way of reaching preparation without exactly one fresh departure request must throw
// logic_error with this message and change nothing.
TEST(PrepareNextStage, RefusesWithoutTheActualDepartureRequest) {
    const std::string message = "actor preparation requires the actual next-stage departure request";
    struct Case {
        const char* label;
        std::function<void(State&)> arrange;
    };
    // Departure requests that are missing, partial or doubled, and requests from stage 5 or 6,
    // from which no ordinary next stage follows.
    const std::vector<Case> cases = {
        {"no request", [](State& s) { s.resident.advance_main_stage(); }},
        {"resident stage not advanced", [](State& s) { s.next_stage_ready = true; }},
        {"resident stage advanced twice",
         [](State& s) {
             request_next_stage(s);
             s.resident.advance_main_stage();
         }},
        {"last ordinary stage",
         [](State& s) {
             s.stage = 5;
             // The state's stage and the resident's stage are set to the same value, so the
             // refusal comes from the stage itself, not from a mismatch.
             s.resident.stage = 5;
             request_next_stage(s);
         }},
        {"extra stage",
         [](State& s) {
             s.stage = 6;
             s.resident.stage = 6;
             request_next_stage(s);
         }},
    };
    for (const Case& c : cases) {
        application::State resident = new_game(1);
        auto state = build(resident);
        state->load_stage(std_of(0));
        c.arrange(*state);
        // The capture is made after arrange, so only changes made by the refused call itself are
        // detected.
        const Observed before(*state);
        try {
            state->prepare_next_stage_actors(std_of(1));
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), message) << c.label;
        }
        expect_unchanged(*state, before, c.label);
    }

    // A second call for the same departure is refused too.
    application::State resident = new_game(1);
    auto state = build(resident);
    state->load_stage(std_of(0));
    request_next_stage(*state);
    state->prepare_next_stage_actors(std_of(1));
    // The first preparation used up the request, so calling again for stage 2 without a new
    // request throws.
    EXPECT_THROW(state->prepare_next_stage_actors(std_of(2)), std::logic_error);

    // A malformed program is refused before anything is reset.
    request_next_stage(*state);
    const Observed before(*state);
    // The request is valid here, so only the unreadable bytes cause the refusal.
    EXPECT_THROW(state->prepare_next_stage_actors(Bytes{0xFF}), std::invalid_argument);
    expect_unchanged(*state, before, "malformed program");
}

// Removes the boss record a later stage copies from and checks that preparation stops with a
// message naming the missing boss.
TEST(PrepareNextStage, MissingPreviousBossRecordsStopTheRun) {
    struct Case {
        std::uint8_t from;
        const char* message;
        const char* prepared;
    };
    const Case cases[] = {{1, "Stage3 requires preceding Sevrin metadata", "midboss2 midboss3"},
                          {2, "Stage4 requires preceding Tova metadata", "midboss3 midboss4 sevrin"}};
    for (const Case& c : cases) {
        application::State resident = new_game(1);
        auto state = build(resident);
        state->load_stage(std_of(0));
        for (std::uint8_t next = 1; next <= c.from; ++next) {
            request_next_stage(*state);
            state->prepare_next_stage_actors(std_of(next));
        }
        // For stage 3 the Sevrin record is removed; for stage 4 the Tova record.
        if (c.from == 1) state->sevrin.reset();
        if (c.from == 2) state->tova.reset();
        request_next_stage(*state);
        try {
            state->prepare_next_stage_actors(std_of(c.from + 1));
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // The new stage's program, pools and midboss were already in place.
        EXPECT_EQ(state->stage, c.from + 1);
        EXPECT_EQ(state->frame, 0u);
        EXPECT_EQ(describe(records_of(*state)), c.prepared) << c.message;
    }
}

// Checks rank validation, rank-dependent parameters, how a prepared boss resets its base record,
// and the frame at which a default midboss activates.
TEST(BossRecords, RankChecksAndActivation) {
    try {
        // Rank 4 is refused here with invalid_argument, as it is for stage 6 below.
        sevrin::prepare_stage2({}, 4);
        ADD_FAILURE() << "Sevrin on the Extra rank";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Sevrin belongs to the ordinary four-rank route");
    }
    try {
        stage6::prepare({}, {}, 4);
        ADD_FAILURE() << "stage 6 on the Extra rank";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Stage6 requires an ordinary rank");
    }
    // Tarin and the stage-5 boss still accept a rank outside 0 to 3 and return the parameters
    // shown. Stage 5 at rank 4 gives 160, the same value as rank 1 in the walk test's laser-width
    // table.
    EXPECT_EQ(tarin::prepare_stage4({}, 7).snapshot.params, (std::array<std::uint8_t, 2>{6, 12}));
    EXPECT_EQ(stage5::prepare({}, {}, 4).boss.params[0], 160);
    EXPECT_EQ(stage5::prepare({}, {}, 3).boss.params[0], 180);

    // A prepared boss starts from its base record with the fight's own position and phase.
    caddel::Snapshot base;
    base.phase = 0xFF;
    base.phase_frame = 300;
    base.counter = 1;
    base.circle_colour = 4;
    const caddel::Snapshot tova = tova::prepare_stage3(base);
    EXPECT_EQ(tova.phase, 0);
    EXPECT_EQ(tova.phase_frame, 0);
    EXPECT_EQ(tova.counter, 0);
    EXPECT_EQ(tova.circle_colour, 4);
    EXPECT_EQ(tova.motion, (motion::Motion{{3072, 1024}, {3072, 1024}, {0, 0}}));

    midboss::System midboss;
    // For a default midboss, activation at 3099 does nothing; at 3100 it activates and resets the
    // phase and phase frame that were dirtied in between.
    midboss.activate(3099);
    EXPECT_EQ(midboss.snapshot.active, 0);
    midboss.snapshot.phase = 5;
    midboss.snapshot.phase_frame = 9;
    midboss.activate(3100);
    EXPECT_EQ(midboss.snapshot.active, 1);
    EXPECT_EQ(midboss.snapshot.phase, 0);
    EXPECT_EQ(midboss.snapshot.phase_frame, 0);
}

}  // namespace
}  // namespace vesk::portable::gameplay
