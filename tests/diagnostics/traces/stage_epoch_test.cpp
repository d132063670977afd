// The full recorded plans replayed by the ordinary trace into its stage-epoch continuation, and
// the continuation's refusals when the plans are edited.
#include "diagnostics/traces/ordinary_trace.hpp"

#include "diagnostics/traces/demo_wire.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/sanitized.hpp"
#include "support/trace_recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

namespace vp = vesk::portable;
namespace fs = std::filesystem;

// The full runs replay some 22,000 updates: the release build runs them (as does the ctest of the
// mode); the sanitizer build runs the tables and the short replay instead.
using vesk::test::kSanitized;

const TraceRecording& recording() {
    // Recorded once and kept for the whole test program; each `EpochRun` copies it.
    static const TraceRecording r = [] {
        TempDir scratch;
        return record_trace_plans(front_end_maine_assets(scratch.path(), false));
    }();
    return r;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file, bytes unchanged; a missing file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run over the recorded plans, each editable before the run.
struct EpochRun {
    TempDir temp;
    fs::path save = temp.path() / "save-dir";
    fs::path out = temp.path() / "trace";
    // A copy by value, so a case's edits never reach the cached recording or other runs.
    TraceRecording plans = recording();
    vp::MainAssets assets;
    vp::TitlePaths paths{};

    EpochRun() { assets = front_end_maine_assets(save, false); }
    void run() {
        // The plans, including any edits, are written to the save directory only at run time.
        write_trace_plans(save, plans);
        const TitleReferences& t = title_references();
        const vp::TitleRun title{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, paths, nullptr};
        vp::ordinary_trace::run_ordinary_front_trace(title, out.string());
    }
};

TEST(StageEpoch, RecordedPlansReplayThroughStageThree) {
    if (kSanitized) GTEST_SKIP() << "full run: release build only";
    EpochRun r;
    r.run();
    const TraceRecording& plans = r.plans;
    // The ordinary replay covers 9,835 updates before the stage-epoch continuation.
    EXPECT_EQ(text_of(r.out / "result.txt").substr(0, 13), "updates 9835 ");
    EXPECT_EQ(text_of(r.out / "stage-clear.json"),
              "{\"complete\":true,\"stage2_update_budget\":" + std::to_string(plans.stage2_updates) +
                  ",\"stage2_complete_updates\":" + std::to_string(plans.stage2_updates) +
                  ",\"unused_stage2_inputs\":0,\"stage3_complete_updates\":1200}\n");

    // JSON lines: ordinals from 0, the labels in the order of the events.
    std::ifstream in(r.out / "stage-native.jsonl", std::ios::binary);
    std::vector<std::string> labels;
    std::size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        // Each line must start with its own ordinal, counting from 0 with no gaps.
        ASSERT_EQ(line.rfind("{\"ordinal\":" + std::to_string(n) + ",\"label\":\"", 0), 0u) << n;
        const std::size_t from = line.find("\"label\":\"") + 9;
        const std::string label = line.substr(from, line.find('"', from) - from);
        // Consecutive repeats collapse, so `labels` holds the label changes in order.
        if (labels.empty() || labels.back() != label) labels.push_back(label);
    }
    // The tail's updates, then stage 2 from its first state, its return, stage 3 from its first state.
    ASSERT_GE(labels.size(), 8u);
    EXPECT_EQ(labels[0], "stage1-actor");
    EXPECT_EQ(labels[1], "stage1-score");
    // Returns `labels.size()` for a missing label, so a missing label fails the comparisons that
    // follow.
    const auto at = [&](const std::string& l) { return std::find(labels.begin(), labels.end(), l) - labels.begin(); };
    EXPECT_LT(at("stage1-return"), at("init_return"));
    EXPECT_LT(at("init_return"), at("stage2-actor"));
    EXPECT_LT(at("stage2-return"), at("stage3-init"));
    EXPECT_EQ(labels.back(), "stage3-score");
    const std::uint64_t stage2_lines = plans.stage2_updates * 2, stage3_lines = 1200 * 2;
    // At least two lines per update for stage 2's budget and stage 3's 1,200 updates, plus the
    // ordinary tail.
    EXPECT_GT(n, stage2_lines + stage3_lines);
    // Both pool files hold one record more than their update count, the extra record being the
    // first state.
    EXPECT_EQ(fs::file_size(r.out / "stage2-pools.bin"), 8 + (plans.stage2_updates + 1) * vp::demo_wire::kPoolsRecordBytes);
    EXPECT_EQ(fs::file_size(r.out / "stage3-pools.bin"), 8 + 1201 * vp::demo_wire::kPoolsRecordBytes);
    EXPECT_TRUE(fs::exists(r.out / "stage3-300.bmp"));

    // The run's save directory holds the plans as they were written and nothing else.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(r.save)) ++files;
    // The directory must hold exactly eight entries, with `PAVO.CFG` unchanged from the recording.
    EXPECT_EQ(files, 8u);
    EXPECT_EQ(text_of(r.save / "PAVO.CFG"), plans.pavo_cfg);
}

TEST(StageEpoch, EditedPlansStopWithTheirMessages) {
    if (kSanitized) GTEST_SKIP() << "full runs: release build only";
    struct Case {
        const char* what;
        std::function<void(TraceRecording&)> edit;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"an undeclared wait",
         [](TraceRecording& p) {
             // Drop the first declared stage-2 cue.
             const std::size_t header_end = p.epoch_waits.find('\n') + 1;
             const std::size_t first_end = p.epoch_waits.find('\n', header_end) + 1;
             const std::size_t count = std::stoul(p.epoch_waits.substr(19, header_end - 20));
             // The count is lowered and the first cue line dropped, so that cue still occurs but
             // is no longer declared.
             p.epoch_waits = "VESK_STAGE_WAITS 1 " + std::to_string(count - 1) + "\n" + p.epoch_waits.substr(first_end);
         },
         "epoch undeclared wait cue"},
        {"a declared wait that never comes",
         [](TraceRecording& p) {
             const std::size_t header_end = p.epoch_waits.find('\n') + 1;
             const std::size_t count = std::stoul(p.epoch_waits.substr(19, header_end - 20));
             // A cue at 5 is added and declared, with the count raised, but it never occurs.
             p.epoch_waits = "VESK_STAGE_WAITS 1 " + std::to_string(count + 1) + "\n5 continue\n" +
                             p.epoch_waits.substr(header_end);
         },
         "epoch configured wait not observed"},
        {"9,834 ordinary updates",
         [](TraceRecording& p) {
             std::string& in = p.ordinary_inputs;
             in = "37 9834 0 0\n" + in.substr(in.find('\n') + 1);
             // `rfind` from `size() - 2` skips the final newline and finds the start of the last
             // row, which the erase then removes.
             in.erase(in.rfind('\n', in.size() - 2) + 1);
             std::string& t = p.display_times;
             t = "VESK_DISPLAY_NS 1 9834 17723227\n" + t.substr(t.find('\n') + 1);
             t.erase(t.rfind('\n', t.size() - 2) + 1);
         },
         "epoch fixture requires the attested preceding component extent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EpochRun r;
        c.edit(r.plans);
        expect_throw_message<std::runtime_error>([&] { r.run(); }, c.message);
    }

    // Unused stage-2 entries are read and reported.
    EpochRun r;
    const std::uint32_t b2 = r.plans.stage2_updates;
    std::string& plan = r.plans.epoch_plan;
    // Declares three entries beyond the recorded stage-2 budget and appends rows numbered `b2` to
    // `b2 + 2`.
    plan = "VESK_STAGE_EPOCH 1 " + std::to_string(b2 + 3) + " 32 0\n" + plan.substr(plan.find('\n') + 1);
    for (std::uint32_t i = b2; i < b2 + 3; ++i) plan += std::to_string(i) + " 0 0\n";
    r.run();
    // The run completes and reports the three extra entries as unused.
    EXPECT_NE(text_of(r.out / "stage-clear.json").find("\"unused_stage2_inputs\":3,"), std::string::npos);
}

}  // namespace
}  // namespace vesk::test
