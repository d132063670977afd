/*
 * Checks the state a FrontEnd has right after vt::front_end builds it, and how that state ends.
 * With no assets, the tests look at the title frame and menu. They cover the case-folding file
 * reader the sound timeline uses and the one-line announcement of actor control mode. They check
 * how the startup sound offset and work list split into whole refreshes and a remainder, and the
 * ending input mapping. The last test destroys a front end while every observer, an audio output,
 * a startup scene and a pause are live.
 */
#include "frontend/view_state.hpp"

#include "frontend/view_render.hpp"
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
// One refresh period in nanoseconds; the offset cases below are written in its units.
constexpr std::uint64_t P = vp::refresh_period_ns;

}  // namespace

TEST(FrontEnd, WithoutAssetsShowsTheTitleAndReadsNoFiles) {
    auto front = vt::front_end(nullptr);
    const vt::TitleReferences& refs = vt::title_references();
    // Construction has already rendered the title menu once, from the four title references and
    // the default menu state.
    EXPECT_EQ(front->frame, vp::render_menu(refs.op1, refs.sft1, refs.sft2, refs.car, front->menu));
    EXPECT_EQ(front->screen, 0u);
    EXPECT_EQ(front->application.program, Program::op);
    EXPECT_EQ(front->application.generation, 1u);
    EXPECT_EQ(front->text_refreshes, 1u);
    EXPECT_EQ(front->menu, vp::menu::State(false, vp::menu::Options{1, 3, 2, 2, 1, 1}));
    EXPECT_EQ(front->timeline->resident, nullptr);
    EXPECT_EQ(front->timeline->runtime, nullptr);
    EXPECT_EQ(front->sprites, nullptr);
    // With no assets the reader finds nothing under any spelling of the sound or effect names.
    for (const char* name : {"op.m26", "OP.M26", "pavo.efs", "PAVO.EFS"}) {
        EXPECT_FALSE(front->timeline->reader(name)) << name;
    }
}

TEST(FrontEnd, TheFileReaderTakesEitherCaseAndFallsBackOnlyForTheExactEffectName) {
    vp::MainAssets assets = vt::shared_main_assets();
    // The resources are stored under upper-case names, and the lookups below use other cases.
    assets.sound_resources = {{"OP.M26", {1, 2}}, {"PAVO.EFC", {3}}};
    assets.effects = {9, 9, 9};
    auto front = vt::front_end(&assets);
    ASSERT_NE(front->sprites, nullptr);
    struct Case {
        const char* name;
        std::optional<vp::Bytes> bytes;
    };
    // Resource names match in any case, but the fallback to assets.effects answers only the
    // all-lowercase "pavo.efs"; "PAVO.EFS" and "Pavo.efs" get nothing, nor does a name with no
    // resource.
    const Case cases[] = {
        {"op.m26", vp::Bytes{1, 2}}, {"OP.M26", vp::Bytes{1, 2}}, {"Pavo.efc", vp::Bytes{3}},
        {"pavo.efs", vp::Bytes{9, 9, 9}}, {"PAVO.EFS", std::nullopt}, {"Pavo.efs", std::nullopt},
        {"logo.m26", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(front->timeline->reader(c.name), c.bytes) << c.name;

    assets.effects.clear();
    auto bare = vt::front_end(&assets);
    // An empty effects buffer gives no answer at all rather than zero bytes.
    EXPECT_FALSE(bare->timeline->reader("pavo.efs"));
}

TEST(FrontEnd, ActorControlModeAnnouncesItselfOnceAtConstruction) {
    testing::internal::CaptureStdout();
    auto front = vt::front_end(nullptr, vp::gameplay::Mode::actor_control);
    // The two advances print nothing further: the line comes from construction alone.
    front->advance(0, true);
    front->advance(0, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MAIN fixture mode=actor-control (hit consumption disabled)\n");
    testing::internal::CaptureStdout();
    auto ordinary = vt::front_end(nullptr);
    // A front end in the ordinary mode prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FrontEnd, StartupSoundTimeAdvancesWholeRefreshesAndKeepsTheRemainder) {
    struct Case {
        std::uint64_t offset;
        std::uint64_t refreshes;
        std::uint64_t remainder;
    };
    // Refreshes are offset / P + 1 and the remainder is offset % P; for 3P+5 that gives 4
    // refreshes with 5 ns left, and for P-1 it gives 1 refresh with P-1 left.
    for (const Case& c : {Case{0, 1, 0}, Case{P - 1, 1, P - 1}, Case{P, 2, 0}, Case{3 * P + 5, 4, 5}}) {
        vp::MainAssets assets = vt::shared_main_assets();
        assets.startup_sound_offset_ns = c.offset;
        auto front = vt::front_end(&assets);
        EXPECT_EQ(front->clock.now_ns, c.offset) << c.offset;
        EXPECT_EQ(front->text_refreshes, c.refreshes) << c.offset;
        EXPECT_EQ(front->text_remainder_ns, c.remainder) << c.offset;
    }

    // The work list follows the offset, carrying the remainder on; no process is entered yet.
    vp::MainAssets assets = vt::shared_main_assets();
    assets.startup_sound_offset_ns = P - 1;
    assets.startup_sound_work = {{0, 1}, {1, 2 * P + 3}};
    auto front = vt::front_end(&assets);
    // The clock ends at the offset plus each work item's second field: (P-1) + 1 + (2P+3) = 3P+3,
    // so 4 refreshes and a remainder of 3.
    EXPECT_EQ(front->clock.now_ns, 3 * P + 3);
    EXPECT_EQ(front->text_refreshes, 4u);
    EXPECT_EQ(front->text_remainder_ns, 3u);
    // The timeline counts only the work, 1 + (2P+3), not the startup offset before it.
    EXPECT_EQ(front->timeline->elapsed, 2 * P + 4);
}

TEST(FrontEnd, TheEndingInputMapsEscapeAndEveryOtherKey) {
    struct Case {
        std::uint16_t host, word;
    };
    // Bit 0x2000 alone gives 0x10, any other set bit gives 0x20, both together give 0x30, and no
    // bits give 0.
    for (const Case& c : {Case{0x2000, 0x10}, Case{0x0001, 0x20}, Case{0x2001, 0x30}, Case{0, 0}, Case{0x4000, 0x20}}) {
        EXPECT_EQ(vp::ending_input(c.host), c.word) << c.host;
    }
}

TEST(FrontEnd, WithEveryObserverAndAStartupSceneItIsDestroyedCleanly) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_assets(dir.path(), true);
    std::uint64_t events = 0;
    {
        // The front end lives in this inner scope, so its destructor runs with every observer, the
        // audio output, the startup scene and the pause still attached.
        auto front = vt::front_end(&assets);
        front->sound_scene_observer = [&](const vp::sound::SceneEvent&) { ++events; };
        front->mono_observer = [&](Program, std::uint32_t, const std::vector<std::int16_t>&) { ++events; };
        front->stereo_observer = [&](Program, std::uint32_t, const std::vector<vp::pmd::StereoSample>&) { ++events; };
        front->main_action_observer = [&](const vp::sound::Action&) { ++events; };
        front->main_beep_observer = [&](const std::vector<std::int16_t>&) { ++events; };
        front->startup_observer = [&](const vp::op_startup::Event&) { ++events; };
        front->setup_observer = [&](const vp::op_setup::Event&) { ++events; };
        front->ranking_observer = [&](const vp::op_ranking::Event&) { ++events; };
        front->music_observer = [&](const vp::op_music::Event&) { ++events; };
        front->gameover_observer = [&](const vp::gameover::Event&) { ++events; };
        front->audio_output = std::make_unique<vp::audio::Output>(true, nullptr, nullptr);
        for (int i = 0; i < 5; ++i) front->advance(0, true);
        ASSERT_NE(front->startup, nullptr);
        // A pause is added last so that destruction also covers a live pause.
        front->pause.emplace(front->clock, 0, vp::pause::Sink{});
    }
    // The counter outlives the front end, so it is read only after destruction.
    EXPECT_GT(events, 0u);
}
