#pragma once
// --demo-entry-palette-checks DIR: the fade from the idle title into the first demo, snapshot by
// snapshot. The refresh that prepares the demo and the 17 after it must leave OP, its generation,
// the process random seed and the picture's index page as they were; only the palette tone moves.
// The run stops one refresh before the fade hands over to MAIN.
//
// DIR: "save" (the private save directory, "ZEPHRA.SCR" copied from the fixture "scores.SCR"),
// "palette.bin" (the frozen 48-byte fade palette), "indices.bin" (the index page, 256,000 bytes),
// "argb.bin" (18 pictures of 640 x 400 LE 0xAARRGGBB) and "states.txt" (snapshot, tone, started
// flag, seed, generation). Write errors are reported once, after the last snapshot.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

void run_demo_entry_palette_checks(const TitleRun& run, const std::filesystem::path& dir);

}  // namespace vesk::portable
