#pragma once
// The music side of the emulated driver: turns the song events of the sequencer into FM register
// writes for the YM2203 (board 0: FM channels 1..3) or the YM2608 (boards 1 and 2: channels 1..6).
// It owns the `Sequence`, the SSG music player (`MusicalSsg`) and the rhythm source player
// (`Rhythm`), installs the sequencer's `sink`, `tick` and `fade_in_done` callbacks and hands every
// event to the rhythm source, then to the SSG player, then to its own FM parts.
//
// FM parts and channels: parts 0..5 are FM channels 1..6 (bank 0 for parts 0..2, bank 1 for 3..5,
// channel part mod 3 within the bank). FM channel 3 can run in its special mode, one F-number per
// slot; the parts that play on it are the FM3-type parts: part 2 and the three extra FM3 parts
// (parts 11..13 on the OPNA boards, parts 3..5 on the OPN board, which has no channels 4..6).
// Command 0xC6 gives the extra parts their data. FM3-type parts write bank 0, channel 3, share
// channel 3's key byte and play the slots of their `slot_mask` (0x10 slot 1 .. 0x80 slot 4).
// Channel records: parts 0..5 use records 0..5, parts 11..13 records 6..8.
//
// Registers (channel c within the bank, slot register index i = 0..3 at offsets 0, 4, 8, 12, whose
// slot bits are 0x10, 0x40, 0x20, 0x80):
//   0x22        hardware LFO (OPNA)          0x27  timer control: 0x0F normal, 0x4F channel 3 special
//   0x28        key: slot bits 7..4 | channel code (c, plus 4 for bank 1)
//   0x30+4i+c   detune/multiple              0x40+4i+c  total level     0x50..0x80  envelope
//   0xA0+c      F-number low byte            0xA4+c     block x 8 + F-number bits 8..10
//   0xA8, 0xA9, 0xAA, 0xA2 (+4 for the high byte): channel 3's F-numbers of slots 3, 1, 2, 4
//   0xB0+c      feedback (bits 5..3) and algorithm (bits 2..0)
//   0xB4+c      pan (bit 7 left, bit 6 right), AMS (bits 5..4), PMS (bits 2..0); OPNA only
// Bank-0 registers 0..13 are the SSG's: writes there go through the SSG player (`write`).
//
// The FM effect player (sound/pmd_fm_effects.hpp) borrows one channel while an effect plays:
// channel 3 on the OPN board, channel 6 on the OPNA boards. `borrow_effect` yields it (the parts
// on it are masked with bit 0x02 at once) and `restore_effect_voice` gives it back; `start` and
// `stop` leave it alone while `effect_playing` answers true.
//
// Use: construct with the board and the two write sinks; `sequence.load`; `start`; then
// `interrupt` with the chip's timer flags. Timer B steps the song; timer A runs the fade and the
// SSG effects. Single-threaded; callbacks run synchronously.
//
// Failures are exceptions: "FM music requires a resource" (logic error), "unrecovered external
// musical voice bank", "musical FM zero slide duration", "unrecovered musical FM LFO shape" and
// "unrecovered musical FM command " with the decimal byte (invalid argument), "musical FM voice not
// present" (out of range); a register bank above 1, a channel record above 8, a semitone above 11,
// a missing operand and a read outside the song are std::out_of_range from the standard
// containers; "PMD music read at " for a 0xC6 part address outside the song.

#include <array>
#include <cstdint>
#include <functional>

#include "sound/pmd_musical_ssg.hpp"
#include "sound/pmd_profile.hpp"
#include "sound/pmd_rhythm.hpp"
#include "sound/pmd_sequence.hpp"

namespace vesk::portable::pmd {

// F-numbers of semitones 0..11 at any block; a block's frequencies are twice those of the block
// below, so semitone 0 of block b + 1 lies 618 above semitone 0 of block b in F-number terms.
inline constexpr std::array<std::uint16_t, 12> fm_fnumbers = {618, 655, 694, 735, 779, 825,
                                                             874, 926, 981, 1040, 1102, 1167};
// Carrier slots of algorithms 0..7.
inline constexpr std::array<std::uint8_t, 8> fm_carriers = {0x80, 0x80, 0x80, 0x80, 0xA0, 0xE0, 0xE0, 0xF0};
// Slot bit of register index 0..3 (offsets 0, 4, 8, 12).
inline constexpr std::array<std::uint8_t, 4> fm_slot_bits = {0x10, 0x40, 0x20, 0x80};
inline constexpr std::uint32_t fm_block_step = 618;

// An F-number offset from block `block` brought into the range 618..1235 by moving whole blocks
// (at most 128 moves): block 7 holds F at most 2047, block 0 keeps F above 7 and uses 8 below.
// Returns block x 2048 + F-number (F-number bits 0..10).
std::uint16_t normalise_fnumber(std::int16_t f, std::uint32_t block);

// One FM part's record, fields in the driver's order.
struct MusicalFmChannel {
    std::uint16_t frequency = 0;  // block x 2048 + F-number of the current note; 0 = none
    std::int16_t slide = 0;       // portamento offset added to the F-number
    std::int16_t slide_step = 0;
    std::int16_t slide_rest = 0;  // remainder, one unit per tick
    MusicalLfo lfo_a;
    MusicalLfo lfo_b;
    std::uint8_t gate = 0;         // key-off point: ticks before the note's end
    std::uint8_t gate_ticks = 0;   // 0xFE
    std::uint8_t gate_ratio = 0;   // 0xC4, 256ths of the length
    std::uint8_t min_length = 0;   // 0xB3
    std::uint8_t random_gate = 0;  // 0xB1: bit 7 subtract, bits 0..6 range
    std::uint8_t flags = 0;        // lfo_a_pitch .. lfo_b_keep (sound/pmd_musical_ssg.hpp)
    std::uint8_t timer_a_lfo = 0;  // bit 1: LFO A clocked by timer A; bit 5: LFO B
    std::uint8_t one_shot_volume = 0;  // volume + 1 for the next note only (0xDD, 0xDE)
    std::uint8_t pan = 0xC0;       // register 0xB4 value
    std::uint8_t carriers = 0;     // carrier slots of the voice's algorithm
    std::uint8_t slot_mask = 0xF0; // slots this part plays
    std::uint8_t register_slots = 0xFF;  // index i has bits 0x80 >> i and 0x08 >> i
    std::array<std::uint8_t, 4> levels{};  // the voice's total levels by register index
    std::uint8_t key_state = 0xFF; // 0 keyed, 2 the next note is tied, 0xFF keyed off
    std::uint8_t note = 0xFF;      // transposed note sounding; 0xFF = none
    std::uint8_t last_note = 0xFF; // last note byte before transposition
    std::uint8_t algorithm = 0;    // the voice's register 0xB0 byte
    std::uint8_t lfo_delay = 0;    // hardware LFO delay in ticks (0xE4)
    std::uint8_t lfo_delay_count = 0;
    std::uint8_t key_delay = 0;    // slot key-on delay in ticks (0xB5)
    std::uint8_t key_delay_count = 0;
    std::uint8_t early_slots = 0;  // slots keyed at once while a key-on delay runs

    friend bool operator==(const MusicalFmChannel&, const MusicalFmChannel&) = default;
};

inline constexpr std::uint32_t fm_channel_records = 9;
inline constexpr std::uint8_t timer_control_normal = 0x3F;   // written as 0x0F
inline constexpr std::uint8_t timer_control_special = 0x7F;  // written as 0x4F

class MusicalFm {
public:
    MusicalFm(Board board, std::function<void(FmWrite)> fm_write, std::function<void(SsgWrite)> ssg_write);
    MusicalFm(const MusicalFm&) = delete;
    MusicalFm& operator=(const MusicalFm&) = delete;

    // Song start; "FM music requires a resource" without a song. Resets everything but the random
    // seed, starts the sequence, the SSG player and the rhythm source.
    void start();
    // Silences every channel but an FM effect's, stops the SSG player and the sequence.
    void stop(StopReason reason);
    // Bit 1 timer B (the song step, after a pending fade-end stop), bit 0 timer A.
    void interrupt(std::uint8_t flags);
    // One sequencer event (installed as the sequencer's sink).
    void event(const Event& e);
    // One FM command event of an FM part (0xC0 is handled by `event`).
    void command(std::uint32_t part, const Event& e);

    void note(std::uint32_t part, const Event& e);
    // Semitone 12 repeats the last note; a non-rest resets the slide and, unless tied,
    // retriggers the delays and the LFOs; acting LFOs step once. Returns the note byte used.
    std::uint8_t prepare(std::uint32_t part, std::uint8_t note_byte);
    // Sets `note` and `frequency` from a transposed note byte.
    void frequency(std::uint32_t part, std::uint8_t note_byte);
    void gate(std::uint32_t part, std::uint8_t length, std::uint16_t position);
    void key(std::uint32_t part, bool on);
    void silence(std::uint32_t part);
    void volume(std::uint32_t part);
    void pitch(std::uint32_t part);
    // Channel 3's normal or special mode from the FM3-type parts' slots, LFO slots and detunes.
    void mode(std::uint32_t part);
    // Command 0xCF: the slot set (high nibble) and carriers (low nibble) of a part.
    void slots(std::uint32_t part, std::uint8_t x);
    void voice(std::uint32_t part, std::uint8_t number, bool restore);
    void restore_voice(std::uint32_t part);
    // An FM effect ends: the channel's key byte cleared and its parts' voices reloaded.
    void restore_effect_voice();
    // An FM effect starts: the parts on its channel are masked.
    void borrow_effect();
    void tick(std::uint32_t part, bool before);
    std::uint8_t transpose(std::uint32_t part, std::uint8_t note_byte) const;

    // The software LFO: restart; the depth-change tick; `advance` by ticks (whether the value
    // changed; "unrecovered musical FM LFO shape" for a shape above 6).
    static void reset(MusicalLfo& lfo);
    static void depth(MusicalLfo& lfo);
    bool advance(MusicalLfo& lfo, std::uint32_t ticks);
    // The driver's generator: 0..range (seed x 259 + 3 mod 32768, scaled by range / 32767).
    std::uint16_t random(std::uint32_t range);

    // Song bytes (std::out_of_range outside the song).
    std::uint8_t read(std::uint16_t position) const;
    std::uint16_t word(std::uint16_t position) const;
    // Bank 0 registers below 14 go through the SSG player; the rest to `fm_write`.
    void write(std::uint8_t bank, std::uint8_t reg, std::uint8_t value);

    bool fm3_type(std::uint32_t part) const;
    MusicalFmChannel& channel(std::uint32_t part);
    // The value of register 0x27 in use (`timer_control_normal` or `timer_control_special`); the
    // timer player writes it at every interrupt.
    std::uint8_t timer_control() const { return mode27; }
    Board board() const { return board_; }

    // Declared first: the players below keep a reference to it.
    Sequence sequence;
    MusicalSsg ssg;
    Rhythm rhythm;

    std::function<void(FmWrite)> fm_write;
    std::function<void(SsgWrite)> ssg_write;
    std::function<bool()> effect_playing;  // an FM effect holds its channel (the FM player)

    std::array<MusicalFmChannel, fm_channel_records> channels{};
    std::array<std::uint8_t, 6> key_bytes{};  // slots keyed per FM channel; FM3 parts share [2]
    std::array<bool, fm_channel_records> note_started{};
    std::uint8_t timer_a_mark = 0;     // the timer-A count at the last timer-B step
    std::uint16_t seed = 0;            // kept across songs
    bool tie = false;                  // 0xFB: the next note does not retrigger
    bool one_shot = false;             // 0xDD / 0xDE: the one-shot volume is for the next note
    std::uint8_t volume_down = 0;      // FM master attenuation
    std::uint8_t volume_down_default = 0;  // 16 on the OPN board, 0 on the OPNA boards
    std::array<std::int16_t, 4> slot_detunes{};  // channel 3, slots 1..4 (0xC7, 0xC8)
    std::uint8_t mode27 = timer_control_normal;
    std::uint8_t saved_mode27 = timer_control_normal;  // kept while an effect holds channel 3 (OPN)
    std::uint8_t special_parts = 0;    // bit k: the k-th FM3-type part needs special mode
    std::uint8_t fm3_algorithm = 0;    // channel 3's own feedback/algorithm byte

private:
    bool playing_effect() const { return effect_playing && effect_playing(); }
    std::uint8_t bank(std::uint32_t part) const;
    std::uint8_t channel_index(std::uint32_t part) const;
    std::uint8_t& key_byte(std::uint32_t part);
    // The FM3-type parts in order: part 2, then the three extra parts.
    std::array<std::uint32_t, 4> fm3_parts() const;
    std::uint32_t lfo_ticks(const MusicalFmChannel& c, std::uint8_t timer_bit) const;
    void write_pan(std::uint32_t part, std::uint8_t value);
    // 0xB6 (feedback), 0xB8 (total level change), 0xC6 (the extra FM3 parts' data).
    void feedback(std::uint32_t part, std::uint8_t x);
    void level_change(std::uint32_t part, std::uint8_t x, std::uint8_t y);
    void fm3_extra_parts(const Event& e);

    Board board_;
};

}  // namespace vesk::portable::pmd
