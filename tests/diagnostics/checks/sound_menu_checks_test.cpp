/*
 * Runs the sound menu checks with standard output captured, then reads what they leave behind: the
 * SOUND_SCENE summary lines and each case's directory. The first test expects four cases, c0 and
 * c1 each with paint 0 and 1. Each case must have a 10-byte save file and a trace whose first line
 * is the OP entry and whose generation field takes only the values 1, 3, 4 and 5. The second test
 * checks that an existing output directory or an unmuted run is refused, and that nothing is
 * written in either case.
 */
#include "diagnostics/checks/sound_menu_checks.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using MenuRun = vt::MaineTitleRun;

// Points std::cout at a string buffer for the call. The catch puts the old buffer back before
// rethrowing, so a throwing check never leaves std::cout writing into the destroyed local stream.
std::string run_menus(const MenuRun& r, const std::filesystem::path& dir) {
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    try {
        vp::sound_menu_checks::run_sound_menu_checks(r.run(), dir.string());
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    return out.str();
}

}  // namespace

TEST(SoundMenuChecks, FollowsOneOpLifePerCase) {
    vt::TempDir dir;
    const MenuRun r(dir / "unused");
    const std::string out = run_menus(r, dir / "menus");
    std::vector<std::string> summaries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // An rfind at position 0 can only match at the start, so this keeps just the lines that
        // begin with the prefix.
        if (line.rfind("SOUND_SCENE ", 0) == 0) summaries.push_back(line);
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{
                             "SOUND_SCENE c0 paint=0 retained_op=1 fresh_op=1 main=1 muted=1",
                             "SOUND_SCENE c0 paint=1 retained_op=1 fresh_op=1 main=1 muted=1",
                             "SOUND_SCENE c1 paint=0 retained_op=1 fresh_op=1 main=1 muted=1",
                             "SOUND_SCENE c1 paint=1 retained_op=1 fresh_op=1 main=1 muted=1",
                         }));

    for (const char* name : {"c0-paint0", "c0-paint1", "c1-paint0", "c1-paint1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vt::read_bytes(dir / "menus" / name / "save" / "PAVO.CFG").size(), 10u);
        std::ifstream in(dir / "menus" / name / "sound.txt", std::ios::binary);
        std::set<std::string> generations;
        std::size_t count = 0;
        std::string first;
        // count grows once per line read, so count 0 marks the first line, the one saved for the
        // entry check below.
        for (std::string line; std::getline(in, line); ++count) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; split >> field;) fields.push_back(field);
            ASSERT_GE(fields.size(), 10u);
            if (count == 0) first = line;
            generations.insert(fields[2]);
            // Only a "left" event finds no runtime, and every one does.
            EXPECT_EQ(fields.size(), fields[0] == "1" ? 10u : 18u) << line;
        }
        // The first three fields are kind 0, field 0 and generation 1.
        EXPECT_EQ(first.substr(0, 6), "0 0 1 ");  // the OP entry
        EXPECT_EQ(generations, (std::set<std::string>{"1", "3", "4", "5"}));
    }
}

TEST(SoundMenuChecks, RefusesAnExistingDirectoryOrAnUnmutedRun) {
    vt::TempDir dir;
    MenuRun r(dir / "unused");
    // Creating menus beforehand makes the first call hit the existing-directory refusal.
    std::filesystem::create_directories(dir / "menus");
    vt::expect_throw_message<std::runtime_error>([&] { run_menus(r, dir / "menus"); },
                                                 "sound menu controls require fresh muted outputs");
    r.assets.muted = false;
    vt::expect_throw_message<std::runtime_error>([&] { run_menus(r, dir / "fresh"); },
                                                 "sound menu controls require fresh muted outputs");
    // The unmuted run must fail before creating its fresh directory, and the refused run must
    // leave menus empty.
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "menus"));
}
