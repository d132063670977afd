#pragma once
// `registration::Menu`: the high-score name entry that closes MAINE. Given the finished run, it
// loads both characters' score sections of the run's rank, inserts the run into its own
// character's section when the run may be recorded, marks the section's clear byte, lets the
// player type the eight-character name of the new row on a grid of gaiji, and saves the section.
//
// The menu draws, plays and waits for nothing itself. Every visible, audible or timed step is
// appended to `events`, in the order the PC-98 program performed it, and every operation the
// score file records is mirrored there as a `file_io` event; `registration::Scene` plays the
// list. All file access goes through `score_file::File` and its section routines, which draw the
// key bytes of every write from the random source, so the number of loads and saves is
// behaviour.
//
// Input word (16 bits): 0x0001 up, 0x0002 down, 0x0004 left, 0x0008 right, 0x0010 erase,
// 0x0020 and 0x2000 select, 0x1000 end. One step acts on the word ORed with the previous
// frame's word; a held word acts on its press, 33 steps later, then every third step.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.hpp"
#include "save/score_file.hpp"

namespace vesk::portable::registration {

// The finished run, filled from the resident state.
struct Run {
    std::uint8_t stage = 0;         // 0-based; 6 is the Extra stage
    std::uint8_t rank = 0;          // 0..3 from the options
    std::uint8_t character = '0';   // ASCII digit '0' or '1'
    std::uint8_t shot_type = 0;     // 0 or 1
    std::uint8_t turbo = 1;         // 0: played in the slow mode
    std::uint8_t end_sequence = 0;  // 0 score route, 253 Extra cleared, 254 and 255 the endings
    score_file::Digits score{};     // least significant first; the top digit may pass 9

    friend bool operator==(const Run&, const Run&) = default;
};

// The numbers are part of the interface: the sound timeline and the checks switch on them.
enum class Kind : std::uint32_t {
    tone = 0,           // a = palette tone (0 black, 100 normal)
    access = 1,         // a = page drawn on
    pi_load = 2,        // text = picture
    pi_palette = 3,
    pi_put = 4,         // a = x, b = y
    pi_free = 5,
    copy_page = 6,      // a = destination page
    numerals_load = 7,  // text = sheet
    file_io = 8,        // operation
    table = 9,          // a = character, bytes = section
    notice = 10,        // a = x, b = y, c = colour, text = label
    bgm_control = 11,   // a = driver command word
    bgm_load = 12,      // a = driver argument, text = song
    fade = 13,          // a = 1 in / 0 out, b = frames per step
    gaiji = 14,         // a = text column, b = text row, c = code, d = attribute
    name = 15,          // a = place, b = character, c = name cursor, bytes = section
    wait = 16,
    numerals_free = 17,
    text_clear = 18,
};

// The name traces print; "" for a value outside the table.
std::string_view kind_name(Kind kind);

struct Event {
    Kind kind = Kind::tone;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    Bytes bytes;                     // a copy of the 196-byte section for table and name
    std::string text;                // picture, sheet or song name, or a notice label
    score_file::Operation operation; // the mirrored call of a file_io event

    friend bool operator==(const Event&, const Event&) = default;
};

// Input word bits of the name entry.
inline constexpr std::uint16_t input_up = 0x0001;
inline constexpr std::uint16_t input_down = 0x0002;
inline constexpr std::uint16_t input_left = 0x0004;
inline constexpr std::uint16_t input_right = 0x0008;
inline constexpr std::uint16_t input_directions = 0x000F;
inline constexpr std::uint16_t input_erase = 0x0010;
inline constexpr std::uint16_t input_select = 0x0020;
inline constexpr std::uint16_t input_select_other = 0x2000;
inline constexpr std::uint16_t input_end = 0x1000;

// The name entry's word from the host action word: the directions and the shot key (0x002F)
// pass, bomb 0x0800 becomes erase, 0x1000 the second select key and escape 0x2000 the end key.
std::uint16_t input_from_main_actions(std::uint16_t actions);

// The grid shown at text rows 18..20, columns 23, 25 .. 55 (a gaiji covers two cells).
inline constexpr int grid_columns = 17;
inline constexpr int grid_rows = 3;
inline constexpr int grid_text_column = 23;
inline constexpr int grid_text_row = 18;
inline constexpr std::array<std::array<std::uint8_t, grid_columns>, grid_rows> alphabet{{
    {0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA},
    {0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0x03, 0x06, 0x07, 0x08, 0x0C, 0x0F},
    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xE6, 0xE7, 0xE8, 0xCE, 0xCF, 0xCD, 0xD5},
}};
// The end cell, where the alphabet cursor jumps when the eighth character is typed.
inline constexpr std::array<std::int32_t, 2> end_cell{16, 2};  // column, row

// The four command cells, and the blank gaiji they write.
inline constexpr std::uint8_t code_erase = 0xCE;    // blank at the cursor, step back
inline constexpr std::uint8_t code_forward = 0xCF;  // step forward, write nothing
inline constexpr std::uint8_t code_space = 0xCD;    // writes the blank, steps forward
inline constexpr std::uint8_t code_end = 0xD5;
inline constexpr std::uint8_t code_blank = 0x02;

// Text attributes of the grid and its cursor.
inline constexpr std::int32_t grid_attribute = 225;    // 0xE1
inline constexpr std::int32_t cursor_attribute = 133;  // 0x85

inline constexpr std::uint8_t not_placed = 255;

class Menu {
public:
    // Runs the start-up; unless `deferred`, also `complete_startup(input)`. The file must
    // outlive the menu. Failures of the score routines pass through.
    Menu(const Run& run, score_file::File& file, score_file::RandomSource random, std::uint16_t input,
         bool deferred);

    // Second half of the start-up, when the fade-in has ended: a run that did not place
    // finishes at once with the key wait, any other shows the grid and its cursor. Throws
    // std::logic_error "registration startup already completed" when called twice.
    void complete_startup(std::uint16_t input);

    // One frame of editing on `input | previous`; stores `input` as `previous` unless the step
    // finished the menu. Throws std::logic_error "registration input precedes black-in" before
    // complete_startup; a finished menu ignores it.
    void advance(std::uint16_t input);
    // The same step, leaving `previous` to the caller (the time-driven scene samples it itself).
    void advance_sensed(std::uint16_t input);
    // The same step on `input` alone, without the start-up and finished checks and without
    // touching `previous`. Nothing in the system calls it. Without an inserted row there is no
    // name to write: the name bytes stay as they are (the row 255 would lie far past the
    // section).
    void sense(std::uint16_t input);

    // Saves the section of the character and rank in use (also when the run did not place, so
    // that a changed clear byte reaches the file), then appends wait (when asked),
    // numerals_free, text_clear and a fade-out, one frame a step.
    void finish(bool wait_for_key);

    // The name byte at the cursor becomes the blank; the cursor steps back when above 0.
    // Nothing calls it; the steps do the same inline.
    void erase_and_back();

    bool finished() const { return finished_; }
    bool startup_pending() const { return startup_pending_; }

    // Event records; see Event.
    void event(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
               std::string text = {});
    void event(Kind kind, std::int32_t a, std::int32_t b, std::string text) {
        event(kind, a, b, 0, 0, std::move(text));
    }
    void table(std::uint8_t table_character);
    void redraw_name();
    void alphabet_cursor(std::int32_t attribute);
    // One file_io event for every operation the file logged since the last flush, in order.
    void flush_io();

    score_file::File* file;
    score_file::RandomSource random;
    score_file::Section section{};
    std::vector<Event> events;
    std::uint64_t flushed = 0;         // file operations already mirrored
    std::uint8_t rank = 0;             // the run's rank, 4 in the Extra stage
    std::uint8_t character = 0;        // 0 or 1
    std::uint8_t place = not_placed;   // the inserted row 0..9
    std::uint8_t repeat = 0;           // steps the held word has been held
    std::int32_t cursor = 0;           // name position 0..7
    std::int32_t column = 0;           // alphabet cursor, 0..16
    std::int32_t row = 0;              // alphabet cursor, 0..2
    std::uint32_t steps = 0;           // steps that processed or ignored input
    std::uint16_t held = 1;            // the word being held down
    std::uint16_t previous = 0;        // the previous input word

private:
    // One editing step on `word`; `store` is the word to keep as `previous`, when any.
    void step(std::uint16_t word, const std::uint16_t* store);
    void move_cursor(std::uint16_t word);
    // Returns true when the cell was the end cell (the menu then finished).
    bool select();
    void write_name(std::uint8_t code);

    bool finished_ = false;
    bool startup_pending_ = true;
};

}  // namespace vesk::portable::registration
