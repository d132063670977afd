#pragma once
// Builds score files ("ZEPHRA.SCR") for tests: rows, clear bytes and key bytes per section,
// scrambled by this writer's own code, and the kinds of damage a file meets. Also a counting
// random source on the process generator.

#include <array>
#include <cstdint>
#include <vector>

#include "app/main.hpp"
#include "pc98/random_lcg.hpp"
#include "save/host_score.hpp"
#include "save/score_file.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

struct ScoreRow {
    std::array<std::uint8_t, 8> name{};   // gaiji codes
    std::array<std::uint8_t, 8> score{};  // digit values, least significant first; stored as 0xA0 + digit
    std::uint8_t stage = 0xA1;            // the stage byte as stored
    std::uint8_t name_end = 0;            // the ninth name byte
};

enum class ScoreDamage {
    none,
    checksum_low,   // byte 2 off by one: refused by every reader
    checksum_high,  // byte 3 off by one: only the OP reader's first section refuses it
    stored_byte,    // the scrambled byte at `damage_offset` exclusive-or `damage_mask`
};

struct ScoreSectionSpec {
    std::array<ScoreRow, 10> rows = default_rows();
    std::uint8_t clear = 25;
    std::uint8_t carried = 0;                // byte 175
    std::array<std::uint8_t, 10> tail{};     // bytes 186..195
    std::uint8_t k1 = 0x5A;
    std::uint8_t k2 = 0xC3;
    ScoreDamage damage = ScoreDamage::none;
    std::size_t damage_offset = 100;
    std::uint8_t damage_mask = 0x10;

    // The default table: blank names (0xC4), 100000, 90000 .. 10000, stages 5 5 4 4 3 3 2 2 1 1.
    static std::array<ScoreRow, 10> default_rows();
};

// The plain section with its checksum and keys in bytes 0..3.
vesk::portable::score_file::Section plain_section(const ScoreSectionSpec& wanted);
// The section as stored: scrambled with its keys, then damaged.
vesk::portable::score_file::Section stored_section(const ScoreSectionSpec& wanted);
// Ten sections (character 0 Easy..Extra, then character 1), optionally cut to or padded with
// 0x77 bytes up to `size`.
Bytes score_file_image(const std::array<ScoreSectionSpec, 10>& sections, std::size_t size = 1960);
// Every section a default table under keys (3i + 1, 5i + 2).
std::array<ScoreSectionSpec, 10> default_sections();
// Section index of character and difficulty.
inline std::size_t section_index(std::size_t character, std::size_t difficulty) { return character * 5 + difficulty; }

// Digits of an integer score, least significant first (the top digit may pass 9).
vesk::portable::score_file::Digits score_digits(std::uint64_t value);

// What the name entry does with the store: load_for, insert (stage 0, end sequence 0) and save
// on `store.file`, each operation forwarded to the store. Returns the row insert gave.
std::uint8_t name_entry_save(vesk::portable::score_file::HostStore& store, std::uint8_t character,
                             std::uint8_t difficulty, const vesk::portable::score_file::Digits& score,
                             const vesk::portable::score_file::RandomSource& random);

// The process generator behind a score_file::RandomSource that counts and keeps its draws.
// The source refers to this object, which must outlive it.
struct CountingRandom {
    vesk::portable::rng::Lcg32 generator{};
    std::vector<std::uint16_t> drawn;

    explicit CountingRandom(std::uint32_t state = 1) { generator.state = state; }
    vesk::portable::score_file::RandomSource source();
    std::size_t count() const { return drawn.size(); }
};

}  // namespace vesk::test
