/*
 * Tests a two-phase selection state machine that first picks a character and then a shot, driven
 * by menu inputs and limited by an availability table. Each test hands `run` a table, the expected
 * starting snapshot and a list of steps. `run` builds a `State`, checks its starting fields, then
 * feeds each input in order and compares the returned `Outcome` and the fields after each one. A
 * failure message carries the calling test's line and the offending input.
 */
#include "op/selection.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::portable::selection {
namespace {

using application::Playchar;
using application::ShotType;
using Input = menu::Input;
using I = menu::Input;

// Tables are indexed [character][shot]. For example, `only_11` allows character 1 with shot 1 and
// nothing else.
constexpr Availability all{{{true, true}, {true, true}}};
constexpr Availability only_11{{{false, false}, {false, true}}};
constexpr Availability none{{{false, false}, {false, false}}};

// Phase 0 is choosing the character and phase 1 is choosing the shot; a confirm moves from 0 to 1
// in every test.
struct Snapshot {
    std::uint8_t phase;
    int character;
    int shot;
};

// `line` is the caller's `__LINE__`, so a mismatch names the scenario that produced it.
void expect_state(const State& state, Snapshot s, int line) {
    EXPECT_EQ(state.phase, s.phase) << "line " << line;
    EXPECT_EQ(static_cast<int>(state.character), s.character) << "line " << line;
    EXPECT_EQ(static_cast<int>(state.shot), s.shot) << "line " << line;
}

// Runs inputs from a fresh state and checks the state and outcome after each.
struct Step {
    Input input;
    Snapshot after;
    Outcome outcome;
};

// An empty `{}` outcome means nothing is decided yet. Only the final confirm or cancel of a run
// carries `chosen` or `cancelled` together with the pair.
void run(const Availability& table, Snapshot start, const std::vector<Step>& steps, int line) {
    State state(table);
    expect_state(state, start, line);
    for (const Step& step : steps) {
        EXPECT_EQ(state.handle(step.input), step.outcome) << "line " << line << " input " << int(step.input);
        expect_state(state, step.after, line);
    }
}

// In phase 0, left and right wrap between the two characters and up and down do nothing. In phase
// 1 the roles swap: up and down wrap between the shots and left and right do nothing.
TEST(Selection, AllPairsAvailable) {
    run(all, {0, 0, 0},
        {
            {I::right, {0, 1, 0}, {}},
            {I::right, {0, 0, 0}, {}},
            {I::left, {0, 1, 0}, {}},
            {I::up, {0, 1, 0}, {}},
            {I::down, {0, 1, 0}, {}},
            {I::confirm, {1, 1, 0}, {}},
            {I::down, {1, 1, 1}, {}},
            {I::down, {1, 1, 0}, {}},
            {I::up, {1, 1, 1}, {}},
            {I::left, {1, 1, 1}, {}},
            {I::right, {1, 1, 1}, {}},
            {I::confirm, {1, 1, 1}, {Outcome::chosen, Playchar{1}, ShotType{1}}},
        },
        __LINE__);
}

// Cancel in phase 1 goes back to phase 0 but keeps the shot cursor at 1. The second cancel reports
// that pair (0, 1) with `cancelled`.
TEST(Selection, CancelReturnsToTheCharacterThenLeaves) {
    run(all, {0, 0, 0},
        {
            {I::confirm, {1, 0, 0}, {}},
            {I::down, {1, 0, 1}, {}},
            {I::cancel, {0, 0, 1}, {}},
            {I::cancel, {0, 0, 1}, {Outcome::cancelled, Playchar{0}, ShotType{1}}},
        },
        __LINE__);
}

TEST(Selection, OnlyOnePairAvailable) {
    // With only (1, 1) allowed, the state starts on character 1, ignores left and right, and
    // confirming puts the shot cursor straight on 1.
    run(only_11, {0, 1, 0},
        {
            {I::left, {0, 1, 0}, {}},
            {I::right, {0, 1, 0}, {}},
            {I::confirm, {1, 1, 1}, {}},
            {I::up, {1, 1, 1}, {}},
            {I::down, {1, 1, 1}, {}},
            {I::confirm, {1, 1, 1}, {Outcome::chosen, Playchar{1}, ShotType{1}}},
        },
        __LINE__);
}

TEST(Selection, UnavailableShotsAndCharactersAreSkipped) {
    // Character 0 only with shot B, character 1 only with shot A.
    const Availability crossed{{{false, true}, {true, false}}};
    // Confirming character 0 lands on its only shot, 1. Moving to character 1 and confirming lands
    // on shot 0, even though the cursor held 1.
    run(crossed, {0, 0, 0},
        {
            {I::confirm, {1, 0, 1}, {}},
            {I::down, {1, 0, 1}, {}},
            {I::cancel, {0, 0, 1}, {}},
            {I::right, {0, 1, 1}, {}},
            {I::confirm, {1, 1, 0}, {}},
            {I::up, {1, 1, 0}, {}},
            {I::confirm, {1, 1, 0}, {Outcome::chosen, Playchar{1}, ShotType{0}}},
        },
        __LINE__);
    // Character 1 unavailable: the state starts on 0 and stays there.
    const Availability first_only{{{true, false}, {false, false}}};
    // Right and left both fail to move because no other character has an allowed shot.
    run(first_only, {0, 0, 0}, {{I::right, {0, 0, 0}, {}}, {I::left, {0, 0, 0}, {}}}, __LINE__);
}

// With nothing allowed, the state behaves like `only_11`: it starts on character 1 and confirms
// shot 1.
TEST(Selection, NoAvailablePairStillConfirmsOneOne) {
    // Kept as the program had it: whether to offer the selection is the caller's call.
    run(none, {0, 1, 0},
        {
            {I::right, {0, 1, 0}, {}},
            {I::confirm, {1, 1, 1}, {}},
            {I::confirm, {1, 1, 1}, {Outcome::chosen, Playchar{1}, ShotType{1}}},
        },
        __LINE__);
    // `playchar_available` is false for a character with no allowed shot, while `available` checks
    // a single pair.
    const State state(none);
    EXPECT_FALSE(state.playchar_available(Playchar{0}));
    EXPECT_FALSE(state.playchar_available(Playchar{1}));
    EXPECT_TRUE(State(only_11).available(Playchar{1}, ShotType{1}));
    EXPECT_FALSE(State(only_11).available(Playchar{1}, ShotType{0}));
}

}  // namespace
}  // namespace vesk::portable::selection
