#pragma once
// The second part of --sound-scene-checks: one front end through a whole OP life per case, with
// the sound-scene trace recording all of it. The effect option is only applied when the title
// song restarts, and a restart applies it without reloading the beeper effects; the Music Room
// and the Scores screen keep the OP process and its generation; MAINE runs without the OP's
// beeper effects; the fresh OP after name registration rebuilds them, and a second MAIN starts
// with them.
//
// Cases c0-paint0, c0-paint1, c1-paint0, c1-paint1: c is the character of the second MAIN and
// selects the seeded registration (a normal run for 0, an Extra run for 1); p is the repaint
// flag of every refresh. Each case directory holds "save/PAVO.CFG" (setup completed with music
// mode 2 and the beeper effects) and "sound.txt". One "SOUND_SCENE " line per case.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable::sound_menu_checks {

void run_sound_menu_checks(const TitleRun& run, const std::filesystem::path& dir);

// Registers the part under the driver's name "--sound-scene-checks menus".
void register_sound_menu_checks(TitleModes& modes);

}  // namespace vesk::portable::sound_menu_checks
