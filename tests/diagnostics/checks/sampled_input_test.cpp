/*
 * Checks the sampled front-end run: its guard refuses before writing anything, and on the
 * synthetic game it leaves the expected logs. run_sampled hands the six title references and the
 * assets to run_sampled_frontend_checks. The guard test requires muted assets and an output
 * directory that does not exist yet. The main test reads back the poll logs, the result lines, the
 * joystick poll logs and the window and input traces. It then confirms that saves go to out/"save"
 * and that run-save stays empty.
 */
#include "diagnostics/checks/sampled_input.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Reads in binary mode, so a '\r' stays in its line. A missing file fails at once and gives an
// empty vector.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
}

// Keeps the whole text, including the trailing newline that each result comparison spells out.
std::string text_of(const std::filesystem::path& path) {
    const vp::Bytes bytes = vt::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void run_sampled(const vp::MainAssets& assets, const std::filesystem::path& dir) {
    const vt::TitleReferences& t = vt::title_references();
    // The six references are passed in this fixed order, the same order the other front-end tests
    // use.
    vp::sampled_input::run_sampled_frontend_checks({t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, dir);
}

}  // namespace

TEST(SampledInput, GuardStopsBeforeAnyWrite) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir / "run-save", false);
    assets.muted = false;
    // The first guard case is an unmuted run, which must be refused before the output directory is
    // created.
    vt::expect_throw_message<std::runtime_error>([&] { run_sampled(assets, dir / "out"); },
                                                 "sampled frontend checks need fresh muted outputs");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    assets.muted = true;
    // The second guard case is muted, but the directory already exists, so it must be refused and
    // left empty.
    std::filesystem::create_directories(dir / "taken");
    vt::expect_throw_message<std::runtime_error>([&] { run_sampled(assets, dir / "taken"); },
                                                 "sampled frontend checks need fresh muted outputs");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken"));
}

TEST(SampledInput, FourFixturesPassOnTheSyntheticGame) {
    vt::TempDir dir;
    // run-save is created up front so that the final is_empty check has a directory to inspect.
    std::filesystem::create_directories(dir / "run-save");
    const vp::MainAssets assets = vt::front_end_maine_assets(dir / "run-save", false);
    const std::filesystem::path out = dir / "out";
    run_sampled(assets, out);

    // Polls: three scripted on the first refresh, then per refresh one further read and the game's
    // fresh read at its end (none while paused).
    const std::vector<std::string> polls = lines_of(out / "polls.txt");
    // ASSERT rather than EXPECT, so the five-row slice below cannot read past the end.
    ASSERT_GE(polls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(polls.begin(), polls.begin() + 5),
              (std::vector<std::string>{"0 0 0", "1 1 0", "2 0 0", "3 1 1", "4 0 1"}));
    EXPECT_EQ(lines_of(out / "unobserved-polls.txt"), polls);
    EXPECT_EQ(text_of(out / "result.txt"),
              "sampled_frontend=pass polls=" + std::to_string(polls.size()) + " frames=3 observer_equal=1\n");
    EXPECT_EQ(text_of(out / "elapsed-result.txt"),
              "elapsed_frontend=pass frames=4 polls=9 scalar_and_shift_reads=81 final_matrix_shortcut_rejected=1 "
              "focus_release=1\n");
    EXPECT_EQ(text_of(out / "joystick-result.txt"),
              "joystick_frontend=pass frames=4 polls=9 enable_reads=9 pin_reads=7 observer_equal=1\n");
    EXPECT_EQ(text_of(out / "host-joystick-result.txt"),
              "host_joystick_frontend=pass menu_confirms=3 frames=4 polls=9 pin_reads=8 observer_equal=1\n");

    const std::string keys = " 00000000000000000000 0 ";
    const std::vector<std::string> joystick = {
        "R" + keys + "1 247 8 0", "S" + keys + "1 255 8 0",  "R" + keys + "1 255 0 0",
        "S" + keys + "1 253 2 0", "R" + keys + "1 255 0 0",  "S" + keys + "1 223 32 0",
        "R" + keys + "1 255 0 0", "S" + keys + "0 255 0 0",  "R" + keys + "0 255 0 0",
    };
    EXPECT_EQ(lines_of(out / "joystick-polls.txt"), joystick);
    // The unplugged controller is still present at the poll whose read finds it gone.
    std::vector<std::string> host = joystick;
    // Index 7 is the eighth row, the "S" row where the joystick log already shows 0.
    host[7] = "S" + keys + "1 255 0 0";
    EXPECT_EQ(lines_of(out / "host-joystick-polls.txt"), host);

    // The observed run's trace: one refresh row per refresh, one input row per poll, the end rows.
    const std::vector<std::string> window = lines_of(out / "trace" / "window.tsv");
    const std::vector<std::string> input = lines_of(out / "trace" / "input.tsv");
    std::size_t refresh_rows = 0, input_rows = 0;
    // rfind(prefix, 0) == 0 is a starts-with test, and the bool adds as 0 or 1.
    for (const std::string& line : window) refresh_rows += line.rfind("R ", 0) == 0;
    for (const std::string& line : input) input_rows += line.rfind("I ", 0) == 0;
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(window.back().substr(0, 1), "E");
    EXPECT_EQ(input.back().substr(0, 1), "E");
    EXPECT_GE(refresh_rows, 16u);
    // Each poll in polls.txt must have exactly one "I" row in the observed trace.
    EXPECT_EQ(input_rows, polls.size());
    // The save directory of every front end is DIR/"save"; nothing else is written beside the files.
    EXPECT_TRUE(std::filesystem::is_directory(out / "save"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "run-save"));
}
