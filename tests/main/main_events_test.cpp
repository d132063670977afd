/*
 * Checks that the gameplay State's callbacks send events from enemies, the midboss, the boss,
 * bullets, stage departures and game-over input to the right game systems. Each test starts a
 * fresh game through MainRun with the front end off, asks State for a handler, and calls it with
 * hand-built events. It then checks the system the event should change and the event log State
 * keeps for that source. Some handlers take their inputs at creation, such as a FrameValues, a
 * background pointer or a departure record, so those must be filled in before the handler is made.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/main_state.hpp"
#include "support/main_runner.hpp"
#include "support/stage_writer.hpp"

namespace vesk::portable::gameplay {
namespace {

using vesk::test::MainRun;
using vesk::test::MainRunOptions;

// A background is created only on request; tests that need scrolling or tile writes pass true and
// hand run->background to the handler.
std::unique_ptr<MainRun> quiet_run(bool background = false) {
    MainRunOptions options;
    options.background = background;
    options.front_end = false;
    return MainRun::new_game(options);
}

// Only std::logic_error is caught, so any other exception escapes and fails the test. The message
// must match what() exactly.
template <typename F>
void expect_logic_error(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Death values 0 through 6 drop one item and 7 through 254 drop none; every death is logged with
// its value either way.
TEST(MainEvents, EnemyItemDropsByValue) {
    struct Case {
        std::uint16_t value;
        unsigned items;
    };
    for (const Case c : {Case{0, 1}, Case{6, 1}, Case{7, 0}, Case{100, 0}, Case{254, 0}}) {
        auto run = quiet_run();
        State& state = *run->state;
        State::FrameValues values;
        const enemy::EventCallback handler = state.enemy_handler(values);
        handler(enemy::Event{enemy::EventType::death, {3000, 2000}, c.value, 0, {}});
        EXPECT_EQ(vesk::test::active_items(state), c.items) << c.value;
        ASSERT_EQ(state.enemy_events.size(), 1u);
        EXPECT_EQ(state.enemy_events[0].value, c.value);
    }
    // 255 asks the drop sequence, which advances whether or not it drops.
    auto run = quiet_run();
    State& state = *run->state;
    State::FrameValues values;
    const enemy::EventCallback handler = state.enemy_handler(values);
    // The counter is read before the kill, because the sequence also advances on a kill that drops
    // nothing.
    const std::uint8_t counter = state.drop_sequence.counter;
    handler(enemy::Event{enemy::EventType::death, {3000, 2000}, 255, 0, {}});
    EXPECT_NE(state.drop_sequence.counter, counter);
}

TEST(MainEvents, EnemyFireAndSoundAndTile) {
    auto run = quiet_run(true);
    State& state = *run->state;
    // The bullet handler and background go into values before enemy_handler is called, since fire
    // and tile events act through them.
    State::FrameValues values;
    values.background = &*run->background;
    values.bullet_handler = state.bullet_handler();
    values.bullet.difficulty = 1;
    values.bullet.play_rank = 16;
    const enemy::EventCallback handler = state.enemy_handler(values);
    std::vector<sound::Action> sounds;
    state.sound_hook = [&](const sound::Action& a) { sounds.push_back(a); };
    // A sound event becomes a play action with the event value as its number, passed to
    // sound_hook.
    handler(enemy::Event{enemy::EventType::sound, {}, 9, 0, {}});
    EXPECT_EQ(sounds, (std::vector<sound::Action>{{sound::Action::play, 9, {}}}));
    enemy::BulletTemplate volley;
    volley.spawn_mode = 1;
    volley.origin = {3000, 1000};
    volley.speed = 32;
    volley.count = 3;
    handler(enemy::Event{enemy::EventType::fire, {3000, 1000}, 0, 0, volley});
    EXPECT_GT(vesk::test::active_bullets(state), 0u);
    const stage::Background before = *run->background;
    // The tile write changes the background, and the log now holds all three events, sound, fire
    // and tile.
    handler(enemy::Event{enemy::EventType::background_tile, {1000, 1000}, vesk::test::tile_word(3), 0, {}});
    EXPECT_NE(*run->background, before);
    EXPECT_EQ(state.enemy_events.size(), 3u);
}

TEST(MainEvents, MidbossEventsWithoutBackgroundAreOnlyLogged) {
    auto run = quiet_run();
    State& state = *run->state;
    // Without a background, kinds 0, 7 and 4 only add to midboss_events.
    const midboss::EventCallback handler = state.midboss_handler(nullptr);
    handler(midboss::Event{0, {100, 100}, 5, 0});
    handler(midboss::Event{7, {}, 0, 0});
    handler(midboss::Event{4, {}, 1, 0});
    EXPECT_EQ(state.midboss_events.size(), 3u);

    // Kind 3 moves the homing target to the event point, kind 8 puts the value into the shake
    // frames, and kind 11 with 0x0104 puts a bomb into the first item slot.
    handler(midboss::Event{3, {1234, 567}, 0, 0});
    EXPECT_EQ(state.homing_target, (motion::Point{1234, 567}));
    handler(midboss::Event{8, {}, 0xFFF0, 0});
    EXPECT_EQ(state.shake.frames, 0xFFF0);
    handler(midboss::Event{11, {3000, 3000}, 0x0104, 0});
    EXPECT_EQ(state.items.items[0].type, item::Type::bomb);

    auto with_background = quiet_run(true);
    State& other = *with_background->state;
    // With a background, kind 7 sets the scroll speed: 0x0300 leaves it at 0 and 0x0018 gives 24.
    const midboss::EventCallback scrolling = other.midboss_handler(&*with_background->background);
    scrolling(midboss::Event{7, {}, 0x0300, 0});
    EXPECT_EQ(with_background->background->speed, 0);
    scrolling(midboss::Event{7, {}, 0x0018, 0});
    EXPECT_EQ(with_background->background->speed, 24);
}

TEST(MainEvents, BossEvents) {
    auto run = quiet_run();
    State& state = *run->state;
    std::vector<sound::Action> sounds;
    state.sound_hook = [&](const sound::Action& a) { sounds.push_back(a); };
    const caddel::EventCallback handler = state.boss_handler();
    // A driver command is sent as a command action with the value in the low byte, here 0x0200
    // plus 10 giving 0x020A, while kSound plays its value directly.
    handler(caddel::Event{caddel::kDriverCommand, {}, 10, 0});
    handler(caddel::Event{caddel::kSound, {}, 12, 0});
    EXPECT_EQ(sounds, (std::vector<sound::Action>{{sound::Action::command, 0x020A, {}}, {sound::Action::play, 12, {}}}));
    // Two circle events starting from the same point fill slots 0 and 1 with different radii, 4
    // and 132.
    handler(caddel::Event{caddel::kCircle, {1600, 1600}, 0, 1});
    handler(caddel::Event{caddel::kCircle, {1600, 1600}, 0, 0});
    EXPECT_EQ(state.circles.circles[0].radius, 4);
    EXPECT_EQ(state.circles.circles[1].radius, 132);
    EXPECT_EQ(state.circles.circles[0].centre, (motion::Point{132, 116}));
    // An HP bar event with 100 of 100 sets hud_hp from 0 to 1.
    state.hud_hp = 0;
    handler(caddel::Event{caddel::kHpBar, {}, 100, 100});
    EXPECT_EQ(state.hud_hp, 1);
    handler(caddel::Event{1, {}, 0, 0});  // logged only
    // Six boss events were logged, one for each call including the unknown kind 1.
    EXPECT_EQ(state.boss_events.size(), 6u);
}

TEST(MainEvents, OrdinaryDepartureHandler) {
    auto run = quiet_run();
    State& state = *run->state;
    // The handler reads its graze amount from state.departure, so the record must exist before the
    // first event arrives.
    state.departure = transition::Departure{};
    state.departure->graze_amount = 9;
    const transition::EventCallback handler = state.departure_handler();
    for (const std::uint32_t kind : {6u, 7u, 8u}) {
        // Kinds 6, 7 and 8 belong to the final stage and throw here.
        expect_logic_error([&] { handler(transition::Event{kind, 0}); }, "final-stage callback in ordinary departure");
    }
    // Kind 1 copies the departure's graze amount into the resident stage graze, and kind 4 marks
    // the next stage ready and sets the stage to 1.
    handler(transition::Event{1, 0});
    EXPECT_EQ(run->resident.stage_graze, 9);
    handler(transition::Event{4, 0});
    EXPECT_TRUE(state.next_stage_ready);
    EXPECT_EQ(run->resident.stage, 1);
    handler(transition::Event{9, 0});  // beyond the kinds: nothing
    // Afterwards boss_events holds exactly two records, kinds 6 and 9, with empty points and zero
    // values.
    ASSERT_EQ(state.boss_events.size(), 2u);
    EXPECT_EQ(state.boss_events[0], (caddel::Event{6, {}, 0, 0}));
    EXPECT_EQ(state.boss_events[1], (caddel::Event{9, {}, 0, 0}));
}

TEST(MainEvents, GrazeDisplayWritesTheHud) {
    auto run = quiet_run();
    State& state = *run->state;
    const auto before = state.text.text;
    // graze_display returns a callback; calling it with 123 writes new text into the HUD buffer.
    state.graze_display()(123);
    EXPECT_NE(state.text.text, before);
}

// The hit test scores the shots' damage into the item score and throws sparks at the hits.
TEST(MainEvents, ShotHitTest) {
    auto run = quiet_run();
    State& state = *run->state;
    // allocate returns null when it cannot place the shot, so the test stops there instead of
    // dereferencing it.
    shot::Slot* slot = state.shots.allocate({3072, 3000});
    ASSERT_NE(slot, nullptr);
    slot->damage = 8;
    state.shots.update_entities({3072, 5000});
    const std::uint32_t item_score = state.score_state.item_score;
    const std::uint32_t before = state.shots.snapshot().total_damage;
    // The returned callback takes a target position and size and returns the damage dealt there.
    const caddel::Damage test = state.shot_hit_test(0, enemy::Context{});
    const std::uint16_t damage = test(state.shots.snapshot().slots[0].motion.current, {512, 512});
    EXPECT_GT(damage, 0);
    // The item score grows by exactly the amount the shots' total_damage grew.
    EXPECT_EQ(state.score_state.item_score - item_score, state.shots.snapshot().total_damage - before);
    // A small target far from the shot takes no damage.
    EXPECT_EQ(test({100, 100}, {16, 16}), 0);
}

TEST(MainEvents, GameOverSamplerKeepsTheWord) {
    auto run = quiet_run();
    State& state = *run->state;
    const gameover::Sampler source = [](pc98_input::Operation) { return pc98_input::Snapshot{0x1234, 1}; };
    // The wrapper passes the source's snapshot through unchanged and keeps its input word in
    // last_input, where gameover_input reads it back.
    const gameover::Sampler sampler = state.gameover_sampler(source);
    EXPECT_EQ(sampler(0), (pc98_input::Snapshot{0x1234, 1}));
    EXPECT_EQ(state.last_input, 0x1234);
    EXPECT_EQ(state.gameover_input()(), 0x1234);
    const gameover::Sampler empty;
    // An empty source is only called when the wrapper runs, so std::function throws
    // bad_function_call at that point.
    EXPECT_THROW(state.gameover_sampler(empty)(0), std::bad_function_call);
}


// Each bullet event kind acts on exactly one system; every event is logged first.
TEST(MainEvents, BulletEventsByKind) {
    struct Case {
        std::uint32_t kind;
        const char* changed;  // "sparks", "points", "popup", "gathers" or "" (logged only)
    };
    // Kind 2 turns the bullets' conversion_total into a pending popup. Kind 3 gets a larger value
    // pair, and kind 4 changes nothing besides the log.
    for (const Case c : {Case{0, "sparks"}, Case{1, "points"}, Case{2, "popup"}, Case{3, "gathers"}, Case{4, ""}}) {
        auto run = quiet_run();
        State& state = *run->state;
        state.bullets.conversion_total = 77;
        // Copies of each system are taken before the event, so any change, wanted or not, shows up
        // as inequality.
        const spark::System sparks = state.sparks;
        const pointnum::System points = state.point_numbers;
        const popup::Snapshot popup = state.popup;
        const gather::System gathers = state.gathers;
        bullet::Event event;
        event.kind = static_cast<bullet::EventKind>(c.kind);
        event.point = {3072, 2000};
        event.value = c.kind == 3 ? 1024 : 32;
        event.second_value = c.kind == 3 ? 8 : 2;
        state.bullet_handler()(event);
        ASSERT_EQ(state.bullet_events.size(), 1u) << c.kind;
        EXPECT_EQ(state.bullet_events[0], event);
        const std::string changed = c.changed;
        EXPECT_EQ(state.sparks != sparks, changed == "sparks") << c.kind;
        EXPECT_EQ(state.point_numbers != points, changed == "points") << c.kind;
        EXPECT_EQ(state.popup != popup, changed == "popup") << c.kind;
        EXPECT_EQ(state.gathers != gathers, changed == "gathers") << c.kind;
        if (changed == "popup") {
            EXPECT_TRUE(state.popup.pending);
            EXPECT_EQ(state.popup.kind, 2);
            EXPECT_EQ(state.popup.value, 77u);
        }
    }
}

// The final and Extra departure handlers record only what they act on, never the raw event.
TEST(MainEvents, FinalAndExtraDepartureHandlers) {
    {
        auto run = quiet_run();
        State& state = *run->state;
        // The final handler takes its departure record as an argument, while the Extra handler
        // reads state.extra_departure, which is why the second block fills that in first.
        transition::Departure record;
        record.graze_amount = 5;
        const transition::EventCallback handler = state.final_departure_handler(record);
        // After kinds 0, 1, 2, 7 and 6, the graze is copied, clear bonus events are set up,
        // extends reaches 10, and only two boss records are logged.
        for (const std::uint32_t kind : {0u, 1u, 2u, 7u, 6u}) handler(transition::Event{kind, 0});
        EXPECT_EQ(run->resident.stage_graze, 5);
        EXPECT_TRUE(state.clear_bonus_events.has_value());
        EXPECT_EQ(state.score.extends, 10);
        EXPECT_EQ(state.boss_events,
                  (std::vector<caddel::Event>{{11, {}, 60, 0}, {7, {}, 0, 0}}));
    }
    {
        auto run = quiet_run();
        State& state = *run->state;
        state.extra_departure = transition::Departure{};
        state.extra_departure->graze_amount = 6;
        const transition::EventCallback handler = state.extra_departure_handler();
        // With 8 in place of 7, the Extra handler logs three boss records, one of them kind 6.
        for (const std::uint32_t kind : {0u, 1u, 2u, 8u, 6u}) handler(transition::Event{kind, 0});
        EXPECT_EQ(run->resident.stage_graze, 6);
        EXPECT_TRUE(state.clear_bonus_events.has_value());
        EXPECT_EQ(state.score.extends, 10);
        EXPECT_EQ(state.boss_events,
                  (std::vector<caddel::Event>{{11, {}, 60, 0}, {6, {}, 0, 0}, {7, {}, 0, 0}}));
    }
}

}  // namespace
}  // namespace vesk::portable::gameplay
