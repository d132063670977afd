/*
 * Builds score-file sections byte by byte for tests. plain_section lays the rows, the clear and
 * carried bytes and the tail into bytes 4..195, then puts the two keys and a 16-bit sum of those
 * bytes in bytes 0..3. stored_section scrambles bytes 195 down to 4 with the keys and then applies
 * the chosen damage. score_file_image joins ten stored sections and sizes the result.
 * name_entry_save drives the library's load, insert and save on a HostStore, and CountingRandom
 * wraps the generator to log each draw.
 */
#include "support/score_file_builder.hpp"

#include <stdexcept>

namespace vesk::test {

namespace sf = vesk::portable::score_file;

std::array<ScoreRow, 10> ScoreSectionSpec::default_rows() {
    std::array<ScoreRow, 10> rows{};
    for (std::size_t r = 0; r < 10; ++r) {
        rows[r].name.fill(0xC4);
        // Row 0 is 100000, and each row r below it is (10 - r) * 10000, so rows 1..9 run from
        // 90000 down to 10000.
        rows[r].score = score_digits(r == 0 ? 100000 : (10 - r) * 10000);
        // Integer division pairs the rows: rows 0 and 1 get 0xA5, and rows 8 and 9 get 0xA1.
        rows[r].stage = static_cast<std::uint8_t>(0xA5 - r / 2);
    }
    return rows;
}

sf::Section plain_section(const ScoreSectionSpec& wanted) {
    sf::Section s{};
    for (std::size_t r = 0; r < 10; ++r) {
        const ScoreRow& row = wanted.rows[r];
        for (std::size_t i = 0; i < 8; ++i) {
            // Names take 9 bytes per row from byte 4 (eight name bytes, then name_end), scores
            // take 8 bytes per row from byte 94, and stages take one byte per row from byte 176;
            // for example, row 1's name starts at 13 and its score at 102.
            s[4 + 9 * r + i] = row.name[i];
            s[94 + 8 * r + i] = static_cast<std::uint8_t>(0xA0 + row.score[i]);
        }
        s[4 + 9 * r + 8] = row.name_end;
        s[176 + r] = row.stage;
    }
    s[174] = wanted.clear;
    s[175] = wanted.carried;
    for (std::size_t i = 0; i < 10; ++i) s[186 + i] = wanted.tail[i];
    unsigned sum = 0;
    // The sum covers the plain bytes 4..195 before any scrambling, and bytes 0..3 are excluded, so
    // the keys never enter it; at most 192 * 255 = 48960, it fits in bytes 2 and 3.
    for (std::size_t i = 4; i < 196; ++i) sum += s[i];
    s[0] = wanted.k1;
    s[1] = wanted.k2;
    s[2] = static_cast<std::uint8_t>(sum & 0xFF);
    s[3] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    return s;
}

sf::Section stored_section(const ScoreSectionSpec& wanted) {
    sf::Section s = plain_section(wanted);
    // Stored byte i = plain i - k1 - ror3(stored i+1) ^ k2, from the end (nothing above byte 195).
    int above = -1;
    // Working downward means the already scrambled byte above is what feeds each key. Byte 195 has
    // nothing above it, so its key is 0 and it is stored as plain - k1.
    for (int i = 195; i >= 4; --i) {
        int key = 0;
        // This rotates the stored byte above right by three bits (0x01 becomes 0x20) and then
        // takes exclusive-or with k2.
        if (above >= 0) key = (((above << 5) | (above >> 3)) & 0xFF) ^ wanted.k2;
        const int stored = (s[static_cast<std::size_t>(i)] - wanted.k1 - key) & 0xFF;
        s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stored);
        above = stored;
    }
    switch (wanted.damage) {
    case ScoreDamage::none: break;
    // Bytes 0..3 are never scrambled, so these cases change the stored checksum by exactly one,
    // with 0xFF wrapping to 0x00.
    case ScoreDamage::checksum_low: s[2] = static_cast<std::uint8_t>(s[2] + 1); break;
    case ScoreDamage::checksum_high: s[3] = static_cast<std::uint8_t>(s[3] + 1); break;
    case ScoreDamage::stored_byte:
        // A damage_mask of 0 leaves the section as it was.
        if (wanted.damage_offset >= s.size()) throw std::out_of_range("damage offset outside the section");
        s[wanted.damage_offset] ^= wanted.damage_mask;
        break;
    }
    return s;
}

Bytes score_file_image(const std::array<ScoreSectionSpec, 10>& sections, std::size_t size) {
    Bytes image;
    for (const auto& wanted : sections) {
        const sf::Section s = stored_section(wanted);
        image.insert(image.end(), s.begin(), s.end());
    }
    // Resize truncates a longer image or pads a shorter one with 0x77.
    image.resize(size, 0x77);
    return image;
}

std::array<ScoreSectionSpec, 10> default_sections() {
    std::array<ScoreSectionSpec, 10> sections{};
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Section 4, for example, gets keys 13 and 22; for the ten sections neither key wraps, so
        // no two sections share a key.
        sections[i].k1 = static_cast<std::uint8_t>(3 * i + 1);
        sections[i].k2 = static_cast<std::uint8_t>(5 * i + 2);
    }
    return sections;
}

sf::Digits score_digits(std::uint64_t value) {
    sf::Digits digits{};
    for (std::size_t i = 0; i < 7; ++i) {
        digits[i] = static_cast<std::uint8_t>(value % 10);
        value /= 10;
    }
    // Whatever is left after seven digits goes into the top digit unreduced: 123456789 gives
    // 9,8,7,6,5,4,3 and a top digit of 12.
    digits[7] = static_cast<std::uint8_t>(value);
    return digits;
}

std::uint8_t name_entry_save(sf::HostStore& store, std::uint8_t character, std::uint8_t difficulty,
                             const sf::Digits& score, const sf::RandomSource& random) {
    // The file's operations from index first onward are the ones this call adds, and only those
    // are applied to the store.
    const std::size_t first = store.file.operations.size();
    sf::Section section{};
    sf::load_for(section, store.file, character, difficulty, random);
    const std::uint8_t row = sf::insert(section, score, 0, 0);
    sf::save(section, store.file, character, difficulty, random);
    store.apply_since(first);
    return row;
}

sf::RandomSource CountingRandom::source() {
    // Each draw is kept before it is returned, so count() equals the number of calls made through
    // any copy of the source.
    return [this] {
        const std::uint16_t value = generator.next15();
        drawn.push_back(value);
        return value;
    };
}

}  // namespace vesk::test
