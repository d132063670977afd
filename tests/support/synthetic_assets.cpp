#include "support/synthetic_assets.hpp"

#include "app/loading.hpp"
#include "app/options.hpp"
#include "support/font_builder.hpp"

namespace vesk::test {

vesk::portable::MainAssets synthetic_main_assets(const SyntheticGame& game, const Bytes& font) {
    namespace vp = vesk::portable;
    // A screenshot option: a run that loads the MAIN data and nothing of the title scenes.
    const vp::Options options = vp::parse_options({"--hdi", "game.hdi", "--main-screenshot", "main.bmp"});
    const Bytes main = game.main_archive();
    vp::MainAssets assets;
    vp::load_game_files(assets, options, game.op_archive(), &main, &game.main_exe, "/nonexistent/FREECG98.bmp");
    assets.font = font;
    return assets;
}

const vesk::portable::MainAssets& shared_main_assets() {
    static const vesk::portable::MainAssets assets = synthetic_main_assets(synthetic_game(), synthetic_font());
    return assets;
}

}  // namespace vesk::test
