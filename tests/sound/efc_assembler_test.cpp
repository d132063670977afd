/*
 * Checks the EFC assembler helper against the file layout it must produce: a directory of 128
 * little-endian words, effect bodies from offset 256, and a voice table. It also checks that loop
 * operands become absolute addresses, and that bad source, out-of-range offsets and unknown labels
 * throw. The assembled file and a one-note file are then loaded into FmEffects to show that the
 * player accepts them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sound/pmd_fm_effects.hpp"
#include "support/efc_assembler.hpp"
#include "support/expect_throw.hpp"

namespace vesk::test {
namespace {

// Reads little-endian word n from bytes 2n and 2n+1, so bytes 0x00, 0x01 give 256; at() throws if
// the file is too short.
std::size_t efc_word(const Bytes& file, std::size_t n) { return file.at(2 * n) | file.at(2 * n + 1) << 8; }

TEST(EfcAssembler, LaysOutTheDirectoryEffectsAndVoices) {
    const Bytes minimum = minimum_efc();
    ASSERT_EQ(minimum.size(), 257u);
    // All 128 words point at offset 256, which holds a single 0x80 byte, so the file is 257 bytes.
    for (std::size_t n = 0; n < 128; ++n) EXPECT_EQ(efc_word(minimum, n), 256u);
    EXPECT_EQ(minimum[256], 0x80);

    const AssembledEfc efc = assemble_efc_with_labels(R"(
effect 2
    voice 1; c4 8; c+4 2; rest 3; note 0x4C 1; detune -2; lfo 1 2 -3 4; portamento c4 d4 4
    end
voices
    table: )" + record_statement(carrier_voice(1, 5)) + "\nend");
    const Bytes& f = efc.bytes;
    EXPECT_EQ(efc_word(f, 2), 256u);
    EXPECT_EQ(efc_word(f, 127), efc.at("table"));
    // Effect 0 is never defined, so its word points at the file's last byte.
    EXPECT_EQ(efc_word(f, 0), f.size() - 1);  // absent: the shared end
    EXPECT_EQ(Bytes(f.begin() + 256, f.begin() + 280),
              (Bytes{0xFF, 1, 0x40, 8, 0x41, 2, 0x0F, 3, 0x4C, 1, 0xFA, 0xFE, 0xFF, 0xF2, 1, 2, 0xFD, 4,
                     0xDA, 0x40, 0x42, 4, 0x80, 1}));
    EXPECT_EQ(f[efc.at("table") + 5], 5);
    EXPECT_EQ(f[efc.at("table") + 26], 0xFF);
    vesk::portable::pmd::FmEffects effects;
    effects.load(f);
    effects.load(one_note_efc());
}

TEST(EfcAssembler, LoopWordsAreAbsoluteAddresses) {
    const AssembledEfc efc = assemble_efc_with_labels(
        "effect 0\ntop: loop_start bottom\nc4 1\nloop_exit bottom\nbottom: loop_end 2 0 top\nend");
    const Bytes& f = efc.bytes;
    const std::size_t top = efc.at("top");
    const std::size_t bottom = efc.at("bottom");
    // The operand of loop_start sits in the two bytes after its opcode at top.
    EXPECT_EQ(f[top + 1] | f[top + 2] << 8, bottom + 1);  // the loop end's count byte
    // loop_end's back-pointer sits after its opcode and count byte and points one past top.
    EXPECT_EQ(f[bottom + 3] | f[bottom + 4] << 8, top + 1);
    // loop_exit's operand is the two bytes just before bottom and points at the same count byte.
    EXPECT_EQ(f[bottom - 2] | f[bottom - 1] << 8, bottom + 1);
}

TEST(EfcAssembler, RefusesBadSource) {
    const char* cases[] = {"effect 127", "effect 1\neffect 1", "c4 1", "effect 0\nvolume", "effect 0\nfoo 1",
                           "voices\nc4 1", "effect 0\nloop_start nowhere", "effect 0\nvolume 256"};
    for (const char* source : cases) {
        SCOPED_TRACE(source);
        EXPECT_THROW(assemble_efc(source), std::invalid_argument);
    }
    // Offset 300 lies past the 257-byte minimum file.
    EXPECT_THROW(minimum_efc().at(300), std::out_of_range);
    expect_throw_message<std::out_of_range>([] { assemble_efc_with_labels("").at("x"); }, "efc label x");
}

}  // namespace
}  // namespace vesk::test
