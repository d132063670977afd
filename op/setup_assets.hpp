#pragma once
// What first-run setup draws with.

#include "app/main.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::op_setup {

struct Assets {
    cutscene::Assets scene;  // the name-entry canvas assets plus "MS.PI"
    Bytes window_sheet;      // "MSWIN.BFT"

    bool operator==(const Assets&) const = default;
};

}  // namespace vesk::portable::op_setup
