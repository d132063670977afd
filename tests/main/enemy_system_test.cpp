/*
 * Tests the enemy system, which fills fixed entity slots from stage spawns, runs each slot's
 * script every update, and resolves player contact, shot hits, automatic fire, homing targets and
 * death animation. It also builds render records in prepare_render. program_of packs assembled
 * scripts into a minimal stage file, so script id i runs the i-th source. World holds the system
 * with its program, ring, shots and context, and records the events of each update. place
 * activates a slot directly, without add, and shots_at replaces the shot system. The last two
 * tests run the generated synthetic stages from start to finish.
 */
#include "main/enemy_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/player_shots.hpp"
#include "main/stage_background.hpp"
#include "support/enemy_assembler.hpp"
#include "support/stage_writer.hpp"
#include "support/expect_throw.hpp"

namespace {

namespace motion = vesk::portable::motion;
namespace enemy = vesk::portable::enemy;
namespace shot = vesk::portable::shot;
namespace stage = vesk::portable::stage;
using vesk::portable::Bytes;
using vesk::portable::randring::SharedRandomRing;
using vesk::portable::rng::Lcg32;
using vesk::test::assemble_enemy_script;

using vesk::test::message_of;

// Map order and speeds are zero-filled; only the scripts matter to these tests.
stage::Program program_of(const std::vector<std::string>& sources) {
    vesk::test::StdFile layout;
    layout.map_order = {0, 0, 0, 0, 0};
    layout.speeds = {0, 0, 0, 0, 0, 0};
    for (const std::string& source : sources) layout.scripts.push_back(assemble_enemy_script(source));
    return stage::Program(vesk::test::write_std(layout));
}

// Reduces events to their kinds so a test can compare the order alone.
std::vector<enemy::EventType> kinds(const std::vector<enemy::Event>& events) {
    std::vector<enemy::EventType> out;
    for (const auto& e : events) out.push_back(e.kind);
    return out;
}

// The enemy system with its program, ring, shots and the events of its frames.
struct World {
    enemy::System system;
    stage::Program program;
    SharedRandomRing ring;
    shot::System shots;
    enemy::Context context;
    std::vector<enemy::Event> events;

    explicit World(const std::vector<std::string>& sources) : program(program_of(sources)) {
        // A fixed seed keeps spawn coordinates and fire counters the same in every run.
        Lcg32 generator{7, 0};
        ring.fill(generator);
        context.player = {3072, 5000};
        context.difficulty = 1;
    }

    void frame() {
        system.update(program, context, ring, shots, [this](const enemy::Event& e) { events.push_back(e); });
    }

    // An active, shootable enemy in slot `slot` running script 0 from the start.
    enemy::Entity& place(std::size_t slot, motion::Point at, std::int16_t hit_points = 100) {
        enemy::Entity& e = system.entities[slot];
        // Resets the whole entity first, so no field is carried over from an earlier use of the
        // slot.
        e = {};
        e.state = 1;
        e.motion.current = e.motion.previous = at;
        e.hit_points = hit_points;
        e.score = 40;
        e.shootable = true;
        e.drop_value = 255;
        e.animation_cels = 1;
        // The divisor must be nonzero, since prepare_render throws on zero (RenderAnimation).
        e.animation_divisor = 4;
        return e;
    }

    // Flying shots at the points with the damages; hittable after one entity update.
    void shots_at(const std::vector<std::pair<motion::Point, std::uint8_t>>& list) {
        shot::Snapshot snap;
        for (std::size_t i = 0; i < list.size(); ++i)
            snap.slots[i] = {1, 0, {list[i].first, list[i].first, {0, 0}}, 28, list[i].second};
        shots = shot::System(snap);
        // Updates the shots with the player at the origin.
        shots.update_entities({});
    }
};

TEST(EnemySystem, AddSetsUpTheSlotAndKeepsTheRest) {
    World world({"wait 255"});
    enemy::Entity& slot = world.system.entities[0];
    slot.hit_points = 77;
    slot.speed = 9;
    slot.angle = 5;
    slot.motion.velocity = {3, 4};
    slot.motion.previous = {11, 12};
    slot.bullet_template.angle = 99;
    slot.bullet_template.spawn_mode = 4;
    slot.auto_fire_interval = 1;
    slot.hit_flash = true;
    slot.cursor = 17;
    SharedRandomRing copy = world.ring;
    world.context.difficulty = 3;
    // Spawn fields as used here: script 0, x 3071, y -20, drop value 6. x 3071 counts as the left
    // side.
    ASSERT_TRUE(world.system.add({0, 3071, -20, 6}, world.context, world.ring));
    // State 3 is the not-yet-appeared state that the script's appear instruction moves to 1.
    EXPECT_EQ(slot.state, 3);
    EXPECT_EQ(slot.motion.current, (motion::Point{3071, -20}));
    EXPECT_TRUE(slot.spawned_left);
    // Difficulty 3 turns auto-fire on at spawn.
    EXPECT_TRUE(slot.auto_fire);
    EXPECT_EQ(slot.drop_value, 6);
    EXPECT_EQ(slot.cursor, 0);
    EXPECT_FALSE(slot.hit_flash);
    EXPECT_EQ(slot.animation_cels, 1);
    EXPECT_EQ(slot.animation_divisor, 4);
    EXPECT_EQ(slot.bullet_template.spawn_mode, 1);
    EXPECT_EQ(slot.bullet_template.pattern, 65);
    EXPECT_EQ(slot.bullet_template.speed, 42);
    EXPECT_EQ(slot.auto_fire_interval, 128);
    // The counter is the low byte of exactly one ring draw.
    EXPECT_EQ(slot.auto_fire_counter, static_cast<std::uint8_t>(copy.next16()));
    EXPECT_EQ(world.ring, copy);
    // Scripts set everything else; the slot keeps what it held.
    EXPECT_EQ(slot.hit_points, 77);
    EXPECT_EQ(slot.speed, 9);
    EXPECT_EQ(slot.angle, 5);
    EXPECT_EQ(slot.motion.velocity, (motion::Point{3, 4}));
    EXPECT_EQ(slot.motion.previous, (motion::Point{11, 12}));
    EXPECT_EQ(slot.bullet_template.angle, 99);

    // The second spawn takes slot 1, and x 3072 is already on the right.
    ASSERT_TRUE(world.system.add({0, 3072, 0, 0}, world.context, world.ring));
    EXPECT_FALSE(world.system.entities[1].spawned_left);
}

TEST(EnemySystem, RandomSpawnDrawsXBeforeY) {
    // 15984 for either coordinate requests a random one. Draws happen in the order x (mod 6144),
    // then y (mod 5888), then the fire counter, and only for the coordinates that request them.
    for (const auto& [sx, sy] : {std::pair{15984, 15984}, std::pair{15984, 700}, std::pair{800, 15984}}) {
        World world({"wait 255"});
        SharedRandomRing copy = world.ring;
        const int x = sx == 15984 ? copy.next16_mod(6144) : sx;
        const int y = sy == 15984 ? copy.next16_mod(5888) : sy;
        const auto counter = static_cast<std::uint8_t>(copy.next16());
        ASSERT_TRUE(world.system.add({0, static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy), 0},
                                     world.context, world.ring));
        const enemy::Entity& e = world.system.entities[0];
        EXPECT_EQ(e.motion.current, (motion::Point{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}));
        EXPECT_EQ(e.auto_fire_counter, counter);
        EXPECT_EQ(e.spawned_left, x <= 3071);
        EXPECT_EQ(world.ring, copy);
    }
    // x and y from one ring: swapping the draws would give another point.
    World world({"wait 255"});
    world.ring.bytes.fill(0);
    world.ring.bytes[0] = 0x10;  // first draw 0x0010 -> x 16
    world.ring.bytes[1] = 0x00;
    world.ring.bytes[2] = 0x20;  // second draw 0x0020 (bytes[1] | bytes[2] << 8 = 0x2000) -> y 8192 % 5888
    world.system.add({0, 15984, 15984, 0}, world.context, world.ring);
    EXPECT_EQ(world.system.entities[0].motion.current, (motion::Point{16, 8192 % 5888}));
}

TEST(EnemySystem, ThirtyThirdSpawnIsDropped) {
    World world({"wait 255"});
    // 32 spawns fill slots 0..31 in order, as the drop values show.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(world.system.add({0, static_cast<std::int16_t>(i), 0, static_cast<std::uint8_t>(i)}, world.context,
                                     world.ring));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(world.system.entities[i].drop_value, i);
    const enemy::System before = world.system;
    const SharedRandomRing ring = world.ring;
    // The 33rd add fails before making any draw: neither the slots nor the ring change, even
    // though both coordinates request random values.
    EXPECT_FALSE(world.system.add({0, 15984, 15984, 0}, world.context, world.ring));
    EXPECT_EQ(world.system, before);
    EXPECT_EQ(world.ring, ring);
    // A slot freed by the update is taken again first.
    world.system.entities[5].state = 2;
    world.frame();
    EXPECT_EQ(world.system.entities[5].state, 0);
    EXPECT_TRUE(world.system.add({0, 1, 1, 99}, world.context, world.ring));
    EXPECT_EQ(world.system.entities[5].drop_value, 99);
}

TEST(EnemySystem, ContactKillsWithItsEvents) {
    World world({"wait 255"});
    // 100 units above the player, inside the contact box.
    enemy::Entity& e = world.place(3, {3072, 4900});
    e.player_contact = true;
    e.drop_value = 4;
    world.frame();
    EXPECT_TRUE(world.system.player_touched);
    EXPECT_EQ(e.state, 128);
    EXPECT_FALSE(e.player_contact);
    EXPECT_FALSE(e.shootable);
    // The kill clears both flags, stops the enemy and moves it to death state 128.
    EXPECT_EQ(e.motion.velocity, (motion::Point{0, 0}));
    EXPECT_EQ(world.system.gone, 1);
    EXPECT_EQ(world.system.killed, 1);
    EXPECT_EQ(world.system.score_total, 40u);
    EXPECT_EQ(e.age, 0);  // a killed enemy skips its age step
    ASSERT_EQ(world.events.size(), 3u);
    // Event order: death at the enemy with its drop value, then sound 3, then sparks with values
    // 64 and 8.
    EXPECT_EQ(world.events[0], (enemy::Event{enemy::EventType::death, {3072, 4900}, 4, 0, {}}));
    EXPECT_EQ(world.events[1], (enemy::Event{enemy::EventType::sound, {0, 0}, 3, 0, {}}));
    EXPECT_EQ(world.events[2], (enemy::Event{enemy::EventType::sparks, {3072, 4900}, 64, 8, {}}));

    // The contact box is 24 pixels square around the player: -192..191 on each axis.
    for (auto [dx, dy, touches] : {std::tuple{191, 0, true}, std::tuple{192, 0, false}, std::tuple{-192, 0, true},
                                   std::tuple{-193, 0, false}, std::tuple{0, 191, true}, std::tuple{0, -193, false}}) {
        World w({"wait 255"});
        w.place(0, {static_cast<std::int16_t>(3072 + dx), static_cast<std::int16_t>(5000 + dy)}).player_contact = true;
        w.frame();
        EXPECT_EQ(w.system.player_touched, touches) << dx << "," << dy;
    }
}

TEST(EnemySystem, ChecksRunEvenWhenTheScriptEndedTheEnemy) {
    // The script reaches end on the first update, but the contact check still catches the enemy
    // and kills it.
    World world({"contact\nend"});
    world.place(0, {3072, 5000});
    world.frame();
    EXPECT_EQ(world.system.entities[0].state, 128);
    EXPECT_EQ(kinds(world.events), (std::vector{enemy::EventType::death, enemy::EventType::sound,
                                                 enemy::EventType::sparks}));
}

TEST(EnemySystem, LeavingCountsAsGoneButNotKilled) {
    // Angle 192 moves upward at 64 units a frame. From y 200 the enemy passes y -256 on the 8th
    // frame.
    World world({"leave\nmove_to 192 64 10\nend"});
    world.place(0, {1000, 200});
    for (int i = 0; i < 9; ++i) world.frame();  // 8 frames of 4 pixels up, then one to free the slot
    EXPECT_EQ(world.system.entities[0].state, 0);
    EXPECT_EQ(world.system.gone, 1);
    EXPECT_EQ(world.system.killed, 0);
    for (const auto& e : world.events) EXPECT_NE(e.kind, enemy::EventType::death);
}

TEST(EnemySystem, ShotDamage) {
    struct Case {
        const char* name;
        std::int16_t hit_points;
        std::vector<std::uint8_t> damages;  // shots, all hitting; the n-th deals damage / n
        bool killed;
        std::int16_t hit_points_after;
        bool flash;
        bool sound10;
        std::uint32_t score_total;
    };
    // Each row is damages, hit points and the expected result. The frame's damage seems to wrap at
    // 256: 255 + 2/2 = 256 counts as 0, 255 + 90/2 = 300 as 44. score_total still gains the
    // unwrapped 256 or 300, plus 40 on a kill.
    const Case cases[] = {
        {"frame damage 256 is nothing", 100, {255, 2}, false, 100, false, false, 256},
        {"frame damage 300 counts 44", 100, {255, 90}, false, 56, true, false, 300},
        {"exact kill", 10, {10}, true, 10, false, false, 10 + 40},
        {"one short", 11, {10}, false, 1, true, false, 10},
        {"immune at -2", -2, {255}, false, -2, false, true, 255},
        {"immune at -2, damage 256", -2, {255, 2}, false, -2, false, false, 256},
        {"zero hit points die at any hit", 0, {1}, true, 0, false, false, 1 + 40},
        {"other negative hit points die too", -3, {1}, true, -3, false, false, 1 + 40},
    };
    for (const Case& c : cases) {
        World world({"wait 255"});
        enemy::Entity& e = world.place(0, {2000, 2000}, c.hit_points);
        std::vector<std::pair<motion::Point, std::uint8_t>> list;
        for (std::uint8_t d : c.damages) list.push_back({{2000, 2000}, d});
        world.shots_at(list);
        world.frame();
        EXPECT_EQ(e.state == 128, c.killed) << c.name;
        EXPECT_EQ(e.hit_points, c.hit_points_after) << c.name;
        EXPECT_EQ(e.hit_flash, c.flash) << c.name;
        bool sound10 = false;
        for (const auto& ev : world.events)
            if (ev.kind == enemy::EventType::sound && ev.value == 10) sound10 = true;
        EXPECT_EQ(sound10, c.sound10) << c.name;
        EXPECT_EQ(world.system.score_total, c.score_total) << c.name;
        // One spark per odd hit: the first of the call.
        EXPECT_EQ(world.events.at(0), (enemy::Event{enemy::EventType::sparks, {2000, 2000}, 128, 1, {}})) << c.name;
    }
}

TEST(EnemySystem, HitPointsMinusOneAreNeverTested) {
    World world({"wait 255"});
    // With hit points -1 the shot is never consumed, no score or events follow, and the enemy is
    // never a homing target.
    world.place(0, {2000, 2000}, -1);
    world.shots_at({{{2000, 2000}, 10}});
    world.context.player = {2000, 4000};
    world.frame();
    EXPECT_EQ(world.shots.snapshot().slots[0].state, 1);
    EXPECT_EQ(world.system.score_total, 0u);
    EXPECT_FALSE(world.system.target_valid);  // and never a homing target
    EXPECT_TRUE(world.events.empty());
}

TEST(EnemySystem, ShotsOnlyInsideThePlayfieldAndWhenShootable) {
    // Shots are tested only at enemy x -256..6399 and y up to 5887, and only while shootable; a
    // score above zero shows that the test ran.
    for (auto [x, y, shootable, tested] :
         {std::tuple{6399, 100, true, true}, std::tuple{6400, 100, true, false}, std::tuple{-256, 100, true, true},
          std::tuple{-257, 100, true, false}, std::tuple{100, 5887, true, true}, std::tuple{100, 5888, true, false},
          std::tuple{100, 100, false, false}}) {
        World world({"wait 255"});
        world.place(0, {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}).shootable = shootable;
        // The shot itself stays inside its own field (x -127..6271, y -127..6015).
        const auto sx = static_cast<std::int16_t>(std::clamp(x, -127, 6271));
        const auto sy = static_cast<std::int16_t>(std::clamp(y, -127, 6015));
        world.shots_at({{{sx, sy}, 1}});
        world.frame();
        EXPECT_EQ(world.system.score_total > 0, tested) << x << "," << y;
    }
}

TEST(EnemySystem, HomingTargetIsTheLowestEnemyAboveThePlayer) {
    World world({"wait 255"});
    world.context.player = {3072, 4000};
    world.place(0, {100, 1000});
    world.place(1, {200, 3000});
    // Ties on y keep the earlier slot.
    world.place(2, {300, 3000});  // same y: the earlier slot stays
    world.place(3, {400, 4500});  // below the player
    // This enemy is the closest above the player at y 3500, but it is skipped because it is not
    // shootable.
    world.place(4, {500, 3500}).shootable = false;
    world.frame();
    EXPECT_TRUE(world.system.target_valid);
    EXPECT_EQ(world.system.homing_target, (motion::Point{200, 3000}));
    for (std::size_t i = 0; i < 3; ++i) world.system.entities[i].state = 0;
    world.frame();
    // Only the enemy below the player and the unshootable one remain.
    EXPECT_FALSE(world.system.target_valid);
}

TEST(EnemySystem, AutomaticFire) {
    World world({"wait 255"});
    enemy::Entity& e = world.place(0, {1000, 1000});
    e.auto_fire = true;
    e.auto_fire_interval = 3;
    e.auto_fire_counter = 0;
    e.bullet_template.origin = {0, 64};
    // Interval 3 from counter 0: the third update fires, with value 1, at the position plus the
    // template origin (0, 64), and resets the counter.
    for (int i = 0; i < 3; ++i) world.frame();
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.events[0].kind, enemy::EventType::fire);
    EXPECT_EQ(world.events[0].value, 1);
    EXPECT_EQ(world.events[0].point, (motion::Point{1000, 1064}));
    EXPECT_EQ(world.events[0].bullet_template.origin, (motion::Point{1000, 1064}));
    EXPECT_EQ(e.auto_fire_counter, 0);
    EXPECT_EQ(e.age, 3);

    // Too low or too close: the counter keeps counting and the test repeats every frame.
    // The keep-out box: player x in enemy x - 767 .. x + 768, and the same for y.
    for (auto [y, player, fires] : {std::tuple{4863, motion::Point{0, 0}, true}, std::tuple{4864, motion::Point{0, 0}, false},
                                    std::tuple{1000, motion::Point{1767, 1000}, false},
                                    std::tuple{1000, motion::Point{1768, 1000}, false},
                                    std::tuple{1000, motion::Point{1769, 1000}, true},
                                    std::tuple{1000, motion::Point{233, 1000}, false},
                                    std::tuple{1000, motion::Point{232, 1000}, true},
                                    std::tuple{1000, motion::Point{1000, 1768}, false},
                                    std::tuple{1000, motion::Point{1000, 1769}, true}}) {
        World w({"wait 255"});
        w.context.player = player;
        enemy::Entity& f = w.place(0, {1000, static_cast<std::int16_t>(y)}, 100);
        f.auto_fire = true;
        f.auto_fire_interval = 2;
        f.auto_fire_counter = 1;
        w.frame();
        EXPECT_EQ(w.events.size(), fires ? 1u : 0u) << y << " " << player.x << "," << player.y;
        EXPECT_EQ(f.auto_fire_counter, fires ? 0 : 2);
        if (!fires) {
            w.frame();
            EXPECT_EQ(f.auto_fire_counter, 3);
        }
    }
}

TEST(EnemySystem, DeathAnimation) {
    World world({"wait 255"});
    enemy::Entity& e = world.place(0, {3072, 5000});
    e.player_contact = true;
    world.frame();
    ASSERT_EQ(e.state, 128);
    std::vector<int> cels;
    // Collects the cel shown on each update while the enemy stays in a death state (128 and up).
    while (e.state >= 128) {
        world.frame();
        cels.push_back(e.cel);
    }
    // Cel 4 for 3 updates, then cels 5..11 for four updates each, then 12: 32 updates, after which
    // the state is 2.
    std::vector<int> expected(3, 4);
    for (int cel = 5; cel <= 11; ++cel) expected.insert(expected.end(), 4, cel);
    expected.push_back(12);  // the update that frees it
    EXPECT_EQ(cels, expected);
    EXPECT_EQ(e.state, 2);
    world.frame();
    EXPECT_EQ(e.state, 0);
}

TEST(EnemySystem, WithoutACallbackOnlyTheScoreCounts) {
    World world({"wait 255"});
    world.place(0, {3072, 5000}).player_contact = true;
    // With an empty callback the kill and the score still count.
    world.system.update(world.program, world.context, world.ring, world.shots, {});
    EXPECT_EQ(world.system.score_total, 40u);
    EXPECT_EQ(world.system.killed, 1);
    EXPECT_EQ(world.system.entities[0].state, 128);
}

TEST(EnemySystem, ScriptFaultsAbortTheFrame) {
    World world({"wait 255"});
    // Script id 1 does not exist in a one-script program, so the program lookup throws and the
    // update stops.
    world.place(0, {100, 100}).script_id = 1;
    EXPECT_EQ(message_of<std::out_of_range>([&] { world.frame(); }), "STD script ID");
    World bad({"byte 15"});
    bad.place(0, {100, 100});
    EXPECT_EQ(message_of<std::invalid_argument>([&] { bad.frame(); }), "undefined enemy opcode");
}

TEST(EnemySystem, RenderRecords) {
    World world({"wait 255"});
    struct Case {
        std::uint8_t state;
        std::int16_t x, y, previous_y;
        bool visible;
    };
    // Visible only in states 1 and 128, at x -240..6399 and y -255..6143. A previous y of 6144
    // also hides the enemy.
    const Case cases[] = {
        {1, 100, 100, 100, true},     {3, 100, 100, 100, false},    {128, 100, 100, 100, true},
        {2, 100, 100, 100, false},    {1, -240, 100, 100, true},    {1, -241, 100, 100, false},
        {1, 6399, 100, 100, true},    {1, 6400, 100, 100, false},   {1, 100, 6143, 100, true},
        {1, 100, 6144, 100, false},   {1, 100, 100, 6144, false},   {1, 100, -255, -255, true},
        {1, 100, -256, -100, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case uses its own slot, so one prepare_render call covers the whole table.
        enemy::Entity& e = world.place(i, {cases[i].x, cases[i].y});
        e.state = cases[i].state;
        e.motion.previous.y = cases[i].previous_y;
        e.cel = 7;
        e.hit_flash = true;
    }
    world.system.prepare_render();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const enemy::RenderRecord& r = world.system.render[i];
        EXPECT_EQ(r.visible, cases[i].visible) << i;
        if (!cases[i].visible) continue;
        EXPECT_TRUE(r.flash);
        EXPECT_EQ(r.cel, 7);
        EXPECT_EQ(r.point, (motion::Point{cases[i].x, cases[i].y}));
        EXPECT_FALSE(world.system.entities[i].hit_flash);  // cleared once drawn
    }
}

TEST(EnemySystem, RenderAnimation) {
    World world({"wait 255"});
    enemy::Entity& e = world.place(0, {100, 100});
    e.cel = 20;
    e.animation_cels = 3;
    e.animation_divisor = 2;
    std::vector<int> cels;
    // Sets age directly so each prepare_render call sees one age. Divisor 2 with 3 cels: by age 7
    // the index has wrapped back to 0.
    for (int age = 1; age <= 8; ++age) {
        e.age = static_cast<std::uint8_t>(age);
        world.system.prepare_render();
        cels.push_back(world.system.render[0].cel);
    }
    // Odd ages show the current index; even ages advance it and show the base cel.
    EXPECT_EQ(cels, (std::vector<int>{20, 20, 21, 20, 22, 20, 20, 20}));
    e.animation_divisor = 0;
    // A zero divisor throws instead of dividing.
    EXPECT_EQ(message_of<std::domain_error>([&] { world.system.prepare_render(); }), "zero enemy animation divisor");
}

// Every defined instruction appears in the synthetic stages' scripts.
TEST(EnemySystem, SyntheticStageScriptsUseEveryInstruction) {
    // Walks each script of synthetic stage 0 one instruction at a time by its length. A zero
    // length would mean an undefined opcode and would stop the walk.
    const auto files = vesk::test::synthetic_stage_files(0);
    const stage::Program program(files.std);
    std::set<int> used;
    for (unsigned id = 0; id < program.script_count; ++id) {
        const Bytes& script = program.script(id);
        for (std::size_t at = 0; at < script.size();) {
            const std::size_t length = vesk::test::enemy_instruction_length(script[at]);
            ASSERT_GT(length, 0u);
            used.insert(script[at]);
            at += length;
        }
    }
    std::set<int> all;
    for (const auto& op : vesk::test::enemy_opcodes()) all.insert(op.code);
    EXPECT_EQ(used, all);
}

// The synthetic stages play through: waves spawn, enemies move, fire, get shot and leave, and
// the background scrolls to its end, all without a fault.
TEST(EnemySystem, SyntheticStagesPlayThrough) {
    for (unsigned number = 0; number <= 6; ++number) {
        const auto files = vesk::test::synthetic_stage_files(number);
        stage::Program program(files.std);
        stage::Background background(files.map, files.std);
        stage::TileImages tiles(files.mpn);
        EXPECT_LE(background.tile_limit, tiles.count);
        World world({"end"});
        world.context.difficulty = 3;
        std::set<enemy::EventType> seen;
        std::uint32_t spawned = 0;
        // Each stage runs past the end of its program and of its scrolling.
        const vesk::test::StageTimeline timeline = vesk::test::synthetic_stage_timeline(number);
        // Runs 300 frames past the later of the scroll end and the last wave, so every enemy has
        // time to die or leave.
        const auto frames = static_cast<std::uint16_t>(std::max(timeline.scroll_end, timeline.last_wave) + 300);
        for (std::uint16_t frame = 1; frame <= frames; ++frame) {
            world.context.frame_parity = frame & 1;
            world.context.frame_mod4 = frame & 3;
            for (const stage::Spawn& spawn : program.run(frame, false))
                spawned += world.system.add(spawn, world.context, world.ring);
            background.begin_frame();
            if (background.speed != 0) background.update(true);
            // Feeds the background's scroll step into the context, so ride instructions follow the
            // scrolling.
            world.context.scroll_displacement = background.last_step16;
            // Every sixth frame the player fires from its position, so enemies take hits.
            if (frame % 6 == 0)
                world.shots.fire(vesk::portable::application::Playchar::kessla, {}, 9, world.context.player,
                                 world.ring, std::nullopt);
            world.shots.update_entities(world.context.player);
            world.system.update(program, world.context, world.ring, world.shots,
                                [&](const enemy::Event& e) {
                                    seen.insert(e.kind);
                                    // Tile events from scripts are written into the background as
                                    // they arrive.
                                    if (e.kind == enemy::EventType::background_tile)
                                        background.set_tile_vram(e.point.x, e.point.y, e.value);
                                });
            world.system.prepare_render();
        }
        EXPECT_TRUE(program.finished) << number;
        // Six waves of fourteen enemies everywhere; stage 1 adds turrets near frame 900 and four
        // enemies after its midboss, stage 2 the block that shields its midboss, stage 3 and the
        // Extra a full-power enemy, and all but stage 3 a last wave that ends the program.
        const unsigned extra[7] = {6, 2, 1, 1, 1, 1, 2};
        EXPECT_EQ(spawned, 14u + extra[number]) << number;
        EXPECT_EQ(background.speed, 0) << number;
        // All slots must be free again by the end.
        for (const enemy::Entity& e : world.system.entities) EXPECT_EQ(e.state, 0) << number;
        // Five distinct event kinds must occur in every stage.
        EXPECT_EQ(seen.size(), 5u) << number;
        EXPECT_GT(world.system.killed, 0) << number;
    }
}

}  // namespace
