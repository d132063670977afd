/*
 * Exercises the player's per-frame life cycle: taking hits, the miss countdown to death and
 * respawn, bombs, the Game Over suspension and per-stage resets. Each test builds a Rig, whose
 * context() gives Lifecycle pointers to the rig's own score, movement, shots and rank, plus
 * callbacks that log every LifeEvent. Assertions can then read both the mutated state and the
 * ordered event log. frame() rebuilds that context before each update, so edits to the rig's
 * fields take effect on the next frame. Tests that need one step in isolation call miss_update or
 * render_bomb directly with a context they keep.
 */
#include "main/player_lifecycle.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"

namespace vp = vesk::portable;
using vp::motion::Point;
using vp::player::LifeEvent;
using vp::player::LifeEventKind;
using vp::player::Lifecycle;

namespace {

using vesk::test::expect_throw_message;

// Everything a life context points at, with a log of the events.
struct Rig {
    vp::item::ScoreState score;
    vp::player::Movement movement;
    vp::shot::System shots;
    // Rank is reached through a pointer, so lowering it shows up here. The floor is copied into
    // each context by value, so changing it matters only before context() is called.
    std::uint8_t rank = 16;
    std::uint8_t floor = 11;
    std::vector<LifeEvent> events;
    // When this is empty, on_game_over returns nothing, and the last-life test shows that this
    // leaves the lifecycle suspended. When it holds a value, that value is taken as the result at
    // once.
    std::optional<std::uint8_t> game_over_answer;
    // Cleared to build a context with no on_game_over, which the last-life path refuses.
    bool game_over_hook = true;
    int game_over_calls = 0;
    int bomb_pictures = 0;
    Lifecycle lifecycle;

    // Power 80, three lives and two bombs are the baselines the expectations count from; for
    // example, a bomb press leaves one bomb.
    Rig() {
        score.power = 80;
        score.lives = 3;
        score.bombs = 2;
    }

    vp::player::LifeContext context() {
        vp::player::LifeContext c;
        c.score_state = &score;
        c.movement = &movement;
        c.shots = &shots;
        c.play_rank = &rank;
        c.play_rank_floor = floor;
        c.respawn_bombs = 3;
        c.display_line = 123;
        c.on_event = [this](const LifeEvent& e) { events.push_back(e); };
        if (game_over_hook) {
            c.on_game_over = [this]() {
                ++game_over_calls;
                return game_over_answer;
            };
        }
        // The fixed tone 300 lets the bomb schedule test tell the callback's frame apart from the
        // tones the lifecycle sets itself.
        c.on_bomb_picture = [this](vp::player::LifeState& life) {
            ++bomb_pictures;
            life.tone = 300;
        };
        return c;
    }

    void frame(std::uint16_t input = 0) {
        auto c = context();
        lifecycle.update(input, false, c);
    }

    // Swapping empties the log, so each check sees only the events since the previous take.
    std::vector<LifeEvent> take_events() {
        std::vector<LifeEvent> out;
        out.swap(events);
        return out;
    }
};

LifeEvent ev(LifeEventKind kind, std::int32_t value = 0) { return LifeEvent{kind, value}; }

}  // namespace

TEST(PlayerLife, HitsAreTakenOnlyWithoutInvincibility) {
    struct Case {
        std::uint8_t invincibility;
        bool taken;
        std::uint8_t invincibility_after;
    };
    // Invincibility 0 and 1 both let the hit through and restart invincibility at 192.
    // Invincibility 2 and 200 block it, and invincibility only counts down by one.
    for (const Case c : {Case{0, true, 192}, Case{1, true, 192}, Case{2, false, 1}, Case{200, false, 199}}) {
        Rig rig;
        rig.lifecycle.life.invincibility = c.invincibility;
        rig.lifecycle.life.hit = 1;
        rig.shots.snapshot().laser.time = 100;
        rig.frame();
        const auto& life = rig.lifecycle.life;
        SCOPED_TRACE(int{c.invincibility});
        EXPECT_EQ(life.hit, 0);
        EXPECT_EQ(life.invincibility, c.invincibility_after);
        EXPECT_EQ(life.miss_timer, c.taken ? 39 : 0);  // the hit frame's miss step already ran
        EXPECT_EQ(life.respawn, c.taken ? 71 : 0);
        // A taken hit cuts a 100-frame laser down to 33.
        EXPECT_EQ(rig.shots.snapshot().laser.time, c.taken ? 33 : 100);
    }
    // A short laser is not lengthened.
    Rig rig;
    rig.lifecycle.life.hit = 1;
    rig.shots.snapshot().laser.time = 20;
    rig.frame();
    EXPECT_EQ(rig.shots.snapshot().laser.time, 20);
}

TEST(PlayerLife, MissTimelineFromHitToRespawn) {
    Rig rig;
    rig.score.dream_level = 3;
    rig.score.dream_value = 400;
    rig.score.overflow_index = 9;
    rig.rank = 30;
    rig.movement.motion.current = {1000, 2000};
    rig.lifecycle.life.hit = 1;
    // Input 0x0008 moves right in Movement, yet the position holds on the hit frame.
    rig.frame(0x0008);  // the hit frame: no input moves the player
    EXPECT_EQ(rig.movement.motion.current, (Point{1000, 2000}));
    for (int frame = 1; frame <= 6; ++frame) {
        rig.frame(0x0008);
    }
    // The hit frame left 39, and six more frames bring it to 33, the value at which the next miss
    // step applies the death penalties.
    EXPECT_EQ(rig.lifecycle.life.miss_timer, 33);
    EXPECT_TRUE(rig.take_events().empty());

    rig.frame();  // the death frame
    // On the death frame, power 80 loses 16 and dream level 3 drops to 2 with value 200. The
    // overflow index is cleared, and rank 30 falls to 17 above floor 11.
    EXPECT_EQ(rig.take_events(),
              (std::vector<LifeEvent>{ev(LifeEventKind::miss_items), ev(LifeEventKind::dream_changed),
                                      ev(LifeEventKind::power_changed), ev(LifeEventKind::sound, 2),
                                      ev(LifeEventKind::rank_lowered, 4)}));
    EXPECT_EQ(rig.score.power, 64);
    EXPECT_EQ(rig.score.dream_level, 2);
    EXPECT_EQ(rig.score.dream_value, 200);
    EXPECT_EQ(rig.score.overflow_index, 0);
    EXPECT_EQ(rig.rank, 17);
    EXPECT_EQ(rig.lifecycle.life.misses, 1);
    EXPECT_EQ(rig.lifecycle.life.miss_radius, 112);
    EXPECT_EQ(rig.lifecycle.life.miss_angle, 8);

    std::vector<std::uint16_t> tones;
    // Frames 8 to 39 finish the countdown; only frames that set palette_changed contribute a tone.
    for (int frame = 8; frame <= 39; ++frame) {
        rig.lifecycle.life.palette_changed = 0;
        rig.frame();
        if (rig.lifecycle.life.palette_changed != 0) {
            tones.push_back(rig.lifecycle.life.tone);
        }
    }
    EXPECT_EQ(tones, (std::vector<std::uint16_t>{150, 100, 150, 100}));  // t = 3, 2, 1, 0
    const auto& life = rig.lifecycle.life;
    EXPECT_EQ(life.miss_timer, 0);
    // The radius starts at 112 on the death frame and grows by 112 each frame, reaching 33 times
    // that when the timer hits zero.
    EXPECT_EQ(life.miss_radius, 33 * 112);
    // At zero the player reappears at (3072, 5888) moving up 32 per frame. One life is spent and
    // bombs are refilled to respawn_bombs. Invincibility has counted down once for each of the 39
    // frames since the hit.
    EXPECT_EQ(rig.movement.motion.current, (Point{3072, 5888}));
    EXPECT_EQ(rig.movement.motion.velocity, (Point{0, -32}));
    EXPECT_EQ(rig.score.lives, 2);
    EXPECT_EQ(rig.score.bombs, 3);
    EXPECT_EQ(life.guard_timer, 32);
    EXPECT_EQ(life.respawn, 32);
    EXPECT_EQ(life.invincibility, 192 - 39);
    EXPECT_EQ(rig.take_events(),
              (std::vector<LifeEvent>{ev(LifeEventKind::lives_changed), ev(LifeEventKind::bombs_changed)}));

    // The remaining respawn frames carry the player up 64 pixels whatever the input.
    for (int frame = 0; frame < 32; ++frame) {
        // Input 0x0024 holds left plus shot; during the respawn neither one applies.
        rig.frame(0x0024);
    }
    // 32 frames at -32 per frame give the 1024 units.
    EXPECT_EQ(rig.movement.motion.current, (Point{3072, 5888 - 1024}));
    EXPECT_TRUE(rig.take_events().empty());  // no shots during the respawn
    // The first frame after the respawn both moves left by 64 and fires.
    rig.frame(0x0024);
    EXPECT_EQ(rig.movement.motion.current, (Point{3072 - 64, 5888 - 1024}));
    EXPECT_EQ(rig.take_events(), (std::vector<LifeEvent>{ev(LifeEventKind::shot), ev(LifeEventKind::sound, 1)}));
}

TEST(PlayerLife, DeathFrameRankPowerAndDreamRules) {
    struct Case {
        std::uint8_t power, dream_level, rank, floor;
        std::uint8_t power_after, dream_after;
        std::uint16_t dream_value_after;
        std::uint8_t rank_after;
    };
    // Powers 80 and 128 lose 16, while 10, 3 and 0 lose less or nothing. Each dream level drops by
    // one, 0 staying 0, and its value is set by the new level. Rank 3 under floor 4 comes out at
    // the floor.
    const Case cases[] = {
        {80, 0, 30, 11, 64, 0, 0, 17},   {10, 7, 12, 11, 8, 6, 1000, 11}, {128, 1, 3, 4, 112, 0, 0, 4},
        {3, 8, 21, 16, 3, 7, 1280, 17},  {0, 2, 4, 0, 0, 1, 100, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.score.power = c.power;
        rig.score.dream_level = c.dream_level;
        // Preset to 999 so the new dream value is visibly overwritten, even at level 0, where it
        // becomes 0.
        rig.score.dream_value = 999;
        rig.rank = c.rank;
        rig.floor = c.floor;
        // 33 is the death step, reached here without running the earlier frames.
        rig.lifecycle.life.miss_timer = 33;
        auto context = rig.context();
        rig.lifecycle.miss_update(context);
        SCOPED_TRACE(int{c.power});
        EXPECT_EQ(rig.score.power, c.power_after);
        EXPECT_EQ(rig.score.dream_level, c.dream_after);
        EXPECT_EQ(rig.score.dream_value, c.dream_value_after);
        EXPECT_EQ(rig.rank, c.rank_after);
    }
    Rig bad;
    bad.score.dream_level = 9;
    bad.lifecycle.life.miss_timer = 33;
    auto context = bad.context();
    // Dream level 9 is refused. The checks after it show that the refusal comes before any change,
    // since the timer and power keep their values.
    expect_throw_message<std::invalid_argument>([&] { bad.lifecycle.miss_update(context); },
                                                "invalid death dream index");
    EXPECT_EQ(bad.lifecycle.life.miss_timer, 33);
    EXPECT_EQ(bad.score.power, 80);
}

TEST(PlayerLife, BombCancelsAMissOnlyInItsFirstEightFrames) {
    // The bomb is pressed 0 to 9 frames after the hit frame; presses 0 to 7 cancel the miss.
    for (int press = 0; press <= 9; ++press) {
        Rig rig;
        rig.lifecycle.life.hit = 1;
        for (int frame = 0; frame < press; ++frame) {
            rig.frame();
        }
        rig.frame(0x0010);
        const bool cancelled = press <= 7;
        const auto& life = rig.lifecycle.life;
        SCOPED_TRACE(press);
        EXPECT_EQ(life.bombing, cancelled ? 1 : 0);
        // When the press is too late, the miss goes on. The timers have counted down from 40 and
        // 72 once per frame, the press frame included, and the bomb stays unspent.
        EXPECT_EQ(life.miss_timer, cancelled ? 0 : 40 - press - 1);
        EXPECT_EQ(life.respawn, cancelled ? 0 : 72 - press - 1);
        EXPECT_EQ(rig.score.bombs, cancelled ? 1 : 2);
        EXPECT_EQ(life.misses, cancelled ? 0 : 1);
        // A cancelled miss gets bomb invincibility 255 in place of the miss countdown's value.
        EXPECT_EQ(life.invincibility, cancelled ? 255 : 192 - press);
    }
}

TEST(PlayerLife, BombStartAndRefusals) {
    Rig rig;
    rig.take_events();
    rig.frame(0x0010);
    const auto& life = rig.lifecycle.life;
    // Spending a bomb logs the new count before the sound.
    EXPECT_EQ(rig.take_events(),
              (std::vector<LifeEvent>{ev(LifeEventKind::bombs_changed), ev(LifeEventKind::sound, 13)}));
    EXPECT_EQ(rig.score.bombs, 1);
    EXPECT_EQ(life.invincibility, 255);
    EXPECT_EQ(life.bombing, 1);
    EXPECT_EQ(life.bomb_frame, 0);
    EXPECT_EQ(life.palette_mode, 1);
    EXPECT_EQ(life.guard_timer, 192);
    EXPECT_EQ(life.bombs_used, 1);
    EXPECT_EQ(life.bomb_opening, 1);
    rig.frame(0x0010);  // already bombing
    EXPECT_EQ(rig.score.bombs, 1);

    Rig locked;
    locked.lifecycle.life.bomb_locked = 1;
    locked.frame(0x0010);
    EXPECT_EQ(locked.lifecycle.life.bombing, 0);
    Rig empty;
    empty.score.bombs = 0;
    empty.frame(0x0010);
    EXPECT_EQ(empty.lifecycle.life.bombing, 0);
    // A refused bomb leaves the log empty, so no sound is played either.
    EXPECT_TRUE(empty.events.empty());
}

TEST(PlayerLife, BombScheduleRuns227Frames) {
    Rig rig;
    // This colour must come back in saved_rgb at frame 48 and in flash_rgb after the schedule
    // ends.
    rig.lifecycle.life.flash_rgb = {0x10, 0x20, 0x30};
    rig.frame(0x0010);
    rig.take_events();
    std::vector<LifeEvent> opening;
    std::vector<std::uint16_t> tones(227, 0);
    // 240 calls overrun the 227-frame schedule, so the event count also shows that calls past the
    // end add nothing.
    for (int a = 0; a < 240; ++a) {
        auto context = rig.context();
        rig.lifecycle.render_bomb(context);
        if (a < 227) {
            tones[static_cast<std::size_t>(a)] = rig.lifecycle.life.tone;
        }
        // Frame 48 ends the ring events: scrolling stops, palette mode 2 begins, and the flash
        // colour is swapped in with the old one saved.
        if (a == 48) {
            EXPECT_EQ(rig.lifecycle.life.scrolling, 0);
            EXPECT_EQ(rig.lifecycle.life.palette_mode, 2);
            EXPECT_EQ(rig.lifecycle.life.flash_rgb, (std::array<std::uint8_t, 3>{0xF0, 0xB0, 0xC0}));
            EXPECT_EQ(rig.lifecycle.life.saved_rgb, (std::array<std::uint8_t, 3>{0x10, 0x20, 0x30}));
        }
    }
    const auto events = rig.take_events();
    const auto& life = rig.lifecycle.life;
    EXPECT_EQ(life.bomb_frame, 227);
    EXPECT_EQ(life.bombing, 0);
    EXPECT_EQ(life.tone, 100);
    EXPECT_EQ(life.tone_colour, 13);
    EXPECT_EQ(life.scrolling, 1);
    EXPECT_EQ(life.bomb_opening, 0);
    EXPECT_EQ(life.flash_rgb, (std::array<std::uint8_t, 3>{0x10, 0x20, 0x30}));
    EXPECT_EQ(rig.bomb_pictures, 128);
    EXPECT_EQ(tones[175], 300);  // the picture callback's own tone
    // After the pictures the tone restarts at 200 and falls by 2 each frame, from 198 at frame 177
    // to 102 at frame 225, then settles at 100.
    EXPECT_EQ(tones[176], 200);
    EXPECT_EQ(tones[177], 198);
    EXPECT_EQ(tones[225], 102);
    // Events: 48 ring steps, display line 0, 128 picture frames, the flash sound, the line back.
    ASSERT_EQ(events.size(), 48u + 1 + 128 + 1 + 1);
    EXPECT_EQ(events[0], ev(LifeEventKind::bomb_ring, 0));
    // Ring values climb from 0 to 15 over 48 events, with 0 to 7 spread over the first 32 and 8 to
    // 15 over the last 16.
    EXPECT_EQ(events[31], ev(LifeEventKind::bomb_ring, 7));
    EXPECT_EQ(events[32], ev(LifeEventKind::bomb_ring, 8));
    EXPECT_EQ(events[47], ev(LifeEventKind::bomb_ring, 15));
    EXPECT_EQ(events[48], ev(LifeEventKind::display_line, 0));
    EXPECT_EQ(events[49], ev(LifeEventKind::bomb_picture));
    EXPECT_EQ(events[177], ev(LifeEventKind::sound, 15));
    // The display line is set back to the context's display_line, 123.
    EXPECT_EQ(events[178], ev(LifeEventKind::display_line, 123));
}

TEST(PlayerLife, LastLifeSuspendsUntilGameOverReturns) {
    Rig rig;
    rig.score.lives = 1;
    // A timer of 1 is the last countdown step, where the player reappears or, on the final life,
    // the game-over hook runs.
    rig.lifecycle.life.miss_timer = 1;
    rig.lifecycle.life.tone = 100;
    auto context = rig.context();
    rig.lifecycle.miss_update(context);
    EXPECT_EQ(rig.take_events(), (std::vector<LifeEvent>{ev(LifeEventKind::last_life)}));
    // The hook returned nothing, so the lifecycle suspends. No life is spent and the flash is
    // skipped, but the position is still reset.
    EXPECT_EQ(rig.game_over_calls, 1);
    EXPECT_TRUE(rig.lifecycle.suspended);
    EXPECT_EQ(rig.score.lives, 1);
    EXPECT_EQ(rig.lifecycle.life.palette_changed, 0);  // no flash on the last life
    EXPECT_EQ(rig.movement.motion.current, (Point{3072, 5888}));
    expect_throw_message<std::logic_error>([&] { rig.frame(); }, "player update resumed before Game Over returned");
    expect_throw_message<std::logic_error>([&] { rig.lifecycle.prepare_stage(); }, "stage change during Game Over");
    // Resolving stores the result and clears the suspension. A second call with nothing suspended
    // throws, and normal frames then run again.
    rig.lifecycle.resolve_game_over(7);
    EXPECT_FALSE(rig.lifecycle.suspended);
    EXPECT_EQ(rig.lifecycle.life.gameover_result, 7);
    expect_throw_message<std::logic_error>([&] { rig.lifecycle.resolve_game_over(1); },
                                           "Game Over result has no suspended player call");
    rig.frame();

    Rig answered;
    // With zero lives and an answer ready, the result is taken at once and nothing is suspended.
    answered.score.lives = 0;
    answered.game_over_answer = 5;
    answered.lifecycle.life.miss_timer = 1;
    auto c2 = answered.context();
    answered.lifecycle.miss_update(c2);
    EXPECT_FALSE(answered.lifecycle.suspended);
    EXPECT_EQ(answered.lifecycle.life.gameover_result, 5);

    Rig hookless;
    hookless.score.lives = 1;
    hookless.game_over_hook = false;
    hookless.lifecycle.life.miss_timer = 1;
    auto c3 = hookless.context();
    expect_throw_message<std::logic_error>([&] { hookless.lifecycle.miss_update(c3); },
                                           "last-life path requires game-over scene");
}

TEST(PlayerLife, PrepareStageResetsOnlyThePerStageFields) {
    Rig rig;
    auto& life = rig.lifecycle.life;
    life.miss_timer = 20;
    life.invincibility = 3;
    life.hit = 1;
    life.bomb_locked = 1;
    life.bombing = 1;
    life.scrolling = 0;
    life.palette_mode = 2;
    life.respawn = 9;
    life.tone = 150;
    // The in-flight hit, bomb and miss state is cleared and invincibility becomes 64, while
    // respawn and tone carry over.
    rig.lifecycle.prepare_stage();
    EXPECT_EQ(life.miss_timer, 0);
    EXPECT_EQ(life.invincibility, 64);
    EXPECT_EQ(life.hit, 0);
    EXPECT_EQ(life.bomb_locked, 0);
    EXPECT_EQ(life.bombing, 0);
    EXPECT_EQ(life.scrolling, 1);
    EXPECT_EQ(life.palette_mode, 0);
    EXPECT_EQ(life.respawn, 9);
    EXPECT_EQ(life.tone, 150);
}

TEST(PlayerLife, OptionAnchorIsThePositionBeforeTheMove) {
    Rig rig;
    rig.lifecycle.life.option_anchor = {1, 2};
    // Moving right by 64: the anchor records the position before the move and is also handed to
    // the shots, while the old anchor shifts into previous_option_anchor.
    rig.frame(0x0008);
    EXPECT_EQ(rig.lifecycle.life.previous_option_anchor, (Point{1, 2}));
    EXPECT_EQ(rig.lifecycle.life.option_anchor, (Point{3072, 5120}));
    EXPECT_EQ(rig.shots.snapshot().option_anchor, (Point{3072, 5120}));
    EXPECT_EQ(rig.movement.motion.current, (Point{3136, 5120}));
}

TEST(PlayerLife, ShotTriggerSendsShotThenSound) {
    Rig rig;
    rig.frame(0x0020);
    EXPECT_EQ(rig.take_events(), (std::vector<LifeEvent>{ev(LifeEventKind::shot), ev(LifeEventKind::sound, 1)}));
    // Holding shot fires on the first frame and then once every 6 frames, so the next five frames
    // are silent.
    for (int i = 0; i < 5; ++i) {
        rig.frame(0x0020);
    }
    EXPECT_TRUE(rig.take_events().empty());
    rig.frame(0x0020);  // every 6 frames
    EXPECT_EQ(rig.take_events().size(), 2u);
}

TEST(PlayerLife, IncompleteContextIsRefused) {
    Rig rig;
    auto context = rig.context();
    context.shots = nullptr;
    expect_throw_message<std::invalid_argument>([&] { rig.lifecycle.update(0, false, context); },
                                                "incomplete player life context");
    // The throw leaves the lifecycle equal to a default one, so the context is checked before any
    // state changes.
    EXPECT_EQ(rig.lifecycle, Lifecycle{});
}
