#pragma once
// The ending's song-measure waits, the last part of --resident-sound-checks. No front end: each
// run builds its own resident state, resident driver, sound timeline and MAINE Ending, whose
// script is replaced by one file "_ED000.TXT" (character 0, shot type 0) that plays "logo", waits
// for measure 1 with a fallback of 600 calls, and ends.
//
// Two runs, in this order:
//   without music (BGM 0): the wait ignores the driver and counts calls, so the 100 polls made
//     without elapsed time count too, and the script completes exactly on the 500th refresh
//     after them; result "measure-off.txt".
//   with music (BGM 2): "st00" is played past measure 2 first; the ending's song must start below
//     the goal, polling without time must change nothing, the real measure must end the wait
//     within 499 refreshes; then "logo" past measure 6, and the staff roll's own wait must start
//     from its fresh "STAFF" song (measure 2 or less) and resume when it moves on; result
//     "measure-active.txt".
// Each result file is one line: refreshes counted to the script's completion, the driver's
// measure, the driver's chip clock. A refresh is one Ending::advance with input 0 inside a sound
// refresh window of one display refresh on the timeline's current runtime.
//
// Needs the run's resident driver profile; a missing song or script fails in the timeline or the
// Ending with their own messages.

#include "app/assets.hpp"

#include <cstdint>
#include <filesystem>

namespace vesk::portable::measure_wait_checks {

// The ending script of both runs: 18 characters, no terminator.
inline constexpr const char* kMeasureScript = "\\m,logo \\wm1,600\\$";

struct MeasureResult {
    std::uint32_t refreshes = 0;  // counted until the ending script completed
    std::uint16_t measure = 0;    // the driver's measure when the result was written
    std::uint64_t chip_clock = 0;
};

// One run; `music` false is the run without music. Checks every step and returns the result line's
// numbers without writing anything.
MeasureResult run_measure_wait(const MainAssets& assets, bool music);

// Both runs, writing "measure-off.txt" and "measure-active.txt" into `dir` (which exists):
// "resident captures incomplete" when a file cannot be written.
void run_measure_wait_checks(const MainAssets& assets, const std::filesystem::path& dir);

}  // namespace vesk::portable::measure_wait_checks
