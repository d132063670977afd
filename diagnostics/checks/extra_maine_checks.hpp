#pragma once
// The Extra MAINE tail of --extra-maine-checks: from the end-extra request of a cleared Extra stage
// (sorlane_checks.hpp) through the MAIN fade with shot and Esc held, the blackout into a fresh
// MAINE, the counted delay, the name entry of the run's score, the score file the host writer
// closed and a restart-style decode of all ten sections, the congratulations picture, the verdict,
// the fresh OP and the start of a second, ordinary game.
//
// It proves each hand-over: MAIN publishes its run before it goes, nothing advances or draws from
// the process generator where it must not (it is 1 in the delay and R1 from the name entry's
// blackout to the verdict), the saved first place is the run's digits without the pending delta,
// and the second game inherits nothing of the Extra run.
//
// Outputs: captures DIR/"NAME-LABEL.bmp" ("fade128", "black-main", "registration",
// "congratulations", "verdict", "fresh-op", "second-main"), the copy DIR/"NAME-ZEPHRA.SCR" of the
// saved score file ("Extra saved-file copy failed" when it cannot be written), and the journal
// lines "outgoing_extra ", "mainfade ", "verdict_rng ", "extra_flow " and "extra_maine ".

#include "diagnostics/check_harness.hpp"
#include "frontend/view_state.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable::extra_maine_checks {

// `front` holds MAIN with the end-extra request raised, registration enabled and its save
// directory DIR/NAME/"save"; `repaint` is passed to every refresh; `journal` is the fixture's.
void run_extra_maine_tail(FrontEnd& front, const std::filesystem::path& dir, const std::string& fixture,
                          bool repaint, harness::CheckedWriter& journal);

}  // namespace vesk::portable::extra_maine_checks
