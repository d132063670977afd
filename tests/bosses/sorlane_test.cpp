#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "bosses/sorlane.hpp"
#include "bosses/sorlane_render.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::sorlane {
namespace {

using vesk::test::FightArena;

// The second Extra boss as the game state starts it, on a fresh arena: the base record holds a
// fresh laser pool.
struct Fight {
    FightArena arena;
    System boss;
    std::uint8_t bombing = 0;

    explicit Fight(std::uint32_t seed) : arena(seed) {
        Snapshot base;
        base.laser.initialize();
        boss = System(prepare_after_dialog(base));
    }
    Context context() { return Context{arena.boss_context(), bombing}; }
    FightArena::Step step_fn() {
        return [this](FightArena& a) {
            boss.update(Context{a.boss_context(), bombing}, a.bullets, a.gathers, a.ring, a.boss_log());
            boss.prepare_render(static_cast<std::uint16_t>(a.frame_count), 0);
        };
    }
    void step() { arena.frame(step_fn()); }
    // The update alone, without the arena's bullet step or the render.
    void update_only() { boss.update(context(), arena.bullets, arena.gathers, arena.ring, arena.boss_log()); }
    caddel::Snapshot& head() { return boss.snapshot.head; }
    void until(const std::function<bool(const caddel::Snapshot&)>& stop, int limit = 60000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss.snapshot.head)) return;
            step();
        }
        ADD_FAILURE() << "still phase " << int(boss.snapshot.head.phase) << " after " << limit << " frames";
    }
    std::vector<std::uint16_t> sounds_from(std::size_t first_event) const {
        std::vector<std::uint16_t> out;
        for (std::size_t i = first_event; i < arena.boss_events.size(); ++i)
            if (arena.boss_events[i].event.kind == caddel::kSound) out.push_back(arena.boss_events[i].event.value);
        return out;
    }
};

TEST(ExtraBossSorlane, PreparationAfterTheDialogue) {
    Snapshot base;
    base.head.phase = 255;
    base.head.phase_frame = 600;
    base.head.counter = 1;
    base.head.exploded = 1;
    base.head.score = 1234;
    base.head.rings[0].active = 1;
    base.head.rings[2].active = 1;
    base.guard = 12;
    base.laser.player_hit = 1;
    const Snapshot s = prepare_after_dialog(base);
    EXPECT_EQ(s.head.motion, (motion::Motion{{3072, 1536}, {3072, 1536}, {0, 0}}));
    EXPECT_EQ(s.head.sprite, 128);
    EXPECT_EQ(s.head.phase, 0);
    EXPECT_EQ(s.head.phase_frame, 0);
    EXPECT_EQ(s.head.counter, 0);
    EXPECT_EQ(s.head.params[0], 1);
    EXPECT_EQ(s.head.hit_box, (motion::Point{384, 768}));
    EXPECT_EQ(s.head.exploded, 0);
    EXPECT_EQ(s.head.rings[0].active, 0);
    EXPECT_EQ(s.head.rings[2].active, 1);  // the big ring is not the start's
    EXPECT_EQ(s.head.score, 1234u);
    EXPECT_EQ(s.guard, 12);
    EXPECT_EQ(s.laser.player_hit, 1);
}

// Never hurt: each attack phase ends by time when its 22nd glide ends, without items or popups;
// the ring volley joins the attacks after the 18th glide; phase 7 ends at phase frame 1500, phase 8
// at 5000 without the quick-kill flag, so the end pays nothing.
TEST(ExtraBossSorlane, NeverHurt) {
    Fight fight(17);
    std::map<int, int> glides;           // glides ended, by phase
    std::map<int, std::int16_t> ended_at;  // the phase frame a phase had when its last frame began
    std::map<int, int> frames;
    while (fight.head().phase != 254) {
        const int phase = fight.head().phase;
        const std::int16_t phase_frame = fight.head().phase_frame;
        const std::uint8_t wave = fight.boss.snapshot.wave;
        const std::uint8_t pattern = fight.head().pattern;
        fight.step();
        ++frames[phase];
        if (pattern == kGlide && wave != 0 && fight.boss.snapshot.wave == 0 && phase >= 2 && phase <= 5) ++glides[phase];
        if (fight.head().phase != phase) ended_at[phase] = phase_frame;
        ASSERT_LT(fight.arena.frame_count, 60000u);
    }
    EXPECT_EQ(glides, (std::map<int, int>{{2, 22}, {3, 22}, {4, 22}, {5, 22}}));
    EXPECT_EQ(frames[0], 129);
    EXPECT_EQ(frames[1], 64);
    EXPECT_EQ(frames[6], 128);
    EXPECT_EQ(ended_at[7], 1500);
    EXPECT_EQ(ended_at[8], 4999);  // its hit step makes it 5000
    EXPECT_EQ(frames[8], 5000);
    EXPECT_EQ(frames[9], 32);
    EXPECT_TRUE(fight.arena.boss_events_of(caddel::kItem).empty());
    EXPECT_TRUE(fight.arena.boss_events_of(caddel::kPointNumber).empty());
    EXPECT_EQ(fight.head().score, 0u);
    EXPECT_EQ(fight.head().counter, 0);
    EXPECT_EQ(fight.arena.bullets.bonus_timer, 0);
    EXPECT_EQ(fight.head().hp, 3000);  // phase 7's limit, never lowered
}

// After 18 glides the ring volley joins the attacks, on context frames whose low three bits are 0,
// even while the attack itself is idle; never while gliding.
TEST(ExtraBossSorlane, RingVolleyAfter18Glides) {
    struct Case {
        std::uint8_t counter;
        std::uint8_t pattern;
        std::uint32_t frame;
        bool fires;
    };
    for (const Case& c : {Case{17, 0, 16, false}, Case{18, 0, 16, true}, Case{18, 0, 17, false},
                          Case{18, kGlide, 16, false}}) {
        Fight fight(4);
        fight.head().phase = 2;
        fight.head().counter = c.counter;
        fight.head().pattern = c.pattern;
        fight.head().phase_frame = c.pattern == kGlide ? 10 : 0;  // attack 0 is idle before frame 8
        fight.arena.frame_count = c.frame;
        fight.update_only();
        EXPECT_EQ(fight.arena.active_bullets() != 0, c.fires) << int(c.counter) << " " << c.frame;
        if (c.fires) {
            EXPECT_EQ(fight.arena.bullets.bullet_template.count, 32);
        }
    }
}

// Phase 8 beaten by damage on its frame 4999 is the quick kill: the finale pays 200 popups and
// 59,392 points and sets one frame of bonus time. On frame 5000 the time limit wins.
TEST(ExtraBossSorlane, QuickKillUntilFrame4999) {
    struct Case {
        std::int16_t start_frame;
        std::uint8_t counter;
        std::uint32_t score;
        std::size_t popups;
    };
    for (const Case& c : {Case{4998, 1, 59392, 200}, Case{4999, 0, 0, 0}}) {
        Fight fight(8);
        caddel::Snapshot& s = fight.head();
        s.phase = 8;
        s.phase_frame = c.start_frame;
        s.sprite = 130;
        s.hp = 10;
        s.next_hp = 0;
        fight.arena.damage = vesk::test::constant_damage(10);
        fight.step();
        EXPECT_EQ(s.hp, 0);
        EXPECT_EQ(s.phase, 9);
        EXPECT_EQ(s.counter, c.counter) << c.start_frame;
        fight.arena.damage = {};
        fight.until([](const caddel::Snapshot& r) { return r.phase == 9 && r.phase_frame == 31; });
        fight.update_only();
        EXPECT_EQ(s.phase, 254);
        EXPECT_EQ(fight.arena.bullets.bonus_timer, c.counter) << c.start_frame;
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), c.popups);
        EXPECT_TRUE(fight.arena.boss_events_of(caddel::kItem).empty());
        EXPECT_EQ(s.rings[2].active, 1);
        EXPECT_EQ(s.rings[2].growth, (motion::Point{208, 112}));
    }
}

// An attack phase won by damage: 100 popups, 62,464 points and the five items, then the glide.
TEST(ExtraBossSorlane, AttackPhaseWonByDamage) {
    Fight fight(6);
    fight.arena.power = 128;
    caddel::Snapshot& s = fight.head();
    s.phase = 3;
    s.pattern = 0;
    s.phase_frame = 2;
    s.hp = 12701;
    s.next_hp = 12700;
    fight.arena.damage = vesk::test::constant_damage(3);
    fight.update_only();
    EXPECT_EQ(s.phase, 4);
    EXPECT_EQ(s.hp, 12700);
    EXPECT_EQ(s.next_hp, 8900);
    EXPECT_EQ(s.pattern, kGlide);
    EXPECT_EQ(s.reward_flag, 1);
    EXPECT_EQ(s.score, 62464u);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), 100u);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kItem).size(), 5u);
    EXPECT_EQ(fight.arena.bullets.clear_timer, 20);
    EXPECT_EQ(s.rings[0].growth, (motion::Point{208, 112}));
}

// While bombing the guard stays 31 and hits against the 768 x 768 box only sound 10; on the 31st
// frame after the last bombing frame damage counts again. The shield shows at guard 31 and 29, not
// at 30.
TEST(ExtraBossSorlane, BombGuard) {
    Fight fight(3);
    caddel::Snapshot& s = fight.head();
    s.phase = 1;
    s.hp = 14800;
    s.sprite = 128;
    fight.arena.damage = vesk::test::constant_damage(9);
    fight.bombing = 1;
    for (int i = 0; i < 4; ++i) fight.step();
    EXPECT_EQ(fight.boss.snapshot.guard, 31);
    EXPECT_EQ(s.hp, 14800);
    EXPECT_EQ(fight.sounds_from(0), std::vector<std::uint16_t>(4, 10));
    for (const auto& logged : fight.arena.boss_events_of(caddel::kHitBox)) {
        EXPECT_EQ(logged.event.value, 768);
        EXPECT_EQ(logged.event.value2, 768);
    }
    const auto shield = [&fight] {
        return std::count_if(fight.boss.draws.begin(), fight.boss.draws.end(),
                             [](const Draw& d) { return d.sprite == 136 || d.sprite == 137; });
    };
    EXPECT_EQ(shield(), 2);
    EXPECT_EQ(fight.boss.draws[2].x, fight.boss.draws[0].x + 1);
    EXPECT_EQ(fight.boss.draws[3].x, fight.boss.draws[1].x + 1);
    fight.bombing = 0;
    std::vector<long> shields;
    for (int i = 1; i <= 30; ++i) {
        fight.step();
        shields.push_back(shield());
        ASSERT_EQ(s.hp, 14800) << i;
    }
    EXPECT_EQ(shields[0], 0);  // guard 30
    EXPECT_EQ(shields[1], 2);  // guard 29
    const std::size_t before = fight.arena.boss_events.size();
    fight.step();
    EXPECT_EQ(fight.boss.snapshot.guard, 0);
    EXPECT_EQ(s.hp, 14791);
    EXPECT_EQ(fight.sounds_from(before), std::vector<std::uint16_t>{4});
}

// While the wave runs the boss sends no box, takes no damage and keeps its homing target; the
// damage of the frame before shows on the first frame drawn without the wave.
TEST(ExtraBossSorlane, NoHitWhileGliding) {
    Fight fight(12);
    caddel::Snapshot& s = fight.head();
    s.phase = 3;
    s.pattern = kGlide;
    s.phase_frame = 10;
    s.hp = 10000;
    s.next_hp = 8900;
    s.damage = 5;
    s.homing_target = {111, 222};
    fight.boss.snapshot.wave = 20;
    fight.boss.snapshot.target_x = 1024;
    fight.arena.damage = vesk::test::constant_damage(50);
    fight.step();
    EXPECT_TRUE(fight.arena.boss_events_of(caddel::kHitBox).empty());
    EXPECT_EQ(fight.sounds_from(0), std::vector<std::uint16_t>{});
    EXPECT_EQ(s.hp, 10000);
    EXPECT_EQ(s.phase_frame, 11);
    EXPECT_EQ(s.homing_target, (motion::Point{111, 222}));
    ASSERT_EQ(fight.boss.draws[0].kind, kWaveSprite);
    EXPECT_EQ(s.damage, 5);  // neither shown nor cleared
    EXPECT_EQ(fight.arena.damage_dealt, 0u);
}

// In the entrance a hit sounds and sets `damage`, but the HP is 18,700 again by the frame's end.
TEST(ExtraBossSorlane, EntranceRestoresTheHp) {
    Fight fight(2);
    fight.arena.damage = vesk::test::constant_damage(40);
    fight.update_only();
    EXPECT_EQ(fight.head().hp, 18700);
    EXPECT_EQ(fight.head().damage, 40);
    EXPECT_EQ(fight.sounds_from(0), std::vector<std::uint16_t>{4});
    const auto bars = fight.arena.boss_events_of(caddel::kHpBar);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].event.value, 18700);
    EXPECT_EQ(bars[0].event.value2, 18700);
}

// A glide toward the player (odd glide count) heads for the player's x within 512..5632; an even
// count heads for a random x in 1024..5119.
TEST(ExtraBossSorlane, GlideTargets) {
    struct Case {
        std::uint8_t counter;
        std::int16_t player_x;
        std::int16_t target;  // -1: random
    };
    for (const Case& c : {Case{1, 100, 512}, Case{1, 6000, 5632}, Case{3, 2000, 2000}, Case{2, 100, -1}}) {
        Fight fight(10);
        caddel::Snapshot& s = fight.head();
        s.phase = 3;
        s.pattern = kGlide;
        s.counter = c.counter;
        s.phase_frame = 1;
        s.motion.current.x = 3072;
        fight.arena.player = [&c](std::uint32_t) { return motion::Point{c.player_x, 5248}; };
        fight.update_only();
        const std::int16_t target = fight.boss.snapshot.target_x;
        if (c.target >= 0) {
            EXPECT_EQ(target, c.target) << c.player_x;
        } else {
            EXPECT_GE(target, 1024);
            EXPECT_LT(target, 5120);
        }
        EXPECT_EQ(s.motion.velocity.x, (target - 3072) / 64);
        EXPECT_EQ(s.motion.current.x, 3072 + s.motion.velocity.x);
        EXPECT_EQ(fight.boss.snapshot.wave, 2);
    }
}

// Attack 12 runs the common schedule (gathering circles, charge sound, poses) but fires nothing
// and never ends.
TEST(ExtraBossSorlane, Attack12FiresNothing) {
    Fight fight(5);
    caddel::Snapshot& s = fight.head();
    s.pattern = 77;
    for (std::int16_t f = 0; f <= 200; ++f) {
        s.phase_frame = f;
        fight.boss.pattern(static_cast<Attack>(12), fight.context(), fight.arena.bullets, fight.arena.gathers,
                           fight.arena.ring, fight.arena.boss_log());
        ++fight.arena.frame_count;
    }
    EXPECT_EQ(fight.arena.active_bullets(), 0u);
    EXPECT_EQ(s.pattern, 77);
    EXPECT_EQ(s.phase_frame, 200);
    EXPECT_EQ(s.sprite, 132);
    EXPECT_EQ(fight.sounds_from(0), std::vector<std::uint16_t>{8});
    const auto circles = fight.arena.boss_events_of(caddel::kCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].event.point, (motion::Point{3072 - 208, 1536 - 768}));
    unsigned gathering = 0;
    for (const auto& circle : fight.arena.gathers.circles) gathering += circle.state != 0 ? 1 : 0;
    EXPECT_EQ(gathering, 6u);
}

// Outside its phases the update stops with its message; phase 255 is the game state's.
TEST(ExtraBossSorlane, PhaseOutsideTheFightThrows) {
    for (const std::uint8_t phase : {std::uint8_t{10}, std::uint8_t{253}, std::uint8_t{255}}) {
        Fight fight(1);
        fight.head().phase = phase;
        vesk::test::expect_throw_message<std::logic_error>([&] { fight.update_only(); },
                                                           "Sorlane requires Extra post-dialog owner");
        EXPECT_TRUE(fight.arena.boss_events.empty());
    }
}

// Attack 7: the columns placed on its first frame, the thick laser added on its set-up frame and
// drawn in every phase, bullets falling from every column while it fires.
TEST(ExtraBossSorlane, ColumnsAndLaser) {
    Fight fight(14);
    caddel::Snapshot& s = fight.head();
    s.phase = 5;
    s.pattern = 1;
    s.phase_frame = 1;
    s.hp = 5000;
    s.next_hp = 3000;
    fight.step();
    for (std::size_t i = 0; i < 16; ++i) {
        const std::int16_t x = fight.boss.snapshot.columns[i].position.x;
        const int band = 384 * static_cast<int>(i);
        EXPECT_TRUE(x == 192 + band || (x >= band + 96 && x < band + 288)) << i << " " << x;
        EXPECT_EQ(fight.boss.snapshot.columns[i].position.y, 0);
    }
    fight.until([](const caddel::Snapshot& r) { return r.phase_frame == 81; });
    const std::vector<std::uint16_t> sounds = fight.sounds_from(0);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), 5), sounds.end());  // the laser added
    const laser::Slot& live = fight.boss.snapshot.laser.slots[1];
    EXPECT_NE(live.state, 0);
    EXPECT_EQ(live.origin, (motion::Point{3072 - 208, 1536}));
    // Firing: on frames whose low two bits are 0 a bullet from each column.
    while ((fight.arena.frame_count & 3) != 0) fight.step();
    const unsigned before = fight.arena.active_bullets();
    fight.update_only();
    EXPECT_GE(fight.arena.active_bullets(), before + 16);
    EXPECT_EQ(fight.arena.bullets.bullet_template.origin.y, 0);
}

// --- The draw list ---

Snapshot standing(std::uint8_t phase) {
    Snapshot r = prepare_after_dialog({});
    r.head.phase = phase;
    r.laser.initialize();
    return r;
}

std::size_t count_kind(const std::vector<Draw>& draws, ilvane5::DrawKind kind) {
    return static_cast<std::size_t>(
        std::count_if(draws.begin(), draws.end(), [kind](const Draw& d) { return d.kind == kind; }));
}

TEST(ExtraBossSorlaneRender, HalvesWaveFlashAndDefeat) {
    Snapshot r = standing(2);
    std::vector<Draw> d = sorlane_render::prepare(r, 0, 0);
    ASSERT_EQ(d.size(), 3u);  // two halves, the laser end
    EXPECT_EQ(d[0], (Draw{ilvane5::DrawKind::sprite, 3072 / 16 - 16, 1536 / 16 - 32, 128}));
    EXPECT_EQ(d[1], (Draw{ilvane5::DrawKind::sprite, 3072 / 16 + 32, 1536 / 16 - 32, 129}));
    EXPECT_EQ(d[2].kind, ilvane5::DrawKind::laser_end);

    // The wave: both halves through wave::raster; the wave phase moves on by 4 each frame drawn.
    r.wave = 30;
    r.head.angle = 250;
    r.head.damage = 3;
    d = sorlane_render::prepare(r, 0, 1);
    ASSERT_EQ(count_kind(d, kWaveSprite), 2u);
    EXPECT_EQ(d[1].sprite, 129);
    EXPECT_EQ(d[0].wave_length, 50);
    EXPECT_EQ(d[0].wave_amplitude, 256 + 30);
    EXPECT_EQ(d[0].wave_phase, 250);
    EXPECT_EQ(r.head.angle, 254);
    EXPECT_EQ(r.head.damage, 3);

    // Damage on consecutive frames: plain, flashing, plain.
    r.wave = 0;
    std::vector<ilvane5::DrawKind> kinds;
    for (int i = 0; i < 3; ++i) {
        r.head.damage = 3;
        d = sorlane_render::prepare(r, 0, 0);
        kinds.push_back(d[0].kind);
        EXPECT_EQ(d[1].kind, d[0].kind);
        EXPECT_EQ(r.head.damage, 0);
    }
    EXPECT_EQ(kinds, (std::vector<ilvane5::DrawKind>{ilvane5::DrawKind::sprite, ilvane5::DrawKind::flash_sprite,
                                                     ilvane5::DrawKind::sprite}));

    r.head.phase = 254;
    r.head.sprite = 6;
    d = sorlane_render::prepare(r, 0, 0);
    EXPECT_EQ(d[0], (Draw{ilvane5::DrawKind::magnified_sprite, 3072 / 16 - 16, 1536 / 16 - 32, 6, 0, 0, 0, 3}));

    // Phase 255: explosions and lasers only.
    r.head.phase = 255;
    caddel::start_small_ring(r.head, {8, 8}, {176, 176}, 0);
    d = sorlane_render::prepare(r, 0, 0);
    EXPECT_EQ(count_kind(d, ilvane5::DrawKind::ring_dot) + 1, d.size());
    EXPECT_EQ(d.back().kind, ilvane5::DrawKind::laser_end);
}

// The warning lines of the columns: phase 5, second attack, phase frames 32 to 95; a column at x
// 6047 is marked at screen x 409, white on even frames and colour 9 on odd ones. `sprite` 0 hides
// the boss but not the rest.
TEST(ExtraBossSorlaneRender, ColumnWarning) {
    Snapshot r = standing(5);
    r.head.pattern = 1;
    r.head.sprite = 0;
    r.columns[0].position = {6047, 0};
    for (std::size_t i = 1; i < 16; ++i) r.columns[i].position = {static_cast<std::int16_t>(384 * i), 0};
    struct Case {
        std::int16_t phase_frame;
        std::uint16_t frame;
        std::size_t lines;
        std::uint16_t colour;
    };
    for (const Case& c : {Case{32, 4, 16, 15}, Case{95, 5, 16, 9}, Case{31, 4, 0, 0}, Case{96, 4, 0, 0}}) {
        r.head.phase_frame = c.phase_frame;
        const std::vector<Draw> d = sorlane_render::prepare(r, c.frame, 0);
        ASSERT_EQ(d.size(), c.lines == 0 ? 1u : 18u) << c.phase_frame;
        EXPECT_EQ(d[0].kind, ilvane5::DrawKind::laser_end);
        if (c.lines == 0) continue;
        EXPECT_EQ(d[1], (Draw{ilvane5::DrawKind::laser_colour, 0, 0, 0, c.colour, 0, 0, 192}));
        EXPECT_EQ(d[2], (Draw{ilvane5::DrawKind::vertical_line, 409, 16, 0, c.colour, 0, 383}));
        EXPECT_EQ(d[3].x, 384 / 16 + 32);
    }
    r.head.phase_frame = 40;
    r.head.pattern = 0;
    EXPECT_EQ(sorlane_render::prepare(r, 0, 0).size(), 1u);
}

// The shield with the guard: drawn at 31 (bombing) and at odd values, not at even ones.
TEST(ExtraBossSorlaneRender, GuardShield) {
    Snapshot r = standing(2);
    for (const auto& [guard, shown] : {std::pair{31, true}, std::pair{30, false}, std::pair{29, true},
                                       std::pair{1, true}, std::pair{0, false}, std::pair{40, true}}) {
        r.guard = static_cast<std::uint8_t>(guard);
        const std::vector<Draw> d = sorlane_render::prepare(r, 0, 0);
        ASSERT_EQ(d.size(), shown ? 5u : 3u) << guard;
        if (!shown) continue;
        EXPECT_EQ(d[2], (Draw{ilvane5::DrawKind::sprite, 3072 / 16 - 15, 1536 / 16 - 32, 136}));
        EXPECT_EQ(d[3], (Draw{ilvane5::DrawKind::sprite, 3072 / 16 + 33, 1536 / 16 - 32, 137}));
    }
}

}  // namespace
}  // namespace vesk::portable::sorlane
