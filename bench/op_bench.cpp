// Displayed refreshes of OP:
// - the logo at its busiest (refresh 140): logo frame 69 ends with a page flip and its palette,
//   logo frame 70 restores the background and draws some 250 live firework particles, then the
//   frame is converted to RGB;
// - a Music Room refresh while browsing: the blue plane restored, the 16 polygons moved and
//   filled, the page flipped, and the shown page converted to RGB;
// - the high-score ranking's drawing of one difficulty (both pages' picture, 20 names, 20 stage
//   marks, 162 digit and label sprites), converted to RGB.

#include <benchmark/benchmark.h>

#include <vector>

#include "op/music_render.hpp"
#include "op/music_scene.hpp"
#include "op/op_score.hpp"
#include "op/ranking_render.hpp"
#include "op/ranking_scene.hpp"
#include "op/startup_render.hpp"
#include "op/startup_scene.hpp"
#include "pc98/random_lcg.hpp"
#include "support/font_builder.hpp"
#include "support/score_file_builder.hpp"
#include "support/synthetic_game.hpp"

namespace {

using namespace vesk::portable;

void BM_StartupLogoFrame70(benchmark::State& state) {
    const op_startup::Assets assets = vesk::test::synthetic_startup_assets(vesk::test::synthetic_game());
    op_startup::Renderer renderer(assets);
    std::vector<op_startup::Event> frame70;
    op_startup::Scene scene(
        assets, true, false,
        [&](const op_startup::Event& e) {
            renderer.apply(e);
            if (e.frame == 140) frame70.push_back(e);
        },
        {}, 1, 0, std::array<std::uint8_t, 48>{}, nullptr);
    while (scene.frame < 140) scene.advance(0);
    std::size_t sprites = 0;
    for (const op_startup::Event& e : frame70) sprites += e.kind == op_startup::Kind::sprite ? 1 : 0;

    for (auto _ : state) {
        for (const op_startup::Event& e : frame70) renderer.apply(e);
        const Bytes rgb = renderer.rgb();
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["sprites"] = static_cast<double>(sprites);
    state.counters["events"] = static_cast<double>(frame70.size());
}
BENCHMARK(BM_StartupLogoFrame70)->Unit(benchmark::kMicrosecond);

void BM_MusicRoomAnimationFrame(benchmark::State& state) {
    const vesk::test::SyntheticGame game = vesk::test::synthetic_game();
    const op_music::Assets assets = vesk::test::synthetic_music_assets(game, vesk::test::synthetic_font());
    op_music::State music;
    rng::Lcg32 lcg{1};
    op_music::Renderer renderer(assets, {}, 0);
    std::size_t polygons = 0;
    op_music::Scene scene(music, assets, [&lcg] { return lcg.next15(); }, [&](const op_music::Event& e) {
        renderer.apply(e);
        polygons += e.kind == op_music::Kind::polygon ? 1 : 0;
    });
    scene.advance(0);  // full tone, reading the controls
    polygons = 0;
    for (auto _ : state) {
        scene.advance(0);
        const Bytes rgb = renderer.rgb(scene.tone);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["polygons"] = benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MusicRoomAnimationFrame)->Unit(benchmark::kMicrosecond);

void BM_RankingRender(benchmark::State& state) {
    const vesk::test::SyntheticGame game = vesk::test::synthetic_game();
    const op_ranking::Assets assets = vesk::test::synthetic_ranking_assets(game, vesk::test::synthetic_font());
    score_file::File file;
    file.present = true;
    file.image = vesk::test::score_file_image(vesk::test::default_sections());
    vesk::test::CountingRandom random;
    op_score::State scores{};
    scores.read(file, 0, random.source());
    op_ranking::Renderer renderer(assets, {}, 0);
    std::vector<op_ranking::Event> render;
    op_ranking::Scene scene(scores, file, 1, random.source(), {}, [&](const op_ranking::Event& e) {
        renderer.apply(e);
        // The drawing of the ranking in the refresh that ends the title's fade-out.
        if (e.frame == 18 && e.kind != op_ranking::Kind::file && e.kind != op_ranking::Kind::tone &&
            e.kind != op_ranking::Kind::fade && e.kind != op_ranking::Kind::vsync)
            render.push_back(e);
    });
    while (scene.frame < 18) scene.advance(0);

    for (auto _ : state) {
        for (const op_ranking::Event& e : render) renderer.apply(e);
        const Bytes rgb = renderer.rgb(0, 100);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["events"] = static_cast<double>(render.size());
}
BENCHMARK(BM_RankingRender)->Unit(benchmark::kMicrosecond);

}  // namespace
