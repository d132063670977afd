/*
 * Tests how the gameplay State hands over from a stage's dialogue to its boss fight: which stage's
 * dialogue-ready test holds, the boss starts that take the dialogue result, the Stage 6 and Extra
 * gates, the closing and final dialogues, and which fighting boss receives the player's tone.
 * Every test builds its run with at_stage, which leaves a State at the end of a stage's program on
 * synthetic stage files. A test then spoils one condition and checks that the call under test
 * either succeeds or throws std::logic_error with its exact message. Observed and GateObserved
 * capture what a refused call must leave untouched, and the starts() table drives the shared
 * checks for six bosses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/main_state.hpp"
#include "support/stage_writer.hpp"

namespace vesk::portable::gameplay {
namespace {

using application::Playchar;
using application::ShotType;

// A run standing at the end of a stage's program: waves over, scrolling finished, even frame, no
// boss fighting and the midboss idle, so the stage's dialogue may start.
struct Moment {
    // Declared before state, so it is built before and destroyed after the State that at_stage
    // makes from it.
    application::State resident;
    // Held by pointer so at_stage can build it only after the resident state has its options and
    // its started run.
    std::unique_ptr<State> state;
    // Optional so it can be emplaced once the target stage's map and std files are known; the
    // ready tests and the gates all take it.
    std::optional<stage::Background> background;
};

// Builds the run in order: options with the given rank, an Extra or a normal start, then the first
// stage loaded. For a normal run it steps through every later stage up to stage_index, so the
// earlier stages' records exist. For example, stage_index 3 loads stage 0, then prepares stages 1,
// 2 and 3. It finishes with the target stage's background at speed 0, the program marked finished
// and an even frame.
std::unique_ptr<Moment> at_stage(std::uint8_t stage_index, std::uint8_t rank = 1, Playchar playchar = Playchar::tarin) {
    auto run = std::make_unique<Moment>();
    // Only the first value, the rank, varies between runs; every other option value stays the same
    // for all of them.
    run->resident.apply_options({rank, 3, 2, 2, 1, 1});
    if (stage_index == kExtraStage) {
        run->resident.start_extra(playchar, ShotType{0});
    } else {
        run->resident.start_normal(playchar, ShotType{0});
    }
    // Every run uses the ordinary mode and a default LifeState.
    run->state = std::make_unique<State>(run->resident, Mode::ordinary, player::LifeState{}, nullptr);
    State& state = *run->state;
    // An Extra run loads the Extra stage alone; a normal run always starts from stage 0.
    const std::uint8_t first = stage_index == kExtraStage ? kExtraStage : 0;
    state.load_stage(vesk::test::synthetic_stage_files(first).std);
    // The first == 0 term makes the loop skip Extra runs entirely; for stage_index 0 it also runs
    // zero times.
    for (std::uint8_t next = 1; first == 0 && next <= stage_index; ++next) {
        state.next_stage_ready = true;
        run->resident.advance_main_stage();
        // next_stage_ready is set and the resident advanced before the next stage's actors are
        // prepared, for each stage in turn.
        state.prepare_next_stage_actors(vesk::test::synthetic_stage_files(next).std);
    }
    const auto files = vesk::test::synthetic_stage_files(stage_index);
    run->background.emplace(files.map, files.std);
    // Speed 0 counts as scrolling finished; the spoils set it to 16 or 8 to undo that.
    run->background->speed = 0;
    // load_stage is relied on to have left a program, since it is dereferenced here.
    state.program->finished = true;
    // 120 is even; the spoils use the odd frames 121, 7 and 3.
    state.frame = 120;
    return run;
}

using ReadyTest = bool (State::*)(const stage::Background&) const;

// Ordered by stage index, stages 0 to 5 first and the Extra test last at index 6, the slot that
// ready and the tests map kExtraStage to.
const std::vector<ReadyTest> kReadyTests = {&State::stage1_dialog_ready, &State::stage2_dialog_ready,
                                            &State::stage3_dialog_ready, &State::stage4_dialog_ready,
                                            &State::stage5_dialog_ready, &State::stage6_dialog_ready,
                                            &State::extra_dialog_ready};

// The ready test that belongs to a stage index, and whether it holds.
bool ready(const Moment& run, std::uint8_t stage_index) {
    // The Extra stage takes slot 6; every other index selects the test at its own position.
    const ReadyTest test = kReadyTests[stage_index == kExtraStage ? 6 : stage_index];
    // Calls the chosen const member through its pointer on the run's state and background.
    return ((*run.state).*test)(*run.background);
}

// Only the stage's own test answers true at its moment.
TEST(DialogReady, OnlyTheStagesOwnTestHolds) {
    // Each of the seven indexes is built fresh, and all seven tests are then asked about that same
    // moment.
    for (const std::uint8_t stage_index : {0, 1, 2, 3, 4, 5, 6}) {
        const auto run = at_stage(stage_index);
        for (std::size_t t = 0; t < kReadyTests.size(); ++t) {
            // Only the test whose slot matches the stage, with Extra in slot 6, may answer true.
            const bool own = t == (stage_index == kExtraStage ? 6u : stage_index);
            EXPECT_EQ(((*run->state).*kReadyTests[t])(*run->background), own)
                << "stage " << int(stage_index) << " test " << t;
        }
    }
}

// Starts from a ready moment and spoils one thing at a time. An empty still_ready means the
// spoiled condition blocks every stage's test. The listed exceptions show where a test ignores a
// condition: with the waves still running only the test at index 2 still holds, and stage 0's test
// ignores a fighting midboss, Tova and Vorlane.
TEST(DialogReady, EachConditionIsNeeded) {
    struct Condition {
        const char* label;
        // Changes exactly one condition of the moment in place.
        std::function<void(Moment&)> spoil;
        // Per stage index 0..6: does the test still hold after spoiling?
        std::array<bool, 7> still_ready;
    };
    const std::vector<Condition> conditions = {
        {"odd frame", [](Moment& r) { r.state->frame = 121; }, {}},
        {"still scrolling", [](Moment& r) { r.background->speed = 16; }, {}},
        {"waves still running", [](Moment& r) { r.state->program->finished = false; },
         {false, false, true, false, false, false, false}},
        {"no program", [](Moment& r) { r.state->program.reset(); }, {}},
        {"midboss fighting", [](Moment& r) { const_cast<midboss::Snapshot&>(r.state->midboss_state()).active = 1; },
         {true, false, false, false, false, false, false}},
        {"stage-1 boss fighting", [](Moment& r) { r.state->caddel_active = true; }, {}},
        {"another boss fighting", [](Moment& r) { r.state->tova_active = true; },
         {true, false, false, false, false, false, false}},
        {"Extra boss fighting", [](Moment& r) { r.state->vorlane.emplace(caddel::Snapshot{}); },
         {true, false, false, false, false, false, false}},
    };
    // A fresh run is built for every pair of condition and stage, so no spoil can leak into the
    // next case.
    for (const Condition& condition : conditions) {
        for (std::uint8_t stage_index = 0; stage_index <= 6; ++stage_index) {
            const auto run = at_stage(stage_index);
            // The unspoiled moment must be ready first; otherwise a false result after the spoil
            // would prove nothing.
            ASSERT_TRUE(ready(*run, stage_index));
            condition.spoil(*run);
            EXPECT_EQ(ready(*run, stage_index), condition.still_ready[stage_index])
                << condition.label << ", stage " << int(stage_index);
        }
    }
}

// Everything a refused start must leave alone.
struct Observed {
    // boss_active() as a number, compared so that a refused start cannot have counted a boss in.
    std::uint8_t boss_active;
    // The seven per-boss active flags, in the order the constructor lists them.
    std::array<bool, 7> flags;
    titles::Snapshot titles;
    transition::Overlay overlay;
    caddel::Snapshot boss;
    // Empty when the state has no Ilvane5 system; otherwise a copy of that system's snapshot.
    std::optional<caddel::Snapshot> ilvane5;

    explicit Observed(const State& s)
        : boss_active(s.boss_active()),
          flags{s.caddel_active, s.sevrin_active, s.tova_active, s.kessla_active, s.tarin_active, s.ilvane5_active,
                s.ilvane6_active},
          titles(s.titles),
          overlay(s.overlay),
          boss(s.boss_snapshot()),
          ilvane5(s.ilvane5 ? std::optional<caddel::Snapshot>(s.ilvane5->snapshot) : std::nullopt) {}

    // The defaulted equality compares every field in declaration order, so each field's type needs
    // its own ==.
    bool operator==(const Observed&) const = default;
};

// One row per dialogue-driven boss start: the stage and character at_stage must build, how to make
// the call, the flag it sets, the message it throws on refusal and the music title it selects.
struct Start {
    const char* name;
    std::uint8_t stage;
    Playchar playchar;
    // Wraps the call so that starts with and without a DialogResult share one signature.
    std::function<void(State&)> call;
    // A pointer to the bool member of State that a successful start sets, read as state.*active.
    bool State::*active;
    const char* message;
    std::uint8_t music_title;
    bool needs_finished_program;
};

// Compared whole, as a std::array, against a started boss snapshot's background and the Ilvane6
// backdrop's colour.
const DialogResult kResult = {0x34, 0x12, 0x56};

// A function-local static, built once on the first call and shared by every test after that.
// Kessla and Tarin share stage 3 and differ only in the character, so the character as well as the
// stage selects the boss.
const std::vector<Start>& starts() {
    static const std::vector<Start> table = {
        {"Caddel", 0, Playchar::tarin, [](State& s) { s.start_caddel_after_dialog(); }, &State::caddel_active,
         "invalid Caddel dialog handoff", 2, false},
        {"Sevrin", 1, Playchar::tarin, [](State& s) { s.start_sevrin_after_dialog(kResult); }, &State::sevrin_active,
         "invalid Sevrin dialog handoff", 4, true},
        {"Tova", 2, Playchar::kessla, [](State& s) { s.start_tova_after_dialog(kResult); }, &State::tova_active,
         "invalid Tova dialog handoff", 6, false},
        {"Kessla", 3, Playchar::tarin, [](State& s) { s.start_kessla_after_dialog(kResult); }, &State::kessla_active,
         "invalid Kessla dialog handoff", 8, true},
        {"Tarin", 3, Playchar::kessla, [](State& s) { s.start_tarin_after_dialog(kResult); }, &State::tarin_active,
         "invalid Tarin dialog handoff", 16, true},
        {"Ilvane5", 4, Playchar::tarin, [](State& s) { s.start_ilvane5_after_dialog(kResult); },
         &State::ilvane5_active, "invalid Ilvane5 dialog handoff", 10, true},
    };
    return table;
}

// Snapshots the observed state, makes the call and expects a std::logic_error whose what() equals
// the row's message exactly. Any other exception type escapes and fails the test. Whether or not
// the call threw, the state must compare equal to the snapshot.
void expect_refused(Moment& run, const Start& start, const std::string& label) {
    const Observed before(*run.state);
    try {
        start.call(*run.state);
        ADD_FAILURE() << start.name << " " << label << ": accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), start.message) << start.name << " " << label;
    }
    // Runs even when the call was wrongly accepted, so that case reports both the acceptance and
    // the change.
    EXPECT_TRUE(Observed(*run.state) == before) << start.name << " " << label << ": a refused start changed the state";
}

// Each start runs once at rank 2 on its own stage and character. Every start must set its flag,
// count one active boss, set overlay mode 4 and select its title, and then refuse a second call
// without changing anything.
TEST(BossStart, StartsTheFightWithTheDialogueResultAndTheBossTitle) {
    for (const Start& start : starts()) {
        const auto run = at_stage(start.stage, 2, start.playchar);
        State& state = *run->state;
        start.call(state);
        EXPECT_TRUE(state.*start.active) << start.name;
        EXPECT_EQ(state.boss_active(), 1) << start.name;
        EXPECT_EQ(state.overlay.mode, 4) << start.name;
        EXPECT_EQ(state.titles.music_title, start.music_title) << start.name;
        const caddel::Snapshot& head = state.boss_snapshot();
        // Caddel's start takes no dialogue result, so its background stays all zero while every
        // other start copies kResult.
        if (start.stage == 0) {
            EXPECT_EQ(head.background, (std::array<std::uint8_t, 3>{})) << start.name;
        } else {
            EXPECT_EQ(head.background, kResult) << start.name;
        }
        expect_refused(*run, start, "a second time");
    }
}

// Ilvane5 is built from a copy of stage5_record->boss with only the background replaced. Its own
// fields start at the values checked below, and the record itself must stay as prepared.
TEST(BossStart, Ilvane5StartsFromACopyOfTheStageRecord) {
    const auto run = at_stage(4);
    State& state = *run->state;
    const caddel::Snapshot record = state.stage5_record->boss;
    state.start_ilvane5_after_dialog(kResult);
    ASSERT_TRUE(state.ilvane5.has_value());
    caddel::Snapshot expected = record;
    expected.background = kResult;
    EXPECT_EQ(state.ilvane5->snapshot, expected);
    EXPECT_TRUE(state.ilvane5->draws.empty());
    EXPECT_EQ(state.ilvane5->std_callback_frame, 60000);
    EXPECT_EQ(state.ilvane5->glow, 0);
    EXPECT_EQ(state.ilvane5->move_state, 0);
    EXPECT_EQ(state.ilvane5->entrance_started, 0);
    EXPECT_EQ(state.stage5_record->boss, record);  // the record itself stays as prepared
    // The state's boss snapshot must be the Ilvane5 system's own object, compared by address and
    // not only by value.
    EXPECT_EQ(&state.boss_snapshot(), &state.ilvane5->snapshot);
}

// Each spoil lists the starts that still succeed; every other start must be refused unchanged. A
// fighting midboss or a missing program refuses all six starts. With Vorlane present only Caddel
// starts, and with the waves running only Caddel and Tova start.
TEST(BossStart, RefusalsChangeNothing) {
    struct Spoil {
        const char* label;
        std::function<void(Moment&)> apply;
        // Which starts still succeed (by name); the others must refuse.
        std::vector<std::string> still_start;
    };
    const std::vector<Spoil> spoils = {
        {"midboss fighting", [](Moment& r) { const_cast<midboss::Snapshot&>(r.state->midboss_state()).active = 1; }, {}},
        {"another boss fighting", [](Moment& r) { r.state->vorlane.emplace(caddel::Snapshot{}); }, {"Caddel"}},
        {"waves still running", [](Moment& r) { r.state->program->finished = false; }, {"Caddel", "Tova"}},
        {"no program", [](Moment& r) { r.state->program.reset(); }, {}},
        // The starts themselves do not wait for the scrolling or an even frame.
        {"odd frame, still scrolling",
         [](Moment& r) {
             r.state->frame = 7;
             r.background->speed = 8;
         },
         {"Caddel", "Sevrin", "Tova", "Kessla", "Tarin", "Ilvane5"}},
    };
    for (const Spoil& spoil : spoils) {
        for (const Start& start : starts()) {
            const auto run = at_stage(start.stage, 1, start.playchar);
            spoil.apply(*run);
            // std::string == const char* compares contents, so names are matched by text here.
            const bool succeeds =
                std::find(spoil.still_start.begin(), spoil.still_start.end(), start.name) != spoil.still_start.end();
            if (succeeds) {
                start.call(*run->state);
                EXPECT_TRUE((*run->state).*start.active) << start.name << " " << spoil.label;
            } else {
                expect_refused(*run, start, spoil.label);
            }
        }
    }
}

// On each row's stage and character, every other row's start must be refused. Caddel rows are
// skipped because their start checks no stage. The skip of the row itself compares const char*
// pointers, which match only for the same table entry.
TEST(BossStart, OnlyTheBossOfTheStageAndCharacterStarts) {
    for (const Start& start : starts()) {
        for (const Start& other : starts()) {
            if (other.name == start.name || other.stage == 0) continue;
            const auto run = at_stage(start.stage, 1, start.playchar);
            expect_refused(*run, other, std::string("on the stage of ") + start.name);
        }
    }
    // Caddel's start looks neither at the stage nor at the waves.
    const auto run = at_stage(2);
    run->state->program->finished = false;
    run->state->start_caddel_after_dialog();
    EXPECT_TRUE(run->state->caddel_active);
    EXPECT_EQ(run->state->titles.music_title, 6);
}

// At rank 3 on stage index 5, the Ilvane6 start is refused until the gate opens. Opening the gate
// releases the background, frees the program and sets stage6_dialog_gate. After that the ready
// test is false and a second gate call throws.
TEST(Stage6Gate, ReleasesTheStreamsAndFreesTheProgram) {
    const auto run = at_stage(5, 3);
    State& state = *run->state;
    EXPECT_THROW(state.start_ilvane6_after_dialog(kResult), std::logic_error);  // before the gate
    state.begin_stage6_dialog(*run->background);
    EXPECT_TRUE(run->background->released);
    EXPECT_EQ(state.program, nullptr);
    EXPECT_TRUE(state.stage6_dialog_gate);
    EXPECT_FALSE(state.stage6_dialog_ready(*run->background));
    EXPECT_THROW(state.begin_stage6_dialog(*run->background), std::logic_error);

    // Leaves marks on the foreground, backdrop and entities first, so the start is shown to reset
    // them and not merely to find them clean.
    const caddel::Snapshot record = state.stage6_record->boss;
    state.ilvane6_foreground.draws.push_back({});
    state.ilvane6_foreground.flash = 3;
    state.ilvane6_background.colour = {1, 2, 3};
    state.ilvane6_background.mode = 9;
    state.ilvane6_entities.add_cross({}, 0, 0);
    state.start_ilvane6_after_dialog(kResult);
    ASSERT_TRUE(state.ilvane6.has_value());
    caddel::Snapshot expected = record;
    expected.background = kResult;
    // The record's head with the dialogue's colour; every field after it 0.
    EXPECT_EQ(*state.ilvane6, ilvane6::System(expected));
    EXPECT_EQ(state.ilvane6->pose, 0);
    EXPECT_EQ(state.ilvane6->mirror_state, 0);
    // The backdrop as the fight starts: the checkerboard's start, the particle cel and respawn
    // speed, the dialogue's colour; everything else zero.
    const ilvane6::Background& b = state.ilvane6_background;
    // These are the exact values the backdrop must hold once the fight starts; only the colour
    // comes from the dialogue result.
    EXPECT_EQ(b.checkerboard.paragraph, 0xAF30);
    EXPECT_EQ(b.checkerboard.start, 1200);
    EXPECT_EQ(b.checkerboard.top_start, 2480);
    EXPECT_EQ(b.checkerboard.column, 4);
    EXPECT_EQ(b.checkerboard.passes, 2);
    EXPECT_EQ(b.particle_cel, 120);
    EXPECT_EQ(b.respawn_speed, 16);
    EXPECT_EQ(b.colour, kResult);
    EXPECT_EQ(b.mode, 0);
    EXPECT_EQ(b.timer, 0);
    EXPECT_EQ(b.shapes, (ilvane6::Background{}.shapes));
    EXPECT_TRUE(b.draws.empty() && b.checkerboard.runs.empty());
    EXPECT_EQ(state.ilvane6_foreground, ilvane6::Foreground{});
    EXPECT_EQ(state.ilvane6_entities, ilvane6::Entities{});
    EXPECT_TRUE(state.ilvane6_active);
    // The start closes the gate it passed through, which is also why the second start just below
    // is refused.
    EXPECT_FALSE(state.stage6_dialog_gate);
    EXPECT_EQ(state.titles.music_title, 12);
    EXPECT_EQ(state.overlay.mode, 4);
    EXPECT_EQ(&state.boss_snapshot(), &state.ilvane6->snapshot);
    try {
        state.start_ilvane6_after_dialog(kResult);
        ADD_FAILURE() << "second start accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "invalid Ilvane6 dialog handoff");
    }
}

// Each spoil on a stage index 5 run must make the gate throw its one message. It must also leave
// the background unreleased, the program present and the gate closed.
TEST(Stage6Gate, RefusesUntilTheDialogueMoment) {
    const std::vector<std::pair<const char*, std::function<void(Moment&)>>> spoils = {
        {"odd frame", [](Moment& r) { r.state->frame = 121; }},
        {"still scrolling", [](Moment& r) { r.background->speed = 16; }},
        {"waves still running", [](Moment& r) { r.state->program->finished = false; }},
        {"midboss fighting", [](Moment& r) { r.state->stage6_record->midboss.active = 1; }},
        {"boss fighting", [](Moment& r) { r.state->caddel_active = true; }},
    };
    for (const auto& [label, spoil] : spoils) {
        const auto run = at_stage(5);
        spoil(*run);
        try {
            run->state->begin_stage6_dialog(*run->background);
            ADD_FAILURE() << label << ": accepted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), "invalid Stage6 dialogue gate") << label;
        }
        EXPECT_FALSE(run->background->released) << label;
        EXPECT_NE(run->state->program, nullptr) << label;
        EXPECT_FALSE(run->state->stage6_dialog_gate) << label;
    }
    // Not on another stage.
    const auto stage5 = at_stage(4);
    EXPECT_THROW(stage5->state->begin_stage6_dialog(*stage5->background), std::logic_error);
    EXPECT_THROW(stage5->state->begin_extra_dialog(*stage5->background), std::logic_error);

    // Ilvane6 waits for its midboss record to be idle too.
    const auto run = at_stage(5);
    run->state->begin_stage6_dialog(*run->background);
    run->state->stage6_record->midboss.active = 1;
    EXPECT_THROW(run->state->start_ilvane6_after_dialog(kResult), std::logic_error);
    EXPECT_FALSE(run->state->ilvane6.has_value());
}

// Covers the Extra stage's three dialogues in order: the gate and Vorlane, the hand-over to
// Sorlane, and the final dialogue that completes the Extra stage.
TEST(ExtraStage, ThreeDialoguesInOrder) {
    const auto run = at_stage(6);
    State& state = *run->state;
    ASSERT_TRUE(state.extra_dialog_ready(*run->background));
    EXPECT_THROW(state.start_vorlane_after_dialog(kResult), std::logic_error);  // before the gate
    state.begin_extra_dialog(*run->background);
    EXPECT_EQ(state.program, nullptr);
    EXPECT_TRUE(state.extra_dialog_gate);
    EXPECT_TRUE(run->background->released);

    state.start_vorlane_after_dialog(kResult);
    ASSERT_TRUE(state.vorlane.has_value());
    caddel::Snapshot expected = state.extra_record->boss;
    expected.background = kResult;
    // Compared whole, so Vorlane's own fields must be 0 and it must hold no draws.
    EXPECT_EQ(*state.vorlane, vorlane::System(expected));  // own fields 0, no draws
    EXPECT_FALSE(state.extra_dialog_gate);
    EXPECT_EQ(state.boss_active(), 1);
    EXPECT_EQ(state.titles.music_title, 14);
    EXPECT_EQ(state.overlay.mode, 4);
    try {
        state.start_vorlane_after_dialog(kResult);
        ADD_FAILURE() << "second Vorlane start accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "invalid Vorlane dialog handoff");
    }

    // The second dialogue: Sorlane only once Vorlane has fallen and the frame stands still.
    const std::string sorlane_message = "Sorlane handoff requires the suspended second dialogue";
    // Sorlane needs a suspended state, the second dialogue wanted and Vorlane's phase at 0xFF.
    // Here 0xFE is refused; each later check fails exactly one of the three conditions.
    state.suspended = true;
    state.extra_second_dialog_wanted = true;
    state.vorlane->snapshot.phase = 0xFE;
    try {
        state.start_sorlane_after_dialog();
        ADD_FAILURE() << "Sorlane before Vorlane fell";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), sorlane_message);
    }
    state.vorlane->snapshot.phase = 0xFF;
    state.suspended = false;
    EXPECT_THROW(state.start_sorlane_after_dialog(), std::logic_error);
    state.suspended = true;
    state.extra_second_dialog_wanted = false;
    EXPECT_THROW(state.start_sorlane_after_dialog(), std::logic_error);
    EXPECT_TRUE(state.vorlane.has_value());
    EXPECT_FALSE(state.sorlane.has_value());

    // Sets values on Vorlane, the lasers and the overlay that the hand-over must carry over or
    // overwrite, so their values after it are meaningful.
    state.extra_second_dialog_wanted = true;
    state.vorlane->snapshot.homing_target = {100, 200};
    state.vorlane->snapshot.score = 777;
    state.vorlane->guard = 9;
    state.lasers.player_hit = 1;
    state.overlay.mode = 0;
    state.start_sorlane_after_dialog();
    ASSERT_TRUE(state.sorlane.has_value());
    EXPECT_FALSE(state.vorlane.has_value());
    const caddel::Snapshot& head = state.sorlane->snapshot.head;
    // The head's position is set to this fixed point, while the homing target and the score come
    // from Vorlane.
    EXPECT_EQ(head.motion.current, (motion::Point{3072, 1536}));
    EXPECT_EQ(head.phase, 0);
    EXPECT_EQ(head.homing_target, (motion::Point{100, 200}));
    EXPECT_EQ(head.score, 777u);
    // Sorlane's laser state must equal the state's lasers, including the player_hit value set
    // above.
    EXPECT_EQ(state.sorlane->snapshot.laser, state.lasers);
    EXPECT_EQ(state.sorlane->snapshot.guard, 9);  // a running bomb guard carries over
    EXPECT_EQ(state.titles.music_title, 15);
    EXPECT_EQ(state.overlay.mode, 4);
    EXPECT_FALSE(state.extra_second_dialog_wanted);
    EXPECT_TRUE(state.sorlane_entry_pending);
    EXPECT_TRUE(state.resume_allowed);
    EXPECT_EQ(&state.boss_snapshot(), &head);
    // Vorlane is gone, so the hand-over cannot run twice.
    const sorlane::Snapshot started = state.sorlane->snapshot;
    try {
        state.start_sorlane_after_dialog();
        ADD_FAILURE() << "second Sorlane start accepted";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), sorlane_message);
    }
    EXPECT_EQ(state.sorlane->snapshot, started);

    // The third dialogue, while the Extra departure waits at its frame 0.
    const std::string final_message = "Extra completion requires the suspended third dialogue";
    // resume_allowed is cleared first so the checks below can show that only a successful finish
    // sets it.
    state.resume_allowed = false;
    try {
        state.finish_extra_final_dialog();
        ADD_FAILURE() << "finished without a departure";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), final_message);
    }
    // The departure must exist, be waiting and the state suspended, and no clear-bonus events may
    // be present. Each refusal below fails exactly one of these conditions.
    state.extra_departure.emplace();
    EXPECT_THROW(state.finish_extra_final_dialog(), std::logic_error);  // not waiting
    state.extra_departure->waiting = true;
    state.suspended = false;
    EXPECT_THROW(state.finish_extra_final_dialog(), std::logic_error);  // not suspended
    state.suspended = true;
    state.clear_bonus_events.emplace();
    EXPECT_THROW(state.finish_extra_final_dialog(), std::logic_error);  // bonus already applied
    EXPECT_FALSE(state.extra_third_dialog_done);
    EXPECT_FALSE(state.resume_allowed);
    state.clear_bonus_events.reset();
    state.finish_extra_final_dialog();
    EXPECT_TRUE(state.extra_third_dialog_done);
    EXPECT_TRUE(state.resume_allowed);
}

// The state a refused Ilvane6 or Vorlane start must leave as it was.
struct GateObserved {
    bool ilvane6, vorlane, stage6_gate, extra_gate, program;
    std::uint8_t boss_active;
    ilvane6::Background background;
    titles::Snapshot titles;
    transition::Overlay overlay;

    explicit GateObserved(const State& s)
        : ilvane6(s.ilvane6.has_value()),
          vorlane(s.vorlane.has_value()),
          stage6_gate(s.stage6_dialog_gate),
          extra_gate(s.extra_dialog_gate),
          program(s.program != nullptr),
          boss_active(s.boss_active()),
          background(s.ilvane6_background),
          titles(s.titles),
          overlay(s.overlay) {}

    bool operator==(const GateObserved&) const = default;
};

// Each case opens its stage's gate, spoils one condition, snapshots, then expects the start's
// refusal message and an unchanged snapshot. Stage index 5 exercises Ilvane6 and stage index 6
// exercises Vorlane.
TEST(FinalBossStarts, RefusalsAfterTheGateChangeNothing) {
    struct Case {
        const char* label;
        std::uint8_t stage;
        std::function<void(Moment&)> spoil;
    };
    const std::vector<Case> cases = {
        {"program back", 5, [](Moment& r) { r.state->program = std::make_unique<stage::Program>(vesk::test::synthetic_stage_files(5).std); }},
        {"gate closed", 5, [](Moment& r) { r.state->stage6_dialog_gate = false; }},
        {"a boss fighting", 5, [](Moment& r) { r.state->caddel_active = true; }},
        {"no stage record", 5, [](Moment& r) { r.state->stage6_record.reset(); }},
        {"another stage", 5, [](Moment& r) { r.state->stage = 4; }},
        {"program back", 6, [](Moment& r) { r.state->program = std::make_unique<stage::Program>(vesk::test::synthetic_stage_files(6).std); }},
        {"gate closed", 6, [](Moment& r) { r.state->extra_dialog_gate = false; }},
        {"a boss fighting", 6, [](Moment& r) { r.state->ilvane5_active = true; }},
        {"no Extra record", 6, [](Moment& r) { r.state->extra_record.reset(); }},
        {"another stage", 6, [](Moment& r) { r.state->stage = 5; }},
    };
    for (const Case& c : cases) {
        const auto run = at_stage(c.stage);
        State& state = *run->state;
        // The Extra run, built from index 6, takes the Extra gate and the Vorlane start; stage
        // index 5 takes Stage 6's.
        const bool extra = c.stage == kExtraStage;
        if (extra) {
            state.begin_extra_dialog(*run->background);
        } else {
            state.begin_stage6_dialog(*run->background);
        }
        c.spoil(*run);
        const GateObserved before(state);
        const std::string label = std::string(extra ? "Vorlane: " : "Ilvane6: ") + c.label;
        try {
            if (extra) {
                state.start_vorlane_after_dialog(kResult);
            } else {
                state.start_ilvane6_after_dialog(kResult);
            }
            ADD_FAILURE() << label << ": accepted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), extra ? "invalid Vorlane dialog handoff" : "invalid Ilvane6 dialog handoff")
                << label;
        }
        EXPECT_TRUE(GateObserved(state) == before) << label << ": a refused start changed the state";
    }
}

// The Extra gate refuses the odd frame 3, and on frame 4 it refuses while midbossx fights. Once
// past the gate, a fighting midboss blocks Vorlane while the gate stays open.
TEST(ExtraStage, GateAndVorlaneRefusals) {
    const auto run = at_stage(6);
    run->state->frame = 3;
    EXPECT_THROW(run->state->begin_extra_dialog(*run->background), std::logic_error);
    run->state->frame = 4;
    run->state->midbossx->snapshot.active = 1;
    try {
        run->state->begin_extra_dialog(*run->background);
        ADD_FAILURE() << "gate while the midboss fights";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "invalid Extra dialogue gate");
    }
    run->state->midbossx->snapshot.active = 0;
    run->state->begin_extra_dialog(*run->background);
    run->state->midbossx->snapshot.active = 1;
    EXPECT_THROW(run->state->start_vorlane_after_dialog(kResult), std::logic_error);
    EXPECT_FALSE(run->state->vorlane.has_value());
    EXPECT_TRUE(run->state->extra_dialog_gate);
}

// The closing dialogue finishes only while post_boss_dialog_pending is set and no clear-bonus
// events are present. A refusal keeps the pending flag and leaves resume_allowed false; a success
// clears the flag and allows the resume.
TEST(PostBossDialog, FinishLetsTheDepartureGoOn) {
    const auto run = at_stage(1);
    State& state = *run->state;
    const std::string message = "invalid stage-clear bonus handoff";
    try {
        state.finish_post_boss_dialog();
        ADD_FAILURE() << "finished without a closing dialogue";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
    state.post_boss_dialog_pending = true;
    state.clear_bonus_events.emplace();
    EXPECT_THROW(state.finish_post_boss_dialog(), std::logic_error);
    EXPECT_TRUE(state.post_boss_dialog_pending);
    EXPECT_FALSE(state.resume_allowed);
    state.clear_bonus_events.reset();
    state.finish_post_boss_dialog();
    EXPECT_FALSE(state.post_boss_dialog_pending);
    EXPECT_TRUE(state.resume_allowed);
    EXPECT_FALSE(state.ending_ready);
}

// Of these four cases only rank 0 with the stage index 4 boss sets ending_ready; ranks 1 and 3 on
// the same stage, and rank 0 after stage index 3, do not.
TEST(PostBossDialog, OnEasyTheRunEndsAfterTheStageFiveBoss) {
    struct Case {
        std::uint8_t rank;
        std::uint8_t stage;
        bool ending;
    };
    const Case cases[] = {{0, 4, true}, {1, 4, false}, {3, 4, false}, {0, 3, false}};
    for (const Case& c : cases) {
        const auto run = at_stage(c.stage, c.rank);
        State& state = *run->state;
        if (c.stage == 4) {
            state.start_ilvane5_after_dialog(kResult);
        } else {
            state.start_kessla_after_dialog(kResult);
        }
        // Stands the state where the departure waits, the only state in which the finish is
        // accepted.
        state.post_boss_dialog_pending = true;  // the departure froze at its frame 0
        state.suspended = true;
        state.finish_post_boss_dialog();
        EXPECT_EQ(state.ending_ready, c.ending) << "rank " << int(c.rank) << " stage " << int(c.stage);
        EXPECT_TRUE(state.resume_allowed);
    }
}

// publish_boss_graphics copies the player's tone and tone colour into the fighting boss's snapshot
// only. With no fight, and for a boss that is present but not fighting, nothing is written.
TEST(BossGraphics, TheFightingBossTakesThePlayersTone) {
    const auto quiet = at_stage(2);
    quiet->state->lifecycle.life.tone = 130;
    quiet->state->lifecycle.life.tone_colour = 9;
    const caddel::Snapshot sevrin = quiet->state->sevrin->snapshot;
    const caddel::Snapshot tova = quiet->state->tova->snapshot;
    const caddel::Snapshot caddel = quiet->state->caddel.snapshot;
    quiet->state->publish_boss_graphics();  // no fight: nothing is written
    EXPECT_EQ(quiet->state->sevrin->snapshot, sevrin);
    EXPECT_EQ(quiet->state->tova->snapshot, tova);
    EXPECT_EQ(quiet->state->caddel.snapshot, caddel);

    quiet->state->start_tova_after_dialog(kResult);
    quiet->state->publish_boss_graphics();
    EXPECT_EQ(quiet->state->tova->snapshot.tone, 130);
    EXPECT_EQ(quiet->state->tova->snapshot.circle_colour, 9);
    EXPECT_EQ(quiet->state->sevrin->snapshot, sevrin);  // present but not fighting

    // Sorlane comes first whatever else is flagged.
    quiet->state->caddel_active = true;
    quiet->state->sorlane.emplace();
    quiet->state->lifecycle.life.tone = 60;
    quiet->state->publish_boss_graphics();
    EXPECT_EQ(quiet->state->sorlane->snapshot.head.tone, 60);
    EXPECT_EQ(quiet->state->sorlane->snapshot.head.circle_colour, 9);
    EXPECT_EQ(quiet->state->tova->snapshot.tone, 130);
    EXPECT_EQ(quiet->state->caddel.snapshot.tone, 100);
}

// Every fight present and flagged at once: the first in the fixed order takes the tone, then the
// next once that one stops fighting.
TEST(BossGraphics, TheFirstFightInOrderTakesTheTone) {
    // Every fight is made present and flagged at once. Each round then gives the tone and colour
    // to the fight at the head of the order and checks that all later fights kept their records.
    const auto run = at_stage(0, 1, Playchar::tarin);
    State& state = *run->state;
    state.sorlane.emplace();
    state.vorlane.emplace(caddel::Snapshot{});
    state.ilvane6.emplace(caddel::Snapshot{});
    state.ilvane5.emplace(caddel::Snapshot{});
    state.kessla = kessla::prepare_stage4({});
    state.tarin = tarin::prepare_stage4({}, 1);
    state.tova.emplace(tova::prepare_stage3({}));
    state.sevrin = sevrin::prepare_stage2({}, 1);
    struct Fight {
        const char* name;
        std::function<caddel::Snapshot&(State&)> record;
        std::function<void(State&)> stop;
    };
    const std::vector<Fight> order = {
        {"Sorlane", [](State& s) -> caddel::Snapshot& { return s.sorlane->snapshot.head; },
         [](State& s) { s.sorlane.reset(); }},
        {"Vorlane", [](State& s) -> caddel::Snapshot& { return s.vorlane->snapshot; },
         [](State& s) { s.vorlane.reset(); }},
        {"Ilvane6", [](State& s) -> caddel::Snapshot& { return s.ilvane6->snapshot; },
         [](State& s) { s.ilvane6_active = false; }},
        {"Ilvane5", [](State& s) -> caddel::Snapshot& { return s.ilvane5->snapshot; },
         [](State& s) { s.ilvane5_active = false; }},
        {"Kessla", [](State& s) -> caddel::Snapshot& { return s.kessla->snapshot; },
         [](State& s) { s.kessla_active = false; }},
        {"Tarin", [](State& s) -> caddel::Snapshot& { return s.tarin->snapshot; },
         [](State& s) { s.tarin_active = false; }},
        {"Tova", [](State& s) -> caddel::Snapshot& { return s.tova->snapshot; },
         [](State& s) { s.tova_active = false; }},
        {"Sevrin", [](State& s) -> caddel::Snapshot& { return s.sevrin->snapshot; },
         [](State& s) { s.sevrin_active = false; }},
        {"Caddel", [](State& s) -> caddel::Snapshot& { return s.caddel.snapshot; },
         [](State& s) { s.caddel_active = false; }},
    };
    // Sorlane and Vorlane count through their optionals, so only the other seven flags need
    // setting.
    state.ilvane6_active = state.ilvane5_active = state.kessla_active = state.tarin_active = state.tova_active =
        state.sevrin_active = state.caddel_active = true;
    // Round i gives tone 150 + i and colour i + 1, which are distinct per round, so a stale write
    // from an earlier round would show.
    for (std::size_t i = 0; i < order.size(); ++i) {
        state.lifecycle.life.tone = static_cast<std::uint16_t>(150 + i);
        state.lifecycle.life.tone_colour = static_cast<std::uint8_t>(i + 1);
        std::vector<caddel::Snapshot> before;
        for (std::size_t j = i + 1; j < order.size(); ++j) before.push_back(order[j].record(state));
        state.publish_boss_graphics();
        EXPECT_EQ(order[i].record(state).tone, 150 + i) << order[i].name;
        EXPECT_EQ(order[i].record(state).circle_colour, i + 1) << order[i].name;
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            // before holds only the fights after i, so fight j's copy sits at index j - i - 1.
            EXPECT_EQ(order[j].record(state), before[j - i - 1]) << order[i].name << " fights, " << order[j].name;
        }
        // Stops the current fight the way the state recognises it, resetting the optional or
        // clearing the flag, so the next in order takes over.
        order[i].stop(state);
    }
    // Nothing fights any more: nothing is written.
    EXPECT_EQ(state.boss_active(), 0);
    const caddel::Snapshot caddel = state.caddel.snapshot;
    state.lifecycle.life.tone = 33;
    state.publish_boss_graphics();
    EXPECT_EQ(state.caddel.snapshot, caddel);
}

}  // namespace
}  // namespace vesk::portable::gameplay
