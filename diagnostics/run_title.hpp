#pragma once
// The title-mode driver: every run that loaded the game data passes through `run_title`. The first
// requested check mode, in a fixed order, runs alone behind its guard and the driver returns;
// otherwise the registration fixtures (when requested) and every requested screenshot fixture run
// in a fixed order, and then the window opens when --title was given. Check modes never open it.
//
// Modes and fixtures are looked up by option name in a table the caller hands in, so that each
// arrives as it is built and tests can put spies in their place; a requested one that is not in
// the table ends the run with "check mode not built: " and the option. A refused guard ends the
// run with its message before anything is written.

#include "app/assets.hpp"
#include "app/main.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "frontend/view_frame.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace vesk::portable {

// The six title inputs in the order every front end, renderer and check receives them.
struct TitleInputs {
    const PiImage& op1;
    const CdgSheet& sft1;
    const CdgSheet& sft2;
    const CdgSheet& car;
    const PiImage& slb1;
    const CdgSheet& sl;
};

// Positions in the record of the 35 option paths (TitlePaths) after the 22 screenshot options,
// whose positions are the `Screenshot` values of app/options.hpp.
enum class TitleCheck : std::size_t {
    registration = 22,
    gameover,
    score_route,
    bomb,
    extra,
    vorlane,
    sorlane,
    extra_clear,
    extra_maine,
    op_score,
    op_ranking,
    op_music,
    demo,  // shared by --demo-checks, --demo-pictures and --demo-entry-palette-checks
};

// The option name of position 0..34 of the record; position 34 names --demo-checks.
const char* title_option_name(std::size_t position);

// What a mode or fixture receives. `title` is the title menu frame the driver renders between
// dispatch rows 5 and 6 (Extra unavailable, rank 1, lives 3, bombs 2, BGM 2, SE 1, turbo 1);
// the title screenshot writes it.
struct TitleRun {
    TitleInputs inputs;
    const MainAssets& assets;
    const TitlePaths& options;
    const Frame* title = nullptr;
};

// A check mode or fixture, with its directory or picture path.
using TitleMode = std::function<void(const TitleRun& run, const std::filesystem::path& path)>;

// Modes by option name. Three names are the driver's own: the sound-scene group's first two
// parts are "--sound-scene-checks options" and "--sound-scene-checks menus" (its third is
// "--score-route-checks"), and the joined route of --ilvane5-screenshots, --stage6-screenshots
// and --ending-screenshots is registered under "--ending-screenshots" and called with an empty
// path (it reads its three options from the record).
using TitleModes = std::map<std::string, TitleMode>;

// Opens the interactive window and returns when it has been closed.
using ShowWindow = std::function<void(const TitleInputs& inputs, const MainAssets& assets)>;

// The modes built so far, as registered in run_title.cpp.
TitleModes built_title_modes();

// The title screenshot: writes the run's title frame to the path and prints
// "title 640x400 screenshot=" and the path.
void run_title_screenshot(const TitleRun& run, const std::filesystem::path& path);

// Builds the four sheets (SFT1, SFT2, CAR, SL: the sheet parser's exception ends the run), then
// dispatches. `show_window` empty: --title fails with "check mode not built: --title".
void run_title(const PiImage& op1, const Bytes& sft1_cd2, const Bytes& sft2_cd2, const Bytes& car_cd2,
               const PiImage& slb1, const Bytes& sl_cd2, const MainAssets& assets, const TitlePaths& options,
               bool interactive, const TitleModes& modes, const ShowWindow& show_window);

}  // namespace vesk::portable
