// One case of the sound option checks: a fresh front end over the synthetic game with both stores
// (the configuration seeded as first-run setup left it, the score store and the OP score read),
// the walk to the option menu's BGM row and one Left, which restarts the title song, traced into
// memory. The 216 cases of the check are this, one after another.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "diagnostics/checks/sound_option_checks.hpp"
#include "diagnostics/checks/sound_scene_trace.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace vp = vesk::portable;

void BM_SoundOptionCase(benchmark::State& state) {
    vesk::test::TempDir dir;
    vp::MainAssets assets = vesk::test::front_end_maine_assets(dir / "save", false);
    assets.muted = true;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(dir / "save");
        vp::sound_option_checks::seed_sound_configuration(dir / "save", 2, 2);
        auto front = vesk::test::front_end(&assets);
        front->enable_configuration();
        front->enable_registration();
        while (front->menu.cursor != vp::menu::item_options) front->input(vp::menu::Input::down);
        front->input(vp::menu::Input::confirm);
        while (front->menu.cursor != 3) front->input(vp::menu::Input::down);
        std::ostringstream trace;
        vp::sound_scene_trace::attach_sound_scene_trace(*front, trace);
        front->input(vp::menu::Input::left);
        bytes += trace.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel("title-song restart");
}
BENCHMARK(BM_SoundOptionCase)->Unit(benchmark::kMillisecond);

}  // namespace
