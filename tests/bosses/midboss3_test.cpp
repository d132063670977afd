/*
 * Drives the stage-3 midboss through a test arena frame by frame and checks its dash schedule, its
 * payout when destroyed and its drawing. Stage3 pairs a FightArena with a System prepared by the
 * stage session. Each step runs one arena frame in which update reads that frame's context,
 * bullets, gathers, random ring and event log, and prepare_render then rebuilds the draw list.
 * Most tests run 20 frames first, after which it is in phase 1 at x 3072, y 768, and then set
 * fields such as mirror, attack or hp directly before stepping on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/midboss3.hpp"
#include "main/stage_session.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::midboss3 {
namespace {

using vesk::test::FightArena;

// The stage-3 midboss as the game state prepares it, started on a fresh arena.
struct Stage3 {
    FightArena arena;
    System m{session::prepare_stage3_midboss(midboss::Snapshot{})};

    // The seed goes to the arena, and activate runs in the constructor, before the first step.
    explicit Stage3(std::uint32_t seed = 5) : arena(seed) { m.activate(1600); }
    void step() {
        arena.frame([this](FightArena& a) {
            const midboss::Context ctx = a.midboss_context();
            // update comes before prepare_render within the frame, so each frame's draws show the
            // state that frame's update left.
            m.update(ctx, a.bullets, a.gathers, a.ring, a.midboss_log());
            m.prepare_render(ctx);
        });
    }
};

TEST(Stage3Midboss, MirrorTurnsTheFirstDash) {
    for (const std::uint8_t mirror : {0, 1}) {
        Stage3 s;
        for (int i = 0; i < 20; ++i) s.step();
        ASSERT_EQ(s.m.snapshot.phase, 1);
        EXPECT_EQ(s.m.snapshot.motion.current, (motion::Point{3072, 768}));
        // Setting attack to kDashing with phase_frame 0 makes the very next step begin a dash,
        // whatever the schedule would have picked.
        s.m.mirror = mirror;
        s.m.attack = System::kDashing;
        s.m.snapshot.phase_frame = 0;
        s.step();
        // The expected velocity is motion::polar with 104 for mirror 1 or 24 for mirror 0, and 32
        // as the second argument in both cases.
        EXPECT_EQ(s.m.snapshot.motion.velocity, motion::polar(mirror == 1 ? 104 : 24, 32)) << int(mirror);
        EXPECT_EQ(s.m.dashes, 1);
        EXPECT_EQ(s.m.snapshot.sprite, 1);
    }
}

// Unhurt, its twelve dashes keep it on the playfield; the thirteenth begins 1252 frames after its
// start and goes round the schedule again, and the fourteenth takes it off through the bottom at
// that dash's frame 54, with either mirror; phase 3 then ends it.
TEST(Stage3Midboss, FourteenthDashLeavesThroughTheBottom) {
    for (const std::uint8_t mirror : {0, 1}) {
        Stage3 s(7);
        for (int i = 0; i < 20; ++i) s.step();
        s.m.mirror = mirror;
        std::uint32_t thirteenth = 0;
        motion::Point thirteenth_velocity;
        while (s.m.snapshot.phase == 1) {
            const std::uint8_t dashes = s.m.dashes;
            s.step();
            // The step in which dashes goes from 12 to 13 is the one that began the thirteenth
            // dash.
            if (s.m.dashes == 13 && dashes == 12) {
                // The 20 warm-up frames are counted too.
                thirteenth = s.arena.frame_count - 1;  // frames after the start frame's
                thirteenth_velocity = s.m.snapshot.motion.velocity;
            }
            if (s.m.snapshot.phase == 1) {
                const motion::Point p = s.m.snapshot.motion.current;
                // Only positions while still in phase 1 are checked, because the final step is the
                // one that carries it past y 5887 and into phase 3.
                ASSERT_TRUE(p.x >= 1 && p.x <= 6143 && p.y >= 1 && p.y <= 5887) << s.arena.frame_count;
            }
            // This bound makes a midboss that never leaves phase 1 fail the test instead of
            // looping forever.
            ASSERT_LT(s.arena.frame_count, 2000u);
        }
        EXPECT_EQ(thirteenth, 1252u) << int(mirror);
        EXPECT_EQ(thirteenth_velocity, motion::polar(mirror == 1 ? 104 : 24, 32)) << int(mirror);
        EXPECT_EQ(s.m.snapshot.phase, 3) << int(mirror);
        EXPECT_EQ(s.m.dashes, 14) << int(mirror);
        EXPECT_EQ(s.m.snapshot.phase_frame, 54) << int(mirror);
        EXPECT_GT(s.m.snapshot.motion.current.y, 5887) << int(mirror);
        // Nothing is drawn, because its position now lies below the playfield.
        EXPECT_TRUE(s.m.draws.empty());
        s.step();
        EXPECT_EQ(s.m.snapshot.active, 0);
        EXPECT_EQ(s.m.snapshot.hp, 0);
        EXPECT_TRUE(s.arena.midboss_events_of(midboss::kDestroyed).empty());
    }
}

// Destroyed before its first dash it pays 20 popups (25600 points), drops item 5 and explodes for
// 128 frames; a non-lethal hit sounds 4 alone.
TEST(Stage3Midboss, DestroyedBeforeItsFirstDash) {
    Stage3 s;
    for (int i = 0; i < 20; ++i) s.step();
    s.arena.damage = vesk::test::constant_damage(300);
    s.arena.midboss_events.clear();
    s.step();
    std::vector<std::uint16_t> sounds;
    for (const auto& logged : s.arena.midboss_events_of(midboss::kSound)) sounds.push_back(logged.event.value);
    // Removing sounds 3 and 9 leaves only the hit's own sound for the check.
    sounds.erase(std::remove(sounds.begin(), sounds.end(), 3), sounds.end());
    sounds.erase(std::remove(sounds.begin(), sounds.end(), 9), sounds.end());
    EXPECT_EQ(sounds, (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(s.m.snapshot.hp, 550);
    EXPECT_EQ(s.m.snapshot.phase, 1);

    // At 10 hp the same 300 damage is lethal, and phase 254 is the explosion.
    s.m.snapshot.hp = 10;
    s.arena.midboss_events.clear();
    s.step();
    EXPECT_EQ(s.m.snapshot.phase, 254);
    EXPECT_EQ(s.m.score, 25600u);
    EXPECT_EQ(s.arena.midboss_events_of(midboss::kPointNumber).size(), 20u);
    ASSERT_EQ(s.arena.midboss_events_of(midboss::kItem).size(), 1u);
    EXPECT_EQ(s.arena.midboss_events_of(midboss::kItem)[0].event.value, 5);
    EXPECT_EQ(s.arena.midboss_events_of(midboss::kSparks)[0].event, (midboss::Event{midboss::kSparks, s.m.snapshot.motion.current, 96, 48}));
    // With no damage callback nothing hits it while it explodes.
    s.arena.damage = {};
    int frames = 0;
    while (s.m.snapshot.phase == 254) {
        s.step();
        ++frames;
        ASSERT_LT(frames, 300);
    }
    EXPECT_EQ(frames, 128);
    EXPECT_EQ(s.arena.midboss_events_of(midboss::kShake).size(), 1u);
    // One more step after the explosion clears active.
    s.step();
    EXPECT_EQ(s.m.snapshot.active, 0);
}

// Drawn only while its position lies on the playfield, even while it explodes; swinging while it
// dashes.
TEST(Stage3Midboss, Draws) {
    System m{session::prepare_stage3_midboss(midboss::Snapshot{})};
    midboss::Snapshot& s = m.snapshot;
    midboss::Context ctx;
    s.phase = 1;
    s.motion.current = {3072, 768};
    s.sprite = 1;
    std::vector<int> cels;
    // Sampling every fourth phase_frame from 0 to 28 shows the swing: cels 144 to 147, then back
    // down to 144.
    for (int p = 0; p < 32; p += 4) {
        s.phase_frame = static_cast<std::int16_t>(p);
        m.prepare_render(ctx);
        ASSERT_EQ(m.draws.size(), 1u);
        cels.push_back(m.draws[0].sprite);
    }
    EXPECT_EQ(cels, (std::vector<int>{144, 145, 146, 147, 147, 146, 145, 144}));
    EXPECT_EQ(m.draws[0], (midboss::Draw{192, 32, 32, 144, 0}));
    // In phase 254 with sprite 6 it is still drawn while on the playfield.
    s.phase = 254;
    s.sprite = 6;
    s.phase_frame = 60;
    m.prepare_render(ctx);
    EXPECT_FALSE(m.draws.empty());
    // These points sit on the edges x 0 or 6144 and y 0 or 5888, so anything drawn must lie within
    // x 1 to 6143 and y 1 to 5887.
    for (const motion::Point outside : {motion::Point{0, 768}, motion::Point{6144, 768}, motion::Point{3072, 0},
                                        motion::Point{3072, 5888}}) {
        s.motion.current = outside;
        m.prepare_render(ctx);
        EXPECT_TRUE(m.draws.empty()) << outside.x << "," << outside.y;
    }
}

}  // namespace
}  // namespace vesk::portable::midboss3
