/*
 * Checks when and how the front end enters the title's sound program, named op here, and how
 * restore_fresh_op resets the title. The Events helper turns each scene event into a text line, so
 * tests can compare the order of entries, exits and actions. ensure_op_sound enters once per
 * application generation. A demo, a pending first-run setup or missing startup resources each
 * change what it does. The startup work provider is asked once per generation. restore_fresh_op
 * either rebuilds the title with a new score store or, with setup pending, stays on setup without
 * sound.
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
using vp::sound::SceneEvent;

// The scene events of a front end, as "kind program generation [action]".
struct Events {
    // One line per scene event, in the order the events arrive.
    std::vector<std::string> lines;

    void attach(vp::FrontEnd& front) {
        // The observer captures this, so the Events object must outlive every event the front end
        // still sends.
        front.sound_scene_observer = [this](const SceneEvent& e) {
            std::string line = std::to_string(e.kind) + " " + std::to_string(static_cast<int>(e.program)) + " " +
                               std::to_string(e.generation);
            // Only action_done events carry an action, appended as kind:value:name; the name may
            // be empty, as in "3:256:".
            if (e.kind == SceneEvent::action_done) {
                line += " " + std::to_string(e.action.kind) + ":" + std::to_string(e.action.value) + ":" +
                        e.action.name;
            }
            lines.push_back(line);
        };
    }
    // Counts exact matches, so a line must be given with all of its fields.
    std::size_t count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
};

}  // namespace

TEST(FrontEndTitleSound, OpSoundIsEnteredOncePerGenerationWithTheTitleSong) {
    auto front = vt::front_end(nullptr);
    Events events;
    events.attach(*front);
    front->ensure_op_sound();
    // The second call in the same generation adds no lines; the actions after "2 0 1" come from
    // the advance.
    front->ensure_op_sound();
    front->advance(0, false);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"0 0 1", "2 0 1", "3 0 1 4:2816:pavo", "3 0 1 3:256:",
                                                      "3 0 1 4:1536:op", "3 0 1 3:0:"}));
    // After entry the front end shares the timeline's runtime.
    EXPECT_EQ(front->runtime, front->timeline->runtime);
    EXPECT_EQ(front->clock.irq_owned, 1);

    // A new generation enters again.
    front->application.generation = 2;
    // Raising the generation makes the next call leave generation 1 (one "1 0 1" line) and enter
    // generation 2 once.
    front->ensure_op_sound();
    EXPECT_EQ(events.count("0 0 2"), 1u);
    EXPECT_EQ(events.count("1 0 1"), 1u);
}

TEST(FrontEndTitleSound, AfterADemoTheTitleMusicIsKept) {
    auto front = vt::front_end(nullptr);
    Events events;
    events.attach(*front);
    front->application.demo_number = 2;
    front->ensure_op_sound();
    // With a demo number set, only the entry lines and the first action appear; the title song
    // actions of the first test are not issued.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"0 0 1", "2 0 1", "3 0 1 4:2816:pavo"}));

    // The start-up scene is built with the flag instead.
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto titled = vt::front_end(&assets);
    titled->application.demo_number = 2;
    titled->ensure_op_sound();
    ASSERT_NE(titled->startup, nullptr);
    // Instead of holding actions back, the startup scene gets after_demo set.
    EXPECT_TRUE(titled->startup->after_demo);
}

TEST(FrontEndTitleSound, FirstRunSetupHoldsTheSoundBack) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    // A built setup screen means ensure_op_sound leaves the program exited and builds no startup
    // scene.
    front->enable_configuration();
    ASSERT_NE(front->setup, nullptr);
    front->ensure_op_sound();
    EXPECT_EQ(front->timeline->program, Program::exited);
    EXPECT_EQ(front->startup, nullptr);
}

TEST(FrontEndTitleSound, TheStartupSceneNeedsItsResources) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    // Emptying one startup sheet makes the resource check fail.
    assets.op_startup.sheets[2].clear();
    auto front = vt::front_end(&assets);
    vt::expect_throw_message<std::runtime_error>([&] { front->ensure_op_sound(); }, "startup resources missing");
    EXPECT_EQ(front->timeline->program, Program::op);  // entered before the check
    EXPECT_EQ(front->startup, nullptr);
}

TEST(FrontEndTitleSound, TheStartupSoundWorkProviderIsReplayedPerGeneration) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    std::vector<std::uint32_t> asked;
    assets.startup_sound_work_provider = [&](std::uint32_t generation) {
        asked.push_back(generation);
        return std::vector<vp::sound::ElapsedWork>{{0, vp::refresh_period_ns + 7}};
    };
    auto front = vt::front_end(&assets);
    front->ensure_op_sound();
    front->ensure_op_sound();
    // The second call in generation 1 does not ask the provider again.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(front->clock.now_ns, vp::refresh_period_ns + 7);
    // One item of P+7 ns gives (P+7)/P + 1 = 2 refreshes and a 7 ns remainder, the same split as a
    // startup offset.
    EXPECT_EQ(front->text_refreshes, 2u);
    EXPECT_EQ(front->text_remainder_ns, 7u);
    EXPECT_EQ(front->timeline->elapsed, vp::refresh_period_ns + 7);
}

TEST(FrontEndTitleSound, AFreshOpNeedsTheHandBackFirst) {
    auto front = vt::front_end(nullptr);
    // A started game means the process handoff is not complete.
    front->application.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
    front->screen = 5;
    front->pause.emplace(front->clock, 0, vp::pause::Sink{});
    front->pause_quit = true;
    vt::expect_throw_message<std::runtime_error>([&] { front->restore_fresh_op(); },
                                                 "fresh OP requires completed process handoff");
    // The pause state is cleared before the handoff check throws, while the screen stays at 5.
    EXPECT_FALSE(front->pause);
    EXPECT_FALSE(front->pause_quit);
    EXPECT_EQ(front->screen, 5u);
}

TEST(FrontEndTitleSound, AFreshOpResetsTheTitleAndRereadsTheScores) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    Events events;
    events.attach(*front);
    front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
    front->advance(0, false);
    front->screen = 4;
    // Every field below is moved away from its default so that the reset can be checked field by
    // field.
    front->fade_palette.fill(0x30);
    front->fade_colors.fill(1);
    front->start_palette.fill(0x40);
    front->fade_frame = vp::blank_frame(4, 4);
    front->extra_choices_unlocked = true;
    front->main_stage = 3;
    front->dialog_done.fill(true);
    front->title_lines = {"x"};
    front->closing_dialog = true;
    front->demo_idle.count = 99;
    front->music_state.cursor = 5;
    front->selection.character = vp::application::Playchar::kessla;
    front->menu.cursor = 3;
    const vp::score_file::HostStore* old_store = front->score_store.get();

    front->restore_fresh_op();
    EXPECT_EQ(front->screen, 0u);
    EXPECT_EQ(front->fade_palette, (std::array<std::uint8_t, 48>{}));
    EXPECT_EQ(front->fade_colors, (std::array<std::uint32_t, 16>{}));
    EXPECT_EQ(front->start_palette, (std::array<std::uint8_t, 48>{}));
    EXPECT_EQ(front->fade_frame, vp::Frame{});
    EXPECT_FALSE(front->extra_choices_unlocked);
    EXPECT_EQ(front->main_stage, 0);
    EXPECT_EQ(front->dialog_done, (std::array<bool, 7>{}));
    EXPECT_TRUE(front->title_lines.empty());
    EXPECT_FALSE(front->closing_dialog);
    EXPECT_EQ(front->demo_idle.count, 0);
    EXPECT_EQ(front->music_state, vp::op_music::State{});
    EXPECT_EQ(front->selection.character, vp::application::Playchar::tarin);
    EXPECT_EQ(front->menu.cursor, 0);
    EXPECT_EQ(front->sprites, nullptr);
    // The scores were read anew from a new store, which entered the sound again.
    EXPECT_NE(front->score_store.get(), old_store);
    // The old generation's op is left once and entered again in the same generation, so "0 0 1"
    // appears twice.
    EXPECT_EQ(events.count("1 0 1"), 1u);
    EXPECT_EQ(events.count("0 0 1"), 2u);
    EXPECT_NE(front->runtime, nullptr);
}

TEST(FrontEndTitleSound, AFreshOpWithPendingSetupStaysOnSetupWithoutSound) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    auto front = vt::front_end(&assets);
    front->advance(0, false);  // enters OP and starts the logo
    ASSERT_NE(front->startup, nullptr);
    front->startup.reset();
    front->startup_renderer.reset();
    // A store over the same directory, where the configuration still marks setup as pending.
    front->configuration_store = std::make_unique<vp::configuration::HostStore>(dir.path());
    ASSERT_TRUE(front->configuration_store->setup_pending());

    front->restore_fresh_op();
    // Pending setup sends the front end to screen 8 with setup built, and drops the score store
    // with a flag to reopen it.
    EXPECT_EQ(front->screen, 8u);
    EXPECT_NE(front->setup, nullptr);
    EXPECT_EQ(front->score_store, nullptr);
    EXPECT_TRUE(front->reopen_score_store);
    EXPECT_EQ(front->timeline->program, Program::exited);
    EXPECT_EQ(front->runtime, nullptr);
    // Left-over time of a time-driven scene now moves only the clock.
    const std::uint64_t before = front->clock.now_ns;
    // advance_tail moves the clock by its first argument and nothing else, since no sound program
    // runs.
    front->advance_tail(5000, 0);
    EXPECT_EQ(front->clock.now_ns, before + 5000);
    front->advance(0, false);
    // A plain advance still moves the clock by one whole refresh period.
    EXPECT_EQ(front->clock.now_ns, before + 5000 + vp::refresh_period_ns);
}
