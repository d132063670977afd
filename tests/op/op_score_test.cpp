/*
 * Tests reading the OP score file into a State: which extra games the clear values open, which
 * file operations each read records, and when a missing or damaged file is rewritten. Each case
 * builds a file image from section specs with the support builder, reads it with a CountingRandom,
 * then checks clears, any_clear, rank, the operation log and the number of draws taken. Twenty
 * draws go with a rewritten file; zero draws means the file was left as it was.
 */
#include "op/op_score.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/expect_throw.hpp"
#include "support/score_file_builder.hpp"

namespace vesk::portable::op_score {
namespace {

using score_file::File;
using vesk::test::CountingRandom;
using vesk::test::ScoreDamage;
using vesk::test::ScoreSectionSpec;
using vesk::test::section_index;

using Clears = std::array<std::array<std::uint8_t, 5>, 2>;
using Table = std::array<std::array<bool, 2>, 2>;

// Marking the file present makes the read use the given image instead of treating the file as
// missing.
File file_of(const std::array<ScoreSectionSpec, 10>& sections) {
    File file;
    file.present = true;
    file.image = vesk::test::score_file_image(sections);
    return file;
}

// Each case starts from a value-initialised State and an unused generator, so draw counts start at
// zero.
struct Reading {
    State state{};
    File file;
    CountingRandom random;
};

// A fresh state reads the file at the given rank.
void read(Reading& r, std::uint8_t rank = 2) { r.state.read(r.file, rank, r.random.source()); }

TEST(OpScoreRead, ClearValuesDecideTheExtraGame) {
    struct Case {
        const char* label;
        std::size_t character, difficulty;
        std::uint8_t clear;
        std::uint8_t any_clear;
        Table extra;
    };
    // Clear acts as two shot bits for the extra table: 1 opens shot 0, 2 opens shot 1, 3 opens
    // both for that character. Easy never counts, Extra counts for any_clear but opens nothing,
    // and 4 or above reads as no clear.
    const Case cases[] = {
        {"Normal, shot 0", 0, 1, 1, 1, {{{true, false}, {false, false}}}},
        {"Lunatic, both shots, character 1", 1, 3, 3, 3, {{{false, false}, {true, true}}}},
        {"Hard, shot 1", 0, 2, 2, 2, {{{false, true}, {false, false}}}},
        {"Easy only", 0, 0, 3, 0, {{{false, false}, {false, false}}}},
        {"Extra only", 1, 4, 1, 1, {{{false, false}, {false, false}}}},
        {"4 reads as no clear", 0, 1, 4, 0, {{{false, false}, {false, false}}}},
        {"default 25", 0, 1, 25, 0, {{{false, false}, {false, false}}}},
    };
    for (const Case& c : cases) {
        auto sections = vesk::test::default_sections();
        sections[section_index(c.character, c.difficulty)].clear = c.clear;
        Reading r;
        r.file = file_of(sections);
        read(r, 3);
        Clears clears{};
        // Out-of-range clears are stored as zero, e.g. 25 leaves the whole table empty.
        clears[c.character][c.difficulty] = c.clear < 4 ? c.clear : 0;
        EXPECT_EQ(r.state.clears, clears) << c.label;
        EXPECT_EQ(r.state.any_clear, c.any_clear) << c.label;
        EXPECT_EQ(r.state.rank, 3) << c.label;
        EXPECT_EQ(r.state.availability(true), c.extra) << c.label;
        // Without the flag, availability is all true whatever the clears hold.
        EXPECT_EQ(r.state.availability(false), (Table{{{true, true}, {true, true}}})) << c.label;
        EXPECT_EQ(r.random.count(), 0u) << c.label;
        // Five passes of exists, open, seek, read, seek, read, close.
        ASSERT_EQ(r.file.operations.size(), 35u) << c.label;
        // Pass p seeks to 196 * p, e.g. 588 on pass 3. Every pass's second seek takes 784 with 1
        // as its second value, and its second read is 196 bytes.
        for (std::uint32_t pass = 0; pass < 5; ++pass) {
            const auto* op = &r.file.operations[7 * pass];
            EXPECT_EQ(op[0].kind, score_file::op_exists);
            EXPECT_EQ(op[2].kind, score_file::op_seek);
            EXPECT_EQ(op[2].first, 196 * pass);
            EXPECT_EQ(op[4].first, 784u);
            EXPECT_EQ(op[4].second, 1);
            EXPECT_EQ(op[5].second, 196);
            EXPECT_EQ(op[6].kind, score_file::op_close);
        }
    }
}

// A default File has no image, so the first pass opens with open_create and writes all ten
// 196-byte sections, 1960 bytes, using 20 draws in 13 operations.
TEST(OpScoreRead, MissingFileIsRecreatedOnTheFirstPass) {
    Reading r;
    read(r, 4);
    EXPECT_EQ(r.random.count(), 20u);
    EXPECT_EQ(r.state.clears, Clears{});
    EXPECT_EQ(r.state.any_clear, 0);
    EXPECT_EQ(r.state.rank, 4);
    ASSERT_EQ(r.file.operations.size(), 13u);
    EXPECT_EQ(r.file.operations[0].first, 0u);
    EXPECT_EQ(r.file.operations[1].first, score_file::open_create);
    EXPECT_EQ(r.file.image.size(), 1960u);

    // The same file as the ending program's recreation from the same generator state.
    File other;
    // A fresh CountingRandom repeats the same draws, so recreate gives the same image byte for
    // byte.
    score_file::Section section{};
    CountingRandom random;
    score_file::recreate(section, other, random.source());
    EXPECT_EQ(other.image, r.file.image);
    // The first section ends plain, holding the default table.
    EXPECT_EQ(r.state.sections[0][174], 25);
    // The checksum is kept little-endian in bytes 2 and 3: byte 2 low, byte 3 high.
    EXPECT_EQ(score_file::checksum(r.state.sections[0]), r.state.sections[0][2] | (r.state.sections[0][3] << 8));
}

// Sections are read by difficulty, character 0 then 1. The damage at (1, 2) stops the read after
// (1, 1), so (0, 3) is never read, yet the earlier clears and the rank remain.
TEST(OpScoreRead, DamageStopsTheReadingButKeepsWhatWasRead) {
    auto sections = vesk::test::default_sections();
    sections[section_index(0, 0)].clear = 2;
    sections[section_index(1, 1)].clear = 1;
    sections[section_index(0, 3)].clear = 3;  // past the damage: never read
    sections[section_index(1, 2)].damage = ScoreDamage::checksum_low;
    Reading r;
    r.file = file_of(sections);
    read(r, 0);
    Clears clears{};
    clears[0][0] = 2;
    clears[1][1] = 1;
    EXPECT_EQ(r.state.clears, clears);
    EXPECT_EQ(r.state.any_clear, 1);
    EXPECT_EQ(r.random.count(), 20u);
    EXPECT_EQ(r.state.rank, 0);
    // The file now holds only default tables.
    for (std::size_t i = 0; i < 10; ++i) {
        score_file::Section s{};
        std::copy_n(r.file.image.begin() + static_cast<std::ptrdiff_t>(196 * i), 196, s.begin());
        ASSERT_EQ(score_file::decode(s), 0);
        EXPECT_EQ(s[174], 25);
    }
}

// load_both at rank 2 skips the high checksum byte for character 1's section: no failure and no
// draws. The same damage in character 0's section, or low-byte damage in character 1's, returns 1
// and rewrites the file.
TEST(OpScoreRead, OnlyTheFirstSectionChecksItsChecksumsHighByte) {
    struct Case {
        const char* label;
        std::size_t character;
        ScoreDamage damage;
        std::uint8_t result;
    };
    const Case cases[] = {
        {"second section, high byte", 1, ScoreDamage::checksum_high, 0},
        {"first section, high byte", 0, ScoreDamage::checksum_high, 1},
        {"second section, low byte", 1, ScoreDamage::checksum_low, 1},
    };
    for (const Case& c : cases) {
        auto sections = vesk::test::default_sections();
        sections[section_index(c.character, 2)].damage = c.damage;
        Reading r;
        r.file = file_of(sections);
        r.state.rank = 2;
        EXPECT_EQ(r.state.load_both(r.file, r.random.source()), c.result) << c.label;
        EXPECT_EQ(r.random.count(), c.result == 1 ? 20u : 0u) << c.label;
    }
}

// A digit of 11 in an Extra row fails at rank 4, but rank 3 never decodes that section.
TEST(OpScoreRead, IllFormedSectionsUnderAGoodChecksumAreDamage) {
    for (const std::size_t character : {0, 1}) {
        auto sections = vesk::test::default_sections();
        sections[section_index(character, 4)].rows[6].score[0] = 11;
        Reading r;
        r.file = file_of(sections);
        r.state.rank = 4;
        EXPECT_EQ(r.state.load_both(r.file, r.random.source()), 1) << character;
        r.state.rank = 3;
        EXPECT_EQ(r.state.load_both(r.file, r.random.source()), 0) << character;
    }
    // A top digit past 9 is a score, not damage.
    auto sections = vesk::test::default_sections();
    // Over eight digits, 250000000 puts 25 in the top byte, stored with 0xA0 added at offset 94 +
    // 7.
    sections[section_index(1, 0)].rows[0].score = vesk::test::score_digits(250000000);
    Reading r;
    r.file = file_of(sections);
    EXPECT_EQ(r.state.load_both(r.file, r.random.source()), 0);
    EXPECT_EQ(r.state.sections[1][94 + 7], 0xA0 + 25);
}

// A failed first decode leaves the second section scrambled. After a good first decode, the second
// matches the plain section from byte 4 onward.
TEST(OpScoreDecodeBoth, SecondStaysScrambledWhenTheFirstFails) {
    ScoreSectionSpec bad;
    bad.damage = ScoreDamage::checksum_high;
    score_file::Section first = vesk::test::stored_section(bad);
    const score_file::Section scrambled = vesk::test::stored_section(ScoreSectionSpec{});
    score_file::Section second = scrambled;
    EXPECT_NE(decode_both(first, second), 0);
    EXPECT_EQ(second, scrambled);

    first = vesk::test::stored_section(ScoreSectionSpec{});
    EXPECT_EQ(decode_both(first, second), 0);
    EXPECT_TRUE(std::equal(second.begin() + 4, second.end(), vesk::test::plain_section(ScoreSectionSpec{}).begin() + 4));
}

// Rank 4 is the highest accepted. Rank 5 throws out_of_range and leaves the rank unchanged.
TEST(OpScoreBrowse, RankAboveFourIsRefused) {
    State state{};
    state.browse_rank(4);
    EXPECT_EQ(state.rank, 4);
    vesk::test::expect_throw_message<std::out_of_range>([&] { state.browse_rank(5); }, "OP ranking index");
    EXPECT_EQ(state.rank, 4);
}

}  // namespace
}  // namespace vesk::portable::op_score
