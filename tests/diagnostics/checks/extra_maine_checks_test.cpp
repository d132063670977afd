// --extra-maine-checks on the synthetic game: the Extra MAINE tail after the clear path, in full
// (left to the optimised builds) and one fixture with the repaint flag off (also under the
// sanitizers). What the tail saved is read back here with the score file's own decoder.

#include "diagnostics/checks/extra_maine_checks.hpp"
#include "diagnostics/checks/sorlane_checks.hpp"

#include "save/score_file.hpp"
#include "support/sanitized.hpp"
#include "support/sorlane_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace sc = vesk::portable::sorlane_checks;

namespace {

std::uint32_t handoff_generation(const std::string& line) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, std::regex("MAIN handoff playchar=[01] shot=[01] generation=([0-9]+)")))
        << line;
    return m.size() == 2 ? static_cast<std::uint32_t>(std::stoul(m[1].str())) : 0;
}

// One fixture's outputs: standard output lines at `at` (front end built, Extra hand-over at
// generation G, the second game's hand-over at G + 3, the summary), the saved score file and its
// copy, and the tail's journal rows.
void expect_tail(const std::filesystem::path& check, const std::vector<std::string>& lines, std::size_t at,
                 const sc::Fixture& f) {
    const std::string name = f.name();
    SCOPED_TRACE(name);
    ASSERT_LT(at + 3, lines.size());
    EXPECT_EQ(lines[at], "MAIN fixture mode=actor-control (hit consumption disabled)");
    const std::uint32_t g = handoff_generation(lines[at + 1]);
    EXPECT_EQ(handoff_generation(lines[at + 2]), g + 3) << "MAINE at G + 1, the fresh OP at G + 2";
    EXPECT_TRUE(std::regex_match(
        lines[at + 3],
        std::regex("Sorlane actor-control " + name + " frames=[0-9]+ battles=[0-9]+,[0-9]+ frontier=fresh_op_second_main")))
        << lines[at + 3];

    for (const char* label :
         {"fade128", "black-main", "registration", "congratulations", "verdict", "fresh-op", "second-main"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(check / (name + "-" + label + ".bmp"))) << label;
    }

    const std::vector<std::string> rows = vt::journal_rows(check / (name + ".txt"));
    const std::vector<std::string> outgoing = vt::rows_with(rows, "outgoing_extra ");
    ASSERT_EQ(outgoing.size(), 1u);
    const std::vector<std::string> o = vt::line_fields(outgoing[0]);
    ASSERT_EQ(o.size(), 20u);

    // The copy is the file the run saved, and its Extra section holds the run's digits (without the
    // pending delta) in first place, marked as an ending reached, with the shot type's clear bit.
    const std::vector<std::uint8_t> saved = vt::read_bytes(check / name / "save" / "ZEPHRA.SCR");
    ASSERT_EQ(saved.size(), vp::score_file::file_size);
    EXPECT_EQ(vt::read_bytes(check / (name + "-ZEPHRA.SCR")), saved);
    vp::score_file::Section section{};
    const std::size_t offset = 4 * vp::score_file::section_size + f.playchar * vp::score_file::character_offset;
    std::copy_n(saved.begin() + static_cast<std::ptrdiff_t>(offset), section.size(), section.begin());
    ASSERT_EQ(vp::score_file::decode(section), 0);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(section[vp::score_file::scores_offset + i], std::stoul(o[12 + i]) + 0xA0) << "digit " << i;
    }
    EXPECT_EQ(section[vp::score_file::stages_offset], 0xE9);
    EXPECT_NE(section[vp::score_file::clear_offset] & (1u << f.shot), 0u);
    // Above the default first place of 100,000 points (digit 5 is the hundred-thousands).
    EXPECT_GE(std::stoul(o[12 + 5]) + 10 * std::stoul(o[12 + 6]) + 100 * std::stoul(o[12 + 7]), 1u);

    const std::vector<std::string> fade = vt::rows_with(rows, "mainfade ");
    ASSERT_FALSE(fade.empty());
    EXPECT_EQ(vt::line_fields(fade.back())[1], "273");
    EXPECT_EQ(vt::line_fields(fade.back())[2], "0");
    EXPECT_EQ(vt::rows_with(rows, "verdict_rng ").size(), 1u);
    const std::vector<std::string> flow = vt::rows_with(rows, "extra_flow ");
    ASSERT_EQ(flow.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(vt::line_fields(flow[i])[1], std::to_string(i));
    const std::vector<std::string> last = vt::rows_with(rows, "extra_maine ");
    ASSERT_EQ(last.size(), 1u);
    const std::vector<std::string> e = vt::line_fields(last[0]);
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[1], std::to_string(g + 3));
    EXPECT_EQ(e[3], vt::line_fields(flow[2])[2]);
    EXPECT_EQ(e[4], vt::line_fields(flow[4])[2]);
    EXPECT_EQ(e[5], vt::line_fields(flow[9])[2]);
    EXPECT_EQ(e[6] + ' ' + e[7] + ' ' + e[8], "fresh_op=1 second_main=1 muted=1");
}

}  // namespace

TEST(ExtraMaineChecks, OneFixtureRunsToASecondGameAndSavesTheRunsDigits) {
    vt::SorlaneRun r;
    const std::vector<sc::Fixture> list = {{0, 0, 1, 0}};
    const std::vector<std::string> lines = vt::text_lines(r.fixtures(true, true, list));
    ASSERT_EQ(lines.size(), 4u);
    expect_tail(r.check(), lines, 0, list[0]);
    EXPECT_TRUE(std::filesystem::is_empty(r.save())) << "only the fixture's own store is written";
}

TEST(ExtraMaineChecks, ExtraMaineOptionInFull) {
    if (vt::kSanitized) GTEST_SKIP() << "eight fixtures of 21,500 refreshes";
    vt::SorlaneRun r;
    const std::vector<std::string> lines = vt::text_lines(r.mode("--extra-maine-checks"));
    const std::vector<sc::Fixture> list = sc::fixtures(true);
    ASSERT_EQ(lines.size(), 4 * list.size());
    for (std::size_t n = 0; n < list.size(); ++n) expect_tail(r.check(), lines, 4 * n, list[n]);
    for (const sc::Fixture& f : list) {
        if (f.repaint != 0) continue;
        sc::Fixture twin = f;
        twin.repaint = 1;
        EXPECT_EQ(vt::read_bytes(r.check() / (f.name() + ".txt")), vt::read_bytes(r.check() / (twin.name() + ".txt")))
            << f.name();
        EXPECT_EQ(vt::read_bytes(r.check() / (f.name() + "-ZEPHRA.SCR")),
                  vt::read_bytes(r.check() / (twin.name() + "-ZEPHRA.SCR")))
            << f.name();
    }
    EXPECT_TRUE(std::filesystem::is_empty(r.save()));
}
