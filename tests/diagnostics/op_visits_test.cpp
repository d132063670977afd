/*
 * Checks the pieces of the op-visit diagnostic: the case index read one case at a time, fixture
 * paths under the save directory, key scripts of little-endian words read per tick, the mapping of
 * key words to host words for the Music Room and the ranking, the text form of bytes and events,
 * and the fixture set written for a run. Each failure is recognised by which of the five strings
 * in kMessages comes back as the exception text. The index and key tests write their input into a
 * fresh temporary directory before reading it.
 */
#include "diagnostics/checks/op_visits.hpp"

#include "op/music_scene.hpp"
#include "op/op_score.hpp"
#include "save/configuration.hpp"
#include "support/expect_throw.hpp"
#include "support/op_visit_fixtures.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace ov = vp::op_visits;

namespace {

// The tests compare exception text against these strings, so each one marks one kind of refusal: a
// missing index, a bad name or rank, a missing key file, a key file of the wrong size, and an
// index that does not parse.
const ov::Messages kMessages{"index missing", "name/rank", "input missing", "keys shape", "malformed"};

// Reads the whole index as a mode does; the names read before the end or the failure, then the
// failure's message ("" when the index was accepted).
std::pair<std::vector<std::string>, std::string> read_index(const std::string& text) {
    vt::TempDir dir;
    vt::write_bytes(dir / "cases.txt", vp::Bytes(text.begin(), text.end()));
    std::vector<std::string> names;
    try {
        // finish() is called only after next() has returned nothing; a throw from the constructor,
        // next() or finish() leaves names holding every case returned before it.
        ov::CaseIndex index(dir / "cases.txt", kMessages);
        while (const auto c = index.next()) names.push_back(c->name + ":" + std::to_string(c->rank));
        index.finish();
    } catch (const std::runtime_error& e) {
        return {names, e.what()};
    }
    return {names, ""};
}

}  // namespace

TEST(OpVisitCases, TheIndexIsReadOneCaseAtATimeAndMustEndCleanly) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> read;
        std::string message;
    };
    // Ranks 0 to 3 pass and 4 is refused; names that are paths (separators, dot names, drive
    // prefixes, a root) are refused as name/rank, while a non-number rank, or an index with no
    // case at all, is malformed. A final name with no rank is dropped without error.
    const std::vector<Row> rows = {
        {"two cases over lines and blanks", "a 0\n  b\t3\n", {"a:0", "b:3"}, ""},
        {"a rank missing at the very end is ignored", "a 1\nlast", {"a:1"}, ""},
        {"a rank missing after a blank at the end", "a 1\nlast \n", {"a:1"}, ""},
        {"a slash", "ok 0\na/b 1\n", {"ok:0"}, "name/rank"},
        {"a backslash", "a\\b 1\n", {}, "name/rank"},
        {"two dots inside", "x..y 1\n", {}, "name/rank"},
        {"two dots", ".. 1\n", {}, "name/rank"},
        {"one dot", ". 1\n", {}, "name/rank"},
        {"a drive", "C: 1\n", {}, "name/rank"},
        {"a drive-relative name", "c:name 1\n", {}, "name/rank"},
        {"a root", "/abs 1\n", {}, "name/rank"},
        {"rank 4", "a 2\nb 4\n", {"a:2"}, "name/rank"},
        {"a word where the rank belongs", "a x\n", {}, "malformed"},
        {"a word after a good case", "a 1 b x\n", {"a:1"}, "malformed"},
        {"an empty file", "", {}, "malformed"},
        {"only blanks", " \n\n", {}, "malformed"},
    };
    for (const Row& row : rows) {
        const auto [read, message] = read_index(row.text);
        EXPECT_EQ(read, row.read) << row.what;
        EXPECT_EQ(message, row.message) << row.what;
    }
    // No file is written here, so the constructor itself throws before any case is read.
    vt::TempDir dir;
    vt::expect_throw_message<std::runtime_error>([&] { ov::CaseIndex index(dir / "cases.txt", kMessages); },
                                                 "index missing");
}

TEST(OpVisitCases, AFixtureInputIsABareNameWithoutASaveDirectory) {
    vp::MainAssets assets;
    // With an empty save directory the name comes back unchanged; once one is set, the name is
    // joined under it.
    EXPECT_EQ(ov::fixture_path(assets, "cases.txt"), std::filesystem::path("cases.txt"));
    assets.save_dir = "/tmp/saves";
    EXPECT_EQ(ov::fixture_path(assets, "cases.txt"), std::filesystem::path("/tmp/saves/cases.txt"));
}

TEST(OpVisitKeys, ScriptsAreWholeWordsAndTickTReadsWordT) {
    vt::TempDir dir;
    struct Row {
        const char* what;
        std::size_t size;
        std::string message;
        std::uint32_t last_keyed_tick;  // 0: no tick gets a key
    };
    const std::vector<Row> rows = {
        {"odd size", 5, "keys shape", 0},
        {"one byte", 1, "keys shape", 0},
        {"empty", 0, "", 0},
        {"2 bytes: word 0 only, never used", 2, "", 0},
        {"2k + 2 bytes drive ticks 1 to k", 2 * 7 + 2, "", 7},
    };
    for (const Row& row : rows) {
        // Every byte is 0x21, so every word reads 0x2121 in either byte order.
        vp::Bytes bytes(row.size, 0x21);  // every word 0x2121
        vt::write_bytes(dir / "case.keys", bytes);
        // Odd sizes are refused whole, as the one-byte row shows, while an empty file is accepted.
        if (!row.message.empty()) {
            vt::expect_throw_message<std::runtime_error>([&] { ov::read_key_script(dir / "case.keys", kMessages); },
                                                         row.message);
            continue;
        }
        const vp::Bytes script = ov::read_key_script(dir / "case.keys", kMessages);
        EXPECT_EQ(script, bytes) << row.what;
        // Tick t reads word t, so word 0 is never read: 16 bytes hold 8 words, ticks 1 to 7 get
        // keys, and tick 8 and the largest 32-bit tick read 0 instead of going past the end.
        for (std::uint32_t t = 1; t <= row.last_keyed_tick; ++t) EXPECT_EQ(ov::key_word(script, t), 0x2121) << row.what;
        EXPECT_EQ(ov::key_word(script, row.last_keyed_tick + 1), 0) << row.what;
        EXPECT_EQ(ov::key_word(script, 0xFFFFFFFFu), 0) << row.what;
    }
    // Little-endian words.
    const vp::Bytes script = vt::key_script({0x0000, 0x1234, 0xABCD});
    EXPECT_EQ(ov::key_word(script, 1), 0x1234);
    EXPECT_EQ(ov::key_word(script, 2), 0xABCD);
    vt::expect_throw_message<std::runtime_error>([&] { ov::read_key_script(dir / "missing.keys", kMessages); },
                                                 "input missing");
}

TEST(OpVisitKeys, KeyWordsBecomeHostWordsPerMode) {
    struct Row {
        std::uint16_t key;
        std::uint16_t music;
        std::uint16_t ranking;
    };
    // Bits 0x01, 0x02, 0x04, 0x08 and 0x20 pass unchanged, 0x1000 and 0x2000 swap, 0x0010 becomes
    // 0x0800 only for the ranking, and the other listed bits are dropped. The last row combines
    // them: 0x3035 is 0x2000, 0x1000, 0x20, 0x10, 0x04 and 0x01, giving 0x3025 in the Music Room
    // and 0x3825 in the ranking.
    const std::vector<Row> rows = {
        {0x0001, 0x0001, 0x0001}, {0x0002, 0x0002, 0x0002}, {0x0004, 0x0004, 0x0004},
        {0x0008, 0x0008, 0x0008}, {0x0020, 0x0020, 0x0020},
        {0x0010, 0x0000, 0x0800},  // bomb: pressed in the ranking, dropped in the Music Room
        {0x1000, 0x2000, 0x2000},  // Esc
        {0x2000, 0x1000, 0x1000},  // the dialog advance key
        {0x0040, 0, 0}, {0x0800, 0, 0}, {0x4000, 0, 0}, {0x8000, 0, 0},
        {0x3035, 0x3025, 0x3825},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ov::host_word(row.key, false), row.music) << std::hex << row.key;
        EXPECT_EQ(ov::host_word(row.key, true), row.ranking) << std::hex << row.key;
    }
}

TEST(OpVisitText, BytesAreLowerCaseHexAndEventsOneLineEach) {
    // An empty byte string prints as a dash, not as nothing, as the last field of the second event
    // line shows.
    EXPECT_EQ(ov::hex_text(vp::Bytes{}), "-");
    EXPECT_EQ(ov::hex_text(vp::Bytes{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
    vp::op_music::Event event{vp::op_music::Kind::text, -1, 3, -4, 5, 6, {0x82, 0xA0}};
    // A frame of -1 prints as 4294967295, so the frame is written as an unsigned 32-bit number
    // while the later fields keep their sign; the payload comes last in hex and the line ends in a
    // newline.
    EXPECT_EQ(ov::event_line(vp::op_music::kind_name(event.kind), event), "text 4294967295 3 -4 5 6 82a0\n");
    event.payload.clear();
    event.frame = 7;
    EXPECT_EQ(ov::event_line("show", event), "show 7 3 -4 5 6 -\n");
}

TEST(OpVisitFixtures, TheSaveFixtureHoldsFourCasesAndValidSaves) {
    vt::TempDir dir;
    vt::write_op_visit_fixtures(dir.path());
    // The fixture's index goes through the same reader as the hand-written cases above.
    const auto [read, message] = [&] {
        const vp::Bytes text = vt::read_bytes(dir / "cases.txt");
        return read_index(std::string(text.begin(), text.end()));
    }();
    EXPECT_EQ(message, "");
    ASSERT_EQ(read.size(), 4u);
    std::set<unsigned> ranks;
    // Each case's key file must match the words the fixture list gives for it, and the four ranks
    // together must be 0 to 3.
    for (const vt::OpVisitCase& c : vt::op_visit_cases()) {
        ranks.insert(c.rank);
        const vp::Bytes keys = ov::read_key_script(dir / (c.name + ".keys"), kMessages);
        EXPECT_EQ(keys, vt::key_script(c.words));
    }
    EXPECT_EQ(ranks, (std::set<unsigned>{0, 1, 2, 3}));

    // The score file is complete and valid, and unlocks Extra; the run's own copy is the same.
    const vp::Bytes scores = vt::read_bytes(dir / "scores.SCR");
    ASSERT_EQ(scores.size(), 1960u);
    EXPECT_EQ(vt::read_bytes(dir / "ZEPHRA.SCR"), scores);
    // The store is opened over the fixture directory itself; a random source that is never drawn
    // from shows the read accepted the saved scores without rebuilding anything.
    vp::score_file::HostStore own(dir.path());
    vp::op_score::State state;
    vt::CountingRandom random;
    state.read(own.file, 1, random.source());
    EXPECT_EQ(random.count(), 0u);  // nothing recreated
    EXPECT_NE(state.any_clear, 0);
    EXPECT_EQ(state.clears[0][1], 3);
    EXPECT_EQ(state.clears[1][1], 3);

    // Setup completed, rank 1, music 2, effects 1.
    const vp::Bytes configuration = vt::read_bytes(dir / "PAVO.CFG");
    ASSERT_EQ(configuration.size(), vp::configuration::record_size);
    EXPECT_EQ(vp::configuration::load(configuration), (vp::menu::Options{1, 3, 2, 2, 1, 1}));
    // The first byte must also differ from setup_pending_rank, so the saved configuration does not
    // read as pending setup.
    EXPECT_NE(configuration[0], vp::configuration::setup_pending_rank);
}
