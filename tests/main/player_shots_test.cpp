/*
 * Tests the player shot system: the power-to-level lookup, the trigger rhythm, the per-level shot
 * templates and their directions, the pattern counter, slot allocation with its random draws, the
 * laser, entity updates and hit testing, and checkpoint validation. Each test builds a
 * shot::System, either empty or from a hand-made Snapshot, and drives it through advance_trigger,
 * fire, laser_fire, update_entities, hittest or update. It then inspects the snapshot's slots,
 * cache and laser, and the ring's sample count. The order of calls matters: advance_trigger
 * decides which event of a cycle a fire call counts as, and update_entities fills the cache that
 * hittest reads. Shared randomness comes from a SharedRandomRing filled from a seeded Lcg32, so
 * every run draws the same values.
 */
#include "main/player_shots.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>
#include "support/expect_throw.hpp"

namespace {

namespace motion = vesk::portable::motion;
namespace shot = vesk::portable::shot;
using vesk::portable::application::Playchar;
using vesk::portable::application::ShotType;
using vesk::portable::randring::SharedRandomRing;
using vesk::portable::rng::Lcg32;

// Builds the ring from a fixed seed, so two rings made here are equal and a copy can replay the
// draws fire makes. The tests expect zero samples after a fire that needs no draw, so filling
// leaves the sample counter at zero.
SharedRandomRing filled_ring(std::uint32_t seed = 12345) {
    Lcg32 generator{seed, 0};
    SharedRandomRing ring;
    ring.fill(generator);
    return ring;
}

// Raw integers are cast so that cases can loop over characters and types, and so that out-of-range
// values such as 2 can reach fire to be refused.
Playchar character(int c) { return static_cast<Playchar>(c); }
ShotType type(int t) { return static_cast<ShotType>(t); }

// Sums one fire call: live shots, their total damage, and the number of ring draws it made.
struct Volley {
    int shots = 0;
    int damage = 0;
    std::uint64_t draws = 0;
};

// Only state 1 counts as a live shot; free slots (0) and fading or leaving states (2 and up) are
// skipped. Draws are read straight from ring.samples, which equals the draws made by fire because
// the ring starts at zero.
Volley count(const shot::System& system, const SharedRandomRing& ring) {
    Volley v;
    for (const shot::Slot& slot : system.snapshot().slots) {
        if (slot.state != 1) continue;
        ++v.shots;
        v.damage += slot.damage;
    }
    v.draws = ring.samples;
    return v;
}

// The first fire event of a trigger cycle.
Volley first_event(int c, int t, unsigned level, std::optional<motion::Point> target = std::nullopt) {
    shot::System system;
    SharedRandomRing ring = filled_ring();
    // The single trigger advance on a fresh system must report a fire event, so the following fire
    // is the first event of a cycle, where most extras appear.
    EXPECT_TRUE(system.advance_trigger(true));
    system.fire(character(c), type(t), level, {3072, 4000}, ring, target);
    return count(system, ring);
}

using vesk::test::message_of;

// Levels step up at powers 6, 12, 16, 24, 32, 48, 72, 96 and 128; for example 47 gives 5 and 48
// gives 6, and every power from 128 to 255 gives 9.
TEST(PlayerShots, LevelForPower) {
    const std::pair<int, int> cases[] = {{0, 0},  {5, 0},  {6, 1},  {11, 1}, {12, 2},  {16, 3},  {23, 3},
                                         {24, 4}, {32, 5}, {47, 5}, {48, 6}, {71, 6},  {72, 7},  {95, 7},
                                         {96, 8}, {127, 8}, {128, 9}, {200, 9}, {255, 9}};
    for (auto [power, level] : cases)
        EXPECT_EQ(shot::level_for_power(static_cast<std::uint8_t>(power)), level) << power;
}

// A held trigger fires every sixth frame from frame 0, so 40 frames yield seven events.
TEST(PlayerShots, TriggerRhythm) {
    shot::System held;
    std::vector<int> fired;
    for (int frame = 0; frame < 40; ++frame)
        if (held.advance_trigger(true)) fired.push_back(frame);
    EXPECT_EQ(fired, (std::vector<int>{0, 6, 12, 18, 24, 30, 36}));

    // A tap still fires the rest of its cycle.
    shot::System tapped;
    fired.clear();
    for (int frame = 0; frame < 40; ++frame)
        if (tapped.advance_trigger(frame == 0)) fired.push_back(frame);
    EXPECT_EQ(fired, (std::vector<int>{0, 6, 12}));
    EXPECT_EQ(tapped.snapshot().trigger, 0);
}

// For each character, type and level, the first event's shot count, damage sum and draws are
// checked once without a target and once with a target straight above the spawn point.
TEST(PlayerShots, LevelTableAtTheFirstEventOfACycle) {
    struct Case {
        int c, t;
        unsigned level;
        int shots, damage;
        std::uint64_t draws_untargeted, draws_targeted;
    };
    // Reading one row: {0, 0, 2, 3, 30, 1, 3} means 3 shots worth 30 damage, 1 draw untargeted and
    // 3 with a target.
    const Case cases[] = {
        // First character, type 0: aimed extras draw only with a target.
        {0, 0, 0, 1, 10, 0, 0}, {0, 0, 1, 1, 10, 1, 1}, {0, 0, 2, 3, 30, 1, 3}, {0, 0, 3, 4, 38, 0, 2},
        {0, 0, 4, 5, 42, 0, 2},  {0, 0, 5, 5, 42, 0, 2},  {0, 0, 6, 5, 37, 0, 2},  {0, 0, 7, 7, 49, 0, 2},
        {0, 0, 8, 7, 49, 0, 2},  {0, 0, 9, 9, 56, 0, 2},
        // First character, type 1.
        {0, 1, 0, 1, 10, 0, 0}, {0, 1, 1, 1, 10, 1, 1}, {0, 1, 2, 3, 30, 1, 1}, {0, 1, 3, 4, 36, 0, 0},
        {0, 1, 4, 5, 45, 0, 0},  {0, 1, 5, 7, 60, 0, 0},  {0, 1, 6, 7, 60, 0, 0},  {0, 1, 7, 7, 60, 0, 0},
        {0, 1, 8, 9, 76, 0, 0},  {0, 1, 9, 11, 94, 0, 0},
        // Second character, type 0: two laser segments first from level 2 on.
        {1, 0, 0, 1, 10, 0, 0}, {1, 0, 1, 1, 10, 1, 1}, {1, 0, 2, 3, 27, 1, 1}, {1, 0, 3, 4, 36, 0, 0},
        {1, 0, 4, 4, 36, 0, 0},  {1, 0, 5, 5, 42, 0, 0},  {1, 0, 6, 5, 42, 0, 0},  {1, 0, 7, 5, 42, 0, 0},
        {1, 0, 8, 7, 53, 0, 0},  {1, 0, 9, 7, 53, 0, 0},
        // Second character, type 1: missiles.
        {1, 1, 0, 1, 10, 0, 0}, {1, 1, 1, 1, 10, 1, 1}, {1, 1, 2, 3, 22, 1, 1}, {1, 1, 3, 4, 30, 0, 0},
        {1, 1, 4, 4, 30, 2, 2},  {1, 1, 5, 5, 37, 2, 2},  {1, 1, 6, 7, 47, 0, 0},  {1, 1, 7, 7, 44, 0, 0},
        {1, 1, 8, 8, 52, 0, 0},  {1, 1, 9, 10, 56, 0, 0},
    };
    for (const Case& c : cases) {
        // The name "character/type/level" labels each failing expectation.
        const std::string name = std::to_string(c.c) + "/" + std::to_string(c.t) + "/" + std::to_string(c.level);
        const Volley plain = first_event(c.c, c.t, c.level);
        EXPECT_EQ(plain.shots, c.shots) << name;
        EXPECT_EQ(plain.damage, c.damage) << name;
        EXPECT_EQ(plain.draws, c.draws_untargeted) << name;
        // The aimed run must spawn the same number of shots; only the draw count is allowed to
        // differ, and damage is not checked here.
        const Volley aimed = first_event(c.c, c.t, c.level, motion::Point{3072, 100});
        EXPECT_EQ(aimed.shots, c.shots) << name;
        EXPECT_EQ(aimed.draws, c.draws_targeted) << name;
    }
}

// Slot order is fixed: the extras come first in mirrored pairs at spawn x ± 384 (2616 and 3384
// around 3000). Their angles are 192, then 172/212, then 182/202. The every-event shots follow at
// x 3000, fanned from 184 to 200 in steps of 4, all at speed 192.
TEST(PlayerShots, TemplatesOfOneLevel) {
    // First character, type 1, level 9, first event: extras then every-event shots, in slot order.
    shot::System system;
    SharedRandomRing ring = filled_ring();
    system.advance_trigger(true);
    system.fire(character(0), type(1), 9, {3000, 4000}, ring, std::nullopt);
    struct Expect {
        std::int16_t x;
        std::uint8_t angle;
        std::uint16_t pattern;
        std::uint8_t damage;
    };
    const Expect expected[] = {
        {2616, 192, 32, 9}, {3384, 192, 32, 9}, {2616, 172, 32, 9}, {3384, 212, 32, 9},
        {2616, 182, 32, 9}, {3384, 202, 32, 9}, {3000, 184, 28, 8}, {3000, 188, 28, 8},
        {3000, 192, 28, 8}, {3000, 196, 28, 8}, {3000, 200, 28, 8},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const shot::Slot& slot = system.snapshot().slots[i];
        EXPECT_EQ(slot.state, 1) << i;
        // Only x is offset from the spawn point; y stays at 4000 for every template.
        EXPECT_EQ(slot.motion.current, (motion::Point{expected[i].x, 4000})) << i;
        EXPECT_EQ(slot.motion.velocity, motion::polar(expected[i].angle, 192)) << i;
        EXPECT_EQ(slot.pattern, expected[i].pattern) << i;
        EXPECT_EQ(slot.damage, expected[i].damage) << i;
        EXPECT_EQ(slot.age, 0) << i;
    }
    // The slot right after the eleventh must still be free, so exactly 11 slots were taken,
    // counting up from slot 0.
    EXPECT_EQ(system.snapshot().slots[std::size(expected)].state, 0);
}

TEST(PlayerShots, DirectionKinds) {
    const motion::Point position{3072, 4000};
    const motion::Point target{1000, 500};
    {
        // Level 0 is straight up, without a polar step.
        shot::System system;
        SharedRandomRing ring = filled_ring();
        // No trigger advance here: a level 0 fire still spawns, and its velocity is exactly {0,
        // -192} rather than a polar result.
        system.fire(character(1), type(1), 0, position, ring, target);
        EXPECT_EQ(system.snapshot().slots[0].motion.velocity, (motion::Point{0, -192}));
        EXPECT_EQ(system.snapshot().slots[0].pattern, 34);
    }
    {
        // 188 + r7 takes one draw.
        shot::System system;
        SharedRandomRing ring = filled_ring();
        // The copy replays the draw fire makes, giving an angle between 188 and 195. Equality of
        // the rings afterwards shows fire made exactly that one draw.
        SharedRandomRing copy = ring;
        system.fire(character(0), type(0), 1, position, ring, std::nullopt);
        const auto angle = static_cast<std::uint8_t>(188 + copy.next16_and(7));
        EXPECT_EQ(system.snapshot().slots[0].motion.velocity, motion::polar(angle, 192));
        EXPECT_EQ(ring, copy);
    }
    {
        // Aimed: toward the target from the spawn point, plus a draw & 7, minus 4.
        shot::System system;
        SharedRandomRing ring = filled_ring();
        SharedRandomRing copy = ring;
        system.advance_trigger(true);
        system.fire(character(0), type(0), 2, position, ring, target);
        // The left extra spawns at 3072 - 384 = 2688, and the aim is taken from there, not from
        // the player. The uint8 cast wraps the angle.
        const motion::Point left{2688, 4000};
        const auto left_angle = static_cast<std::uint8_t>(motion::angle_to(left, target) + copy.next16_and(7) - 4);
        EXPECT_EQ(system.snapshot().slots[0].motion.velocity, motion::polar(left_angle, 192));
        EXPECT_EQ(system.snapshot().slots[0].pattern, 30);
    }
    {
        // Level 9: aimed exactly (no draw) for the extras, aimed-or-fixed for the next two.
        shot::System system;
        SharedRandomRing ring = filled_ring();
        system.advance_trigger(true);
        // Untargeted level 9: slot 0 goes straight up, slots 2 and 3 take the fixed angles 180 and
        // 204, and no draw is made.
        system.fire(character(0), type(0), 9, position, ring, std::nullopt);
        const auto& slots = system.snapshot().slots;
        EXPECT_EQ(slots[0].motion.velocity, (motion::Point{0, -192}));
        EXPECT_EQ(slots[2].motion.velocity, motion::polar(180, 192));
        EXPECT_EQ(slots[3].motion.velocity, motion::polar(204, 192));
        EXPECT_EQ(ring.samples, 0u);

        shot::System targeted;
        SharedRandomRing ring2 = filled_ring();
        targeted.advance_trigger(true);
        targeted.fire(character(0), type(0), 9, position, ring2, target);
        // With a target, slot 0 aims exactly from the left extra's spawn point, with no random
        // offset.
        EXPECT_EQ(targeted.snapshot().slots[0].motion.velocity,
                  motion::polar(motion::angle_to({2688, 4000}, target), 192));
    }
    {
        // Missiles fly at 256.
        shot::System system;
        SharedRandomRing ring = filled_ring();
        // Character 1, type 1 at level 6: slot 0 spawns at x 3072 + 512 = 3584 and flies straight
        // up at 256, while slot 4 uses angle 184 at speed 192.
        system.fire(character(1), type(1), 6, position, ring, std::nullopt);
        EXPECT_EQ(system.snapshot().slots[0].motion.velocity, (motion::Point{0, -256}));
        EXPECT_EQ(system.snapshot().slots[0].motion.current, (motion::Point{3584, 4000}));
        EXPECT_EQ(system.snapshot().slots[4].motion.velocity, motion::polar(184, 192));
    }
}

TEST(PlayerShots, PatternCounterRhythm) {
    // Shots per fire event over two held cycles.
    const auto events = [](int t, unsigned level) {
        shot::System system;
        SharedRandomRing ring = filled_ring();
        std::vector<int> shots;
        for (int frame = 0; frame < 36; ++frame) {
            if (!system.advance_trigger(true)) continue;
            int before = 0;
            // No update_entities is called, so earlier shots stay in state 1 and the before/after
            // difference counts only this event's spawns.
            for (const auto& slot : system.snapshot().slots) before += slot.state == 1;
            system.fire(character(0), type(t), level, {3072, 4000}, ring, std::nullopt);
            int after = 0;
            for (const auto& slot : system.snapshot().slots) after += slot.state == 1;
            shots.push_back(after - before);
        }
        return shots;
    };
    // Each six-entry sequence repeats per cycle, so the counter that picks the extras starts over
    // with each trigger cycle.
    EXPECT_EQ(events(0, 2), (std::vector<int>{3, 1, 1, 3, 1, 1}));  // m = 3: first event only
    EXPECT_EQ(events(0, 5), (std::vector<int>{5, 3, 5, 5, 3, 5}));  // m = 2: first and third
    EXPECT_EQ(events(1, 4), (std::vector<int>{5, 3, 5, 5, 3, 5}));  // type 1 at level 4: m = 2
    EXPECT_EQ(events(0, 4), (std::vector<int>{5, 3, 3, 5, 3, 3}));  // type 0 at level 4: m = 3
    EXPECT_EQ(events(0, 8), (std::vector<int>{7, 7, 7, 7, 7, 7}));  // every template every time

    shot::System system;
    SharedRandomRing ring = filled_ring();
    std::vector<int> counters;
    for (int frame = 0; frame < 18; ++frame) {
        if (!system.advance_trigger(true)) continue;
        system.fire(character(0), type(1), 3, {3072, 4000}, ring, std::nullopt);
        // The counter reads 1, 2, 3 after the three events of one cycle, so fire uses the value
        // before incrementing it.
        counters.push_back(system.snapshot().pattern_counter);
    }
    EXPECT_EQ(counters, (std::vector<int>{1, 2, 3}));  // read as 0, 1, 2 when firing
    // Levels 0 and 1 do not count.
    for (unsigned level : {0u, 1u}) {
        for (int frame = 0; frame < 18; ++frame)
            if (system.advance_trigger(true)) system.fire(character(0), type(0), level, {3072, 4000}, ring, std::nullopt);
        EXPECT_EQ(system.snapshot().pattern_counter, 3) << level;
    }
    // The second character never touches it.
    system.fire(character(1), type(1), 9, {3072, 4000}, ring, std::nullopt);
    EXPECT_EQ(system.snapshot().pattern_counter, 3);
}

TEST(PlayerShots, RandomDrawsOnlyForSlotsTaken) {
    shot::Snapshot full;
    // With every slot live, fire finds no place for any shot: it makes no draw and leaves the
    // snapshot exactly equal to the input.
    for (auto& slot : full.slots) slot.state = 1;
    {
        shot::System system(full);
        SharedRandomRing ring = filled_ring();
        system.fire(character(0), type(0), 1, {3072, 4000}, ring, motion::Point{0, 0});
        EXPECT_EQ(ring.samples, 0u);
        EXPECT_EQ(system.snapshot(), full);
    }
    {
        // One free slot: the first aimed extra takes it; the second aimed extra and the r15 shot
        // find no slot and draw nothing.
        shot::Snapshot one = full;
        // Only slot 40 is free; the trigger is preset to 18 for this fire.
        one.slots[40].state = 0;
        one.trigger = 18;
        shot::System system(one);
        SharedRandomRing ring = filled_ring();
        system.fire(character(0), type(0), 2, {3072, 4000}, ring, motion::Point{0, 0});
        EXPECT_EQ(ring.samples, 1u);
        EXPECT_EQ(system.snapshot().slots[40].pattern, 30);
        // The cursor ends at 68, one past the last index, after the later shots searched and found
        // nothing.
        EXPECT_EQ(system.cursor(), 68u);
    }
    {
        // The laser's shots allocate from 0 again after its segments.
        shot::Snapshot two = full;
        // Slots 3, 5 and 9 are free. The two laser segments (pattern 70) take 3 and 5, then the
        // shot's search starts from 0 again and takes 9 (pattern 34) with one draw.
        two.slots[3].state = 0;
        two.slots[5].state = 0;
        two.slots[9].state = 0;
        shot::System system(two);
        SharedRandomRing ring = filled_ring();
        system.fire(character(1), type(0), 2, {3072, 4000}, ring, std::nullopt);
        EXPECT_EQ(system.snapshot().slots[3].pattern, 70);
        EXPECT_EQ(system.snapshot().slots[5].pattern, 70);
        EXPECT_EQ(system.snapshot().slots[9].pattern, 34);
        EXPECT_EQ(ring.samples, 1u);
    }
}

TEST(PlayerShots, LaserLifecycle) {
    shot::System system;
    system.snapshot().option_anchor = {3000, 4500};
    // Level 9 starts the laser with 192 frames and width class 4. The origin comes from
    // option_anchor, not from the passed point. The segments spawn at the passed point ± 384 and
    // move up at 288.
    system.laser_fire(9, {3100, 4200});
    const shot::Laser& laser = system.snapshot().laser;
    EXPECT_EQ(laser.time, 192);
    EXPECT_EQ(laser.width_class, 4);
    EXPECT_EQ(laser.phase, 1);
    EXPECT_EQ(laser.origin, (motion::Point{3000, 4500}));
    const auto& slots = system.snapshot().slots;
    EXPECT_EQ(slots[0].motion.current, (motion::Point{2616, 4200}));
    EXPECT_EQ(slots[1].motion.current, (motion::Point{3384, 4200}));
    EXPECT_EQ(slots[0].motion.velocity, (motion::Point{0, -288}));
    EXPECT_EQ(slots[1].pattern, 70);
    EXPECT_EQ(slots[1].damage, 9);

    // Phases 2..4 spawn, 5..7 do not, 8 wraps to 0 without spawning, then 1 spawns again.
    std::vector<int> spawned;
    // Nine more calls step the phase through 2..8. At 8 it wraps to 0, and the call after that is
    // at phase 1 again. Earlier segments stay live because nothing updates them, so before/after
    // counts only new spawns.
    for (int i = 0; i < 9; ++i) {
        int before = 0;
        for (const auto& s : slots) before += s.state == 1;
        system.laser_fire(9, {3100, 4200});
        int after = 0;
        for (const auto& s : slots) after += s.state == 1;
        spawned.push_back(after - before);
    }
    EXPECT_EQ(spawned, (std::vector<int>{2, 2, 2, 0, 0, 0, 0, 2, 2}));

    // The duration table and the width classes.
    const std::pair<int, int> table[] = {{64, 0}, {72, 0}, {88, 1}, {104, 1}, {128, 2}, {144, 3}, {168, 3}, {192, 4}};
    for (unsigned level = 2; level <= 9; ++level) {
        shot::System s;
        s.laser_fire(level, {});
        EXPECT_EQ(s.snapshot().laser.time, table[level - 2].first) << level;
        EXPECT_EQ(s.snapshot().laser.width_class, table[level - 2].second) << level;
    }
    // Level 1 has no laser entry and is refused with invalid_argument.
    EXPECT_EQ(message_of<std::invalid_argument>([] { shot::System().laser_fire(1, {}); }), "invalid shot route/level");

    // Below 48 frames left, fire events do nothing.
    shot::Snapshot late;
    // With 47 frames left, even a spawning phase changes nothing; the snapshot stays equal to the
    // input.
    late.laser.time = 47;
    late.laser.phase = 2;
    shot::System tail(late);
    tail.laser_fire(9, {});
    EXPECT_EQ(tail.snapshot(), late);
}

// In these cases cel is the smaller of width_class and a cap set by time: at most 40 gives 0,
// 41..48 gives 1, 49..56 gives 2, and from 57 the width class alone. For example width 4 at time
// 49 gives 2. The dots value follows cel alone here.
TEST(PlayerShots, LaserCelAndDots) {
    struct Case {
        std::uint8_t width;
        std::uint16_t time;
        std::uint8_t cel, dots;
    };
    const Case cases[] = {
        {0, 192, 0, 0x18}, {4, 40, 0, 0x18}, {4, 41, 1, 0x3C}, {4, 48, 1, 0x3C}, {1, 100, 1, 0x3C},
        {4, 49, 2, 0x7E},  {4, 56, 2, 0x7E}, {2, 100, 2, 0x7E}, {3, 57, 3, 0xBD}, {4, 57, 4, 0xFF},
    };
    for (const Case& c : cases) {
        shot::Laser laser;
        laser.width_class = c.width;
        laser.time = c.time;
        EXPECT_EQ(laser.cel(), c.cel) << int(c.width) << " " << c.time;
        EXPECT_EQ(laser.dots(), c.dots) << int(c.width) << " " << c.time;
    }
}

TEST(PlayerShots, UpdateEntitiesMovesFadesAndFrees) {
    shot::Snapshot snap;
    // Slot fields in order are state, age, motion (current, second point, velocity), pattern and
    // damage. Slot 1 moves from y -100 to -292, past the top edge of -127, and becomes state 18.
    snap.slots[0] = {1, 0, {{100, 200}, {100, 200}, {0, -192}}, 28, 10};
    snap.slots[1] = {1, 5, {{100, -100}, {100, -100}, {0, -192}}, 28, 10};  // leaves at the top
    snap.slots[2] = {2, 0, {{500, 500}, {500, 500}, {0, -32}}, 40, 10};     // fading
    snap.slots[3] = {18, 0, {{500, 500}, {500, 500}, {0, 0}}, 44, 10};      // freed now
    snap.laser.time = 3;
    snap.laser.origin = {7, 7};
    shot::System system(snap);
    system.update_entities({1000, 2000});
    const shot::Snapshot& s = system.snapshot();
    // 200 - 192 = 8; the live shot ages by one.
    EXPECT_EQ(s.slots[0].motion.current, (motion::Point{100, 8}));
    EXPECT_EQ(s.slots[0].age, 1);
    EXPECT_EQ(s.slots[1].state, 18);
    EXPECT_EQ(s.slots[2].state, 3);
    EXPECT_EQ(s.slots[3].state, 0);
    // Only slot 0 is still live after the step, so it is the only cache entry, stored at its new
    // position.
    ASSERT_EQ(s.cache_count, 1);
    EXPECT_EQ(s.cache[0].slot, 0);
    EXPECT_EQ(s.cache[0].position, (motion::Point{100, 8}));
    EXPECT_EQ(s.option_anchor, (motion::Point{1000, 2000}));
    // The laser time drops by one. The old origin moves to previous_origin, and the anchor passed
    // in becomes both option_anchor and the new origin.
    EXPECT_EQ(s.laser.time, 2);
    EXPECT_EQ(s.laser.previous_origin, (motion::Point{7, 7}));
    EXPECT_EQ(s.laser.origin, (motion::Point{1000, 2000}));

    // A fading shot steps its pattern at states 6, 10, 14 and 18, then is freed.
    std::vector<int> patterns;
    // The fading slot goes from state 3 to 18 over 15 updates; its pattern steps from 40 up to 44,
    // the third update reaching state 6 and pattern 41. The next update frees it.
    for (int i = 0; i < 15; ++i) {
        system.update_entities({});
        patterns.push_back(system.snapshot().slots[2].pattern);
    }
    EXPECT_EQ(system.snapshot().slots[2].state, 18);
    EXPECT_EQ(patterns.back(), 44);
    EXPECT_EQ(patterns[2], 41);  // state 6
    system.update_entities({});
    EXPECT_EQ(system.snapshot().slots[2].state, 0);

    // The field edges: x outside -127..6271 or y outside -127..6015 leaves.
    for (auto [x, y, leaves] : {std::tuple{-127, 0, false}, std::tuple{-128, 0, true}, std::tuple{6271, 0, false},
                                std::tuple{6272, 0, true}, std::tuple{0, 6015, false}, std::tuple{0, 6016, true}}) {
        shot::Snapshot edge;
        // Zero velocity keeps the point in place, so one update only checks the edge test.
        edge.slots[0] = {1, 0, {{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}, {}, {0, 0}}, 28, 10};
        shot::System e(edge);
        e.update_entities({});
        EXPECT_EQ(e.snapshot().slots[0].state == 18, leaves) << x << "," << y;
    }
}

// Places live, motionless shots at the given points, then runs one update so the cache that
// hittest reads holds them.
shot::System with_shots(std::initializer_list<motion::Point> points, std::uint8_t damage = 10) {
    shot::Snapshot snap;
    std::size_t i = 0;
    for (motion::Point p : points) snap.slots[i++] = {1, 0, {p, p, {0, 0}}, 28, damage};
    shot::System system(snap);
    system.update_entities({});
    return system;
}

TEST(PlayerShots, HitTestDamage) {
    {
        // Three hits: 10 + 10/2 + 10/3.
        shot::System system = with_shots({{1000, 1000}, {1010, 1000}, {1000, 1010}, {3000, 3000}});
        // Each hit's damage is divided by its hit count: 10 + 10/2 + 10/3 = 10 + 5 + 3 = 18. A hit
        // shot turns to state 2 with pattern 40, and the shot at 3000 is untouched.
        const shot::HitResult r = system.hittest({1000, 1000}, {256, 192}, {});
        EXPECT_EQ(r.damage, 18);
        EXPECT_EQ(system.snapshot().total_damage, 18u);
        EXPECT_EQ(system.snapshot().slots[0].state, 2);
        EXPECT_EQ(system.snapshot().slots[0].pattern, 40);
        EXPECT_EQ(system.snapshot().slots[3].state, 1);
        // Sparks at the odd hit counts: the first and the third hit.
        ASSERT_EQ(r.spark_count, 2u);
        EXPECT_EQ(r.sparks[0], (motion::Point{1000, 1000}));
        EXPECT_EQ(r.sparks[1], (motion::Point{1000, 1010}));
    }
    {
        shot::System system = with_shots({{1000, 1000}, {1010, 1000}, {1000, 1010}});
        // Same three hits, 18 damage. In these cases the first flag adds 5, and the second then
        // quarters the total: (18 + 5) / 4 = 5.
        EXPECT_EQ(system.hittest({1000, 1000}, {256, 192}, {1, 1, 0, 0}).damage, (18 + 5) / 4);
    }
    {
        shot::System system = with_shots({{1000, 1000}});
        // With the fourth flag set, the first flag adds nothing. Far from any shot, the first flag
        // alone gives 5.
        EXPECT_EQ(system.hittest({1000, 1000}, {256, 192}, {1, 0, 0, 1}).damage, 10);  // bomb-proof
        EXPECT_EQ(system.hittest({5000, 5000}, {256, 192}, {1, 0, 0, 0}).damage, 5);   // the bomb alone
    }
    {
        // The box is inclusive on both sides: left..left + 2 * half.
        shot::System system = with_shots({{744, 808}, {1256, 1192}, {743, 1000}, {1000, 1193}});
        // The box runs from 744 to 1256 in x and from 808 to 1192 in y. The first two points sit
        // on its corners and hit; 743 and 1193 fall just outside.
        EXPECT_EQ(system.hittest({1000, 1000}, {256, 192}, {}).damage, 10 + 5);
    }
    {
        // A hit slows the shot to a sixth, truncated toward zero.
        shot::Snapshot snap;
        // After the update the shot is at {987, 808}, the target centre. Dividing by 6 with
        // truncation turns -13 into -2 and -192 into -32.
        snap.slots[0] = {1, 0, {{1000, 1000}, {1000, 1000}, {-13, -192}}, 28, 10};
        shot::System system(snap);
        system.update_entities({});
        system.hittest({987, 808}, {256, 192}, {});
        EXPECT_EQ(system.snapshot().slots[0].motion.velocity, (motion::Point{-2, -32}));
    }
}

// The snapshot is writable from outside: a cache count past the table is read as 68 entries, and
// an entry naming a slot past the table refuses the whole test before any shot is touched.
TEST(PlayerShots, HitTestNeverReadsPastTheTables) {
    shot::System system = with_shots({{1000, 1000}, {1010, 1000}});
    // A count of 500 is read as 68. The extra entries keep their default values, and the damage
    // stays 10 + 5.
    system.snapshot().cache_count = 500;  // entries 2..67 hold (0, 0): outside the target
    EXPECT_EQ(system.hittest({1000, 1000}, {256, 192}, {}).damage, 10 + 5);

    shot::System bad = with_shots({{1000, 1000}, {1010, 1000}});
    // Slot 68 is one past the table, so the whole call is refused with invalid_argument and the
    // snapshot is compared to show nothing changed.
    bad.snapshot().cache[1].slot = 68;
    const shot::Snapshot before = bad.snapshot();
    EXPECT_EQ(message_of<std::invalid_argument>([&] { (void)bad.hittest({1000, 1000}, {256, 192}, {}); }),
              "invalid shot cache index");
    EXPECT_EQ(bad.snapshot(), before);
}

TEST(PlayerShots, LaserBeamsHitWhileMoreThan32FramesLeft) {
    shot::Snapshot snap;
    // Time 33, width class 4, phase 1, and both origin points at {3000, 5000}. The beams run at x
    // 2616 and 3384 (3000 ± 384), and only upward from the origin.
    snap.laser = {33, 4, 1, {3000, 5000}, {3000, 5000}};
    shot::System system(snap);
    // Both beams (x 2616 and 3384) inside a wide target above the origin.
    const shot::HitResult both = system.hittest({3000, 4000}, {512, 192}, {0, 0, 1, 0});
    // Each beam deals 3 and bumps hit_counter once, so a target wide enough for both takes 6.
    EXPECT_EQ(both.damage, 6);
    EXPECT_EQ(system.snapshot().hit_counter, 2);
    EXPECT_EQ(system.hittest({3000, 4000}, {512, 192}, {0, 0, 0, 0}).damage, 0);  // laser hits off
    EXPECT_EQ(system.hittest({2616, 4000}, {256, 192}, {0, 0, 1, 0}).damage, 3);  // one beam
    EXPECT_EQ(system.hittest({3000, 5500}, {512, 192}, {0, 0, 1, 0}).damage, 0);  // below the origin
    // At exactly 32 frames left the beams no longer hit.
    snap.laser.time = 32;
    shot::System late(snap);
    EXPECT_EQ(late.hittest({3000, 4000}, {512, 192}, {0, 0, 1, 0}).damage, 0);
    // A laser started at level 9 lasts 192 frames and hits through its first 159.
    shot::System fresh;
    fresh.snapshot().option_anchor = {3000, 5000};
    fresh.laser_fire(9, {3000, 5000});
    int hitting = 0;
    // Each update lowers the time before the hit test. Times 191 down to 33 hit, which is 159
    // frames, and after 200 updates the time rests at 0.
    for (int frame = 0; frame < 200; ++frame) {
        fresh.update_entities({3000, 5000});
        if (fresh.hittest({3000, 4000}, {512, 10}, {0, 0, 1, 0}).damage > 0) ++hitting;
    }
    EXPECT_EQ(fresh.snapshot().laser.time, 0);
    EXPECT_EQ(hitting, 192 - 1 - 32);
}

TEST(PlayerShots, CheckpointAndRouteFaults) {
    shot::Snapshot cache;
    cache.cache_count = 69;
    shot::Snapshot width;
    width.laser.width_class = 5;
    shot::Snapshot index;
    index.cache[67].slot = 68;
    // Checkpoint checks on construction: a cache count of 69 or width class 5 is refused, and a
    // cache entry naming slot 68 is refused with its own message.
    EXPECT_EQ(message_of<std::invalid_argument>([&] { shot::System s(cache); }), "invalid portable shot checkpoint");
    EXPECT_EQ(message_of<std::invalid_argument>([&] { shot::System s(width); }), "invalid portable shot checkpoint");
    EXPECT_EQ(message_of<std::invalid_argument>([&] { shot::System s(index); }), "invalid shot cache index");
    // The largest accepted values, 68 entries, width class 4 and slot 67, must construct without
    // throwing.
    shot::Snapshot edge;
    edge.cache_count = 68;
    edge.laser.width_class = 4;
    edge.cache[0].slot = 67;
    EXPECT_NO_THROW(shot::System s(edge));

    shot::System system;
    SharedRandomRing ring = filled_ring();
    // Level 10, character 2 and type 2 are each refused; the following comparison shows a refused
    // fire leaves the system at its default snapshot.
    for (auto [c, t, level] : {std::tuple{0, 0, 10u}, std::tuple{2, 0, 1u}, std::tuple{0, 2, 1u}})
        EXPECT_EQ(message_of<std::invalid_argument>(
                      [&, c = c, t = t, level = level] { system.fire(character(c), type(t), level, {}, ring, std::nullopt); }),
                  "invalid shot route/level");
    EXPECT_EQ(system.snapshot(), shot::Snapshot{});
}

TEST(PlayerShots, UpdateCombinesTheSteps) {
    shot::System system;
    SharedRandomRing ring = filled_ring();
    motion::Motion player{{3000, 5000}, {2990, 5000}, {10, 0}};
    // update runs the trigger, then fire, then the entity step. The shot spawned at the player's
    // current point has already moved up 192 and sits in the cache, and the anchor takes the
    // motion's second point.
    EXPECT_TRUE(system.update(true, character(0), type(0), 0, player, ring, std::nullopt));
    EXPECT_EQ(system.snapshot().option_anchor, (motion::Point{2990, 5000}));
    EXPECT_EQ(system.snapshot().slots[0].motion.current, (motion::Point{3000, 5000 - 192}));
    EXPECT_EQ(system.snapshot().cache_count, 1);
    // The next frame is not a fire event, so update reports false.
    EXPECT_FALSE(system.update(true, character(0), type(0), 0, player, ring, std::nullopt));
}

}  // namespace
