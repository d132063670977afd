/*
 * Builds the name-entry fixtures from the synthetic game. The graphics assets are assembled once,
 * in a function-local static on the first call, and shared after that. A score-file mirror wraps
 * the score file writer's image of the given sections as a present file.
 */
#include "support/registration_fixture.hpp"

#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::test {

namespace vp = vesk::portable;

const vp::registration::GraphicsAssets& synthetic_registration_assets() {
    static const vp::registration::GraphicsAssets assets = [] {
        const SyntheticGame game = synthetic_game();
        vp::registration::GraphicsAssets a;
        a.scene.pictures["HI01.PI"] = synthetic_picture("HI01.PI");
        a.scene.gaiji = game.op.at("GAMEFT.BFT");
        a.scene.font = synthetic_font();
        a.score_digits = game.op.at("SCNUM2.BFT");
        a.notice = vp::registration::slow_mode_notice;
        return a;
    }();
    return assets;
}

vp::score_file::File score_file_mirror(const std::array<ScoreSectionSpec, 10>& sections) {
    vp::score_file::File file;
    file.present = true;
    file.image = score_file_image(sections);
    return file;
}

}  // namespace vesk::test
