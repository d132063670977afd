#pragma once
// --op-music-checks DIR: the Music Room as a child scene of the title process. For every case of
// the index (op_visits.hpp) two visits on one front end, each driven by the case's key script:
// the room draws its polygons from the process generator on the first visit only, never replaces
// OP or moves its frame counter while open, repaints without advancing, and returns to a title
// menu rebuilt from fresh resources with the cursor on entry 0 and the rank kept; the score file
// stays as it was and an ordinary game then starts with the configured rank.
//
// Per case DIR/<name>/visit0 and visit1: "caller.txt", "events.txt" (one line per Music Room
// event, then "END"), "tick<t>.bmp" (ticks 1 to 14 and every 20th), "parent.txt" (the title
// restore log) and "returned.bmp". One "OP_MUSIC " line per case.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

void run_op_music_checks(const TitleRun& run, const std::filesystem::path& dir);

}  // namespace vesk::portable
