#pragma once
// The command line: every option as it was read, the derived facts, and the checks that refuse
// impossible combinations before anything is read.

#include "app/main.hpp"
#include "sound/pmd_profile.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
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

// Every file and directory option is a path made from the argument as the user typed it
// (host/arguments.hpp), never from narrow text.
struct Options {
    // Game source and picture extraction.
    std::filesystem::path hdi;
    std::filesystem::path archive;
    std::string member;
    std::filesystem::path output;

    // Sound and data.
    std::string pmd_driver;  // empty means the default, "pmd"
    std::filesystem::path opna_rom;
    std::filesystem::path font_bmp;
    std::filesystem::path save_dir;
    std::filesystem::path window_trace;

    // Check directories that travel in MainAssets.
    std::filesystem::path startup_checks;
    std::filesystem::path natural_route_checks;
    std::filesystem::path ordinary_trace_checks;
    std::filesystem::path pause_checks;
    std::filesystem::path sampled_input_checks;
    std::filesystem::path configuration_checks;
    std::filesystem::path setup_checks;
    std::filesystem::path sound_checks;
    std::filesystem::path sound_scene_checks;
    std::filesystem::path resident_sound_checks;

    // Check directories handed to run_title.
    std::filesystem::path registration_checks;
    std::filesystem::path gameover_checks;
    std::filesystem::path score_route_checks;
    std::filesystem::path bomb_checks;
    std::filesystem::path extra_checks;
    std::filesystem::path vorlane_checks;
    std::filesystem::path sorlane_checks;
    std::filesystem::path extra_clear_checks;
    std::filesystem::path extra_maine_checks;
    std::filesystem::path op_score_checks;
    std::filesystem::path op_ranking_checks;
    std::filesystem::path op_music_checks;

    // --demo-checks, --demo-pictures and --demo-entry-palette-checks share one directory.
    std::filesystem::path demo_dir;
    bool demo_pictures = false;
    bool demo_entry_palette = false;

    std::array<std::filesystem::path, screenshot_count> screenshots;

    bool title = false;
    bool mute = false;
    bool audio = false;
    bool window_route_advice = false;
    // How the window shows the picture (an interactive --title only).
    bool integer_scale = false;
    bool fullscreen = false;
    bool run_unfocused = false;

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

// The 35 paths for the title-mode driver: the screenshot paths, twelve check directories
// and the demo directory.
TitlePaths title_paths(const Options& options);

// Check 8, made after the game source was read.
void check_driver(const Options& options);

// The sound profile of the chosen driver; none for "none". Reads the rhythm ROM for the OPNA boards.
std::optional<sound::PmdProfile> build_pmd_profile(const Options& options);

}  // namespace vesk::portable
