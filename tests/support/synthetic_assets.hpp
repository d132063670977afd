#pragma once
// The MAIN data of the synthetic game as a run holds it: `MainAssets` filled by the project's own
// loader from the game's main archive and program, the way an HDI run without the title scenes
// loads them (no OP or MAINE bundles, no sound profile).

#include "app/assets.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::test {

// Loads the MAIN files of `game`; `font` becomes the font bitmap (empty: the run found none).
// std::runtime_error with the loader's message when a file the loader asks for is missing.
vesk::portable::MainAssets synthetic_main_assets(const SyntheticGame& game, const Bytes& font = {});

// The same for the unchanged synthetic game with the synthetic font, loaded once per process.
const vesk::portable::MainAssets& shared_main_assets();

}  // namespace vesk::test
