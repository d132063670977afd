#pragma once
// What high-score name registration draws with: its canvas assets, the score digits and the
// notice shown for a run played in the slow mode.

#include <cstdint>
#include <string>

#include "app/main.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::registration {

struct GraphicsAssets {
    cutscene::Assets scene;    // the font, the gaiji sheet and "HI01.PI"
    Bytes score_digits;        // "SCNUM2.BFT"
    // The text effect (0..7) of the slow-mode notice: the front end sets the ending's effect,
    // the MAINE routes leave 0.
    std::uint32_t notice_effect = 0;
    std::string notice;        // Shift-JIS: scores of slow-mode play are not recorded

    bool operator==(const GraphicsAssets&) const = default;
};

// The 50-byte Shift-JIS notice the loader stores in `notice`.
inline constexpr char slow_mode_notice[] =
    "\x83\x58\x83\x8D\x81\x5B\x83\x82\x81\x5B\x83\x68\x82\xC5\x82\xCC\x83\x76\x83\x8C\x83\x43\x82\xC5"
    "\x82\xCD\x81\x41\x83\x58\x83\x52\x83\x41\x82\xCD\x8B\x4C\x98\x5E\x82\xB3\x82\xEA\x82\xDC\x82\xB9"
    "\x82\xF1";

}  // namespace vesk::portable::registration
