// Writes synthetic game data for smoke runs.
//   vesk-fixture archive OUT                       a small OP archive with PI pictures ("OP1.PI"
//                                                  640x400, "TINY.PI" 4x1) and the title sheets
//   vesk-fixture picture WIDTH HEIGHT STYLE SEED OUT   one PI picture; STYLE is noise, blocks,
//                                                  diagonal or mixed
//   vesk-fixture digest RECORD_BYTES               one digest line per RECORD_BYTES of standard
//                                                  input; fails on a partial record
//   vesk-fixture digest-files FILE...              "DIGEST FILE" per file, its 64-bit FNV-1a digest
//                                                  (the check ctests' pinned digests)
//   vesk-fixture trace-plans DIR                   PAVO.CFG and the ordinary trace's and stage-epoch
//                                                  plans, recorded by playing the synthetic game
//   vesk-fixture check-saves DIR                   the save directory of the restart checks
//                                                  (tests/support/check_saves.hpp)
//   vesk-fixture op-visits DIR                     the save directory of the demo, Music Room and
//                                                  ranking checks (support/op_visit_fixtures.hpp)

#include "support/capture_digest.hpp"
#include "support/check_saves.hpp"
#include "support/op_visit_fixtures.hpp"
#include "support/par_writer.hpp"
#include "support/pi_encoder.hpp"
#include "support/temp_dir.hpp"
#include "support/trace_recorder.hpp"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "archive" && argc == 3) {
            vesk::test::write_bytes(argv[2], vesk::test::small_op_archive());
            return 0;
        }
        if (command == "picture" && argc == 7) {
            const std::string style_name = argv[4];
            vesk::test::PictureStyle style = vesk::test::PictureStyle::mixed;
            if (style_name == "noise") style = vesk::test::PictureStyle::noise;
            else if (style_name == "blocks") style = vesk::test::PictureStyle::blocks;
            else if (style_name == "diagonal") style = vesk::test::PictureStyle::diagonal;
            else if (style_name != "mixed") throw std::invalid_argument("unknown picture style");
            const auto picture = vesk::test::make_picture(static_cast<std::uint32_t>(std::stoul(argv[2])),
                                                          static_cast<std::uint32_t>(std::stoul(argv[3])),
                                                          static_cast<std::uint32_t>(std::stoul(argv[5])), style);
            vesk::test::write_bytes(argv[6], vesk::test::encode_pi(picture));
            return 0;
        }
        if (command == "digest" && argc == 3) {
            vesk::test::digest_records(std::cin, std::cout, static_cast<std::size_t>(std::stoull(argv[2])));
            return 0;
        }
        if (command == "digest-files" && argc >= 3) {
            for (int i = 2; i < argc; ++i) {
                std::ifstream in(argv[i], std::ios::binary);
                if (!in) throw std::runtime_error(std::string("cannot open ") + argv[i]);
                std::cout << vesk::test::digest_stream(in) << ' ' << argv[i] << '\n';
            }
            return 0;
        }
        if (command == "check-saves" && argc == 3) {
            vesk::test::write_check_saves(argv[2]);
            return 0;
        }
        if (command == "op-visits" && argc == 3) {
            std::filesystem::create_directories(argv[2]);
            vesk::test::write_op_visit_fixtures(argv[2]);
            return 0;
        }
        if (command == "trace-plans" && argc == 3) {
            vesk::test::write_synthetic_trace_plans(argv[2]);
            return 0;
        }
        std::cerr << "usage: vesk-fixture archive OUT | picture WIDTH HEIGHT STYLE SEED OUT | digest RECORD_BYTES"
                     " | digest-files FILE... | check-saves DIR | op-visits DIR | trace-plans DIR\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vesk-fixture: " << e.what() << '\n';
        return 1;
    }
}
