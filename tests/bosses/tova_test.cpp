#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bosses/tova.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::tova {
namespace {

using vesk::test::FightArena;

Context context_of(FightArena& a) { return Context{a.boss_context(), a.damage_full_callback()}; }

// The stage-3 boss on a fresh arena.
struct Fight {
    FightArena arena;
    System boss;

    explicit Fight(std::uint32_t seed) : arena(seed), boss(prepare_stage3({})) {}
    void step() {
        arena.frame([this](FightArena& a) {
            boss.update(context_of(a), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
            boss.prepare_render(static_cast<std::uint16_t>(a.frame_count));
        });
    }
    void until(const std::function<bool(const Snapshot&)>& stop, int limit = 30000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss.snapshot)) return;
            step();
        }
        ADD_FAILURE() << "still phase " << int(boss.snapshot.phase) << " after " << limit << " frames";
    }
    // Through the prelude (cut short: the stage frame starts near 9240) and the descent.
    void to_acts() {
        arena.frame_count = 9230;
        until([](const Snapshot& s) { return s.phase == 3; });
    }
};

TEST(Stage3Boss, Preparation) {
    caddel::Snapshot base;
    base.phase = 255;
    base.counter = 1;
    base.pattern = 3;
    base.damage = 9;
    base.circle_colour = 4;
    base.rings[1].active = 1;
    const Snapshot s = prepare_stage3(base);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.counter, 0);
    EXPECT_EQ(s.pattern, 0);
    EXPECT_EQ(s.damage, 0);
    EXPECT_EQ(s.circle_colour, 4);
    EXPECT_EQ(s.rings[1].active, 0);
    EXPECT_EQ(s.sprite, 134);
    EXPECT_EQ(s.hit_box, (motion::Point{384, 384}));
    EXPECT_EQ(s.motion, (motion::Motion{{3072, 1024}, {3072, 1024}, {0, 0}}));
    EXPECT_EQ(s.scythe_state, 0);
    EXPECT_EQ(s.scythe, motion::Motion{});
    EXPECT_EQ(s.act, 0);
}

// Phase 1 counts its phase frame twice a frame: the first throw is readied on its 17th frame, the
// scythe leaves the boss 56 frames later and homes from the 64th; the boss cannot be hurt.
TEST(Stage3Boss, FirstThrowOnThe17thFrame) {
    Fight fight(3);
    fight.arena.damage = vesk::test::constant_damage(40);
    fight.step();
    ASSERT_EQ(fight.boss.snapshot.phase, 1);
    EXPECT_EQ(fight.boss.snapshot.background[2], 128);
    int frames = 0;
    while (fight.boss.snapshot.scythe_state == 0) {
        fight.step();
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(fight.boss.snapshot.scythe_speed, 8);
    EXPECT_EQ(fight.boss.snapshot.scythe_angle, motion::angle_to({3072, 1024}, {3072, 5248}));
    for (int i = 0; i < 57; ++i) fight.step();
    EXPECT_EQ(fight.boss.snapshot.scythe_flight, 1);
    EXPECT_EQ(fight.boss.snapshot.sprite, 141);
    for (int i = 0; i < 8; ++i) fight.step();
    EXPECT_EQ(fight.boss.snapshot.scythe_state, 2);
    EXPECT_EQ(fight.boss.snapshot.hp, 6000);
    std::vector<std::uint16_t> sounds;
    for (const auto& logged : fight.arena.boss_events_of(caddel::kSound)) sounds.push_back(logged.event.value);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 4), 0);
    EXPECT_GT(std::count(sounds.begin(), sounds.end(), 10), 80);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 8), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 9), 1);
}

// The prelude ends when the context's frame passes 9239, however long it ran; the descent takes 32
// frames to the orbit's centre, where the acts begin at full HP.
TEST(Stage3Boss, DescentFromContextFrame9240) {
    Fight fight(5);
    fight.step();
    fight.arena.frame_count = 9238;
    fight.step();
    fight.step();
    EXPECT_EQ(fight.boss.snapshot.phase, 1);
    fight.step();  // the context's frame 9240
    EXPECT_EQ(fight.boss.snapshot.phase, 2);
    EXPECT_EQ(fight.boss.snapshot.shake_mode, 3);
    EXPECT_EQ(fight.boss.snapshot.motion.velocity.y, 8);
    for (int i = 0; i < 31; ++i) fight.step();
    EXPECT_EQ(fight.boss.snapshot.phase, 2);
    fight.step();
    const Snapshot& s = fight.boss.snapshot;
    EXPECT_EQ(s.phase, 3);
    EXPECT_EQ(s.motion.current, (motion::Point{3072, 1536}));
    EXPECT_EQ(s.motion.previous.x, 0);  // the orbit radius
    EXPECT_EQ(s.hp, 6000);
    EXPECT_EQ(s.next_hp, 0);
    EXPECT_EQ(s.background[2], 0);
    EXPECT_EQ(s.pattern, 0);
}

struct ActChange {
    int act;
    std::int16_t hp;
    int counter;
};

std::vector<ActChange> run_acts(Fight& fight, const std::function<bool(const Snapshot&)>& hurt) {
    std::vector<ActChange> changes;
    int act = fight.boss.snapshot.act;
    while (fight.boss.snapshot.phase == 3) {
        fight.arena.damage = hurt(fight.boss.snapshot) ? vesk::test::constant_damage(60) : vesk::test::DamageScript{};
        fight.step();
        if (fight.boss.snapshot.act != act) {
            changes.push_back({fight.boss.snapshot.act, fight.boss.snapshot.hp, fight.boss.snapshot.counter});
        }
        act = fight.boss.snapshot.act;
        if (fight.arena.frame_count > 60000) {
            ADD_FAILURE() << "acts never end";
            break;
        }
    }
    return changes;
}

// Unhurt, every act times out: HP drops below the act's limit to 4500, 3000, 1500 and 0, and the
// fourth timeout ends phase 3 in the same frame with the quick-kill flag and its 51200 points.
TEST(Stage3Boss, ActTimeoutsLeaveTheirHp) {
    Fight fight(7);
    fight.to_acts();
    const std::vector<ActChange> changes = run_acts(fight, [](const Snapshot&) { return false; });
    ASSERT_EQ(changes.size(), 4u);
    const std::int16_t hp[] = {4500, 3000, 1500, 0};
    const int counters[] = {8, 16, 24, 1};  // patterns begun; after the last timeout, the flag
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(changes[i].act, static_cast<int>(i) + 1);
        EXPECT_EQ(changes[i].hp, hp[i]) << i;
        EXPECT_EQ(changes[i].counter, counters[i]) << i;
    }
    EXPECT_EQ(fight.boss.snapshot.phase, 4);
    EXPECT_EQ(fight.boss.snapshot.counter, 1);
    EXPECT_TRUE(fight.arena.boss_events_of(caddel::kItem).empty());
    fight.until([](const Snapshot& s) { return s.phase == 254; });
    EXPECT_EQ(fight.boss.snapshot.score, 51200u);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), 40u);
    EXPECT_EQ(fight.boss.snapshot.scythe_state, 0);
}

// `counter` runs on across the acts: an act beaten early leaves the next act more patterns before
// its timeout at 16 patterns in all. The act beaten by damage pays its rewards.
TEST(Stage3Boss, CounterCarriesAcrossActs) {
    Fight fight(11);
    fight.to_acts();
    const std::vector<ActChange> changes = run_acts(fight, [](const Snapshot& s) { return s.act == 0; });
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[0].act, 1);
    EXPECT_LE(changes[0].hp, 4700);
    EXPECT_GT(changes[0].hp, 4700 - 60);
    EXPECT_LT(changes[0].counter, 4);
    EXPECT_EQ(changes[1].act, 2);
    EXPECT_EQ(changes[1].hp, 3000);
    EXPECT_EQ(changes[1].counter, 16);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kItem).size(), 5u);
    // Ten popups for the act, forty for the quick kill at the end.
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), 10u);
    EXPECT_EQ(fight.boss.snapshot.counter, 1);
}

// The patterns turn the template's angle, never the orbit's: in pattern 0 the boss turns by one a
// frame on its orbit while the aimed spreads step the template from 192 down by 16.
TEST(Stage3Boss, PatternAnglesAreTheTemplates) {
    Fight fight(13);
    fight.to_acts();
    Snapshot& s = fight.boss.snapshot;
    s.orbit_frame = 130;
    s.angle = 100;
    s.motion.previous.x = 1024;
    std::vector<int> turns;
    std::vector<int> volleys;
    for (int i = 0; i < 100 && s.pattern == 0; ++i) {
        const std::uint8_t before = s.angle;
        const std::uint8_t template_angle = fight.arena.bullets.bullet_template.angle;
        fight.step();
        turns.push_back(static_cast<std::uint8_t>(before - s.angle));
        if (s.phase_frame > 17 && fight.arena.bullets.bullet_template.angle != template_angle) {
            volleys.push_back(static_cast<std::uint8_t>(template_angle - fight.arena.bullets.bullet_template.angle));
        }
    }
    EXPECT_EQ(std::count(turns.begin(), turns.end(), 1), static_cast<long>(turns.size()));
    ASSERT_FALSE(volleys.empty());
    for (const int v : volleys) EXPECT_EQ(v, 16);
}

// The scythe's hits are judged by the damage with the bomb at full strength when there is one;
// half of it pushes the scythe back.
TEST(Stage3Boss, ScytheJudgedByTheFullDamage) {
    struct Case {
        bool damage;
        bool full;
        std::int16_t moved_y;
    };
    for (const Case c : {Case{true, true, 8 - 5}, Case{true, false, 8 - 50}, Case{false, false, 8}}) {
        System boss(prepare_stage3({}));
        Snapshot& s = boss.snapshot;
        s.scythe_state = 2;
        s.scythe_flight = 1;
        s.scythe_frame = 90;
        s.scythe_angle = 64;
        s.scythe_speed = 8;
        s.scythe.current = {3072, 3000};
        FightArena arena(1);
        if (c.damage) arena.damage = vesk::test::constant_damage(100);
        if (c.full) arena.damage_full = vesk::test::constant_damage(10);
        arena.frame_count = 2;  // an even frame: the speed stays
        boss.update_scythe(context_of(arena), arena.boss_log());
        EXPECT_EQ(s.scythe.current, (motion::Point{3072, static_cast<std::int16_t>(3000 + c.moved_y)}));
        ASSERT_EQ(arena.boss_events_of(caddel::kHitBox).size(), 1u);
        EXPECT_EQ(arena.boss_events_of(caddel::kHitBox)[0].event,
                  (caddel::Event{caddel::kHitBox, {3072, 3000}, 512, 512}));
    }
}

// While the scythe is not flying (idle, or the frame after its catch) it takes no hits and cannot
// touch the player; flying, it touches the player within 384 subpixels on both axes.
TEST(Stage3Boss, NoScytheHitsUnlessItFlies) {
    struct Case {
        std::uint8_t state;
        std::uint8_t flight;
        motion::Point offset;  // of the player from the scythe
        std::uint8_t hit;
    };
    for (const Case c : {Case{0, 0, {0, 0}, 0}, Case{8, 2, {0, 0}, 0}, Case{3, 1, {0, 0}, 1},
                         Case{3, 1, {383, -383}, 1}, Case{3, 1, {384, 0}, 0}, Case{3, 1, {0, -384}, 0}}) {
        System boss(prepare_stage3({}));
        Snapshot& s = boss.snapshot;
        s.phase = 254;
        s.scythe_state = c.state;
        s.scythe_flight = c.flight;
        s.scythe_frame = 40;
        s.scythe_speed = 40;  // slows to 36 while curving: still flying
        s.scythe_angle = 0;
        s.scythe.current = {2000, 3000};
        FightArena arena(1);
        arena.damage = vesk::test::constant_damage(8);
        // Where the scythe will be after its move: 36 along angle 0, pushed back 4 by the damage.
        const bool flies = c.flight == 1;
        const motion::Point at{static_cast<std::int16_t>(flies ? 2036 : 2000), static_cast<std::int16_t>(flies ? 2996 : 3000)};
        arena.player = [&](std::uint32_t) {
            return motion::Point{static_cast<std::int16_t>(at.x + c.offset.x), static_cast<std::int16_t>(at.y + c.offset.y)};
        };
        boss.update(context_of(arena), arena.bullets, arena.gathers, arena.sparks, arena.ring, arena.boss_log());
        EXPECT_EQ(s.scythe_hit, c.hit) << int(c.state) << " " << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(arena.damage_dealt, c.flight == 1 ? 8u : 0u) << int(c.state);
        EXPECT_EQ(arena.boss_events_of(caddel::kHitBox).size(), c.flight == 1 ? 1u : 0u) << int(c.state);
    }
}

// A whole fight under steady fire ends in the defeat with every act beaten by damage.
TEST(Stage3Boss, ActsBeatenByDamage) {
    Fight fight(17);
    fight.to_acts();
    const std::vector<ActChange> changes = run_acts(fight, [](const Snapshot&) { return true; });
    ASSERT_EQ(changes.size(), 4u);
    const std::int16_t limits[] = {4700, 3300, 2100, 700};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(changes[i].hp, limits[i]) << i;
    EXPECT_EQ(fight.boss.snapshot.counter, 1);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kItem).size(), 20u);
    fight.until([](const Snapshot& s) { return s.phase == 255; });
    // Four acts at 12800 and the quick kill at 51200, each a 16-bit amount.
    EXPECT_EQ(fight.boss.snapshot.score, 4u * 12800u + 51200u);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), 80u);
    EXPECT_EQ(fight.boss.snapshot.exploded, 1);
}

// An empty callback drops the events and changes nothing else.
TEST(Stage3Boss, EmptyCallbackChangesNoDrawOrState) {
    FightArena logged(29);
    FightArena quiet(29);
    for (FightArena* a : {&logged, &quiet}) {
        a->frame_count = 9000;
        a->damage = [](std::uint32_t frame, motion::Point, motion::Point) {
            return static_cast<std::uint16_t>(frame % 3 == 0 ? 12 : 0);
        };
        a->damage_full = vesk::test::constant_damage(20);
        a->player = [](std::uint32_t frame) {
            return motion::Point{static_cast<std::int16_t>(1024 + (frame * 53) % 4096), 5248};
        };
    }
    System a(prepare_stage3({}));
    System b(prepare_stage3({}));
    for (int i = 0; i < 15000 && a.snapshot.phase != 255; ++i) {
        logged.frame([&](FightArena& f) {
            a.update(context_of(f), f.bullets, f.gathers, f.sparks, f.ring, f.boss_log());
            a.prepare_render(static_cast<std::uint16_t>(f.frame_count));
        });
        quiet.frame([&](FightArena& f) {
            b.update(context_of(f), f.bullets, f.gathers, f.sparks, f.ring, {});
            b.prepare_render(static_cast<std::uint16_t>(f.frame_count));
        });
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(logged.ring, quiet.ring) << i;
    }
    EXPECT_EQ(a.snapshot.phase, 255);
    EXPECT_EQ(logged.bullets, quiet.bullets);
    EXPECT_TRUE(quiet.boss_events.empty());
}

TEST(Stage3Boss, DrawListAndBackdrop) {
    using caddel::Draw;
    using caddel::DrawKind;
    System boss(prepare_stage3({}));
    Snapshot& s = boss.snapshot;
    s.motion.current = {3072, 1536};  // X 192, Y 80
    s.motion.previous = {3000, 1500};
    s.phase = 3;
    s.sprite = 137;
    s.damage = 2;
    s.scythe_flight = 1;
    s.scythe.current = {160, 800};
    s.scythe.previous = {150, 790};
    boss.prepare_render(6);
    EXPECT_EQ(boss.draws, (std::vector<Draw>{{DrawKind::flash_sprite, 192, 80, 137, 0, {}},
                                              {DrawKind::sprite, 10, 34, 145, 0, {}}}));
    // A scythe off the playfield, or not flying, is not drawn; nor the boss in its departure.
    s.scythe.current = {6144, 800};
    boss.prepare_render(6);
    EXPECT_EQ(boss.draws.size(), 1u);
    s.scythe.current = {-1, 800};
    boss.prepare_render(6);
    EXPECT_EQ(boss.draws.size(), 1u);
    s.phase = 254;
    s.sprite = 5;
    boss.prepare_render(0);
    EXPECT_EQ(boss.draws, (std::vector<Draw>{{DrawKind::defeat_sprite, 192, 80, 5, 0, {}}}));
    s.phase = 255;
    boss.prepare_render(0);
    EXPECT_TRUE(boss.draws.empty());

    struct Case {
        std::uint8_t phase;
        std::int16_t phase_frame;
        std::uint8_t flight;
        Backdrop backdrop;
    };
    const std::vector<Case> cases = {
        {0, 2, 0, {}},
        {1, 3, 0, {1, 0, {{3000, 1500}}}},
        {1, 3, 2, {1, 0, {{3000, 1500}, {150, 790}}}},
        {2, 9, 1, {3, 4, {}}},
        {3, 9, 1, {2, 0, {}}},
        {254, 9, 0, {}},
        {255, 3, 0, {1, 0, {}}},
    };
    for (const Case& c : cases) {
        s.phase = c.phase;
        s.phase_frame = c.phase_frame;
        s.scythe_flight = c.flight;
        EXPECT_EQ(backdrop(s), c.backdrop) << int(c.phase);
    }
}

}  // namespace
}  // namespace vesk::portable::tova
