#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bosses/sevrin.hpp"
#include "bosses/sevrin_render.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::sevrin {
namespace {

using vesk::test::FightArena;

// The stage-2 boss on a fresh arena.
struct Fight {
    FightArena arena;
    System boss;

    explicit Fight(std::uint32_t seed, unsigned rank = 1) : arena(seed), boss(rank) {
        arena.rank = static_cast<std::uint8_t>(rank);
    }
    void step() {
        arena.frame([this](FightArena& a) {
            boss.update(a.boss_context(), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
            boss.prepare_render(static_cast<std::uint16_t>(a.frame_count));
        });
    }
    // Frames until `stop` holds; fails the test past `limit`.
    void until(const std::function<bool(const caddel::Snapshot&)>& stop, int limit = 20000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss.snapshot)) return;
            step();
        }
        ADD_FAILURE() << "still phase " << int(boss.snapshot.phase) << " after " << limit << " frames";
    }
    // The boss as its fourth phase begins: after the entrance and the pause, with no damage.
    void to_phase(std::uint8_t phase) {
        until([phase](const caddel::Snapshot& s) { return s.phase == phase; });
    }
    std::vector<std::uint16_t> sounds() const {
        std::vector<std::uint16_t> out;
        for (const auto& logged : arena.boss_events_of(caddel::kSound)) out.push_back(logged.event.value);
        return out;
    }
};

// A boss in phase 5's firing pattern, ready for a frame.
System storm(std::int16_t phase_frame, std::int16_t hp) {
    System boss(1);
    boss.snapshot.phase = 5;
    boss.snapshot.pattern = 1;
    boss.snapshot.phase_frame = phase_frame;
    boss.snapshot.hp = hp;
    boss.snapshot.next_hp = 0;
    return boss;
}

TEST(Stage2Boss, PreparationByRank) {
    const std::uint8_t periods[] = {255, 128, 32, 8};
    for (unsigned rank = 0; rank <= 3; ++rank) {
        caddel::Snapshot base;
        base.phase = 255;
        base.phase_frame = 488;
        base.counter = 1;
        base.score = 777;
        base.homing_target = {5, 6};
        base.rings[0].active = 1;
        base.rings[2].active = 1;
        const System boss = prepare_stage2(base, rank);
        const caddel::Snapshot& s = boss.snapshot;
        EXPECT_EQ(s.params[0], periods[rank]);
        EXPECT_EQ(s.phase, 0);
        EXPECT_EQ(s.phase_frame, 0);
        EXPECT_EQ(s.counter, 0);
        EXPECT_EQ(s.motion, (motion::Motion{{3072, 1296}, {3072, 1296}, {0, 0}}));
        EXPECT_EQ(s.hit_box, (motion::Point{384, 384}));
        EXPECT_EQ(s.sprite, 0);
        EXPECT_EQ(s.rings[0].active, 0);
        EXPECT_EQ(s.rings[2].active, 1);  // the big ring is left alone
        EXPECT_EQ(s.score, 777u);         // the run's records carry over
        EXPECT_EQ(s.homing_target, (motion::Point{5, 6}));
        EXPECT_EQ(System(rank), prepare_stage2(caddel::Snapshot{}, rank));
    }
}

TEST(Stage2Boss, RefusesRank4AndAZeroStackPeriod) {
    const char* rank_message = "Sevrin belongs to the ordinary four-rank route";
    vesk::test::expect_throw_message<std::invalid_argument>([] { prepare_stage2({}, 4); }, rank_message);
    vesk::test::expect_throw_message<std::invalid_argument>([] { System boss(4); }, rank_message);

    // Phase 5 reads its period from frame 16 of its firing pattern on.
    for (const std::int16_t frame : {15, 16}) {
        System boss = storm(frame, 500);
        boss.snapshot.params[0] = 0;
        FightArena arena(3);
        const auto run = [&] { boss.update(arena.boss_context(), arena.bullets, arena.gathers, arena.sparks, arena.ring, {}); };
        if (frame == 15) {
            run();
            EXPECT_EQ(boss.snapshot.phase_frame, 16);
        } else {
            vesk::test::expect_throw_message<std::domain_error>(
                run, "Sevrin stack period would divide by zero in the original");
        }
    }
}

// The entrance (321 frames) and the pause (31 more) cannot be hurt; phase 2 opens with both hands
// before any circling, and the hands launch their rays at frame 64.
TEST(Stage2Boss, OpensWithBothHands) {
    Fight fight(7);
    fight.arena.damage = vesk::test::constant_damage(30);
    fight.to_phase(1);
    EXPECT_EQ(fight.arena.frame_count, 321u);
    EXPECT_EQ(fight.boss.snapshot.background, (std::array<std::uint8_t, 3>{96, 0, 0}));
    EXPECT_EQ(fight.boss.snapshot.shake_mode, 1);
    // Five closing circles from frame 288 to 320, the last three in colour 9.
    EXPECT_EQ(fight.arena.gathers.gather_template.colour, 9);
    EXPECT_EQ(fight.arena.gathers.gather_template.radius, 5120);
    fight.to_phase(2);
    EXPECT_EQ(fight.arena.frame_count, 352u);
    EXPECT_EQ(fight.boss.snapshot.pattern, 3);
    EXPECT_EQ(fight.boss.snapshot.hp, 4800);
    EXPECT_EQ(fight.boss.snapshot.next_hp, 3300);
    std::vector<std::uint16_t> sounds = fight.sounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 4), 0);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 10), 352);

    fight.arena.damage = {};
    for (int i = 0; i < 17; ++i) fight.step();
    EXPECT_EQ(fight.boss.snapshot.sprite, 10);  // both hands raised
    for (int i = 17; i < 65; ++i) fight.step();
    EXPECT_EQ(fight.boss.snapshot.sprite, 0);
    int flying = 0;
    for (const Ray& ray : fight.boss.rays) flying += ray.ray_state == 1 ? 1 : 0;
    EXPECT_EQ(flying, 2);
    // The right hand first, at 104 + r, then the left at 24 - r.
    EXPECT_EQ(fight.boss.rays[0].head, (motion::Point{3072 + 192, 1296 - 160}));
    EXPECT_EQ(fight.boss.rays[1].head, (motion::Point{3072 - 192, 1296 - 160}));
    EXPECT_EQ(fight.boss.snapshot.pattern, 3);
}

// The ring volleys between the hand patterns fire 1, 2, 3, 4, then 5 rings; the eleventh pattern
// choice ends the phase at its threshold HP, with no items, bullet clearing or points.
TEST(Stage2Boss, EleventhPatternTimesOutUnpaid) {
    for (const bool hard : {false, true}) {
        Fight fight(hard ? 19 : 11);
        fight.to_phase(2);
        if (hard) {
            fight.boss.snapshot.phase = 4;
            fight.boss.snapshot.hp = 2050;
            fight.boss.snapshot.next_hp = 550;
        }
        const std::uint8_t phase = fight.boss.snapshot.phase;
        std::vector<int> rings;
        std::vector<int> patterns;
        while (fight.boss.snapshot.phase == phase) {
            const std::uint8_t before = fight.boss.snapshot.pattern;
            fight.step();
            if (before == 0 && fight.boss.snapshot.pattern != 0 && fight.boss.snapshot.phase == phase) {
                rings.push_back((fight.arena.bullets.bullet_template.speed - 16) / 8);
                patterns.push_back(fight.boss.snapshot.pattern);
            }
            ASSERT_LT(fight.arena.frame_count, 8000u);
        }
        EXPECT_EQ(rings, (std::vector<int>{1, 2, 3, 4, 5, 5, 5, 5, 5, 5})) << hard;
        for (const int p : patterns) EXPECT_TRUE(p >= 1 && p <= (hard ? 3 : 4)) << hard;
        const caddel::Snapshot& s = fight.boss.snapshot;
        EXPECT_EQ(s.phase, phase + 1);
        EXPECT_EQ(s.hp, hard ? 550 : 3300);
        EXPECT_EQ(s.next_hp, hard ? 0 : 2050);
        EXPECT_EQ(s.reward_flag, 1);
        EXPECT_EQ(s.score, 0u);
        EXPECT_TRUE(fight.arena.boss_events_of(caddel::kItem).empty());
        EXPECT_TRUE(fight.arena.boss_events_of(caddel::kPointNumber).empty());
        EXPECT_EQ(fight.arena.bullets.clear_timer, 0);
        if (!hard) {
            EXPECT_EQ(fight.arena.bullets.special_turn, 64);
        }
        // The phase's ring.
        const caddel::ExplosionRing& ring = s.rings[0];
        EXPECT_EQ(ring.active, 1);
        EXPECT_EQ(ring.growth, hard ? (motion::Point{208, 112}) : (motion::Point{176, 176}));
        EXPECT_EQ(ring.angle_offset, hard ? 0 : 32);
    }
}

// A drawn pattern 4 of phase 2 is the two-handed pattern; a non-zero damage whose low byte is 0
// sounds 4 and takes no HP.
TEST(Stage2Boss, Pattern4AndALowByteOfZero) {
    System boss(1);
    caddel::Snapshot& s = boss.snapshot;
    s.phase = 2;
    s.pattern = 4;
    s.phase_frame = 16;
    s.hp = 4000;
    s.next_hp = 3300;
    FightArena arena(5);
    arena.damage = vesk::test::constant_damage(256);
    boss.update(arena.boss_context(), arena.bullets, arena.gathers, arena.sparks, arena.ring, arena.boss_log());
    EXPECT_EQ(s.sprite, 10);
    EXPECT_EQ(s.hp, 4000);
    EXPECT_EQ(s.damage, 0);
    ASSERT_EQ(arena.boss_events_of(caddel::kSound).size(), 1u);
    EXPECT_EQ(arena.boss_events_of(caddel::kSound)[0].event.value, 4);
}

// All six ray slots taken: the launch is skipped and sends no sound 5; five taken: one of two
// launches finds the free slot.
TEST(Stage2Boss, LaunchesNeedAFreeRaySlot) {
    struct Case {
        int taken;
        int launched;
    };
    for (const Case c : {Case{6, 0}, Case{5, 1}, Case{0, 2}}) {
        System boss(1);
        caddel::Snapshot& s = boss.snapshot;
        s.phase = 2;
        s.pattern = 3;
        s.phase_frame = 64;
        s.hp = 4000;
        s.next_hp = 3300;
        for (int i = 0; i < c.taken; ++i) boss.rays[static_cast<std::size_t>(5 - i)] = Ray{1, {100, 100}, {90, 90}, {1, 1}};
        const auto before = boss.rays;
        FightArena arena(5);
        boss.update(arena.boss_context(), arena.bullets, arena.gathers, arena.sparks, arena.ring, arena.boss_log());
        int sounds = 0;
        for (const auto& logged : arena.boss_events_of(caddel::kSound)) sounds += logged.event.value == 5 ? 1 : 0;
        EXPECT_EQ(sounds, c.launched) << c.taken;
        int busy = 0;
        for (const Ray& ray : boss.rays) busy += ray.ray_state != 0 ? 1 : 0;
        EXPECT_EQ(busy, c.taken + c.launched) << c.taken;
        if (c.taken == 6) {
            EXPECT_EQ(boss.rays, before);
        }
    }
}

// Phase 5 ended by damage in the frame whose phase frame becomes 599 sets the quick-kill flag; at
// 600, or by time at 700, it does not, and the defeat prelude then neither turns the bullets into
// points nor pays the 20 popups.
TEST(Stage2Boss, QuickKillAt599Not600) {
    struct Case {
        std::int16_t phase_frame;  // before the frame
        std::uint16_t damage;
        std::uint8_t flag;
    };
    for (const Case c : {Case{597, 5, 1}, Case{598, 5, 1}, Case{599, 5, 0}, Case{699, 0, 0}}) {
        System boss = storm(c.phase_frame, 3);
        FightArena arena(9);
        arena.damage = vesk::test::constant_damage(c.damage);
        const auto step = [&] {
            arena.frame([&](FightArena& a) {
                boss.update(a.boss_context(), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
                boss.prepare_render(static_cast<std::uint16_t>(a.frame_count));
            });
        };
        step();
        ASSERT_EQ(boss.snapshot.phase, 6) << c.phase_frame;
        EXPECT_EQ(boss.snapshot.counter, c.flag) << c.phase_frame;
        EXPECT_EQ(boss.snapshot.phase_frame, 0);
        arena.damage = {};
        for (int i = 0; i < 32; ++i) step();
        EXPECT_EQ(boss.snapshot.phase, 254) << c.phase_frame;
        EXPECT_EQ(arena.bullets.bonus_timer != 0, c.flag == 1) << c.phase_frame;  // set, and counting since
        EXPECT_EQ(boss.snapshot.score, c.flag ? 25600u : 0u) << c.phase_frame;
        EXPECT_EQ(arena.boss_events_of(caddel::kPointNumber).size(), c.flag ? 20u : 0u) << c.phase_frame;
        EXPECT_EQ(boss.snapshot.bullet_mode, 255);
        EXPECT_EQ(boss.snapshot.sprite, 4);
        EXPECT_EQ(boss.snapshot.rings[2].active, 1);
    }
}

// A player who deals 255 a frame beats every phase at its threshold: damage beyond it is lost.
TEST(Stage2Boss, EveryPhaseBeatenAtItsThreshold) {
    Fight fight(23, 3);
    fight.arena.damage = vesk::test::constant_damage(255);
    std::vector<std::pair<int, int>> starts;  // (phase, HP) as each phase begins
    int phase = 0;
    while (fight.boss.snapshot.phase != 255) {
        fight.step();
        if (fight.boss.snapshot.phase != phase) starts.emplace_back(fight.boss.snapshot.phase, fight.boss.snapshot.hp);
        phase = fight.boss.snapshot.phase;
        ASSERT_LT(fight.arena.frame_count, 10000u);
    }
    ASSERT_EQ(starts.size(), 8u);
    EXPECT_EQ(starts[1], (std::pair<int, int>{2, 4800}));
    EXPECT_EQ(starts[2], (std::pair<int, int>{3, 3300}));
    EXPECT_EQ(starts[3], (std::pair<int, int>{4, 2050}));
    EXPECT_EQ(starts[4], (std::pair<int, int>{5, 550}));
    EXPECT_EQ(starts[5].first, 6);
    EXPECT_EQ(starts[6].first, 254);
    EXPECT_EQ(fight.boss.snapshot.counter, 1);
    // Three phases beaten: 10 popups and 5 items each; the quick kill 20 popups.
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kPointNumber).size(), 50u);
    EXPECT_EQ(fight.arena.boss_events_of(caddel::kItem).size(), 15u);
    EXPECT_EQ(fight.boss.snapshot.score, 3u * 12800u + 25600u);
    EXPECT_EQ(fight.boss.snapshot.exploded, 1);
}

// Over a whole fight (rays in the easy and the hard hand patterns, flying on through the spiral
// and the storm) every line of a ray lies on the frame, and its pixels run between its ends.
TEST(Stage2Boss, EveryRayOfAFightStaysOnTheFrame) {
    Fight fight(31, 2);
    fight.arena.damage = [](std::uint32_t frame, motion::Point, motion::Point) {
        return static_cast<std::uint16_t>(frame % 2 == 0 ? 3 : 0);
    };
    fight.arena.player = [](std::uint32_t frame) {
        return motion::Point{static_cast<std::int16_t>(1024 + (frame * 37) % 4096), 5248};
    };
    std::vector<int> phases_with_lines(8, 0);
    int lines = 0;
    while (fight.boss.snapshot.phase != 255) {
        fight.step();
        for (const caddel::Draw& d : fight.boss.draws) {
            if (d.kind != caddel::DrawKind::line) continue;
            ++lines;
            phases_with_lines[std::min<int>(fight.boss.snapshot.phase, 7)] = 1;
            const motion::Point from{d.x, d.y};
            std::vector<motion::Point> pixels;
            ASSERT_NO_THROW(pixels = ray_pixels(from, d.end)) << d.x << "," << d.y << " " << d.end.x << "," << d.end.y;
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(std::max(std::abs(d.end.x - d.x), std::abs(d.end.y - d.y))) + 1);
            EXPECT_TRUE(pixels.front() == from || pixels.front() == d.end);
        }
        ASSERT_LT(fight.arena.frame_count, 20000u);
    }
    EXPECT_GT(lines, 0);
    EXPECT_EQ(phases_with_lines[2], 1);
    EXPECT_EQ(phases_with_lines[4], 1);
}

// An empty callback drops the events and changes nothing else.
TEST(Stage2Boss, EmptyCallbackChangesNoDrawOrState) {
    FightArena logged(41);
    FightArena quiet(41);
    for (FightArena* a : {&logged, &quiet}) a->damage = [](std::uint32_t frame, motion::Point, motion::Point) {
        return static_cast<std::uint16_t>(frame % 3 == 0 ? 9 : 0);
    };
    System a(2);
    System b(2);
    for (int i = 0; i < 12000 && a.snapshot.phase != 255; ++i) {
        logged.frame([&](FightArena& f) {
            a.update(f.boss_context(), f.bullets, f.gathers, f.sparks, f.ring, f.boss_log());
            a.prepare_render(static_cast<std::uint16_t>(f.frame_count));
        });
        quiet.frame([&](FightArena& f) {
            b.update(f.boss_context(), f.bullets, f.gathers, f.sparks, f.ring, {});
            b.prepare_render(static_cast<std::uint16_t>(f.frame_count));
        });
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(logged.ring, quiet.ring) << i;
    }
    EXPECT_EQ(a.snapshot.phase, 255);
    EXPECT_EQ(logged.bullets, quiet.bullets);
    EXPECT_FALSE(logged.boss_events.empty());
    EXPECT_TRUE(quiet.boss_events.empty());
}

TEST(Stage2Boss, DrawListByPhase) {
    struct Case {
        std::uint8_t phase;
        std::int16_t phase_frame;
        std::uint8_t pose;
        std::uint8_t damage;
        std::uint16_t frame;
        std::vector<caddel::Draw> draws;
    };
    using caddel::Draw;
    using caddel::DrawKind;
    // The boss at (3072, 1280): X 192, Y 64.
    const std::vector<Case> cases = {
        {0, 10, 0, 0, 4, {{DrawKind::sprite, 192, 64, 147, 0, {}}}},
        {0, 200, 0, 0, 12,
         {{DrawKind::sprite, 192, 64, 149, 0, {}},
          {DrawKind::circle, 224, 88, 240, 7, {}},
          {DrawKind::circle, 224, 88, 246, 6, {}},
          {DrawKind::circle, 224, 88, 252, 6, {}}}},
        {1, 10, 0, 0, 8, {{DrawKind::sprite, 192, 64, 148, 0, {}}}},
        {2, 10, 8, 0, 12, {{DrawKind::sprite, 192, 64, 154, 0, {}}}},
        {3, 10, 4, 3, 12, {{DrawKind::flash_sprite, 192, 64, 151, 0, {}}}},
        {3, 10, 6, 0, 8, {{DrawKind::sprite, 192, 64, 152, 0, {}}}},
        {5, 10, 12, 0, 12, {{DrawKind::sprite, 192, 64, 161, 0, {}}}},
        {254, 10, 7, 3, 8, {{DrawKind::defeat_sprite, 192, 64, 7, 0, {}}}},
        {255, 10, 4, 0, 8, {}},
    };
    for (const Case& c : cases) {
        System boss(1);
        boss.snapshot.motion.current = {3072, 1280};
        boss.snapshot.phase = c.phase;
        boss.snapshot.phase_frame = c.phase_frame;
        boss.snapshot.sprite = c.pose;
        boss.snapshot.damage = c.damage;
        boss.prepare_render(c.frame);
        EXPECT_EQ(boss.draws, c.draws) << int(c.phase) << " " << c.phase_frame;
    }
    // One line per flying ray, in colour 9, its ends truncated toward zero.
    System boss(1);
    boss.snapshot.phase = 4;
    boss.rays[1] = Ray{1, {-20, 100}, {-40, -17}, {}};
    boss.rays[4] = Ray{2, {6399, 6143}, {3000, 17}, {}};
    boss.prepare_render(0);
    ASSERT_EQ(boss.draws.size(), 3u);
    EXPECT_EQ(boss.draws[1], (Draw{DrawKind::line, 31, 22, 0, 9, {30, 15}}));
    EXPECT_EQ(boss.draws[2], (Draw{DrawKind::line, 431, 399, 0, 9, {219, 17}}));
}

TEST(Stage2Boss, Backdrop) {
    struct Case {
        std::uint8_t phase;
        std::int16_t phase_frame;
        Backdrop backdrop;
    };
    for (const Case c : {Case{0, 100, {0, 0}}, Case{1, 7, {3, 3}}, Case{2, 9, {2, 0}}, Case{6, 9, {2, 0}},
                         Case{254, 9, {0, 0}}, Case{255, 2, {0, 0}}, Case{255, 3, {1, 0}}}) {
        caddel::Snapshot s;
        s.phase = c.phase;
        s.phase_frame = c.phase_frame;
        EXPECT_EQ(backdrop(s), c.backdrop) << int(c.phase) << " " << c.phase_frame;
    }
}

// --- The pixels of a ray ---

TEST(RayPixels, LinesOfTheFrame) {
    using P = motion::Point;
    struct Case {
        const char* label;
        P from;
        P to;
        std::vector<P> pixels;
    };
    const std::vector<Case> cases = {
        {"equal points", {7, 9}, {7, 9}, {{7, 9}}},
        {"45 degrees down", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"45 degrees up", {10, 13}, {13, 10}, {{10, 13}, {11, 12}, {12, 11}, {13, 10}}},
        {"walked from the smaller x", {13, 10}, {10, 13}, {{10, 13}, {11, 12}, {12, 11}, {13, 10}}},
        {"steep", {5, 0}, {6, 4}, {{5, 0}, {5, 1}, {6, 2}, {6, 3}, {6, 4}}},
        {"shallow", {0, 5}, {4, 4}, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 4}}},
        {"vertical, upward", {2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}, {2, 0}}},
        {"frame corners", {639, 399}, {639, 399}, {{639, 399}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ray_pixels(c.from, c.to), c.pixels) << c.label;

    // A 45-degree ray across the frame stays diagonal to its end (a 16-bit step would run flat).
    const std::vector<P> diagonal = ray_pixels({0, 399}, {399, 0});
    ASSERT_EQ(diagonal.size(), 400u);
    for (std::size_t i = 0; i < diagonal.size(); ++i) {
        ASSERT_EQ(diagonal[i], (P{static_cast<std::int16_t>(i), static_cast<std::int16_t>(399 - i)})) << i;
    }
    // Any slope: one step of the major axis per pixel, at most one of the minor, ending on the end.
    for (const P end : {P{639, 1}, P{639, 398}, P{1, 399}, P{400, 399}, P{639, 213}, P{3, 397}}) {
        const std::vector<P> pixels = ray_pixels({0, 0}, end);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(std::max(end.x, end.y)) + 1);
        EXPECT_EQ(pixels.back(), end);
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            const int dx = pixels[i].x - pixels[i - 1].x;
            const int dy = pixels[i].y - pixels[i - 1].y;
            ASSERT_TRUE(dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1 && dx + dy >= 1) << end.x << "," << end.y << " " << i;
        }
    }
}

TEST(RayPixels, PointsOffTheFrameRefused) {
    using P = motion::Point;
    for (const auto& [from, to] : {std::pair{P{640, 0}, P{0, 0}}, std::pair{P{0, 0}, P{0, 400}}, std::pair{P{-1, 5}, P{5, 5}},
                                   std::pair{P{5, 5}, P{5, -1}}, std::pair{P{-32768, 0}, P{0, 0}}}) {
        vesk::test::expect_throw_message<std::out_of_range>([from = from, to = to] { ray_pixels(from, to); },
                                                            "Sevrin ray exceeds default screen clip");
    }
}

}  // namespace
}  // namespace vesk::portable::sevrin
