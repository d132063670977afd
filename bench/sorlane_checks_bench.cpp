// What the repainting fixtures of --sorlane-checks, --extra-clear-checks and --extra-maine-checks
// wait on: one refresh with the repaint flag in Sorlane's phase 5 with all 440 enemy bullet slots
// active. The front end is played once from the title (the fixtures' menu walk, steering under
// the boss with shot, the dialogue key rule) until Sorlane stands in phase 5; before each timed
// refresh the free slots are filled again with still bullets spread over the playfield.

#include "diagnostics/fixtures/route_rules.hpp"
#include "frontend/view_state.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

struct SorlanePhase5 {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    std::unique_ptr<vp::FrontEnd> front;

    SorlanePhase5() {
        std::ostringstream quiet;
        std::streambuf* const real = std::cout.rdbuf(quiet.rdbuf());
        const vt::TitleReferences& t = vt::title_references();
        front = std::make_unique<vp::FrontEnd>(t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, &assets,
                                               vp::gameplay::Mode::actor_control);
        vp::route_rules::walk_extra_menu(*front, 0, 0);
        for (int n = 0; n < 200000 && !in_phase5(); ++n) front->advance(word(), false, false);
        std::cout.rdbuf(real);
        if (!in_phase5()) throw std::runtime_error("Sorlane phase 5 not reached");
    }

    bool in_phase5() const {
        return front->game && front->game->sorlane && front->game->sorlane->snapshot.head.phase == 5;
    }

    std::uint16_t word() const {
        if (front->dialog) return vp::route_rules::dialog_word(*front);
        const vp::gameplay::State& game = *front->game;
        return vp::route_rules::steer_toward(*front, game.boss_snapshot().motion.current.x);
    }

    // Every free slot becomes a still, plain bullet on a 22 x 20 grid over the playfield.
    void fill_bullets() {
        vp::bullet::System& bullets = front->game->bullets;
        vp::bullet::Entity model;
        for (const vp::bullet::Entity& e : bullets.entities) {
            if (e.state == 1) {
                model = e;
                break;
            }
        }
        for (std::size_t i = 0; i < bullets.entities.size(); ++i) {
            vp::bullet::Entity& e = bullets.entities[i];
            if (e.state == 1) continue;
            e = model;
            e.state = 1;
            e.speed_phase = 2;
            e.start_phase = 0;
            e.speed = 0;
            e.nominal_speed = 0;
            e.motion.current = {static_cast<std::int16_t>(256 + 16 * 16 * (i % 22)),
                                static_cast<std::int16_t>(256 + 16 * 16 * (i / 22 % 20))};
            e.motion.previous = e.motion.current;
            e.motion.velocity = {0, 0};
        }
    }
};

void BM_SorlanePhase5RepaintRefresh(benchmark::State& state) {
    static SorlanePhase5 rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.fill_bullets();
        state.ResumeTiming();
        rig.front->advance(0, false, true);
        benchmark::DoNotOptimize(rig.front->frame.pixels.data());
    }
    state.counters["phase"] = rig.front->game ? rig.front->game->boss_snapshot().phase : 0;
}
BENCHMARK(BM_SorlanePhase5RepaintRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
