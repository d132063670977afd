#pragma once
// The song interpreter of the emulated music driver. A `Sequence` holds one M26 (OPN board) or M86
// (OPNA boards) song as bytes and the driver's work area, and on every timer-B interrupt steps each
// part by one tick: it counts the current note down and, when it runs out, reads the part's next
// commands and note. It never touches the chip: every decision goes to `sink` as an `Event`, and
// the channel players (musical FM, musical SSG, the rhythm source in sound/pmd_rhythm.hpp) turn
// the events into register writes. It also runs the song-level state the game sees: tempo (timer
// B), fades, loop count, measures and the status byte. It owns the built-in SSG effect player,
// because SSG effects and the rhythm part's SSG drums share SSG channel C with the music.
//
// Song file (both kinds have one layout):
//   byte 0       always 0
//   bytes 1..2k  k little-endian offsets (k = 13, or 12 without voice data); an offset o names
//                file position o + 1. The first offset tells k: 26 for 13 entries, 24 for 12.
//   entries      0..5 FM parts, 6..8 SSG parts, 9 ADPCM part, 10 rhythm part, 11 rhythm pattern
//                table (one word per pattern number), 12 FM voice records.
// Part data: a byte below 0x80 is a note (high nibble octave, low nibble semitone 0..11, 0x0F a
// rest) followed by its length in ticks; 0x80 ends the part; bytes from 0x81 are commands with
// operands (`command`). A part whose first byte is 0x80 is absent.
//
// Part numbering: 0..5 FM parts 1..6, 6..8 SSG parts 1..3, 9 ADPCM, 10 rhythm, 11..13 the extra
// FM3 parts of the OPNA boards (given data only by command 0xC6; on the OPN board the extra FM3
// parts are parts 3..5). No player sounds the ADPCM part: it runs for its timing, loops and
// song-level commands.
//
// Use: `load`, then `start`; the timer player calls `interrupt` with the chip's timer flags (bit 0
// timer A, bit 1 timer B; B runs first when both are set). Timer B steps the parts in the board's
// order (see `timer_b`), each wrapped in `tick` (part, true) and `tick` (part, false). Callbacks run
// synchronously and may call back into the accessors.
//
// Widths: positions are 16-bit and wrap as 16-bit; counters and bytes of the work area wrap at
// their width. Every read or write of the song is bounds-checked ("PMD music read at " and the
// decimal position, out of range). Failures are exceptions; the work area keeps what was changed
// before the throw (`start` changes nothing when it throws).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sound/pmd_profile.hpp"
#include "sound/pmd_ssg_effects.hpp"

namespace vesk::portable::pmd {

inline constexpr std::uint32_t part_count = 14;
inline constexpr std::uint32_t first_ssg_part = 6;
inline constexpr std::uint32_t adpcm_part = 9;
inline constexpr std::uint32_t rhythm_part = 10;
inline constexpr std::uint32_t first_extra_fm3_part = 11;
inline constexpr std::uint32_t max_song_size = 8192;
// Notes, commands and loop restarts one step may read before it must have reached a note.
inline constexpr std::uint32_t read_bound = 8192;

constexpr bool is_fm_part(std::uint32_t part) { return part <= 5 || (part >= 11 && part <= 13); }
constexpr bool is_ssg_part(std::uint32_t part) { return part >= 6 && part <= 8; }

enum class Kind : std::uint32_t {
    command = 0,     // a command byte; payload its operands as they stand in the song (maybe none)
    note = 1,        // a note byte (rest 0x0F included); payload [length]
    portamento = 2,  // byte 0xDA; payload [start note, end note, length]
    rhythm = 3,      // a rhythm pattern step: byte b, payload [second sound byte, length] for a
                     // sound (b 0x80..0xBF), [length] for a rest (b below 0x80)
    end = 4,         // the part reached its 0x80; empty payload
};

// "command", "note", "portamento", "rhythm", "end"; "PMD event kind" (logic error) otherwise.
const char* kind_name(Kind kind);

// One decision of the sequencer. Built per call of `sink`; the sink may not keep a reference.
struct Event {
    Kind kind = Kind::command;
    std::uint32_t part = 0;        // 0..13
    std::uint16_t position = 0;    // file position of the note, command or drum step byte
    std::uint8_t byte = 0;         // the note byte, the command byte, the drum step byte or 0x80
    std::vector<std::uint8_t> payload;

    friend bool operator==(const Event&, const Event&) = default;
};

enum class StopReason : std::uint32_t {
    command = 0,   // the driver's stop service, construction and every start
    fade_end = 1,  // a fade-out ran out
};

// Mask bits of `PartState::mask`; the part sounds only while the mask is 0. The low-nibble bits
// other than 0x02 and 0x04 survive `start` and are never set here.
inline constexpr std::uint8_t mask_effect = 0x02;    // an effect holds the channel (FM effect on FM
                                                     // parts, SSG effect or drum on part 8)
inline constexpr std::uint8_t mask_no_adpcm = 0x04;  // the ADPCM part on board 2
inline constexpr std::uint8_t mask_no_slots = 0x20;  // an FM part with no slots to play
inline constexpr std::uint8_t mask_command = 0x40;   // masked by command 0xC0 1

// One part's record of the work area.
struct PartState {
    std::uint16_t address = 0;  // file position of the next byte; 0 = absent
    std::uint16_t loop = 0;     // where reading continues after 0x80; 0 = no loop
    std::uint8_t length = 0;    // ticks left of the current note
    std::uint8_t status = 0;    // 0 running, 1 passed its loop point in this song loop, 3 ended
    std::uint8_t notes = 0;     // notes started (wraps)
    std::uint8_t volume = 0;    // FM 0..127, SSG and rhythm 0..15, ADPCM 0..255
    std::int8_t transpose = 0;
    std::int8_t transpose2 = 0;  // added to `transpose`
    std::uint8_t voice = 0;      // last voice selected (FM and ADPCM parts)
    std::uint8_t mask = 0;
    std::int16_t detune = 0;     // pitch offset for the channel player

    friend bool operator==(const PartState&, const PartState&) = default;
};

// The driver work area: the 14 part records, then the song globals.
struct State {
    std::array<PartState, part_count> parts{};
    std::uint16_t measure = 0;          // measures played
    std::uint8_t measure_length = 0;    // ticks per measure (96 after `start`; 0 = every 256)
    std::uint8_t measure_tick = 0;
    std::uint8_t timer_b = 0;           // the chip's timer-B value
    std::uint8_t tempo = 0;
    std::uint8_t fade_level = 0;        // 0 full volume .. 255 silent
    std::uint8_t timer_a_ticks = 0;     // timer-A interrupts (wraps)
    std::uint8_t loop_count = 0;        // 0 after `start`, loops done 1..254 (254 then 1), 255 ended
    std::uint8_t status = 0;            // the status byte of commands 0xDB and 0xDC
    std::int8_t fade_speed = 0;         // added to `fade_level` every 8th timer-A tick
    std::uint8_t playing = 0;
    std::uint8_t music_fade = 0;        // the song itself started a fade (0xD2)
    std::uint8_t stop_request = 0;      // a fade-out ended: stop at the next timer B
    std::uint8_t stop_after_fade = 1;

    friend bool operator==(const State&, const State&) = default;
};

// The note shifted by (a + b) mod 256 as a signed byte. A rest (0x0F) or a shift of 0 returns it
// unchanged; negative semitones borrow octaves, and an octave outside 0..15 keeps its low byte
// with the nibbles swapped (rotl8(octave, 4) | semitone).
std::uint8_t transpose_note(std::uint8_t note, std::int8_t a, std::int8_t b);

class Sequence {
public:
    // Empty: no song, stopped (`stop` with `command`), timer B and tempo at the defaults 200 and
    // 78, no callbacks.
    explicit Sequence(Board board = Board::opn);

    // Checks and copies a song; the work area is untouched. "PMD requires bounded PC-98 M26/M86
    // data" (25..8192 bytes, byte 0 zero) and "PMD part header" (first entry 24 or 26), both
    // invalid argument; "PMD directory outside music" (out of range) for an entry e with
    // e + 1 >= size, checked in entry order, so the first entry's bound keeps the directory
    // itself inside the song (26 bytes for 12 entries, 28 for 13 at the least).
    void load(std::span<const std::uint8_t> song);
    // A fresh work area with every present part at its data; "PMD start requires music" (logic
    // error) without a song. Keeps each part's `notes`, the low nibble of the masks of parts
    // 0..10 and `stop_after_fade`.
    void start();
    void stop(StopReason reason);
    // One chip timer interrupt: bit 1 timer B, then bit 0 timer A. "PMD timer status" (invalid
    // argument) for flags above 3.
    void interrupt(std::uint8_t flags);

    // Tempo t and timer B T are tied by t = 4396 / (256 - T) (255 when 256 - T <= 17, so also at
    // T = 0); `set_tempo` raises t to 18 first. Both write the work area and the mirrors.
    void set_timer_b(std::uint8_t value);
    void set_tempo(std::uint8_t value);

    // Song access under the song's bounds ("PMD music read at " and the position).
    std::uint8_t get(std::uint16_t position) const;
    std::uint16_t word(std::uint16_t position) const;  // little-endian
    std::uint8_t take(std::uint16_t& position) const;  // and advance
    std::uint16_t take_word(std::uint16_t& position) const;
    void put(std::uint16_t position, std::uint8_t value);  // loop counters live in the song

    // One timer-B step of the whole song when `playing` is set. Order (a part runs only while its
    // address is non-zero): SSG 6, 7, 8; OPNA: FM 3, 4, 5; FM 0, 1, 2; OPN: parts 3, 4, 5 (its
    // extra FM3 parts), the rhythm part; OPNA: 11, 12, 13, the rhythm part, the ADPCM part 9.
    // Then the loop check and the measure count.
    void timer_b();
    // One part's step wrapped in `tick` (part, true) and `tick` (part, false).
    void part(std::uint32_t index);
    // The step of an FM, SSG or ADPCM part: count the length down and, when it runs out, read up
    // to the next note. "PMD command loop exhausted" (runtime error) when the 8192nd note, command
    // or loop restart read in one step is not a note.
    void part_body(std::uint32_t index);
    // The rhythm part's step: pattern numbers and commands, then one drum step of the current
    // pattern; "PMD rhythm command loop exhausted" under the same bound.
    void rhythm();
    // One command byte at `start` (0x81..0xFF except 0x80), operands read from `position`, which
    // is advanced past them or set by a jump. Applies the song and part state and emits one event.
    // True only for an unmasked portamento, which takes the part's time like a note.
    bool command(std::uint32_t index, std::uint16_t& position, std::uint8_t byte, std::uint16_t start);
    // A masked SSG part meeting a note or 0xDA takes channel C back from an effect of priority
    // below 2 (stopping a priority-1 effect) unless the note is a rest.
    void recover_ssg(std::uint32_t index, std::uint8_t note);
    void emit(Kind kind, std::uint32_t index, std::uint16_t position, std::uint8_t byte,
              std::vector<std::uint8_t> payload = {}) const;

    Board board() const { return board_; }
    const std::vector<std::uint8_t>& song() const { return song_; }
    // The part's mask was non-zero when its current step began (after the FM effect bit was
    // dropped for an ended effect); the players keep masked parts silent.
    bool masked(std::uint32_t index) const { return masked_.at(index); }
    void set_masked(std::uint32_t index, bool value) { masked_.at(index) = value; }
    // The highest volume `0xE3` and `0xF4` reach on a part: FM 127, SSG and rhythm 15, ADPCM 255.
    static std::uint8_t max_volume(std::uint32_t index);

    State state;
    SsgEffects ssg_effects;
    std::uint16_t rhythm_table = 0;    // file position of the rhythm pattern table
    std::uint16_t rhythm_pattern = 0;  // position in the current pattern; 0 = none
    std::uint8_t timer_b_mirror = 0;   // written with `state.timer_b`
    std::uint8_t tempo_mirror = 0;     // written with `state.tempo`

    std::function<void(const Event&)> sink;                // every event (musical FM)
    std::function<void(std::uint32_t part, bool before)> tick;  // around each part's step
    std::function<bool()> effect_playing;                  // an FM effect sounds (FM player)
    std::function<void(std::uint32_t number)> start_effect;  // 0xD3 (FM player); required then
    std::function<void()> fade_in_done;                    // a fade-in reached full volume
    std::function<void()> after_timer_b;                   // after every timer-B interrupt

private:
    // 0xFC: x below 0xFB sets timer B; 0xFF t sets the tempo; 0xFE d steps timer B (0..250,
    // tempo 255 outside); 0xFB..0xFD d step the tempo (at least 18; past 255 tempo 255, timer B
    // 239). Reads the operands into `operands`.
    void tempo_command(std::uint16_t& position, std::vector<std::uint8_t>& operands);
    // Every present part past its loop point or ended: a song loop (or the end, 255).
    void loop_check();
    [[noreturn]] static void read_outside(std::uint32_t position);

    Board board_;
    std::vector<std::uint8_t> song_;
    std::array<bool, part_count> masked_{};
};

}  // namespace vesk::portable::pmd
