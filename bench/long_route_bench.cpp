// What the long screenshot routes wait on: one headless refresh of a busy boss fight (the stage-1
// boss fighting a player who holds shot, no repaint), with the default sound driver (argument 1)
// and, for comparison, with driver "none" as the route ctests run (argument 0). The routes play
// some 3.6 million refreshes on the synthetic game; target: 100 us or less a refresh.

#include "frontend/view_state.hpp"
#include "support/live_main.hpp"
#include "support/main_runner.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// A run in actor-control mode with the stage-1 boss started as its dialogue would start it, 300
// refreshes into the fight.
std::unique_ptr<vt::LiveMain> busy_fight(bool driver) {
    auto m = std::make_unique<vt::LiveMain>(vp::gameplay::Mode::actor_control, [driver](vp::MainAssets& a) {
        a.pmd_profile.reset();
        if (driver) a.pmd_profile = vp::sound::PmdProfile{vp::pmd::Board::opn, 3'993'600, {}};
    });
    m->front->audio_output = std::make_unique<vp::audio::Output>(true, nullptr, nullptr);
    m->start_normal(vp::application::Playchar::tarin);
    vp::MainSprites& sprites = *m->front->sprites;
    sprites.clean_stage();
    sprites.load_dialog_sprites("ST00.BB1");
    sprites.load_dialog_sprites("ST00.BB2");
    m->front->game->start_caddel_after_dialog();
    for (int i = 0; i < 300; ++i) m->front->advance(vt::kHostShot, false);
    return m;
}

void BM_BusyBossFightRefresh(benchmark::State& state) {
    const bool driver = state.range(0) != 0;
    std::unique_ptr<vt::LiveMain> m = busy_fight(driver);
    for (auto _ : state) {
        m->front->advance(vt::kHostShot, false);
        const vp::gameplay::State* game = m->front->game.get();
        if (game == nullptr || game->boss_snapshot().phase >= 254) {
            // The fight is won: a new one, untimed.
            state.PauseTiming();
            m = busy_fight(driver);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusyBossFightRefresh)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
