#pragma once
// --op-ranking-checks DIR: the high-score display as a child scene of the title process. For every
// case of the index (op_visits.hpp) one visit from the menu's ranking entry, browsed with the
// case's key script (bomb passed on): OP stays in place and its frame counter still while the
// ranking is open, repaints change nothing, the clear flags the Extra unlock comes from survive
// the browsing, and the return shows the title exactly as before with the cursor still on the
// ranking entry; an ordinary game then starts with the configured rank.
//
// Per case DIR/<name>: "caller.txt", "before.bmp", "before.idx" (the index page), "events.txt"
// (one line per ranking event, then "END"), "tick<t>.bmp" (every 18th tick and tick 37) and
// "returned.bmp". One "OP_RANKING " line per case.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

void run_op_ranking_checks(const TitleRun& run, const std::filesystem::path& dir);

}  // namespace vesk::portable
