#pragma once
// Reads every game file a title-mode run needs into MainAssets, once, in a fixed order. Nothing is
// read from the game source after this.

#include <filesystem>
#include <string>

#include "app/assets.hpp"
#include "app/main.hpp"

namespace vesk::portable {

struct Options;
class Fat12;

// Where the font is looked for when --font-bmp is absent.
inline constexpr const char* default_font_path = "FREECG98.bmp";

// Fills `assets` from the options and the game source: the option settings; the logo and title
// pictures when the run shows them; and, with an HDI volume (null for --archive), the main
// archive, the main program, sound files and profile, demos, MAIN sprites and stage files, the
// font and, for the runs that need them, the OP and MAINE bundles. The first member that is
// missing or does not decode ends the load with its reader's message.
void load_game_data(MainAssets& assets, const Options& options, const Bytes& op_archive, const Fat12* volume,
                    const std::filesystem::path& fallback_font = default_font_path);

// The same from the files an HDI volume holds: the main archive ("KOVAZEPHRA ") and the main
// program ("MAIN    EXE"); both null for an --archive run.
void load_game_files(MainAssets& assets, const Options& options, const Bytes& op_archive, const Bytes* main_archive,
                     const Bytes* main_exe, const std::filesystem::path& fallback_font = default_font_path);

// True when the run loads the OP and MAINE scene bundles (--title or a check that runs them).
bool loads_scene_bundles(const Options& options);

// An interactive run must not find out at its first cutscene that it has no font: refuses an empty
// or unreadable font with the canvas's own messages ("MAINE requires a supplied PC-98 font bitmap",
// or the font reader's).
void require_title_font(const MainAssets& assets);

}  // namespace vesk::portable
