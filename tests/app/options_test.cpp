/*
 * Tests how command-line words become an Options value and which combinations are then refused.
 * parse_error runs parse_options and then check_options, and turns whatever either one throws into
 * its message, so each table compares a single string. The other tests read parsed fields and the
 * derived queries muted() and title_mode(). They also call check_driver, and build_pmd_profile,
 * which reads a rhythm ROM from disk. The last test pins title_paths' fixed order of 35 slots.
 * TempDir supplies real paths for the checks and profiles that look at the file system.
 */
#include "app/options.hpp"

#include "app/main.hpp"
#include "host/arguments.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Returns the message of any std::exception from parsing or checking, and "" only when both pass,
// so an expected "" in a table means the arguments are accepted.
std::string parse_error(const std::vector<std::string>& args) {
    try {
        // Parsing runs first, so a parse failure such as an unknown option is what is reported
        // even when the checks would refuse the arguments too.
        vp::check_options(vp::parse_options(args));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Options, ParsingRules) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A lone trailing option is reported as lacking its value, not as unknown: "--bogus" after
    // "--archive a" gives the value message, while "--bogus-checks x" after the flag "--title"
    // gives the unknown-option message. In the last case "--archive" takes "--title" as its value
    // and "--member" takes "X", and check_options accepts that.
    const Case cases[] = {
        {{}, vp::usage_text},
        {{"--hdi"}, "each option needs a value"},
        {{"--archive", "a", "--bogus"}, "each option needs a value"},
        {{"--bogus", "x"}, "unknown option: --bogus"},
        {{"--archive", "a", "--title", "--bogus-checks", "x"}, "unknown option: --bogus-checks"},
        // A value is taken whatever it looks like.
        {{"--archive", "--title", "--member", "X"}, ""},
    };
    for (const auto& c : cases) {
        // PrintToString names the failing case's arguments, since the table itself has no labels.
        EXPECT_EQ(parse_error(c.args), c.message) << ::testing::PrintToString(c.args);
    }
}

TEST(Options, LaterValuesWinAndDemoOptionsShareADirectory) {
    // "--archive" twice keeps "b". The three demo options write one directory field in turn, so
    // the final empty value of "--demo-entry-palette-checks" replaces "c" and leaves it "".
    const vp::Options o = vp::parse_options({"--archive", "a", "--archive", "b", "--demo-pictures", "p",
                                             "--demo-checks", "c", "--demo-entry-palette-checks", "",
                                             "--title-screenshot", "t", "--ending-screenshots", "e"});
    EXPECT_EQ(o.archive, "b");
    EXPECT_EQ(o.demo_dir, "");
    EXPECT_TRUE(o.demo_pictures);  // never cleared once set
    EXPECT_FALSE(o.demo_entry_palette);  // an empty value counts as absent
    // The screenshot paths are indexed by the named constants, the same order that title_paths
    // uses.
    EXPECT_EQ(o.screenshots[vp::title_screenshot], "t");
    EXPECT_EQ(o.screenshots[vp::ending_screenshots], "e");
}

// Every path option is the path its argument names, letters outside ASCII included; --member
// stays text.
TEST(Options, PathsKeepNamesOutsideAscii) {
    // The escapes fix the exact bytes, and the checks below compare native() against those bytes,
    // so the test holds whatever encoding the source file is stored in.
    const std::string folder = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";  // three katakana
    const std::string image = folder + "/\xE7\x94\xBB\xE5\x83\x8F.hdi";
    const vp::Options o = vp::parse_options({"--hdi", image, "--save-dir", folder, "--pause-checks", folder + "/p",
                                             "--title-screenshot", folder + "/t.bmp", "--demo-checks", folder,
                                             "--opna-rom", folder + "/rom", "--member", "\xE7\x94\xBB"});
    // Comparing with path_from and also with the raw bytes shows that parse_options uses the same
    // conversion and that this conversion keeps the bytes unchanged.
    EXPECT_EQ(o.hdi, vesk::portable::arguments::path_from(image));
    EXPECT_EQ(o.hdi.native(), image);
    EXPECT_EQ(o.hdi.filename().native(), "\xE7\x94\xBB\xE5\x83\x8F.hdi");
    EXPECT_EQ(o.save_dir.native(), folder);
    EXPECT_EQ(o.pause_checks.native(), folder + "/p");
    EXPECT_EQ(o.opna_rom.native(), folder + "/rom");
    EXPECT_EQ(o.member, "\xE7\x94\xBB");
    // The last slot of title_paths holds the shared demo directory, here filled by
    // "--demo-checks".
    const vp::TitlePaths paths = vp::title_paths(o);
    EXPECT_EQ(paths[vp::title_screenshot].native(), folder + "/t.bmp");
    EXPECT_EQ(paths.back().native(), folder);
}

TEST(Options, WindowFlagsTakeNoValue) {
    // "--fullscreen", "--integer-scale" and "--title" consume no word, so "--archive" still gets
    // "a" after "--fullscreen", and "--run-unfocused" stays false because it was not given.
    const vp::Options o = vp::parse_options({"--fullscreen", "--archive", "a", "--integer-scale", "--title"});
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.integer_scale);
    EXPECT_FALSE(o.run_unfocused);
    EXPECT_EQ(o.archive, "a");
    EXPECT_TRUE(o.title);
    EXPECT_FALSE(o.diagnostic);
    const std::string usage = vp::usage_text;
    // The usage text must list each window flag in brackets, as a flag without a value.
    for (const char* flag : {"[--integer-scale]", "[--fullscreen]", "[--run-unfocused]"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
}

TEST(Options, DerivedFacts) {
    struct Case {
        std::vector<std::string> args;
        bool diagnostic, muted, title_mode;
    };
    // From the rows: "--member", "--output" (even ""), the check directories and
    // "--main-screenshot" set diagnostic. "--startup-checks" set to "" is diagnostic but not title
    // mode. muted() is false only when "--audio" appears and "--mute" never does, in whatever
    // order. "--demo-pictures" gives title mode without diagnostic, and "--window-trace" with
    // "--save-dir" gives neither.
    const Case cases[] = {
        {{"--archive", "a", "--member", "M"}, true, true, false},
        {{"--archive", "a", "--output", ""}, true, true, false},
        {{"--archive", "a", "--title"}, false, true, true},
        {{"--archive", "a", "--title", "--audio"}, false, false, true},
        {{"--archive", "a", "--title", "--audio", "--mute"}, false, true, true},
        {{"--archive", "a", "--audio", "--mute", "--audio"}, false, true, false},
        {{"--archive", "a", "--startup-checks", "d"}, true, true, true},
        {{"--archive", "a", "--startup-checks", ""}, true, true, false},
        {{"--archive", "a", "--sampled-input-checks", "d"}, true, true, true},
        {{"--archive", "a", "--demo-pictures", "d"}, false, true, true},
        {{"--archive", "a", "--demo-checks", "d"}, true, true, true},
        {{"--archive", "a", "--main-screenshot", "m.bmp"}, true, true, true},
        {{"--archive", "a", "--stage6-screenshots", "d"}, true, true, true},
        {{"--archive", "a", "--save-dir", "s", "--window-trace", "w"}, false, true, false},
    };
    for (const auto& c : cases) {
        // Only parse_options runs here, so rows that check_options would refuse still show their
        // derived facts.
        const vp::Options o = vp::parse_options(c.args);
        EXPECT_EQ(o.diagnostic, c.diagnostic) << ::testing::PrintToString(c.args);
        EXPECT_EQ(o.muted(), c.muted) << ::testing::PrintToString(c.args);
        EXPECT_EQ(o.title_mode(), c.title_mode) << ::testing::PrintToString(c.args);
    }
}

TEST(Options, ChecksInOrder) {
    vt::TempDir dir;
    // existing is the temporary directory itself, already on disk, while fresh names an entry
    // inside it that is never created; "--window-trace" accepts only the fresh one.
    const std::string existing = dir.path().string();
    const std::string fresh = (dir / "trace").string();
    const std::string usage = vp::usage_text;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The rows show which check fires first. A mode problem gives the usage text before any
    // specific message: both "--hdi" and "--archive", neither, "--member" with "--title", or
    // "--output" naming a file. That is why "--archive a --integer-scale" gets usage, not the
    // window-flag message. "--hdi" with "" counts as absent. Any screenshot, "--pause-checks" or
    // "--demo-pictures" makes the title window non-interactive, which the audio, window-trace and
    // window-flag checks refuse.
    const Case cases[] = {
        {{"--hdi", "h", "--archive", "a", "--member", "M"}, usage},
        {{"--member", "M"}, usage},
        {{"--hdi", "", "--member", "M"}, usage},
        {{"--hdi", "", "--archive", "a", "--member", "M"}, ""},
        {{"--archive", "a", "--member", "M", "--title"}, usage},
        {{"--archive", "a", "--output", "x.bmp"}, usage},
        {{"--archive", "a", "--title", "--output", "x.bmp"}, usage},
        {{"--archive", "a", "--title", "--output", ""}, ""},
        {{"--title"}, usage},
        {{"--archive", "a", "--natural-route-checks", "n", "--save-dir", "s"},
         "natural routes require headless --hdi and --save-dir without --startup-checks"},
        {{"--hdi", "h", "--natural-route-checks", "n"},
         "natural routes require headless --hdi and --save-dir without --startup-checks"},
        {{"--hdi", "h", "--natural-route-checks", "n", "--save-dir", "s", "--title"},
         "natural routes require headless --hdi and --save-dir without --startup-checks"},
        {{"--hdi", "h", "--natural-route-checks", "n", "--save-dir", "s", "--startup-checks", "x"},
         "natural routes require headless --hdi and --save-dir without --startup-checks"},
        {{"--hdi", "h", "--natural-route-checks", "n", "--save-dir", "s"}, ""},
        {{"--hdi", "h", "--ordinary-trace-checks", "o", "--save-dir", "s", "--natural-route-checks", "n"},
         "ordinary trace requires headless --hdi and --save-dir without other route controls"},
        {{"--hdi", "h", "--ordinary-trace-checks", "o", "--save-dir", "s", "--startup-checks", "x"},
         "ordinary trace requires headless --hdi and --save-dir without other route controls"},
        {{"--archive", "a", "--ordinary-trace-checks", "o", "--save-dir", "s"},
         "ordinary trace requires headless --hdi and --save-dir without other route controls"},
        {{"--hdi", "h", "--ordinary-trace-checks", "o", "--save-dir", "s"}, ""},
        {{"--archive", "a", "--title", "--audio", "--mute"}, ""},
        {{"--archive", "a", "--title", "--audio"}, ""},
        {{"--archive", "a", "--title", "--audio", "--startup-checks", "d"},
         "--audio requires an interactive --title; diagnostics must remain --mute"},
        {{"--archive", "a", "--member", "M", "--audio"},
         "--audio requires an interactive --title; diagnostics must remain --mute"},
        {{"--archive", "a", "--title", "--audio", "--startup-checks", ""},
         "--audio requires an interactive --title; diagnostics must remain --mute"},
        {{"--archive", "a", "--title", "--window-trace", fresh}, ""},
        {{"--archive", "a", "--title", "--mute", "--window-trace", existing},
         "--window-trace requires an interactive muted window and fresh output"},
        {{"--archive", "a", "--title", "--audio", "--window-trace", fresh},
         "--window-trace requires an interactive muted window and fresh output"},
        {{"--archive", "a", "--title", "--window-trace", fresh, "--title-screenshot", "t.bmp"},
         "--window-trace requires an interactive muted window and fresh output"},
        {{"--archive", "a", "--demo-pictures", "d", "--window-trace", fresh},
         "--window-trace requires an interactive muted window and fresh output"},
        {{"--archive", "a", "--title", "--window-route-advice"}, "--window-route-advice requires a muted window trace"},
        {{"--archive", "a", "--title", "--window-trace", fresh, "--window-route-advice"}, ""},
        // The window's flags belong to an interactive window only.
        {{"--archive", "a", "--title", "--integer-scale", "--fullscreen", "--run-unfocused"}, ""},
        {{"--archive", "a", "--integer-scale"}, usage},
        {{"--archive", "a", "--startup-checks", "d", "--integer-scale"},
         "--integer-scale requires an interactive --title"},
        {{"--archive", "a", "--title", "--fullscreen", "--title-screenshot", "t.bmp"},
         "--fullscreen requires an interactive --title"},
        {{"--archive", "a", "--demo-pictures", "d", "--run-unfocused"},
         "--run-unfocused requires an interactive --title"},
        {{"--archive", "a", "--title", "--run-unfocused", "--pause-checks", "p"},
         "--run-unfocused requires an interactive --title"},
        {{"--archive", "a", "--member", "M", "--fullscreen"}, "--fullscreen requires an interactive --title"},
    };
    for (const auto& c : cases) {
        // Every message is compared whole, so even the usage text must match exactly.
        EXPECT_EQ(parse_error(c.args), c.message) << ::testing::PrintToString(c.args);
    }
}

TEST(Options, DriverCheck) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Driver names are matched exactly, so "PMD" is refused. "--opna-rom" is refused with no
    // driver given and with "none", so the default driver is not an OPNA one.
    const Case cases[] = {
        {{}, ""},
        {{"--pmd-driver", ""}, ""},
        {{"--pmd-driver", "none"}, ""},
        {{"--pmd-driver", "pmd86"}, ""},
        {{"--pmd-driver", "pmdb2", "--opna-rom", "r"}, ""},
        {{"--pmd-driver", "PMD"}, "PMD driver must be none, pmd, pmd86 or pmdb2"},
        {{"--pmd-driver", "pmd2"}, "PMD driver must be none, pmd, pmd86 or pmdb2"},
        {{"--opna-rom", "r"}, "rhythm ROM belongs to an OPNA profile"},
        {{"--pmd-driver", "none", "--opna-rom", "r"}, "rhythm ROM belongs to an OPNA profile"},
    };
    for (const auto& c : cases) {
        // Stays "" when check_driver does not throw; only runtime_error is caught, so any other
        // exception fails the test.
        std::string message;
        try {
            vp::check_driver(vp::parse_options(c.args));
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << ::testing::PrintToString(c.args);
    }
}

TEST(Options, SoundProfiles) {
    vt::TempDir dir;
    const std::string rom = (dir / "rom").string();
    vp::Bytes rom_bytes(8192);
    // i * 13 truncated to a byte gives a 8192-byte ROM with varied bytes, so a shifted, cut or
    // padded copy would compare unequal.
    for (std::size_t i = 0; i < rom_bytes.size(); ++i) rom_bytes[i] = static_cast<std::uint8_t>(i * 13);
    vt::write_bytes(rom, rom_bytes);
    vt::write_bytes(dir / "empty", {});
    // A ROM of any other size is refused as it is read; a long one is not read beyond its 8,193rd byte.
    vt::write_bytes(dir / "short", vp::Bytes(rom_bytes.begin(), rom_bytes.end() - 1));
    // Files of 8,193 bytes and of 2^30 bytes, the second one large enough that a loader reading it
    // whole would be slow.
    vt::write_sparse(dir / "long", rom_bytes, 8193);
    vt::write_sparse(dir / "huge", rom_bytes, std::uint64_t{1} << 30);

    // Every profile goes through parse_options first, so these rows use the same options as the
    // command line.
    auto profile = [](std::vector<std::string> args) { return vp::build_pmd_profile(vp::parse_options(args)); };
    // "none" yields no profile at all, not an empty one.
    EXPECT_FALSE(profile({"--pmd-driver", "none"}).has_value());

    // With no arguments the default profile is OPN with no rhythm ROM, which is why DriverCheck
    // refuses "--opna-rom" without a driver.
    const auto opn = profile({});
    ASSERT_TRUE(opn.has_value());
    EXPECT_EQ(opn->board, vp::pmd::Board::opn);
    EXPECT_EQ(opn->clock, 3'993'600u);
    EXPECT_TRUE(opn->rhythm_rom.empty());

    // Both OPNA boards run at 7,987,200, twice the OPN clock of 3,993,600, and keep the ROM bytes
    // exactly as they were read.
    const auto b2 = profile({"--pmd-driver", "pmdb2", "--opna-rom", rom});
    ASSERT_TRUE(b2.has_value());
    EXPECT_EQ(b2->board, vp::pmd::Board::opna_b2);
    EXPECT_EQ(static_cast<int>(b2->board), 1);
    EXPECT_EQ(b2->clock, 7'987'200u);
    EXPECT_EQ(b2->rhythm_rom, rom_bytes);

    const auto b86 = profile({"--pmd-driver", "pmd86", "--opna-rom", rom});
    ASSERT_TRUE(b86.has_value());
    // The enum values are pinned (opna_b2 is 1, pmd86 is 2), so reordering Board would fail here.
    EXPECT_EQ(static_cast<int>(b86->board), 2);
    EXPECT_EQ(b86->clock, 7'987'200u);

    struct Failure {
        std::vector<std::string> args;
        const char* message;
    };
    // A missing or empty "--opna-rom" is refused by name before any file is opened. The other rows
    // fail as the file is opened or read.
    const Failure failures[] = {
        {{"--pmd-driver", "pmd86"}, "OPNA profile requires --opna-rom FILE"},
        {{"--pmd-driver", "pmdb2", "--opna-rom", ""}, "OPNA profile requires --opna-rom FILE"},
        {{"--pmd-driver", "pmd86", "--opna-rom", (dir / "missing").string()}, "cannot open input file"},
        {{"--pmd-driver", "pmd86", "--opna-rom", (dir / "empty").string()}, "empty input file"},
        {{"--pmd-driver", "pmd86", "--opna-rom", (dir / "short").string()}, "OPNA rhythm ROM size"},
        {{"--pmd-driver", "pmdb2", "--opna-rom", (dir / "long").string()}, "OPNA rhythm ROM size"},
        {{"--pmd-driver", "pmd86", "--opna-rom", (dir / "huge").string()}, "OPNA rhythm ROM size"},
        // Not regular files, refused before they are read.
        {{"--pmd-driver", "pmd86", "--opna-rom", (dir / "fifo" / "rom").string()}, "cannot open input file"},
        {{"--pmd-driver", "pmdb2", "--opna-rom", (dir / "device" / "rom").string()}, "cannot open input file"},
        {{"--pmd-driver", "pmd86", "--opna-rom", (dir / "directory" / "rom").string()}, "cannot open input file"},
        {{"--pmd-driver", "pmdb2", "--opna-rom", "/dev/zero"}, "cannot open input file"},
    };
    // Runs before the loop, because the last failure rows name paths under the fifo, device and
    // directory entries it sets up.
    vt::not_regular_files(dir.path(), "rom");
    for (const auto& f : failures) {
        try {
            profile(f.args);
            // Reached only when a failure row loads a profile; EXPECT_STREQ then demands the exact
            // message.
            ADD_FAILURE() << "no failure for " << ::testing::PrintToString(f.args);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), f.message);
        }
    }
}

TEST(Options, TitlePathsFollowTheDriverOrder) {
    // The order of this list is the slot order that title_paths must return.
    const std::vector<std::string> names = {
        "--title-screenshot",     "--options-screenshot",   "--character-screenshot", "--shot-screenshot",
        "--handoff-screenshot",   "--main-screenshot",      "--shooting-screenshots", "--combat-screenshots",
        "--midboss-screenshots",  "--caddel-screenshots",   "--dialog-screenshots",   "--stage2-screenshots",
        "--sevrin-screenshots",   "--stage3-screenshots",   "--tova-screenshots",     "--stage4-screenshots",
        "--tarin-screenshots",    "--kessla-screenshots",   "--stage5-screenshots",   "--ilvane5-screenshots",
        "--stage6-screenshots",   "--ending-screenshots",   "--registration-checks",  "--gameover-checks",
        "--score-route-checks",   "--bomb-checks",          "--extra-checks",         "--vorlane-checks",
        "--sorlane-checks",       "--extra-clear-checks",   "--extra-maine-checks",   "--op-score-checks",
        "--op-ranking-checks",    "--op-music-checks",      "--demo-entry-palette-checks",
    };
    // Guards the count, so a name dropped from or added to the list cannot pass unnoticed.
    ASSERT_EQ(names.size(), 35u);
    std::vector<std::string> args;
    for (const auto& name : names) {
        args.push_back(name);
        // Each value names its own option, so a slot filled from the wrong option shows its source
        // in the failure.
        args.push_back("value of " + name);
    }
    // The other options go elsewhere and must not show up among the 35.
    for (const char* other : {"--startup-checks", "--pause-checks", "--sound-checks", "--save-dir", "--member"}) {
        args.push_back(other);
        args.push_back("elsewhere");
    }
    // Checking each slot by position also proves that none of the five other options landed in any
    // of the 35.
    const vp::TitlePaths paths = vp::title_paths(vp::parse_options(args));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(paths[i], "value of " + names[i]) << i;

    // With no path options, every slot is an empty path.
    const vp::TitlePaths empty = vp::title_paths(vp::parse_options({"--archive", "a", "--title"}));
    for (const auto& path : empty) EXPECT_EQ(path, "");
}
