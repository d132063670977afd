// The ordinary trace on a short plan of the synthetic game: 300 updates with display times and
// two pictures, and the failures that stop a run before or during its replay.
#include "diagnostics/traces/ordinary_trace.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/traces/demo_wire.hpp"
#include "frontend/view_state.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/trace_recorder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

namespace vp = vesk::portable;
namespace fs = std::filesystem;

// Matches the period in the display-times header and is the divisor that turns a display time into
// the clock counter.
constexpr std::uint64_t kPeriod = 17'723'227;

std::vector<std::string> lines_of(const fs::path& path) {
    // Binary mode keeps bytes as written; `getline` still returns a last line that has no trailing
    // newline.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    // `>>` skips runs of whitespace, so fields are the space-separated tokens with no empty
    // entries.
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

void put(const fs::path& path, const std::string& text) { write_bytes(path, vp::Bytes(text.begin(), text.end())); }

// A run of the trace over a save directory of plans.
struct TraceRun {
    TempDir temp;
    fs::path save = temp.path() / "save-dir";
    fs::path out = temp.path() / "trace";
    vp::MainAssets assets;
    vp::TitlePaths paths{};

    // The save directory must exist before `put` writes the configuration file into it.
    TraceRun() {
        fs::create_directories(save);
        assets = front_end_maine_assets(save, false);
        put(save / "PAVO.CFG", recorded_configuration());
    }
    // `out` must not exist beforehand, since the trace refuses an existing output directory, so
    // each `TraceRun` runs once.
    void run() {
        const TitleReferences& t = title_references();
        const vp::TitleRun title{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, paths, nullptr};
        vp::ordinary_trace::run_ordinary_front_trace(title, out.string());
    }
};

// `updates` updates: shot held, drifting left and right in turns of 40 updates.
std::string inputs_plan(std::uint32_t updates, std::uint32_t wait = 20) {
    // Header: wait, update count, then two zero fields; the rows run from k = 0 to `updates`
    // inclusive, one more than the count.
    std::string text = std::to_string(wait) + " " + std::to_string(updates) + " 0 0\n";
    for (std::uint32_t k = 0; k <= updates; ++k) {
        // 0x20 is always set, plus 0x04 for k 0-39, 0x08 for 40-79, and so on in turns. For
        // example, k = 2 gives 0x24 = 36, the row that the 0x40 refusal case rewrites.
        const std::uint32_t input = 0x20 | ((k / 40) % 2 == 0 ? 0x04 : 0x08);
        text += std::to_string(k) + " " + std::to_string(input) + " 0\n";
    }
    return text;
}

// The jitter of 0, 100 or 200 is always below `kPeriod`, so `jittered(k) / kPeriod == k`. For
// example, k = 4 gives 4 * P + 100.
std::uint64_t jittered(std::uint32_t k) { return k * kPeriod + (k % 3) * 100; }

std::string times_plan(std::uint32_t updates) {
    std::string text = "VESK_DISPLAY_NS 1 " + std::to_string(updates) + " 17723227\n";
    // Rows start at k = 1, so update 0 has no recorded time and counts as time 0.
    for (std::uint32_t k = 1; k <= updates; ++k) text += std::to_string(k) + " " + std::to_string(jittered(k)) + "\n";
    return text;
}

TEST(OrdinaryTrace, ThreeHundredUpdatesWriteEveryRowAndRecord) {
    TraceRun r;
    const std::uint32_t updates = 300;
    put(r.save / "ordinary-inputs.txt", inputs_plan(updates));
    put(r.save / "ordinary-display-times.txt", times_plan(updates));
    put(r.save / "ordinary-picture-frames.txt", "5 200\n");
    const std::vector<std::uint8_t> save_before = read_bytes(r.save / "PAVO.CFG");
    r.run();

    const std::vector<std::string> state = lines_of(r.out / "state.txt");
    // A header line plus one row for each update 0 to 300.
    ASSERT_EQ(state.size(), updates + 2);
    EXPECT_EQ(state[0], "VESK_ORDINARY_STATE 1 300");
    for (std::uint32_t k = 0; k <= updates; ++k) {
        const std::vector<std::string> f = fields_of(state[k + 1]);
        ASSERT_EQ(f.size(), 23u) << k;
        EXPECT_EQ(f[0], std::to_string(k));
        // Only the final row is marked `P`; every earlier row is `I`.
        EXPECT_EQ(f[1], k == updates ? "P" : "I");
        EXPECT_EQ(f[4], "0");  // the first stage throughout
        EXPECT_EQ(f[5].size(), 16u);
        EXPECT_EQ(f[9].size(), 512u);
    }

    // The display clock follows the recorded times: counter 1 + floor(t / P) + floor((t mod P) / P).
    const std::vector<std::string> clock = lines_of(r.out / "display-clock.txt");
    ASSERT_EQ(clock.size(), updates + 2);
    EXPECT_EQ(clock[0], "VESK_DISPLAY_CLOCK 1 300 17723227 1");
    bool blink_changed = false;
    for (std::uint32_t k = 0; k <= updates; ++k) {
        const std::vector<std::string> f = fields_of(clock[k + 1]);
        ASSERT_EQ(f.size(), 4u);
        const std::uint64_t t = k == 0 ? 0 : jittered(k);
        // Because the jitter stays below the period, the remainder term of the formula is always
        // zero here, and the counter is k + 1.
        const std::uint64_t counter = 1 + t / kPeriod;
        EXPECT_EQ(f[1], std::to_string(t));
        EXPECT_EQ(f[2], std::to_string(counter)) << k;
        // The blink bit is set when counter bits 0x60 are non-zero: counters 1-31 give 0 and
        // 32-127 give 1. With counters up to 301 the bit flips, which `blink_changed` requires.
        EXPECT_EQ(f[3], (counter & 0x60) != 0 ? "1" : "0");
        if (k > 0 && f[3] != fields_of(clock[k])[3]) blink_changed = true;
    }
    EXPECT_TRUE(blink_changed);

    // An 8-byte magic line, then one record per update 1 to 300; update 0 has no pool record.
    EXPECT_EQ(fs::file_size(r.out / "pools.bin"), 8 + updates * vp::demo_wire::kPoolsRecordBytes);
    const std::vector<std::uint8_t> pools = read_bytes(r.out / "pools.bin");
    EXPECT_EQ(std::string(pools.begin(), pools.begin() + 8), "VESKOP1\n");
    // Records carry counters 1, 2, 3 ...
    EXPECT_EQ(pools[8 + 2], 1);
    // The record at index 299 carries counter 300 = 0x12C, so byte 2 is 0x2C and byte 3 is 0x01.
    EXPECT_EQ(pools[8 + 299 * vp::demo_wire::kPoolsRecordBytes + 2], 300 & 0xFF);
    EXPECT_EQ(pools[8 + 299 * vp::demo_wire::kPoolsRecordBytes + 3], 300 >> 8);

    // Unlike pools, both row files include update 0: 301 records of 644 and 964 bytes.
    EXPECT_EQ(fs::file_size(r.out / "popup-rows.bin"), 8 + (updates + 1) * 644);
    EXPECT_EQ(fs::file_size(r.out / "title-rows.bin"), 8 + (updates + 1) * 964);
    const std::vector<std::uint8_t> titles = read_bytes(r.out / "title-rows.bin");
    EXPECT_EQ(titles[8 + 964 * 7], 7);  // each record opens with its index
    EXPECT_EQ(lines_of(r.out / "homing.txt").size(), updates + 1);
    EXPECT_EQ(lines_of(r.out / "owners.txt").size(), updates + 1);
    // Field 1 of the first owners line is a 90-character string.
    EXPECT_EQ(fields_of(lines_of(r.out / "owners.txt")[0])[1].size(), 90u);
    EXPECT_EQ(lines_of(r.out / "consumed.txt").size(), updates);
    EXPECT_EQ(lines_of(r.out / "popup-state.txt").size(), updates);
    EXPECT_EQ(lines_of(r.out / "title-state.txt").size(), updates);
    // The title-state lines begin at update 1, matching the 300 lines counted above.
    EXPECT_EQ(fields_of(lines_of(r.out / "title-state.txt")[0])[0], "1");
    EXPECT_EQ(lines_of(r.out / "result.txt"), std::vector<std::string>{"updates 300 blocked_ticks 0 dialog_ticks 0"});

    // The pictures of the plan, not the default ones.
    for (const char* k : {"5", "200"}) {
        const std::string name = std::string("title-") + k;
        // A 54-byte BMP header plus 640 x 400 pixels at 3 bytes each.
        EXPECT_EQ(fs::file_size(r.out / (name + ".bmp")), 54u + 640 * 400 * 3);
        EXPECT_EQ(fs::file_size(r.out / (name + "-graphics.bin")), 256'000u);
        EXPECT_EQ(fs::file_size(r.out / (name + "-text.bin")), 16'384u);
    }
    EXPECT_FALSE(fs::exists(r.out / "title-74.bmp"));
    // No stage-epoch plan was supplied, so no stage events are written.
    EXPECT_FALSE(fs::exists(r.out / "stage-native.jsonl"));

    // The stores worked in the check directory; the run's save directory is as it was.
    EXPECT_TRUE(fs::exists(r.out / "save" / "PAVO.CFG"));
    EXPECT_EQ(read_bytes(r.save / "PAVO.CFG"), save_before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(r.save)) ++entries;
    // Four entries: `PAVO.CFG` and the three plans, so the run added nothing to the save
    // directory.
    EXPECT_EQ(entries, 4u);
}

TEST(OrdinaryTrace, ReplaysTheSameRowsTwice) {
    std::vector<std::string> first;
    // Each pass uses a new `TraceRun` and omits the display-times plan; both passes must produce
    // identical `state.txt` lines.
    for (int run = 0; run < 2; ++run) {
        TraceRun r;
        put(r.save / "ordinary-inputs.txt", inputs_plan(120));
        put(r.save / "ordinary-picture-frames.txt", "100\n");
        r.run();
        const std::vector<std::string> state = lines_of(r.out / "state.txt");
        if (run == 0) first = state;
        else EXPECT_EQ(state, first);
    }
}

TEST(OrdinaryTrace, RefusalsAndStopsKeepTheirMessages) {
    struct Case {
        const char* what;
        std::function<void(TraceRun&)> prepare;
        const char* message;
    };
    // Each case sets up one defect on an otherwise valid run and expects `run()` to throw
    // `runtime_error` with that case's message.
    const std::vector<Case> cases = {
        {"existing directory", [](TraceRun& r) { fs::create_directories(r.out); }, "fresh ordinary FrontEnd output required"},
        {"no plan", [](TraceRun&) {}, "ordinary FrontEnd plan header"},
        {"wait 600", [](TraceRun& r) { put(r.save / "ordinary-inputs.txt", inputs_plan(3, 600)); },
         "ordinary FrontEnd plan header"},
        {"picture 0",
         [](TraceRun& r) {
             put(r.save / "ordinary-inputs.txt", inputs_plan(3));
             put(r.save / "ordinary-picture-frames.txt", "0\n");
         },
         "ordinary picture frame order/extent"},
        {"bit 0x40",
         [](TraceRun& r) {
             std::string plan = inputs_plan(3);
             // The 8-character row `\n2 36 0\n` becomes an input of 64 (0x40), a bit that no
             // accepted input uses.
             plan.replace(plan.find("\n2 36 0\n"), 8, "\n2 64 0\n");
             put(r.save / "ordinary-inputs.txt", plan);
         },
         "ordinary FrontEnd input/order/width"},
        {"trailing",
         [](TraceRun& r) { put(r.save / "ordinary-inputs.txt", inputs_plan(3) + "4 0 0\n"); },
         "ordinary FrontEnd trailing input"},
        {"clear without plan",
         [](TraceRun& r) {
             put(r.save / "ordinary-inputs.txt", inputs_plan(3));
             put(r.save / "stage-epoch-clear.txt", "VESK_STAGE_CLEAR 1 1 0 0\n");
         },
         "epoch clear requires stage and wait inputs"},
        {"stage epoch after a short replay",
         [](TraceRun& r) {
             put(r.save / "ordinary-inputs.txt", inputs_plan(3));
             // A stage-epoch plan needs the full preceding replay, and 3 updates fall short of it.
             put(r.save / "stage-epoch-plan.txt", "VESK_STAGE_EPOCH 1 1 0 0\n0 0 0\n");
         },
         "epoch fixture requires the attested preceding component extent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceRun r;
        c.prepare(r);
        expect_throw_message<std::runtime_error>([&] { r.run(); }, c.message);
    }
}

}  // namespace
}  // namespace vesk::test

namespace vesk::test {
namespace {

// Every trace file goes through one checked writer whose open, write, flush and close report the
// file's own opening message; a full device shows at the flush at the latest.
TEST(OrdinaryTrace, CheckedWriterReportsTheFilesMessageAtOpenWriteFlushAndClose) {
    TempDir temp;
    const char* m = "ordinary FrontEnd output unavailable";
    expect_throw_message<std::runtime_error>(
        [&] { vp::harness::CheckedWriter w(temp.path() / "missing" / "state.txt", m, m); }, m);
    // Writes to `/dev/full` fail with a no-space error; where the device is absent, the remaining
    // checks are skipped.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    {
        vp::harness::CheckedWriter w("/dev/full", m, m);
        // At 100,000 bytes, the write itself reaches the device and throws.
        const std::string row(100'000, 'x');
        expect_throw_message<std::runtime_error>([&] { w.write(row); }, m);
    }
    {
        vp::harness::CheckedWriter w("/dev/full", m, m);
        // This short write must not throw, since it is outside `expect_throw_message`; its failure
        // only shows at the flush.
        w.write(std::string_view("short row\n"));
        expect_throw_message<std::runtime_error>([&] { w.flush(); }, m);
    }
    {
        vp::harness::CheckedWriter w("/dev/full", m, m);
        w.write(std::string_view("short row\n"));
        // Closing with unflushed data must report the same message as an explicit flush.
        expect_throw_message<std::runtime_error>([&] { w.close(); }, m);
    }
}

}  // namespace
}  // namespace vesk::test
