/*
 * Plays the song's FM parts as the sequence reports them: `event` receives every note and command
 * through the sequence's sink, and `tick` runs for each part before and after each song step. A
 * note goes through `prepare` (repeat, slide, LFO restart), `frequency`, `gate`, `volume`, `pitch`
 * and `key`; `tick` keys off at the gate and advances the two software LFOs, the key and
 * hardware-LFO delays and the portamento slide. All FM writes go through `write`, which sends
 * bank-0 registers below 14 to the SSG player. Channel 3 can be shared by several FM3 parts, whose
 * slots, detunes and LFOs decide in `mode` whether it runs in its per-slot special mode;
 * `borrow_effect` and `restore_effect_voice` lend the effect's channel to the effect player and
 * take it back.
 */
#include "sound/pmd_musical_fm.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace vesk::portable::pmd {

namespace {

constexpr std::uint8_t fm_legato = 0xC1;
constexpr std::uint8_t fm_tie = 0xFB;
constexpr std::uint8_t fm_key_register = 0x28;
constexpr std::uint8_t fm_slot1 = 0x10;
// Voice records are 26 bytes: number, detune/multiple, total level, four further groups of four,
// then feedback/algorithm.
constexpr std::size_t voice_record_size = 26;
// Channel 3's special-mode F-number registers of slots 1..4 (the high byte 4 above).
constexpr std::array<std::uint8_t, 4> special_fnumber_registers = {0xA9, 0xAA, 0xA8, 0xA2};

// Any low nibble of 0x0F is a rest, whatever the octave nibble.
bool fm_rest(std::uint8_t note) { return (note & 0x0F) == 0x0F; }

// The flag bits and timer-A bit of each software LFO of an FM part.
struct FmLfoBits {
    std::uint8_t pitch, volume, keep, timer_a;
};
// The timer-A bits are those 0xCA and 0xBB set in `timer_a_lfo`.
constexpr FmLfoBits fm_lfo_bits[2] = {
    {lfo_a_pitch, lfo_a_volume, lfo_a_keep, 0x02},
    {lfo_b_pitch, lfo_b_volume, lfo_b_keep, 0x20},
};

MusicalLfo& fm_lfo(MusicalFmChannel& c, std::uint32_t which) { return which == 0 ? c.lfo_a : c.lfo_b; }

std::uint16_t note_frequency(std::uint8_t note) {
    // The octave's low three bits become the block; `at` throws for semitone nibbles 12..15, so
    // callers filter rests first.
    return static_cast<std::uint16_t>(((note >> 4) & 7) * 2048 + fm_fnumbers.at(note & 0x0F));
}

MusicalFmChannel fresh_channel() {
    MusicalFmChannel c;
    for (MusicalLfo* lfo : {&c.lfo_a, &c.lfo_b}) {
        // A change count of -1 never runs down in `depth`, so depth changes repeat without limit
        // until 0xB7 sets a count.
        lfo->change_count = -1;
        lfo->change_times = 255;
    }
    return c;
}

}  // namespace

std::uint16_t normalise_fnumber(std::int16_t f, std::uint32_t block) {
    int fnumber = f;
    // Moves the F-number one block at a time until it lies in 618..1235, adjusting by
    // `fm_block_step` per block; 128 passes bound the loop.
    for (int i = 0; i < 128; ++i) {
        if (fnumber > 617 && fnumber < 1236) break;
        if (fnumber >= 1236) {
            if (block == 7) {
                // At block 7 a value still too high is capped at 2047; at block 0 one too low is
                // raised to at least 8.
                fnumber = std::min(fnumber, 2047);
                break;
            }
            ++block;
            fnumber -= static_cast<int>(fm_block_step);
        } else {
            if (block == 0) {
                if (fnumber <= 7) fnumber = 8;
                break;
            }
            --block;
            fnumber += static_cast<int>(fm_block_step);
        }
    }
    return static_cast<std::uint16_t>(block << 11 | (static_cast<std::uint32_t>(fnumber) & 0x7FF));
}

MusicalFm::MusicalFm(Board board, std::function<void(FmWrite)> fm_write_, std::function<void(SsgWrite)> ssg_write_)
    : sequence(board),
      ssg(sequence),
      rhythm(board),
      fm_write(std::move(fm_write_)),
      ssg_write(std::move(ssg_write_)),
      volume_down_default(board == Board::opn ? 16 : 0),
      board_(board) {
    channels.fill(fresh_channel());
    volume_down = volume_down_default;
    // The callbacks hold `this`, so the object must stay where it was built.
    sequence.sink = [this](const Event& e) { event(e); };
    sequence.tick = [this](std::uint32_t part, bool before) { tick(part, before); };
    sequence.fade_in_done = [this] { rhythm.total_level(0); };
    sequence.ssg_effects.chip = [this](SsgWrite w) { ssg.effect_write(w); };
    ssg.chip = [this](SsgWrite w) {
        if (ssg_write) ssg_write(w);
    };
    ssg.reset_lfo = [](MusicalLfo& lfo) { reset(lfo); };
    ssg.advance_lfo = [this](MusicalLfo& lfo, std::uint32_t ticks) { return advance(lfo, ticks); };
    ssg.random = [this](std::uint32_t range) { return random(range); };
    ssg.timer_a_mark = [this] { return timer_a_mark; };
    // Rhythm writes pass through `write`, so bank-0 registers below 14 reach the SSG player.
    rhythm.write = [this](FmWrite w) { write(w.bank, w.reg, w.value); };
}

bool MusicalFm::fm3_type(std::uint32_t part) const {
    // Part 2 is channel 3's own part; the extra FM3 parts are 3..5 on OPN and from
    // `first_extra_fm3_part` on other boards.
    if (part == 2) return true;
    return board_ == Board::opn ? part >= 3 && part <= 5 : part >= first_extra_fm3_part && part < part_count;
}

// Parts 0..5 use their own record and parts from `first_extra_fm3_part` use part - 5; `at` throws
// for any other part.
MusicalFmChannel& MusicalFm::channel(std::uint32_t part) {
    // Parts 6..10 have no record: they index past the end.
    const std::uint32_t record = part <= 5 ? part : part >= first_extra_fm3_part ? part - 5 : fm_channel_records + part;
    return channels.at(record);
}

// Bank 1 holds only the non-FM3 parts 3..5.
std::uint8_t MusicalFm::bank(std::uint32_t part) const { return part >= 3 && part <= 5 && !fm3_type(part) ? 1 : 0; }

std::uint8_t MusicalFm::channel_index(std::uint32_t part) const {
    // Every FM3 part addresses channel index 2, channel 3.
    return part <= 5 && !fm3_type(part) ? static_cast<std::uint8_t>(part % 3) : 2;
}

// All FM3 parts share key byte 2, so their slot bits combine in one key-register value.
std::uint8_t& MusicalFm::key_byte(std::uint32_t part) { return key_bytes[part <= 5 && !fm3_type(part) ? part : 2]; }

// The position in this list is each FM3 part's bit in `special_parts`: part 2 first, then the
// three extra parts.
std::array<std::uint32_t, 4> MusicalFm::fm3_parts() const {
    const std::uint32_t extra = board_ == Board::opn ? 3 : first_extra_fm3_part;
    return {2, extra, extra + 1, extra + 2};
}

std::uint8_t MusicalFm::read(std::uint16_t position) const { return sequence.song().at(position); }

std::uint16_t MusicalFm::word(std::uint16_t position) const {
    return static_cast<std::uint16_t>(read(position) | read(static_cast<std::uint16_t>(position + 1)) << 8);
}

void MusicalFm::write(std::uint8_t bank_, std::uint8_t reg, std::uint8_t value) {
    static constexpr std::array<std::uint8_t, 2> banks = {0, 1};
    if (banks.at(bank_) == 0 && reg < 14) {
        ssg.write(reg, value);
        return;
    }
    if (fm_write) fm_write(FmWrite{bank_, reg, value});
}

void MusicalFm::write_pan(std::uint32_t part, std::uint8_t value) {
    write(bank(part), static_cast<std::uint8_t>(0xB4 + channel_index(part)), value);
}

std::uint8_t MusicalFm::transpose(std::uint32_t part, std::uint8_t note_byte) const {
    const PartState& s = sequence.state.parts.at(part);
    return transpose_note(note_byte, s.transpose, s.transpose2);
}

std::uint32_t MusicalFm::lfo_ticks(const MusicalFmChannel& c, std::uint8_t timer_bit) const {
    if ((c.timer_a_lfo & timer_bit) == 0) return 1;
    // A timer-A LFO advances by the timer-A ticks since `timer_a_mark`, wrapping in 8 bits: ticks
    // 5 with mark 250 give 11. Any other LFO steps once per tick.
    return static_cast<std::uint8_t>(sequence.state.timer_a_ticks - timer_a_mark);
}

// ---------------------------------------------------------------------------------------------
// Song start, stop and interrupts

void MusicalFm::start() {
    if (sequence.song().empty()) throw std::logic_error("FM music requires a resource");
    // Stopping first silences the channels and stops the sequence before the new state is built.
    stop(StopReason::command);
    channels.fill(fresh_channel());
    // Records from 6 on, the extra FM3 parts, start with no pan and no slots until 0xCF gives them
    // some.
    for (std::uint32_t r = 6; r < fm_channel_records; ++r) {
        channels[r].pan = 0;
        channels[r].slot_mask = channels[r].register_slots = 0;
    }
    key_bytes.fill(0);
    note_started.fill(false);
    timer_a_mark = 0;
    tie = one_shot = false;
    slot_detunes.fill(0);
    mode27 = saved_mode27 = timer_control_normal;
    special_parts = 0;
    fm3_algorithm = 0;
    if (board_ == Board::opna_86) {
        write(1, 0x10, 0x80);
        write(1, 0x10, 0x18);
        write(0, 0x29, 0x83);
    }
    sequence.start();
    ssg.start();
    volume_down = volume_down_default;
    // On OPN parts 3..5 are FM3 parts and start with no slots.
    if (board_ == Board::opn) {
        for (std::uint32_t r = 3; r <= 5; ++r) channels[r].slot_mask = channels[r].register_slots = 0;
    }
    // While an effect plays, its channel's 0xB4 register keeps what the effect set.
    const bool effect = playing_effect();
    const std::uint8_t banks = board_ == Board::opn ? 1 : 2;
    for (std::uint8_t b = 0; b < banks; ++b) {
        for (std::uint8_t c = 0; c < 3; ++c) {
            if (effect && c == 2 && b == banks - 1) continue;  // channel 3 (OPN) or 6 (OPNA)
            write(b, static_cast<std::uint8_t>(0xB4 + c), 0xC0);
        }
    }
    write(0, 0x22, 0);
    rhythm.start();
}

void MusicalFm::stop(StopReason reason) {
    const bool effect = playing_effect();
    const std::uint8_t banks = board_ == Board::opn ? 1 : 2;
    for (std::uint8_t b = 0; b < banks; ++b) {
        for (std::uint8_t reg = 0x80; reg <= 0x8F; ++reg) {
            // Registers 0x80..0x8F get 0xFF on every channel but the effect's; `reg & 3` is the
            // channel index.
            if (effect && b == banks - 1 && (reg & 3) == 2) continue;
            write(b, reg, 0xFF);
        }
    }
    // Codes 0..2 are bank 0's channels and 4..6 bank 1's; a code with no slot bits keys all slots
    // off. OPN has only the first three, and the effect's channel is skipped.
    for (std::uint8_t code : {0, 1, 2, 4, 5, 6}) {
        if (code >= 4 && board_ == Board::opn) break;
        if (effect && code == (board_ == Board::opn ? 2 : 6)) continue;
        write(0, fm_key_register, code);
    }
    key_bytes.fill(0);
    ssg.stop();
    sequence.stop(reason);
}

void MusicalFm::interrupt(std::uint8_t flags) {
    if (flags > 3) throw std::invalid_argument("PMD timer status");
    // Without timer B the sequence runs only its timer-A work.
    if ((flags & 2) == 0) {
        sequence.interrupt(flags);
        return;
    }
    // A pending stop request (a finished fade) stops the song before its step.
    if (sequence.state.stop_request != 0) stop(StopReason::fade_end);
    const bool was_playing = sequence.state.playing != 0;
    const std::uint8_t ticks = sequence.state.timer_a_ticks;
    sequence.interrupt(flags);
    // The mark becomes the tick count from before this step, so the next step's timer-A LFOs
    // advance by the timer-A ticks since this step began.
    if (was_playing) timer_a_mark = ticks;
}

// ---------------------------------------------------------------------------------------------
// Events and notes

void MusicalFm::event(const Event& e) {
    // The rhythm and SSG players see every event first; the rest applies only to FM parts.
    rhythm.event(e, sequence.state);
    ssg.event(e);
    const bool fm = is_fm_part(e.part);
    switch (e.kind) {
    case Kind::note:
    case Kind::portamento:
        if (fm) note(e.part, e);
        return;
    case Kind::end:
        if (fm) channel(e.part).note = 0xFF;
        return;
    case Kind::command: break;
    default: return;
    }
    if (e.byte == 0xEF && is_ssg_part(e.part)) {
        // Register numbers 14 and up go to the chip's bank 0; lower ones are left to the SSG
        // player.
        if (e.payload.at(0) >= 14) write(0, e.payload[0], e.payload.at(1));
        return;
    }
    if (e.byte == 0xC0) {
        const std::uint8_t x = e.payload.at(0);
        if (x == 0xFF) {
            volume_down = e.payload.at(1);
        } else if (x == 0xFE) {
            const auto d = static_cast<std::int8_t>(e.payload.at(1));
            // A signed step changes the volume reduction, held in 0..255: 16 plus -20 gives 0. A
            // step of 0 restores the board default.
            volume_down = d == 0 ? volume_down_default : static_cast<std::uint8_t>(std::clamp(volume_down + d, 0, 255));
        } else if (fm && x <= 1) {
            const std::uint8_t mask = sequence.state.parts[e.part].mask;
            // A part is silenced only when the command mask is its only mask bit, and restored
            // only when no mask bit is left.
            if (x == 1 && mask == mask_command) silence(e.part);
            if (x == 0 && mask == 0) restore_voice(e.part);
        }
        return;
    }
    if (!fm) return;
    command(e.part, e);
    // These commands change LFO switches or slots, which can change channel 3's mode.
    if (e.byte == 0xBA || e.byte == 0xBE || e.byte == 0xC5 || e.byte == 0xF1) mode(e.part);
}

std::uint8_t MusicalFm::prepare(std::uint32_t part, std::uint8_t n) {
    MusicalFmChannel& c = channel(part);
    if ((n & 0x0F) == 12) n = c.last_note;
    c.last_note = n;
    bool retrigger = false;
    if (!fm_rest(n)) {
        c.slide = 0;
        // A tied note keeps its LFOs and delays running.
        retrigger = !tie;
    }
    if (retrigger) {
        if (c.lfo_delay != 0) {
            // The hardware LFO waits: its sensitivities stay off until the delay has run.
            write_pan(part, c.pan & 0xC0);
            // The delay restarts with every untied note; `tick` writes the full pan value back
            // when it runs out.
            c.lfo_delay_count = c.lfo_delay;
        }
        // Slots outside `early_slots` wait this many ticks to key on.
        c.key_delay_count = c.key_delay;
    }
    for (std::uint32_t which = 0; which < 2; ++which) {
        const FmLfoBits& bits = fm_lfo_bits[which];
        if ((c.flags & (bits.pitch | bits.volume)) == 0) continue;
        MusicalLfo& lfo = fm_lfo(c, which);
        if (retrigger && (c.flags & bits.keep) == 0) reset(lfo);
        // Each active LFO steps once at note start; `tick` skips its own LFO work for a part whose
        // note began this step.
        advance(lfo, lfo_ticks(c, bits.timer_a));
    }
    return n;
}

void MusicalFm::frequency(std::uint32_t part, std::uint8_t note_byte) {
    MusicalFmChannel& c = channel(part);
    if (fm_rest(note_byte)) {
        c.note = 0xFF;
        // A rest keeps the frequency while a pitch LFO runs, so the LFO still moves the held
        // pitch; otherwise 0 makes `pitch` write nothing.
        if ((c.flags & (lfo_a_pitch | lfo_b_pitch)) == 0) c.frequency = 0;
        return;
    }
    c.frequency = note_frequency(note_byte);
    c.note = note_byte;
}

void MusicalFm::note(std::uint32_t part, const Event& e) {
    MusicalFmChannel& c = channel(part);
    const std::uint32_t record = static_cast<std::uint32_t>(&c - channels.data());
    // Marks the record so this step's after-tick leaves it alone.
    note_started[record] = true;
    // A masked part holds no note: frequency cleared, key state off, and a one-shot volume
    // survives only if set right before this note.
    if (sequence.masked(part)) {
        c.frequency = 0;
        c.last_note = c.key_state = c.note = 0xFF;
        if (!one_shot) c.one_shot_volume = 0;
        tie = one_shot = false;
        return;
    }
    c.flags = static_cast<std::uint8_t>(c.flags & ~portamento_running);
    const bool glide = e.kind == Kind::portamento;
    const std::uint8_t n = prepare(part, glide ? e.payload.at(0) : e.byte);
    frequency(part, transpose(part, n));
    std::uint8_t length = 0;
    std::uint16_t next = 0;
    if (glide) {
        const std::uint8_t target = transpose(part, e.payload.at(1));
        const bool pitch_lfo = (c.flags & (lfo_a_pitch | lfo_b_pitch)) != 0;
        // A target rest slides toward the current frequency under a pitch LFO, otherwise toward 0.
        const std::uint16_t end = fm_rest(target) ? (pitch_lfo ? c.frequency : 0) : note_frequency(target);
        length = e.payload.at(2);
        if (length == 0) throw std::invalid_argument("musical FM zero slide duration");
        // The distance in F-number units, `fm_block_step` per block, split into a per-tick step
        // and a remainder: -30 over 4 ticks gives step -7, rest -2.
        const int delta = ((end >> 11) - (c.frequency >> 11)) * static_cast<int>(fm_block_step) +
                          ((end & 0x7FF) - (c.frequency & 0x7FF));
        c.slide_step = static_cast<std::int16_t>(delta / length);
        c.slide_rest = static_cast<std::int16_t>(delta % length);
        c.flags |= portamento_running;
        // Past the command byte and its three operands; a plain note has only its length byte
        // after it, hence + 2.
        next = static_cast<std::uint16_t>(e.position + 4);
    } else {
        length = e.payload.at(0);
        next = static_cast<std::uint16_t>(e.position + 2);
    }
    gate(part, length, next);
    // A one-shot volume lasts one note: it is cleared unless set just before this note, and a rest
    // leaves it for the next.
    if (!one_shot && c.note != 0xFF) c.one_shot_volume = 0;
    volume(part);
    pitch(part);
    key(part, true);
    tie = one_shot = false;
    // A tie next sets key state 2, which skips the key-off in `tick`.
    c.key_state = read(next) == fm_tie ? 2 : 0;
}

void MusicalFm::gate(std::uint32_t part, std::uint8_t length, std::uint16_t position) {
    MusicalFmChannel& c = channel(part);
    // Legato: no gate, so key-off waits for the note's end, and no random draw.
    if (read(position) == fm_legato) {
        c.gate = 0;
        return;
    }
    // The generator is drawn only when a random gate is set, so other users' sequence of draws is
    // unchanged otherwise.
    const std::uint16_t x = c.random_gate != 0 ? random((c.random_gate & 0x7Fu) + 1) : 0;
    c.gate = note_gate(c.gate_ticks, c.gate_ratio, c.random_gate, x, c.min_length, length);
}

void MusicalFm::key(std::uint32_t part, bool on) {
    MusicalFmChannel& c = channel(part);
    if (c.note == 0xFF) return;
    std::uint8_t& keyed = key_byte(part);
    if (on) {
        // A bitwise OR: a tied note keying on again, or two FM3 parts on channel 3, add no carry.
        keyed |= c.slot_mask;
        // While the key delay runs only the early slots key on; `tick` keys the rest when it ends.
        if (c.key_delay_count != 0) keyed &= c.early_slots;
    } else {
        keyed = static_cast<std::uint8_t>(keyed & ~c.slot_mask);
    }
    // The low bits are the channel index plus 4 for bank 1: the non-FM3 part 4 on OPNA writes code
    // 5.
    write(0, fm_key_register, static_cast<std::uint8_t>(keyed | (channel_index(part) + 4 * bank(part))));
}

void MusicalFm::silence(std::uint32_t part) {
    const MusicalFmChannel& c = channel(part);
    // Each played slot goes to total level 127 and sustain level/release 127 before the key-off.
    for (std::uint32_t i = 0; i < 4; ++i) {
        if ((c.slot_mask & fm_slot_bits[i]) == 0) continue;
        const auto r = static_cast<std::uint8_t>(4 * i + channel_index(part));
        write(bank(part), static_cast<std::uint8_t>(0x40 + r), 127);
        write(bank(part), static_cast<std::uint8_t>(0x80 + r), 127);
    }
    key(part, false);
}

void MusicalFm::volume(std::uint32_t part) {
    const MusicalFmChannel& c = channel(part);
    if (c.slot_mask == 0) return;
    // A one-shot volume is stored plus 1, so 0 means none.
    std::uint32_t v = c.one_shot_volume != 0 ? c.one_shot_volume - 1u : sequence.state.parts[part].volume;
    // The reduction scales the volume: 108 with reduction 16 gives 108 * 240 / 256 = 101. A fade
    // level of 2 or more takes off half its level the same way.
    if (volume_down != 0) v = v * (256u - volume_down) / 256u;
    const std::uint8_t fade = sequence.state.fade_level;
    if (fade >= 2) v = v * (256u - fade / 2u) / 256u;
    for (const std::uint32_t i : {3u, 1u, 2u, 0u}) {
        const std::uint8_t bit = fm_slot_bits[i];
        if ((c.slot_mask & bit) == 0) continue;
        const bool carrier = (c.carriers & bit) != 0;
        const auto reg = static_cast<std::uint8_t>(0x40 + 4 * i + channel_index(part));
        if (v == 0) {
            if (carrier) write(bank(part), reg, 127);
            continue;
        }
        // Volume 0 mutes carriers and leaves modulators. Carriers start from 255 minus the volume;
        // modulators from 128, so they are written only when a volume LFO acts on them, getting
        // their voice level less the LFO.
        int a = carrier ? 255 - static_cast<int>(v) : 128;
        bool touched = false;
        for (std::uint32_t which = 0; which < 2; ++which) {
            const MusicalLfo& lfo = which == 0 ? c.lfo_a : c.lfo_b;
            if ((c.flags & fm_lfo_bits[which].volume) == 0 || (lfo.slots & bit) == 0) continue;
            // Only the LFO value's low byte counts, as a signed step, and the result stays in
            // 0..255.
            a = std::clamp(a - static_cast<std::int8_t>(lfo.value & 0xFF), 0, 255);
            touched = true;
        }
        if (!carrier && !touched) continue;
        const int level = c.levels[i] + a;
        // Sums above 254 mute the slot; otherwise 128 is taken off and floored at 0. A carrier
        // level of 20 at volume 101 gives 20 + 154 - 128 = 46.
        write(bank(part), reg, static_cast<std::uint8_t>(level > 254 ? 127 : std::max(level - 128, 0)));
    }
}

void MusicalFm::pitch(std::uint32_t part) {
    const MusicalFmChannel& c = channel(part);
    if (c.frequency == 0 || c.slot_mask == 0) return;
    const auto f = static_cast<std::int16_t>((c.frequency & 0x7FF) + c.slide + sequence.state.parts[part].detune);
    const std::uint32_t block = (c.frequency >> 11) & 7;
    const auto put = [&](std::uint8_t b, std::uint8_t low_reg, std::uint16_t w) {
        // The block-and-high-bits register (low register + 4) goes before the low byte.
        write(b, static_cast<std::uint8_t>(low_reg + 4), static_cast<std::uint8_t>((w >> 11) * 8 + ((w >> 8) & 7)));
        write(b, low_reg, static_cast<std::uint8_t>(w & 0xFF));
    };
    // Non-FM3 parts, and FM3 parts while channel 3 is in normal mode, write one F-number with both
    // pitch LFOs added.
    if (!fm3_type(part) || mode27 == timer_control_normal) {
        std::int16_t g = f;
        if ((c.flags & lfo_a_pitch) != 0) g = static_cast<std::int16_t>(g + c.lfo_a.value);
        if ((c.flags & lfo_b_pitch) != 0) g = static_cast<std::int16_t>(g + c.lfo_b.value);
        put(bank(part), static_cast<std::uint8_t>(0xA0 + channel_index(part)), normalise_fnumber(g, block));
        return;
    }
    // Special mode: one F-number per slot, from slot 4 down; each LFO's slot bits are taken from
    // bit 7 down, one per slot the part plays.
    auto a_slots = static_cast<std::uint8_t>((c.lfo_a.slots & 0x0F) == 0 ? 0xF0 : c.lfo_a.slots);
    // An LFO whose slots were never named (low nibble 0) acts on every slot the part plays.
    auto b_slots = static_cast<std::uint8_t>((c.lfo_b.slots & 0x0F) == 0 ? 0xF0 : c.lfo_b.slots);
    for (int slot = 3; slot >= 0; --slot) {
        if ((c.slot_mask & (0x10 << slot)) == 0) continue;
        auto g = static_cast<std::int16_t>(f + slot_detunes[static_cast<std::size_t>(slot)]);
        if ((c.flags & lfo_a_pitch) != 0 && (a_slots & 0x80) != 0) g = static_cast<std::int16_t>(g + c.lfo_a.value);
        if ((c.flags & lfo_b_pitch) != 0 && (b_slots & 0x80) != 0) g = static_cast<std::int16_t>(g + c.lfo_b.value);
        a_slots = static_cast<std::uint8_t>(a_slots << 1);
        b_slots = static_cast<std::uint8_t>(b_slots << 1);
        // Special-mode F-numbers always go to bank 0.
        put(0, special_fnumber_registers[static_cast<std::size_t>(slot)], normalise_fnumber(g, block));
    }
}

// ---------------------------------------------------------------------------------------------
// Channel 3, slots and voices

void MusicalFm::mode(std::uint32_t part) {
    if (!fm3_type(part)) return;
    const std::array<std::uint32_t, 4> fm3 = fm3_parts();
    const std::size_t k = static_cast<std::size_t>(std::find(fm3.begin(), fm3.end(), part) - fm3.begin());
    const MusicalFmChannel& c = channel(part);
    const bool lfo_slots = (c.lfo_a.slots & 0x0F) != 0 &&
                           ((c.flags & lfo_a_pitch) != 0 || ((c.lfo_b.slots & 0x0F) != 0 && (c.flags & lfo_b_pitch) != 0));
    // Special mode is needed when a part plays only some slots, or all four with a pitch LFO on
    // named slots; any non-zero slot detune also forces it.
    const bool special = (c.slot_mask != 0 && c.slot_mask != 0xF0) || (c.slot_mask == 0xF0 && lfo_slots);
    special_parts = static_cast<std::uint8_t>(special ? special_parts | 1u << k : special_parts & ~(1u << k));
    const bool detuned = std::any_of(slot_detunes.begin(), slot_detunes.end(), [](std::int16_t d) { return d != 0; });
    const std::uint8_t value = special_parts != 0 || detuned ? timer_control_special : timer_control_normal;
    if (board_ == Board::opn && (sequence.state.parts[part].mask & mask_effect) != 0) {
        saved_mode27 = value;  // the effect holds channel 3 in normal mode
        return;
    }
    // Register 0x27 is written only when the mode value changes.
    if (value == mode27) return;
    mode27 = value;
    write(0, 0x27, static_cast<std::uint8_t>(value - 0x30));
    if (value != timer_control_special) return;
    // The FM3 parts before this one wrote one F-number for the whole channel: spread it per slot.
    for (std::size_t j = 0; j < k; ++j) {
        if (!sequence.masked(fm3[j])) pitch(fm3[j]);
    }
}

void MusicalFm::slots(std::uint32_t part, std::uint8_t x) {
    MusicalFmChannel& c = channel(part);
    const std::uint8_t algorithm = fm3_type(part) ? fm3_algorithm : c.algorithm;
    // A non-zero low nibble names the carriers directly; otherwise they follow the algorithm,
    // which FM3 parts take from the shared `fm3_algorithm`.
    c.carriers = (x & 0x0F) != 0 ? static_cast<std::uint8_t>((x & 0x0F) << 4) : fm_carriers[algorithm & 7];
    const auto set = static_cast<std::uint8_t>(x & 0xF0);
    // An unchanged slot set stops here, after the carriers were updated.
    if (set == c.slot_mask) return;
    c.slot_mask = set;
    PartState& s = sequence.state.parts.at(part);
    // No slots masks the part through `mask_no_slots`; it stays masked while any other mask bit
    // remains.
    s.mask = static_cast<std::uint8_t>(set == 0 ? s.mask | mask_no_slots : s.mask & ~mask_no_slots);
    sequence.set_masked(part, s.mask != 0);
    if (fm3_type(part)) {
        mode(part);
        for (const std::uint32_t q : fm3_parts()) {
            // Other FM3 parts still keyed write the shared key byte again with their slots.
            if (q != part && !sequence.masked(q) && channel(q).key_state != 0xFF) key(q, true);
        }
    }
    c.register_slots = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Each played slot index i adds bits 0x80 >> i and 0x08 >> i: index 0 gives 0x88.
        if ((set & fm_slot_bits[i]) != 0) c.register_slots |= static_cast<std::uint8_t>((0x80 >> i) | (0x08 >> i));
    }
}

void MusicalFm::voice(std::uint32_t part, std::uint8_t number, bool restore) {
    MusicalFmChannel& c = channel(part);
    // Word 1 of the song must read 26, otherwise the voices are refused.
    if (word(1) != 26) throw std::invalid_argument("unrecovered external musical voice bank");
    // The table starts one byte after the position in word 25; the search ends at a 255 or after
    // 256 records.
    auto record = static_cast<std::uint16_t>(word(25) + 1);
    for (std::uint32_t k = 0;; ++k) {
        const std::uint8_t n = read(record);
        if (n == number) break;
        if (n == 0xFF || k == 255) throw std::out_of_range("musical FM voice not present");
        record = static_cast<std::uint16_t>(record + voice_record_size);
    }
    const auto at = [&](std::uint32_t offset) { return read(static_cast<std::uint16_t>(record + offset)); };
    std::uint8_t algorithm = at(25);
    // A restore keeps the levels 0xB8 may have changed; a new voice takes the record's.
    if (!restore) {
        for (std::uint32_t i = 0; i < 4; ++i) c.levels[i] = at(5 + i);
    }
    const bool fm3 = fm3_type(part);
    if (fm3) {
        if (restore) {
            algorithm = fm3_algorithm;
        } else {
            // A part without slot 1 leaves the channel's feedback (slot 1's) alone.
            if ((c.slot_mask & fm_slot1) == 0) algorithm = static_cast<std::uint8_t>((fm3_algorithm & ~7) | (algorithm & 7));
            fm3_algorithm = algorithm;
        }
    }
    c.algorithm = algorithm;
    // A masked part, or one with no slots, only stores the voice; its registers wait for
    // `restore_voice`.
    if ((sequence.masked(part) && !restore) || c.slot_mask == 0) return;
    silence(part);
    const std::uint8_t b = bank(part);
    const std::uint8_t ch = channel_index(part);
    write(b, static_cast<std::uint8_t>(0xB0 + ch), algorithm);
    c.carriers = fm_carriers[algorithm & 7];
    for (MusicalLfo* lfo : {&c.lfo_a, &c.lfo_b}) {
        // LFO slots never named follow the new carriers.
        if ((lfo->slots & 0x0F) == 0) lfo->slots = c.carriers;
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        if ((c.slot_mask & fm_slot_bits[i]) == 0) continue;
        const auto r = static_cast<std::uint8_t>(4 * i + ch);
        write(b, static_cast<std::uint8_t>(0x30 + r), at(1 + i));
        // Carrier total levels are left to `volume`.
        if ((c.carriers & fm_slot_bits[i]) == 0) write(b, static_cast<std::uint8_t>(0x40 + r), at(5 + i));
        // Record bytes 9..24 go in groups of four to 0x50, 0x60, 0x70 and 0x80 plus the slot's
        // offset.
        for (std::uint32_t k = 0; k < 4; ++k)
            write(b, static_cast<std::uint8_t>(0x50 + 0x10 * k + r), at(9 + 4 * k + i));
    }
}

void MusicalFm::restore_voice(std::uint32_t part) {
    MusicalFmChannel& c = channel(part);
    if (c.slot_mask == 0) return;
    // The current voice is rewritten without touching `levels`, then the modulator levels kept
    // there go back to the chip.
    voice(part, sequence.state.parts.at(part).voice, true);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint8_t bit = fm_slot_bits[i];
        if ((c.slot_mask & bit) == 0 || (c.carriers & bit) != 0) continue;
        write(bank(part), static_cast<std::uint8_t>(0x40 + 4 * i + channel_index(part)), c.levels[i]);
    }
    // On OPNA the pan returns too, with the hardware-LFO sensitivities still off while the LFO
    // delay runs.
    if (board_ != Board::opn) write_pan(part, c.lfo_delay_count != 0 ? c.pan & 0xC0 : c.pan);
}

void MusicalFm::restore_effect_voice() {
    // A part the song does not have never loaded a voice: there is nothing of it to restore.
    const auto restore_present = [this](std::uint32_t part) {
        if (sequence.state.parts[part].address != 0) restore_voice(part);
    };
    // On OPNA the effect held channel 6, only part 5's; on OPN it held channel 3, shared by parts
    // 2..5, and `mode27` takes back the value saved when it was lent.
    if (board_ != Board::opn) {
        // The effect keyed this channel, so the music's key bits for it start from none.
        key_bytes[5] = 0;
        if (sequence.state.playing != 0) restore_present(5);
        return;
    }
    key_bytes[2] = 0;
    if (sequence.state.playing != 0) {
        for (std::uint32_t part = 2; part <= 5; ++part) restore_present(part);
    }
    mode27 = saved_mode27;
}

void MusicalFm::borrow_effect() {
    // The parts on the effect's channel fall silent at once, not only from their next note.
    const auto yield = [this](std::uint32_t part) {
        sequence.state.parts[part].mask |= mask_effect;
        sequence.set_masked(part, true);
    };
    if (board_ != Board::opn) {
        yield(5);
        return;
    }
    // Channel 3's mode value is saved and set to normal while the effect plays it.
    saved_mode27 = mode27;
    mode27 = timer_control_normal;
    for (std::uint32_t part = 2; part <= 5; ++part) yield(part);
}

// ---------------------------------------------------------------------------------------------
// Ticks and the software LFO

void MusicalFm::tick(std::uint32_t part, bool before) {
    ssg.tick(part, before);
    if (!is_fm_part(part)) return;
    MusicalFmChannel& c = channel(part);
    const std::size_t record = static_cast<std::size_t>(&c - channels.data());
    if (before) {
        // A new step: the note-started mark is cleared before the sequence may start a note.
        note_started[record] = false;
        if (sequence.masked(part)) {
            c.key_state = 0xFF;
            return;
        }
        const std::uint8_t left = sequence.state.parts[part].length;
        // Key-off comes when the part is keyed and not tie-pending and the gate reaches the ticks
        // left less 1: gate 2 with 3 ticks left keys off now.
        if ((c.key_state & 3) == 0 && c.gate >= static_cast<std::uint8_t>(left - 1)) {
            key(part, false);
            c.key_state = 0xFF;
        }
        // The last tick of a note ends its slide.
        if (left == 1) c.flags = static_cast<std::uint8_t>(c.flags & ~portamento_running);
        return;
    }
    // A note begun this step already stepped its LFOs in `prepare`.
    if (note_started[record] || sequence.masked(part)) return;
    // When the hardware-LFO delay runs out, the full pan value turns the sensitivities back on.
    if (c.lfo_delay_count != 0 && --c.lfo_delay_count == 0) write_pan(part, c.pan);
    // When the key delay runs out, the waiting slots key on unless the note was already keyed off.
    if (c.key_delay_count != 0 && --c.key_delay_count == 0 && c.key_state != 0xFF) key(part, true);
    std::uint8_t changed = 0;
    for (std::uint32_t which = 0; which < 2; ++which) {
        const FmLfoBits& bits = fm_lfo_bits[which];
        const auto acting = static_cast<std::uint8_t>(bits.pitch | bits.volume);
        // `changed` collects the switch bits of each LFO that moved.
        if ((c.flags & acting) != 0 && advance(fm_lfo(c, which), lfo_ticks(c, bits.timer_a))) changed |= c.flags & acting;
    }
    const bool gliding = (c.flags & portamento_running) != 0;
    if (gliding) slide_once(c.slide, c.slide_step, c.slide_rest);
    if (gliding || (changed & (lfo_a_pitch | lfo_b_pitch)) != 0) pitch(part);
    // A running fade rewrites levels every tick.
    if ((changed & (lfo_a_volume | lfo_b_volume)) != 0 || sequence.state.fade_speed != 0) volume(part);
}

void MusicalFm::reset(MusicalLfo& lfo) {
    lfo.delay_count = lfo.delay;
    lfo.count = lfo.time;
    lfo.step = lfo.depth;
    lfo.value = 0;
    lfo.change_count = static_cast<std::int8_t>(lfo.change_times);
    // Shapes 2 and 3 step on the first tick after the delay; the others wait `speed + 1` ticks.
    lfo.speed_count = lfo.shape == 2 || lfo.shape == 3 ? 1 : static_cast<std::uint8_t>(lfo.speed + 1);
}

void MusicalFm::depth(MusicalLfo& lfo) {
    // Depth changes come once every `change_speed` calls.
    if (--lfo.change_speed_count != 0) return;
    lfo.change_speed_count = lfo.change_speed;
    if (lfo.change_count == 0) return;
    // A count of 0 stops the changes; a negative count never runs down.
    if (lfo.change_count > 0) --lfo.change_count;
    const std::int8_t change = lfo.depth_change;
    // The step grows or shrinks in size, saturating at 127 and never crossing zero.
    if (lfo.step >= 0) {
        // Step 120 with change 10 saturates at 127; step 5 with change -10 stops at 0.
        const auto s = static_cast<std::uint8_t>(lfo.step + change);
        lfo.step = (s & 0x80) != 0 ? static_cast<std::int8_t>(change >= 0 ? 127 : 0) : static_cast<std::int8_t>(s);
    } else {
        const auto size = static_cast<std::uint8_t>(change - lfo.step);
        lfo.step = (size & 0x80) != 0 ? static_cast<std::int8_t>(change >= 0 ? -127 : 0) : static_cast<std::int8_t>(-size);
    }
}

bool MusicalFm::advance(MusicalLfo& lfo, std::uint32_t ticks) {
    // Delay ticks pass without a step, whatever `ticks` is.
    if (lfo.delay_count > 0) {
        --lfo.delay_count;
        return false;
    }
    if (ticks == 0) return false;
    const std::int16_t before = lfo.value;
    const auto add = [&](int amount) { lfo.value = static_cast<std::int16_t>(lfo.value + amount); };
    for (std::uint32_t t = 0; t < ticks; ++t) {
        if (lfo.speed_count != 1) {
            if (lfo.speed_count != 255) --lfo.speed_count;
            continue;
        }
        lfo.speed_count = lfo.speed;
        switch (lfo.shape) {
        case 0:
        case 4:
        case 5:
            // Shapes 0, 4 and 5 add the step (shape 5 its square, keeping the sign); it reverses
            // after `time` steps and then every `2 * time`, or every `time` for shape 4. Shape 0
            // with time 2 and step 3 gives 3, 6, 3, 0, -3, -6, -3, 0, 3.
            add(lfo.shape == 5 ? lfo.step * std::abs(lfo.step) : lfo.step);
            // Each return to 0 may change the depth.
            if (lfo.value == 0) depth(lfo);
            if (lfo.count != 255 && --lfo.count == 0) {
                lfo.count = lfo.shape == 4 ? lfo.time : static_cast<std::uint8_t>(2 * lfo.time);
                lfo.step = static_cast<std::int8_t>(-lfo.step);
            }
            break;
        case 1:
            // Shape 1 adds the step and flips the value's sign after `time` steps, then every `2 *
            // time`.
            add(lfo.step);
            if (lfo.count != 255 && --lfo.count == 0) {
                lfo.value = static_cast<std::int16_t>(-lfo.value);
                depth(lfo);
                lfo.count = static_cast<std::uint8_t>(2 * lfo.time);
            }
            break;
        case 2:
            // Shape 2 sets the value to step times count and alternates the step's sign each step.
            lfo.value = static_cast<std::int16_t>(lfo.step * static_cast<std::int8_t>(lfo.count));
            depth(lfo);
            lfo.step = static_cast<std::int8_t>(-lfo.step);
            break;
        case 3: {
            const std::uint32_t h = static_cast<std::uint32_t>(std::abs(lfo.step)) * lfo.count;
            // Shape 3 draws a value in -h..h, with h = |step| * count.
            lfo.value = static_cast<std::int16_t>(static_cast<int>(random(2 * h)) - static_cast<int>(h));
            depth(lfo);
            break;
        }
        case 6:
            // Shape 6 adds the step `count` times and then holds; a count of 255 adds for ever.
            if (lfo.count != 0) {
                if (lfo.count != 255) --lfo.count;
                add(lfo.step);
            }
            break;
        default:
            throw std::invalid_argument("unrecovered musical FM LFO shape");
        }
    }
    // True only when the value differs from before this call.
    return lfo.value != before;
}

std::uint16_t MusicalFm::random(std::uint32_t range) {
    // A 15-bit linear congruential step; the result scales `range` by seed / 32767, so it lies in
    // 0..range: range 10 with seed 16384 gives 5.
    seed = static_cast<std::uint16_t>((seed * 259u + 3u) & 0x7FFF);
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(range) * seed / 32767u);
}

// ---------------------------------------------------------------------------------------------
// FM commands

void MusicalFm::command(std::uint32_t part, const Event& e) {
    MusicalFmChannel& c = channel(part);
    const auto x = [&](std::size_t i) { return e.payload.at(i); };
    const bool opna = board_ != Board::opn;
    const bool masked = sequence.masked(part);
    // Zeroes the value and restarts delay, count and step from their settings.
    const auto restart = [&](MusicalLfo& lfo) {
        lfo.value = 0;
        reset(lfo);
    };
    const auto set_lfo = [&](MusicalLfo& lfo) {
        lfo.delay = x(0);
        lfo.speed = x(1);
        lfo.depth = static_cast<std::int8_t>(x(2));
        lfo.time = x(3);
        reset(lfo);
    };
    const auto set_switch = [&](std::uint32_t shift, MusicalLfo& lfo) {
        // A 3-bit switch field at bit 0 for LFO A or bit 4 for LFO B; values of 8 or more become
        // 1.
        const std::uint8_t value = x(0) < 8 ? x(0) : 1;
        c.flags = static_cast<std::uint8_t>((c.flags & ~(0x07u << shift)) | (value << shift));
        restart(lfo);
    };
    const auto set_delay = [&](MusicalLfo& lfo) {
        lfo.delay = lfo.delay_count = x(0);
        restart(lfo);
    };
    const auto set_depth_change = [&](MusicalLfo& lfo) {
        lfo.change_speed = lfo.change_speed_count = x(0);
        lfo.depth_change = static_cast<std::int8_t>(x(1));
    };
    const auto set_slots = [&](MusicalLfo& lfo) {
        // Named slots go to the high nibble with 0x0F in the low one, marking them as named; no
        // slots named takes the carriers.
        lfo.slots = (x(0) & 0x0F) != 0 ? static_cast<std::uint8_t>((x(0) << 4) | 0x0F) : c.carriers;
    };
    const auto set_timer_a = [&](std::uint8_t bit) {
        c.timer_a_lfo = static_cast<std::uint8_t>((c.timer_a_lfo & ~bit) | ((x(0) & 1) != 0 ? bit : 0));
    };
    // The pan byte is kept even while masked, so a restore can write it.
    const auto set_pan = [&](std::uint8_t value) {
        c.pan = value;
        if (!masked) write_pan(part, value);
    };
    const std::uint8_t volume_now = sequence.state.parts.at(part).volume;
    switch (e.byte) {
    case 0xFF: voice(part, x(0), false); break;
    case 0xFE:
        c.gate_ticks = x(0);
        c.random_gate = 0;
        break;
    case 0xFB: tie = true; break;
    case 0xC4: c.gate_ratio = x(0); break;
    case 0xB1: c.random_gate = x(0); break;
    case 0xB3: c.min_length = x(0); break;
    case 0xDD:
        // One-shot volumes are stored plus 1; 0xDD goes down to no less than 0, 0xDE up to no more
        // than 127: volume 120 with 0xDE 10 stores 128.
        c.one_shot_volume = static_cast<std::uint8_t>(std::max(volume_now - x(0), 0) + 1);
        one_shot = true;
        break;
    case 0xDE:
        c.one_shot_volume = static_cast<std::uint8_t>(std::min((volume_now + x(0)) % 256, 127) + 1);
        one_shot = true;
        break;
    case 0xF2: set_lfo(c.lfo_a); break;
    case 0xBF: set_lfo(c.lfo_b); break;
    case 0xF1: set_switch(0, c.lfo_a); break;
    case 0xBE: set_switch(4, c.lfo_b); break;
    case 0xC2: set_delay(c.lfo_a); break;
    case 0xB9: set_delay(c.lfo_b); break;
    case 0xCB: c.lfo_a.shape = x(0); break;
    case 0xBC: c.lfo_b.shape = x(0); break;
    case 0xD6: set_depth_change(c.lfo_a); break;
    case 0xBD: set_depth_change(c.lfo_b); break;
    case 0xB7: {
        MusicalLfo& lfo = (x(0) & 0x80) != 0 ? c.lfo_b : c.lfo_a;
        const std::uint8_t n = x(0) & 0x7F;
        // The high bit picks LFO B; a count of 0 stores 255, which as the signed count -1 never
        // runs down.
        lfo.change_times = n != 0 ? n : 255;
        lfo.change_count = static_cast<std::int8_t>(lfo.change_times);
        break;
    }
    case 0xC5: set_slots(c.lfo_a); break;
    case 0xBA: set_slots(c.lfo_b); break;
    case 0xCA: set_timer_a(0x02); break;
    case 0xBB: set_timer_a(0x20); break;
    case 0xB5:
        // Slots named in the low nibble wait `x(1)` ticks to key on; the others key on at once.
        c.early_slots = static_cast<std::uint8_t>((~x(0) & 0x0F) << 4);
        c.key_delay = c.key_delay_count = x(1);
        break;
    case 0xB6: feedback(part, x(0)); break;
    case 0xB8: level_change(part, x(0), x(1)); break;
    case 0xCF: slots(part, x(0)); break;
    case 0xC6: fm3_extra_parts(e); break;
    case 0xC7:
    case 0xC8: {
        // Slot detunes belong to channel 3, so only FM3 parts set them: 0xC8 replaces and 0xC7
        // adds, for each slot bit in the first operand.
        if (!fm3_type(part)) break;
        const auto w = static_cast<std::int16_t>(x(1) | x(2) << 8);
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            if ((x(0) & (1u << slot)) == 0) continue;
            slot_detunes[slot] = e.byte == 0xC8 ? w : static_cast<std::int16_t>(slot_detunes[slot] + w);
        }
        mode(part);
        break;
    }
    case 0xEC:
        // Pan bits 6..7 change here and in 0xC3, bits 0..5 in 0xE1; all three act only on boards
        // other than OPN.
        if (opna) set_pan(static_cast<std::uint8_t>((x(0) << 6) | (c.pan & 0x3F)));
        break;
    case 0xC3:
        if (opna) {
            // 0 gives 0xC0, 1..0x7F gives 0x80, and 0x80 up gives 0x40.
            const auto side = x(0) == 0 ? 0xC0 : x(0) < 0x80 ? 0x80 : 0x40;
            set_pan(static_cast<std::uint8_t>(side | (c.pan & 0x3F)));
        }
        break;
    case 0xE1:
        if (opna) set_pan(static_cast<std::uint8_t>((c.pan & 0xC0) | x(0)));
        break;
    case 0xE0:
        if (opna) write(0, 0x22, x(0));
        break;
    case 0xE4:
        // The hardware-LFO delay used by `prepare` and `tick`.
        if (opna) c.lfo_delay = x(0);
        break;
    case 0xEF: {
        // Parts on bank 0 address the SSG below register 14 (`write` routes it there).
        const std::uint8_t b = !fm3_type(part) && part >= 3 && part <= 5 ? 1 : 0;
        write(b, x(0), x(1));
        break;
    }
    case 0xB2: case 0xC1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xDA: case 0xDB:
    case 0xDC: case 0xDF: case 0xE2: case 0xE3: case 0xE5: case 0xE6: case 0xE7: case 0xE8:
    case 0xE9: case 0xEA: case 0xEB: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF7:
    case 0xF8: case 0xF9: case 0xFA: case 0xFC: case 0xFD:
        break;  // the sequencer's or another player's
    default:
        throw std::invalid_argument("unrecovered musical FM command " + std::to_string(e.byte));
    }
}

void MusicalFm::feedback(std::uint32_t part, std::uint8_t x) {
    MusicalFmChannel& c = channel(part);
    const bool fm3 = fm3_type(part);
    // An FM3 part without slot 1 leaves the feedback alone.
    if (fm3 && (c.slot_mask & fm_slot1) == 0) return;
    const std::uint8_t base = fm3 ? fm3_algorithm : c.algorithm;
    const int f = (base >> 3) & 7;
    std::uint8_t bits = 0;
    // Below 0x80 the operand is the feedback itself: 5 becomes 0x28. 0xC0 and up lowers it,
    // stopping at 0: feedback 3 with 0xFE gives 1, feedback 1 with 0xFE gives 0. 0x80..0xBF raise
    // it by the low three bits, up to 7.
    if (x < 0x80) {
        bits = std::rotl(x, 3);
    } else if ((x & 0x40) != 0) {
        const auto s = static_cast<std::uint8_t>(f + x);  // a negative step
        bits = (s & 0x80) != 0 ? 0 : static_cast<std::uint8_t>(s * 8);
    } else {
        bits = static_cast<std::uint8_t>(std::min(f + (x & 7), 7) * 8);
    }
    // The algorithm bits 0..2 are kept.
    const auto value = static_cast<std::uint8_t>((bits & 0xF8) | (base & 7));
    if (fm3) fm3_algorithm = value;
    c.algorithm = value;
    write(bank(part), static_cast<std::uint8_t>(0xB0 + channel_index(part)), value);
}

void MusicalFm::level_change(std::uint32_t part, std::uint8_t x, std::uint8_t y) {
    MusicalFmChannel& c = channel(part);
    const auto named = static_cast<std::uint8_t>((x & 0x0F) << 4);
    for (const std::uint32_t i : {0u, 2u, 1u, 3u}) {  // slots 1, 2, 3, 4
        const std::uint8_t bit = fm_slot_bits[i];
        if ((named & bit) == 0 || (c.slot_mask & bit) == 0) continue;
        if ((x & 0x80) != 0) {
            const auto sum = static_cast<std::uint8_t>(c.levels[i] + y);
            // Relative changes saturate: level 120 plus 10 gives 127, level 3 plus 0xFB (-5) gives
            // 0.
            c.levels[i] = (sum & 0x80) == 0 ? sum : static_cast<std::int8_t>(y) < 0 ? 0 : 127;
        } else {
            c.levels[i] = y & 0x7F;
        }
        // Levels are kept while masked and reach the chip on restore.
        if (!sequence.masked(part))
            write(bank(part), static_cast<std::uint8_t>(0x40 + 4 * i + channel_index(part)), c.levels[i]);
    }
}

void MusicalFm::fm3_extra_parts(const Event& e) {
    for (std::uint32_t k = 1; k <= 3; ++k) {
        // Three little-endian words, one per extra part; 0 leaves that part unset.
        const auto w = static_cast<std::uint16_t>(e.payload.at(2 * k - 2) | e.payload.at(2 * k - 1) << 8);
        if (w == 0) continue;
        // OPN's extra FM3 parts are 3..5, other boards' 11..13.
        const std::uint32_t part = board_ == Board::opn ? 2 + k : 10 + k;
        const auto address = static_cast<std::uint16_t>(w + 1);
        sequence.get(address);  // "PMD music read at " outside the song
        PartState& s = sequence.state.parts[part];
        s.address = address;
        // A new extra part starts masked with no slots until 0xCF gives it some, with length 1 and
        // volume 108.
        s.mask |= mask_no_slots;
        s.length = 1;
        s.volume = 108;
        MusicalFmChannel& c = channel(part);
        c.note = c.last_note = c.key_state = 0xFF;
        for (MusicalLfo* lfo : {&c.lfo_a, &c.lfo_b}) {
            lfo->change_count = -1;
            lfo->change_times = 255;
        }
        // It starts with channel 3's pan, from part 2's record.
        c.pan = channels[2].pan;
    }
}

}  // namespace vesk::portable::pmd
