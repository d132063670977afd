#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "bosses/tarin.hpp"
#include "bosses/tarin_render.hpp"
#include "support/expect_throw.hpp"
#include "support/fight_driver.hpp"
#include "support/sheet_writer.hpp"

namespace vesk::portable::tarin {
namespace {

using vesk::test::FightArena;
using vesk::test::PhaseRun;

Context context_of(FightArena& a) { return Context{a.boss_context(), a.damage_full_callback()}; }

// The stage-4 caster on a fresh arena, the player far below unless a test moves it.
struct Fight {
    FightArena arena;
    System boss;
    std::uint32_t orb_tests = 0;

    explicit Fight(std::uint32_t seed, std::uint32_t rank = 1) : arena(seed), boss(prepare_stage4({}, rank)) {
        arena.rank = static_cast<std::uint8_t>(rank);
    }
    FightArena::Step stepper() {
        return [this](FightArena& a) {
            Context ctx = context_of(a);
            ctx.orb_hit = [this](motion::Point, motion::Point) -> std::uint16_t {
                ++orb_tests;
                return 0;
            };
            boss.update(ctx, a.bullets, a.gathers, a.sparks, a.ring, a.boss_log());
            boss.prepare_render(static_cast<std::uint16_t>(a.frame_count));
        };
    }
    void step() { arena.frame(stepper()); }
    void until(const std::function<bool(const caddel::Snapshot&)>& stop, int limit = 40000) {
        for (int i = 0; i < limit; ++i) {
            if (stop(boss.snapshot)) return;
            step();
        }
        ADD_FAILURE() << "still phase " << int(boss.snapshot.phase) << " after " << limit << " frames";
    }
    std::vector<PhaseRun> phases(std::uint32_t limit = 40000) {
        return arena.run_phases(
            stepper(), [this]() -> const caddel::Snapshot& { return boss.snapshot; },
            [this] { return boss.snapshot.phase == 255; }, limit);
    }
};

std::vector<std::uint8_t> phase_list(const std::vector<PhaseRun>& runs) {
    std::vector<std::uint8_t> out;
    for (const PhaseRun& r : runs) out.push_back(r.phase);
    return out;
}

const PhaseRun& run_of(const std::vector<PhaseRun>& runs, std::uint8_t phase) {
    const auto it = std::find_if(runs.begin(), runs.end(), [phase](const PhaseRun& r) { return r.phase == phase; });
    if (it == runs.end()) throw std::logic_error("phase not run");
    return *it;
}

TEST(Stage4Tarin, PreparationAndRankTable) {
    caddel::Snapshot base;
    base.phase = 255;
    base.counter = 1;
    base.phase_frame = 77;
    base.pattern = 3;
    base.damage = 9;
    base.circle_colour = 4;
    base.next_hp = 11;
    base.rings[0].active = 1;
    base.rings[2].active = 1;
    base.reward_flag = 0;
    struct Row {
        std::uint32_t rank;
        std::array<std::uint8_t, 2> params;
        std::array<std::uint8_t, 5> work;
    };
    const Row rows[] = {{0, {4, 16}, {1, 23, 8, 18, 6}},  {1, {6, 12}, {2, 23, 9, 16, 8}},
                        {2, {8, 8}, {3, 24, 9, 14, 9}},   {3, {12, 6}, {4, 24, 10, 10, 10}},
                        {4, {6, 12}, {2, 23, 9, 16, 8}},  {200, {6, 12}, {2, 23, 9, 16, 8}}};
    for (const Row& row : rows) {
        const System boss = prepare_stage4(base, row.rank);
        const caddel::Snapshot& s = boss.snapshot;
        EXPECT_EQ(s.params, row.params) << row.rank;
        EXPECT_TRUE(std::equal(row.work.begin(), row.work.end(), s.work.begin())) << row.rank;
        EXPECT_EQ(s.phase, 0);
        EXPECT_EQ(s.counter, 0);
        EXPECT_EQ(s.phase_frame, 0);
        EXPECT_EQ(s.pattern, 0);
        EXPECT_EQ(s.damage, 0);
        EXPECT_EQ(s.reward_flag, 1);
        EXPECT_EQ(s.rings[0].active, 0);
        EXPECT_EQ(s.rings[2].active, 1);  // the big ring is the base's
        EXPECT_EQ(s.circle_colour, 4);
        EXPECT_EQ(s.next_hp, 11);
        EXPECT_EQ(s.sprite, 128);
        EXPECT_EQ(s.hit_box, (motion::Point{384, 384}));
        EXPECT_EQ(s.motion, (motion::Motion{{3072, 1024}, {3072, 1024}, {0, 0}}));
        EXPECT_EQ(boss.orbs, (std::array<Orb, 32>{}));
        EXPECT_EQ(boss.player_hit, 0);
    }
}

// Phase 0 lasts 97 frames; phase 1 counts its frame twice a frame and reaches 128 after 64 calls;
// neither takes damage (sound 10 instead), and phase 2 begins at full HP 9100 with threshold 7900.
TEST(Stage4Tarin, EntranceAndOpening) {
    Fight fight(5);
    fight.arena.damage = vesk::test::constant_damage(30);
    for (int i = 0; i < 97; ++i) fight.step();
    const caddel::Snapshot& s = fight.boss.snapshot;
    ASSERT_EQ(s.phase, 1);
    EXPECT_EQ(s.background, (std::array<std::uint8_t, 3>{0x80, 0x00, 0xe0}));
    EXPECT_EQ(s.shake_mode, 4);
    EXPECT_EQ(s.entrance_mark, 15);
    for (int i = 0; i < 63; ++i) fight.step();
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.phase_frame, 126);
    fight.step();
    EXPECT_EQ(s.phase, 2);
    EXPECT_EQ(s.hp, 9100);
    EXPECT_EQ(s.next_hp, 7900);
    std::size_t tens = 0;
    for (const auto& e : fight.arena.boss_events_of(caddel::kSound)) tens += e.event.value == 10 ? 1 : 0;
    EXPECT_EQ(tens, 161u);
    EXPECT_EQ(s.score, 0u);
}

// Beaten by damage, every attack phase ends at its threshold, pays 12800 points in 10 popups and
// five items; the return phases take 64 frames; phase 12 takes 32 and a quick kill pays 51200.
TEST(Stage4Tarin, WholeFightByDamage) {
    Fight fight(11);
    fight.arena.damage = vesk::test::constant_damage(20);
    const std::vector<PhaseRun> runs = fight.phases();
    EXPECT_EQ(phase_list(runs), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 254}));
    struct Threshold {
        std::uint8_t phase;
        std::int16_t hp;
    };
    for (const Threshold t : {Threshold{2, 7900}, {4, 6300}, {6, 4500}, {8, 2700}, {9, 900}}) {
        const PhaseRun& r = run_of(runs, t.phase);
        EXPECT_EQ(r.hp_after, t.hp) << int(t.phase);
        EXPECT_EQ(r.score, 12800u) << int(t.phase);
        EXPECT_EQ(r.popups, 10u) << int(t.phase);
        EXPECT_EQ(r.items, (std::vector<std::uint16_t>(5, 1))) << int(t.phase);  // power 128: all type 1
    }
    for (const std::uint8_t p : {3, 5, 7, 10}) EXPECT_EQ(run_of(runs, p).frames, 64u) << int(p);
    EXPECT_EQ(run_of(runs, 12).frames, 32u);
    EXPECT_EQ(run_of(runs, 12).score, 51200u);
    EXPECT_EQ(run_of(runs, 12).popups, 40u);
    EXPECT_EQ(run_of(runs, 254).frames, 64u);
    EXPECT_EQ(fight.boss.snapshot.counter, 1);
    EXPECT_EQ(fight.boss.snapshot.rings[2].angle_offset, 224);
    EXPECT_EQ(fight.boss.snapshot.bullet_mode, 255);
}

// Without damage every attack phase ends by its count of moves or choices: HP drops to the
// threshold, no points, no items; phase 11 runs 1000 frames and the kill is not quick.
TEST(Stage4Tarin, TimedPhaseEndsSetTheThresholdAndPayNothing) {
    Fight fight(21);
    const std::vector<PhaseRun> runs = fight.phases(60000);
    ASSERT_EQ(runs.back().phase, 254);
    for (const auto& [phase, hp] : std::vector<std::pair<std::uint8_t, std::int16_t>>{
             {2, 7900}, {4, 6300}, {6, 4500}, {8, 2700}, {9, 900}}) {
        const PhaseRun& r = run_of(runs, phase);
        EXPECT_EQ(r.hp_after, hp) << int(phase);
        EXPECT_EQ(r.score, 0u) << int(phase);
        EXPECT_EQ(r.popups, 0u) << int(phase);
        EXPECT_TRUE(r.items.empty()) << int(phase);
    }
    EXPECT_EQ(run_of(runs, 11).frames, 1000u);
    EXPECT_EQ(fight.boss.snapshot.counter, 0);
    EXPECT_EQ(run_of(runs, 12).score, 0u);
}

// Phase 4's first wave: at its frame 32 the rank's number of orbs (6 at rank 1) start circling,
// evenly spread, and take their first step in that frame; a circling orb reaches radius 1024 after
// 16 steps and flies off after 64 at a right angle to its circling.
TEST(Stage4Tarin, CirclingOrbsWidenThenFlyOff) {
    Fight fight(8);
    fight.until([](const caddel::Snapshot& s) { return s.phase == 4; });
    fight.until([&](const caddel::Snapshot&) { return fight.boss.orbs[0].state != 0; }, 100);
    const System& b = fight.boss;
    EXPECT_EQ(b.snapshot.sprite, 136);
    int circling = 0;
    for (const Orb& orb : b.orbs) circling += orb.state == 1 ? 1 : 0;
    EXPECT_EQ(circling, 6);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(static_cast<std::uint8_t>(b.orbs[i].angle - b.orbs[0].angle), i * 256 / 6) << i;
    const Orb first = b.orbs[0];
    EXPECT_EQ(first.spin, 4);
    EXPECT_EQ(first.timer, 63);
    EXPECT_EQ(first.radius, 64);
    EXPECT_EQ(first.centre, b.snapshot.motion.current);
    for (int i = 1; i < 16; ++i) fight.step();
    EXPECT_EQ(b.orbs[0].radius, 1024);
    for (int i = 16; i < 63; ++i) fight.step();
    EXPECT_EQ(b.orbs[0].state, 1);
    fight.step();
    ASSERT_EQ(b.orbs[0].state, 2);
    // 64 turns of 4 from the first angle (one of them already taken), then a quarter turn more for
    // a positive spin.
    const auto heading = static_cast<std::uint8_t>(first.angle - 4 + 64 * 4 + 64);
    EXPECT_EQ(b.orbs[0].angle, heading);
    EXPECT_EQ(b.orbs[0].velocity, motion::polar(heading, 56));
}

// The step operations on a bare record.
TEST(Stage4Tarin, OrbStepsOnABareRecord) {
    System boss = prepare_stage4({}, 1);
    const Context none{};
    // Flying left past x 0: the unsigned test reflects it like one past 6144.
    boss.orbs[0] = Orb{2, 0, {4, 3000}, {}, {-8, 0}, 0, 0, 0, 0};
    boss.update_orbs(none, {});
    EXPECT_EQ(boss.orbs[0].position.x, -4);
    EXPECT_EQ(boss.orbs[0].velocity.x, 8);
    boss.orbs[0] = Orb{2, 0, {6140, 3000}, {}, {8, 0}, 0, 0, 0, 0};
    boss.update_orbs(none, {});
    EXPECT_EQ(boss.orbs[0].velocity.x, -8);
    EXPECT_EQ(boss.orbs[0].velocity.y, 1);  // gravity
    // Leaving the bottom frees the slot; a freed slot sends no box and is not tested.
    boss.orbs[0] = Orb{2, 0, {3000, 5880}, {}, {0, 16}, 0, 0, 0, 0};
    std::vector<caddel::Event> events;
    boss.update_orbs(none, [&](const caddel::Event& e) { events.push_back(e); });
    EXPECT_EQ(boss.orbs[0].state, 0);
    EXPECT_TRUE(events.empty());
}

// The contact square is 384 wide around the orb: 192 to the left inclusive, 192 to the right
// exclusive; an orb above y -255 is not drawn but still moves and hurts.
TEST(Stage4Tarin, OrbContactAndHiddenOrbs) {
    struct Case {
        motion::Point player;
        std::uint8_t hit;
    };
    const Case cases[] = {{{1000 - 192, 1000}, 1}, {{1000 + 191, 1000 - 192}, 1}, {{1000 + 192, 1000}, 0},
                          {{1000 - 193, 1000}, 0}, {{1000, 1000 + 192}, 0}};
    for (const Case& c : cases) {
        System boss = prepare_stage4({}, 1);
        boss.orbs[3] = Orb{2, 0, {1000, 1000}, {}, {0, 0}, 0, 0, 0, 0};
        Context ctx;
        ctx.bullets.player = c.player;
        boss.update_orbs(ctx, {});
        EXPECT_EQ(boss.player_hit, c.hit) << c.player.x << "," << c.player.y;
    }
    System boss = prepare_stage4({}, 1);
    boss.orbs[0] = Orb{2, 0, {3000, -300}, {}, {0, 0}, 0, 0, 0, 0};
    Context ctx;
    ctx.bullets.player = {3000, -300};
    int asked = 0;
    ctx.orb_hit = [&](motion::Point at, motion::Point box) -> std::uint16_t {
        EXPECT_EQ(box, (motion::Point{192, 192}));
        EXPECT_EQ(at.y, -300);
        ++asked;
        return 7;
    };
    boss.update_orbs(ctx, {});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(boss.player_hit, 1);
    boss.prepare_render(0);
    ASSERT_EQ(boss.draws.size(), 1u);  // the boss only
    boss.orbs[0].position.y = -255;
    boss.prepare_render(0);
    ASSERT_EQ(boss.draws.size(), 2u);
    EXPECT_EQ(boss.draws[1], (caddel::Draw{caddel::DrawKind::wrap_sprite, 3000 / 16 + 16, -16, 0, 0, {}}));
}

// The background red climbs to 240 and falls to 64, one step a call, turning past its bounds.
TEST(Stage4Tarin, BackgroundPulse) {
    System boss = prepare_stage4({}, 1);
    std::array<std::uint8_t, 3>& bg = boss.snapshot.background;
    bg[0] = 238;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        boss.pulse();
        seen.push_back(bg[0]);
    }
    EXPECT_EQ(seen, (std::vector<int>{239, 240, 239, 238}));
    bg[0] = 66;
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        boss.pulse();
        seen.push_back(bg[0]);
    }
    EXPECT_EQ(seen, (std::vector<int>{65, 64, 65, 66}));
    EXPECT_EQ(boss.snapshot.palette_dirty, 1);
}

TEST(Stage4Tarin, AddSpinningWithNoOrbsFailsOnlyWhenASlotIsFree) {
    System boss = prepare_stage4({}, 1);
    vesk::test::expect_throw_message<std::domain_error>([&] { boss.add_spinning(0, 0); },
                                                        "original Tarin spinning-orb IDIV by zero");
    for (Orb& orb : boss.orbs) orb.state = 2;
    EXPECT_NO_THROW(boss.add_spinning(0, 0));
    // A wave larger than the free slots fills what is free, spread by the wave's own count.
    boss.orbs[5].state = 0;
    boss.orbs[9].state = 0;
    boss.orb_spin = -3;
    boss.orbit_time = 12;
    boss.add_spinning(10, 4);
    EXPECT_EQ(boss.orbs[5].state, 1);
    EXPECT_EQ(boss.orbs[5].angle, 10);
    EXPECT_EQ(boss.orbs[9].angle, 74);
    EXPECT_EQ(boss.orbs[9].spin, -3);
    EXPECT_EQ(boss.orbs[9].timer, 12);
}

TEST(Stage4Tarin, ZeroStreamPeriodFails) {
    Fight fight(4);
    fight.until([](const caddel::Snapshot& s) { return s.phase == 8; }, 60000);
    fight.boss.snapshot.params[1] = 0;
    vesk::test::expect_throw_message<std::domain_error>(
        [&] {
            for (int i = 0; i < 40; ++i) fight.step();
        },
        "original Tarin orb-stream IDIV by zero");
}

// Phase 8 streams an orb on every phase frame divisible by the rank's period from frame 32 to 180
// (rank 3, period 6: 25 orbs), each 18 steps further round, then the spin turns over.
TEST(Stage4Tarin, StreamedOrbs) {
    Fight fight(4, 3);
    fight.until([](const caddel::Snapshot& s) { return s.phase == 8; }, 60000);
    EXPECT_EQ(fight.boss.orb_spin, 18);
    EXPECT_EQ(fight.boss.orb_sprite, 144);
    fight.until([](const caddel::Snapshot& s) { return s.pattern == 255; }, 400);
    EXPECT_EQ(fight.boss.stream_angle, static_cast<std::uint8_t>(-25 * 18));
    EXPECT_EQ(fight.boss.orb_spin, -18);
    EXPECT_EQ(fight.boss.stream_origin, fight.boss.snapshot.motion.current);
}

TEST(Stage4Tarin, BackdropModes) {
    struct Case {
        std::uint8_t phase;
        std::int16_t frame;
        Backdrop expected;
    };
    const Case cases[] = {{0, 2, {0, 0}},   {0, 3, {1, 0}},    {1, 0, {2, 0}},    {1, 63, {2, 7}},
                          {1, 64, {3, 8}},  {1, 127, {3, 15}}, {2, 0, {4, 0}},    {253, 5, {4, 0}},
                          {254, 9, {0, 0}}, {255, 2, {0, 0}},  {255, 3, {1, 0}}};
    for (const Case& c : cases) EXPECT_EQ(backdrop(c.phase, c.frame), c.expected) << int(c.phase) << " " << c.frame;
}

// The boss draw: animated while casting, flashing when hit (once), an afterimage while side-stepping;
// the orbs by slot with their own animation phase; the explosion and nothing after it.
TEST(Stage4Tarin, DrawList) {
    System boss = prepare_stage4({}, 1);
    caddel::Snapshot& s = boss.snapshot;
    s.motion.current = {1600, 800};
    s.motion.previous = {1664, 784};
    s.sprite = 136;
    s.damage = 3;
    boss.moving = 1;
    boss.orb_sprite = 140;
    boss.orbs[2] = Orb{1, 0, {-100, 700}, {}, {}, 0, 0, 0, 0};
    boss.prepare_render(5);
    using caddel::Draw;
    using caddel::DrawKind;
    ASSERT_EQ(boss.draws.size(), 3u);
    EXPECT_EQ(boss.draws[0], (Draw{DrawKind::overlay_sprite, 104, 33, 136, 9, {}}));
    EXPECT_EQ(boss.draws[1], (Draw{DrawKind::flash_sprite, 100, 34, 137, 0, {}}));
    EXPECT_EQ(boss.draws[2], (Draw{DrawKind::wrap_sprite, -7 + 16, 43, 140 + (((5 + 2) >> 1) & 3), 0, {}}));
    EXPECT_EQ(s.damage, 0);
    boss.prepare_render(8);
    EXPECT_EQ(boss.draws[1], (Draw{DrawKind::sprite, 100, 34, 138, 0, {}}));
    s.phase = 254;
    s.sprite = 6;
    boss.prepare_render(8);
    ASSERT_EQ(boss.draws.size(), 1u);
    EXPECT_EQ(boss.draws[0], (Draw{DrawKind::defeat_sprite, 100, 34, 6, 0, {}}));
    s.phase = 255;
    boss.prepare_render(8);
    EXPECT_TRUE(boss.draws.empty());
}

// --- Sprite raster ---

using Pixel = std::tuple<int, int, int>;

sprite::Sheet sheet_of(std::uint32_t width, const std::vector<std::vector<std::uint8_t>>& rows) {
    vesk::test::BfntSpec wanted;
    wanted.width = width;
    wanted.height = static_cast<std::uint32_t>(rows.size());
    std::vector<std::uint8_t> cel;
    for (const auto& row : rows) cel.insert(cel.end(), row.begin(), row.end());
    wanted.cels.push_back(cel);
    return sprite::Sheet(vesk::test::write_bfnt(wanted));
}

TEST(Stage4Raster, KindsTable) {
    // 8 wide, 2 rows: (0,0)=5, (7,0)=6, (1,1)=7.
    const sprite::Sheet sheet = sheet_of(8, {{5, 0, 0, 0, 0, 0, 0, 6}, {0, 7, 0, 0, 0, 0, 0, 0}});
    const PixelReader read = [](int x, int y) { return static_cast<std::uint8_t>((x + y) & 0x06); };
    struct Case {
        const char* label;
        int x, y;
        caddel::DrawKind kind;
        std::vector<Pixel> pixels;
    };
    using K = caddel::DrawKind;
    const std::vector<Case> cases = {
        {"plain", 10, 20, K::sprite, {{10, 20, 5}, {17, 20, 6}, {11, 21, 7}}},
        {"clipped left and top", -1, -1, K::sprite, {{0, 0, 7}}},
        {"clipped right", 635, 0, K::sprite, {{635, 0, 5}, {636, 1, 7}}},
        {"flash kinds are the caller's", 10, 20, K::flash_sprite, {{10, 20, 5}, {17, 20, 6}, {11, 21, 7}}},
        {"overlay ORs 9 into the picture", 2, 3, K::overlay_sprite, {{2, 3, (5 & 6) | 9}, {9, 3, (12 & 6) | 9}, {3, 4, (7 & 6) | 9}}},
        {"wrap at 399: row 1 to row 0", 0, 399, K::wrap_sprite, {{0, 399, 5}, {7, 399, 6}, {1, 0, 7}}},
        {"wrap far below", 0, 850, K::wrap_sprite, {{0, 50, 5}, {7, 50, 6}, {1, 51, 7}}},
        {"wrap keeps the x test", 636, 400, K::wrap_sprite, {{636, 0, 5}, {637, 1, 7}}},
        {"wrap does not wrap rows above", 0, -1, K::wrap_sprite, {{1, 0, 7}}},
        {"flash wrap is clipped like kind 0", 0, 399, K::flash_wrap_sprite, {{0, 399, 5}, {7, 399, 6}}},
    };
    for (const Case& c : cases) {
        std::vector<Pixel> written;
        raster_sprite(sheet, 0, c.x, c.y, c.kind, read, [&](int px, int py, std::uint8_t v) { written.emplace_back(px, py, v); });
        EXPECT_EQ(written, c.pixels) << c.label;
    }
}

TEST(Stage4Raster, EmptyWriterAndEmptySheet) {
    const sprite::Sheet sheet = sheet_of(8, {{1, 0, 0, 0, 0, 0, 0, 0}});
    EXPECT_THROW(raster_sprite(sheet, 0, 0, 0, caddel::DrawKind::sprite, {}, {}), std::bad_function_call);
    EXPECT_THROW(raster_sprite(sheet, 0, 0, 0, caddel::DrawKind::overlay_sprite, {}, [](int, int, std::uint8_t) {}),
                 std::bad_function_call);
    sprite::Sheet empty = sheet;
    empty.count = 0;
    EXPECT_NO_THROW(raster_sprite(empty, 0, 0, 0, caddel::DrawKind::sprite, {}, {}));
    // The callable form gives the same pixels as the std::function form.
    std::vector<Pixel> a;
    std::vector<Pixel> b;
    raster_sprite(sheet, 0, 3, 398, caddel::DrawKind::wrap_sprite, {}, [&](int x, int y, std::uint8_t v) { a.emplace_back(x, y, v); });
    raster_cel(sheet, 0, 3, 398, caddel::DrawKind::wrap_sprite, [](int, int) { return std::uint8_t{0}; },
               [&](int x, int y, std::uint8_t v) { b.emplace_back(x, y, v); });
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vesk::portable::tarin
