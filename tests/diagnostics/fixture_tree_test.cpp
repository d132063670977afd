// The fixture files the check modes read: the ending checkpoint lists, the natural route plans and
// the save directories of the fixture tree, pinned by their hashes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc98/cutscene_scene.hpp"
#include "op/op_score.hpp"
#include "support/score_file_builder.hpp"
#include "support/check_saves.hpp"
#include "support/fixture_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/text_dump.hpp"

namespace vesk::test {
namespace {

namespace cutscene = portable::cutscene;
using portable::Bytes;

// Every ending script applies more than twelve events, and its checkpoint list names twelve
// distinct page-complete events among them, in the file form the ending route reads.
TEST(FixtureTree, EndingCheckpointsAreTwelveDistinctPageCompleteEvents) {
    const std::vector<std::string> names = ending_script_names();
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names.front(), "_ED000.TXT");
    EXPECT_EQ(names.back(), "_ED111.TXT");
    TempDir dir;
    write_ending_checkpoints(dir.path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> kinds = ending_event_kinds(name);
        EXPECT_GE(kinds.size(), 12u) << "row 63: cutscene events applied";
        const std::vector<std::uint64_t> points = ending_page_checkpoints(name);
        ASSERT_EQ(points.size(), 12u);
        EXPECT_EQ(std::set<std::uint64_t>(points.begin(), points.end()).size(), 12u) << "row 63: distinct";
        for (const std::uint64_t index : points) {
            ASSERT_LT(index, kinds.size()) << "row 63";
            const auto kind = static_cast<cutscene::Kind>(kinds[index]);
            EXPECT_TRUE(kind == cutscene::Kind::delay || kind == cutscene::Kind::wait ||
                        kind == cutscene::Kind::measure || kind == cutscene::Kind::fade)
                << "row 63: event " << index << " is " << cutscene::kind_name(kind);
        }
        // The file: whitespace-separated decimal numbers, exactly twelve.
        const Bytes file = read_bytes(dir.path() / (name + "-checkpoints.txt"));
        std::istringstream in(std::string(file.begin(), file.end()));
        std::vector<std::uint64_t> read;
        for (std::uint64_t n = 0; in >> n;) read.push_back(n);
        EXPECT_EQ(read, points) << "row 63";
    }
}

TEST(FixtureTree, RoutePlansAreANormalAndAnExtraRun) {
    // rank, character, tick budget, render cost, continues, Extra flag
    EXPECT_EQ(route_plan(false), "0 0 200000 1 3 0\n");
    EXPECT_EQ(route_plan(true), "0 0 200000 1 3 1\n");
}

// FNV-1a of a file's bytes.
std::uint32_t tree_hash(const Bytes& bytes) {
    std::uint32_t h = 0x811C9DC5u;
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x01000193u;
    }
    return h;
}

// The tree as written: every file's path, size and hash. A change to any fixture shows here (the
// golden file is rewritten with VESK_UPDATE_GOLDEN=1; read the diff before taking it).
TEST(FixtureTree, TheWrittenTreeIsPinnedByItsHashes) {
    TempDir dir;
    write_fixture_tree(dir.path());
    for (const auto& [name, bytes] : fixture_tree()) EXPECT_EQ(read_bytes(dir.path() / name), bytes) << name;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(dir.path()).generic_string());
    std::string listing;
    for (const std::string& name : names) {
        const Bytes bytes = read_bytes(dir.path() / name);
        char line[64];
        std::snprintf(line, sizeof line, " %zu %08x\n", bytes.size(), tree_hash(bytes));
        listing += name + line;
    }
    EXPECT_EQ(compare_golden("diagnostics/golden/fixture_tree.txt", listing), "");
}

// The save files are what the game's readers accept: well-formed scores (no section rebuilt),
// those of the Extra run unlocking Extra, zero.SCR without a clear.
TEST(FixtureTree, SaveFilesReadBackAsTheirModesNeedThem) {
    const std::map<std::string, Bytes> tree = fixture_tree();
    EXPECT_EQ(tree.at("natural-extra/ZEPHRA.SCR"), check_saves_scores());
    for (const char* name : {"natural-extra/ZEPHRA.SCR", "op-scores/zero.SCR"}) {
        SCOPED_TRACE(name);
        portable::score_file::File file;
        file.present = true;
        file.image = tree.at(name);
        ASSERT_EQ(file.image.size(), 1960u);
        portable::op_score::State state{};
        CountingRandom random;
        state.read(file, 1, random.source());
        EXPECT_EQ(random.count(), 0u) << "a rebuilt section draws keys: the file is not well-formed";
        const bool unlocked = std::string(name) == "natural-extra/ZEPHRA.SCR";
        EXPECT_EQ(state.any_clear != 0, unlocked) << (unlocked ? "row 61" : "row 58");
        if (unlocked) {
            const std::array<std::array<bool, 2>, 2> all{{{true, true}, {true, true}}};
            EXPECT_EQ(state.availability(true), all) << "row 61";
        }
    }
}

}  // namespace
}  // namespace vesk::test
