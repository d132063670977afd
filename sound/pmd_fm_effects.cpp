/*
 * Plays the EFC file's sound effects, one at a time, on a single FM channel. `load` checks and
 * copies the file, `start` clears the per-effect state and points `position` at the effect's
 * stream, and `timer_a`, called once per timer-A tick, counts the note down, keys off at the gate
 * and, when the length runs out, reads commands until a note or the end. A note passes through
 * `prepare_note`, `transpose`, `frequency` and `finish_note`, which writes level and pitch before
 * keying on; between notes the software LFO and the portamento slide rewrite pitch and levels.
 * Every register write goes through `write`, which records it in `registers` before calling
 * `chip`.
 */
#include "sound/pmd_fm_effects.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "sound/pmd_musical_fm.hpp"

namespace vesk::portable::pmd {

namespace {

constexpr std::uint8_t efc_end = 0x80;
constexpr std::uint8_t efc_rest = 0x0F;
constexpr std::uint8_t efc_legato = 0xC1;
constexpr std::uint8_t efc_tie = 0xFB;
constexpr std::size_t efc_voice_record = 26;
constexpr std::uint32_t efc_voice_search_limit = 80;
constexpr std::uint32_t efc_read_limit = 2048;  // commands and loop restarts in one tick

constexpr std::uint8_t lfo_pitch_on = 0x01;
constexpr std::uint8_t lfo_volume_on = 0x02;
constexpr std::uint8_t lfo_keep = 0x04;
constexpr std::uint8_t glide_on = 0x08;

}  // namespace

// Every board but `Board::opn` plays on bank 1; `channel6` picks the bank and the key-register
// channel code (6 or 2).
FmEffects::FmEffects(Board board, std::function<void(FmWrite)> chip_, std::function<void()> released_)
    : channel6(board == Board::opn ? 0 : 1), chip(std::move(chip_)), released(std::move(released_)) {}

void FmEffects::load(std::span<const std::uint8_t> file) {
    // The size is checked before any word is read, so the 256 directory bytes always exist.
    if (file.size() < efc_min_size || file.size() > efc_max_size) throw std::invalid_argument("bounded PMD EFC required");
    for (std::size_t i = 0; i < 128; ++i) {
        // All 128 words, the 127 effect starts and the voice-table position, must lie inside the
        // file: in a 300-byte file a word of 0x012C (300) is refused. Only the word itself is
        // bounded; reads past it are checked later by `read`.
        if ((file[2 * i] | file[2 * i + 1] << 8) >= static_cast<int>(file.size())) throw std::out_of_range("PMD EFC directory");
    }
    // `data` is replaced only after every check passed, so a refused file leaves the previous one
    // in place, loop counters included.
    data.assign(file.begin(), file.end());
}

std::uint8_t FmEffects::read(std::uint16_t at) const {
    if (at >= data.size()) throw std::out_of_range("PMD EFC read at " + std::to_string(at));
    return data[at];
}

std::uint16_t FmEffects::word(std::uint16_t at) const {
    const std::uint8_t low = read(at);
    return static_cast<std::uint16_t>(low | read(static_cast<std::uint16_t>(at + 1)) << 8);
}

std::uint8_t FmEffects::take() {
    const std::uint8_t value = read(position);
    ++position;
    return value;
}

std::uint16_t FmEffects::take_word() {
    const std::uint16_t value = word(position);
    position = static_cast<std::uint16_t>(position + 2);
    return value;
}

void FmEffects::put(std::uint16_t at, std::uint8_t value) {
    // The read is the bounds check. Loop counters (0xF8, 0xF9) live in the loaded copy, so they
    // persist until 0xF9 clears them or the file is loaded again.
    read(at);
    data[at] = value;
}

void FmEffects::write(std::uint8_t bank_, std::uint8_t reg, std::uint8_t value) {
    registers.at(bank_)[reg] = value;
    if (chip) chip(FmWrite{bank_, reg, value});
}

void FmEffects::start(std::uint32_t number) {
    if (data.empty() || number >= fm_effect_count) throw std::out_of_range("PMD FM effect index/resource");
    const std::uint16_t begin = word(static_cast<std::uint16_t>(2 * number));
    if (playing != 0) stop();
    slide = slide_step = slide_rest = 0;
    detune = 0;
    transposition = 0;
    gate = gate_ticks = 0;
    lfo_delay_count = lfo_speed_count = lfo_depth_count = 0;
    lfo_step_now = lfo_step = 0;
    lfo_delay = lfo_speed = lfo_depth = 0;
    lfo_value = 0;
    lfo_mode = 0;
    mark = 0;
    carriers_now = lfo_slots = algorithm = 0;
    levels.fill(0);
    playing = 1;
    position = begin;
    length = 1;  // the first bytes are read at the next tick
    volume_now = 108;
    key_slots = 0xF0;
    tie = 0;
    // Only on bank 1 does the channel's 0xB6 register (0xB4 plus channel index 2) get 0xC0, the
    // value the music writes to each channel's 0xB4 register at song start.
    if (channel6 != 0) write(1, 0xB6, 0xC0);
}

void FmEffects::stop() {
    if (playing == 0) return;
    // `playing` is cleared before `released` runs, so anything it asks sees the channel as free; a
    // second call returns at once.
    playing = 0;
    silence_voice();
    if (released) released();
}

void FmEffects::silence_voice() {
    // Total levels of all four slots go to 127 and sustain level/release to 0x7F before the
    // key-off; unlike `key`, this also runs while the note is a rest.
    for (std::uint8_t i = 0; i < 4; ++i) write(bank(), static_cast<std::uint8_t>(0x42 + 4 * i), 127);
    for (std::uint8_t i = 0; i < 4; ++i) write(bank(), static_cast<std::uint8_t>(0x82 + 4 * i), 0x7F);
    keyed = static_cast<std::uint8_t>(keyed & ~key_slots);
    write(0, 0x28, static_cast<std::uint8_t>(keyed | (channel6 != 0 ? 6 : 2)));
}

void FmEffects::key(bool on) {
    if (note == 255) return;
    keyed = static_cast<std::uint8_t>(on ? keyed | key_slots : keyed & ~key_slots);
    write(0, 0x28, static_cast<std::uint8_t>(keyed | (channel6 != 0 ? 6 : 2)));
}

void FmEffects::voice(std::uint8_t number) {
    auto at = word(254);
    for (std::uint32_t k = 0;; ++k) {
        // Not reachable in a file of at most 2048 bytes: a read past the end comes first.
        if (k == efc_voice_search_limit) throw std::runtime_error("PMD EFC voice search exhausted");
        const std::uint8_t n = read(at);
        if (n == 255) throw std::out_of_range("PMD EFC voice not present");
        if (n == number) break;
        at = static_cast<std::uint16_t>(at + efc_voice_record);
    }
    std::array<std::uint8_t, efc_voice_record> record{};
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = read(static_cast<std::uint16_t>(at + i));
    silence_voice();
    const std::uint8_t b = bank();
    algorithm = record[25];
    write(b, 0xB2, algorithm);
    carriers_now = lfo_slots = fm_carriers[algorithm & 7];
    for (std::uint8_t i = 0; i < 4; ++i) write(b, static_cast<std::uint8_t>(0x32 + 4 * i), record[1 + i]);
    for (std::uint8_t i = 0; i < 4; ++i) {
        // Only modulators take their total level from the record; carrier levels are written by
        // `volume`, which adds `levels` to the effect volume.
        if ((carriers_now & fm_slot_bits[i]) == 0) write(b, static_cast<std::uint8_t>(0x42 + 4 * i), record[5 + i]);
    }
    for (std::uint8_t i = 0; i < 16; ++i) write(b, static_cast<std::uint8_t>(0x52 + 4 * i), record[9 + i]);
    for (std::size_t i = 0; i < 4; ++i) levels[i] = record[5 + i];
}

void FmEffects::volume() {
    for (const std::uint8_t i : {3, 1, 2, 0}) {
        const std::uint8_t bit = fm_slot_bits[i];
        if ((carriers_now & bit) == 0) continue;
        const auto reg = static_cast<std::uint8_t>(0x42 + 4 * i);
        if (volume_now == 0) {
            write(bank(), reg, 127);
            continue;
        }
        // The total level is 255 minus the volume, plus the voice level, less 128, held in 0..127:
        // volume 108 with voice level 20 gives 147 + 20 - 128 = 39.
        int c = 255 - volume_now;
        if ((lfo_mode & lfo_volume_on) != 0 && (lfo_slots & bit) != 0) {
            c -= lfo_value;
            // A negative LFO value lifts `c` above 255, which mutes the slot.
            if (c > 255) {
                write(bank(), reg, 127);
                continue;
            }
            c = std::max(c, 0);
        }
        write(bank(), reg, static_cast<std::uint8_t>(std::clamp(c + levels[i] - 128, 0, 127)));
    }
}

void FmEffects::pitch() {
    if (frequency_now == 0 || key_slots == 0) return;
    // The slide, detune and pitch LFO are added to the low 11 bits; `normalise_fnumber` moves a
    // result outside the octave range into a neighbouring block.
    auto f = static_cast<std::int16_t>((frequency_now & 0x7FF) + slide + detune);
    if ((lfo_mode & lfo_pitch_on) != 0) f = static_cast<std::int16_t>(f + lfo_value);
    const std::uint16_t w = normalise_fnumber(f, (frequency_now >> 11) & 7);
    write(bank(), 0xA6, static_cast<std::uint8_t>((w >> 11) * 8 + ((w >> 8) & 7)));
    write(bank(), 0xA2, static_cast<std::uint8_t>(w & 0xFF));
}

void FmEffects::reset_lfo() {
    lfo_value = 0;
    lfo_delay_count = lfo_delay;
    lfo_depth_count = lfo_depth;
    lfo_step_now = lfo_step;
    // One more than the speed: after the delay the first step comes on tick `lfo_speed + 1`, later
    // ones every `lfo_speed` ticks. A count of 255 never runs down, holding the LFO still.
    lfo_speed_count = static_cast<std::uint8_t>(lfo_speed + 1);
}

bool FmEffects::update_lfo() {
    if (lfo_delay_count != 0) {
        --lfo_delay_count;
        return false;
    }
    if (lfo_speed_count != 1) {
        if (lfo_speed_count != 255) --lfo_speed_count;
        return false;
    }
    lfo_speed_count = lfo_speed;
    const std::int8_t step = lfo_step_now;
    lfo_value = static_cast<std::int16_t>(lfo_value + step);
    // A depth count of 255 never reverses. Otherwise the step turns round after `lfo_depth` steps
    // and then every `2 * lfo_depth`, so the value swings evenly about 0: depth 3, step 2 gives 2,
    // 4, 6, 4, 2, 0, -2, -4, -6 and back.
    if (lfo_depth_count != 255 && --lfo_depth_count == 0) {
        lfo_step_now = static_cast<std::int8_t>(-lfo_step_now);
        lfo_depth_count = static_cast<std::uint8_t>(2 * lfo_depth);
    }
    return step != 0;
}

std::uint8_t FmEffects::transpose(std::uint8_t note_byte) const {
    if (note_byte == efc_rest) return 255;
    const int v = (note_byte & 0x0F) + transposition;
    // `carry` is the floor of v / 12, so a negative transposition borrows from the octave: note
    // 0x40 with transposition -1 gives v = -1, carry -1, octave 3, semitone 11, byte 0x3B.
    const int carry = v >= 0 ? v / 12 : -((11 - v) / 12);
    const int octave = (note_byte >> 4) + carry;
    return static_cast<std::uint8_t>((octave & 15) << 4 | (v - 12 * carry));
}

std::uint16_t FmEffects::frequency(std::uint8_t note_byte) const {
    // A rest keeps the current frequency while the pitch LFO runs, so the LFO still moves it;
    // otherwise 0 makes `pitch` write nothing.
    if (note_byte == efc_rest) return (lfo_mode & lfo_pitch_on) != 0 ? frequency_now : 0;
    const int v = (note_byte & 0x0F) + transposition;
    const int carry = v >= 0 ? v / 12 : -((11 - v) / 12);
    const int octave = (note_byte >> 4) + carry;
    return static_cast<std::uint16_t>((octave & 7) * 2048 + fm_fnumbers[static_cast<std::size_t>(v - 12 * carry)]);
}

void FmEffects::prepare_note(std::uint8_t n) {
    if ((n & 0x0F) == 12) n = last_note;
    last_note = n;
    const bool rest = n == efc_rest;
    if (!rest) slide = 0;
    const bool lfo_on = (lfo_mode & (lfo_pitch_on | lfo_volume_on)) != 0;
    if (!rest && tie == 0 && lfo_on && (lfo_mode & lfo_keep) == 0) reset_lfo();
    // `timer_a` returns right after starting a note without its own LFO step, so this step stands
    // in for that tick.
    if (lfo_on) update_lfo();
}

void FmEffects::finish_note() {
    // A non-zero gate keys off when `length` falls to it; gate 0 keys off only on the tick the
    // length runs out.
    gate = gate_ticks;
    if (read(position) == efc_legato) {
        ++position;
        gate = 0;
    }
    volume();
    pitch();
    key(true);
    key_state = 0;
    tie = 0;
    // A tie as the next byte sets key state 2, which skips the key-off in `timer_a`; the tie
    // command then sets `tie`, so the next note keeps its LFO.
    if (read(position) == efc_tie) key_state = 2;
}

void FmEffects::start_note(std::uint8_t note_byte) {
    prepare_note(note_byte);
    note = transpose(last_note);
    frequency_now = frequency(last_note);
    length = take();
    finish_note();
}

bool FmEffects::portamento() {
    const std::uint8_t first = take();
    const std::uint8_t second = take();
    const std::uint8_t ticks = take();
    prepare_note(first);
    note = transpose(first);
    frequency_now = frequency(first);
    const std::uint16_t target = frequency(second);
    if (ticks == 0) throw std::invalid_argument("PMD EFC zero portamento duration");
    length = ticks;
    lfo_mode |= glide_on;
    // The distance in F-number units, one block counting `fm_block_step`, split into a per-tick
    // step and a remainder for `slide_once`: 100 over 8 ticks gives step 12, rest 4; -30 over 4
    // gives -7 and -2, as division truncates toward zero.
    const int d = (target & 0x7FF) + ((target >> 11) - (frequency_now >> 11)) * static_cast<int>(fm_block_step) -
                  (frequency_now & 0x7FF);
    slide_step = static_cast<std::int16_t>(d / ticks);
    slide_rest = static_cast<std::int16_t>(d % ticks);
    finish_note();
    return true;
}

bool FmEffects::command(std::uint8_t byte) {
    switch (byte) {
    case 0xC1: break;
    case 0xDA: return portamento();
    case 0xF1: {
        const std::uint8_t mode = take();
        // Only the low three bits change, so a running portamento survives; a mode of 8 or more
        // becomes 1.
        lfo_mode = static_cast<std::uint8_t>((lfo_mode & ~7) | (mode < 8 ? mode : 1));
        reset_lfo();
        break;
    }
    case 0xF2:
        lfo_delay = take();
        lfo_speed = take();
        lfo_step = static_cast<std::int8_t>(take());
        lfo_depth = take();
        reset_lfo();
        break;
    case 0xF3: volume_now = static_cast<std::uint8_t>(std::max(volume_now - 4, 0)); break;
    case 0xF4: volume_now = static_cast<std::uint8_t>(std::min(volume_now + 4, 127)); break;
    case 0xF5: transposition = static_cast<std::int8_t>(take()); break;
    case 0xF6: mark = position; break;
    case 0xF7: {
        const std::uint16_t at = take_word();
        // The word names an 0xF8's count byte; when the count equals its counter plus 1 this is
        // the loop's last pass, and reading resumes at that word + 4, just past the 0xF8's
        // operands. With count 3 the jump happens when the counter reads 2.
        if (read(at) == static_cast<std::uint8_t>(read(static_cast<std::uint16_t>(at + 1)) + 1))
            position = static_cast<std::uint16_t>(at + 4);
        break;
    }
    case 0xF8: {
        // `position` is on the count byte here; the counter follows it, then the back word.
        const auto counter_at = static_cast<std::uint16_t>(position + 1);
        const std::uint8_t count = take();
        take();
        const std::uint16_t back = take_word();
        // Count 0 loops for ever and leaves the counter alone. Count 2 plays the body twice: the
        // first arrival takes the counter to 1 and jumps back, the second takes it to 2 and falls
        // through.
        if (count != 0) {
            const auto counter = static_cast<std::uint8_t>(read(counter_at) + 1);
            put(counter_at, counter);
            if (counter == count) break;
        }
        // The back word names the 0xF9's operand word; + 2 resumes at the first byte after it.
        position = static_cast<std::uint16_t>(back + 2);
        break;
    }
    // The operand names an 0xF8's count byte; the counter after it is cleared so the loop runs its
    // full count again.
    case 0xF9: put(static_cast<std::uint16_t>(take_word() + 1), 0); break;
    case 0xFA: detune = static_cast<std::int16_t>(take_word()); break;
    case 0xFB: tie = 1; break;
    case 0xFD: volume_now = take(); break;
    case 0xFE: gate_ticks = take(); break;
    case 0xFF: voice(take()); break;
    default: throw std::invalid_argument("unrecovered PMD EFC command " + std::to_string(byte));
    }
    return false;
}

void FmEffects::glide(bool lfo_changed, bool fade) {
    slide_once(slide, slide_step, slide_rest);
    pitch();
    if ((lfo_changed && (lfo_mode & lfo_volume_on) != 0) || fade) volume();
}

void FmEffects::timer_a(std::int8_t fade_speed) {
    if (playing == 0) return;
    const bool fade = fade_speed != 0;
    --length;
    if (key_state == 0 && length <= gate) {
        key(false);
        key_state = 255;
    }
    if (length == 0) {
        lfo_mode = static_cast<std::uint8_t>(lfo_mode & ~glide_on);
        for (std::uint32_t count = 0;;) {
            const std::uint8_t byte = read(position);
            if (byte < efc_end) {
                ++position;
                start_note(byte);
                return;
            }
            if (byte == efc_end) {
                note = 255;
                // Without a mark, reading stops with `position` still on the end byte, so the
                // check at the bottom stops the effect after this tick's LFO work.
                if (mark == 0) break;
                position = mark;
                if (++count == efc_read_limit) break;
                continue;
            }
            // At most 2047 command bytes are read in one tick; the next one throws.
            if (count == efc_read_limit - 1) throw std::runtime_error("PMD EFC command loop exhausted");
            ++count;
            ++position;
            if (command(byte)) return;
        }
    }
    if ((lfo_mode & (lfo_pitch_on | lfo_volume_on)) != 0) {
        const bool changed = update_lfo();
        if ((lfo_mode & glide_on) != 0) {
            glide(changed, fade);
        } else if (changed) {
            if ((lfo_mode & lfo_pitch_on) != 0) pitch();
            if ((lfo_mode & lfo_volume_on) != 0 || fade) volume();
        } else if (fade) {
            volume();
        }
    } else if ((lfo_mode & glide_on) != 0) {
        glide(false, fade);
    } else if (fade) {
        volume();
    }
    // The end byte without a mark leaves `position` on it with `length` 0, which ends the effect
    // here.
    if (length == 0 && read(position) == efc_end) stop();
}

}  // namespace vesk::portable::pmd
