#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/ilvane6.hpp"
#include "bosses/stage6.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::ilvane6 {
namespace {

using vesk::test::FightArena;

// One attack on a boss at the centre, called as its phase calls it: the phase frame from 0 up, the
// game frame one further each call.
struct AttackRig {
    FightArena arena;
    System boss;
    Entities entities;

    explicit AttackRig(std::uint8_t rank, std::uint8_t phase = 14) : arena(23), boss(stage6::prepare({}, {}, rank).boss) {
        arena.rank = rank;
        boss.snapshot.phase = phase;
        boss.pose = 2;
    }
    void call(Attack which, std::int16_t f) {
        boss.snapshot.phase_frame = f;
        boss.attack(which, arena.boss_context(), arena.bullets, arena.gathers, arena.lasers, entities, arena.ring,
                    arena.boss_log());
        ++arena.frame_count;
    }
    // The phase frame the attack finishes on (pattern 255); -1 when it runs past `limit`.
    int finish(Attack which, int limit = 400) {
        for (int f = 0; f < limit; ++f) {
            call(which, static_cast<std::int16_t>(f));
            if (boss.snapshot.pattern == kMoving) return f;
        }
        return -1;
    }
};

int sounds_of(const FightArena& arena, std::uint16_t effect) {
    const auto sounds = arena.boss_events_of(caddel::kSound);
    return static_cast<int>(
        std::count_if(sounds.begin(), sounds.end(), [effect](const auto& l) { return l.event.value == effect; }));
}

// Attack 7 ends at phase frame 144 on ranks 0 and 1; on ranks 2 and 3 it fires on to 149 with the
// rotation reversed and ends at 156. On rank 0 the ring never turns.
TEST(Stage6Attacks, Attack7ByRank) {
    struct Case {
        std::uint8_t rank;
        int finish;
        int turns;  // the template's angle at the end, in steps of the boss's angle
    };
    for (const Case c : {Case{0, 144, 0}, Case{1, 144, 24}, Case{2, 156, 24 - 14}, Case{3, 156, 10}}) {
        AttackRig rig(c.rank);
        rig.boss.pose = 1;
        int angle_at_48 = -1;
        int f = 0;
        for (; f < 400; ++f) {
            rig.call(Attack{7}, static_cast<std::int16_t>(f));
            if (f == 48) angle_at_48 = rig.arena.bullets.bullet_template.angle;
            if (rig.boss.snapshot.pattern == kMoving) break;
        }
        EXPECT_EQ(f, c.finish) << int(c.rank);
        EXPECT_EQ(rig.boss.pose, 8);  // the shield
        const auto step = static_cast<std::int8_t>(rig.boss.snapshot.angle);
        if (c.rank == 0) {
            EXPECT_EQ(step, 0);
        } else {
            EXPECT_TRUE(step == 1 || step == -1) << int(step);
        }
        EXPECT_EQ(rig.arena.bullets.bullet_template.angle, static_cast<std::uint8_t>(angle_at_48 + c.turns * step))
            << int(c.rank);
        EXPECT_EQ(rig.boss.snapshot.sprite, 146);
    }
}

// Attack 10 alternates spawn kinds 2 and 1 volley by volley (phase 15 leaves 1); each volley's two
// rings leave at 130 - a and a - 2, so the stored angle drops by 2, and every 32 frames it turns by
// 8 and a visual gathering circle starts with its turn reversed.
TEST(Stage6Attacks, Attack10AlternatesItsSpawn) {
    AttackRig rig(1, 16);
    enemy::BulletTemplate& t = rig.arena.bullets.bullet_template;
    t.spawn_mode = 1;
    t.angle = 0;
    rig.arena.gathers.gather_template.turn = 2;
    std::vector<int> spawns;
    for (int f = 128; f < 256; ++f) {
        const std::uint8_t before = t.angle;
        const std::uint8_t turn = rig.arena.gathers.gather_template.turn;
        rig.call(Attack{10}, static_cast<std::int16_t>(f));
        if (f % 4 != 0) {
            EXPECT_EQ(t.angle, before) << f;
            continue;
        }
        spawns.push_back(t.spawn_mode);
        EXPECT_EQ(t.angle, static_cast<std::uint8_t>(before - 2 + (f % 32 == 0 ? 8 : 0))) << f;
        EXPECT_EQ(t.speed, 32 + f % 32) << f;
        EXPECT_EQ(rig.arena.gathers.gather_template.turn, f % 32 == 0 ? static_cast<std::uint8_t>(-turn) : turn);
    }
    ASSERT_EQ(spawns.size(), 32u);
    for (std::size_t i = 0; i < spawns.size(); ++i) EXPECT_EQ(spawns[i], i % 2 == 0 ? 2 : 1) << i;
    const auto busy = std::count_if(rig.arena.gathers.circles.begin(), rig.arena.gathers.circles.end(),
                                    [](const gather::Circle& c) { return c.state != 0; });
    EXPECT_EQ(busy, 4);
    EXPECT_EQ(rig.boss.snapshot.pattern, 0);  // it never finishes
}

// Every shot runs on a clear player-hit flag: a shot on the player raises the lasers' flag even
// without an earlier hit, and no shot ever clears an earlier hit.
TEST(Stage6Attacks, FireNeverClearsAnEarlierHit) {
    struct Case {
        const char* label;
        bool on_player;
        bool earlier_hit;
        std::uint8_t lasers_before;
        bool hit_after;
        std::uint8_t lasers_after;
    };
    const Case cases[] = {
        {"far, no earlier hit", false, false, 0, false, 0},
        {"far, earlier hit", false, true, 0, true, 0},
        {"on the player", true, false, 0, true, 1},
        {"on the player, earlier hit", true, true, 0, true, 1},
        {"far, lasers already hit", false, false, 1, false, 1},
    };
    for (const Case& c : cases) {
        AttackRig rig(1, 6);
        rig.arena.frame_count = 32;  // a volley frame of attack 4
        if (c.on_player) rig.arena.player = [](std::uint32_t) { return motion::Point{3072, 1280}; };
        rig.arena.bullets.player_hit = c.earlier_hit;
        rig.arena.lasers.player_hit = c.lasers_before;
        rig.call(Attack{4}, 16);
        EXPECT_EQ(rig.arena.bullets.player_hit, c.hit_after) << c.label;
        EXPECT_EQ(rig.arena.lasers.player_hit, c.lasers_after) << c.label;
        EXPECT_EQ(rig.arena.active_bullets() > 0, !c.on_player) << c.label;
    }
}

// Attack 5 opens two thick lasers at phase frame 64, below the boss and, 640 lower, below the mirror,
// as wide as the rank's first parameter.
TEST(Stage6Attacks, Attack5LasersBelowBossAndMirror) {
    AttackRig rig(2, 8);
    rig.boss.mirror = {1000, 1280};
    rig.boss.mirror_state = 2;
    for (int f = 0; f <= 64; ++f) rig.call(Attack{5}, static_cast<std::int16_t>(f));
    const laser::System& lasers = rig.arena.lasers;
    EXPECT_EQ(lasers.slots[1].origin, (motion::Point{3072, 1280 + 512}));
    EXPECT_EQ(lasers.slots[2].origin, (motion::Point{1000, 1280 + 640}));
    for (int i : {1, 2}) {
        EXPECT_NE(lasers.slots[i].state, 0) << i;
        EXPECT_EQ(lasers.slots[i].max_width, 80) << i;
        EXPECT_EQ(lasers.slots[i].colour, 8) << i;
    }
    // 16 from every intro frame, then 12 faster after the volley of game frame 64.
    EXPECT_EQ(rig.arena.bullets.bullet_template.speed, 28);
    EXPECT_EQ(rig.boss.snapshot.sprite, 140);
}

// Gathering 0: six visual circles beside the boss over frames 16, 18 and 20, then at frame 32 the
// two closing circles at (x - 320, y - 64) and (x + 384, y - 64).
TEST(Stage6Attacks, Gathering0BesideTheBoss) {
    AttackRig rig(1, 2);
    for (int f = 0; f <= 40; ++f) {
        rig.boss.snapshot.phase_frame = static_cast<std::int16_t>(f);
        rig.boss.gathering(Gathering{0}, rig.arena.gathers, rig.arena.bullets.bullet_template, rig.arena.boss_log());
    }
    const auto busy = std::count_if(rig.arena.gathers.circles.begin(), rig.arena.gathers.circles.end(),
                                    [](const gather::Circle& c) { return c.state != 0; });
    EXPECT_EQ(busy, 6);
    for (const gather::Circle& c : rig.arena.gathers.circles) {
        if (c.state == 0) continue;
        EXPECT_EQ(c.bullet_template.spawn_mode, 0);  // visual only
    }
    const auto circles = rig.arena.boss_events_of(caddel::kCircle);
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].event.point, (motion::Point{3072 - 320, 1280 - 64}));
    EXPECT_EQ(circles[1].event.point, (motion::Point{3072 + 384, 1280 - 64}));
    EXPECT_EQ(circles[0].event.value2, 0);
    EXPECT_EQ(rig.boss.snapshot.circle_colour, 15);
    EXPECT_EQ(sounds_of(rig.arena, 8), 1);
}

// Two attacks fire volleys that grow with the phase frame f: attack 4 in phase 6, every 16
// frames, a ring of 16 and then a spread of f / 16 + 2; attack 8, every 8 frames after its first
// 48, f / 4 + 4. The game frame runs with f, so the volleys come on the frames named here.
TEST(Stage6Attacks, VolleysThatGrowWithTheFrame) {
    struct Case {
        int attack;
        std::uint8_t phase;
        int period;
        int last;
        std::vector<int> counts;  // the template's count after each volley, in order
    };
    const Case cases[] = {
        {4, 6, 16, 96, {2, 3, 4, 5, 6, 7, 8}},
        {8, 14, 8, 144, {18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        AttackRig rig(1, c.phase);
        ASSERT_EQ(rig.arena.frame_count, 0u);
        std::vector<int> counts;
        for (int f = 0; f <= c.last; ++f) {
            rig.arena.bullets.bullet_template.count = 0;
            rig.call(Attack{static_cast<std::uint8_t>(c.attack)}, static_cast<std::int16_t>(f));
            const int count = rig.arena.bullets.bullet_template.count;
            if (count != 0) {
                EXPECT_EQ(f % c.period, 0) << f;
                counts.push_back(count);
            }
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// Attack 6's spread starts at 2 on its first volley (never a zero modulus) and grows by 6.
TEST(Stage6Attacks, Attack6SpreadGrows) {
    AttackRig rig(1, 8);
    rig.boss.snapshot.pattern_count = 0;
    for (int f = 0; f < 64; ++f) rig.call(Attack{6}, static_cast<std::int16_t>(f));
    EXPECT_EQ(rig.boss.snapshot.pattern_count, 2);
    int volleys = 0;
    for (int f = 64; f <= 128; ++f) {
        const std::uint8_t before = rig.boss.snapshot.pattern_count;
        rig.call(Attack{6}, static_cast<std::int16_t>(f));
        if (rig.boss.snapshot.pattern_count != before) {
            ++volleys;
            EXPECT_EQ(rig.boss.snapshot.pattern_count, before + 6);
        }
    }
    EXPECT_EQ(volleys, 17);
}

}  // namespace
}  // namespace vesk::portable::ilvane6
