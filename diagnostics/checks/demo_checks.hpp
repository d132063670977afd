#pragma once
// --demo-checks DIR: the title's attract demo. Four cases (configured rank 0 or 3, with or
// without a key at game frame 120), each on its own front end and save directory: the option menu
// counts idle refreshes but holds the demo back, the main menu prepares it on the 641st idle
// refresh and MAIN runs 18 refreshes later, the four recorded demos play in turn with their own
// stage, character, shot type, difficulty, turbo and power, each ends at frame 3996 (120 when a
// key ends it) back in a fresh OP that kept the OP frame counter, the rank and the score file,
// repaints never step the game, and an ordinary game then starts with the configured options.
//
// Per case DIR/rank<r>-abort<a>: "save" (the private save directory, "ZEPHRA.SCR" copied from the
// fixture "scores.SCR"), "events.txt" (START, FRAME and RETURN lines), "demo<v>-start.bmp",
// "demo<v>-frame<N>.bmp" (frames 64, 1000, 3000) and "demo<v>-returned.bmp". One "DEMO rank="
// line per case.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

void run_demo_checks(const TitleRun& run, const std::filesystem::path& dir);

}  // namespace vesk::portable
