#pragma once
// The save-directory fixture of the demo, demo-picture, Music Room and ranking checks:
//   "scores.SCR"  a valid score file (the project's score writer), Extra available: clear byte 3
//                 at difficulty 1 for both characters
//   "ZEPHRA.SCR"  the same bytes, and "PAVO.CFG" (setup completed, rank 1, music 2, effects 1):
//                 the run's own save files, which the demo pictures only read
//   "cases.txt"   four cases, ranks 0 to 3, each with its "<name>.keys" script (16-bit words in
//                 the game's input layout, word t for tick t): an early Esc, track browsing with
//                 Esc held across the exit, and ranking browsing left and right with the bomb bit.
// Every script leaves the Music Room before tick 200 and the ranking before tick 500.

#include "app/main.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

struct OpVisitCase {
    std::string name;
    unsigned rank;
    std::vector<std::uint16_t> words;  // word 0 (never used) first
};

// Key script bytes of the words, little-endian.
vesk::portable::Bytes key_script(const std::vector<std::uint16_t>& words);
// The four cases of the fixture.
std::vector<OpVisitCase> op_visit_cases();
vesk::portable::Bytes op_visit_scores();
vesk::portable::Bytes op_visit_configuration();
// Writes every file above into the directory, which must exist.
void write_op_visit_fixtures(const std::filesystem::path& dir);

}  // namespace vesk::test
