#include "diagnostics/checks/sound_option_checks.hpp"

#include "diagnostics/checks/sound_scene_trace.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace soc = vp::sound_option_checks;

namespace {

using OptionRun = vt::MaineTitleRun;

std::string option_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<std::string>> option_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        rows.emplace_back();
        for (std::string field; fields >> field;) rows.back().push_back(field);
    }
    return rows;
}

// Runs the part with standard output captured; returns what it printed.
std::string run_options(const OptionRun& r, const std::filesystem::path& dir) {
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    try {
        soc::run_sound_option_checks(r.run(), dir.string());
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    return out.str();
}

}  // namespace

TEST(SoundOptionChecks, CaseOrder) {
    const auto first = soc::sound_option_case(0);
    EXPECT_EQ((std::vector<int>{first.music, first.effect, first.row, first.word}), (std::vector<int>{0, 0, 3, 1}));
    const auto last = soc::sound_option_case(215);
    EXPECT_EQ((std::vector<int>{last.music, last.effect, last.row, last.word}), (std::vector<int>{2, 2, 7, 8192}));
    const auto mid = soc::sound_option_case(6 * 4 * 4 + 6 + 2);  // music 1, effect 1, row 4, left
    EXPECT_EQ((std::vector<int>{mid.music, mid.effect, mid.row, mid.word}), (std::vector<int>{1, 1, 4, 4}));
    EXPECT_EQ(soc::kCaseCount, 216u);
}

// The part judges nothing, so this test judges its 216 records against the option menu's sound
// behaviour.
TEST(SoundOptionChecks, RecordsEveryKeyOnEveryConfiguration) {
    // The release build runs the 216 cases here and again in the sound-scene group's check ctest.
    if (vt::kSanitized) GTEST_SKIP() << "216 option cases: release build only";
    vt::TempDir dir;
    const OptionRun r(dir / "unused");
    EXPECT_EQ(run_options(r, dir / "sc" / "options"), "SOUND_OPTIONS 216 actual OP option actions muted=1\n");

    for (std::size_t n = 0; n < soc::kCaseCount; ++n) {
        const soc::SoundOptionCase c = soc::sound_option_case(n);
        SCOPED_TRACE("case " + std::to_string(n));
        const std::filesystem::path case_dir = dir / "sc" / "options" / std::to_string(n);
        EXPECT_EQ(vt::read_bytes(case_dir / "save" / "PAVO.CFG").size(), 10u);

        const auto record = option_rows(option_text(case_dir / "case.txt"));
        ASSERT_EQ(record.size(), 1u);
        ASSERT_EQ(record[0].size(), 6u);
        EXPECT_EQ(record[0][0], std::to_string(c.music));
        EXPECT_EQ(record[0][1], std::to_string(c.effect));
        EXPECT_EQ(record[0][2], std::to_string(c.row));
        EXPECT_EQ(record[0][3], std::to_string(c.word));
        const int bgm = std::stoi(record[0][4]);
        const int se = std::stoi(record[0][5]);
        if (c.row == 4) {
            // Left raises the effect option, Right (and Confirm) lowers it, both with wrap.
            const int expected_se = c.word == 4 ? (c.effect + 1) % 3 : c.word >= 8 ? (c.effect + 2) % 3 : c.effect;
            EXPECT_EQ(se, expected_se);
            EXPECT_EQ(bgm, c.music);
        } else if (c.row == 6 && c.word >= 32) {
            EXPECT_EQ(bgm, 2);
            EXPECT_EQ(se, 1);
        } else {
            EXPECT_EQ(se, c.effect);
            if (c.row != 3 || c.word <= 2) {
                EXPECT_EQ(bgm, c.music);
            }
        }

        const auto lines = option_rows(option_text(case_dir / "sound.txt"));
        for (const auto& line : lines) {
            ASSERT_EQ(line.size(), 18u);
            EXPECT_EQ(line[1], "0");
            EXPECT_EQ(line[2], "1");
        }
        const auto head = [&](std::size_t i) { return std::vector<std::string>(lines[i].begin(), lines[i].begin() + 6); };
        const bool vertical = c.word == 1 || c.word == 2;
        const bool confirm = c.word >= 32;
        const bool restart = (c.row == 3 && !vertical) || (c.row == 6 && confirm);
        if (vertical) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(head(0), (std::vector<std::string>{"3", "0", "1", "2", "1", "-"}));
        } else if (restart) {
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(head(0), (std::vector<std::string>{"3", "0", "1", "3", "256", "-"}));
            EXPECT_EQ(head(1), (std::vector<std::string>{"2", "0", "1", "1", "0", "-"}));
            EXPECT_EQ(lines[1][6], std::to_string(bgm));
            EXPECT_EQ(lines[1][7], std::to_string(se));
            EXPECT_EQ(head(2), (std::vector<std::string>{"3", "0", "1", "4", "1536", "op"}));
            EXPECT_EQ(head(3), (std::vector<std::string>{"3", "0", "1", "3", "0", "-"}));
            // The configured event comes before the runtime applies the options: its snapshot
            // still has the modes of the line before it.
            EXPECT_EQ(lines[1][10], lines[0][10]);
            EXPECT_EQ(lines[1][11], lines[0][11]);
        } else if (c.row == 7 && confirm) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(head(0), (std::vector<std::string>{"3", "0", "1", "2", "11", "-"}));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // The two confirm words give the same input.
    for (std::size_t n = 4; n < soc::kCaseCount; n += 6) {
        const std::filesystem::path root = dir / "sc" / "options";
        EXPECT_EQ(option_text(root / std::to_string(n) / "sound.txt"),
                  option_text(root / std::to_string(n + 1) / "sound.txt"));
    }
}

// Unchecked outputs of the first form of this part: a trace file or a case record that cannot
// be written ends the run, even for a case that records no sound line.
TEST(SoundOptionChecks, UnwritableRecordsEndTheRun) {
    struct Case {
        const char* name;
        std::size_t case_number;
        const char* blocked;
        const char* message;
    };
    const Case cases[] = {
        {"trace of the first case", 0, "sound.txt", "sound scene trace write"},
        {"trace of a silent case", 8, "sound.txt", "sound scene trace write"},  // SE row, left
        {"case record", 0, "case.txt", "sound option case write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir dir;
        const OptionRun r(dir / "unused");
        const std::filesystem::path root = dir / "options";
        std::filesystem::create_directories(root / std::to_string(c.case_number) / c.blocked);
        vt::expect_throw_message<std::runtime_error>([&] { run_options(r, root); }, c.message);
        EXPECT_FALSE(std::filesystem::exists(root / std::to_string(c.case_number + 1)));
    }
}

// No freshness test of its own: a directory left by an earlier run ends at the first case.
TEST(SoundOptionChecks, OldDirectoryEndsAtTheStoredSetup) {
    vt::TempDir dir;
    const OptionRun r(dir / "unused");
    soc::seed_sound_configuration(dir / "options" / "0" / "save", 1, 1);
    vt::expect_throw_message<std::runtime_error>([&] { run_options(r, dir / "options"); },
                                                 "invalid native setup completion");
}
