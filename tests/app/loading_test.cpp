/*
 * Tests the loader that fills MainAssets from the game's two archives: which member goes into
 * which field, and which parts the command-line options load or skip. It also checks the order in
 * which missing members are reported, the font file's rules, and the checks on sound resources,
 * pictures and PMD profiles. The archives come from one shared synthetic game, copied and changed
 * where a failure is wanted. Failures are compared by the exception's message through failure<E>.
 */
#include "app/loading.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/fat12.hpp"
#include "app/options.hpp"
#include "maine/cutscene_script.hpp"
#include "support/font_builder.hpp"
#include "support/sanitized.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"
#include "support/temp_dir.hpp"

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Fallback font path that no test creates. Runs that give no --font-bmp and use this fallback load
// no font.
const char* const no_font = "/nonexistent/FREECG98.bmp";

// Built once, on the first call, and shared by every test. Tests that change the game copy it
// first, as in vt::SyntheticGame g = game().
const vt::SyntheticGame& game() {
    static const vt::SyntheticGame shared = vt::synthetic_game();
    return shared;
}

// The archives of the unchanged game, written once.
const vp::Bytes& op_archive() {
    // The unchanged archives are built once each and reused by every case that needs no member
    // removed or altered.
    static const vp::Bytes bytes = game().op_archive();
    return bytes;
}
const vp::Bytes& main_archive() {
    static const vp::Bytes bytes = game().main_archive();
    return bytes;
}

// Puts the source option and the name "game" in front of the test's arguments, so every parse has
// a game source. --hdi is the default; archive runs pass --archive. These tests hand the loader
// bytes and never open that name.
vp::Options options_of(std::vector<std::string> args, const char* source = "--hdi") {
    args.insert(args.begin(), {source, "game"});
    return vp::parse_options(args);
}

// Loads from archive bytes as an HDI run would (main archive and program present).
vp::MainAssets load_files(const vp::Bytes& op, const vp::Bytes& main, std::vector<std::string> args,
                          const std::string& fallback = no_font) {
    // Passes the main archive and the shared game's program by address, as an HDI run finds them.
    // The program always comes from the unchanged game.
    vp::MainAssets assets;
    vp::load_game_files(assets, options_of(std::move(args)), op, &main, &game().main_exe, fallback);
    return assets;
}

// Runs f and returns the message of an E it throws. Any other std::exception comes back prefixed
// with "wrong type: ", so a check expecting E's message fails. No throw at all returns "(no
// failure)". Exceptions not derived from std::exception still propagate.
template <typename E, typename F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type: ") + e.what();
    }
    return "(no failure)";
}

// One archive of the game without the named members.
vp::Bytes without(const std::map<std::string, vp::Bytes>& files, const std::vector<std::string>& names,
                  bool main) {
    // Starts from an empty SyntheticGame, sets one of its maps to files, removes the named
    // members, and builds only that archive. A name that is not there is simply not erased.
    vt::SyntheticGame g;
    auto& archive = main ? g.main : g.op;
    archive = files;
    for (const auto& n : names) archive.erase(n);
    return main ? g.main_archive() : g.op_archive();
}

}  // namespace

// Loads the full HDI with --title, a font file and a save folder, then checks every asset field
// against the synthetic game's file for it. It also checks the fields left empty, the startup
// pictures, the scene bundles, the ending and staff data, and the sound resources.
TEST(Loading, FullImageFillsEveryMemberFromItsFile) {
    vt::TempDir dir;
    const vp::Bytes font = vt::synthetic_font();
    vt::write_bytes(dir / "font.bmp", font);
    const vt::SyntheticGame& g = game();
    const vp::Bytes image = g.hdi();
    const vp::Fat12 volume(image);
    const vp::Bytes op = volume.game_file("ZEPHRAEDDAT");
    vp::MainAssets a;
    vp::load_game_data(a, options_of({"--title", "--font-bmp", (dir / "font.bmp").string(), "--save-dir", "s"}), op,
                       &volume, no_font);

    EXPECT_EQ(a.save_dir, "s");
    EXPECT_TRUE(a.startup_pictures);
    EXPECT_TRUE(a.muted);
    EXPECT_EQ(a.font, font);
    EXPECT_EQ(a.main_exe, g.main_exe);
    ASSERT_TRUE(a.pmd_profile.has_value());
    // No --pmd-driver is given, yet a PMD profile is built, pinned here by its clock value.
    EXPECT_EQ(a.pmd_profile->clock, 3'993'600u);

    // Every byte member and the file it must hold.
    const auto& m = g.main;
    // Holds a reference to the loaded field, so each comparison reads the bytes the loader stored.
    struct Slot {
        const vp::Bytes& member;
        std::string file;
    };
    // Stage 3 has two variants: variant 0 takes ST03BK2.CDG and KAO3.CD2, variant 1 ST03BK.CDG and
    // KAO2.CD2. Both of stage 6's dialogue slots hold _DM06.TXT.
    const std::vector<Slot> slots = {
        {a.effects, "PAVO.EFS"},           {a.demos[0], "DEMO1.REC"},         {a.demos[3], "DEMO4.REC"},
        {a.pavo_bft, "PAVO.BFT"},          {a.kess_bft, "KESS.BFT"},          {a.pavo16_bft, "PAVO16.BFT"},
        {a.bb_bitmaps[0], "BB0.BB"},       {a.bb_bitmaps[1], "BB1.BB"},       {a.bb_sheets[0], "BB0.CDG"},
        {a.bb_sheets[1], "BB1.CDG"},       {a.pavo32_bft, "PAVO32.BFT"},      {a.stage0_bft, "ST00.BFT"},
        {a.stage0_bmt, "ST00.BMT"},        {a.pavod_bft, "PAVOD.BFT"},        {a.stage0_bk_cdg, "ST00BK.CDG"},
        {a.stage0_bb, "ST00.BB"},          {a.stage0_dialogs[0], "_DM00.TXT"}, {a.stage0_dialogs[1], "_DM10.TXT"},
        {a.kao_sheets[0], "KAO0.CD2"},     {a.kao_sheets[1], "KAO1.CD2"},     {a.stage0_bss_cd2, "BSS0.CD2"},
        {a.gameft_bft, "GAMEFT.BFT"},      {a.txt_bb, "TXT.BB"},              {a.txt2_bb, "TXT2.BB"},
        {a.stage0_mpn, "ST00.MPN"},        {a.stage0_mpn2, "ST10.MPN"},       {a.stage0_map, "ST00.MAP"},
        {a.stage0_std, "ST00.STD"},        {a.stage6_bk2_cdg, "ST06BK2.CDG"}, {a.stage6_bb2, "ST06B.BB"},
        {a.bss7_bss8[0], "BSS7.CD2"},      {a.bss7_bss8[1], "BSS8.CD2"},
        {a.stage1.bft, "ST01.BFT"},        {a.stage1.bmt, "ST01.BMT"},        {a.stage1.bk_cdg, "ST01BK.CDG"},
        {a.stage1.bb, "ST01.BB"},          {a.stage1.bss_cd2, "BSS1.CD2"},    {a.stage1.mpn, "ST01.MPN"},
        {a.stage1.map, "ST01.MAP"},        {a.stage1.std_program, "ST01.STD"}, {a.stage1.dialogs[0], "_DM01.TXT"},
        {a.stage1.dialogs[1], "_DM11.TXT"}, {a.stage2.bft, "ST02.BFT"},       {a.stage2.bss_cd2, "BSS2.CD2"},
        {a.stage2.dialogs[1], "_DM12.TXT"}, {a.stage3[0].bft, "ST03.BFT"},    {a.stage3[0].bmt, "ST03.BMT"},
        {a.stage3[0].bk_cdg, "ST03BK2.CDG"}, {a.stage3[0].bss_cd2, "KAO3.CD2"}, {a.stage3[1].bk_cdg, "ST03BK.CDG"},
        {a.stage3[1].bss_cd2, "KAO2.CD2"}, {a.stage3[1].dialogs[1], "_DM13.TXT"}, {a.stage3[1].std_program, "ST03.STD"},
        {a.stage4.bft, "ST04.BFT"},        {a.stage4.bk_cdg, "ST04BK.CDG"},   {a.stage4.cdg, "ST04.CDG"},
        {a.stage4.bss_cd2, "BSS4.CD2"},    {a.stage4.dialogs[0], "_DM04.TXT"}, {a.stage4.dialogs[1], "_DM14.TXT"},
        {a.stage4.dialogs_b[0], "_DM04B.TXT"}, {a.stage4.dialogs_b[1], "_DM14B.TXT"},
        {a.stage5.bft, "ST05.BFT"},        {a.stage5.bb, "ST05.BB"},          {a.stage5.bss_cd2, "BSS5.CD2"},
        {a.stage5.std_program, "ST05.STD"}, {a.stage5.dialogs[0], "_DM05.TXT"}, {a.stage5.dialogs[1], "_DM15.TXT"},
        {a.stage6.bft, "ST06.BFT"},        {a.stage6.bk_cdg, "ST06BK.CDG"},   {a.stage6.bss_cd2, "BSS6.CD2"},
        {a.stage6.mpn, "ST06.MPN"},        {a.stage6.dialogs[0], "_DM06.TXT"}, {a.stage6.dialogs[1], "_DM06.TXT"},
    };
    for (const Slot& s : slots) EXPECT_EQ(s.member, m.at(s.file)) << s.file;
    // Files a stage does not use stay empty.
    EXPECT_TRUE(a.stage4.bmt.empty());
    EXPECT_TRUE(a.stage5.bmt.empty());
    EXPECT_TRUE(a.stage5.bk_cdg.empty());
    EXPECT_TRUE(a.stage6.bmt.empty());
    EXPECT_TRUE(a.stage1.cdg.empty());
    EXPECT_TRUE(a.stage1.dialogs_b[0].empty());
    // Of the stage bitmaps, 21 are gathered: ST05.BB9 among them, ST05.BB8 not.
    EXPECT_EQ(a.stage_bitmaps.size(), 21u);
    EXPECT_EQ(a.stage_bitmaps.at("ST05.BB9"), m.at("ST05.BB9"));
    EXPECT_EQ(a.stage_bitmaps.count("ST05.BB8"), 0u);

    // Logo and title: slot k holds OP(5 - k)B.PI; the sheets in the order 2, 4, 1, 3.
    EXPECT_EQ(a.op_startup.logo, vt::synthetic_picture("QIM00.PI"));
    EXPECT_EQ(a.op_startup.title, vt::synthetic_picture("OP1.PI"));
    // Slide k is OP(5 - k)B.PI: slide 0 is OP5B.PI and slide 5 is OP0B.PI.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(a.op_startup.slides[k], vt::synthetic_picture("OP" + std::to_string(5 - k) + "B.PI")) << k;
    const char* sheets[] = {"QIM02.BFT", "QIM04.BFT", "QIM01.BFT", "QIM03.BFT"};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.op_startup.sheets[k], g.op.at(sheets[k])) << k;

    // The scene bundles share the font and the OP archive's gaiji sheet, each with its pictures.
    using Names = std::vector<std::string>;
    // Lists a container's keys in its iteration order, which the expected name lists below follow.
    const auto names = [](const auto& map) {
        Names out;
        for (const auto& entry : map) out.push_back(entry.first);
        return out;
    };
    // Every one of the five scene bundles gets the same font bytes and the OP archive's GAMEFT.BFT
    // as its gaiji.
    for (const vp::cutscene::Assets* scene : {&a.ending, &a.registration.scene, &a.op_ranking.scene,
                                              &a.op_music.scene, &a.op_setup.scene}) {
        EXPECT_EQ(scene->font, font);
        EXPECT_EQ(scene->gaiji, g.op.at("GAMEFT.BFT"));
    }
    EXPECT_EQ(names(a.registration.scene.pictures), (Names{"HI01.PI"}));
    EXPECT_EQ(names(a.op_ranking.scene.pictures), (Names{"HI01.PI", "OP1.PI"}));
    EXPECT_EQ(names(a.op_music.scene.pictures), (Names{"HI01.PI", "MUSIC.PI"}));
    EXPECT_EQ(names(a.op_setup.scene.pictures), (Names{"HI01.PI", "MS.PI"}));
    EXPECT_EQ(a.op_ranking.scene.pictures.at("OP1.PI"), vt::synthetic_picture("OP1.PI"));
    EXPECT_EQ(a.registration.score_digits, g.op.at("SCNUM2.BFT"));
    EXPECT_EQ(a.registration.notice_effect, 0u);
    // The registration notice is pinned by its length of 50 bytes and its first four bytes.
    EXPECT_EQ(a.registration.notice.size(), 50u);
    EXPECT_EQ(a.registration.notice.substr(0, 4), "\x83\x58\x83\x8D");
    EXPECT_EQ(a.op_ranking.score_digits, g.op.at("SCNUM.BFT"));
    EXPECT_EQ(a.op_ranking.ranking_sheet, g.op.at("HI_M.BFT"));
    EXPECT_EQ(a.op_music.song_text, g.op.at("_MUSIC.TXT"));
    EXPECT_EQ(a.op_setup.window_sheet, g.op.at("MSWIN.BFT"));
    // The ending's scripts are the eight _EDxyz files named by route, plus _UDE.TXT.
    EXPECT_EQ(names(a.ending.files), (Names{"_ED000.TXT", "_ED001.TXT", "_ED010.TXT", "_ED011.TXT", "_ED100.TXT",
                                           "_ED101.TXT", "_ED110.TXT", "_ED111.TXT", "_UDE.TXT"}));
    EXPECT_EQ(a.ending.files.at("_ED101.TXT"), g.op.at("_ED101.TXT"));
    // Of the ending pictures, 28 are kept: CONG14.PI is among them and CONG05.PI is not.
    EXPECT_EQ(a.ending.pictures.size(), 28u);
    EXPECT_EQ(a.ending.pictures.at("ED16.PI"), vt::synthetic_picture("ED16.PI"));
    EXPECT_EQ(a.ending.pictures.count("CONG14.PI"), 1u);
    EXPECT_EQ(a.ending.pictures.count("CONG05.PI"), 0u);
    EXPECT_EQ(names(a.staff.pictures), (Names{"SFF1.PI", "SFF2.PI"}));
    EXPECT_EQ(a.staff.sheets.size(), 18u);
    EXPECT_EQ(a.staff.sheets.at("SFF9B.CDG"), g.op.at("SFF9B.CDG"));

    // Music and effect files of both archives; the shared effect file is kept once.
    EXPECT_EQ(a.sound_resources.size(), 2u + 2u * vt::synthetic_song_stems().size());
    EXPECT_EQ(a.sound_resources.count("PAVO.EFS"), 1u);
    EXPECT_EQ(a.sound_resources.at("PAVO.EFC"), g.op.at("PAVO.EFC"));
    EXPECT_EQ(a.sound_resources.at("LOGO.M86"), g.op.at("LOGO.M86"));
    EXPECT_EQ(a.sound_resources.at("ST06C.M26"), g.main.at("ST06C.M26"));
}

// Removes one required member at a time and expects the loader to name it. The taken lambda keeps
// every index in a normal build. In the sanitizer build it keeps indexes 0, 4, 8 and so on, plus
// the last one: for 10 names, 0, 4, 8 and 9.
TEST(Loading, EveryMissingMemberIsReportedByName) {
    // Main members with a run that loads no OP bundles, OP members with --title. Each case loads
    // the whole game: the sanitizer build takes every fourth member and the last of each list.
    const auto taken = [](std::size_t i, std::size_t count) { return !vt::kSanitized || i % 4 == 0 || i + 1 == count; };
    const auto& main_names = vt::required_main_members();
    for (std::size_t i = 0; i < main_names.size(); ++i) {
        if (!taken(i, main_names.size())) continue;
        const std::string& name = main_names[i];
        // --main-screenshot loads the stages but no OP bundles, so only main-archive members are
        // needed for this run to fail.
        const vp::Bytes main = without(game().main, {name}, true);
        EXPECT_EQ(failure<std::runtime_error>([&] { load_files(op_archive(), main, {"--main-screenshot", "x.bmp"}); }),
                  "PAR member missing: " + name);
    }
    // The logo files need a run that shows the logo; the bundles only a check that runs them.
    const auto& op_names = vt::required_op_members();
    for (std::size_t i = 0; i < op_names.size(); ++i) {
        if (!taken(i, op_names.size())) continue;
        const vp::Bytes op = without(game().op, {op_names[i]}, false);
        // The first twelve names of the OP list are removed under --title, which shows the logo.
        // The rest are removed under --registration-checks, which loads the scene bundles.
        const bool logo = i < 12;
        EXPECT_EQ(failure<std::runtime_error>([&] {
                      load_files(op, main_archive(), logo ? std::vector<std::string>{"--title"}
                                                          : std::vector<std::string>{"--registration-checks", "d"});
                  }),
                  "PAR member missing: " + op_names[i]);
    }
}

// Removes two members at once. The one named in the message shows which of them the loader reaches
// first.
TEST(Loading, TheFirstMissingMemberInLoadOrderIsReported) {
    struct Case {
        std::vector<std::string> op_missing;
        std::vector<std::string> main_missing;
        std::string reported;
    };
    const Case cases[] = {
        {{}, {"ST00.MPN", "ST05.BB9"}, "ST05.BB9"},        // the stage bitmaps come before stage 0's tiles
        {{}, {"_DM15.TXT", "ST06BK2.CDG"}, "ST06BK2.CDG"}, // stage 5's dialogues come last
        {{}, {"ST03BK.CDG", "ST04.BFT"}, "ST03BK.CDG"},    // variant 1 of stage 3 before stage 4
        {{"HI01.PI"}, {"ST00.MPN"}, "HI01.PI"},            // the bundles come before stage 0's tiles
        {{"HI01.PI"}, {"TXT.BB"}, "TXT.BB"},               // ... and after the MAIN sprites
        {{"QIM03.BFT"}, {"PAVO.EFS"}, "QIM03.BFT"},        // the logo comes before everything of the HDI
        {{"SFF9B.CDG", "_ED000.TXT"}, {}, "_ED000.TXT"},
    };
    // An empty list reuses the unchanged archive. Otherwise the archive is rebuilt without the
    // listed members.
    for (const Case& c : cases) {
        const vp::Bytes op = c.op_missing.empty() ? op_archive() : without(game().op, c.op_missing, false);
        const vp::Bytes main = c.main_missing.empty() ? main_archive() : without(game().main, c.main_missing, true);
        EXPECT_EQ(failure<std::runtime_error>([&] { load_files(op, main, {"--title"}); }),
                  "PAR member missing: " + c.reported);
    }
}

// Builds the image once without the main archive and once without the program. Both must fail with
// the same message before any member is read.
TEST(Loading, HdiWithoutTheMainArchiveOrProgram) {
    for (int missing = 0; missing < 2; ++missing) {
        // Copies the shared game so that turning off a part does not change it for other tests.
        vt::SyntheticGame g = game();
        (missing == 0 ? g.with_main_archive : g.with_main_exe) = false;
        const vp::Bytes image = g.hdi();
        const vp::Fat12 volume(image);
        vp::MainAssets a;
        EXPECT_EQ(failure<std::runtime_error>([&] {
                      vp::load_game_data(a, options_of({"--main-screenshot", "x.bmp"}), op_archive(), &volume, no_font);
                  }),
                  "ZEPHR or OP archive missing from HDI")
            << missing;
    }
}

// An archive run has no volume, so nullptr is passed. Even with a font file at the fallback path
// and pmd86 asked for, --title loads only the title pictures: no font, no profile, no sound, no
// stage data and no bundles.
TEST(Loading, ArchiveRunLoadsOnlyTheTitlePictures) {
    vt::TempDir dir;
    vt::write_bytes(dir / "FREECG98.bmp", vt::synthetic_font());
    vp::MainAssets a;
    vp::load_game_data(a, options_of({"--title", "--pmd-driver", "pmd86"}, "--archive"), op_archive(), nullptr,
                       (dir / "FREECG98.bmp").string());
    EXPECT_TRUE(a.startup_pictures);
    EXPECT_EQ(a.op_startup.slides[5], vt::synthetic_picture("OP0B.PI"));
    EXPECT_TRUE(a.font.empty());
    EXPECT_FALSE(a.pmd_profile.has_value());
    EXPECT_TRUE(a.sound_resources.empty());
    EXPECT_TRUE(a.effects.empty());
    EXPECT_TRUE(a.main_exe.empty());
    EXPECT_TRUE(a.pavo_bft.empty());
    EXPECT_TRUE(a.demos[0].empty());
    EXPECT_TRUE(a.stage1.std_program.empty());
    EXPECT_TRUE(a.stage_bitmaps.empty());
    EXPECT_TRUE(a.ending.pictures.empty());
    EXPECT_TRUE(a.registration.notice.empty());
    EXPECT_TRUE(a.op_setup.scene.pictures.empty());
    // Without a run that shows them, not even the title pictures.
    vp::MainAssets b;
    // --registration-checks on an archive run does not show the title, so no startup pictures are
    // loaded and the title stays zero-sized.
    vp::load_game_data(b, options_of({"--registration-checks", "r"}, "--archive"), op_archive(), nullptr, no_font);
    EXPECT_FALSE(b.startup_pictures);
    EXPECT_EQ(b.op_startup.title.width, 0u);
}

// --main-screenshot loads the stage data and MAIN sprites but neither the logo nor any scene
// bundle.
TEST(Loading, MainScreenshotLoadsStagesButNoBundlesOrLogo) {
    const vp::MainAssets a = load_files(op_archive(), main_archive(), {"--main-screenshot", "x.bmp"});
    EXPECT_FALSE(a.startup_pictures);
    EXPECT_EQ(a.op_startup.logo.width, 0u);
    EXPECT_TRUE(a.ending.files.empty());
    EXPECT_TRUE(a.staff.sheets.empty());
    EXPECT_TRUE(a.registration.scene.gaiji.empty());
    EXPECT_EQ(a.stage6.std_program, game().main.at("ST06.STD"));
    EXPECT_FALSE(a.pavo_bft.empty());

    // The bundles follow the options that run their scenes.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--op-ranking-checks", "d"}, {"--ending-screenshots", "d"},
          {"--score-route-checks", "d"}, {"--demo-pictures", "d"}, {"--sound-checks", "d"}})
        EXPECT_TRUE(vp::loads_scene_bundles(options_of(args))) << args[0];
    // These options' runs do not load the scene bundles, the title screenshot included.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bomb-checks", "d"}, {"--stage2-screenshots", "d"}, {"--extra-checks", "d"},
          {"--title-screenshot", "t.bmp"}})
        EXPECT_FALSE(vp::loads_scene_bundles(options_of(args))) << args[0];
}

// Covers the font's sources: --font-bmp must name a readable, non-empty regular file. The fallback
// default is optional and loads nothing when absent, empty or not a regular file. Oversized files
// are cut to what the font can use.
TEST(Loading, FontRules) {
    vt::TempDir dir;
    const vp::Bytes font = vt::synthetic_font();
    vt::write_bytes(dir / "given.bmp", font);
    vt::write_bytes(dir / "empty.bmp", {});
    vt::write_bytes(dir / "junk.bmp", {'n', 'o', 't'});
    // Prepends --main-screenshot, a run that loads the main data and so the font, and returns only
    // the loaded font bytes.
    const auto font_of = [&](std::vector<std::string> args, const std::string& fallback) {
        args.insert(args.begin(), {"--main-screenshot", "x.bmp"});
        return load_files(op_archive(), main_archive(), args, fallback).font;
    };
    EXPECT_EQ(font_of({"--font-bmp", (dir / "given.bmp").string()}, no_font), font);
    EXPECT_EQ(failure<std::runtime_error>([&] { font_of({"--font-bmp", (dir / "missing.bmp").string()}, no_font); }),
              "cannot open input file");
    EXPECT_EQ(failure<std::runtime_error>([&] { font_of({"--font-bmp", (dir / "empty.bmp").string()}, no_font); }),
              "empty input file");
    // The default file is optional, may be empty, and is checked only where it is used.
    EXPECT_TRUE(font_of({}, no_font).empty());
    EXPECT_TRUE(font_of({}, (dir / "empty.bmp").string()).empty());
    EXPECT_EQ(font_of({}, (dir / "given.bmp").string()), font);
    EXPECT_EQ(font_of({}, (dir / "junk.bmp").string()), (vp::Bytes{'n', 'o', 't'}));
    // A directory of the default name opens but cannot be read: no font, and no failure.
    std::filesystem::create_directory(dir / "FREECG98.bmp");
    EXPECT_TRUE(font_of({}, (dir / "FREECG98.bmp").string()).empty());
    EXPECT_EQ(failure<std::runtime_error>([&] { font_of({"--font-bmp", dir.path().string()}, no_font); }),
              "cannot open input file");
    // A FIFO, a link to /dev/zero or a directory is refused before reading: as --font-bmp with the
    // read failure, as the default file as no font.
    for (const vt::NotAFile& f : vt::not_regular_files(dir / "odd", "FREECG98.bmp")) {
        EXPECT_EQ(failure<std::runtime_error>([&] { font_of({"--font-bmp", f.path.string()}, no_font); }),
                  "cannot open input file")
            << f.kind;
        EXPECT_TRUE(font_of({}, f.path.string()).empty()) << f.kind;
    }
    // Only the part of a long file that the font can use is read: the pixels of a font, the header
    // of anything else (by which the font refuses it when it is used).
    vt::write_sparse(dir / "long.bmp", font, std::uint64_t{400} << 20);
    vt::write_sparse(dir / "long-junk.bmp", vp::Bytes(100, 'j'), std::uint64_t{400} << 20);
    vp::Bytes no_pixels = font;
    no_pixels.pop_back();
    // A font one byte short is no longer taken as a whole font, so it is also cut to its first 62
    // bytes.
    vt::write_bytes(dir / "short.bmp", no_pixels);
    EXPECT_EQ(font_of({"--font-bmp", (dir / "long.bmp").string()}, no_font), font);
    EXPECT_EQ(font_of({}, (dir / "long.bmp").string()), font);
    EXPECT_EQ(font_of({"--font-bmp", (dir / "long-junk.bmp").string()}, no_font), vp::Bytes(62, 'j'));
    EXPECT_EQ(font_of({"--font-bmp", (dir / "short.bmp").string()}, no_font),
              vp::Bytes(font.begin(), font.begin() + 62));
    // --font-bmp wins over the default file.
    EXPECT_EQ(font_of({"--font-bmp", (dir / "junk.bmp").string()}, (dir / "given.bmp").string()),
              (vp::Bytes{'n', 'o', 't'}));
}

// require_title_font names the fault. It distinguishes no font at all, a file not in the 2048x2048
// monochrome BMP form, and a truncated one, including the 62 bytes the loader keeps of a short
// file. A whole font passes.
TEST(Loading, TitleRunsRefuseAnUnusableFontUpFront) {
    vp::MainAssets a;
    EXPECT_EQ(failure<std::invalid_argument>([&] { vp::require_title_font(a); }),
              "MAINE requires a supplied PC-98 font bitmap");
    a.font = {'B', 'M', 0};
    EXPECT_EQ(failure<std::invalid_argument>([&] { vp::require_title_font(a); }),
              "PC-98 font requires a 2048x2048 uncompressed monochrome BMP");
    a.font = vt::synthetic_font();
    a.font.resize(a.font.size() - 1);
    EXPECT_EQ(failure<std::invalid_argument>([&] { vp::require_title_font(a); }), "truncated PC-98 font bitmap");
    a.font.resize(62);  // what the loader keeps of such a file
    EXPECT_EQ(failure<std::invalid_argument>([&] { vp::require_title_font(a); }), "truncated PC-98 font bitmap");
    a.font = vt::synthetic_font();
    EXPECT_NO_THROW(vp::require_title_font(a));
}

// A sound file found in both archives must hold the same bytes in each. The first case flips the
// low bit of the last byte of the OP archive's PAVO.EFC.
TEST(Loading, SoundResourcesMustAgreeAcrossArchives) {
    vt::SyntheticGame g = game();
    g.op["PAVO.EFC"].back() ^= 1;
    EXPECT_EQ(failure<std::runtime_error>([&] { load_files(g.op_archive(), main_archive(), {"--bomb-checks", "d"}); }),
              "conflicting sound resource across archives");
    g = game();
    g.op["ST10.M26"] = vp::Bytes{1};  // a main-archive song, different in the OP archive
    EXPECT_EQ(failure<std::runtime_error>([&] { load_files(g.op_archive(), main_archive(), {"--bomb-checks", "d"}); }),
              "conflicting sound resource across archives");
    g = game();
    g.op["song00.m26"] = vp::Bytes{1, 2};  // lower-case extensions are not gathered
    const vp::MainAssets a = load_files(g.op_archive(), main_archive(), {"--bomb-checks", "d"});
    EXPECT_EQ(a.sound_resources.count("song00.m26"), 0u);
}

// A damaged picture fails with the PI reader's own message: a wrong magic in ED05.PI under
// --title, and QIM00.PI cut to 100 bytes under --startup-checks. The pmdb2 driver needs
// --opna-rom. The driver none loads with no profile.
TEST(Loading, BadPicturesAndProfilesFailWithTheirReadersMessages) {
    vt::SyntheticGame g = game();
    g.op["ED05.PI"] = {'P', 'x', 0x1A, 0};
    EXPECT_EQ(failure<std::runtime_error>([&] { load_files(g.op_archive(), main_archive(), {"--title"}); }),
              "PI magic missing");
    g = game();
    g.op["QIM00.PI"].resize(100);
    EXPECT_EQ(failure<std::runtime_error>([&] { load_files(g.op_archive(), main_archive(), {"--startup-checks", "d"}); }),
              "truncated PI data");
    EXPECT_EQ(failure<std::runtime_error>(
                  [&] { load_files(op_archive(), main_archive(), {"--bomb-checks", "d", "--pmd-driver", "pmdb2"}); }),
              "OPNA profile requires --opna-rom FILE");
    const vp::MainAssets none = load_files(op_archive(), main_archive(), {"--bomb-checks", "d", "--pmd-driver", "none"});
    EXPECT_FALSE(none.pmd_profile.has_value());
}

// The name is _ED followed by the two route numbers and 1 or 0 for the flag: (1, 0, true) gives
// _ED101.TXT. Any route number above 1, up to 0xFFFFFFFF, is refused.
TEST(CutsceneScript, NamesTheEightEndings) {
    EXPECT_EQ(vp::cutscene::script_name(1, 0, true), "_ED101.TXT");
    EXPECT_EQ(vp::cutscene::script_name(0, 1, false), "_ED010.TXT");
    EXPECT_EQ(vp::cutscene::script_name(1, 1, true), "_ED111.TXT");
    for (const auto& route : {std::pair{2u, 0u}, {0u, 2u}, {0xFFFFFFFFu, 1u}})
        EXPECT_EQ(failure<std::invalid_argument>(
                      [&] { vp::cutscene::script_name(route.first, route.second, false); }),
                  "invalid MAINE character/shot route");
}
