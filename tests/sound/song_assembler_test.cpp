/*
 * Tests the song assembler, which turns text source in sections (part, pattern, voices, entries)
 * into PMD song bytes. The output starts with a byte, then a header of 12 or 13 little-endian word
 * entries, then part bodies, a pattern table, patterns and voice records. The tests check the
 * command table, how notes and each operand kind are encoded, that pmd::Sequence reads back
 * exactly the bytes each mnemonic writes, the layout of every section, how loop and offset words
 * resolve, the exact error messages, and that the fixture songs load.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sound/pmd_sequence.hpp"
#include "support/expect_throw.hpp"
#include "support/song_assembler.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;

// The header entry e of a song.
std::size_t entry(const Bytes& song, std::size_t e) { return song.at(1 + 2 * e) | song.at(2 + 2 * e) << 8; }

// Command bytes 0xB1 to 0xFF give 79 entries in code order, and each can be found again by its
// name; a note such as c4 is not a command.
TEST(SongAssembler, CommandTableCoversEveryCommandByte) {
    const auto commands = song_commands();
    ASSERT_EQ(commands.size(), 0xFFu - 0xB1u + 1u);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].code, 0xB1 + i);
        EXPECT_EQ(find_song_command(commands[i].name), &commands[i]);
    }
    EXPECT_EQ(find_song_command("c4"), nullptr);
}

TEST(SongAssembler, EncodesNotesCommandsAndOperandKinds) {
    // One FM part at position 27, right after the 13-entry header, then the shared 0x80.
    const auto body = [](const std::string& source) {
        // Dropping 27 bytes skips byte 0 and the 13 header words.
        const Bytes song = assemble_song("part fm1\n" + source);
        return Bytes(song.begin() + 27, song.end());
    };
    // A note byte holds the octave in its high nibble and the semitone in its low one: c4 is 0x40,
    // c+4 is 0x41 and b7 is 0x7B. rest is 0x0F, and note takes a raw byte.
    EXPECT_EQ(body("c4 48; c+4 1; b7 2; rest 3; note 0x4C 4"),
              (Bytes{0x40, 48, 0x41, 1, 0x7B, 2, 0x0F, 3, 0x4C, 4, 0x80}));
    // Negative operands are stored in two's complement and words are little-endian: -1 is 0xFF, -2
    // as a word is 0xFE 0xFF, and -20 is 0xEC.
    EXPECT_EQ(body("transpose -1; detune -2; detune_add 0x1234; level_change 0x81 -20"),
              (Bytes{0xF5, 0xFF, 0xFA, 0xFE, 0xFF, 0xD5, 0x34, 0x12, 0xB8, 0x81, 0xEC, 0x80}));
    // Note names and raw note bytes give the same portamento encoding.
    EXPECT_EQ(body("portamento c4 e4 8; portamento 0x40 0x44 8"),
              (Bytes{0xDA, 0x40, 0x44, 8, 0xDA, 0x40, 0x44, 8, 0x80}));
    // 0xC0 and 0xFC take a second operand from 0xF7 and 0xFB on.
    EXPECT_EQ(body("mask 1; mask 0xF9 -3; tempo 200; tempo 0xFF 120; tempo 0xFB -5; legato; volume_inc"),
              (Bytes{0xC0, 1, 0xC0, 0xF9, 0xFD, 0xFC, 200, 0xFC, 0xFF, 120, 0xFC, 0xFB, 0xFB, 0xC1, 0xF4, 0x80}));
    // byte and word emit raw data, so word -1 becomes 0xFF 0xFF.
    EXPECT_EQ(body("byte 1 2 0xFF; word 0x1234 -1"), (Bytes{1, 2, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0x80}));
}

TEST(SongAssembler, EveryMnemonicEncodesWhatTheSequencerReads) {
    // Each command alone before a note: the sequencer's event takes exactly the operand bytes the
    // assembler wrote, and the note follows them.
    for (const SongCommand& command : song_commands()) {
        SCOPED_TRACE(command.name);
        // The label `here` sits on the command itself, so every label operand resolves to the
        // command's own position; every other operand gets 1.
        std::string source = "part fm1\nhere: " + std::string(command.name);
        for (std::size_t i = 0; i < command.operands.size(); ++i) {
            const char kind = command.operands[i];
            // A loop end counting 1 with its counter at 0 falls through.
            source += kind == 'l' ? " here" : command.code == 0xF8 && i == 1 ? " 0" : " 1";
        }
        source += "\nc4 1\nend";
        pmd::Sequence sequence(pmd::Board::opna_b2);
        const Bytes song = assemble_song(source);
        sequence.load(song);
        std::vector<pmd::Event> events;
        // The sink records every event, and start_effect ignores the effect number it is given.
        sequence.sink = [&](const pmd::Event& e) { events.push_back(e); };
        sequence.start_effect = [](std::uint32_t) {};
        sequence.start();
        sequence.interrupt(2);
        ASSERT_FALSE(events.empty());
        const pmd::Event& e = events.front();
        // The part begins at 27, so its first event must be the command at 27 with the bytes from
        // 28 on as its payload, followed directly by the c4 note byte 0x40.
        EXPECT_EQ(e.byte, command.code);
        EXPECT_EQ(e.position, 27);
        const std::size_t n = e.payload.size();
        EXPECT_EQ(Bytes(song.begin() + 28, song.begin() + 28 + static_cast<std::ptrdiff_t>(n)), e.payload);
        EXPECT_EQ(song.at(28 + n), 0x40);
    }
    // 0xB4 takes 16 operands in SSG parts.
    std::string ssg = "part ssg2\ncmd_b4";
    for (int i = 0; i < 16; ++i) ssg += " " + std::to_string(i);
    const Bytes song = assemble_song(ssg);
    // The size is the 27-byte header, the shared 0x80 at 27 and the 17-byte part; entry 7
    // therefore names position 28.
    EXPECT_EQ(song.size(), 27u + 17u + 1u);
    EXPECT_EQ(entry(song, 0), 26u);  // the shared 0x80 right after the header
    EXPECT_EQ(entry(song, 7), 27u);
}

TEST(SongAssembler, LaysOutHeaderPartsPatternsAndVoices) {
    const AssembledSong song = assemble_song_with_labels(R"(
part fm2
    c4 1          # 28
    end
part free
    rest 4        # 31
    end
part rhythm
    play 1        # 34
    play 0
    end
pattern 1
p1: hit 0x0101 2
    end
pattern 0
p0: rest 1
    end
voices
v0: record 7 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25
)");
    // The layout is: 27 the shared 0x80, 28 fm2 (0x40 1 0x80), 31 free (0x0F 4 0x80), 34 the
    // rhythm part (three bytes), 37 the pattern table, 41 p0, 44 p1 and 48 the voices.
    const Bytes& b = song.bytes;
    // Without FM part 1 the shared 0x80 follows the header; the table (two words) follows the
    // parts, then pattern 0, pattern 1 and the voices.
    EXPECT_EQ(b.at(27), 0x80);
    EXPECT_EQ(entry(b, 0), 26u);
    EXPECT_EQ(entry(b, 1), 27u);
    EXPECT_EQ(song.at("fm2"), 28u);
    EXPECT_EQ(song.at("free"), 31u);
    // Entry 10 names the rhythm part (34 - 1) and entry 11 the pattern table (37 - 1), while entry
    // 9, which has no part, names the shared 0x80.
    EXPECT_EQ(entry(b, 10), 33u);
    EXPECT_EQ(entry(b, 11), 36u);
    EXPECT_EQ(entry(b, 9), 26u);
    EXPECT_EQ(song.at("p0"), 41u);
    EXPECT_EQ(song.at("p1"), 44u);
    EXPECT_EQ(b.at(37) | b.at(38) << 8, 40);  // pattern 0's offset
    EXPECT_EQ(b.at(39) | b.at(40) << 8, 43);
    // Patterns end in 0xFF. hit 0x0101 2 becomes 0x81 0x01 2: the sound set's high byte with bit 7
    // set, then its low byte.
    EXPECT_EQ(Bytes(b.begin() + 41, b.begin() + 48), (Bytes{0x0F, 1, 0xFF, 0x81, 0x01, 2, 0xFF}));
    EXPECT_EQ(entry(b, 12), song.at("v0") - 1);
    EXPECT_EQ(song.at("v0"), 48u);
    // The voice record is 26 bytes, its number 7 followed by 25 values, so the song ends with 25.
    EXPECT_EQ(b.size(), 48u + 26u);
    EXPECT_EQ(b.back(), 25);

    // FM part 1 comes first wherever it stands in the source.
    const AssembledSong late = assemble_song_with_labels("part ssg1\nrest 1\nend\npart fm1\nrest 2\nend");
    EXPECT_EQ(late.at("fm1"), 27u);
    EXPECT_EQ(late.at("ssg1"), 30u);

    // Twelve entries: no voice entry.
    const Bytes twelve = assemble_song("entries 12");
    // With 12 entries the header ends at byte 24, so the shared 0x80 sits at 25 and every entry
    // holds 24.
    EXPECT_EQ(twelve, (Bytes{0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 24, 0, 0x80}));
}

TEST(SongAssembler, LoopWordsAndExtraPartOffsets) {
    const AssembledSong song = assemble_song_with_labels(R"(
part fm1
top:    loop_start bottom
        c4 1
        loop_exit bottom
bottom: loop_end 3 0 top
        fm3_parts extra 0 extra
        end
part free
extra:  rest 1
        end
)");
    const Bytes& b = song.bytes;
    const std::size_t top = song.at("top");
    const std::size_t bottom = song.at("bottom");
    // Loop words name the matching statement's position; 0xC6 words are offsets.
    EXPECT_EQ(b.at(top + 1) | b.at(top + 2) << 8, static_cast<int>(bottom));
    EXPECT_EQ(b.at(top + 6) | b.at(top + 7) << 8, static_cast<int>(bottom));
    // loop_end 3 0 top encodes as 0xF8, the two counts, then top's position as a word whose high
    // byte is 0 here.
    EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(bottom), b.begin() + static_cast<std::ptrdiff_t>(bottom) + 5),
              (Bytes{0xF8, 3, 0, static_cast<std::uint8_t>(top), 0}));
    // fm3_parts sits at bottom + 5, and its three words are offsets (position minus one), with 0
    // kept as 0.
    EXPECT_EQ(b.at(bottom + 6) | b.at(bottom + 7) << 8, static_cast<int>(song.at("extra") - 1));
    EXPECT_EQ(b.at(bottom + 8) | b.at(bottom + 9) << 8, 0);
    EXPECT_EQ(b.at(bottom + 10) | b.at(bottom + 11) << 8, static_cast<int>(song.at("extra") - 1));
    // Looking up a missing label throws out_of_range with a message naming the label.
    expect_throw_message<std::out_of_range>([&] { (void)song.at("nowhere"); }, "song label nowhere");
}

TEST(SongAssembler, RefusesBadSourceWithExactMessages) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"c4 1", "statement outside a section"},
        {"part fm1\nfoo 1", "unknown mnemonic foo"},
        {"part fm1\nvolume", "wrong operand count for volume"},
        {"part fm1\nmask 0xFE", "wrong operand count for mask"},
        {"part fm1\nmask 1 2", "wrong operand count for mask"},
        {"part fm1\ntempo 0xFF", "wrong operand count for tempo"},
        {"part ssg1\ncmd_b4 1 2 3 4 5 6 7 8 9 10", "wrong operand count for cmd_b4"},
        {"part fm1\nc4", "wrong operand count for c4"},
        {"part fm1\nvolume 256", "operand out of range for volume"},
        {"part fm1\ntranspose -129", "operand out of range for transpose"},
        {"part fm1\ndetune 65536", "operand out of range for detune"},
        {"part fm1\nloop_start nowhere", "unknown label nowhere"},
        {"part fm1\nx: volume x", "label x where a byte belongs"},
        {"part fm1\nvolume ten", "bad operand ten"},
        {"part fm1\nx: c4 1\nx: end", "duplicate or empty label x"},
        {"part fm1\npart fm1", "duplicate section fm1"},
        {"part x\nx: end", "duplicate or empty label x"},
        {"part fm1\nnote 0x80 1", "note byte out of range"},
        {"part fm1\nplay 1", "play is only for the rhythm part"},
        {"part rhythm\nplay 128", "pattern number out of range for play"},
        {"part fm1\nhit 1 1", "hit is only for patterns"},
        {"pattern 0\nhit 0x4000 1", "sound set out of range for hit"},
        {"pattern 0\nc4 1", "c4 is not allowed in a pattern"},
        {"pattern 0\nlfo_b 1 2 3 4", "lfo_b is not a pattern command"},
        {"pattern 0\nvoice 1", "voice is not a pattern command"},
        {"pattern 1\nend", "pattern 0 missing"},
        {"pattern 128", "pattern needs a number 0..127"},
        {"voices\nc4 1", "c4 is not allowed in voices"},
        {"part fm1\nrecord 1", "record is only for voices"},
        {"voices\nrecord 1 2", "wrong operand count for record"},
        {"entries 11", "entries must be 12 or 13"},
        {"part fm1\nentries 12", "entries after the first section"},
        {"entries 12\nvoices", "voices need 13 entries"},
        {"x: part fm1", "label before a section: x"},
        {"part", "part needs one name"},
        {"part fm1\nbyte 256", "operand out of range for byte"},
    };
    // Each message must match exactly after the `song assembler: ` prefix. The operand count
    // depends on the operand values: mask 0xFE needs a second operand, mask 1 takes only one, and
    // cmd_b4 in an SSG part needs 16.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        expect_throw_message<std::invalid_argument>([&] { (void)assemble_song(c.source); },
                                                    std::string("song assembler: ") + c.message);
    }
}

TEST(SongAssembler, FixturesLoadWithTheirSizes) {
    const Bytes silent = silent_song();
    // The silent song is the 27-byte header plus one shared 0x80, which all 13 entries name as 26.
    EXPECT_EQ(silent.size(), 28u);
    for (std::size_t e = 0; e < 13; ++e) EXPECT_EQ(entry(silent, e), 26u);
    EXPECT_EQ(silent.back(), 0x80);

    const Bytes one = one_note_song();
    ASSERT_EQ(one.size(), 59u);
    // FM part 1 at 27 holds 0xFF 0, then the note c4 48, then its 0x80. Entry 1 names the second
    // 0x80 at 32 and entry 12 the voice record at 33, whose 26 bytes end the song at 59.
    EXPECT_EQ(Bytes(one.begin() + 27, one.begin() + 33), (Bytes{0xFF, 0, 0x40, 48, 0x80, 0x80}));
    EXPECT_EQ(entry(one, 0), 26u);
    EXPECT_EQ(entry(one, 1), 31u);
    EXPECT_EQ(entry(one, 12), 32u);
    EXPECT_EQ(one.at(33), 0);  // the voice record's number

    // All three songs, including the one built from every command, must pass Sequence::load
    // without throwing.
    for (const Bytes& song : {silent, one, assemble_song(every_command_source())}) {
        pmd::Sequence sequence(pmd::Board::opna_b2);
        EXPECT_NO_THROW(sequence.load(song));
    }
}

}  // namespace
}  // namespace vesk::test
