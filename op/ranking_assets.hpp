#pragma once
// What the high-score ranking draws with.

#include "app/main.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::op_ranking {

struct Assets {
    cutscene::Assets scene;  // the name-entry canvas assets plus "OP1.PI"
    Bytes score_digits;      // "SCNUM.BFT"
    Bytes ranking_sheet;     // "HI_M.BFT"

    bool operator==(const Assets&) const = default;
};

}  // namespace vesk::portable::op_ranking
