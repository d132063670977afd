#pragma once
// Fixtures of the high-score name entry: its graphics assets as the loader fills them from the
// synthetic game, and score-file mirrors built with the score file writer.

#include <array>

#include "maine/registration_assets.hpp"
#include "save/score_file.hpp"
#include "support/score_file_builder.hpp"

namespace vesk::test {

// "HI01.PI", the gaiji sheet, the font, "SCNUM2.BFT" (20 cels of 16x16, no palette) and the
// slow-mode notice, effect 0. Built once per process.
const vesk::portable::registration::GraphicsAssets& synthetic_registration_assets();

// A present score file holding the ten sections.
vesk::portable::score_file::File score_file_mirror(const std::array<ScoreSectionSpec, 10>& sections = default_sections());

}  // namespace vesk::test
