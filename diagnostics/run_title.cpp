/*
 * Picks and runs the diagnostic work of one title run. `dispatch_title` walks `kDispatch` in order
 * and hands the first requested, applicable row to its mode from the caller's `TitleModes` table,
 * once that row's guard holds. With no row requested it goes on to `run_fixtures`, which runs the
 * registration and screenshot fixtures named by positions of the option record, and then to the
 * window. The title menu frame is rendered once, when the walk reaches row 6, and every mode from
 * there on sees it through `TitleRun::title`.
 */
#include "diagnostics/run_title.hpp"

#include "diagnostics/checks/demo_checks.hpp"
#include "diagnostics/checks/demo_entry_palette_checks.hpp"
#include "diagnostics/checks/demo_pictures.hpp"
#include "diagnostics/checks/extra_checks.hpp"
#include "diagnostics/checks/flow_checks.hpp"
#include "diagnostics/checks/natural_route.hpp"
#include "diagnostics/checks/op_music_checks.hpp"
#include "diagnostics/checks/op_ranking_checks.hpp"
#include "diagnostics/checks/op_score_checks.hpp"
#include "diagnostics/checks/resident_sound_checks.hpp"
#include "diagnostics/checks/restart_modes.hpp"
#include "diagnostics/checks/sampled_input.hpp"
#include "diagnostics/checks/score_route_checks.hpp"
#include "diagnostics/checks/sorlane_checks.hpp"
#include "diagnostics/checks/sound_checks.hpp"
#include "diagnostics/checks/sound_menu_checks.hpp"
#include "diagnostics/checks/sound_option_checks.hpp"
#include "diagnostics/checks/vorlane_checks.hpp"
#include "diagnostics/fixtures/ending_route.hpp"
#include "diagnostics/fixtures/menu_main.hpp"
#include "diagnostics/fixtures/stage1.hpp"
#include "diagnostics/fixtures/stage3.hpp"
#include "diagnostics/fixtures/stage4.hpp"
#include "diagnostics/fixtures/stage5.hpp"
#include "diagnostics/traces/ordinary_trace.hpp"

#include "frontend/view_bmp.hpp"
#include "frontend/view_render.hpp"
#include "op/menu.hpp"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace vesk::portable {

namespace {

// Indexed by position in the option record: 0..21 are the screenshot options and 22..34 the
// `TitleCheck` positions, so the order here must follow both; `run_fixtures` also uses these
// strings as the registry keys of positions 0..18.
constexpr const char* kOptionNames[35] = {
    "--title-screenshot",    "--options-screenshot", "--character-screenshot", "--shot-screenshot",
    "--handoff-screenshot",  "--main-screenshot",    "--shooting-screenshots", "--combat-screenshots",
    "--midboss-screenshots", "--caddel-screenshots", "--dialog-screenshots",   "--stage2-screenshots",
    "--sevrin-screenshots",  "--stage3-screenshots", "--tova-screenshots",     "--stage4-screenshots",
    "--tarin-screenshots",   "--kessla-screenshots", "--stage5-screenshots",   "--ilvane5-screenshots",
    "--stage6-screenshots",  "--ending-screenshots", "--registration-checks",  "--gameover-checks",
    "--score-route-checks",  "--bomb-checks",        "--extra-checks",         "--vorlane-checks",
    "--sorlane-checks",      "--extra-clear-checks", "--extra-maine-checks",   "--op-score-checks",
    "--op-ranking-checks",   "--op-music-checks",    "--demo-checks",
};

// Positions 19..21 (--ilvane5, --stage6 and --ending screenshots) form one joined route, while
// each position below 19 is its own fixture.
constexpr std::size_t kIlvane5Screenshots = 19;
constexpr std::size_t kEndingScreenshots = 21;
constexpr const char* kSoundOptionsPart = "--sound-scene-checks options";
constexpr const char* kSoundMenusPart = "--sound-scene-checks menus";

// The enum's values are used directly as record indices, so for example `TitleCheck::registration`
// reads position 22.
const std::filesystem::path& title_option(const TitleRun& run, TitleCheck check) {
    return run.options[static_cast<std::size_t>(check)];
}

// What a dispatch row tests; `headless` is the interactive flag's negation.
struct DispatchContext {
    const TitleRun& run;
    bool headless;
};

// `order` groups rows that share one option directory (the three demo rows are all 10) and marks
// row 6, the sound-scene group; `requested` and `applies` decide whether a row runs, and `guard`,
// when set, must then hold or the run ends with `message`.
struct DispatchRow {
    int order;
    const char* option;  // the mode's name in the table and in "check mode not built: "
    const std::filesystem::path& (*requested)(const TitleRun& run);  // the directory; empty when not requested
    bool (*applies)(const TitleRun& run);  // further condition of the row (demo flags)
    bool (*guard)(const DispatchContext& context);  // null: no guard
    const char* message;
};

bool any_run(const TitleRun&) { return true; }
bool guard_headless(const DispatchContext& c) { return c.headless; }
bool guard_headless_muted(const DispatchContext& c) { return c.headless && c.run.assets.muted; }
bool guard_muted(const DispatchContext& c) { return c.run.assets.muted; }

// Holds only when headless and the output path does not exist yet, so an existing path refuses the
// guard; the error_code overload keeps `status` from throwing on a missing path.
bool fresh_headless_pause(const DispatchContext& c) {
    std::error_code error;
    const auto status = std::filesystem::status(c.run.assets.pause_checks, error);
    return c.headless && status.type() == std::filesystem::file_type::not_found;
}

// Each macro makes a captureless lambda, which converts to the row's function pointer; it returns
// a reference into the run's own records, so the path lives as long as the run.
#define VESK_ASSET_DIR(member) [](const TitleRun& r) -> const std::filesystem::path& { return r.assets.member; }
#define VESK_OPTION_DIR(check) \
    [](const TitleRun& r) -> const std::filesystem::path& { return title_option(r, TitleCheck::check); }

// The dispatch order. Row 6 is the sound-scene group, which the driver runs itself.
const DispatchRow kDispatch[] = {
    {1, "--ordinary-trace-checks", VESK_ASSET_DIR(ordinary_trace_checks), any_run,
     [](const DispatchContext& c) { return c.headless && c.run.assets.muted && !c.run.assets.startup_pictures; },
     "ordinary trace requires a muted headless component start"},
    {2, "--sampled-input-checks", VESK_ASSET_DIR(sampled_input_checks), any_run, guard_headless,
     "sampled frontend checks require a headless run"},
    {3, "--natural-route-checks", VESK_ASSET_DIR(natural_route_checks), any_run,
     [](const DispatchContext& c) { return c.headless && c.run.assets.muted && c.run.assets.startup_pictures; },
     "natural routes require a headless muted full startup"},
    {4, "--startup-checks", VESK_ASSET_DIR(startup_checks), any_run, guard_headless,
     "startup controls require a headless muted run"},
    {5, "--resident-sound-checks", VESK_ASSET_DIR(resident_sound_checks), any_run, guard_headless,
     "resident sound controls require a headless run"},
    {6, "--sound-scene-checks", VESK_ASSET_DIR(sound_scene_checks), any_run, guard_headless_muted,
     "sound scene controls require a headless muted run"},
    {7, "--sound-checks", VESK_ASSET_DIR(sound_checks), any_run, guard_headless,
     "sound controls require a headless muted run"},
    {8, "--configuration-checks", VESK_ASSET_DIR(configuration_checks), any_run, guard_headless,
     "configuration controls require a headless run"},
    {9, "--setup-checks", VESK_ASSET_DIR(setup_checks), any_run, guard_headless,
     "setup controls require a headless run"},
    {10, "--demo-entry-palette-checks", VESK_OPTION_DIR(demo),
     [](const TitleRun& r) { return r.assets.demo_entry_palette; }, guard_headless,
     "demo palette capture requires headless execution"},
    {10, "--demo-pictures", VESK_OPTION_DIR(demo),
     [](const TitleRun& r) { return r.assets.demo_pictures && !r.assets.demo_entry_palette; }, guard_headless,
     "demo picture capture requires headless execution"},
    {10, "--demo-checks", VESK_OPTION_DIR(demo),
     [](const TitleRun& r) { return !r.assets.demo_pictures && !r.assets.demo_entry_palette; }, nullptr, nullptr},
    {11, "--op-music-checks", VESK_OPTION_DIR(op_music), any_run, nullptr, nullptr},
    {12, "--op-ranking-checks", VESK_OPTION_DIR(op_ranking), any_run, nullptr, nullptr},
    {13, "--op-score-checks", VESK_OPTION_DIR(op_score), any_run, nullptr, nullptr},
    {14, "--extra-maine-checks", VESK_OPTION_DIR(extra_maine), any_run, guard_muted,
     "Extra MAINE checks must remain muted"},
    {15, "--extra-clear-checks", VESK_OPTION_DIR(extra_clear), any_run, guard_muted,
     "Extra clear checks must remain muted"},
    {16, "--sorlane-checks", VESK_OPTION_DIR(sorlane), any_run, guard_headless,
     "Sorlane controls require a headless run"},
    {17, "--vorlane-checks", VESK_OPTION_DIR(vorlane), any_run, guard_headless,
     "Vorlane controls require a headless run"},
    {18, "--extra-checks", VESK_OPTION_DIR(extra), any_run, guard_headless, "Extra controls require a headless run"},
    {19, "--bomb-checks", VESK_OPTION_DIR(bomb), any_run, guard_headless, "Bomb controls require a headless run"},
    {20, "--score-route-checks", VESK_OPTION_DIR(score_route), any_run, guard_headless,
     "score-route controls require a headless run"},
    {21, "--pause-checks", VESK_ASSET_DIR(pause_checks), any_run, fresh_headless_pause,
     "pause checks require fresh headless outputs"},
    {22, "--gameover-checks", VESK_OPTION_DIR(gameover), any_run, guard_headless,
     "Game Over controls require a headless run"},
};

#undef VESK_ASSET_DIR
#undef VESK_OPTION_DIR

// Throws both for a name absent from the table and for one present with an empty function. `name`
// is the registry key and `option_name` the name shown in the error; they differ for the
// sound-scene parts and the joined ending route. The returned reference points into `modes`.
const TitleMode& find_title_mode(const TitleModes& modes, const std::string& name, const std::string& option_name) {
    const auto found = modes.find(name);
    if (found == modes.end() || !found->second) throw std::runtime_error("check mode not built: " + option_name);
    return found->second;
}

// One asset copy with the trace flag set serves the three parts, each in its sub-directory.
// Every part must exist before the first runs, so that an unbuilt part writes nothing.
void run_sound_scene_group(const TitleRun& run, const TitleModes& modes, const std::filesystem::path& dir) {
    const TitleMode& options_part = find_title_mode(modes, kSoundOptionsPart, "--sound-scene-checks");
    const TitleMode& menus_part = find_title_mode(modes, kSoundMenusPart, "--sound-scene-checks");
    const TitleMode& score_part = find_title_mode(modes, "--score-route-checks", "--sound-scene-checks");
    // The trace flag goes on a copy, leaving the caller's assets untouched; `group` refers to
    // `copy`, which lives until all three parts have returned.
    MainAssets copy = run.assets;
    copy.sound_scene_trace = true;
    const TitleRun group{run.inputs, copy, run.options, run.title};
    options_part(group, dir / "options");
    menus_part(group, dir / "menus");
    score_part(group, dir / "score");
}

// Rendered from a freshly built menu state rather than from any game state, so every run gets the
// same title frame.
Frame render_title_frame(const TitleInputs& inputs) {
    const menu::State title(false, menu::Options{1, 3, 2, 2, 1, 1});
    return render_menu(inputs.op1, inputs.sft1, inputs.sft2, inputs.car, title);
}

void run_fixtures(const TitleRun& run, const TitleModes& modes) {
    const std::filesystem::path& registration = title_option(run, TitleCheck::registration);
    // With the endings route requested, the registration directory belongs to that route.
    if (!registration.empty() && run.options[kEndingScreenshots].empty()) {
        find_title_mode(modes, "--registration-checks", "--registration-checks")(run, registration);
    }
    // Each of positions 0..18 that is set runs its own mode under its own name, in position order,
    // so one run can produce several screenshot sets.
    for (std::size_t n = 0; n < kIlvane5Screenshots; ++n) {
        if (!run.options[n].empty()) find_title_mode(modes, kOptionNames[n], kOptionNames[n])(run, run.options[n]);
    }
    // The first set position of 19..21 calls the joined route once and stops, since the route
    // reads all three paths itself. The error names the option actually given: with only
    // --stage6-screenshots set, n is 20 and a missing route reports "--stage6-screenshots".
    for (std::size_t n = kIlvane5Screenshots; n <= kEndingScreenshots; ++n) {
        if (run.options[n].empty()) continue;
        find_title_mode(modes, kOptionNames[kEndingScreenshots], kOptionNames[n])(run, std::filesystem::path());
        break;
    }
}

void dispatch_title(const TitleRun& run, bool interactive, const TitleModes& modes, const ShowWindow& show_window) {
    const DispatchContext context{run, !interactive};
    // Kept in this frame so that `current.title` stays valid through every mode call below and
    // through the fixtures.
    std::optional<Frame> title;
    TitleRun current = run;
    for (const DispatchRow& row : kDispatch) {
        // Rendered on reaching row 6 whether or not row 6 is requested, so rows 1..5 see a null
        // `title` while rows 6..22 and the fixtures see the frame; a run with no row requested
        // always passes here before `run_fixtures`.
        if (row.order == 6 && !title) {
            title = render_title_frame(run.inputs);
            current.title = &*title;
        }
        // The three demo rows' conditions exclude one another: exactly one of them applies for any
        // pair of demo flags, and it runs only when the shared demo directory is set.
        const std::filesystem::path& dir = row.requested(run);
        if (dir.empty() || !row.applies(run)) continue;
        // A refused guard ends the run here, before the mode is looked up or called.
        if (row.guard != nullptr) require_view(row.guard(context), row.message);
        if (row.order == 6) {
            run_sound_scene_group(current, modes, dir);
        } else {
            find_title_mode(modes, row.option, row.option)(current, dir);
        }
        // Only the first requested row runs; any later requested row, the fixtures and the window
        // are all skipped.
        return;
    }
    run_fixtures(current, modes);
    // Fixtures run in both headless and interactive runs; only an interactive one goes on to the
    // window.
    if (!interactive) return;
    if (!show_window) throw std::runtime_error("check mode not built: --title");
    show_window(run.inputs, run.assets);
}

}  // namespace

const char* title_option_name(std::size_t position) {
    if (position >= std::size(kOptionNames)) throw std::out_of_range("title option position");
    return kOptionNames[position];
}

// Needs `run.title`, so it works from the fixture stage or from a row numbered 6 or later, not
// from rows 1..5. Flushing makes the line appear before any later step of the run.
void run_title_screenshot(const TitleRun& run, const std::filesystem::path& path) {
    require_view(run.title != nullptr, "title screenshot needs the title frame");
    write_bmp(path, *run.title);
    std::cout << "title 640x400 screenshot=" << path.string() << '\n';
    std::cout.flush();
}

// Each option name maps to one function, and assigning to a name already present replaces it. The
// map is returned by value, so a caller may swap in its own entries before handing it to
// `run_title`.
TitleModes built_title_modes() {
    TitleModes modes;
    modes["--title-screenshot"] = run_title_screenshot;
    flow_checks::register_flow_checks(modes);
    register_restart_checks(modes);
    menu_main::register_menu_main(modes);
    stage1_fixtures::register_stage1_fixtures(modes);
    stage5_fixtures::register_stage5_fixtures(modes, ending_route::run_ending_route);
    stage4_fixtures::register_stage4_fixtures(modes);
    stage3_fixtures::register_stage2_3_fixtures(modes);
    modes["--ordinary-trace-checks"] = ordinary_trace::run_ordinary_front_trace;
    natural_route::register_natural_route(modes);
    sampled_input::register_sampled_input(modes);
    modes["--demo-checks"] = run_demo_checks;
    modes["--demo-entry-palette-checks"] = run_demo_entry_palette_checks;
    modes["--demo-pictures"] = run_demo_picture_checks;
    modes["--op-music-checks"] = run_op_music_checks;
    modes["--op-ranking-checks"] = run_op_ranking_checks;
    modes["--op-score-checks"] = run_op_score_checks;
    sound_option_checks::register_sound_option_checks(modes);
    sound_menu_checks::register_sound_menu_checks(modes);
    score_route_checks::register_score_route_checks(modes);
    sound_checks::register_sound_checks(modes);
    resident_sound_checks::register_resident_sound_checks(modes);
    sorlane_checks::register_sorlane_checks(modes);
    extra_checks::register_extra_checks(modes);
    vorlane_checks::register_vorlane_checks(modes);
    return modes;
}

void run_title(const PiImage& op1, const Bytes& sft1_cd2, const Bytes& sft2_cd2, const Bytes& car_cd2,
               const PiImage& slb1, const Bytes& sl_cd2, const MainAssets& assets, const TitlePaths& options,
               bool interactive, const TitleModes& modes, const ShowWindow& show_window) {
    // The four sheets are locals that `run.inputs` refers to, so they, and `run` itself, last only
    // until dispatch returns; a mode must not keep them past its call.
    const CdgSheet sft1(sft1_cd2);
    const CdgSheet sft2(sft2_cd2);
    const CdgSheet car(car_cd2);
    const CdgSheet sl(sl_cd2);
    const TitleRun run{{op1, sft1, sft2, car, slb1, sl}, assets, options, nullptr};
    dispatch_title(run, interactive, modes, show_window);
}

}  // namespace vesk::portable
