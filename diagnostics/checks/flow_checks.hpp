#pragma once
// The check modes that prove where a run stops and resumes: Game Over and the continue menu
// (--gameover-checks), the player's bomb (--bomb-checks), the pause (--pause-checks) and the
// seeded name registration (--registration-checks). Each builds its own front ends over private
// copies of the assets, one per fixture, and fails through `require_view` with a plain message.
//
// The Game Over and bomb checks send standard output into their "trace.txt" for the whole run
// (the front end's own lines land there too) and write their binary captures to the process's
// real standard output, switched to binary mode: a Game Over capture is 1,032,000 bytes (the
// frozen 8-bit page, the frozen text RAM, the RGB picture), a bomb snapshot 1,536,000 (the pages
// before and after the bomb step, the final retained page, the RGB picture). Each capture has one
// line in the mode's "snapshots.txt".

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable::flow_checks {

void run_gameover_checks(const TitleRun& run, const std::filesystem::path& dir);
void run_bomb_checks(const TitleRun& run, const std::filesystem::path& dir);
void run_pause_checks(const TitleRun& run, const std::filesystem::path& dir);
void run_registration_checks(const TitleRun& run, const std::filesystem::path& dir);

// Registers the four modes under their option names.
void register_flow_checks(TitleModes& modes);

}  // namespace vesk::portable::flow_checks
