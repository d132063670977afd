/*
 * Tests the sound checks. The guards must refuse before creating anything when the directory
 * exists, the run is unmuted or there is no effect file. SoundTrace redirects std::cout into a
 * trace file and must give it back on success and on failure. An effect file one effect short ends
 * the run at the first hand-over. A full run must produce twelve cases, whose trace summaries
 * agree with each case's states, actions and sample dump. RealStdout stands in for the process's
 * standard output, so the tests can see what escaped the trace.
 */
#include "diagnostics/checks/sound_checks.hpp"

#include "support/efs_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace sc = vp::sound_checks;

namespace {

using SoundRun = vt::MaineTitleRun;
// Each "T" line's nanosecond field must be a positive whole multiple of this value.
constexpr std::uint64_t kRefreshNs = 17'723'227;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits on any run of whitespace.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// Standard output as the process would have it: a buffer of the test's own, put back afterwards.
// `real` is what reached it.
struct RealStdout {
    // real is declared before previous, so it is built before previous's initializer takes its
    // buffer. Swapping the two declarations would hand std::cout an unconstructed stream.
    RealStdout() : previous(std::cout.rdbuf(real.rdbuf())) {}
    // The destructor restores the buffer even when an ASSERT leaves the test early.
    ~RealStdout() { std::cout.rdbuf(previous); }
    std::ostringstream real;
    std::streambuf* previous;
};

}  // namespace

TEST(SoundChecks, GuardsRefuseBeforeCreatingAnything) {
    struct Guard {
        const char* name;
        bool exists;
        bool muted;
        bool effects;
    };
    // Each case breaks exactly one condition: the directory exists, the run is unmuted, or no
    // effect file is set.
    for (const Guard& g : {Guard{"exists", true, true, true}, Guard{"unmuted", false, false, true},
                           Guard{"no effect file", false, true, false}}) {
        SCOPED_TRACE(g.name);
        vt::TempDir dir;
        // No other game data: the guard refuses before anything reads it.
        vp::MainAssets assets;
        assets.muted = g.muted;
        if (g.effects) assets.effects = vt::synthetic_efs();
        const vp::TitlePaths options;
        const vt::TitleReferences& t = vt::title_references();
        // The last member is passed as nullptr.
        const vp::TitleRun run{{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl}, assets, options, nullptr};
        const std::filesystem::path check = dir / "check";
        if (g.exists) std::filesystem::create_directories(check);
        vt::expect_throw_message<std::runtime_error>([&] { sc::run_sound_checks(run, check.string()); },
                                                     "use fresh muted sound controls");
        // The directory's existence must be the same after the refusal as before it.
        EXPECT_EQ(std::filesystem::exists(check), g.exists);
        if (g.exists) {
            EXPECT_TRUE(std::filesystem::is_empty(check));
        }
    }
}

// The trace is tested only after standard output is back: a trace that cannot be opened, one that
// refuses a write at once, and one whose device is full when the lines are flushed.
TEST(SoundChecks, TheTraceIsTestedAfterStandardOutputIsRestored) {
    vt::TempDir dir;
    RealStdout out;
    // This is RealStdout's buffer, the one every SoundTrace must restore.
    std::streambuf* const real = std::cout.rdbuf();

    // A missing parent makes the constructor throw, and std::cout is left as it was.
    vt::expect_throw_message<std::runtime_error>([&] { sc::SoundTrace trace(dir / "missing" / "trace.txt"); },
                                                 "sound fixture output write");
    EXPECT_EQ(std::cout.rdbuf(), real);

    struct Failure {
        const char* name;
        std::size_t bytes;
    };
    // The two sizes meet /dev/full at different points. A mebibyte is refused as it is written; 40
    // bytes wait for the flush in finish.
    for (const Failure& f : {Failure{"refused write", std::size_t{1} << 20}, Failure{"full at the flush", 40}}) {
        SCOPED_TRACE(f.name);
        sc::SoundTrace trace("/dev/full");
        // While a trace is alive, std::cout goes to the trace rather than to real.
        EXPECT_NE(std::cout.rdbuf(), real);
        std::cout << std::string(f.bytes, 'x') << '\n';
        vt::expect_throw_message<std::runtime_error>([&] { trace.finish(); }, "sound fixture output write");
        EXPECT_EQ(std::cout.rdbuf(), real);
        // After the failure std::cout is left with no error flags, so later output still works.
        EXPECT_TRUE(std::cout.good());
    }

    // A trace that takes everything.
    {
        sc::SoundTrace trace(dir / "trace.txt");
        std::cout << "c0-p0-paint0 updates=1\n";
        trace.finish();
    }
    std::cout << "after\n";
    // Once the trace is finished and out of scope, the line written afterwards reaches real and
    // not the file.
    EXPECT_EQ(read_text(dir / "trace.txt"), "c0-p0-paint0 updates=1\n");
    EXPECT_EQ(out.real.str(), "after\n");
}

// A PAVO.EFS one effect short ends the run at the first case's hand-over, with standard output
// given back: a line printed afterwards reaches it, not the trace.
TEST(SoundChecks, FourteenEffectsEndTheRunAtTheHandover) {
    vt::TempDir dir;
    SoundRun r(dir / "save");
    vt::EfsWriter efs;
    const auto& effects = vt::synthetic_efs_effects();
    ASSERT_EQ(effects.size(), 15u);
    // Fourteen of the fifteen synthetic effects, then the end mark.
    for (std::size_t n = 0; n < 14; ++n) efs.effect(effects[n]);
    // As a game whose archive held that file would load it: the effect file and the sound member.
    r.assets.effects = efs.end_mark().bytes();
    ASSERT_EQ(r.assets.sound_resources.count("PAVO.EFS"), 1u);
    // Both the effect bytes and the PAVO.EFS entry in sound_resources are replaced. The count
    // assert ensures the key already exists.
    r.assets.sound_resources["PAVO.EFS"] = r.assets.effects;

    RealStdout out;
    std::streambuf* const real = std::cout.rdbuf();
    vt::expect_throw_message<std::runtime_error>([&] { sc::run_sound_checks(r.run(), (dir / "check").string()); },
                                                 "MAIN EFS actual resource/options handoff");
    EXPECT_EQ(std::cout.rdbuf(), real);
    std::cout << "after the failure\n";
    std::cout.flush();
    EXPECT_EQ(out.real.str(), "after the failure\n");
    const std::string trace = read_text(dir / "check" / "trace.txt");
    EXPECT_EQ(trace.find("after"), std::string::npos);
    // The trace holds only the first case's hand-over line.
    EXPECT_EQ(lines_of(trace), (std::vector<std::string>{"MAIN handoff playchar=0 shot=0 generation=2"}));
    // The actions before the failure stay: the effect file was loaded.
    EXPECT_NE(read_text(dir / "check" / "c0-p0-paint0" / "actions.txt").find("0 4 2816 pavo\n"), std::string::npos);
}

TEST(SoundChecks, RunsTwelveCasesIntoTheTrace) {
    // Skipped under the sanitizers because of its 8,400 refreshes.
    if (vt::kSanitized) GTEST_SKIP() << "8,400 refreshes: release build only";
    vt::TempDir dir;
    const SoundRun r(dir / "save");
    const std::filesystem::path check = dir / "check";
    {
        RealStdout out;
        sc::run_sound_checks(r.run(), check.string());
        // Everything printed goes into the trace; nothing reaches real standard output.
        EXPECT_EQ(out.real.str(), "");
    }
    // Only the case directories hold save data: the run's own save directory stays untouched.
    EXPECT_FALSE(std::filesystem::exists(dir / "save"));

    const std::regex summary_form("(c[01]-p[012]-paint[01]) updates=([0-9]+) plays=([0-9]+) waits=([0-9]+) "
                                  "samples=([0-9]+)");
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::uint64_t>> summaries;
    for (const std::string& line : lines_of(read_text(check / "trace.txt"))) {
        std::smatch m;
        if (std::regex_match(line, m, summary_form)) {
            names.push_back(m[1]);
            // The summary fields are stored as updates, plays, waits and samples, at s[0] to s[3].
            summaries[m[1]] = {std::stoull(m[2]), std::stoull(m[3]), std::stoull(m[4]), std::stoull(m[5])};
        } else {
            // Any line that is not a summary must be a hand-over line.
            EXPECT_EQ(line.rfind("MAIN handoff playchar=", 0), 0u) << line;
        }
    }
    std::vector<std::string> expected;
    // Cases are nested c, then p, then paint: c0-p0-paint0, c0-p0-paint1, c0-p1-paint0, and so on.
    for (const char* c : {"c0", "c1"}) {
        for (const char* p : {"p0", "p1", "p2"}) {
            for (const char* paint : {"paint0", "paint1"}) expected.push_back(std::string(c) + "-" + p + "-" + paint);
        }
    }
    ASSERT_EQ(names, expected);

    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        // Character 4 of a name such as "c0-p2-paint0" is the p digit, here 2.
        const unsigned pattern = static_cast<unsigned>(name[4] - '0');
        const std::vector<std::uint64_t>& s = summaries[name];
        EXPECT_GT(s[0], 0u);
        EXPECT_GT(s[1], 0u);
        // Only pattern 2 waits, more than 100 times; the other patterns never wait.
        if (pattern == 2) {
            EXPECT_GT(s[2], 100u);
        } else {
            EXPECT_EQ(s[2], 0u);
        }
        // Every block the beeper rendered for MAIN is in the sample dump.
        EXPECT_EQ(std::filesystem::file_size(check / name / "samples.pcm"), 2 * s[3]);

        const std::vector<std::string> states = lines_of(read_text(check / name / "states.txt"));
        // Row 0 plus one row for each of the 700 refreshes.
        ASSERT_EQ(states.size(), 701u);
        for (std::size_t n = 0; n < states.size(); ++n) {
            const std::vector<std::string> f = fields_of(states[n]);
            ASSERT_EQ(f.size(), 9u) << states[n];
            ASSERT_EQ(f[0], std::to_string(n));
            ASSERT_EQ(f[2], "2") << states[n];  // the beeper's effect mode throughout
        }
        EXPECT_EQ(fields_of(states[0]), (std::vector<std::string>{"0", "0", "2", "255", "0", "0", "0", "0", "0"}));
        // The last row's field 5 must equal the summary's sample count.
        EXPECT_EQ(fields_of(states.back())[5], std::to_string(s[3]));

        // Each refresh: its "T" line, the actions it executed, its "E" line.
        const std::vector<std::string> actions = lines_of(read_text(check / name / "actions.txt"));
        std::uint32_t refresh = 0;
        bool open = false;
        std::uint64_t plays = 0, updates = 0, played_inside = 0, frozen_refreshes = 0;
        // A "T" line opens the refresh after the last one, and an "E" line closes it. Every other
        // line belongs to the current refresh. Lines of refresh 0 come before any "T", so they may
        // stand outside a pair.
        for (const std::string& line : actions) {
            const std::vector<std::string> f = fields_of(line);
            ASSERT_EQ(f.size(), 4u) << line;
            if (f[1] == "T") {
                ASSERT_FALSE(open) << line;
                ASSERT_EQ(std::stoul(f[0]), ++refresh);
                const std::uint64_t ns = std::stoull(f[2]);
                EXPECT_TRUE(ns % kRefreshNs == 0 && ns > 0) << line;
                EXPECT_EQ(f[3], "-");
                open = true;
            } else if (f[1] == "E") {
                ASSERT_TRUE(open) << line;
                EXPECT_EQ(line, std::to_string(refresh) + " E 0 -");
                open = false;
            } else {
                ASSERT_EQ(std::stoul(f[0]), refresh) << line;
                if (refresh > 0) {
                    EXPECT_TRUE(open) << line;
                }
                // Kind "0" is counted as a play and kind "1" as an update, matching the summary.
                if (f[1] == "0") {
                    ++plays;
                    if (open) ++played_inside;
                }
                if (f[1] == "1") ++updates;
            }
        }
        // All 700 refreshes appear, and the last one is closed.
        EXPECT_EQ(refresh, 700u);
        EXPECT_FALSE(open);
        EXPECT_EQ(plays, s[1]);
        EXPECT_EQ(updates, s[0]);
        if (pattern == 0) {
            EXPECT_GT(played_inside, 0u);
        }

        // Pattern 2: the game frame stands still through the Game Over, then the continue lets it
        // move on again.
        if (pattern == 2) {
            std::uint64_t still = 0;
            bool moved_after = false;
            // still counts every row whose field 1 equals the row before, not only consecutive
            // rows. moved_after is set by any change that comes after more than 100 such rows.
            for (std::size_t n = 1; n < states.size(); ++n) {
                const bool stands = fields_of(states[n])[1] == fields_of(states[n - 1])[1];
                if (stands) ++still;
                if (!stands && still > 100) moved_after = true;
            }
            frozen_refreshes = still;
            EXPECT_GT(frozen_refreshes, 100u);
            EXPECT_TRUE(moved_after);
        }
    }
}
