#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "bosses/kessla.hpp"
#include "bosses/kessla_render.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"
#include "support/sheet_writer.hpp"

namespace vesk::portable::kessla {
namespace {

using vesk::test::FightArena;
using vesk::test::PhaseRun;

Context context_of(FightArena& a, std::uint8_t guard = 1) {
    return Context{a.boss_context(), a.damage_full_callback(), guard};
}

// The stage-4 gunner on a fresh arena, with a log of the pattern it starts at each choice.
struct Fight {
    FightArena arena;
    System boss;
    std::vector<std::uint8_t> choices;  // the pattern in force after each frame that left 255

    explicit Fight(std::uint32_t seed) : arena(seed), boss(prepare_stage4({})) {}
    FightArena::Step stepper() {
        return [this](FightArena& a) {
            const std::uint8_t before = boss.snapshot.pattern;
            const std::uint8_t phase = boss.snapshot.phase;
            boss.update(context_of(a), a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
            boss.prepare_render();
            if (phase == 2 && before == 255 && boss.snapshot.pattern != 255) choices.push_back(boss.snapshot.pattern);
        };
    }
    void step() { arena.frame(stepper()); }
    void until(const std::function<bool(const System&)>& stop, int limit = 40000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss)) return;
            step();
        }
        ADD_FAILURE() << "still phase " << int(boss.snapshot.phase) << " after " << limit << " frames";
    }
};

// A record in phase 2 with four live bits in orbit around (3072, 1024).
System fighting(std::uint8_t pattern) {
    System boss = prepare_stage4({});
    boss.snapshot.phase = 2;
    boss.snapshot.pattern = pattern;
    boss.bit_spin = 2;
    for (std::size_t k = 0; k < 4; ++k) {
        boss.bits[k] = Bit{3, static_cast<std::uint8_t>(64 * k), {3072, 1024}, static_cast<std::uint16_t>(136 + k),
                           1024, 0, 100, 0, 2};
    }
    boss.alive_bits = 4;
    return boss;
}

TEST(Stage4Kessla, Preparation) {
    caddel::Snapshot base;
    base.phase = 255;
    base.counter = 1;
    base.phase_frame = 9;
    base.pattern = 4;
    base.damage = 3;
    base.next_hp = 0;
    base.circle_colour = 7;
    base.rings[1].active = 1;
    base.reward_flag = 0;
    const System boss = prepare_stage4(base);
    const caddel::Snapshot& s = boss.snapshot;
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.hp, 6000);
    EXPECT_EQ(s.counter, 0);
    EXPECT_EQ(s.phase_frame, 0);
    EXPECT_EQ(s.pattern, 0);
    EXPECT_EQ(s.damage, 0);
    EXPECT_EQ(s.rings[1].active, 0);
    EXPECT_EQ(s.reward_flag, 1);
    EXPECT_EQ(s.circle_colour, 7);
    EXPECT_EQ(s.sprite, 128);
    EXPECT_EQ(s.hit_box, (motion::Point{384, 384}));
    EXPECT_EQ(s.motion, (motion::Motion{{3072, 1024}, {3072, 1024}, {0, 0}}));
    EXPECT_EQ(boss.bit_hp, (std::array<std::int16_t, 4>{220, 400, 280, 450}));
    EXPECT_EQ(boss.bits, (std::array<Bit, 4>{}));
    EXPECT_EQ(boss.fire_mode, 0);
}

// The entrance takes 97 + 64 frames; phase 2 starts with pattern 10; the first choice is pattern 0,
// which brings four bits with spin 2, and the next set of bits spins -2. Bits shot down at once
// leave the choices without bits: 10 or 11, then 0 again.
TEST(Stage4Kessla, FirstChoicesAndBitSpins) {
    Fight fight(13);
    fight.arena.damage_full = vesk::test::constant_damage(1000);  // every bit falls the frame it appears
    for (int i = 0; i < 161; ++i) fight.step();
    const caddel::Snapshot& s = fight.boss.snapshot;
    ASSERT_EQ(s.phase, 2);
    EXPECT_EQ(s.pattern, 10);
    EXPECT_EQ(s.sprite, 129);
    std::vector<std::int8_t> spins;
    fight.until([&](const System& b) {
        if (b.bits[0].state == 128) {
            spins.push_back(b.bits[0].spin);
            for (const Bit& bit : b.bits) EXPECT_EQ(bit.spin, b.bits[0].spin);
        }
        return fight.choices.size() >= 4 && b.snapshot.pattern == 255;
    });
    ASSERT_GE(fight.choices.size(), 4u);
    EXPECT_EQ(fight.choices[0], 0);
    EXPECT_TRUE(fight.choices[1] == 10 || fight.choices[1] == 11) << int(fight.choices[1]);
    EXPECT_EQ(fight.choices[2], 0);
    EXPECT_EQ(spins, (std::vector<std::int8_t>{2, -2}));
    EXPECT_EQ(s.score, 8u * 5120u);
}

// With the bits alive the choices draw 1 to 7, never the same twice running; the 52nd choice ends
// phase 2 by time with the quick-kill flag 0, even though HP is low.
TEST(Stage4Kessla, The52ndChoiceEndsThePhase) {
    Fight fight(29);
    fight.until([](const System& b) { return b.snapshot.phase == 2; });
    fight.boss.snapshot.hp = 300;  // low, but above the threshold 0: the rewards come, the end does not
    fight.until([](const System& b) { return b.snapshot.phase != 2; }, 60000);
    const caddel::Snapshot& s = fight.boss.snapshot;
    EXPECT_EQ(s.phase, 3);
    EXPECT_EQ(s.counter, 0);
    EXPECT_EQ(s.phase_frame, 0);
    EXPECT_EQ(fight.choices.size(), 52u);  // the 52nd is drawn, then ends the phase before it runs
    ASSERT_FALSE(fight.choices.empty());
    EXPECT_EQ(fight.choices[0], 0);
    for (std::size_t i = 1; i < fight.choices.size(); ++i) {
        EXPECT_GE(fight.choices[i], 1) << i;
        EXPECT_LE(fight.choices[i], 7) << i;
        if (i > 1) {
            EXPECT_NE(fight.choices[i], fight.choices[i - 1]) << i;
        }
    }
    EXPECT_EQ(fight.boss.reward_stage, 3);
    // Three HP rewards: 12800 points each.
    EXPECT_EQ(s.score, 3u * 12800u);
    // Phase 3 takes 32 frames, then the explosion without the quick-kill bonus.
    for (int i = 0; i < 32; ++i) fight.step();
    EXPECT_EQ(s.phase, 254);
    EXPECT_EQ(s.score, 3u * 12800u);
    EXPECT_EQ(s.rings[2].angle_offset, 224);
    EXPECT_EQ(s.bullet_mode, 255);
}

// A ring whose draws all give the last pattern would redraw for ever: every byte 3 gives pattern 2
// at each position, the last one (read with the high byte 0xFF) included. The draw gives up after
// a full turn of the ring.
TEST(Stage4Kessla, PatternDrawThatNeverDiffersFails) {
    FightArena arena(1);
    arena.ring.bytes.fill(3);
    System boss = fighting(255);
    boss.snapshot.phase_frame = 64;
    boss.last_pick = 2;
    boss.last_pick_bits = 4;
    const Context ctx = context_of(arena);
    vesk::test::expect_throw_message<std::domain_error>(
        [&] { boss.update(ctx, arena.bullets, arena.gathers, arena.sparks, arena.ring, {}); },
        "boss pattern draw never differs");
    // Any other last pick is drawn at once.
    System other = fighting(255);
    other.snapshot.phase_frame = 64;
    other.last_pick = 5;
    other.last_pick_bits = 4;
    other.update(ctx, arena.bullets, arena.gathers, arena.sparks, arena.ring, {});
    EXPECT_EQ(other.snapshot.pattern, 2);
    EXPECT_EQ(other.last_pick, 2);
    EXPECT_EQ(other.snapshot.counter, 1);
}

TEST(Stage4Kessla, DamageIsDividedByAliveBitsPlusOne) {
    for (std::uint8_t alive = 0; alive <= 4; ++alive) {
        System boss = fighting(255);
        boss.alive_bits = alive;
        caddel::Context base;
        base.damage = [](motion::Point, motion::Point) -> std::uint16_t { return 9; };
        const Context ctx{base, {}, 1};
        EXPECT_FALSE(boss.hittest_phase(ctx, {}));
        EXPECT_EQ(boss.snapshot.hp, 6000 - 9 / (alive + 1)) << int(alive);
        EXPECT_EQ(boss.snapshot.damage, 9);
    }
    // Four bits: a hit of 9 takes 1 HP.
    System boss = fighting(255);
    caddel::Context base;
    base.damage = [](motion::Point, motion::Point) -> std::uint16_t { return 9; };
    boss.hittest_phase(Context{base, {}, 1}, {});
    EXPECT_EQ(boss.snapshot.hp, 5999);
}

// Pattern 1 without bits flies 160 - s3 steps; s3 148 (bits gone at frame 148) gives 12 steps and a
// divisor 0. The guard flies 14 steps instead; without it the flight fails.
TEST(Stage4Kessla, FlightOfS3_148WithAndWithoutTheGuard) {
    FightArena arena(3);
    const auto run = [&](std::uint8_t guard) {
        System boss = fighting(1);
        boss.alive_bits = 0;
        boss.bits = {};
        boss.snapshot.pattern_count = 148;
        boss.snapshot.motion.current = {1000, 3000};
        const Context ctx = context_of(arena, guard);
        int steps = 0;
        for (int f = 68; f < 160 && boss.snapshot.work[11] < 14; f += 4, ++steps) {
            boss.snapshot.phase_frame = static_cast<std::int16_t>(f);
            boss.pattern(ctx, arena.bullets, arena.gathers, arena.ring, {});
        }
        return std::make_pair(steps, boss.snapshot.motion.current);
    };
    const auto [steps, at] = run(1);
    EXPECT_EQ(steps, 14);
    // 14 steps: the divisor is 1, the first step covers the distance, then the speed halves.
    EXPECT_EQ(at.x, 3072 + (3072 - 1000) / 2 + (3072 - 1000) / 4 + (3072 - 1000) / 8 + (3072 - 1000) / 16 +
                        (3072 - 1000) / 32 + (3072 - 1000) / 64 + (3072 - 1000) / 128 + (3072 - 1000) / 256 +
                        (3072 - 1000) / 512 + (3072 - 1000) / 1024 + (3072 - 1000) / 2048);
    vesk::test::expect_throw_message<std::domain_error>([&] { run(0); }, "original Kessla flystep IDIV by zero");
}

TEST(Stage4Kessla, FlightDivision) {
    EXPECT_EQ(divide(-7, 2), -3);
    EXPECT_EQ(divide(7, -2), -3);
    EXPECT_EQ(divide(32767, -1), -32767);
    EXPECT_EQ(divide(-32768, 1), -32768);
    EXPECT_EQ(divide(-32768, 2), -16384);
    vesk::test::expect_throw_message<std::domain_error>([] { divide(-32768, -1); },
                                                        "original Kessla flystep IDIV overflow");
    vesk::test::expect_throw_message<std::domain_error>([] { divide(5, 0); }, "original Kessla flystep IDIV by zero");
}

// A flight of n steps: the divisor n / 2 - 6, halving from step n - 12, over at step n without a
// move. Step counts compare as signed values.
TEST(Stage4Kessla, FlystepTiming) {
    System boss = prepare_stage4({});
    boss.snapshot.motion.current = {3072 - 26 * 100, 1792};
    int moves = 0;
    bool over = false;
    while (!over) {
        const motion::Point before = boss.snapshot.motion.current;
        over = boss.flystep(64);
        if (!over) ++moves;
        if (over) {
            EXPECT_EQ(boss.snapshot.motion.current, before);
        }
        ASSERT_LE(moves, 64);
    }
    EXPECT_EQ(moves, 63);
    EXPECT_EQ(boss.snapshot.work[11], 64);
    // The first 51 steps at 100 (2600 / 26), then 50, 25, 12, 6, 3, 1 and zeros.
    EXPECT_EQ(boss.snapshot.motion.current.x, 3072 - 2600 + 51 * 100 + 50 + 25 + 12 + 6 + 3 + 1);
}

TEST(Stage4Kessla, UnknownFireMode) {
    FightArena arena(2);
    System boss = fighting(4);
    boss.fire_mode = 1234;
    const Context ctx = context_of(arena);
    vesk::test::expect_throw_message<std::domain_error>([&] { boss.fire_bits(ctx, arena.bullets, arena.ring); },
                                                        "unknown original Kessla bit-fire callback");
    // No bit fires: nothing to fail.
    for (Bit& bit : boss.bits) bit.state = 128;
    EXPECT_NO_THROW(boss.fire_bits(ctx, arena.bullets, arena.ring));
    // Tangent fire aims each bit a quarter turn off its orbit angle, by its spin's sign.
    System tangent = fighting(1);
    tangent.fire_mode = kTangentFire;
    tangent.alive_bits = 2;
    tangent.bits[1].spin = -2;
    tangent.bits[2].state = 0;
    tangent.bits[3].state = 0;
    arena.bullets.bullet_template.count = 3;
    tangent.fire_bits(ctx, arena.bullets, arena.ring);
    EXPECT_EQ(arena.bullets.bullet_template.angle, static_cast<std::uint8_t>(64 + 128 - 64));
    EXPECT_EQ(arena.bullets.bullet_template.count, 5);
    EXPECT_EQ(arena.bullets.bullet_template.origin, tangent.bits[1].position);
}

// A bit shot down turns into eight explosion cels over 32 frames, adds 5120 points and no longer
// counts from that frame on.
TEST(Stage4Kessla, BitShotDown) {
    FightArena arena(6);
    System boss = fighting(255);
    arena.damage_full = [](std::uint32_t, motion::Point at, motion::Point) -> std::uint16_t {
        return at.x > 3072 + 512 ? 150 : 0;  // bit 0 (angle 0) lies to the right
    };
    std::vector<caddel::Event> events;
    const caddel::EventCallback log = [&](const caddel::Event& e) { events.push_back(e); };
    boss.update_bits(context_of(arena), arena.sparks, arena.ring, log);
    EXPECT_EQ(boss.bits[0].state, 128);
    EXPECT_EQ(boss.bits[0].sprite, 4);
    EXPECT_EQ(boss.alive_bits, 3);
    EXPECT_EQ(boss.snapshot.score, 5120u);
    EXPECT_NE(std::find(events.begin(), events.end(), caddel::Event{caddel::kSound, {}, 3, 0}), events.end());
    std::vector<std::uint16_t> cels = {boss.bits[0].sprite};
    arena.damage_full = {};
    for (int i = 0; i < 32; ++i) {
        boss.update_bits(context_of(arena), arena.sparks, arena.ring, {});
        EXPECT_EQ(boss.alive_bits, 3);
        if (boss.bits[0].state != 0) cels.push_back(boss.bits[0].sprite);
    }
    EXPECT_EQ(boss.bits[0].state, 0);
    std::vector<std::uint16_t> expected;
    for (std::uint16_t c = 4; c <= 11; ++c) expected.insert(expected.end(), 4, c);
    EXPECT_EQ(cels, expected);
}

// Pattern 3 with bits pushes them out by 24 subpixels a frame up to frame 192 and pulls them back
// from 257 to 384; at 385 bits 0 and 2 turn round and the pattern ends.
TEST(Stage4Kessla, Pattern3WithBitsBreathes) {
    FightArena arena(4);
    System boss = fighting(3);
    const Context ctx = context_of(arena);
    std::vector<std::int16_t> radius_at;
    for (int f = 0; f <= 385; ++f) {
        boss.snapshot.phase_frame = static_cast<std::int16_t>(f);
        boss.pattern(ctx, arena.bullets, arena.gathers, arena.ring, {});
        if (f == 64 || f == 192 || f == 256 || f == 384) radius_at.push_back(boss.bits[1].radius);
    }
    EXPECT_EQ(radius_at, (std::vector<std::int16_t>{1024, 1024 + 128 * 24, 1024 + 128 * 24, 1024}));
    EXPECT_EQ(boss.snapshot.pattern, 255);
    EXPECT_EQ(boss.bits[0].spin, -2);
    EXPECT_EQ(boss.bits[1].spin, 2);
    EXPECT_EQ(boss.bits[2].spin, -2);
    EXPECT_EQ(boss.fire_mode, kTangentFire);
}

// Pattern 3 without bits: sixteen frames of volleys from 128 in steps of 8 reach angle 0; the
// signed test (128 reads as -128) ends the pattern on the fourth time the angle is 0 or below.
TEST(Stage4Kessla, Pattern3WithoutBits) {
    FightArena arena(4);
    System boss = fighting(3);
    boss.bits = {};
    boss.alive_bits = 0;
    boss.snapshot.motion.current = {3072, 1024};
    const Context ctx = context_of(arena);
    int f = 64;
    for (; f < 2000 && boss.snapshot.pattern == 3; ++f) {
        boss.snapshot.phase_frame = static_cast<std::int16_t>(f);
        boss.pattern(ctx, arena.bullets, arena.gathers, arena.ring, {});
    }
    EXPECT_EQ(boss.snapshot.pattern, 255);
    EXPECT_EQ(boss.snapshot.pattern_count, 4);
    // From 128: odd s3 turns by -8 to 0 (16 volleys), even by +8 back round to 128 (16), and again.
    EXPECT_EQ(f - 1, 66 + 2 * 47);  // the 48th even frame
}

// Pattern 4 without bits: every sixteenth frame 32 bullets, each drawing its place and its speed
// 16..111; a speed up to 63 also draws its angle across 64 - speed, a faster bullet flies straight
// down. Constant rings give one speed for all 32: 62, 63 (the last that draws) and 64.
TEST(Stage4Kessla, Pattern4WithoutBitsDrawsAnAngleUpToSpeed63) {
    struct Case {
        std::uint8_t byte;
        std::uint8_t speed;
        std::uint8_t angle;
        std::uint64_t draws;
    };
    for (const Case c : {Case{14, 62, 255, 4 * 32}, Case{79, 63, 0, 4 * 32}, Case{48, 64, 0, 3 * 32}}) {
        SCOPED_TRACE(int(c.speed));
        FightArena arena(4);
        System boss = fighting(4);
        boss.bits = {};
        boss.alive_bits = 0;
        boss.snapshot.motion.current = {3072, 1024};
        boss.snapshot.phase_frame = 80;  // the patterns run from frame 65 on
        arena.ring.bytes.fill(c.byte);
        arena.ring.position = 0;
        arena.ring.samples = 0;
        boss.pattern(context_of(arena), arena.bullets, arena.gathers, arena.ring, {});
        EXPECT_EQ(boss.snapshot.pattern, 4);
        EXPECT_EQ(arena.ring.samples, c.draws);
        EXPECT_EQ(arena.bullets.bullet_template.speed, c.speed);
        EXPECT_EQ(arena.bullets.bullet_template.angle, c.angle);
    }
}

// --- Rendering ---

TEST(Stage4KesslaRender, LinesJoinTheLiveBits) {
    using caddel::Draw;
    using caddel::DrawKind;
    for (std::uint8_t n = 0; n <= 4; ++n) {
        System boss = prepare_stage4({});
        boss.alive_bits = n;
        boss.bit_screen_x = {100, 200, 300, 400};
        boss.bit_screen_y = {50, 60, 70, 80};
        boss.prepare_render();
        std::vector<Draw> lines;
        for (const Draw& d : boss.draws)
            if (d.kind == DrawKind::line) lines.push_back(d);
        std::vector<Draw> expected;
        for (unsigned i = 1; i < n; ++i)
            expected.push_back(Draw{DrawKind::line, boss.bit_screen_x[i - 1], boss.bit_screen_y[i - 1], 0, 9,
                                    {boss.bit_screen_x[i], boss.bit_screen_y[i]}});
        if (n > 2) expected.push_back(Draw{DrawKind::line, boss.bit_screen_x[n - 1], boss.bit_screen_y[n - 1], 0, 9, {100, 50}});
        EXPECT_EQ(lines, expected) << int(n);
    }
    System boss = prepare_stage4({});
    boss.alive_bits = 5;
    vesk::test::expect_throw_message<std::domain_error>([&] { boss.prepare_render(); },
                                                        "Kessla render alive count exceeds four owned bits");
}

// Bits are drawn by slot, dying ones too; a hit bit flashes once; bits outside the bounds are not
// drawn; from the explosion on only the boss's explosion cel.
TEST(Stage4KesslaRender, BossAndBits) {
    using caddel::Draw;
    using caddel::DrawKind;
    System boss = prepare_stage4({});
    boss.snapshot.sprite = 131;
    boss.snapshot.damage = 1;
    boss.bits[0] = Bit{3, 0, {1600, 800}, 136, 0, 0, 10, 5, 2};
    boss.bits[1] = Bit{130, 0, {-32, 5887}, 4, 0, 0, 0, 0, 2};
    boss.bits[2] = Bit{3, 0, {6144, 800}, 138, 0, 0, 10, 0, 2};  // beyond x 6143
    boss.bits[3] = Bit{0, 0, {1600, 800}, 139, 0, 0, 10, 0, 2};  // free
    boss.prepare_render();
    ASSERT_EQ(boss.draws.size(), 3u);
    EXPECT_EQ(boss.draws[0], (Draw{DrawKind::flash_sprite, 192, 48, 131, 0, {}}));
    EXPECT_EQ(boss.draws[1], (Draw{DrawKind::flash_wrap_sprite, 116, 50, 136, 0, {}}));
    EXPECT_EQ(boss.draws[2], (Draw{DrawKind::wrap_sprite, 14, 367, 4, 0, {}}));
    boss.prepare_render();
    EXPECT_EQ(boss.draws[0].kind, DrawKind::sprite);
    EXPECT_EQ(boss.draws[1].kind, DrawKind::wrap_sprite);
    boss.snapshot.phase = 254;
    boss.snapshot.sprite = 7;
    boss.prepare_render();
    ASSERT_EQ(boss.draws.size(), 1u);
    EXPECT_EQ(boss.draws[0], (Draw{DrawKind::defeat_sprite, 192, 48, 7, 0, {}}));
    boss.snapshot.phase = 255;
    boss.prepare_render();
    EXPECT_TRUE(boss.draws.empty());
}

using P = motion::Point;

TEST(Stage4KesslaRender, LinePixels) {
    struct Case {
        const char* label;
        P from, to;
        std::vector<P> pixels;
    };
    const std::vector<Case> cases = {
        {"inside", {40, 20}, {43, 21}, {{40, 20}, {41, 20}, {42, 21}, {43, 21}}},
        {"one point", {100, 100}, {100, 100}, {{100, 100}}},
        {"wholly left", {0, 20}, {31, 300}, {}},
        {"wholly below", {40, 384}, {400, 399}, {}},
        {"wholly right", {416, 20}, {600, 300}, {}},
        {"wholly above", {40, 15}, {400, -300}, {}},
        {"cut at the left edge", {28, 100}, {36, 100}, {{32, 100}, {33, 100}, {34, 100}, {35, 100}, {36, 100}}},
        {"cut at the right edge", {413, 50}, {420, 50}, {{413, 50}, {414, 50}, {415, 50}}},
        {"cut at the bottom", {50, 381}, {50, 390}, {{50, 381}, {50, 382}, {50, 383}}},
        {"cut at the top", {60, 10}, {60, 18}, {{60, 16}, {60, 17}, {60, 18}}},
        {"misses the corner", {20, 30}, {40, 0}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(line_pixels(c.from, c.to), c.pixels) << c.label;

    // The diagonal from corner to corner of a square keeps to the diagonal, both ends included.
    const std::vector<P> diagonal = line_pixels({32, 16}, {399, 383});
    ASSERT_EQ(diagonal.size(), 368u);
    for (int i = 0; i < 368; ++i) EXPECT_EQ(diagonal[i], (P{static_cast<std::int16_t>(32 + i), static_cast<std::int16_t>(16 + i)}));
    // A long diagonal cut at two edges: both cut points lie on the edges, every pixel inside.
    const std::vector<P> cut = line_pixels({0, -16}, {500, 484});
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.front(), (P{32, 16}));
    EXPECT_EQ(cut.back(), (P{399, 383}));
}

TEST(Stage4KesslaRender, IntersectionInSixtyFourBits) {
    // 65535 x 33135 passes 2^31: the product must not wrap.
    EXPECT_EQ(intersection(33135, 0, 65535, 131070), 16567);
    EXPECT_EQ(intersection(0, 33135, 65535, 131070), -16567);
    EXPECT_EQ(intersection(10, 4, -7, 2), -21);
    vesk::test::expect_throw_message<std::domain_error>([] { intersection(33135, 0, 65535, 65535); },
                                                        "original Kessla line clip quotient overflow");
    vesk::test::expect_throw_message<std::domain_error>([] { intersection(1, 0, 1, 0); },
                                                        "original Kessla line clip division by zero");
}

// Kind 8 wraps as kind 7 and, with kind 1, writes colour 15; an empty writer fails only once a
// pixel is written.
TEST(Stage4KesslaRender, Raster) {
    vesk::test::BfntSpec wanted;
    wanted.width = 8;
    wanted.height = 2;
    wanted.cels.push_back({3, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0});
    const sprite::Sheet sheet(vesk::test::write_bfnt(wanted));
    using Pixel = std::tuple<int, int, int>;
    const auto draw = [&](caddel::DrawKind kind, int y) {
        std::vector<Pixel> out;
        raster_sprite(sheet, 0, 5, y, kind, {}, [&](int x, int yy, std::uint8_t v) { out.emplace_back(x, yy, v); });
        return out;
    };
    EXPECT_EQ(draw(caddel::DrawKind::flash_wrap_sprite, 399), (std::vector<Pixel>{{5, 399, 15}, {6, 0, 15}}));
    EXPECT_EQ(draw(caddel::DrawKind::wrap_sprite, 399), (std::vector<Pixel>{{5, 399, 3}, {6, 0, 4}}));
    EXPECT_EQ(draw(caddel::DrawKind::flash_sprite, 399), (std::vector<Pixel>{{5, 399, 15}}));
    EXPECT_EQ(draw(caddel::DrawKind::sprite, 10), (std::vector<Pixel>{{5, 10, 3}, {6, 11, 4}}));
    EXPECT_THROW(raster_sprite(sheet, 0, 5, 10, caddel::DrawKind::sprite, {}, {}), std::bad_function_call);
    EXPECT_NO_THROW(raster_sprite(sheet, 0, 700, 10, caddel::DrawKind::sprite, {}, {}));
}

}  // namespace
}  // namespace vesk::portable::kessla
