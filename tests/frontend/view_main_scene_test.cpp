/*
 * Tests how the front end installs the MAIN scene and runs the pause over it. Each test builds a
 * `vt::LiveMain`, starts a normal, Extra or demo game, and checks what installation took from the
 * first stage's assets: palette, flash colour, song, stage program, replay and score store. The
 * pause tests use the `Paused` fixture, a game three refreshes in. They drive `advance` or
 * `try_begin_pause` with host words, then check when the pause opens, that the game frame stands
 * still, and the quit and resume paths. They also check the text sink and how Game Over events
 * reach the renderer's HUD plane.
 */
#include "frontend/view_main_picture.hpp"
#include "frontend/view_state.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/live_main.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;

// Returns colour 14 of a 16-colour palette stored as 48 RGB bytes, three per colour: 14 × 3 = 42,
// so the bytes at 42, 43 and 44. The game's flash colour is expected to equal this triple.
std::array<std::uint8_t, 3> colour14(const std::array<std::uint8_t, 48>& palette) {
    return {palette[42], palette[43], palette[44]};
}

}  // namespace

// Each case starts a game one way and checks what installation took from the first stage. For
// stage 0 the palette comes from the character's own stage-1 tile file. For any other stage it
// comes from the stage bundle, which must also supply the sprite stage number and program.
TEST(MainScene, InstallationTakesTheFirstStagesPaletteSongAndScript) {
    enum Start { normal, extra, demo };
    struct Case {
        const char* name;
        Start start;
        Playchar playchar;
        std::int32_t stage;
        std::vector<std::string> songs;
    };
    // Extra starts at stage 6 and the first demo at stage 3. The demo expects no song, so the
    // sound-action check below is skipped for it.
    const std::vector<Case> cases{
        {"stage 1, first character", normal, Playchar::tarin, 0, {"ST00"}},
        {"stage 1, second character", normal, Playchar::kessla, 0, {"ST10"}},
        {"Extra stage", extra, Playchar::tarin, 6, {"ST06"}},
        {"first demo (stage 4)", demo, Playchar::tarin, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::LiveMain m;
        if (c.start == normal) m.start_normal(c.playchar);
        if (c.start == extra) m.start_extra(c.playchar);
        if (c.start == demo) m.start_demo();
        vp::FrontEnd& f = *m.front;
        ASSERT_NE(f.game, nullptr);
        EXPECT_EQ(f.main_stage, c.stage);
        EXPECT_EQ(m.songs(), c.songs);
        // With a song, the action list must hold the load and end with command 0 carrying no data,
        // so it needs at least two entries.
        if (!c.songs.empty()) {
            // The load is followed by the start.
            ASSERT_GE(m.actions.size(), 2u);
            EXPECT_EQ(m.actions.back(), (vp::sound::Action{vp::sound::Action::command, 0, {}}));
        }
        std::array<std::uint8_t, 48> palette{};
        const vp::StageAssets* bundle = nullptr;
        // Stage 0 picks its tile file by character: tarin reads `stage0_mpn`, every other
        // character reads `stage0_mpn2`.
        if (c.stage == 0) {
            palette = vp::mpn_palette(c.playchar == Playchar::tarin ? m.assets.stage0_mpn : m.assets.stage0_mpn2);
        } else {
            // Only stages 3 and 6 reach this branch in the cases, so stage 6 takes the Extra
            // bundle and the demo's stage 3 takes `stage3[0]`.
            bundle = c.stage == 6 ? &m.assets.stage6 : &m.assets.stage3[0];
            palette = vp::mpn_palette(bundle->mpn);
            ASSERT_NE(f.sprites->stage, nullptr);
            EXPECT_EQ(f.sprites->stage->number, static_cast<std::uint32_t>(c.stage));
            EXPECT_EQ(f.sprites->stage_program, bundle->std_program);
        }
        EXPECT_EQ(f.sprites->palette(), palette);
        // The flash colour must be colour 14 of the palette installed for this stage.
        EXPECT_EQ(f.game->lifecycle.life.flash_rgb, colour14(palette));
        EXPECT_EQ(f.game->clock, &f.clock);
        EXPECT_NE(f.dialog_script, nullptr);
        EXPECT_EQ(f.timeline->program, vp::application::Program::main);
        // Only the demo start carries a replay.
        EXPECT_EQ(f.game->replay.has_value(), c.start == demo);
    }
}

// Runs once on a bare front end built with no assets and once on the LiveMain's own front end,
// whose `pavo_bft` was emptied. In both runs installation builds no game but still clears every
// main-side field set below.
TEST(MainScene, WithoutMainDataOnlyTheMainSideIsReset) {
    for (const bool with_assets : {false, true}) {
        SCOPED_TRACE(with_assets);
        vt::LiveMain m(vp::gameplay::Mode::ordinary, [](vp::MainAssets& a) { a.pavo_bft.clear(); });
        auto front = with_assets ? std::move(m.front) : vt::front_end(nullptr);
        // Starts the application directly, so no game exists before `install_main_scene`.
        front->application.start_normal(Playchar::tarin, vp::application::ShotType{0});
        // Each field gets a non-default value so that the resets checked below can be seen.
        front->main_input = 0x21;
        front->main_input_extra = 1;
        front->main_input_primed = front->main_input_polled = true;
        front->dialog_backdrop.assign(16, 1);
        front->dialog_backdrop_frame = 9;
        front->pause_requested = front->pause_quit = true;
        front->pause_frame = vp::blank_frame(4, 4);
        front->pause_text.put_character(1, 1, 0x41, 0xE1);
        front->install_main_scene();
        EXPECT_EQ(front->game, nullptr);
        EXPECT_EQ(front->main_input, 0);
        EXPECT_EQ(front->main_input_extra, 0);
        EXPECT_FALSE(front->main_input_primed || front->main_input_polled);
        EXPECT_TRUE(front->dialog_backdrop.empty());
        EXPECT_EQ(front->dialog_backdrop_frame, 0u);
        EXPECT_FALSE(front->pause_requested || front->pause_quit);
        // The pause frame returns to a default `Frame`, and the pause text must match a blank
        // plane byte for byte.
        EXPECT_EQ(front->pause_frame, vp::Frame{});
        EXPECT_EQ(front->pause_text.bytes(), vp::registration::TextPlane{}.bytes());
    }
}

// Each case spoils one asset after the LiveMain is built, then expects the start to throw the
// given message and leave no game.
TEST(MainScene, InstallationRefusesABadFirstStage) {
    struct Case {
        const char* name;
        std::function<void(vp::MainAssets&)> adjust;
        bool extra;
        std::string message;
    };
    // The banks were built over intact files; the installation reads the tile file afresh.
    const std::vector<Case> cases{
        {"53-byte stage-1 tile file", [](vp::MainAssets& a) { a.stage0_mpn.resize(53); }, false,
         "invalid MPN palette header"},
        {"fourth header byte", [](vp::MainAssets& a) { a.stage0_mpn[3] = 'M'; }, false, "invalid MPN palette header"},
        {"Extra stage without its program", [](vp::MainAssets& a) { a.stage6.std_program.clear(); }, true,
         "first MAIN stage resources missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::LiveMain m;
        c.adjust(m.assets);
        // The Extra case spoils only stage 6, so the lambda chooses the start by `c.extra`.
        vt::expect_throw_message<std::runtime_error>(
            [&] { c.extra ? m.start_extra(Playchar::tarin) : m.start_normal(Playchar::tarin); }, c.message);
        EXPECT_EQ(m.front->game, nullptr);
    }
    // The same tile file of the other character is not read.
    vt::LiveMain m;
    // Uses the same 53-byte length that fails for tarin's own file in the first case.
    m.assets.stage0_mpn2.resize(53);
    m.start_normal(Playchar::tarin);
    EXPECT_NE(m.front->game, nullptr);
}

// Without an opened score store, the game gets no continue hook and `persist_score` throws
// `logic_error`. With one, starting a game replaces the store object with a new one at the same
// path and sets the hook, and persisting then must not throw.
TEST(MainScene, TheScoreStoreIsReopenedAndOnlyThenTakesContinues) {
    vt::LiveMain plain;
    plain.start_normal(Playchar::tarin);
    EXPECT_FALSE(plain.front->game->continue_score_hook);
    vt::expect_throw_message<std::logic_error>([&] { plain.front->game->persist_score(); },
                                               "Continue requires a real score store");

    vt::LiveMain m;
    m.open_score_store();
    const vp::score_file::HostStore* old = m.front->score_store.get();
    const std::filesystem::path path = old->path();
    m.start_normal(Playchar::kessla);
    ASSERT_NE(m.front->score_store, nullptr);
    EXPECT_NE(m.front->score_store.get(), old);
    EXPECT_EQ(m.front->score_store->path(), path);
    EXPECT_TRUE(m.front->game->continue_score_hook);
    m.front->game->persist_score();
}

// Once `release_sound` has cleared the runtime, a play action through the game's sound hook and a
// new stage-song load must neither throw nor record a song. The song list therefore still holds
// only the "ST00" from the start.
TEST(MainScene, SoundActionsWithoutARuntimeAreDropped) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    m.front->release_sound();
    ASSERT_EQ(m.front->runtime, nullptr);
    m.front->game->sound_hook(vp::sound::Action{vp::sound::Action::play, 3, {}});
    m.front->load_stage_song();
    EXPECT_EQ(m.songs(), std::vector<std::string>{"ST00"});
}

// --- The pause ---

namespace {

// A running game a few frames in, with no input source installed.
struct Paused : vt::LiveMain {
    // Three refreshes with host word 0 and a false second argument, so the game has played frames
    // before any pause.
    Paused() {
        start_normal(Playchar::tarin);
        for (int i = 0; i < 3; ++i) front->advance(0, false);
    }
    // Refreshes with the word until the pause scene ends or `limit` refreshes ran.
    void until_closed(std::uint16_t host, int limit = 40) {
        // Stops as soon as the pause clears, or after `limit` refreshes, so a pause that never
        // closes fails the later checks instead of hanging.
        for (int i = 0; i < limit && front->pause; ++i) front->advance(host, false);
    }
};

}  // namespace

// Host word 0x2000 opens the pause in the same `advance` call. The pause frame is the live picture
// rendered just before, and the shown frame is the pause picture built from it. Five idle
// refreshes later the game frame is still unchanged.
TEST(MainPause, EscOpensThePauseInTheRefreshItIsSeen) {
    Paused m;
    vp::FrontEnd& f = *m.front;
    const vp::Frame live = f.render_live_main(std::nullopt);
    const std::uint32_t frame = f.game->frame;
    f.advance(0x2000, true);
    ASSERT_TRUE(f.pause);
    EXPECT_EQ(f.pause_frame, live);
    EXPECT_EQ(f.game->frame, frame);  // the game stands still from that refresh on
    EXPECT_TRUE(f.time_driven());
    EXPECT_EQ(f.frame, vp::pause_picture(f.pause_frame, f.pause_text, *f.sprites, false));
    for (int i = 0; i < 5; ++i) f.advance(0, false);
    EXPECT_EQ(f.game->frame, frame);
}

// With no input source, `held` is the converted host word with bit 0x1000 added.
TEST(MainPause, TheInitialWordIsTheHeldKeysWithCancel) {
    Paused m;
    vp::FrontEnd& f = *m.front;
    f.try_begin_pause(0x2000 | 0x0020);
    ASSERT_TRUE(f.pause);
    EXPECT_EQ(f.pause->held, vp::pause::input_from_host(0x2020) | 0x1000);

    // With an input source the polled MAIN word is held instead.
    Paused n;
    vp::FrontEnd& g = *n.front;
    // The source returns 0x02 for group 5 and 0 for every other group. With `main_input_polled`
    // set, `held` is the MAIN word 0x0021 unchanged, and the host word 0 is ignored.
    vp::pc98_input::ByteSource source{{}, [](std::uint32_t group) -> std::uint8_t { return group == 5 ? 0x02 : 0; },
                                      [] { return false; }, {}, {}};
    g.input_source = &source;
    g.main_input_polled = true;
    g.main_input = 0x0021;
    g.pause_requested = true;
    g.try_begin_pause(0);
    ASSERT_TRUE(g.pause);
    EXPECT_EQ(g.pause->held, 0x0021);
    // `source` is destroyed before `n`, so the front end's pointer to it is cleared first.
    g.input_source = nullptr;
}

// A request set outside `advance`, as the menu's cancel does, opens the pause on the next refresh
// even with host word 0, and the request is consumed.
TEST(MainPause, ACancelFromTheMenuOpensItAtTheNextRefresh) {
    Paused m;
    vp::FrontEnd& f = *m.front;
    f.pause_requested = true;
    EXPECT_FALSE(f.pause);
    f.advance(0, false);
    EXPECT_TRUE(f.pause);
    EXPECT_FALSE(f.pause_requested);
}

// Each case blocks the pause one way. A request plus the Esc word then opens nothing and the
// request is kept. After unblocking, `try_begin_pause(0)` opens the pause from the kept request
// alone.
TEST(MainPause, NoPauseOpensWhileTheGameCannotStop) {
    struct Case {
        const char* name;
        std::function<void(vp::FrontEnd&)> block;
        std::function<void(vp::FrontEnd&)> unblock;
    };
    // Shared by the "input not polled" case: installing any source while `main_input_polled` is
    // false blocks the pause, and setting the flag unblocks it.
    vp::pc98_input::ByteSource source{{}, [](std::uint32_t) -> std::uint8_t { return 0; }, [] { return false; }, {},
                                      {}};
    const std::vector<Case> cases{
        {"demo", [](vp::FrontEnd& f) { f.application.demo_number = 1; },
         [](vp::FrontEnd& f) { f.application.demo_number = 0; }},
        {"fade", [](vp::FrontEnd& f) { f.fade.emplace(10); }, [](vp::FrontEnd& f) { f.fade.reset(); }},
        {"another screen", [](vp::FrontEnd& f) { f.screen = 7; }, [](vp::FrontEnd& f) { f.screen = 2; }},
        {"Game Over", [](vp::FrontEnd& f) { f.game->on_last_life(); }, [](vp::FrontEnd& f) { f.game->gameover.reset(); }},
        {"next stage", [](vp::FrontEnd& f) { f.game->next_stage_ready = true; },
         [](vp::FrontEnd& f) { f.game->next_stage_ready = false; }},
        {"all clear", [](vp::FrontEnd& f) { f.game->final_clear_ready = true; },
         [](vp::FrontEnd& f) { f.game->final_clear_ready = false; }},
        {"ending", [](vp::FrontEnd& f) { f.game->ending_ready = true; },
         [](vp::FrontEnd& f) { f.game->ending_ready = false; }},
        {"score route", [](vp::FrontEnd& f) { f.game->score_route_ready = true; },
         [](vp::FrontEnd& f) { f.game->score_route_ready = false; }},
        {"Extra end", [](vp::FrontEnd& f) { f.game->extra_end_ready = true; },
         [](vp::FrontEnd& f) { f.game->extra_end_ready = false; }},
        {"input not polled", [&](vp::FrontEnd& f) { f.input_source = &source; },
         [](vp::FrontEnd& f) { f.main_input_polled = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paused m;
        vp::FrontEnd& f = *m.front;
        f.pause_requested = true;
        c.block(f);
        f.try_begin_pause(0x2000);
        EXPECT_FALSE(f.pause);
        EXPECT_TRUE(f.pause_requested);  // kept for the first refresh that allows it
        c.unblock(f);
        f.try_begin_pause(0);
        EXPECT_TRUE(f.pause);
        // Closes the pause and clears the pointer to the loop-wide `source` before this case's
        // fixture is destroyed.
        f.pause.reset();
        f.input_source = nullptr;
    }
}

// A characters event for row 12 with text "AB" and attribute 0xE1 must land in both the pause
// plane and the game's text plane. The cell index is 12 × 80 + 26 = 986, and 'B' goes into the
// next cell.
TEST(MainPause, CharacterTextGoesIntoBothTextPlanes) {
    Paused m;
    vp::FrontEnd& f = *m.front;
    f.try_begin_pause(0x2000);
    ASSERT_TRUE(f.pause);
    f.pause->sink(vp::pause::Event{vp::pause::event_characters, 12, 0xE1, "AB"});
    // A snapshot taken after the characters event, used to show that the key-wait event changes
    // nothing.
    vp::registration::TextPlane expected = f.pause_text;
    for (const vp::registration::TextPlane* plane : {&f.pause_text, &f.game->text}) {
        const std::size_t cell = 12 * 80 + 26;
        EXPECT_EQ(plane->text[cell], 0x41);
        EXPECT_EQ(plane->text[cell + 1], 0x42);
        EXPECT_EQ(plane->attributes[cell], 0xE1);
    }
    // A key-wait event writes nothing.
    f.pause->sink(vp::pause::Event{vp::pause::event_key_wait, 12, 0, "XY"});
    EXPECT_EQ(f.pause_text.bytes(), expected.bytes());
}

// Esc opens the pause, and four idle refreshes release the key. Host word 0x4000 then repeats
// until the pause closes. The quit must tear down the game, sprites and dialogue script, switch to
// OP with the generation raised by one, show screen 0 and clear the quit flag.
TEST(MainPause, QuitReturnsToAFreshOpAfterOneMoreFrame) {
    Paused m;
    m.open_score_store();  // the fresh OP reads its scores
    vp::FrontEnd& f = *m.front;
    const std::uint32_t generation = f.application.generation;
    f.advance(0x2000, false);
    ASSERT_TRUE(f.pause);
    for (int i = 0; i < 4; ++i) f.advance(0, false);  // the Esc is released
    m.until_closed(0x4000);
    EXPECT_FALSE(f.pause);
    EXPECT_FALSE(f.pause_quit);
    EXPECT_EQ(f.game, nullptr);
    EXPECT_EQ(f.sprites, nullptr);
    EXPECT_EQ(f.dialog_script, nullptr);
    EXPECT_EQ(f.application.program, vp::application::Program::op);
    EXPECT_EQ(f.application.generation, generation + 1);
    EXPECT_EQ(f.screen, 0u);
}

// After Return confirms, the pause closes and the game continues on screen 2.
TEST(MainPause, ResumingPlaysOnWithThePausesLastWord) {
    Paused m;
    vp::FrontEnd& f = *m.front;
    f.advance(0x2000, false);
    ASSERT_TRUE(f.pause);
    const std::uint32_t frame = f.game->frame;
    for (int i = 0; i < 4; ++i) f.advance(0, false);
    f.advance(0x1000, false);  // Return: confirm "resume"
    m.until_closed(0);
    EXPECT_FALSE(f.pause);
    EXPECT_FALSE(f.pause_quit);
    ASSERT_NE(f.game, nullptr);
    EXPECT_EQ(f.game->frame, frame + 1);  // the refresh that closed the pause played a frame
    EXPECT_EQ(f.screen, 2u);
}

// For each kind, the test clears the renderer's HUD cell and puts a kind-specific mark in the
// game's text at the same cell, 5 × 80 + 60 = 460. The Game Over hook must copy the mark into the
// renderer's plane for every kind but `tone`, and the observer must see all five events.
TEST(MainPause, GameOverEventsOfTheHudKindsRefreshTheRenderersHud) {
    vt::LiveMain m;
    m.start_normal(Playchar::tarin);
    vp::FrontEnd& f = *m.front;
    std::vector<vp::gameover::Kind> seen;
    f.gameover_observer = [&](const vp::gameover::Event& e) { seen.push_back(e.kind); };
    f.gameover_renderer = vp::gameover_graphics(*f.sprites, *f.game, Playchar::tarin, nullptr, 0, m.assets.font);
    const std::size_t hud_cell = 5 * 80 + 60;
    for (const auto kind : {vp::gameover::Kind::tone, vp::gameover::Kind::power_changed, vp::gameover::Kind::lives_changed,
                            vp::gameover::Kind::bombs_changed, vp::gameover::Kind::score_changed}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The mark differs per kind, 0x30 plus the kind, so a copy left over from an earlier kind
        // cannot match.
        const std::uint16_t mark = static_cast<std::uint16_t>(0x30 + static_cast<int>(kind));
        f.gameover_renderer->plane.text[hud_cell] = 0;
        f.game->text.text[hud_cell] = mark;
        f.game->gameover_hook(vp::gameover::Event{kind, 0, 0, 100, 0, {}});
        const bool hud = kind != vp::gameover::Kind::tone;
        EXPECT_EQ(f.gameover_renderer->plane.text[hud_cell], hud ? mark : 0);
    }
    EXPECT_EQ(seen.size(), 5u);
}
