// The Extra stage checks: the whole option as the program runs it on the synthetic image (summary
// lines, rows and captures with the values the synthetic game fixes, each repainting fixture's
// text equal to its twin's), one fixture in process through the fixture-list entry (also under
// the sanitizers), the refusals and a text file that cannot be opened or written.

#include "diagnostics/checks/extra_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/sanitized.hpp"
#include "support/synthetic_program.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace ex = vesk::portable::extra_checks;

namespace {

std::vector<std::string> extra_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string extra_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<long long> extra_fields(const std::string& line) {
    std::vector<long long> values;
    std::istringstream in(line);
    for (long long v = 0; in >> v;) values.push_back(v);
    return values;
}

// What every fixture's text file must show: a row at frame 1, 5400, 5401 and every multiple of
// 256 before the frontier at 11,196, frames rising, 17 fields each; then the pending line with
// the frontier frame, more than 2,500 midboss frames, nine drops, more than 2,400 draws and
// full-power frames.
void expect_extra_text(const std::string& text, const std::string& name) {
    const std::vector<std::string> lines = extra_lines(text);
    ASSERT_GE(lines.size(), 2u) << name;
    ASSERT_EQ(text.back(), '\n') << name;
    std::set<long long> frames;
    long long last = 0;
    for (std::size_t n = 0; n + 1 < lines.size(); ++n) {
        const std::vector<long long> row = extra_fields(lines[n]);
        ASSERT_EQ(row.size(), 17u) << name << ": " << lines[n];
        EXPECT_GT(row[0], last) << name << ": " << lines[n];
        last = row[0];
        frames.insert(row[0]);
    }
    for (const long long frame : {1, 5400, 5401}) EXPECT_TRUE(frames.count(frame)) << name << " frame " << frame;
    for (long long frame = 256; frame < 11196; frame += 256) EXPECT_TRUE(frames.count(frame)) << name << " " << frame;
    const std::string& pending = lines.back();
    ASSERT_EQ(pending.rfind("pending ", 0), 0u) << name << ": " << pending;
    const std::vector<long long> end = extra_fields(pending.substr(8));
    ASSERT_EQ(end.size(), 7u) << pending;
    EXPECT_EQ(end[0], 11196) << pending;
    EXPECT_GT(end[1], 2500) << pending;
    EXPECT_EQ(end[2], 9) << pending;
    EXPECT_GT(end[3], 2400) << pending;
    EXPECT_GT(end[6], 0) << pending;
    // The last row holds the running counts the pending line ends with.
    const std::vector<long long> row = extra_fields(lines[lines.size() - 2]);
    EXPECT_EQ(row[14], 9) << name;
}

void expect_extra_picture(const fs::path& path) {
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(fs::file_size(path), 54u + 640u * 400u * 3u) << path;
}

TEST(ExtraChecks, FixturesComeInCharacterShotRepaintOrder) {
    std::vector<std::string> names;
    for (const ex::ExtraFixture& f : ex::extra_fixtures()) names.push_back(f.name());
    EXPECT_EQ(names, (std::vector<std::string>{"0-0-0", "0-0-1", "0-1-0", "0-1-1", "1-0-0", "1-0-1", "1-1-0", "1-1-1"}));
}

#ifdef VESK_EXE
TEST(ExtraChecks, TheProgramPlaysEveryFixtureToTheFirstExtraDialog) {
    if (vt::kSanitized) GTEST_SKIP() << "about 90,000 refreshes, half of them repainting: release builds only";
    vt::TempDir dir;
    const fs::path out = dir / "extra";
    const vt::CommandResult r =
        vt::run_on_synthetic_image(VESK_EXE, dir.path(), "--extra-checks " + vt::shell_quoted(out.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<std::string> summaries;
    for (const std::string& line : extra_lines(r.out)) {
        if (line.rfind("Extra actor-control ", 0) == 0) summaries.push_back(line);
    }
    const std::vector<ex::ExtraFixture> fixtures = ex::extra_fixtures();
    ASSERT_EQ(summaries.size(), fixtures.size()) << r.out;
    for (std::size_t n = 0; n < fixtures.size(); ++n) {
        const std::string name = fixtures[n].name();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(summaries[n], m,
                                     std::regex("Extra actor-control " + name +
                                                " frames=11196 midboss_ticks=([0-9]+) drops=9 "
                                                "frontier=vorlane_dialog_pending")))
            << summaries[n];
        EXPECT_GT(std::stoul(m[1]), 2500u) << summaries[n];

        const std::string text = extra_file(out / (name + ".txt"));
        expect_extra_text(text, name);
        // Frames 1 and 5401, the six midboss phase changes, the frontier.
        std::size_t pictures = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(name + "-", 0) == 0 &&
                std::regex_match(file.substr(name.size() + 1), std::regex("[0-9]+\\.bmp"))) {
                ++pictures;
                expect_extra_picture(entry.path());
            }
        }
        EXPECT_EQ(pictures, 8u) << name;
        expect_extra_picture(out / (name + "-1.bmp"));
        expect_extra_picture(out / (name + "-5401.bmp"));
        expect_extra_picture(out / (name + "-pending.bmp"));
        if (fixtures[n].repaint) {
            EXPECT_EQ(text, extra_file(out / (name.substr(0, 4) + "0.txt"))) << name << " differs from its twin";
        }
    }
    expect_extra_picture(out / "ordinary-0.bmp");
    expect_extra_picture(out / "ordinary-1.bmp");
    EXPECT_TRUE(fs::is_empty(dir / "save")) << "no mode writes the run's save directory";
}
#endif

// One fixture through the fixture-list entry, as the sanitizer build runs it.
TEST(ExtraChecks, OneFixtureThroughTheFixtureList) {
    vt::TempDir dir;
    const vt::MaineTitleRun title(dir / "save");
    const fs::path out = dir / "extra";
    std::ostringstream captured;
    {
        vp::harness::StdoutRedirect redirect(captured.rdbuf());
        ex::run_extra_fixtures(title.run(), out.string(), {{1, 1, false}}, false);
    }
    // The front end's own lines as the game starts, then the fixture's.
    EXPECT_TRUE(std::regex_match(captured.str(),
                                 std::regex("MAIN fixture mode=actor-control \\(hit consumption disabled\\)\n"
                                            "MAIN handoff playchar=1 shot=1 generation=2\n"
                                            "Extra actor-control 1-1-0 frames=11196 midboss_ticks=[0-9]+ "
                                            "drops=9 frontier=vorlane_dialog_pending\n")))
        << captured.str();
    expect_extra_text(extra_file(out / "1-1-0.txt"), "1-1-0");
    expect_extra_picture(out / "1-1-0-pending.bmp");
    EXPECT_FALSE(fs::exists(out / "ordinary-0.bmp"));
    EXPECT_FALSE(fs::exists(dir / "save" / "ZEPHRA.SCR"));
}

TEST(ExtraChecks, RefusesAnExistingDirectoryAndAnUnmutedRun) {
    vt::TempDir dir;
    vt::MaineTitleRun title(dir / "save");
    const std::string refused = "Extra checks need muted/fresh output";
    fs::create_directories(dir / "existing");
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { ex::run_extra_checks(title.run(), (dir / "existing").string()); }),
              refused);
    EXPECT_TRUE(fs::is_empty(dir / "existing"));
    title.assets.muted = false;
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { ex::run_extra_checks(title.run(), (dir / "fresh").string()); }),
              refused);
    EXPECT_FALSE(fs::exists(dir / "fresh"));
}

// The text file is the fixture's output: one that cannot be opened, or whose first row cannot be
// written, ends the run at once.
TEST(ExtraChecks, AFailingTextFileEndsTheRun) {
    vt::TempDir dir;
    const vt::MaineTitleRun title(dir / "save");
    const std::string failed = "Extra fixture output failed";
    fs::create_directories(dir / "blocked" / "0-0-0.txt");
    std::ostringstream captured;
    vp::harness::StdoutRedirect redirect(captured.rdbuf());
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { ex::run_extra_fixture(title.run(), dir / "blocked", {}); }),
              failed);
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_directories(dir / "full");
    fs::create_symlink("/dev/full", dir / "full" / "0-0-0.txt");
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { ex::run_extra_fixture(title.run(), dir / "full", {}); }), failed);
    EXPECT_FALSE(fs::exists(dir / "full" / "0-0-0-pending.bmp"));
}

}  // namespace
