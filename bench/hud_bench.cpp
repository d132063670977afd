// The HUD and popup write the text plane every frame of play; the full HUD is rebuilt at every
// stage start, the score rows on every frame that counts points in.

#include <benchmark/benchmark.h>

#include "main/hud.hpp"
#include "main/hud_popup.hpp"
#include "main/score.hpp"

namespace {

using namespace vesk::portable;

void BM_HudInitializeAndApply(benchmark::State& state) {
    registration::TextPlane plane;
    hud::Values values;
    values.lives = 4;
    values.bombs = 3;
    values.power = 90;
    values.shot_level = 6;
    values.graze = 1234;
    for (auto _ : state) {
        hud::apply(plane, hud::initialize(values));
        benchmark::DoNotOptimize(plane.text.data());
    }
}
BENCHMARK(BM_HudInitializeAndApply);

void BM_ScoreCountUpFrame(benchmark::State& state) {
    score::Snapshot snapshot;
    snapshot.hiscore_digits = {0, 0, 0, 0, 0, 0, 0, 9};
    registration::TextPlane plane;
    for (auto _ : state) {
        if (snapshot.score_delta == 0) snapshot.score_delta = 1000000;
        for (const auto& e : score::update(snapshot))
            if (e.kind == 0) plane.put_string(e.x, e.y, e.text, static_cast<std::uint16_t>(e.attribute));
        benchmark::DoNotOptimize(plane.text.data());
    }
}
BENCHMARK(BM_ScoreCountUpFrame);

void BM_PopupFrame(benchmark::State& state) {
    popup::Snapshot snapshot;
    registration::TextPlane plane;
    for (auto _ : state) {
        if (!snapshot.pending) popup::request(snapshot, 2, 1234567);
        popup::update(snapshot, plane);
        benchmark::DoNotOptimize(plane.text.data());
    }
}
BENCHMARK(BM_PopupFrame);

}  // namespace
