#pragma once
// --configuration-checks DIR: how the six options travel between the option menu, the resident
// state, a running game and "PAVO.CFG" across restarts. Changes in the option menu stay in
// memory until a real boundary (a game start, the idle demo, quitting the title, closing); a new
// process reads them back; the demo plays with its own settings; a fresh OP after the demo
// re-reads a file changed on disk; an Extra start uses fixed lives and bombs without touching the
// saved options; and a configuration write that fails at any boundary keeps OP and leaves no
// temporary folder.
//
// Cases "r<r>-k<k>": rank r 0..3 (outer), route k 0 (a game from the title) or 1 (the idle demo).
// Expected options: rank r, lives 6 - r, bombs r mod 3, music r mod 3 (phase 1: (r + k) mod 3,
// since phase 0 of route 1 rewrites the file's music byte behind the front end's back), effects
// (3 - r) mod 3, turbo 1 for even r.
//
// Inputs in the --save-dir directory: "phase.txt", "scores.SCR" (opens the Extra stage), optional
// "<case>.cfg", and "r0-k0.cfg" for the Extra fixture. Outputs: per case DIR/<case>/ "before.cfg",
// "live.cfg", "exit.cfg" (phase 0), "restarted.cfg" (phase 1), "view.bmp"; phase 0 also
// DIR/extra/ and DIR/failed0..3/. Standard output: "CONFIG rank= route= phase= muted=1" per case;
// in phase 0 "CONFIG_EXTRA ..." and "CONFIG_FAILED boundary=b muted=1" for b 0..3.

#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable::configuration_checks {

void run_configuration_checks(const TitleRun& run, const std::filesystem::path& path);

// The failed-write fixture's step for boundary 0 (a game start), 1 (659 idle refreshes into the
// demo), 2 (quitting the title) or 3 (closing) on a front end in OP whose save directory is
// FOLDER/"save": "PAVO.CFG" there is moved to FOLDER/"previous.cfg" and a directory takes its
// place; crossing the boundary must then fail with a runtime error and keep OP, no game, the
// directory, and no ".config-pending-" entry. Returns the text of the caught error.
// "failed configuration write advanced process", "configuration failure leaked temp".
std::string cross_failed_boundary(FrontEnd& front, unsigned boundary, const std::filesystem::path& folder);

}  // namespace vesk::portable::configuration_checks
