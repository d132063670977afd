// The ordinary trace's per-update cost: one pools record of a full field (every slot of every
// pool live), as the trace writes one after each update.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <sstream>

#include "diagnostics/traces/demo_wire.hpp"
#include "main/main_state.hpp"
#include "main/stage_program.hpp"
#include "support/stage_writer.hpp"

namespace {

namespace vp = vesk::portable;

void BM_DemoWirePoolsFullField(benchmark::State& state) {
    vp::application::State resident;
    resident.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
    auto game = std::make_unique<vp::gameplay::State>(resident, vp::gameplay::Mode::ordinary,
                                                      vp::player::LifeState{}, nullptr);
    const vp::stage::Program program(vesk::test::synthetic_stage_files(0).std);
    for (auto& s : game->shots.snapshot().slots) s.state = 1;
    for (auto& e : game->enemies.entities) {
        e.state = 1;
        e.script_id = 0;
    }
    for (auto& s : game->sparks.slots) s.state = 1;
    for (auto& b : game->bullets.entities) b.state = 1;
    for (auto& c : game->ilvane6_entities.crosses) c.state = 1;
    for (auto& c : game->circles.circles) c.state = 1;
    for (auto& i : game->items.items) i.state = 1;
    for (auto& p : game->point_numbers.entries) p.state = 1;
    for (auto& g : game->gathers.circles) g.state = 1;
    game->sevrin.emplace();
    game->sevrin_active = true;
    std::ostringstream out;
    for (auto _ : state) {
        out.seekp(0);
        vp::demo_wire::pools(out, 0, *game, program);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(vp::demo_wire::kPoolsRecordBytes));
}
BENCHMARK(BM_DemoWirePoolsFullField);

}  // namespace
