#pragma once
// The driver's FM sound effects: the EFC file's effects, one at a time, on one FM channel taken
// from the music. On the OPN board (`Board::opn`) that is channel 3 (bank 0), on the OPNA boards
// channel 6 (bank 1, channel index 2); the registers below are channel 3's of that bank.
//
// EFC file (257..2048 bytes):
//   bytes 0..253   127 little-endian file positions, word n where effect n (0..126) begins
//   bytes 254..255 file position of the voice table
//   elsewhere      effect streams and the voice table; each of the 128 words is below the size
// Voice table: 26-byte records searched from its start; a first byte of 255 ends it.
//   0 voice number | 1..4 0x32..0x3E detune/multiple | 5..8 0x42..0x4E total level |
//   9..12 0x52.. key scale/attack | 13..16 0x62.. decay | 17..20 0x72.. sustain rate |
//   21..24 0x82.. sustain level/release (each in register order, step 4) | 25 0xB2 feedback/algorithm
// Effect stream: 0x00..0x7F a note (octave nibble, semitone nibble; 0x0F a rest; semitone 12
// repeats the previous note byte) and its length in timer-A ticks; 0x80 the end, or a jump back to
// the loop mark; 0x81.. commands (`command`). Loop words are absolute file positions: 0xF9's and
// 0xF7's name the count byte of their 0xF8, 0xF8's the byte after its 0xF9's command byte.
//
// Who calls what: the resident driver hands the file to `load`; the FM player starts effects
// (driver service 0x0C) and calls `timer_a` on every timer-A interrupt, after the music's own
// timer-A work, with the music's fade speed. Every write is stored in `registers` and then goes
// to `chip`. An effect's end (its 0x80 without a mark, `stop` or a new `start`) silences the
// channel and calls `released`, through which the music restores its voice.
//
// Failures are exceptions: "bounded PMD EFC required", "PMD EFC zero portamento duration" and
// "unrecovered PMD EFC command " with the decimal byte (invalid argument); "PMD EFC directory",
// "PMD FM effect index/resource", "PMD EFC voice not present" and "PMD EFC read at " with the
// decimal position (out of range); "PMD EFC voice search exhausted" and "PMD EFC command loop
// exhausted" (runtime error). The state stays as it was at the throw; a running effect keeps
// playing.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sound/pmd_profile.hpp"

namespace vesk::portable::pmd {

inline constexpr std::size_t efc_min_size = 257;
inline constexpr std::size_t efc_max_size = 2048;
inline constexpr std::uint32_t fm_effect_count = 127;

class FmEffects {
public:
    explicit FmEffects(Board board = Board::opn, std::function<void(FmWrite)> chip = {},
                       std::function<void()> released = {});

    // Checks and copies an EFC file; a running effect plays on (from the new bytes).
    void load(std::span<const std::uint8_t> file);
    // Effect 0..126; a running effect is stopped first.
    void start(std::uint32_t number);
    void stop();
    // One timer-A tick; `fade` non-zero (a music fade runs) rewrites the carrier levels every tick.
    void timer_a(std::int8_t fade);

    void voice(std::uint8_t number);
    void volume();
    void pitch();
    void key(bool on);
    void silence_voice();
    void prepare_note(std::uint8_t note_byte);
    void finish_note();
    void reset_lfo();
    bool update_lfo();
    // The transposed note byte (255 for the rest 0x0F) and its block x 2048 + F-number; the rest
    // gives the current frequency under the pitch LFO, else 0.
    std::uint8_t transpose(std::uint8_t note_byte) const;
    std::uint16_t frequency(std::uint8_t note_byte) const;
    // One command at `position` (its operands follow); true when it began a note (0xDA).
    bool command(std::uint8_t byte);

    std::uint8_t read(std::uint16_t position) const;
    std::uint16_t word(std::uint16_t position) const;
    std::uint8_t take();
    std::uint16_t take_word();
    void write(std::uint8_t bank, std::uint8_t reg, std::uint8_t value);

    std::uint32_t channel6 = 0;  // the OPNA boards: channel 6 (bank 1), else channel 3 (bank 0)
    std::function<void(FmWrite)> chip;
    std::function<void()> released;
    std::uint8_t playing = 0;
    std::uint16_t position = 0;   // next byte of the stream
    std::uint16_t mark = 0;       // loop mark; 0 = none
    std::uint8_t length = 0;      // ticks left of the current note
    std::uint8_t gate = 0;        // key-off when `length` falls to this or below
    std::uint8_t gate_ticks = 0;  // 0xFE
    std::uint16_t frequency_now = 0;  // `frequency`: block x 2048 + F-number; 0 = none
    std::int16_t detune = 0;
    std::int16_t slide = 0;
    std::int16_t slide_step = 0;
    std::int16_t slide_rest = 0;
    std::uint8_t volume_now = 0;  // `volume`: 0..127
    std::int8_t transposition = 0;  // `transpose`: semitones added to every note
    std::uint8_t lfo_delay_count = 0;
    std::uint8_t lfo_speed_count = 0;
    std::uint8_t lfo_depth_count = 0;
    std::int8_t lfo_step_now = 0;
    std::uint8_t lfo_delay = 0;
    std::uint8_t lfo_speed = 0;
    std::uint8_t lfo_depth = 0;
    std::int8_t lfo_step = 0;
    std::int16_t lfo_value = 0;
    std::uint8_t lfo_mode = 0;      // bit 0 pitch LFO, 1 volume LFO, 2 keep running, 3 portamento
    std::uint8_t carriers_now = 0;
    std::uint8_t lfo_slots = 0;
    std::array<std::uint8_t, 4> levels{};
    std::uint8_t algorithm = 0;
    std::uint8_t key_slots = 0xF0;
    std::uint8_t key_state = 255;   // 0 keyed, 2 tie pending, 255 keyed off
    std::uint8_t note = 255;
    std::uint8_t last_note = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t keyed = 0;         // slot bits keyed in the channel's key register
    std::uint8_t tie = 0;
    std::array<std::array<std::uint8_t, 256>, 2> registers{};  // every value written, by bank

private:
    std::uint8_t bank() const { return channel6 != 0 ? 1 : 0; }
    void put(std::uint16_t at, std::uint8_t value);
    void glide(bool lfo_changed, bool fade);
    void start_note(std::uint8_t note_byte);
    bool portamento();
};

}  // namespace vesk::portable::pmd
