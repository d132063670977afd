/*
 * Tests the score-route mode, which runs 28 fixtures named c, r and p. The tests cover fixture
 * order and naming, a full run with its printed lines and per-fixture files by variant, the files
 * added by the sound-scene flag, the refusal guards, and outputs that cannot be written.
 * printed_by swaps std::cout's buffer for the length of a call, so printed lines can be matched
 * with prefixes and regexes. run_fixture runs a single fixture inside a directory it creates, so
 * two calls can leave fixtures side by side.
 */
#include "diagnostics/checks/score_route_checks.hpp"

#include "diagnostics/checks/sound_scene_trace.hpp"
#include "save/score_file.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace src = vp::score_route_checks;
namespace fsys = std::filesystem;

namespace {

using RouteRun = vt::MaineTitleRun;

std::string route_text(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file. A missing file or a directory gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> route_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Splits on '\n'. A last line with no newline still counts.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs with standard output captured; returns what was printed (also when the run fails).
template <typename F>
std::string printed_by(F&& f, std::string* failure = nullptr) {
    std::ostringstream out;
    // The old buffer is put back on every exit path, so a failed run cannot leave std::cout
    // pointing at a dead stream.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    try {
        f();
    } catch (const std::runtime_error& e) {
        std::cout.rdbuf(old);
        // With no failure pointer, a runtime_error propagates as usual. With one, its text is
        // stored and the partial output is still returned.
        if (failure == nullptr) throw;
        *failure = e.what();
        return out.str();
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    return out.str();
}

std::string run_fixture(const RouteRun& r, const fsys::path& dir, unsigned c, unsigned rank, unsigned p) {
    fsys::create_directories(dir);
    // Runs just fixture {c, rank, p}, bypassing the mode-level freshness guard that would refuse
    // the existing directory.
    return printed_by([&] { src::run_score_route_fixture(r.run(), dir.string(), {c, rank, p}); });
}

}  // namespace

TEST(ScoreRouteChecks, FixtureOrder) {
    std::vector<std::string> names;
    for (std::size_t n = 0; n < src::kFixtureCount; ++n) names.push_back(src::fixture_name(src::score_route_fixture(n)));
    // The 14 names of c0 are 3 variants for r0, 5 for r1 and 3 each for r2 and r3. Only r1 has p3
    // and p4.
    const std::vector<std::string> first = {"c0-r0-p0", "c0-r0-p1", "c0-r0-p2", "c0-r1-p0", "c0-r1-p1",
                                            "c0-r1-p2", "c0-r1-p3", "c0-r1-p4", "c0-r2-p0", "c0-r2-p1",
                                            "c0-r2-p2", "c0-r3-p0", "c0-r3-p1", "c0-r3-p2"};
    ASSERT_EQ(names.size(), 28u);
    for (std::size_t n = 0; n < 14; ++n) {
        EXPECT_EQ(names[n], first[n]);
        // The second half repeats the first with c1. substr(2) drops the "c0".
        EXPECT_EQ(names[n + 14], "c1" + first[n].substr(2));
    }
    // Index 28 is one past the last fixture.
    vt::expect_throw_message<std::out_of_range>([] { src::score_route_fixture(28); }, "score route fixture");
}

namespace {

// What every fixture leaves, by variant (p 0..4).
struct VariantFiles {
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

VariantFiles variant_files(unsigned p) {
    switch (p) {
    case 0:
    case 1: return {{"delay.bmp", "registration-start.bmp", "registration-edit.bmp", "verdict.bmp", "fresh-op.bmp"},
                    {"full-name.bmp", "failure.txt", "committed-before"}};
    case 2:
        return {{"delay.bmp", "registration-start.bmp", "registration-edit.bmp", "full-name.bmp", "verdict.bmp",
                 "fresh-op.bmp"},
                {"failure.txt", "committed-before"}};
    case 3:
        return {{"delay.bmp", "registration-start.bmp", "registration-edit.bmp", "failure.txt", "committed-before"},
                {"full-name.bmp", "verdict.bmp", "fresh-op.bmp"}};
    default: return {{"failure.txt"}, {"flow.txt", "delay.bmp", "committed-before"}};
    }
}

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : route_lines(text)) {
        // The prefix "SCORE_ROUTE " with its space excludes "SCORE_ROUTE_FAILED" lines.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

bool any_file_named(const fsys::path& root, const std::string& name) {
    // The throwing iterator overload raises filesystem_error if root does not exist.
    for (const auto& entry : fsys::recursive_directory_iterator(root)) {
        if (entry.path().filename() == name) return true;
    }
    return false;
}

}  // namespace

// The whole mode without the sound-scene flag: 28 fixtures, every file of the variant table, and
// the records the route leaves (boundaries, saved file, failure reports) as the route defines them.
TEST(ScoreRouteChecks, AloneRunsEveryFixture) {
    // Skipped under the sanitizers, where all 28 routes would take too long.
    if (vt::kSanitized) GTEST_SKIP() << "28 routes: left to the optimised builds";
    vt::TempDir dir;
    const RouteRun r(dir / "unused");
    const fsys::path root = dir / "score";
    const std::string out = printed_by([&] { src::run_score_route_checks(r.run(), root.string()); });

    std::vector<std::string> expected_failed;
    std::vector<std::string> routed;
    // "SCORE_ROUTE " is 12 characters and each fixture name is 8, so this cuts out the name.
    for (const std::string& line : lines_with(out, "SCORE_ROUTE ")) routed.push_back(line.substr(12, 8));
    const std::regex full(
        "SCORE_ROUTE (c[01]-r[0-3]-p[0-2]) score_digits=([0-9]{8}) std=[0-9]+ frames=[0-9]+ gameover_ticks=[0-9]+ "
        "fresh_op=1 second_main=1 muted=1");
    std::vector<std::string> expected_routed;
    // The expectations are built in fixture index order, so the printed lines must come out in
    // that same order.
    for (std::size_t n = 0; n < src::kFixtureCount; ++n) {
        const src::ScoreRouteFixture f = src::score_route_fixture(n);
        const std::string name = src::fixture_name(f);
        if (f.p == 3) expected_failed.push_back("SCORE_ROUTE_FAILED " + name + " save muted=1");
        if (f.p == 4) expected_failed.push_back("SCORE_ROUTE_FAILED " + name + " op_recreate muted=1");
        // Only p0 to p2 reach the routed line, which matches the p[0-2] in the regex.
        if (f.p < 3) expected_routed.push_back(name);
    }
    EXPECT_EQ(routed, expected_routed);
    EXPECT_EQ(lines_with(out, "SCORE_ROUTE_FAILED "), expected_failed);
    for (const std::string& line : lines_with(out, "SCORE_ROUTE ")) {
        SCOPED_TRACE(line);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, full));
        // Storage order, ones digit first: the held shot earns more than 49,999 points.
        const std::string digits = m[2].str();
        // The digits are stored ones first, so they are reversed before parsing. For example,
        // "00006000" becomes 60000, which is above 49,999.
        const std::uint64_t value = std::stoull(std::string(digits.rbegin(), digits.rend()));
        // The last character of the name is its p digit. p1 and p2 must score above 49,999; p0
        // must stay at or below it.
        const bool shooting = m[1].str().back() != '0';
        EXPECT_EQ(value > 49999u, shooting) << value;
    }

    // Alone the mode neither traces nor configures.
    EXPECT_FALSE(any_file_named(root, "sound.txt"));
    EXPECT_FALSE(any_file_named(root, "PAVO.CFG"));

    for (std::size_t n = 0; n < src::kFixtureCount; ++n) {
        const src::ScoreRouteFixture f = src::score_route_fixture(n);
        const fsys::path fixture = root / src::fixture_name(f);
        SCOPED_TRACE(src::fixture_name(f));
        // finite.std is 67 bytes for p0 and 78 bytes for every other variant.
        EXPECT_EQ(vt::read_bytes(fixture / "finite.std").size(), f.p == 0 ? 67u : 78u);
        const VariantFiles files = variant_files(f.p);
        for (const std::string& name : files.present) EXPECT_TRUE(fsys::exists(fixture / name)) << name;
        for (const std::string& name : files.absent) EXPECT_FALSE(fsys::exists(fixture / name)) << name;

        const fsys::path scores = fixture / "save" / "ZEPHRA.SCR";
        if (f.p < 3) {
            // Without a place too, the real writer stores the whole file.
            EXPECT_EQ(vt::read_bytes(scores).size(), vp::score_file::file_size);
            const std::vector<std::string> flow = route_lines(route_text(fixture / "flow.txt"));
            ASSERT_EQ(flow.size(), 5u);
            std::vector<std::uint32_t> clocks;
            // Each flow line starts with a kind equal to its index, then a clock.
            for (std::size_t k = 0; k < flow.size(); ++k) {
                std::istringstream fields(flow[k]);
                int kind = -1;
                std::uint32_t clock = 0;
                fields >> kind >> clock;
                EXPECT_EQ(kind, static_cast<int>(k));
                clocks.push_back(clock);
            }
            // Name entry begins after the 100-refresh delay; the route closes with one clock.
            EXPECT_EQ(clocks[0], 0u);
            EXPECT_EQ(clocks[1], 100u);
            EXPECT_GT(clocks[2], clocks[1]);
            EXPECT_GT(clocks[3], clocks[2]);
            // The last two boundaries share one clock.
            EXPECT_EQ(clocks[4], clocks[3]);
        } else if (f.p == 3) {
            EXPECT_EQ(route_text(fixture / "flow.txt"), "");
            // For p3 the score file's path is a directory, and the report names the save step.
            // committed-before holds a full-size score file.
            EXPECT_TRUE(fsys::is_directory(scores));
            EXPECT_EQ(vt::read_bytes(fixture / "committed-before").size(), vp::score_file::file_size);
            EXPECT_TRUE(std::regex_match(route_text(fixture / "failure.txt"),
                                         std::regex("FAILED save [0-9]+ fresh_op=0 muted=1\n")));
        } else {
            // For p4 "save" is a plain file in place of the save directory, so the route fails at
            // op_recreate.
            EXPECT_EQ(route_text(fixture / "save"), "blocked score directory");
            EXPECT_EQ(route_text(fixture / "failure.txt"), "FAILED op_recreate 0 fresh_op=0 muted=1\n");
        }
    }

    // A second run on the same directory is refused before anything is written.
    vt::expect_throw_message<std::runtime_error>(
        [&] { printed_by([&] { src::run_score_route_checks(r.run(), root.string()); }); },
        "use fresh muted score-route controls");
}

// With the sound-scene flag (the group's copy) each fixture records its trace and seeds its
// configuration first; the blocked save directory gets a trace but no configuration.
TEST(ScoreRouteChecks, SoundSceneFlagAddsTraceAndConfiguration) {
    vt::TempDir dir;
    RouteRun r(dir / "unused");
    r.assets.sound_scene_trace = true;
    // Two fixtures share the score directory: a routed one (c0-r0-p0) and the blocked p4 one
    // (c0-r1-p4).
    const std::string out = run_fixture(r, dir / "score", 0, 0, 0) + run_fixture(r, dir / "score", 0, 1, 4);
    // With no trailing space, the prefix matches both the routed line and the failed line, one per
    // fixture.
    EXPECT_EQ(lines_with(out, "SCORE_ROUTE").size(), 2u);

    const fsys::path routed = dir / "score" / "c0-r0-p0";
    EXPECT_EQ(vt::read_bytes(routed / "save" / "PAVO.CFG").size(), 10u);
    std::vector<std::string> generations;
    for (const std::string& line : route_lines(route_text(routed / "sound.txt"))) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; split >> field;) fields.push_back(field);
        ASSERT_GE(fields.size(), 10u) << line;
        // A generation is recorded only when field 2 changes from the row before. For example, 1 1
        // 2 2 3 gives 1 2 3.
        if (generations.empty() || generations.back() != fields[2]) generations.push_back(fields[2]);
    }
    // OP, the game, the score-only MAINE, the fresh OP and the second game.
    EXPECT_EQ(generations, (std::vector<std::string>{"1", "2", "3", "4", "5"}));

    const fsys::path blocked = dir / "score" / "c0-r1-p4";
    // The blocked fixture gets its trace even though it never gets a configuration.
    EXPECT_TRUE(fsys::is_regular_file(blocked / "sound.txt"));
    EXPECT_EQ(route_text(blocked / "save"), "blocked score directory");
}

// The mode's own guard, the driver's headless guard and, inside the sound-scene group, the
// freshness guards of the menu part and of this mode: each refuses before writing anything.
TEST(ScoreRouteChecks, Refusals) {
    vt::TempDir dir;
    RouteRun r(dir / "unused");
    fsys::create_directories(dir / "existing");
    vt::expect_throw_message<std::runtime_error>(
        [&] { src::run_score_route_checks(r.run(), (dir / "existing").string()); },
        "use fresh muted score-route controls");
    // The refused run leaves the existing directory empty.
    EXPECT_TRUE(fsys::is_empty(dir / "existing"));
    // The unmuted case uses a path that does not exist, so it checks that nothing is created.
    r.assets.muted = false;
    vt::expect_throw_message<std::runtime_error>(
        [&] { src::run_score_route_checks(r.run(), (dir / "unmuted").string()); },
        "use fresh muted score-route controls");
    EXPECT_FALSE(fsys::exists(dir / "unmuted"));
    // muted is restored so that the later cases reach the other guards instead of this one.
    r.assets.muted = true;

    const vt::TitleReferences& t = vt::title_references();
    const auto title = [&](const vp::TitleModes& modes, bool interactive) {
        vp::run_title(t.op1, t.sft1_bytes, t.sft2_bytes, t.car_bytes, t.slb1, t.sl_bytes, r.assets, r.options,
                      interactive, modes, {});
    };
    // The option slot is found by casting TitleCheck::score_route to an index into options.
    r.options[static_cast<std::size_t>(vp::TitleCheck::score_route)] = (dir / "windowed").string();
    // The true argument makes the run interactive, which trips the headless guard.
    vt::expect_throw_message<std::runtime_error>([&] { title(vp::built_title_modes(), true); },
                                                 "score-route controls require a headless run");
    EXPECT_FALSE(fsys::exists(dir / "windowed"));
    // Clearing the slot keeps the sound-scene cases below from hitting the headless guard again.
    r.options[static_cast<std::size_t>(vp::TitleCheck::score_route)].clear();

    struct Case {
        const char* existing;
        std::vector<std::string> spied;
        const char* message;
    };
    // Each case creates one part's directory inside the group. Every part before it is replaced by
    // a no-op, so the run reaches that part's own freshness guard.
    const Case cases[] = {
        {"menus", {"--sound-scene-checks options"}, "sound menu controls require fresh muted outputs"},
        {"score",
         {"--sound-scene-checks options", "--sound-scene-checks menus"},
         "use fresh muted score-route controls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        vt::TempDir group;
        fsys::create_directories(group / "sc" / c.existing);
        r.assets.sound_scene_checks = (group / "sc").string();
        vp::TitleModes modes = vp::built_title_modes();
        // modes is keyed by option string, and each spied part becomes a lambda that does nothing.
        for (const std::string& name : c.spied) modes[name] = [](const vp::TitleRun&, const std::string&) {};
        vt::expect_throw_message<std::runtime_error>([&] { title(modes, false); }, c.message);
        // Neither refusal creates the first fixture's directory.
        EXPECT_FALSE(fsys::exists(group / "sc" / "score" / "c0-r0-p0"));
        EXPECT_TRUE(fsys::is_empty(group / "sc" / c.existing));
    }
}

// Every file the mode writes itself is checked: at open (a directory in its place) and at the
// close (a full device). The variant-4 fixture writes "finite.std", the trace and "failure.txt"
// without a game; the variant-3 one writes its report after a failed save.
TEST(ScoreRouteChecks, UnwritableOutputsEndTheRun) {
    struct Case {
        const char* name;
        unsigned r, p;
        bool sound;
        const char* file;
        bool full_device;
        const char* message;
    };
    // Every case uses c0. r and p pick the fixture, and sound turns on the trace.
    const Case cases[] = {
        {"finite.std cannot open", 1, 4, false, "finite.std", false, "score-route capture failed"},
        {"finite.std lost at close", 1, 4, false, "finite.std", true, "score-route capture failed"},
        {"op_recreate report cannot open", 1, 4, false, "failure.txt", false, "score-route capture failed"},
        {"op_recreate report lost at close", 1, 4, false, "failure.txt", true, "score-route capture failed"},
        {"save report lost at close", 1, 3, false, "failure.txt", true, "score-route capture failed"},
        {"trace cannot open", 1, 4, true, "sound.txt", false, "sound scene trace write"},
        {"trace lost", 0, 0, true, "sound.txt", true, "sound scene trace write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::TempDir dir;
        RouteRun r(dir / "unused");
        r.assets.sound_scene_trace = c.sound;
        const fsys::path fixture = dir / "score" / src::fixture_name({0, c.r, c.p});
        // The fixture directory is made in advance so that the blocking entry can sit at the
        // file's path.
        fsys::create_directories(fixture);
        if (c.full_device) {
            // Opening /dev/full succeeds, but its writes fail with no space left, so the loss
            // shows when the file is written or closed.
            fsys::create_symlink("/dev/full", fixture / c.file);
        } else {
            // A directory with the file's name makes opening the file fail.
            fsys::create_directories(fixture / c.file);
        }
        std::string failure;
        const std::string out = printed_by(
            [&] { src::run_score_route_fixture(r.run(), (dir / "score").string(), {0, c.r, c.p}); }, &failure);
        EXPECT_EQ(failure, c.message);
        // A report that was not written is not announced.
        if (std::string(c.file) == "failure.txt") {
            // A failure.txt that was not written must not be announced on standard output.
            EXPECT_EQ(lines_with(out, "SCORE_ROUTE_FAILED").size(), 0u);
        }
    }
}
