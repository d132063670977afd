#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "bosses/midboss2.hpp"
#include "main/stage_session.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"

namespace vesk::portable::midboss2 {
namespace {

using vesk::test::FightArena;

// The stage-2 midboss as the game state prepares it, started on a fresh arena.
struct Stage2 {
    FightArena arena;
    System m{session::prepare_stage2_midboss(midboss::Snapshot{})};

    explicit Stage2(std::uint32_t seed = 5) : arena(seed) { m.activate(2600); }
    void step() {
        arena.frame([this](FightArena& a) {
            const midboss::Context ctx = a.midboss_context();
            m.update(ctx, a.bullets, a.gathers, a.ring, a.midboss_log());
            m.prepare_render(ctx);
        });
    }
    std::vector<std::uint16_t> sounds() const {
        std::vector<std::uint16_t> out;
        for (const auto& logged : arena.midboss_events_of(midboss::kSound)) out.push_back(logged.event.value);
        return out;
    }
};

// Unhurt it descends for 96 frames, attacks 0, 1, 2, 3, 0, ... between moves among x 816, 3072
// and 5328, and after its seventeenth move flies off the top and ends.
TEST(Stage2Midboss, SeventeenMovesAmongThreePlaces) {
    Stage2 s;
    for (int i = 0; i < 96; ++i) s.step();
    ASSERT_EQ(s.m.snapshot.phase, 1);
    EXPECT_EQ(s.m.snapshot.motion.current, (motion::Point{3072, 1024}));
    EXPECT_EQ(s.m.side, 1);
    std::vector<int> attacks{s.m.attack};
    std::vector<int> places;
    while (s.m.snapshot.phase == 1) {
        const std::uint8_t before = s.m.attack;
        s.step();
        if (before == System::kMoving && s.m.attack != System::kMoving) {
            attacks.push_back(s.m.attack);
            places.push_back(s.m.snapshot.motion.current.x);
        }
        ASSERT_LT(s.arena.frame_count, 5000u);
    }
    EXPECT_EQ(s.m.moves, 17);
    EXPECT_EQ(s.m.snapshot.phase, 2);
    ASSERT_EQ(attacks.size(), 18u);  // the first, and one chosen after each move
    EXPECT_EQ(places.size(), 17u);
    for (std::size_t i = 0; i < attacks.size(); ++i) EXPECT_EQ(attacks[i], static_cast<int>(i % 4)) << i;
    for (const int x : places) EXPECT_TRUE(x == 816 || x == 3072 || x == 5328) << x;
    // Off the top, then gone.
    while (s.m.snapshot.active != 0) {
        s.step();
        ASSERT_LT(s.arena.frame_count, 6000u);
    }
    EXPECT_EQ(s.m.snapshot.phase, 3);
    EXPECT_EQ(s.m.snapshot.hp, 0);
    EXPECT_LT(s.m.snapshot.motion.current.y, 1);
    EXPECT_TRUE(s.arena.midboss_events_of(midboss::kDestroyed).empty());
    EXPECT_EQ(s.m.score, 0u);
}

// A frame's volley comes before its switch to moving: attack 0's last volley at its frame 64.
TEST(Stage2Midboss, LastVolleyBeforeTheMove) {
    Stage2 s;
    for (int i = 0; i < 96 + 63; ++i) s.step();
    ASSERT_EQ(s.m.attack, 0);
    const std::size_t volleys = s.arena.midboss_events_of(midboss::kVolley).size();
    s.step();
    EXPECT_EQ(s.m.attack, System::kMoving);
    EXPECT_EQ(s.arena.midboss_events_of(midboss::kVolley).size(), volleys + 1);  // f 64 & 8 is 0: the spread only
}

// Destroyed before its first move it pays 18 popups (23040 points), after sixteen moves 2; either
// way it drops item 4, shakes the playfield and flies off instead of exploding.
TEST(Stage2Midboss, PopupsByMovesMade) {
    struct Case {
        std::uint8_t moves;
        unsigned popups;
        std::uint32_t points;
    };
    for (const Case c : {Case{0, 18, 23040}, Case{16, 2, 2560}}) {
        Stage2 s;
        for (int i = 0; i < 96; ++i) s.step();
        s.m.moves = c.moves;
        s.m.snapshot.hp = 3;
        s.arena.damage = vesk::test::constant_damage(5);
        s.arena.midboss_events.clear();
        s.step();
        EXPECT_EQ(s.m.snapshot.phase, 2) << int(c.moves);
        EXPECT_EQ(s.m.score, c.points) << int(c.moves);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kPointNumber).size(), c.popups);
        ASSERT_EQ(s.arena.midboss_events_of(midboss::kItem).size(), 1u);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kItem)[0].event.value, 4);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kShake)[0].event.value, 12);
        EXPECT_EQ(s.arena.midboss_events_of(midboss::kDestroyed).size(), 1u);
        EXPECT_EQ(s.m.snapshot.motion.velocity, (motion::Point{0, -16}));
        EXPECT_NE(s.arena.bullets.bonus_timer, 0);
        // Unhurt while it leaves.
        const std::int16_t hp = s.m.snapshot.hp;
        s.step();
        EXPECT_EQ(s.m.snapshot.hp, hp);
    }
}

// Hits during the descent sound 10 and take nothing; in the attacks a hit sounds 10 then 4 and
// flashes; no damage, no sound and no flash.
TEST(Stage2Midboss, HitSounds) {
    struct Case {
        int frames;         // before the frame looked at
        std::uint16_t damage;
        std::vector<std::uint16_t> sounds;
        std::int16_t hp;
        std::uint8_t flash;
    };
    for (const Case& c : {Case{60, 7, {10}, 750, 0}, Case{96 + 2, 7, {10, 4}, 743, 1}, Case{96 + 2, 0, {}, 750, 0}}) {
        Stage2 s;
        for (int i = 0; i < c.frames; ++i) s.step();
        s.arena.midboss_events.clear();
        s.arena.damage = vesk::test::constant_damage(c.damage);
        s.step();
        std::vector<std::uint16_t> sounds = s.sounds();
        sounds.erase(std::remove(sounds.begin(), sounds.end(), 3), sounds.end());  // the volleys'
        EXPECT_EQ(sounds, c.sounds) << c.frames << " " << c.damage;
        EXPECT_EQ(s.m.snapshot.hp, c.hp);
        ASSERT_EQ(s.m.draws.size(), 1u);
        EXPECT_EQ(s.m.draws[0].flash, c.flash);
        EXPECT_EQ(s.m.snapshot.hit, 0);  // the draw cleared it
    }
}

// The bar stays full down to 750 HP and then shows hp x 128 / 750 + 1.
TEST(Stage2Midboss, HpBar) {
    for (const auto& [hp, bar] : {std::pair{750, 128}, {749, 128}, {375, 65}, {5, 1}}) {
        System m{session::prepare_stage2_midboss(midboss::Snapshot{})};
        m.snapshot.phase = 2;
        m.snapshot.motion.current.y = 3000;
        m.snapshot.hp = static_cast<std::int16_t>(hp);
        midboss::Context ctx;
        std::int16_t hud = 128;
        ctx.hp_bar = &hud;
        bullet::System bullets;
        gather::System gathers;
        randring::SharedRandomRing ring;
        m.update(ctx, bullets, gathers, ring, {});
        EXPECT_EQ(hud, bar) << hp;
    }
}

TEST(Stage2Midboss, DrawAndItsRefusal) {
    System m{session::prepare_stage2_midboss(midboss::Snapshot{})};
    midboss::Snapshot& s = m.snapshot;
    s.phase = 1;
    s.motion.current = {816, 1024};
    midboss::Context ctx;
    ctx.frame = 12;
    for (const auto& [sprite, cel] : {std::pair{0, 149}, {1, 151}, {2, 153}}) {
        s.sprite = static_cast<std::uint8_t>(sprite);
        s.hit = 1;
        m.prepare_render(ctx);
        EXPECT_EQ(m.draws, (std::vector<midboss::Draw>{{51, 48, 48, static_cast<std::uint16_t>(cel), 1}})) << sprite;
        EXPECT_EQ(s.hit, 0);
    }
    s.sprite = 3;
    vesk::test::expect_throw_message<std::domain_error>([&] { m.prepare_render(ctx); },
                                                        "Stage2 midboss sprite outside gameplay range");
    // Above the playfield, or once it has gone, it is not drawn (and its sprite not looked at).
    s.motion.current.y = 0;
    m.prepare_render(ctx);
    EXPECT_TRUE(m.draws.empty());
    s.motion.current.y = 1024;
    s.phase = 3;
    m.prepare_render(ctx);
    EXPECT_TRUE(m.draws.empty());
}

// An empty callback drops the events and changes nothing else.
TEST(Stage2Midboss, EmptyCallbackChangesNothing) {
    Stage2 logged(13);
    Stage2 quiet(13);
    for (Stage2* s : {&logged, &quiet}) s->arena.damage = [](std::uint32_t frame, motion::Point, motion::Point) {
        return static_cast<std::uint16_t>(frame % 5 == 0 ? 3 : 0);
    };
    for (int i = 0; i < 3000 && logged.m.snapshot.active != 0; ++i) {
        logged.step();
        quiet.arena.frame([&](FightArena& a) {
            const midboss::Context ctx = a.midboss_context();
            quiet.m.update(ctx, a.bullets, a.gathers, a.ring, {});
            quiet.m.prepare_render(ctx);
        });
        ASSERT_EQ(logged.m, quiet.m) << i;
        ASSERT_EQ(logged.arena.ring, quiet.arena.ring) << i;
    }
    EXPECT_EQ(logged.m.snapshot.active, 0);
    EXPECT_EQ(logged.arena.bullets, quiet.arena.bullets);
}

}  // namespace
}  // namespace vesk::portable::midboss2
