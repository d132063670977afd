/*
 * Turns the argument list into Options, refuses combinations no run can serve, and derives the
 * title-mode paths and the PMD sound profile from them. parse_options walks the arguments once.
 * Bare flags set booleans; every other name takes the next argument, which store_value routes
 * through member-pointer tables into Options. check_options and check_driver must run on the
 * parsed result before any game source is used. title_mode, needs_main_data and startup_pictures
 * classify the run from the same fields, and title_paths and build_pmd_profile package them for
 * the title driver and the sound code.
 */
#include "app/options.hpp"

#include "app/main.hpp"
#include "host/arguments.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace vesk::portable {

// check_options throws this whole text whenever the source or the mode does not fit, so the user
// sees the usage instead of a narrower message.
const char* const usage_text =
    "usage: vesk-rodu64 (--hdi FILE | --archive FILE) [--member NAME --output BMP | --title "
    "[--title-screenshot BMP] [--options-screenshot BMP] [--demo-pictures DIR] [--character-screenshot BMP] "
    "[--shot-screenshot BMP] [--handoff-screenshot BMP] [--main-screenshot BMP] [--shooting-screenshots DIR] "
    "[--combat-screenshots DIR] [--midboss-screenshots DIR] [--caddel-screenshots DIR] "
    "[--dialog-screenshots DIR] [--stage2-screenshots DIR] [--sevrin-screenshots DIR] "
    "[--stage3-screenshots DIR] [--tova-screenshots DIR] [--stage4-screenshots DIR] [--tarin-screenshots DIR] "
    "[--kessla-screenshots DIR] [--stage5-screenshots DIR] [--ilvane5-screenshots DIR] "
    "[--stage6-screenshots DIR] [--ending-screenshots DIR] [--font-bmp FILE] [--save-dir DIR] "
    "[--registration-checks DIR] [--gameover-checks DIR] [--sound-checks DIR] [--score-route-checks DIR] "
    "[--resident-sound-checks DIR] [--startup-checks DIR] [--natural-route-checks DIR] "
    "[--ordinary-trace-checks DIR] [--pmd-driver pmd|pmd86|pmdb2|none] [--opna-rom FILE] "
    "[--window-trace DIR] [--window-route-advice] [--integer-scale] [--fullscreen] [--run-unfocused] [--audio] "
    "[--mute]]";

namespace {

// Pairs an option name with the Options path it fills: store_value writes through `options.*field`
// and title_mode reads through `this->*field`, so one table serves both lookup and classification.
struct ValueOption {
    const char* name;
    std::filesystem::path Options::*field;
};

// Options whose value lands in a path of its own. The check options come first so that
// title_mode() can walk them.
constexpr ValueOption check_options_table[] = {
    {"--startup-checks", &Options::startup_checks},
    {"--natural-route-checks", &Options::natural_route_checks},
    {"--ordinary-trace-checks", &Options::ordinary_trace_checks},
    {"--pause-checks", &Options::pause_checks},
    {"--sampled-input-checks", &Options::sampled_input_checks},
    {"--configuration-checks", &Options::configuration_checks},
    {"--setup-checks", &Options::setup_checks},
    {"--sound-checks", &Options::sound_checks},
    {"--sound-scene-checks", &Options::sound_scene_checks},
    {"--resident-sound-checks", &Options::resident_sound_checks},
    {"--registration-checks", &Options::registration_checks},
    {"--gameover-checks", &Options::gameover_checks},
    {"--score-route-checks", &Options::score_route_checks},
    {"--bomb-checks", &Options::bomb_checks},
    {"--extra-checks", &Options::extra_checks},
    {"--vorlane-checks", &Options::vorlane_checks},
    {"--sorlane-checks", &Options::sorlane_checks},
    {"--extra-clear-checks", &Options::extra_clear_checks},
    {"--extra-maine-checks", &Options::extra_maine_checks},
    {"--op-score-checks", &Options::op_score_checks},
    {"--op-ranking-checks", &Options::op_ranking_checks},
    {"--op-music-checks", &Options::op_music_checks},
};

// Value options outside the check table; title_mode does not walk these, so giving only them
// leaves a run in picture-extraction mode.
constexpr ValueOption other_options_table[] = {
    {"--hdi", &Options::hdi},
    {"--archive", &Options::archive},
    {"--output", &Options::output},
    {"--opna-rom", &Options::opna_rom},
    {"--font-bmp", &Options::font_bmp},
    {"--save-dir", &Options::save_dir},
    {"--window-trace", &Options::window_trace},
};

// The window's flags, which take no value.
struct FlagOption {
    const char* name;
    bool Options::*field;
};

// parse_options sets these without taking a value; check_options then refuses each one unless the
// run is an interactive --title.
constexpr FlagOption window_flags[] = {
    {"--integer-scale", &Options::integer_scale},
    {"--fullscreen", &Options::fullscreen},
    {"--run-unfocused", &Options::run_unfocused},
};

// A name's position here is its index in Options::screenshots, and title_paths copies that array
// in this order. needs_main_data treats every index from main_screenshot on as a MAIN screenshot,
// so reordering this table changes which paths are checked and which MAIN data are required.
constexpr const char* screenshot_names[screenshot_count] = {
    "--title-screenshot",     "--options-screenshot",  "--character-screenshot", "--shot-screenshot",
    "--handoff-screenshot",   "--main-screenshot",     "--shooting-screenshots", "--combat-screenshots",
    "--midboss-screenshots",  "--caddel-screenshots",  "--dialog-screenshots",   "--stage2-screenshots",
    "--sevrin-screenshots",   "--stage3-screenshots",  "--tova-screenshots",     "--stage4-screenshots",
    "--tarin-screenshots",    "--kessla-screenshots",  "--stage5-screenshots",   "--ilvane5-screenshots",
    "--stage6-screenshots",   "--ending-screenshots",
};

// Stores a value option; false when the name is no value option. Every path is made by
// arguments::path_from, so it names what the user typed on every host.
bool store_value(Options& options, std::string_view name, const std::string& value) {
    // --member and --pmd-driver keep the raw string: one names an archive member, the other is
    // compared as text by check_driver.
    if (name == "--member") {
        options.member = value;
        return true;
    }
    if (name == "--pmd-driver") {
        options.pmd_driver = value;
        return true;
    }
    // The names in the tables are distinct, so the first match is the only match, and the order of
    // these loops does not matter.
    for (const auto& option : check_options_table) {
        if (name == option.name) {
            options.*option.field = arguments::path_from(value);
            return true;
        }
    }
    for (const auto& option : other_options_table) {
        if (name == option.name) {
            options.*option.field = arguments::path_from(value);
            return true;
        }
    }
    for (std::size_t i = 0; i < screenshot_count; ++i) {
        if (name == screenshot_names[i]) {
            options.screenshots[i] = arguments::path_from(value);
            return true;
        }
    }
    // Three names share demo_dir, so the last one given wins. For example, "--demo-pictures A
    // --demo-checks B" leaves demo_dir as B and demo_pictures true.
    if (name == "--demo-checks" || name == "--demo-pictures" || name == "--demo-entry-palette-checks") {
        options.demo_dir = arguments::path_from(value);
        // The flags remember which option chose the directory and are never cleared.
        if (!value.empty() && name == "--demo-pictures") options.demo_pictures = true;
        if (!value.empty() && name == "--demo-entry-palette-checks") options.demo_entry_palette = true;
        return true;
    }
    // A false return lets parse_options fail with "unknown option: NAME".
    return false;
}

// An empty value counts as absent everywhere, so "--hdi ''" is the same as giving no --hdi.
bool given(const std::string& value) { return !value.empty(); }
bool given(const std::filesystem::path& value) { return !value.empty(); }

}  // namespace

// Any title flag, demo directory, check directory or screenshot path makes the run title mode;
// with none of them the run extracts one picture.
bool Options::title_mode() const {
    if (title || given(demo_dir)) return true;
    for (const auto& option : check_options_table) {
        if (given(this->*option.field)) return true;
    }
    for (const auto& path : screenshots) {
        if (given(path)) return true;
    }
    return false;
}

// When this is true, main.cpp's run_title_mode refuses to continue without the MAIN data that only
// a complete HDI supplies.
bool Options::needs_main_data() const {
    for (const auto* dir : {&setup_checks, &configuration_checks, &demo_dir, &op_music_checks,
                            &op_ranking_checks, &op_score_checks, &extra_maine_checks, &extra_clear_checks,
                            &sorlane_checks, &vorlane_checks, &extra_checks}) {
        if (given(*dir)) return true;
    }
    // Every screenshot beyond the OP menus and the hand-over shows MAIN.
    for (std::size_t i = main_screenshot; i < screenshot_count; ++i) {
        if (given(screenshots[i])) return true;
    }
    return false;
}

// Runs that show or check the startup sequence need the logo and title pictures loaded.
bool Options::startup_pictures() const {
    return title || demo_pictures || given(natural_route_checks) || given(startup_checks);
}

Options parse_options(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Bare flags are tested before the value check, so they never consume the argument that
        // follows them.
        if (name == "--window-route-advice") {
            options.window_route_advice = true;
            continue;
        }
        if (name == "--title") {
            options.title = true;
            continue;
        }
        if (name == "--mute") {
            options.mute = true;
            continue;
        }
        if (name == "--audio") {
            options.audio = true;
            continue;
        }
        const auto flag = std::find_if(std::begin(window_flags), std::end(window_flags),
                                       [&](const FlagOption& f) { return name == f.name; });
        if (flag != std::end(window_flags)) {
            options.*flag->field = true;
            continue;
        }
        // A name in last position fails here, even an unknown one. For example, ["--hdi"] gives
        // "each option needs a value" rather than "unknown option".
        require(i + 1 < args.size(), "each option needs a value");
        // Judged on the name as read, before it is looked up.
        if (name.find("-checks") != std::string::npos || name.find("-screenshot") != std::string::npos ||
            name == "--member" || name == "--output") {
            // This matches --demo-checks and every -screenshots option, but not --demo-pictures,
            // --font-bmp or --save-dir, so those three leave an interactive run interactive.
            options.diagnostic = true;
        }
        require(store_value(options, name, args[i + 1]), "unknown option: " + name);
        // Skips the value just stored.
        ++i;
    }
    return options;
}

void check_options(const Options& o) {
    // Exactly one source is allowed: giving both --hdi and --archive, or neither, makes this
    // false.
    const bool one_source = given(o.hdi) != given(o.archive);
    if (o.title_mode()) {
        // Title mode forbids --member and --output. Extraction needs --member; --output stays
        // optional because extract_picture always prints the size and hash.
        require(one_source && !given(o.member) && !given(o.output), usage_text);
    } else {
        require(one_source && given(o.member), usage_text);
    }
    // Route and trace checks drive the game headless from a save folder, so they exclude --title
    // and each other.
    if (given(o.natural_route_checks)) {
        require(given(o.hdi) && given(o.save_dir) && !o.title && !given(o.startup_checks),
                "natural routes require headless --hdi and --save-dir without --startup-checks");
    }
    if (given(o.ordinary_trace_checks)) {
        require(given(o.hdi) && given(o.save_dir) && !o.title && !given(o.startup_checks) &&
                    !given(o.natural_route_checks),
                "ordinary trace requires headless --hdi and --save-dir without other route controls");
    }
    // Sound may play only in an interactive --title run; every diagnostic run has to stay muted.
    if (!o.muted()) {
        require(o.title && !o.diagnostic, "--audio requires an interactive --title; diagnostics must remain --mute");
    }
    if (given(o.window_trace)) {
        const char* message = "--window-trace requires an interactive muted window and fresh output";
        require(o.title && o.muted() && !o.diagnostic, message);
        // A file-system error other than "not found" passes through with its own text.
        const auto status = std::filesystem::status(o.window_trace);
        // The trace directory must not exist yet, so a new trace never mixes with an old one.
        require(status.type() == std::filesystem::file_type::not_found, message);
    }
    if (o.window_route_advice) {
        require(given(o.window_trace), "--window-route-advice requires a muted window trace");
    }
    // Each window flag is checked separately, and the message names the flag that was given.
    for (const FlagOption& flag : window_flags) {
        if (o.*flag.field) {
            require(o.title && !o.diagnostic, std::string(flag.name) + " requires an interactive --title");
        }
    }
}

// The 22 screenshot paths, then 12 check directories, then demo_dir: n ends at exactly 35, filling
// TitlePaths in the order the title driver indexes it.
TitlePaths title_paths(const Options& o) {
    TitlePaths paths;
    std::size_t n = 0;
    for (const auto& path : o.screenshots) paths[n++] = path;
    for (const auto* dir : {&o.registration_checks, &o.gameover_checks, &o.score_route_checks, &o.bomb_checks,
                            &o.extra_checks, &o.vorlane_checks, &o.sorlane_checks, &o.extra_clear_checks,
                            &o.extra_maine_checks, &o.op_score_checks, &o.op_ranking_checks, &o.op_music_checks,
                            &o.demo_dir}) {
        paths[n++] = *dir;
    }
    return paths;
}

// The driver name is checked first, so an unknown name is reported before any complaint about the
// ROM.
void check_driver(const Options& o) {
    const std::string driver = o.driver();
    require(driver == "none" || driver == "pmd" || driver == "pmd86" || driver == "pmdb2",
            "PMD driver must be none, pmd, pmd86 or pmdb2");
    if (given(o.opna_rom)) {
        require(driver == "pmd86" || driver == "pmdb2", "rhythm ROM belongs to an OPNA profile");
    }
}

// With "none" there is no profile. "pmd" gives the OPN board with clock 3,993,600 and no ROM.
// pmd86 and pmdb2 give OPNA boards with clock 7,987,200, twice the OPN value, and must read a
// rhythm ROM.
std::optional<sound::PmdProfile> build_pmd_profile(const Options& o) {
    const std::string driver = o.driver();
    if (driver == "none") return std::nullopt;
    require(driver == "pmd" || given(o.opna_rom), "OPNA profile requires --opna-rom FILE");
    sound::PmdProfile profile;
    if (driver == "pmd") {
        profile.board = pmd::Board::opn;
        profile.clock = 3'993'600;
        return profile;
    }
    profile.board = driver == "pmdb2" ? pmd::Board::opna_b2 : pmd::Board::opna_86;
    profile.clock = 7'987'200;
    // One byte more than a ROM tells a longer file, which is refused without reading the rest.
    profile.rhythm_rom = read_file(o.opna_rom, pmd::rhythm_rom_size + 1);
    // A file of exactly rhythm_rom_size bytes passes. A longer file comes back as size+1 bytes,
    // and a shorter one comes back short, and both throw here. An empty file has already failed in
    // read_file.
    if (profile.rhythm_rom.size() != pmd::rhythm_rom_size) throw std::invalid_argument("OPNA rhythm ROM size");
    return profile;
}

}  // namespace vesk::portable
