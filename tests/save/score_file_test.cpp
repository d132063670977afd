/*
 * Checks the 196-byte score section format and the score file routines built on it, using an
 * in-memory File that logs every call as an Operation. A section holds two key bytes, a
 * little-endian checksum in bytes 2 and 3, ten 9-byte name slots from byte 4, ten 8-digit scores
 * from byte 94 stored as 0xA0 plus the digit, a clear byte at 174 and ten stage bytes from 176. A
 * file holds ten sections: the first five belong to character 0 and the last five to character 1.
 * encode scrambles a section under keys drawn from a RandomSource, and decode restores it and
 * reports a checksum mismatch. The load, recreate, save and continue routines work through File
 * calls, and the tests fix the order of those calls and the number of draws each one takes.
 */
#include "save/score_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/expect_throw.hpp"
#include "support/score_file_builder.hpp"

namespace vesk::portable::score_file {
namespace {

using vesk::test::CountingRandom;
using vesk::test::ScoreDamage;
using vesk::test::ScoreSectionSpec;
using vesk::test::score_digits;

// A random source that gives the listed values in turn.
RandomSource values(std::vector<std::uint16_t> list) {
    // The index lives in a shared_ptr, so every copy of the lambda advances the same position. A
    // draw past the end of the list makes at() throw std::out_of_range, so a routine that draws
    // more than listed fails the test.
    auto index = std::make_shared<std::size_t>(0);
    return [list, index] { return list.at((*index)++); };
}

// Reads the eight digits of a row from offset 94 + 8 × row and removes the 0xA0 bias. Row 2
// occupies bytes 110..117, and digit 7, its last byte, is the top digit.
Digits row_score(const Section& s, std::size_t row) {
    Digits digits{};
    for (std::size_t i = 0; i < 8; ++i) digits[i] = static_cast<std::uint8_t>(s[94 + 8 * row + i] - 0xA0);
    return digits;
}

// Compares everything from byte 4 onward, skipping the key bytes and the checksum, since those
// change with every encode.
bool same_plain(const Section& a, const Section& b) { return std::equal(a.begin() + 4, a.end(), b.begin() + 4); }

// --- Format ---

TEST(ScoreSection, EncodeThenDecodeRestoresEveryByteForEveryKeyPair) {
    ScoreSectionSpec wanted;
    wanted.rows[3].score = score_digits(123456789);  // a top digit of 12
    wanted.carried = 0x5C;
    wanted.tail = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF};
    const Section plain = vesk::test::plain_section(wanted);
    // All 65536 key pairs are tried against one plain section, whose carried and tail bytes lie
    // outside the rows.
    for (unsigned k1 = 0; k1 < 256; ++k1) {
        for (unsigned k2 = 0; k2 < 256; ++k2) {
            Section s = plain;
            // Only the low byte of each draw becomes a key, so the 0x7F in the first draw's high
            // byte must not reach s[0].
            encode(s, values({static_cast<std::uint16_t>(0x7F00 | k1), static_cast<std::uint16_t>(k2)}));
            ASSERT_EQ(s[0], k1);
            ASSERT_EQ(s[1], k2);
            // decode answers 0 when the stored checksum matches the restored bytes.
            ASSERT_EQ(decode(s), 0) << k1 << "," << k2;
            ASSERT_TRUE(same_plain(s, plain)) << k1 << "," << k2;
        }
    }
}

TEST(ScoreSection, EncodeAgreesWithTheBuildersScrambling) {
    ScoreSectionSpec wanted;
    wanted.rows[0].score = score_digits(98765430);
    wanted.k1 = 0x00;
    wanted.k2 = 0x00;
    // stored_section is the builder's own scrambling under the spec's k1 and k2. encode must give
    // the same bytes for these keys, including the edge pairs 00/00 and FF/01.
    for (const auto& keys : {std::pair{0x00, 0x00}, std::pair{0xFF, 0x01}, std::pair{0x37, 0xA4}}) {
        wanted.k1 = static_cast<std::uint8_t>(keys.first);
        wanted.k2 = static_cast<std::uint8_t>(keys.second);
        Section s = vesk::test::plain_section(wanted);
        encode(s, values({static_cast<std::uint16_t>(keys.first), static_cast<std::uint16_t>(keys.second)}));
        EXPECT_EQ(s, vesk::test::stored_section(wanted)) << keys.first << "," << keys.second;
    }
}

TEST(ScoreSection, SameSectionEncodedTwiceKeepsItsChecksumUnderNewKeys) {
    const Section plain = vesk::test::plain_section(ScoreSectionSpec{});
    // CountingRandom records each draw in drawn, so the expected key bytes are taken from what was
    // actually drawn. Each encode takes two draws, so b gets draws 2 and 3.
    CountingRandom random(77);
    Section a = plain;
    Section b = plain;
    encode(a, random.source());
    encode(b, random.source());
    ASSERT_EQ(random.count(), 4u);
    EXPECT_EQ(a[0], random.drawn[0] & 0xFF);
    EXPECT_EQ(a[1], random.drawn[1] & 0xFF);
    EXPECT_EQ(b[0], random.drawn[2] & 0xFF);
    EXPECT_EQ(b[1], random.drawn[3] & 0xFF);
    EXPECT_EQ(a[2], b[2]);
    EXPECT_EQ(a[3], b[3]);
    // Bytes 2 and 3 hold checksum(plain) little-endian whatever the keys, while the scrambled
    // bytes still differ between a and b.
    EXPECT_EQ(a[2] | (a[3] << 8), checksum(plain));
    EXPECT_NE(a, b);
    EXPECT_EQ(decode(a), 0);
    EXPECT_EQ(decode(b), 0);
    EXPECT_TRUE(same_plain(a, b));
}

TEST(ScoreSection, EncodeMainStoresItsOneDrawLittleEndian) {
    Section s = vesk::test::plain_section(ScoreSectionSpec{});
    int draws = 0;
    encode_main(s, [&draws] {
        ++draws;
        return std::uint16_t{0x6B2D};
    });
    EXPECT_EQ(draws, 1);
    // encode_main keeps both bytes of its single draw as the key, so 0x6B2D is stored as 0x2D,
    // then 0x6B.
    EXPECT_EQ(s[0], 0x2D);
    EXPECT_EQ(s[1], 0x6B);
    EXPECT_EQ(decode(s), 0);
}

TEST(ScoreSection, DecodeChecksOnlyTheChecksumsLowByte) {
    struct Case {
        ScoreDamage damage;
        bool accepted;
    };
    // Damage to the checksum's high byte is still accepted, because decode compares only byte 2
    // with the low byte of the sum. Damage to byte 2 is refused.
    for (const Case c : {Case{ScoreDamage::none, true}, Case{ScoreDamage::checksum_high, true},
                         Case{ScoreDamage::checksum_low, false}}) {
        ScoreSectionSpec wanted;
        wanted.damage = c.damage;
        Section s = vesk::test::stored_section(wanted);
        const std::uint8_t result = decode(s);
        EXPECT_EQ(result == 0, c.accepted) << int(c.damage);
        // Accepted or not, the plain bytes are what was scrambled.
        EXPECT_TRUE(same_plain(s, vesk::test::plain_section(wanted))) << int(c.damage);
    }
    ScoreSectionSpec wanted;
    wanted.damage = ScoreDamage::checksum_low;
    Section s = vesk::test::stored_section(wanted);
    EXPECT_EQ(decode(s), 1);  // byte 2 minus the low byte of the sum
}

TEST(ScoreSection, WellFormedRule) {
    struct Case {
        const char* label;
        std::size_t offset;
        std::uint8_t value;
        bool good;
    };
    // Each case changes one byte of the default table. Lower digits must lie in 0xA0..0xA9, while
    // the top digit only needs to be at least 0xA0, so 0xAF and 0xFF both pass. Each name's ninth
    // byte must be 0. Name codes, stage bytes and the clear byte at 174 are not checked. 94 + 72 +
    // 6 = 172 is digit 6 of the last row.
    const Case cases[] = {
        {"default table", 0, 0, true},
        {"digit 0 of row 0 above 9", 94, 0xAA, false},
        {"digit 6 of row 9 above 9", 94 + 72 + 6, 0xAA, false},
        {"digit 3 below 0xA0", 94 + 8 * 4 + 3, 0x9F, false},
        {"top digit 15", 94 + 8 * 2 + 7, 0xAF, true},
        {"top digit byte 0xFF", 94 + 7, 0xFF, true},
        {"top digit below 0xA0", 94 + 8 * 5 + 7, 0x20, false},
        {"ninth byte of name 0", 4 + 8, 0xC4, false},
        {"ninth byte of name 9", 4 + 9 * 9 + 8, 1, false},
        {"odd name code", 4 + 9 * 2, 0x00, true},
        {"odd stage byte", 176, 0x00, true},
        {"odd clear byte", 174, 0xFF, true},
    };
    for (const Case& c : cases) {
        Section s = vesk::test::plain_section(ScoreSectionSpec{});
        // Offset 0 marks the case that leaves the table untouched.
        if (c.offset != 0) s[c.offset] = c.value;
        EXPECT_EQ(well_formed(s), c.good) << c.label;
    }
}

TEST(ScoreSection, DefaultTable) {
    Section s{};
    // Filling with 0x3C first shows which bytes initialize_rows writes and which it leaves alone.
    s.fill(0x3C);
    initialize_rows(s);
    const std::uint8_t stages[10] = {0xA5, 0xA5, 0xA4, 0xA4, 0xA3, 0xA3, 0xA2, 0xA2, 0xA1, 0xA1};
    for (std::size_t r = 0; r < 10; ++r) {
        // Row 0 holds 100000 and each later row is 10000 less, ending at 10000 in row 9. The stage
        // bytes come in pairs from 0xA5 down to 0xA1, and each name is eight 0xC4 bytes followed
        // by a 0.
        EXPECT_EQ(row_score(s, r), score_digits(r == 0 ? 100000 : 100000 - 10000 * r)) << r;
        EXPECT_EQ(s[176 + r], stages[r]) << r;
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(s[4 + 9 * r + i], 0xC4);
        EXPECT_EQ(s[4 + 9 * r + 8], 0);
    }
    // The clear byte is set to 25.
    EXPECT_EQ(s[174], 25);
    // Keys, checksum and the carried bytes keep what the buffer held.
    for (std::size_t i : {0, 1, 2, 3, 175, 186, 190, 195}) EXPECT_EQ(s[i], 0x3C) << i;
    EXPECT_TRUE(same_plain(s, [] {
        ScoreSectionSpec wanted;
        wanted.carried = 0x3C;
        wanted.tail.fill(0x3C);
        return vesk::test::plain_section(wanted);
    }()));
}

TEST(ScoreSection, InsertPlacesANewResultAboveEqualScores) {
    struct Case {
        const char* label;
        std::uint64_t score;
        std::uint8_t stage, end_sequence;
        std::uint8_t row, stage_byte;
    };
    // The stage byte is 0xA1 plus the stage, so stage 2 gives 0xA3. An end sequence of 253 or more
    // gives 0xE9 whatever the stage, while 252 still uses the stage. A score equal to a stored one
    // goes above it, so 100000 lands in row 0 and 10000 in row 9. 120000000 has top digit 12 and
    // still beats every row.
    const Case cases[] = {
        {"equal to row 0", 100000, 2, 0, 0, 0xA3},
        {"between rows 0 and 1", 95000, 0, 0, 1, 0xA1},
        {"equal to row 9", 10000, 1, 0, 9, 0xA2},
        {"beats only row 9", 15000, 4, 252, 9, 0xA5},
        {"end sequence 253", 200000, 3, 253, 0, 0xE9},
        {"end sequence 254", 200000, 0, 254, 0, 0xE9},
        {"end sequence 255", 200000, 6, 255, 0, 0xE9},
        {"top digit 12", 120000000, 0, 0, 0, 0xA1},
    };
    for (const Case& c : cases) {
        Section s = vesk::test::plain_section(ScoreSectionSpec{});
        const Section before = s;
        // insert answers the row it filled.
        EXPECT_EQ(insert(s, score_digits(c.score), c.stage, c.end_sequence), c.row) << c.label;
        EXPECT_EQ(row_score(s, c.row), score_digits(c.score)) << c.label;
        EXPECT_EQ(s[176 + c.row], c.stage_byte) << c.label;
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(s[4 + 9 * c.row + i], 0xC4) << c.label;
        // Rows above stay, rows below move down one (row 9 dropped).
        for (std::size_t r = 0; r < c.row; ++r) EXPECT_EQ(row_score(s, r), row_score(before, r)) << c.label;
        for (std::size_t r = c.row + 1; r < 10; ++r) {
            EXPECT_EQ(row_score(s, r), row_score(before, r - 1)) << c.label << " row " << r;
            // Stage bytes shift down together with their rows.
            EXPECT_EQ(s[176 + r], before[176 + r - 1]) << c.label << " row " << r;
        }
    }
}

TEST(ScoreSection, InsertMovesNamesButNotTheirZeroBytes) {
    ScoreSectionSpec wanted;
    for (std::size_t r = 0; r < 10; ++r) wanted.rows[r].name.fill(static_cast<std::uint8_t>(0xAA + r));
    wanted.rows[9].name_end = 0x55;  // only visible if something moves it
    Section s = vesk::test::plain_section(wanted);
    // 50000 equals row 5 of the default table, so the new entry takes row 5 and rows 5..8 move to
    // 6..9. Only the eight name bytes move: row 9's ninth byte keeps its 0x55 instead of receiving
    // row 8's 0, and row 5's ninth byte stays 0.
    ASSERT_EQ(insert(s, score_digits(50000), 0, 0), 5);
    EXPECT_EQ(s[4 + 9 * 6], 0xAA + 5);
    EXPECT_EQ(s[4 + 9 * 9], 0xAA + 8);
    EXPECT_EQ(s[4 + 9 * 9 + 8], 0x55);
    EXPECT_EQ(s[4 + 9 * 5 + 8], 0);
}

TEST(ScoreSection, InsertBelowRowNineChangesNothing) {
    const Section before = vesk::test::plain_section(ScoreSectionSpec{});
    Section s = before;
    // 9990 is below row 9's 10000, so insert answers 255 and leaves every byte as it was.
    EXPECT_EQ(insert(s, score_digits(9990), 0, 255), 255);
    EXPECT_EQ(s, before);
    // A top digit past 9 in a stored row still compares as a number.
    ScoreSectionSpec high;
    for (auto& row : high.rows) row.score = score_digits(150000000);
    s = vesk::test::plain_section(high);
    // A top digit of 9 is below the stored top digit 15 in every row, so nothing is entered.
    EXPECT_EQ(insert(s, score_digits(99999990), 0, 0), 255);
}

// --- The DOS-style file ---

TEST(ScoreFileCalls, ReadDeliversWhatIsLeftAndKeepsTheRestOfTheBuffer) {
    File file;
    file.present = true;
    file.image.assign(1960, 0);
    // Each byte is i × 7 truncated to 8 bits, so every delivered byte can be matched with its
    // offset.
    for (std::size_t i = 0; i < file.image.size(); ++i) file.image[i] = static_cast<std::uint8_t>(i * 7);
    file.open(open_read);
    Section section{};
    section.fill(0xEE);
    // Origin 0 seeks from the start, and 1860 leaves only 100 of the 1960 bytes.
    file.seek(1860, 0);
    file.read(section);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(section[i], file.image[1860 + i]);
    for (std::size_t i = 100; i < 196; ++i) EXPECT_EQ(section[i], 0xEE);
    // An Operation records the kind, two numbers and the delivered bytes. For a read, the numbers
    // are the requested count and the delivered count.
    EXPECT_EQ(file.operations.back(), (Operation{op_read, 196, 100, Bytes(file.image.begin() + 1860, file.image.end())}));
    EXPECT_EQ(file.position, 1960u);
    file.read(section);
    EXPECT_EQ(file.operations.back(), (Operation{op_read, 196, 0, {}}));
    // Origin 1 is relative, so 1960 + 5000 = 6960, past the end. A read there delivers nothing and
    // leaves the position at 6960.
    file.seek(5000, 1);
    file.read(section);
    EXPECT_EQ(file.operations.back().second, 0);
    EXPECT_EQ(file.position, 6960u);
}

TEST(ScoreFileCalls, WritePastTheEndExtendsWithZeros) {
    File file;
    file.present = true;
    file.image.assign(10, 0x11);
    file.open(open_append);
    // open_append places the position at the end of the image.
    EXPECT_EQ(file.position, 10u);
    file.seek(100, 0);
    Section section{};
    section.fill(0x42);
    file.write(section);
    // 100 + 196 = 296, and bytes 10..99 between the old end and the seek point are filled with
    // zeros.
    ASSERT_EQ(file.image.size(), 296u);
    EXPECT_EQ(file.image[9], 0x11);
    EXPECT_EQ(file.image[10], 0);
    EXPECT_EQ(file.image[99], 0);
    EXPECT_EQ(file.image[100], 0x42);
    EXPECT_TRUE(file.dirty);
    EXPECT_EQ(file.operations.back(), (Operation{op_write, 196, 196, Bytes(196, 0x42)}));
}

TEST(ScoreFileCalls, FailuresChangeAndRecordNothing) {
    using vesk::test::message_of;
    Section section{};
    struct Case {
        const char* label;
        bool present, open;
        OpenMode mode;
        std::function<void(File&)> call;
        const char* message;
    };
    // Each case sets up presence and open state, then makes one refused call. The message must
    // match, and the operations, image, open flag and position must equal the copy taken before
    // the call, so a refusal logs nothing. A closed file refuses a write with the not-writable
    // message rather than the closed one. Only origins 0 and 1 are accepted.
    const Case cases[] = {
        {"open twice", true, true, open_read, [](File& f) { f.open(open_read); }, "score file is already open"},
        {"create while open", true, true, open_read, [](File& f) { f.open(open_create); }, "score file is already open"},
        {"read mode, no file", false, false, open_read, [](File& f) { f.open(open_read); }, "score file is missing"},
        {"append mode, no file", false, false, open_read, [](File& f) { f.open(open_append); }, "score file is missing"},
        {"seek closed", true, false, open_read, [](File& f) { f.seek(0, 0); }, "invalid score seek"},
        {"seek origin 2", true, true, open_read, [](File& f) { f.seek(0, 2); }, "invalid score seek"},
        {"read closed", true, false, open_read, [&](File& f) { f.read(section); }, "score file is closed"},
        {"write closed", true, false, open_append, [&](File& f) { f.write(section); }, "score file is not writable"},
        {"write in mode 0", true, true, open_read, [&](File& f) { f.write(section); }, "score file is not writable"},
        {"close closed", true, false, open_read, [](File& f) { f.close(); }, "score file is closed"},
    };
    for (const Case& c : cases) {
        File file;
        file.present = c.present;
        file.image.assign(1960, 3);
        if (c.open) file.open(c.mode);
        const File before = file;
        const std::string message = message_of([&] { c.call(file); });
        EXPECT_EQ(message, c.message) << c.label;
        EXPECT_EQ(file.operations, before.operations) << c.label;
        EXPECT_EQ(file.image, before.image) << c.label;
        EXPECT_EQ(file.is_open, before.is_open) << c.label;
        EXPECT_EQ(file.position, before.position) << c.label;
    }
    // A missing file is a runtime_error and a second open is a logic_error. open_create succeeds
    // on a default File, which has no file present.
    File missing;
    EXPECT_THROW(missing.open(open_read), std::runtime_error);
    File twice;
    twice.open(open_create);
    EXPECT_THROW(twice.open(open_create), std::logic_error);
}

// --- Routines ---

std::vector<std::uint32_t> kinds(const std::vector<Operation>& operations, std::size_t from = 0) {
    std::vector<std::uint32_t> result;
    // Keeps only the kind of each operation from index from onward, so a test can skip the calls
    // of an earlier load.
    for (std::size_t i = from; i < operations.size(); ++i) result.push_back(operations[i].kind);
    return result;
}

std::vector<std::uint32_t> recreation_kinds() {
    // A recreation from scratch is an existence check, an open, one write per section and a close.
    std::vector<std::uint32_t> k{op_exists, op_open};
    k.insert(k.end(), 10, op_write);
    k.push_back(op_close);
    return k;
}

File file_of(const Bytes& image) {
    File file;
    file.present = true;
    file.image = image;
    return file;
}

TEST(ScoreRoutines, LoadForWithoutAFileRecreatesItWithTwentyDraws) {
    File file;
    Section section{};
    CountingRandom random;
    // load_for answers 1 when it had to rebuild the file. The exists record's first field is 0 for
    // an absent file, and the open uses open_create. Each of the ten sections is keyed with two
    // draws, which makes 20.
    EXPECT_EQ(load_for(section, file, 0, 2, random.source()), 1);
    EXPECT_EQ(kinds(file.operations), recreation_kinds());
    EXPECT_EQ(file.operations[0].first, 0u);
    EXPECT_EQ(file.operations[1].first, open_create);
    EXPECT_EQ(random.count(), 20u);
    // The caller's section is left holding the default table.
    EXPECT_TRUE(same_plain(section, vesk::test::plain_section(ScoreSectionSpec{})));
    ASSERT_EQ(file.image.size(), 1960u);
    // Section i carries draws 2i and 2i+1 as its keys, and every section decodes.
    for (std::size_t i = 0; i < 10; ++i) {
        Section stored{};
        std::copy_n(file.image.begin() + static_cast<std::ptrdiff_t>(196 * i), 196, stored.begin());
        EXPECT_EQ(stored[0], random.drawn[2 * i] & 0xFF);
        EXPECT_EQ(stored[1], random.drawn[2 * i + 1] & 0xFF);
        EXPECT_EQ(decode(stored), 0);
    }
}

TEST(ScoreRoutines, LoadForOfAValidFileRecordsItsCallsAndDrawsNothing) {
    auto sections = vesk::test::default_sections();
    sections[vesk::test::section_index(1, 3)].rows[0].score = score_digits(3141590);
    sections[vesk::test::section_index(1, 3)].clear = 2;
    const Bytes image = vesk::test::score_file_image(sections);
    struct Case {
        std::uint8_t character, difficulty;
    };
    for (const Case c : {Case{0, 0}, Case{0, 4}, Case{1, 3}, Case{2, 1}}) {
        File file = file_of(image);
        Section section{};
        CountingRandom random;
        ASSERT_EQ(load_for(section, file, c.character, c.difficulty, random.source()), 0);
        EXPECT_EQ(random.count(), 0u);
        // A valid load is exists (first 1, file present), an open in mode 0, an absolute seek to
        // difficulty × 196, a relative seek of 980 for any nonzero character, one full read and a
        // close, with no draws. Character 2 therefore reads character 1's sections; for example,
        // difficulty 1 of character 2 starts at 196 + 980 = 1176.
        std::vector<Operation> expected{{op_exists, 1, 0, {}}, {op_open, 0, 0, {}}, {op_seek, c.difficulty * 196u, 0, {}}};
        std::size_t start = c.difficulty * 196u;
        if (c.character != 0) {
            expected.push_back({op_seek, 980, 1, {}});
            start += 980;
        }
        expected.push_back({op_read, 196, 196, Bytes(image.begin() + static_cast<std::ptrdiff_t>(start),
                                                    image.begin() + static_cast<std::ptrdiff_t>(start + 196))});
        expected.push_back({op_close, 0, 0, {}});
        EXPECT_EQ(file.operations, expected) << int(c.character) << "," << int(c.difficulty);
        const std::size_t index = vesk::test::section_index(c.character != 0 ? 1 : 0, c.difficulty);
        EXPECT_TRUE(same_plain(section, vesk::test::plain_section(sections[index])));
    }
}

TEST(ScoreRoutines, DamagedOrIllFormedSectionsRecreateTheFile) {
    struct Case {
        const char* label;
        std::function<void(ScoreSectionSpec&)> damage;
        std::size_t size = 1960;
    };
    // Each case spoils section 9 (character 1, difficulty 4). The digit and name cases keep a
    // valid checksum, so only well_formed rejects them. The 1900-byte image leaves that section's
    // read 60 bytes short, since it starts at 1764.
    const Case cases[] = {
        {"checksum low byte", [](ScoreSectionSpec& s) { s.damage = ScoreDamage::checksum_low; }},
        {"digit past 9 under a good checksum", [](ScoreSectionSpec& s) { s.rows[4].score[2] = 10; }},
        {"top digit below 0xA0", [](ScoreSectionSpec& s) { s.rows[0].score[7] = 0xF0; }},
        {"name without its zero byte", [](ScoreSectionSpec& s) { s.rows[7].name_end = 0x20; }},
        {"short read", [](ScoreSectionSpec&) {}, 1900},
    };
    for (const Case& c : cases) {
        auto sections = vesk::test::default_sections();
        c.damage(sections[vesk::test::section_index(1, 4)]);
        const Bytes image = vesk::test::score_file_image(sections, c.size);
        for (const bool main_form : {false, true}) {
            File file = file_of(image);
            Section section{};
            CountingRandom random;
            const std::uint8_t result = main_form ? load_main(section, file, 1, 4, random.source())
                                                  : load_for(section, file, 1, 4, random.source());
            EXPECT_EQ(result, 1) << c.label << (main_form ? " main" : "");
            // Recreation costs one draw per section in the main form and two in the other.
            EXPECT_EQ(random.count(), main_form ? 10u : 20u) << c.label;
            EXPECT_EQ(file.image.size(), 1960u) << c.label;
            // Operations 0..5 are the failed load's exists, open, two seeks, read and close. The
            // recreation after it logs no second existence check.
            EXPECT_EQ(kinds(file.operations, 6).size(), 12u) << c.label;  // open, ten writes, close
        }
        // The other sections of the same file still load.
        File file = file_of(image);
        Section section{};
        CountingRandom random;
        // Only section 9 was damaged, so difficulty 4 of character 0 still loads with answer 0.
        EXPECT_EQ(load_for(section, file, 0, 4, random.source()), 0) << c.label;
    }
}

TEST(ScoreRoutines, MainFormsSeekOnOnlyForCharacterOne) {
    const Bytes image = vesk::test::score_file_image(vesk::test::default_sections());
    for (const std::uint8_t character : {0, 1, 2}) {
        File file = file_of(image);
        Section section{};
        CountingRandom random;
        load_main(section, file, character, 1, random.source());
        const std::size_t seeks = static_cast<std::size_t>(
            std::count_if(file.operations.begin(), file.operations.end(), [](const Operation& o) { return o.kind == op_seek; }));
        // load_main adds the 980-byte seek only for character 1, so character 2 reads the same
        // section as character 0, unlike load_for.
        EXPECT_EQ(seeks, character == 1 ? 2u : 1u) << int(character);
    }
}

TEST(ScoreRoutines, SaveRekeysEverySectionWithTwentyTwoDraws) {
    auto sections = vesk::test::default_sections();
    sections[3].rows[2].score = score_digits(7777770);
    sections[8].damage = ScoreDamage::checksum_low;  // re-summed as it decodes
    const Bytes image = vesk::test::score_file_image(sections);
    File file = file_of(image);
    Section section{};
    CountingRandom random;
    ASSERT_EQ(load_for(section, file, 1, 1, random.source()), 0);
    // The new entry changes section 6, the section that load_for(1, 1) read.
    insert(section, score_digits(5000000), 2, 0);
    const Section saved = section;
    const std::size_t before = file.operations.size();
    save(section, file, 1, 1, random.source());
    // save first writes the caller's section with two draws. It then rewrites each of the ten
    // sections under two fresh draws: 2 + 20 = 22. Section 8's bad checksum is rewritten along the
    // way, so it loads afterwards.
    EXPECT_EQ(random.count(), 22u);
    std::vector<std::uint32_t> expected{op_open, op_seek, op_seek, op_write};
    for (int i = 0; i < 10; ++i) expected.insert(expected.end(), {op_seek, op_read, op_seek, op_write});
    expected.push_back(op_close);
    EXPECT_EQ(kinds(file.operations, before), expected);
    EXPECT_EQ(file.operations[before].first, open_append);
    // The buffer ends with the scrambled last section.
    EXPECT_TRUE(std::equal(section.begin(), section.end(), file.image.begin() + 1764));
    for (std::size_t i = 0; i < 10; ++i) {
        Section stored{};
        std::copy_n(file.image.begin() + static_cast<std::ptrdiff_t>(196 * i), 196, stored.begin());
        EXPECT_NE(stored[0] | (stored[1] << 8), sections[i].k1 | (sections[i].k2 << 8)) << i;
        // Section i's keys come from draws 2 + 2i and 3 + 2i, after the two spent on the first
        // write of section 6.
        EXPECT_EQ(stored[0], random.drawn[2 + 2 * i] & 0xFF) << i;
        Section loaded{};
        File reread = file;
        ASSERT_EQ(load_for(loaded, reread, static_cast<std::uint8_t>(i / 5), static_cast<std::uint8_t>(i % 5),
                           random.source()),
                  0)
            << i;
        // Section 6 reloads as the saved section, and every other section reloads as it was built.
        const Section expected = i == 6 ? saved : vesk::test::plain_section(sections[i]);
        EXPECT_TRUE(same_plain(loaded, expected)) << i;
    }
}

TEST(ScoreRoutines, SaveNeedsAFile) {
    File file;
    Section section{};
    CountingRandom random;
    vesk::test::expect_throw_message<std::runtime_error>([&] { save(section, file, 0, 0, random.source()); },
                                                         "score file is missing");
    // The refused open records nothing, not even an existence check.
    EXPECT_TRUE(file.operations.empty());
}

TEST(ScoreRoutines, ContinueEntersTheScoreUnderContinue) {
    const Bytes image = vesk::test::score_file_image(vesk::test::default_sections());
    File file = file_of(image);
    Section section{};
    CountingRandom random;
    // The arguments are character 1, difficulty 4, stage 6 and the record flag. 95000 falls
    // between row 0 (100000) and row 1 (90000), so continue_main answers row 1. It writes the
    // section back keyed by one encode_main draw.
    EXPECT_EQ(continue_main(section, file, 1, 4, 6, true, score_digits(95000), random.source()), 1);
    EXPECT_EQ(random.count(), 1u);
    // Only the Extra section of character 1 changed.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1764, file.image.begin()));
    std::vector<std::uint32_t> tail = kinds(file.operations, 6);
    // After the load's six operations, the write goes straight to the section with two seeks and
    // no read.
    EXPECT_EQ(tail, (std::vector<std::uint32_t>{op_open, op_seek, op_seek, op_write, op_close}));
    Section stored{};
    std::copy_n(file.image.begin() + 1764, 196, stored.begin());
    EXPECT_EQ(stored[0], random.drawn[0] & 0xFF);
    EXPECT_EQ(stored[1], random.drawn[0] >> 8);
    ASSERT_EQ(decode(stored), 0);
    // The entered row receives this fixed eight-byte name.
    const std::uint8_t name[8] = {0xAC, 0xB8, 0xB7, 0xBD, 0xB2, 0xB7, 0xBE, 0xAE};
    EXPECT_TRUE(std::equal(name, name + 8, stored.begin() + 4 + 9));
    EXPECT_EQ(stored[176 + 1], 0xA1);  // stage 6 entered as stage 0
    EXPECT_EQ(row_score(stored, 1), score_digits(95000));
}

TEST(ScoreRoutines, ContinueWithoutRecordOnlyLoads) {
    File missing;
    Section section{};
    CountingRandom random;
    // With the flag false and no file present, the file is recreated in the main form with ten
    // draws and the answer is 255. No reload and no write follow.
    EXPECT_EQ(continue_main(section, missing, 0, 1, 2, false, score_digits(99999990), random.source()), 255);
    EXPECT_EQ(random.count(), 10u);  // the recreation
    EXPECT_EQ(kinds(missing.operations), recreation_kinds());

    File file = file_of(vesk::test::score_file_image(vesk::test::default_sections()));
    const std::size_t draws = random.count();
    // With the flag set but 5000 below row 9, nothing is entered. No draw is taken, and only
    // exists, open, seek, read and close are logged.
    EXPECT_EQ(continue_main(section, file, 0, 1, 2, true, score_digits(5000), random.source()), 255);
    EXPECT_EQ(random.count(), draws);
    EXPECT_EQ(file.operations.back().kind, op_close);
    EXPECT_EQ(file.operations.size(), 5u);
}

TEST(ScoreRoutines, HighScoreOfMainIsRowZero) {
    auto sections = vesk::test::default_sections();
    sections[vesk::test::section_index(0, 2)].rows[0].score = score_digits(230000040);  // top digit 23
    File file = file_of(vesk::test::score_file_image(sections));
    Section section{};
    CountingRandom random;
    // The answer is row 0's digits as stored, top digit 23 included, and reading a valid file
    // draws nothing.
    EXPECT_EQ(load_hiscore_main(section, file, 0, 2, random.source()), score_digits(230000040));
    EXPECT_EQ(random.count(), 0u);
}

TEST(ScoreRoutines, SaveMainWritesOnlyItsSection) {
    const Bytes image = vesk::test::score_file_image(vesk::test::default_sections());
    File file = file_of(image);
    Section section = vesk::test::plain_section(ScoreSectionSpec{});
    CountingRandom random;
    // Character 0 at difficulty 3 is section 3, at bytes 588..783.
    save_main(section, file, 0, 3, random.source());
    EXPECT_EQ(random.count(), 1u);
    // No existence check precedes the open, and one draw keys the section.
    EXPECT_EQ(kinds(file.operations), (std::vector<std::uint32_t>{op_open, op_seek, op_write, op_close}));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 588, file.image.begin()));
    EXPECT_TRUE(std::equal(image.begin() + 784, image.end(), file.image.begin() + 784));
    // The new key changes that section's stored bytes, while everything outside it keeps its old
    // bytes.
    EXPECT_FALSE(std::equal(image.begin() + 588, image.begin() + 784, file.image.begin() + 588));
}

// A recreation from the process generator at state 1 writes one exact file. The builder, keyed
// by hand from the same generator, writes the same bytes.
TEST(ScoreRoutines, RecreationFromGeneratorStateOneIsPinned) {
    std::array<ScoreSectionSpec, 10> title{};
    std::array<ScoreSectionSpec, 10> main{};
    rng::Lcg32 generator;
    // The two-draw form takes two successive draws per section and keeps the low byte of each.
    for (auto& wanted : title) {
        wanted.k1 = static_cast<std::uint8_t>(generator.next15());
        wanted.k2 = static_cast<std::uint8_t>(generator.next15());
    }
    generator = rng::Lcg32{};
    // The main form takes one draw per section and splits it into a low and a high key byte.
    for (auto& wanted : main) {
        const std::uint16_t key = generator.next15();
        wanted.k1 = static_cast<std::uint8_t>(key);
        wanted.k2 = static_cast<std::uint8_t>(key >> 8);
    }

    File file;
    Section section{};
    CountingRandom random(1);
    // CountingRandom(1) must yield the same sequence as a default Lcg32 for the images to match.
    recreate(section, file, random.source());
    EXPECT_EQ(file.image, vesk::test::score_file_image(title));
    EXPECT_EQ(fnv1a32(file.image), 0x77833A75u);
    // The generator from state 1 draws 0x015A, 0x0082, 0x2AE6 first.
    EXPECT_EQ(file.image[0], 0x5A);
    EXPECT_EQ(file.image[1], 0x82);
    // Section 1 starts at byte 196 and takes the third draw, because section 0 used two.
    EXPECT_EQ(file.image[196], 0xE6);

    File main_file;
    Section main_section{};
    CountingRandom main_random(1);
    recreate_main(main_section, main_file, main_random.source());
    EXPECT_EQ(main_file.image, vesk::test::score_file_image(main));
    EXPECT_EQ(fnv1a32(main_file.image), 0x5832355Au);
    EXPECT_EQ(main_file.image[0], 0x5A);
    // In the main form, byte 1 is the high byte 0x01 of the first draw 0x015A, and section 1's key
    // is the second draw 0x0082.
    EXPECT_EQ(main_file.image[1], 0x01);
    EXPECT_EQ(main_file.image[196], 0x82);
}

}  // namespace
}  // namespace vesk::portable::score_file
