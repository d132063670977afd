// The title-mode driver as the program runs it: game data loaded from the synthetic image, the
// driver's own modes, and a spy in place of the window.

#include "diagnostics/run_title.hpp"

#include "diagnostics/check_harness.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Results of one in-process run of run_main. windows holds one snapshot of the captured standard
// output per call of the spy window, so a test can tell what was printed before the window would
// have opened. status stays -1 if run_main never returns a value.
struct ProgramRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> windows;  // standard output as each window opened
};

class RunTitleProgram : public ::testing::Test {
protected:
    // The game image and font are written once per suite into one temporary directory that every
    // test shares. dir_ is a raw static pointer because the suite hooks are static, and teardown
    // deletes the directory and resets the pointer.
    static void SetUpTestSuite() {
        dir_ = new vt::TempDir;
        vt::write_bytes(*dir_ / "game.hdi", vt::synthetic_game().hdi());
        const vt::FontBytes font = vt::synthetic_font();
        vt::write_bytes(*dir_ / "font.bmp", vp::Bytes(font.begin(), font.end()));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Prepends --hdi and --font-bmp so that each test passes only its mode flags. The entry
    // replaces the program's title entry: it forwards every input to run_title with the built
    // modes, but the window is a spy that records what standard output held at that moment.
    static ProgramRun run(std::vector<std::string> args) {
        ProgramRun r;
        args.insert(args.begin(),
                    {"--hdi", (*dir_ / "game.hdi").string(), "--font-bmp", (*dir_ / "font.bmp").string()});
        std::ostringstream out, err, captured;
        const vp::TitleEntry entry = [&](const vp::PiImage& op1, const vp::Bytes& sft1, const vp::Bytes& sft2,
                                         const vp::Bytes& car, const vp::PiImage& slb1, const vp::Bytes& sl,
                                         const vp::MainAssets& assets, const vp::TitlePaths& paths, bool interactive) {
            vp::run_title(op1, sft1, sft2, car, slb1, sl, assets, paths, interactive, vp::built_title_modes(),
                          [&](const vp::TitleInputs&, const vp::MainAssets&) { r.windows.push_back(captured.str()); });
        };
        {
            // Standard output is captured only inside this block. The redirect ends before
            // captured is read, so nothing printed later is lost or mixed in.
            vp::harness::StdoutRedirect redirect(captured.rdbuf());
            r.status = vp::run_main(args, out, err, entry);
        }
        // The stream given to run_main comes first, then whatever went to standard output. Tests
        // compare the two together as one string.
        r.out = out.str() + captured.str();
        r.err = err.str();
        return r;
    }

    static vt::TempDir* dir_;
};

vt::TempDir* RunTitleProgram::dir_ = nullptr;

}  // namespace

TEST_F(RunTitleProgram, TitleScreenshotIsWrittenBeforeTheWindowOpens) {
    vt::TempDir out;
    const std::string bmp = (out / "title.bmp").string();
    // The line appears once in the output, and the window snapshot equals it. That proves it was
    // printed before the window opened.
    const ProgramRun r = run({"--title", "--title-screenshot", bmp});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = "title 640x400 screenshot=" + bmp + "\n";
    EXPECT_EQ(r.out, line);
    EXPECT_EQ(r.windows, (std::vector<std::string>{line}));
    const vp::Bytes written = vt::read_bytes(bmp);
    // A 54-byte BMP header plus 640 x 400 pixels at 3 bytes each gives 768054 bytes. Rows are 1920
    // bytes, a multiple of 4, so no row padding is added.
    ASSERT_EQ(written.size(), 54u + 640 * 400 * 3);
    EXPECT_EQ(written[0], 'B');
    EXPECT_EQ(written[1], 'M');
}

TEST_F(RunTitleProgram, FailuresEndTheRunWithStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    vt::TempDir out;
    vt::TempDir existing;
    // The cases are a screenshot under a subdirectory that does not exist, Bomb checks aimed at a
    // directory that already exists, and Extra checks in an interactive --title run. Each case
    // must give status 1 and a prefixed message, with nothing on standard output and no window.
    const Case cases[] = {
        {{"--title", "--title-screenshot", (out / "missing" / "t.bmp").string()}, "cannot open title screenshot"},
        {{"--bomb-checks", existing.path().string()}, "use fresh muted Bomb controls"},
        {{"--title", "--extra-checks", (out / "x").string()}, "Extra controls require a headless run"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vesk-rodu64: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.windows.empty());
    }
    // None of the failures may have created a file or directory under out.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

#ifdef VESK_EXE
// The executable itself: the title screenshot works headless and a refused mode says why.
TEST_F(RunTitleProgram, TheProgramRunsTheDriver) {
    vt::TempDir out;
    // Paths are single-quoted for the shell. With no --title and no --font-bmp, the screenshot run
    // here is headless.
    const std::string base = std::string("'") + VESK_EXE + "' --hdi '" + (*dir_ / "game.hdi").string() + "'";
    const auto shot = vt::run_command(base + " --title-screenshot '" + (out / "t.bmp").string() + "'");
    EXPECT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(shot.out, "title 640x400 screenshot=" + (out / "t.bmp").string() + "\n");
    EXPECT_EQ(std::filesystem::file_size(out / "t.bmp"), 54u + 640 * 400 * 3);
    const auto bomb = vt::run_command(base + " --bomb-checks '" + out.path().string() + "'");
    EXPECT_EQ(bomb.status, 1);
    EXPECT_EQ(bomb.err, "vesk-rodu64: use fresh muted Bomb controls\n");
}
#endif
