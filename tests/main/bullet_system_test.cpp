/*
 * Exercises bullet::System, a pool of bullet entities that add, fire and release fill from a
 * BulletTemplate, and that update then moves, grazes, clears and converts frame by frame. add
 * reads a Context for the player position, difficulty and rank, draws from a SharedRandomRing only
 * for random patterns, and reports through an optional event callback. update reads the same
 * Context and changes the score, graze_count, player_hit and the timers. Slots fill from the top
 * of a range down: 439 for most spawn modes and 239 for mode 1. Each test builds its own System,
 * so no state carries between cases.
 */
#include "main/enemy_bullets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace vp = vesk::portable;
namespace bullet = vp::bullet;
using vp::enemy::BulletTemplate;
using vp::motion::Point;

namespace {

// The origin sits straight above the player on the same x, far enough away that no volley from it
// touches the player.
constexpr Point kPlayer{3072, 5600};
constexpr Point kOrigin{3072, 1000};

// At difficulty 1 and rank 16 a volley of speed 40 keeps its speed. graze_score 250 is what one
// counted graze adds to the score.
bullet::Context context(Point player = kPlayer) {
    bullet::Context ctx;
    ctx.player = player;
    ctx.difficulty = 1;
    ctx.play_rank = 16;
    ctx.frame_parity = 1;
    ctx.graze_score = 250;
    return ctx;
}

// Defaults to spawn mode 2, sprite 50 and one bullet at speed 40 from kOrigin; each test overrides
// only what it checks.
BulletTemplate volley(std::uint8_t pattern, std::uint8_t count = 1, std::uint8_t speed = 40, std::uint8_t spawn_mode = 2,
                      Point origin = kOrigin) {
    BulletTemplate t;
    t.spawn_mode = spawn_mode;
    t.sprite = 50;
    t.origin = origin;
    t.pattern = pattern;
    t.speed = speed;
    t.count = count;
    return t;
}

// The active bullets from the top slot down, as the system makes them.
std::vector<const bullet::Entity*> active(const bullet::System& system) {
    std::vector<const bullet::Entity*> out;
    // i-- > 0 tests before decrementing, so the loop visits kSlots - 1 down to 0 and stops without
    // the unsigned index wrapping.
    for (std::size_t i = bullet::System::kSlots; i-- > 0;) {
        if (system.entities[i].state == 1) {
            out.push_back(&system.entities[i]);
        }
    }
    return out;
}

// Keeps every event in arrival order. The callback captures this, so the Recorder must outlive any
// System call that is given its callback.
struct Recorder {
    std::vector<bullet::Event> events;
    bullet::EventCallback callback() {
        return [this](const bullet::Event& e) { events.push_back(e); };
    }
};

}  // namespace

TEST(BulletAdd, RingsMakeCountBulletsAroundTheTurnPlusTheBaseAngle) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    // A count of 0 makes no bullets at all.
    BulletTemplate empty = volley(38, 0);
    system.add(empty, context(), ring, false, false, {});
    EXPECT_TRUE(active(system).empty());

    BulletTemplate t = volley(38, 8);
    t.angle = 3;
    system.add(t, context(), ring, false, false, {});
    const auto bullets = active(system);
    ASSERT_EQ(bullets.size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
        // Member j sits at 32 * j plus the template angle, with the polar velocity for that angle
        // at the volley speed.
        EXPECT_EQ(bullets[j]->angle, 32 * j + 3);
        EXPECT_EQ(bullets[j]->motion.velocity, vp::motion::polar(static_cast<std::uint8_t>(32 * j + 3), 40));
    }
    // The first bullet takes slot 439, the top of the mode 2 range. The template is left holding
    // the last bullet's velocity, and rings take no random draws.
    EXPECT_EQ(&system.entities[439], bullets[0]);
    EXPECT_EQ(t.velocity, bullets[7]->motion.velocity);
    EXPECT_EQ(ring.samples, 0u);
}

TEST(BulletAdd, VolleySpeedFollowsRankWithByteWrapAndLimits) {
    struct Case {
        std::uint8_t speed, rank;
        bool keep;
        std::uint8_t volley;
    };
    const Case cases[] = {
        {40, 32, false, 60}, {40, 0, false, 20}, {10, 0, false, 8},  {40, 16, false, 40}, {41, 16, false, 40},
        {250, 16, false, 128}, {200, 32, false, 44},  // 100 + 200 wraps to 44
        {200, 16, true, 200}, {3, 16, true, 3},
    };
    // The cases fit half the speed plus that half scaled by rank / 16, kept in a byte, then held
    // between 8 and 128. So 41 at rank 16 gives 20 + 20 = 40, 10 at rank 0 gives 5 and is raised
    // to 8, and 250 at rank 16 gives 250 and is lowered to 128. With the keep flag the template
    // speed is used as it is.
    for (const Case& c : cases) {
        bullet::System system;
        vp::randring::SharedRandomRing ring;
        auto ctx = context();
        ctx.play_rank = c.rank;
        BulletTemplate t = volley(0, 1, c.speed);
        system.add(t, ctx, ring, false, c.keep, {});
        const auto bullets = active(system);
        ASSERT_EQ(bullets.size(), 1u);
        EXPECT_EQ(bullets[0]->speed, c.volley) << int{c.speed} << " rank " << int{c.rank};
        EXPECT_EQ(bullets[0]->nominal_speed, c.volley);
        // Range is 72 minus the volley speed, kept in a byte, and the countdown starts at 32. The
        // speed phase is 2 once the speed is 64 or more and 0 below. add puts the template's own
        // speed back afterwards.
        EXPECT_EQ(bullets[0]->range, static_cast<std::uint8_t>(72 - c.volley));
        EXPECT_EQ(bullets[0]->speed_phase, c.volley >= 64 ? 2 : 0);
        EXPECT_EQ(bullets[0]->countdown, 32);
        EXPECT_EQ(t.speed, c.speed);  // restored
    }
}

TEST(BulletAdd, SpawnModesChooseSlotRangeAndStartPhase) {
    struct Case {
        std::uint8_t mode;
        std::size_t slot;
        std::uint8_t start_phase;
    };
    // Mode 1 fills from slot 239 and every other mode from 439. Modes 4 and 5 give start phases 4
    // and 3, which update later turns into start movements.
    for (const Case c : {Case{1, 239, 0}, Case{2, 439, 0}, Case{4, 439, 4}, Case{5, 439, 3}, Case{0, 439, 0}}) {
        bullet::System system;
        vp::randring::SharedRandomRing ring;
        BulletTemplate t = volley(0, 1, 40, c.mode);
        system.add(t, context(), ring, false, false, {});
        EXPECT_EQ(system.entities[c.slot].state, 1) << int{c.mode};
        EXPECT_EQ(system.entities[c.slot].start_phase, c.start_phase);
    }
}

TEST(BulletAdd, RefusedVolleysMakeNothing) {
    struct Case {
        const char* name;
        Point origin;
        std::uint8_t clear_timer;
        std::uint8_t bonus_timer;
        bool made;
    };
    // x from -127 to 6271, and y from -127 up to 6015, are accepted; one step past the left, right
    // or bottom edge is refused. clear_timer values 1 to 17, or any nonzero bonus_timer, refuse
    // the volley, while 18 is allowed. The player is at 100, 100, far from every origin, so no hit
    // can arise.
    const Case cases[] = {
        {"plain", kOrigin, 0, 0, true},
        {"left edge", {-127, 1000}, 0, 0, true},
        {"past left edge", {-128, 1000}, 0, 0, false},
        {"right edge", {6271, 1000}, 0, 0, true},
        {"past right edge", {6272, 1000}, 0, 0, false},
        {"bottom edge", {3072, 6015}, 0, 0, true},
        {"past bottom edge", {100, 6016}, 0, 0, false},
        {"top edge", {3072, -127}, 0, 0, true},
        {"clear 1", kOrigin, 1, 0, false},
        {"clear 17", kOrigin, 17, 0, false},
        {"clear 18", kOrigin, 18, 0, true},
        {"converting", kOrigin, 0, 1, false},
    };
    for (const Case& c : cases) {
        bullet::System system;
        system.clear_timer = c.clear_timer;
        system.bonus_timer = c.bonus_timer;
        vp::randring::SharedRandomRing ring;
        BulletTemplate t = volley(0, 1, 40, 2, c.origin);
        system.add(t, context({100, 100}), ring, false, false, {});
        EXPECT_EQ(active(system).size(), c.made ? 1u : 0u) << c.name;
        EXPECT_FALSE(system.player_hit) << c.name;
    }
    // A volley made on top of the player is a hit and makes nothing; 65 away is fine.
    for (auto [dx, dy, hit] : {std::tuple{64, -64, true}, std::tuple{-64, 64, true}, std::tuple{65, 0, false},
                               std::tuple{0, -65, false}}) {
        // Within 64 on both axes of the player a volley counts as a hit and makes no bullet; 65 on
        // either axis is far enough.
        bullet::System system;
        vp::randring::SharedRandomRing ring;
        BulletTemplate t = volley(0, 1, 40, 2, {static_cast<std::int16_t>(3000 + dx), static_cast<std::int16_t>(3000 + dy)});
        system.add(t, context({3000, 3000}), ring, false, false, {});
        EXPECT_EQ(system.player_hit, hit) << dx << "," << dy;
        EXPECT_EQ(active(system).size(), hit ? 0u : 1u);
    }
}

TEST(BulletAdd, ClearingVolleysDecelerateEvenWhenFast) {
    bullet::System system;
    system.clear_timer = 30;
    vp::randring::SharedRandomRing ring;
    // clear_timer 30 is above 17, so volleys are still made. While clearing, a speed of 200 (128
    // after the limit) starts in phase 0, yet the stack's bullets still get phase 2, as stacks at
    // speed 40 do.
    BulletTemplate t = volley(0, 1, 200);
    system.add(t, context(), ring, false, false, {});
    EXPECT_EQ(active(system).at(0)->speed_phase, 0);
    BulletTemplate stack = volley(47, 2, 200);
    system.add(stack, context(), ring, false, false, {});
    EXPECT_EQ(active(system).at(1)->speed_phase, 2);
}

TEST(BulletAdd, GatherRequestFirstThenPelletsTheSecondTime) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    Recorder recorder;
    BulletTemplate t = volley(38, 4, 40, 3);
    // Mode 3 makes nothing on the first call. It reports a gather_request at the origin with
    // values 1024 and 8, and rewrites spawn_mode to 1 in both the event's copy and the caller's
    // template, so passing the same template again spawns.
    system.add(t, context(), ring, false, false, recorder.callback());
    EXPECT_TRUE(active(system).empty());
    ASSERT_EQ(recorder.events.size(), 1u);
    const bullet::Event& e = recorder.events[0];
    EXPECT_EQ(e.kind, bullet::EventKind::gather_request);
    EXPECT_EQ(e.point, kOrigin);
    EXPECT_EQ(e.value, 1024);
    EXPECT_EQ(e.second_value, 8);
    EXPECT_EQ(e.bullet_template.spawn_mode, 1);
    EXPECT_EQ(e.bullet_template.count, 4);
    EXPECT_EQ(t.spawn_mode, 1);

    // The second call, now in mode 1, makes the four bullets from slot 239 and reports nothing.
    system.add(t, context(), ring, false, false, recorder.callback());
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(active(system).size(), 4u);
    EXPECT_EQ(system.entities[239].state, 1);

    // Special volleys never gather: mode 3 is then an ordinary sprite bullet.
    bullet::System special;
    BulletTemplate s = volley(0, 1, 40, 3);
    // The fourth argument marks a special volley, which spawns at once in slot 439 and leaves its
    // template in mode 3.
    special.add(s, context(), ring, true, false, recorder.callback());
    EXPECT_EQ(special.entities[439].state, 1);
    EXPECT_EQ(s.spawn_mode, 3);
}

TEST(BulletAdd, SpecialBulletsCarryKindAndTurn) {
    bullet::System system;
    system.special_turn = 77;
    vp::randring::SharedRandomRing ring;
    BulletTemplate t = volley(0, 1, 100);
    t.special = 130;
    // A special volley starts in speed phase 1 with no countdown. It takes its kind from the
    // template's special byte and stores the system's special_turn in range.
    system.add(t, context(), ring, true, false, {});
    const auto& b = system.entities[439];
    EXPECT_EQ(b.speed_phase, 1);
    EXPECT_EQ(b.special_kind, 130);
    EXPECT_EQ(b.range, 77);
    EXPECT_EQ(b.countdown, 0);
}

TEST(BulletAdd, RandomPatternsDrawInBulletOrder) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    for (std::size_t i = 0; i < 256; ++i) {
        // Known ring bytes make every draw predictable; samples counts the draws taken.
        ring.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    BulletTemplate t = volley(28, 2, 40);
    t.angle = 100;
    system.add(t, context(), ring, false, false, {});
    // Bullet 0: angle from draw 0 (low byte bytes[0]), speed from draw 1 (bytes[1] & 31);
    // bullet 1: angle from draw 2, speed from draw 3.
    const auto bullets = active(system);
    ASSERT_EQ(bullets.size(), 2u);
    // Pattern 28 takes two draws per bullet, four in all for two bullets.
    EXPECT_EQ(ring.samples, 4u);
    for (int j = 0; j < 2; ++j) {
        const std::uint8_t angle = static_cast<std::uint8_t>(ring.bytes[2 * j] + 100);
        const int speed = 40 + (ring.bytes[2 * j + 1] & 31);
        EXPECT_EQ(bullets[j]->angle, angle);
        EXPECT_EQ(bullets[j]->motion.velocity, vp::motion::polar(angle, static_cast<std::int16_t>(speed)));
        EXPECT_EQ(bullets[j]->speed, 40);  // the random speed lives only in the velocity
    }

    // Pattern 29: aim + (draw & 31) - 16.
    bullet::System aimed;
    // The copy restarts at position 0, so the aimed bullet draws bytes[0] again, the same value
    // bullet 0 drew above.
    vp::randring::SharedRandomRing ring2 = ring;
    ring2.position = 0;
    BulletTemplate a = volley(29, 1, 40);
    aimed.add(a, context(), ring2, false, false, {});
    const std::uint8_t aim = vp::motion::angle_to(kOrigin, kPlayer);
    EXPECT_EQ(active(aimed).at(0)->angle, static_cast<std::uint8_t>(aim + (ring.bytes[0] & 31) - 16));
}

TEST(BulletAdd, ExhaustedRangeLosesTheRestWithoutDrawing) {
    bullet::System system;
    // Slots 240 to 437 are taken, leaving only 438 and 439 free in the mode 2 range. The volley of
    // 8 places two bullets and takes only their two draws; the other six cost nothing.
    for (std::size_t i = 240; i < 438; ++i) {
        system.entities[i].state = 1;
    }
    vp::randring::SharedRandomRing ring;
    BulletTemplate t = volley(27, 8, 40);
    system.add(t, context(), ring, false, false, {});
    EXPECT_EQ(system.entities[439].state, 1);
    EXPECT_EQ(system.entities[438].state, 1);
    EXPECT_EQ(ring.samples, 2u);
    // A full pool makes nothing.
    bullet::System full;
    for (auto& e : full.entities) {
        e.state = 1;
    }
    // With every slot taken, add changes neither the pool nor any other System field, as the
    // whole-object comparison shows.
    const auto before = full;
    BulletTemplate r = volley(38, 8, 40, 1);
    full.add(r, context(), ring, false, false, {});
    EXPECT_EQ(full, before);
}

TEST(BulletAdd, UnknownPatternsFillTheRangeAimed) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    // Pattern 2 ignores its count of 1 here and fills all 240 slots of the mode 1 range; the last
    // bullet placed is aimed at the player.
    BulletTemplate t = volley(2, 1, 40, 1);
    system.add(t, context(), ring, false, false, {});
    const auto bullets = active(system);
    EXPECT_EQ(bullets.size(), 240u);
    EXPECT_EQ(bullets.back()->angle, vp::motion::angle_to(kOrigin, kPlayer));
}

TEST(BulletAdd, StacksAndSpreadsAndDirectionalSprites) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    BulletTemplate t = volley(47, 3, 40);
    t.spread = 8;
    t.sprite = 76;
    t.angle = 64;
    system.add(t, context(), ring, false, false, {});
    auto bullets = active(system);
    ASSERT_EQ(bullets.size(), 3u);
    // Stack member j flies at the volley speed plus j times the spread (40, 48, 56), while its
    // speed field stays 40. Sprite 76 is stored with the directional cel for angle 64 added.
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(bullets[j]->motion.velocity, vp::motion::polar(64, static_cast<std::int16_t>(40 + 8 * j)));
        EXPECT_EQ(bullets[j]->speed, 40);
        EXPECT_EQ(bullets[j]->speed_phase, 2);
        EXPECT_EQ(bullets[j]->sprite, 76 + vp::bullet::directional_sprite_cel(64));
    }
    // Above 159 a stack is one bullet.
    bullet::System fast;
    // With the keep flag the volley speed is 170, above 159, so the stack collapses to one bullet.
    BulletTemplate f = volley(48, 3, 170);
    fast.add(f, context(), ring, false, true, {});
    EXPECT_EQ(active(fast).size(), 1u);

    bullet::System fan;
    BulletTemplate s = volley(46, 3, 40);
    s.spread = 10;
    fan.add(s, context(), ring, false, false, {});
    const std::uint8_t aim = vp::motion::angle_to(kOrigin, kPlayer);
    bullets = active(fan);
    ASSERT_EQ(bullets.size(), 3u);
    // A three-bullet spread follows spread_member_angle: the aim itself, then 10 to one side and
    // 10 to the other.
    EXPECT_EQ(bullets[0]->angle, aim);
    EXPECT_EQ(bullets[1]->angle, static_cast<std::uint8_t>(aim - 10));
    EXPECT_EQ(bullets[2]->angle, static_cast<std::uint8_t>(aim + 10));
}

TEST(BulletFire, DifficultyTwoTurnsAnAimedShotIntoATwoBulletStack) {
    bullet::System system;
    system.bullet_template.special = 131;
    system.bullet_template.spare0 = 9;
    vp::randring::SharedRandomRing ring;
    vp::enemy::Event event;
    event.kind = vp::enemy::EventType::fire;
    // Value 0 is an ordinary fire. At difficulty 2, tune turns pattern 1 into a two-bullet stack
    // 48 with spread 6. Only part of the template is taken, so the system's special and spare0
    // bytes stay.
    event.value = 0;
    event.bullet_template = volley(1, 1, 40);
    event.bullet_template.special = 200;
    auto ctx = context();
    ctx.difficulty = 2;
    system.fire(event, ctx, ring, {});
    EXPECT_EQ(system.bullet_template.pattern, 48);
    EXPECT_EQ(system.bullet_template.count, 2);
    EXPECT_EQ(system.bullet_template.spread, 6);
    EXPECT_EQ(system.bullet_template.special, 131);  // the fire instruction leaves it
    EXPECT_EQ(system.bullet_template.spare0, 9);
    const auto bullets = active(system);
    ASSERT_EQ(bullets.size(), 2u);
    const std::uint8_t aim = vp::motion::angle_to(kOrigin, kPlayer);
    // The second stack member flies at 40 + 6.
    EXPECT_EQ(bullets[0]->motion.velocity, vp::motion::polar(aim, 40));
    EXPECT_EQ(bullets[1]->motion.velocity, vp::motion::polar(aim, 46));

    // Automatic fire takes all 18 bytes.
    event.value = 1;
    system.fire(event, ctx, ring, {});
    EXPECT_EQ(system.bullet_template.special, 200);
    EXPECT_EQ(system.bullet_template.spare0, 0);
}

TEST(BulletFire, ReleaseIsNotTunedAndConversionBlocksBoth) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    auto ctx = context();
    ctx.difficulty = 3;
    // release copies the template without tuning: pattern 1 at difficulty 3 stays 1 and still
    // spawns one bullet.
    system.release(volley(1, 1, 40), ctx, ring, {});
    EXPECT_EQ(system.bullet_template.pattern, 1);
    EXPECT_EQ(active(system).size(), 1u);

    bullet::System converting;
    // A nonzero bonus_timer makes both release and fire spawn nothing.
    converting.bonus_timer = 3;
    converting.release(volley(1, 1, 40), ctx, ring, {});
    vp::enemy::Event event;
    event.value = 1;
    event.bullet_template = volley(0, 1, 40);
    converting.fire(event, ctx, ring, {});
    EXPECT_TRUE(active(converting).empty());
}

TEST(BulletUpdate, OrdinaryBulletsDecelerateOver32Frames) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    BulletTemplate t = volley(0, 1, 32);  // volley speed 32, range 40
    system.add(t, context(), ring, false, false, {});
    const auto& b = system.entities[439];
    // Each update lowers the countdown and sets the speed to the volley speed plus range *
    // countdown / 32: 32 + 40 * 31 / 32 = 32 + 38 = 70. The bullet moves by that velocity in the
    // same frame, toward +x for angle 0.
    system.update(context(), {});
    EXPECT_EQ(b.countdown, 31);
    EXPECT_EQ(b.speed, 32 + 40 * 31 / 32);
    EXPECT_EQ(b.motion.velocity, vp::motion::polar(0, 70));
    EXPECT_EQ(b.motion.current, (Point{3072 + 70, 1000}));
    EXPECT_EQ(b.age, 1);
    // After 32 updates the countdown is 0, the speed is back to the volley speed and the bullet is
    // in phase 2.
    for (int frame = 2; frame <= 32; ++frame) {
        system.update(context(), {});
    }
    EXPECT_EQ(b.countdown, 0);
    EXPECT_EQ(b.speed, 32);
    EXPECT_EQ(b.speed_phase, 2);
    EXPECT_EQ(b.motion.velocity, vp::motion::polar(0, 32));
}

TEST(BulletUpdate, StartEffects) {
    // Mode 4: one ordinary move, then twelve... fifteen moves of a third of the velocity, then plain.
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    BulletTemplate t = volley(0, 1, 160, 4);
    t.angle = 128;  // velocity (-128 ... )
    system.add(t, context(), ring, false, true, {});
    const auto& b = system.entities[439];
    const Point v = b.motion.velocity;
    ASSERT_EQ(v, (Point{-160, 0}));
    // The first update makes one full move and sets start phase 5.
    system.update(context(), {});
    EXPECT_EQ(b.start_phase, 5);
    EXPECT_EQ(b.motion.current.x, 3072 - 160);
    // Fifteen more updates each move a third of the velocity, -53 on x, and leave start phase 2.
    // The next update moves the whole velocity and clears the phase.
    for (int i = 0; i < 15; ++i) {
        system.update(context(), {});
    }
    EXPECT_EQ(b.start_phase, 2);
    EXPECT_EQ(b.motion.current.x, 3072 - 160 - 15 * 53);  // -160 / 3 rounds toward zero
    system.update(context(), {});
    EXPECT_EQ(b.start_phase, 0);
    EXPECT_EQ(b.motion.current.x, 3072 - 160 - 15 * 53 - 160);

    // Mode 5 first jumps back by eight velocities.
    bullet::System back;
    BulletTemplate u = volley(0, 1, 100, 5);
    back.add(u, context(), ring, false, true, {});
    // Mode 5's first update puts current eight velocities behind the origin (3072 - 8 * 100) while
    // previous keeps the origin, and sets start phase 5.
    back.update(context(), {});
    EXPECT_EQ(back.entities[439].motion.current, (Point{3072 - 800, 1000}));
    EXPECT_EQ(back.entities[439].motion.previous, kOrigin);
    EXPECT_EQ(back.entities[439].start_phase, 5);
}

TEST(BulletUpdate, GrazeThenHitOnTheNextFrame) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    Recorder recorder;
    std::vector<std::uint16_t> counts;
    auto ctx = context({3072, 1200});
    ctx.on_graze = [&](std::uint16_t n) { counts.push_back(n); };
    // A bullet sitting on the player (speed phase 2, zero velocity) made from 300 above.
    BulletTemplate t = volley(0, 1, 0, 2, {3072, 900});
    // The keep flag holds speed 0; velocity and phase are then set by hand so the bullet stays
    // where it was made.
    system.add(t, ctx, ring, false, true, {});
    auto& b = system.entities[439];
    b.motion.velocity = {0, 0};
    b.speed_phase = 2;
    // With the player 300 below, the bullet is inside the graze box. This gives one graze event at
    // the bullet with values 32 and 2, and start phase 1 marks it as grazed. graze_count and the
    // on_graze report both go to 1, and the score gains graze_score.
    system.update(ctx, recorder.callback());
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, bullet::EventKind::graze);
    EXPECT_EQ(recorder.events[0].point, (Point{3072, 900}));
    EXPECT_EQ(recorder.events[0].value, 32);
    EXPECT_EQ(recorder.events[0].second_value, 2);
    EXPECT_EQ(b.start_phase, 1);
    EXPECT_EQ(system.graze_count, 1);
    EXPECT_EQ(system.score, 250u);
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{1}));
    EXPECT_FALSE(system.player_hit);
    // Still 300 away: grazed before, not a hit.
    system.update(ctx, recorder.callback());
    EXPECT_EQ(b.state, 1);
    EXPECT_EQ(system.graze_count, 1);
    // The player moves onto it: a hit, no visible flag for a pellet.
    b.motion.current = {3072, 1200};
    system.update(ctx, recorder.callback());
    EXPECT_EQ(b.state, 2);
    EXPECT_TRUE(system.player_hit);
}

TEST(BulletUpdate, GrazeBoxEdgesAndNoContact) {
    struct Case {
        int dx, dy;
        bool graze;
    };
    // Relative to the player, the graze box reaches 256 to the left, 320 to the right and 352 up
    // and down. no_contact suppresses the graze, seen as start phase 1 never being set.
    for (const Case c : {Case{-256, 0, true}, Case{320, 0, true}, Case{321, 0, false}, Case{-257, 0, false},
                         Case{0, -352, true}, Case{0, 352, true}, Case{0, 353, false}, Case{0, -353, false}}) {
        for (std::uint8_t no_contact : {0, 1}) {
            bullet::System system;
            auto& b = system.entities[300];
            b.state = 1;
            b.speed_phase = 2;
            b.motion.current = {static_cast<std::int16_t>(3000 + c.dx), static_cast<std::int16_t>(3000 + c.dy)};
            auto ctx = context({3000, 3000});
            ctx.no_contact = no_contact;
            system.update(ctx, {});
            EXPECT_EQ(b.start_phase == 1, c.graze && no_contact == 0) << c.dx << "," << c.dy;
        }
    }
}

TEST(BulletUpdate, The999thGrazeIsTheLastCounted) {
    bullet::System system;
    // Both bullets sit 200 from the player, and both graze and report an event. graze_count stops
    // at 999, so on_graze and the score bonus happen only for the first.
    system.graze_count = 998;
    int callbacks = 0;
    auto ctx = context({3000, 3000});
    ctx.on_graze = [&](std::uint16_t) { ++callbacks; };
    for (std::size_t slot : {300u, 301u}) {
        auto& b = system.entities[slot];
        b.state = 1;
        b.speed_phase = 2;
        b.motion.current = {3000, 3200};
    }
    int grazes = 0;
    system.update(ctx, [&](const bullet::Event& e) { grazes += e.kind == bullet::EventKind::graze; });
    EXPECT_EQ(grazes, 2);
    EXPECT_EQ(system.graze_count, 999);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(system.score, 250u);
}

TEST(BulletUpdate, ClearingTurnsBulletsIntoPointsAndFreesThem) {
    bullet::System system;
    vp::randring::SharedRandomRing ring;
    BulletTemplate pellet = volley(0, 1, 16, 1);
    system.add(pellet, context(), ring, false, true, {});
    BulletTemplate big = volley(0, 1, 16, 2);
    system.add(big, context(), ring, false, true, {});
    // Age decides the clearing value: the new pellet in slot 239 (age 0) is worth 10, and slot
    // 439, set to age 5, is worth 100.
    system.entities[439].age = 5;
    system.clear_timer = 20;
    Recorder recorder;
    // A clearing update turns each bullet into points. The pellet enters phase 4 with sprite 108
    // and the other bullet gets sprite 112. The score takes both values, the pellet is hidden and
    // clear_timer drops by one.
    system.update(context(), recorder.callback());
    EXPECT_EQ(system.entities[239].speed_phase, 4);
    EXPECT_EQ(system.entities[239].sprite, 108);
    EXPECT_EQ(system.entities[439].sprite, 112);
    EXPECT_EQ(system.score, 10u + 100u);  // the new pellet (age 0) is worth 10
    EXPECT_EQ(system.pellet_visible[239], 0);
    EXPECT_EQ(system.clear_timer, 19);
    int frames = 1;
    // The point sprites advance by 4 over 17 updates in all before the slot is freed, and clearing
    // reports no events.
    while (system.entities[439].state == 1) {
        system.update(context(), recorder.callback());
        ++frames;
    }
    EXPECT_EQ(frames, 17);
    EXPECT_EQ(system.entities[439].sprite, 112 + 4);
    EXPECT_EQ(system.entities[239].sprite, 108 + 4);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(BulletUpdate, LeavingTheFieldFreesTheBullet) {
    bullet::System system;
    auto& b = system.entities[400];
    b.state = 1;
    b.speed_phase = 2;
    // Moving 2 to the right takes x from 6270 to 6272, past the 6271 edge. The first update sets
    // state 2 and the next frees the slot to 0.
    b.motion.current = {6270, 100};
    b.motion.velocity = {2, 0};
    system.update(context(), {});
    EXPECT_EQ(b.state, 2);
    system.update(context(), {});
    EXPECT_EQ(b.state, 0);
}

TEST(BulletUpdate, SlowdownWhenCrowdedOnEvenFrames) {
    struct Case {
        int bullets;
        std::uint8_t parity, no_slowdown;
        std::uint16_t slowdown;
    };
    // Rank 16, difficulty 1: the threshold is 48.
    for (const Case c : {Case{48, 0, 0, 2}, Case{47, 0, 0, 1}, Case{48, 1, 0, 1}, Case{48, 0, 1, 1}}) {
        // Slowdown 2 needs at least the threshold number of bullets, an even frame (parity 0) and
        // no_slowdown clear; otherwise it is 1. Slot 0 at 100, 100 is far from the player, so its
        // pellet stays visible.
        bullet::System system;
        for (int i = 0; i < c.bullets; ++i) {
            auto& b = system.entities[static_cast<std::size_t>(i)];
            b.state = 1;
            b.speed_phase = 2;
            b.motion.current = {100, 100};
        }
        auto ctx = context();
        ctx.frame_parity = c.parity;
        ctx.no_slowdown = c.no_slowdown;
        system.update(ctx, {});
        EXPECT_EQ(system.slowdown, c.slowdown) << c.bullets << " " << int{c.parity} << " " << int{c.no_slowdown};
        EXPECT_EQ(system.pellet_visible[0], 1);
    }
}

TEST(BulletConversion, StopsThenPaysGrowingPointsUpToTheCap) {
    bullet::System system;
    // Sixty moving bullets fill slots 0, 7, up to 413, with x rising by slot, so the payout order
    // can be read from the event points.
    for (std::size_t i = 0; i < 60; ++i) {
        auto& b = system.entities[i * 7];
        b.state = 1;
        b.speed_phase = 2;
        b.motion.current = {static_cast<std::int16_t>(100 + i), 100};
        b.motion.velocity = {5, 5};
    }
    system.bonus_timer = 1;
    system.clear_timer = 3;
    Recorder recorder;
    auto ctx = context();
    ctx.difficulty = 0;
    // A bonus_timer of 1 starts the conversion. The first update stops each bullet where it stands
    // with sprite 72, counts bonus_timer up and counts clear_timer down.
    system.update(ctx, recorder.callback());
    EXPECT_EQ(system.entities[0].sprite, 72);
    EXPECT_EQ(system.entities[0].motion.velocity, (Point{0, 0}));
    EXPECT_EQ(system.entities[0].motion.current, (Point{100, 100}));
    EXPECT_EQ(system.bonus_timer, 2);
    EXPECT_EQ(system.clear_timer, 2);
    // Frames 2 to 15 advance the sprite to 75 and bonus_timer to 16 without any event.
    for (int frame = 2; frame <= 15; ++frame) {
        system.update(ctx, recorder.callback());
    }
    EXPECT_EQ(system.entities[0].sprite, 75);
    EXPECT_EQ(system.bonus_timer, 16);
    EXPECT_TRUE(recorder.events.empty());

    // At 16 the points are paid and bonus_timer returns to 0. There is one converted event per
    // bullet from the top slot down, then one conversion_popup. Each step grows by 3 more than the
    // last (increments 1, 4, 7, 10, 13), values are capped at 1000 on difficulty 0, and their sum
    // goes to conversion_total and the score.
    system.update(ctx, recorder.callback());
    EXPECT_EQ(system.bonus_timer, 0);
    ASSERT_EQ(recorder.events.size(), 61u);
    // From the top slot down: 1, 2, 6, 13, 23, 36 ... capped at 1000 on difficulty 0.
    const std::uint16_t first[] = {1, 2, 6, 13, 23, 36};
    std::uint32_t total = 0;
    for (std::size_t k = 0; k < 60; ++k) {
        const auto& e = recorder.events[k];
        EXPECT_EQ(e.kind, bullet::EventKind::converted);
        if (k < 6) {
            EXPECT_EQ(e.value, first[k]);
        }
        EXPECT_LE(e.value, 1000);
        total += e.value;
    }
    // The first payout belongs to slot 413, the bullet placed at x 100 + 59.
    EXPECT_EQ(recorder.events[0].point, (Point{100 + 59, 100}));
    EXPECT_EQ(recorder.events[59].value, 1000);
    EXPECT_EQ(recorder.events[60].kind, bullet::EventKind::conversion_popup);
    EXPECT_EQ(system.conversion_total, total);
    EXPECT_EQ(system.score, total);
    EXPECT_EQ(system.entities[0].state, 2);

    // Nothing to convert: no popup.
    bullet::System empty;
    // bonus_timer 16 with no bullets pays nothing and sends no popup, but still resets the timer.
    empty.bonus_timer = 16;
    Recorder quiet;
    empty.update(ctx, quiet.callback());
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_EQ(empty.bonus_timer, 0);
}

TEST(BulletSpecial, StopAndReaimOrTurn) {
    bullet::System system;
    system.special_count = 2;
    auto& b = system.entities[400];
    b.state = 1;
    b.speed_phase = 1;
    b.special_kind = 128;
    b.angle = 0;
    b.speed = 2;
    b.nominal_speed = 30;
    b.motion.current = {1000, 1000};
    // Kind 128 flies at its speed and loses 1 each frame. At speed 0 it re-aims from where it
    // stopped toward the player and restarts at nominal_speed. Its second stop, with countdown
    // then 2, ends the special phase.
    const auto ctx = context({1000, 3000});
    system.update(ctx, {});  // flies at 2, speed 1
    EXPECT_EQ(b.motion.current, (Point{1002, 1000}));
    system.update(ctx, {});  // flies at 1, speed 0
    EXPECT_EQ(b.speed, 0);
    system.update(ctx, {});  // re-aims
    EXPECT_EQ(b.countdown, 1);
    EXPECT_EQ(b.angle, vp::motion::angle_to({1003, 1000}, {1000, 3000}));
    EXPECT_EQ(b.speed, 30);
    EXPECT_EQ(b.speed_phase, 1);
    b.speed = 0;
    system.update(ctx, {});
    EXPECT_EQ(b.countdown, 2);
    EXPECT_EQ(b.speed_phase, 2);

    // 129 turns by its range instead.
    bullet::Entity turn{};
    // Kind 129 adds range as a signed byte to the angle, 10 + (250 - 256) = 4, and flies at
    // nominal_speed.
    turn.special_kind = 129;
    turn.angle = 10;
    turn.range = 250;
    turn.nominal_speed = 8;
    system.special_count = 5;
    system.update_special(turn, ctx);
    EXPECT_EQ(turn.angle, 4);
    EXPECT_EQ(turn.motion.velocity, vp::motion::polar(4, 8));
}

TEST(BulletSpecial, AccelerateAndSlowTurn) {
    bullet::System system;
    system.special_count = 3;
    const auto ctx = context();
    bullet::Entity fast{};
    fast.special_kind = 130;
    fast.angle = 64;
    // Kind 130 builds the velocity from the current speed before raising it, and the raise wraps
    // in a byte.
    fast.speed = 254;
    system.update_special(fast, ctx);
    EXPECT_EQ(fast.motion.velocity, vp::motion::polar(64, 254));
    EXPECT_EQ(fast.speed, 1);  // byte wrap

    bullet::Entity slow{};
    slow.special_kind = 131;
    slow.angle = 0;
    slow.range = 200;  // -56 away: turns by -14
    slow.speed = 34;
    slow.nominal_speed = 40;
    // Kind 131 loses speed each call down to 0; here the first call only slows it. Later calls
    // also turn a quarter of the signed difference to range, so (200 - 242) / 4 truncates to -10
    // and 242 becomes 232. At speed 0 it takes range as its angle and nominal_speed as its speed,
    // then leaves the special phase.
    system.update_special(slow, ctx);
    EXPECT_EQ(slow.speed, 32);
    EXPECT_EQ(slow.angle, 0);
    system.update_special(slow, ctx);
    EXPECT_EQ(slow.speed, 30);
    EXPECT_EQ(slow.angle, 256 - 14);
    slow.speed = 1;
    system.update_special(slow, ctx);
    EXPECT_EQ(slow.speed, 0);
    EXPECT_EQ(slow.angle, static_cast<std::uint8_t>(242 + static_cast<std::int8_t>(200 - 242) / 4));
    system.update_special(slow, ctx);
    EXPECT_EQ(slow.speed, 40);
    EXPECT_EQ(slow.angle, 200);
    EXPECT_EQ(slow.speed_phase, 2);
}

TEST(BulletSpecial, BouncesByKindAndEdge) {
    struct Case {
        std::uint8_t kind;
        Point at;
        std::uint8_t angle;
        std::uint8_t out_angle;
    };
    // Kind 132 mirrors off the sides at x 0 and 6144, where the angle becomes 128 - angle (160 to
    // 224). Kind 133 mirrors off the top and bottom at y 0 and 5888, where it becomes 256 - angle
    // (160 to 96). Kind 134 bounces both ways at the corner 0, 0 (160 to 32) and off the bottom.
    // Kind 135 bounces off the sides and the top but not the bottom, and 137 never bounces.
    const Case cases[] = {
        {132, {0, 1000}, 160, 224},    {132, {6144, 1000}, 32, 96},  {132, {1000, 0}, 160, 160},
        {133, {1000, 0}, 160, 96},     {133, {1000, 5888}, 32, 224}, {133, {0, 1000}, 160, 160},
        {134, {0, 0}, 160, 32},        {134, {1000, 5888}, 32, 224}, {135, {1000, 5888}, 32, 32},
        {135, {1000, -5}, 160, 96},    {135, {6144, 1000}, 32, 96},  {137, {0, 0}, 32, 32},
    };
    for (const Case& c : cases) {
        bullet::System system;
        system.special_count = 1;
        bullet::Entity b{};
        b.special_kind = c.kind;
        b.speed_phase = 1;
        b.motion.current = c.at;
        b.angle = c.angle;
        b.speed = 20;
        system.update_special(b, context());
        SCOPED_TRACE(testing::Message() << int{c.kind} << " at " << c.at.x << "," << c.at.y);
        EXPECT_EQ(b.angle, c.out_angle);
        const bool bounced = c.angle != c.out_angle || (c.kind == 134 && c.at.x == 0);
        EXPECT_EQ(b.speed_phase, bounced ? 2 : 1);
    }
}

TEST(BulletSpecial, GravityOnOddFrames) {
    bullet::System system;
    system.special_count = 3;
    bullet::Entity b{};
    b.special_kind = 136;
    b.motion.velocity = {4, -2};
    auto ctx = context();
    // Kind 136 leaves the velocity alone on an even frame and adds 3 to its y part on an odd one.
    ctx.frame_parity = 0;
    system.update_special(b, ctx);
    EXPECT_EQ(b.motion.velocity, (Point{4, -2}));
    ctx.frame_parity = 1;
    system.update_special(b, ctx);
    EXPECT_EQ(b.motion.velocity, (Point{4, 1}));
}

TEST(BulletConversion, CapFollowsTheDifficulty) {
    struct Case {
        std::uint8_t difficulty;
        std::uint16_t cap;
    };
    // 60 bullets: the uncapped value would pass 2000 by the 38th bullet.
    for (const Case c : {Case{0, 1000}, Case{1, 1600}, Case{2, 1600}, Case{3, 1600}, Case{4, 2000}}) {
        bullet::System system;
        for (std::size_t i = 0; i < 60; ++i) {
            auto& b = system.entities[i];
            b.state = 1;
            b.speed_phase = 2;
            b.motion.current = {1000, 1000};
        }
        system.bonus_timer = 16;
        Recorder recorder;
        auto ctx = context();
        ctx.difficulty = c.difficulty;
        // bonus_timer 16 pays at once. The cap is 1000 on difficulty 0, 1600 on 1 to 3 and 2000 on
        // 4, and the last of the 60 values reaches it.
        system.update(ctx, recorder.callback());
        ASSERT_EQ(recorder.events.size(), 61u) << int{c.difficulty};
        std::uint16_t highest = 0;
        for (std::size_t k = 0; k < 60; ++k) {
            highest = std::max(highest, recorder.events[k].value);
        }
        EXPECT_EQ(highest, c.cap) << int{c.difficulty};
        EXPECT_EQ(recorder.events[59].value, c.cap) << int{c.difficulty};
    }
}

TEST(BulletUpdate, ClearingAndNoContactKeepBulletsOffThePlayer) {
    struct Case {
        const char* name;
        std::uint8_t clear_timer;
        std::uint8_t no_contact;
        std::uint8_t start_phase;  // 0: would graze, 1: would hit
        bool visible;
    };
    const Case cases[] = {
        {"clearing, would graze", 20, 0, 0, false},
        {"clearing, would hit", 20, 0, 1, false},
        {"no contact, would graze", 0, 1, 0, true},
        {"no contact, would hit", 0, 1, 1, true},
        {"plain hit", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bullet::System system;
        system.clear_timer = c.clear_timer;
        auto& b = system.entities[100];  // a pellet slot
        b.state = 1;
        b.age = 3;
        b.speed_phase = 2;
        b.start_phase = c.start_phase;
        b.motion.current = {3000, 3000};
        auto ctx = context({3000, 3000});
        ctx.no_contact = c.no_contact;
        int grazes = 0;
        // The bullet already overlaps the player. Clearing takes it for 100 points without a graze
        // or hit and hides it, while no_contact keeps it visible and harmless. Only the plain case
        // hits, setting the bullet to state 2, and no case grazes.
        system.update(ctx, [&](const bullet::Event& e) { grazes += e.kind == bullet::EventKind::graze; });
        const bool plain_hit = c.clear_timer == 0 && c.no_contact == 0;
        EXPECT_EQ(grazes, 0);
        EXPECT_EQ(system.graze_count, 0);
        EXPECT_EQ(system.player_hit, plain_hit);
        EXPECT_EQ(b.state, plain_hit ? 2 : 1);
        EXPECT_EQ(b.start_phase, c.start_phase);
        EXPECT_EQ(system.pellet_visible[100], c.visible ? 1 : 0);
        EXPECT_EQ(system.clear_timer, c.clear_timer == 0 ? 0 : c.clear_timer - 1);
        EXPECT_EQ(system.score, c.clear_timer != 0 ? 100u : 0u);
    }
}
