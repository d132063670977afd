#pragma once
// The title program's view of the score file: the clear values of all ten sections, which decide
// whether the main menu offers the Extra game and to which character and shot pairs, and the two
// sections of the difficulty the ranking shows.
//
// It runs on the native store's `file` mirror; the caller forwards the operations it records to
// the store. At every OP start the front end resets a State to zero bytes and calls `read` once;
// afterwards only browsing changes `rank` and `sections`. The random source gives the key bytes
// when the file has to be recreated (20 draws, from the process generator).

#include <array>
#include <cstdint>

#include "save/score_file.hpp"

namespace vesk::portable::op_score {

struct State {
    std::array<score_file::Section, 2> sections{};           // character 0 and 1 of `rank`, plain
    std::array<std::array<std::uint8_t, 5>, 2> clears{};     // [character][difficulty]; 4 or more reads 0
    std::uint8_t rank = 0;                                   // the difficulty loaded or to load, 0..4
    std::uint8_t any_clear = 0;                              // or of the clears of Normal .. Extra

    // Reads the clear values difficulty by difficulty, stopping at the first recreation (the later
    // values stay as they were), then sets `rank`.
    void read(score_file::File& file, std::uint8_t rank, const score_file::RandomSource& random);
    // Both sections of `rank`: 0 when both were good, 1 when the file was recreated.
    std::uint8_t load_both(score_file::File& file, const score_file::RandomSource& random);
    // "OP ranking index" (out of range) above 4, `rank` unchanged.
    void browse_rank(std::uint8_t rank);
    // [character][shot type]: all when `extra` is false; else the pairs whose shot type has
    // cleared Normal, Hard or Lunatic with that character.
    std::array<std::array<bool, 2>, 2> availability(bool extra) const;
    // Recreates the file from `sections`[0]: ten writes, 20 draws.
    void recreate(score_file::File& file, const score_file::RandomSource& random);

    friend bool operator==(const State&, const State&) = default;
};

// Unscrambles both sections: 0 when the first matches its full 16-bit checksum and the second
// its checksum's low byte, and both are well formed; else nonzero (the second section stays
// scrambled when the first fails).
std::uint8_t decode_both(score_file::Section& first, score_file::Section& second);

}  // namespace vesk::portable::op_score
