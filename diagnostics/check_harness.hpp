#pragma once
// What every headless check mode and fixture shares: stepping a private front end, the fresh
// check directory, the private save directory, checked file writes, standard output redirected
// for a whole mode, and the flattened actor snapshot that before/after comparisons use.
//
// Conventions: a refresh is one FrontEnd::advance with a host word, the shift flag false and no
// repaint. Every expectation goes through `require_view` (std::runtime_error with the message);
// nothing here catches, and files written before a failure stay where they are (a file whose own
// write failed is removed instead). A check never
// writes the run's save directory or the per-user folder: it works on a copy of MainAssets whose
// save directory lies inside its check directory.

#include "app/assets.hpp"
#include "app/output_file.hpp"
#include "frontend/view_state.hpp"
#include "main/main_state.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::portable::harness {

// Host input words of a refresh.
inline constexpr std::uint16_t kHostUp = 0x0001;
inline constexpr std::uint16_t kHostDown = 0x0002;
inline constexpr std::uint16_t kHostLeft = 0x0004;
inline constexpr std::uint16_t kHostRight = 0x0008;
inline constexpr std::uint16_t kHostShot = 0x0020;  // also confirm in pause, name entry and MAINE
inline constexpr std::uint16_t kHostBomb = 0x0800;
inline constexpr std::uint16_t kHostDialog = 0x1000;  // the dialog advance key
inline constexpr std::uint16_t kHostEsc = 0x2000;
inline constexpr std::uint16_t kHostExtra = 0x4000;        // the extra host bit: ends a demo, quits a pause
inline constexpr std::uint16_t kHostFrozenProbe = 0x0024;  // shot and Left: proves a frozen state stays frozen

// One refresh with the word.
void refresh(FrontEnd& front, std::uint16_t host);
// Two refreshes with word 0, then one with the word: a fresh press after all keys were released.
void press_after_idle(FrontEnd& front, std::uint16_t host);

// The check directory: refused with `message` when anything exists at the path (even an empty
// directory, or a path whose status cannot be read), then created with its missing parents.
void prepare_check_directory(const std::filesystem::path& dir, const std::string& message);

// A screenshot's file in a check directory: DIR / (name + ".bmp").
std::filesystem::path picture_path(const std::filesystem::path& dir, const std::string& name);

// The run's save directory: `--save-dir`, else the per-user folder. Checks only read it.
std::filesystem::path run_save_directory(const MainAssets& assets);

// The private save state of a mode whose stores would open the run's save directory: makes
// DIR/"save" and copies "PAVO.CFG" and "ZEPHRA.SCR" into it from the run's save directory
// (`--save-dir`, else the per-user folder, which is only read), each when it exists there.
// Returns the copy of the assets whose save directory is DIR/"save".
MainAssets with_private_save(const MainAssets& assets, const std::filesystem::path& dir);

// The most a text plan of the save directory can hold (ordinary inputs and display times, the
// stage-epoch plans, the route plan, "phase.txt", case lists). Each format bounds its entries: at
// most 65,536 of three numbers, or 65,535 display times of up to 26 characters, so the longest
// plan in plain decimal is under 2 MB, and this leaves room for any spacing a person would use.
inline constexpr std::uint64_t kPlanMost = std::uint64_t{16} << 20;

// A plan or fixture file the mode reads from the save directory, read whole into `in` (which then
// parses from memory): false, `in` left empty, when there is no regular file to read. A FIFO or a
// device at the name counts as no file and is never waited on, and so does a file longer than
// `kPlanMost`, which is never read (input_file::read_whole).
bool open_plan(std::istringstream& in, const std::filesystem::path& path);

// A file the mode reads whole (a save file, a fixture, a key script): std::runtime_error with
// `message` when there is no regular file of at most `most` bytes to read (input_file::read_whole;
// input_file::kWhole for the save files, which their stores judge).
Bytes read_check_input(const std::filesystem::path& path, std::uint64_t most, const char* message);
// A byte copy of such a file through the checked writer (`write_message` when it fails); the
// target is replaced.
void copy_check_input(const std::filesystem::path& from, const std::filesystem::path& to, std::uint64_t most,
                      const char* read_message, const char* write_message);

// The flattened actor snapshot compared before and after a step that must not move the player's
// actors. Header, then for each of the 68 shot slots in slot order: state, type (the shot's
// pattern), x, y (16-bit values sign-extended).
//   a: player x, player y, shot trigger, shot volley counter, laser timer         (277 values)
//   b: as a, then the player's invincibility frames                               (278 values)
//   c: as a, then laser x, laser y                                                (279 values)
enum class ActorVariant { a, b, c };
std::vector<std::int32_t> actor_prefix(const gameplay::State& game, ActorVariant variant);
// The same of the front end's running game: "MAIN scene is not active" without one.
std::vector<std::int32_t> actor_prefix(const FrontEnd& front, ActorVariant variant);

// The checked writer of every output file (app/output_file.hpp): written under a temporary name,
// moved to its own once whole, a failed write never left behind under the real name.
using vesk::portable::CheckedWriter;
using vesk::portable::write_check_file;

// Standard output sent into another buffer for the life of the guard: std::cout's buffer is
// replaced and restored on every exit, a failure included, so that the run's final message is
// never written into a closed trace file. With `binary_stdout` the process's real standard output
// is also switched to binary mode (only Windows has a text mode) and its old mode restored.
class StdoutRedirect {
public:
    StdoutRedirect(std::streambuf* target, bool binary_stdout = false);
    ~StdoutRedirect();
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

    // The buffer standard output had before: binary captures go there.
    std::streambuf* original() const { return original_; }

private:
    std::streambuf* original_;
    bool binary_;
    int previous_mode_ = 0;
};

}  // namespace vesk::portable::harness
