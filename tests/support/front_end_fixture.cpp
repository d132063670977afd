/*
 * Builds the synthetic-game inputs that a FrontEnd or a title run needs. The title pictures and
 * sheets come from one process-wide TitleReferences, and the synthetic game behind them is also
 * built only once. front_end_assets layers the OP bundles over the shared MAIN assets.
 * front_end_maine_assets adds the MAINE bundles on top of that. front_end and title_run both read
 * title_references(), so every front end sees the same references.
 */
#include "support/front_end_fixture.hpp"

#include "support/maine_route_rig.hpp"
#include "support/synthetic_assets.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::test {

namespace {

// Function-local static, so the synthetic game is built on first use and shared by every caller
// after that.
const SyntheticGame& fixture_game() {
    static const SyntheticGame game = synthetic_game();
    return game;
}

}  // namespace

// Members are initialised in declaration order, so each *_bytes vector is filled before the
// CdgSheet built from it. The sheets take their bytes from members of the same object, which is
// why copying is deleted. op.at throws std::out_of_range if a named member is missing.
TitleReferences::TitleReferences()
    : op1(synthetic_picture("OP1.PI")),
      slb1(synthetic_picture("SLB1.PI")),
      sft1_bytes(fixture_game().op.at("SFT1.CD2")),
      sft2_bytes(fixture_game().op.at("SFT2.CD2")),
      car_bytes(fixture_game().op.at("CAR.CD2")),
      sl_bytes(fixture_game().op.at("SL.CD2")),
      sft1(sft1_bytes),
      sft2(sft2_bytes),
      car(car_bytes),
      sl(sl_bytes) {}

// One instance for the whole process, built on first call. Front ends made later keep using it
// until the process exits.
const TitleReferences& title_references() {
    static const TitleReferences references;
    return references;
}

portable::MainAssets front_end_assets(const std::filesystem::path& save_dir, bool startup) {
    portable::MainAssets assets = shared_main_assets();
    assets.op_startup = synthetic_startup_assets(fixture_game());
    assets.op_setup = synthetic_setup_assets(fixture_game(), assets.font);
    assets.op_ranking = synthetic_ranking_assets(fixture_game(), assets.font);
    assets.op_music = synthetic_music_assets(fixture_game(), assets.font);
    assets.startup = startup;
    // Clearing the profile leaves no sound profile, whatever shared_main_assets supplied.
    assets.pmd_profile.reset();
    assets.save_dir = save_dir.string();
    return assets;
}

// Starts from front_end_assets, so only the ending, staff and registration fields differ from it.
portable::MainAssets front_end_maine_assets(const std::filesystem::path& save_dir, bool startup) {
    portable::MainAssets assets = front_end_assets(save_dir, startup);
    const MaineData& maine = synthetic_maine_data();
    assets.ending = maine.ending;
    assets.staff = maine.staff;
    assets.registration = maine.registration;
    return assets;
}

std::unique_ptr<portable::FrontEnd> front_end(const portable::MainAssets* assets, portable::gameplay::Mode mode) {
    const TitleReferences& t = title_references();
    return std::make_unique<portable::FrontEnd>(t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, assets, mode);
}

// The MAINE assets are built with the start-up flag off, and then muted. options stays
// value-initialised.
MaineTitleRun::MaineTitleRun(const std::filesystem::path& save) : assets(front_end_maine_assets(save, false)) {
    assets.muted = true;
}

portable::TitleRun title_run(const portable::MainAssets& assets, const portable::TitlePaths& paths) {
    const TitleReferences& t = title_references();
    return {{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, paths, nullptr};
}

portable::TitleRun MaineTitleRun::run() const { return title_run(assets, options); }

}  // namespace vesk::test
