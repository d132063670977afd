/*
 * Answers --help, -h and --version when given alone, and builds the help text. text joins the
 * hand-wrapped guide with the usage from app/options.hpp. wrap_usage breaks that usage into lines
 * of at most columns characters, without splitting an option. requested decides which of these a
 * command line asks for; any other command line gives none.
 */
#include "app/help.hpp"

#include "app/options.hpp"
#include "vesk_version.hpp"

namespace vesk::portable::help {

namespace {

// Wrapped by hand to `columns`; the usage follows, wrapped by wrap_usage.
constexpr const char* kGuide = R"help(
vesk-rodu64 plays a PC-98 shooting game from your own copy of the game, in a
window with sound.

Playing:
  vesk-rodu64 GAME.hdi
  plays the game's PC-98 hard-disk image (.hdi). On Windows, drop the image
  onto vesk-rodu64w.exe, or start that and pick the image; the next start
  plays the last image again. Two files are looked for in the image's folder,
  then in the program's folder, then in the working directory:
    FREECG98.bmp          the PC-98 font bitmap, which the game needs
    ym2608_adpcm_rom.bin  the OPNA rhythm ROM (8192 bytes), if you have it:
                          with it the sound board is the OPNA (stereo, with
                          its rhythm sounds), without it the OPN

Keys:
  arrow keys            move
  keypad 8 4 6 2        move in the game; keypad 7 9 1 3 move diagonally
  Z, Enter              confirm in menus (keypad Enter too)
  Z, Space              shoot
  X                     bomb
  Shift                 move slowly
  Escape                cancel in menus; quit on the title menu; pause the
                        game, and resume it from the pause menu
  Q                     quit the game from the pause menu
  Alt+Enter, F11        fullscreen on and off
  A joystick works too: the stick or the hat moves, button 1 shoots and
  confirms, button 2 bombs and cancels.

Window options, on the full command line with --title (the usage below):
  --fullscreen          start in fullscreen
  --integer-scale       the picture only at whole multiples of 640x400
  --run-unfocused       a game keeps running while the window is in the
                        background (else it waits until the player is back)
  For example:
  vesk-rodu64 --hdi GAME.hdi --font-bmp FONT.bmp --title --audio --fullscreen

Saves:
  The options (PAVO.CFG), the scores (ZEPHRA.SCR) and, for an image given
  alone, PLAYER.INI (the last image and how the window was left) are kept in
  the folder that --save-dir DIR names, else in the per-user folder:
    Windows   %LOCALAPPDATA%\VESK, else %USERPROFILE%\AppData\Local\VESK
    others    $XDG_DATA_HOME/VESK if that is absolute, else ~/.local/share/VESK

Also:
  vesk-rodu64 --help, -h    this text
  vesk-rodu64 --version     the version
)help";

// The usage's lines after the first start under its program name.
constexpr std::size_t kUsageIndent = 7;  // "usage: "

}  // namespace

// Only a single argument counts, so "--help GAME.hdi" gives none.
Request requested(const std::vector<std::string>& args) {
    if (args.size() != 1) return Request::none;
    if (args[0] == "--help" || args[0] == "-h") return Request::help;
    if (args[0] == "--version") return Request::version;
    return Request::none;
}

const char* version() { return VESK_VERSION; }

std::string version_line() { return std::string("vesk-rodu64 ") + version() + "\n"; }

std::string text() {
    // The raw literal opens with the line break after its delimiter.
    return std::string(kGuide + 1) + "\n" + wrap_usage(usage_text, columns, kUsageIndent);
}

// Works in two passes: first it cuts the usage into unbreakable pieces, then it fills lines
// greedily with them, one space between pieces.
std::string wrap_usage(std::string_view usage, std::size_t width, std::size_t indent) {
    // The pieces no line break falls inside: split at a space outside every bracket, or before '['
    // or '(' (one option, or the group of the sources).
    std::vector<std::string_view> pieces;
    // depth counts open brackets and parentheses, so a space inside an option such as "[--font-bmp
    // FILE]" does not split it.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < usage.size(); ++i) {
        const char c = usage[i];
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        if (c != ' ') continue;
        // A space right before '[' or '(' splits even inside a bracket, so the options of a
        // bracketed group can go onto separate lines.
        const bool opens = i + 1 < usage.size() && (usage[i + 1] == '[' || usage[i + 1] == '(');
        if (depth > 0 && !opens) continue;
        // The splitting space is dropped here. The line builder puts one space back between
        // pieces.
        pieces.push_back(usage.substr(start, i - start));
        start = i + 1;
    }
    // The text after the last split is the final piece. It is empty when the usage ends in a
    // space.
    pieces.push_back(usage.substr(start));

    std::string text;
    std::string line;
    for (const std::string_view piece : pieces) {
        // A piece that would push the line past width starts a new indented line. A piece wider
        // than width still gets a line of its own, which then exceeds width. With width 80, a
        // 75-character line takes a 4-character piece (75 + 1 + 4 = 80) but not a 5-character one.
        if (!line.empty() && line.size() + 1 + piece.size() > width) {
            text += line + '\n';
            line = std::string(indent, ' ');
        } else if (!line.empty()) {
            line += ' ';
        }
        line += piece;
    }
    // The last line also ends in '\n'. An empty usage gives just "\n".
    return text + line + '\n';
}

}  // namespace vesk::portable::help
