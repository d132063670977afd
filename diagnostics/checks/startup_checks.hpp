#pragma once
// --startup-checks DIR: the OP start-up as a process boundary. Eleven cases, each a fresh front
// end over its own folder of the --save-dir directory, run the full start-up (logo and title)
// and prove: one logo per process, one title load, the logo flag and the process random state
// published at the right moments, the score file created only once the start-up has handed over
// to the title, the resident sound driver kept, and setup and options persisted when OP exits.
// Run twice by scripts/restart-checks: phase 0 on empty case folders, phase 1 the restart that
// must neither re-key the score file nor ask setup again. Phase 0's case 0 also plays a one-life
// game on the finite stage into Game Over, the score-only MAINE route and a fresh OP, which must
// not replay the logo, re-key the scores or restart the sound.
//
// Cases c 0..10: music c / 3 and effects c mod 3 from a seeded completed configuration with
// lives 1 (cases 0..8; held host word 0 for case 0, 0xFFFF otherwise); case 9 without a
// configuration (setup answered with music 2, effects 1; word 0); case 10 from the three bytes
// "bad" (setup answered with music 0, effects 2; word 0xFFFF).
//
// Outputs per case in DIR/<c>: "events.txt" (generation, kind name, frame, three arguments, hex
// payload per start-up event), "state.txt" ("PCM program generation frames" per stereo block,
// "STARTUP ticks published process", in case 0 of phase 0 "FRESH 175 generation process"),
// "mixed.pcm" (the stereo blocks, 16-bit little-endian, left then right) and the captures
// "initial.bmp", "menu.bmp" (case 0 of phase 0 also "gameover.bmp", "fresh-op.bmp"). Standard
// output: "STARTUP <c> phase=p ticks=n logos=1 muted=1" per case.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable::startup_checks {

void run_startup_checks(const TitleRun& run, const std::filesystem::path& path);

// Phase 0's configuration of case c in its save folder: cases 0..8 a completed setup with the
// case's modes and lives 1, case 9 nothing, case 10 the three bytes "bad" ("startup fixture
// write failed" when they cannot be written).
void seed_startup_case(const std::filesystem::path& case_save, unsigned c);

}  // namespace vesk::portable::startup_checks
