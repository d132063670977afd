/*
 * Serves the title program's score file. decode_both unscrambles a pair of sections and checks
 * them. load_both reads the two sections of `rank` and falls back to recreate, which rewrites
 * every section from fresh rows. read walks difficulties 0 to 4 gathering clear values until a
 * recreation stops it. Afterwards browse_rank, availability and the caller work only from `rank`,
 * `sections`, `clears` and `any_clear`.
 */
#include "op/op_score.hpp"

#include <stdexcept>

namespace vesk::portable::op_score {

namespace {

std::uint8_t clear_value(const score_file::Section& section) {
    const std::uint8_t clear = section[score_file::clear_offset];
    // Values of 4 and above read as no clear, so a stored 7 counts the same as 0.
    return clear < 4 ? clear : 0;
}

}  // namespace

std::uint8_t decode_both(score_file::Section& first, score_file::Section& second) {
    score_file::decode(first);
    // The first section's whole checksum counts; for the second only the low byte does.
    const auto stored = static_cast<std::uint16_t>(first[2] | (first[3] << 8));
    if (stored != score_file::checksum(first) || !score_file::well_formed(first)) return 1;
    const std::uint8_t result = score_file::decode(second);
    // A nonzero result from decoding the second section is returned unchanged; the form check runs
    // only when that decode reported 0.
    if (result == 0 && !score_file::well_formed(second)) return 1;
    return result;
}

void State::recreate(score_file::File& file, const score_file::RandomSource& random) {
    score_file::initialize_rows(sections[0]);
    file.open(score_file::open_create);
    for (std::size_t i = 0; i < score_file::section_count; ++i) {
        // Each pass encodes sections[0] in place with new random bytes and writes it. The decode
        // that follows turns it back into plain rows before the next encode. sections[1] also goes
        // through decode_both each time, and the result is ignored.
        score_file::encode(sections[0], random);
        file.write(sections[0]);
        decode_both(sections[0], sections[1]);
    }
    file.close();
}

std::uint8_t State::load_both(score_file::File& file, const score_file::RandomSource& random) {
    if (file.exists()) {
        file.open(score_file::open_read);
        // Origin 0 counts from the file start, so rank 2 reads from 2 * section_size.
        file.seek(static_cast<std::uint32_t>(rank) * score_file::section_size, 0);
        file.read(sections[0]);
        // 784 on from the end of the first read: the second character's section, 980 bytes on.
        file.seek(score_file::character_offset - score_file::section_size, 1);
        file.read(sections[1]);
        file.close();
        // Only a clean decode returns here; a missing file or any failed check falls through to
        // recreation.
        if (decode_both(sections[0], sections[1]) == 0) return 0;
    }
    recreate(file, random);
    return 1;
}

void State::read(score_file::File& file, std::uint8_t chosen_rank, const score_file::RandomSource& random) {
    // load_both reads at the member `rank`, so the member itself serves as the loop counter and is
    // set to the chosen rank afterwards.
    rank = 0;
    while (rank <= 4) {
        if (load_both(file, random) == 1) break;
        clears[0][rank] = clear_value(sections[0]);
        clears[1][rank] = clear_value(sections[1]);
        // Easy does not count towards the Extra game.
        if (rank != 0) any_clear = static_cast<std::uint8_t>(any_clear | clears[0][rank] | clears[1][rank]);
        ++rank;
    }
    rank = chosen_rank;
}

void State::browse_rank(std::uint8_t chosen_rank) {
    if (chosen_rank > 4) throw std::out_of_range("OP ranking index");
    rank = chosen_rank;
}

std::array<std::array<bool, 2>, 2> State::availability(bool extra) const {
    std::array<std::array<bool, 2>, 2> table{};
    for (std::size_t character = 0; character < 2; ++character) {
        for (std::size_t shot = 0; shot < 2; ++shot) {
            // Normal, Hard and Lunatic are ORed per character, and bit `shot` of the result
            // decides. For example, clears {0, 1, 2, 0, 0} give 3, which offers both shots.
            const unsigned cleared = clears[character][1] | clears[character][2] | clears[character][3];
            table[character][shot] = !extra || ((cleared >> shot) & 1u) != 0;
        }
    }
    return table;
}

}  // namespace vesk::portable::op_score
