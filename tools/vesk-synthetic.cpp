// Writes the synthetic game as an HDI image, and on request the files that go with it:
//   vesk-synthetic OUT.hdi [--font-bmp OUT.bmp] [--rom OUT.rom] [--checkpoints DIR] [--fixtures DIR]
//   vesk-synthetic --check-demos
// --font-bmp (or --font, its older name) writes a font bitmap whose glyphs come from GNU Unifont
// (Debian package "unifont") when it is installed; without it they are generated placeholders, and
// one line says so. --rom writes a synthetic OPNA rhythm ROM (8192 bytes) for --opna-rom.
// --checkpoints writes the ending scripts' page checkpoint lists ("_ED000.TXT-checkpoints.txt" ...),
// which --ending-screenshots reads, into DIR; --fixtures writes the check modes' save directories
// under DIR (its "ending" folders hold the same lists). Nothing is written unasked: the image's
// folder, often a player's, gets the image alone. The image holds the demo recordings even when
// their replay does not last; --check-demos fails then, alone, with the demo's message.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/fixture_tree.hpp"
#include "support/font_builder.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"
#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
    std::string hdi;
    std::string font;
    std::string rom;
    std::string checkpoints;
    std::string fixtures;
    if (argc == 2 && std::string(argv[1]) == "--check-demos") {
        try {
            for (std::uint32_t d = 1; d <= 4; ++d) vesk::test::synthetic_demo(d);
        } catch (const std::exception& e) {
            std::cerr << "vesk-synthetic: " << e.what() << '\n';
            return 1;
        }
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--font-bmp" || arg == "--font") && i + 1 < argc) {
            font = argv[++i];
        } else if (arg == "--rom" && i + 1 < argc) {
            rom = argv[++i];
        } else if (arg == "--checkpoints" && i + 1 < argc) {
            checkpoints = argv[++i];
        } else if (arg == "--fixtures" && i + 1 < argc) {
            fixtures = argv[++i];
        } else if (hdi.empty() && !arg.empty() && arg[0] != '-') {
            hdi = arg;
        } else {
            hdi.clear();
            break;
        }
    }
    if (hdi.empty()) {
        std::cerr << "usage: vesk-synthetic OUT.hdi [--font-bmp OUT.bmp] [--rom OUT.rom] [--checkpoints DIR] "
                     "[--fixtures DIR] | --check-demos\n";
        return 2;
    }
    try {
        // The outputs' directories may not exist yet (a build tree whose check runs were removed).
        for (const std::string& out : {hdi, font, rom})
            if (!out.empty()) std::filesystem::create_directories(std::filesystem::absolute(out).parent_path());
        vesk::test::write_bytes(hdi, vesk::test::synthetic_game().hdi());
        if (!checkpoints.empty()) {
            std::filesystem::create_directories(checkpoints);
            vesk::test::write_ending_checkpoints(checkpoints);
        }
        if (!fixtures.empty()) vesk::test::write_fixture_tree(fixtures);
        if (!font.empty()) {
            const vesk::test::ReadableFont readable = vesk::test::readable_font();
            if (readable.source.empty())
                std::cerr << "vesk-synthetic: GNU Unifont not found (Debian package unifont): the font's glyphs are "
                             "unreadable placeholders\n";
            vesk::test::write_bytes(font, readable.bytes);
        }
        if (!rom.empty()) vesk::test::write_bytes(rom, vesk::test::synthetic_rhythm_rom());
    } catch (const std::exception& e) {
        std::cerr << "vesk-synthetic: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
