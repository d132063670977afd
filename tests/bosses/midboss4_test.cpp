#include <gtest/gtest.h>

#include <vector>

#include "bosses/midboss4.hpp"
#include "main/stage_session.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::midboss4 {
namespace {

using vesk::test::FightArena;

// The stage-4 midboss as the game state prepares it, on a fresh arena.
struct Stage4 {
    FightArena arena;
    System m{session::prepare_stage4_midboss(midboss::Snapshot{})};

    explicit Stage4(std::uint32_t seed = 5) : arena(seed) { m.activate(2800); }
    void step() {
        arena.frame([this](FightArena& a) {
            const midboss::Context ctx = a.midboss_context();
            m.update(ctx, a.bullets, a.gathers, a.ring, a.midboss_log());
            m.prepare_render(ctx);
        });
    }
};

// Unhurt, the first appearance runs attacks 0, 1, 2, 3, 0, 1, 2, 3, 0, each closing the hatch (to
// 0 after attack 2, else to 1), and the ninth flight leaves the playfield. The record is then armed
// for the second appearance at 5600, in a frame that sends no bar; that one descends to the left.
TEST(Stage4Midboss, TwoAppearances) {
    Stage4 s;
    for (int i = 0; i < 48; ++i) s.step();
    ASSERT_EQ(s.m.snapshot.phase, 1);
    EXPECT_EQ(s.m.snapshot.motion.current, (motion::Point{5376, 1024}));
    std::vector<int> attacks{s.m.attack};
    std::vector<int> closed;  // the hatch as each flight begins
    while (s.m.snapshot.phase == 1) {
        const std::uint8_t before = s.m.attack;
        s.step();
        if (before != System::kMoving && s.m.attack == System::kMoving) closed.push_back(s.m.snapshot.sprite);
        if (before == System::kMoving && s.m.attack != System::kMoving) attacks.push_back(s.m.attack);
        ASSERT_LT(s.arena.frame_count, 4000u);
    }
    EXPECT_EQ(attacks, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
    EXPECT_EQ(closed, (std::vector<int>{1, 1, 0, 1, 1, 1, 0, 1, 1}));
    EXPECT_EQ(s.m.snapshot.phase, 255);
    EXPECT_EQ(s.m.moves, 8);

    s.arena.midboss_events.clear();
    s.step();
    const midboss::Snapshot& r = s.m.snapshot;
    EXPECT_EQ(r.active, 0);
    EXPECT_EQ(r.start_frame, 5600);
    EXPECT_EQ(r.motion, (motion::Motion{{3840, -512}, {3840, -512}, {-64, 32}}));
    EXPECT_EQ(r.hp, 1200);
    EXPECT_EQ(r.sprite, 0);
    EXPECT_EQ(r.phase_frame, 0);
    EXPECT_TRUE(s.arena.midboss_events_of(midboss::kBar).empty());

    s.m.activate(5600);
    for (int i = 0; i < 48; ++i) s.step();
    EXPECT_EQ(s.m.snapshot.phase, 1);
    EXPECT_EQ(s.m.snapshot.motion.current, (motion::Point{768, 1024}));
}

// Destroyed during its first attack: 30 popups, 38400 points, item 4 on the first appearance and
// 5 on the second; during its ninth attack 22 popups. It explodes for 128 frames and is done.
TEST(Stage4Midboss, PopupsAndItems) {
    struct Case {
        std::uint16_t start_frame;
        std::uint8_t moves;
        unsigned popups;
        std::uint32_t points;
        std::uint16_t item;
    };
    for (const Case c : {Case{2800, 0, 30, 38400, 4}, Case{5600, 0, 30, 38400, 5}, Case{2800, 8, 22, 28160, 4}}) {
        Stage4 s;
        for (int i = 0; i < 50; ++i) s.step();
        s.m.snapshot.start_frame = c.start_frame;
        s.m.moves = c.moves;
        s.m.snapshot.hp = 2;
        s.arena.damage = vesk::test::constant_damage(2);
        s.arena.midboss_events.clear();
        s.step();
        EXPECT_EQ(s.m.snapshot.phase, 254);
        EXPECT_EQ(s.m.score, c.points) << c.start_frame << " " << int(c.moves);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kPointNumber).size(), c.popups);
        ASSERT_EQ(s.arena.midboss_events_of(midboss::kItem).size(), 1u);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kItem)[0].event.value, c.item);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kShake)[0].event.value, 12);
        s.arena.damage = {};
        int frames = 0;
        while (s.m.snapshot.phase == 254) {
            s.step();
            ++frames;
        }
        EXPECT_EQ(frames, 128);
        EXPECT_EQ(s.m.snapshot.phase, 255);
        EXPECT_EQ(s.m.snapshot.hp, 0);
    }
}

// Attack 2's stacks are not tuned: twelve bullets each, whatever the rank and the play rank.
TEST(Stage4Midboss, StacksOfTwelveAtEveryRank) {
    for (std::uint8_t rank = 0; rank <= 3; ++rank) {
        for (const std::uint8_t play_rank : {0, 16, 31}) {
            System m{session::prepare_stage4_midboss(midboss::Snapshot{})};
            m.snapshot.phase = 1;
            m.snapshot.active = 1;
            m.snapshot.motion = {{5376, 1024}, {5376, 1024}, {0, 0}};
            m.attack = 2;
            m.snapshot.phase_frame = 24;
            FightArena arena(3);
            arena.rank = rank;
            arena.play_rank = play_rank;
            arena.bullets.bullet_template.angle = 100;
            m.update(arena.midboss_context(), arena.bullets, arena.gathers, arena.ring, arena.midboss_log());
            EXPECT_EQ(arena.active_bullets(), 24u) << int(rank) << " " << int(play_rank);
            const auto volleys = arena.midboss_events_of(midboss::kVolley);
            ASSERT_EQ(volleys.size(), 2u);
            // The first turned 8 from the template's angle (an even opening), the second mirrored.
            EXPECT_EQ(volleys[0].event.value, 92);
            EXPECT_EQ(volleys[1].event.value, 160 - 92);
        }
    }
}

TEST(Stage4Midboss, Draws) {
    System m{session::prepare_stage4_midboss(midboss::Snapshot{})};
    midboss::Snapshot& s = m.snapshot;
    midboss::Context ctx;
    s.phase = 1;
    for (const auto& [x, cel] : {std::pair{3071, 158}, {3072, 162}}) {
        s.motion.current = {static_cast<std::int16_t>(x), 1024};
        s.sprite = 2;
        s.hit = 1;
        m.prepare_render(ctx);
        EXPECT_EQ(m.draws, (std::vector<midboss::Draw>{{x >> 4, 48, 48, static_cast<std::uint16_t>(cel), 1}})) << x;
    }
    s.motion.current = {3072, 0};  // still above the playfield
    m.prepare_render(ctx);
    EXPECT_TRUE(m.draws.empty());
}

}  // namespace
}  // namespace vesk::portable::midboss4
