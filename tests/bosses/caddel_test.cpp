/*
 * Exercises the caddel boss in two stages: first the shared pieces called directly on a Snapshot
 * (defeat explosion, departure events, explosion rings, popup bonus, phase items), then whole
 * fights driven frame by frame through FightArena. Each test builds its own Snapshot or System,
 * random ring and bullet systems, and events reach the test only through the EventCallback made by
 * collect. In a fight, each frame calls update before prepare_render. Several tests check that an
 * empty callback changes nothing but the events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "bosses/caddel.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::caddel {
namespace {

using vesk::test::FightArena;

// Keeps only each event's kind, in order, so a whole call's sequence of events can be compared
// with one list.
std::vector<std::int32_t> kinds(const std::vector<Event>& events) {
    std::vector<std::int32_t> out;
    for (const Event& e : events) out.push_back(e.kind);
    return out;
}

// The lambda holds a reference, so the vector must outlive every call made through the callback.
EventCallback collect(std::vector<Event>& events) {
    return [&events](const Event& e) { events.push_back(e); };
}

// --- The framework ---

TEST(BossFramework, ExplosionRunsSixtyFourFramesAndShakesInItsFirstTwelve) {
    // Phase 254 is the explosion; the loop checks that it lasts exactly 64 calls, the last of
    // which switches to phase 255, sets sprite 12 and resets phase_frame.
    Snapshot s;
    s.phase = 254;
    s.sprite = 4;
    Context ctx;
    std::vector<motion::Point> shakes;
    std::vector<Event> events;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(s.phase, 254) << i;
        // Only ctx.frame varies between calls, so the shake offsets checked below come from its
        // low bits.
        ctx.frame = static_cast<std::uint16_t>(i);
        update_defeat(s, ctx, collect(events));
        shakes.push_back(s.shake);
        EXPECT_EQ(s.slowdown, 2);
        EXPECT_EQ(s.shake_mode, 2);
    }
    EXPECT_EQ(s.phase, 255);
    EXPECT_EQ(s.sprite, 12);
    EXPECT_EQ(s.phase_frame, 0);
    EXPECT_EQ(s.exploded, 1);
    EXPECT_TRUE(events.empty());
    // Frames 0..11 follow bits 0 and 1 of the frame counter; then the offsets stay.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(shakes[static_cast<std::size_t>(i)],
                  (motion::Point{static_cast<std::int16_t>(i & 1 ? 4 : -4), static_cast<std::int16_t>(i & 2 ? 4 : -4)}))
            << i;
    }
    for (int i = 12; i < 64; ++i) EXPECT_EQ(shakes[static_cast<std::size_t>(i)], shakes[11]) << i;
}

TEST(BossFramework, DepartureSendsItsKindsAtFrames0_416_488) {
    struct Case {
        std::int16_t frame;
        std::vector<std::int32_t> kinds;
    };
    const std::vector<Case> cases = {
        {0, {kDepartureTone, kDepartureGraze, kDepartureBonus}},
        {1, {kDepartureTone}},
        {416, {kDepartureTone, kDriverCommand}},
        {488, {kDepartureTone, kDepartureNextStage, kDepartureFollowUp}},
        {489, {kDepartureTone}},
    };
    // Each case starts in phase 255 at the given phase_frame with a homing target set. Every call
    // sends the tone event with value 60 first, and the extra kinds appear only at frames 0, 416
    // and 488.
    for (const Case& c : cases) {
        Snapshot s;
        s.phase = 255;
        s.phase_frame = c.frame;
        s.homing_target = {100, 200};
        std::vector<Event> events;
        update_defeat(s, Context{}, collect(events));
        EXPECT_EQ(kinds(events), c.kinds) << c.frame;
        EXPECT_EQ(events.front().value, 60) << c.frame;
        // The driver command at frame 416 carries 10; at frame 488 the follow-up, third in order,
        // carries 1.
        if (c.frame == 416) {
            EXPECT_EQ(events[1].value, 10);
        }
        if (c.frame == 488) {
            EXPECT_EQ(events[2].value, 1);
        }
        // Every call advances phase_frame by one and clears the homing target, whatever the frame.
        EXPECT_EQ(s.phase_frame, c.frame + 1);
        EXPECT_EQ(s.tone, 60);
        EXPECT_EQ(s.palette_dirty, 1);
        EXPECT_EQ(s.homing_target, transition::kNoTarget);
        EXPECT_EQ(s.phase, 255);
        // An empty callback changes nothing but the events.
        Snapshot quiet;
        quiet.phase = 255;
        quiet.phase_frame = c.frame;
        quiet.homing_target = {100, 200};
        update_defeat(quiet, Context{}, {});
        EXPECT_EQ(quiet, s) << c.frame;
    }
}

TEST(BossFramework, ApplyDepartureCopiesFourFields) {
    Snapshot s;
    s.hp = 77;
    const Snapshot before = s;
    transition::Departure d;
    d.frame = 321;
    d.position = {-15984, -15984};
    d.tone = 60;
    d.tone_changed = 1;
    d.graze_total = 9;
    d.step = 2;
    // Only four fields change: frame goes to phase_frame, position to homing_target, tone to tone
    // and tone_changed to palette_dirty. graze_total and step are not copied, and hp keeps its 77.
    apply_departure(s, d);
    Snapshot expected = before;
    expected.phase_frame = 321;
    expected.homing_target = {-15984, -15984};
    expected.tone = 60;
    expected.palette_dirty = 1;
    EXPECT_EQ(s, expected);
}

TEST(BossFramework, RingDotsInsideTheDrawnBand) {
    struct Case {
        int x;
        int y;
        bool drawn;
    };
    // The ring centre is given in sixteenths, so each case puts it on a whole pixel. x from -7 to
    // 391 and y from -7 to 375 are drawn; one step further out on either side is not.
    for (const Case c : {Case{-7, 100, true}, Case{391, 100, true}, Case{-8, 100, false}, Case{392, 100, false},
                         Case{100, -7, true}, Case{100, 375, true}, Case{100, -8, false}, Case{100, 376, false}}) {
        Snapshot s;
        s.rings[0] = ExplosionRing{1, 0, {static_cast<std::int16_t>(16 * c.x), static_cast<std::int16_t>(16 * c.y)}, {}, {}, 0};
        std::vector<Draw> draws;
        prepare_explosions(s, draws);
        // A ring of radius 0 puts its 64 dots on the centre.
        ASSERT_EQ(draws.size(), c.drawn ? 64u : 0u) << c.x << "," << c.y;
        if (c.drawn) {
            // A dot lands 24 pixels right of and 8 below the centre's pixel, so x -7 draws at 17.
            EXPECT_EQ(draws[0], (Draw{DrawKind::ring_dot, static_cast<std::int16_t>(c.x + 24),
                                      static_cast<std::int16_t>(c.y + 8), 68, 0, {}}));
        }
    }
}

TEST(BossFramework, SmallRingsLiveThirtyTwoFramesAndAThirdRestartsTheSecond) {
    Snapshot s;
    s.motion.current = {1000, 1000};
    // Each ring starts at motion.current; the first two calls take slots 0 and 1.
    start_small_ring(s, {8, 8}, {176, 176}, 32);
    s.motion.current = {2000, 2000};
    start_small_ring(s, {8, 8}, {112, 208}, 0);
    const ExplosionRing first = s.rings[0];
    s.motion.current = {3000, 3000};
    // With both small slots busy, the third start reuses slot 1 and leaves slot 0 alone; slot 2
    // stays free for the big ring.
    start_small_ring(s, {16, 16}, {1, 2}, 5);
    EXPECT_EQ(s.rings[0], first);
    EXPECT_EQ(s.rings[1], (ExplosionRing{1, 0, {3000, 3000}, {16, 16}, {1, 2}, 5}));
    EXPECT_EQ(s.rings[2].active, 0);

    std::vector<Draw> draws;
    for (int i = 0; i < 31; ++i) prepare_explosions(s, draws);
    EXPECT_EQ(s.rings[0].active, 1);
    // Each frame adds the step to the radius: 8 + 31 * 176 = 5464 after 31 frames.
    EXPECT_EQ(s.rings[0].radius, (motion::Point{8 + 31 * 176, 8 + 31 * 176}));
    // The thirty-second frame ends both rings, including the one restarted into slot 1.
    prepare_explosions(s, draws);
    EXPECT_EQ(s.rings[0].active, 0);
    EXPECT_EQ(s.rings[1].active, 0);
}

TEST(BossFramework, BigRingFlashesThePalette) {
    Snapshot s;
    s.motion.current = {3072, 1280};
    // The big ring takes slot 2.
    start_big_ring(s, {8, 8}, {176, 176}, 0);
    std::vector<std::int16_t> tones;
    std::vector<Draw> draws;
    for (int i = 0; i < 18; ++i) {
        prepare_explosions(s, draws);
        tones.push_back(s.tone);
        EXPECT_EQ(s.palette_dirty, 1);
    }
    // The tone alternates between 150 and 100 for seven frames, then falls by 6 a frame from 148
    // to 100 and stays there, with palette_dirty set on every one of these frames.
    EXPECT_EQ(tones, (std::vector<std::int16_t>{150, 100, 150, 100, 150, 100, 150, 148, 142, 136, 130, 124, 118, 112,
                                                106, 100, 100, 100}));
    // The big explosions lie on the playfield only.
    for (const Draw& d : draws) {
        EXPECT_EQ(d.kind, DrawKind::sprite);
        EXPECT_EQ(d.sprite, 3);
        EXPECT_TRUE(d.y >= 0 && d.y <= 336 && d.x <= 384);
    }
    // Frames 19 to 32 finish the big ring's life, after which slot 2 is free.
    for (int i = 18; i < 32; ++i) prepare_explosions(s, draws);
    EXPECT_EQ(s.rings[2].active, 0);
    // Once it has gone the flash counter restarts and the tone is left alone.
    s.tone = 123;
    prepare_explosions(s, draws);
    EXPECT_EQ(s.flash_frame, 0);
    EXPECT_EQ(s.tone, 123);
}

TEST(BossFramework, PopupBonusIsASixteenBitAmount) {
    // Each popup adds 1280, kept to sixteen bits: 60 * 1280 = 76800 wraps to 11264, and 200 * 1280
    // = 256000 wraps to 59392.
    for (const auto& [popups, added] : {std::pair{5u, 6400u}, {10u, 12800u}, {60u, 11264u}, {100u, 62464u}, {200u, 59392u}}) {
        Snapshot s;
        s.score = 1;
        randring::SharedRandomRing ring;
        std::vector<Event> events;
        award_popups(s, popups, ring, collect(events));
        EXPECT_EQ(s.score, 1 + added) << popups;
        EXPECT_EQ(events.size(), popups);
        // One event goes out per popup, and the award clears reward_flag from its default of 1.
        EXPECT_EQ(s.reward_flag, 0);
    }
}

TEST(BossFramework, PhaseItemsFollowThePower) {
    struct Case {
        std::uint8_t power;
        std::vector<std::uint16_t> types;
    };
    for (const Case& c : {Case{123, {0, 0, 3, 0, 0}}, Case{124, {0, 0, 0, 0, 0}}, Case{127, {0, 0, 0, 0, 0}},
                          Case{128, {1, 1, 1, 1, 1}}}) {
        Snapshot s;
        // A reward_flag of 0 marks the phase as beaten, the only case that drops items; the
        // default of 1 drops nothing, as the last part of the test shows.
        s.reward_flag = 0;
        Context ctx;
        ctx.power = c.power;
        bullet::System bullets;
        bullets.clear_timer = 5;
        randring::SharedRandomRing ring;
        std::vector<Event> events;
        drop_phase_items(s, ctx, bullets, ring, collect(events));
        std::vector<std::uint16_t> types;
        for (const Event& e : events) {
            EXPECT_EQ(e.kind, kItem);
            types.push_back(e.value);
        }
        // Five items are dropped in each case: at power 128 each is type 1, from 124 to 127 each
        // is type 0, and at 123, with this ring, the third is type 3.
        EXPECT_EQ(types, c.types) << int(c.power);
        // A drop also sets the bullets' clear_timer to 20, overwriting the 5 set above.
        EXPECT_EQ(bullets.clear_timer, 20);
        EXPECT_EQ(ring.position, 10);  // two draws per item
    }
    // An unbeaten phase drops nothing and leaves the bullets.
    Snapshot s;
    bullet::System bullets;
    randring::SharedRandomRing ring;
    drop_phase_items(s, Context{}, bullets, ring, {});
    EXPECT_EQ(bullets.clear_timer, 0);
    EXPECT_EQ(ring.position, 0);
}

// --- The stage-1 boss ---

// The boss at the start of phase 2 (after its entrance and pause), on a fresh arena.
struct Phase2 {
    FightArena arena;
    System boss;

    // Sets the records the entrance would leave: hp 3050 with a next threshold of 1950, and
    // last_pattern 255 so that the first pattern drawn is kept at once.
    explicit Phase2(std::uint32_t seed) : arena(seed) {
        boss.snapshot.phase = 2;
        boss.snapshot.hp = 3050;
        boss.snapshot.next_hp = 1950;
        boss.snapshot.sprite = 132;
        boss.snapshot.last_pattern = 255;
    }
    // One arena frame runs update first, then prepare_render with that frame's count.
    void step() {
        arena.frame([this](FightArena& a) {
            boss.update(a.boss_context(), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
            boss.prepare_render(static_cast<std::uint16_t>(a.frame_count));
        });
    }
};

TEST(Stage1Boss, EntranceAndPauseCannotBeHurt) {
    FightArena arena(3);
    arena.damage = vesk::test::constant_damage(50);
    System boss;
    std::vector<int> phase_starts;
    int phase = -1;
    // Under 50 damage a frame, the loop records the frame on which each phase starts and stops
    // once phase 2 is reached.
    for (int i = 0; i < 400 && boss.snapshot.phase < 2; ++i) {
        arena.frame([&](FightArena& a) { boss.update(a.boss_context(), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log()); });
        if (boss.snapshot.phase != phase) phase_starts.push_back(static_cast<int>(arena.frame_count));
        phase = boss.snapshot.phase;
    }
    // Phase 0 starts on frame 1, phase 1 on frame 352 and phase 2 on frame 384, and hp is still
    // 3050 afterwards.
    EXPECT_EQ(phase_starts, (std::vector<int>{1, 352, 384}));
    EXPECT_EQ(boss.snapshot.hp, 3050);
    EXPECT_EQ(boss.snapshot.sprite, 132);
    EXPECT_EQ(boss.snapshot.background, (std::array<std::uint8_t, 3>{0, 0, 0x60}));
    EXPECT_EQ(boss.snapshot.shake_mode, 1);
    EXPECT_EQ(arena.boss_events_of(kHitBox).front().event.value, 256);
    // Every hit in the entrance only sounds 10; the three opening rings were fired.
    for (const auto& logged : arena.boss_events_of(kSound)) EXPECT_NE(logged.event.value, 4);
    EXPECT_GT(arena.active_bullets(), 0u);
}

TEST(Stage1Boss, DamageBeyondAThresholdIsLost) {
    Phase2 fight(11);
    // 255 damage every frame ends phases 2 and 3 by damage, so their rewards are paid.
    fight.arena.damage = vesk::test::constant_damage(255);
    std::vector<std::int16_t> hp_at_start;
    int phase = 2;
    for (int i = 0; i < 2000 && fight.boss.snapshot.phase < 5; ++i) {
        fight.step();
        if (fight.boss.snapshot.phase != phase) hp_at_start.push_back(fight.boss.snapshot.hp);
        phase = fight.boss.snapshot.phase;
    }
    ASSERT_EQ(hp_at_start.size(), 3u);
    // Phase 3 starts at 1950 and phase 4 at 450, the thresholds, however far the damage overshoots
    // them.
    EXPECT_EQ(hp_at_start[0], 1950);
    EXPECT_EQ(hp_at_start[1], 450);
    // Phases 2 and 3 beaten: 5 popups and 5 items each; phase 4 in time: the quick-kill flag.
    EXPECT_EQ(fight.arena.boss_events_of(kPointNumber).size(), 10u);
    EXPECT_EQ(fight.arena.boss_events_of(kItem).size(), 10u);
    EXPECT_EQ(fight.boss.snapshot.counter, 1);
    // Ten popups at 1280 each make 12800.
    EXPECT_EQ(fight.boss.snapshot.score, 12800u);
}

TEST(Stage1Boss, SixteenthPatternChoiceEndsPhase2Unrewarded) {
    Phase2 fight(5);
    std::vector<std::uint8_t> patterns;
    while (fight.boss.snapshot.phase == 2 && patterns.size() < 40) {
        const std::uint8_t before = fight.boss.snapshot.pattern;
        fight.step();
        // A choice is counted when pattern leaves 0 while phase 2 continues. The choice that ends
        // the phase is not among them, hence 15 of 16.
        if (before == 0 && fight.boss.snapshot.phase == 2) patterns.push_back(fight.boss.snapshot.pattern);
        ASSERT_LT(fight.arena.frame_count, 3000u);
    }
    ASSERT_EQ(patterns.size(), 15u);
    for (std::size_t i = 1; i < patterns.size(); ++i) EXPECT_NE(patterns[i], patterns[i - 1]) << i;
    EXPECT_EQ(fight.boss.snapshot.phase, 3);
    EXPECT_EQ(fight.boss.snapshot.pattern_count, 16);
    // The unrewarded end still sets hp to the next threshold, 1950, and leaves reward_flag at 1,
    // so no items or popups follow.
    EXPECT_EQ(fight.boss.snapshot.hp, 1950);
    EXPECT_EQ(fight.boss.snapshot.reward_flag, 1);
    EXPECT_TRUE(fight.arena.boss_events_of(kItem).empty());
    EXPECT_TRUE(fight.arena.boss_events_of(kPointNumber).empty());
    EXPECT_EQ(fight.boss.snapshot.background, (std::array<std::uint8_t, 3>{0x70, 0, 0x70}));
    // The phase's end started a small ring, with its sound.
    EXPECT_EQ(fight.boss.snapshot.rings[0].active + fight.boss.snapshot.rings[1].active, 1);
}

TEST(Stage1Boss, PatternRedrawStopsOnAConstantRing) {
    System boss;
    boss.snapshot.phase = 2;
    boss.snapshot.last_pattern = 1;  // a ring of zeros draws 1 for ever
    bullet::System bullets;
    gather::System gathers;
    spark::System sparks;
    randring::SharedRandomRing ring;
    // Redrawing stops after 256 samples with a domain_error instead of looping.
    vesk::test::expect_throw_message<std::domain_error>(
        [&] { boss.update(Context{}, bullets, gathers, sparks, ring, {}); }, "boss pattern draw never differs");
    EXPECT_EQ(ring.samples, 256u);  // the ring's bytes repeat after 256 draws
    // Any other last pattern is drawn at once.
    System other;
    other.snapshot.phase = 2;
    // With last_pattern 255, the first draw is kept, giving pattern 1 from a fresh ring.
    other.snapshot.last_pattern = 255;
    other.snapshot.hp = 3050;
    other.snapshot.next_hp = 1950;
    randring::SharedRandomRing zeros;
    other.update(Context{}, bullets, gathers, sparks, zeros, {});
    EXPECT_EQ(other.snapshot.pattern, 1);
}

// Phase 3's rain fires on frames whose counter is 4 modulo 8 at rank 0, on every fourth frame at the
// other ranks.
TEST(Stage1Boss, RainFrequencyByRank) {
    for (std::uint8_t rank = 0; rank <= 3; ++rank) {
        System boss;
        Snapshot& s = boss.snapshot;
        s.phase = 3;
        s.pattern = 1;
        s.phase_frame = 2;
        s.hp = 3000;
        s.next_hp = 450;
        s.motion.current = {3072, 1000};
        bullet::System bullets;
        gather::System gathers;
        spark::System sparks;
        randring::SharedRandomRing ring;
        // Bytes of i * 37 vary the draws. A frame counts as firing if the ring's position moved
        // during its update.
        for (std::size_t i = 0; i < ring.bytes.size(); ++i) ring.bytes[i] = static_cast<std::uint8_t>(i * 37);
        std::vector<int> firing;
        for (int frame = 0; frame < 24; ++frame) {
            Context ctx;
            ctx.frame = static_cast<std::uint16_t>(frame);
            // Rank is set through ctx.bullets.difficulty.
            ctx.bullets.difficulty = rank;
            const std::uint16_t before = ring.position;
            boss.update(ctx, bullets, gathers, sparks, ring, {});
            if (ring.position != before) firing.push_back(frame);
        }
        const std::vector<int> expected = rank == 0 ? std::vector<int>{4, 12, 20} : std::vector<int>{0, 4, 8, 12, 16, 20};
        EXPECT_EQ(firing, expected) << int(rank);
    }
}

// Phase 4 ended by damage in its frame 599 sets the quick-kill flag; in frame 600, or by timeout, not.
TEST(Stage1Boss, QuickKillFlag) {
    struct Case {
        std::int16_t phase_frame;
        std::uint16_t damage;
        std::uint8_t flag;
        std::int16_t frame_after;
    };
    // Hp 5 taking 10 damage goes below zero, and counter starts at 7 so that each ended phase must
    // overwrite it. At 601 with no damage the phase times out; at 300 it only advances to 301.
    for (const Case c : {Case{599, 10, 1, 0}, Case{600, 10, 0, 0}, Case{601, 0, 0, 0}, Case{300, 0, 0, 301}}) {
        System boss;
        Snapshot& s = boss.snapshot;
        s.phase = 4;
        s.pattern = 1;
        s.phase_frame = c.phase_frame;
        s.hp = 5;
        s.counter = 7;
        bullet::System bullets;
        gather::System gathers;
        spark::System sparks;
        randring::SharedRandomRing ring;
        Context ctx;
        ctx.damage = [&](motion::Point, motion::Point) { return c.damage; };
        boss.update(ctx, bullets, gathers, sparks, ring, {});
        EXPECT_EQ(s.phase, c.frame_after == 0 ? 5 : 4) << c.phase_frame;
        EXPECT_EQ(s.phase_frame, c.frame_after) << c.phase_frame;
        if (c.frame_after == 0) {
            EXPECT_EQ(s.counter, c.flag) << c.phase_frame;
        }
    }
}

// The defeat prelude: the quick kill turns the bullets into bonus points and gives ten popups; without
// it neither.
TEST(Stage1Boss, DefeatPreludeRewardsOnlyTheQuickKill) {
    for (const std::uint8_t flag : {std::uint8_t{1}, std::uint8_t{0}}) {
        System boss;
        Snapshot& s = boss.snapshot;
        s.phase = 5;
        s.phase_frame = 31;
        // counter carries the quick-kill flag into the prelude, and phase_frame 31 makes this
        // single update end it.
        s.counter = flag;
        s.background = {0x90, 0x10, 0x20};
        bullet::System bullets;
        gather::System gathers;
        spark::System sparks;
        randring::SharedRandomRing ring;
        std::vector<Event> events;
        boss.update(Context{}, bullets, gathers, sparks, ring, collect(events));
        EXPECT_EQ(s.phase, 254);
        EXPECT_EQ(s.sprite, 4);
        EXPECT_EQ(s.rings[2].active, 1);
        // With the flag, bonus_timer becomes 1 and ten popups add 10 * 1280 = 12800.
        EXPECT_EQ(bullets.bonus_timer, flag);
        EXPECT_EQ(s.score, flag ? 12800u : 0u);
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.kind == kPointNumber; }),
                  flag ? 10 : 0);
        // In either case the first and third background bytes are cleared and the second is kept.
        EXPECT_EQ(s.background, (std::array<std::uint8_t, 3>{0, 0x10, 0}));
        EXPECT_EQ(s.bullet_mode, 255);
    }
}

// An empty callback drops the events and changes nothing else: the same draws, records and bullets.
TEST(Stage1Boss, EmptyCallbackChangesNoDrawOrState) {
    // Both arenas share seed 21 and take 6 damage on every third frame, so they differ only in the
    // callback.
    FightArena logged(21);
    FightArena quiet(21);
    for (FightArena* a : {&logged, &quiet}) a->damage = [](std::uint32_t frame, motion::Point, motion::Point) {
        return static_cast<std::uint16_t>(frame % 3 == 0 ? 6 : 0);
    };
    System a;
    System b;
    for (int i = 0; i < 6000 && a.snapshot.phase != 255; ++i) {
        logged.frame([&](FightArena& f) {
            a.update(f.boss_context(), f.bullets, f.gathers, f.sparks, f.ring, f.boss_log());
            a.prepare_render(static_cast<std::uint16_t>(f.frame_count));
        });
        quiet.frame([&](FightArena& f) {
            b.update(f.boss_context(), f.bullets, f.gathers, f.sparks, f.ring, {});
            b.prepare_render(static_cast<std::uint16_t>(f.frame_count));
        });
        // Boss state and random ring are compared after every frame, until the fight reaches phase
        // 255 or 6000 frames pass.
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(logged.ring, quiet.ring) << i;
    }
    EXPECT_EQ(a.snapshot.phase, 255);
    EXPECT_EQ(logged.bullets, quiet.bullets);
    EXPECT_EQ(logged.gathers, quiet.gathers);
    EXPECT_FALSE(logged.boss_events.empty());
    EXPECT_TRUE(quiet.boss_events.empty());
}

TEST(Stage1Boss, DrawListByPhase) {
    struct Case {
        std::uint8_t phase;
        std::int16_t phase_frame;
        std::uint8_t damage;
        std::uint16_t frame;
        std::vector<Draw> draws;
    };
    // The boss at (3072, 1280): X 192, Y 80.
    const std::vector<Case> cases = {
        {0, 10, 0, 4, {{DrawKind::sprite, 208, 72, 129, 0, {}}}},
        {0, 200, 0, 0,
         {{DrawKind::sprite, 208, 72, 128, 0, {}},
          {DrawKind::circle, 232, 80, 304, 15, {}},
          {DrawKind::circle, 232, 80, 310, 9, {}},
          {DrawKind::circle, 232, 80, 316, 9, {}}}},
        {2, 10, 0, 12, {{DrawKind::sprite, 192, 56, 131, 0, {}}}},
        {3, 10, 4, 8, {{DrawKind::flash_sprite, 192, 56, 130, 0, {}}}},
        {254, 10, 4, 8, {{DrawKind::defeat_sprite, 192, 64, 128, 0, {}}}},
        {255, 10, 4, 8, {}},
    };
    // Phase 0 draws at X + 16, Y - 8, with three circles at X + 40 by frame 200. Phases 2 and 3
    // draw at X, Y - 24, and damage in phase 3 gives a flash sprite. Phase 254 draws a defeat
    // sprite at Y - 16, and phase 255 draws nothing.
    for (const Case& c : cases) {
        System boss;
        boss.snapshot.motion.current = {3072, 1280};
        boss.snapshot.phase = c.phase;
        boss.snapshot.phase_frame = c.phase_frame;
        boss.snapshot.damage = c.damage;
        // prepare_render alone fills draws from the record; no update runs in this test.
        boss.prepare_render(c.frame);
        EXPECT_EQ(boss.draws, c.draws) << int(c.phase) << " " << c.phase_frame;
    }
}

}  // namespace
}  // namespace vesk::portable::caddel
