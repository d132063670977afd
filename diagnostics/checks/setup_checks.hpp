#pragma once
// --setup-checks DIR: the first-run setup of OP across restarts. Phase 0 answers setup in nine
// cases (music b and effects s, 0..2 each, case "b<b>-s<s>") on fresh case folders of the save
// directory and proves that setup owns the screen before the title, that menu keys cannot skip
// it, and that the chosen modes reach the resident state at once but the configuration file only
// when OP exits; then three fixtures in the check directory: a setup interrupted after the music
// question is asked again from the start, a configuration write that fails keeps OP and leaves no
// temporary folder, and a fresh OP after the demo that finds the setup marker on disk asks again.
// Phase 1 restarts the nine cases and requires the title and a started game to use the saved
// modes without setup.
//
// Inputs in the --save-dir directory: "phase.txt", "scores.SCR" (a valid score file that opens
// the Extra stage) and optional "<case>.cfg" files. Outputs per case in DIR/<case>: "events.txt"
// (one line per setup event), phase 0 "before.cfg", "black.bmp", "bgm.bmp", "menu.bmp",
// "exit.cfg", phase 1 "restarted.cfg", "main.bmp". Standard output: "SETUP bgm=b se=s phase=p
// muted=1" per case, and in phase 0 "SETUP_INTERRUPTED restart=1 failed_writer=1 fresh_op=1
// muted=1".

#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable::setup_checks {

void run_setup_checks(const TitleRun& run, const std::filesystem::path& path);

// The failed-write fixture's step on a front end whose setup is pending over `save`: the file
// "PAVO.CFG" there is replaced by a directory, then leaving OP must fail with a runtime error and
// keep OP, the setup scene and no game; no ".config-pending-" entry may remain. Returns the text
// of the caught error. "failed pending config save crossed OP boundary",
// "setup failed-save temporary survived".
std::string fail_pending_setup_save(FrontEnd& front, const std::filesystem::path& save);

}  // namespace vesk::portable::setup_checks
