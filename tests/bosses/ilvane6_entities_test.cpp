#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/ilvane6_entities.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::ilvane6 {
namespace {

using vesk::test::FightArena;

struct EntityRig {
    FightArena arena{29};
    Entities entities;
    motion::Point boss{3072, 1280};

    void update() {
        const caddel::Context base = arena.boss_context();
        const EntityContext context{base.frame, boss, base.bullets, arena.damage_full_callback()};
        entities.update(context, arena.bullets, arena.sparks, arena.ring, arena.boss_log());
        ++arena.frame_count;
    }
};

unsigned busy_sparks(const spark::System& sparks) {
    return static_cast<unsigned>(
        std::count_if(sparks.slots.begin(), sparks.slots.end(), [](const auto& s) { return s.state != 0; }));
}

// 31 slots: the 32nd cross is refused and nothing changes.
TEST(Stage6Entities, ThirtyOneCrossesAtMost) {
    Entities entities;
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(entities.add_cross({static_cast<std::int16_t>(i), 5}, 7, 32)) << i;
    const Entities full = entities;
    EXPECT_FALSE(entities.add_cross({0, 0}, 0, 1));
    EXPECT_EQ(entities, full);
    const Cross& c = entities.crosses[30];
    EXPECT_EQ(c.state, 1);
    EXPECT_EQ(c.hp, 100);
    EXPECT_EQ(c.position, (motion::Point{30, 5}));
    EXPECT_EQ(c.speed, 32);
    EXPECT_EQ(c.angle, 7);
}

// A cross that leaves the margin in a frame is still hit-tested then and can be destroyed: 3000
// points, sound 3, sparks and an item of type 3; its slot then bursts for 32 renders (cels 4 to
// 11) and only then takes a new cross.
TEST(Stage6Entities, CrossLeavingTheMarginCanStillBeDestroyed) {
    EntityRig rig;
    rig.arena.player = [](std::uint32_t) { return motion::Point{6380, 1000}; };  // dead ahead: no homing turn
    for (int i = 0; i < 31; ++i) rig.entities.add_cross({1000, 1000}, 0, 32);
    Cross& c = rig.entities.crosses[0];
    c.position = {6380, 1000};
    c.age = 200;  // no longer homing
    for (std::size_t i = 1; i < 31; ++i) rig.entities.crosses[i].age = 200;
    rig.arena.damage_full = [](std::uint32_t, motion::Point centre, motion::Point) -> std::uint16_t {
        return centre.x > 6399 ? 100 : 0;
    };
    rig.entities.score = 5;
    rig.update();
    EXPECT_EQ(c.position.x, 6412);
    EXPECT_EQ(c.state, 16);
    EXPECT_EQ(rig.entities.score, 3005u);
    EXPECT_EQ(busy_sparks(rig.arena.sparks), 0u);  // the spark system refuses a point outside the playfield
    const auto items = rig.arena.boss_events_of(caddel::kItem);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].event.point, c.position);
    EXPECT_EQ(items[0].event.value, 3);

    std::vector<std::uint16_t> cels;
    for (int i = 0; i < 31; ++i) {
        rig.entities.prepare_render();
        cels.push_back(rig.entities.draws[0].value);
        EXPECT_FALSE(rig.entities.add_cross({0, 0}, 0, 1)) << i;
    }
    rig.entities.prepare_render();
    cels.push_back(rig.entities.draws[0].value);
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(cels.front(), 4);
    EXPECT_EQ(cels.back(), 11);
    EXPECT_TRUE(rig.entities.add_cross({0, 0}, 0, 1));
}

// A cross past the margin unhurt is simply switched off; one on the player marks the hit, and shot
// down inside the playfield it bursts into eight sparks.
TEST(Stage6Entities, CrossMarginAndPlayerContact) {
    EntityRig rig;
    rig.arena.player = [](std::uint32_t) { return motion::Point{1000, 1000}; };
    rig.entities.add_cross({-240, 3000}, 128, 32);  // leaves to the left: -272
    rig.entities.add_cross({1000 - 191 - 8, 1000}, 0, 8);  // reaches x 1000 - 191
    rig.arena.damage_full = [](std::uint32_t, motion::Point centre, motion::Point) -> std::uint16_t {
        return centre.x > 0 ? 60 : 0;
    };
    rig.update();
    EXPECT_EQ(rig.entities.crosses[0].state, 0);
    EXPECT_EQ(rig.entities.crosses[1].state, 1);
    EXPECT_EQ(rig.entities.crosses[1].hp, 40);
    EXPECT_EQ(rig.entities.crosses[1].damage, 60);
    EXPECT_EQ(rig.entities.player_hit, 1);
    EXPECT_EQ(rig.entities.hit_size, (motion::Point{192, 192}));
    EXPECT_EQ(rig.entities.hit_centre, rig.entities.crosses[1].position);
    EXPECT_EQ(rig.arena.boss_events_of(caddel::kHitBox).size(), 2u);
    rig.update();
    EXPECT_EQ(rig.entities.crosses[1].state, 16);
    EXPECT_EQ(busy_sparks(rig.arena.sparks), 8u);
    EXPECT_EQ(rig.entities.score, 3000u);
}

// The circle opens from radius 8 by 8 a frame and is active in its 17th frame; its centre is in
// frame pixels, the division truncating toward zero.
TEST(Stage6Entities, SafetyCircleOpensInSeventeenFrames) {
    EntityRig rig;
    rig.entities.add_safety_circle({-8, -8}, rig.arena.boss_log());
    EXPECT_EQ(rig.entities.circle.centre, (motion::Point{32, 16}));
    EXPECT_EQ(rig.arena.boss_events_of(caddel::kSound).size(), 1u);
    rig.entities.add_safety_circle({3000, 3000}, {});
    EXPECT_EQ(rig.entities.circle.centre, (motion::Point{3000 / 16 + 32, 3000 / 16 + 16}));
    int frames = 0;
    while (rig.entities.circle.state == 1) {
        rig.update();
        ++frames;
    }
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(rig.entities.circle.radius, 136);
    EXPECT_EQ(rig.entities.circle.frame, 0);
    // Active: 176 frames, then off.
    frames = 0;
    while (rig.entities.circle.state == 2) {
        rig.update();
        ++frames;
    }
    EXPECT_EQ(frames, 177);  // the 177th switches it off
    EXPECT_EQ(rig.entities.circle.radius, 136 - 89 - 2 * 16);
    // Down 64 and 14 while it settles, a net 16 down while it pulses, 256 up as it closes.
    EXPECT_EQ(rig.entities.circle.ring, 80 - 64 - 14 - 16 + 16 * 16);
}

// Every 16 frames from 16 to 159 the rim sprays eight pairs; at every 32 the boss fires a ring
// first and the tangent offset is +64, otherwise -64. b is the low byte of the game frame / 5.
TEST(Stage6Entities, SafetyCircleVolleysAlternateTheirTangent) {
    EntityRig rig;
    rig.arena.rank = 0;
    rig.arena.player = [](std::uint32_t) { return motion::Point{100, 100}; };
    rig.entities.add_safety_circle({3072, 3072}, {});
    while (rig.entities.circle.state != 2) rig.update();
    rig.arena.frame_count = 2000;  // b = the low byte of frame / 5: above 255 here
    std::vector<int> offsets;
    std::vector<unsigned> bullets_per_volley;
    while (rig.entities.circle.state == 2) {
        const std::uint16_t f = rig.entities.circle.frame;
        const auto frame = static_cast<std::uint16_t>(rig.arena.frame_count);
        const unsigned before = rig.arena.active_bullets();
        rig.update();
        if (f >= 16 && f <= 159 && f % 16 == 0) {
            const auto b = static_cast<std::uint8_t>(frame / 5);
            // The last of the eight steps leaves the angle at o + b + 7 x 32.
            offsets.push_back(static_cast<std::uint8_t>(rig.arena.bullets.bullet_template.angle - b - 224));
            bullets_per_volley.push_back(rig.arena.active_bullets() - before);
        }
    }
    EXPECT_EQ(offsets, (std::vector<int>{192, 64, 192, 64, 192, 64, 192, 64, 192}));
    ASSERT_EQ(bullets_per_volley.size(), 9u);
    EXPECT_GT(bullets_per_volley[1], bullets_per_volley[0]);  // the boss's ring as well
    const auto sounds = rig.arena.boss_events_of(caddel::kSound);
    EXPECT_EQ(sounds.size(), 9u);
}

// The draw list: flying crosses (flashing when hurt) with cels 186 to 189 by age, then the circle's
// shapes: the disc in colour 2, and once active the ring in its colour.
TEST(Stage6Entities, DrawList) {
    Entities entities;
    entities.add_cross({-40, 320}, 0, 1);
    entities.crosses[0].age = 6;
    entities.crosses[0].damage = 3;
    entities.add_cross({160, 32}, 0, 1);
    entities.crosses[1].age = 9;
    entities.add_safety_circle({0, 0}, {});
    entities.prepare_render();
    std::vector<EntityDraw> expected = {
        {1, -2 + 16, 20, 186 + 3}, {0, 10 + 16, 2, 186 + 0}, {2, 0, 0, 192}, {3, 0, 0, 2}, {4, 32, 16, 8},
    };
    EXPECT_EQ(entities.draws, expected);
    entities.circle.state = 2;
    entities.circle.ring = 10;
    entities.circle.colour = 15;
    entities.prepare_render();
    expected.insert(expected.end(), {{3, 0, 0, 15}, {5, 32, 16, 18}, {6, 0, 0, 0}});
    EXPECT_EQ(entities.draws, expected);
}

}  // namespace
}  // namespace vesk::portable::ilvane6
