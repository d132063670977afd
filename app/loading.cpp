/*
 * Gathers everything a run reads from the game source into MainAssets in one pass. load_game_data
 * serves an HDI: it takes the main archive and the executable out of the FAT12 volume.
 * load_game_files serves the other sources, where both may be absent. Each path first copies the
 * option settings, then decodes the OP start-up pictures if the options ask for them. Only when a
 * main archive and executable are present does load_hdi_data read the sound, player, stage and
 * text files and the font. It builds the OP and MAINE scene bundles only when loads_scene_bundles
 * finds a mode that runs those scenes.
 */
#include "app/loading.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/fat12.hpp"
#include "app/options.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"
#include "host/input_file.hpp"
#include "maine/cutscene_script.hpp"
#include "main/dialog.hpp"

namespace vesk::portable {

namespace {

// One decimal digit as text. Every caller passes 0 to 9, for example digit(5) is "5".
std::string digit(unsigned n) { return std::string(1, static_cast<char>('0' + n)); }

// Copies the run settings from the options. Both load paths call it first so that later steps,
// such as the start-up picture load, can test assets.startup_pictures.
void copy_settings(MainAssets& assets, const Options& options) {
    assets.save_dir = options.save_dir;
    assets.muted = options.muted();
    assets.window_trace = options.window_trace;
    assets.presentation.integer_scale = options.integer_scale;
    assets.presentation.fullscreen = options.fullscreen;
    assets.presentation.run_unfocused = options.run_unfocused;
    assets.pause_checks = options.pause_checks;
    assets.sampled_input_checks = options.sampled_input_checks;
    assets.window_route_advice = options.window_route_advice;
    assets.demo_pictures = options.demo_pictures;
    assets.demo_entry_palette = options.demo_entry_palette;
    assets.configuration_checks = options.configuration_checks;
    assets.setup_checks = options.setup_checks;
    assets.sound_checks = options.sound_checks;
    assets.sound_scene_checks = options.sound_scene_checks;
    assets.resident_sound_checks = options.resident_sound_checks;
    assets.startup_pictures = options.startup_pictures();
    assets.startup_checks = options.startup_checks;
    assets.natural_route_checks = options.natural_route_checks;
    assets.ordinary_trace_checks = options.ordinary_trace_checks;
}

void load_startup_pictures(op_startup::Assets& startup, const Bytes& op) {
    startup.logo = decode_pi(archive_member(op, "QIM00.PI"));
    startup.title = decode_pi(archive_member(op, "OP1.PI"));
    // Slide k is OP(5-k)B.PI, so slides[0] is OP5B.PI and slides[5] is OP0B.PI.
    for (unsigned k = 0; k < 6; ++k) startup.slides[k] = decode_pi(archive_member(op, "OP" + digit(5 - k) + "B.PI"));
    // The four sheets are stored in the order QIM02, QIM04, QIM01, QIM03.
    const unsigned sheet_digits[4] = {2, 4, 1, 3};
    for (unsigned k = 0; k < 4; ++k) startup.sheets[k] = archive_member(op, "QIM0" + digit(sheet_digits[k]) + ".BFT");
}

// The part of a font file that the font can use (dialog::font_file_extent): its header, then, for
// a header the font accepts, up to the end of the pixel rows. Anything else the file holds is never
// read. Nothing when the file does not read.
std::optional<Bytes> read_font_prefix(const std::filesystem::path& path) {
    using input_file::Beyond;
    Bytes head;
    std::uint64_t size = 0;
    // Reads only the header, at most dialog::font_header_bytes, together with the file's size. An
    // unreadable file gives nothing.
    if (input_file::read(path, head, dialog::font_header_bytes, Beyond::ignore, &size) != input_file::Result::read)
        return std::nullopt;
    const std::uint64_t extent = dialog::font_file_extent(head, size);
    // When the usable extent lies inside the header already read, the header is returned as read
    // and no second read is made.
    if (extent <= head.size()) return head;
    Bytes bytes;
    // Otherwise the file is read again from its start up to the extent, which covers the header
    // and the pixel rows.
    if (input_file::read(path, bytes, extent, Beyond::ignore) != input_file::Result::read) return std::nullopt;
    return bytes;
}

// The font of an HDI run: --font-bmp must be readable (read_file's messages); the default file is
// optional: anything at its path that is not a readable regular file (a directory, a pipe, a
// device of that name) counts as no font, as a missing file does.
Bytes read_font(const Options& options, const std::filesystem::path& fallback) {
    // Without --font-bmp, any failure at the fallback path gives an empty font rather than an
    // error.
    if (options.font_bmp.empty()) return read_font_prefix(fallback).value_or(Bytes{});
    std::optional<Bytes> bytes = read_font_prefix(options.font_bmp);
    require(bytes.has_value(), "cannot open input file");
    // An empty named file fails here, while an empty fallback file would simply leave the font
    // empty.
    require(!bytes->empty(), "empty input file");
    return std::move(*bytes);
}

void add_picture(std::map<std::string, PiImage>& pictures, const Bytes& archive, const std::string& name) {
    // The first entry of a name stays.
    PiImage picture = decode_pi(archive_member(archive, name));
    // emplace keeps an existing key, so a second picture of the same name is still decoded and
    // then dropped.
    pictures.emplace(name, std::move(picture));
}

void load_scene_bundles(MainAssets& assets, const Bytes& op) {
    // The OP archive's GAMEFT.BFT is the gaiji sheet of every cutscene bundle here. The main
    // archive's copy goes to gameft_bft instead.
    const Bytes gaiji = archive_member(op, "GAMEFT.BFT");
    // assets.font must already be loaded. load_hdi_data calls read_font before this function, so
    // the bundles receive the font that was read.
    assets.ending.font = assets.font;
    assets.ending.gaiji = gaiji;

    cutscene::Assets& entry = assets.registration.scene;
    entry.font = assets.font;
    entry.gaiji = gaiji;
    add_picture(entry.pictures, op, "HI01.PI");
    assets.registration.score_digits = archive_member(op, "SCNUM2.BFT");

    // The ranking, music and setup scenes each start from the registration scene, with its font,
    // gaiji and HI01.PI, and then add their own picture.
    assets.op_ranking.scene = entry;
    add_picture(assets.op_ranking.scene.pictures, op, "OP1.PI");
    assets.op_ranking.score_digits = archive_member(op, "SCNUM.BFT");
    assets.op_ranking.ranking_sheet = archive_member(op, "HI_M.BFT");

    assets.op_music.scene = entry;
    add_picture(assets.op_music.scene.pictures, op, "MUSIC.PI");
    assets.op_music.song_text = archive_member(op, "_MUSIC.TXT");

    assets.op_setup.scene = entry;
    add_picture(assets.op_setup.scene.pictures, op, "MS.PI");
    assets.op_setup.window_sheet = archive_member(op, "MSWIN.BFT");

    assets.registration.notice = registration::slow_mode_notice;

    // Eight ending scripts: two characters, two shots and both flag values, each named by
    // cutscene::script_name.
    for (unsigned character = 0; character < 2; ++character)
        for (unsigned shot = 0; shot < 2; ++shot)
            for (const bool flag : {false, true}) {
                const std::string name = cutscene::script_name(character, shot, flag);
                assets.ending.files.emplace(name, archive_member(op, name));
            }
    // ED00.PI to ED16.PI. The tens digit comes from n / 10, so n = 16 gives "ED16.PI".
    for (unsigned n = 0; n <= 16; ++n) add_picture(assets.ending.pictures, op, "ED" + digit(n / 10) + digit(n % 10) + ".PI");
    add_picture(assets.ending.pictures, op, "UDE.PI");
    assets.ending.files.emplace("_UDE.TXT", archive_member(op, "_UDE.TXT"));
    // Ten pictures: CONG00 to CONG04, then CONG10 to CONG14.
    for (unsigned a = 0; a < 2; ++a)
        for (unsigned b = 0; b < 5; ++b) add_picture(assets.ending.pictures, op, "CONG" + digit(a) + digit(b) + ".PI");

    add_picture(assets.staff.pictures, op, "SFF1.PI");
    add_picture(assets.staff.pictures, op, "SFF2.PI");
    // Each of SFF1 to SFF9 gives a plain sheet and a B sheet, 18 sheets in all.
    for (unsigned n = 1; n <= 9; ++n)
        for (const std::string& name : {"SFF" + digit(n) + ".CDG", "SFF" + digit(n) + "B.CDG"})
            assets.staff.sheets.emplace(name, archive_member(op, name));
}

// Stages 1 and 2: every file under its stage digit.
StageAssets load_plain_stage(const Bytes& main, unsigned n) {
    const std::string st = "ST0" + digit(n);
    StageAssets s;
    s.bft = archive_member(main, st + ".BFT");
    s.bmt = archive_member(main, st + ".BMT");
    s.bk_cdg = archive_member(main, st + "BK.CDG");
    s.bb = archive_member(main, st + ".BB");
    // BSS1.CD2 or BSS2.CD2. This name has no leading zero before the stage digit.
    s.bss_cd2 = archive_member(main, "BSS" + digit(n) + ".CD2");
    s.mpn = archive_member(main, st + ".MPN");
    s.map = archive_member(main, st + ".MAP");
    s.std_program = archive_member(main, st + ".STD");
    s.dialogs[0] = archive_member(main, "_DM0" + digit(n) + ".TXT");
    s.dialogs[1] = archive_member(main, "_DM1" + digit(n) + ".TXT");
    return s;
}

// The two variants share every ST03 file and both dialogs. Only the backdrop and the face sheet
// passed in differ.
StageAssets load_stage3_variant(const Bytes& main, const char* backdrop, const char* faces) {
    StageAssets s;
    s.bft = archive_member(main, "ST03.BFT");
    s.bmt = archive_member(main, "ST03.BMT");
    s.bk_cdg = archive_member(main, backdrop);
    s.bss_cd2 = archive_member(main, faces);
    s.bb = archive_member(main, "ST03.BB");
    s.mpn = archive_member(main, "ST03.MPN");
    s.map = archive_member(main, "ST03.MAP");
    s.std_program = archive_member(main, "ST03.STD");
    s.dialogs[0] = archive_member(main, "_DM03.TXT");
    s.dialogs[1] = archive_member(main, "_DM13.TXT");
    return s;
}

void load_hdi_data(MainAssets& assets, const Options& options, const Bytes& op, const Bytes& main,
                   const Bytes& main_exe, const std::filesystem::path& fallback_font) {
    assets.main_exe = main_exe;
    assets.effects = archive_member(main, "PAVO.EFS");
    // Both archives feed the one sound_resources map, the main archive first, then OP.
    archive_member(main, "", &assets.sound_resources);
    archive_member(op, "", &assets.sound_resources);
    // The PMD profile is built from the options alone, not from the archives.
    assets.pmd_profile = build_pmd_profile(options);
    // DEMO1.REC to DEMO4.REC go to demos[0] to demos[3].
    for (unsigned d = 1; d <= 4; ++d) assets.demos[d - 1] = archive_member(main, "DEMO" + digit(d) + ".REC");

    assets.pavo_bft = archive_member(main, "PAVO.BFT");
    assets.kess_bft = archive_member(main, "KESS.BFT");
    assets.pavo16_bft = archive_member(main, "PAVO16.BFT");
    for (unsigned d = 0; d < 2; ++d) {
        assets.bb_bitmaps[d] = archive_member(main, "BB" + digit(d) + ".BB");
        assets.bb_sheets[d] = archive_member(main, "BB" + digit(d) + ".CDG");
    }
    assets.pavo32_bft = archive_member(main, "PAVO32.BFT");
    assets.stage0_bft = archive_member(main, "ST00.BFT");
    assets.stage0_bmt = archive_member(main, "ST00.BMT");
    assets.pavod_bft = archive_member(main, "PAVOD.BFT");
    assets.stage0_bk_cdg = archive_member(main, "ST00BK.CDG");
    assets.stage0_bb = archive_member(main, "ST00.BB");
    assets.stage0_dialogs[0] = archive_member(main, "_DM00.TXT");
    assets.stage0_dialogs[1] = archive_member(main, "_DM10.TXT");
    assets.kao_sheets[0] = archive_member(main, "KAO0.CD2");
    assets.kao_sheets[1] = archive_member(main, "KAO1.CD2");
    assets.stage0_bss_cd2 = archive_member(main, "BSS0.CD2");
    assets.gameft_bft = archive_member(main, "GAMEFT.BFT");
    assets.txt_bb = archive_member(main, "TXT.BB");
    assets.txt2_bb = archive_member(main, "TXT2.BB");

    // There is no ST05.BB8 in the game.
    for (const char* name : {"ST00.BB1", "ST00.BB2", "ST02.BB1", "ST02.BB2", "ST03.BBT", "ST03B.BBT", "ST03B21.BBT",
                             "ST03B22.BBT", "ST04.BB1", "ST04.BB2", "ST05.BB1", "ST05.BB2", "ST05.BB3", "ST05.BB4",
                             "ST05.BB5", "ST05.BB6", "ST05.BB7", "ST05.BB9", "ST06.BB1", "ST06.BB2", "ST06.BB3"})
        assets.stage_bitmaps.emplace(name, archive_member(main, name));

    // The font is read before load_scene_bundles, which hands it to every cutscene bundle. A named
    // font that cannot be read throws here.
    assets.font = read_font(options, fallback_font);

    // Other runs leave the OP and MAINE bundles default-constructed.
    if (loads_scene_bundles(options)) load_scene_bundles(assets, op);

    assets.stage0_mpn = archive_member(main, "ST00.MPN");
    assets.stage0_mpn2 = archive_member(main, "ST10.MPN");
    assets.stage0_map = archive_member(main, "ST00.MAP");
    assets.stage0_std = archive_member(main, "ST00.STD");

    assets.stage1 = load_plain_stage(main, 1);
    assets.stage2 = load_plain_stage(main, 2);
    assets.stage3[0] = load_stage3_variant(main, "ST03BK2.CDG", "KAO3.CD2");
    assets.stage3[1] = load_stage3_variant(main, "ST03BK.CDG", "KAO2.CD2");

    // Stage 4 has no BMT but carries the extra ST04.CDG sheet and the second dialog pair in
    // dialogs_b.
    StageAssets& s4 = assets.stage4;
    s4.bft = archive_member(main, "ST04.BFT");
    s4.bk_cdg = archive_member(main, "ST04BK.CDG");
    s4.cdg = archive_member(main, "ST04.CDG");
    s4.bss_cd2 = archive_member(main, "BSS4.CD2");
    s4.bb = archive_member(main, "ST04.BB");
    s4.mpn = archive_member(main, "ST04.MPN");
    s4.map = archive_member(main, "ST04.MAP");
    s4.std_program = archive_member(main, "ST04.STD");
    s4.dialogs[0] = archive_member(main, "_DM04.TXT");
    s4.dialogs[1] = archive_member(main, "_DM14.TXT");
    s4.dialogs_b[0] = archive_member(main, "_DM04B.TXT");
    s4.dialogs_b[1] = archive_member(main, "_DM14B.TXT");

    // Stage 5 has no BMT and no backdrop. Its dialogs are loaded further down, after the stage 6
    // extras.
    StageAssets& s5 = assets.stage5;
    s5.bft = archive_member(main, "ST05.BFT");
    s5.bb = archive_member(main, "ST05.BB");
    s5.bss_cd2 = archive_member(main, "BSS5.CD2");
    s5.mpn = archive_member(main, "ST05.MPN");
    s5.map = archive_member(main, "ST05.MAP");
    s5.std_program = archive_member(main, "ST05.STD");

    StageAssets& s6 = assets.stage6;
    s6.bft = archive_member(main, "ST06.BFT");
    s6.bb = archive_member(main, "ST06.BB");
    s6.bk_cdg = archive_member(main, "ST06BK.CDG");
    s6.bss_cd2 = archive_member(main, "BSS6.CD2");
    s6.mpn = archive_member(main, "ST06.MPN");
    s6.map = archive_member(main, "ST06.MAP");
    s6.std_program = archive_member(main, "ST06.STD");
    s6.dialogs[0] = archive_member(main, "_DM06.TXT");
    s6.dialogs[1] = s6.dialogs[0];

    assets.stage6_bk2_cdg = archive_member(main, "ST06BK2.CDG");
    assets.stage6_bb2 = archive_member(main, "ST06B.BB");
    assets.bss7_bss8[0] = archive_member(main, "BSS7.CD2");
    assets.bss7_bss8[1] = archive_member(main, "BSS8.CD2");

    s5.dialogs[0] = archive_member(main, "_DM05.TXT");
    s5.dialogs[1] = archive_member(main, "_DM15.TXT");
}

}  // namespace

// --title, or any non-empty path among these check, demo and screenshot options, needs the scene
// bundles. An empty path means that mode is off.
bool loads_scene_bundles(const Options& o) {
    if (o.title) return true;
    for (const std::filesystem::path* dir :
         {&o.ordinary_trace_checks, &o.sampled_input_checks, &o.pause_checks, &o.natural_route_checks,
          &o.startup_checks, &o.resident_sound_checks, &o.sound_checks, &o.sound_scene_checks, &o.setup_checks,
          &o.configuration_checks, &o.demo_dir, &o.op_music_checks, &o.op_ranking_checks, &o.op_score_checks,
          &o.extra_maine_checks, &o.screenshots[ending_screenshots], &o.registration_checks, &o.gameover_checks,
          &o.score_route_checks})
        if (!dir->empty()) return true;
    return false;
}

void load_game_data(MainAssets& assets, const Options& options, const Bytes& op_archive, const Fat12* volume,
                    const std::filesystem::path& fallback_font) {
    // Without a volume, the OP archive is the only game source. The other path then runs with no
    // main archive and no executable, so only the settings and start-up pictures are loaded.
    if (!volume) {
        load_game_files(assets, options, op_archive, nullptr, nullptr, fallback_font);
        return;
    }
    // The logo pictures come before the HDI files in the load order.
    copy_settings(assets, options);
    if (assets.startup_pictures) load_startup_pictures(assets.op_startup, op_archive);
    // Both names are full 11-byte directory names, padded with spaces, as game_file requires.
    const Bytes main = volume->game_file("KOVAZEPHRA ");
    const Bytes main_exe = volume->game_file("MAIN    EXE");
    load_hdi_data(assets, options, op_archive, main, main_exe, fallback_font);
}

void load_game_files(MainAssets& assets, const Options& options, const Bytes& op_archive, const Bytes* main_archive,
                     const Bytes* main_exe, const std::filesystem::path& fallback_font) {
    // Settings are copied even when no game files follow, so such a run still carries its options.
    copy_settings(assets, options);
    if (assets.startup_pictures) load_startup_pictures(assets.op_startup, op_archive);
    // Both pointers must be non-null. With either one missing, nothing past the start-up pictures
    // is loaded.
    if (main_archive && main_exe) load_hdi_data(assets, options, op_archive, *main_archive, *main_exe, fallback_font);
}

// Throws std::invalid_argument when no font was found. Otherwise it builds and discards a
// dialog::Font so that any check in its constructor runs now.
void require_title_font(const MainAssets& assets) {
    if (assets.font.empty()) throw std::invalid_argument("MAINE requires a supplied PC-98 font bitmap");
    const dialog::Font check(assets.font);
    (void)check;
}

}  // namespace vesk::portable
