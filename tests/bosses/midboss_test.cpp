/*
 * Tests for the shared midboss framework and for the stage-1 midboss. The framework checks cover
 * three things: activation only on the start frame, how a Y position wraps into a 400-row page,
 * and how the HP bar steps toward its target. Stage1 pairs a FightArena with a System, and each
 * step runs update and then prepare_render inside one arena frame, so events, draws and bullets
 * can be read after every frame. Other tests build a System by hand, set snapshot fields, and run
 * a single update with a local bullet system, ring and event vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/midboss.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::midboss {
namespace {

using vesk::test::FightArena;

// Keeps only each event's kind, so the order of a frame's events can be checked in one comparison.
std::vector<std::int32_t> kinds(const std::vector<Event>& events) {
    std::vector<std::int32_t> out;
    for (const Event& e : events) out.push_back(e.kind);
    return out;
}

TEST(MidbossFramework, ActivateOnlyOnItsFrame) {
    System m;
    const System fresh = m;
    // activate needs the exact start frame; on any other frame the whole System must still compare
    // equal to the untouched copy.
    for (const std::uint16_t frame : {0, 3099, 3101, 60000}) {
        m.activate(frame);
        EXPECT_EQ(m, fresh) << frame;
    }
    m.activate(3100);
    EXPECT_EQ(m.snapshot.active, 1);
    // On its frame it restarts whatever it was doing.
    m.snapshot.phase = 3;
    m.snapshot.phase_frame = 40;
    // Activating again on frame 3100 zeroes phase and phase_frame, even though the midboss is
    // already active.
    m.activate(3100);
    EXPECT_EQ(m.snapshot.phase, 0);
    EXPECT_EQ(m.snapshot.phase_frame, 0);
    m.reset();
    EXPECT_EQ(m.snapshot.active, 0);
    EXPECT_EQ(m.snapshot.hp, 0);
}

TEST(MidbossFramework, PageRowWrapsIntoThePage) {
    struct Case {
        std::int32_t y;
        std::uint8_t scrolling;
        std::int16_t scroll;
        std::int32_t row;
    };
    // The row is y divided by 16, plus scroll only when scrolling is set, wrapped into 0..399. For
    // example, 6399/16 = 399, plus 399 gives 798, which wraps to 398. And -32768/16 = -2048 wraps
    // to 352.
    for (const Case c : {Case{-16, 0, 0, 399}, Case{-16, 0, 300, 399}, Case{-16, 1, 0, 399}, Case{0, 1, 300, 300},
                         Case{6399, 1, 399, 398}, Case{-32768, 0, 0, 352}, Case{32767, 1, 399, 46},
                         Case{1600, 1, -1, 99}}) {
        Context ctx;
        ctx.scrolling = c.scrolling;
        ctx.scroll = c.scroll;
        EXPECT_EQ(page_row(c.y, ctx), c.row) << c.y << " " << c.scroll;
    }
}

// The bar fills by 1 a frame toward its target and drops at once; the target is 128 from 620 HP up,
// hp x 128 / 620 + 1 below, 0 under 1 HP.
TEST(MidbossFramework, HpBarRules) {
    Snapshot s;
    s.hp = 800;
    Context ctx;
    std::vector<Event> events;
    const EventCallback log = [&](const Event& e) { events.push_back(e); };
    // With 800 HP the target is 128, so on frame i the bar reads min(i, 128); frames 129 and 130
    // stay at 128.
    for (int i = 1; i <= 130; ++i) {
        hp_bar_step(s, ctx, 620, log);
        ASSERT_EQ(s.hp_bar, std::min(i, 128)) << i;
    }
    EXPECT_EQ(events.back(), (Event{kBar, {}, 128, 0}));
    s.hp = 619;
    // 619 x 128 / 620 = 127, plus 1 gives 128, so the bar stays full just under the threshold.
    hp_bar_step(s, ctx, 620, log);
    EXPECT_EQ(s.hp_bar, 619 * 128 / 620 + 1);
    // 1 x 128 / 620 = 0, plus 1 gives 1: the bar drops from 128 to 1 in a single call.
    s.hp = 1;
    hp_bar_step(s, ctx, 620, log);
    EXPECT_EQ(s.hp_bar, 1);
    s.hp = -5;
    hp_bar_step(s, ctx, 620, log);
    EXPECT_EQ(s.hp_bar, 0);
    // With a pointer the bar starts from the pointed value and writes both.
    std::int16_t hud = 50;
    // Here the bar starts from the pointed-to value 50, takes one step toward 128, and writes 51
    // to both places.
    ctx.hp_bar = &hud;
    s.hp = 800;
    hp_bar_step(s, ctx, 620, {});
    EXPECT_EQ(hud, 51);
    EXPECT_EQ(s.hp_bar, 51);
    // hp x 128 does not fit 16 bits for the larger midbosses.
    s.hp = 4000;
    hud = 127;
    hp_bar_step(s, ctx, 4096, {});
    EXPECT_EQ(hud, 4000 * 128 / 4096 + 1);
}

// The stage-1 midboss, activated on a fresh arena.
struct Stage1 {
    FightArena arena;
    System m;

    // Seed 9 fixes the arena's random ring; activating on frame 3100 makes the first step start
    // phase 0.
    explicit Stage1(std::uint32_t seed = 9) : arena(seed) {
        m.activate(3100);
        arena.scroll_speed = 0;
    }
    void step() {
        arena.frame([this](FightArena& a) {
            const Context ctx = a.midboss_context();
            m.update(ctx, a.bullets, a.ring, a.midboss_log());
            m.prepare_render(ctx);
        });
    }
    // Gives up after 2000 frames, or once the midboss goes inactive, without failing; callers
    // check frame counts themselves.
    void until_phase(std::uint8_t phase) {
        for (int i = 0; i < 2000 && m.snapshot.phase != phase && m.snapshot.active != 0; ++i) step();
    }
};

TEST(Stage1Midboss, RisesTakesShapeAndAttacks) {
    Stage1 s;
    s.arena.damage = vesk::test::constant_damage(3);
    s.step();
    // Phase 0: the body is four background tiles.
    const auto tiles = s.arena.midboss_events_of(kTile);
    ASSERT_EQ(tiles.size(), 4u);
    // Each tile event carries a playfield position and a tile number.
    EXPECT_EQ(tiles[0].event, (Event{kTile, {2816, 5616}, 40, 0}));
    EXPECT_EQ(tiles[3].event, (Event{kTile, {3072, 5872}, 57, 0}));
    EXPECT_TRUE(s.m.draws.empty());
    s.until_phase(1);
    EXPECT_EQ(s.arena.frame_count, 288u);
    EXPECT_EQ(s.m.snapshot.sprite, 136);
    // The body rises 16 per frame over 288 frames: 5888 - 4608 - 64 = 1216.
    EXPECT_EQ(s.m.snapshot.motion.current.y, 5888 - 288 * 16 - 64);
    s.until_phase(2);
    EXPECT_EQ(s.arena.frame_count, 288u + 96u);
    s.until_phase(3);
    EXPECT_EQ(s.arena.frame_count, 288u + 96u + 25u);  // the frame that finds sprite 146 enters phase 3
    // Nothing hurt it so far: damage before phase 3 only sounds 10.
    EXPECT_EQ(s.m.snapshot.hp, 800);
    // Constant damage 3 reaches it every frame, but before phase 3 only sound 10 is logged, never
    // the hurt sound 4.
    for (const auto& logged : s.arena.midboss_events_of(kSound)) EXPECT_NE(logged.event.value, 4);
    EXPECT_FALSE(s.arena.midboss_events_of(kSound).empty());
    // Phase 3: hurt, drawn flashing, firing mirrored fans every 8 frames.
    for (int i = 0; i < 16; ++i) s.step();
    EXPECT_LT(s.m.snapshot.hp, 800);
    // Score stays 0 because the midboss was hurt but not destroyed.
    EXPECT_EQ(s.m.score, 0u);
    const auto volleys = s.arena.midboss_events_of(kVolley);
    ASSERT_EQ(volleys.size(), 4u);
    EXPECT_EQ(volleys[0].event.value, 1);
    EXPECT_EQ(volleys[1].event.value, 127);
    EXPECT_EQ(volleys[2].event.value, 13);
    EXPECT_GT(s.arena.active_bullets(), 0u);
    ASSERT_EQ(s.m.draws.size(), 2u);
    EXPECT_EQ(s.m.draws[1].sprite, 146);
    EXPECT_EQ(s.m.draws[1].flash, 1);
    EXPECT_EQ(s.m.snapshot.hit, 0);
}

TEST(Stage1Midboss, HitBelowZeroExplodes) {
    System m;
    Snapshot& s = m.snapshot;
    s.active = 1;
    s.phase = 3;
    s.hp = 5;
    s.phase_frame = 2;
    s.motion.current = {3072, 1200};
    bullet::System bullets;
    randring::SharedRandomRing ring;
    Context ctx;
    // Damage 10 against 5 HP leaves -5, which sends it to the explosion phase 254 with score 6400
    // and bonus_timer 1.
    ctx.damage = [](motion::Point, motion::Point) { return std::uint16_t{10}; };
    std::vector<Event> events;
    m.update(ctx, bullets, ring, [&](const Event& e) { events.push_back(e); });
    EXPECT_EQ(s.hp, -5);
    EXPECT_EQ(s.phase, 254);
    EXPECT_EQ(s.sprite, 4);
    EXPECT_EQ(m.score, 6400u);
    EXPECT_EQ(bullets.bonus_timer, 1);
    // The order a kill logs: target, box, destroyed, five point popups, sparks, sound, background
    // mode, then the bar.
    EXPECT_EQ(kinds(events), (std::vector<std::int32_t>{kHomingTarget, kHitBox, kDestroyed, kPointNumber, kPointNumber,
                                                        kPointNumber, kPointNumber, kPointNumber, kSparks, kSound,
                                                        kBackgroundMode, kBar}));
    // The sparks come at the midboss's position, with values 128 and 48.
    EXPECT_EQ(events[8], (Event{kSparks, s.motion.current, 128, 48}));
    EXPECT_EQ(events[10].value, 4);
    // The bar event is last and sends 0.
    EXPECT_EQ(events.back().value, 0);
}

// A background that speeds up past 2 ends phase 3 at once, unrewarded; the explosion then runs 128
// frames, shaking the playfield, and the midboss leaves.
TEST(Stage1Midboss, FasterBackgroundEndsItsAttack) {
    Stage1 s;
    s.until_phase(3);
    s.arena.background_mode = 3;
    s.step();
    EXPECT_EQ(s.m.snapshot.phase, 254);
    EXPECT_EQ(s.m.score, 0u);
    EXPECT_TRUE(s.arena.midboss_events_of(kDestroyed).empty());
    EXPECT_EQ(s.arena.midboss_events_of(kBackgroundMode).size(), 1u);
    const std::uint32_t start = s.arena.frame_count;
    for (int i = 0; i < 200 && s.m.snapshot.active != 0; ++i) s.step();
    EXPECT_EQ(s.arena.frame_count - start, 129u);  // 128 explosion frames, then the frame that ends it
    const auto shakes = s.arena.midboss_events_of(kShake);
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_EQ(shakes[0].event.value, 12);
    EXPECT_EQ(s.m.snapshot.hp, 0);
    // The explosion leaves both the snapshot's HP and the arena's HUD bar at 0.
    EXPECT_EQ(s.arena.hud_bar, 0);
}

TEST(Stage1Midboss, StopsFiringOnceSunkTo4096) {
    for (const std::int16_t y : {std::int16_t{4094}, std::int16_t{4096}}) {
        System m;
        m.snapshot.active = 1;
        m.snapshot.phase = 3;
        m.snapshot.hp = 800;
        m.snapshot.phase_frame = 7;
        m.snapshot.motion.current = {3072, y};
        // Zero velocity keeps y fixed during the frame, so only the 4096 limit decides whether
        // this frame fires.
        m.snapshot.motion.velocity = {0, 0};
        bullet::System bullets;
        randring::SharedRandomRing ring;
        std::vector<Event> events;
        m.update(Context{}, bullets, ring, [&](const Event& e) { events.push_back(e); });
        const auto volleys = std::count_if(events.begin(), events.end(), [](const Event& e) { return e.kind == kVolley; });
        EXPECT_EQ(volleys, y < 4096 ? 2 : 0) << y;
    }
}

TEST(Stage1Midboss, ExplosionCircleDraws) {
    System m;
    Snapshot& s = m.snapshot;
    s.phase = 254;
    s.sprite = 5;
    s.motion.current = {3072, 2048};
    Context ctx;
    ctx.scrolling = 1;
    ctx.scroll = 390;
    // The third Draw field is the page row of the point: with scroll 390, (2048/16 + 390) mod 400
    // = 118.
    s.phase_frame = 4;  // radius 64
    m.prepare_render(ctx);
    ASSERT_EQ(m.draws.size(), 16u);
    EXPECT_EQ(m.draws[0], (Draw{(3072 + 64) / 16 + 16, 2048 / 16, (128 + 390) % 400, 5, 0}));
    EXPECT_EQ(s.explosion_angle, 0);
    // From radius 768 on the circle turns a step each frame; points off the field are skipped.
    s.phase_frame = 60;
    s.motion.current = {200, 2048};
    m.prepare_render(ctx);
    EXPECT_EQ(s.explosion_angle, 1);
    EXPECT_LT(m.draws.size(), 16u);
    for (const Draw& d : m.draws) EXPECT_GE(d.x, -255 / 16 + 16 - 1);
}

}  // namespace
}  // namespace vesk::portable::midboss
