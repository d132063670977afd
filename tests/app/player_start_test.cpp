// The player's start: the lone-path form, the font's three places, the settings file and the GUI
// program's start with a substitute shell. Every save folder is a temporary one.

#include "app/player_start.hpp"

#include "app/assets.hpp"
#include "app/help.hpp"
#include "app/main.hpp"
#include "app/options.hpp"
#include "data/pi_image.hpp"
#include "host/arguments.hpp"
#include "support/expect_throw.hpp"
#include "support/fat12_builder.hpp"
#include "support/font_builder.hpp"
#include "support/par_writer.hpp"
#include "support/save_disk.hpp"
#include "support/synthetic_game.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace player = vesk::portable::player;

namespace {

// Copies each character of the text into a byte vector in order, so encoded settings text can be
// handed to decode_settings, which takes bytes.
vp::Bytes bytes_of(const std::string& text) { return vp::Bytes(text.begin(), text.end()); }

// Reads the whole file as bytes and turns them back into a string; run_with uses it to take a
// snapshot of the settings file at the moment the title driver is reached.
std::string text_of(const fs::path& path) {
    const vp::Bytes bytes = vt::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// What the title-mode driver was handed, and what the settings file held when it was.
struct TitleCall {
    // Counts how often run_main reached the title driver: the tests expect 0 on every failure path
    // and exactly 1 on a successful start.
    int calls = 0;
    bool interactive = false;
    vp::MainAssets assets;
    // Stays empty when no regular settings file exists at the time of the call, so comparing it
    // shows whether the image was already written before the window would open.
    std::optional<std::string> settings_then;
};

// Holds everything one run_main call yields. The status starts at -1 so a run that never sets it
// cannot pass for 0 or 1.
struct MainRun {
    int status = -1;
    std::string out, err;
    TitleCall title;
};

// Drives run_main with string streams and a title driver that records what it was handed instead
// of opening a window. The settings path is worked out from places before the run, so the driver
// can look at it when it is called.
MainRun run_with(const std::vector<std::string>& args, const player::Places& places) {
    MainRun r;
    std::ostringstream out, err;
    const fs::path settings = places.save_folder / player::settings_name;
    // Of the driver's parameters, only assets and interactive are kept; the images, byte blocks
    // and title paths are ignored here.
    r.status = vp::run_main(
        args, out, err,
        [&](const vp::PiImage&, const vp::Bytes&, const vp::Bytes&, const vp::Bytes&, const vp::PiImage&,
            const vp::Bytes&, const vp::MainAssets& assets, const vp::TitlePaths&, bool interactive) {
            ++r.title.calls;
            r.title.interactive = interactive;
            r.title.assets = assets;
            // Only a regular file is read, so a directory in that place leaves settings_then
            // empty.
            if (fs::is_regular_file(settings)) r.title.settings_then = text_of(settings);
        },
        places);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Built on first use and kept in a function-local static, so every test reuses the same synthetic
// game image instead of building it again.
const vp::Bytes& full_image() {
    static const vp::Bytes image = vt::synthetic_game().hdi();
    return image;
}

// Kept in a static the same way, so each test that compares assets.font against it sees the same
// bytes.
const vp::Bytes& font() {
    static const vp::Bytes bytes = vt::synthetic_font();
    return bytes;
}

// An image with the OP archive alone: enough to be read, never enough to play.
vp::Bytes op_only_image() { return vt::build_hdi({{"ZEPHRAEDDAT", vt::small_op_archive()}}); }

// A game folder, a program folder, a working folder and a save folder, all empty at first.
struct Folders {
    // Declared first, so the temporary root is constructed before the four paths that are built
    // from it; moving it below them would build them from an unconstructed member.
    vt::TempDir root;
    fs::path game = root / "game";
    fs::path program = root / "program";
    fs::path working = root / "working";
    fs::path save = root / "save";

    // Only the game, program and working folders are created. The save folder is left absent, so a
    // test can use fs::exists to see whether the start created it.
    Folders() {
        for (const fs::path* folder : {&game, &program, &working}) fs::create_directories(*folder);
    }
    // Aggregate order is program folder, working folder, save folder.
    player::Places places() const { return {program, working, save}; }
};

// The substitute shell: what it was asked and what its dialog answers.
struct ShellRecord {
    // Each shown text, paired with whether it was shown as a failure.
    std::vector<std::pair<std::string, bool>> messages;
    int dialogs = 0;
    // Empty unless a test sets it; CancelEndsQuietly relies on that empty default.
    std::string dialog_answer;
};
// Global because the shell's callbacks are lambdas with no capture; it is shared by every
// PlayerGui test, and fake_shell resets it.
ShellRecord shell_record;

// Resets the shared record on each call, so a test must call this before it reads shell_record.
// The first function records messages, and the second counts dialogs and returns the preset
// answer.
vp::player_shell::Api fake_shell() {
    shell_record = ShellRecord{};
    return {[](const std::string& text, bool failure) { shell_record.messages.emplace_back(text, failure); },
            [] {
                ++shell_record.dialogs;
                return shell_record.dialog_answer;
            }};
}

}  // namespace

// The lone path holds only for exactly one argument that does not begin with "--". Single-dash
// forms such as "-" and "-x" count as paths, while an empty list or two arguments never do.
TEST(PlayerStart, OneArgumentNotStartingWithTwoDashesIsTheLonePathForm) {
    struct Case {
        std::vector<std::string> args;
        bool lone;
    };
    const Case cases[] = {
        {{"game.hdi"}, true},   {{"/x/y.hdi"}, true},  {{"-"}, true},           {{"-x"}, true},
        {{"--"}, false},        {{"--x"}, false},      {{"--hdi"}, false},      {{"--title"}, false},
        {{}, false},            {{"a.hdi", "b"}, false}, {{"--hdi", "a.hdi"}, false},
    };
    // The first argument is streamed as the failure label, or nothing for the empty case.
    for (const Case& c : cases) EXPECT_EQ(player::lone_path(c.args), c.lone) << (c.args.empty() ? "" : c.args[0]);
}

// A lone option keeps the explicit command line's message, and the explicit forms read and write
// no settings file.
TEST(PlayerStart, TheExplicitCommandLineKeepsItsMessages) {
    Folders f;
    // The usage failure is the program-name prefix, the usage text and a newline.
    const std::string usage = std::string("vesk-rodu64: ") + vp::usage_text + "\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--x"}, "vesk-rodu64: each option needs a value\n"},
        {{"--hdi"}, "vesk-rodu64: each option needs a value\n"},
        {{"--title"}, usage},
        {{}, usage},
        {{"--hdi", (f.game / "missing.hdi").string(), "--title"}, "vesk-rodu64: cannot open input file\n"},
    };
    // Each case must fail with status 1 before the title driver is reached. The missing file under
    // --hdi gets the short message without its path, unlike the lone-path form tested below.
    for (const auto& c : cases) {
        const MainRun r = run_with(c.args, f.places());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.title.calls, 0);
    }
    // The save folder never comes into being, so none of these failures wrote settings.
    EXPECT_FALSE(fs::exists(f.save));
}

TEST(PlayerStart, FontIsTheFirstOfTheImageFolderTheProgramFolderAndTheWorkingDirectory) {
    Folders f;
    const std::string image = (f.game / "GAME.hdi").string();
    const fs::path in_game = f.game / "FREECG98.bmp";
    const fs::path in_program = f.program / "FREECG98.bmp";
    const fs::path in_working = f.working / "FREECG98.bmp";
    struct Case {
        const char* name;
        std::vector<fs::path> present;
        fs::path found;
    };
    const Case cases[] = {
        {"all three", {in_game, in_program, in_working}, in_game},
        {"image's folder only", {in_game}, in_game},
        {"program's and working", {in_program, in_working}, in_program},
        {"program's only", {in_program}, in_program},
        {"working only", {in_working}, in_working},
        {"image's and working", {in_game, in_working}, in_game},
    };
    for (const Case& c : cases) {
        // Each case starts with none of the three files present, clearing what the previous case
        // left.
        for (const fs::path& path : {in_game, in_program, in_working}) fs::remove_all(path);
        // The content is a single byte, because only the existence of the file matters to
        // find_font, not what it holds.
        for (const fs::path& path : c.present) vt::write_bytes(path, {1});
        EXPECT_EQ(player::find_font(image, f.places()), c.found) << c.name;
    }

    // Something of that name that is not a regular file does not count.
    for (const fs::path& path : {in_game, in_program, in_working}) fs::remove_all(path);
    // A directory in the first place is passed over, and the search goes on past the empty program
    // folder to the working folder.
    fs::create_directory(in_game);
    vt::write_bytes(in_working, {1});
    EXPECT_EQ(player::find_font(image, f.places()), in_working);
}

TEST(PlayerStart, NoFontNamesThePlacesLookedInOnOneLine) {
    Folders f;
    const std::string image = (f.game / "GAME.hdi").string();
    EXPECT_EQ(vt::message_of([&] { player::find_font(image, f.places()); }),
              "FREECG98.bmp not found in the image's folder (" + f.game.string() + "), the program's folder (" +
                  f.program.string() + ") or the working directory");

    // An unknown program folder is left out; an image named without a folder is in ".".
    player::Places unknown = f.places();
    // With program_folder cleared, the middle clause drops out and the two remaining places are
    // joined by "or".
    unknown.program_folder.clear();
    EXPECT_EQ(vt::message_of([&] { player::find_font(image, unknown); }),
              "FREECG98.bmp not found in the image's folder (" + f.game.string() + ") or the working directory");
    // 48 is the length of the expected text, so only the image-folder clause with "." is compared.
    EXPECT_EQ(vt::message_of([&] { player::find_font("no-such-folder-here.hdi", unknown); }).substr(0, 48),
              "FREECG98.bmp not found in the image's folder (.)");
}

TEST(PlayerStart, AnImageThatCannotBeReadNamesThePathOnOneLine) {
    Folders f;
    // A real font is present, so the only thing that can fail in these cases is the image.
    vt::write_bytes(f.game / "FREECG98.bmp", font());
    const std::string missing = (f.game / "missing.hdi").string();
    const std::string folder = f.game.string();
    const struct {
        std::string image, err;
    } cases[] = {
        {missing, "vesk-rodu64: cannot open input file: " + missing + "\n"},
        {folder, "vesk-rodu64: cannot open input file: " + folder + "\n"},
    };
    // A folder given as the image fails the same way as a missing file, and in both cases the path
    // is named.
    for (const auto& c : cases) {
        const MainRun r = run_with({c.image}, f.places());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.title.calls, 0);
    }
    // A wrong image is told before a missing font.
    fs::remove(f.game / "FREECG98.bmp");
    // With the font gone as well, the error is still the image's, which shows the image is checked
    // first.
    EXPECT_EQ(run_with({missing}, f.places()).err, "vesk-rodu64: cannot open input file: " + missing + "\n");
    // No settings file is written when the image fails.
    EXPECT_FALSE(fs::exists(f.save / player::settings_name));
}

// A file that was read but is not the game's image (every failure of reading the volume and
// finding the game's OP archive in it) is told in those words, before the font is looked for; the
// explicit --hdi keeps the reader's message alone.
TEST(PlayerStart, AFileThatIsNotAGameImageIsToldSo) {
    Folders f;
    vp::Bytes mirrors = op_only_image();
    mirrors[38912 + 1024 + 4096 + 100] ^= 1;  // the second FAT
    vp::Bytes truncated = op_only_image();
    // Cut to 1 << 20 = 1,048,576 bytes, so the volume reader reports it as truncated.
    truncated.resize(1 << 20);
    const struct {
        const char* name;
        vp::Bytes bytes;
        const char* reader;
    } cases[] = {
        {"empty.hdi", {}, "empty input file"},
        {"notes.txt", bytes_of("not a disk image\n"), "short PC-98 HDI"},
        {"FREECG98.bmp", font(), "unexpected VESK FAT12 geometry"},
        {"truncated.hdi", truncated, "FAT12 volume truncated"},
        {"mirrors.hdi", mirrors, "FAT mirrors disagree"},
        {"other.hdi", vt::build_hdi({{"KOVAZEPHRA ", {1, 2, 3}}}), "ZEPHR or OP archive missing from HDI"},
    };
    // Each file is tried both through the lone path and through the explicit --hdi form with a
    // member.
    for (const auto& c : cases) {
        const fs::path image = f.game / c.name;
        vt::write_bytes(image, c.bytes);
        const MainRun r = run_with({image.string()}, f.places());
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        // The lone path wraps the reader's reason in a sentence that names the path.
        EXPECT_EQ(r.err,
                  "vesk-rodu64: " + image.string() + " is not a PC-98 hard-disk image (.hdi): " + c.reader + "\n");
        EXPECT_EQ(r.title.calls, 0) << c.name;

        const MainRun explicit_run = run_with({"--hdi", image.string(), "--member", "OP1.PI"}, f.places());
        EXPECT_EQ(explicit_run.status, 1) << c.name;
        // The explicit form reports only the reader's reason, with the prefix.
        EXPECT_EQ(explicit_run.err, std::string("vesk-rodu64: ") + c.reader + "\n");
    }
    EXPECT_FALSE(fs::exists(f.save));
}

TEST(PlayerStart, AReadableImageWithoutAFontGivesTheFontLine) {
    Folders f;
    const fs::path image = f.game / "GAME.hdi";
    // The OP-only image can be read, so the start gets past the image check and stops at the font.
    vt::write_bytes(image, op_only_image());
    const MainRun r = run_with({image.string()}, f.places());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vesk-rodu64: FREECG98.bmp not found in the image's folder (" + f.game.string() +
                         "), the program's folder (" + f.program.string() + ") or the working directory\n");
    EXPECT_EQ(r.title.calls, 0);
    // No settings file is written, so the image is remembered only after a font has been found.
    EXPECT_FALSE(fs::exists(f.save / player::settings_name));
}

TEST(PlayerStart, TheRhythmRomIsLookedForWhereTheFontIsAndMustBeEightKilobytes) {
    Folders f;
    const std::string image = (f.game / "GAME.hdi").string();
    const fs::path in_game = f.game / player::rhythm_rom_name;
    const fs::path in_program = f.program / player::rhythm_rom_name;
    const fs::path in_working = f.working / player::rhythm_rom_name;
    // 8192 bytes is the only size accepted; the 0x5A fill is just content.
    const vp::Bytes rom(8192, 0x5A);
    const struct {
        const char* name;
        std::vector<fs::path> present;
        std::optional<fs::path> found;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"all three", {in_game, in_program, in_working}, in_game},
        {"program's and working", {in_program, in_working}, in_program},
        {"working only", {in_working}, in_working},
    };
    for (const auto& c : cases) {
        for (const fs::path& path : {in_game, in_program, in_working}) fs::remove_all(path);
        for (const fs::path& path : c.present) vt::write_bytes(path, rom);
        // A missing ROM is not an error: find_rhythm_rom returns nullopt, and a found ROM comes
        // back as its path.
        EXPECT_EQ(player::find_rhythm_rom(image, f.places()), c.found) << c.name;
    }
    // Something of that name that is not a regular file does not count.
    for (const fs::path& path : {in_game, in_program, in_working}) fs::remove_all(path);
    fs::create_directory(in_game);
    // A directory in the first place is no ROM, and with nothing else present the result is
    // nullopt.
    EXPECT_EQ(player::find_rhythm_rom(image, f.places()), std::nullopt);
    vt::write_bytes(in_program, rom);
    EXPECT_EQ(player::find_rhythm_rom(image, f.places()), in_program);

    // The first one found is the one judged: another size is refused even with a good one further on.
    fs::remove_all(in_game);
    for (const std::uint64_t size : {0ull, 1ull, 8191ull, 8193ull, 1ull << 20}) {
        vt::write_bytes(in_game, vp::Bytes(size, 0x5A));
        EXPECT_EQ(vt::message_of([&] { player::find_rhythm_rom(image, f.places()); }),
                  in_game.string() + " is not the OPNA rhythm ROM (8192 bytes)")
            << size;
    }
}

// The ROM beside the image makes the start the OPNA board's, as --pmd-driver pmd86 --opna-rom;
// without it the OPN board plays; a wrong one is one line before anything opens.
TEST(PlayerStart, TheLonePathPlaysOnTheOpnaBoardWithTheRhythmRom) {
    Folders f;
    const fs::path image = f.game / "GAME.hdi";
    vt::write_bytes(image, full_image());
    vt::write_bytes(f.game / "FREECG98.bmp", font());
    vp::Bytes rom(8192);
    // Each byte is i * 7 truncated to eight bits, so the content is not uniform and the equality
    // check shows the bytes were passed on unchanged.
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 7);
    // The ROM sits only in the program folder, so the second place in the search supplies it.
    vt::write_bytes(f.program / player::rhythm_rom_name, rom);

    const MainRun with_rom = run_with({image.string()}, f.places());
    ASSERT_EQ(with_rom.status, 0) << with_rom.err;
    ASSERT_EQ(with_rom.title.calls, 1);
    const vp::MainAssets& a = with_rom.title.assets;
    ASSERT_TRUE(a.pmd_profile.has_value());
    EXPECT_EQ(a.pmd_profile->board, vp::pmd::Board::opna_86);
    EXPECT_EQ(a.pmd_profile->clock, 7'987'200u);
    EXPECT_EQ(a.pmd_profile->rhythm_rom, rom);
    EXPECT_FALSE(a.muted);

    // Without a ROM the start still succeeds, but on the OPN board with an empty rhythm ROM.
    fs::remove(f.program / player::rhythm_rom_name);
    const MainRun without = run_with({image.string()}, f.places());
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_TRUE(without.title.assets.pmd_profile.has_value());
    EXPECT_EQ(without.title.assets.pmd_profile->board, vp::pmd::Board::opn);
    EXPECT_TRUE(without.title.assets.pmd_profile->rhythm_rom.empty());

    // The save folder is cleared so that the check at the end shows the refused run wrote nothing.
    fs::remove_all(f.save);
    const fs::path wrong = f.working / player::rhythm_rom_name;
    // Half the required size, placed in the last place searched, is still found and refused.
    vt::write_bytes(wrong, vp::Bytes(4096, 1));
    const MainRun refused = run_with({image.string()}, f.places());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "vesk-rodu64: " + wrong.string() + " is not the OPNA rhythm ROM (8192 bytes)\n");
    EXPECT_EQ(refused.title.calls, 0);
    EXPECT_FALSE(fs::exists(f.save));
}

// The lone path plays with sound, the font found, the per-user save folder, the remembered
// placement; the image is remembered before the window opens, the placement as it closes.
TEST(PlayerStart, TheLonePathPlaysWithSoundAndRemembers) {
    Folders f;
    const fs::path image = f.game / "GAME.hdi";
    vt::write_bytes(image, full_image());
    vt::write_bytes(f.program / "FREECG98.bmp", font());
    // Settings written beforehand hold an old image and a placement: four window numbers, then
    // maximized and fullscreen.
    player::Settings before;
    before.image = "/elsewhere/OLD.hdi";
    before.placement = {10, 20, 1300, 860, true, false};
    player::write_settings(vp::save_commit::system_api(), f.save, before);

    const MainRun r = run_with({image.string()}, f.places());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.title.calls, 1);
    EXPECT_TRUE(r.title.interactive);
    const vp::MainAssets& a = r.title.assets;
    EXPECT_FALSE(a.muted);
    EXPECT_TRUE(a.pmd_profile.has_value());
    EXPECT_TRUE(a.startup_pictures);
    EXPECT_EQ(a.font, font());
    EXPECT_EQ(a.save_dir, f.save);
    // The remembered placement reaches the presentation: left 10, bottom 860 and maximized, as
    // written above.
    EXPECT_EQ(a.presentation.placement.left, 10);
    EXPECT_EQ(a.presentation.placement.bottom, 860);
    EXPECT_TRUE(a.presentation.placement.maximized);

    // At title time the file already holds the new image with the old placement, so the image is
    // written before the window opens.
    player::Settings opened = before;
    opened.image = image.string();
    EXPECT_EQ(r.title.settings_then, player::encode_settings(opened));

    // The closing callback exists only on the lone path with a save folder. Calling it with a new
    // placement replaces the placement and keeps the image.
    ASSERT_TRUE(a.presentation.closed);
    const vp::host_window::Placement left{-5, 0, 645, 400, false, true};
    a.presentation.closed(left);
    player::Settings closed = opened;
    closed.placement = left;
    EXPECT_EQ(player::read_settings(f.save), closed);
    // Nothing else is left in the save folder (the commit's temporary directory is gone).
    EXPECT_EQ(std::distance(fs::directory_iterator(f.save), fs::directory_iterator()), 1);

    // The explicit form of the same run neither reads nor writes the settings.
    fs::remove_all(f.save);
    // The same files are named explicitly with --save-dir, yet no closing callback is set, no
    // placement is loaded and no save folder is created.
    const MainRun explicit_run = run_with({"--hdi", image.string(), "--font-bmp", (f.program / "FREECG98.bmp").string(),
                                       "--title", "--audio", "--save-dir", f.save.string()},
                                      f.places());
    ASSERT_EQ(explicit_run.status, 0) << explicit_run.err;
    EXPECT_FALSE(explicit_run.title.assets.presentation.closed);
    EXPECT_FALSE(explicit_run.title.assets.presentation.placement.valid());
    EXPECT_FALSE(fs::exists(f.save));
}

// A save folder that cannot be determined or written never stops the start.
TEST(PlayerStart, SettingsThatCannotBeKeptDoNotStopTheStart) {
    Folders f;
    const fs::path image = f.game / "GAME.hdi";
    vt::write_bytes(image, full_image());
    vt::write_bytes(f.working / "FREECG98.bmp", font());

    // With no save folder known, the start still plays, with an empty save_dir and no closing
    // callback.
    player::Places none = f.places();
    none.save_folder.clear();
    const MainRun without = run_with({image.string()}, none);
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_TRUE(without.title.assets.save_dir.empty());
    EXPECT_FALSE(without.title.assets.presentation.closed);

    // The settings file's place is taken by a folder: it is neither read nor replaced.
    fs::create_directories(f.save / player::settings_name);
    const MainRun blocked = run_with({image.string()}, f.places());
    ASSERT_EQ(blocked.status, 0) << blocked.err;
    ASSERT_TRUE(blocked.title.assets.presentation.closed);
    // The call returns without throwing, and the directory that blocks the settings file is left
    // in place.
    blocked.title.assets.presentation.closed({0, 0, 640, 400, false, false});
    EXPECT_TRUE(fs::is_directory(f.save / player::settings_name));
}

// A later start may have another working directory: a relative image is kept as an absolute path.
TEST(PlayerSettings, TheImageIsRememberedByItsAbsolutePath) {
    // An absolute path is kept as given. A relative one is joined to the current directory, e.g.
    // games/GAME.hdi becomes the current path followed by /games/GAME.hdi.
    EXPECT_EQ(player::remembered_image("/games/GAME.hdi"), "/games/GAME.hdi");
    EXPECT_EQ(player::remembered_image("games/GAME.hdi"), (fs::current_path() / "games/GAME.hdi").string());
}

TEST(PlayerSettings, EncodedTextIsTheDocumentedFormat) {
    player::Settings s;
    s.image = "/home/p/games/GAME.hdi";
    s.placement = {-8, 31, 1288, 862, false, true};
    EXPECT_EQ(player::encode_settings(s),
              "vesk-rodu64 player settings\nversion=1\nimage=/home/p/games/GAME.hdi\nwindow=-8,31,1288,862\n"
              "maximized=0\nfullscreen=1\n");
    // A default Settings is encoded with an empty image, four zeros and both flags 0.
    EXPECT_EQ(player::encode_settings({}),
              "vesk-rodu64 player settings\nversion=1\nimage=\nwindow=0,0,0,0\nmaximized=0\nfullscreen=0\n");
}

TEST(PlayerSettings, RoundTrip) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // The cases cover both int32 extremes, a non-ASCII image containing " = ", an empty image,
    // negative numbers, and an invalid byte sequence; each must decode back byte for byte.
    const player::Settings cases[] = {
        {},
        {"/a.hdi", {0, 0, 1280, 800, false, false}},
        {"/games/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 = x.hdi", {lo, lo, hi, hi, true, true}},
        {"", {-1920, -1, 0, 7, true, false}},
        {"/lone surrogate \xED\xA0\x80.hdi", {1, 2, 3, 4, false, true}},
    };
    for (const player::Settings& s : cases) {
        const std::optional<player::Settings> back = player::decode_settings(bytes_of(player::encode_settings(s)));
        ASSERT_TRUE(back.has_value()) << s.image;
        EXPECT_EQ(*back, s) << s.image;
    }
}

TEST(PlayerSettings, ImagesALineCannotCarryOrThatDoNotFitAreLeftOut) {
    player::Settings s;
    s.placement = {1, 2, 3, 4, false, false};
    // The images tried hold a newline, a carriage return or a NUL, or are too long for
    // settings_most. Each is written as an empty image while the placement survives, and the
    // encoded text never exceeds settings_most.
    for (const std::string& image : {std::string("/a\nb.hdi"), std::string("/a\rb.hdi"), std::string("/a\0b", 4),
                                    "/" + std::string(player::settings_most, 'x')}) {
        s.image = image;
        const std::string text = player::encode_settings(s);
        EXPECT_LE(text.size(), player::settings_most);
        const std::optional<player::Settings> back = player::decode_settings(bytes_of(text));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->image, "");
        EXPECT_EQ(back->placement.bottom, 4);
    }
    // The longest image that fits makes a file of exactly the bound, which is read.
    s.image = "/";
    // If the text with an image of "/" is n bytes, appending settings_most - n letters makes it
    // exactly settings_most, because the image's bytes go straight into the text.
    s.image += std::string(player::settings_most - player::encode_settings(s).size(), 'y');
    EXPECT_EQ(player::encode_settings(s).size(), player::settings_most);
    EXPECT_EQ(player::decode_settings(bytes_of(player::encode_settings(s))), s);
}

TEST(PlayerSettings, FilesNotWhollyAsWrittenAreRefused) {
    const std::string head = "vesk-rodu64 player settings\nversion=1\n";
    const std::string good = head + "image=/g.hdi\nwindow=1,2,3,4\nmaximized=1\nfullscreen=0\n";
    // The good text must decode, so every refusal below comes from its one change.
    ASSERT_TRUE(player::decode_settings(bytes_of(good)).has_value());
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"foreign first line", "[player]\nversion=1\n"},
        {"a configuration record", std::string("\x01\x03\x02\x02\x01\x01\x00\x00\x00\x0a", 10)},
        {"magic alone", "vesk-rodu64 player settings\n"},
        {"later version", "vesk-rodu64 player settings\nversion=2\nimage=/g.hdi\n"},
        {"magic in another case", "VESK-RODU64 player settings\nversion=1\n"},
        {"no final newline", good.substr(0, good.size() - 1)},
        {"cut inside a number", head + "window=1,2,3"},
        {"a blank line", head + "\nimage=/g.hdi\n"},
        {"no equals sign", head + "image\n"},
        {"empty key", head + "=1\n"},
        {"three window numbers", head + "window=1,2,3\n"},
        {"five window numbers", head + "window=1,2,3,4,5\n"},
        {"letter in a number", head + "window=1,2a,3,4\n"},
        {"plus sign", head + "window=+1,2,3,4\n"},
        {"space in a number", head + "window=1, 2,3,4\n"},
        {"number beyond 32 bits", head + "window=2147483648,0,1,1\n"},
        {"number below 32 bits", head + "window=-2147483649,0,1,1\n"},
        {"lone minus", head + "window=-,0,1,1\n"},
        {"flag 2", head + "maximized=2\n"},
        {"flag word", head + "fullscreen=yes\n"},
        {"key twice", head + "image=/a.hdi\nimage=/b.hdi\n"},
        {"relative image", head + "image=games/g.hdi\n"},
        {"option as image", head + "image=--title\n"},
        {"NUL in the image", head + std::string("image=/a\0b\n", 11)},
        {"longer than the bound", head + "note=" + std::string(player::settings_most, 'n') + "\n"},
    };
    // Any departure from the written form makes decode_settings return nothing at all, rather than
    // a partial Settings.
    for (const auto& c : refused) EXPECT_FALSE(player::decode_settings(bytes_of(c.text)).has_value()) << c.name;

    // What the format allows: CR LF line ends, keys a later program may add, keys left out.
    const std::optional<player::Settings> crlf = player::decode_settings(
        bytes_of("vesk-rodu64 player settings\r\nversion=1\r\nimage=/g.hdi\r\nwindow=1,2,3,4\r\n"));
    ASSERT_TRUE(crlf.has_value());
    EXPECT_EQ(crlf->image, "/g.hdi");
    EXPECT_EQ(crlf->placement.right, 3);
    // An unknown key such as scale is skipped, while the known keys are still read.
    const std::optional<player::Settings> later = player::decode_settings(bytes_of(good + "scale=2\n"));
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(later->placement.maximized);
    // The first two lines alone decode to the defaults.
    EXPECT_EQ(player::decode_settings(bytes_of(head)), player::Settings{});
}

TEST(PlayerSettings, DamagedForeignOversizedOrUnreadableFilesGiveTheDefaults) {
    vt::TempDir dir;
    const fs::path file = dir / player::settings_name;
    player::Settings s;
    s.image = "/g.hdi";
    s.placement = {1, 2, 3, 4, true, true};
    vt::write_bytes(file, bytes_of(player::encode_settings(s)));
    EXPECT_EQ(player::read_settings(dir.path()), s);

    // A missing folder and an empty path both give the defaults, with no failure.
    EXPECT_EQ(player::read_settings(dir / "none"), player::Settings{});
    EXPECT_EQ(player::read_settings(fs::path()), player::Settings{});
    // One bad value spoils the whole file, so even the valid lines are dropped.
    vt::write_bytes(file, bytes_of("vesk-rodu64 player settings\nversion=1\nwindow=x\n"));
    EXPECT_EQ(player::read_settings(dir.path()), player::Settings{});
    vt::write_bytes(file, {0xFF, 0x03, 0x02, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x07});
    EXPECT_EQ(player::read_settings(dir.path()), player::Settings{});
    // A huge file is refused by its size, never read.
    vt::write_sparse(file, bytes_of(player::encode_settings(s)), std::uint64_t{1} << 40);
    EXPECT_EQ(player::read_settings(dir.path()), player::Settings{});
    // Every kind of non-regular file in the settings file's place gives the defaults.
    for (const vt::NotAFile& other : vt::not_regular_files(dir.path(), player::settings_name))
        EXPECT_EQ(player::read_settings(other.folder), player::Settings{}) << other.kind;
}

TEST(PlayerSettings, WrittenThroughTheSaveCommit) {
    namespace sd = vt::save_disk;
    vt::TempDir dir;
    player::Settings s;
    s.image = "/g.hdi";
    // Armed with no failure, so the whole commit runs: folders made, a temporary folder and file
    // written, synced and closed, the file moved into place, the folder synced and the temporary
    // folder removed.
    sd::arm({});
    player::write_settings(sd::recording_api(), dir / "VESK", s);
    EXPECT_EQ(sd::calls(), (std::vector<std::string>{"create_directories", "create_directory", "create_file", "write",
                                                     "sync", "close", "move", "sync_directory", "remove_directory"}));
    EXPECT_EQ(player::read_settings(dir / "VESK"), s);

    // A failed commit leaves the old file and tells why.
    sd::arm(sd::fail_at(sd::Step::move));
    player::Settings other = s;
    other.image = "/h.hdi";
    EXPECT_EQ(vt::message_of([&] { player::write_settings(sd::recording_api(), dir / "VESK", other); }),
              "cannot replace native player settings file (Win32 error 1117)");
    // The old settings are still read, and only one entry remains, so the temporary folder was
    // removed after the failure as well.
    EXPECT_EQ(player::read_settings(dir / "VESK"), s);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "VESK"), fs::directory_iterator()), 1);
}

TEST(PlayerGui, ArgumentsAreRunAsGivenAndWhatTheyPrintIsShown) {
    vt::TempDir dir;
    const vp::player_shell::Api shell = fake_shell();
    std::vector<std::string> seen;
    // Program and working folders are empty paths; only the save folder is given.
    const int status = player::run_gui({"--archive", "a.par", "--member", "OP1.PI"}, shell, {{}, {}, dir.path()},
                                       [&](const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
                                           seen = args;
                                           out << "OP1.PI 640x400 FNV32=01234567\n";
                                           return 0;
                                       });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"--archive", "a.par", "--member", "OP1.PI"}));
    // With arguments present no dialog opens, and what the run printed is shown as one message
    // that is not a failure.
    EXPECT_EQ(shell_record.dialogs, 0);
    ASSERT_EQ(shell_record.messages.size(), 1u);
    EXPECT_EQ(shell_record.messages[0], std::make_pair(std::string("OP1.PI 640x400 FNV32=01234567\n"), false));
}

TEST(PlayerGui, NoArgumentsPlayTheRememberedImageWhileItExists) {
    vt::TempDir dir;
    const fs::path image = dir / "GAME.hdi";
    const fs::path chosen = dir / "CHOSEN.hdi";
    vt::write_bytes(image, {1});
    vt::write_bytes(chosen, {1});
    player::Settings s;
    s.image = image.string();
    player::write_settings(vp::save_commit::system_api(), dir / "save", s);
    const player::Places places{{}, {}, dir / "save"};

    std::vector<std::vector<std::string>> runs;
    const player::Run run = [&](const std::vector<std::string>& args, std::ostream&, std::ostream&) {
        runs.push_back(args);
        return 0;
    };
    const vp::player_shell::Api shell = fake_shell();
    // The remembered image exists, so it is played without asking.
    EXPECT_EQ(player::run_gui({}, shell, places, run), 0);
    EXPECT_EQ(shell_record.dialogs, 0);

    // Gone: the dialog asks, and its answer is played.
    fs::remove(image);
    shell_record.dialog_answer = chosen.string();
    EXPECT_EQ(player::run_gui({}, shell, places, run), 0);
    EXPECT_EQ(shell_record.dialogs, 1);

    // A folder where the image was is no image either; a damaged file is no memory.
    fs::create_directory(image);
    // A directory at the remembered path counts as missing, so the dialog opens again.
    EXPECT_EQ(player::run_gui({}, shell, places, run), 0);
    // The window line has one number, so the whole file is refused, no image is remembered, and
    // the dialog opens a third time.
    vt::write_bytes(dir / "save" / player::settings_name, bytes_of("vesk-rodu64 player settings\nversion=1\nimage=" +
                                                                   chosen.string() + "\nwindow=1\n"));
    EXPECT_EQ(player::run_gui({}, shell, places, run), 0);
    EXPECT_EQ(shell_record.dialogs, 3);

    // Each run got a single path argument, which is the lone-path form.
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{
                        {image.string()}, {chosen.string()}, {chosen.string()}, {chosen.string()}}));
    // No messages appear, because each run printed nothing and returned 0.
    EXPECT_TRUE(shell_record.messages.empty());
}

TEST(PlayerGui, CancelEndsQuietly) {
    vt::TempDir dir;
    const vp::player_shell::Api shell = fake_shell();
    int runs = 0;
    // The empty dialog answer ends the start with status 0, without running anything, without
    // showing a message and without creating the save folder.
    const int status = player::run_gui({}, shell, {{}, {}, dir / "save"},
                                       [&](const std::vector<std::string>&, std::ostream&, std::ostream&) {
                                           ++runs;
                                           return 0;
                                       });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shell_record.dialogs, 1);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(shell_record.messages.empty());
    EXPECT_FALSE(fs::exists(dir / "save"));
}

namespace {

// The console program's run over `places`, its window never opened.
player::Run console_run(const player::Places& places) {
    // Places is captured by value, so the returned Run stays valid after the caller's places is
    // gone; the title driver does nothing.
    return [places](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
        return vp::run_main(
            args, out, err,
            [](const vp::PiImage&, const vp::Bytes&, const vp::Bytes&, const vp::Bytes&, const vp::PiImage&,
               const vp::Bytes&, const vp::MainAssets&, const vp::TitlePaths&, bool) {},
            places);
    };
}

}  // namespace

// The help and the version are information, with status 0.
TEST(PlayerGui, TheHelpAndTheVersionAreShownAsInformation) {
    Folders f;
    const vp::player_shell::Api shell = fake_shell();
    const player::Places places = f.places();
    const player::Run run = console_run(places);
    // Help and version go through the console run, and each is shown as a message that is not a
    // failure, with status 0.
    EXPECT_EQ(player::run_gui({"--help"}, shell, places, run), 0);
    EXPECT_EQ(player::run_gui({"-h"}, shell, places, run), 0);
    EXPECT_EQ(player::run_gui({"--version"}, shell, places, run), 0);
    const std::vector<std::pair<std::string, bool>> expected{
        {vp::help::text(), false}, {vp::help::text(), false}, {vp::help::version_line(), false}};
    EXPECT_EQ(shell_record.messages, expected);
    EXPECT_EQ(shell_record.dialogs, 0);
    // None of them creates a save folder.
    EXPECT_FALSE(fs::exists(f.save));
}

// The console's lines become message boxes, with the console program's status.
TEST(PlayerGui, FailuresAndTheUsageAreShownInMessageBoxes) {
    Folders f;
    const vp::player_shell::Api shell = fake_shell();
    const player::Places places = f.places();
    const player::Run run = console_run(places);
    const std::string missing = (f.game / "missing.hdi").string();
    EXPECT_EQ(player::run_gui({missing}, shell, places, run), 1);
    EXPECT_EQ(player::run_gui({"--hdi"}, shell, places, run), 1);
    // This explicit form is answered with the usage text rather than the open failure.
    EXPECT_EQ(player::run_gui({"--hdi", missing, "--mute"}, shell, places, run), 1);
    shell_record.dialog_answer = missing;
    // The dialog's answer goes through the same lone-path start and fails the same way.
    EXPECT_EQ(player::run_gui({}, shell, places, run), 1);
    const std::vector<std::pair<std::string, bool>> expected{
        {"vesk-rodu64: cannot open input file: " + missing + "\n", true},
        {"vesk-rodu64: each option needs a value\n", true},
        {std::string("vesk-rodu64: ") + vp::usage_text + "\n", true},
        {"vesk-rodu64: cannot open input file: " + missing + "\n", true},
    };
    EXPECT_EQ(shell_record.messages, expected);

    // A failure of the start itself is shown the same way.
    shell_record.messages.clear();
    // An exception from the run is caught; its text is shown with the program prefix as a failure,
    // and the status is 1.
    EXPECT_EQ(player::run_gui({"x"}, shell, places,
                              [](const std::vector<std::string>&, std::ostream&, std::ostream&) -> int {
                                  throw std::runtime_error("no memory");
                              }),
              1);
    EXPECT_EQ(shell_record.messages, (std::vector<std::pair<std::string, bool>>{{"vesk-rodu64: no memory\n", true}}));
}
