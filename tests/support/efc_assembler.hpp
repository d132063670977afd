#pragma once
// An assembler for EFC files (the FM sound effects), so tests write readable effect data.
//
// Source: statements separated by newlines or ';', words by blanks or commas, '#' starts a
// comment; numbers decimal or 0x hexadecimal with an optional sign; "name:" before a statement
// labels its file position.
//
// Sections:
//   effect N   effect N, 0..126: its directory word names the section's first byte
//   voices     the voice table: directory word 127 names its first byte
// Statements:
//   in effects   c4 8, c+4 8 ... b7 1         note and length in timer-A ticks
//                rest LEN | note BYTE LEN     the rest 0x0F; any note byte below 0x80
//                end                          0x80
//                MNEMONIC OPERANDS            a command, see `efc_commands`
//   in voices    record N V1 .. V25           one 26-byte record (`record_statement`)
//                end                          0xFF, the end of the table
//   anywhere     byte V ... | word V ...      raw bytes; raw little-endian words (a label gives
//                                             its file position)
// Operands: 'b' a byte 0..255; 's' a signed byte -128..255; 'w' a word -32768..65535; 'n' a note
// name or byte; 'l' a loop address: a label naming the matching loop statement (loop_end for
// loop_start and loop_exit, loop_start for loop_end) gives that statement's file position + 1,
// the absolute address the loop commands read.
//
// Layout: the 256-byte directory, the sections in source order, then one shared 0x80 when an
// effect is absent or empty (its word names it) or there is no voice table (word 127 names it).
// The empty source gives the 257-byte minimum file. Bad source raises std::invalid_argument
// "efc assembler: " and the problem.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/song_assembler.hpp"

namespace vesk::test {

struct EfcCommand {
    std::string_view name;
    std::uint8_t code;
    std::string_view operands;
};

std::span<const EfcCommand> efc_commands();

struct AssembledEfc {
    Bytes bytes;
    std::map<std::string, std::size_t, std::less<>> labels;

    // The label's file position; std::out_of_range "efc label NAME" when there is none.
    std::size_t at(std::string_view label) const;
};
AssembledEfc assemble_efc_with_labels(std::string_view source);
Bytes assemble_efc(std::string_view source);

// Fixtures.
// 257 bytes: every effect and the voice table at the shared 0x80.
Bytes minimum_efc();
// Effect 0 loads voice 0 (`carrier_voice`) and plays c4 for 8 ticks.
std::string_view one_note_efc_source();
Bytes one_note_efc();

}  // namespace vesk::test
