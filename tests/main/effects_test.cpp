/*
 * Tests for the spark and gather effect systems. Sparks live in 96 slots that a ring offset walks
 * 16 units per slot. `initialize` gives each slot an angle, `add_random` and `add_circle` start
 * sparks at the slot the offset names and move the offset on, and `update` moves sparks under
 * gravity until they expire or leave the field. Gather circles start from `request` or `add`,
 * shrink on each `update`, and hand their bullet template to a release callback once, when the
 * radius reaches zero. The pixel functions read fixed 8×8 images and refuse coordinates outside
 * them.
 */
#include "main/effects.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
using vp::motion::Point;

namespace {

using vesk::test::expect_throw_message;

// Slot i gets angle 8 * i (wrapping).
vp::spark::System sparks_with_angles() {
    // `initialize` calls the generator once per slot in slot order, so slot i gets 8 * i modulo
    // 256. Later tests can then predict a spark's velocity as `polar` of that angle.
    vp::spark::System sparks;
    std::uint8_t next = 0;
    sparks.initialize([&] {
        const std::uint8_t value = next;
        next = static_cast<std::uint8_t>(next + 8);
        return value;
    });
    return sparks;
}

// Only state 1 counts as live; state 2, which a spark takes on leaving the field, is not counted.
int active_count(const vp::spark::System& sparks) {
    int n = 0;
    for (const auto& s : sparks.slots) {
        n += s.state == 1 ? 1 : 0;
    }
    return n;
}

}  // namespace

// A generator that starts at 1 yields 1 for slot 0 and 96 for slot 95, which shows one call per
// slot, in order. The offset 0x0130 loses only its low byte.
TEST(Sparks, InitializeGivesAnglesInSlotOrderAndClearsTheOffsetLowByte) {
    vp::spark::System sparks;
    sparks.ring_offset = 0x0130;
    std::uint8_t next = 1;
    sparks.initialize([&] { return next++; });
    EXPECT_EQ(sparks.slots[0].angle, 1);
    EXPECT_EQ(sparks.slots[95].angle, 96);
    EXPECT_EQ(sparks.ring_offset, 0x0100);
}

TEST(Sparks, PointsOutsideThePlayfieldAreDropped) {
    struct Case {
        Point point;
        bool made;
    };
    // The accepted range is x from 0 to 6144 and y from 0 to 5888, both ends included.
    // `ring.samples` shows that a random byte is drawn only when a spark is actually made.
    const Case cases[] = {{{6144, 100}, true}, {{6145, 100}, false}, {{100, 5888}, true},
                          {{100, 5889}, false}, {{-1, 100}, false}, {{0, 0}, true}};
    for (const Case& c : cases) {
        vp::spark::System sparks = sparks_with_angles();
        vp::randring::SharedRandomRing ring;
        sparks.add_random(c.point, 32, 1, ring);
        EXPECT_EQ(active_count(sparks), c.made ? 1 : 0) << c.point.x << "," << c.point.y;
        EXPECT_EQ(ring.samples, c.made ? 1u : 0u);
        vp::spark::System circle = sparks_with_angles();
        circle.add_circle(c.point, 32, 1);
        EXPECT_EQ(active_count(circle), c.made ? 1 : 0);
    }
}

TEST(Sparks, RandomAddSkipsBusySlotsAndDrawsOnlyForFreeOnes) {
    vp::spark::System sparks = sparks_with_angles();
    // The walk starts at slot 94 with slot 95 busy. Asking for 3 visits slots 94, 95 and 0: the
    // busy slot is passed over without a draw. Byte 5 goes to slot 94 and byte 30 to slot 0, each
    // added to the base speed 32, and the offset ends at slot 1.
    sparks.ring_offset = 16 * 94;
    sparks.slots[95].state = 1;
    vp::randring::SharedRandomRing ring;
    ring.bytes[0] = 5;
    ring.bytes[1] = 30;
    sparks.add_random({1000, 1000}, 32, 3, ring);
    EXPECT_EQ(ring.samples, 2u);
    EXPECT_EQ(sparks.ring_offset, 16);  // wrapped past slot 95
    EXPECT_EQ(sparks.slots[94].motion.velocity, vp::motion::polar(static_cast<std::uint8_t>(8 * 94), 32 + 5));
    EXPECT_EQ(sparks.slots[0].motion.velocity, vp::motion::polar(0, 32 + 30));
    EXPECT_EQ(sparks.slots[0].motion.current, (Point{1000, 1000}));
    EXPECT_EQ(sparks.slots[0].age, 0);
}

TEST(Sparks, CircleAnglesDescendFromZero) {
    vp::spark::System sparks = sparks_with_angles();
    sparks.add_circle({1000, 1000}, 100, 4);
    // With 4 sparks the angle step is 256 / 4 = 64, taken downward from 0. The offset ends 4 slots
    // on, at 4 × 16 = 64.
    const std::uint8_t angles[] = {0, 192, 128, 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sparks.slots[i].motion.velocity, vp::motion::polar(angles[i], 100)) << i;
    }
    EXPECT_EQ(sparks.ring_offset, 64);
}

TEST(Sparks, CircleOfMoreThan255UsesTheWrapped16BitNumerator) {
    vp::spark::System sparks = sparks_with_angles();
    sparks.add_circle({1000, 1000}, 100, 300);
    // 300 x 256 = 76800 wraps to 11264; 11264 / 300 = 37, then 11008 / 300 = 36.
    EXPECT_EQ(sparks.slots[0].motion.velocity, vp::motion::polar(37, 100));
    EXPECT_EQ(sparks.slots[1].motion.velocity, vp::motion::polar(36, 100));
    // 300 sparks go round the 96 slots more than three times, so every slot ends live. The offset
    // stops 300 mod 96 = 12 slots on, which is 192.
    EXPECT_EQ(active_count(sparks), 96);
    EXPECT_EQ(sparks.ring_offset, (300 % 96) * 16);
}

TEST(Sparks, RefusalsChangeNothing) {
    vp::spark::System sparks = sparks_with_angles();
    const auto before = sparks;
    // The zero divisor is refused before anything is written; the whole system compares equal to
    // its earlier copy.
    expect_throw_message<std::domain_error>([&] { sparks.add_circle({10, 10}, 5, 0); }, "zero spark circle divisor");
    EXPECT_EQ(sparks, before);
    vp::randring::SharedRandomRing ring;
    // 8 is not a multiple of 16, 1536 is 96 × 16 (one past the last slot), and 0xFFF0 is far
    // outside. All three refuse every call without drawing from the ring or starting a spark.
    for (std::uint16_t offset : {8, 1536, 0xFFF0}) {
        sparks.ring_offset = offset;
        expect_throw_message<std::out_of_range>([&] { sparks.add_random({10, 10}, 5, 1, ring); },
                                                "corrupted spark ring offset");
        expect_throw_message<std::out_of_range>([&] { sparks.add_circle({10, 10}, 5, 1); },
                                                "corrupted spark ring offset");
        expect_throw_message<std::out_of_range>([&] { sparks.slot(); }, "corrupted spark ring offset");
    }
    EXPECT_EQ(ring.samples, 0u);
    EXPECT_EQ(active_count(sparks), 0);
}

TEST(Sparks, FallAndLiveAtMost41Updates) {
    vp::spark::System sparks = sparks_with_angles();
    // Speed 0 leaves gravity as the only motion, so the fall is the sum 0 + 1 + … + 40.
    sparks.add_circle({3000, 1000}, 0, 1);
    int updates = 0;
    while (sparks.slots[0].state == 1) {
        sparks.update();
        ++updates;
    }
    EXPECT_EQ(updates, 41);
    // Gravity: the velocity grows by one after each move, so y = 1000 + 0 + 1 + ... + 40.
    EXPECT_EQ(sparks.slots[0].motion.current.y, 1000 + 40 * 41 / 2);
    // After 41 updates the slot has left state 1; one more update sets it to 0.
    sparks.update();
    EXPECT_EQ(sparks.slots[0].state, 0);

    // Leaving the field ends it at once.
    vp::spark::System leaving = sparks_with_angles();
    leaving.add_circle({6144, 1000}, 100, 1);  // angle 0: x 6244, past 6207
    leaving.update();
    // Leaving the field sets state 2 at once, with age still 0 and no gravity steps counted.
    EXPECT_EQ(leaving.slots[0].state, 2);
    EXPECT_EQ(leaving.slots[0].age, 0);
}

TEST(Sparks, SlotAndAdvanceWalkTheRing) {
    vp::spark::System sparks;
    // `slot()` reads the slot at offset / 16. `advance` from the last slot (offset 1520) wraps to
    // 0.
    sparks.ring_offset = 16 * 95;
    EXPECT_EQ(&sparks.slot(), &sparks.slots[95]);
    sparks.advance();
    EXPECT_EQ(sparks.ring_offset, 0);
}

TEST(SparkImages, PixelsMatchTheTableAndRefuseOutside) {
    // Image 0 row 3 is 0x1F; image 7 row 3 is 0x99; images 4..6 repeat 1..3.
    for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(vp::spark::pixel(0, x, 3), x >= 3) << x;
        EXPECT_EQ(vp::spark::pixel(7, x, 3), x == 0 || x == 3 || x == 4 || x == 7) << x;
        for (std::uint32_t y = 0; y < 8; ++y) {
            EXPECT_EQ(vp::spark::pixel(4, x, y), vp::spark::pixel(1, x, y));
            EXPECT_EQ(vp::spark::pixel(6, x, y), vp::spark::pixel(3, x, y));
        }
    }
    // There are eight images of 8 × 8 pixels, so an index, x or y of 8 is refused with "spark
    // pixel".
    for (auto [i, x, y] : {std::tuple{8u, 0u, 0u}, std::tuple{0u, 8u, 0u}, std::tuple{0u, 0u, 8u}}) {
        expect_throw_message<std::out_of_range>([i = i, x = x, y = y] { vp::spark::pixel(i, x, y); }, "spark pixel");
    }
}

namespace {

// A gather request carries the circle's radius in `value` and its dot count in `second_value`. The
// template is the volley released when the circle closes.
vp::bullet::Event gather_event(Point origin) {
    vp::bullet::Event event;
    event.kind = vp::bullet::EventKind::gather_request;
    event.point = origin;
    event.value = 1024;
    event.second_value = 8;
    event.bullet_template.spawn_mode = 1;
    event.bullet_template.pattern = 38;
    event.bullet_template.count = 12;
    event.bullet_template.origin = origin;
    return event;
}

}  // namespace

TEST(Gather, RequestCircleReleasesOnceAfter32UpdatesAtItsCentre) {
    vp::gather::System gathers;
    // The request copies the radius 1024 and 8 dots, and derives shrink as 1024 / 32 = 32. Colour
    // 9 and rotation step 2 come from the request itself, not from the event.
    ASSERT_TRUE(gathers.request(gather_event({2000, 1500})));
    const auto& c = gathers.circles[0];
    EXPECT_EQ(c.radius, 1024);
    EXPECT_EQ(c.shrink, 32);
    EXPECT_EQ(c.dots, 8);
    EXPECT_EQ(c.colour, 9);
    EXPECT_EQ(c.rotation_step, 2);
    EXPECT_EQ(gathers.gather_template,
              (vp::gather::Template{{2000, 1500}, {0, 0}, 1024, 8, 0, 9, 2}));
    std::vector<std::pair<int, vp::enemy::BulletTemplate>> released;
    int update = 0;
    auto release = [&](const vp::enemy::BulletTemplate& t) { released.emplace_back(update, t); };
    // 1024 shrinking by 32 per update reaches 0 on update 32. The single release happens there,
    // and the circle is free (state 0) for the remaining eight updates.
    for (update = 1; update <= 40; ++update) {
        gathers.update(release);
    }
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].first, 32);
    EXPECT_EQ(released[0].second.origin, (Point{2000, 1500}));
    EXPECT_EQ(released[0].second.count, 12);
    EXPECT_EQ(released[0].second.spawn_mode, 1);
    EXPECT_EQ(c.state, 0);
}

TEST(Gather, RequestRefusesOtherEventKinds) {
    vp::gather::System gathers;
    auto event = gather_event({0, 0});
    event.kind = vp::bullet::EventKind::converted;
    expect_throw_message<std::invalid_argument>([&] { gathers.request(event); }, "not a gather request");
    EXPECT_EQ(gathers, vp::gather::System{});
}

TEST(Gather, AddedCircleMovesShrinksAndMayReleaseNothing) {
    vp::gather::System gathers;
    // The template order is centre, velocity, radius, dots, an unnamed field, colour and rotation
    // step, matching the request's values in the earlier test. Shrink is 100 / 32 = 3.
    const vp::gather::Template shape{{1000, 1000}, {16, 0}, 100, 4, 0, 7, 250};
    vp::enemy::BulletTemplate volley;
    volley.spawn_mode = 2;
    volley.pattern = 1;
    ASSERT_TRUE(gathers.add(shape, volley, false));
    // Added with `true`, the stored volley keeps its pattern but its spawn mode becomes 0, and
    // this circle releases nothing when it ends.
    ASSERT_TRUE(gathers.add(shape, volley, true));
    EXPECT_EQ(gathers.gather_template, shape);
    EXPECT_EQ(gathers.circles[0].shrink, 3);
    EXPECT_EQ(gathers.circles[1].bullet_template.spawn_mode, 0);
    EXPECT_EQ(gathers.circles[1].bullet_template.pattern, 1);
    std::vector<Point> origins;
    for (int i = 0; i < 23; ++i) {
        gathers.update([&](const vp::enemy::BulletTemplate& t) { origins.push_back(t.origin); });
        if (i == 0) {
            // After one update the radius is 97, the old radius 100 is kept, rotation has moved by
            // the step 250, and the centre has moved by the velocity 16.
            EXPECT_EQ(gathers.circles[0].radius, 97);
            EXPECT_EQ(gathers.circles[0].previous_radius, 100);
            EXPECT_EQ(gathers.circles[0].rotation, 250);
            EXPECT_EQ(gathers.circles[0].motion.current, (Point{1016, 1000}));
        }
    }
    // 100 - 3 x 23 = 31: both end on the 23rd update; only the first releases, at its moved centre.
    EXPECT_EQ(origins, (std::vector<Point>{{1000 + 23 * 16, 1000}}));
    EXPECT_EQ(gathers.circles[1].state, 2);

    // A negative radius shrinks toward zero too (-100 / 32 = -3) and the circle ends at once.
    vp::gather::System odd;
    odd.add({{0, 0}, {0, 0}, -100, 1, 0, 1, 0}, volley, false);
    EXPECT_EQ(odd.circles[0].shrink, -3);
}

TEST(Gather, AllCirclesInUseRefusesButStillCopiesTheTemplate) {
    vp::gather::System gathers;
    // Marking every circle busy leaves no free slot for `add` or `request`.
    for (auto& c : gathers.circles) {
        c.state = 2;
    }
    const vp::gather::Template shape{{5, 5}, {0, 0}, 64, 4, 0, 3, 1};
    EXPECT_FALSE(gathers.add(shape, {}, true));
    EXPECT_EQ(gathers.gather_template, shape);
    EXPECT_FALSE(gathers.request(gather_event({1, 1})));
}

TEST(Gather, PointsAreTheDotsInsideTheField) {
    vp::gather::System gathers;
    gathers.add({{3000, 3000}, {0, 0}, 512, 4, 0, 6, 0}, {}, true);
    // With 4 dots the spokes are 64 apart, and rotation 16 shifts dot i to angle 64 * i + 16.
    gathers.circles[0].rotation = 16;
    const auto points = gathers.points();
    ASSERT_EQ(points.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const Point offset = vp::motion::polar(static_cast<std::uint8_t>(64 * i + 16), 512);
        EXPECT_EQ(points[i].point, (Point{static_cast<std::int16_t>(3000 + offset.x), static_cast<std::int16_t>(3000 + offset.y)}));
        EXPECT_EQ(points[i].colour, 6);
    }
    // Near the corner only the dots with x and y at least -63 remain.
    vp::gather::System corner;
    corner.add({{0, 0}, {0, 0}, 512, 4, 0, 6, 0}, {}, true);
    EXPECT_EQ(corner.points().size(), 2u);  // angles 0 and 64
    // With more than 127 dots the spoke products turn negative as signed 16-bit values.
    vp::gather::System many;
    many.add({{3000, 3000}, {0, 0}, 256, 200, 0, 6, 0}, {}, true);
    const auto dots = many.points();
    ASSERT_EQ(dots.size(), 200u);
    // Dot 128 gives 128 × 256 = 32768, which is −32768 as a signed 16-bit value. Divided by 200
    // that is −163, and its low byte is the angle used.
    const Point offset = vp::motion::polar(static_cast<std::uint8_t>(-32768 / 200), 256);
    EXPECT_EQ(dots[128].point, (Point{static_cast<std::int16_t>(3000 + offset.x), static_cast<std::int16_t>(3000 + offset.y)}));
}

TEST(Gather, DotImage) {
    // The dot image is 8 × 8; an x or y of 8 is refused with "gather pixel".
    EXPECT_FALSE(vp::gather::pixel(0, 0));
    EXPECT_TRUE(vp::gather::pixel(2, 0));
    EXPECT_TRUE(vp::gather::pixel(0, 2));
    EXPECT_FALSE(vp::gather::pixel(7, 7));
    expect_throw_message<std::out_of_range>([] { vp::gather::pixel(8, 0); }, "gather pixel");
    expect_throw_message<std::out_of_range>([] { vp::gather::pixel(0, 8); }, "gather pixel");
}
