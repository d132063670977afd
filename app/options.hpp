#pragma once
// The command line: every option as it was read, the derived facts, and the checks that refuse
// impossible combinations before anything is read.

#include "app/main.hpp"
#include "sound/pmd_profile.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vesk::portable {

// The screenshot options in the order of the usage text (and of run_title's arguments).
enum Screenshot : std::size_t {
    title_screenshot,
    options_screenshot,
    character_screenshot,
    shot_screenshot,
    handoff_screenshot,
    main_screenshot,
    shooting_screenshots,
    combat_screenshots,
    midboss_screenshots,
    caddel_screenshots,
    dialog_screenshots,
    stage2_screenshots,
    sevrin_screenshots,
    stage3_screenshots,
    tova_screenshots,
    stage4_screenshots,
    tarin_screenshots,
    kessla_screenshots,
    stage5_screenshots,
    ilvane5_screenshots,
    stage6_screenshots,
    ending_screenshots,
    screenshot_count,
};

struct Options {
    // Game source and picture extraction.
    std::string hdi;
    std::string archive;
    std::string member;
    std::string output;

    // Sound and data.
    std::string pmd_driver;  // empty means the default, "pmd"
    std::string opna_rom;
    std::string font_bmp;
    std::string save_dir;
    std::string window_trace;

    // Check directories that travel in MainAssets.
    std::string startup_checks;
    std::string natural_route_checks;
    std::string ordinary_trace_checks;
    std::string pause_checks;
    std::string sampled_input_checks;
    std::string configuration_checks;
    std::string setup_checks;
    std::string sound_checks;
    std::string sound_scene_checks;
    std::string resident_sound_checks;

    // Check directories handed to run_title.
    std::string registration_checks;
    std::string gameover_checks;
    std::string score_route_checks;
    std::string bomb_checks;
    std::string extra_checks;
    std::string vorlane_checks;
    std::string sorlane_checks;
    std::string extra_clear_checks;
    std::string extra_maine_checks;
    std::string op_score_checks;
    std::string op_ranking_checks;
    std::string op_music_checks;

    // --demo-checks, --demo-pictures and --demo-entry-palette-checks share one directory.
    std::string demo_dir;
    bool demo_pictures = false;
    bool demo_entry_palette = false;

    std::array<std::string, screenshot_count> screenshots;

    bool title = false;
    bool mute = false;
    bool audio = false;
    bool window_route_advice = false;

    // Some option named like a check, a screenshot, --member or --output was read.
    bool diagnostic = false;

    bool muted() const { return !(audio && !mute); }
    bool title_mode() const;
    // The driver name with its default applied.
    std::string driver() const { return pmd_driver.empty() ? "pmd" : pmd_driver; }
    // Any option whose run needs the MAIN data of a complete HDI.
    bool needs_main_data() const;
    // The logo and title pictures are loaded for the run.
    bool startup_pictures() const;
};

extern const char* const usage_text;

// Reads the arguments after the program name.
Options parse_options(const std::vector<std::string>& args);

// Checks 1 to 6, made before the game source is read.
void check_options(const Options& options);

// The 35 option strings for the title-mode driver: the screenshot paths, twelve check directories
// and the demo directory.
TitlePaths title_paths(const Options& options);

// Check 8, made after the game source was read.
void check_driver(const Options& options);

// The sound profile of the chosen driver; none for "none". Reads the rhythm ROM for the OPNA boards.
std::optional<sound::PmdProfile> build_pmd_profile(const Options& options);

}  // namespace vesk::portable
