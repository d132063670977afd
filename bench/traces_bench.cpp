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

// Builds one gameplay state and marks every slot of every pool live with state 1, so each pools
// record describes a full field.
void BM_DemoWirePoolsFullField(benchmark::State& state) {
    vp::application::State resident;
    resident.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
    auto game = std::make_unique<vp::gameplay::State>(resident, vp::gameplay::Mode::ordinary,
                                                      vp::player::LifeState{}, nullptr);
    // The stage program is built from stage 0's std file and only passed on to pools.
    const vp::stage::Program program(vesk::test::synthetic_stage_files(0).std);
    for (auto& s : game->shots.snapshot().slots) s.state = 1;
    for (auto& e : game->enemies.entities) {
        e.state = 1;
        // Every enemy also gets script_id 0.
        e.script_id = 0;
    }
    for (auto& s : game->sparks.slots) s.state = 1;
    for (auto& b : game->bullets.entities) b.state = 1;
    for (auto& c : game->ilvane6_entities.crosses) c.state = 1;
    for (auto& c : game->circles.circles) c.state = 1;
    for (auto& i : game->items.items) i.state = 1;
    for (auto& p : game->point_numbers.entries) p.state = 1;
    for (auto& g : game->gathers.circles) g.state = 1;
    // Sevrin is created and flagged active, so its part of the record is present too.
    game->sevrin.emplace();
    game->sevrin_active = true;
    std::ostringstream out;
    for (auto _ : state) {
        // Rewinding the put position makes each record overwrite the same region, so the stream
        // does not keep growing across iterations.
        out.seekp(0);
        vp::demo_wire::pools(out, 0, *game, program);
        benchmark::DoNotOptimize(out);
    }
    // Throughput uses the constant kPoolsRecordBytes, not the number of bytes actually written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(vp::demo_wire::kPoolsRecordBytes));
}
BENCHMARK(BM_DemoWirePoolsFullField);

}  // namespace

#include <filesystem>
#include <string>

#include "diagnostics/traces/ordinary_trace.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/trace_recorder.hpp"

namespace {

// The ordinary trace replaying 300 updates of stage 1 with display times, every row and record
// written to files; reported per replayed update (the front end's start from the title menu is
// included, spread over the 300 updates).
void BM_OrdinaryTraceUpdate(benchmark::State& state) {
    namespace fs = std::filesystem;
    // Inputs, display times and the reported item count all derive from this one count.
    constexpr std::uint32_t kUpdates = 300;
    vesk::test::TempDir temp;
    const fs::path save = temp.path() / "save";
    fs::create_directories(save);
    const auto put = [&](const char* name, const std::string& text) {
        vesk::test::write_bytes(save / name, vp::Bytes(text.begin(), text.end()));
    };
    put("PAVO.CFG", vesk::test::recorded_configuration());
    // Input lines run for k = 0 to 300, 301 in all. Value 36 is held for 40 updates and 40 for the
    // next 40: k = 0 to 39 get 36, k = 40 to 79 get 40, and k = 80 gets 36 again.
    std::string inputs = "20 " + std::to_string(kUpdates) + " 0 0\n";
    // Time lines run for k = 1 to 300, at k × 17,723,227 plus k % 7: k = 8 gives 141,785,816 + 1 =
    // 141,785,817.
    std::string times = "VESK_DISPLAY_NS 1 " + std::to_string(kUpdates) + " 17723227\n";
    for (std::uint32_t k = 0; k <= kUpdates; ++k) {
        inputs += std::to_string(k) + (k % 80 < 40 ? " 36 0\n" : " 40 0\n");
        if (k > 0) times += std::to_string(k) + " " + std::to_string(std::uint64_t{k} * 17'723'227 + k % 7) + "\n";
    }
    put("ordinary-inputs.txt", inputs);
    put("ordinary-display-times.txt", times);
    put("ordinary-picture-frames.txt", "150\n");
    const vp::MainAssets assets = vesk::test::front_end_maine_assets(save, false);
    const vesk::test::TitleReferences& t = vesk::test::title_references();
    const vp::TitlePaths paths{};
    const vp::TitleRun run{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, paths, nullptr};
    std::uint32_t n = 0;
    for (auto _ : state) {
        // Each iteration writes into a fresh directory out0, out1 and so on, so no run finds an
        // earlier run's files.
        const fs::path out = temp.path() / ("out" + std::to_string(n++));
        vp::ordinary_trace::run_ordinary_front_trace(run, out.string());
        // The removal is excluded from timing, so only the trace run is measured.
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    // Items count 300 per iteration, so the report is per replayed update.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kUpdates);
}
BENCHMARK(BM_OrdinaryTraceUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
