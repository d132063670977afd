#pragma once
// The score file "ZEPHRA.SCR": the ten best results of every character and difficulty in the
// PC-98 game's format, and the DOS-style access of the three programs to it.
//
// 1960 bytes, ten 196-byte sections with no header; the section of character c (0, 1) and
// difficulty d (0 Easy .. 3 Lunatic, 4 Extra) starts at d * 196 + c * 980. A plain section:
//
//     0  k1, the added key            1  k2, the exclusive-or key
//     2  checksum: sum of the plain bytes 4..195 modulo 65536, little-endian
//     4  ten names, 9 bytes each: eight gaiji codes and a zero byte
//    94  ten scores, 8 bytes each: 0xA0 + digit, least significant first (the top digit may
//        pass 9, so its byte may pass 0xA9)
//   174  clear byte: bit 0 cleared with shot type 0, bit 1 with shot type 1; 25 in a default table
//   175  carried, summed, never read
//   176  stage byte of each row: 0xA0 + stage (from 1), or 0xE9 for a run that reached an ending
//   186  ten carried bytes
//
// Bytes 4..195 are scrambled with two key bytes drawn afresh at every write. Every key byte comes
// from the caller's random source, the resident process generator, and the rest of the program
// continues that sequence: how many values each routine draws, and in which order, is behaviour
// and is said at each routine.
//
// A section counts as good only when its checksum is accepted and it is well formed; a good
// checksum over bad bytes (one damaged byte that a later save re-summed) would otherwise reach
// the ranking and the name entry, and the file would never be repaired.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/main.hpp"

namespace vesk::portable::score_file {

inline constexpr std::size_t section_size = 196;
inline constexpr std::size_t section_count = 10;
inline constexpr std::size_t file_size = 1960;
inline constexpr std::size_t character_offset = 980;

inline constexpr std::size_t names_offset = 4;
inline constexpr std::size_t name_size = 9;
inline constexpr std::size_t scores_offset = 94;
inline constexpr std::size_t clear_offset = 174;
inline constexpr std::size_t stages_offset = 176;

inline constexpr std::uint8_t digit_code = 0xA0;    // gaiji 0..9 are 0xA0..0xA9, A..Z 0xAA..0xC3
inline constexpr std::uint8_t blank_name_code = 0xC4;
inline constexpr std::uint8_t ending_stage_code = 0xE9;

using Section = std::array<std::uint8_t, section_size>;
// Eight score digits, least significant first.
using Digits = std::array<std::uint8_t, 8>;
// Draws one 16-bit value (the process generator gives 0..32767).
using RandomSource = std::function<std::uint16_t()>;

// --- One section ---

// The sum of the plain bytes 4..195 modulo 65536.
std::uint16_t checksum(const Section& section);
// Stores the checksum, draws k1 then k2 (two draws, the low byte of each) and scrambles.
void encode(Section& section, const RandomSource& random);
// The MAIN program's form: one draw, stored little-endian at offsets 0 and 1 as k1 and k2.
void encode_main(Section& section, const RandomSource& random);
// Unscrambles in place; 0 when the checksum's low byte matches (its high byte is not checked).
std::uint8_t decode(Section& section);
// Score bytes of digits 0..6 in 0xA0..0xA9, the top digit's byte at least 0xA0, and a zero byte
// after every name.
bool well_formed(const Section& section);
// The default table: blank names, 100000 then 90000 down to 10000, stages 5 5 4 4 3 3 2 2 1 1,
// clear byte 25. Bytes 0..3, 175 and 186..195 keep what they held.
void initialize_rows(Section& section);
// Enters a result above every equal or lower score: the row 0..9, or 255 when it ranks below row
// 9. The stage counts from 0; end sequences above 252 mark the ending instead.
std::uint8_t insert(Section& section, const Digits& score, std::uint8_t stage, std::uint8_t end_sequence);

// --- The DOS-style file ---

using OpenMode = std::uint32_t;
inline constexpr OpenMode open_read = 0;
inline constexpr OpenMode open_append = 1;  // position at the end; the routines seek before writing
inline constexpr OpenMode open_create = 2;  // the image is emptied

inline constexpr std::uint32_t op_exists = 0;
inline constexpr std::uint32_t op_open = 1;
inline constexpr std::uint32_t op_seek = 2;
inline constexpr std::uint32_t op_read = 3;
inline constexpr std::uint32_t op_write = 4;
inline constexpr std::uint32_t op_close = 5;

// One recorded call. first: exists 1/0, open the mode, seek the offset, read and write 196.
// second: seek the origin (0 start, 1 current), read the bytes delivered, write 196.
struct Operation {
    std::uint32_t kind = 0;
    std::uint32_t first = 0;
    std::int32_t second = 0;
    Bytes bytes;  // read: the bytes delivered; write: the bytes written

    friend bool operator==(const Operation&, const Operation&) = default;
};

// The file image the routines work on. Each successful call appends one Operation; a failing
// call changes and records nothing. The owner fills `present` and `image` (the native store
// from the real file) and forwards the operations.
struct File {
    bool present = false;  // the file exists; also set by opening in create mode
    bool is_open = false;
    bool dirty = false;    // set by create mode and by every write, never cleared
    std::uint64_t position = 0;
    OpenMode mode = open_read;
    Bytes image;
    std::vector<Operation> operations;  // only grows

    bool exists();
    // "score file is already open" (logic error); "score file is missing" (runtime error) for
    // mode 0 or 1 without a file.
    void open(OpenMode mode);
    // "invalid score seek" (logic error) when closed or for an origin above 1. Any position is
    // allowed, also past the end.
    void seek(std::uint32_t offset, std::uint32_t origin);
    // Up to 196 bytes into the front of the section; the rest keeps its bytes.
    // "score file is closed" (logic error).
    void read(Section& section);
    // Extends the image with zeros up to the position when it is shorter.
    // "score file is not writable" (logic error) when closed or opened for reading.
    void write(const Section& section);
    // "score file is closed" (logic error).
    void close();
};

// --- The title and ending programs' routines ---

// 0 when the section loaded good; 1 when the file was missing or the section damaged (also a
// short read) and the whole file was recreated, the buffer then holding the default table.
std::uint8_t load_for(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                      const RandomSource& random);
// Ten default sections, each under its own keys: 20 draws.
void recreate(Section& section, File& file, const RandomSource& random);
// Writes the section, then re-keys every section of the file: 22 draws. The buffer ends holding
// the scrambled last section.
void save(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty, const RandomSource& random);

// --- The MAIN program's routines: one draw per written section ---

std::uint8_t load_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                       const RandomSource& random);
// 10 draws.
void recreate_main(Section& section, File& file, const RandomSource& random);
// The digits of row 0 (each byte minus 0xA0), after load_main.
Digits load_hiscore_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                         const RandomSource& random);
// Writes only this section: one draw.
void save_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
               const RandomSource& random);
// Loads the section and, when `record` is set, enters the score under the name CONTINUE (the
// Extra stage 6 as stage 0) and saves it: the row, or 255 when nothing was entered.
std::uint8_t continue_main(Section& section, File& file, std::uint8_t character, std::uint8_t difficulty,
                           std::uint8_t stage, bool record, const Digits& score, const RandomSource& random);

}  // namespace vesk::portable::score_file
