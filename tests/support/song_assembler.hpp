#pragma once
// An assembler for M26/M86 songs, so tests and the synthetic game write readable music data.
//
// Source: statements separated by newlines or ';', words by blanks or commas, '#' starts a
// comment. Numbers are decimal or 0x hexadecimal, with an optional sign. "name:" before a
// statement defines a label at its position (labels are global to the song).
//
// Header: "entries 13" (the default, with FM voice records) or "entries 12" (without), before the
// first section.
//
// Sections, each opened by a statement:
//   part NAME   fm1..fm6, ssg1..ssg3, adpcm and rhythm are header parts 0..10; any other name is a
//               free part, reached through labels (the FM3 extra parts of command 0xC6, shared
//               loop bodies). NAME is also a label at the part's first byte.
//   pattern N   rhythm pattern N, 0..127; the table lists patterns 0 to the highest, and every one
//               of them must be defined
//   voices      the FM voice records of header entry 12
//
// Statements:
//   in parts     c4 48, c+4 48 ... b7 1   note: letter, optional '+' (sharp), octave 0..7, length
//                rest LEN                 the rest 0x0F
//                note BYTE LEN            any note byte below 0x80 (semitone 12 repeats, etc.)
//                play N                   rhythm part only: pattern number N, below 0x80
//                end                      0x80
//                MNEMONIC OPERANDS        a command, see `song_commands`
//   in patterns  hit SET LEN              drum sounds SET (bit n = sound n, 0..0x3FFF): the bytes
//                                         0x80 | SET >> 8, SET & 0xFF, LEN
//                rest LEN                 0x0F, LEN
//                end                      0xFF
//                MNEMONIC OPERANDS        commands 0xC0..0xFE
//   in voices    record N V1 .. V25       one 26-byte record: number N, then four bytes each of
//                                         detune/multiple, total level, key scale/attack,
//                                         AM/decay, sustain rate, sustain level/release (register
//                                         order), then feedback/algorithm
//   anywhere     byte V ...               raw bytes
//                word V ...               raw little-endian words; a label gives its offset
//
// Operands: 'b' a byte 0..255; 's' a signed byte -128..255; 'w' a word -32768..65535 or a label,
// which gives its offset (file position - 1, as the header and 0xC6 count); 'l' a loop word: a
// label naming the matching loop statement (loop_end for loop_start and loop_exit, loop_start for
// loop_end) gives that statement's file position, which the loop commands read as the offset of
// the byte after it; 'n' a note name or a byte. Command 0xB4 takes 16 operands in SSG parts and 10
// elsewhere; 0xC0 takes a second operand when the first is 0xF7 or more, 0xFC when it is 0xFB or
// more.
//
// Layout: byte 0, the header, FM part 1 (the driver tells 13 entries from 12 by the first entry,
// so it must follow the header), the other parts in source order, one shared 0x80 (the entry of
// every absent or empty header part, of an empty pattern table and of absent voices; right after
// the header when FM part 1 is absent), the pattern table, the patterns in number order, the
// voices.
//
// Bad source raises std::invalid_argument "song assembler: " and the problem.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "app/main.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

struct SongCommand {
    std::string_view name;
    std::uint8_t code;
    std::string_view operands;  // one letter per operand, as above
    std::uint8_t extended_from;  // 0, or the first operand from which one more ('s') follows
};

// Every command 0xB1..0xFF, in code order.
std::span<const SongCommand> song_commands();
const SongCommand* find_song_command(std::string_view name);

Bytes assemble_song(std::string_view source);

// The bytes and the file position of every label.
struct AssembledSong {
    Bytes bytes;
    std::map<std::string, std::size_t, std::less<>> labels;

    // The label's position; std::out_of_range "song label NAME" when there is none.
    std::size_t at(std::string_view label) const;
};
AssembledSong assemble_song_with_labels(std::string_view source);

// An FM voice record as the song's voices and the EFC voice table hold it (26 bytes: the number,
// then per slot, in register order, detune/multiple, total level, key scale/attack, AM/decay,
// sustain rate, sustain level/release, then feedback/algorithm).
struct VoiceRecord {
    std::uint8_t number = 0;
    std::array<std::uint8_t, 4> dt_mul{1, 1, 1, 1};
    std::array<std::uint8_t, 4> tl{127, 127, 127, 127};
    std::array<std::uint8_t, 4> ks_ar{31, 31, 31, 31};
    std::array<std::uint8_t, 4> am_dr{};
    std::array<std::uint8_t, 4> sr{};
    std::array<std::uint8_t, 4> sl_rr{15, 15, 15, 15};
    std::uint8_t fb_alg = 7;
};
// "record N V1 .. V25", for the voices section of either assembler.
std::string record_statement(const VoiceRecord& voice);
// Algorithm 7 with the slot of register index 0 (slot 1) alone audible at `level`: multiple 1,
// instant attack, no decay; the other slots at level 127.
VoiceRecord carrier_voice(std::uint8_t number, std::uint8_t level = 0);

// Fixtures.
// 28 bytes: 13 entries, every part absent.
Bytes silent_song();
// 59 bytes: FM part 1 selects voice 0 and plays one note (c4, 48 ticks); one voice record.
Bytes one_note_song();
// Source of a song whose parts use every command 0xB1..0xFF (on an OPNA board, with an FM effect
// owner); its FM part 1 runs them in code order.
std::string_view every_command_source();

}  // namespace vesk::test
