// The Music Room, ranking and demo-entry palette checks run in-process on the synthetic game over
// the save fixture of support/op_visit_fixtures.hpp.

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/demo_checks.hpp"
#include "diagnostics/checks/demo_entry_palette_checks.hpp"
#include "diagnostics/checks/demo_pictures.hpp"
#include "diagnostics/checks/op_music_checks.hpp"
#include "diagnostics/checks/op_ranking_checks.hpp"
#include "diagnostics/checks/op_visits.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/op_visit_fixtures.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace fs = std::filesystem;

// A sanitizer build renders a tick in about 0.1 s: the runs that must reach the 200- and 500-tick
// limits are left to the optimised builds; the fixture cases run the same tick code everywhere.
namespace {

// True in sanitizer builds; only the two tests that must run to the 200- or 500-tick limit read it
// and skip themselves.
constexpr bool kLongVisitsSkipped = vesk::test::kSanitized;

using Mode = std::function<void(const vp::TitleRun&, const std::string&)>;

// One check run in its own temporary directory. The constructor writes the save fixtures and the
// front-end assets into DIR/fixture. The arrange helpers may then rewrite the fixture's index and
// key scripts. run() has the mode write its results under DIR/check, which the guard rows show
// must not exist beforehand.
struct CheckRun {
    CheckRun() {
        fs::create_directories(dir / "fixture");
        vt::write_op_visit_fixtures(dir / "fixture");
        // The assets are built from the same fixture directory only after the fixture files are
        // written into it.
        assets = vt::front_end_maine_assets(dir / "fixture", false);
    }

    // Runs the mode into DIR/"check" with standard output captured into `out`.
    void run(const Mode& mode) {
        const vt::TitleReferences& t = vt::title_references();
        // Every mode gets the same title references, this run's assets, default title paths and a
        // null last member.
        const vp::TitleRun title_run{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, paths, nullptr};
        std::ostringstream captured;
        try {
            vp::harness::StdoutRedirect redirect(captured.rdbuf());
            mode(title_run, check().string());
        } catch (...) {
            out = captured.str();
            throw;
        }
        out = captured.str();
    }
    fs::path check() const { return dir / "check"; }
    // Keeps only the named cases of the fixture's index (the program's own runs take them all).
    void keep_cases(const std::set<std::string>& names) {
        std::string index;
        for (const vt::OpVisitCase& c : vt::op_visit_cases())
            if (names.count(c.name) != 0) index += c.name + " " + std::to_string(c.rank) + "\n";
        vt::write_bytes(dir / "fixture" / "cases.txt", vp::Bytes(index.begin(), index.end()));
    }
    // Replaces the fixture's cases by one case with the words.
    void only_case(const std::string& name, unsigned rank, const std::vector<std::uint16_t>& words) {
        const std::string index = name + " " + std::to_string(rank) + "\n";
        vt::write_bytes(dir / "fixture" / "cases.txt", vp::Bytes(index.begin(), index.end()));
        vt::write_bytes(dir / "fixture" / (name + ".keys"), vt::key_script(words));
    }

    vt::TempDir dir;
    vp::MainAssets assets;
    vp::TitlePaths paths{};
    std::string out;
};

// Opens in binary and splits on newline only, so a carriage return would stay in the line; a
// missing file yields an empty list.
std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits on any run of whitespace; an empty line yields no fields.
std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    return fields;
}

// The "tick<t>.bmp" files of a directory, by t.
std::set<std::uint32_t> tick_captures(const fs::path& dir) {
    std::set<std::uint32_t> ticks;
    const std::regex name("tick([0-9]+)\\.bmp");
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        std::smatch m;
        const std::string file = e.path().filename().string();
        if (std::regex_match(file, m, name)) ticks.insert(static_cast<std::uint32_t>(std::stoul(m[1])));
    }
    return ticks;
}

// Returns t from a final line "END <t> ..."; 0 means no file, an empty file or a last line that is
// not an END line, and that makes the callers' greater-than assertions fail.
std::uint32_t end_tick(const fs::path& events) {
    const std::vector<std::string> lines = lines_of(events);
    if (lines.empty()) return 0;
    const std::vector<std::string> end = fields_of(lines.back());
    if (end.size() < 2 || end[0] != "END") return 0;
    return static_cast<std::uint32_t>(std::stoul(end[1]));
}

}  // namespace

// Only tracks-held-exit is indexed, so the mode runs a single case; the loop skips the other table
// entries to find its rank.
TEST(OpMusicChecks, AFixtureCaseVisitsTwiceAndStartsAnOrdinaryGame) {
    CheckRun r;
    const std::set<std::string> names{"tracks-held-exit"};
    r.keep_cases(names);
    r.run(vp::run_op_music_checks);
    for (const vt::OpVisitCase& c : vt::op_visit_cases()) {
        if (names.count(c.name) == 0) continue;
        const std::string line =
            "OP_MUSIC " + c.name + " visits=2 retained_op=1 main_rank=" + std::to_string(c.rank) + " muted=1\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        const fs::path visit0 = r.check() / c.name / "visit0";
        const fs::path visit1 = r.check() / c.name / "visit1";
        // The save copied for the case must equal the fixture's score file byte for byte.
        EXPECT_EQ(vt::read_bytes(r.check() / c.name / "save" / "ZEPHRA.SCR"), vt::read_bytes(r.dir / "fixture" / "scores.SCR"));

        // The first visit sets the polygons up; the second finds them as the first left them.
        const std::vector<std::string> caller0 = fields_of(lines_of(visit0 / "caller.txt").at(0));
        const std::vector<std::string> caller1 = fields_of(lines_of(visit1 / "caller.txt").at(0));
        // Field 0 is the visit number, and field 4 holds the comment file at two characters per
        // byte, so its length is 35200.
        ASSERT_EQ(caller0.size(), 6u);
        EXPECT_EQ(caller0[0], "0");
        EXPECT_EQ(caller1[0], "1");
        EXPECT_EQ(caller0[4].size(), 2u * 17600);  // the whole comment file
        EXPECT_EQ(caller0[5], caller1[5]);         // the same key script
        const std::vector<std::string> end0 = fields_of(lines_of(visit0 / "events.txt").back());
        const std::vector<std::string> end1 = fields_of(lines_of(visit1 / "events.txt").back());
        EXPECT_EQ(end1.size(), 13u);
        ASSERT_EQ(end0.size(), 13u);
        EXPECT_EQ(end0[0], "END");
        EXPECT_EQ(end0[2], "0");
        // The set-up's 96 draws, then those of polygons placed anew as they leave the screen.
        EXPECT_GE(std::stoul(end0[4]), 96u);
        // The second visit's caller field 3 must equal field 11 of the first visit's closing line,
        // the 320-character state the first visit left behind.
        EXPECT_EQ(caller1[3], end0[11]);
        EXPECT_EQ(end0[11].size(), 320u);
        EXPECT_EQ(end0[12].size(), 1600u);

        // Ticks 1 to 14 and every 20th, up to but not including the closing tick.
        for (const fs::path& visit : {visit0, visit1}) {
            const std::uint32_t closed = end_tick(visit / "events.txt");
            ASSERT_GT(closed, 1u);
            ASSERT_LT(closed, 200u);
            std::set<std::uint32_t> expected;
            // For a visit closing at tick 45 this expects ticks 1 to 14, 20 and 40; the closing
            // tick itself is never expected.
            for (std::uint32_t t = 1; t < closed; ++t)
                if (t <= 14 || t % 20 == 0) expected.insert(t);
            EXPECT_EQ(tick_captures(visit), expected) << visit;
            // Both visits must log the same eight parent steps, in this order.
            EXPECT_EQ(lines_of(visit / "parent.txt"),
                      (std::vector<std::string>{"main_cdg_load", "access 1", "load op1.pi", "palette", "picture",
                                                "free", "copy 0", "tone 100"}));
            EXPECT_TRUE(fs::is_regular_file(visit / "returned.bmp"));
        }
    }
}

TEST(OpMusicChecks, AScriptThatNeverLeavesFailsWithoutAnEndLine) {
    if (kLongVisitsSkipped) GTEST_SKIP() << "200 rendered ticks: run by the optimised builds";
    CheckRun r;
    // 300 zero key words press nothing for longer than the 200-tick limit, so the visit never
    // closes and the mode throws.
    r.only_case("stay", 1, std::vector<std::uint16_t>(300, 0x0000));
    vt::expect_throw_message<std::runtime_error>([&] { r.run(vp::run_op_music_checks); }, "Music return/order/config");
    const std::vector<std::string> events = lines_of(r.check() / "stay" / "visit0" / "events.txt");
    ASSERT_FALSE(events.empty());
    // rfind at position 0 tests a prefix: the last event line must not begin with "END ".
    EXPECT_NE(events.back().rfind("END ", 0), 0u);
    EXPECT_EQ(tick_captures(r.check() / "stay" / "visit0").count(200), 1u);  // still open on tick 200
}

TEST(OpMusicChecks, AnEarlyCloseCapturesOnlyTheTicksBeforeIt) {
    CheckRun r;
    std::vector<std::uint16_t> words(4, 0);
    words[2] = 0x1000;  // Esc on tick 2
    r.only_case("quick", 0, words);
    r.run(vp::run_op_music_checks);
    const std::uint32_t closed = end_tick(r.check() / "quick" / "visit0" / "events.txt");
    // The close comes after the Esc tick and within 40 ticks; a close at tick 25 expects captures
    // 1 to 14 and 20.
    ASSERT_GT(closed, 2u);
    ASSERT_LE(closed, 40u);
    std::set<std::uint32_t> expected;
    for (std::uint32_t t = 1; t < closed; ++t)
        if (t <= 14 || t % 20 == 0) expected.insert(t);
    EXPECT_EQ(tick_captures(r.check() / "quick" / "visit0"), expected);
}

TEST(OpRankingChecks, AFixtureCaseBrowsesAndReturnsToTheSameTitle) {
    CheckRun r;
    const std::set<std::string> names{"browse-bomb"};
    r.keep_cases(names);
    r.run(vp::run_op_ranking_checks);
    for (const vt::OpVisitCase& c : vt::op_visit_cases()) {
        if (names.count(c.name) == 0) continue;
        const fs::path dir = r.check() / c.name;
        const std::uint32_t closed = end_tick(dir / "events.txt");
        ASSERT_GT(closed, 37u) << c.name;
        ASSERT_LT(closed, 500u) << c.name;
        std::set<std::uint32_t> expected;
        for (std::uint32_t t = 1; t < closed; ++t)
            if (t % 18 == 0 || t == 37) expected.insert(t);
        EXPECT_EQ(tick_captures(dir), expected) << c.name;
        const std::string line = "OP_RANKING " + c.name + " ticks=" + std::to_string(closed) +
                                 " captures=" + std::to_string(expected.size()) +
                                 " same_op=1 main_rank=" + std::to_string(c.rank) + " muted=1\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        // The title picture after returning must equal the one saved before the visit.
        EXPECT_EQ(fs::file_size(dir / "before.idx"), 256000u);
        EXPECT_EQ(vt::read_bytes(dir / "before.bmp"), vt::read_bytes(dir / "returned.bmp"));

        const std::vector<std::string> caller = fields_of(lines_of(dir / "caller.txt").at(0));
        // Field 8 is the 1960-byte score file at two characters per byte; the closing line repeats
        // the caller's fields 2, 7 and 8 as its fields 7, 10 and 11.
        ASSERT_EQ(caller.size(), 10u);
        EXPECT_EQ(caller[0], std::to_string(c.rank));
        EXPECT_EQ(caller[3], "1");
        EXPECT_EQ(caller[7].size(), 20u);  // ten clear bytes
        EXPECT_EQ(caller[8].size(), 2u * 1960);
        const std::vector<std::string> end = fields_of(lines_of(dir / "events.txt").back());
        ASSERT_EQ(end.size(), 12u);
        EXPECT_EQ(end[2], "100");
        EXPECT_EQ(end[4], "0");
        EXPECT_EQ(end[5], "1");
        EXPECT_EQ(end[7], caller[2]);   // the combined clear flags
        EXPECT_EQ(end[10], caller[7]);  // the clear bytes
        EXPECT_EQ(end[11], caller[8]);  // the score file
    }
}

TEST(OpRankingChecks, AScriptThatKeepsTheRankingOpenFails) {
    if (kLongVisitsSkipped) GTEST_SKIP() << "500 rendered ticks: run by the optimised builds";
    CheckRun r;
    // 600 zero words outlast the 500-tick limit. Tick 486, the highest multiple of 18 below 500,
    // must still have been captured although the mode threw.
    r.only_case("stay", 2, std::vector<std::uint16_t>(600, 0x0000));
    vt::expect_throw_message<std::runtime_error>([&] { r.run(vp::run_op_ranking_checks); },
                                                 "ranking failed retained OP return");
    EXPECT_TRUE(fs::is_regular_file(r.check() / "stay" / "tick486.bmp"));
}

// Each row makes one change to a fresh CheckRun and expects the mode to throw its own message. No
// escape directory may appear beside fixture, where the ../escape case name would lead from the
// check directory.
TEST(OpVisitChecks, GuardsAndIndexFailures) {
    struct Row {
        const char* what;
        Mode mode;
        std::function<void(CheckRun&)> arrange;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"Music: existing directory", vp::run_op_music_checks, [](CheckRun& r) { fs::create_directories(r.check()); },
         "Music Room checks need fresh muted outputs"},
        {"Music: sound on", vp::run_op_music_checks, [](CheckRun& r) { r.assets.muted = false; },
         "Music Room checks need fresh muted outputs"},
        {"ranking: existing directory", vp::run_op_ranking_checks,
         [](CheckRun& r) { fs::create_directories(r.check()); }, "ranking checks require fresh muted outputs"},
        {"palette: sound on", vp::run_demo_entry_palette_checks, [](CheckRun& r) { r.assets.muted = false; },
         "demo palette checks require fresh muted outputs"},
        {"demo: existing directory", vp::run_demo_checks, [](CheckRun& r) { fs::create_directories(r.check()); },
         "demo checks require fresh muted outputs"},
        {"demo: sound on", vp::run_demo_checks, [](CheckRun& r) { r.assets.muted = false; },
         "demo checks require fresh muted outputs"},
        {"pictures: no full start-up", vp::run_demo_picture_checks, [](CheckRun&) {},
         "picture capture requires fresh muted full startup"},
        {"pictures: sound on", vp::run_demo_picture_checks,
         [](CheckRun& r) {
             // Start-up pictures are on so the full-start-up condition holds and the sound setting
             // alone brings the same message.
             r.assets.startup_pictures = true;
             r.assets.muted = false;
         },
         "picture capture requires fresh muted full startup"},
        {"Music: no index", vp::run_op_music_checks, [](CheckRun& r) { fs::remove(r.dir / "fixture" / "cases.txt"); },
         "Music Room index missing"},
        {"ranking: no index", vp::run_op_ranking_checks,
         [](CheckRun& r) { fs::remove(r.dir / "fixture" / "cases.txt"); }, "ranking input index missing"},
        {"Music: empty index", vp::run_op_music_checks,
         [](CheckRun& r) { vt::write_bytes(r.dir / "fixture" / "cases.txt", {}); }, "Music index malformed"},
        {"ranking: empty index", vp::run_op_ranking_checks,
         [](CheckRun& r) { vt::write_bytes(r.dir / "fixture" / "cases.txt", {}); }, "ranking input index malformed"},
        {"Music: a name leaving the directory", vp::run_op_music_checks,
         [](CheckRun& r) {
             const std::string index = "../escape 1\n";
             vt::write_bytes(r.dir / "fixture" / "cases.txt", vp::Bytes(index.begin(), index.end()));
         },
         "Music case name/rank"},
        {"ranking: rank 4", vp::run_op_ranking_checks,
         [](CheckRun& r) {
             // The name is a real fixture case; only rank 4 makes the line refused.
             const std::string index = "early-esc 4\n";
             vt::write_bytes(r.dir / "fixture" / "cases.txt", vp::Bytes(index.begin(), index.end()));
         },
         "ranking fixture name/rank"},
        {"Music: missing key script", vp::run_op_music_checks,
         [](CheckRun& r) { fs::remove(r.dir / "fixture" / "early-esc.keys"); }, "Music input missing"},
        {"ranking: odd key script", vp::run_op_ranking_checks,
         [](CheckRun& r) { vt::write_bytes(r.dir / "fixture" / "early-esc.keys", {1, 2, 3}); },
         "ranking input shape"},
        // Longer than any visit can use: refused unread, as a script that does not open.
        {"ranking: key script past its bound", vp::run_op_ranking_checks,
         [](CheckRun& r) {
             // The key script is given a size of kKeyScriptMost + 2; it is refused by size alone,
             // with the message a missing file gets.
             const fs::path keys = r.dir / "fixture" / "early-esc.keys";
             vt::write_sparse(keys, vt::read_bytes(keys), vp::op_visits::kKeyScriptMost + 2);
         },
         "ranking file missing"},
        {"Music: index past its bound", vp::run_op_music_checks,
         [](CheckRun& r) {
             // The index is given a size one past kPlanMost and is reported as missing, not as
             // malformed.
             const fs::path index = r.dir / "fixture" / "cases.txt";
             vt::write_sparse(index, vt::read_bytes(index), vp::harness::kPlanMost + 1);
         },
         "Music Room index missing"},
    };
    for (const Row& row : rows) {
        CheckRun r;
        row.arrange(r);
        vt::expect_throw_message<std::runtime_error>([&] { r.run(row.mode); }, row.message);
        EXPECT_FALSE(fs::exists(r.dir / "escape")) << row.what;
    }
}

TEST(DemoPictureChecks, TheRunsSaveFilesAreCopiedBeforeAnythingRuns) {
    // Without "PAVO.CFG" the copy fails before the front end is built.
    CheckRun r;
    r.assets.startup_pictures = true;
    fs::remove(r.dir / "fixture" / "PAVO.CFG");
    const vp::Bytes scores = vt::read_bytes(r.dir / "fixture" / "ZEPHRA.SCR");
    vt::expect_throw_message<std::runtime_error>([&] { r.run(vp::run_demo_picture_checks); },
                                                 "cannot read demo physical configuration");
    EXPECT_FALSE(fs::exists(r.check() / "startup-events.txt"));
    // The save copy is already in the check directory when the mode fails; the fixture's score
    // file is unchanged, and PAVO.CFG is not created.
    EXPECT_EQ(vt::read_bytes(r.check() / "save" / "ZEPHRA.SCR"), scores);
    EXPECT_EQ(vt::read_bytes(r.dir / "fixture" / "ZEPHRA.SCR"), scores);
    EXPECT_FALSE(fs::exists(r.dir / "fixture" / "PAVO.CFG"));
}

// The save files are read as every input is: a FIFO, a device or a directory at either name is
// refused unread with the mode's own message, before the front end is built.
TEST(DemoPictureChecks, SaveFilesThatAreNotFilesAreRefusedUnread) {
    // For each name, the other save file is copied in as a regular file, so only the odd entry can
    // cause the refusal. The check directory is removed between kinds because an existing one is
    // refused by the guards.
    for (const char* name : {"ZEPHRA.SCR", "PAVO.CFG"}) {
        CheckRun r;
        r.assets.startup_pictures = true;
        for (const vt::NotAFile& f : vt::not_regular_files(r.dir / "odd", name)) {
            for (const char* other : {"ZEPHRA.SCR", "PAVO.CFG"})
                if (std::string(other) != name) fs::copy_file(r.dir / "fixture" / other, f.folder / other);
            r.assets.save_dir = f.folder.string();
            fs::remove_all(r.check());
            vt::expect_throw_message<std::runtime_error>(
                [&] { r.run(vp::run_demo_picture_checks); },
                std::string(name) == "PAVO.CFG" ? "cannot read demo physical configuration"
                                                : "cannot read demo physical score file");
            EXPECT_FALSE(fs::exists(r.check() / "startup-events.txt")) << name << ' ' << f.kind;
        }
    }
}

TEST(DemoChecks, AMissingScoreFixtureStopsTheFirstCase) {
    CheckRun r;
    fs::remove(r.dir / "fixture" / "scores.SCR");
    // The missing score file surfaces as a filesystem_error rather than a message; the first
    // case's save directory is made before it, and no events file is written.
    EXPECT_THROW(r.run(vp::run_demo_checks), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(r.check() / "rank0-abort0" / "save"));
    EXPECT_FALSE(fs::exists(r.check() / "rank0-abort0" / "events.txt"));
}

TEST(DemoEntryPaletteChecks, EighteenSnapshotsDarkenWhileOpStaysPut) {
    CheckRun r;
    r.run(vp::run_demo_entry_palette_checks);
    EXPECT_EQ(r.out, "DEMO_ENTRY_PALETTE 18 snapshots, OP retained, no MAIN updates\n");
    EXPECT_EQ(fs::file_size(r.check() / "palette.bin"), 48u);
    EXPECT_EQ(fs::file_size(r.check() / "indices.bin"), 256000u);
    const vp::Bytes argb = vt::read_bytes(r.check() / "argb.bin");
    ASSERT_EQ(argb.size(), 18u * 1024000u);

    const std::vector<std::string> states = lines_of(r.check() / "states.txt");
    ASSERT_EQ(states.size(), 18u);
    const std::vector<std::string> first = fields_of(states[0]);
    ASSERT_EQ(first.size(), 5u);
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::vector<std::string> f = fields_of(states[i]);
        ASSERT_EQ(f.size(), 5u);
        // Snapshots 0 and 1 keep tone 100, then each drops by 6: snapshot 2 is at 94 and snapshot
        // 17 at 100 - 6*16 = 4.
        const int tone = i < 2 ? 100 : 100 - 6 * static_cast<int>(i - 1);
        EXPECT_EQ(f[0], std::to_string(i));
        EXPECT_EQ(f[1], std::to_string(tone)) << i;
        EXPECT_EQ(f[2], i == 0 ? "0" : "1") << i;
        EXPECT_EQ(f[3], first[3]);  // seed and generation fixed
        EXPECT_EQ(f[4], first[4]);
    }
    EXPECT_EQ(fields_of(states[17])[1], "4");

    // Brightness (the sum of the colour bytes) never rises and ends far below the start.
    std::vector<std::uint64_t> brightness;
    for (std::size_t p = 0; p < 18; ++p) {
        std::uint64_t sum = 0;
        // Each pixel takes four bytes with alpha fourth, so a 1024000-byte snapshot holds 256000
        // pixels, and the sum skips every alpha byte.
        for (std::size_t i = p * 1024000; i < (p + 1) * 1024000; i += 4) sum += argb[i] + argb[i + 1] + argb[i + 2];
        brightness.push_back(sum);
        EXPECT_EQ(argb[p * 1024000 + 3], 0xFF);  // alpha of the first pixel
    }
    // The first two snapshots share tone 100 and so match; every later one must be strictly
    // darker, and the last below a tenth of the first.
    EXPECT_EQ(brightness[0], brightness[1]);
    for (std::size_t p = 2; p < 18; ++p) EXPECT_LT(brightness[p], brightness[p - 1]) << p;
    EXPECT_LT(brightness[17] * 10, brightness[0]);
}
