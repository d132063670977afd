#include "diagnostics/checks/op_score_checks.hpp"

#include "support/expect_throw.hpp"
#include "support/fixture_tree.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace fs = std::filesystem;

namespace {

std::string op_score_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The plan's save directory as the fixture tree writes it, with `cases` as its plan when given.
void op_score_save(const fs::path& save, const std::string* cases = nullptr) {
    fs::create_directories(save);
    for (const auto& [name, bytes] : vt::fixture_tree()) {
        if (name.rfind("op-scores/", 0) == 0) vt::write_bytes(save / name.substr(10), bytes);
    }
    if (cases != nullptr) {
        std::ofstream(save / "cases.txt", std::ios::binary) << *cases;
    }
}

std::string run_op_scores(const vt::MaineTitleRun& title, const fs::path& dir) {
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    try {
        vp::run_op_score_checks(title.run(), dir.string());
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    return out.str();
}

std::vector<std::string> op_score_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OP_SCORE", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Fields of "read.txt" without the two sections: random state, rank byte, Extra byte, clears, pairs.
std::string op_score_read_fields(const fs::path& path) {
    std::istringstream in(op_score_text(path));
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    if (fields.size() != 7) return "fields=" + std::to_string(fields.size());
    EXPECT_EQ(fields[4].size(), 392u);
    EXPECT_EQ(fields[5].size(), 392u);
    return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[6];
}

}  // namespace

// Every plan fixture and every registration fixture on the fixture tree's plan: what the OP read,
// what it offered, and what the second front end read from the file the first one left.
TEST(OpScoreChecks, ReadsTheSavedClearsInBothFrontEnds) {
    vt::TempDir dir;
    op_score_save(dir / "save");
    const vt::MaineTitleRun title(dir / "save");
    const std::vector<std::string> lines = op_score_lines(run_op_scores(title, dir / "check"));

    struct Expected {
        const char* name;
        int extra;
        const char* read;        // first front end
        const char* selection;
        const char* restart_read;
        const char* restart_selection;
    };
    // A file the front end must create (none, or a damaged section on the way) costs 20 draws of
    // the process generator; a clear byte of 4 reads as none; Extra clears unlock Extra without
    // offering a pair; the second front end of "damaged" reads the file the first one rebuilt.
    const Expected expected[] = {
        {"no-file", 0, "1641484573 1 0 00000000000000000000 0000", "0 0 0", "1 1 0 00000000000000000000 0000",
         "0 0 0"},
        {"no-clears", 0, "1 1 0 00000000000000000000 0000", "0 0 0", "1 1 0 00000000000000000000 0000", "0 0 0"},
        {"easy-only", 0, "1 1 0 03000000000300000000 0000", "0 0 0", "1 1 0 03000000000300000000 0000", "0 0 0"},
        {"normal-c0s1", 1, "1 1 2 00020000000000000000 0100", "0 1 6", "1 1 2 00020000000000000000 0100", "0 0 0"},
        {"lunatic-c1s1", 1, "1 1 2 00000000000000000200 0001", "1 1 6", "1 1 2 00000000000000000200 0001",
         "0 0 0"},
        {"extra-only", 1, "1 1 3 00000000030000000003 0000", "1 1 6", "1 1 3 00000000030000000003 0000", "0 0 0"},
        {"clear-four", 0, "1 1 0 00000000000000000000 0000", "0 0 0", "1 1 0 00000000000000000000 0000", "0 0 0"},
        {"damaged", 1, "1641484573 1 1 00010000000000000000 1000", "0 0 6", "1 1 0 00000000000000000000 0000",
         "0 0 0"},
        {"all-clears", 1, "1 1 3 03030303030303030303 1111", "0 0 6", "1 1 3 03030303030303030303 1111", "0 0 0"},
    };
    ASSERT_EQ(lines.size(), std::size(expected) + 6);
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        const Expected& e = expected[n];
        SCOPED_TRACE(e.name);
        const fs::path fixture = dir / "check" / e.name;
        EXPECT_EQ(lines[n], std::string("OP_SCORE ") + e.name + " extra=" + std::to_string(e.extra) +
                                " physical_restart=1 muted=1");
        EXPECT_EQ(op_score_read_fields(fixture / "read.txt"), e.read);
        EXPECT_EQ(op_score_text(fixture / "selection.txt"), std::string(e.selection) + "\n");
        EXPECT_EQ(op_score_read_fields(fixture / "restart" / "read.txt"), e.restart_read);
        EXPECT_EQ(op_score_text(fixture / "restart" / "selection.txt"), std::string(e.restart_selection) + "\n");
        EXPECT_EQ(fs::file_size(fixture / "op.bmp"), 768054u);
        EXPECT_EQ(fs::file_size(fixture / "save" / "ZEPHRA.SCR"), 1960u);
    }

    // Registration of character c on difficulty d saves the clear bit of shot type c alone: the
    // fresh OP and a second front end both unlock Extra for that one pair.
    std::size_t line = std::size(expected);
    for (int c = 0; c < 2; ++c) {
        for (int d = 1; d <= 3; ++d) {
            const std::string name = "registration-c" + std::to_string(c) + "-r" + std::to_string(d);
            SCOPED_TRACE(name);
            EXPECT_EQ(lines[line++], "OP_SCORE_REGISTRATION " + name +
                                         " writer_close=1 fresh_op=1 extra_main=1 physical_restart=1 muted=1");
            std::string clears(20, '0');
            clears[static_cast<std::size_t>((c * 5 + d) * 2 + 1)] = c == 0 ? '1' : '2';
            const std::string pairs = c == 0 ? "1000" : "0001";
            const std::string extra = c == 0 ? "1" : "2";
            const fs::path fixture = dir / "check" / name;
            EXPECT_EQ(op_score_read_fields(fixture / "read.txt"),
                      "1 " + std::to_string(d) + " " + extra + " " + clears + " " + pairs);
            EXPECT_EQ(op_score_read_fields(fixture / "restart" / "read.txt"), "1 1 " + extra + " " + clears + " " + pairs);
            const std::string selection = std::to_string(c) + " " + std::to_string(c) + " 6\n";
            EXPECT_EQ(op_score_text(fixture / "selection.txt"), selection);
            EXPECT_EQ(op_score_text(fixture / "restart" / "selection.txt"), selection);
        }
    }
}

TEST(OpScoreChecks, RefusesBadPlansAndOutputs) {
    struct Case {
        const char* label;
        const char* cases;  // null: no "cases.txt"
        const char* message;
    };
    const Case cases[] = {
        {"missing plan", nullptr, "original OP score fixtures missing"},
        {"empty plan", "", "OP fixture index malformed"},
        {"blank plan", " \t\n\n", "OP fixture index malformed"},
        {"slash", "no-clears\na/b\n", "invalid OP fixture name"},
        {"backslash", "a\\b", "invalid OP fixture name"},
        {"two dots", "a..b", "invalid OP fixture name"},
        {"dot dot", "..", "invalid OP fixture name"},
        {"root", "/tmp", "invalid OP fixture name"},
        {"drive", "C:x", "invalid OP fixture name"},
        {"repeat", "no-clears no-clears", "invalid OP fixture name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vt::TempDir dir;
        const std::string plan = c.cases != nullptr ? c.cases : "";
        op_score_save(dir / "save", &plan);
        if (c.cases == nullptr) fs::remove(dir / "save" / "cases.txt");
        const vt::MaineTitleRun title(dir / "save");
        vt::expect_throw_message<std::runtime_error>([&] { run_op_scores(title, dir / "check"); }, c.message);
        // A refused name makes nothing: only fixtures before it have directories.
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(dir / "check")) made.push_back(entry.path().filename().string());
        if (std::string(c.label) == "slash" || std::string(c.label) == "repeat") {
            EXPECT_EQ(made, std::vector<std::string>{"no-clears"});
        } else {
            EXPECT_TRUE(made.empty());
        }
    }

    vt::TempDir dir;
    op_score_save(dir / "save");
    vt::MaineTitleRun title(dir / "save");
    fs::create_directories(dir / "existing");
    vt::expect_throw_message<std::runtime_error>([&] { run_op_scores(title, dir / "existing"); },
                                                 "OP score checks require fresh muted outputs");
    title.assets.muted = false;
    vt::expect_throw_message<std::runtime_error>([&] { run_op_scores(title, dir / "fresh"); },
                                                 "OP score checks require fresh muted outputs");
    EXPECT_FALSE(fs::exists(dir / "fresh"));

    // The registration fixtures start from "zero.SCR": without it the copy's own error ends the run.
    title.assets.muted = true;
    const std::string plan = "no-clears\n";
    op_score_save(dir / "save", &plan);
    fs::remove(dir / "save" / "zero.SCR");
    EXPECT_THROW(run_op_scores(title, dir / "no-zero"), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "no-zero" / "no-clears" / "restart" / "selection.txt"));
}
