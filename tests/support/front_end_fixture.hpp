#pragma once
// A FrontEnd over the synthetic game, as the window or a check builds one:
//
//     vesk::test::TempDir dir;
//     const vesk::portable::MainAssets assets = vesk::test::front_end_assets(dir.path(), true);
//     auto front = vesk::test::front_end(&assets);
//
// The title references (OP1.PI, SFT1, SFT2, CAR, SLB1.PI, SL) are built once per process and live
// until it ends, as the front end requires.

#include "app/assets.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "diagnostics/run_title.hpp"
#include "frontend/view_state.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <memory>

namespace vesk::test {

struct TitleReferences {
    TitleReferences();
    TitleReferences(const TitleReferences&) = delete;
    TitleReferences& operator=(const TitleReferences&) = delete;

    portable::PiImage op1;
    portable::PiImage slb1;
    portable::Bytes sft1_bytes, sft2_bytes, car_bytes, sl_bytes;
    portable::CdgSheet sft1, sft2, car, sl;
};

const TitleReferences& title_references();

// The synthetic MAIN data with the start-up, setup, ranking and Music Room bundles, the save
// directory `save_dir`, and the start-up flag as given. No sound profile (the driver option
// "none"): the beeper plays alone.
portable::MainAssets front_end_assets(const std::filesystem::path& save_dir, bool startup);

// The same with the MAINE bundles of the synthetic game (ending scripts and pictures, staff roll,
// name entry), as a run that can reach MAINE loads them.
portable::MainAssets front_end_maine_assets(const std::filesystem::path& save_dir, bool startup);

// What the title-mode driver hands a check mode over the synthetic game with its MAINE data,
// muted and saving into `save`, without a title frame.
struct MaineTitleRun {
    explicit MaineTitleRun(const std::filesystem::path& save);
    portable::TitleRun run() const;
    portable::MainAssets assets;
    portable::TitlePaths options;
};

// What the title-mode driver hands a check mode: the title references with `assets` and `paths`,
// without a title frame.
portable::TitleRun title_run(const portable::MainAssets& assets, const portable::TitlePaths& paths);

// The synthetic game's assets in process, saving into a temporary directory, for the route
// fixtures that run from the title.
struct RouteGame {
    TempDir dir;
    portable::MainAssets assets = front_end_assets(dir.path(), false);
    portable::TitlePaths paths{};

    portable::TitleRun run() const { return title_run(assets, paths); }
};

std::unique_ptr<portable::FrontEnd> front_end(const portable::MainAssets* assets,
                                              portable::gameplay::Mode mode = portable::gameplay::Mode::ordinary);

}  // namespace vesk::test
