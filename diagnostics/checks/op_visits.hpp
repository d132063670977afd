#pragma once
// What the Music Room and ranking checks share: their case index ("cases.txt"), the key script of
// each case, the per-case save directory and front end configured to the case's rank, and the
// text forms of their dumps.
//
// Inputs come from the run's save directory (`--save-dir`), or, without one, from bare names in
// the working directory. The index is read token by token ("name rank ..."), one case at a time,
// so that a bad case is refused only after the cases before it ran. A case name is one plain path
// component: it becomes a directory inside the check directory and must not leave it.
//
// A key script is a byte file of 16-bit little-endian words in the game's input layout; word t is
// the key word of tick t (word 0 is never used, ticks past the end get 0).

#include "app/assets.hpp"
#include "diagnostics/check_harness.hpp"
#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::portable::op_visits {

// The messages of one mode for the conditions the shared steps test.
struct Messages {
    const char* index_missing;  // "cases.txt" cannot be opened
    const char* name_rank;      // rank above 3, or a name that is not plain
    const char* input_missing;  // a key script (or another input) cannot be opened
    const char* keys_shape;     // a key script of odd size
    const char* malformed;      // no case ran, or the index did not end cleanly
};

// A fixture input: the save directory joined with the name, or the bare name without one.
std::filesystem::path fixture_path(const MainAssets& assets, const std::string& name);

// True when the name is one plain path component: not empty, no "/", backslash, "..", drive
// ("C:") or root part, and neither "." nor "..".
bool plain_case_name(std::string_view name);

struct Case {
    std::string name;
    unsigned rank = 0;
};

// The case index, read one case at a time.
class CaseIndex {
public:
    // `messages.index_missing` when the file cannot be opened.
    CaseIndex(const std::filesystem::path& path, const Messages& messages);

    // The next case, or none when an extraction failed; `name_rank` for a refused case.
    std::optional<Case> next();
    // Called once `next` gave none, after the cases ran: `malformed` unless at least one case
    // was read and the stream stopped at the end of the file.
    void finish() const;

private:
    std::istringstream in_;
    const Messages& messages_;
    unsigned read_ = 0;
};

// The most a key script may hold: two bytes a tick, and a visit ends by tick 500 (Music Room 200),
// so this is a thousand times the longest script a visit can use.
inline constexpr std::uint64_t kKeyScriptMost = std::uint64_t{1} << 20;

// The key script of a case: `input_missing` when it cannot be opened (or is longer than
// `kKeyScriptMost`), `keys_shape` for an odd size.
Bytes read_key_script(const std::filesystem::path& path, const Messages& messages);
// Key word of tick t (0 past the end of the script).
std::uint16_t key_word(const Bytes& script, std::uint32_t tick);
// The key word as a host word: directions and shot in place, 0x1000 to Esc (0x2000), 0x2000 to
// the dialog advance key (0x1000), bomb (0x0010) to 0x0800 when `with_bomb`, else dropped; every
// other bit dropped.
std::uint16_t host_word(std::uint16_t key, bool with_bomb);

// Lower-case hexadecimal, two digits a byte; "-" for an empty sequence.
std::string hex_text(const std::uint8_t* data, std::size_t size);
inline std::string hex_text(const Bytes& bytes) { return hex_text(bytes.data(), bytes.size()); }

// One event line: kind name, frame (unsigned), the four integers (signed), payload in hex.
template <typename Event>
std::string event_line(std::string_view kind_name, const Event& event) {
    std::string line(kind_name);
    line += ' ' + std::to_string(static_cast<std::uint32_t>(event.frame));
    for (const std::int32_t value : {event.a, event.b, event.c, event.d}) line += ' ' + std::to_string(value);
    line += ' ' + hex_text(event.payload) + '\n';
    return line;
}

// A case's private front end over its own copy of the assets. The assets live on the heap: the
// front end keeps their address.
struct CaseFront {
    std::filesystem::path dir;   // the check directory joined with the case name
    std::filesystem::path save;  // dir / "save"
    std::unique_ptr<MainAssets> assets;
    std::unique_ptr<FrontEnd> front;
};

// Shared setup of one case: the case save directory with "scores.SCR" copied to "ZEPHRA.SCR"
// (a missing source fails with the file system's error), the front end with registration enabled,
// the rank set in the option menu and the option menu left (cursor on its entry again).
CaseFront open_case(const TitleRun& run, const std::filesystem::path& check_dir, const Case& c);

// Menu keys until the main-menu cursor is on `entry` (at most a full turn of the menu).
void move_cursor(FrontEnd& front, std::uint8_t entry, menu::Input key);

// The current frame rendered twice without stepping; true when both renders match `before`.
bool render_twice_matches(FrontEnd& front, const Frame& before);

}  // namespace vesk::portable::op_visits
