/*
 * Tests run_title as a dispatcher over decoded title assets, MainAssets flags, TitlePaths, the
 * interactive flag, a TitleModes map from option name to mode, and a window callback. Driver
 * registers a spy under every mode name except the omitted ones, so each test sees which modes
 * ran, in order, with their path, whether a title frame was passed, and whether the sound-scene
 * trace was on. The tests cover several rules: one requested check row runs alone and ends the
 * run; a refused guard stops everything; the first requested row wins; and fixtures run in index
 * order before the window. They also check the errors for modes that were not built and the title
 * screenshot written by the real built modes.
 */
#include "diagnostics/run_title.hpp"

#include "app/options.hpp"
#include "diagnostics/check_harness.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_render.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/synthetic_game.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Every name a mode or fixture can be registered under.
const std::vector<std::string>& mode_names() {
    // Built once. It holds the 34 names title_option_name gives for indices 0 to 33, then names it
    // does not give. These include the two sound-scene parts, which are registered under the
    // option name plus a space and a suffix.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (std::size_t n = 0; n < 34; ++n) all.push_back(vp::title_option_name(n));
        for (const char* name :
             {"--ordinary-trace-checks", "--sampled-input-checks", "--natural-route-checks", "--startup-checks",
              "--resident-sound-checks", "--sound-scene-checks options", "--sound-scene-checks menus", "--sound-checks",
              "--configuration-checks", "--setup-checks", "--demo-entry-palette-checks", "--demo-pictures",
              "--demo-checks", "--pause-checks"}) {
            all.push_back(name);
        }
        return all;
    }();
    return names;
}

// One recorded call. title_frame records whether run.title was non-null, and sound_scene_trace
// copies run.assets.sound_scene_trace at call time. Window calls are recorded as "window" with an
// empty path and both flags false. The defaulted == and the operator<< let EXPECT_EQ compare and
// print whole vectors.
struct Call {
    std::string name;
    std::string path;
    bool title_frame = false;
    bool sound_scene_trace = false;
    friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.name << " " << c.path << " title=" << c.title_frame << " trace=" << c.sound_scene_trace;
}

// The driver with a spy in every slot (or only in the given ones) and a spy window.
struct Driver {
    vp::MainAssets assets;
    vp::TitlePaths options;
    bool interactive = false;
    std::vector<Call> calls;
    std::vector<std::string> omitted;

    // Modes are built fresh on each run. An omitted name is simply not registered, so run_title
    // treats it as not built. Each spy captures its name by value and Driver by pointer, so the
    // Driver must outlive the call.
    void run() {
        vp::TitleModes modes;
        for (const std::string& name : mode_names()) {
            if (std::find(omitted.begin(), omitted.end(), name) != omitted.end()) continue;
            modes[name] = [this, name](const vp::TitleRun& run, const std::string& path) {
                calls.push_back({name, path, run.title != nullptr, run.assets.sound_scene_trace});
            };
        }
        const vt::TitleReferences& t = vt::title_references();
        vp::run_title(t.op1, t.sft1_bytes, t.sft2_bytes, t.car_bytes, t.slb1, t.sl_bytes, assets, options, interactive,
                      modes, [this](const vp::TitleInputs&, const vp::MainAssets&) {
                          calls.push_back({"window", "", false, false});
                      });
    }

    // Returns the message of the std::runtime_error that run() throws.
    std::string failure() {
        return vt::message_of<std::runtime_error>([this] { run(); });
    }
    // TitleCheck enumerators index the same TitlePaths array as the screenshot indices such as
    // title_screenshot. Check directories and screenshot paths therefore share one array.
    vp::TitlePaths::value_type& option(vp::TitleCheck check) { return options[static_cast<std::size_t>(check)]; }
};

}  // namespace

// Each row alone: its guard admits the run, the mode gets its directory, and nothing else runs.
TEST(RunTitle, EveryRowDispatchesItsMode) {
    // request sets up one check on a default Driver, which is headless and muted. call is the only
    // call expected. A third field of true means the mode received a title frame. The first five
    // rows expect none.
    struct Row {
        std::function<void(Driver&)> request;
        Call call;
    };
    const Row rows[] = {
        {[](Driver& d) { d.assets.ordinary_trace_checks = "o"; }, {"--ordinary-trace-checks", "o"}},
        {[](Driver& d) { d.assets.sampled_input_checks = "s"; }, {"--sampled-input-checks", "s"}},
        {[](Driver& d) {
             // The natural-route guard also needs startup_pictures. Without it the guard refuses,
             // as the guards test shows.
             d.assets.natural_route_checks = "n";
             d.assets.startup_pictures = true;
         },
         {"--natural-route-checks", "n"}},
        {[](Driver& d) { d.assets.startup_checks = "st"; }, {"--startup-checks", "st"}},
        {[](Driver& d) { d.assets.resident_sound_checks = "r"; }, {"--resident-sound-checks", "r"}},
        {[](Driver& d) { d.assets.sound_checks = "so"; }, {"--sound-checks", "so", true}},
        {[](Driver& d) { d.assets.configuration_checks = "c"; }, {"--configuration-checks", "c", true}},
        {[](Driver& d) { d.assets.setup_checks = "se"; }, {"--setup-checks", "se", true}},
        {[](Driver& d) {
             d.option(vp::TitleCheck::demo) = "d";
             d.assets.demo_entry_palette = true;
             d.assets.demo_pictures = true;
         },
         {"--demo-entry-palette-checks", "d", true}},
        {[](Driver& d) {
             d.option(vp::TitleCheck::demo) = "d";
             d.assets.demo_pictures = true;
         },
         {"--demo-pictures", "d", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::demo) = "d"; }, {"--demo-checks", "d", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::op_music) = "m"; }, {"--op-music-checks", "m", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::op_ranking) = "k"; }, {"--op-ranking-checks", "k", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::op_score) = "p"; }, {"--op-score-checks", "p", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::extra_maine) = "em"; }, {"--extra-maine-checks", "em", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::extra_clear) = "ec"; }, {"--extra-clear-checks", "ec", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::sorlane) = "so"; }, {"--sorlane-checks", "so", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::vorlane) = "v"; }, {"--vorlane-checks", "v", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::extra) = "x"; }, {"--extra-checks", "x", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::bomb) = "b"; }, {"--bomb-checks", "b", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::score_route) = "sr"; }, {"--score-route-checks", "sr", true}},
        {[](Driver& d) { d.assets.pause_checks = "/nonexistent/pause"; },
         {"--pause-checks", "/nonexistent/pause", true}},
        {[](Driver& d) { d.option(vp::TitleCheck::gameover) = "g"; }, {"--gameover-checks", "g", true}},
    };
    // A fresh Driver per row keeps requests from carrying over between rows.
    for (const Row& row : rows) {
        Driver d;
        row.request(d);
        // A registration fixture and a screenshot would run if the row did not end the run.
        d.option(vp::TitleCheck::registration) = "reg";
        d.options[vp::title_screenshot] = "t.bmp";
        d.run();
        EXPECT_EQ(d.calls, (std::vector<Call>{row.call})) << row.call.name;
    }
}

// A refused guard ends the run with its message before any mode, fixture or window.
TEST(RunTitle, GuardsRefuseWithTheirMessages) {
    struct Guard {
        std::function<void(Driver&)> request;
        const char* message;
    };
    // title makes the run interactive and loud unmutes it. These are the two conditions the guards
    // check.
    const auto title = [](Driver& d) { d.interactive = true; };
    const auto loud = [](Driver& d) { d.assets.muted = false; };
    const Guard guards[] = {
        {[&](Driver& d) {
             d.assets.ordinary_trace_checks = "o";
             title(d);
         },
         "ordinary trace requires a muted headless component start"},
        {[&](Driver& d) {
             d.assets.ordinary_trace_checks = "o";
             loud(d);
         },
         "ordinary trace requires a muted headless component start"},
        {[&](Driver& d) {
             // startup_pictures alone is enough to refuse the ordinary trace, even when headless
             // and muted.
             d.assets.ordinary_trace_checks = "o";
             d.assets.startup_pictures = true;
         },
         "ordinary trace requires a muted headless component start"},
        {[&](Driver& d) {
             d.assets.sampled_input_checks = "s";
             title(d);
         },
         "sampled frontend checks require a headless run"},
        {[&](Driver& d) { d.assets.natural_route_checks = "n"; },
         "natural routes require a headless muted full startup"},
        {[&](Driver& d) {
             d.assets.natural_route_checks = "n";
             d.assets.startup_pictures = true;
             loud(d);
         },
         "natural routes require a headless muted full startup"},
        {[&](Driver& d) {
             d.assets.startup_checks = "st";
             title(d);
         },
         "startup controls require a headless muted run"},
        {[&](Driver& d) {
             d.assets.resident_sound_checks = "r";
             title(d);
         },
         "resident sound controls require a headless run"},
        {[&](Driver& d) {
             d.assets.sound_scene_checks = "sc";
             loud(d);
         },
         "sound scene controls require a headless muted run"},
        {[&](Driver& d) {
             d.assets.sound_scene_checks = "sc";
             title(d);
         },
         "sound scene controls require a headless muted run"},
        {[&](Driver& d) {
             d.assets.sound_checks = "so";
             title(d);
         },
         "sound controls require a headless muted run"},
        {[&](Driver& d) {
             d.assets.configuration_checks = "c";
             title(d);
         },
         "configuration controls require a headless run"},
        {[&](Driver& d) {
             d.assets.setup_checks = "se";
             title(d);
         },
         "setup controls require a headless run"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::demo) = "d";
             d.assets.demo_entry_palette = true;
             title(d);
         },
         "demo palette capture requires headless execution"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::demo) = "d";
             d.assets.demo_pictures = true;
             title(d);
         },
         "demo picture capture requires headless execution"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::extra_maine) = "em";
             loud(d);
         },
         "Extra MAINE checks must remain muted"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::extra_clear) = "ec";
             loud(d);
         },
         "Extra clear checks must remain muted"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::sorlane) = "so";
             title(d);
         },
         "Sorlane controls require a headless run"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::vorlane) = "v";
             title(d);
         },
         "Vorlane controls require a headless run"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::extra) = "x";
             title(d);
         },
         "Extra controls require a headless run"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::bomb) = "b";
             title(d);
         },
         "Bomb controls require a headless run"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::score_route) = "sr";
             title(d);
         },
         "score-route controls require a headless run"},
        {[&](Driver& d) {
             d.assets.pause_checks = "/nonexistent/p";
             title(d);
         },
         "pause checks require fresh headless outputs"},
        {[&](Driver& d) { d.assets.pause_checks = "/"; }, "pause checks require fresh headless outputs"},
        {[&](Driver& d) {
             d.option(vp::TitleCheck::gameover) = "g";
             title(d);
         },
         "Game Over controls require a headless run"},
    };
    for (const Guard& guard : guards) {
        Driver d;
        guard.request(d);
        // The title screenshot is set so that an empty standard output proves it was never taken.
        // Empty calls prove no mode, fixture or window ran.
        d.options[vp::title_screenshot] = "t.bmp";
        std::ostringstream out;
        std::string failure;
        {
            vp::harness::StdoutRedirect redirect(out.rdbuf());
            failure = d.failure();
        }
        EXPECT_EQ(failure, guard.message);
        EXPECT_TRUE(d.calls.empty()) << guard.message;
        EXPECT_EQ(out.str(), "") << guard.message;
    }
    // Rows without a guard run whatever the run is.
    Driver interactive_loud;
    interactive_loud.interactive = true;
    interactive_loud.assets.muted = false;
    interactive_loud.option(vp::TitleCheck::op_score) = "p";
    interactive_loud.run();
    EXPECT_EQ(interactive_loud.calls, (std::vector<Call>{{"--op-score-checks", "p", true}}));
}

TEST(RunTitle, TheFirstRequestedRowWins) {
    // Pause comes before Game Over in row order, and sound comes before setup.
    Driver pause_and_gameover;
    pause_and_gameover.assets.pause_checks = "/nonexistent/p";
    pause_and_gameover.option(vp::TitleCheck::gameover) = "g";
    pause_and_gameover.run();
    EXPECT_EQ(pause_and_gameover.calls, (std::vector<Call>{{"--pause-checks", "/nonexistent/p", true}}));

    Driver sound_and_setup;
    sound_and_setup.assets.sound_checks = "so";
    sound_and_setup.assets.setup_checks = "se";
    sound_and_setup.run();
    EXPECT_EQ(sound_and_setup.calls, (std::vector<Call>{{"--sound-checks", "so", true}}));

    // The Extra MAINE guard tests muting only: with --title the mode runs and no window opens.
    Driver extra_maine;
    // Sorlane would be refused in an interactive run, but the earlier Extra MAINE row ends the run
    // before its guard is reached.
    extra_maine.interactive = true;
    extra_maine.option(vp::TitleCheck::extra_maine) = "em";
    extra_maine.option(vp::TitleCheck::sorlane) = "so";
    extra_maine.run();
    EXPECT_EQ(extra_maine.calls, (std::vector<Call>{{"--extra-maine-checks", "em", true}}));

    // A later row's refused guard does not matter once an earlier row runs.
    Driver startup_first;
    startup_first.assets.startup_checks = "st";
    startup_first.assets.sound_scene_checks = "sc";
    // The sound-scene guard would refuse this loud run, but the startup row runs first. It
    // receives no title frame.
    startup_first.assets.muted = false;
    startup_first.run();
    EXPECT_EQ(startup_first.calls, (std::vector<Call>{{"--startup-checks", "st"}}));
}

TEST(RunTitle, SoundSceneGroupRunsThreePartsOnOneTracedCopy) {
    Driver d;
    d.assets.sound_scene_checks = "out/sc";
    // The group's third part takes its directory from the group, as score under
    // sound_scene_checks. The score-route path set here is not used.
    d.option(vp::TitleCheck::score_route) = "ignored";
    d.run();
    EXPECT_EQ(d.calls, (std::vector<Call>{{"--sound-scene-checks options", "out/sc/options", true, true},
                                          {"--sound-scene-checks menus", "out/sc/menus", true, true},
                                          {"--score-route-checks", "out/sc/score", true, true}}));
    // The trace flag is set only on the copy the parts receive. The caller's assets keep it false.
    EXPECT_FALSE(d.assets.sound_scene_trace);

    // A part not built yet: the group refuses before its first part writes anything.
    Driver partial;
    partial.assets.sound_scene_checks = "sc";
    // Every part is looked up before the first one runs. The message names the group's option, not
    // the missing part.
    partial.omitted = {"--sound-scene-checks menus"};
    EXPECT_EQ(partial.failure(), "check mode not built: --sound-scene-checks");
    EXPECT_TRUE(partial.calls.empty());

    // A failing part ends the group.
    std::vector<std::string> ran;
    vp::TitleModes modes;
    modes["--sound-scene-checks options"] = [&](const vp::TitleRun&, const std::string&) {
        ran.push_back("options");
        throw std::runtime_error("sound menu controls require fresh muted outputs");
    };
    modes["--sound-scene-checks menus"] = [&](const vp::TitleRun&, const std::string&) { ran.push_back("menus"); };
    modes["--score-route-checks"] = [&](const vp::TitleRun&, const std::string&) { ran.push_back("score"); };
    const vt::TitleReferences& t = vt::title_references();
    vp::MainAssets assets;
    assets.sound_scene_checks = "sc";
    vt::expect_throw_message<std::runtime_error>(
        [&] {
            // The exception from the first part propagates with its message unchanged, so menus
            // and score never run. A null window is allowed because the run is headless.
            vp::run_title(t.op1, t.sft1_bytes, t.sft2_bytes, t.car_bytes, t.slb1, t.sl_bytes, assets, vp::TitlePaths{},
                          false, modes, nullptr);
        },
        "sound menu controls require fresh muted outputs");
    EXPECT_EQ(ran, (std::vector<std::string>{"options"}));
}

TEST(RunTitle, ModesNotBuiltNameTheirOption) {
    struct Case {
        std::function<void(Driver&)> request;
        std::string omitted;
        const char* message;
    };
    // Each case omits the mode its request needs. The message names the option that was set, so
    // stage-6 screenshots run the mode registered as --ending-screenshots but report
    // --stage6-screenshots.
    const Case cases[] = {
        {[](Driver& d) { d.option(vp::TitleCheck::bomb) = "b"; }, "--bomb-checks",
         "check mode not built: --bomb-checks"},
        {[](Driver& d) {
             d.option(vp::TitleCheck::demo) = "d";
             d.assets.demo_pictures = true;
         },
         "--demo-pictures", "check mode not built: --demo-pictures"},
        {[](Driver& d) { d.assets.setup_checks = "s"; }, "--setup-checks", "check mode not built: --setup-checks"},
        {[](Driver& d) { d.options[vp::options_screenshot] = "o.bmp"; }, "--options-screenshot",
         "check mode not built: --options-screenshot"},
        {[](Driver& d) { d.options[vp::stage6_screenshots] = "dir"; }, "--ending-screenshots",
         "check mode not built: --stage6-screenshots"},
        {[](Driver& d) { d.option(vp::TitleCheck::registration) = "r"; }, "--registration-checks",
         "check mode not built: --registration-checks"},
    };
    for (const Case& c : cases) {
        Driver d;
        c.request(d);
        d.omitted = {c.omitted};
        EXPECT_EQ(d.failure(), c.message);
        EXPECT_TRUE(d.calls.empty()) << c.message;
    }
    // Without a window the interactive run cannot open one.
    Driver window;
    window.interactive = true;
    const vt::TitleReferences& t = vt::title_references();
    vt::expect_throw_message<std::runtime_error>(
        [&] {
            // The real built modes are used, but with a null window the interactive run fails
            // under the --title name.
            vp::run_title(t.op1, t.sft1_bytes, t.sft2_bytes, t.car_bytes, t.slb1, t.sl_bytes, window.assets,
                          window.options, true, vp::built_title_modes(), nullptr);
        },
        "check mode not built: --title");
}

TEST(RunTitle, FixturesRunInTheirOrderThenTheWindow) {
    Driver d;
    d.interactive = true;
    // Every screenshot path is set, each as p followed by its index, plus a registration
    // directory, in an interactive run.
    for (std::size_t n = 0; n < vp::screenshot_count; ++n) d.options[n] = "p" + std::to_string(n);
    d.option(vp::TitleCheck::registration) = "reg";
    d.run();
    std::vector<Call> expected;
    // With the endings route requested the registration directory is that route's.
    for (std::size_t n = 0; n < 19; ++n) expected.push_back({vp::title_option_name(n), "p" + std::to_string(n), true});
    expected.push_back({"--ending-screenshots", "", true});
    expected.push_back({"window", ""});
    EXPECT_EQ(d.calls, expected);

    Driver registration;
    // Without the endings route set directly, registration runs first under its own directory. The
    // Kessla screenshots follow, then the ending mode. The ilvane5 path gets no call under its own
    // name, and because the run is headless no window follows.
    registration.option(vp::TitleCheck::registration) = "reg";
    registration.options[vp::ilvane5_screenshots] = "i5";
    registration.options[vp::kessla_screenshots] = "k";
    registration.run();
    EXPECT_EQ(registration.calls, (std::vector<Call>{{"--registration-checks", "reg", true},
                                                     {"--kessla-screenshots", "k", true},
                                                     {"--ending-screenshots", "", true}}));

    Driver only_title;
    only_title.interactive = true;
    only_title.run();
    EXPECT_EQ(only_title.calls, (std::vector<Call>{{"window", ""}}));

    // A headless run with nothing requested makes no calls at all.
    Driver nothing;
    nothing.run();
    EXPECT_TRUE(nothing.calls.empty());
}

TEST(RunTitle, TitleScreenshotWritesTheDriversTitleFrame) {
    vt::TempDir dir;
    const vt::TitleReferences& t = vt::title_references();
    vp::TitlePaths options;
    options[vp::title_screenshot] = (dir / "t.bmp").string();
    std::vector<std::string> seen;
    std::ostringstream out;
    {
        vp::harness::StdoutRedirect redirect(out.rdbuf());
        // Uses default MainAssets, an interactive run and the real built modes. The window check
        // shows it receives the caller's op1 object itself, at the same address.
        vp::run_title(t.op1, t.sft1_bytes, t.sft2_bytes, t.car_bytes, t.slb1, t.sl_bytes, vp::MainAssets{}, options,
                      true, vp::built_title_modes(), [&](const vp::TitleInputs& inputs, const vp::MainAssets&) {
                          EXPECT_EQ(&inputs.op1, &t.op1);
                          seen.push_back(out.str());
                      });
    }
    // The line is out before the window opens.
    const std::string line = "title 640x400 screenshot=" + (dir / "t.bmp").string() + "\n";
    EXPECT_EQ(seen, (std::vector<std::string>{line}));
    EXPECT_EQ(out.str(), line);
    // The expected frame is render_menu of the same references with this menu state. Both frames
    // go through write_bmp, so the files can be compared byte for byte.
    const vp::Frame expected =
        vp::render_menu(t.op1, t.sft1, t.sft2, t.car, vp::menu::State(false, vp::menu::Options{1, 3, 2, 2, 1, 1}));
    vp::write_bmp((dir / "expected.bmp").string(), expected);
    EXPECT_EQ(vt::read_bytes(dir / "t.bmp"), vt::read_bytes(dir / "expected.bmp"));
    EXPECT_EQ(vt::read_bytes(dir / "t.bmp").size(), 54u + 640 * 400 * 3);
}
