/*
 * Tests the resident sound checks from the audio device up to the whole mode. A capturing device
 * is checked first: it accepts only its expected mixed block, counts frames, blocks and device
 * lifetimes, and its refusals latch the output failed. Then a muted factory is checked, whose text
 * reaches the error callback once, followed by the run's refusals of bad inputs and outputs. Last,
 * the full resident run is checked on two driver profiles and its per-case files are compared with
 * its summary lines. Standard streams are swapped around each run and restored on every path, and
 * the long runs are skipped in sanitized builds.
 */
#include "diagnostics/checks/resident_sound_checks.hpp"

#include "diagnostics/checks/measure_wait_checks.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/maine_route_rig.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace rs = vesk::portable::resident_sound_checks;

namespace {

using Block = std::vector<vp::pmd::StereoSample>;

// Four stereo frames, one of them at both full-scale extremes, so changing a single sample by one
// unit at the limit still differs from this block.
const Block kMixed = {{1, -1}, {200, -200}, {-32768, 32767}, {7, 8}};

// Standard output and standard error of `step`, restored on every path.
struct Streams {
    std::string out;
    std::string err;
};

// Runs `step` with both standard streams redirected to buffers; an exception restores both buffers
// before it is rethrown, so callers such as expect_throw_message see the throw with the console
// intact.
template <typename F>
Streams capture_streams(F&& step) {
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    try {
        step();
    } catch (...) {
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
        throw;
    }
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {out.str(), err.str()};
}

// Splits on newlines; getline drops each newline, and a final trailing newline adds no empty last
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string text_of(const std::filesystem::path& path) {
    const vp::Bytes bytes = vt::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The device against the mixed block, through the audio output as the front end drives it: a
// refused push latches the output failed with the device's text; a block pushed twice passes the
// device and shows only in the totals the route cases compare with what was mixed.
TEST(ResidentSoundChecks, CapturingDeviceAcceptsOnlyTheMixedBlock) {
    // The right channel of the extreme frame drops from 32767 to 32766, the smallest change the
    // device must still refuse.
    Block changed = kMixed;
    changed[2].right = 32766;
    struct Case {
        const char* name;
        std::vector<Block> pushes;
        std::string error;  // empty: accepted
        std::uint64_t pushed_frames;
        std::uint64_t pushed_blocks;
    };
    // Frame and block totals grow only on accepted pushes: the three-frame push and the changed
    // one leave both at zero, while pushing the matching block twice gives 8 frames in 2 blocks.
    const Case cases[] = {
        {"matching block", {kMixed}, "", 4, 1},
        {"short push", {Block(kMixed.begin(), kMixed.begin() + 3)}, rs::kDevicePieces, 0, 0},
        {"one changed sample", {changed}, rs::kDeviceChanged, 0, 0},
        {"the same block twice", {kMixed, kMixed}, "", 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rs::PcmCapture capture;
        capture.block = kMixed;
        std::vector<std::string> errors;
        vp::audio::Output output(false, rs::capturing_factory(capture),
                                 [&](const std::string& e) { errors.push_back(e); });
        for (const Block& push : c.pushes) output.stereo(push);
        EXPECT_EQ(capture.devices_made, 1u);
        EXPECT_EQ(capture.pushed_frames, c.pushed_frames);
        EXPECT_EQ(capture.pushed_blocks, c.pushed_blocks);
        // Refused or accepted, a push never replaces the block the device compares against.
        EXPECT_EQ(capture.block, kMixed);  // the current block stays
        EXPECT_EQ(output.failed, !c.error.empty());
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        // What the output counts as played follows the device's accepted frames, so a refused push
        // adds nothing.
        EXPECT_EQ(output.played, c.pushed_frames);
        // What the route cases compare with the frames mixed: one block of four.
        EXPECT_EQ(capture.pushed_frames == kMixed.size() && !output.failed, c.pushed_blocks == 1);
    }
}

TEST(ResidentSoundChecks, DevicesCountTheirDestruction) {
    rs::PcmCapture capture;
    capture.block = kMixed;
    {
        vp::audio::Output output(false, rs::capturing_factory(capture), nullptr);
        output.stereo(kMixed);
        EXPECT_EQ(capture.devices_made, 1u);
        EXPECT_EQ(capture.devices_destroyed, 0u);
    }
    EXPECT_EQ(capture.devices_destroyed, 1u);
    // A refused push releases the device at once; the failed output builds no other.
    {
        vp::audio::Output output(false, rs::capturing_factory(capture), nullptr);
        // Two zero frames are refused, and the device is destroyed while the output still exists.
        output.stereo(Block(2));
        EXPECT_EQ(capture.devices_destroyed, 2u);
        // This push goes to the failed output, which makes no second device, so the count made
        // stays at 2.
        output.stereo(kMixed);
        EXPECT_EQ(capture.devices_made, 2u);
    }
    EXPECT_EQ(capture.devices_destroyed, 2u);
    // A device built straight on the capture is a temporary that dies at the end of this
    // statement, which raises the destroyed count to 3.
    EXPECT_EQ(rs::FrontendAudioDevice(capture).queued_frames(), 0u);
    EXPECT_EQ(capture.devices_destroyed, 3u);
}

// The muted factory's text reaches the output's error callback, and the front end's callback
// prints it once on standard error while the output goes on silent.
TEST(ResidentSoundChecks, MutedFactoryTextReachesTheErrorCallbackOnce) {
    int calls = 0;
    std::vector<std::string> errors;
    vp::audio::Output output(false, rs::muted_factory(calls), [&](const std::string& e) { errors.push_back(e); });
    // Two mono pushes of 10 samples each: the factory runs only for the first, yet both pushes
    // count toward `offered`, giving 20.
    output.mono(std::vector<std::int16_t>(10, 3));
    output.mono(std::vector<std::int16_t>(10, 3));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(errors, std::vector<std::string>{rs::kMutedFactory});
    EXPECT_TRUE(output.failed);
    EXPECT_EQ(output.offered, 20u);

    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    assets.muted = false;
    calls = 0;
    auto front = vt::front_end(&assets);
    front->enable_audio_output(rs::muted_factory(calls));
    // Three advances of the front end, but the factory is reached once and its message is printed
    // once on standard error.
    const Streams streams = capture_streams([&] {
        for (int n = 0; n < 3; ++n) front->advance(0, false, false);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(front->audio_output->failed);
    EXPECT_EQ(streams.err, "Audio output disabled: muted factory reached\n");
    EXPECT_EQ(streams.out, "");
}

// One message covers all three refusals: no driver profile, an unmuted run and an output directory
// that already exists.
TEST(ResidentSoundChecks, RefusesUnmutedRunsRunsWithoutDriverAndExistingDirectories) {
    vt::TempDir dir;
    const std::string message = "resident checks need an installed profile and fresh muted outputs";
    {
        vt::MaineTitleRun r(dir / "save");
        vt::expect_throw_message<std::runtime_error>(
            [&] { rs::run_resident_sound_checks(r.run(), (dir / "none").string()); }, message);
        r.assets.pmd_profile = vt::opn_test_profile();
        r.assets.muted = false;
        vt::expect_throw_message<std::runtime_error>(
            [&] { rs::run_resident_sound_checks(r.run(), (dir / "unmuted").string()); }, message);
        r.assets.muted = true;
        std::filesystem::create_directories(dir / "existing");
        vt::expect_throw_message<std::runtime_error>(
            [&] { rs::run_resident_sound_checks(r.run(), (dir / "existing").string()); }, message);
    }
    // A refused run creates no output directory, and it leaves an existing one empty.
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    EXPECT_FALSE(std::filesystem::exists(dir / "unmuted"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "existing"));
}

namespace {

// The whole mode on the synthetic game with a resident driver profile.
void expect_resident_run(const vp::sound::PmdProfile& profile, unsigned opna_music_mode) {
    vt::TempDir dir;
    std::filesystem::create_directories(dir / "save");
    vt::MaineTitleRun r(dir / "save");
    r.assets.pmd_profile = profile;
    const std::filesystem::path out = dir / "resident";
    const Streams streams = capture_streams([&] { rs::run_resident_sound_checks(r.run(), out.string()); });
    EXPECT_EQ(streams.err, "");

    // Besides the summaries only the front end's own hand-over lines, one per game started.
    std::vector<std::string> lines;
    // Nine hand-over lines are expected, one for each case of three music modes times three values
    // of `e`.
    std::size_t handoffs = 0;
    for (const std::string& line : lines_of(streams.out)) {
        if (line.rfind("MAIN handoff playchar=", 0) == 0) {
            ++handoffs;
        } else {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(handoffs, 9u);
    ASSERT_EQ(lines.size(), 9u) << streams.out;
    for (unsigned m = 0; m < 3; ++m) {
        for (unsigned e = 0; e < 3; ++e) {
            const std::string name = std::to_string(m) + '-' + std::to_string(e);
            SCOPED_TRACE(name);
            // The character alternates with m + e; for example, case "2-1" expects character=1.
            const std::string prefix =
                "RESIDENT_SOUND " + name + " character=" + std::to_string((m + e) % 2) + " samples=";
            const std::string& line = lines[m * 3 + e];
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            // The 19 characters here are exactly the length of the closing suffix " fresh_op=1
            // muted=1".
            ASSERT_EQ(line.substr(line.size() - 19), " fresh_op=1 muted=1");
            const std::uint64_t samples = std::stoull(line.substr(prefix.size()));

            // Every block went to "mixed.pcm" and "state.txt"; then the MAIN and FRESH lines.
            const std::filesystem::path case_dir = out / name;
            // The size of "mixed.pcm" is four bytes per reported sample, so 100 samples should
            // give 400 bytes.
            EXPECT_EQ(std::filesystem::file_size(case_dir / "mixed.pcm"), samples * 4);
            const std::vector<std::string> state = lines_of(text_of(case_dir / "state.txt"));
            ASSERT_GE(state.size(), 3u);
            std::uint64_t blocks = 0;
            // Every state line but the last two is a BLOCK line, and their frame counts must add
            // up to the summary's samples.
            for (std::size_t i = 0; i + 2 < state.size(); ++i) {
                std::istringstream fields(state[i]);
                std::string tag;
                unsigned program = 0, generation = 0;
                std::uint64_t frames = 0;
                fields >> tag >> program >> generation >> frames;
                EXPECT_EQ(tag, "BLOCK");
                blocks += frames;
            }
            EXPECT_EQ(blocks, samples);
            // Music modes 0 and 1 appear as themselves, but mode 2 shows the profile's own value:
            // 1 on the OPN profile and 2 on the OPNA one.
            const std::string music = std::to_string(m == 2 ? opna_music_mode : m);
            EXPECT_EQ(state[state.size() - 2].rfind("MAIN " + music + ' ' + std::to_string(e) + ' ', 0), 0u)
                << state[state.size() - 2];
            EXPECT_EQ(state.back().rfind("FRESH 4 ", 0), 0u);
            EXPECT_EQ(state.back().substr(state.back().rfind(' ') + 1), std::to_string(samples));
            for (const char* bmp : {"op.bmp", "main.bmp", "fresh-op.bmp"}) {
                // Each capture is a 54-byte bitmap header plus 640 by 400 pixels at three bytes
                // each, 768054 bytes in all.
                EXPECT_EQ(std::filesystem::file_size(case_dir / bmp), 54u + 640 * 400 * 3) << bmp;
            }
            EXPECT_EQ(vt::read_bytes(case_dir / "save" / "PAVO.CFG").size(), 10u);
        }
    }
    // With measuring off, the result line starts with 500.
    EXPECT_EQ(text_of(out / "measure-off.txt").rfind("500 ", 0), 0u);
    const std::vector<std::string> active = lines_of(text_of(out / "measure-active.txt"));
    ASSERT_EQ(active.size(), 1u);
    std::istringstream fields(active[0]);
    unsigned refreshes = 0, measure = 0;
    fields >> refreshes >> measure;
    // With measuring active, the line's first number may reach at most 499 and its second must
    // exceed 2.
    EXPECT_LE(refreshes, 499u);
    EXPECT_GT(measure, 2u);
    // The transport and muted front ends opened no store in the run's save directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "save"));
}

}  // namespace

TEST(ResidentSoundChecks, RunsOnTheOpnProfile) {
    // The skip keeps this full headless run out of sanitized builds.
    if (vt::kSanitized) GTEST_SKIP() << "long headless run: left to the optimised builds";
    expect_resident_run(vt::opn_test_profile(), 1);
}

TEST(ResidentSoundChecks, RunsOnTheOpnaProfileWithTheRhythmRom) {
    if (vt::kSanitized) GTEST_SKIP() << "long headless run: left to the optimised builds";
    expect_resident_run(vt::opna_test_profile(), 2);
}

// The result files go through the checked writer: one that cannot be created ends the run with
// the captures' message instead of passing unwritten.
TEST(ResidentSoundChecks, MeasureResultThatCannotBeWrittenFails) {
    if (vt::kSanitized) GTEST_SKIP() << "long headless run: left to the optimised builds";
    vt::TempDir dir;
    vt::MaineTitleRun r(dir / "save");
    r.assets.pmd_profile = vt::opn_test_profile();
    // A directory already holding the name "measure-off.txt" stops the checked writer from
    // creating that file; the run then throws before "measure-active.txt" is written.
    std::filesystem::create_directories(dir / "out" / "measure-off.txt");
    vt::expect_throw_message<std::runtime_error>(
        [&] { vp::measure_wait_checks::run_measure_wait_checks(r.assets, dir / "out"); }, rs::kCapturesIncomplete);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "measure-active.txt"));
}
