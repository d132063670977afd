/*
 * Implements the section cipher and checksum, table validation and ranking, and an in-memory
 * DOS-style file that records each successful call as an Operation for an owner to replay. The
 * load routines read one section through File and accept it only when whole, checksum-accepted and
 * well formed, otherwise rewriting all ten sections with the default table. The save routines seek
 * to the section by difficulty and character and write it freshly keyed, the encoders drawing the
 * keys, so the order of encode calls fixes how the caller's random sequence advances.
 */
#include "save/score_file.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::score_file {

namespace {

constexpr std::uint8_t continue_name[8] = {0xAC, 0xB8, 0xB7, 0xBD, 0xB2, 0xB7, 0xBE, 0xAE};  // CONTINUE

// Rotates within eight bits: 0x81 gives (0x1020 | 0x10), whose low byte is 0x30.
std::uint8_t rotate_left5(std::uint8_t value) { return static_cast<std::uint8_t>((value << 5) | (value >> 3)); }

void store_checksum(Section& section) {
    // The sum covers only the plain bytes and is stored before scrambling; bytes 2 and 3 are never
    // scrambled, so 0x1234 is stored as 34 12.
    const std::uint16_t sum = checksum(section);
    section[2] = static_cast<std::uint8_t>(sum);
    section[3] = static_cast<std::uint8_t>(sum >> 8);
}

// From the end to the front: each stored byte keys the one below it.
void scramble(Section& section, std::uint8_t k1, std::uint8_t k2) {
    std::uint8_t carry = 0;
    // Counting down stops after i = 4, so the unsigned index never wraps. Byte 195 uses carry 0:
    // with k1 0x10 a plain 0x05 is stored as 0xF5.
    for (std::size_t i = section_size - 1; i >= 4; --i) {
        const auto stored = static_cast<std::uint8_t>(section[i] - k1 - carry);
        section[i] = stored;
        carry = static_cast<std::uint8_t>(rotate_left5(stored) ^ k2);
    }
}

// Row 2 digit 3 is byte 94 + 16 + 3 = 113; name_at(3) is byte 4 + 27 = 31.
std::size_t score_at(std::size_t row, std::size_t digit) { return scores_offset + 8 * row + digit; }
std::size_t name_at(std::size_t row) { return names_offset + name_size * row; }

// Seeks to a section: difficulty x 196 from the start, then 980 on for the second character.
void seek_section(File& file, std::uint8_t difficulty, bool second_character) {
    // Difficulty 4 of the second character starts at 784 + 980 = 1764, the last section, which
    // ends exactly at 1960.
    file.seek(static_cast<std::uint32_t>(difficulty) * section_size, 0);
    if (second_character) file.seek(character_offset, 1);
}

// A section read whole, accepted by its checksum and well formed.
bool read_good(Section& section, File& file, std::uint8_t difficulty, bool second_character) {
    file.open(open_read);
    seek_section(file, difficulty, second_character);
    file.read(section);
    // The last recorded operation is this read; its delivered count falls below 196 for a short
    // file, e.g. 136 at 1764 in a 1900-byte image.
    const bool whole = file.operations.back().second == static_cast<std::int32_t>(section_size);
    file.close();
    // Decoding runs even after a short read, over the buffer's older bytes past the delivered
    // ones; only the combined result counts.
    const bool accepted = decode(section) == 0;
    return whole && accepted && well_formed(section);
}

// The same default table ten times over, each time under fresh keys.
void rewrite_defaults(Section& section, File& file, const RandomSource& random,
                      void (*encode_with)(Section&, const RandomSource&)) {
    // Bytes 175 and 186..195 keep whatever the buffer held, so those bytes go into all ten
    // sections.
    initialize_rows(section);
    file.open(open_create);
    for (std::size_t i = 0; i < section_count; ++i) {
        encode_with(section, random);
        file.write(section);
        // Decoding back restores the plain table, so each section is encoded from plain bytes
        // under its own keys: 20 draws with encode, 10 with encode_main.
        decode(section);
    }
    file.close();
}

void write_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                const RandomSource& random) {
    encode_main(section, random);
    // Append needs the file to exist; the seek then replaces the end position, so only this
    // section's 196 bytes change.
    file.open(open_append);
    seek_section(file, difficulty, character == 1);
    file.write(section);
    file.close();
}

}  // namespace

std::uint16_t checksum(const Section& section) {
    unsigned sum = 0;
    for (std::size_t i = 4; i < section_size; ++i) sum += section[i];
    // At most 192 × 255 = 48960, so the cast never drops bits.
    return static_cast<std::uint16_t>(sum);
}

void encode(Section& section, const RandomSource& random) {
    store_checksum(section);
    const auto k1 = static_cast<std::uint8_t>(random());
    section[0] = k1;
    const auto k2 = static_cast<std::uint8_t>(random());
    section[1] = k2;
    scramble(section, k1, k2);
}

void encode_main(Section& section, const RandomSource& random) {
    store_checksum(section);
    // With the generator's 0..32767, k2 is at most 0x7F; 0x1234 gives k1 0x34 and k2 0x12.
    const std::uint16_t key = random();
    section[0] = static_cast<std::uint8_t>(key);
    section[1] = static_cast<std::uint8_t>(key >> 8);
    scramble(section, section[0], section[1]);
}

std::uint8_t decode(Section& section) {
    const std::uint8_t k1 = section[0];
    const std::uint8_t k2 = section[1];
    // Upwards, so that byte i+1 still holds its stored value when byte i needs it.
    for (std::size_t i = 4; i < section_size - 1; ++i)
        section[i] = static_cast<std::uint8_t>(section[i] + k1 + (rotate_left5(section[i + 1]) ^ k2));
    // The top byte was scrambled with carry 0, so only k1 is added back.
    section[section_size - 1] = static_cast<std::uint8_t>(section[section_size - 1] + k1);
    return static_cast<std::uint8_t>(section[2] - static_cast<std::uint8_t>(checksum(section)));
}

bool well_formed(const Section& section) {
    // Names, the clear byte and the stage bytes are not checked.
    for (std::size_t row = 0; row < 10; ++row) {
        for (std::size_t digit = 0; digit < 7; ++digit) {
            const std::uint8_t code = section[score_at(row, digit)];
            if (code < digit_code || code > digit_code + 9) return false;
        }
        if (section[score_at(row, 7)] < digit_code) return false;
        if (section[name_at(row) + 8] != 0) return false;
    }
    return true;
}

void initialize_rows(Section& section) {
    for (std::size_t row = 0; row < 10; ++row) {
        std::fill_n(section.begin() + static_cast<std::ptrdiff_t>(name_at(row)), 8, blank_name_code);
        section[name_at(row) + 8] = 0;
        for (std::size_t digit = 0; digit < 8; ++digit) section[score_at(row, digit)] = digit_code;
        // Row 0 gets 1 at digit 5 (100000); row r gets 10 - r at digit 4, 90000 for row 1 down to
        // 10000 for row 9.
        if (row == 0)
            section[score_at(0, 5)] = digit_code + 1;
        else
            section[score_at(row, 4)] = static_cast<std::uint8_t>(digit_code + 10 - row);
        // Integer halving pairs the rows: rows 0 and 1 get stage 5, rows 8 and 9 stage 1.
        section[stages_offset + row] = static_cast<std::uint8_t>(digit_code + 5 - row / 2);
    }
    section[clear_offset] = 25;
}

std::uint8_t insert(Section& section, const Digits& score, std::uint8_t stage, std::uint8_t end_sequence) {
    // The walk goes up from row 9 and stops at the first row that beats the new result; an
    // equal score does not, so the new result goes above it.
    int stop = -1;
    // Digits are compared from the top; the first differing digit decides, and an all-equal row
    // lets the walk go on upwards. Entering 95000 into the default table passes rows 9..1 and
    // stops at row 0, giving position 1; entering exactly 100000 passes row 0 too, stop stays -1
    // and the result takes row 0.
    for (int row = 9; row >= 0 && stop < 0; --row) {
        for (int digit = 7; digit >= 0; --digit) {
            const int stored = section[score_at(static_cast<std::size_t>(row), static_cast<std::size_t>(digit))] -
                               digit_code;
            const int entered = score[static_cast<std::size_t>(digit)];
            if (stored != entered) {
                if (stored > entered) stop = row;
                break;
            }
        }
    }
    // Row 9 beats the result, so the table is left unchanged.
    if (stop == 9) return 255;
    const auto position = static_cast<std::size_t>(stop + 1);

    // Rows position..8 move one down; the zero byte after each name stays where it is.
    for (std::size_t row = 9; row > position; --row) {
        std::copy_n(section.begin() + static_cast<std::ptrdiff_t>(name_at(row - 1)), 8,
                    section.begin() + static_cast<std::ptrdiff_t>(name_at(row)));
        std::copy_n(section.begin() + static_cast<std::ptrdiff_t>(score_at(row - 1, 0)), 8,
                    section.begin() + static_cast<std::ptrdiff_t>(score_at(row, 0)));
        section[stages_offset + row] = section[stages_offset + row - 1];
    }
    std::fill_n(section.begin() + static_cast<std::ptrdiff_t>(name_at(position)), 8, blank_name_code);
    for (std::size_t digit = 0; digit < 8; ++digit)
        section[score_at(position, digit)] = static_cast<std::uint8_t>(digit_code + score[digit]);
    section[stages_offset + position] =
        end_sequence > 252 ? ending_stage_code : static_cast<std::uint8_t>(0xA1 + stage);
    return static_cast<std::uint8_t>(position);
}

bool File::exists() {
    operations.push_back({op_exists, present ? 1u : 0u, 0, {}});
    return present;
}

void File::open(OpenMode open_mode) {
    // The checks come before any change, so a failing open records nothing and keeps the image.
    if (is_open) throw std::logic_error("score file is already open");
    if (open_mode == open_create) {
        image.clear();
        dirty = true;
        present = true;
        position = 0;
    } else {
        if (!present) throw std::runtime_error("score file is missing");
        position = open_mode == open_append ? image.size() : 0;
    }
    is_open = true;
    mode = open_mode;
    operations.push_back({op_open, open_mode, 0, {}});
}

void File::seek(std::uint32_t offset, std::uint32_t origin) {
    if (!is_open || origin > 1) throw std::logic_error("invalid score seek");
    // No bound is applied: seek(3000, 0) on a 1960-byte image is accepted, and a read there then
    // delivers 0 bytes.
    position = offset + (origin == 1 ? position : 0);
    operations.push_back({op_seek, offset, static_cast<std::int32_t>(origin), {}});
}

void File::read(Section& section) {
    if (!is_open) throw std::logic_error("score file is closed");
    // Position 1900 in a 1960-byte image delivers 60 bytes.
    const std::size_t count =
        position >= image.size() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(section_size, image.size() - position));
    // With nothing to deliver the range starts at begin(), which keeps the iterator inside the
    // image.
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(count == 0 ? 0 : position);
    Bytes delivered(from, from + static_cast<std::ptrdiff_t>(count));
    std::copy(delivered.begin(), delivered.end(), section.begin());
    position += count;
    operations.push_back({op_read, section_size, static_cast<std::int32_t>(count), std::move(delivered)});
}

void File::write(const Section& section) {
    if (!is_open || mode == open_read) throw std::logic_error("score file is not writable");
    Bytes written(section.begin(), section.end());
    if (image.size() < position + section_size) image.resize(position + section_size, 0);
    std::copy(section.begin(), section.end(), image.begin() + static_cast<std::ptrdiff_t>(position));
    dirty = true;
    position += section_size;
    operations.push_back({op_write, section_size, static_cast<std::int32_t>(section_size), std::move(written)});
}

void File::close() {
    if (!is_open) throw std::logic_error("score file is closed");
    is_open = false;
    operations.push_back({op_close, 0, 0, {}});
}

std::uint8_t load_for(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                      const RandomSource& random) {
    // A missing file skips the read and goes straight to recreation.
    if (file.exists() && read_good(section, file, difficulty, character != 0)) return 0;
    recreate(section, file, random);
    return 1;
}

void recreate(Section& section, File& file, const RandomSource& random) { rewrite_defaults(section, file, random, encode); }

void save(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty, const RandomSource& random) {
    encode(section, random);
    file.open(open_append);
    seek_section(file, difficulty, character != 0);
    file.write(section);
    // Every section gets fresh keys, whether or not it decodes well.
    for (std::uint32_t offset = 0; offset < file_size; offset += section_size) {
        file.seek(offset, 0);
        file.read(section);
        decode(section);
        encode(section, random);
        file.seek(offset, 0);
        file.write(section);
    }
    file.close();
}

std::uint8_t load_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                       const RandomSource& random) {
    if (file.exists() && read_good(section, file, difficulty, character == 1)) return 0;
    recreate_main(section, file, random);
    return 1;
}

void recreate_main(Section& section, File& file, const RandomSource& random) {
    rewrite_defaults(section, file, random, encode_main);
}

Digits load_hiscore_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                         const RandomSource& random) {
    // The load result is dropped; either way the buffer then holds a plain table, after a
    // recreation the defaults, whose row 0 is 100000.
    load_main(section, file, character, difficulty, random);
    Digits digits{};
    for (std::size_t digit = 0; digit < 8; ++digit)
        digits[digit] = static_cast<std::uint8_t>(section[score_at(0, digit)] - digit_code);
    return digits;
}

void save_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
               const RandomSource& random) {
    write_main(section, file, character, difficulty, random);
}

std::uint8_t continue_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                           std::uint8_t stage, bool record, const Digits& score, const RandomSource& random) {
    // The load, with any recreation and its ten draws, runs even when nothing is recorded.
    load_main(section, file, character, difficulty, random);
    if (!record) return 255;
    // End sequence 0 never marks the ending, so the stage byte is 0xA1 + stage, 0xA1 for stage 6.
    const std::uint8_t row = insert(section, score, stage == 6 ? 0 : stage, 0);
    if (row == 255) return 255;
    // The fixed name replaces the blank name insert left in that row.
    std::copy_n(continue_name, 8, section.begin() + static_cast<std::ptrdiff_t>(name_at(row)));
    // One draw; the other nine sections are not rewritten.
    write_main(section, file, character, difficulty, random);
    return row;
}

}  // namespace vesk::portable::score_file
