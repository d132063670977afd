// The Vorlane checks: the whole option as the program runs it on the synthetic image (summary
// lines, battle rows, the first dialogue's records and the captures, each repainting fixture's
// text equal to its twin's), one fixture in process through the fixture-list entry (also under the
// sanitizers), a synthetic game whose first Extra dialogue ends a byte early, the refusals and a
// text file that cannot be opened or written.

#include "diagnostics/checks/vorlane_checks.hpp"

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
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace vc = vesk::portable::vorlane_checks;

namespace {

std::vector<std::string> vorlane_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string vorlane_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<long long> vorlane_fields(const std::string& line) {
    std::vector<long long> values;
    std::istringstream in(line);
    for (long long v = 0; in >> v;) values.push_back(v);
    return values;
}

// A fixture's text file: the first battle row at frame 11,197, then the first dialogue's records
// and the applied sheet changes, then more battle rows of 14 fields, then the pending line with
// the read offset the second dialogue's gate keeps (the first dialogue's end, 987).
void expect_vorlane_text(const std::string& text, const vc::VorlaneFixture& fixture) {
    const std::string name = fixture.name();
    const std::vector<std::string> lines = vorlane_lines(text);
    ASSERT_GE(lines.size(), 4u) << name;
    const std::vector<long long> first = vorlane_fields(lines[0]);
    ASSERT_EQ(first.size(), 14u) << name << ": " << lines[0];
    EXPECT_EQ(first[0], 11197) << name;
    std::size_t at = 1;
    std::size_t dialog = 0, resource = 0;
    while (at < lines.size() && lines[at].rfind("dialog ", 0) == 0) ++dialog, ++at;
    while (at < lines.size() && lines[at].rfind("resource ", 0) == 0) ++resource, ++at;
    EXPECT_GT(dialog, 0u) << name;
    // The start list (release, face) and the end list (nine releases, the boss sheet, the picture).
    EXPECT_EQ(resource, 13u) << name;
    EXPECT_NE(text.find("resource 1 8 bss7.cd2 0\n"), std::string::npos) << name;
    EXPECT_NE(text.find(fixture.playchar == 0 ? "resource 2 0 bb0.cdg 0\n" : "resource 2 0 bb1.cdg 0\n"),
              std::string::npos)
        << name;
    for (; at + 1 < lines.size(); ++at) EXPECT_EQ(vorlane_fields(lines[at]).size(), 14u) << name << ": " << lines[at];
    ASSERT_EQ(lines.back().rfind("pending ", 0), 0u) << name << ": " << lines.back();
    const std::vector<long long> end = vorlane_fields(lines.back().substr(8));
    ASSERT_EQ(end.size(), 9u) << lines.back();
    EXPECT_GT(end[1], 1000) << "battle frames";
    EXPECT_EQ(end[6], 987) << "read offset";
    EXPECT_EQ(end[5], fixture.attack ? 227 : 0) << "bomb frames";
}

void expect_vorlane_captures(const fs::path& dir, const std::string& name) {
    std::size_t phases = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, std::regex(name + "-phase[0-9]+\\.bmp"))) ++phases;
    }
    EXPECT_EQ(phases, 10u) << name;
    for (const char* label : {"release", "press", "phase0", "phase255"}) {
        const fs::path path = dir / (name + "-" + label + ".bmp");
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(fs::file_size(path), 54u + 640u * 400u * 3u) << path;
    }
}

TEST(VorlaneChecks, FixturesComeInCharacterShotAttackRepaintOrder) {
    const std::vector<vc::VorlaneFixture> fixtures = vc::vorlane_fixtures();
    ASSERT_EQ(fixtures.size(), 16u);
    EXPECT_EQ(fixtures[0].name(), "0-0-0-0");
    EXPECT_EQ(fixtures[1].name(), "0-0-0-1");
    EXPECT_EQ(fixtures[2].name(), "0-0-1-0");
    EXPECT_EQ(fixtures[5].name(), "0-1-0-1");
    EXPECT_EQ(fixtures[15].name(), "1-1-1-1");
}

TEST(VorlaneChecks, AimingHasA32SubpixelDeadZone) {
    struct Case {
        std::int16_t boss, player;
        std::uint16_t word;
    };
    const Case cases[] = {
        {3072, 3072, 0x20}, {3104, 3072, 0x20}, {3105, 3072, 0x28}, {3040, 3072, 0x20},
        {3039, 3072, 0x24}, {-32768, 32767, 0x24}, {32767, -32768, 0x28},
    };
    for (const Case& c : cases) EXPECT_EQ(vc::vorlane_aim(c.boss, c.player), c.word) << c.boss << " " << c.player;
}

#ifdef VESK_EXE
TEST(VorlaneChecks, TheProgramPlaysEveryFixtureToTheSorlaneDialogGate) {
    if (vt::kSanitized) GTEST_SKIP() << "about 270,000 refreshes, half of them repainting: release builds only";
    vt::TempDir dir;
    const fs::path out = dir / "vorlane";
    const vt::CommandResult r =
        vt::run_on_synthetic_image(VESK_EXE, dir.path(), "--vorlane-checks " + vt::shell_quoted(out.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::vector<std::string> summaries;
    for (const std::string& line : vorlane_lines(r.out)) {
        if (line.rfind("Vorlane actor-control ", 0) == 0) summaries.push_back(line);
    }
    const std::vector<vc::VorlaneFixture> fixtures = vc::vorlane_fixtures();
    ASSERT_EQ(summaries.size(), fixtures.size()) << r.out;
    for (std::size_t n = 0; n < fixtures.size(); ++n) {
        const vc::VorlaneFixture& f = fixtures[n];
        const std::string name = f.name();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(summaries[n], m,
                                     std::regex("Vorlane actor-control " + name +
                                                " frames=([0-9]+) battle=([0-9]+) hits=([0-9]+) Bomb=([0-9]+) "
                                                "frontier=sorlane_dialog_pending")))
            << summaries[n];
        EXPECT_GT(std::stoul(m[2]), 1000u) << summaries[n];
        if (f.attack) {
            EXPECT_GT(std::stoul(m[3]), 0u) << summaries[n];
            EXPECT_EQ(m[4], "227") << summaries[n];
        } else {
            EXPECT_EQ(m[4], "0") << summaries[n];
        }
        const std::string text = vorlane_file(out / (name + ".txt"));
        expect_vorlane_text(text, f);
        expect_vorlane_captures(out, name);
        if (f.repaint) {
            EXPECT_EQ(text, vorlane_file(out / (name.substr(0, 6) + "0.txt"))) << name << " differs from its twin";
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "save")) << "no mode writes the run's save directory";
}
#endif

// One fixture through the fixture-list entry, as the sanitizer build runs it.
TEST(VorlaneChecks, OneFixtureThroughTheFixtureList) {
    vt::TempDir dir;
    const vt::MaineTitleRun title(dir / "save");
    const fs::path out = dir / "vorlane";
    const vc::VorlaneFixture fixture{1, 0, true, false};
    std::ostringstream captured;
    {
        vp::harness::StdoutRedirect redirect(captured.rdbuf());
        vc::run_vorlane_fixtures(title.run(), out.string(), {fixture});
    }
    // The front end's own lines as the game starts, then the fixture's.
    EXPECT_TRUE(std::regex_match(captured.str(),
                                 std::regex("MAIN fixture mode=actor-control \\(hit consumption disabled\\)\n"
                                            "MAIN handoff playchar=1 shot=0 generation=2\n"
                                            "Vorlane actor-control 1-0-1-0 frames=[0-9]+ battle=[0-9]+ "
                                            "hits=[1-9][0-9]* Bomb=227 frontier=sorlane_dialog_pending\n")))
        << captured.str();
    expect_vorlane_text(vorlane_file(out / "1-0-1-0.txt"), fixture);
    expect_vorlane_captures(out, "1-0-1-0");
    EXPECT_FALSE(fs::exists(dir / "save" / "ZEPHRA.SCR"));
}

// The first Extra dialogue one byte shorter: the battle starts with the script's cursor at 986.
TEST(VorlaneChecks, AFirstExtraDialogEndingAtOffset986IsRefused) {
    if (vt::kSanitized) GTEST_SKIP() << "about 12,000 refreshes: release builds only";
    vt::TempDir dir;
    vt::MaineTitleRun title(dir / "save");
    for (vp::Bytes& text : title.assets.stage6.dialogs) {
        if (text.size() < 987) continue;
        ASSERT_EQ(std::string(text.begin() + 984, text.begin() + 987), " \\#");
        text.erase(text.begin() + 984);
    }
    std::ostringstream captured;
    vp::harness::StdoutRedirect redirect(captured.rdbuf());
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] {
                  vc::run_vorlane_fixtures(title.run(), (dir / "vorlane").string(), {vc::VorlaneFixture{}});
              }),
              "Extra first dialog lost its retained cursor or gate frame");
    // The row of that first battle frame was written before the check.
    const std::vector<std::string> lines = vorlane_lines(vorlane_file(dir / "vorlane" / "0-0-0-0.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(vorlane_fields(lines[0])[0], 11197);
}

TEST(VorlaneChecks, RefusesAnExistingDirectoryAndAnUnmutedRun) {
    vt::TempDir dir;
    vt::MaineTitleRun title(dir / "save");
    const std::string refused = "Vorlane checks need muted/fresh output";
    fs::create_directories(dir / "existing");
    EXPECT_EQ(
        vt::message_of<std::runtime_error>([&] { vc::run_vorlane_checks(title.run(), (dir / "existing").string()); }),
        refused);
    EXPECT_TRUE(fs::is_empty(dir / "existing"));
    title.assets.muted = false;
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { vc::run_vorlane_checks(title.run(), (dir / "fresh").string()); }),
              refused);
    EXPECT_FALSE(fs::exists(dir / "fresh"));
}

// The text file is the fixture's output: one that cannot be opened ends the run before the first
// refresh; one that takes no bytes ends it at the first battle row.
TEST(VorlaneChecks, AFailingTextFileEndsTheRun) {
    vt::TempDir dir;
    const vt::MaineTitleRun title(dir / "save");
    const std::string failed = "Vorlane fixture output failed";
    fs::create_directories(dir / "blocked" / "0-0-0-0.txt");
    std::ostringstream captured;
    vp::harness::StdoutRedirect redirect(captured.rdbuf());
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { vc::run_vorlane_fixture(title.run(), dir / "blocked", {}); }),
              failed);
    if (vt::kSanitized) GTEST_SKIP() << "the first battle row comes after about 12,000 refreshes";
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_directories(dir / "full");
    fs::create_symlink("/dev/full", dir / "full" / "0-0-0-0.txt");
    EXPECT_EQ(vt::message_of<std::runtime_error>([&] { vc::run_vorlane_fixture(title.run(), dir / "full", {}); }),
              failed);
    EXPECT_TRUE(fs::exists(dir / "full" / "0-0-0-0-release.bmp"));
    EXPECT_FALSE(fs::exists(dir / "full" / "0-0-0-0-phase0.bmp"));
}

}  // namespace
