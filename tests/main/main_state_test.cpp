/*
 * Checks how the gameplay State is built from the resident application::State that OP hands over,
 * and what its accessors pick afterwards. new_game, extra_game and demo_run prepare residents
 * along three start paths, and build wraps the constructor with ordinary mode and a default
 * LifeState. expected_draws replays the process generator on a copy to predict the ring, the drop
 * counter and the spark angles. Tests cover the difficulty tables, refusals that leave the
 * resident untouched, values moved into and cleared in the resident, and the order of a
 * score-store read against the draws. They also cover the HUD text, player draws, demo replay
 * installation and the priority among boss and midboss records.
 */
#include "main/main_state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/text_dump.hpp"

namespace vesk::portable::gameplay {
namespace {

using application::Playchar;
using application::ShotType;

// OP menu frame count used for every start unless a test passes another. In ordinary games a
// different count seeds a different ring; demos reseed and ignore it.
constexpr std::uint32_t kOpFrames = 1234;

// A resident state that has just handed over to MAIN for a new game with these options.
application::State new_game(std::uint8_t rank, std::uint8_t turbo = 1, Playchar playchar = Playchar::tarin,
                            std::uint32_t op_frames = kOpFrames) {
    // Only rank and turbo vary. The second and third option fields, 4 and 3, become the lives and
    // bombs seen after construction.
    application::State resident;
    resident.apply_options({rank, 4, 3, 2, 1, turbo});
    resident.op_frames = op_frames;
    resident.start_normal(playchar, ShotType{1});
    return resident;
}

// The rank option is passed through, but construction gives the Extra stage difficulty 4 whatever
// its value.
application::State extra_game(std::uint8_t rank_option) {
    application::State resident;
    resident.apply_options({rank_option, 3, 2, 2, 1, 0});
    resident.op_frames = kOpFrames;
    resident.start_extra(Playchar::kessla, ShotType{0});
    return resident;
}

// Demo `number` (1..4) started from OP after `op_frames` menu frames.
application::State demo_run(std::uint8_t number, std::uint32_t op_frames = kOpFrames) {
    // number is stored zero-based, so 1 selects demo_number 0; passing 0 would wrap to 255 in the
    // uint8 cast.
    application::State resident;
    resident.apply_options({0, 5, 1, 2, 1, 0});
    resident.op_frames = op_frames;
    resident.demo_number = static_cast<std::uint8_t>(number - 1);
    resident.start_next_demo();
    return resident;
}

// store may be null for a run without a score file. The State keeps a reference to resident, as
// ResidentHandOverAndRunValues checks by address, so the resident must outlive it.
std::unique_ptr<State> build(application::State& resident, score_file::HostStore* store = nullptr) {
    return std::make_unique<State>(resident, Mode::ordinary, player::LifeState{}, store);
}

// A valid score file in `dir` whose section of that character and difficulty has `best` in row 0.
void write_score_file(const vesk::test::TempDir& dir, std::size_t character, std::size_t difficulty,
                      std::uint64_t best) {
    // Row 0 of the one chosen section gets best as its score digits; every other section keeps the
    // defaults.
    auto sections = vesk::test::default_sections();
    sections[vesk::test::section_index(character, difficulty)].rows[0].score = vesk::test::score_digits(best);
    vesk::test::write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(sections));
}

// The process randoms a construction without a store draws, replayed on a copy of the generator.
struct Draws {
    // ring and spark_angles hold the predicted bytes; drop holds the predicted drop counter, 0 to
    // 15.
    std::array<std::uint8_t, 256> ring{};
    std::uint8_t drop = 0;
    std::array<std::uint8_t, 96> spark_angles{};
};

// generator is taken by value, so the caller's copy is untouched. The order matters: 256 ring
// bytes filled from index 255 down to 0, then one drop counter draw kept to its low four bits,
// then the 96 spark angles, 353 draws in all. Each draw is cut to a byte.
Draws expected_draws(rng::Lcg32 generator) {
    Draws draws;
    for (int i = 255; i >= 0; --i) draws.ring[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(generator.next15());
    draws.drop = static_cast<std::uint8_t>(generator.next15() & 15);
    for (auto& angle : draws.spark_angles) angle = static_cast<std::uint8_t>(generator.next15());
    return draws;
}

// Reads the angle of the first 96 spark slots, the ones expected_draws predicts.
std::array<std::uint8_t, 96> spark_angles(const State& state) {
    std::array<std::uint8_t, 96> angles{};
    for (std::size_t i = 0; i < angles.size(); ++i) angles[i] = state.sparks.slots[i].angle;
    return angles;
}

// A fresh ring is also unread: position 0 and no samples taken.
void expect_draws(const State& state, const Draws& draws, const std::string& label) {
    EXPECT_EQ(state.ring.bytes, draws.ring) << label;
    EXPECT_EQ(state.ring.position, 0) << label;
    EXPECT_EQ(state.ring.samples, 0u) << label;
    EXPECT_EQ(state.drop_sequence.counter, draws.drop) << label;
    EXPECT_EQ(spark_angles(state), draws.spark_angles) << label;
}

// Each start path against the rank tables. Rank options 0 to 3 select difficulties 0 to 3, with
// start rank, floor and ceiling of 16/4/16, 16/11/24, 20/20/32 and 22/22/34. The Extra stage is
// difficulty 4 at 16/16/20. Demos play difficulty 2 at full power 128 with turbo 1, demo 1 on
// stage index 3 and demo 2 on 0.
TEST(MainStateConstruction, RankTablesPerDifficulty) {
    struct Case {
        const char* label;
        application::State resident;
        std::uint8_t difficulty, play_rank, floor, ceiling, turbo, stage, power;
    };
    std::vector<Case> cases;
    cases.push_back({"easy", new_game(0, 0), 0, 16, 4, 16, 0, 0, 1});
    cases.push_back({"normal", new_game(1, 1), 1, 16, 11, 24, 1, 0, 1});
    cases.push_back({"hard", new_game(2, 0), 2, 20, 20, 32, 0, 0, 1});
    cases.push_back({"lunatic", new_game(3, 1), 3, 22, 22, 34, 1, 0, 1});
    // The Extra stage and the demos ignore the rank and turbo options.
    cases.push_back({"extra", extra_game(0), 4, 16, 16, 20, 1, 6, 1});
    cases.push_back({"demo 1", demo_run(1), 2, 20, 20, 32, 1, 3, 128});
    cases.push_back({"demo 2", demo_run(2), 2, 20, 20, 32, 1, 0, 128});
    for (auto& c : cases) {
        const auto state = build(c.resident);
        EXPECT_EQ(state->difficulty, c.difficulty) << c.label;
        EXPECT_EQ(state->play_rank, c.play_rank) << c.label;
        EXPECT_EQ(state->score.play_rank, c.play_rank) << c.label;
        EXPECT_EQ(state->score.play_rank_floor, c.floor) << c.label;
        EXPECT_EQ(state->score.play_rank_max, c.ceiling) << c.label;
        EXPECT_EQ(state->turbo, c.turbo) << c.label;
        EXPECT_EQ(state->stage, c.stage) << c.label;
        EXPECT_EQ(state->score_state.power, c.power) << c.label;
        EXPECT_EQ(state->bonus_context.difficulty, c.difficulty) << c.label;
        EXPECT_EQ(state->boss_view.tone, 100) << c.label;
    }
}

// Difficulty 4 is the last row every table has; 5 and above throw out_of_range from each lookup.
// graze_score runs from 100 at difficulty 0 to 2560 at difficulty 4.
TEST(MainStateConstruction, TableLookupsRefuseDifficultiesPastTheExtraRow) {
    EXPECT_EQ(play_rank_floor(4), 16);
    EXPECT_EQ(play_rank_ceiling(4), 20);
    EXPECT_EQ(graze_score(0), 100);
    EXPECT_EQ(graze_score(4), 2560);
    for (const std::uint8_t difficulty : {5, 200, 255}) {
        EXPECT_THROW(play_rank_start(difficulty), std::out_of_range);
        EXPECT_THROW(play_rank_floor(difficulty), std::out_of_range);
        EXPECT_THROW(play_rank_ceiling(difficulty), std::out_of_range);
        EXPECT_THROW(graze_score(difficulty), std::out_of_range);
    }
}

// Rank options past 3 throw before the resident is touched. stage_graze set to 77 would have been
// cleared by a construction, yet the resident still compares equal to its earlier copy. The demo
// and Extra paths never read options.rank, so 9 is harmless there.
TEST(MainStateConstruction, RankOptionOutsideTheTablesIsRefusedBeforeAnythingChanges) {
    for (const std::uint8_t rank : {4, 5, 255}) {
        application::State resident = new_game(rank);
        resident.stage_graze = 77;  // initialize_main_gameplay would clear it
        const application::State before = resident;
        try {
            build(resident);
            ADD_FAILURE() << "rank " << int(rank) << " accepted";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()), "MAIN difficulty outside rank tables");
        }
        EXPECT_EQ(resident, before) << "rank " << int(rank);
    }
    // The demo and the Extra stage do not read the rank option.
    application::State demo = demo_run(1);
    demo.options.rank = 9;
    EXPECT_EQ(build(demo)->difficulty, 2);
    application::State extra = extra_game(9);
    EXPECT_EQ(build(extra)->difficulty, 4);
}

// A resident with options but no start_* call has not been handed over by OP. Construction is
// refused with logic_error, and the resident stays equal to its earlier copy.
TEST(MainStateConstruction, RequiresTheResidentStateInMain) {
    application::State resident;
    resident.apply_options({1, 3, 2, 2, 1, 1});
    const application::State before = resident;
    try {
        build(resident);
        ADD_FAILURE() << "constructed in OP";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "live MAIN requires a completed OP handoff");
    }
    EXPECT_EQ(resident, before);
}

// Construction writes back into the resident: stage_graze and misses are cleared, while lives_left
// 4 and bombs_left 3 stay. The state takes Kessla as playchar 1 with shot type 1, and both score
// and high score are zero when no store is given.
TEST(MainStateConstruction, ResidentHandOverAndRunValues) {
    application::State resident = new_game(2, 1, Playchar::kessla);
    resident.stage_graze = 50;
    resident.misses = 3;
    const auto state = build(resident);
    EXPECT_EQ(resident.stage_graze, 0);
    EXPECT_EQ(resident.misses, 0);
    EXPECT_EQ(resident.lives_left, 4);
    EXPECT_EQ(resident.bombs_left, 3);
    EXPECT_EQ(state->playchar, 1);
    EXPECT_EQ(state->shot_type, 1);
    EXPECT_EQ(state->score_state.lives, 4);
    EXPECT_EQ(state->score_state.bombs, 3);
    EXPECT_EQ(state->score.lives, 4);
    EXPECT_EQ(state->score.score_digits, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(state->score.hiscore_digits, (std::array<std::uint8_t, 8>{}));  // no store
    EXPECT_EQ(state->bonus_context.stage, 0);
    EXPECT_EQ(state->bonus_context.allowance, 0);
    EXPECT_EQ(state->bonus_context.start_lives, 4);
    EXPECT_EQ(state->overlay, (transition::Overlay{0, 1}));
    EXPECT_EQ(state->last_overlay_text, (transition::Text{0, 4, 1, 32, 5}));
    EXPECT_EQ(state->frozen_contexts.enemy.difficulty, 1);
    EXPECT_EQ(state->frozen_contexts.enemy.rank, 16);
    EXPECT_EQ(state->frozen_contexts.bullet.difficulty, 1);
    EXPECT_EQ(state->frozen_contexts.bullet.play_rank, 16);
    EXPECT_EQ(state->frozen_contexts.bullet.graze_score, 250);
    EXPECT_FALSE(state->frozen_contexts.graze_display);
    EXPECT_EQ(state->mode, Mode::ordinary);
    EXPECT_EQ(state->program, nullptr);
    EXPECT_FALSE(state->player_draws.empty());
    EXPECT_EQ(state->frame, 0u);
    EXPECT_EQ(state->frame_counts, FrameCounts{});
    EXPECT_EQ(&state->resident, &resident);
    // The score row was rendered for the HUD.
    EXPECT_EQ(state->score_events.size(), 2u);

    // The mode and LifeState passed to the constructor are kept as given: an actor_control state
    // starts with that life, invincibility 9, and is not suspended.
    application::State fixture = new_game(1);
    player::LifeState life;
    life.invincibility = 9;
    const auto actor_control = std::make_unique<State>(fixture, Mode::actor_control, life, nullptr);
    EXPECT_EQ(actor_control->mode, Mode::actor_control);
    EXPECT_EQ(actor_control->lifecycle.life, life);
    EXPECT_FALSE(actor_control->lifecycle.suspended);
}

// The constructor draws exactly 353 times from resident.random and nothing more, so the resident's
// generator ends 353 steps past its copy.
TEST(MainStateConstruction, RingDropSequenceAndSparksFollowTheProcessGenerator) {
    application::State resident = new_game(1);
    const rng::Lcg32 generator = resident.random;
    const auto state = build(resident);
    expect_draws(*state, expected_draws(generator), "new game");
    // Nothing else drew from the generator.
    rng::Lcg32 after = generator;
    for (int i = 0; i < 256 + 1 + 96; ++i) after.next15();
    EXPECT_EQ(resident.random, after);

    // The same start gives the same run.
    application::State again = new_game(1);
    const auto second = build(again);
    EXPECT_EQ(second->ring, state->ring);
    EXPECT_EQ(second->text.text, state->text.text);
    EXPECT_EQ(second->text.attributes, state->text.attributes);
    // A different OP frame count seeds a different ring.
    application::State other = new_game(1, 1, Playchar::tarin, kOpFrames + 1);
    EXPECT_NE(build(other)->ring, state->ring);
}

// With a store, the high score is read before any draw, so a valid file leaves the draws exactly
// as they are without one.
TEST(MainStateConstruction, AScoreStoreReadsTheHighScoreBeforeTheRing) {
    // A valid file: row 0 of Kessla's Lunatic section, and no draw.
    vesk::test::TempDir dir;
    write_score_file(dir, 1, 3, 1250000);
    score_file::HostStore store(dir.path());
    application::State resident = new_game(3, 1, Playchar::kessla);
    const rng::Lcg32 generator = resident.random;
    const auto state = build(resident, &store);
    // Digits run least significant first: 1250000 reads as 0,0,0,0,5,2,1,0.
    EXPECT_EQ(state->score.hiscore_digits, (score_file::Digits{0, 0, 0, 0, 5, 2, 1, 0}));
    // The third and fourth recorded file operations are seeks, first by difficulty (3*196 = 588),
    // then on to 980.
    ASSERT_GE(store.file.operations.size(), 4u);
    EXPECT_EQ(store.file.operations[2].first, 3u * 196);  // seek to Lunatic
    EXPECT_EQ(store.file.operations[3].first, 980u);      // then to the second character
    expect_draws(*state, expected_draws(generator), "valid file");
    // A valid file is read without being written back.
    EXPECT_EQ(store.commit_count(), 0u);

    // No file: the store recreates it with one draw per section before the ring is drawn.
    vesk::test::TempDir empty;
    score_file::HostStore fresh(empty.path());
    application::State again = new_game(3, 1, Playchar::kessla);
    rng::Lcg32 after = again.random;
    const auto recreated = build(again, &fresh);
    // Ten draws, one per recreated section, come before the 353 for the ring, drop counter and
    // sparks.
    for (int i = 0; i < 10; ++i) after.next15();
    // A recreated file starts the high score at 0,0,0,0,0,1,0,0, which is 100000 in the same digit
    // order.
    EXPECT_EQ(recreated->score.hiscore_digits, (score_file::Digits{0, 0, 0, 0, 0, 1, 0, 0}));
    expect_draws(*recreated, expected_draws(after), "recreated file");
    EXPECT_EQ(fresh.commit_count(), 1u);
    // The one commit wrote the file image to disk byte for byte.
    EXPECT_EQ(vesk::test::read_bytes(empty / "ZEPHRA.SCR"), fresh.file.image);

    application::State without = new_game(3, 1, Playchar::kessla);
    // Without a store those ten draws are never made, so the ring differs.
    EXPECT_NE(build(without)->ring, recreated->ring);
}

// The constructor does not catch store failures: the runtime_error from the commit reaches build's
// caller with the store's own message.
TEST(MainStateConstruction, ScoreStoreErrorsPassThrough) {
    // The recreation's commit meets a directory where the file goes.
    vesk::test::TempDir dir;
    score_file::HostStore store(dir.path());
    std::filesystem::create_directory(dir / "ZEPHRA.SCR");
    application::State resident = new_game(1);
    vesk::test::expect_throw_message<std::runtime_error>([&] { build(resident, &store); },
                                                         "cannot replace native score file (Win32 error 5)");
}

// Demo construction reseeds from DEMO_RANDOM_SEED, so op_frames of 0, 77 or 99999 give identical
// draws. Demo 1 also moves the resident to stage index 3, which the bonus context uses as both
// stage and allowance.
TEST(MainStateConstruction, DemosReseedSoEveryStartHasTheSameRing) {
    const Draws seeded = expected_draws(rng::Lcg32{application::DEMO_RANDOM_SEED, 0});
    for (const std::uint32_t op_frames : {0u, 77u, 99999u}) {
        application::State resident = demo_run(1, op_frames);
        const auto state = build(resident);
        expect_draws(*state, seeded, "op frames " + std::to_string(op_frames));
        EXPECT_EQ(resident.stage, 3);  // moved to the demo's stage
        EXPECT_EQ(state->bonus_context.stage, 3);
        EXPECT_EQ(state->bonus_context.allowance, 3);
    }
    // A store still reads first, from the OP generator, and the ring stays the demo's. Every
    // section is damaged, so the read of difficulty 2 recreates the file with OP's draws as keys.
    vesk::test::TempDir dir;
    auto sections = vesk::test::default_sections();
    for (auto& section : sections) section.damage = vesk::test::ScoreDamage::checksum_low;
    vesk::test::write_bytes(dir / "ZEPHRA.SCR", vesk::test::score_file_image(sections));
    score_file::HostStore store(dir.path());
    application::State resident = demo_run(3);
    rng::Lcg32 op_generator = resident.random;
    const auto state = build(resident, &store);
    ASSERT_GE(store.file.operations.size(), 3u);
    EXPECT_EQ(store.file.operations[2].kind, score_file::op_seek);
    EXPECT_EQ(store.file.operations[2].first, 2u * 196);
    EXPECT_EQ(store.commit_count(), 1u);
    // The first key the recreation drew is stored at image bytes 0 and 1, low byte first.
    const std::uint16_t key = op_generator.next15();
    EXPECT_EQ(store.file.image[0], key & 0xFF);
    EXPECT_EQ(store.file.image[1], key >> 8);
    expect_draws(*state, seeded, "demo with store");
}

// Construction leaves columns 0 to 55 of every row as spaces (0x20) with attribute 5; a cell's
// index is row*80+column.
TEST(MainStateConstruction, TextPlaneIsBlankButForTheHud) {
    application::State resident = new_game(1);
    const auto state = build(resident);
    for (int row = 0; row < registration::text_rows; ++row) {
        for (int column = 0; column < 56; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * 80 + column);
            EXPECT_EQ(state->text.text[cell], 0x20) << row << "," << column;
            EXPECT_EQ(state->text.attributes[cell], 5) << row << "," << column;
        }
    }
    // Rows the HUD never writes stay blank on its side too.
    for (int column = 56; column < 80; ++column) {
        // From column 56 on, row 0's characters and row 24's attributes stay blank as well.
        EXPECT_EQ(state->text.text[static_cast<std::size_t>(column)], 0x20);
        EXPECT_EQ(state->text.attributes[static_cast<std::size_t>(24 * 80 + column)], 5);
    }
}

// The dump line of one text row, "" when the row is not in the dump.
std::string dump_row(const std::string& dump, int row) {
    // Rows below 10 are zero-padded, so row 3 looks for "r03 ". When no newline follows, find
    // returns npos and substr keeps the rest of the dump.
    const std::string prefix = (row < 10 ? "r0" : "r") + std::to_string(row) + " ";
    const std::size_t at = dump.find(prefix);
    if (at == std::string::npos) return "";
    return dump.substr(at, dump.find('\n', at) - at);
}

// Pins rows 3, 4, 6, 11, 13 and 23 of the HUD from column 56 on, token by token, for a Tarin start
// on rank option 2. blank6 is the run of blank cells shared by the tails of several of those rows.
TEST(MainStateConstruction, HudDump) {
    application::State resident = new_game(2, 1, Playchar::tarin);
    const auto state = build(resident);
    const std::string dump = vesk::test::text_dump(state->text, 56, 3, 24, 21);
    const std::string blank6 = "' '@05 ' ' ' ' ' ' ' ' ' ' ' '";
    EXPECT_EQ(dump_row(dump, 3),
              "r03 c56: ' '@05 ' ' ' ' ' ' gD6@C1 > gD7 > gD8 > gD9 > ' '@05 ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' "
              "' ' ' '");
    // High score and score, both zero without a store.
    EXPECT_EQ(dump_row(dump, 4), "r04 c56: gA0@E1 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > " + blank6 + " ' '");
    EXPECT_EQ(dump_row(dump, 6), "r06 c56: gA0@E1 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > " + blank6 + " ' '");
    // Tarin's bomb and life labels with three bombs and the lives.
    EXPECT_EQ(dump_row(dump, 11),
              "r11 c56: ' '@05 gDA@C1 > gDB > ' '@05 gD3@E1 > gD3 > gD3 > g02 > g02 > " + blank6 + " ' '");
    EXPECT_EQ(dump_row(dump, 13),
              "r13 c56: ' '@05 gDC@C1 > gDD > ' '@05 gD4@E1 > gD4 > gD4 > g02 > g02 > " + blank6 + " ' '");
    // The rank name: HARD.
    EXPECT_EQ(dump_row(dump, 23),
              "r23 c56: ' '@05 gB1@61 > gAA > gBB > gAD > g02 > g02 > g02 > " + blank6 + " ' ' ' '");

    // The other character's labels, and another rank's name.
    application::State kessla = new_game(2, 1, Playchar::kessla);
    // Kessla's row 11 carries different label glyphs, and rank option 3 changes the row 23 name.
    const std::string kessla_dump = vesk::test::text_dump(build(kessla)->text, 56, 3, 24, 21);
    EXPECT_NE(dump_row(kessla_dump, 11).find("gE0@C1 > gE1"), std::string::npos) << kessla_dump;
    application::State lunatic = new_game(3, 1, Playchar::tarin);
    EXPECT_NE(dump_row(vesk::test::text_dump(build(lunatic)->text, 56, 3, 24, 21), 23), dump_row(dump, 23));

    // initialize_hud writes the same HUD again and blanks the playfield.
    application::State fresh = new_game(2, 1, Playchar::tarin);
    auto again = build(fresh);
    // Overwrites one HUD cell (column 60, row 23) and one playfield cell (column 10, row 10), so
    // initialize_hud must restore both.
    again->text.put_character(60, 23, 'x', 1);
    again->text.put_character(10, 10, 'x', 1);
    again->initialize_hud();
    EXPECT_EQ(vesk::test::text_dump(again->text, 56, 3, 24, 21), dump);
    // Cell (10, 10) is back to a space with attribute 5.
    EXPECT_EQ(again->text.text[10 * 80 + 10], 0x20);
    EXPECT_EQ(again->text.attributes[10 * 80 + 10], 5);
}

// Option pattern 38 goes with Tarin and 39 with Kessla, in ordinary games and demos alike. The
// expected draws are rebuilt from the state's own life, motion and power level.
TEST(MainStateConstruction, PlayerDrawsUseTheCharactersOptionPattern) {
    struct Case {
        const char* label;
        application::State resident;
        std::uint16_t option_pattern;
    };
    std::vector<Case> cases;
    cases.push_back({"tarin game", new_game(1, 1, Playchar::tarin), 38});
    cases.push_back({"kessla game", new_game(1, 1, Playchar::kessla), 39});
    // Demos start at full power, where the options are drawn.
    cases.push_back({"tarin demo", demo_run(1), 38});
    cases.push_back({"kessla demo", demo_run(2), 39});
    for (auto& c : cases) {
        const auto state = build(c.resident);
        const std::uint8_t level = shot::level_for_power(state->score_state.power);
        EXPECT_EQ(state->player_draws, player::render_requests(state->lifecycle.life, state->movement.motion, level,
                                                               c.option_pattern, 0, 0))
            << c.label;
    }
    // At full power the pattern shows in the draws, so the choice above is observable.
    const player::LifeState life;
    const player::Movement movement;
    // At power 128, patterns 38 and 39 give different requests, so a wrong pattern would fail the
    // cases above.
    EXPECT_NE(player::render_requests(life, movement.motion, shot::level_for_power(128), 38, 0, 0),
              player::render_requests(life, movement.motion, shot::level_for_power(128), 39, 0, 0));
}

// An Extra start gets stage index 6, and lives 3 and bombs 2 from the second and third option
// fields. The bonus context has stage and allowance 6 and difficulty 4, and the resident keeps the
// same lives and bombs.
TEST(MainStateConstruction, ExtraRunValues) {
    application::State resident = extra_game(3);
    const auto state = build(resident);
    EXPECT_EQ(state->stage, 6);
    EXPECT_EQ(state->score_state.lives, 3);
    EXPECT_EQ(state->score_state.bombs, 2);
    EXPECT_EQ(state->score.lives, 3);
    EXPECT_EQ(state->bonus_context.stage, 6);
    EXPECT_EQ(state->bonus_context.allowance, 6);
    EXPECT_EQ(state->bonus_context.difficulty, 4);
    EXPECT_EQ(state->bonus_context.start_lives, 3);
    EXPECT_EQ(resident.lives_left, 3);
    EXPECT_EQ(resident.bombs_left, 2);
}

// A Tarin start on rank option 2 reads row 0 of section (0, 2), so the 1250000 written there shows
// on row 4 while the score on row 6 stays zero.
TEST(MainStateConstruction, TheHudShowsTheStoredHighScore) {
    vesk::test::TempDir dir;
    write_score_file(dir, 0, 2, 1250000);
    score_file::HostStore store(dir.path());
    application::State resident = new_game(2, 1, Playchar::tarin);
    const auto state = build(resident, &store);
    const std::string dump = vesk::test::text_dump(state->text, 56, 3, 24, 21);
    // Most significant digit first: 0125 0000.
    EXPECT_EQ(dump_row(dump, 4),
              "r04 c56: gA0@E1 > gA1 > gA2 > gA5 > gA0 > gA0 > gA0 > gA0 > ' '@05 ' ' ' ' ' ' ' ' ' ' ' ' ' '");
    EXPECT_EQ(dump_row(dump, 6),
              "r06 c56: gA0@E1 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > gA0 > ' '@05 ' ' ' ' ' ' ' ' ' ' ' ' ' '");
}

// set_demo_replay accepts a recording only in a demo, only while frame is still 0 and only once.
// Outside a demo it throws with the message below and installs nothing.
TEST(MainStateConstruction, DemoReplayInstallation) {
    const Bytes recording(8000, 1);
    application::State game = new_game(1);
    auto normal = build(game);
    try {
        normal->set_demo_replay(recording);
        ADD_FAILURE() << "replay outside a demo";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "replay belongs to first demo session before gameplay");
    }
    EXPECT_FALSE(normal->replay.has_value());

    application::State resident = demo_run(2);
    auto demo = build(resident);
    // A 7999-byte recording is refused with invalid_argument while the 8000-byte one is accepted,
    // and the refusal leaves replay empty.
    EXPECT_THROW(demo->set_demo_replay(Bytes(7999, 0)), std::invalid_argument);
    EXPECT_FALSE(demo->replay.has_value());
    demo->set_demo_replay(recording);
    ASSERT_TRUE(demo->replay.has_value());
    EXPECT_EQ(demo->replay->bytes(), recording);
    EXPECT_THROW(demo->set_demo_replay(recording), std::logic_error);  // a second time

    application::State later = demo_run(2);
    auto running = build(later);
    // Once a frame has run, the install is refused and nothing is kept.
    running->frame = 1;
    EXPECT_THROW(running->set_demo_replay(recording), std::logic_error);
    EXPECT_FALSE(running->replay.has_value());
}

// Before any later stage record exists, the accessors return references into the stage one
// records: caddel for the boss and midboss1 for the midboss. The address comparisons prove these
// are not copies.
TEST(MainStateAccessors, DefaultsAreTheStageOneRecords) {
    application::State resident = new_game(1);
    const auto state = build(resident);
    EXPECT_EQ(state->boss_active(), 0);
    EXPECT_EQ(&state->boss_snapshot(), &state->caddel.snapshot);
    EXPECT_EQ(state->boss_snapshot().motion.current, (motion::Point{3072, 640}));
    EXPECT_EQ(state->boss_snapshot().sprite, 128);
    EXPECT_EQ(&state->boss_draws(), &state->caddel.draws);
    EXPECT_EQ(&state->midboss_state(), &state->midboss1.snapshot);
    EXPECT_EQ(&state->midboss_draws(), &state->midboss1.draws);
    const midboss::Snapshot& midboss = state->midboss_state();
    EXPECT_EQ(midboss.motion.current, (motion::Point{3072, 5888}));
    EXPECT_EQ(midboss.motion.velocity, (motion::Point{0, 16}));
    EXPECT_EQ(midboss.start_frame, 3100);
    EXPECT_EQ(midboss.hp, 800);
}

// boss_active reports 1 for any one of the seven active flags, and also for a present vorlane or
// sorlane record with every flag off.
TEST(MainStateAccessors, BossActiveSeesEveryFight) {
    application::State resident = new_game(1);
    auto state = build(resident);
    const std::vector<bool State::*> flags = {&State::ilvane6_active, &State::ilvane5_active, &State::kessla_active,
                                              &State::tarin_active,   &State::caddel_active,  &State::sevrin_active,
                                              &State::tova_active};
    for (bool State::*flag : flags) {
        (*state).*flag = true;
        EXPECT_EQ(state->boss_active(), 1);
        (*state).*flag = false;
    }
    EXPECT_EQ(state->boss_active(), 0);
    state->vorlane.emplace(caddel::Snapshot{}, 0);
    EXPECT_EQ(state->boss_active(), 1);
    state->vorlane.reset();
    state->sorlane.emplace();
    EXPECT_EQ(state->boss_active(), 1);
}

// boss_snapshot takes the strongest record present. boss_draws instead follows the active flags
// and stays on caddel until sevrin_active is set.
TEST(MainStateAccessors, RecordChoiceOrder) {
    application::State resident = new_game(1);
    auto state = build(resident);
    // Add the records from the weakest to the strongest claim; each one takes over.
    state->sevrin = sevrin::prepare_stage2({}, 1);
    EXPECT_EQ(&state->boss_snapshot(), &state->sevrin->snapshot);
    EXPECT_EQ(&state->boss_draws(), &state->caddel.draws);  // draws follow the active flags
    state->sevrin_active = true;
    EXPECT_EQ(&state->boss_draws(), &state->sevrin->draws);
    state->tova.emplace(tova::prepare_stage3({}));
    EXPECT_EQ(&state->boss_snapshot(), &state->tova->snapshot);
    state->tarin = tarin::prepare_stage4({}, 1);
    EXPECT_EQ(&state->boss_snapshot(), &state->tarin->snapshot);
    state->kessla = kessla::prepare_stage4({});
    EXPECT_EQ(&state->boss_snapshot(), &state->kessla->snapshot);
    state->stage5_record = stage5::prepare({}, {}, 1);
    EXPECT_EQ(&state->boss_snapshot(), &state->stage5_record->boss);
    EXPECT_EQ(&state->midboss_state(), &state->stage5_record->midboss);
    // With the stage 5 record present, the midboss draws come from ilvane_midboss_draws rather
    // than from the record.
    EXPECT_EQ(&state->midboss_draws(), &state->ilvane_midboss_draws);
    state->ilvane5.emplace(caddel::Snapshot{});
    EXPECT_EQ(&state->boss_snapshot(), &state->stage5_record->boss);  // present but not fighting
    state->ilvane5_active = true;
    EXPECT_EQ(&state->boss_snapshot(), &state->ilvane5->snapshot);
    state->stage6_record = stage6::prepare({}, {}, 1);
    EXPECT_EQ(&state->boss_snapshot(), &state->stage6_record->boss);
    EXPECT_EQ(&state->midboss_state(), &state->stage6_record->midboss);
    state->ilvane6.emplace(caddel::Snapshot{});
    state->ilvane6_active = true;
    EXPECT_EQ(&state->boss_snapshot(), &state->ilvane6->snapshot);
    state->extra_record = stagex::prepare({}, {});
    EXPECT_EQ(&state->boss_snapshot(), &state->extra_record->boss);
    state->midbossx.emplace(state->extra_record->midboss);
    EXPECT_EQ(&state->midboss_state(), &state->midbossx->snapshot);
    EXPECT_EQ(&state->midboss_draws(), &state->midbossx->draws);
    state->vorlane.emplace(caddel::Snapshot{}, 5400);
    EXPECT_EQ(&state->boss_snapshot(), &state->vorlane->snapshot);
    EXPECT_EQ(&state->boss_draws(), &state->vorlane->draws);
    state->sorlane.emplace();
    // sorlane outranks every record before it, and its head snapshot stands for the boss.
    EXPECT_EQ(&state->boss_snapshot(), &state->sorlane->snapshot.head);

    // The midbosses of stages 2 to 4, strongest first.
    application::State other = new_game(1);
    auto plain = build(other);
    plain->midboss2.emplace(midboss::Snapshot{});
    EXPECT_EQ(&plain->midboss_state(), &plain->midboss2->snapshot);
    plain->midboss3.emplace(midboss::Snapshot{});
    // A later stage's midboss record outranks an earlier one.
    EXPECT_EQ(&plain->midboss_state(), &plain->midboss3->snapshot);
    plain->midboss4.emplace(midboss::Snapshot{});
    EXPECT_EQ(&plain->midboss_state(), &plain->midboss4->snapshot);
    EXPECT_EQ(&plain->midboss_draws(), &plain->midboss4->draws);
}

}  // namespace
}  // namespace vesk::portable::gameplay
