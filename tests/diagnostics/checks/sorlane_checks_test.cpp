// --sorlane-checks and --extra-clear-checks on the synthetic game: both options in full (left to
// the optimised builds), one fixture of each with the repaint flag off (also under the
// sanitizers), the refusals, two shortened Extra dialogues and a journal that cannot be written.

#include "diagnostics/checks/sorlane_checks.hpp"

#include "support/expect_throw.hpp"
#include "support/sanitized.hpp"
#include "support/sorlane_runs.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace sc = vesk::portable::sorlane_checks;

namespace {

// What every passing fixture leaves: a capture per turning point (ten of Vorlane's phases, twelve
// of Sorlane's), the first key waits of both dialogues, the first wave and column frames, the
// dialogue records of both battles and the resource log, and the pending row.
void expect_sorlane_outputs(const std::filesystem::path& check, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vt::count_files(check, name + "-owner0-phase", ".bmp"), 10u);
    EXPECT_EQ(vt::count_files(check, name + "-owner1-phase", ".bmp"), 12u);
    EXPECT_EQ(vt::count_files(check, name + "-owner", ".bmp"), 22u);
    for (const char* label : {"release0", "press0", "release1", "press1", "wave", "columns"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(check / (name + "-" + label + ".bmp"))) << label;
    }
    const std::vector<std::string> rows = vt::journal_rows(check / (name + ".txt"));
    EXPECT_FALSE(vt::rows_with(rows, "dialog0 ").empty());
    EXPECT_FALSE(vt::rows_with(rows, "dialog1 ").empty());
    EXPECT_FALSE(vt::rows_with(rows, "resource ").empty());
    // 22 turning points and the rows at multiples of 256 battle frames.
    EXPECT_GT(vt::rows_with(rows, "state ").size(), 22u);
    for (const std::string& row : vt::rows_with(rows, "state ")) EXPECT_EQ(vt::line_fields(row).size(), 18u) << row;
    const std::vector<std::string> pending = vt::rows_with(rows, "pending ");
    ASSERT_EQ(pending.size(), 1u);
    const std::vector<std::string> p = vt::line_fields(pending[0]);
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[10], "1736") << "the dialogue script stands after the second dialogue";
}

// The clear path's pins: 416 frames after the final dialogue, one clear-bonus event, the script
// after the third dialogue.
void expect_clear_outputs(const std::filesystem::path& check, const std::string& name) {
    SCOPED_TRACE(name);
    for (const char* label : {"release2", "press2", "all-clear", "end-extra"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(check / (name + "-" + label + ".bmp"))) << label;
    }
    const std::vector<std::string> rows = vt::journal_rows(check / (name + ".txt"));
    EXPECT_FALSE(vt::rows_with(rows, "dialog2 ").empty());
    EXPECT_FALSE(vt::rows_with(rows, "resource3 ").empty());
    const std::vector<std::string> clear = vt::rows_with(rows, "extra_clear ");
    ASSERT_EQ(clear.size(), 1u);
    const std::vector<std::string> e = vt::line_fields(clear[0]);
    ASSERT_EQ(e.size(), 11u);
    EXPECT_EQ(e[2], "416");
    EXPECT_EQ(e[3], "1");
    EXPECT_EQ(e[5], "1961");
}

std::string summary(const sc::Fixture& f, const char* frontier) {
    return "Sorlane actor-control " + f.name() + " frames=[0-9]+ battles=[0-9]+,[0-9]+ frontier=" + frontier;
}

// The front end's line as each fixture's front end is built, the hand-over into the Extra stage,
// then the summary line.
void expect_stdout(const std::string& out, const std::vector<sc::Fixture>& list, const char* frontier) {
    const std::vector<std::string> lines = vt::text_lines(out);
    ASSERT_EQ(lines.size(), 3 * list.size()) << out;
    for (std::size_t n = 0; n < list.size(); ++n) {
        const sc::Fixture& f = list[n];
        EXPECT_EQ(lines[3 * n], "MAIN fixture mode=actor-control (hit consumption disabled)");
        EXPECT_TRUE(std::regex_match(lines[3 * n + 1],
                                     std::regex("MAIN handoff playchar=" + std::to_string(f.playchar) +
                                                " shot=" + std::to_string(f.shot) + " generation=[0-9]+")))
            << lines[3 * n + 1];
        EXPECT_TRUE(std::regex_match(lines[3 * n + 2], std::regex(summary(f, frontier)))) << lines[3 * n + 2];
    }
}

// Repainting on every refresh changes nothing a fixture records.
void expect_repaint_twins(const std::filesystem::path& check, const std::vector<sc::Fixture>& list) {
    for (const sc::Fixture& f : list) {
        if (f.repaint != 0) continue;
        sc::Fixture twin = f;
        twin.repaint = 1;
        EXPECT_EQ(vt::read_bytes(check / (f.name() + ".txt")), vt::read_bytes(check / (twin.name() + ".txt")))
            << f.name();
    }
}

}  // namespace

TEST(SorlaneChecks, FixturesRunRepaintFastestThenAttackShotCharacter) {
    std::vector<std::string> plain;
    for (const sc::Fixture& f : sc::fixtures(false)) plain.push_back(f.name());
    ASSERT_EQ(plain.size(), 16u);
    EXPECT_EQ(plain[0], "0-0-0-0");
    EXPECT_EQ(plain[1], "0-0-0-1");
    EXPECT_EQ(plain[2], "0-0-1-0");
    EXPECT_EQ(plain[4], "0-1-0-0");
    EXPECT_EQ(plain[8], "1-0-0-0");
    EXPECT_EQ(plain[15], "1-1-1-1");
    const std::vector<sc::Fixture> clear = sc::fixtures(true);
    ASSERT_EQ(clear.size(), 8u);
    EXPECT_EQ(clear[0].name(), "0-0-1-0");
    EXPECT_EQ(clear[3].name(), "0-1-1-1");
    EXPECT_EQ(clear[7].name(), "1-1-1-1");
    for (const sc::Fixture& f : clear) EXPECT_EQ(f.attack, 1) << f.name();
}

// Each option refuses a directory that exists (and leaves it empty) and a run that is not muted
// (and creates nothing).
TEST(SorlaneChecks, EveryOptionRefusesAnExistingDirectoryAndAnUnmutedRun) {
    const char* message = "Sorlane checks require muted/fresh output";
    for (const char* option : {"--sorlane-checks", "--extra-clear-checks", "--extra-maine-checks"}) {
        SCOPED_TRACE(option);
        {
            vt::SorlaneRun r;
            std::filesystem::create_directories(r.check());
            vt::expect_throw_message<std::runtime_error>([&] { r.mode(option); }, message);
            EXPECT_TRUE(std::filesystem::is_empty(r.check()));
        }
        {
            vt::SorlaneRun r;
            r.title.assets.muted = false;
            vt::expect_throw_message<std::runtime_error>([&] { r.mode(option); }, message);
            EXPECT_FALSE(std::filesystem::exists(r.check()));
            EXPECT_TRUE(std::filesystem::is_empty(r.save()));
        }
    }
}

// One shooting fixture of each mode, the repaint flag off: what the sanitizer build runs.
TEST(SorlaneChecks, OneShootingFixtureReachesTheFinalDialogueGate) {
    vt::SorlaneRun r;
    const std::vector<sc::Fixture> list = {{0, 1, 1, 0}};
    const std::string out = r.fixtures(false, false, list);
    expect_stdout(out, list, "extra_final_dialog_pending");
    expect_sorlane_outputs(r.check(), "0-1-1-0");
    EXPECT_TRUE(std::filesystem::is_empty(r.save())) << "no mode writes the run's save directory";
}

TEST(SorlaneChecks, OneClearFixtureRunsTheFinalDialogueAndThe416FrameExit) {
    vt::SorlaneRun r;
    const std::vector<sc::Fixture> list = {{1, 0, 1, 0}};
    const std::string out = r.fixtures(true, false, list);
    expect_stdout(out, list, "end_extra_pending");
    expect_sorlane_outputs(r.check(), "1-0-1-0");
    expect_clear_outputs(r.check(), "1-0-1-0");
    EXPECT_TRUE(std::filesystem::is_empty(r.save()));
}

TEST(SorlaneChecks, SorlaneOptionInFull) {
    if (vt::kSanitized) GTEST_SKIP() << "sixteen fixtures of 19,000 to 33,000 refreshes";
    vt::SorlaneRun r;
    const std::string out = r.mode("--sorlane-checks");
    const std::vector<sc::Fixture> list = sc::fixtures(false);
    expect_stdout(out, list, "extra_final_dialog_pending");
    for (const sc::Fixture& f : list) expect_sorlane_outputs(r.check(), f.name());
    expect_repaint_twins(r.check(), list);
}

TEST(SorlaneChecks, ExtraClearOptionInFull) {
    if (vt::kSanitized) GTEST_SKIP() << "eight fixtures of 20,000 refreshes";
    vt::SorlaneRun r;
    const std::string out = r.mode("--extra-clear-checks");
    const std::vector<sc::Fixture> list = sc::fixtures(true);
    expect_stdout(out, list, "end_extra_pending");
    for (const sc::Fixture& f : list) {
        expect_sorlane_outputs(r.check(), f.name());
        expect_clear_outputs(r.check(), f.name());
    }
    expect_repaint_twins(r.check(), list);
}

// An Extra text whose second dialogue stops one byte early: Sorlane's first battle refresh finds
// the script elsewhere. The journal keeps what came before.
TEST(SorlaneChecks, ASecondDialogueEndingAt1735FailsAtSorlanesFirstRefresh) {
    if (vt::kSanitized) GTEST_SKIP() << "a fixture of 15,000 refreshes";
    vt::SorlaneRun r;
    vt::shorten_extra_dialogue(r.title.assets, 1736);
    vt::expect_throw_message<std::runtime_error>([&] { r.fixtures(false, false, {{0, 0, 1, 0}}); },
                                                 "Extra retained dialogue cursor changed");
    const std::vector<std::string> rows = vt::journal_rows(r.check() / "0-0-1-0.txt");
    EXPECT_FALSE(vt::rows_with(rows, "dialog0 ").empty());
    EXPECT_TRUE(vt::rows_with(rows, "dialog1 ").empty());
    EXPECT_TRUE(vt::rows_with(rows, "pending ").empty());
}

TEST(SorlaneChecks, AFinalDialogueEndingAt1960FailsWhereTheDepartureResumes) {
    if (vt::kSanitized) GTEST_SKIP() << "a fixture of 20,000 refreshes";
    vt::SorlaneRun r;
    vt::shorten_extra_dialogue(r.title.assets, 1961);
    vt::expect_throw_message<std::runtime_error>([&] { r.fixtures(true, false, {{0, 0, 1, 0}}); },
                                                 "third dialogue resumed an incorrect caller suffix");
    const std::vector<std::string> rows = vt::journal_rows(r.check() / "0-0-1-0.txt");
    EXPECT_EQ(vt::rows_with(rows, "pending ").size(), 1u);
    EXPECT_TRUE(vt::rows_with(rows, "extra_clear ").empty());
}

// The journal is the mode's output: a journal that cannot be opened, or whose device is full,
// ends the run instead of passing silently.
TEST(SorlaneChecks, AJournalThatCannotBeOpenedOrWrittenEndsTheRun) {
    const char* message = "Sorlane journal output failed";
    {
        vt::SorlaneRun r;
        const std::filesystem::path missing = r.dir / "missing" / "journal.txt";
        vt::expect_throw_message<std::runtime_error>(
            [&] { r.fixtures(false, false, {{0, 0, 1, 0}}, [&](const std::string&) { return missing; }); }, message);
    }
    if (vt::kSanitized) GTEST_SKIP() << "the full device shows after a whole fixture";
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    vt::SorlaneRun r;
    vt::expect_throw_message<std::runtime_error>(
        [&] { r.fixtures(false, false, {{0, 0, 1, 0}}, [](const std::string&) { return "/dev/full"; }); }, message);
}
