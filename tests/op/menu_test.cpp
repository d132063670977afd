/*
 * Drives the menu State through handle() one input at a time, checking outcome, cursor, in_options
 * and options after each. The main menu has six items, with the option entry at 4 and quit at 5.
 * The option menu has eight: items 0 to 5 edit one Options field each, 6 restores defaults and 7
 * leaves.
 */
#include "op/menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vesk::portable::menu {
namespace {

using I = Input;

// extra decides whether main item 1 can be reached; options start at their defaults.
State main_menu(bool extra, std::uint8_t cursor) {
    State state(extra, Options{});
    state.cursor = cursor;
    return state;
}

// Sets in_options and the cursor directly instead of confirming item 4 first.
State option_menu(std::uint8_t cursor, Options options = {}) {
    State state(false, options);
    state.in_options = true;
    state.cursor = cursor;
    return state;
}

TEST(Menu, StartsInTheMainMenuOnItemZero) {
    const Options options{3, 6, 0, 0, 2, 0};
    const State state(true, options);
    EXPECT_FALSE(state.in_options);
    EXPECT_EQ(state.cursor, 0);
    EXPECT_TRUE(state.extra_available);
    EXPECT_EQ(state.options, options);
}

TEST(Menu, MainMenuCursorWrapsAndSkipsUnavailableExtra) {
    struct Case {
        bool extra;
        std::uint8_t from;
        Input input;
        std::uint8_t to;
    };
    // Without extra, item 1 is skipped both ways (0 down gives 2, 2 up gives 0); both lists wrap
    // between 0 and 5, and left and right leave the cursor alone.
    const std::vector<Case> cases = {
        {false, 0, I::down, 2}, {false, 2, I::up, 0},   {false, 0, I::up, 5},  {false, 5, I::down, 0},
        {false, 3, I::up, 2},   {false, 4, I::down, 5}, {true, 0, I::down, 1}, {true, 2, I::up, 1},
        {true, 1, I::down, 2},  {true, 0, I::up, 5},    {true, 5, I::down, 0}, {true, 3, I::left, 3},
        {true, 3, I::right, 3},
    };
    for (const Case& c : cases) {
        State state = main_menu(c.extra, c.from);
        EXPECT_EQ(state.handle(c.input), Outcome{}) << c.extra << " " << int{c.from};
        EXPECT_EQ(state.cursor, c.to) << c.extra << " " << int{c.from} << " " << int(c.input);
        EXPECT_FALSE(state.in_options);
        EXPECT_EQ(state.options, Options{});
    }
}

TEST(Menu, MainMenuConfirmAndCancel) {
    struct Case {
        std::uint8_t cursor;
        Input input;
        Outcome outcome;
    };
    // Confirm on items 0 to 3 chooses that item, confirm on 5 quits, and cancel quits with item 5
    // from any cursor.
    const std::vector<Case> cases = {
        {0, I::confirm, {Outcome::chosen, 0}}, {1, I::confirm, {Outcome::chosen, 1}},
        {2, I::confirm, {Outcome::chosen, 2}}, {3, I::confirm, {Outcome::chosen, 3}},
        {5, I::confirm, {Outcome::quit, 5}},   {0, I::cancel, {Outcome::quit, 5}},
        {3, I::cancel, {Outcome::quit, 5}},    {4, I::cancel, {Outcome::quit, 5}},
    };
    for (const Case& c : cases) {
        State state = main_menu(true, c.cursor);
        EXPECT_EQ(state.handle(c.input), c.outcome) << int{c.cursor};
        EXPECT_FALSE(state.in_options);
    }
    // Item 4 opens the option menu on its first item.
    State state = main_menu(false, 4);
    EXPECT_EQ(state.handle(I::confirm), Outcome{});
    EXPECT_TRUE(state.in_options);
    EXPECT_EQ(state.cursor, 0);
}

TEST(Menu, OptionMenuCursorWrapsOverEightItems) {
    const struct {
        std::uint8_t from;
        Input input;
        std::uint8_t to;
    } cases[] = {{7, I::down, 0}, {0, I::up, 7}, {5, I::down, 6}, {6, I::up, 5}};
    for (const auto& c : cases) {
        State state = option_menu(c.from);
        EXPECT_EQ(state.handle(c.input), Outcome{});
        EXPECT_EQ(state.cursor, c.to) << int{c.from};
        EXPECT_TRUE(state.in_options);
    }
}

TEST(Menu, OptionsStepAndWrapTheEffectOptionBackwards) {
    struct Case {
        std::uint8_t cursor;
        Options before;
        Input input;
        Options after;
    };
    const Options d{1, 3, 2, 2, 1, 1};
    // Item 0 wraps over 0..3, item 1 over 1..6, items 2 and 3 over 0..2, and item 5 flips 0 and 1;
    // confirm acts as right. Item 4 runs the other way: right and confirm count down, left counts
    // up. Items 6 and 7 ignore left and right.
    const std::vector<Case> cases = {
        {0, {0, 3, 2, 2, 1, 1}, I::left, {3, 3, 2, 2, 1, 1}},
        {0, {3, 3, 2, 2, 1, 1}, I::right, {0, 3, 2, 2, 1, 1}},
        {0, d, I::confirm, {2, 3, 2, 2, 1, 1}},
        {1, {1, 6, 2, 2, 1, 1}, I::confirm, {1, 1, 2, 2, 1, 1}},
        {1, {1, 1, 2, 2, 1, 1}, I::left, {1, 6, 2, 2, 1, 1}},
        {2, {1, 3, 2, 2, 1, 1}, I::right, {1, 3, 0, 2, 1, 1}},
        {2, {1, 3, 0, 2, 1, 1}, I::left, {1, 3, 2, 2, 1, 1}},
        {3, {1, 3, 2, 2, 1, 1}, I::right, {1, 3, 2, 0, 1, 1}},
        {3, {1, 3, 2, 0, 1, 1}, I::left, {1, 3, 2, 2, 1, 1}},
        {4, {1, 3, 2, 2, 0, 1}, I::right, {1, 3, 2, 2, 2, 1}},
        {4, {1, 3, 2, 2, 2, 1}, I::left, {1, 3, 2, 2, 0, 1}},
        {4, {1, 3, 2, 2, 1, 1}, I::confirm, {1, 3, 2, 2, 0, 1}},
        {4, {1, 3, 2, 2, 1, 1}, I::left, {1, 3, 2, 2, 2, 1}},
        {5, {1, 3, 2, 2, 1, 1}, I::left, {1, 3, 2, 2, 1, 0}},
        {5, {1, 3, 2, 2, 1, 0}, I::right, {1, 3, 2, 2, 1, 1}},
        {6, {0, 5, 0, 0, 2, 0}, I::left, {0, 5, 0, 0, 2, 0}},
        {6, {0, 5, 0, 0, 2, 0}, I::right, {0, 5, 0, 0, 2, 0}},
        {7, {0, 5, 0, 0, 2, 0}, I::right, {0, 5, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        State state = option_menu(c.cursor, c.before);
        EXPECT_EQ(state.handle(c.input), Outcome{});
        EXPECT_EQ(state.options, c.after) << int{c.cursor} << " " << int(c.input);
        // Editing never moves the cursor or leaves the option menu.
        EXPECT_EQ(state.cursor, c.cursor);
        EXPECT_TRUE(state.in_options);
    }
}

TEST(Menu, ResetSetsMusicTwoUnlikeTheFirstRunRecord) {
    // Confirm on item 6 writes all six fields at once, whatever they held.
    State state = option_menu(6, Options{0, 6, 0, 0, 2, 0});
    EXPECT_EQ(state.handle(I::confirm), Outcome{});
    EXPECT_EQ(state.options, (Options{1, 3, 2, 2, 1, 1}));
    EXPECT_EQ(state.options.bgm, 2);
    EXPECT_EQ(state.cursor, 6);
    EXPECT_TRUE(state.in_options);
}

TEST(Menu, LeavingTheOptionMenuKeepsTheEditsAndLandsOnItemFour) {
    // Cancel from item 3 and confirm on item 7 both leave, and the earlier lives edit must survive
    // either exit.
    for (const auto& [cursor, input] : std::vector<std::pair<std::uint8_t, Input>>{{3, I::cancel}, {7, I::confirm}}) {
        State state = option_menu(1, Options{1, 3, 2, 2, 1, 1});
        state.handle(I::right);  // lives 4
        state.cursor = cursor;
        EXPECT_EQ(state.handle(input), Outcome{});
        EXPECT_FALSE(state.in_options);
        EXPECT_EQ(state.cursor, item_options);
        EXPECT_EQ(state.options.lives, 4);
    }
}

}  // namespace
}  // namespace vesk::portable::menu
