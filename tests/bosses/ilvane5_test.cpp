#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "bosses/ilvane5.hpp"
#include "bosses/stage5.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::ilvane5 {
namespace {

using vesk::test::FightArena;
using vesk::test::PhaseRun;

// The live boss as the game state builds it after the dialogue: the stage-5 record of `rank` with a
// dialogue colour, `std_callback_frame` 60000.
System live_boss(unsigned rank) {
    System boss(stage5::prepare(caddel::Snapshot{}, midboss::Snapshot{}, rank).boss);
    boss.snapshot.background = {0x10, 0x20, 0x30};
    boss.std_callback_frame = 60000;
    return boss;
}

// A fight on its own arena; `logged` false runs it with an empty event callback.
struct Fight {
    FightArena arena;
    System boss;
    bool logged = true;

    Fight(std::uint32_t seed, System start) : arena(seed), boss(std::move(start)) {}

    FightArena::Step step() {
        return [this](FightArena& a) {
            boss.update(a.boss_context(), a.bullets, a.gathers, a.lasers, a.ring,
                        logged ? a.boss_log() : caddel::EventCallback{});
            boss.prepare_render(static_cast<std::uint16_t>(a.frame_count), a.lasers);
        };
    }
    void frame() { arena.frame(step()); }
    // Every phase from the current one to the explosion.
    std::vector<PhaseRun> to_explosion(std::uint32_t limit = 20000) {
        return arena.run_phases(
            step(), [this]() -> const caddel::Snapshot& { return boss.snapshot; },
            [this] { return boss.snapshot.phase == 254; }, limit);
    }
};

// A boss record placed in a phase, at (3072, 1024).
System in_phase(std::uint8_t phase, std::int16_t hp, std::int16_t next_hp) {
    System boss = live_boss(1);
    boss.snapshot.phase = phase;
    boss.snapshot.hp = hp;
    boss.snapshot.next_hp = next_hp;
    return boss;
}

std::size_t count_sounds(const FightArena& arena, std::uint16_t effect) {
    const auto sounds = arena.boss_events_of(caddel::kSound);
    return static_cast<std::size_t>(
        std::count_if(sounds.begin(), sounds.end(), [effect](const auto& l) { return l.event.value == effect; }));
}

// --- The whole fight ---

// Unhurt, every phase runs to its limit: a pair phase through attacks 3, 4, 3, 4 with their four
// teleports (171 + 104 + 1 + 128 + 104 + 1 + 170 + 104 + 1 + 128 + 104 + 1 frames), a centre
// attack to frame 500, a laser phase 288 frames, the last attack 1000. Each ends with `hp` at the
// phase's threshold and pays nothing. The last attack's timeout leaves `hp` alone.
TEST(Stage5Boss, NeverDamagedEachPhaseRunsToItsLimit) {
    Fight fight(3, live_boss(2));
    const std::vector<PhaseRun> phases = fight.to_explosion();
    struct Expected {
        std::uint8_t phase;
        std::uint32_t frames;
        std::int16_t hp_after;
    };
    const std::vector<Expected> expected = {
        {0, 129, 0},     {1, 64, 9000},   {2, 1017, 7900},  {3, 104, 7900}, {4, 501, 7100},  {5, 1017, 6000},
        {6, 104, 6000},  {7, 501, 5200},  {8, 1017, 4100},  {9, 104, 4100}, {10, 501, 3300}, {11, 1017, 2100},
        {12, 104, 2100}, {13, 288, 2100}, {14, 1017, 900},  {15, 104, 900}, {16, 288, 900},  {17, 1000, 900},
        {18, 32, 900},
    };
    ASSERT_EQ(phases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PhaseRun& run = phases[i];
        EXPECT_EQ(run.phase, expected[i].phase) << i;
        EXPECT_EQ(run.frames, expected[i].frames) << int(run.phase);
        EXPECT_EQ(run.hp_after, expected[i].hp_after) << int(run.phase);
        EXPECT_EQ(run.popups, 0u) << int(run.phase);
        EXPECT_TRUE(run.items.empty()) << int(run.phase);
        EXPECT_EQ(run.score, 0u) << int(run.phase);
    }
    const caddel::Snapshot& s = fight.boss.snapshot;
    EXPECT_EQ(s.counter, 0);  // no quick kill
    EXPECT_EQ(fight.arena.bullets.bonus_timer, 0);
    EXPECT_EQ(s.sprite, 4);
    EXPECT_EQ(s.bullet_mode, 255);
    EXPECT_EQ(s.background, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.rings[2].active, 1);
    EXPECT_EQ(fight.boss.move_state, kIdle);
}

// Under steady fire every attack phase is won by damage: 19,200 points in 15 popups and five items
// by the power rule; the laser phases cannot be hurt; the last attack ends in time, the quick kill.
TEST(Stage5Boss, ConstantDamageWinsEveryAttackPhase) {
    struct Case {
        std::uint8_t power;
        std::vector<std::uint16_t> items;
    };
    const std::vector<Case> cases = {
        {128, {1, 1, 1, 1, 1}}, {127, {0, 0, 0, 0, 0}}, {124, {0, 0, 0, 0, 0}}, {123, {0, 0, 3, 0, 0}}, {0, {0, 0, 3, 0, 0}}};
    const std::map<std::uint8_t, std::int16_t> thresholds = {{2, 7900}, {4, 7100},  {5, 6000},  {7, 5200},
                                                             {8, 4100}, {10, 3300}, {11, 2100}, {14, 900}};
    for (const Case& c : cases) {
        Fight fight(11, live_boss(1));
        fight.arena.power = c.power;
        fight.arena.damage = vesk::test::constant_damage(30);
        const std::vector<PhaseRun> phases = fight.to_explosion();
        ASSERT_EQ(phases.size(), 19u);
        for (const PhaseRun& run : phases) {
            const auto won = thresholds.find(run.phase);
            if (won != thresholds.end()) {
                EXPECT_EQ(run.hp_after, won->second) << int(run.phase);
                EXPECT_EQ(run.score, 19200u) << int(run.phase);
                EXPECT_EQ(run.popups, 15u) << int(run.phase);
                EXPECT_EQ(run.items, c.items) << int(c.power) << " phase " << int(run.phase);
            } else if (run.phase == 18) {
                EXPECT_EQ(run.score, 11264u);
                EXPECT_EQ(run.popups, 60u);
                EXPECT_TRUE(run.items.empty());
            } else {
                EXPECT_EQ(run.score, 0u) << int(run.phase);
                EXPECT_EQ(run.popups, 0u) << int(run.phase);
                EXPECT_TRUE(run.items.empty()) << int(run.phase);
            }
        }
        // 1100 HP at 30 a frame: the first pair is won inside its first attack.
        EXPECT_EQ(phases[2].frames, 37u);
        EXPECT_EQ(phases[17].hp_after, 0);
        EXPECT_EQ(fight.boss.snapshot.counter, 1);
        EXPECT_NE(fight.arena.bullets.bonus_timer, 0);  // the bullets turn into points (the arena ran a step)
        EXPECT_EQ(fight.boss.snapshot.score, 8 * 19200u + 11264u);
        EXPECT_EQ(fight.boss.snapshot.reward_flag, 0);
    }
}

// The quick-kill flag: a kill that brings the phase frame to 999 sets it and the defeat pays 60
// popups, 11,264 points (60 x 1280 modulo 65,536); at 1000 the phase has run out and pays nothing.
TEST(Stage5Boss, QuickKillUpToPhaseFrame999) {
    struct Case {
        std::int16_t phase_frame;  // after the killing frame's hit step
        std::uint8_t flag;
        std::uint32_t score;
        std::size_t popups;
    };
    for (const Case& c : {Case{999, 1, 11264, 60}, Case{1000, 0, 0, 0}}) {
        System start = in_phase(17, 5, 0);
        start.snapshot.phase_frame = static_cast<std::int16_t>(c.phase_frame - 1);
        Fight fight(5, start);
        fight.arena.damage = vesk::test::constant_damage(5);
        fight.frame();
        EXPECT_EQ(fight.boss.snapshot.phase, 18) << c.phase_frame;
        EXPECT_EQ(fight.boss.snapshot.hp, 0) << c.phase_frame;
        EXPECT_EQ(fight.boss.snapshot.counter, c.flag) << c.phase_frame;
        fight.arena.damage = {};
        const std::vector<PhaseRun> rest = fight.to_explosion();
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_EQ(rest[0].frames, 32u);
        EXPECT_EQ(fight.boss.snapshot.score, c.score) << c.phase_frame;
        EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), c.popups) << c.phase_frame;
        EXPECT_EQ(fight.arena.bullets.bonus_timer != 0, c.flag == 1) << c.phase_frame;
    }
}

// With an empty callback nothing is reported, and the fight is the same frame for frame: records,
// random draws, bullets, gathers and lasers.
TEST(Stage5Boss, EmptyCallbackChangesNothingButTheEvents) {
    Fight logged(21, live_boss(3));
    Fight quiet(21, live_boss(3));
    quiet.logged = false;
    for (Fight* f : {&logged, &quiet}) {
        f->arena.damage = [](std::uint32_t frame, motion::Point, motion::Point) {
            return static_cast<std::uint16_t>(frame % 5 == 0 ? 9 : 0);
        };
        f->arena.player = [](std::uint32_t frame) {
            return motion::Point{static_cast<std::int16_t>(1024 + (frame * 13) % 4096), 5248};
        };
    }
    for (int i = 0; i < 30000 && logged.boss.snapshot.phase != 255; ++i) {
        logged.frame();
        quiet.frame();
        ASSERT_EQ(logged.boss, quiet.boss) << i;
        ASSERT_EQ(logged.arena.ring, quiet.arena.ring) << i;
        ASSERT_EQ(logged.arena.lasers, quiet.arena.lasers) << i;
    }
    EXPECT_EQ(logged.boss.snapshot.phase, 255);
    EXPECT_EQ(logged.arena.bullets, quiet.arena.bullets);
    EXPECT_EQ(logged.arena.gathers, quiet.arena.gathers);
    EXPECT_FALSE(logged.arena.boss_events.empty());
    EXPECT_TRUE(quiet.arena.boss_events.empty());
}

// --- Phases and attacks ---

// The entrance and the pause cannot be hurt; the entrance's first frame clears the stage-callback
// frame; phase 2 starts at 9000 HP, 256 higher up.
TEST(Stage5Boss, EntranceAndPauseCannotBeHurt) {
    Fight fight(2, live_boss(1));
    fight.arena.damage = vesk::test::constant_damage(40);
    fight.frame();
    EXPECT_EQ(fight.boss.entrance_started, 1);
    EXPECT_EQ(fight.boss.std_callback_frame, 0);
    const std::vector<PhaseRun> phases = fight.arena.run_phases(
        fight.step(), [&]() -> const caddel::Snapshot& { return fight.boss.snapshot; },
        [&] { return fight.boss.snapshot.phase == 2; }, 500);
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0].frames, 128u);
    EXPECT_EQ(phases[1].frames, 64u);
    const caddel::Snapshot& s = fight.boss.snapshot;
    EXPECT_EQ(s.hp, 9000);
    EXPECT_EQ(s.next_hp, 7900);
    EXPECT_EQ(s.motion.current, (motion::Point{3072, 768}));
    EXPECT_EQ(s.background, (std::array<std::uint8_t, 3>{0x40, 0x40, 0x40}));
    EXPECT_EQ(s.entrance_mark, 15);
    EXPECT_EQ(s.shake_mode, 5);
    EXPECT_EQ(count_sounds(fight.arena, 10), 193u);  // every hit of both phases
    EXPECT_EQ(count_sounds(fight.arena, 4), 0u);
    EXPECT_EQ(count_sounds(fight.arena, 13), 1u);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kHitBox).front().event,
              (caddel::Event{caddel::kHitBox, {3072, 1024}, 416, 416}));
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kHpBar).back().event.value2, 9000);
}

// The laser phases take no damage: every hit only sounds 10, and the HP stays at the threshold of
// the pair before.
TEST(Stage5Boss, LaserPhasesLoseNoHp) {
    for (const auto& [phase, hp] : {std::pair<std::uint8_t, std::int16_t>{13, 2100}, {16, 900}}) {
        Fight fight(4, in_phase(phase, hp, hp));
        fight.arena.damage = vesk::test::constant_damage(200);
        std::uint32_t frames = 0;
        while (fight.boss.snapshot.phase == phase && frames < 400) {
            fight.frame();
            ++frames;
            if (fight.boss.snapshot.phase == phase) {
                ASSERT_EQ(fight.boss.snapshot.hp, hp) << frames;
                ASSERT_EQ(fight.boss.snapshot.damage, 0) << frames;
            }
        }
        EXPECT_EQ(frames, 288u);
        EXPECT_EQ(fight.boss.snapshot.hp, hp);
        EXPECT_EQ(count_sounds(fight.arena, 10), 288u);
        EXPECT_EQ(count_sounds(fight.arena, 4), 0u);
        EXPECT_TRUE(fight.arena.boss_events_of(caddel::kPointNumber).empty());
        EXPECT_EQ(fight.boss.snapshot.tone, 100);
        if (phase == 16) {
            EXPECT_EQ(fight.boss.snapshot.next_hp, 0);
            EXPECT_EQ(fight.boss.snapshot.background, (std::array<std::uint8_t, 3>{0x80, 0x40, 0x40}));
        } else {
            EXPECT_EQ(fight.boss.snapshot.next_hp, 900);
        }
    }
}

// Attack 5 fires the thick laser of the rank's width at frame 96 and raises the tone to 166 by
// frame 160, then lowers it every other frame.
TEST(Stage5Boss, LaserPhaseFiresTheRanksLaser) {
    for (const auto& [rank, width] : {std::pair<unsigned, std::int16_t>{0, 144}, {1, 160}, {2, 168}, {3, 180}, {4, 160}}) {
        System start = in_phase(13, 2100, 2100);
        start.snapshot.params = stage5::prepare(caddel::Snapshot{}, midboss::Snapshot{}, rank).boss.params;
        Fight fight(8, start);
        std::vector<std::int16_t> tones;
        for (int f = 0; f <= 200; ++f) {
            fight.frame();
            tones.push_back(fight.boss.snapshot.tone);
        }
        const laser::Slot& laser = fight.arena.lasers.slots[1];
        EXPECT_NE(laser.state, laser::kFree) << rank;
        EXPECT_EQ(laser.max_width, width) << rank;
        EXPECT_EQ(laser.colour, 8);
        EXPECT_EQ(laser.origin, (motion::Point{3072, 1280}));
        EXPECT_EQ(count_sounds(fight.arena, 5), 1u);  // the laser's charge
        EXPECT_EQ(count_sounds(fight.arena, 6), 1u);  // and its growth, 33 frames later
        EXPECT_EQ(tones[127], 100);
        EXPECT_EQ(tones[128], 102);
        EXPECT_EQ(tones[160], 166);
        EXPECT_EQ(tones[161], 165);
        EXPECT_EQ(tones[162], 165);
        EXPECT_EQ(fight.boss.glow, 146);
    }
}

// The rings of attack 3 keep the angle the template holds from the last attack: each volley is the
// same add a bullet system makes with that angle.
TEST(Stage5Boss, Attack3FiresAtTheInheritedAngle) {
    std::vector<decltype(bullet::System::entities)> volleys;
    for (const std::uint8_t inherited : {std::uint8_t{0}, std::uint8_t{100}}) {
        Fight fight(6, in_phase(2, 9000, 7900));
        fight.arena.bullets.bullet_template.angle = inherited;
        caddel::Context ctx = fight.arena.boss_context();
        fight.boss.snapshot.phase_frame = 1;
        fight.boss.pattern(Attack::rings, ctx, fight.arena.bullets, fight.arena.gathers, fight.arena.lasers,
                           fight.arena.ring, {});
        fight.arena.bullets.bullet_template.origin = {3072, 1280};
        bullet::System reference = fight.arena.bullets;
        randring::SharedRandomRing ring = fight.arena.ring;
        fight.boss.snapshot.phase_frame = 15;
        fight.boss.pattern(Attack::rings, ctx, fight.arena.bullets, fight.arena.gathers, fight.arena.lasers,
                           fight.arena.ring, {});
        EXPECT_EQ(fight.arena.bullets.bullet_template.angle, inherited);
        EXPECT_EQ(fight.arena.bullets.bullet_template.count, 11);
        reference.add(reference.bullet_template, ctx.bullets, ring, true, false, {});
        reference.bullet_template.count = 11;
        EXPECT_EQ(fight.arena.bullets, reference) << int(inherited);
        volleys.push_back(fight.arena.bullets.entities);
    }
    EXPECT_NE(volleys[0], volleys[1]);
}

// A player hit by a bullet add reaches the laser pool, and the bullet system keeps its own flag.
TEST(Stage5Boss, BulletHitsRaiseTheLaserFlag) {
    for (const bool before : {false, true}) {
        Fight fight(9, in_phase(2, 9000, 7900));
        fight.arena.bullets.player_hit = before;
        fight.boss.snapshot.phase_frame = 1;
        // The player on the boss's fire point: the add counts a hit and spawns nothing.
        caddel::Context ctx = fight.arena.boss_context();
        ctx.bullets.player = {3072, 1280};
        fight.arena.bullets.bullet_template.origin = {3072, 1280};
        fight.boss.pattern(Attack::fans, ctx, fight.arena.bullets, fight.arena.gathers, fight.arena.lasers,
                           fight.arena.ring, {});
        fight.boss.snapshot.phase_frame = 7;
        fight.boss.pattern(Attack::fans, ctx, fight.arena.bullets, fight.arena.gathers, fight.arena.lasers,
                           fight.arena.ring, {});
        EXPECT_EQ(fight.arena.lasers.player_hit, 1) << before;
        EXPECT_TRUE(fight.arena.bullets.player_hit) << before;
        // Far from the player nothing is raised, and a flag set before stays set.
        Fight far(9, in_phase(2, 9000, 7900));
        far.arena.bullets.player_hit = before;
        far.boss.snapshot.phase_frame = 7;
        far.boss.pattern(Attack::fans, far.arena.boss_context(), far.arena.bullets, far.arena.gathers,
                         far.arena.lasers, far.arena.ring, {});
        EXPECT_EQ(far.arena.lasers.player_hit, 0) << before;
        EXPECT_EQ(far.arena.bullets.player_hit, before);
    }
}

TEST(Stage5Boss, UnknownAttackIsRefused) {
    for (const int value : {0, 1, 7, 254}) {
        System boss = live_boss(1);
        bullet::System bullets;
        gather::System gathers;
        laser::System lasers;
        randring::SharedRandomRing ring;
        vesk::test::expect_throw_message<std::invalid_argument>(
            [&] {
                boss.pattern(static_cast<Attack>(value), caddel::Context{}, bullets, gathers, lasers, ring, {});
            },
            "unknown Ilvane5 attack");
    }
}

// A random teleport draws x, then y: two draws, and a flight of 64 frames at the truncated
// velocity; the teleport to the centre draws nothing.
TEST(Stage5Boss, TwoDrawsPerRandomTeleport) {
    Fight fight(12, in_phase(2, 9000, 7900));
    fight.boss.snapshot.pattern = kTeleport;
    fight.boss.snapshot.phase_frame = 1;
    std::vector<std::uint64_t> draws_per_teleport;
    int teleports = 0;
    std::uint64_t samples = fight.arena.ring.samples;
    while (fight.boss.snapshot.phase == 2 && fight.arena.frame_count < 5000) {
        const bool teleporting = fight.boss.snapshot.pattern == kTeleport;
        const motion::Point at = fight.boss.snapshot.motion.current;
        const std::uint8_t state = fight.boss.move_state;
        const randring::SharedRandomRing ring = fight.arena.ring;
        fight.frame();
        if (state == kShrinking && fight.boss.move_state == kMoving) {
            // The target, from the two draws the frame made.
            randring::SharedRandomRing copy = ring;
            const int tx = 1024 + copy.next16_mod(4096);
            const int ty = 1024 + copy.next16_mod(1024);
            EXPECT_EQ(fight.boss.snapshot.motion.velocity,
                      (motion::Point{static_cast<std::int16_t>(motion::wrap(tx - at.x) / 64),
                                     static_cast<std::int16_t>(motion::wrap(ty - at.y) / 64)}));
        }
        if (teleporting && fight.boss.snapshot.pattern == kChoose) {
            ++teleports;
            draws_per_teleport.push_back(fight.arena.ring.samples - samples);
        }
        if (!teleporting) samples = fight.arena.ring.samples;
    }
    EXPECT_EQ(teleports, 4);
    EXPECT_EQ(draws_per_teleport, (std::vector<std::uint64_t>{2, 2, 2, 2}));
    // The teleport to the centre: 104 frames without a draw, ending at (3072, 1024) within the
    // truncation of its velocity.
    ASSERT_EQ(fight.boss.snapshot.phase, 3);
    const std::uint64_t before = fight.arena.ring.samples;
    const motion::Point from = fight.boss.snapshot.motion.current;
    int frames = 0;
    while (fight.boss.snapshot.phase == 3 && frames < 200) {
        fight.frame();
        ++frames;
    }
    EXPECT_EQ(frames, 104);
    EXPECT_EQ(fight.arena.ring.samples, before);
    const motion::Point end = fight.boss.snapshot.motion.current;
    EXPECT_EQ(end.x, motion::wrap(from.x + 64 * (motion::wrap(3072 - from.x) / 64)));
    EXPECT_EQ(end.y, motion::wrap(from.y + 64 * (motion::wrap(1280 - (from.y + 256)) / 64)));
}

// Attack 6 fires four special streams every eighth frame from frame 64, turning by 16 and 9.
TEST(Stage5Boss, LastAttackTurnsItsStreams) {
    Fight fight(14, in_phase(17, 900, 0));
    fight.boss.snapshot.phase_frame = 47;
    for (int i = 0; i < 18; ++i) fight.frame();  // phase frames 47..64
    EXPECT_EQ(fight.boss.snapshot.angle, 0);          // 16, then - 16 at frame 64
    EXPECT_EQ(fight.boss.snapshot.pattern_count, 25);  // 16, then + 9
    EXPECT_EQ(fight.arena.bullets.bullet_template.special, 255);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kCircle).size(), 1u);
    EXPECT_EQ(fight.boss.snapshot.circle_colour, 15);
    EXPECT_EQ(count_sounds(fight.arena, 3), 1u);
    EXPECT_GT(fight.arena.active_bullets(), 0u);
}

}  // namespace
}  // namespace vesk::portable::ilvane5
