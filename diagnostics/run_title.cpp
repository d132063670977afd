#include "diagnostics/run_title.hpp"

#include "data/sprite_sheet.hpp"
#include "frontend/view_window.hpp"

#include <array>

namespace vesk::portable {

namespace {

bool any_given(std::initializer_list<const std::string*> options) {
    for (const std::string* option : options) {
        if (!option->empty()) return true;
    }
    return false;
}

}  // namespace

// Of the title modes only the window is wired in yet: a --title run without any check or
// screenshot option opens it with the full start-up scene; every other run ends here.
void run_title(const PiImage& op1, const Bytes& sft1_cd2, const Bytes& sft2_cd2, const Bytes& car_cd2,
               const PiImage& slb1, const Bytes& sl_cd2, const MainAssets& assets, const std::string& a0,
               const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
               const std::string& a5, const std::string& a6, const std::string& a7, const std::string& a8,
               const std::string& a9, const std::string& a10, const std::string& a11, const std::string& a12,
               const std::string& a13, const std::string& a14, const std::string& a15, const std::string& a16,
               const std::string& a17, const std::string& a18, const std::string& a19, const std::string& a20,
               const std::string& a21, const std::string& a22, const std::string& a23, const std::string& a24,
               const std::string& a25, const std::string& a26, const std::string& a27, const std::string& a28,
               const std::string& a29, const std::string& a30, const std::string& a31, const std::string& a32,
               const std::string& a33, const std::string& a34, bool interactive) {
    if (!interactive) return;
    const bool checks = any_given({&a0,  &a1,  &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8,  &a9,  &a10, &a11,
                                   &a12, &a13, &a14, &a15, &a16, &a17, &a18, &a19, &a20, &a21, &a22, &a23,
                                   &a24, &a25, &a26, &a27, &a28, &a29, &a30, &a31, &a32, &a33, &a34});
    const bool asset_checks =
        any_given({&assets.startup_checks, &assets.natural_route_checks, &assets.ordinary_trace_checks,
                   &assets.pause_checks, &assets.sampled_input_checks, &assets.configuration_checks,
                   &assets.setup_checks, &assets.sound_checks, &assets.sound_scene_checks,
                   &assets.resident_sound_checks});
    if (checks || asset_checks) return;
    MainAssets window_assets = assets;
    window_assets.startup = true;
    const CdgSheet sft1(sft1_cd2);
    const CdgSheet sft2(sft2_cd2);
    const CdgSheet car(car_cd2);
    const CdgSheet sl(sl_cd2);
    show_window(op1, sft1, sft2, car, slb1, sl, window_assets);
}

}  // namespace vesk::portable
