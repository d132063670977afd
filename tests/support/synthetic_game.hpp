#pragma once
// A complete synthetic game for tests and tools: every file the loader reads, in both PAR archives
// and the game directory of an HDI image. Nothing in it comes from the real game: pictures, sheets,
// tiles and texts are generated here with shapes of our own.
//
// The members are plain name -> bytes maps, so a test (or a later generator) replaces, adds or
// removes any file before writing the archives:
//
//     vesk::test::SyntheticGame game = vesk::test::synthetic_game();
//     game.main["ST01.STD"] = my_stage_program;
//     game.main.erase("ST05.BB9");
//     const Bytes image = game.hdi();

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "data/pi_image.hpp"
#include "op/music_assets.hpp"
#include "op/ranking_assets.hpp"
#include "op/setup_assets.hpp"
#include "op/startup_assets.hpp"
#include "support/fat12_builder.hpp"

namespace vesk::test {

using vesk::portable::Bytes;
using vesk::portable::PiImage;

struct SyntheticGame {
    std::map<std::string, Bytes> op;    // members of the OP archive "ZEPHRAEDDAT"
    std::map<std::string, Bytes> main;  // members of the main archive "KOVAZEPHRA "
    Bytes main_exe;                     // "MAIN    EXE"
    // Further files of the game directory, written after the three above.
    std::vector<HdiFile> extra_files;
    bool with_op_archive = true;
    bool with_main_archive = true;
    bool with_main_exe = true;

    // The archives as PAR files: members in name order, stored or run-length coded with data keys.
    Bytes op_archive() const;
    Bytes main_archive() const;
    // The whole HDI image with the game directory.
    Bytes hdi() const;
};

// The complete game, built once per process and copied out.
SyntheticGame synthetic_game();

// --- Generators the game is made of (later code may use them to make replacements) ---

// The picture every full-screen PI file decodes to, with a palette of its own per name.
PiImage synthetic_picture(const std::string& name);
Bytes synthetic_pi_file(const std::string& name);

// A BFNT sheet of `count` cels of width x height (width a multiple of 8), with or without a
// palette; the cels carry a simple pattern that differs per cel and per name.
// `second_black`: palette entry 15 is black too, as the MAIN palettes keep one beside colour 0,
// which the stage bosses repaint while they fight.
Bytes synthetic_bfnt(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t count,
                     bool palette, bool second_black = false);
// A CD2/CDG sheet (width a multiple of 32) of the given plane layout.
Bytes synthetic_cdg(const std::string& name, std::uint32_t width, std::uint32_t height, std::uint32_t layout,
                    std::uint32_t count);
// An MPN tile file of `count` 16x16 tiles. Its palette, and that of a BFNT sheet, may become the
// MAIN palette: entries 0 and 15 are black.
Bytes synthetic_mpn(const std::string& name, std::uint32_t count);
// A MAP file of `sections` sections whose tiles are all below `tiles`.
Bytes synthetic_map(std::uint32_t sections, std::uint32_t tiles);
// A stage program that scrolls through `sections` sections and spawns nothing.
Bytes synthetic_std(std::uint32_t sections);
// A 2,048-byte BB block-mask file. The named sprite files a dialogue loads ("ST00.BB1" ...) are
// made with it too, except the stage-5 ones ("ST04.BB1", "ST04.BB2"), which are BFNT sheets.
Bytes synthetic_bb(const std::string& name);
// Demo `number` (1..4): two banks of 4000 bytes recorded by the route-advice autopilot playing
// the demo's own start, and whether its replay lasts 3,996 frames without a Game Over. The image
// holds the recordings either way, so that a game whose demo replay broke still gets an image and
// the checks that do not play demos still judge it.
struct DemoRecording {
    Bytes bytes;
    bool lasts = false;
};
DemoRecording record_synthetic_demo(std::uint32_t number);
// The recording of demo `number`, required to last (std::runtime_error "demo N recording does not
// last its 3,996 frames" otherwise).
Bytes synthetic_demo(std::uint32_t number);
// A short Shift-JIS text file.
Bytes synthetic_text(const std::string& name);
// The verdict's commentary "_UDE.TXT": 26 records of 30 bytes, each a Shift-JIS text of at most
// 26 bytes padded with spaces to 28, then CR LF.
Bytes synthetic_commentary();
// "_MUSIC.TXT": 22 comment blocks of 20 lines of 40 bytes (17,600 bytes), each line ending in
// CR LF; line 0 of every fifth block from block 3 and a few later lines of each begin with ";".
Bytes synthetic_music_comments();
// The music and FM effect file of `name` ("ST00.M26", "logo.m86", "PAVO.EFC": any case): the
// songs and effects of support/synthetic_sound.hpp. std::out_of_range for another name.
Bytes synthetic_sound(const std::string& name);

// The logo and title assets as the loader fills them from the game's OP archive members.
vesk::portable::op_startup::Assets synthetic_startup_assets(const SyntheticGame& game);

// The ranking, setup and Music Room assets as the loader fills them from the OP archive, with the
// given font bitmap (the game holds none).
vesk::portable::op_ranking::Assets synthetic_ranking_assets(const SyntheticGame& game, const Bytes& font);
vesk::portable::op_setup::Assets synthetic_setup_assets(const SyntheticGame& game, const Bytes& font);
vesk::portable::op_music::Assets synthetic_music_assets(const SyntheticGame& game, const Bytes& font);

// The members of each archive that the loader asks for by name (the sound files it gathers are
// not among them), in the loader's order of first use.
const std::vector<std::string>& required_op_members();
const std::vector<std::string>& required_main_members();

}  // namespace vesk::test
