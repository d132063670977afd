/*
 * Tests for the Extra midboss taken from stagex::prepare. It advances by time alone, cannot be
 * hurt, and fires turning special bullets in phase 3. Extra activates it on frame 5400 and applies
 * 50 damage every frame, so any HP loss, hit box or bar would show up. Each step runs update and
 * then prepare_render inside one arena frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bosses/midbossx.hpp"
#include "bosses/stagex.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::midbossx {
namespace {

using vesk::test::FightArena;

// The Extra midboss as the Extra record prepares it, started on a fresh arena that deals damage.
struct Extra {
    FightArena arena;
    System m{stagex::prepare({}, {}).midboss};

    explicit Extra(std::uint32_t seed = 5) : arena(seed) {
        m.activate(5400);
        arena.damage = vesk::test::constant_damage(50);
    }
    void step() {
        arena.frame([this](FightArena& a) {
            const midboss::Context ctx = a.midboss_context();
            m.update(ctx, a.bullets, a.ring, a.midboss_log());
            m.prepare_render(ctx);
        });
    }
};

// Phases by time alone: 320, 320, 320, 640, 440 and 518 frames, phases 5 and 6 from phase frame 2;
// then it leaves sideways. It cannot be hurt and reports no box, bar or target.
TEST(ExtraMidboss, PhasesByTime) {
    Extra s;
    s.step();
    EXPECT_EQ(s.m.snapshot.motion.current, (motion::Point{176, 4432}));  // the lower left
    std::vector<std::uint32_t> starts{0};
    std::vector<std::int16_t> first_frames;
    int phase = 0;
    std::uint32_t radius_128 = 0;
    while (s.m.snapshot.active != 0) {
        // In these phases hp holds the radius, so this records the frame where it first reaches
        // 128 or less.
        if (radius_128 == 0 && s.m.snapshot.hp <= 128) radius_128 = s.arena.frame_count;
        const motion::Point velocity = s.m.snapshot.motion.velocity;
        const std::int16_t radius = s.m.snapshot.hp;
        s.step();
        // On each phase change, this records the start frame and the phase frame the new phase
        // opens with; phases 5 and 6 open at 2.
        if (s.m.snapshot.phase != phase) {
            starts.push_back(s.arena.frame_count);
            first_frames.push_back(s.m.snapshot.phase_frame);
            if (s.m.snapshot.phase >= 5) {
                // What phase 4 left: the sideways speed and the radius.
                EXPECT_EQ(s.m.snapshot.hp, radius);
                EXPECT_EQ(std::abs(s.m.snapshot.motion.velocity.x), std::abs(velocity.x));
            }
        }
        phase = s.m.snapshot.phase;
        ASSERT_LT(s.arena.frame_count, 4000u);
    }
    EXPECT_EQ(radius_128, 124u);
    ASSERT_EQ(starts.size(), 7u);
    std::vector<std::uint32_t> lengths;
    for (std::size_t i = 1; i < starts.size(); ++i) lengths.push_back(starts[i] - starts[i - 1]);
    // Differences between consecutive phase starts; the first start is frame 0.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{320, 320, 320, 640, 440, 518}));
    EXPECT_EQ(first_frames, (std::vector<std::int16_t>{0, 0, 0, 0, 2, 2}));
    const motion::Point gone = s.m.snapshot.motion.current;
    // It ends outside the drawable range of -255..6399 in x.
    EXPECT_TRUE(gone.x < -255 || gone.x > 6399);
    EXPECT_EQ(s.m.snapshot.hp, 0);
    EXPECT_TRUE(s.m.draws.empty());

    EXPECT_EQ(s.arena.damage_dealt, 0u);
    // A midboss that cannot be hurt reports none of these events, even under constant damage.
    for (const std::int32_t kind : {midboss::kHitBox, midboss::kBar, midboss::kHomingTarget, midboss::kDestroyed}) {
        EXPECT_TRUE(s.arena.midboss_events_of(kind).empty()) << kind;
    }
    std::vector<std::uint16_t> items;
    for (const auto& logged : s.arena.midboss_events_of(midboss::kItem)) items.push_back(logged.event.value);
    // Nine item drops: four of item 2, four of item 3, then one item 5.
    EXPECT_EQ(items, (std::vector<std::uint16_t>{2, 2, 2, 2, 3, 3, 3, 3, 5}));
}

// Phase 3's spreads are special bullets of motion 135 with two turns.
TEST(ExtraMidboss, Phase3TurningBullets) {
    Extra s;
    while (s.m.snapshot.phase < 3) s.step();
    // A fresh bullet system means only phase 3's bullets get counted.
    s.arena.bullets = bullet::System{};
    for (int i = 0; i < 200; ++i) s.step();
    EXPECT_EQ(s.arena.bullets.special_count, 2);
    int special = 0;
    for (const bullet::Entity& e : s.arena.bullets.entities) {
        if (e.state == 0) continue;
        EXPECT_EQ(e.special_kind, 135);
        // Counts live bullets whose speed_phase is 1.
        special += e.speed_phase == 1 ? 1 : 0;
    }
    EXPECT_GT(special, 0);
}

TEST(ExtraMidboss, Draws) {
    System m{stagex::prepare({}, {}).midboss};
    midboss::Context ctx;
    ctx.frame = 8;
    struct Case {
        motion::Point at;
        bool drawn;
    };
    // It is drawn from -255 up to 6271 in x and from -255 in y; one step past either x edge, or
    // above -255 in y, draws nothing.
    for (const Case c : {Case{{-255, -255}, true}, Case{{6271, 6000}, true}, Case{{-256, 100}, false},
                         Case{{6272, 100}, false}, Case{{100, -256}, false}}) {
        m.snapshot.motion.current = c.at;
        m.prepare_render(ctx);
        EXPECT_EQ(m.draws.size(), c.drawn ? 1u : 0u) << c.at.x << "," << c.at.y;
    }
    m.snapshot.motion.current = {3072, 1536};
    m.prepare_render(ctx);
    // 3072/16 + 16 = 208 in x, and 1536/16 = 96 for both the y and the unscrolled page row; sprite
    // 150 at context frame 8.
    EXPECT_EQ(m.draws, (std::vector<midboss::Draw>{{208, 96, 96, 150, 0}}));
}

}  // namespace
}  // namespace vesk::portable::midbossx
