#pragma once
// --op-score-checks DIR: what the title process reads from the score file at its start.
//
// The plan "cases.txt" (in the run's save directory) names fixtures, one plain name each; a
// fixture starts from "<name>.SCR" of that directory when it exists, else without a score file.
// Each plan fixture writes the OP's read ("read.txt", "op.bmp") and starts a game: the Extra stage
// when the clears unlock it, else stage 1 ("selection.txt"); a second front end over the same save
// folder does the same into "restart" and starts an ordinary game. Six registration fixtures then
// start from "zero.SCR", register one clear of character c on difficulty d with shot type c, and
// prove that the fresh OP reads exactly that clear bit, unlocks Extra with it and offers only that
// pair. One "OP_SCORE " or "OP_SCORE_REGISTRATION " line per fixture.
//
// A name met twice in the plan is refused like a name that is not plain: its reports would land in
// the first one's directory and overwrite them.

#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

void run_op_score_checks(const TitleRun& run, const std::filesystem::path& dir);

// One line of "read.txt" from what the OP read: process random state, rank byte, Extra-available
// byte, the ten clear bytes, the two sections held and the four Extra pairs, each group in
// lower-case hexadecimal or digits.
std::string op_score_read_line(const FrontEnd& front);

}  // namespace vesk::portable
