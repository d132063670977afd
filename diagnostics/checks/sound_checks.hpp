#pragma once
// --sound-checks: MAIN's sound effects as the emulated beeper plays them, on the bomb variant of
// the finite stage. A game started with effect mode 2 must load the EFS effect file (15 effects);
// the held shot key and a bomb must give effect plays and per-frame effect updates; while the
// Game Over scene holds the game frame still the effect queue stays frozen yet the beeper's
// interrupt time runs on; repaints change nothing.
//
// Twelve cases, c (character 0, 1) outermost, then pattern p, then the repaint flag r of every
// refresh, named "c<c>-p<p>-paint<r>":
//   p 0  SE 1 -> 2; the shot key held on every refresh
//   p 1  SE 1 -> 2; the bomb key on refreshes 1..179, then nothing: exactly one bomb is used
//   p 2  lives 3 -> 1, SE 1 -> 2; shot on every eighth refresh while the Game Over scene is in
//        state 5 or 6: the Game Over freeze and a continue
// Each case runs 700 refreshes in its directory DIR/<case> (its save directory DIR/<case>/save,
// the only place a store may open): "actions.txt" (a "T" line with the refresh's duration before
// each refresh, one line per executed MAIN sound action, an "E" line after it), "states.txt"
// (nine fields per refresh) and "samples.pcm" (every mono beeper block of MAIN, 16-bit
// little-endian at 48 kHz). The front end never gets an audio output: nothing reaches the host's
// sound device.
//
// Standard output goes into DIR/"trace.txt" for the whole run: the front end's own lines and one
// summary line per case, nothing on the real standard output. It is given back on every exit, a
// failure included, and only then is the trace tested ("sound fixture output write").

#include "app/main.hpp"
#include "diagnostics/check_harness.hpp"
#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vesk::portable::sound_checks {

inline constexpr const char* kOutputWrite = "sound fixture output write";
inline constexpr int kRefreshes = 700;

// What the two MAIN hooks record during a refresh, in memory; the case moves it into its files
// between refreshes, so that a failing file never throws inside the sound render.
struct SoundLog {
    std::uint32_t refresh = 0;  // the number the action lines carry
    std::string actions;        // "actions.txt" text not yet written
    Bytes samples;              // "samples.pcm" bytes not yet written
    std::uint32_t updates = 0;  // actions of type 1 (frame update)
    std::uint32_t plays = 0;    // actions of type 0 (play)
};

// Appends one action line, "number kind word name" with name "-" when empty.
void append_action_line(std::string& out, std::uint64_t number, const sound::Action& action);

// Installs the sound-action hook (an action line numbered by the refresh, and the two counts) and
// the mono hook (the samples) on the front end. The log must outlive it.
void attach_sound_log(FrontEnd& front, SoundLog& log);

// Step 2's enabling and the menu inputs of pattern p with character c, from the fresh title menu
// to the started game; pattern 2 enables registration first.
void start_sound_case(FrontEnd& front, unsigned c, unsigned pattern);

// Standard output sent into the trace file through the checked writer for the life of the scope.
// `finish` flushes standard output, gives it back, and only then requires that every line reached
// the file and that the file closes; a failure to open is reported the same way.
class SoundTrace {
public:
    explicit SoundTrace(const std::filesystem::path& path);
    SoundTrace(const SoundTrace&) = delete;
    SoundTrace& operator=(const SoundTrace&) = delete;

    void finish();

private:
    harness::CheckedWriter file_;
    std::optional<harness::StdoutRedirect> redirect_;  // dies first: standard output never keeps the file
};

void run_sound_checks(const TitleRun& run, const std::filesystem::path& dir);

// Registers the mode under "--sound-checks".
void register_sound_checks(TitleModes& modes);

}  // namespace vesk::portable::sound_checks
