#pragma once
// The music driver's player of the three SSG parts of a song (sequencer parts 6, 7, 8 on SSG
// channels A, B, C). It turns their events into writes of SSG registers 0..13:
//   0..5    tone periods (low, high byte per channel): note period, detune, portamento, LFOs
//   6       noise period
//   7       mixer, through the shadow `registers` (tone of channel c = bit c, noise = bit c + 3,
//           a set bit turns the source off)
//   8..10   channel levels: volume, software envelope, LFOs, master attenuation and fade
//
// Who calls what: the musical FM player (sound/pmd_musical_fm.hpp) owns it, hands it every
// sequencer event (`event`), calls `tick` before and after each SSG part's step, and provides the
// services: `chip` (the register write), `reset_lfo` and `advance_lfo` (the software LFO shared
// with the FM parts), `random` and `timer_a_mark` (the timer-A count at the last timer-B step).
// The LFO, random and mark services are required once a note or command needs them (a missing one
// is std::bad_function_call); `chip` may be empty.
//
// Channel C is shared with the built-in SSG effects and the rhythm part's SSG drums (the
// sequencer's `ssg_effects`). While one of them plays the sequencer masks part 8; every mixer
// write here reads register 7 from `registers`, which also takes the effect's writes
// (`effect_write`), so channel C keeps the bits the effect set. Every register the music writes
// is mirrored into the effect player, whose mixer writes likewise keep the music's bits.
//
// Widths: periods, slides and LFO values are 16-bit and wrap; the proportional detune multiplies
// in 32 bits and wraps there. Failures are exceptions ("unrecovered musical SSG command " and the
// decimal byte, "SSG zero portamento duration", invalid argument); a register above 13, a
// semitone above 11, a missing operand and a read past the song are std::out_of_range from the
// standard containers.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "sound/pmd_profile.hpp"
#include "sound/pmd_sequence.hpp"

namespace vesk::portable::pmd {

// A software LFO of the music's FM and SSG parts. The musical FM player restarts and steps it
// (`MusicalFm::reset`, `MusicalFm::advance`); fields in the driver's order.
struct MusicalLfo {
    std::uint8_t delay_count = 0;
    std::uint8_t speed_count = 0;
    std::uint8_t count = 0;
    std::int8_t step = 0;
    std::uint8_t delay = 0;
    std::uint8_t speed = 0;
    std::uint8_t time = 0;
    std::int8_t depth = 0;
    std::int16_t value = 0;          // the output, added to pitch or volume
    std::uint8_t shape = 0;          // 0 triangle, 1 sawtooth, 2 square, 3 random, 4 triangle with
                                     // single reload, 5 triangle with squared steps, 6 one-way
    std::int8_t depth_change = 0;    // added to the step's size by each depth-change tick
    std::uint8_t change_speed_count = 0;
    std::uint8_t change_speed = 0;
    std::int8_t change_count = 0;    // changes left; negative = endless
    std::uint8_t change_times = 0;
    std::uint8_t slots = 0;          // FM: slots moved (high nibble); low nibble 0x0F = chosen by
                                     // command, 0 = the voice's carriers

    friend bool operator==(const MusicalLfo&, const MusicalLfo&) = default;
};

// The software envelope of an SSG part: 13 bytes whose middle positions mean different things to
// the two kinds, and a switch of kind (0xF0, 0xCD) keeps the bytes the other kind left there.
struct SsgEnvelope {
    std::uint8_t stage = 3;      // 1  normal: 0 attack, 1 decay and sustain, 2 release, 3 idle;
                                 //    255 = the extended kind
    std::uint8_t ext_stage = 0;  // 2  extended: 0 off, 1 attack, 2 decay, 3 sustain, 4 release
    std::array<std::uint8_t, 10> bytes{};  // positions 3..12, named below
    std::int8_t level = 0;       // 13 normal: offset added to the volume; extended: level 0..15

    bool extended() const { return stage == 255; }
    // Normal kind.
    std::uint8_t& attack_counter() { return bytes[0]; }                                 // 3
    std::int8_t decay_depth() const { return static_cast<std::int8_t>(bytes[1]); }      // 4
    std::uint8_t& sustain_counter() { return bytes[2]; }                                // 5
    std::uint8_t& release_counter() { return bytes[3]; }                                // 6
    std::uint8_t& attack_length() { return bytes[6]; }                                  // 9
    std::uint8_t& sustain_rate() { return bytes[8]; }                                   // 11
    std::uint8_t& release_rate() { return bytes[9]; }                                   // 12
    // Extended kind: rates AR, DR, SR (0..31), RR, SL, AL (0..15) and the four signed counters.
    std::uint8_t& ar() { return bytes[0]; }  // 3
    std::uint8_t& dr() { return bytes[1]; }  // 4
    std::uint8_t& sr() { return bytes[2]; }  // 5
    std::uint8_t& rr() { return bytes[3]; }  // 6
    std::uint8_t& sl() { return bytes[4]; }  // 7
    std::uint8_t& al() { return bytes[5]; }  // 8
    std::uint8_t& counter(std::uint32_t ext_stage_) { return bytes[5 + std::min<std::uint32_t>(ext_stage_, 4)]; }  // 9..12

    friend bool operator==(const SsgEnvelope&, const SsgEnvelope&) = default;
};

// `flags` bits of the FM and SSG part records.
inline constexpr std::uint8_t lfo_a_pitch = 0x01;
inline constexpr std::uint8_t lfo_a_volume = 0x02;
inline constexpr std::uint8_t lfo_a_keep = 0x04;   // not restarted at a retriggered note
inline constexpr std::uint8_t portamento_running = 0x08;
inline constexpr std::uint8_t lfo_b_pitch = 0x10;
inline constexpr std::uint8_t lfo_b_volume = 0x20;
inline constexpr std::uint8_t lfo_b_keep = 0x40;

struct MusicalSsgPart {
    std::uint16_t period = 0;  // tone period of the current note; 0 = none
    std::int16_t slide = 0;    // portamento offset added to the period
    std::int16_t slide_step = 0;
    std::int16_t slide_rest = 0;
    MusicalLfo lfo_a;
    MusicalLfo lfo_b;
    SsgEnvelope envelope;
    std::uint8_t gate = 0;         // key-off when the ticks left fall to it
    std::uint8_t gate_ticks = 0;   // 0xFE
    std::uint8_t gate_ratio = 0;   // 0xC4, 256ths of the length
    std::uint8_t min_length = 0;   // 0xB3
    std::uint8_t random_gate = 0;  // 0xB1: bit 7 subtract, bits 0..6 range
    std::uint8_t flags = 0;        // the bits above
    std::uint8_t modes = 0;        // bit 0 proportional detune (0xCC), bit 1 LFO A on timer A (0xCA),
                                   // bit 2 envelope on timer A (0xC9), bit 5 LFO B on timer A (0xBB)
    std::uint8_t one_shot_volume = 0;  // volume + 1 for the next note (0xDD, 0xDE); 0 = none
    std::uint8_t mix = 0x07;       // tone and noise enables in register-7 bit positions
    std::uint8_t key_state = 255;  // 0 keyed, 2 tie pending, 255 released
    std::uint8_t note = 255;       // transposed note; 255 = rest or none
    std::uint8_t last_note = 255;  // last note byte before transposition (semitone 12 repeats it)

    friend bool operator==(const MusicalSsgPart&, const MusicalSsgPart&) = default;
};

// The key-off point of a note of `length` ticks, shared by the FM and SSG parts: `ticks` plus
// length x `ratio` / 256 (mod 256); with a random gate r, moved by the draw `x` (0..(r & 0x7F) + 1,
// subtracted down to 0 when bit 7 of r is set, else added mod 256); with a minimum length m, 0 for
// a note shorter than m, else at most length - m.
std::uint8_t note_gate(std::uint8_t ticks, std::uint8_t ratio, std::uint8_t random_gate, std::uint16_t x,
                       std::uint8_t min_length, std::uint8_t length);

// One portamento step: `slide` moves by `step`, and the remainder by one unit toward 0.
void slide_once(std::int16_t& slide, std::int16_t step, std::int16_t& rest);

inline constexpr std::uint8_t ssg_mode_proportional = 0x01;
inline constexpr std::uint8_t ssg_mode_lfo_a_timer_a = 0x02;
inline constexpr std::uint8_t ssg_mode_envelope_timer_a = 0x04;
inline constexpr std::uint8_t ssg_mode_lfo_b_timer_a = 0x20;

class MusicalSsg {
public:
    // Tone periods of octave 0 by semitone; octave o shifts right by o, rounding to nearest.
    static constexpr std::array<std::uint16_t, 12> periods = {3816, 3602, 3400, 3209, 3029, 2859,
                                                              2698, 2547, 2404, 2269, 2142, 2022};

    // Parts reset as by `start`; every driver-wide byte 0.
    explicit MusicalSsg(Sequence& sequence);

    // Song start: parts reset, and unless an SSG effect runs, the noise period back to 0.
    void start();
    // Mixer off: 0xBF, or 0x9B with channel C's bits kept while an SSG effect runs.
    void stop();
    void event(const Event& e);
    // Around the step of part 6..8 (other parts: nothing).
    void tick(std::uint32_t part, bool before);

    void note(std::uint32_t index, const Event& e);
    void command(std::uint32_t index, const Event& e);
    // Semitone 12 repeats the last note; a non-rest resets the slide and, unless tied, restarts
    // the envelope and the LFOs that do not keep running; every acting LFO then steps once.
    // Returns the note byte used.
    std::uint8_t prepare(std::uint32_t index, std::uint8_t note_byte);
    void gate(std::uint32_t index, std::uint8_t length, std::uint16_t position);
    void volume(std::uint32_t index);
    void pitch(std::uint32_t index);
    static std::uint16_t frequency(std::uint8_t note_byte);  // the tone period of a note
    std::uint8_t transpose(std::uint32_t index, std::uint8_t note_byte) const;
    void key(std::uint32_t index);
    void release(std::uint32_t index);
    // Ticks an LFO or the envelope runs this step: 1, or the timer-A interrupts since the last
    // timer-B step when the part's `modes` bit `mode` is set.
    std::uint32_t clocks(std::uint32_t index, std::uint8_t mode) const;

    static void start_envelope(SsgEnvelope& envelope);
    static void envelope_tick(SsgEnvelope& envelope);
    // Runs `ticks` envelope ticks; whether `level` changed.
    static bool envelope(SsgEnvelope& envelope, std::uint32_t ticks);

    // Stored, recorded in the SSG effect player and passed to `chip`.
    void write(std::uint8_t reg, std::uint8_t value);
    // Stored and recorded in the effect player, not written (writes made outside the music).
    void mirror(std::uint8_t reg, std::uint8_t value);
    // A write of the SSG effect player: stored and passed to `chip` (the effect keeps its own copy).
    void effect_write(SsgWrite w);

    Sequence& sequence;
    std::function<void(SsgWrite)> chip;
    std::function<void(MusicalLfo&)> reset_lfo;
    std::function<bool(MusicalLfo&, std::uint32_t ticks)> advance_lfo;
    std::function<std::uint16_t(std::uint32_t range)> random;
    std::function<std::uint8_t()> timer_a_mark;

    std::array<MusicalSsgPart, 3> parts{};
    std::array<std::uint8_t, 14> registers{};  // shadow of registers 0..13
    std::array<bool, 3> note_started{};
    std::uint8_t volume_down = 0;      // master attenuation (0xC0 0xFD / 0xFC)
    std::uint8_t noise = 0;            // the noise period the music asks for
    std::uint8_t noise_written = 0;    // last value of register 6, from the music or an effect
    std::uint8_t tie = 0;              // 0xFB: the next note does not retrigger
    std::uint8_t one_shot_pending = 0; // 0xDD / 0xDE: the one-shot volume is for the next note

private:
    PartState& state(std::uint32_t index) { return sequence.state.parts[first_ssg_part + index]; }
    const PartState& state(std::uint32_t index) const { return sequence.state.parts[first_ssg_part + index]; }
};

}  // namespace vesk::portable::pmd
