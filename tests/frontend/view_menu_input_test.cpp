/*
 * Tests the title menu's input handling in the front end: the sounds each screen, page and input
 * plays, option edits and music restarts, the re-render after each input, the bookkeeping of page
 * changes within one refresh, what character selection offers, the saves on game start and on
 * quit, the opening of the ranking and the Music Room, pause requests in MAIN, and the joystick's
 * mapping onto menu inputs. Each test builds a fresh `Title` (or a bare front end), feeds `Input`
 * values through `FrontEnd::input` or `joystick_menu`, and checks the front end's fields, the
 * files in the temporary directory and the sound actions the observer recorded. The sound observer
 * is installed after OP's sound is entered, so only actions carried out afterwards are collected.
 */
#include "frontend/view_menu_input.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Input = vp::menu::Input;
using Program = vp::application::Program;
using vp::sound::Action;

// Expected for every cursor move that makes a sound: up and down on the main and option menus,
// left and right on the character page, down on the shot page.
const Action kCursor{Action::replay, 1, {}};
// Expected for opening the options, the back item, confirming a character or a shot, and as the
// first action when the ranking opens.
const Action kChoose{Action::replay, 11, {}};
// Follows `kChoose` when confirming a shot starts the game.
const Action kGameStart{Action::command, 0x020A, {}};
// The title music restarted under new options.
const std::vector<Action> kRestart{
    {Action::command, 0x0100, {}}, {Action::load, 0x0600, "op"}, {Action::command, 0, {}}};

// Bytes 6..8 tell the two save forms apart: the full record zeroes them, an update keeps them.
const std::vector<std::uint8_t> kStoredConfig{1, 3, 2, 2, 1, 1, 9, 9, 9, 10};

// The title menu over MAIN data without the start-up scene, with both stores open and OP's sound
// entered. `actions` collects every sound action carried out from here on.
struct Title {
    // Declared before `assets` and `front` because members are initialized in declaration order
    // and `assets` is built from `dir.path()`.
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    // Created in the constructor body, after PAVO.CFG has been written, so the file already exists
    // whenever the front end is built.
    std::unique_ptr<vp::FrontEnd> front;
    // Only `action_done` events, in the order they were carried out; tests clear it before the
    // input they want to measure.
    std::vector<Action> actions;

    // A null `use` falls back to this fixture's own assets; `stores` false leaves both stores
    // null, which the quit-without-store test relies on.
    explicit Title(const vp::MainAssets* use = nullptr, bool stores = true) {
        vt::write_bytes(dir / "PAVO.CFG", kStoredConfig);
        front = vt::front_end(use != nullptr ? use : &assets);
        if (stores) {
            front->configuration_store = std::make_unique<vp::configuration::HostStore>(dir.path());
            front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
        }
        // Called before the observer below is set, so any actions from entering OP's sound are not
        // recorded.
        front->ensure_op_sound();
        front->sound_scene_observer = [this](const vp::sound::SceneEvent& e) {
            if (e.kind == vp::sound::SceneEvent::action_done) actions.push_back(e.action);
        };
    }

    // Every input here is expected to return false (no quit), so this helper must not be used for
    // an input that leaves the title.
    void inputs(const std::vector<Input>& xs) {
        for (Input x : xs) EXPECT_FALSE(front->input(x));
    }
};

// The menu reads only the joystick's `pressed` byte; the device is never asked.
struct NoStick : vp::host_joystick::Device {
    // Always returns an empty reading; the tests set `pressed` and `held` directly on the
    // `Joystick` instead.
    vp::host_joystick::Reading read() override { return {}; }
};

// One row of the sound table: the page is reached by `before`, then `x` alone is measured against
// `sounds`.
struct SoundCase {
    std::string name;
    std::vector<Input> before;  // played first, their sounds not counted
    Input x;
    std::vector<Action> sounds;
    bool starts_main = false;  // the entry into MAIN may send sounds of its own after these
};

}  // namespace

// Each case gets a fresh `Title`, so the cursor always starts on the main menu's first item before
// `before` runs.
TEST(FrontEndMenuInput, SoundsByScreenPageAndInput) {
    const std::vector<SoundCase> cases = {
        {"main up", {}, Input::up, {kCursor}},
        {"main down", {}, Input::down, {kCursor}},
        {"main left is silent", {}, Input::left, {}},
        {"main right is silent", {}, Input::right, {}},
        {"confirm on options opens them", {Input::down, Input::down, Input::down}, Input::confirm, {kChoose}},
        {"option up", {Input::up, Input::up, Input::confirm}, Input::up, {kCursor}},
        {"option left changes silently", {Input::up, Input::up, Input::confirm}, Input::left, {}},
        {"option confirm on a value is silent", {Input::up, Input::up, Input::confirm}, Input::confirm, {}},
        {"option cancel is silent", {Input::up, Input::up, Input::confirm}, Input::cancel, {}},
        {"BGM change restarts the music",
         {Input::up, Input::up, Input::confirm, Input::down, Input::down, Input::down},
         Input::right,
         kRestart},
        {"BGM change by confirm restarts it",
         {Input::up, Input::up, Input::confirm, Input::down, Input::down, Input::down},
         Input::confirm,
         kRestart},
        {"other option changes do not",
         {Input::up, Input::up, Input::confirm, Input::down, Input::down},
         Input::right,
         {}},
        {"reset restarts it silently, options unchanged",
         {Input::up, Input::up, Input::confirm, Input::up, Input::up},
         Input::confirm,
         kRestart},
        {"back plays the choose sound", {Input::up, Input::up, Input::confirm, Input::up}, Input::confirm, {kChoose}},
        {"character left", {Input::confirm}, Input::left, {kCursor}},
        {"character right", {Input::confirm}, Input::right, {kCursor}},
        {"character up is silent", {Input::confirm}, Input::up, {}},
        {"character confirm", {Input::confirm}, Input::confirm, {kChoose}},
        {"character cancel is silent", {Input::confirm}, Input::cancel, {}},
        {"shot down", {Input::confirm, Input::confirm}, Input::down, {kCursor}},
        {"shot left is silent", {Input::confirm, Input::confirm}, Input::left, {}},
        {"shot cancel is silent", {Input::confirm, Input::confirm}, Input::cancel, {}},
        {"shot confirm starts the game", {Input::confirm, Input::confirm}, Input::confirm, {kChoose, kGameStart}, true},
    };
    for (const SoundCase& c : cases) {
        Title t;
        // Captures stdout to swallow the MAIN hand-off line that a game start prints; the text is
        // read and discarded after the input.
        testing::internal::CaptureStdout();
        t.inputs(c.before);
        // Clearing here drops the sounds of `before`, so only the sounds of `x` are compared.
        t.actions.clear();
        EXPECT_FALSE(t.front->input(c.x)) << c.name;
        testing::internal::GetCapturedStdout();
        // For a game start, the actions of the entry into MAIN beyond the expected ones are cut
        // off; if fewer came, the comparison below still fails.
        if (c.starts_main && t.actions.size() > c.sounds.size()) t.actions.resize(c.sounds.size());
        EXPECT_EQ(t.actions, c.sounds) << c.name;
    }
}

// Cursor 3 on the option page is the BGM entry, where right moves BGM from 2 to 0.
TEST(FrontEndMenuInput, OptionMenuEditsAndRestartsUnderTheNewSettings) {
    Title t;
    t.inputs({Input::up, Input::up, Input::confirm});  // quit item, wrapped to options
    ASSERT_TRUE(t.front->menu.in_options);
    t.inputs({Input::down, Input::down, Input::down});
    ASSERT_EQ(t.front->menu.cursor, 3);
    std::vector<vp::menu::Options> configured;
    // Replaces the fixture's observer, so from here only `configured` events are counted and no
    // actions are recorded.
    t.front->sound_scene_observer = [&](const vp::sound::SceneEvent& e) {
        if (e.kind == vp::sound::SceneEvent::configured) configured.push_back(e.options);
    };
    t.front->input(Input::right);  // BGM 2 -> 0
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_EQ(configured[0].bgm, 0);
    EXPECT_EQ(t.front->menu.options.bgm, 0);
    // Reset brings BGM 2 back: one restart, configured with the defaults.
    t.inputs({Input::down, Input::down, Input::down});
    t.front->input(Input::confirm);
    ASSERT_EQ(configured.size(), 2u);
    EXPECT_EQ(configured[1], vp::menu::reset_options);
    // Back to the main menu on the options entry; the edited options are kept in the menu only.
    t.inputs({Input::down, Input::confirm});
    EXPECT_FALSE(t.front->menu.in_options);
    EXPECT_EQ(t.front->menu.cursor, vp::menu::item_options);
    EXPECT_EQ(configured.size(), 2u);
}

// Pixels are compared rather than whole frames; down then up must give back exactly the first
// picture, so the picture depends only on the menu state.
TEST(FrontEndMenuInput, EveryInputRendersTheScreenAgain) {
    Title t;
    const vp::Frame before = t.front->frame;
    t.front->input(Input::down);
    EXPECT_NE(t.front->frame.pixels, before.pixels);
    EXPECT_EQ(t.front->frame.pixels, t.front->render().pixels);
    t.front->input(Input::up);
    EXPECT_EQ(t.front->frame.pixels, before.pixels);
}

// `idle_menu_override` marks a page change made since the last refresh, and its value records
// which page the first change led to; later inputs in the same refresh keep that value.
TEST(FrontEndMenuInput, TwoInputsInOneRefreshKeepTheFirstPage) {
    Title t;
    t.inputs({Input::up, Input::up});  // quit item, wrapped to options
    // A refresh clears the bookkeeping of those two.
    t.front->advance(0, false);
    // The up inputs stay on the main menu, so after the refresh no override is pending.
    EXPECT_FALSE(t.front->idle_menu_override);

    t.front->input(Input::confirm);  // opens the option menu
    EXPECT_TRUE(t.front->idle_menu_override);
    EXPECT_FALSE(t.front->idle_menu_override_value);
    // A second input in the same refresh leaves the recorded value of the first page change as it
    // was.
    t.front->input(Input::down);  // now on the option menu: the value stays
    EXPECT_FALSE(t.front->idle_menu_override_value);
    t.front->advance(0, false);
    EXPECT_FALSE(t.front->idle_menu_override);

    // Leaving the option page records true, the main menu, in contrast to the false recorded on
    // opening it.
    t.front->input(Input::cancel);  // from the option menu back to the main menu
    EXPECT_TRUE(t.front->idle_menu_override);
    EXPECT_TRUE(t.front->idle_menu_override_value);
    t.front->input(Input::down);
    EXPECT_TRUE(t.front->idle_menu_override_value);
}

TEST(FrontEndMenuInput, SelectionOffersWhatTheStartAndTheScoresAllow) {
    using Table = vp::selection::Availability;
    // Indexed by character then shot type; every pair is available.
    const Table all{{{true, true}, {true, true}}};
    struct Case {
        std::string name;
        bool extra;
        bool unlocked;
        Table expected;
        vp::application::Playchar first;
    };
    const std::vector<Case> cases = {
        {"start offers all", false, false, all, vp::application::Playchar{0}},
        {"Extra offers the cleared pairs", true, false, Table{{{false, false}, {false, true}}},
         vp::application::Playchar{1}},
        {"Extra with the choices unlocked offers all", true, true, all, vp::application::Playchar{0}},
    };
    for (const Case& c : cases) {
        Title t;
        // Only the second character cleared a difficulty, with its second shot type.
        t.front->op_scores.clears[1][2] = 0x02;
        // Rebuilding the menu with true adds the Extra entry one step below start, which the
        // single down reaches; the edited options are carried over.
        t.front->menu = vp::menu::State(true, t.front->menu.options);
        t.front->extra_choices_unlocked = c.unlocked;
        if (c.extra) t.inputs({Input::down});
        t.inputs({Input::confirm});
        EXPECT_EQ(t.front->screen, 1u) << c.name;
        EXPECT_EQ(t.front->extra_chosen, c.extra) << c.name;
        EXPECT_EQ(t.front->selection.availability, c.expected) << c.name;
        EXPECT_EQ(t.front->selection.character, c.first) << c.name;
        EXPECT_EQ(t.front->selection.phase, vp::selection::State::phase_character) << c.name;
        // Cancel on the character page returns to the title screen 0.
        t.inputs({Input::cancel});
        EXPECT_EQ(t.front->screen, 0u) << c.name;
    }
}

TEST(FrontEndMenuInput, AGameStartSavesStartsMainAndPrintsTheHandoff) {
    Title t;
    // Up twice wraps to options, confirm opens them, and left on the first entry lowers rank from
    // 1 to 0.
    t.inputs({Input::up, Input::up, Input::confirm, Input::left});  // options: rank 1 -> 0
    t.inputs({Input::up, Input::confirm});                         // back
    t.inputs({Input::up, Input::up, Input::up});                   // to start, past Extra
    ASSERT_EQ(t.front->menu.cursor, vp::menu::item_start);
    // Confirm opens character selection, right picks character 1, confirm moves to the shot page;
    // the next confirm takes shot 0.
    t.inputs({Input::confirm, Input::right, Input::confirm});
    testing::internal::CaptureStdout();
    t.actions.clear();
    EXPECT_FALSE(t.front->input(Input::confirm));
    // The generation printed is the one MAIN runs under, the fixture's OP generation raised by the
    // hand-off.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MAIN handoff playchar=1 shot=0 generation=2\n");
    ASSERT_GE(t.actions.size(), 2u);
    EXPECT_EQ(t.actions[0], kChoose);
    EXPECT_EQ(t.actions[1], kGameStart);
    EXPECT_EQ(t.front->screen, 2u);
    EXPECT_EQ(t.front->application.program, Program::main);
    EXPECT_EQ(t.front->application.playchar, vp::application::Playchar{1});
    EXPECT_EQ(t.front->application.options.rank, 0);
    // An update of the stored record: the options with their checksum, bytes 6..8 kept.
    EXPECT_EQ(vt::read_bytes(t.dir / "PAVO.CFG"), (std::vector<std::uint8_t>{0, 3, 2, 2, 1, 1, 9, 9, 9, 9}));
    // The entry into MAIN reset its input record.
    EXPECT_FALSE(t.front->pause_requested);
    EXPECT_FALSE(t.front->main_input_primed);
}

TEST(FrontEndMenuInput, AnExtraStartPrintsItsGeneration) {
    Title t;
    // Unlocking the choices makes every pair available, so character 0 and shot 1 can be chosen on
    // the Extra route.
    t.front->extra_choices_unlocked = true;
    t.front->menu = vp::menu::State(true, t.front->menu.options);
    // Down reaches Extra, confirm opens selection, confirm takes character 0, down moves to shot
    // 1.
    t.inputs({Input::down, Input::confirm, Input::confirm, Input::down});
    testing::internal::CaptureStdout();
    t.front->input(Input::confirm);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MAIN handoff playchar=0 shot=1 generation=2\n");
    EXPECT_TRUE(t.front->extra_chosen);
    EXPECT_EQ(t.front->application.program, Program::main);
    // An Extra start puts the application on stage 6 rather than the first stage.
    EXPECT_EQ(t.front->application.stage, 6);
}

TEST(FrontEndMenuInput, QuitSavesAFullRecordAndLeavesTheTitle) {
    struct Case {
        std::string name;
        std::vector<Input> inputs;
    };
    const std::vector<Case> cases = {
        {"cancel on the main menu", {Input::cancel}},
        {"the quit item", {Input::down, Input::confirm}},
    };
    for (const Case& c : cases) {
        Title t;
        // On the option page, down reaches the lives entry and right raises lives from 3 to 4.
        t.inputs({Input::up, Input::up, Input::confirm, Input::down, Input::right});  // lives 3 -> 4
        t.inputs({Input::cancel});  // back on the main menu, on the options entry
        bool quit = false;
        // Only the last input's result is kept; in the quit-item case, down from the options entry
        // reaches the quit item first.
        for (Input x : c.inputs) quit = t.front->input(x);
        EXPECT_TRUE(quit) << c.name;
        EXPECT_EQ(t.front->application.program, Program::exited) << c.name;
        EXPECT_EQ(t.front->application.options.lives, 4) << c.name;
        EXPECT_EQ(t.front->runtime, nullptr) << c.name;
        EXPECT_EQ(t.front->timeline->program, Program::exited) << c.name;
        // A full record: bytes 6..8 are zeroed instead of keeping the stored 9s, unlike the update
        // a game start writes.
        EXPECT_EQ(vt::read_bytes(t.dir / "PAVO.CFG"), (std::vector<std::uint8_t>{1, 4, 2, 2, 1, 1, 0, 0, 0, 11}))
            << c.name;
    }
}

TEST(FrontEndMenuInput, QuitWithoutAConfigurationStoreSavesNothing) {
    // Without stores, quitting still exits, and PAVO.CFG keeps the bytes the fixture wrote.
    Title t(nullptr, false);
    EXPECT_TRUE(t.front->input(Input::cancel));
    EXPECT_EQ(t.front->application.program, Program::exited);
    EXPECT_EQ(vt::read_bytes(t.dir / "PAVO.CFG"), kStoredConfig);
}

TEST(FrontEndMenuInput, TheRankingOpensOverAFreshScoreStore) {
    Title t;
    std::vector<vp::op_ranking::Event> seen;
    t.front->ranking_observer = [&](const vp::op_ranking::Event& e) { seen.push_back(e); };
    // Raises rank from 1 to 2 so the ranking can be seen to open at the edited rank.
    t.inputs({Input::up, Input::up, Input::confirm, Input::right});  // rank 1 -> 2
    // Up and confirm select the back item; two more ups from the options entry reach the ranking
    // item.
    t.inputs({Input::up, Input::confirm, Input::up, Input::up});
    ASSERT_EQ(t.front->menu.cursor, vp::menu::item_ranking);
    const vp::score_file::HostStore* old_store = t.front->score_store.get();
    const vp::Frame menu = t.front->render();
    t.actions.clear();
    t.inputs({Input::confirm});
    EXPECT_EQ(t.front->screen, 4u);
    ASSERT_NE(t.front->ranking, nullptr);
    ASSERT_NE(t.front->ranking_renderer, nullptr);
    // Opening the ranking replaces the score store with a new one, so the store's pointer changes.
    EXPECT_NE(t.front->score_store.get(), old_store);
    EXPECT_EQ(t.front->ranking->rank, 2);
    EXPECT_EQ(t.front->application.options.rank, 2);
    // The scene's first events reached the renderer, the sound and the observer, in that order.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().kind, vp::op_ranking::Kind::sound);
    ASSERT_FALSE(t.actions.empty());
    EXPECT_EQ(t.actions.front(), kChoose);
    EXPECT_NE(std::find(t.actions.begin(), t.actions.end(), Action{Action::load, 0x0600, "name"}), t.actions.end());
    // The ranking starts over the title menu as it was shown.
    EXPECT_EQ(t.front->ranking_renderer->canvas.pages[0], menu.indices);
    EXPECT_EQ(t.front->ranking_renderer->canvas.pages[1], menu.indices);
    // Its score operations reach the new store.
    EXPECT_EQ(&t.front->ranking->file, &t.front->score_store->file);
}

TEST(FrontEndMenuInput, TheMusicRoomOpensOverTheTitleAndCountsItsDraws) {
    Title t;
    std::vector<vp::op_music::Event> seen;
    t.front->music_observer = [&](const vp::op_music::Event& e) { seen.push_back(e); };
    // Set so the test can see the Music Room clear the title lines and free the title resources on
    // opening.
    t.front->title_lines = {"copy 0"};
    t.inputs({Input::down, Input::down});
    ASSERT_EQ(t.front->menu.cursor, vp::menu::item_music_room);
    const vp::Frame menu = t.front->render();
    t.inputs({Input::confirm});
    EXPECT_EQ(t.front->screen, 5u);
    ASSERT_NE(t.front->music, nullptr);
    ASSERT_NE(t.front->music_renderer, nullptr);
    EXPECT_TRUE(t.front->title_lines.empty());
    EXPECT_EQ(t.front->title_resources, nullptr);
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(&t.front->music->state, &t.front->music_state);
    // Every process random value the room draws is counted.
    const std::uint32_t draws = t.front->music_random_draws;
    // Draws through the room's own random source; the front end's counter must rise by exactly
    // one.
    t.front->music->random();
    EXPECT_EQ(t.front->music_random_draws, draws + 1);
    EXPECT_EQ(t.front->frame.pixels, t.front->render().pixels);
    EXPECT_NE(t.front->frame.pixels, menu.pixels);
}

TEST(FrontEndMenuInput, RankingAndMusicRoomRefuseWithoutTheirData) {
    struct Case {
        std::string name;
        std::function<void(vp::MainAssets&)> edit;
        bool assets = true;
        bool stores = true;
        std::vector<Input> inputs;
        std::string message;
        // The choose sound leaves the front end on another screen, whose picture has no index page.
        bool screen_moves = false;
    };
    const std::vector<Input> ranking{Input::down, Input::confirm};
    const std::vector<Input> music{Input::down, Input::down, Input::confirm};
    const std::vector<Case> cases = {
        {"ranking without assets", {}, false, true, ranking, "OP ranking assets/storage missing"},
        {"ranking without a score store", {}, true, false, ranking, "OP ranking assets/storage missing"},
        {"ranking without SCNUM.BFT", [](vp::MainAssets& a) { a.op_ranking.score_digits.clear(); }, true, true,
         ranking, "OP ranking assets/storage missing"},
        {"Music Room without assets", {}, false, true, music, "Music Room assets missing"},
        {"Music Room text one byte short", [](vp::MainAssets& a) { a.op_music.song_text.pop_back(); }, true, true,
         music, "Music Room assets missing"},
        {"Music Room text one byte long", [](vp::MainAssets& a) { a.op_music.song_text.push_back(0); }, true, true,
         music, "Music Room assets missing"},
        {"ranking over a picture without indices", {}, true, true, ranking, "OP menu indexed page missing", true},
        {"Music Room over a picture without indices", {}, true, true, music, "Music Room initial indexed page missing",
         true},
    };
    for (const Case& c : cases) {
        vt::TempDir dir;
        vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
        if (c.edit) c.edit(assets);
        auto front = vt::front_end(c.assets ? &assets : nullptr);
        if (c.stores) front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
        // All inputs but the last are sent outside the throw check; only the final confirm is
        // expected to throw.
        for (std::size_t i = 0; i + 1 < c.inputs.size(); ++i) front->input(c.inputs[i]);
        if (c.screen_moves) {
            vp::FrontEnd* f = front.get();
            front->sound_scene_observer = [f](const vp::sound::SceneEvent& e) {
                // Screen 6 is chosen because it has no fade, so the picture the opening reads has
                // no index page.
                if (e.kind == vp::sound::SceneEvent::action_done && e.action == kChoose) f->screen = 6;  // no fade
            };
        }
        vt::expect_throw_message<std::runtime_error>([&] { front->input(c.inputs.back()); }, c.message);
        // A refusal leaves the screen where it was when the error was raised, and neither scene is
        // kept.
        EXPECT_EQ(front->screen, c.screen_moves ? 6u : 0u) << c.name;
        EXPECT_EQ(front->ranking, nullptr) << c.name;
        EXPECT_EQ(front->music, nullptr) << c.name;
    }
}

// A cancel on screen 2 requests the pause while play may be paused, even before the game state
// exists; the demo, an open pause, a fade and Game Over each block it, and only cancel requests
// it.
TEST(FrontEndMenuInput, CancelInMainRequestsThePauseOnlyWhereItMayRun) {
    struct Case {
        std::string name;
        std::function<void(vp::FrontEnd&)> setup;
        Input x;
        bool requested;
    };
    const auto with_game = [](vp::FrontEnd& f) {
        f.game = std::make_unique<vp::gameplay::State>(f.application, vp::gameplay::Mode::ordinary,
                                                       vp::player::LifeState{}, nullptr);
    };
    const std::vector<Case> cases = {
        {"live game", with_game, Input::cancel, true},
        {"before the game exists", [](vp::FrontEnd&) {}, Input::cancel, true},
        {"other inputs do nothing", with_game, Input::confirm, false},
        {"up does nothing", with_game, Input::up, false},
        {"in the demo",
         [&](vp::FrontEnd& f) {
             with_game(f);
             f.application.demo_number = 1;
         },
         Input::cancel, false},
        {"while paused",
         [&](vp::FrontEnd& f) {
             with_game(f);
             // Set before the pause is created so the pause has a picture to freeze.
             f.pause_frame = f.render();  // the picture a pause freezes
             f.pause.emplace(f.clock, 0, vp::pause::Sink{});
         },
         Input::cancel, false},
        {"during a fade", [](vp::FrontEnd& f) { f.fade.emplace(10); }, Input::cancel, false},
        {"during Game Over",
         [&](vp::FrontEnd& f) {
             with_game(f);
             vp::gameplay::State& g = *f.game;
             g.gameover_context.emplace();
             // The context's pointers are tied to the game's own score before the Game Over scene
             // is built over that context.
             g.gameover_context->score_state = &g.score_state;
             g.gameover_context->score = &g.score;
             g.gameover = std::make_unique<vp::gameover::Scene>(*g.gameover_context, 0, nullptr);
         },
         Input::cancel, false},
    };
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    for (const Case& c : cases) {
        // With MAIN data: the sprites that the picture of a live game needs.
        auto front = vt::front_end(&assets);
        front->application.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
        front->screen = 2;
        c.setup(*front);
        EXPECT_FALSE(front->input(c.x)) << c.name;
        EXPECT_EQ(front->pause_requested, c.requested) << c.name;
        EXPECT_EQ(front->screen, 2u) << c.name;
    }
}

TEST(FrontEndMenuInput, ScreensWithoutMenusIgnoreInput) {
    // Screens 3 to 9 have no menus: every input returns false, changes no screen, requests no
    // pause and leaves the menu at its default state.
    for (std::uint32_t screen : {3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
        auto front = vt::front_end(nullptr);
        front->screen = screen;
        for (Input x : {Input::up, Input::down, Input::left, Input::right, Input::confirm, Input::cancel}) {
            EXPECT_FALSE(front->input(x));
        }
        EXPECT_EQ(front->screen, screen);
        EXPECT_FALSE(front->pause_requested);
        EXPECT_EQ(front->menu, (vp::menu::State{false, vp::menu::Options{}}));
    }
}

// A press of both is taken in the joystick's order: up moves to the quit item, then the first
// button confirms it and `joystick_menu` reports the quit.
TEST(FrontEndMenuInput, TheJoystickPassesNewButtonsInItsOrder) {
    Title t;
    vp::host_joystick::Joystick stick(std::make_unique<NoStick>());
    // Up and the first button together: up first (to the quit item), then confirm quits.
    stick.pressed = vp::host_joystick::stick_up | vp::host_joystick::button1;
    EXPECT_TRUE(vp::joystick_menu(*t.front, stick));
    EXPECT_EQ(t.actions, (std::vector<Action>{kCursor, kChoose}));
    EXPECT_EQ(t.front->application.program, Program::exited);
}

TEST(FrontEndMenuInput, TheJoystickMovesWithoutQuitting) {
    Title t;
    vp::host_joystick::Joystick stick(std::make_unique<NoStick>());
    // Held bits alone pass nothing on; only `pressed` produces inputs.
    stick.held = 0x3F;
    stick.pressed = 0;
    EXPECT_FALSE(vp::joystick_menu(*t.front, stick));
    EXPECT_TRUE(t.actions.empty());
    // Down moves from start to the ranking item with one cursor sound; right on the main menu is
    // silent.
    stick.pressed = vp::host_joystick::stick_down | vp::host_joystick::stick_right;
    EXPECT_FALSE(vp::joystick_menu(*t.front, stick));
    EXPECT_EQ(t.front->menu.cursor, vp::menu::item_ranking);
    EXPECT_EQ(t.actions, (std::vector<Action>{kCursor}));
}

// The second button is passed on as cancel: with no game yet it requests the pause, but over a
// live game it does not, unlike a cancel through `FrontEnd::input`.
TEST(FrontEndMenuInput, TheJoystickNeverPausesALiveGame) {
    vp::host_joystick::Joystick stick(std::make_unique<NoStick>());
    stick.pressed = vp::host_joystick::button2;
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    front->application.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
    front->screen = 2;
    EXPECT_FALSE(vp::joystick_menu(*front, stick));
    EXPECT_TRUE(front->pause_requested);  // no game yet: cancel is passed on
    front->pause_requested = false;
    front->game = std::make_unique<vp::gameplay::State>(front->application, vp::gameplay::Mode::ordinary,
                                                        vp::player::LifeState{}, nullptr);
    EXPECT_FALSE(vp::joystick_menu(*front, stick));
    EXPECT_FALSE(front->pause_requested);
}
