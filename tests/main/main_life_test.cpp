/*
 * Exercises the gameplay State's handlers for life events, Game Over, pause text, item collection,
 * the stage-clear bonus and the run-statistics record. Each test builds a fresh run with quiet_run
 * and swaps in capturing lambdas for sound_hook, gameover_hook or continue_score_hook, so every
 * outgoing action lands in a local vector. It then calls one handler and compares those vectors
 * with the state's own logs. Refusals go through expect_logic_error, which needs the exact what()
 * text, and the statistics tests pin both the field mapping of run_statistics and the 32-byte
 * layout.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/main_state.hpp"
#include "support/main_runner.hpp"

namespace vesk::portable::gameplay {
namespace {

using vesk::test::MainRun;
using vesk::test::MainRunOptions;

// Starts a new game at the given stage index, where 0 is the first stage and
// GameOverOnStageSixSetsTheEndingInsideTheHandler passes 5. The background and front_end options
// are turned off for every run built here.
std::unique_ptr<MainRun> quiet_run(std::uint8_t stage = 0) {
    MainRunOptions options;
    options.stage = stage;
    options.background = false;
    options.front_end = false;
    return MainRun::new_game(options);
}

// Passes only when f throws a std::logic_error, or a type derived from it such as
// std::invalid_argument or std::out_of_range, whose what() equals message exactly. A normal return
// is a non-fatal failure and the test goes on. An exception of an unrelated type is not caught
// here.
template <typename F>
void expect_logic_error(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// life_events logs every event whatever its kind and whether or not a hook is set. Only the sound
// event reaches sound_hook, and only the shot event touches the shot pool.
TEST(MainLife, LifeEventsAreRecordedAndApplied) {
    auto run = quiet_run();
    State& state = *run->state;
    state.sound_hook = nullptr;
    state.on_life_event({player::LifeEventKind::sound, 2});  // no hook: only recorded
    for (const auto kind : {player::LifeEventKind::rank_lowered, player::LifeEventKind::last_life,
                            player::LifeEventKind::display_line}) {
        state.on_life_event({kind, 4});
    }
    // One sound event from before the hook plus the three loop events make four entries.
    EXPECT_EQ(state.life_events.size(), 4u);

    std::vector<sound::Action> sounds;
    state.sound_hook = [&](const sound::Action& a) { sounds.push_back(a); };
    // With the hook in place, this one sound event yields exactly one action, a play with operand
    // 2.
    state.on_life_event({player::LifeEventKind::sound, 0x10002});
    EXPECT_EQ(sounds, (std::vector<sound::Action>{{sound::Action::play, 2, {}}}));

    // The pool cursor moves when a shot is made, so a changed cursor shows that the shot event
    // spawned one.
    const std::uint32_t made = state.shots.cursor();
    state.on_life_event({player::LifeEventKind::shot, 0});
    EXPECT_NE(state.shots.cursor(), made);
}

// A miss on the last life scatters five full-power items; with more lives the ordinary mix.
TEST(MainLife, MissItemsByLives) {
    for (const std::uint8_t lives : {std::uint8_t{1}, std::uint8_t{3}}) {
        auto run = quiet_run();
        State& state = *run->state;
        state.score_state.lives = lives;
        state.on_life_event({player::LifeEventKind::miss_items, 0});
        unsigned full = 0;
        // Counts live slots (nonzero state) of the full_power type; the bool adds as 0 or 1.
        for (const auto& item : state.items.items) full += item.state != 0 && item.type == item::Type::full_power;
        // Both life counts scatter five items, so only the item type depends on the lives.
        EXPECT_EQ(vesk::test::active_items(state), 5u);
        EXPECT_EQ(full, lives == 1 ? 5u : 0u) << int(lives);
    }
}

// At stage index 0, on_last_life returns no value, flags gameover and keeps a context naming the
// stage. Calling it a second time must be refused rather than starting another Game Over.
TEST(MainLife, LastLifeHandler) {
    auto run = quiet_run();
    State& state = *run->state;
    EXPECT_FALSE(state.on_last_life().has_value());
    ASSERT_TRUE(state.gameover);
    ASSERT_TRUE(state.gameover_context.has_value());
    EXPECT_EQ(state.gameover_context->stage, 0);
    expect_logic_error([&] { state.on_last_life(); }, "duplicate Game Over call");
    // Frame-driven (no clock): the timed advances refuse it.
    expect_logic_error([&] { state.advance_gameover_elapsed(1000, 0, {}); }, "Game Over has no elapsed owner");
    // The sampled advance names clock and input together in its refusal, even though an empty
    // sampler is passed here.
    expect_logic_error([&] { state.advance_gameover_sampled(1000, {}, {}); },
                       "sampled Game Over requires clock and input");
}

// The same refusals hold before any Game Over has started. The sampled one still refuses when a
// real sampler is supplied, so the input function alone is not what it checks.
TEST(MainLife, TimedAdvancesNeedAScene) {
    auto run = quiet_run();
    State& state = *run->state;
    expect_logic_error([&] { state.advance_gameover_elapsed(1000, 0, {}); }, "Game Over has no elapsed owner");
    const auto sampler = [](pc98_input::Operation) { return pc98_input::Snapshot{}; };
    expect_logic_error([&] { state.advance_gameover_sampled(1000, sampler, {}); },
                       "sampled Game Over requires clock and input");
}

// At stage index 5 the ending is decided inside on_last_life itself: ending_ready is set before
// the call returns, and the single ending event is both logged and passed to the hook.
TEST(MainLife, GameOverOnStageSixSetsTheEndingInsideTheHandler) {
    auto run = quiet_run(5);
    State& state = *run->state;
    std::vector<gameover::Event> hooked;
    state.gameover_hook = [&](const gameover::Event& e) { hooked.push_back(e); };
    state.on_last_life();
    EXPECT_TRUE(state.ending_ready);
    ASSERT_EQ(state.gameover_events.size(), 1u);
    EXPECT_EQ(state.gameover_events[0].kind, gameover::Kind::ending);
    // Hook and log hold the same events in the same order.
    EXPECT_EQ(hooked, state.gameover_events);
}

// Each Game Over event kind has its own effect, and every event is both logged and hooked.
TEST(MainLife, GameOverEvents) {
    auto run = quiet_run();
    State& state = *run->state;
    std::vector<sound::Action> sounds;
    std::vector<gameover::Event> hooked;
    state.sound_hook = [&](const sound::Action& a) { sounds.push_back(a); };
    state.gameover_hook = [&](const gameover::Event& e) { hooked.push_back(e); };
    // music_fade with 4 in its fourth field becomes one command action with operand 0x0204.
    state.on_gameover_event({gameover::Kind::music_fade, 0, 0, 4, 0, {}});
    EXPECT_EQ(sounds, (std::vector<sound::Action>{{sound::Action::command, 0x0204, {}}}));
    state.on_gameover_event({gameover::Kind::score_route, 0, 0, 0, 0, {}});
    // score_route sets only its own flag; ending_ready stays false until an ending event arrives.
    EXPECT_TRUE(state.score_route_ready);
    EXPECT_FALSE(state.ending_ready);
    state.on_gameover_event({gameover::Kind::ending, 0, 0, 0, 0, {}});
    EXPECT_TRUE(state.ending_ready);
    // score_end changes the resident as well, moving its end sequence from running to score_route.
    run->resident.end_sequence = application::EndSequence::running;
    state.on_gameover_event({gameover::Kind::score_end, 0, 0, 0, 0, {}});
    EXPECT_EQ(run->resident.end_sequence, application::EndSequence::score_route);
    state.on_gameover_event({gameover::Kind::write, 1, 2, 3, 4, "x"});
    // Five events were sent, including the write, which has no other visible effect, and all five
    // reached the hook.
    EXPECT_EQ(hooked.size(), 5u);
    EXPECT_EQ(hooked, state.gameover_events);
}

// persist_score refuses without continue_score_hook. With the hook set, one call hands over the
// eight score digits unchanged.
TEST(MainLife, ContinueNeedsTheScoreHook) {
    auto run = quiet_run();
    State& state = *run->state;
    state.continue_score_hook = nullptr;
    expect_logic_error([&] { state.persist_score(); }, "Continue requires a real score store");
    std::vector<std::array<std::uint8_t, 8>> persisted;
    state.continue_score_hook = [&](const std::array<std::uint8_t, 8>& d) { persisted.push_back(d); };
    state.score.score_digits = {0, 1, 2, 3, 4, 5, 6, 7};
    state.persist_score();
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0], state.score.score_digits);
}

// Pause text lands at row*80+column. Characters on row 12 start at column 26, so "AB" fills cells
// 12*80+26 and 12*80+27.
TEST(MainLife, PauseText) {
    auto run = quiet_run();
    State& state = *run->state;
    state.apply_pause_text({pause::event_characters, 12, 0xE1, "AB"});
    // Cells hold more than a byte, so only the low byte is compared with the character.
    EXPECT_EQ(state.text.text[12 * 80 + 26] & 0xFF, 'A');
    EXPECT_EQ(state.text.text[12 * 80 + 27] & 0xFF, 'B');
    const auto before = state.text.text;
    const auto attributes = state.text.attributes;
    // A key-wait event and a characters event with empty text both leave text and attributes as
    // they were.
    state.apply_pause_text({pause::event_key_wait, 12, 0xE1, "CD"});
    state.apply_pause_text({pause::event_characters, 13, 0xE1, ""});
    EXPECT_EQ(state.text.text, before);
    EXPECT_EQ(state.text.attributes, attributes);
}

// Reaching full power raises bullets.clear_timer to 20 when it is lower and never lowers it: 5 and
// 19 become 20, while 25 stays 25. Every case also queues popup kind 3.
TEST(MainLife, FullPowerRaisesTheClearCounterTo20) {
    struct Case {
        std::uint8_t before;
        std::uint8_t after;
    };
    for (const Case c : {Case{5, 20}, Case{19, 20}, Case{25, 25}}) {
        auto run = quiet_run();
        State& state = *run->state;
        state.bullets.clear_timer = c.before;
        item::CollectionEffects effects;
        effects.full_power_reached = true;
        state.on_collection(effects, state.score_state);
        EXPECT_EQ(state.bullets.clear_timer, c.after) << int(c.before);
        EXPECT_TRUE(state.popup.pending);
        EXPECT_EQ(state.popup.kind, 3);
    }
}

// The bonus adds clear_bonus_amounts.awarded to item_score (50 plus that amount) and keeps
// play_rank within the difficulty's floor and ceiling. An all-clear also sets extends from 3 to
// 10. A second call in the same stage is refused and changes neither score_state nor play_rank.
TEST(MainLife, ClearBonus) {
    for (const bool all_clear : {false, true}) {
        auto run = quiet_run();
        State& state = *run->state;
        state.score.extends = 3;
        state.score_state.item_score = 50;
        state.apply_clear_bonus(all_clear);
        ASSERT_TRUE(state.clear_bonus_events.has_value());
        EXPECT_EQ(state.score.extends, all_clear ? 10 : 3);
        EXPECT_EQ(state.score_state.item_score, 50 + state.clear_bonus_amounts.awarded);
        EXPECT_GE(state.play_rank, play_rank_floor(state.difficulty));
        EXPECT_LE(state.play_rank, play_rank_ceiling(state.difficulty));
        const auto score_state = state.score_state;
        const auto rank = state.play_rank;
        expect_logic_error([&] { state.apply_clear_bonus(all_clear); }, "repeated stage-clear bonus");
        EXPECT_EQ(state.score_state, score_state);
        EXPECT_EQ(state.play_rank, rank);
    }
}

// run_statistics takes its three middle arguments as items spawned, enemies spawned and enemies
// killed, in that order. FrameCounts maps its first, second and third values to stage_frames,
// slow_frames and frames. The fourth value (17) appears in no field, and reserved is 0.
TEST(MainLife, RunStatisticsFieldOrder) {
    score::Snapshot score;
    score.score_digits = {1, 2, 3, 4, 5, 6, 7, 8};
    item::ScoreState items;
    items.items_collected = 11;
    items.point_items_total = 12;
    items.top_point_items = 13;
    const FrameCounts counts{14, 15, 16, 17};
    const application::RunStatistics stats = run_statistics(score, items, 21, 22, 23, counts);
    application::RunStatistics expected;
    expected.score_digits = score.score_digits;
    expected.stage_frames = 14;
    expected.items_spawned = 21;
    expected.items_collected = 11;
    expected.point_items = 12;
    expected.point_items_full = 13;
    expected.enemies_spawned = 22;
    expected.enemies_killed = 23;
    expected.reserved = 0;
    expected.slow_frames = 15;
    expected.frames = 16;
    EXPECT_EQ(stats, expected);
}

// The record is read byte by byte by MAINE and OP: little-endian, in this order, bytes 22 and 23 zero.
TEST(MainLife, RunStatisticsBytes) {
    score::Snapshot score;
    score.score_digits = {9, 0, 8, 1, 7, 2, 6, 3};
    item::ScoreState items;
    items.items_collected = 0x0302;
    items.point_items_total = 0x0504;
    items.top_point_items = 0x0706;
    const FrameCounts counts{0x0100, 0x0D0C0B0A, 0x11100F0E, 0};
    const application::RunStatistics stats = run_statistics(score, items, 0x0201, 0x0908, 0x0B0A, counts);
    // The byte comparison below relies on the record being exactly 32 bytes, which its fields fill
    // with no padding.
    static_assert(sizeof(stats) == 32);
    std::array<std::uint8_t, 32> bytes{};
    std::memcpy(bytes.data(), &stats, bytes.size());
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 32>{9, 0, 8, 1, 7, 2, 6, 3,             // score digits as they stand
                                                   0x00, 0x01, 0x01, 0x02, 0x02, 0x03,  // progress, items, collected
                                                   0x04, 0x05, 0x06, 0x07, 0x08, 0x09,  // points, at top, enemies
                                                   0x0A, 0x0B, 0, 0,                    // defeated, always 0
                                                   0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}));
    // A run without items or enemies leaves bytes 10 to 21 zero.
    const application::RunStatistics empty = run_statistics(score, item::ScoreState{}, 0, 0, 0, counts);
    // Reuses the same array; the copy overwrites all 32 bytes.
    std::memcpy(bytes.data(), &empty, bytes.size());
    // The loop runs to 23, so it also rechecks the reserved pair.
    for (std::size_t i = 10; i < 24; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// The game state hands over its own counters: enemies that appeared are those removed (killed or
// gone at the edge), the verdict's denominator.
TEST(MainLife, RunStatisticsOfTheGameState) {
    // State::run_statistics takes items.made as items spawned, enemies.gone as enemies spawned and
    // enemies.killed as killed. It passes score, score_state and frame_counts through, and the
    // distinct values 31 to 40 show where each one lands.
    const auto run = quiet_run();
    State& state = *run->state;
    state.score.score_digits = {1, 2, 3, 4, 5, 6, 7, 8};
    state.score_state.items_collected = 31;
    state.score_state.point_items_total = 32;
    state.score_state.top_point_items = 33;
    state.items.made = 34;
    state.enemies.gone = 35;
    state.enemies.killed = 36;
    state.frame_counts = FrameCounts{37, 38, 39, 40};
    const application::RunStatistics stats = state.run_statistics();
    // The result equals the free function called with those fields, so the member only picks its
    // inputs and adds no arithmetic.
    EXPECT_EQ(stats, run_statistics(state.score, state.score_state, 34, 35, 36, state.frame_counts));
    EXPECT_EQ(stats.items_spawned, 34);
    EXPECT_EQ(stats.enemies_spawned, 35);
    EXPECT_EQ(stats.enemies_killed, 36);
    EXPECT_EQ(stats.stage_frames, 37);
    // frames comes from the third FrameCounts value, 39.
    EXPECT_EQ(stats.frames, 39u);
}

// A score HUD batch is applied in order. The kind 0 entry writes its string at column 60, row 6
// with attribute 0xE1, exactly as put_string does on a copy. The kind 1 entry changes no cell and
// makes no sound. The kind 3 entry turns its fourth field, 7, into one play action.
TEST(MainLife, ScoreHudEvents) {
    auto run = quiet_run();
    State& state = *run->state;
    std::vector<sound::Action> sounds;
    state.sound_hook = [&](const sound::Action& a) { sounds.push_back(a); };
    registration::TextPlane expected = state.text;
    expected.put_string(60, 6, "\xA1", 0xE1);
    state.apply_score_hud({{0, 60, 6, 0xE1, "\xA1"}, {1, 0, 0, 0, {}}, {3, 0, 0, 7, {}}});
    EXPECT_EQ(state.text.text, expected.text);
    EXPECT_EQ(state.text.attributes, expected.attributes);
    EXPECT_EQ(sounds, (std::vector<sound::Action>{{sound::Action::play, 7, {}}}));
}

}  // namespace
}  // namespace vesk::portable::gameplay
