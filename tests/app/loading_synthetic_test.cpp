// The synthetic game checked against the readers: every file is what its format's reader accepts,
// with the geometry the game's users of it expect.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/fat12.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "main/dialog.hpp"
#include "main/dialog_script.hpp"
#include "main/stage_background.hpp"
#include "main/stage_program.hpp"
#include "support/fixture_tree.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"
#include "support/temp_dir.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// True when tail is a suffix of s. The size check runs first, so the offset given to compare never
// wraps below zero. An empty tail always matches.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Builds the synthetic game's HDI image and reads both archives and the program back through the
// FAT12 volume. Each member must come back byte for byte. Its name's suffix then picks the reader
// that must accept it: PI pictures, sprite sheets, CDG sheets or plain bitmaps.
TEST(SyntheticGame, EveryFileReadsBackThroughItsFormat) {
    const vt::SyntheticGame game = vt::synthetic_game();
    const vp::Bytes image = game.hdi();
    const vp::Fat12 volume(image);
    // Volume names are given in eleven characters: the base padded to eight characters, then the
    // extension, as MAIN    EXE shows.
    const vp::Bytes op = volume.game_file("ZEPHRAEDDAT");
    const vp::Bytes main = volume.game_file("KOVAZEPHRA ");
    EXPECT_EQ(volume.game_file("MAIN    EXE"), game.main_exe);
    // Loops over the two member maps by address. Comparing the pointer with the OP map's address
    // picks the read-back archive in which that map's members must be found.
    for (const auto* files : {&game.op, &game.main}) {
        const vp::Bytes& archive = files == &game.op ? op : main;
        for (const auto& [name, bytes] : *files) {
            // ASSERT ends the test at the first member that differs, before any reader is handed
            // wrong bytes.
            ASSERT_EQ(vp::archive_member(archive, name), bytes) << name;
            if (ends_with(name, ".PI")) {
                const vp::PiImage picture = vp::decode_pi(bytes);
                EXPECT_EQ(picture, vt::synthetic_picture(name)) << name;
                EXPECT_EQ(picture.width, 640u);
                EXPECT_EQ(picture.height, 400u);
            } else if (ends_with(name, ".BFT") || ends_with(name, ".BMT") || name == "ST04.BB1" ||
                       name == "ST04.BB2") {
                EXPECT_NO_THROW(vp::sprite::Sheet{bytes}) << name;
            } else if (ends_with(name, ".CDG") || ends_with(name, ".CD2")) {
                EXPECT_NO_THROW(vp::CdgSheet{bytes}) << name;
            } else if (ends_with(name, ".BB")) {
                // A name ending exactly in .BB is a bare bitmap, checked only by its 2048-byte
                // size. This branch must come before the next one. That one catches .BB followed
                // by more characters, such as ST05.BB9, and would otherwise parse these bitmaps as
                // sprite sheets.
                EXPECT_EQ(bytes.size(), 2048u) << name;
            } else if (name.find(".BB") != std::string::npos) {
                EXPECT_NO_THROW(vp::sprite::Sheet{bytes}) << name;  // the dialogues' sprite files
            }
        }
    }
    // Pictures differ by their palettes.
    EXPECT_NE(vt::synthetic_picture("OP0B.PI").palette, vt::synthetic_picture("OP1B.PI").palette);
}

// Pins the geometry the game's code relies on: each sheet's cel size, count and palette flag. It
// then checks the bank entries the dialogues append into, the particle cels, the Music Room text
// layout, the CDG sheets, the tile files and the demo recordings' sizes.
TEST(SyntheticGame, SheetsHaveTheGeometryTheirUsersExpect) {
    const vt::SyntheticGame game = vt::synthetic_game();
    // One expected sprite sheet: cel width and height in pixels, number of cels, and whether the
    // file carries its own palette.
    struct Bfnt {
        const char* name;
        std::uint32_t width, height, count;
        bool palette;
    };
    const Bfnt bfnts[] = {
        {"PAVO.BFT", 32, 48, 8, false},  {"KESS.BFT", 32, 48, 8, false},  {"PAVO16.BFT", 16, 16, 100, false},
        {"PAVO32.BFT", 32, 32, 24, false}, {"PAVOD.BFT", 48, 48, 1, false}, {"ST00.BFT", 32, 32, 12, false},
        {"ST00.BMT", 64, 32, 12, true},  {"ST01.BFT", 32, 32, 18, false}, {"ST02.BFT", 32, 32, 16, false},
        {"ST03.BFT", 32, 32, 28, false}, {"ST04.BFT", 32, 32, 12, true},  {"ST05.BFT", 32, 32, 16, true},
        {"ST06.BFT", 32, 32, 24, true},  {"ST01.BMT", 64, 64, 16, true},  {"ST02.BMT", 64, 64, 4, true},
        {"ST03.BMT", 64, 64, 8, true},   {"GAMEFT.BFT", 8, 8, 256, false}, {"ST04.BB1", 64, 64, 1, true},
        {"ST04.BB2", 48, 96, 8, false},
    };
    // The map's at() throws for an absent name, so a sheet missing from the game fails the test
    // instead of being read from empty bytes.
    for (const Bfnt& b : bfnts) {
        const vp::sprite::Sheet sheet(game.main.at(b.name));
        EXPECT_EQ(sheet.width, b.width) << b.name;
        EXPECT_EQ(sheet.height, b.height) << b.name;
        EXPECT_EQ(sheet.count, b.count) << b.name;
        EXPECT_EQ(sheet.has_palette, b.palette) << b.name;
    }
    // The stage-5 dialogue appends both files to a bank emptied down to entry 128: the 64x64 cel
    // becomes entry 128, the eight 48x96 cels entries 129 to 136, and 137 is the next free entry.
    EXPECT_EQ(128 + vp::sprite::Sheet(game.main.at("ST04.BB1")).count + vp::sprite::Sheet(game.main.at("ST04.BB2")).count,
              137u);
    // The stage-6 fight's bank: BB1 to BB7 and BB9 appended from entry 128 give entries 128, 136,
    // 142, 150, 158, 166, 174 and 182, and 190 the next free one.
    std::uint32_t entry = 128;
    // Holds the entry at which each file in the loop below starts, in loop order.
    std::vector<std::uint32_t> entries;
    // Each file starts where the one before it ended, and entry is the running next free entry.
    // With cel counts 8, 6, 8, 8, 8, 8, 8 and 8, the starts are 128, 136 (128+8), 142 (136+6),
    // then steps of eight up to 182, and the end is 182+8 = 190.
    for (const char* name : {"ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4", "ST05.BB5", "ST05.BB6", "ST05.BB7",
                             "ST05.BB9"}) {
        const vp::sprite::Sheet sheet(game.main.at(name));
        // ST05.BB9 is the only file with 32x32 cels. The others hold 48x96 cels. ST05.BB2 is the
        // only one with six cels instead of eight.
        const bool small = std::string(name) == "ST05.BB9";
        EXPECT_EQ(sheet.width, small ? 32u : 48u) << name;
        EXPECT_EQ(sheet.height, small ? 32u : 96u) << name;
        EXPECT_EQ(sheet.count, std::string(name) == "ST05.BB2" ? 6u : 8u) << name;
        entries.push_back(entry);
        entry += sheet.count;
    }
    EXPECT_EQ(entries, (std::vector<std::uint32_t>{128, 136, 142, 150, 158, 166, 174, 182}));
    EXPECT_EQ(entry, 190u);
    // The backdrop's particles are sprites 120 to 125: cels 92 to 97 of the 16x16 sheet, drawn as
    // one-colour masks, so none may be blank.
    const vp::sprite::Sheet effects(game.main.at("PAVO16.BFT"));
    // Looks in each cel for a non-zero pixel. The !lit in both loop conditions stops the scan at
    // the first one found.
    for (std::uint32_t cel = 92; cel <= 97; ++cel) {
        bool lit = false;
        for (std::uint32_t y = 0; y < 16 && !lit; ++y)
            for (std::uint32_t x = 0; x < 16 && !lit; ++x) lit = effects.pixel(cel, x, y) != 0;
        EXPECT_TRUE(lit) << cel;
    }
    // SCNUM2.BFT, which the loader hands to the registration scene as its score digits, is pinned
    // only by its count of 20 cels.
    EXPECT_EQ(vp::sprite::Sheet(game.op.at("SCNUM2.BFT")).count, 20u);
    // The ranking's digits and difficulty labels, the setup windows.
    const Bfnt op_bfnts[] = {
        {"SCNUM.BFT", 16, 16, 10, false}, {"HI_M.BFT", 64, 16, 10, false}, {"MSWIN.BFT", 16, 16, 16, false}};
    // Only cel size and count are pinned for these three sheets. Their palette flag is not
    // checked.
    for (const Bfnt& b : op_bfnts) {
        const vp::sprite::Sheet sheet(game.op.at(b.name));
        EXPECT_EQ(sheet.width, b.width) << b.name;
        EXPECT_EQ(sheet.height, b.height) << b.name;
        EXPECT_EQ(sheet.count, b.count) << b.name;
    }
    // The Music Room's comments: 22 blocks of 20 lines of 40 bytes, some lines hidden by ";".
    const vp::Bytes& comments = game.op.at("_MUSIC.TXT");
    // 22 blocks x 20 lines x 40 bytes = 17600, so the 440 lines scanned below cover the file
    // exactly.
    ASSERT_EQ(comments.size(), 17600u);
    std::size_t hidden = 0;
    // Each 40-byte line ends in a newline at byte 39. A ';' at byte 0 marks the line as hidden.
    for (std::size_t line = 0; line < 440; ++line) {
        EXPECT_EQ(comments[line * 40 + 39], '\n') << line;
        hidden += comments[line * 40] == ';' ? 1 : 0;
    }
    // With 22 blocks, more than 22 hidden lines means at least one block hides two or more of its
    // lines.
    EXPECT_GT(hidden, 22u);
    // A block is 20 x 40 = 800 bytes, so 3 * 800 is the first byte of the fourth block's first
    // line.
    EXPECT_EQ(comments[3 * 800], ';');  // a first line, which is shown all the same
    // One expected CDG sheet: op picks the OP archive over the main one, and layout and count are
    // compared with what CdgSheet reports.
    struct Cdg {
        const char* name;
        bool op;
        std::uint32_t width, height, layout, count;
    };
    const Cdg cdgs[] = {
        {"ST00BK.CDG", false, 384, 128, 0, 1}, {"ST01BK.CDG", false, 384, 112, 0, 1},
        {"ST03BK.CDG", false, 256, 256, 0, 1}, {"ST03BK2.CDG", false, 256, 256, 0, 1},
        {"ST04BK.CDG", false, 288, 256, 0, 1}, {"ST06BK.CDG", false, 384, 192, 0, 1},
        {"BSS1.CD2", false, 128, 128, 1, 4},   {"KAO3.CD2", false, 128, 128, 1, 4},
        {"KAO2.CD2", false, 128, 128, 1, 3},   {"BSS5.CD2", false, 128, 128, 1, 2},
        {"BSS6.CD2", false, 128, 128, 1, 1},
        {"ST04.CDG", false, 96, 80, 0, 1},     {"SL.CD2", true, 256, 244, 0, 2},
        {"SFT1.CD2", true, 96, 16, 2, 10},     {"SFT2.CD2", true, 96, 16, 2, 24},
        {"CAR.CD2", true, 32, 16, 1, 2},
    };
    for (const Cdg& c : cdgs) {
        const vp::Bytes& bytes = (c.op ? game.op : game.main).at(c.name);
        const vp::CdgSheet sheet(bytes);
        EXPECT_EQ(sheet.width, c.width) << c.name;
        EXPECT_EQ(sheet.height, c.height) << c.name;
        EXPECT_EQ(sheet.layout, c.layout) << c.name;
        EXPECT_EQ(sheet.count, c.count) << c.name;
    }
    // The stage-4 CDG's byte length is pinned exactly, beyond the geometry checked above.
    EXPECT_EQ(game.main.at("ST04.CDG").size(), 3856u);
    // Tile files: magic, count and size.
    const std::pair<const char*, std::uint32_t> tiles[] = {{"ST01.MPN", 75}, {"ST02.MPN", 84}, {"ST03.MPN", 89},
                                                           {"ST04.MPN", 84}, {"ST05.MPN", 14}, {"ST06.MPN", 64}};
    // A tile file opens with the four bytes MPTN. Byte 4 holds the tile count minus one, so one
    // byte caps it at 256. The length is 54 plus 128 per tile: ST05.MPN with 14 tiles is 54 + 1792
    // = 1846 bytes.
    for (const auto& [name, count] : tiles) {
        const vp::Bytes& mpn = game.main.at(name);
        EXPECT_EQ(std::string(mpn.begin(), mpn.begin() + 4), "MPTN") << name;
        EXPECT_EQ(mpn[4] + 1u, count) << name;
        EXPECT_EQ(mpn.size(), 54 + 128u * count) << name;
    }
    // DEMO1.REC to DEMO4.REC are each exactly 8000 bytes.
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(game.main.at("DEMO" + std::to_string(d) + ".REC").size(), 8000u);
}

// Two calls build equal archives. Members changed or erased in one copy appear only in the archive
// built from that copy.
TEST(SyntheticGame, IsDeterministicAndOverridable) {
    vt::SyntheticGame a = vt::synthetic_game();
    const vt::SyntheticGame b = vt::synthetic_game();
    EXPECT_EQ(a.op_archive(), b.op_archive());
    EXPECT_EQ(a.main_archive(), b.main_archive());
    // Replaces one member and drops another on copy a only, then rebuilds its main archive from
    // the edited map.
    a.main["ST01.STD"] = {1, 2, 3};
    a.main.erase("ST05.BB9");
    const vp::Bytes main = a.main_archive();
    EXPECT_EQ(vp::archive_member(main, "ST01.STD"), (vp::Bytes{1, 2, 3}));
    // Asking the archive for a member it lacks throws runtime_error.
    EXPECT_THROW(vp::archive_member(main, "ST05.BB9"), std::runtime_error);
    EXPECT_EQ(vt::synthetic_game().main.count("ST05.BB9"), 1u);  // the shared game is untouched
}

// The gaiji builder's bank is 32 + 10 + 8192 bytes, the 10 being the builder's argument. Its
// 8192-byte glyph area holds 256 glyphs of 32 bytes. Glyph 3 therefore starts 96 bytes into that
// area, where its first word 0x8001 is stored high byte first.
TEST(SyntheticGame, GaijiBankIsAlsoAnEightByEightSheet) {
    const vp::Bytes bank = vt::GaijiBuilder(10).glyph(3, {0x8001}).build();
    ASSERT_EQ(bank.size(), 32u + 10 + 8192);
    EXPECT_EQ(bank[32 + 10 + 96], 0x80);
    EXPECT_EQ(bank[32 + 10 + 97], 0x01);
    // The same bytes also parse as a sprite sheet of 256 cels.
    const vp::sprite::Sheet sheet(bank);
    EXPECT_EQ(sheet.count, 256u);
}

#ifdef VESK_EXE
// Built only when VESK_EXE names the program. It runs the vesk-synthetic tool from the build
// directory and compares its image and ROM with the in-process generators. The main program must
// then read a member from that image. Finally it checks the tool's usage error and its demo check.
TEST(SyntheticGame, ToolWritesAnImageTheProgramReads) {
    vt::TempDir dir;
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-synthetic";
    // The image's directory need not exist yet.
    const auto made = vt::run_command(tool + " " + (dir / "new" / "game.hdi").string() + " --font " +
                                      (dir / "font.bmp").string() + " --rom " + (dir / "rhythm.rom").string());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(vt::read_bytes(dir / "rhythm.rom"), vt::synthetic_rhythm_rom());
    EXPECT_EQ(vt::read_bytes(dir / "new" / "game.hdi"), vt::synthetic_game().hdi());
    // Moves the image beside font.bmp and rhythm.rom before the main program opens it.
    std::filesystem::rename(dir / "new" / "game.hdi", dir / "game.hdi");
    EXPECT_NO_THROW(vp::dialog::Font(vt::read_bytes(dir / "font.bmp")));
    // For --member, the program's output starts with the member's name and picture size. Only the
    // first 14 characters are compared.
    const auto run = vt::run_command(std::string(VESK_EXE) + " --hdi " + (dir / "game.hdi").string() + " --member MS.PI");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 14), "MS.PI 640x400 ");
    // Run with no arguments, the tool prints its usage line and exits with status 2.
    const auto usage = vt::run_command(tool);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err,
              "usage: vesk-synthetic OUT.hdi [--font-bmp OUT.bmp] [--rom OUT.rom] [--checkpoints DIR] "
              "[--fixtures DIR] | --check-demos\n");
    // --check-demos on its own succeeds without an image path.
    const auto demos = vt::run_command(tool + " --check-demos");
    EXPECT_EQ(demos.status, 0) << demos.err;
}

namespace {

// Lists the names directly inside dir, sorted by the set. directory_iterator does not descend into
// subfolders and throws when dir does not exist.
std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// The image's folder is often a player's: the tool leaves the image there alone, with the font
// when --font-bmp names it there, and writes the ending page lists only where --checkpoints says.
TEST(SyntheticGame, ToolWritesOnlyWhatItIsAskedFor) {
    // Each run writes into folders that do not exist yet, so finding exactly the expected names
    // also shows the tool creates those folders and adds nothing else to them.
    vt::TempDir dir;
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-synthetic";
    // With no options beyond the image path, only game.hdi appears.
    const auto alone = vt::run_command(tool + " " + (dir / "alone" / "game.hdi").string());
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(names_in(dir / "alone"), std::set<std::string>{"game.hdi"});

    // The checkpoint folder is two levels the tool must create, outside the image's folder.
    const std::filesystem::path lists = dir / "lists" / "ending";
    const auto made = vt::run_command(tool + " " + (dir / "play" / "game.hdi").string() + " --font-bmp " +
                                      (dir / "play" / "FREECG98.bmp").string() + " --checkpoints " + lists.string());
    ASSERT_EQ(made.status, 0) << made.err;
    // The play folder holds just the font and the image, since the ending lists went to the
    // --checkpoints folder.
    EXPECT_EQ(names_in(dir / "play"), (std::set<std::string>{"FREECG98.bmp", "game.hdi"}));
    EXPECT_EQ(vt::read_bytes(dir / "play" / "FREECG98.bmp"), vt::readable_font().bytes);
    vt::TempDir expected;
    // Writes the reference ending lists in-process. The tool's folder must hold the same eight
    // names with the same bytes.
    vt::write_ending_checkpoints(expected.path());
    ASSERT_EQ(names_in(lists), names_in(expected.path()));
    EXPECT_EQ(names_in(lists).size(), 8u);
    for (const std::string& name : names_in(lists)) {
        EXPECT_EQ(vt::read_bytes(lists / name), vt::read_bytes(expected / name)) << name;
    }

    // An option without its value is a usage error that writes nothing.
    for (const char* option : {"--font-bmp", "--font", "--checkpoints", "--rom", "--fixtures"}) {
        // The option comes last with no value after it. The run must exit with status 2 and stderr
        // must start with the usage line, which rfind(..., 0) == 0 tests.
        const auto usage = vt::run_command(tool + " " + (dir / "none" / "game.hdi").string() + " " + option);
        EXPECT_EQ(usage.status, 2) << option;
        EXPECT_EQ(usage.err.rfind("usage: vesk-synthetic ", 0), 0u) << option << ": " << usage.err;
    }
    // None of the failed runs created the image's folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}
#endif

// Every stage of the image is playable data: its program parses, its map scrolls over tiles
// that exist in its tile sheet, and its dialogue texts are valid scripts.
TEST(SyntheticGame, StagesHoldProgramsMapsTilesAndDialogues) {
    const vt::SyntheticGame game = vt::synthetic_game();
    // Stages 0 to 6 inclusive, seven in all, each named ST0n.
    for (unsigned n = 0; n <= 6; ++n) {
        const std::string st = "ST0" + std::to_string(n);
        // Tags any failure below with the stage's name.
        SCOPED_TRACE(st);
        const vp::Bytes& std_bytes = game.main.at(st + ".STD");
        const vp::Bytes& map = game.main.at(st + ".MAP");
        const vp::stage::Program program(std_bytes);
        EXPECT_FALSE(program.waves.empty());
        const vp::stage::TileImages tiles(game.main.at(st + ".MPN"));
        vp::stage::Background background(map, std_bytes);
        // After 600 calls of update(true), the highest tile the background has asked for must not
        // pass the count of tiles in the stage's tile file.
        for (int frame = 0; frame < 600; ++frame) background.update(true);
        EXPECT_LE(background.tile_limit, tiles.count);
        // A stage may lack either dialogue file. find skips an absent one instead of failing, and
        // each one present must start as a script without throwing.
        for (const char* prefix : {"_DM0", "_DM1"}) {
            const auto found = game.main.find(prefix + std::to_string(n) + ".TXT");
            if (found == game.main.end()) continue;
            vp::dialog::Script script(found->second);
            EXPECT_NO_THROW(script.begin());
        }
    }
}
