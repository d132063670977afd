/*
 * Checks the stage-leaving sequences and the session set-up. A `Departure` is stepped once per
 * frame by `update_departure`, `update_final_departure` or `update_extra_departure`, which report
 * `{kind, value}` events through a callback; the normal one also drives an `Overlay`, whose mode
 * and counter `update_overlay` steps each call, returning cell writes for dissolve steps and full
 * fills. The tests pin which event kinds fire at frames 0, 416 and 488, how a wait flag holds
 * frame 0, and the overlay's exact schedules. The session part fills every actor system with
 * marked values, then checks what `initialize_actors` resets, what it keeps and the order it draws
 * random bytes in.
 */
#include "main/stage_transition.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "main/stage_session.hpp"

namespace vesk::portable::transition {
namespace {

using Events = std::vector<Event>;

// Keeps every event in arrival order; the callback captures `this`, so the Recorder must outlive
// the callback it hands out.
struct Recorder {
    Events events;
    EventCallback callback() {
        return [this](const Event& e) { events.push_back(e); };
    }
};

TEST(Departure, WaitAtFrameZeroThenBonusWithoutWait) {
    Departure d;
    d.graze_total = 100;
    d.graze_amount = 30;
    d.tone = 100;
    d.position = {5, 6};
    Overlay overlay{72, 3};
    Recorder r;
    // With the wait flag set, frame 0 sends the tone event (kind 0, value 60) and kind 1, then
    // stops. It adds the graze amount once (100 + 30 = 130) and leaves the frame at 0 and the
    // position unchanged.
    update_departure(d, overlay, true, r.callback());
    EXPECT_EQ(r.events, (Events{{0, 60}, {1, 0}}));
    EXPECT_TRUE(d.waiting);
    EXPECT_EQ(d.frame, 0);
    EXPECT_EQ(d.graze_total, 130);
    EXPECT_EQ(d.tone, 60);
    EXPECT_EQ(d.tone_changed, 1);
    EXPECT_EQ(d.position, (motion::Point{5, 6}));  // not advanced

    const Departure waiting = d;
    // While waiting, calls neither emit events nor change any field; the whole struct still
    // compares equal to the copy.
    for (int i = 0; i < 5; ++i) update_departure(d, overlay, true, r.callback());
    EXPECT_EQ(d, waiting);
    EXPECT_EQ(r.events.size(), 2u);

    r.events.clear();
    // Releasing the wait sends only kind 2 and moves to frame 1, and the position is set to
    // `kNoTarget` in this step.
    update_departure(d, overlay, false, r.callback());
    EXPECT_EQ(r.events, (Events{{2, 0}}));
    EXPECT_FALSE(d.waiting);
    EXPECT_EQ(d.frame, 1);
    EXPECT_EQ(d.graze_total, 130);  // graze added once
    EXPECT_EQ(d.position, kNoTarget);
}

TEST(Departure, WithoutWaitFrameZeroSendsToneGrazeBonus) {
    Departure d;
    Overlay overlay{72, 3};
    Recorder r;
    // Without a wait, all three frame-0 events come in a single call.
    update_departure(d, overlay, false, r.callback());
    EXPECT_EQ(r.events, (Events{{0, 60}, {1, 0}, {2, 0}}));
    EXPECT_EQ(d.frame, 1);
}

TEST(Departure, FullRunFrameCountsAndTheCoveringEndsAtFrameFourEightyEight) {
    Departure d;
    d.next_stage = {2, '3'};
    Overlay overlay{72, 3};  // as the stage's uncovering left it
    std::map<std::uint32_t, std::vector<int>> frames_of;
    int frame_number = 0;
    std::vector<std::pair<int, std::size_t>> overlay_writes;
    // Records, for each event kind, the frame numbers on which it fired.
    const EventCallback callback = [&](const Event& e) { frames_of[e.kind].push_back(frame_number); };
    for (frame_number = 0; frame_number <= 488; ++frame_number) {
        ASSERT_EQ(d.frame, frame_number);
        update_departure(d, overlay, false, callback);
        const auto writes = update_overlay(overlay);
        if (!writes.empty()) overlay_writes.emplace_back(frame_number, writes.size());
    }
    EXPECT_EQ(frames_of[0].size(), 489u);
    EXPECT_EQ(frames_of[1], (std::vector<int>{0}));
    EXPECT_EQ(frames_of[2], (std::vector<int>{0}));
    // Kind 3 at frame 416 switches the overlay to covering mode, the same step shown with value 10
    // in the next test.
    EXPECT_EQ(frames_of[3], (std::vector<int>{416}));
    EXPECT_EQ(frames_of[4], (std::vector<int>{488}));
    EXPECT_EQ(frames_of[5], (std::vector<int>{488}));
    EXPECT_EQ(d.step, 2);
    // Both stage bytes are increased by one.
    EXPECT_EQ(d.next_stage, (std::array<std::uint8_t, 2>{3, '4'}));
    // Eight dissolve steps while covering, then the fill in the frame that asks for the next stage.
    ASSERT_EQ(overlay_writes.size(), 9u);
    // Covering counts down from 72, one per call, starting in frame 416. The call that brings the
    // counter to 64 is in frame 423, and each further multiple of 8 follows 8 frames later, down
    // to 8 at frame 479. The counter reaches 0 in frame 487, and the 1104-cell fill comes at 488.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(overlay_writes[i], (std::pair<int, std::size_t>{423 + 8 * static_cast<int>(i), 552u}));
    EXPECT_EQ(overlay_writes.back(), (std::pair<int, std::size_t>{488, 1104u}));
    EXPECT_EQ(overlay.mode, 0);
}

TEST(Departure, EventOrderAtFrameFourEightyEightAndWrappingStageBytes) {
    Departure d;
    d.frame = 488;
    d.next_stage = {0xFF, 0xFF};
    Overlay overlay;
    Recorder r;
    update_departure(d, overlay, false, r.callback());
    // At frame 488 the order is tone, then kind 4, then kind 5 with value 1. Stage bytes are
    // 8-bit, so 0xFF wraps to 0.
    EXPECT_EQ(r.events, (Events{{0, 60}, {4, 0}, {5, 1}}));
    EXPECT_EQ(d.next_stage, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(d.frame, 489);
    r.events.clear();
    update_departure(d, overlay, false, r.callback());  // later frames keep dimming only
    EXPECT_EQ(r.events, (Events{{0, 60}}));

    Departure cover;
    cover.frame = 416;
    Overlay o{72, 3};
    Recorder rc;
    update_departure(cover, o, false, rc.callback());
    // Frame 416 sends kind 3 with value 10 and moves the overlay from mode 3 to mode 2, keeping
    // the counter at 72.
    EXPECT_EQ(rc.events, (Events{{0, 60}, {3, 10}}));
    EXPECT_EQ(o.mode, 2);
}

TEST(Departure, EmptyCallbackStillAdvances) {
    Departure d;
    Overlay overlay;
    // An empty callback only drops the events; the frame still advances.
    update_departure(d, overlay, false, {});
    EXPECT_EQ(d.frame, 1);
    d.frame = 32767;
    update_departure(d, overlay, false, nullptr);
    // The frame is a signed 16-bit count, so 32767 + 1 wraps to -32768.
    EXPECT_EQ(d.frame, -32768);
}

TEST(FinalDeparture, BonusAtZeroAndTheRunEndsAtFourSixteen) {
    Departure d;
    d.graze_amount = 9;
    Recorder r;
    // The final variant sends kind 6 at frame 0 instead of kinds 1 and 2, and it adds the graze (0
    // + 9 = 9).
    EXPECT_FALSE(update_final_departure(d, r.callback()));
    EXPECT_EQ(r.events, (Events{{0, 60}, {6, 0}}));
    EXPECT_EQ(d.frame, 1);
    EXPECT_EQ(d.graze_total, 9);
    int calls = 1;
    while (!update_final_departure(d, r.callback())) ++calls;
    // The loop counts the false returns: frames 0 to 415 return false, and the call at frame 416
    // returns true.
    EXPECT_EQ(calls, 416);
    EXPECT_EQ(d.frame, 416);
    for (int i = 0; i < 3; ++i) {
        r.events.clear();
        // At 416 the frame stops advancing, so each later call again returns true with tone and
        // kind 7.
        EXPECT_TRUE(update_final_departure(d, r.callback()));
        EXPECT_EQ(r.events, (Events{{0, 60}, {7, 0}}));
        EXPECT_EQ(d.frame, 416);
    }
}

TEST(ExtraDeparture, WaitsForTheDialogueThenFinalBonus) {
    Departure d;
    d.position = {1, 2};
    d.graze_amount = 4;
    Recorder r;
    EXPECT_FALSE(update_extra_departure(d, true, r.callback()));
    EXPECT_EQ(r.events, (Events{{0, 60}, {1, 0}}));
    EXPECT_TRUE(d.waiting);
    // While the dialogue flag holds, the repeated call emits nothing.
    EXPECT_FALSE(update_extra_departure(d, true, r.callback()));
    EXPECT_EQ(r.events.size(), 2u);
    r.events.clear();
    EXPECT_FALSE(update_extra_departure(d, false, r.callback()));
    // Release sends only kind 6; the position is cleared one frame later, at frame 1.
    EXPECT_EQ(r.events, (Events{{6, 0}}));
    EXPECT_EQ(d.frame, 1);
    EXPECT_EQ(d.position, (motion::Point{1, 2}));  // this path keeps the position
    EXPECT_FALSE(update_extra_departure(d, false, r.callback()));
    EXPECT_EQ(d.position, kNoTarget);
    EXPECT_EQ(d.graze_total, 4);

    Departure direct;
    direct.position = {1, 2};
    Recorder rd;
    EXPECT_FALSE(update_extra_departure(direct, false, rd.callback()));
    // Without a wait, kinds 0, 1 and 6 arrive together, and the position still survives this first
    // call.
    EXPECT_EQ(rd.events, (Events{{0, 60}, {1, 0}, {6, 0}}));
    EXPECT_EQ(direct.frame, 1);
    EXPECT_EQ(direct.position, (motion::Point{1, 2}));

    Departure end;
    end.frame = 416;
    Recorder re;
    EXPECT_TRUE(update_extra_departure(end, false, re.callback()));
    // The extra variant ends at 416 with kind 8 instead of 7, and it likewise keeps the frame
    // there.
    EXPECT_EQ(re.events, (Events{{0, 60}, {8, 0}}));
    EXPECT_EQ(end.frame, 416);
}

TEST(Overlay, UncoveringSchedule) {
    // Uncovering counts up from 0. A dissolve comes when the counter before the call is 8, 16 and
    // so on up to 64, with the character stepping from 63 down to 56. At 72 comes the fill and
    // mode 3, so 73 calls in all.
    Overlay o{0, 1};
    std::vector<std::pair<int, std::uint32_t>> steps;
    int calls = 0;
    while (o.mode == 1 && calls < 200) {
        const int counter = o.counter;
        const auto writes = update_overlay(o);
        ++calls;
        if (writes.empty()) continue;
        if (o.mode == 3) {
            // The fill covers columns 4 to 51 and rows 1 to 23, 48 × 23 = 1104 cells, with the
            // column varying fastest.
            ASSERT_EQ(writes.size(), 1104u);
            EXPECT_EQ(counter, 72);
            EXPECT_EQ(writes.front(), (Text{0, 4, 1, 0x20, 0xE1}));
            EXPECT_EQ(writes[1], (Text{0, 5, 1, 0x20, 0xE1}));
            EXPECT_EQ(writes.back(), (Text{0, 51, 23, 0x20, 0xE1}));
            continue;
        }
        // A dissolve step writes even columns 4 to 50 over rows 1 to 23: 24 × 23 = 552 cells.
        ASSERT_EQ(writes.size(), 552u);
        for (const auto& w : writes) {
            EXPECT_EQ(w.kind, 1);
            EXPECT_EQ(w.attribute, 1u);
            EXPECT_EQ(w.column % 2, 0);
        }
        EXPECT_EQ(writes.front(), (Text{1, 4, 1, writes.front().character, 1}));
        EXPECT_EQ(writes.back(), (Text{1, 50, 23, writes.front().character, 1}));
        steps.emplace_back(counter, writes.front().character);
    }
    EXPECT_EQ(calls, 73);
    EXPECT_EQ(o, (Overlay{72, 3}));  // the counter stays at 72
    EXPECT_EQ(steps, (std::vector<std::pair<int, std::uint32_t>>{
                         {8, 63}, {16, 62}, {24, 61}, {32, 60}, {40, 59}, {48, 58}, {56, 57}, {64, 56}}));
}

TEST(Overlay, CoveringScheduleAndEdges) {
    Overlay first{0, 1};
    EXPECT_TRUE(update_overlay(first).empty());
    EXPECT_EQ(first, (Overlay{1, 1}));

    Overlay o{72, 2};
    std::vector<std::pair<int, std::uint32_t>> steps;
    int calls = 0;
    while (o.mode == 2) {
        const auto writes = update_overlay(o);
        ++calls;
        // Here the counter is read after the call: the covering steps land at 64 down to 8 with
        // characters 56 up to 63, the uncovering order reversed.
        if (writes.size() == 552u) steps.emplace_back(o.counter, writes.front().character);
        if (o.mode == 0) {
            ASSERT_EQ(writes.size(), 1104u);
            EXPECT_EQ(writes.front().attribute, 5u);
        }
    }
    EXPECT_EQ(calls, 73);
    EXPECT_EQ(steps, (std::vector<std::pair<int, std::uint32_t>>{
                         {64, 56}, {56, 57}, {48, 58}, {40, 59}, {32, 60}, {24, 61}, {16, 62}, {8, 63}}));

    Overlay one{1, 2};
    // From counter 1, one call reaches 0 with no writes, and the next call writes the fill with
    // attribute 5 and ends in mode 0.
    EXPECT_TRUE(update_overlay(one).empty());
    EXPECT_EQ(one, (Overlay{0, 2}));
    EXPECT_EQ(update_overlay(one).size(), 1104u);
    EXPECT_EQ(one, (Overlay{0, 0}));

    // Modes 0 and 3, as well as unlisted values such as 4 and 9, leave the overlay untouched and
    // write nothing.
    for (const std::uint8_t mode : {0, 3, 4, 9}) {
        Overlay idle{40, mode};
        EXPECT_TRUE(update_overlay(idle).empty());
        EXPECT_EQ(idle, (Overlay{40, mode}));
    }
}

}  // namespace
}  // namespace vesk::portable::transition

namespace vesk::portable::session {
namespace {

// Owns one of each actor system, so a test can inspect them after `initialize_actors` works
// through the `Actors` bundle.
struct World {
    player::Movement movement;
    shot::System shots;
    enemy::System enemies;
    bullet::System bullets;
    spark::System sparks;
    gather::System gathers;
    circle::System circles;
    item::Pool items;
    pointnum::System point_numbers;
    item::ScoreState score_state;
    score::Snapshot score;
    randring::SharedRandomRing ring;
    item::EnemyDropSequence drops;

    Actors actors() {
        return Actors{movement, shots, enemies, bullets, sparks, gathers, circles, items,
                      point_numbers, score_state, score, ring, drops};
    }

    // Every pool busy and every kept counter marked.
    void dirty() {
        // Puts a non-default value in every pool and in counters, so the checks can tell which
        // ones initialization resets and which it keeps.
        movement.motion.current = {1, 2};
        movement.motion.previous = {3, 4};
        movement.motion.velocity = {5, 6};
        movement.last_direction = 7;
        shot::Snapshot s;
        s.slots[3].state = 1;
        s.trigger = 9;
        s.laser.time = 40;
        s.laser.width_class = 3;
        s.laser.phase = 5;
        s.total_damage = 1234;
        s.pattern_counter = 6;
        shots = shot::System(s);
        shots.allocate({0, 0});
        for (auto& e : enemies.entities) e.state = 1;
        enemies.gone = 4;
        enemies.killed = 3;
        enemies.score_total = 99;
        enemies.homing_target = {7, 8};
        enemies.player_touched = true;
        enemies.render[0].visible = true;
        bullets.entities[5].state = 1;
        bullets.bonus_timer = 3;
        bullets.graze_count = 77;
        bullets.slowdown = 2;
        bullets.player_hit = true;
        bullets.clear_timer = 12;
        bullets.score = 500;
        bullets.conversion_total = 600;
        bullets.special_count = 4;
        sparks.slots[2].state = 1;
        sparks.ring_offset = 0x1234;
        gathers.circles[1].state = 1;
        gathers.gather_template = {{11, 12}, {13, 14}, 15, 16, 17, 18, 19};
        circles.circles[0].state = 1;
        circles.colour = 4;
        items.items[0].state = 1;
        items.made = 21;
        items.splashes.cursor = 5;
        point_numbers.entries[0].state = 1;
        point_numbers.cursors = {3, 4};
        point_numbers.draws.push_back({});
        point_numbers.list_marker = 6;
        score_state.dream_level = 3;
        score_state.dream_value = 40;
        score_state.point_items = 12;
        score_state.power = 100;
        score.score_digits = {0, 1, 2, 3, 0, 0, 0, 0};
        ring.position = 77;
        ring.samples = 500;
        drops.counter = 99;
    }
};

TEST(SessionInitialize, ResetsPoolsKeepsRunCountersAndRefillsTheRing) {
    World w;
    w.dirty();
    int calls = 0;
    auto actors = w.actors();
    // The source returns 0, 1, 2, and so on, truncated to 8 bits, so each draw's value shows its
    // position in the draw order.
    initialize_actors(actors, [&calls] { return static_cast<std::uint8_t>(calls++); });

    // The position returns to `kStart`, while velocity and last direction are kept.
    EXPECT_EQ(w.movement.motion.current, player::Movement::kStart);
    EXPECT_EQ(w.movement.motion.previous, player::Movement::kStart);
    EXPECT_EQ(w.movement.motion.velocity, (motion::Point{5, 6}));
    EXPECT_EQ(w.movement.last_direction, 7);

    EXPECT_EQ(w.shots.snapshot().slots, shot::Snapshot{}.slots);
    EXPECT_EQ(w.shots.snapshot().trigger, 0);
    EXPECT_EQ(w.shots.snapshot().laser.time, 0);
    EXPECT_EQ(w.shots.snapshot().laser.width_class, 0);
    // Slots, trigger, laser time and width are cleared; laser phase, total damage and pattern
    // counter are kept.
    EXPECT_EQ(w.shots.snapshot().laser.phase, 5);
    EXPECT_EQ(w.shots.snapshot().total_damage, 1234u);
    EXPECT_EQ(w.shots.snapshot().pattern_counter, 6);
    EXPECT_EQ(w.shots.cursor(), 0u);

    for (const auto& e : w.enemies.entities) {
        enemy::Entity expected;
        // Every enemy returns to the default entity except for `script_id`, which is set to
        // 0xFFFF.
        expected.script_id = 0xFFFF;
        EXPECT_EQ(e, expected);
    }
    EXPECT_FALSE(w.enemies.player_touched);
    EXPECT_FALSE(w.enemies.render[0].visible);
    EXPECT_EQ(w.enemies.gone, 4);
    EXPECT_EQ(w.enemies.killed, 3);
    EXPECT_EQ(w.enemies.score_total, 99u);
    EXPECT_EQ(w.enemies.homing_target, (motion::Point{7, 8}));

    EXPECT_EQ(w.bullets.entities[5], bullet::Entity{});
    EXPECT_EQ(w.bullets.bonus_timer, 0);
    EXPECT_EQ(w.bullets.graze_count, 0);
    // Slowdown is reset to 1, not 0, while the clear timer, score and conversion counters are
    // kept.
    EXPECT_EQ(w.bullets.slowdown, 1);
    EXPECT_FALSE(w.bullets.player_hit);
    EXPECT_EQ(w.bullets.clear_timer, 12);
    EXPECT_EQ(w.bullets.score, 500u);
    EXPECT_EQ(w.bullets.conversion_total, 600u);
    EXPECT_EQ(w.bullets.special_count, 4);

    EXPECT_EQ(w.sparks.slots[2].state, 0);
    EXPECT_EQ(w.sparks.ring_offset, 0x1200);  // its low byte cleared by the angle set-up

    EXPECT_EQ(w.gathers.circles[1], gather::Circle{});
    // Only the template's first point survives; the other fields get fixed values.
    EXPECT_EQ(w.gathers.gather_template, (gather::Template{{11, 12}, {0, 0}, 1024, 8, 0, 9, 2}));

    EXPECT_EQ(w.circles.circles[0], circle::Circle{});
    EXPECT_EQ(w.circles.colour, 13);

    EXPECT_EQ(w.items.items[0], item::Item{});
    EXPECT_EQ(w.items.splashes, item::Splashes{});
    EXPECT_EQ(w.items.made, 21);

    EXPECT_EQ(w.point_numbers.entries[0], pointnum::Entry{});
    EXPECT_TRUE(w.point_numbers.draws.empty());
    EXPECT_EQ(w.point_numbers.cursors, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(w.point_numbers.list_marker, 6);

    EXPECT_EQ(w.score_state.dream_level, 0);
    EXPECT_EQ(w.score_state.dream_value, 0);
    EXPECT_EQ(w.score_state.point_items, 0);
    // Dream and point counts are zeroed, but power is kept.
    EXPECT_EQ(w.score_state.power, 100);

    // Ring bytes 255 down to 0 take calls 0..255; then the drop sequence, then 96 spark angles.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(w.ring.bytes[i], 255 - i);
    EXPECT_EQ(w.ring.position, 0);
    EXPECT_EQ(w.ring.samples, 0u);
    // Draw 256 wraps to value 0, so the drop counter becomes 0.
    EXPECT_EQ(w.drops.counter, 256 & 15);
    EXPECT_EQ(w.sparks.slots[0].angle, static_cast<std::uint8_t>(257));
    EXPECT_EQ(w.sparks.slots[95].angle, static_cast<std::uint8_t>(257 + 95));
    EXPECT_EQ(calls, 256 + 1 + 96);

    // The score was rendered: its text holds the score row.
    EXPECT_EQ(w.score.text, (std::array<std::uint8_t, 8>{0xA0, 0xA0, 0xA0, 0xA0, 0xA3, 0xA2, 0xA1, 0xA0}));
}

TEST(SessionInitialize, EmptySourceThrowsAfterThePoolsWereReset) {
    World w;
    w.dirty();
    auto actors = w.actors();
    // Calling an empty `std::function` throws. Pools reset before the first draw, so they are
    // already cleared, but the drop sequence, which follows the ring fill, is never reached.
    EXPECT_THROW(initialize_actors(actors, RandomSource{}), std::bad_function_call);
    EXPECT_EQ(w.bullets.graze_count, 0);
    EXPECT_EQ(w.circles.colour, 13);
    EXPECT_EQ(w.score_state.point_items, 0);
    EXPECT_EQ(w.drops.counter, 99);  // not reached
}

TEST(SessionMidbosses, StartRecordsKeepTheOtherFields) {
    midboss::Snapshot base;
    base.sprite = 140;
    base.active = 1;
    base.phase = 7;
    base.phase_frame = 33;
    base.hp_bar = 64;
    base.work = 9;
    struct Case {
        midboss::Snapshot (*prepare)(midboss::Snapshot);
        motion::Point start, velocity;
        std::uint16_t frame;
        std::int16_t hp;
    };
    const Case cases[] = {
        {prepare_stage2_midboss, {3072, -512}, {0, 16}, 2600, 750},
        {prepare_stage3_midboss, {3072, -512}, {0, 64}, 1600, 850},
        {prepare_stage4_midboss, {2304, -512}, {64, 32}, 2800, 1200},
    };
    for (const auto& c : cases) {
        // Each preparer sets motion to start, start and velocity, along with the start frame and
        // hp. It clears sprite and active and keeps phase, phase frame, hp bar and work from the
        // input.
        const midboss::Snapshot s = c.prepare(base);
        midboss::Snapshot expected = base;
        expected.motion = {c.start, c.start, c.velocity};
        expected.start_frame = c.frame;
        expected.hp = c.hp;
        expected.sprite = 0;
        expected.active = 0;
        EXPECT_EQ(s, expected);
    }
}

}  // namespace
}  // namespace vesk::portable::session
