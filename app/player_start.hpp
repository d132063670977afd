#pragma once
// How a player starts the game, beside the explicit command line (app/options.hpp), which keeps
// every rule of its own:
//
// - The lone-path form: exactly one argument that does not start with "--" (what dropping an
//   image onto the program, or a file association, sends) is `--hdi PATH --title --audio` with the
//   font looked for (`find_font`), the OPNA board when the rhythm ROM is found beside it
//   (`find_rhythm_rom`) and the per-user save folder. A failure to read the image names the path
//   as given ("cannot open input file: PATH"), and a file that is read but is not the game's
//   image is told so: "PATH is not a PC-98 hard-disk image (.hdi): " and the reader's message.
// - The player's settings file "PLAYER.INI" in the save folder: the last image played and how the
//   window was left. Only the player's forms read or write it; a file that is not wholly as this
//   program writes it is ignored and the start goes on with the defaults.
// - The GUI program (`run_gui`): the Windows executable without a console. With no argument it
//   plays the remembered image, or asks for one with the Open dialog; everything a console
//   program would print is shown in a message box; the exit status is the console program's.

#include "app/main.hpp"
#include "app/options.hpp"
#include "host/player_shell.hpp"
#include "host/save_commit.hpp"
#include "host/window_placement.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::portable::player {

inline constexpr const char* settings_name = "PLAYER.INI";
// The most of a settings file that is read: a longer file is not ours and is ignored unread.
inline constexpr std::size_t settings_most = 4096;

// Where the player's forms look for what their command line does not name.
struct Places {
    std::filesystem::path program_folder;  // the executable's own folder; empty when unknown
    std::filesystem::path working_folder;  // empty: the working directory itself (a relative name)
    std::filesystem::path save_folder;     // the per-user save folder; empty when there is none
};

// The executable's folder (host/arguments.hpp program_path), the working directory, and the
// per-user save folder of host/save_commit.hpp (empty when the environment names none: the
// settings file is then neither read nor written, and the game's stores give their own message).
Places system_places();

// Exactly one argument, and it does not start with "--".
bool lone_path(const std::vector<std::string>& args);

// The options of the lone-path form for the argument `image` (text as host/arguments.hpp
// carries it): --hdi, --title and --audio, the save folder of `places`; no font yet.
Options image_options(const std::string& image, const Places& places);

// The name under which the OPNA's rhythm ROM (the YM2608's 8 KB ADPCM ROM) is usually kept.
inline constexpr const char* rhythm_rom_name = "ym2608_adpcm_rom.bin";

// The file `name` beside the image: in the image's folder, then in the program's folder (when
// known), then in the working directory, the first that is a regular file (links followed);
// nothing when none is. The font and the rhythm ROM are looked for so.
std::optional<std::filesystem::path> find_beside(std::string_view name, const std::string& image,
                                                 const Places& places);

// FREECG98.bmp (app/loading.hpp default_font_path) beside the image (find_beside). Otherwise the
// runtime error "FREECG98.bmp not found in the image's folder (F), the program's folder (P) or
// the working directory", F and P as given (F is "." for an image named without a folder; the
// program's folder is left out when unknown).
std::filesystem::path find_font(const std::string& image, const Places& places);

// The rhythm ROM (rhythm_rom_name) beside the image (find_beside), or nothing. A file found is
// read (at most one byte more than a ROM) and must be a ROM's 8192 bytes: else the runtime error
// "PATH is not the OPNA rhythm ROM (8192 bytes)", or "cannot open input file: PATH" when it does
// not read, PATH as found.
std::optional<std::filesystem::path> find_rhythm_rom(const std::string& image, const Places& places);

// What the settings file holds.
struct Settings {
    // The last image played: its absolute path as argument text; empty when there is none.
    std::string image;
    // How the window was left; not valid when it never closed since the image was chosen.
    host_window::Placement placement;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The file's text:
//
//   vesk-rodu64 player settings
//   version=1
//   image=/home/player/games/GAME.hdi
//   window=LEFT,TOP,RIGHT,BOTTOM
//   maximized=0
//   fullscreen=0
//
// Every line ends in '\n'. An image that a line cannot carry (a CR or LF in the name) or that
// would make the file longer than settings_most is left out (empty).
std::string encode_settings(const Settings& settings);

// The settings of a file's bytes; nothing for a file that is not wholly one this program writes:
// another first line or version, a line that is not KEY=VALUE, a key given twice, a value out of
// its range (decimal 32-bit numbers, flags 0 or 1), an image that is not an absolute path, a last
// line without its '\n', more than settings_most bytes. Lines of unknown keys are skipped, and a
// CR before a line's LF is allowed (the file edited on Windows).
std::optional<Settings> decode_settings(const Bytes& bytes);

// The settings file of the folder; the defaults when the folder is empty or the file is missing,
// unreadable, not a regular file, too long or not decodable. Never fails.
Settings read_settings(const std::filesystem::path& folder);

// Writes the settings file as the configuration is written (save/configuration.hpp
// commit_file: a temporary directory beside it, forced to the disk, then moved onto the file);
// throws that commit's errors.
void write_settings(const save_commit::Api& api, const std::filesystem::path& folder, const Settings& settings);

// The same with the system's calls, for the start, which never fails on its settings: false when
// the file could not be written.
bool remember(const std::filesystem::path& folder, const Settings& settings);

// The text the settings keep for the image argument: its absolute path (the working directory of
// a later start may be another), or the argument itself when that cannot be made.
std::string remembered_image(const std::string& image);

// A run of the program with its arguments and its two output streams; returns the exit status.
using Run = std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

// The GUI program: with arguments, the run of those arguments; with none, the remembered image when
// it is still a regular file, else the image the Open dialog gives (Cancel: status 0 and nothing
// shown). What the run writes on standard output is then shown as information, what it writes on
// standard error as a failure when the status is not 0.
int run_gui(const std::vector<std::string>& args, const player_shell::Api& shell, const Places& places,
            const Run& run);

}  // namespace vesk::portable::player
