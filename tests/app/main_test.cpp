/*
 * Tests `run_main` and the helpers it relies on: BMP building, the FNV-1a hash, output writing,
 * option handling in title mode, member extraction, and how game sources are checked and bounded.
 * `run` drives `run_main` with string streams in place of stdout and stderr, and passes a title
 * callback that only records what it was given, so no title ever plays. `without` rebuilds the
 * small test archive minus chosen members. Each test writes its archives or HDI images into a
 * temporary directory. It then compares the exit status, the printed output and the `vesk-rodu64:
 * <message>` error line.
 */
#include "app/main.hpp"

#include "app/assets.hpp"
#include "app/fat12.hpp"
#include "app/options.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"
#include "support/fat12_builder.hpp"
#include "support/par_writer.hpp"
#include "support/pi_encoder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Returns the `what()` text of any `std::exception` the action throws, or an empty string when it
// returns normally. Cases can then put "" beside real messages to mean success. An exception not
// derived from `std::exception` still propagates.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// What the title-mode driver received.
struct TitleCall {
    // Number of times the title driver ran. Tests expect 0 or 1.
    int calls = 0;
    vp::PiImage op1, slb1;
    vp::Bytes sft1, sft2, car, sl;
    vp::MainAssets assets;
    vp::TitlePaths paths;
    bool interactive = false;
};

struct MainRun {
    int status = -1;
    std::string out, err;
    TitleCall title;
};

// Calls `run_main` with the given arguments. The callback stores every input in `r.title` instead
// of starting the title, so each test can inspect exactly what title mode would have received.
MainRun run(const std::vector<std::string>& args) {
    MainRun r;
    std::ostringstream out, err;
    r.status = vp::run_main(
        args, out, err,
        [&r](const vp::PiImage& op1, const vp::Bytes& sft1, const vp::Bytes& sft2, const vp::Bytes& car,
             const vp::PiImage& slb1, const vp::Bytes& sl, const vp::MainAssets& assets, const vp::TitlePaths& paths,
             bool interactive) {
            ++r.title.calls;
            // The aggregate assignment replaces the whole struct, so the count just incremented is
            // fed back in as its first field. The remaining values follow the field order of
            // `TitleCall` (op1, slb1, sft1, sft2, car, sl), not the order of the callback's
            // parameters.
            r.title = {r.title.calls, op1, slb1, sft1, sft2, car, sl, assets, paths, interactive};
        });
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Copies every member of the small archive, in the fixed order below, into a new PAR, skipping the
// names in `removed`. A removed name that is not in the list matches nothing and changes nothing.
vp::Bytes without(const std::set<std::string>& removed) {
    const vp::Bytes full = vt::small_op_archive();
    std::vector<vt::ParMember> members;
    for (const char* name : {"OP1.PI", "TINY.PI", "SL.CD2", "SLB1.PI", "CAR.CD2", "SFT2.CD2", "SFT1.CD2", "QIM00.PI",
                             "OP0B.PI", "OP1B.PI", "OP2B.PI", "OP3B.PI", "OP4B.PI", "OP5B.PI", "QIM01.BFT",
                             "QIM02.BFT", "QIM03.BFT", "QIM04.BFT"}) {
        if (!removed.count(name)) members.push_back({.name = name, .data = vp::archive_member(full, name)});
    }
    return vt::write_par(members);
}

}  // namespace

// Worked case: pixel bytes 0x01 and 0x23 give colours 0, 1, 2, 3, high nibble first. Palette bytes
// come in R, G, B order per colour, and a level n becomes n×0x11. Colour 0 (0x1F, 0x2E, 0x3D) is
// therefore written B, G, R as 0x33, 0x22, 0x11.
TEST(Bmp, LayoutOfASmallPicture) {
    vp::PiImage image;
    image.width = 4;
    image.height = 1;
    image.pixels = {0x01, 0x23};
    // Low nibbles are noise: only the high nibble carries the level.
    const std::uint8_t palette[12] = {0x1F, 0x2E, 0x3D, 0xF0, 0x01, 0x8F, 0x40, 0x50, 0x60, 0xA7, 0xB7, 0xC7};
    std::copy(std::begin(palette), std::end(palette), image.palette.begin());
    // Four 24-bit pixels make a 12-byte row, already a multiple of 4, so the file is 54 + 12 = 66
    // bytes. The pixel data starts at offset 54 and the info header is 40 bytes.
    const vp::Bytes expected = {
        'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                    // file header
        40, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,      // size, width, height, planes, bits
        12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // pixel bytes, resolution, colours
        0x33, 0x22, 0x11, 0x88, 0x00, 0xFF, 0x66, 0x55, 0x44, 0xCC, 0xBB, 0xAA,
    };
    EXPECT_EQ(vp::bmp_file(image), expected);
}

// Six 24-bit pixels make 18 bytes, padded to a 20-byte row, so two rows give 54 + 40 = 94 bytes.
// Offset 2 holds the file size and offset 34 holds the pixel byte count.
TEST(Bmp, RowsAreStoredBottomUpWithPadding) {
    vp::PiImage image;
    image.width = 6;
    image.height = 2;
    image.pixels = {0x11, 0x11, 0x11, 0x12, 0x22, 0x22};  // row 0 colour 1 then row 1: 1, 2, 2, 2, 2, 2
    // With R, G, B palette order, colour 1 is written as 0, 0, 0x11 and colour 2 as 0xFF, 0, 0.
    image.palette[3] = 0x10;                            // colour 1: red level 1
    image.palette[8] = 0xF0;                            // colour 2: blue level 15
    const vp::Bytes bmp = vp::bmp_file(image);
    ASSERT_EQ(bmp.size(), 54u + 2 * 20);
    EXPECT_EQ(bmp[2], 94);
    EXPECT_EQ(bmp[34], 40);
    // The bottom row of the picture comes first.
    const vp::Bytes first_row(bmp.begin() + 54, bmp.begin() + 74);
    const vp::Bytes second_row(bmp.begin() + 74, bmp.end());
    // Picture row 1 is colour 1 followed by five of colour 2, then two zero padding bytes.
    EXPECT_EQ(first_row, (vp::Bytes{0, 0, 0x11, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0}));
    vp::Bytes red_row;
    for (int x = 0; x < 6; ++x) red_row.insert(red_row.end(), {0, 0, 0x11});
    red_row.insert(red_row.end(), {0, 0});
    // Picture row 0, six pixels of colour 1, is stored last.
    EXPECT_EQ(second_row, red_row);
}

// The limit sits where 54 header bytes plus the pixel data would pass 4,294,967,295. The first two
// cases carry no pixel bytes at all, so reaching the check never needs a gigabyte-scale buffer.
TEST(Bmp, RefusesFilesBeyond32BitsBeforeBuildingThem) {
    struct Case {
        std::uint32_t width, height;
        std::size_t pixel_bytes;
        const char* message;
    };
    const Case cases[] = {
        // A stride of 4,294,967,244 bytes for one row: past 4,294,967,241.
        {1'431'655'747, 1, 0, "BMP size overflow"},
        // Two rows of 3 x 2^30 bytes.
        {1u << 30, 2, 0, "BMP size overflow"},
        // A picture whose pixels do not cover its size is refused, not read past its end.
        {4, 2, 3, "BMP size overflow"},
        {4, 2, 4, ""},
    };
    for (const auto& c : cases) {
        vp::PiImage image;
        image.width = c.width;
        image.height = c.height;
        image.pixels.assign(c.pixel_bytes, 0x12);
        // An empty expected message means the BMP was built without throwing.
        EXPECT_EQ(error_of([&] { vp::bmp_file(image); }), c.message) << c.width << "x" << c.height;
    }
}

// An empty input returns the 32-bit FNV-1a offset basis unchanged. The other two values are
// standard FNV-1a results.
TEST(Fnv1a, KnownValues) {
    EXPECT_EQ(vp::fnv1a32({}), 0x811C9DC5u);
    EXPECT_EQ(vp::fnv1a32({'a'}), 0xE40C292Cu);
    EXPECT_EQ(vp::fnv1a32({'f', 'o', 'o', 'b', 'a', 'r'}), 0xBF9CF968u);
}

// The second write must leave only {4}, so an existing file is truncated rather than appended to.
TEST(WriteOutputFile, ReportsBytesThatDoNotReachTheFile) {
    vt::TempDir dir;
    const std::string path = (dir / "x.bmp").string();
    vp::write_output_file(path, {1, 2, 3});
    vp::write_output_file(path, {4});
    EXPECT_EQ(vt::read_bytes(path), vp::Bytes{4});

    // A parent directory that does not exist makes the open itself fail.
    EXPECT_EQ(error_of([&] { vp::write_output_file((dir / "no" / "x.bmp").string(), {1}); }),
              "cannot open output file");
    // A full disk: a small file fails only when its buffer is flushed at close, a large one at once.
    EXPECT_EQ(error_of([] { vp::write_output_file("/dev/full", vp::Bytes(66, 1)); }), "cannot write output file");
    // One MiB of data overflows the stream buffer, so the write fails before the file is closed.
    EXPECT_EQ(error_of([] { vp::write_output_file("/dev/full", vp::Bytes(1 << 20, 1)); }),
              "cannot write output file");
}

// Every title-mode option is given at once, so each can be checked as it reaches the driver.
TEST(RunMain, TitleModeHandsTheTitleInputsOver) {
    vt::TempDir dir;
    const std::string archive = (dir / "op.par").string();
    const vp::Bytes op = vt::small_op_archive();
    vt::write_bytes(archive, op);
    const std::string trace = (dir / "trace").string();

    const MainRun r = run({"--archive", archive, "--title", "--audio", "--mute", "--window-trace", trace,
                       "--window-route-advice", "--save-dir", "saves", "--pmd-driver", "pmd86"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.title.calls, 1);
    // The two PI members arrive decoded, while the CD2 members arrive as raw bytes.
    EXPECT_EQ(r.title.op1, vp::decode_pi(vp::archive_member(op, "OP1.PI")));
    EXPECT_EQ(r.title.slb1, vp::decode_pi(vp::archive_member(op, "SLB1.PI")));
    EXPECT_EQ(r.title.sft1, vp::archive_member(op, "SFT1.CD2"));
    EXPECT_EQ(r.title.sft2, vp::archive_member(op, "SFT2.CD2"));
    EXPECT_EQ(r.title.car, vp::archive_member(op, "CAR.CD2"));
    EXPECT_EQ(r.title.sl, vp::archive_member(op, "SL.CD2"));
    // Guards against one CD2 member being handed over in both SFT slots.
    EXPECT_NE(r.title.sft1, r.title.sft2);
    EXPECT_TRUE(r.title.interactive);

    const vp::MainAssets& a = r.title.assets;
    EXPECT_TRUE(a.muted);
    EXPECT_EQ(a.window_trace, trace);
    EXPECT_TRUE(a.window_route_advice);
    EXPECT_EQ(a.save_dir, "saves");
    EXPECT_TRUE(a.startup_pictures);
    // No sound profile comes from an archive, whatever the driver.
    EXPECT_FALSE(a.pmd_profile.has_value());
    // No path options were given, so every entry of `paths` must stay empty.
    for (const auto& path : r.title.paths) EXPECT_EQ(path, "");
    // Without the window's flags the picture fills the window and a game waits while unfocused.
    EXPECT_FALSE(a.presentation.integer_scale);
    EXPECT_FALSE(a.presentation.fullscreen);
    EXPECT_FALSE(a.presentation.run_unfocused);
}

// Each window flag must set only its own presentation field, whether given alone or together with
// the others.
TEST(RunMain, TheWindowFlagsReachThePresentation) {
    vt::TempDir dir;
    const std::string archive = (dir / "op.par").string();
    vt::write_bytes(archive, vt::small_op_archive());
    struct Case {
        std::vector<std::string> flags;
        bool integer_scale, fullscreen, run_unfocused;
    };
    const Case cases[] = {
        {{"--integer-scale"}, true, false, false},
        {{"--fullscreen"}, false, true, false},
        {{"--run-unfocused"}, false, false, true},
        {{"--run-unfocused", "--fullscreen", "--integer-scale"}, true, true, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--archive", archive, "--title", "--save-dir", "saves"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const MainRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.title.calls, 1);
        const vp::host_window::Presentation& p = r.title.assets.presentation;
        EXPECT_EQ(p.integer_scale, c.integer_scale) << ::testing::PrintToString(c.flags);
        EXPECT_EQ(p.fullscreen, c.fullscreen) << ::testing::PrintToString(c.flags);
        EXPECT_EQ(p.run_unfocused, c.run_unfocused) << ::testing::PrintToString(c.flags);
        // No window placement was requested, so none may be marked valid.
        EXPECT_FALSE(p.placement.valid());
    }
}

// There is no `--title` here, yet the title driver still runs once. With these check options the
// assets come out muted and the run is not interactive.
TEST(RunMain, TitleModeCopiesCheckDirectoriesIntoTheAssets) {
    vt::TempDir dir;
    const std::string archive = (dir / "op.par").string();
    vt::write_bytes(archive, vt::small_op_archive());
    const MainRun r = run({"--archive", archive, "--startup-checks", "st", "--pause-checks", "pa",
                       "--sampled-input-checks", "sa", "--sound-checks", "so", "--sound-scene-checks", "sc",
                       "--resident-sound-checks", "re", "--bomb-checks", "bo", "--title-screenshot", "t.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const vp::MainAssets& a = r.title.assets;
    EXPECT_EQ(a.startup_checks, "st");
    EXPECT_EQ(a.pause_checks, "pa");
    EXPECT_EQ(a.sampled_input_checks, "sa");
    EXPECT_EQ(a.sound_checks, "so");
    EXPECT_EQ(a.sound_scene_checks, "sc");
    EXPECT_EQ(a.resident_sound_checks, "re");
    EXPECT_TRUE(a.startup_pictures);
    EXPECT_TRUE(a.muted);
    EXPECT_FALSE(r.title.interactive);
    EXPECT_EQ(r.title.paths[vp::title_screenshot], "t.bmp");
    // The value of `--bomb-checks` lands in `paths` at index 25.
    EXPECT_EQ(r.title.paths[25], "bo");
}

// Each case removes one member together with members that come after it in the read order OP1.PI,
// SL.CD2, SLB1.PI, CAR.CD2, SFT2.CD2, SFT1.CD2. The error must name that first member, which shows
// the inputs are read in this order.
TEST(RunMain, TitleInputsAreReadInOrder) {
    vt::TempDir dir;
    struct Case {
        std::set<std::string> removed;
        const char* message;
    };
    const Case cases[] = {
        {{"OP1.PI", "SFT1.CD2"}, "PAR member missing: OP1.PI"},
        {{"SL.CD2", "SLB1.PI", "SFT1.CD2"}, "PAR member missing: SL.CD2"},
        {{"SLB1.PI", "CAR.CD2"}, "PAR member missing: SLB1.PI"},
        {{"CAR.CD2", "SFT2.CD2"}, "PAR member missing: CAR.CD2"},
        {{"SFT2.CD2", "SFT1.CD2"}, "PAR member missing: SFT2.CD2"},
        {{"SFT1.CD2"}, "PAR member missing: SFT1.CD2"},
    };
    for (const auto& c : cases) {
        const std::string archive = (dir / "op.par").string();
        // The same archive path is overwritten for each case.
        vt::write_bytes(archive, without(c.removed));
        const MainRun r = run({"--archive", archive, "--title"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("vesk-rodu64: ") + c.message + "\n");
        // A missing member stops the run before the title driver is called.
        EXPECT_EQ(r.title.calls, 0);
    }
}

// An archive alone cannot serve these options, and each one fails with the same message.
TEST(RunMain, MainDataOptionsNeedACompleteHdi) {
    vt::TempDir dir;
    const std::string archive = (dir / "op.par").string();
    vt::write_bytes(archive, vt::small_op_archive());
    const std::vector<std::string> need = {
        "--setup-checks", "--configuration-checks", "--demo-checks", "--demo-pictures",
        "--demo-entry-palette-checks", "--op-music-checks", "--op-ranking-checks", "--op-score-checks",
        "--extra-maine-checks", "--extra-clear-checks", "--sorlane-checks", "--vorlane-checks", "--extra-checks",
        "--main-screenshot", "--shooting-screenshots", "--caddel-screenshots", "--ending-screenshots",
    };
    for (const auto& option : need) {
        const MainRun r = run({"--archive", archive, option, "x"});
        EXPECT_EQ(r.err, "vesk-rodu64: MAIN screenshots require a complete VESK HDI\n") << option;
        EXPECT_EQ(r.status, 1);
    }
    const std::vector<std::string> fine = {
        "--title-screenshot", "--options-screenshot", "--character-screenshot", "--shot-screenshot",
        "--handoff-screenshot", "--registration-checks", "--gameover-checks", "--score-route-checks",
        "--bomb-checks", "--startup-checks", "--sound-checks", "--pause-checks",
    };
    // These options need only the opening archive, and each one leads into title mode.
    for (const auto& option : fine) {
        const MainRun r = run({"--archive", archive, option, "x"});
        EXPECT_EQ(r.status, 0) << option << ": " << r.err;
        EXPECT_EQ(r.title.calls, 1) << option;
    }
}

// Each case pairs a bad source with a later fault, and the message shows which check runs first.
// "PMD" is refused as a driver name while "pmd86" and "none" are accepted elsewhere. A rhythm ROM
// is refused in title mode because an archive yields no OPNA profile.
TEST(RunMain, SourceIsReadBeforeTheDriverIsChecked) {
    vt::TempDir dir;
    const std::string archive = (dir / "op.par").string();
    vt::write_bytes(archive, vt::small_op_archive());
    vt::write_bytes(dir / "empty", {});
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--hdi", (dir / "missing.hdi").string(), "--member", "OP1.PI", "--pmd-driver", "PMD"},
         "cannot open input file"},
        {{"--archive", (dir / "missing").string(), "--title", "--opna-rom", "r"}, "cannot open input file"},
        {{"--archive", (dir / "empty").string(), "--title"}, "empty input file"},
        {{"--hdi", (dir / "empty").string(), "--title"}, "empty input file"},
        {{"--hdi", archive, "--title"}, "short PC-98 HDI"},
        {{"--archive", archive, "--member", "OP1.PI", "--pmd-driver", "PMD"},
         "PMD driver must be none, pmd, pmd86 or pmdb2"},
        {{"--archive", archive, "--title", "--opna-rom", "r"}, "rhythm ROM belongs to an OPNA profile"},
        {{"--archive", archive, "--member", "NOPE.PI"}, "PAR member missing: NOPE.PI"},
        {{"--archive", archive, "--member", "SL.CD2"}, "PI magic missing"},
    };
    // Nothing may reach stdout when the run fails.
    for (const auto& c : cases) {
        const MainRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("vesk-rodu64: ") + c.message + "\n") << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "");
    }
}

// A game source that is not a regular file is refused before it is read: a FIFO no one writes
// would hang the run, /dev/zero (directly or through a link) would fill the memory.
TEST(RunMain, GameSourcesThatAreNotFilesAreRefused) {
    // Every kind of non-regular source is tried in each of the three ways a game source can be
    // named.
    vt::TempDir dir;
    std::vector<std::string> sources = {"/dev/zero"};
    for (const vt::NotAFile& f : vt::not_regular_files(dir.path(), "game")) sources.push_back(f.path.string());
    for (const std::string& source : sources) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--hdi", source, "--member", "OP1.PI"},
                                                     {"--archive", source, "--member", "OP1.PI"},
                                                     {"--hdi", source, "--title"}}) {
            const MainRun r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "vesk-rodu64: cannot open input file\n") << ::testing::PrintToString(args);
            EXPECT_EQ(r.out, "");
        }
    }
}

// A game source longer than the game can have (a whole hard disk named by mistake) is read only as
// far as the volume reaches: the image's volume, or the largest file such a volume holds.
TEST(RunMain, OversizedSourcesAreReadOnlyAsFarAsTheVolumeReaches) {
    vt::TempDir dir;
    const vp::Bytes op = vt::small_op_archive();
    const vp::PiImage tiny = vp::decode_pi(vp::archive_member(op, "TINY.PI"));
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08X", vp::fnv1a32(tiny.pixels));
    const std::string tiny_line = std::string(" 4x1 FNV32=") + hash + "\n";

    // An HDI holding one file whose size is exactly the volume end.
    const vp::Bytes image = vt::build_hdi({{"ZEPHRAEDDAT", op}});
    ASSERT_EQ(image.size(), vp::kHdiVolumeEnd);
    // The real image followed by zeros far past the volume. Extraction must still work from the
    // first `kHdiVolumeEnd` bytes.
    vt::write_sparse(dir / "disk.hdi", image, 3 * vp::kHdiVolumeEnd + 12345);
    // An image of zeros only fails on its FAT12 geometry, not on its size.
    vt::write_sparse(dir / "zeros.hdi", {}, 3 * vp::kHdiVolumeEnd);
    vt::write_sparse(dir / "op.par", op, 3 * vp::kLargestVolumeFile);

    // Members that end exactly at the bound and start at it.
    const vp::Bytes pi = vp::archive_member(op, "TINY.PI");
    const std::uint32_t bound = vp::kLargestVolumeFile;
    // `AT.PI` ends on the last byte before the bound, and `PAST.PI` starts exactly at it.
    const auto at = static_cast<std::uint32_t>(bound - pi.size());
    const vp::Bytes far = vt::write_par(
        {{.name = "AT.PI", .data = pi, .offset = at}, {.name = "PAST.PI", .data = pi, .offset = bound}});
    vt::write_sparse(dir / "far.par", far, bound + 4096);
    {
        // Writes the member bytes at both offsets, so `PAST.PI` has real data in the file. Its
        // refusal can then come only from reading stopping at the bound.
        std::fstream out(dir / "far.par", std::ios::binary | std::ios::in | std::ios::out);
        for (const std::uint32_t offset : {at, bound}) {
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(reinterpret_cast<const char*>(pi.data()), static_cast<std::streamsize>(pi.size()));
        }
        // Confirms both writes succeeded before the cases rely on them.
        ASSERT_TRUE(out.good());
    }

    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"--hdi", (dir / "disk.hdi").string(), "--member", "TINY.PI"}, "TINY.PI" + tiny_line, ""},
        {{"--hdi", (dir / "zeros.hdi").string(), "--member", "TINY.PI"}, "",
         "vesk-rodu64: unexpected VESK FAT12 geometry\n"},
        {{"--archive", (dir / "op.par").string(), "--member", "TINY.PI"}, "TINY.PI" + tiny_line, ""},
        {{"--archive", (dir / "far.par").string(), "--member", "AT.PI"}, "AT.PI" + tiny_line, ""},
        {{"--archive", (dir / "far.par").string(), "--member", "PAST.PI"}, "",
         "vesk-rodu64: PAR member outside archive\n"},
    };
    for (const Case& c : cases) {
        const MainRun r = run(c.args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
        // The status is 0 exactly when no error line is expected.
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    }
}

TEST(RunMain, ExtractionPrintsTheSummaryLine) {
    vt::TempDir dir;
    const std::string archive = (dir / "op.par").string();
    const vp::Bytes op = vt::small_op_archive();
    vt::write_bytes(archive, op);
    const vp::PiImage tiny = vp::decode_pi(vp::archive_member(op, "TINY.PI"));
    char hash[9];
    // Eight uppercase hex digits plus the terminating null fill the 9-byte buffer.
    std::snprintf(hash, sizeof hash, "%08X", vp::fnv1a32(tiny.pixels));

    // "none" is an accepted driver, and extraction never enters title mode.
    const MainRun r = run({"--archive", archive, "--member", "TINY.PI", "--pmd-driver", "none"});
    EXPECT_EQ(r.status, 0);
    // The summary line gives the member name, the picture size as width x height, and the hash of
    // the unpacked pixels.
    EXPECT_EQ(r.out, std::string("TINY.PI 4x1 FNV32=") + hash + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.title.calls, 0);
}

// A source and an output in a folder named outside ASCII: the same line and the same BMP bytes as
// under ASCII names.
TEST(RunMain, ExtractionReadsAndWritesNamesOutsideAscii) {
    vt::TempDir dir;
    const std::string folder = (dir.path() / "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0").native();
    std::filesystem::create_directory(folder);
    vt::write_bytes(dir / "op.par", vt::small_op_archive());
    // A second copy of the same archive, under a name outside ASCII.
    vt::write_bytes(folder + "/\xE7\x94\xBB\xE5\x83\x8F.par", vt::small_op_archive());

    const MainRun ascii = run({"--archive", (dir / "op.par").native(), "--member", "OP1.PI", "--output",
                               (dir / "x.bmp").native()});
    const MainRun named = run({"--archive", folder + "/\xE7\x94\xBB\xE5\x83\x8F.par", "--member", "OP1.PI",
                               "--output", folder + "/\xE7\xB5\xB5.bmp"});
    ASSERT_EQ(ascii.status, 0) << ascii.err;
    ASSERT_EQ(named.status, 0) << named.err;
    // The summary line names the member rather than the path, so both runs must print identical
    // text.
    EXPECT_EQ(named.out, ascii.out);
    // The BMP written under the non-ASCII name must match the ASCII run byte for byte.
    EXPECT_EQ(vt::read_bytes(folder + "/\xE7\xB5\xB5.bmp"), vt::read_bytes(dir / "x.bmp"));
}
