// The save directory as the title opens it, the gates a complete game opens, and the front end's
// own name entry: its preconditions, its replacement, and the hand-back to a fresh OP with the
// time it did not use. Every save directory is a temporary one.
#include "frontend/view_state.hpp"

#include "frontend/view_render.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/maine_route_rig.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Program = vp::application::Program;
using EndSequence = vp::application::EndSequence;
// One refresh period; the last test checks that the time a refresh spent on the clock plus the
// time it handed back adds up to exactly this.
constexpr std::uint64_t P = vp::refresh_period_ns;

// Builds a PAVO.CFG by encoding the options and appending a four-byte trailer, so a store opened
// on the directory finds a completed configuration rather than the default record.
void write_configuration(const std::filesystem::path& dir, const vp::menu::Options& options) {
    const vp::configuration::OptionBytes bytes = vp::configuration::encode(options);
    vp::Bytes record(bytes.begin(), bytes.end());
    // The trailer is three zero bytes and then a checksum computed over the encoded option bytes
    // alone, not over the zeros.
    record.insert(record.end(), {0, 0, 0, vp::configuration::checksum(bytes)});
    vt::write_bytes(dir / "PAVO.CFG", record);
}

// A score file in which character 1 cleared Normal: the Extra game is available.
void write_scores_with_a_clear(const std::filesystem::path& dir) {
    // Starts from the default sections and sets the clear flag in just one of them, so any Extra
    // availability the tests see comes from that single flag.
    std::array<vt::ScoreSectionSpec, 10> sections = vt::default_sections();
    sections[vt::section_index(1, 1)].clear = 1;
    vt::write_bytes(dir / "ZEPHRA.SCR", vt::score_file_image(sections));
}

// The frame the setup scene should be showing: the renderer's colours at the setup's current tone,
// drawn from the canvas page it shows; at() throws if that page index is out of range.
vp::Frame setup_picture(const vp::FrontEnd& front) {
    return vp::rgb_frame(front.setup_renderer->rgb(front.setup->tone),
                         &front.setup_renderer->canvas.pages.at(front.setup_renderer->canvas.shown_page));
}

// The expected title frame, rendered from the shared title references and the front end's current
// menu, so it already reflects extra_available.
vp::Frame title_picture(const vp::FrontEnd& front) {
    const vt::TitleReferences& r = vt::title_references();
    return vp::render_menu(r.op1, r.sft1, r.sft2, r.car, front.menu);
}

// True only if all five named gates and every stage gate are set; real_time_gate is left out, and
// one test checks on its own that it stays closed.
bool all_gates_open(const vp::FrontEnd& front) {
    bool open = front.ending_gate && front.staff_roll_gate && front.verdict_gate && front.congratulations_gate &&
                front.registration_gate;
    for (const bool gate : front.stage_gates) open = open && gate;
    return open;
}

// Unlike all_gates_open this also counts real_time_gate, so a refusal that opened even that gate
// fails the check.
bool any_gate_open(const vp::FrontEnd& front) {
    bool open = front.ending_gate || front.staff_roll_gate || front.verdict_gate || front.congratulations_gate ||
                front.registration_gate || front.real_time_gate;
    for (const bool gate : front.stage_gates) open = open || gate;
    return open;
}

// A front end over the MAINE data in a save directory of its own.
struct NameEntryFront {
    // Declared first so it is built before assets, whose initializer reads its path; members are
    // built in declaration order and destroyed in reverse, so the front end goes first, then the
    // assets it points at, then the directory.
    vt::TempDir dir;
    vp::MainAssets assets;
    std::unique_ptr<vp::FrontEnd> front;

    // startup is handed to the asset builder; the cases built with true expect the start-up scene
    // and no open store once registration is enabled.
    explicit NameEntryFront(bool startup = false)
        : assets(vt::front_end_maine_assets(dir.path(), startup)), front(vt::front_end(&assets)) {}

    // The resident state handed from MAIN to MAINE after an all clear, with a score store.
    void enter_maine() {
        // A default score image, so the store has a file to read; the last test compares the file
        // with this same image to prove the name entry wrote to it.
        vt::write_bytes(dir / "ZEPHRA.SCR", vt::score_file_image(vt::default_sections()));
        // A store set by the caller beforehand is kept; a new one is made only when none is
        // attached.
        if (!front->score_store) front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
        // The route state is prepared for the good ending before finish_main is called with the
        // route statistics and the same sequence.
        vt::prepare_route_state(front->application, {.sequence = EndSequence::good_ending});
        front->application.finish_main(vt::route_statistics(), EndSequence::good_ending, {});
        // The Ending takes the VSYNC interrupt over as it hands over.
        front->clock.install_irq();
    }
};

}  // namespace

// The save directory as the window finds it, through enable_configuration then
// enable_registration.
TEST(FrontEndRegistration, SaveDirectoriesAsTheTitleFindsThem) {
    // prepare builds the save directory inside a fresh temporary one and returns it; setup and
    // extra are what the case expects to find.
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> prepare;  // the save directory
        bool setup;
        bool extra;
    };
    // The first case returns a path that does not exist yet, so enabling the configuration must
    // create both the directory and PAVO.CFG before the later exists check can pass.
    const std::vector<Case> cases{
        {"none at all", [](const std::filesystem::path& d) { return d / "not" / "yet"; }, true, false},
        {"no PAVO.CFG", [](const std::filesystem::path& d) { return d; }, true, false},
        {"a completed PAVO.CFG, no ZEPHRA.SCR",
         [](const std::filesystem::path& d) {
             write_configuration(d, vp::menu::Options{2, 3, 2, 1, 1, 1});
             return d;
         },
         false, false},
        {"a completed PAVO.CFG and a ZEPHRA.SCR with a clear",
         [](const std::filesystem::path& d) {
             write_configuration(d, vp::menu::Options{2, 3, 2, 1, 1, 1});
             write_scores_with_a_clear(d);
             return d;
         },
         false, true},
    };
    // Each case gets its own temporary directory, so files written by one case cannot reach the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir dir;
        const std::filesystem::path save = c.prepare(dir.path());
        const vp::MainAssets assets = vt::front_end_maine_assets(save, false);
        auto front = vt::front_end(&assets);
        front->enable_configuration();
        ASSERT_NE(front->configuration_store, nullptr);
        // This holds in all four cases: when no file was there, enabling writes the default
        // record.
        EXPECT_TRUE(std::filesystem::exists(save / "PAVO.CFG"));
        if (c.setup) {
            // The default record: setup pending, shown at once.
            EXPECT_TRUE(front->configuration_store->setup_pending());
            EXPECT_EQ(front->screen, 8u);
            ASSERT_NE(front->setup, nullptr);
            EXPECT_EQ(front->frame, setup_picture(*front));
        } else {
            EXPECT_EQ(front->screen, 0u);
            // The options written to PAVO.CFG are the ones that reach the application.
            EXPECT_EQ(front->application.options, (vp::menu::Options{2, 3, 2, 1, 1, 1}));
            EXPECT_EQ(front->frame, title_picture(*front));
        }

        // Called after enable_configuration, so it has to respect a setup that is already running.
        front->enable_registration();
        EXPECT_TRUE(all_gates_open(*front));
        ASSERT_NE(front->score_store, nullptr);
        EXPECT_EQ(front->score_store->path(), save / "ZEPHRA.SCR");
        if (c.setup) {
            // Setup runs: the store is only opened; the title is read after setup.
            EXPECT_EQ(front->screen, 8u);
            EXPECT_EQ(front->frame, setup_picture(*front));
            // A default-constructed score state shows that nothing was read while setup holds the
            // screen.
            EXPECT_EQ(front->op_scores, vp::op_score::State{});
        } else {
            EXPECT_EQ(front->screen, 0u);
            // Both the menu flag and the read scores follow the one clear flag: set only in the
            // last case.
            EXPECT_EQ(front->menu.extra_available, c.extra);
            EXPECT_EQ(front->op_scores.any_clear != 0, c.extra);
            EXPECT_EQ(front->frame, title_picture(*front));
            // A missing score file is recreated by the reading.
            EXPECT_TRUE(std::filesystem::exists(save / "ZEPHRA.SCR"));
        }
    }

    // A configuration file that cannot be read (a directory of its name is refused before reading):
    // the store's own message, nothing opened.
    vt::TempDir dir;
    // A directory with the file's name, so the store's read fails.
    std::filesystem::create_directory(dir / "PAVO.CFG");
    const vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    auto front = vt::front_end(&assets);
    vt::expect_throw_message<std::runtime_error>([&] { front->enable_configuration(); },
                                                 "cannot read native configuration");
    // The throw leaves no store attached and the screen at its starting value.
    EXPECT_EQ(front->configuration_store, nullptr);
    EXPECT_EQ(front->screen, 0u);
}

TEST(FrontEndRegistration, EveryRefusalLeavesTheFrontEndAsItWas) {
    struct Case {
        const char* name;
        bool with_assets;
        std::function<void(NameEntryFront&)> prepare;
        std::function<void(vp::FrontEnd&)> call;
        const char* message;
    };
    // Puts the application into the route state, which is enough for the OP-only calls to refuse.
    const auto in_main = [](NameEntryFront& t) {
        vt::prepare_route_state(t.front->application, {.sequence = EndSequence::good_ending});
    };
    const auto with_store = [](NameEntryFront& t) {
        t.front->score_store = std::make_unique<vp::score_file::HostStore>(t.dir.path());
    };
    // Ten cases; each sets up exactly one missing precondition. Both configuration cases expect
    // the same message, as do both setup cases and both score cases.
    const std::vector<Case> cases{
        {"configuration without assets", false, [](NameEntryFront&) {},
         [](vp::FrontEnd& f) { f.enable_configuration(); }, "configuration requires OP assets"},
        {"configuration in MAIN", true, in_main, [](vp::FrontEnd& f) { f.enable_configuration(); },
         "configuration requires OP assets"},
        {"setup without a configuration", true, [](NameEntryFront&) {}, [](vp::FrontEnd& f) { f.begin_setup(); },
         "setup assets/configuration missing"},
        {"setup without its assets", true,
         [](NameEntryFront& t) {
             // A configuration store is attached and only the setup assets are cleared, so the
             // refusal can come only from the missing assets.
             t.front->configuration_store = std::make_unique<vp::configuration::HostStore>(t.dir.path());
             t.assets.op_setup = {};
         },
         [](vp::FrontEnd& f) { f.begin_setup(); }, "setup assets/configuration missing"},
        {"scores without a store", true, [](NameEntryFront&) {}, [](vp::FrontEnd& f) { f.read_op_scores(true); },
         "OP score reading requires its fresh process/storage"},
        {"scores in MAIN", true,
         [&](NameEntryFront& t) {
             with_store(t);
             in_main(t);
         },
         [](vp::FrontEnd& f) { f.read_op_scores(false); }, "OP score reading requires its fresh process/storage"},
        {"registration without assets", false, [](NameEntryFront&) {},
         [](vp::FrontEnd& f) { f.enable_registration(); }, "registration assets missing"},
        {"registration without its graphics", true, [](NameEntryFront& t) { t.assets.registration = {}; },
         [](vp::FrontEnd& f) { f.enable_registration(); }, "registration assets missing"},
        {"name entry in OP", true, with_store, [](vp::FrontEnd& f) { f.begin_registration(0, 2); },
         "registration requires MAINE and native storage"},
        {"name entry without a store", true,
         [](NameEntryFront& t) {
             // enter_maine attaches a store and the reset removes it again, leaving MAINE reached
             // but with no storage.
             t.enter_maine();
             t.front->score_store.reset();
         },
         [](vp::FrontEnd& f) { f.begin_registration(0, 2); }, "registration requires MAINE and native storage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameEntryFront t;
        // Cleared after construction, since the front end is built from the assets.
        if (!c.with_assets) t.front->assets = nullptr;
        c.prepare(t);
        vp::FrontEnd& front = *t.front;
        // Snapshots taken before the call, compared member by member after the throw.
        const vp::application::State application = front.application;
        const vp::score_file::HostStore* store = front.score_store.get();
        const vp::configuration::HostStore* configuration = front.configuration_store.get();
        const vp::menu::State menu = front.menu;
        const vp::Frame frame = front.frame;
        const Program timeline_program = front.timeline->program;
        vt::expect_throw_message<std::runtime_error>([&] { c.call(front); }, c.message);
        EXPECT_EQ(front.application, application);
        EXPECT_EQ(front.score_store.get(), store);
        EXPECT_EQ(front.configuration_store.get(), configuration);
        EXPECT_EQ(front.menu, menu);
        EXPECT_EQ(front.frame, frame);
        // No refusal may switch screens or leave a setup or name-entry scene behind, even a
        // half-built one.
        EXPECT_EQ(front.screen, 0u);
        EXPECT_EQ(front.setup, nullptr);
        EXPECT_EQ(front.registration, nullptr);
        EXPECT_EQ(front.timeline->program, timeline_program);
        // A refusal also must not schedule the store for reopening.
        EXPECT_FALSE(front.reopen_score_store);
        EXPECT_FALSE(any_gate_open(front));
    }
}

TEST(FrontEndRegistration, EnableRegistrationOpensEveryGateAndNothingElse) {
    // Without the start-up scene and without setup: a fresh store, the scores read, the menu
    // rebuilt from them.
    {
        NameEntryFront t;
        write_scores_with_a_clear(t.dir.path());
        vp::FrontEnd& front = *t.front;
        // Arbitrary patterns set beforehand; they are checked afterwards to show that enabling
        // registration leaves these flags as they were.
        front.dialog_done = {true, false, true, false, false, false, true};
        front.extra_halts = {false, true, false};
        front.enable_registration();
        EXPECT_TRUE(all_gates_open(front));
        // Every other gate opens, but this one stays closed.
        EXPECT_FALSE(front.real_time_gate);
        EXPECT_EQ(front.dialog_done, (std::array<bool, 7>{true, false, true, false, false, false, true}));
        EXPECT_EQ(front.extra_halts, (std::array<bool, 3>{false, true, false}));
        ASSERT_NE(front.score_store, nullptr);
        EXPECT_EQ(front.score_store->path(), t.dir / "ZEPHRA.SCR");
        EXPECT_TRUE(front.menu.extra_available);
        EXPECT_NE(front.op_scores.any_clear, 0);
        EXPECT_FALSE(front.reopen_score_store);
        EXPECT_EQ(front.frame, title_picture(front));
    }
    // With the start-up scene asked for: no store yet, the start-up scene begins and is shown.
    {
        // With the start-up scene asked for, the store is not opened now; reopen_score_store
        // records that it still has to be.
        NameEntryFront t(true);
        vp::FrontEnd& front = *t.front;
        front.enable_registration();
        EXPECT_TRUE(all_gates_open(front));
        EXPECT_EQ(front.score_store, nullptr);
        EXPECT_TRUE(front.reopen_score_store);
        ASSERT_NE(front.startup, nullptr);
        EXPECT_EQ(front.screen, 9u);
        // The shown frame is whatever the front end currently renders, here the start-up scene.
        EXPECT_EQ(front.frame, front.render());
        EXPECT_EQ(front.timeline->program, Program::op);
    }
    // With first-run setup running: the store opens, the title waits for setup.
    {
        NameEntryFront t;
        vp::FrontEnd& front = *t.front;
        // No PAVO.CFG exists, so as in the first test this writes the default record and starts
        // setup.
        front.enable_configuration();
        ASSERT_NE(front.setup, nullptr);
        front.enable_registration();
        EXPECT_TRUE(all_gates_open(front));
        ASSERT_NE(front.score_store, nullptr);
        // The store opens, but the scores are not read while setup runs.
        EXPECT_EQ(front.op_scores, vp::op_score::State{});
        EXPECT_EQ(front.screen, 8u);
        EXPECT_EQ(front.frame, setup_picture(front));
    }
}

TEST(FrontEndRegistration, TheNameEntryInUseIsTheExtraRoutesThenTheScoreRoutesThenItsOwn) {
    // The routes run on states of their own; they must outlive the front end.
    vt::RouteRig score_rig({.sequence = EndSequence::score_route, .timed = true});
    vt::RouteRig extra_rig({.sequence = EndSequence::extra_cleared, .timed = true});
    NameEntryFront t;
    vp::FrontEnd& front = *t.front;
    // Before MAINE and before any name entry, there is no scene to return.
    EXPECT_EQ(front.registration_scene(), nullptr);
    t.enter_maine();
    front.begin_registration(0, 2);
    EXPECT_EQ(front.registration_scene(), front.registration.get());

    const vt::MaineData& data = vt::synthetic_maine_data();
    front.score_route = std::make_unique<vp::maine::ScoreRoute>(
        score_rig.state, score_rig.statistics, data.registration, data.ending, score_rig.store, score_rig.hook(),
        &score_rig.timeline, &score_rig.clock);
    // The front end's own name entry still exists here, yet the result is null: once a score route
    // is attached, only that route's scene counts.
    EXPECT_EQ(front.registration_scene(), nullptr);  // the route's name entry has not begun
    front.score_route->start_registration(0);
    ASSERT_NE(front.score_route->registration_scene, nullptr);
    EXPECT_EQ(front.registration_scene(), front.score_route->registration_scene.get());

    front.extra_route = std::make_unique<vp::maine::ExtraRoute>(
        extra_rig.state, extra_rig.statistics, data.registration, data.ending, extra_rig.store, extra_rig.hook(),
        &extra_rig.timeline, &extra_rig.clock);
    // In the same way an attached extra route takes over from the score route, even though the
    // score route's scene is running.
    EXPECT_EQ(front.registration_scene(), nullptr);
    front.extra_route->finish_main_fade();
    front.extra_route->start_registration(0);
    ASSERT_NE(front.extra_route->registration_scene, nullptr);
    EXPECT_EQ(front.registration_scene(), front.extra_route->registration_scene.get());
    front.extra_route.reset();
    front.score_route.reset();
}

TEST(FrontEndRegistration, ASecondNameEntryReplacesTheFirst) {
    NameEntryFront t;
    vp::FrontEnd& front = *t.front;
    std::vector<vp::sound::SceneEvent> entered;
    // Records only entered events, so the count shows how many times MAINE's sound was entered.
    front.sound_scene_observer = [&](const vp::sound::SceneEvent& e) {
        if (e.kind == vp::sound::SceneEvent::entered) entered.push_back(e);
    };
    t.enter_maine();
    front.begin_registration(0, 2);
    ASSERT_NE(front.registration, nullptr);
    EXPECT_EQ(front.screen, 3u);
    EXPECT_EQ(front.timeline->program, Program::maine);
    EXPECT_EQ(front.timeline->generation, front.application.generation);
    EXPECT_EQ(entered.size(), 1u);
    // Thirty refreshes let the fade-in raise the tone above zero, which makes it visible below
    // that the replacement starts over.
    for (int i = 0; i < 30; ++i) front.advance(0, false);
    const vp::registration::Scene* first = front.registration.get();
    EXPECT_GT(first->tone, 0);

    // Different arguments from the first call: the 5 becomes the notice effect, while the score
    // digits still come from the assets, so only the effect varies per call.
    front.begin_registration(0x0020, 5);
    ASSERT_NE(front.registration, nullptr);
    EXPECT_NE(front.registration.get(), first);
    EXPECT_EQ(front.registration->state, vp::registration::Scene::state_fade_in);
    EXPECT_EQ(front.registration->tone, 0);
    EXPECT_EQ(front.registration_assets.notice_effect, 5u);
    EXPECT_EQ(front.registration_assets.score_digits, t.assets.registration.score_digits);
    EXPECT_EQ(entered.size(), 1u);  // MAINE's sound was already entered for this generation
    front.advance(0, true);
    // After one refresh the frame comes from the new scene's renderer at its own tone, with no
    // canvas page.
    EXPECT_EQ(front.frame, vp::rgb_frame(front.registration->renderer.rgb(0, front.registration->tone), nullptr));
}

// A name entry that cannot be built takes the running one with it: that one's pictures were the
// graphics copy just replaced.
TEST(FrontEndRegistration, ANameEntryThatCannotBeBuiltLeavesNoneRunning) {
    NameEntryFront t;
    vp::FrontEnd& front = *t.front;
    t.enter_maine();
    front.begin_registration(0, 2);
    ASSERT_NE(front.registration, nullptr);
    for (int i = 0; i < 30; ++i) front.advance(0, true);
    // With the pictures gone the next build throws out_of_range; the old scene's pictures were in
    // the copy that has just been replaced.
    t.assets.registration.scene.pictures.clear();
    EXPECT_THROW(front.begin_registration(0, 2), std::out_of_range);
    // The running scene is dropped as well, while the screen value stays where the name entry had
    // it.
    EXPECT_EQ(front.registration, nullptr);
    EXPECT_EQ(front.screen, 3u);
    // This refresh must get through with no scene drawing the cleared pictures.
    front.advance(0, true);  // nothing left that could show the replaced pictures
}

// The refresh that ends the name entry returns the time it did not use, and leaves a fresh OP on
// the title, the start-up scene or first-run setup.
TEST(FrontEndRegistration, TheEndOfTheNameEntryReturnsTheUnusedTimeAndAFreshOp) {
    struct Case {
        const char* name;
        bool startup;
        bool pending_setup;
        std::uint32_t screen;
    };
    // Three endings of the name entry, each with the screen value the fresh OP should show.
    for (const Case& c : {Case{"title", false, false, 0}, Case{"start-up scene", true, false, 9},
                          Case{"first-run setup", false, true, 8}}) {
        SCOPED_TRACE(c.name);
        NameEntryFront t(c.startup);
        vp::FrontEnd& front = *t.front;
        // A store opened on a directory with no PAVO.CFG writes the default record, which leaves
        // setup pending as the first test showed.
        if (c.pending_setup) {
            // A configuration still waiting for its first-run setup.
            front.configuration_store = std::make_unique<vp::configuration::HostStore>(t.dir.path());
        } else {
            write_configuration(t.dir.path(), vp::menu::Options{1, 3, 2, 2, 1, 1});
            front.configuration_store = std::make_unique<vp::configuration::HostStore>(t.dir.path());
        }
        t.enter_maine();
        // The hand-back must move to the next generation, checked against this value.
        const std::uint32_t generation = front.application.generation;
        front.begin_registration(0, 2);

        std::uint64_t unused = 0;
        std::uint64_t moved = 0;
        // At most 20000 refreshes, so a name entry that never ends fails the assertion below
        // instead of hanging; each refresh gets the key the rig gives for its index.
        for (std::uint64_t n = 0; n < 20000 && front.registration; ++n) {
            // Both values are overwritten on every pass, so after the loop they hold the refresh
            // that ended the name entry.
            const std::uint64_t before = front.clock.now_ns;
            unused = front.advance_registration(P, vt::RouteRig::key(n));
            moved = front.clock.now_ns - before;
        }
        ASSERT_EQ(front.registration, nullptr);
        EXPECT_LT(unused, P);
        // For example, with P taken as 100 units, a final refresh that moves the clock 30 must
        // return 70.
        EXPECT_EQ(moved + unused, P);
        EXPECT_EQ(front.ending, nullptr);
        EXPECT_EQ(front.application.program, Program::op);
        EXPECT_EQ(front.application.generation, generation + 1);
        // The random generator is reset to a fixed state for the fresh OP.
        EXPECT_EQ(front.application.random, (vp::rng::Lcg32{1, 0}));
        EXPECT_EQ(front.screen, c.screen);
        EXPECT_EQ(front.startup != nullptr, c.startup);
        EXPECT_EQ(front.setup != nullptr, c.pending_setup);
        // The store is closed, with a reopen pending, exactly when the start-up scene runs; the
        // other two endings keep it open.
        EXPECT_EQ(front.score_store == nullptr, c.startup);
        EXPECT_EQ(front.reopen_score_store, c.startup);
        // The timeline is checked only when no setup runs; with setup pending there is no runtime
        // at all.
        if (!c.pending_setup) {
            EXPECT_EQ(front.timeline->program, Program::op);
            EXPECT_EQ(front.timeline->generation, generation + 1);
        } else {
            EXPECT_EQ(front.runtime, nullptr);
        }
        // The name entry's run reached the disk.
        EXPECT_NE(vt::read_bytes(t.dir / "ZEPHRA.SCR"), vt::score_file_image(vt::default_sections()));
    }
}
