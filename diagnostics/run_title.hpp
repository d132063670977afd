#pragma once
// The title-mode driver: runs the requested diagnostics or fixtures, or opens the window.

#include "app/assets.hpp"
#include "app/main.hpp"
#include "data/pi_image.hpp"

#include <string>

namespace vesk::portable {

void run_title(const PiImage& op1, const Bytes& sft1_cd2, const Bytes& sft2_cd2, const Bytes& car_cd2,
               const PiImage& slb1, const Bytes& sl_cd2, const MainAssets& assets,
               const std::string& title_screenshot, const std::string& options_screenshot,
               const std::string& character_screenshot, const std::string& shot_screenshot,
               const std::string& handoff_screenshot, const std::string& main_screenshot,
               const std::string& shooting_screenshots, const std::string& combat_screenshots,
               const std::string& midboss_screenshots, const std::string& caddel_screenshots,
               const std::string& dialog_screenshots, const std::string& stage2_screenshots,
               const std::string& sevrin_screenshots, const std::string& stage3_screenshots,
               const std::string& tova_screenshots, const std::string& stage4_screenshots,
               const std::string& tarin_screenshots, const std::string& kessla_screenshots,
               const std::string& stage5_screenshots, const std::string& ilvane5_screenshots,
               const std::string& stage6_screenshots, const std::string& ending_screenshots,
               const std::string& registration_checks, const std::string& gameover_checks,
               const std::string& score_route_checks, const std::string& bomb_checks,
               const std::string& extra_checks, const std::string& vorlane_checks,
               const std::string& sorlane_checks, const std::string& extra_clear_checks,
               const std::string& extra_maine_checks, const std::string& op_score_checks,
               const std::string& op_ranking_checks, const std::string& op_music_checks,
               const std::string& demo_dir, bool interactive);

}  // namespace vesk::portable
