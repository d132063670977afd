/*
 * Tests `staff::Script`, which takes a picture-size lookup and a phase and builds a flat vector of
 * `Event`s for the staff roll; the tests inspect that vector by position, by kind and by exact
 * equality. One roll, built with the default sizes and phase 0, is computed once and shared by
 * every test that only reads it. The checks cover the opening and closing events, the order of
 * picture-pair loads, the measures, how each dissolve ends, the plane offsets of three styles,
 * which inputs change the result, and the failure messages.
 */
#include "maine/staff_roll.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/maine_printers.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace staff = vp::staff;
using staff::Event;
using staff::Kind;
using Events = std::vector<Event>;

namespace {

// Fields left out default to 0 and an empty text, so ev(Kind::show, 1) expects b, c and d to be 0
// and the text to be empty.
Event ev(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0, std::string text = {}) {
    return Event{kind, a, b, c, d, std::move(text)};
}

// 64 x 32 pictures, except the sizes given in `special`.
staff::DimensionLookup sizes(std::map<std::string, staff::Dimensions> special = {}) {
    // `special` is captured by value, so the map stays alive after sizes() returns and the lookup
    // is called later by Script.
    return [special](const std::string& name) {
        const auto it = special.find(name);
        if (it != special.end()) return it->second;
        // Names under 8 characters or not starting with "SFF" throw the same out_of_range a map
        // lookup would; rfind(..., 0) only matches the prefix. "SFF1.CDG" has exactly 8 characters
        // and passes.
        if (name.size() < 8 || name.rfind("SFF", 0) != 0) throw std::out_of_range("map::at");
        return staff::Dimensions{64, 32};
    };
}

const Events& roll() {
    // The function-local static builds the default roll once and all read-only tests share it;
    // DependsOnlyOnTheSizesAndThePhase compares fresh scripts against it.
    static const Events events = staff::Script(sizes(), 0).events;
    return events;
}

// Positions come out in ascending order, and the result is empty when no event has that kind.
std::vector<std::size_t> indices_of(const Events& events, Kind kind) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == kind) out.push_back(i);
    return out;
}

std::size_t index_of(const Events& events, const Event& event) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i] == event) return i;
    // A missing event yields events.size(), so an EXPECT_LT or "+ 1 ==" comparison involving it
    // fails instead of reading out of range.
    return events.size();
}

}  // namespace

TEST(StaffRollScript, KindNames) {
    EXPECT_EQ(staff::kind_name(Kind::tone), "tone");
    EXPECT_EQ(staff::kind_name(Kind::cdg_free_all), "cdg_free_all");
    EXPECT_EQ(staff::kind_name(Kind::vsync), "vsync");
    // A value with no name, cast from 23, gives an empty name.
    EXPECT_EQ(staff::kind_name(static_cast<Kind>(23)), "");
}

TEST(StaffRollScript, StartsWithTheFirstBackgroundAndEndsWithTheFadeOut) {
    const Events& events = roll();
    const Events start{ev(Kind::tone, 0),
                       ev(Kind::access, 1),
                       ev(Kind::pi_load, 0, 0, 0, 0, "SFF1.PI"),
                       ev(Kind::pi_palette),
                       ev(Kind::pi_put, 0, 0),
                       ev(Kind::pi_free),
                       ev(Kind::copy_page, 0),
                       ev(Kind::snap),
                       ev(Kind::bgm_control, 0x0100),
                       ev(Kind::bgm_load, 0x0600, 0, 0, 0, "STAFF"),
                       ev(Kind::bgm_control, 0),
                       ev(Kind::fade, 1, 12),
                       ev(Kind::cdg_load, 0, 0, 0, 0, "SFF1.CDG"),
                       ev(Kind::cdg_load, 1, 1, 0, 0, "SFF1B.CDG"),
                       ev(Kind::measure, 3, 64),
                       ev(Kind::access, 0),
                       ev(Kind::show, 1)};
    ASSERT_GT(events.size(), start.size());
    // The first 17 events must match `start` exactly; the ASSERT above guarantees the slice is in
    // range.
    EXPECT_EQ(Events(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(start.size())), start);
    EXPECT_EQ(Events(events.end() - 3, events.end()),
              (Events{ev(Kind::bg_free), ev(Kind::cdg_free_all), ev(Kind::fade, 0, 4)}));

    // The pairs in their order, the second background, the measures and the fallbacks.
    std::vector<std::string> loads;
    for (std::size_t i : indices_of(events, Kind::cdg_load)) loads.push_back(events[i].text);
    EXPECT_EQ(loads, (std::vector<std::string>{"SFF1.CDG", "SFF1B.CDG", "SFF2.CDG", "SFF2B.CDG", "SFF3.CDG",
                                               "SFF3B.CDG", "SFF4.CDG", "SFF4B.CDG", "SFF5.CDG", "SFF5B.CDG",
                                               "SFF8.CDG", "SFF8B.CDG", "SFF9.CDG", "SFF9B.CDG", "SFF6.CDG",
                                               "SFF6B.CDG", "SFF7.CDG", "SFF7B.CDG"}));
    std::vector<int> measures;
    for (std::size_t i : indices_of(events, Kind::measure)) {
        measures.push_back(events[i].a);
        // Measure 3 is the only one whose b is 64; every later measure has b 160.
        EXPECT_EQ(events[i].b, events[i].a == 3 ? 64 : 160);
    }
    EXPECT_EQ(measures, (std::vector<int>{3, 7, 11, 19, 23, 27, 31, 35, 39, 43, 48}));
    // The second background must be loaded before measure 23 begins.
    EXPECT_LT(index_of(events, ev(Kind::pi_load, 0, 0, 0, 0, "SFF2.PI")), index_of(events, ev(Kind::measure, 23, 160)));
    // Freeing slot 2 must be the event immediately before the load whose a is 4.
    EXPECT_EQ(index_of(events, ev(Kind::cdg_free, 2)) + 1, index_of(events, ev(Kind::cdg_load, 4, 0, 0, 0, "SFF5.CDG")));
}

TEST(StaffRollScript, EachDissolveEndsAsItShould) {
    const Events& events = roll();
    // Nine dissolves in: the whole picture, then the flip and the copy onto page 1.
    const std::vector<std::size_t> puts = indices_of(events, Kind::cdg_put);
    ASSERT_EQ(puts.size(), 9u);
    for (std::size_t i : puts) {
        // Every dissolve-in draws at an x that is a multiple of 8.
        EXPECT_EQ(events[i].a % 8, 0);
        EXPECT_EQ(Events(events.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         events.begin() + static_cast<std::ptrdiff_t>(i) + 5),
                  (Events{ev(Kind::vsync, 2), ev(Kind::show, 0), ev(Kind::access, 1), ev(Kind::copy_page, 1)}));
    }
    EXPECT_EQ(events[puts[0]], ev(Kind::cdg_put, 352, 160, 0));
    EXPECT_EQ(events[puts[8]], ev(Kind::cdg_put, 32, 336, 0));
    // Four dissolves out and two paired ones: a last restore of margin 31, then copy_page 0.
    int outs = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        // A dissolve-out ends with a bg_rect directly followed by copy_page 0. Its size is the 64
        // x 32 picture grown by a margin of 31 on each side, so 64 + 62 by 32 + 62.
        if (events[i] != ev(Kind::copy_page, 0) || events[i - 1].kind != Kind::bg_rect) continue;
        const Event& last = events[i - 1];
        EXPECT_EQ(last.c, 64 + 62);
        EXPECT_EQ(last.d, 32 + 62);
        ++outs;
    }
    // Four plain dissolves out plus two paired ones give exactly six matches.
    EXPECT_EQ(outs, 6);
    // The dissolve in at the same place restores this area too, before its last draws.
    std::size_t first_out = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i] == ev(Kind::bg_rect, 352 - 31, 160 - 31, 64 + 62, 32 + 62)) first_out = i;
    // If there is no match, first_out stays 0; events[1] is access 1, so the following expectation
    // fails rather than passing by accident.
    ASSERT_LT(first_out + 1, events.size());
    EXPECT_EQ(events[first_out + 1], ev(Kind::copy_page, 0));
    // 63 steps each, two frames a step.
    EXPECT_EQ(indices_of(events, Kind::vsync).size(), 15u * 63);
}

TEST(StaffRollScript, PlaneOffsetsOfTheThreeStyles) {
    const Events& events = roll();
    // A level is grcg_on, four plane events, then grcg_off; the lambda checks both ends and
    // returns the four planes.
    const auto planes_after = [&](std::size_t grcg_on) {
        EXPECT_EQ(events[grcg_on], ev(Kind::grcg_on));
        EXPECT_EQ(events[grcg_on + 5], ev(Kind::grcg_off));
        return Events(events.begin() + static_cast<std::ptrdiff_t>(grcg_on) + 1,
                      events.begin() + static_cast<std::ptrdiff_t>(grcg_on) + 5);
    };
    const std::vector<std::size_t> on = indices_of(events, Kind::grcg_on);
    // Style 0 with phase 0: the first level (62, radius 15) at angles 8, 72, 136 and 200.
    // 15 x (cos, sin) of 8 steps: 15 x (251, 50) / 256 rounded down.
    EXPECT_EQ(planes_after(on[0]), (Events{ev(Kind::plane, 352 + 14, 160 + 2, 1, 0), ev(Kind::plane, 352 - 3, 160 + 14, 1, 1),
                                          ev(Kind::plane, 352 - 15, 160 - 3, 1, 2), ev(Kind::plane, 352 + 2, 160 - 15, 1, 3)}));
    // Style 1, the dissolve out at (352, 160): the 40th level has radii 10 and 20.
    const std::size_t out_start = index_of(events, ev(Kind::measure, 7, 160));
    std::size_t level40 = 0;
    // The short-circuit && only increments n for levels after out_start, so level40 is the 40th
    // level of that dissolve.
    for (std::size_t i = 0, n = 0; i < on.size(); ++i)
        if (on[i] > out_start && ++n == 40) level40 = on[i];
    // Angles 96, 64, 224 and 192: dx the x part of (angle, r), dy that of (angle - 64, r).
    EXPECT_EQ(planes_after(level40), (Events{ev(Kind::plane, 352 - 8, 160 + 7, 1, 0), ev(Kind::plane, 352 + 0, 160 + 20, 1, 1),
                                            ev(Kind::plane, 352 + 7, 160 - 8, 1, 2), ev(Kind::plane, 352 + 0, 160 - 20, 1, 3)}));
    // Style 2, the dissolve in at (192, 128) on slot 2: level 62 has radii 15 and 31, dy 0.
    const std::size_t in_start = index_of(events, ev(Kind::bg_rect, 192 - 32, 128 - 32, 64 + 64, 32 + 64));
    std::size_t first = 0;
    for (std::size_t i : on)
        if (i > in_start) {
            first = i;
            break;
        }
    EXPECT_EQ(planes_after(first), (Events{ev(Kind::plane, 192 + 15, 128, 3, 0), ev(Kind::plane, 192 + 31, 128, 3, 1),
                                          ev(Kind::plane, 192 - 15, 128, 3, 2), ev(Kind::plane, 192 - 31, 128, 3, 3)}));
}

TEST(StaffRollScript, DependsOnlyOnTheSizesAndThePhase) {
    // Two scripts built from the same inputs are identical, so the result does not depend on any
    // hidden state.
    EXPECT_EQ(staff::Script(sizes(), 0).events, roll());
    EXPECT_NE(staff::Script(sizes(), 1).events, roll());
    // Changing the size of SFF5.CDG changes the events, because its restore rectangles are derived
    // from it.
    EXPECT_NE(staff::Script(sizes({{"SFF5.CDG", {48, 16}}}), 0).events, roll());
    // Plane sheets are never restored around, so their sizes do not matter.
    EXPECT_EQ(staff::Script(sizes({{"SFF5B.CDG", {48, 16}}}), 0).events, roll());
    const staff::Script script(sizes(), 0);
    // After the whole roll, the script's slot is back at 0.
    EXPECT_EQ(script.slot, 0);
    // Freed slots keep their sizes: the pair dissolve uses slot 2's after it was freed.
    EXPECT_EQ(script.dimensions[2], (staff::Dimensions{64, 32}));
}

TEST(StaffRollScript, Failures) {
    // A width of 0 for SFF2.CDG is refused as a logic_error.
    vt::expect_throw_message<std::logic_error>([] { staff::Script(sizes({{"SFF2.CDG", {0, 32}}}), 0); },
                                               "Staff Roll restore slot is empty");
    // A height of 0 is refused as well, here for SFF1.CDG.
    vt::expect_throw_message<std::logic_error>([] { staff::Script(sizes({{"SFF1.CDG", {64, 0}}}), 0); },
                                               "Staff Roll restore slot is empty");
    // An exception thrown by the lookup passes out of the Script constructor unchanged, with its
    // message kept.
    vt::expect_throw_message<std::out_of_range>(
        [] {
            staff::Script(
                [](const std::string& name) -> staff::Dimensions {
                    if (name == "SFF9B.CDG") throw std::out_of_range("map::at");
                    return {64, 32};
                },
                0);
        },
        "map::at");
}
