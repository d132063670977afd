// The whole start-up load of a complete game: opening the HDI volume, extracting both archives
// and the main program, and filling MainAssets as an interactive run does (every picture decoded);
// and before it, reading the image file itself (the volume's 21 MB, however large the file).
#include <benchmark/benchmark.h>

#include "app/fat12.hpp"
#include "app/loading.hpp"
#include "app/options.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace vp = vesk::portable;
namespace vt = vesk::test;

void BM_ReadHdiImage(benchmark::State& state) {
    vt::TempDir dir;
    vt::write_bytes(dir / "game.hdi", vt::synthetic_game().hdi());
    const std::string path = (dir / "game.hdi").string();
    for (auto _ : state) {
        const vp::Bytes image = vp::read_file(path, vp::kHdiVolumeEnd);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vp::kHdiVolumeEnd));
}
BENCHMARK(BM_ReadHdiImage)->Unit(benchmark::kMillisecond);

void BM_LoadSyntheticHdiForTitle(benchmark::State& state) {
    const vp::Bytes image = vt::synthetic_game().hdi();
    vt::TempDir dir;
    vt::write_bytes(dir / "font.bmp", vt::synthetic_font());
    const vp::Options options =
        vp::parse_options({"--hdi", "game.hdi", "--title", "--font-bmp", (dir / "font.bmp").string()});
    for (auto _ : state) {
        const vp::Fat12 volume(image);
        const vp::Bytes op = volume.game_file("ZEPHRAEDDAT");
        vp::MainAssets assets;
        vp::load_game_data(assets, options, op, &volume);
        benchmark::DoNotOptimize(assets.ending.pictures.size());
    }
}
BENCHMARK(BM_LoadSyntheticHdiForTitle)->Unit(benchmark::kMillisecond);

void BM_LoadSyntheticHdiMainDataOnly(benchmark::State& state) {
    const vp::Bytes image = vt::synthetic_game().hdi();
    const vp::Options options = vp::parse_options({"--hdi", "game.hdi", "--main-screenshot", "x.bmp"});
    for (auto _ : state) {
        const vp::Fat12 volume(image);
        const vp::Bytes op = volume.game_file("ZEPHRAEDDAT");
        vp::MainAssets assets;
        vp::load_game_data(assets, options, op, &volume, "/nonexistent/FREECG98.bmp");
        benchmark::DoNotOptimize(assets.stage6.std_program.size());
    }
}
BENCHMARK(BM_LoadSyntheticHdiMainDataOnly)->Unit(benchmark::kMillisecond);

}  // namespace
