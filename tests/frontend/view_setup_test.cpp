/*
 * Tests how the front end reaches its first scene. It reads the stored configuration into the
 * application and menu, begins the setup scene when the configuration says setup is pending, runs
 * setup to its end and then the start-up scene, and reads scores through the host score store.
 * Each operation is first checked for the exact error it raises when its assets, its OP program or
 * its store are missing. The tests build real configuration and score files in temporary
 * directories through the fixtures.
 */
#include "frontend/view_state.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_assets.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Program = vp::application::Program;

// A configuration file whose setup is complete, with the given options.
void write_configuration(const std::filesystem::path& dir, const vp::menu::Options& options) {
    // The record is the encoded option bytes, then three zero bytes and the checksum of the option
    // bytes.
    const vp::configuration::OptionBytes bytes = vp::configuration::encode(options);
    vp::Bytes record(bytes.begin(), bytes.end());
    record.insert(record.end(), {0, 0, 0, vp::configuration::checksum(bytes)});
    vt::write_bytes(dir / "PAVO.CFG", record);
}

}  // namespace

TEST(FrontEndSetup, ConfigurationAndScoresNeedOpAndTheirStores) {
    // A front end without assets fails each entry point with its own message.
    auto bare = vt::front_end(nullptr);
    vt::expect_throw_message<std::runtime_error>([&] { bare->enable_configuration(); },
                                                 "configuration requires OP assets");
    vt::expect_throw_message<std::runtime_error>([&] { bare->begin_setup(); }, "setup assets/configuration missing");
    vt::expect_throw_message<std::runtime_error>([&] { bare->read_op_scores(false); },
                                                 "OP score reading requires its fresh process/storage");

    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
    // Starting a normal game leaves the front end no longer fresh for OP. Score reading and
    // configuration then fail, and the score store is kept as it was.
    front->application.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
    const vp::score_file::HostStore* store = front->score_store.get();
    vt::expect_throw_message<std::runtime_error>([&] { front->read_op_scores(true); },
                                                 "OP score reading requires its fresh process/storage");
    vt::expect_throw_message<std::runtime_error>([&] { front->enable_configuration(); },
                                                 "configuration requires OP assets");
    EXPECT_EQ(front->score_store.get(), store);

    // A configuration without pending setup does not begin it.
    vt::TempDir done;
    // Complete stored options let enable_configuration succeed, but there is no pending setup to
    // begin.
    write_configuration(done.path(), vp::menu::Options{2, 3, 2, 2, 1, 1});
    vp::MainAssets configured = vt::front_end_assets(done.path(), false);
    auto other = vt::front_end(&configured);
    other->enable_configuration();
    vt::expect_throw_message<std::runtime_error>([&] { other->begin_setup(); }, "setup assets/configuration missing");
}

TEST(FrontEndSetup, EnableConfigurationAppliesTheStoredOptionsAndKeepsExtra) {
    vt::TempDir dir;
    write_configuration(dir.path(), vp::menu::Options{2, 4, 1, 1, 0, 1});
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    // The menu is rebuilt from the stored options. Extra stays available, the cursor returns to
    // its initial value, and the screen stays 0.
    front->menu = vp::menu::State(true, vp::menu::Options{});
    front->menu.cursor = 2;
    front->enable_configuration();
    EXPECT_EQ(front->application.options, (vp::menu::Options{2, 4, 1, 1, 0, 1}));
    EXPECT_EQ(front->menu, vp::menu::State(true, vp::menu::Options{2, 4, 1, 1, 0, 1}));
    EXPECT_EQ(front->screen, 0u);
    EXPECT_EQ(front->setup, nullptr);
}

TEST(FrontEndSetup, PendingSetupRunsToCompletionAndThenTheStartupScene) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    std::vector<vp::op_setup::Event> seen;
    front->setup_observer = [&](const vp::op_setup::Event& e) { seen.push_back(e); };
    // Pending setup starts on screen 8 with a 640x400 page of indices and asks for animation.
    front->enable_configuration();
    ASSERT_NE(front->setup, nullptr);
    EXPECT_EQ(front->screen, 8u);
    EXPECT_EQ(front->frame.indices.size(), 256000u);
    EXPECT_TRUE(front->animated());

    // Confirm both questions with the keys the setup scene reads, releasing in between.
    int n = 0;
    while (front->setup && n < 2000) {
        // The host word is 0x0020 for eight frames and 0 for the next eight, so each confirm is
        // pressed and then released. 2000 frames bounds the loop if setup never ends.
        const std::uint16_t host = (n / 8) % 2 == 1 ? 0x0020 : 0;  // confirm pulses
        front->advance(host, false);
        ++n;
    }
    ASSERT_EQ(front->setup, nullptr) << n;
    EXPECT_FALSE(seen.empty());
    // Finishing setup clears the pending flag in the store and starts the start-up scene on screen
    // 9 under the OP program.
    EXPECT_FALSE(front->configuration_store->setup_pending());
    // The start-up scene began with the setup picture's palette as soon as setup ended.
    ASSERT_NE(front->startup, nullptr);
    EXPECT_EQ(front->screen, 9u);
    EXPECT_EQ(front->timeline->program, Program::op);
}

TEST(FrontEndSetup, RereadingOnASetupPendingConfigurationBeginsSetupInstead) {
    vt::TempDir dir;
    // Default options are stored with setup complete, so the first reading begins no setup.
    write_configuration(dir.path(), vp::menu::Options{});
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    front->enable_configuration();
    front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
    front->read_op_scores(true);
    ASSERT_EQ(front->setup, nullptr);
    const vp::score_file::HostStore* store = front->score_store.get();
    front->op_scores.any_clear = 7;
    front->menu.cursor = 4;

    std::filesystem::remove(dir / "PAVO.CFG");  // the next reading writes a fresh, setup-pending one
    // The configuration is not reread here, so the missing file has no effect yet.
    front->read_op_scores(false);  // never rereads the configuration
    EXPECT_EQ(front->setup, nullptr);
    // The marks are set again before the rereading call, so the checks below show that beginning
    // setup leaves the store, the scores and the cursor alone.
    front->op_scores.any_clear = 7;
    front->menu.cursor = 4;
    store = front->score_store.get();
    front->read_op_scores(true);
    ASSERT_NE(front->setup, nullptr);
    EXPECT_EQ(front->screen, 8u);
    EXPECT_EQ(front->score_store.get(), store);
    EXPECT_EQ(front->op_scores.any_clear, 7);
    EXPECT_EQ(front->menu.cursor, 4);
}

TEST(FrontEndSetup, ScoresComeFromTheScoreFileOfTheStoreDirectory) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
    // A missing score file is created on disk.
    front->read_op_scores(false);
    // A missing file is recreated through the store, which writes it to disk.
    EXPECT_TRUE(std::filesystem::exists(dir / "ZEPHRA.SCR"));
    EXPECT_EQ(front->score_store->image(), front->score_store->file.image);
    // The menu is rebuilt from the application options with extra unavailable, and the score rank
    // follows the stored option.
    EXPECT_EQ(front->menu, vp::menu::State(false, front->application.options));
    EXPECT_EQ(front->op_scores.rank, front->application.options.rank);
}

TEST(FrontEndSetup, StartupEventsDrawPlayAndMarkTheLogoBeforeTheObserver) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    std::uint32_t asked = 0;
    // Only the logo event is given sound work: two refresh periods plus 9 ns. Every event is asked
    // about under generation 1.
    assets.startup_event_sound_work_provider = [&](const vp::op_startup::Event& e, std::uint32_t generation) {
        EXPECT_EQ(generation, 1u);
        ++asked;
        if (e.kind != vp::op_startup::Kind::logo_complete) return std::vector<vp::sound::ElapsedWork>{};
        return std::vector<vp::sound::ElapsedWork>{{1, 2 * vp::refresh_period_ns + 9}};
    };
    auto front = vt::front_end(&assets);
    bool marked_before = false;
    std::uint64_t clock_at_logo = 0;
    front->startup_observer = [&](const vp::op_startup::Event& e) {
        if (e.kind == vp::op_startup::Kind::logo_complete) {
            marked_before = front->application.logo_shown != 0;
            clock_at_logo = front->clock.now_ns;
        }
    };
    front->advance(0, false);
    ASSERT_NE(front->startup, nullptr);
    const std::uint64_t text_before = front->text_refreshes;
    vp::op_startup::Event logo;
    logo.kind = vp::op_startup::Kind::logo_complete;
    const std::uint64_t now = front->clock.now_ns;
    // The observer runs after the clock has taken the sound work and after the logo is marked. Two
    // whole periods become two text refreshes, and 9 ns is left over.
    front->startup_event(logo);
    EXPECT_TRUE(marked_before);
    EXPECT_EQ(clock_at_logo, now + 2 * vp::refresh_period_ns + 9);
    EXPECT_EQ(front->text_refreshes, text_before + 2);
    EXPECT_EQ(front->text_remainder_ns, 9u);
    // More than one event was asked about, so the provider is consulted for events other than the
    // logo.
    EXPECT_GT(asked, 1u);

    // The song-measure query asks the runtime, which has no driver to answer.
    EXPECT_FALSE(front->song_measure());
}

TEST(FrontEndSetup, TheStartupSceneEndsOnTheTitleWithTheScoreStoreReopened) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    front->reopen_score_store = true;
    int n = 0;
    // n == 0 makes the first advance create the start-up scene before the loop tests it. The bound
    // stops a scene that never ends.
    while ((n == 0 || front->startup) && n < 2000) {
        front->advance(0, false);
        ++n;
    }
    EXPECT_EQ(front->startup, nullptr);
    EXPECT_EQ(front->screen, 0u);
    EXPECT_NE(front->application.logo_shown, 0);
    // The reopen flag is consumed at the end of start-up, and the store is reopened in the asset
    // directory.
    EXPECT_FALSE(front->reopen_score_store);
    ASSERT_NE(front->score_store, nullptr);
    EXPECT_EQ(front->score_store->path().parent_path(), dir.path());
    // Then the title idles towards the demo.
    for (int i = 0; i < 641; ++i) front->advance(0, false);
    EXPECT_EQ(front->screen, 6u);
}
