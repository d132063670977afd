#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bosses/stagex.hpp"
#include "bosses/vorlane.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::vorlane {
namespace {

using vesk::test::FightArena;

// The first Extra boss as the game state starts it, on a fresh arena.
struct Fight {
    FightArena arena;
    System boss;
    std::uint8_t bombing = 0;

    explicit Fight(std::uint32_t seed) : arena(seed), boss(stagex::prepare({}, {}).boss) {}
    FightArena::Step step_fn() {
        return [this](FightArena& a) {
            boss.update(Context{a.boss_context(), bombing}, a.bullets, a.gathers, a.ring, a.boss_log());
            boss.prepare_render();
        };
    }
    void step() { arena.frame(step_fn()); }
    void until(const std::function<bool(const caddel::Snapshot&)>& stop, int limit = 40000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss.snapshot)) return;
            step();
        }
        ADD_FAILURE() << "still phase " << int(boss.snapshot.phase) << " after " << limit << " frames";
    }
    std::vector<vesk::test::PhaseRun> run_phases(const std::function<bool()>& stop, std::uint32_t limit = 40000) {
        return arena.run_phases(step_fn(), [this]() -> const caddel::Snapshot& { return boss.snapshot; }, stop, limit);
    }
    std::vector<std::uint16_t> sounds_from(std::size_t first_event) const {
        std::vector<std::uint16_t> out;
        for (std::size_t i = first_event; i < arena.boss_events.size(); ++i)
            if (arena.boss_events[i].event.kind == caddel::kSound) out.push_back(arena.boss_events[i].event.value);
        return out;
    }
};

std::vector<int> phases_of(const std::vector<vesk::test::PhaseRun>& runs) {
    std::vector<int> out;
    for (const auto& r : runs) out.push_back(r.phase);
    return out;
}

// Never hurt: the attack phase ends at its 36th choice (35 attacks run) with the five items but no
// popups and 3700 HP; the spiral ends by time after 4000 frames without the quick-kill flag, so the
// end pays nothing and leaves no bonus time.
TEST(ExtraBossVorlane, NeverHurt) {
    Fight fight(21);
    fight.arena.power = 100;
    int attacks_begun = 0;
    std::uint8_t last_pattern = 0;
    const auto stop = [&] {
        const caddel::Snapshot& s = fight.boss.snapshot;
        if (s.phase == 2 && last_pattern == kBetweenAttacks && s.pattern != kBetweenAttacks) ++attacks_begun;
        last_pattern = s.pattern;
        return s.phase == 255;
    };
    const std::vector<vesk::test::PhaseRun> runs = fight.run_phases(stop);
    ASSERT_EQ(phases_of(runs), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 254}));
    const std::uint32_t lengths[] = {129, 64, 0, 64, 192, 128, 4000, 32, 64};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(runs[i].frames, lengths[i]) << "phase " << int(runs[i].phase);
        }
        EXPECT_EQ(runs[i].popups, 0u);
        EXPECT_EQ(runs[i].score, 0u);
    }
    EXPECT_EQ(attacks_begun, 35);  // after the opening attack; the 36th choice ends the phase
    EXPECT_EQ(runs[2].hp_after, 3700);
    EXPECT_EQ(runs[2].items, (std::vector<std::uint16_t>{0, 0, 3, 0, 0}));
    for (std::size_t i = 3; i < runs.size(); ++i) EXPECT_TRUE(runs[i].items.empty());
    EXPECT_EQ(fight.boss.snapshot.counter, 0);
    EXPECT_EQ(fight.boss.snapshot.exploded, 1);
    EXPECT_EQ(fight.arena.bullets.bonus_timer, 0);
    // 9400 on every HP-bar event.
    for (const auto& logged : fight.arena.boss_events_of(caddel::kHpBar)) ASSERT_EQ(logged.event.value2, 9400);
}

// The spiral beaten by damage on its frame 3999 is the quick kill: the end pays 200 popups, 59,392
// points (a 16-bit amount) and one frame of bonus time. On frame 4000 the time limit wins, even
// though the damage of that frame took the HP to 0.
TEST(ExtraBossVorlane, QuickKillUntilFrame3999) {
    struct Case {
        std::int16_t start_frame;
        std::uint8_t counter;
        std::uint32_t score;
        std::size_t popups;
    };
    for (const Case& c : {Case{3998, 1, 59392, 200}, Case{3999, 0, 0, 0}}) {
        Fight fight(5);
        caddel::Snapshot& s = fight.boss.snapshot;
        s.phase = 6;
        s.phase_frame = c.start_frame;
        s.sprite = 129;
        s.hp = 10;
        s.next_hp = 0;
        fight.arena.damage = vesk::test::constant_damage(10);
        fight.step();
        EXPECT_EQ(s.hp, 0);
        EXPECT_EQ(s.phase, 7);
        EXPECT_EQ(s.counter, c.counter) << c.start_frame;
        EXPECT_EQ(s.tone, 100);
        fight.arena.damage = {};
        fight.until([](const caddel::Snapshot& r) { return r.phase == 7 && r.phase_frame == 31; });
        // The last frame of phase 7 on its own: the bullets' own update moves the bonus time on.
        fight.boss.update(Context{fight.arena.boss_context(), 0}, fight.arena.bullets, fight.arena.gathers,
                          fight.arena.ring, fight.arena.boss_log());
        EXPECT_EQ(s.phase, 254);
        EXPECT_EQ(fight.arena.bullets.bonus_timer, c.counter) << c.start_frame;
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), c.popups);
        EXPECT_EQ(s.sprite, 4);
        EXPECT_EQ(s.bullet_mode, 255);
        EXPECT_EQ(s.rings[2].growth, (motion::Point{176, 176}));
        EXPECT_EQ(s.rings[2].angle_offset, 224);
    }
}

// Phase 2 won by damage: 100 popups and 62,464 points, then the items; the random draws of both are
// made even when the event callback is empty, so the ring moves the same way.
TEST(ExtraBossVorlane, AttackPhaseRewardsDrawWithoutCallback) {
    std::vector<randring::SharedRandomRing> rings;
    std::vector<caddel::Snapshot> records;
    for (const bool with_callback : {true, false}) {
        Fight fight(9);
        caddel::Snapshot& s = fight.boss.snapshot;
        s.phase = 2;
        s.pattern = kBetweenAttacks;
        s.phase_frame = 2;
        s.hp = 3701;
        s.next_hp = 3700;
        fight.arena.damage = vesk::test::constant_damage(1);
        const Context ctx{fight.arena.boss_context(), 0};
        fight.boss.update(ctx, fight.arena.bullets, fight.arena.gathers, fight.arena.ring,
                          with_callback ? fight.arena.boss_log() : caddel::EventCallback{});
        EXPECT_EQ(s.phase, 3);
        EXPECT_EQ(s.score, 62464u);
        EXPECT_EQ(s.hp, 3700);
        EXPECT_EQ(fight.arena.bullets.clear_timer, 20);
        if (with_callback) {
            EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), 100u);
            EXPECT_EQ(fight.arena.boss_events_of(caddel::kItem).size(), 5u);
        }
        rings.push_back(fight.arena.ring);
        records.push_back(s);
    }
    EXPECT_EQ(rings[0], rings[1]);
    EXPECT_EQ(records[0], records[1]);
}

// While the player bombs the guard stays 31: hits against the 768 x 768 box only sound 10. On the
// 31st frame after the last bombing frame damage counts again. The guard sprites show on odd guard
// values: at 31 and 29, not at 30.
TEST(ExtraBossVorlane, BombGuard) {
    Fight fight(3);
    caddel::Snapshot& s = fight.boss.snapshot;
    s.phase = 1;  // the pause: hittable, no phase end by damage
    s.hp = 9400;
    fight.arena.damage = vesk::test::constant_damage(7);
    fight.bombing = 1;
    for (int i = 0; i < 5; ++i) fight.step();
    EXPECT_EQ(fight.boss.guard, 31);
    EXPECT_EQ(s.hp, 9400);
    EXPECT_EQ(s.damage, 0);
    const std::vector<std::uint16_t> guarded = fight.sounds_from(0);
    EXPECT_EQ(guarded, std::vector<std::uint16_t>(5, 10));
    for (const auto& logged : fight.arena.boss_events_of(caddel::kHitBox)) {
        EXPECT_EQ(logged.event.value, 768);
        EXPECT_EQ(logged.event.value2, 768);
    }
    fight.boss.prepare_render();
    ASSERT_EQ(fight.boss.draws.size(), 3u);
    EXPECT_EQ(fight.boss.draws[1].sprite, 136);
    EXPECT_EQ(fight.boss.draws[1].x, fight.boss.draws[0].x - 15);
    EXPECT_EQ(fight.boss.draws[2].sprite, 137);
    EXPECT_EQ(fight.boss.draws[2].x, fight.boss.draws[0].x + 33);

    fight.bombing = 0;
    std::vector<std::size_t> draws_by_guard;
    for (int i = 1; i <= 30; ++i) {
        fight.step();
        draws_by_guard.push_back(fight.boss.draws.size());
        ASSERT_EQ(fight.boss.guard, 31 - i);
        ASSERT_EQ(s.hp, 9400) << i;
    }
    EXPECT_EQ(draws_by_guard[0], 1u);  // guard 30
    EXPECT_EQ(draws_by_guard[1], 3u);  // guard 29
    const std::size_t before = fight.arena.boss_events.size();
    fight.step();
    EXPECT_EQ(fight.boss.guard, 0);
    EXPECT_EQ(s.hp, 9393);
    EXPECT_EQ(fight.sounds_from(before), std::vector<std::uint16_t>{4});
    // The damaged frame draws the boss alone, plain and flashing in turn.
    ASSERT_EQ(fight.boss.draws.size(), 1u);
    EXPECT_EQ(fight.boss.draws[0].kind, caddel::DrawKind::sprite);
    fight.step();
    EXPECT_EQ(fight.boss.draws[0].kind, caddel::DrawKind::flash_sprite);
}

// The teleport: cels 131 to 135, gone from frame 34 to 37 (the jump at 34 leaves `previous`), back
// through 135 to 131; no damage from frame 24 to 47. No teleport lands in the column of the one
// before it, and the first never in the centre column.
TEST(ExtraBossVorlane, TeleportsAndTheirColumns) {
    Fight fight(1);
    fight.until([](const caddel::Snapshot& s) { return s.phase == 2; });
    const caddel::Snapshot& s = fight.boss.snapshot;
    std::vector<int> columns;
    bool checked_poses = false;
    while (s.phase == 2) {
        if (!checked_poses && s.pattern != kBetweenAttacks && fight.boss.transition_kind == kTeleport &&
            s.phase_frame == 16) {
            checked_poses = true;
            const motion::Point from = s.motion.current;
            fight.arena.damage = vesk::test::constant_damage(1);
            std::vector<int> sprites;
            std::vector<int> hurt;
            for (int f = 16; f <= 48; ++f) {
                const std::int16_t hp = s.hp;
                fight.boss.update(Context{fight.arena.boss_context(), 0}, fight.arena.bullets, fight.arena.gathers,
                                  fight.arena.ring, {});
                sprites.push_back(s.sprite);
                if (s.hp != hp) hurt.push_back(f);
                if (f == 33) {
                    EXPECT_EQ(s.motion.current, from);
                }
                if (f == 34) {
                    EXPECT_EQ(s.motion.current, fight.boss.target);
                }
                ++fight.arena.frame_count;
            }
            fight.arena.damage = {};
            const int last = 129 + static_cast<int>((fight.arena.frame_count - 1) & 1);
            const std::vector<int> expected_sprites = {129, 129, 129, 129, 129, 129, 129, 129,       // 16..23
                                                       131, 131, 132, 132, 133, 133, 134, 134, 135, 135,  // 24..33
                                                       0,   0,   0,   0,                                   // 34..37
                                                       135, 135, 134, 134, 133, 133, 132, 132, 131, 131, last};
            EXPECT_EQ(sprites, expected_sprites);
            EXPECT_EQ(hurt, (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23, 48}));
            EXPECT_EQ(s.motion.previous, (motion::Point{3072, 1280}));
            columns.push_back(s.motion.current.x / 1024 - 1);
            continue;
        }
        const std::int16_t x = s.motion.current.x;
        fight.step();
        if (s.motion.current.x != x) {
            EXPECT_EQ(s.phase_frame, 35);  // the jump came at 34
            EXPECT_EQ(s.motion.current.x % 1024, 0);
            columns.push_back(s.motion.current.x / 1024 - 1);
        }
    }
    ASSERT_TRUE(checked_poses);
    ASSERT_GE(columns.size(), 10u);
    EXPECT_NE(columns.front(), 2);
    for (std::size_t i = 1; i < columns.size(); ++i) EXPECT_NE(columns[i], columns[i - 1]) << i;
    for (int c : columns) EXPECT_TRUE(c >= 0 && c <= 4) << c;
}

// A teleport redraws its column while it equals the last one. A ring of fives draws 1285 (65285
// at the last byte), so every column drawn is 0: with column 0 the last one the redraw stops with
// the bosses' common message once the ring's 256 bytes have repeated; any other last column takes
// the first draw.
TEST(ExtraBossVorlane, ColumnRedrawStopsOnARingThatNeverChangesIt) {
    for (const std::uint8_t last : {std::uint8_t{0}, std::uint8_t{3}}) {
        SCOPED_TRACE(int(last));
        Fight fight(1);
        fight.until([](const caddel::Snapshot& s) {
            return s.phase == 2 && s.pattern == kBetweenAttacks && s.phase_frame == 17;  // the choice comes next
        });
        caddel::Snapshot& s = fight.boss.snapshot;
        s.counter = last;
        randring::SharedRandomRing& ring = fight.arena.ring;
        ring.bytes.fill(5);
        ring.position = 0;
        ring.samples = 0;
        if (last == 0) {
            vesk::test::expect_throw_message<std::domain_error>([&] { fight.step(); },
                                                                "boss pattern draw never differs");
            // The teleport-or-pose draw, then 256 column draws.
            EXPECT_EQ(ring.samples, 257u);
            continue;
        }
        fight.step();
        EXPECT_EQ(fight.boss.transition_kind, kTeleport);
        EXPECT_EQ(s.counter, 0);
        EXPECT_EQ(fight.boss.target.x, 1024);
        EXPECT_EQ(s.phase_frame, 1);  // the choice restarted it; the frame's end counted one
    }
}

// Only phases 0 to 7 and 254 run; elsewhere the update stops with its message after the guard and
// the bullet template's spawn and origin.
TEST(ExtraBossVorlane, PhaseOutsideTheFightThrows) {
    for (const std::uint8_t phase : {std::uint8_t{8}, std::uint8_t{100}, std::uint8_t{253}, std::uint8_t{255}}) {
        Fight fight(2);
        caddel::Snapshot& s = fight.boss.snapshot;
        s.phase = phase;
        s.phase_frame = 40;
        fight.arena.bullets.bullet_template.spawn_mode = 7;
        const System before = fight.boss;
        vesk::test::expect_throw_message<std::logic_error>(
            [&] {
                fight.boss.update(Context{fight.arena.boss_context(), 1}, fight.arena.bullets, fight.arena.gathers,
                                  fight.arena.ring, fight.arena.boss_log());
            },
            "Vorlane phase requires the Extra dialog owner");
        System expected = before;
        expected.guard = 31;
        EXPECT_EQ(fight.boss, expected);
        EXPECT_EQ(fight.arena.bullets.bullet_template.spawn_mode, 1);
        EXPECT_EQ(fight.arena.bullets.bullet_template.origin, (motion::Point{3072, 1280 - 160}));
        EXPECT_TRUE(fight.arena.boss_events.empty());
    }
}

TEST(ExtraBossVorlane, Background) {
    using B = BackgroundDraw;
    struct Case {
        std::uint8_t phase;
        std::int16_t frame;
        std::vector<B> draws;
    };
    const Case cases[] = {
        {0, 2, {B{5, 0, 0, 0}, B{0, 0, 0, 0}}},
        {0, 3, {B{1, 0, 0, 0}}},
        {1, 31, {B{0, 0, 0, 0}, B{3, 7, 0, 0}}},
        {1, 32, {B{4, 0, 0, 0}, B{2, 32, 16, 16}, B{3, 8, 0, 0}}},
        {1, -4, {B{4, 0, 0, 0}, B{2, 32, 16, 16}, B{3, 255, 0, 0}}},  // the quotient as a byte
        {2, 0, {B{2, 32, 16, 16}, B{4, 0, 0, 0}}},
        {253, 9, {B{2, 32, 16, 16}, B{4, 0, 0, 0}}},
        {254, 0, {B{0, 0, 0, 0}}},
        {255, 2, {B{0, 0, 0, 0}}},
        {255, 3, {B{1, 0, 0, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(background(c.phase, c.frame), c.draws) << int(c.phase) << " " << c.frame;
}

}  // namespace
}  // namespace vesk::portable::vorlane
