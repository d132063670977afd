#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bosses/ilvane6.hpp"
#include "bosses/stage6.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::ilvane6 {
namespace {

using vesk::test::FightArena;
using vesk::test::PhaseRun;

// The stage-6 boss with its side objects and foreground on a fresh arena, as the game state runs
// them each frame.
struct Fight {
    FightArena arena;
    System boss;
    Entities entities;
    Foreground foreground;

    explicit Fight(std::uint32_t seed, std::uint8_t rank = 1)
        : arena(seed), boss(stage6::prepare({}, {}, rank).boss) {
        arena.rank = rank;
    }
    FightArena::Step stepper() {
        return [this](FightArena& a) {
            boss.update(Context{a.boss_context(), a.damage_full_callback()}, a.bullets, a.gathers, a.sparks, a.lasers,
                        entities, a.ring, a.boss_log());
            foreground.prepare_render(boss, static_cast<std::uint16_t>(a.frame_count), a.lasers, entities);
        };
    }
    void step() { arena.frame(stepper()); }
    void until(const std::function<bool(const caddel::Snapshot&)>& stop, int limit = 40000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss.snapshot)) return;
            step();
        }
        FAIL() << "still phase " << int(boss.snapshot.phase) << " after " << limit << " frames";
    }
    void to_phase(std::uint8_t phase) {
        until([phase](const caddel::Snapshot& s) { return s.phase == phase; });
    }
    std::vector<PhaseRun> phases_until(std::uint8_t last) {
        return arena.run_phases(
            stepper(), [this]() -> const caddel::Snapshot& { return boss.snapshot; },
            [this, last] { return boss.snapshot.phase == last; }, 40000);
    }
};

// Never hurt, the boss runs every phase by time: each phase begins with exactly its HP budget,
// nothing is paid, and the last spell ends at phase frame 2500 counted from phase 15's start.
TEST(Stage6Boss, UnhurtEveryPhaseByTime) {
    Fight fight(3);
    const std::vector<PhaseRun> phases = fight.phases_until(255);
    std::vector<int> order;
    for (const PhaseRun& p : phases) order.push_back(p.phase);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 254}));
    ASSERT_EQ(phases.size(), 19u);
    // The HP each phase ends with is the next one's start.
    const std::int16_t budget[] = {0, 0, 13300, 10600, 10600, 7600, 7600, 7600, 7600,
                                   5400, 5400, 5400, 5400, 3400, 3400, 1200, 1200, 1200};
    for (std::size_t p = 2; p <= 17; ++p) EXPECT_EQ(phases[p - 1].hp_after, budget[p]) << "phase " << p;
    for (const PhaseRun& p : phases) {
        EXPECT_EQ(p.score, 0u) << int(p.phase);
        EXPECT_EQ(p.popups, 0u) << int(p.phase);
        EXPECT_TRUE(p.items.empty()) << int(p.phase);
    }
    EXPECT_EQ(phases[0].frames, 129u);
    EXPECT_EQ(phases[1].frames, 64u);
    EXPECT_EQ(phases[6].frames, 321u);   // the sweep ends at y 1280, phase frame 321
    EXPECT_EQ(phases[10].frames, 321u);
    EXPECT_EQ(phases[15].frames, 128u);
    EXPECT_EQ(phases[16].frames, 2372u);
    EXPECT_EQ(phases[17].frames, 32u);
    EXPECT_EQ(fight.boss.snapshot.counter, 0);  // no quick kill
    EXPECT_EQ(fight.boss.snapshot.reward_flag, 1);
    EXPECT_EQ(fight.arena.bullets.bonus_timer, 0);
    EXPECT_EQ(fight.boss.snapshot.bullet_mode, 255);
    // The HP bar reports against 13300 every fighting frame.
    const auto bars = fight.arena.boss_events_of(caddel::kHpBar);
    ASSERT_FALSE(bars.empty());
    EXPECT_TRUE(std::all_of(bars.begin(), bars.end(), [](const auto& l) { return l.event.value2 == 13300; }));
}

// In phases 0, 1 and 13 a hit only sends sound 10; HP stays.
TEST(Stage6Boss, EntranceAndReturnCannotBeHurt) {
    Fight fight(5);
    fight.arena.damage = vesk::test::constant_damage(50);
    fight.to_phase(2);
    EXPECT_EQ(fight.boss.snapshot.hp, 13300);
    const auto sounds = fight.arena.boss_events_of(caddel::kSound);
    EXPECT_EQ(std::count_if(sounds.begin(), sounds.end(), [](const auto& l) { return l.event.value == 10; }), 129 + 64);
    EXPECT_EQ(std::count_if(sounds.begin(), sounds.end(), [](const auto& l) { return l.event.value == 4; }), 0);
    EXPECT_EQ(fight.boss.snapshot.entrance_mark, 15);
    EXPECT_EQ(fight.boss.snapshot.shake_mode, 5);
    EXPECT_EQ(fight.boss.entrance_started, 1);

    fight.arena.damage = {};
    fight.to_phase(13);
    const std::int16_t hp = fight.boss.snapshot.hp;
    fight.arena.damage = vesk::test::constant_damage(50);
    fight.until([](const caddel::Snapshot& s) { return s.phase != 13; });
    EXPECT_EQ(fight.boss.snapshot.phase, 14);
    EXPECT_EQ(fight.boss.snapshot.hp, hp);
}

// A phase won by damage pays 25,600 points in 20 popups and five items, and the next one starts
// with its budget; damage in phases 7 and 11 ends phases 8 and 12 in their first frame.
TEST(Stage6Boss, DamageInTheReturnEndsTheMirrorFightAtOnce) {
    Fight fight(7);
    fight.arena.power = 100;
    for (const std::uint8_t back : {7, 11}) {
        fight.to_phase(back);
        fight.arena.damage = vesk::test::constant_damage(250);
        for (int i = 0; i < 12; ++i) fight.step();
        fight.arena.damage = {};
        ASSERT_EQ(fight.boss.snapshot.phase, back);
        EXPECT_LT(fight.boss.snapshot.hp, fight.boss.snapshot.next_hp);
        const std::vector<PhaseRun> phases = fight.phases_until(back + 2);
        ASSERT_EQ(phases.size(), 2u);
        const PhaseRun& mirror = phases[1];
        EXPECT_EQ(mirror.phase, back + 1);
        EXPECT_EQ(mirror.frames, 1u);
        EXPECT_EQ(mirror.score, 25600u);
        EXPECT_EQ(mirror.popups, 20u);
        EXPECT_EQ(mirror.items, (std::vector<std::uint16_t>{0, 0, 3, 0, 0}));
        EXPECT_EQ(fight.boss.snapshot.hp, back == 7 ? 5400 : 3400);
        EXPECT_EQ(fight.boss.snapshot.reward_flag, 0);
        EXPECT_EQ(fight.boss.mirror_state, 0);
        EXPECT_EQ(fight.boss.aura, back == 7 ? 1 : 0);  // phase 9 begins with the aura
    }
}

// The last spell killed at its phase frame 2499 pays 24,064 points in 70 popups and turns the
// bullets into bonus; at 2500 it has ended by time and pays nothing.
TEST(Stage6Boss, LastSpellKilledAtFrame2499Or2500) {
    for (const std::int16_t last_hit : {2499, 2500}) {
        Fight fight(11);
        fight.until([last_hit](const caddel::Snapshot& s) { return s.phase == 16 && s.phase_frame == last_hit - 6; });
        ASSERT_EQ(fight.boss.snapshot.hp, 1200);
        fight.arena.damage = vesk::test::constant_damage(200);  // six hits of 200
        const std::vector<PhaseRun> phases = fight.phases_until(254);
        ASSERT_EQ(phases.size(), 2u);
        const bool quick = last_hit == 2499;
        EXPECT_EQ(phases[0].frames, 6u);
        EXPECT_EQ(phases[0].hp_after, 0);
        EXPECT_EQ(phases[1].phase, 17);
        EXPECT_EQ(phases[1].score, quick ? 24064u : 0u) << last_hit;
        EXPECT_EQ(phases[1].popups, quick ? 70u : 0u) << last_hit;
        EXPECT_TRUE(phases[1].items.empty());
        EXPECT_EQ(fight.boss.snapshot.counter, quick ? 1 : 0);
        // Set to the flag in the frame phase 254 began; the bullet system counts it on from there.
        EXPECT_EQ(fight.arena.bullets.bonus_timer != 0, quick);
        EXPECT_EQ(fight.boss.snapshot.sprite, 4);
    }
}

// Phase 2: the flight legs end at phase frame 112 whatever the boss's cel, the hit step advancing
// the phase frame also while it flies; the sixth step is a teleport to the centre.
TEST(Stage6Boss, PhaseTwoFliesItsLegs) {
    Fight fight(13);
    fight.to_phase(2);
    const std::uint8_t path = fight.boss.flight_path;
    ASSERT_LE(path, 1);
    std::vector<motion::Point> ends;
    int counter = 0;
    while (fight.boss.snapshot.phase == 2) {
        fight.step();
        if (fight.boss.snapshot.counter != counter && fight.boss.snapshot.phase == 2) {
            counter = fight.boss.snapshot.counter;
            ends.push_back(fight.boss.snapshot.motion.current);
        }
    }
    ASSERT_EQ(ends.size(), 9u);  // the tenth ends the phase
    motion::Point at{3072, 1280};
    for (std::size_t leg = 0; leg < 5; ++leg) {
        const motion::Point v = motion::polar(fly_angles[path][leg], 8);
        at = {static_cast<std::int16_t>(at.x + 111 * v.x), static_cast<std::int16_t>(at.y + 111 * v.y)};
        EXPECT_EQ(ends[leg], at) << leg;
    }
    EXPECT_EQ(ends[5], (motion::Point{3072, 1280}));
    EXPECT_EQ(fight.boss.snapshot.phase, 3);
    EXPECT_EQ(fight.boss.snapshot.hp, 10600);
}

// The mirror is armed at the end of phases 7, 11 and 13, shows at phase frame 64 of the first
// teleport after that at 6144 - x, follows the later ones, and never shows in phase 14.
TEST(Stage6Boss, MirrorShowsAtTheFirstTeleportAfterItIsArmed) {
    Fight fight(17);
    fight.to_phase(8);
    EXPECT_EQ(fight.boss.mirror_state, 1);
    int shows = 0;
    while (fight.boss.snapshot.phase == 8) {
        const std::uint8_t before = fight.boss.mirror_state;
        const motion::Point mirror = fight.boss.mirror;
        fight.step();
        if (fight.boss.snapshot.phase != 8) break;
        if (fight.boss.mirror != mirror || fight.boss.mirror_state != before) {
            ++shows;
            EXPECT_EQ(fight.boss.snapshot.phase_frame, 65);  // the jump at 64, then the frame's step
            EXPECT_EQ(fight.boss.mirror_state, 2);
            EXPECT_EQ(fight.boss.mirror.x, 6144 - fight.boss.snapshot.motion.current.x);
            EXPECT_EQ(fight.boss.mirror.y, 1280);
            if (shows == 1) {
                EXPECT_EQ(before, 1);
            }
        }
    }
    EXPECT_GE(shows, 5);
    EXPECT_EQ(fight.boss.mirror_state, 0);
    fight.to_phase(14);
    EXPECT_EQ(fight.boss.mirror_state, 1);
    fight.to_phase(15);
    EXPECT_EQ(fight.boss.mirror_state, 1);
}

TEST(Stage6Boss, AnimationsSetCelsAndPoses) {
    System boss;
    boss.pose = 2;
    std::vector<int> cels;
    int frames = 0;
    while (!boss.animate(Animation::vanish)) {
        cels.push_back(boss.snapshot.sprite);
        ++frames;
    }
    EXPECT_EQ(frames, 35);
    EXPECT_EQ(boss.pose, 0);
    EXPECT_EQ(boss.anim_frame, 0);
    EXPECT_EQ(boss.snapshot.sprite, 0);
    EXPECT_EQ(cels[0], 174);
    EXPECT_EQ(cels[27], 180);
    // close and open set their running pose at once.
    boss.animate(Animation::close);
    EXPECT_EQ(boss.pose, 1);
    boss.anim_frame = 0;
    boss.animate(Animation::open);
    EXPECT_EQ(boss.pose, 2);
}

TEST(Stage6Boss, RefusesUnknownValues) {
    using vesk::test::expect_throw_message;
    System boss;
    expect_throw_message<std::invalid_argument>([&] { boss.animate(Animation{8}); }, "unknown Ilvane6 animation");
    boss.flight_path = 2;
    boss.snapshot.phase = 2;
    boss.snapshot.pattern = kMoving;
    expect_throw_message<std::invalid_argument>([&] { boss.phase2_fly(); }, "invalid Ilvane6 flight path");
    FightArena arena(1);
    Entities entities;
    expect_throw_message<std::invalid_argument>(
        [&] {
            boss.attack(Attack{12}, arena.boss_context(), arena.bullets, arena.gathers, arena.lasers, entities,
                        arena.ring, {});
        },
        "unknown Ilvane6 attack");
    expect_throw_message<std::invalid_argument>(
        [&] { boss.gathering(Gathering{5}, arena.gathers, arena.bullets.bullet_template, {}); },
        "unknown Ilvane6 gathering");
}

// Phases 8 and 12 redraw the next attack until it differs from the last one; a ring whose draws
// never differ (here all zero) would redraw for ever, so it is refused after 256 redraws.
TEST(Stage6Boss, AttackRedrawThatNeverDiffersIsRefused) {
    FightArena arena(1);
    arena.ring = randring::SharedRandomRing{};
    System boss(stage6::prepare({}, {}, 1).boss);
    Entities entities;
    caddel::Snapshot& s = boss.snapshot;
    s.phase = 8;
    s.hp = 7600;
    s.next_hp = 5400;
    s.pattern = kMoving;
    s.phase_frame = 128;  // the teleport's last frame
    boss.pose = 1;
    boss.last_attack = 0;
    vesk::test::expect_throw_message<std::domain_error>(
        [&] {
            boss.update(Context{arena.boss_context(), {}}, arena.bullets, arena.gathers, arena.sparks, arena.lasers,
                        entities, arena.ring, {});
        },
        "boss pattern draw never differs");
    EXPECT_EQ(arena.ring.samples, 1u + 256u);  // the teleport target, then the redraws
}

// An empty event callback drops the events only: the same fight, the same record.
TEST(Stage6Boss, EmptyCallbackChangesNothingElse) {
    Fight logged(19);
    Fight silent(19);
    logged.arena.damage = silent.arena.damage = vesk::test::constant_damage(9);
    for (int i = 0; i < 3000; ++i) {
        logged.step();
        silent.arena.frame([&](FightArena& a) {
            silent.boss.update(Context{a.boss_context(), a.damage_full_callback()}, a.bullets, a.gathers, a.sparks,
                               a.lasers, silent.entities, a.ring, {});
            silent.foreground.prepare_render(silent.boss, static_cast<std::uint16_t>(a.frame_count), a.lasers,
                                             silent.entities);
        });
    }
    EXPECT_GT(logged.boss.snapshot.phase, 2);
    EXPECT_EQ(logged.boss, silent.boss);
    EXPECT_EQ(logged.entities, silent.entities);
}

}  // namespace
}  // namespace vesk::portable::ilvane6
