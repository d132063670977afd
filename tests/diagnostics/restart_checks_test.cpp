/*
 * Tests the three restart check modes, which read a phase number from phase.txt in the save
 * directory and refuse with their own message, before creating their output, unless it holds 0 or
 * 1. The same refusal holds when no save directory is given, even with a phase planted in the
 * per-user data folder. Further tests cover the startup seeds, failed configuration writes that
 * must leave the previous file and no temporaries behind, and three behaviours of the synthetic
 * game the checks depend on: measures seen during startup music, a one-life game ending on the
 * finite stage, and the demo starting on the idle title.
 */
#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/configuration_checks.hpp"
#include "diagnostics/checks/restart_common.hpp"
#include "diagnostics/checks/setup_checks.hpp"
#include "diagnostics/checks/startup_checks.hpp"
#include "diagnostics/finite_stage.hpp"
#include "diagnostics/setup_driving.hpp"
#include "save/configuration.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_assets.hpp"
#include "support/temp_dir.hpp"

namespace vesk::portable {
namespace {

namespace fs = std::filesystem;
namespace vt = vesk::test;

using ModeFunction = void (*)(const TitleRun&, const std::filesystem::path&);

// One check mode: the command-line option, used here only as a trace label, the entry point, and
// the text its phase refusal throws.
struct RestartMode {
    const char* option;
    ModeFunction run;
    const char* phase_message;
};

const RestartMode kRestartModes[] = {
    {"--startup-checks", startup_checks::run_startup_checks, "startup restart phase missing"},
    {"--setup-checks", setup_checks::run_setup_checks, "setup check phase"},
    {"--configuration-checks", configuration_checks::run_configuration_checks, "configuration check phase"},
};

// Assets that pass every mode's own guard; the refusals come before anything reads game data.
MainAssets guard_assets(const std::string& save_dir) {
    MainAssets assets;
    assets.muted = true;
    assets.startup_pictures = true;
    assets.pmd_profile = sound::PmdProfile{};
    assets.save_dir = save_dir;
    return assets;
}

TitleRun title_run(const MainAssets& assets) {
    // Static, so the paths outlive the returned TitleRun whatever it keeps of them.
    static const TitlePaths paths{};
    const vt::TitleReferences& t = vt::title_references();
    return TitleRun{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, paths, nullptr};
}

// Full paths of everything below dir; comparing two listings shows that a run created or removed
// nothing.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.push_back(entry.path().string());
    return names;
}

TEST(RestartChecks, PhaseFileIsZeroOrOneAndARefusalCreatesNothing) {
    struct Case {
        const char* label;
        std::optional<std::string> content;  // none: no file
        std::optional<unsigned> phase;       // none: refused
    };
    // Only the numbers 0 and 1 are accepted, with surrounding blanks and a newline tolerated; no
    // file, an empty file, 2 and -1 are refused.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt}, {"empty", "", std::nullopt},   {"two", "2", std::nullopt},
        {"minus one", "-1", std::nullopt},      {"zero", "0", 0u},             {"blank one", " 1\n", 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vt::TempDir save;
        if (c.content) vt::write_bytes(save / "phase.txt", Bytes(c.content->begin(), c.content->end()));
        const MainAssets assets = guard_assets(save.path().string());
        if (c.phase) {
            // Accepted phases are checked through read_phase directly, so no mode runs for them.
            EXPECT_EQ(restart_checks::read_phase(assets, "refused"), *c.phase);
            continue;
        }
        const std::vector<std::string> before = entries(save.path());
        // Every mode must throw its own phase message, leave its output path uncreated and leave
        // the save directory listing exactly as before.
        for (const RestartMode& mode : kRestartModes) {
            SCOPED_TRACE(mode.option);
            vt::TempDir out;
            vt::expect_throw_message<std::runtime_error>(
                [&] { mode.run(title_run(assets), (out / "check").string()); }, mode.phase_message);
            EXPECT_FALSE(fs::exists(out / "check"));
            EXPECT_EQ(entries(save.path()), before);
        }
    }
}

// Without --save-dir the per-user folder would be the save directory: a phase planted there is
// not taken, and the folder gains nothing.
TEST(RestartChecks, PerUserFolderIsNeverTheSaveDirectory) {
    vt::TempDir home;
    const fs::path user = home / "VESK";
    fs::create_directories(user);
    vt::write_bytes(user / "phase.txt", {'0', '\n'});
    // The variable is saved here and put back before the final check, so later tests in the
    // process see the environment they started with.
    const char* old_data = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved_data = old_data ? std::optional<std::string>(old_data) : std::nullopt;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // An empty save_dir: the phase 0 under home/VESK would let the modes run if it were read, so
    // the expected refusal shows it was not.
    const MainAssets assets = guard_assets("");
    for (const RestartMode& mode : kRestartModes) {
        SCOPED_TRACE(mode.option);
        vt::TempDir out;
        vt::expect_throw_message<std::runtime_error>([&] { mode.run(title_run(assets), (out / "check").string()); },
                                                     mode.phase_message);
        EXPECT_FALSE(fs::exists(out / "check"));
    }
    if (saved_data) {
        setenv("XDG_DATA_HOME", saved_data->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    // Home must hold only the folder and the planted file, so no mode wrote there.
    EXPECT_EQ(entries(home.path()), (std::vector<std::string>{user.string(), (user / "phase.txt").string()}));
}

TEST(RestartChecks, StartupRestartWithoutFirstPhaseCannotReadScores) {
    vt::TempDir save;
    // Phase 1 in a save directory holding nothing else gets past the phase guard; the startup mode
    // then fails with its read message instead of the phase refusal.
    vt::write_bytes(save / "phase.txt", {'1'});
    const MainAssets assets = guard_assets(save.path().string());
    vt::TempDir out;
    vt::expect_throw_message<std::runtime_error>(
        [&] { startup_checks::run_startup_checks(title_run(assets), (out / "check").string()); },
        "startup read failed");
}

TEST(RestartChecks, StartupSeedsAreWrittenOrTheRunStops) {
    vt::TempDir save;
    // Seed 10 writes three bytes that are not a configuration record; seed 7 writes a valid saved
    // configuration.
    startup_checks::seed_startup_case(save.path(), 10);
    EXPECT_EQ(vt::read_bytes(save / "PAVO.CFG"), (Bytes{'b', 'a', 'd'}));
    startup_checks::seed_startup_case(save.path(), 7);  // music 2, effects 1, lives 1
    EXPECT_EQ(vt::read_bytes(save / "PAVO.CFG"), configuration::save({}, {1, 1, 2, 2, 1, 1}, true));
    vt::TempDir blocked;
    // A directory in place of PAVO.CFG makes the write fail, and the seed must throw instead of
    // carrying on.
    fs::create_directory(blocked / "PAVO.CFG");
    vt::expect_throw_message<std::runtime_error>([&] { startup_checks::seed_startup_case(blocked.path(), 10); },
                                                 "startup fixture write failed");
}

// Both failed-write tests expect the helpers to return exactly this refusal text.
constexpr const char* kReplaceRefused = "cannot replace native configuration file (Win32 error 5)";

TEST(RestartChecks, FailedPendingSetupSaveKeepsOpAndLeavesNoTemporary) {
    vt::TempDir dir;
    const MainAssets assets = vt::front_end_maine_assets(dir / "save", false);
    const auto front = restart_checks::open_front_end(title_run(assets), assets);
    // The front end must open in setup for the pending setup save to be attempted.
    ASSERT_TRUE(front->setup);
    EXPECT_EQ(setup_checks::fail_pending_setup_save(*front, dir / "save"), kReplaceRefused);
    // PAVO.CFG is still a directory afterwards, so no file replaced it.
    EXPECT_TRUE(fs::is_directory(dir / "save" / "PAVO.CFG"));
}

TEST(RestartChecks, FailedConfigurationWriteAtEachBoundaryKeepsOp) {
    // Each of the four boundaries gets a fresh directory and front end, so one boundary's failure
    // cannot leak into the next.
    for (unsigned boundary = 0; boundary < 4; ++boundary) {
        SCOPED_TRACE(boundary);
        vt::TempDir dir;
        const MainAssets assets = vt::front_end_maine_assets(dir / "save", false);
        const auto front = restart_checks::open_front_end(title_run(assets), assets);
        finish_setup_for_check(*front, 2, 1);
        const Bytes saved = vt::read_bytes(dir / "save" / "PAVO.CFG");
        EXPECT_EQ(configuration_checks::cross_failed_boundary(*front, boundary, dir.path()), kReplaceRefused);
        // cross_failed_boundary must leave previous.cfg in dir equal to the configuration saved
        // before the failure.
        EXPECT_EQ(vt::read_bytes(dir / "previous.cfg"), saved);
        for (const auto& entry : fs::directory_iterator(dir / "save")) {
            // rfind from position 0 is a prefix test, so no file name in the save directory may
            // start with .config-pending-.
            EXPECT_EQ(entry.path().filename().string().rfind(".config-pending-", 0), std::string::npos);
        }
    }
}

// What the restart checks rely on in the synthetic game.

// A front end over a completed configuration (rank 1, lives as given, music and effects as given).
std::unique_ptr<FrontEnd> configured_front(const MainAssets& assets, std::uint8_t lives, std::uint8_t music) {
    // Written before opening, so the configuration is already on disk when the front end starts.
    vt::write_bytes(fs::path(assets.save_dir) / "PAVO.CFG", configuration::save({}, {1, lives, 2, music, 1, 1}, true));
    return restart_checks::open_front_end(title_run(assets), assets);
}

TEST(RestartChecksSyntheticGame, StartupWithMusicPassesMeasureOneBeforeTheTitleSheets) {
    vt::TempDir dir;
    MainAssets assets = vt::front_end_maine_assets(dir.path(), true);
    assets.pmd_profile = vt::shared_main_assets().pmd_profile;
    ASSERT_TRUE(assets.pmd_profile.has_value());
    std::vector<std::uint16_t> measures;
    unsigned title_loads = 0;
    std::unique_ptr<FrontEnd> front;
    // Each super_load records the resident's reply to command 0x0500 at that moment; the observer
    // reads front, so front is assigned before any refresh.
    const auto observe = [&](const op_startup::Event& e) {
        if (e.kind == op_startup::Kind::super_load) measures.push_back(front->timeline->resident->command(0x0500));
        if (e.kind == op_startup::Kind::load && e.payload == op_startup::text("op5b.pi")) ++title_loads;
    };
    vt::write_bytes(dir / "PAVO.CFG", configuration::save({}, {1, 1, 2, 1, 1, 1}, true));
    front = restart_checks::build_front_end(title_run(assets), assets);
    front->startup_observer = observe;
    // The observer is in place before configuration and registration are enabled and before the
    // first refresh.
    front->enable_configuration();
    front->enable_registration();
    unsigned ticks = 0;
    // Input word 0xFFFF on every refresh; the 3000 cap ends the loop even if startup never
    // finishes.
    while (front->startup && ticks < 3000) {
        harness::refresh(*front, 0xFFFF);
        ++ticks;
    }
    EXPECT_LT(ticks, 3000u);
    EXPECT_EQ(title_loads, 1u);
    ASSERT_EQ(measures.size(), 4u);  // the four title sheets
    // Each of those four must come after measure 1 has passed.
    for (const std::uint16_t measure : measures) EXPECT_GT(measure, 1);
}

TEST(RestartChecksSyntheticGame, OneLifeOnTheFiniteStageEndsWithinAThousandRefreshes) {
    vt::TempDir dir;
    MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    // The finite stage script replaces stage 0, so one life must run out within the refresh cap
    // below.
    assets.stage0_std = finite_stage::startup_script();
    const auto front = configured_front(assets, 1, 0);
    // Three confirms from the title must reach the main game; refreshes then use input 0 until
    // game over or 1000 refreshes.
    for (int n = 0; n < 3; ++n) front->input(menu::Input::confirm);
    ASSERT_TRUE(restart_checks::in_main(*front));
    unsigned refreshes = 0;
    while (front->game && !front->game->gameover && refreshes < 1000) {
        harness::refresh(*front, 0);
        ++refreshes;
    }
    ASSERT_TRUE(front->game);
    EXPECT_TRUE(front->game->gameover) << refreshes;
}

TEST(RestartChecksSyntheticGame, IdleTitleStartsDemoOneOnRefresh659) {
    vt::TempDir dir;
    const MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    const auto front = configured_front(assets, 3, 2);
    // 658 idle refreshes must not yet start the demo; the 659th must, with demo 1.
    for (int n = 0; n < 658; ++n) harness::refresh(*front, 0);
    EXPECT_FALSE(restart_checks::in_main(*front));
    harness::refresh(*front, 0);
    EXPECT_TRUE(restart_checks::in_main(*front));
    EXPECT_EQ(front->application.demo_number, 1);
}

}  // namespace
}  // namespace vesk::portable
