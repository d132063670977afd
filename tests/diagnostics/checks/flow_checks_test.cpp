/*
 * Tests the flow check modes: Game Over, Bomb, pause and registration. The guard table builds a
 * TitleRun with no game data and expects each mode to refuse before creating or reading anything.
 * A fresh check directory is always required, and muting is required by the Game Over and Bomb
 * modes. The failure test swaps std::cout's buffer for one that refuses every byte. The mode must
 * then throw its own message, hand back the buffer it found and leave its trace and snapshot files
 * complete. The pause test captures standard output and checks eight summaries with each case's
 * files.
 */
#include "diagnostics/checks/flow_checks.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace fc = vp::flow_checks;

namespace {

using FlowRun = vt::MaineTitleRun;

// Reads the whole file in binary mode, so the bytes, including the final newline, are compared
// exactly as written.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Standard output that refuses every byte, as a closed pipe does.
class RefusingBuffer : public std::streambuf {
protected:
    // overflow covers single characters and xsputn covers blocks. Reporting failure from both
    // makes every write through the stream fail.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

// Every guard is tested before anything is created: the directory first, then the muting.
TEST(FlowChecks, GuardsRefuseBeforeCreatingAnything) {
    // One refusal case: the mode to call, whether the check directory exists beforehand, the
    // muting, and the exact message.
    struct Guard {
        const char* name;
        void (*mode)(const vp::TitleRun&, const std::filesystem::path&);
        bool exists;
        bool muted;
        const char* message;
    };
    // The Game Over cases that have both a pre-made directory and no muting still expect the
    // directory message, which shows the directory is tested before the muting.
    const Guard guards[] = {
        {"gameover exists", fc::run_gameover_checks, true, true, "use a fresh Game Over fixture directory"},
        {"gameover exists unmuted", fc::run_gameover_checks, true, false, "use a fresh Game Over fixture directory"},
        {"gameover unmuted", fc::run_gameover_checks, false, false, "Game Over fixtures must be muted"},
        {"bomb exists", fc::run_bomb_checks, true, true, "use fresh muted Bomb controls"},
        {"bomb unmuted", fc::run_bomb_checks, false, false, "use fresh muted Bomb controls"},
        {"pause exists", fc::run_pause_checks, true, true, "pause checks require fresh headless outputs"},
        {"registration exists", fc::run_registration_checks, true, true,
         "registration checks need a fresh output directory"},
    };
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        vt::TempDir dir;
        // No game data: a guard refuses before anything would read it.
        vp::MainAssets assets;
        // Only the muting is set, since a guard that passed would reach the missing data instead
        // of the expected message.
        assets.muted = g.muted;
        const vp::TitlePaths options;
        const vt::TitleReferences& t = vt::title_references();
        const vp::TitleRun run{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, options, nullptr};
        const std::filesystem::path check = dir.path() / "check";
        if (g.exists) std::filesystem::create_directories(check);
        vt::expect_throw_message<std::runtime_error>([&] { g.mode(run, check.string()); }, g.message);
        // A refusal must neither create the directory nor put anything in one that was already
        // there.
        EXPECT_EQ(std::filesystem::exists(check), g.exists);
        if (g.exists) {
            EXPECT_TRUE(std::filesystem::is_empty(check));
        }
    }
}

// A mode that fails after the redirect gives standard output back, usable, and leaves its trace
// whole: here the real standard output refuses the first binary capture.
TEST(FlowChecks, FailureAfterTheRedirectLeavesStdoutUsableAndTheTraceWhole) {
    struct Failure {
        void (*mode)(const vp::TitleRun&, const std::filesystem::path&);
        const char* message;
    };
    for (const Failure& f : {Failure{fc::run_gameover_checks, "Game Over binary capture failed"},
                             Failure{fc::run_bomb_checks, "Bomb capture output failed"}}) {
        SCOPED_TRACE(f.message);
        vt::TempDir dir;
        const FlowRun flow(dir.path() / "save");
        const std::filesystem::path check = dir.path() / "check";
        RefusingBuffer refusing;
        // The real buffer is kept so it can be put back after the check.
        std::streambuf* const real = std::cout.rdbuf(&refusing);
        const std::string message = vt::message_of<std::runtime_error>([&] { f.mode(flow.run(), check.string()); });
        // The failed writes leave std::cout in an error state, which is cleared here so good()
        // below reports usability rather than that earlier failure.
        std::cout.clear();
        // The mode must return the buffer it found, here the refusing one, and not leave its own
        // redirect installed.
        EXPECT_EQ(std::cout.rdbuf(), &refusing);
        std::cout.rdbuf(real);
        EXPECT_EQ(message, f.message);
        EXPECT_TRUE(std::cout.good());
        // The trace holds the hand-over line complete, so it was written out before the capture
        // failed.
        EXPECT_EQ(read_text(check / "trace.txt"), "MAIN handoff playchar=0 shot=0 generation=2\n");
        EXPECT_EQ(read_text(check / "snapshots.txt").back(), '\n');
        // Exactly one snapshot line was finished before the failure.
        EXPECT_EQ(lines_of(read_text(check / "snapshots.txt")).size(), 1u);
    }
}

// Each case of each pass: its quit, its files and the seed configuration it ran from.
TEST(FlowChecks, PauseFixturesFreezeResumeOnceOrQuitIntoAFreshOp) {
    vt::TempDir dir;
    const FlowRun flow(dir.path() / "save");
    const std::filesystem::path check = dir.path() / "pause";
    std::ostringstream out;
    {
        std::streambuf* const real = std::cout.rdbuf(out.rdbuf());
        // Restores the real buffer on scope exit, even if run_pause_checks throws, so a failure
        // does not leave std::cout capturing.
        struct Restore {
            std::streambuf* buffer;
            ~Restore() { std::cout.rdbuf(buffer); }
        } restore{real};
        fc::run_pause_checks(flow.run(), check.string());
    }
    std::vector<std::string> summaries;
    for (const std::string& line : lines_of(out.str())) {
        if (line.rfind("PAUSE ", 0) == 0) summaries.push_back(line);
    }
    // Two passes of four cases give eight summaries, read in order as summaries[4 * p + k].
    ASSERT_EQ(summaries.size(), 8u);
    for (unsigned p = 0; p < 2; ++p) {
        for (unsigned k = 0; k < 4; ++k) {
            const std::string name = std::to_string(p) + "-" + std::to_string(k);
            SCOPED_TRACE(name);
            const std::string& line = summaries[4 * p + k];
            // In each pass, cases 0 and 1 resume with quit=0, and cases 2 and 3 quit with quit=1.
            EXPECT_EQ(line.rfind("PAUSE fixture=" + name + " quit=" + (k < 2 ? "0" : "1") + " frozen_frame=", 0), 0u);
            EXPECT_NE(line.find(" actor_rng_frozen=1 muted=1"), std::string::npos);
            // Every case is expected to hold the same ten-byte configuration.
            EXPECT_EQ(vt::read_bytes(check / name / "PAVO.CFG"),
                      (std::vector<std::uint8_t>{0x01, 0x03, 0x02, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A}));
            EXPECT_TRUE(std::filesystem::is_regular_file(check / (name + "-menu.bmp")));
            EXPECT_EQ(std::filesystem::file_size(check / (name + "-tram.bin")), 8000u);
            // Of the four cases, only case 2 leaves a picture of the quit entry selected.
            EXPECT_EQ(std::filesystem::exists(check / (name + "-quit-selected.bmp")), k == 2);
        }
    }
}
