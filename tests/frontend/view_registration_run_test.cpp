// Whole games through the front end as the window opens it (configuration, then registration):
// an all clear, an Extra clear and a Game Over quit each end in a name typed with key presses,
// a fresh title process and a score another store reads back from the same temporary directory;
// and the first-run setup of a save directory without a configuration file.

#include "frontend/view_state.hpp"

#include "diagnostics/setup_driving.hpp"
#include "support/front_end_fixture.hpp"
#include "support/live_main.hpp"
#include "support/main_runner.hpp"
#include "support/maine_route_rig.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Playchar = vp::application::Playchar;
using Program = vp::application::Program;
using NameScene = vp::registration::Scene;

constexpr std::uint16_t kHostEsc = 0x2000;  // ends the name entry

void write_run_configuration(const std::filesystem::path& dir, const vp::menu::Options& options) {
    const vp::configuration::OptionBytes bytes = vp::configuration::encode(options);
    vp::Bytes record(bytes.begin(), bytes.end());
    record.insert(record.end(), {0, 0, 0, vp::configuration::checksum(bytes)});
    vt::write_bytes(dir / "PAVO.CFG", record);
}

// The MAIN data with the MAINE data of the synthetic game beside it, and a finished configuration
// (Normal) in the save directory, so that the title opens without setup.
void with_maine_data_and_configuration(vp::MainAssets& a) {
    const vt::MaineData& maine = vt::synthetic_maine_data();
    a.ending = maine.ending;
    a.staff = maine.staff;
    a.registration = maine.registration;
    write_run_configuration(a.save_dir, vp::menu::Options{1, 3, 2, 2, 1, 1});
}

// The window's order: the configuration, then the score store and every gate.
void open_like_the_window(vt::LiveMain& m) {
    m.front->enable_configuration();
    m.front->enable_registration();
    ASSERT_EQ(m.front->screen, 0u);
    ASSERT_NE(m.front->score_store, nullptr);
    ASSERT_TRUE(m.front->registration_gate && m.front->ending_gate);
}

// Plays MAIN (chasing and shooting, a key tapped every other refresh in dialogues) until MAIN
// hands over.
std::uint32_t play_to_maine(vp::FrontEnd& f, std::uint32_t limit) {
    std::uint32_t n = 0;
    for (; n < limit && f.screen == 2; ++n) {
        std::uint16_t host = 0;
        if (f.game) host = f.dialog ? (n % 2 != 0 ? vt::kHostShot : 0) : vt::chase_input(*f.game);
        f.advance(host, false);
    }
    return n;
}

struct NameEntry {
    bool reached = false;
    std::uint8_t place = vp::registration::not_placed;
    std::uint8_t character = 0;  // 0 or 1
    std::uint8_t rank = 0;       // 4 in the Extra stage
    std::uint32_t generation = 0;  // the application's, in MAINE
    vp::score_file::Digits score{};  // the run's, as the application holds it in MAINE
    std::uint64_t refreshes = 0;
};

// One key press: one refresh with the word, three without.
void tap(vp::FrontEnd& f, std::uint16_t host) {
    f.advance(host, false);
    for (int i = 0; i < 3; ++i) f.advance(0, false);
}

// From screen 3: taps the scripted shot key until a name entry exists (the Ending and its staff
// roll, verdict and congratulations wait for keys), then no keys until it waits in its menu;
// types "AB" and ends the entry with Esc; then taps keys again until the title process is back.
// `at_begin` runs on the refresh the name entry appeared.
NameEntry enter_name(vp::FrontEnd& f, const std::function<void()>& at_begin = {}) {
    NameEntry e;
    std::uint64_t n = 0;
    for (; n < 100000 && !f.registration_scene(); ++n) f.advance(vt::RouteRig::key(n), false);
    if (!f.registration_scene()) return e;
    if (at_begin) at_begin();
    for (; n < 100000 && f.registration_scene() && f.registration_scene()->state != NameScene::state_menu; ++n) {
        f.advance(0, false);
    }
    NameScene* scene = f.registration_scene();
    if (!scene || scene->state != NameScene::state_menu) return e;
    e.reached = true;
    e.place = scene->menu.place;
    e.character = scene->menu.character;
    e.rank = scene->menu.rank;
    e.generation = f.application.generation;
    e.score = f.application.statistics.score_digits;
    for (int i = 0; i < 4; ++i) f.advance(0, false);
    tap(f, vt::kHostShot);   // A
    tap(f, vt::kHostRight);  // the cursor to B
    tap(f, vt::kHostShot);   // B
    tap(f, kHostEsc);
    for (std::uint64_t k = 0; k < 20000 && f.application.program != Program::op; ++k, ++n) {
        f.advance(vt::RouteRig::key(k), false);
    }
    e.refreshes = n;
    return e;
}

// The run as another store on the same directory reads it: row `place` of the section holds the
// typed name and the run's score.
void expect_filed(const std::filesystem::path& dir, const NameEntry& e, std::uint8_t difficulty) {
    ASSERT_LT(e.place, 10);
    vp::score_file::HostStore other(dir);
    vp::score_file::Section section{};
    const vp::score_file::RandomSource no_draws = [] { return std::uint16_t{0}; };
    ASSERT_EQ(vp::score_file::load_for(section, other.file, e.character, difficulty, no_draws), 0);
    const std::size_t name = vp::score_file::names_offset + e.place * vp::score_file::name_size;
    EXPECT_EQ(section[name], 0xAA);      // A
    EXPECT_EQ(section[name + 1], 0xAB);  // B
    const std::size_t digits = vp::score_file::scores_offset + e.place * 8u;
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(section[digits + i], vp::score_file::digit_code + e.score[i]) << i;
    }
}

// The end of the name entry: a fresh title process of the next generation with its generator
// restarted, and no MAINE scene left.
void expect_fresh_op(const vp::FrontEnd& f, const NameEntry& e) {
    EXPECT_EQ(f.application.program, Program::op);
    EXPECT_EQ(f.application.generation, e.generation + 1);
    EXPECT_EQ(f.application.random, (vp::rng::Lcg32{1, 0}));
    EXPECT_EQ(f.screen, 0u);  // no start-up scene and no setup in this directory
    EXPECT_EQ(f.registration, nullptr);
    EXPECT_EQ(f.ending, nullptr);
    EXPECT_EQ(f.score_route, nullptr);
    EXPECT_EQ(f.extra_route, nullptr);
    EXPECT_EQ(f.game, nullptr);
    EXPECT_EQ(f.sprites, nullptr);
    ASSERT_NE(f.score_store, nullptr);
}

// A second game from the fresh title (Tarin again): stage 1 on the banks a first game starts with.
void expect_second_game_starts_fresh(vt::LiveMain& m, unsigned first_patterns) {
    vp::FrontEnd& f = *m.front;
    f.advance(0, false);  // the title's own refresh
    m.start_normal(Playchar::tarin);
    f.advance(0, false);
    ASSERT_NE(f.game, nullptr);
    ASSERT_NE(f.sprites, nullptr);
    EXPECT_EQ(f.main_stage, 0);
    EXPECT_EQ(f.game->stage, 0);
    EXPECT_EQ(f.sprites->pattern_count, first_patterns);
    EXPECT_EQ(f.dialog, nullptr);
    EXPECT_EQ(f.extra_dialog_resources.resources.count, 0);
    for (int i = 0; i < 60; ++i) f.advance(vt::chase_input(*f.game), false);
    EXPECT_EQ(f.screen, 2u);
    EXPECT_EQ(f.main_stage, 0);
}

unsigned first_refresh_patterns(vp::FrontEnd& f) {
    f.advance(0, false);
    return f.sprites ? f.sprites->pattern_count : 0u;
}

}  // namespace

TEST(RegistrationRun, AnAllClearEndsInTheFrontEndsNameEntryAndASecondGame) {
    vt::LiveMain m(vp::gameplay::Mode::actor_control, with_maine_data_and_configuration);
    open_like_the_window(m);
    vp::FrontEnd& f = *m.front;
    m.start_normal(Playchar::tarin);
    const unsigned patterns = first_refresh_patterns(f);
    play_to_maine(f, 200000);
    ASSERT_EQ(f.screen, 3u);
    ASSERT_NE(f.ending, nullptr);

    // The time-driven Ending begins the name entry in the refresh it reaches its last phase.
    std::int32_t ending_phase = -1;
    const NameEntry e = enter_name(f, [&] { ending_phase = f.ending ? f.ending->phase : -1; });
    ASSERT_TRUE(e.reached);
    EXPECT_EQ(ending_phase, 9);
    EXPECT_EQ(e.character, 0);
    EXPECT_EQ(e.rank, 1);
    EXPECT_NE(e.score, vp::score_file::Digits{});
    expect_fresh_op(f, e);
    expect_filed(m.dir.path(), e, e.rank);
    // The title read the new table: the clear opens the Extra choice.
    EXPECT_TRUE(f.menu.extra_available);
    expect_second_game_starts_fresh(m, patterns);
}

TEST(RegistrationRun, AnExtraClearEndsInTheExtraRoutesNameEntry) {
    vt::LiveMain m(vp::gameplay::Mode::actor_control, with_maine_data_and_configuration);
    open_like_the_window(m);
    vp::FrontEnd& f = *m.front;
    m.start_extra(Playchar::tarin);
    play_to_maine(f, 200000);
    ASSERT_EQ(f.screen, 3u);
    ASSERT_NE(f.extra_route, nullptr);

    bool routes_own = false;
    const NameEntry e = enter_name(f, [&] {
        routes_own = f.extra_route && f.registration_scene() == f.extra_route->registration_scene.get();
    });
    ASSERT_TRUE(e.reached);
    EXPECT_TRUE(routes_own);
    EXPECT_EQ(e.rank, 4);
    expect_fresh_op(f, e);
    expect_filed(m.dir.path(), e, e.rank);  // the Extra table
    // A second Extra game counts its resource lists from none and reaches the route again.
    EXPECT_EQ(f.extra_dialog_resources.resources.count, 0);
    EXPECT_TRUE(f.extra_dialog_resources.applied.empty());
    f.advance(0, false);
    m.start_extra(Playchar::tarin);
    play_to_maine(f, 200000);
    EXPECT_EQ(f.screen, 3u);
    EXPECT_NE(f.extra_route, nullptr);
}

TEST(RegistrationRun, AGameOverQuitEndsInTheScoreRoutesNameEntry) {
    // Every row of the table scores 0, so that a short game still places.
    vt::LiveMain m(vp::gameplay::Mode::ordinary, [](vp::MainAssets& a) {
        with_maine_data_and_configuration(a);
        std::array<vt::ScoreSectionSpec, 10> sections = vt::default_sections();
        for (vt::ScoreSectionSpec& s : sections)
            for (vt::ScoreRow& row : s.rows) row.score = {};
        vt::write_bytes(std::filesystem::path(a.save_dir) / "ZEPHRA.SCR", vt::score_file_image(sections));
    });
    open_like_the_window(m);
    vp::FrontEnd& f = *m.front;
    m.start_normal(Playchar::tarin);
    const unsigned patterns = first_refresh_patterns(f);

    // The player stands still and does not shoot until its last life is lost.
    std::uint32_t n = 0;
    for (; n < 200000 && f.game && !(f.game->gameover && f.game->gameover->menu); ++n) {
        // Keys page the dialogues and, once the Game Over has shown, its wait for a key.
        const bool keys = f.dialog || (f.game && f.game->gameover);
        f.advance(keys && n % 8 == 4 ? vt::kHostShot : 0, false);
    }
    ASSERT_TRUE(f.game && f.game->gameover && f.game->gameover->menu)
        << n << " screen=" << f.screen << " stage=" << f.main_stage << " dialog=" << (f.dialog != nullptr)
        << " gameover=" << (f.game && f.game->gameover) << " frame=" << (f.game ? f.game->frame : 0u)
        << " pause=" << f.pause.has_value();
    // "No" at the continue prompt.
    for (int i = 0; i < 6; ++i) f.advance(0, false);
    tap(f, vt::kHostDown);
    ASSERT_TRUE(f.game && f.game->gameover && f.game->gameover->menu);
    EXPECT_EQ(f.game->gameover->menu->selection, 1);
    tap(f, vt::kHostShot);
    for (std::uint32_t k = 0; k < 5000 && f.screen == 2; ++k) f.advance(0, false);
    ASSERT_EQ(f.screen, 3u);
    ASSERT_NE(f.score_route, nullptr);
    EXPECT_EQ(f.game, nullptr);  // the score route tore MAIN down as it was built

    bool routes_own = false;
    const NameEntry e = enter_name(f, [&] {
        routes_own = f.score_route && f.registration_scene() == f.score_route->registration_scene.get();
    });
    ASSERT_TRUE(e.reached);
    EXPECT_TRUE(routes_own);
    EXPECT_EQ(e.rank, 1);
    expect_fresh_op(f, e);
    expect_filed(m.dir.path(), e, 1);
    expect_second_game_starts_fresh(m, patterns);
}

TEST(RegistrationRun, FirstRunSetupSavesTheChoicesAndTheTitleReadsTheScoresAfterTheStartUpScene) {
    vt::TempDir dir;
    // A clear of character 1 on Normal: the title offers the Extra game once it has read this.
    std::array<vt::ScoreSectionSpec, 10> sections = vt::default_sections();
    sections[vt::section_index(1, 1)].clear = 1;
    vt::write_bytes(dir / "ZEPHRA.SCR", vt::score_file_image(sections));
    vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    {
        const vt::MaineData& maine = vt::synthetic_maine_data();
        assets.ending = maine.ending;
        assets.staff = maine.staff;
        assets.registration = maine.registration;
    }
    auto front = vt::front_end(&assets);
    vp::FrontEnd& f = *front;
    ASSERT_FALSE(std::filesystem::exists(dir / "PAVO.CFG"));

    f.enable_configuration();
    ASSERT_NE(f.setup, nullptr);
    EXPECT_EQ(f.screen, 8u);
    f.enable_registration();
    EXPECT_EQ(f.screen, 8u);
    EXPECT_EQ(f.startup, nullptr);
    EXPECT_TRUE(f.reopen_score_store);

    std::array<std::uint8_t, 48> setup_palette{};
    f.setup_observer = [&](const vp::op_setup::Event&) {
        if (f.setup_renderer) setup_palette = f.setup_renderer->canvas.palette;
    };
    vp::finish_setup_for_check(f, 1, 0);
    ASSERT_EQ(f.setup, nullptr);

    // The answers are the options in use; the file takes them at the next save.
    EXPECT_FALSE(f.configuration_store->setup_pending());
    EXPECT_EQ(f.application.options.bgm, 1);
    EXPECT_EQ(f.application.options.se, 0);

    // The start-up scene began from the setup picture's last palette.
    ASSERT_NE(f.startup, nullptr);
    EXPECT_EQ(f.screen, 9u);
    EXPECT_NE(setup_palette, (std::array<std::uint8_t, 48>{}));
    EXPECT_EQ(f.start_palette, setup_palette);

    // The scores are read only once the start-up scene has run.
    EXPECT_EQ(f.op_scores.any_clear, 0);
    std::uint32_t n = 0;
    for (; n < 20000 && f.startup; ++n) f.advance((n / 8) % 2 == 1 ? vt::kHostShot : 0, false);
    ASSERT_EQ(f.startup, nullptr) << n;
    EXPECT_EQ(f.screen, 0u);
    ASSERT_NE(f.score_store, nullptr);
    EXPECT_FALSE(f.reopen_score_store);
    EXPECT_EQ(f.score_store->path().parent_path(), dir.path());
    EXPECT_NE(f.op_scores.any_clear, 0);
    EXPECT_TRUE(f.menu.extra_available);
    EXPECT_EQ(f.menu.options.bgm, 1);
    EXPECT_EQ(f.menu.options.se, 0);

    // Leaving the title saves: the file holds the answers, as a second store reads it.
    f.close_window();
    const vp::configuration::HostStore other(dir.path());
    EXPECT_FALSE(other.setup_pending());
    EXPECT_EQ(other.options().bgm, 1);
    EXPECT_EQ(other.options().se, 0);
    EXPECT_EQ(other.options().rank, 1);
}
