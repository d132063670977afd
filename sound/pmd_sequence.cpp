/*
 * Interprets a loaded song one timer tick at a time and reports every decision through `emit`
 * rather than touching the chip. `load` validates and copies the song, and `start` builds the work
 * area from its directory; a song must be loaded before `start`. `interrupt` then routes timer B
 * to `timer_b`, which steps each present part through `part`/`part_body`, or `rhythm` for the
 * rhythm part, and routes timer A to the fade and the SSG effect player. A part reads bytes until
 * it reaches a note; each command byte goes through `command`, which sizes its operands from
 * `operand_counts` or a dedicated case and then applies them. Repeat-loop counters are written
 * back into the copied song with `put`, so they persist in `song_` between passes.
 */
#include "sound/pmd_sequence.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

namespace vesk::portable::pmd {

namespace {

// Operand bytes of the commands 0xB1..0xFF; 0xFF marks the commands whose count depends on the
// part or on the first operand (0xB4, 0xC0, 0xDA, 0xFC).
constexpr std::uint8_t variable = 0xFF;
// Indexed by command byte minus 0xB1, so its 0x4F entries cover 0xB1..0xFF. The `variable` entries
// are never read, because `command` handles 0xB4, 0xC0, 0xDA and 0xFC in their own cases before
// the default.
constexpr std::array<std::uint8_t, 0x4F> operand_counts = {
    // 0xB1..0xBF
    1, 1, 1, variable, 2, 1, 1, 2, 1, 1, 1, 1, 2, 1, 4,
    // 0xC0..0xCF
    variable, 0, 1, 2, 1, 1, 6, 3, 3, 1, 1, 1, 1, 5, 6, 1,
    // 0xD0..0xDF
    1, 1, 1, 1, 1, 2, 2, 1, 1, 1, variable, 1, 1, 1, 1, 1,
    // 0xE0..0xEF
    1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,
    // 0xF0..0xFF
    4, 1, 4, 0, 0, 1, 0, 2, 4, 2, 2, 0, variable, 1, 1, 1,
};

constexpr std::uint8_t end_byte = 0x80;
constexpr std::uint8_t legato_byte = 0xC1;
constexpr std::uint8_t portamento_byte = 0xDA;
constexpr std::uint8_t pattern_end_byte = 0xFF;
constexpr std::uint8_t ssg_effect_part = 8;  // SSG part 3 plays on channel C

// d is the timer-B period; T = 0 wraps d to 0 and yields 255. The result rounds up when bit 7 of
// the remainder is set. Example: T = 200 gives d = 56, 4396 / 56 = 78 remainder 28, and bit 7 is
// clear, so the tempo is 78.
constexpr std::uint8_t tempo_of_timer_b(std::uint8_t timer_b) {
    const std::uint32_t d = (256u - timer_b) % 256u;
    if (d <= 17) return 255;
    return static_cast<std::uint8_t>(4396u / d + (((4396u % d) & 0x80u) != 0 ? 1 : 0));
}

// Inverse of tempo_of_timer_b; tempo must be non-zero, which `set_tempo` ensures by raising it to
// 18. Example: 78 gives 4396 / 78 = 56 remainder 28, and 28 / 128 = 0, so T = 200. Tempo 255 gives
// 17, so T = 239.
constexpr std::uint8_t timer_b_of_tempo(std::uint8_t tempo) {
    return static_cast<std::uint8_t>((256u - (4396u / tempo + (4396u % tempo) / 128u)) % 256u);
}

// Saturates into 0..high; negative sums from volume steps become 0.
std::uint8_t clamp_byte(int value, int high) { return static_cast<std::uint8_t>(std::clamp(value, 0, high)); }

}  // namespace

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::command: return "command";
    case Kind::note: return "note";
    case Kind::portamento: return "portamento";
    case Kind::rhythm: return "rhythm";
    case Kind::end: return "end";
    }
    // Reached only for a value outside the enumerators.
    throw std::logic_error("PMD event kind");
}

std::uint8_t transpose_note(std::uint8_t note, std::int8_t a, std::int8_t b) {
    // The shift wraps as a byte first, so a = 100, b = 100 gives 200, read as -56.
    const auto shift = static_cast<std::int8_t>(static_cast<std::uint8_t>(a + b));
    if (note == 0x0F || shift == 0) return note;
    const int v = (note & 0x0F) + shift;
    // Floor division: a negative semitone borrows from the octave.
    const int carry = v >= 0 ? v / 12 : -((11 - v) / 12);
    // Example: note 0x40 with shift -1 gives v = -1, carry = -1, semitone 11 and octave 3, so the
    // result is 0x3B.
    const int semitone = v - carry * 12;
    const auto octave = static_cast<std::uint8_t>((note >> 4) + carry);
    return static_cast<std::uint8_t>(std::rotl(octave, 4) | semitone);
}

Sequence::Sequence(Board board) : board_(board) {
    // The driver's default tempo until a song sets its own: the timer player keeps the chip's
    // timer B at this value while no song has run.
    set_timer_b(200);
    // Also clears `music_fade`, since the reason is `command`, and leaves `playing` 0 until
    // `start`.
    stop(StopReason::command);
}

void Sequence::read_outside(std::uint32_t position) {
    throw std::out_of_range("PMD music read at " + std::to_string(position));
}

void Sequence::load(std::span<const std::uint8_t> song) {
    if (song.size() < 25 || song.size() > max_song_size || song[0] != 0)
        throw std::invalid_argument("PMD requires bounded PC-98 M26/M86 data");
    // Entry e is the little-endian word at bytes 1 + 2e and 2 + 2e.
    const auto entry = [&](std::size_t e) { return static_cast<std::uint32_t>(song[1 + 2 * e] | song[2 + 2 * e] << 8); };
    const std::uint32_t first = entry(0);
    if (first != 26 && first != 24) throw std::invalid_argument("PMD part header");
    const std::size_t entries = first == 26 ? 13 : 12;
    // In entry order: once the first entry lies inside, so does the whole directory.
    for (std::size_t e = 0; e < entries; ++e) {
        // Each offset o names position o + 1, so that position must exist in the song.
        if (entry(e) + 1 >= song.size()) throw std::out_of_range("PMD directory outside music");
    }
    // Copied only after every check passes, so a failed load keeps the previous song.
    song_.assign(song.begin(), song.end());
}

std::uint8_t Sequence::get(std::uint16_t position) const {
    if (position >= song_.size()) read_outside(position);
    return song_[position];
}

std::uint16_t Sequence::word(std::uint16_t position) const {
    const std::uint8_t low = get(position);
    // The low byte is checked first; either byte outside the song throws.
    return static_cast<std::uint16_t>(low | get(static_cast<std::uint16_t>(position + 1)) << 8);
}

std::uint8_t Sequence::take(std::uint16_t& position) const {
    const std::uint8_t value = get(position);
    ++position;
    return value;
}

std::uint16_t Sequence::take_word(std::uint16_t& position) const {
    const std::uint16_t value = word(position);
    position = static_cast<std::uint16_t>(position + 2);
    return value;
}

void Sequence::put(std::uint16_t position, std::uint8_t value) {
    // Writes share the read bounds and the same "read at" message.
    if (position >= song_.size()) read_outside(position);
    song_[position] = value;
}

std::uint8_t Sequence::max_volume(std::uint32_t index) {
    if (is_fm_part(index)) return 127;
    // Parts 6..8 and the rhythm part 10 both get 15.
    return index == adpcm_part ? 255 : 15;
}

void Sequence::start() {
    if (song_.empty()) throw std::logic_error("PMD start requires music");
    // Built apart from `state` and assigned only at the end, so a throw from `word` or `get` below
    // leaves the work area unchanged.
    State fresh;
    for (std::uint32_t p = 0; p < part_count; ++p) {
        PartState& part = fresh.parts[p];
        part.notes = state.parts[p].notes;
        // The extra FM3 parts 11..13 start with mask 0.
        if (p <= rhythm_part) part.mask = static_cast<std::uint8_t>(state.parts[p].mask & 0x0F);
        // Length 1 makes the first timer-B decrement reach 0, so each part reads its data on the
        // first step.
        part.length = 1;
    }
    fresh.stop_after_fade = state.stop_after_fade;
    fresh.measure_length = 96;
    fresh.timer_b = 200;
    fresh.tempo = 78;
    fresh.playing = 1;
    for (std::uint32_t p = 0; p <= rhythm_part; ++p) {
        PartState& part = fresh.parts[p];
        // Entry p is at bytes 2p + 1; the + 1 turns the offset into the file position.
        part.address = static_cast<std::uint16_t>(word(static_cast<std::uint16_t>(2 * p + 1)) + 1);
        // A part whose data opens with 0x80 gets address 0 and is skipped by `timer_b`.
        if (get(part.address) == end_byte) part.address = 0;
    }
    for (std::uint32_t p = 0; p <= 5; ++p) {
        fresh.parts[p].volume = 108;
        if (board_ == Board::opn && p >= 3) fresh.parts[p].mask |= mask_no_slots;
    }
    for (std::uint32_t p = first_ssg_part; p <= 8; ++p) fresh.parts[p].volume = 8;
    PartState& adpcm = fresh.parts[adpcm_part];
    adpcm.volume = board_ == Board::opn ? 0 : 128;
    if (board_ == Board::opna_86) adpcm.mask = mask_no_adpcm;
    fresh.parts[rhythm_part].volume = 15;
    // These parts keep address 0, so `timer_b` does not run them here.
    for (std::uint32_t p = first_extra_fm3_part; p < part_count; ++p) fresh.parts[p].length = 0;
    // Entry 11, the rhythm pattern table, sits at bytes 23..24.
    const auto table = static_cast<std::uint16_t>(word(23) + 1);

    state = fresh;
    timer_b_mirror = state.timer_b;
    tempo_mirror = state.tempo;
    rhythm_table = table;
    rhythm_pattern = 0;
    // `masked_` starts in step with each part's mask.
    for (std::uint32_t p = 0; p < part_count; ++p) masked_[p] = state.parts[p].mask != 0;
}

void Sequence::stop(StopReason reason) {
    state.fade_speed = 0;
    state.playing = 0;
    state.fade_level = 255;
    state.loop_count = 255;
    state.stop_request = 0;
    // A fade end keeps `music_fade`.
    if (reason == StopReason::command) state.music_fade = 0;
}

void Sequence::set_timer_b(std::uint8_t value) {
    state.timer_b = timer_b_mirror = value;
    state.tempo = tempo_mirror = tempo_of_timer_b(value);
}

void Sequence::set_tempo(std::uint8_t value) {
    // The floor of 18 also keeps `timer_b_of_tempo` from dividing by zero.
    value = std::max<std::uint8_t>(value, 18);
    state.tempo = tempo_mirror = value;
    state.timer_b = timer_b_mirror = timer_b_of_tempo(value);
}

void Sequence::interrupt(std::uint8_t flags) {
    if (flags > 3) throw std::invalid_argument("PMD timer status");
    if ((flags & 2) != 0) {
        // A fade-out that ended on timer A stops the song here, in place of this interrupt's step.
        // `music_fade` is kept, as with `stop(StopReason::fade_end)`.
        if (state.stop_request != 0) {
            state.fade_level = 255;
            state.fade_speed = 0;
            state.playing = 0;
            state.loop_count = 255;
            state.stop_request = 0;
        } else {
            timer_b();
        }
        // Runs on every timer-B interrupt, stopped or not.
        if (after_timer_b) after_timer_b();
    }
    if ((flags & 1) != 0) {
        ++state.timer_a_ticks;
        // The fade advances only on every 8th timer-A interrupt.
        if ((state.timer_a_ticks & 7) == 0 && state.fade_speed != 0) {
            // Example: level 250 with speed 10 sums to 260, so the level becomes 255 and the fade
            // ends, setting the stop request if `stop_after_fade` is set. Level 3 with speed -5
            // sums to -2, so the level becomes 0 and `fade_in_done` fires.
            const int sum = state.fade_level + state.fade_speed;
            state.fade_level = clamp_byte(sum, 255);
            if (sum > 255) {
                state.fade_speed = 0;
                if (state.stop_after_fade != 0) state.stop_request = 1;
            } else if (sum < 0) {
                state.fade_speed = 0;
                if (fade_in_done) fade_in_done();
            }
        }
        // Effects keep running while the song is stopped.
        ssg_effects.timer_a();
    }
}

void Sequence::timer_b() {
    if (state.playing == 0) return;
    const auto run = [this](std::uint32_t p) {
        if (state.parts[p].address != 0) part(p);
    };
    for (std::uint32_t p : {6u, 7u, 8u}) run(p);
    // Both OPNA boards share one order; only `Board::opn` differs.
    const bool opna = board_ != Board::opn;
    if (opna) {
        for (std::uint32_t p : {3u, 4u, 5u}) run(p);
    }
    for (std::uint32_t p : {0u, 1u, 2u}) run(p);
    if (!opna) {
        for (std::uint32_t p : {3u, 4u, 5u}) run(p);
        rhythm();
    } else {
        for (std::uint32_t p : {11u, 12u, 13u}) run(p);
        rhythm();
        run(adpcm_part);
    }
    loop_check();
    // `measure_tick` wraps at 256, so a measure length of 0 counts a measure every 256 ticks.
    if (++state.measure_tick == state.measure_length) {
        ++state.measure;
        state.measure_tick = 0;
    }
}

void Sequence::loop_check() {
    // Bits 0 and 1 survive only if every present part has them, so any running part (status 0)
    // gives 0. If every present part ended, the result is 3; a mix of 1 and 3, or all 1, gives 1.
    // With no present parts it stays 3 and the song counts as ended.
    std::uint8_t all = 3;
    for (std::uint32_t p = 0; p < part_count; ++p) {
        if (state.parts[p].address == 0 || (p == adpcm_part && board_ == Board::opn)) continue;
        // The ADPCM part does not count on the OPN board.
        all &= state.parts[p].status;
    }
    if (all == 0) return;
    for (PartState& part : state.parts) {
        // Parts that passed their loop point start the next song loop as running; ended parts stay
        // 3.
        if (part.status != 3) part.status = 0;
    }
    if (all == 3) {
        state.loop_count = 255;
    } else {
        // Skips 0 and 255: from 0 after `start` it goes to 1, and 254 wraps to 1.
        state.loop_count = state.loop_count == 254 ? 1 : static_cast<std::uint8_t>(state.loop_count + 1);
    }
}

void Sequence::part(std::uint32_t index) {
    if (tick) tick(index, true);
    part_body(index);
    if (tick) tick(index, false);
}

void Sequence::recover_ssg(std::uint32_t index, std::uint8_t note) {
    PartState& part = state.parts.at(index);
    // Recovery needs mask bits 0..1 to be exactly `mask_effect`, an effect priority below 2, and a
    // note that is not a rest.
    if (!masked_[index] || (part.mask & 3) != mask_effect || ssg_effects.priority >= 2 || (note & 0x0F) == 0x0F) return;
    if (ssg_effects.priority == 1) ssg_effects.stop();
    part.mask = static_cast<std::uint8_t>(part.mask & ~mask_effect);
    masked_[index] = part.mask != 0;
}

void Sequence::part_body(std::uint32_t index) {
    PartState& part = state.parts.at(index);
    // A length of 0 on entry wraps to 255, so the part waits another 255 steps.
    if (--part.length != 0) return;
    // Without an `effect_playing` callback, the FM effect bit is never dropped here.
    if (is_fm_part(index) && (part.mask & mask_effect) != 0 && effect_playing && !effect_playing())
        part.mask = static_cast<std::uint8_t>(part.mask & ~mask_effect);
    masked_[index] = part.mask != 0;

    std::uint16_t position = part.address;
    for (std::uint32_t reads = 1;; ++reads) {
        const std::uint16_t at = position;
        const std::uint8_t byte = take(position);
        // The bound applies only to bytes of 0x80 and above; a note at the 8192nd read still ends
        // the step normally.
        if (byte >= end_byte && reads == read_bound) throw std::runtime_error("PMD command loop exhausted");
        if ((byte < end_byte || byte == portamento_byte) && masked_[index]) {
            if (is_ssg_part(index)) {
                recover_ssg(index, byte);
            } else {
                masked_[index] = part.mask != 0;
            }
        }
        if (byte == end_byte) {
            // Without a loop, the part stays parked on its 0x80 with length 0. The next decrement
            // wraps, so the 0x80 is read again, and another end event emitted, every 256 steps.
            part.address = at;
            part.status = 3;
            emit(Kind::end, index, at, byte);
            if (part.loop == 0) return;
            position = part.loop;
            // Status 1 tells `loop_check` that the part passed its loop point. The restart counts
            // toward `read_bound`, so a loop without notes throws.
            part.status = 1;
            continue;
        }
        if (byte < end_byte) {
            const std::uint8_t length = take(position);
            ++part.notes;
            part.length = length;
            emit(Kind::note, index, at, byte, {length});
            // A masked part leaves the 0xC1 in place, to be read as a zero-operand command on its
            // next step.
            if (!masked_[index] && get(position) == legato_byte) ++position;
            part.address = position;
            return;
        }
        if (command(index, position, byte, at)) {
            // After a portamento the legato byte is skipped whether or not the part is masked.
            if (get(position) == legato_byte) ++position;
            part.address = position;
            return;
        }
    }
}

void Sequence::rhythm() {
    PartState& part = state.parts[rhythm_part];
    if (part.address == 0) return;
    if (--part.length != 0) return;
    masked_[rhythm_part] = part.mask != 0;

    std::uint16_t position = part.address;
    for (std::uint32_t reads = 1;; ++reads) {
        const bool exhausted = reads == read_bound;
        // The part's own stream is read when no pattern is active or the pattern sits on its 0xFF.
        // A 0xFF therefore never reaches the pattern branch below.
        if (rhythm_pattern == 0 || get(rhythm_pattern) == pattern_end_byte) {
            // The rhythm part: pattern numbers and commands.
            const std::uint16_t at = position;
            const std::uint8_t byte = take(position);
            // Unlike `part_body`, every byte at the bound throws here, pattern numbers included.
            if (exhausted) throw std::runtime_error("PMD rhythm command loop exhausted");
            if (byte == end_byte) {
                part.address = at;
                part.status = 3;
                emit(Kind::end, rhythm_part, at, byte);
                if (part.loop == 0) {
                    rhythm_pattern = 0;
                    return;
                }
                position = part.loop;
                part.status = 1;
            } else if (byte > end_byte) {
                // The return value is unused: part 10 is neither FM nor SSG, so 0xDA reads one
                // operand here.
                command(rhythm_part, position, byte, at);
            } else {
                part.address = position;
                // Example: pattern number 3 reads the word at `rhythm_table` + 6 and starts at
                // that offset + 1.
                rhythm_pattern = static_cast<std::uint16_t>(word(static_cast<std::uint16_t>(rhythm_table + 2 * byte)) + 1);
            }
            continue;
        }
        const std::uint16_t at = rhythm_pattern;
        const std::uint8_t byte = take(rhythm_pattern);
        // Inside a pattern, only bytes 0xC0 and above are commands.
        if (byte >= 0xC0) {
            if (exhausted) throw std::runtime_error("PMD rhythm command loop exhausted");
            command(rhythm_part, rhythm_pattern, byte, at);
            continue;
        }
        // A drum step: a rest below 0x80, else a sound set over two bytes.
        std::vector<std::uint8_t> payload;
        if (byte >= end_byte) payload.push_back(take(rhythm_pattern));
        const std::uint8_t length = take(rhythm_pattern);
        payload.push_back(length);
        part.length = length;
        ++part.notes;
        // Six bits of the first byte form the high part of the sound mask and the second byte the
        // low part. Example: 0x81, 0x04 gives 0x104, and `countr_zero` picks effect 2.
        const std::uint32_t sounds = byte >= end_byte ? (byte & 0x3Fu) << 8 | payload[0] : 0;
        emit(Kind::rhythm, rhythm_part, at, byte, std::move(payload));
        // SSG drums sound only when the rhythm part is unmasked and the fade is at full volume.
        if (sounds != 0 && part.mask == 0 && state.fade_level == 0) {
            if (ssg_effects.start(static_cast<std::uint32_t>(std::countr_zero(sounds))))
                state.parts[ssg_effect_part].mask |= mask_effect;
        }
        return;
    }
}

void Sequence::emit(Kind kind, std::uint32_t index, std::uint16_t position, std::uint8_t byte,
                    std::vector<std::uint8_t> payload) const {
    // Without a sink, the event is dropped.
    if (sink) sink(Event{kind, index, position, byte, std::move(payload)});
}

void Sequence::tempo_command(std::uint16_t& position, std::vector<std::uint8_t>& operands) {
    const std::uint8_t x = take(position);
    operands.push_back(x);
    if (x < 0xFB) {
        set_timer_b(x);
        return;
    }
    const std::uint8_t y = take(position);
    operands.push_back(y);
    const auto d = static_cast<std::int8_t>(y);
    if (x == 0xFF) {
        set_tempo(y);
    } else if (x == 0xFE) {
        // Example: timer B 245 with d = 10 gives 255, which is pinned to 250 with tempo 255.
        const int t = state.timer_b + d;
        if (t < 0 || t > 250) {
            state.timer_b = timer_b_mirror = t < 0 ? 0 : 250;
            state.tempo = tempo_mirror = 255;
        } else {
            set_timer_b(static_cast<std::uint8_t>(t));
        }
    } else {
        const int t = state.tempo + d;
        if (t > 255) {
            state.tempo = tempo_mirror = 255;
            // 239 is `timer_b_of_tempo(255)`.
            state.timer_b = timer_b_mirror = 239;
        } else {
            set_tempo(static_cast<std::uint8_t>(std::max(t, 18)));
        }
    }
}

bool Sequence::command(std::uint32_t index, std::uint16_t& position, std::uint8_t byte, std::uint16_t start) {
    PartState& part = state.parts.at(index);
    // Callers pass 0x80 and notes elsewhere, so any byte up to 0xB0 reaching here is rejected.
    if (byte <= 0xB0) throw std::invalid_argument("unrecovered PMD command " + std::to_string(byte));
    if (byte == 0xB1 && board_ == Board::opn) throw std::invalid_argument("PMD26 has no random gate command");
    const bool fm = is_fm_part(index);
    std::vector<std::uint8_t> operands;
    const auto read = [&](std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) operands.push_back(take(position));
    };
    switch (byte) {
    case 0xB4:
        read(is_ssg_part(index) ? 16 : 10);
        break;
    case 0xC0: {
        const std::uint8_t x = take(position);
        operands.push_back(x);
        if (x == 1) {
            part.mask |= mask_command;
            masked_[index] = true;
        } else if (x == 0) {
            part.mask = static_cast<std::uint8_t>(part.mask & ~mask_command);
            masked_[index] = part.mask != 0;
        } else if (x >= 0xF7) {
            read(1);  // a driver-wide master volume setting, for the players
        } else {
            throw std::invalid_argument("unrecovered PMD extended command");
        }
        break;
    }
    case portamento_byte:
        if (part.mask == 0 && (fm || is_ssg_part(index))) {
            read(3);
            // The payload is start note, end note and length; the length sets the part's time like
            // a note.
            part.length = operands[2];
            ++part.notes;
            emit(Kind::portamento, index, start, byte, std::move(operands));
            return true;
        }
        read(1);  // the end note and length follow as an ordinary note
        break;
    case 0xFC:
        tempo_command(position, operands);
        break;
    default:
        // After the checks above, the index lies in 0..0x4E.
        read(operand_counts[byte - 0xB1]);
        break;
    }

    // x is 0 for commands without operands.
    const std::uint8_t x = operands.empty() ? 0 : operands[0];
    const auto operand_word = [&](std::size_t i) { return static_cast<std::uint16_t>(operands[i] | operands[i + 1] << 8); };
    switch (byte) {
    case 0xB2:
        // The rhythm part ignores transposition.
        if (index != rhythm_part) part.transpose2 = static_cast<std::int8_t>(x);
        break;
    case 0xD2:
        state.fade_speed = static_cast<std::int8_t>(x);
        state.music_fade = 1;
        break;
    case 0xD3:
        if (part.mask == 0) {
            // Thrown only for an unmasked part; a masked one skips the effect.
            if (!start_effect) throw std::logic_error("PMD musical FM effect requires an effect owner");
            start_effect(x);
        }
        break;
    case 0xD4:
        if (part.mask == 0) {
            if (x == 0) {
                ssg_effects.stop();
            } else if (ssg_effects.start(x)) {
                state.parts[ssg_effect_part].mask |= mask_effect;
            }
        }
        break;
    case 0xD5:
        // The sum wraps at 16 bits.
        part.detune = static_cast<std::int16_t>(static_cast<std::uint16_t>(part.detune + operand_word(0)));
        break;
    case 0xDB:
        state.status = static_cast<std::uint8_t>(state.status + x);
        break;
    case 0xDC:
        state.status = x;
        break;
    case 0xDF:
        // The current `measure_tick` is kept. If it already passed the new length, the next
        // measure waits for the tick to wrap.
        state.measure_length = x;
        break;
    case 0xE2:
        // The result floors at 0; 255 is never the binding bound here.
        part.volume = clamp_byte(part.volume - x, 255);
        break;
    case 0xE3:
        part.volume = clamp_byte(part.volume + x, max_volume(index));
        break;
    case 0xE7:
        if (index != rhythm_part) part.transpose = static_cast<std::int8_t>(static_cast<std::uint8_t>(part.transpose + x));
        break;
    case 0xF3:
        // FM volumes step by 4, the others by 1.
        part.volume = clamp_byte(part.volume - (fm ? 4 : 1), 255);
        break;
    case 0xF4:
        part.volume = clamp_byte(part.volume + (fm ? 4 : 1), max_volume(index));
        break;
    case 0xF5:
        part.transpose = static_cast<std::int8_t>(x);
        break;
    case 0xF6:
        // 0xF6 has no operands, so the loop point is the byte after it.
        part.loop = position;
        break;
    case 0xF7: {
        // Loop escape: leave on the last pass, after the loop end the word names.
        const std::uint16_t end = operand_word(0);
        // `end` is the position of the matching 0xF8 byte: its count is at + 1 and its counter at
        // + 2, and + 5 is just past its four operands. Example: count 3 and counter 2 leave the
        // loop on the third pass.
        const std::uint8_t count = get(static_cast<std::uint16_t>(end + 1));
        const std::uint8_t counter = get(static_cast<std::uint16_t>(end + 2));
        if (counter == static_cast<std::uint8_t>(count - 1)) position = static_cast<std::uint16_t>(end + 5);
        break;
    }
    case 0xF8: {
        // Loop end: count, counter (kept in the song), the loop start's word.
        const std::uint8_t count = operands[0];
        const auto back = static_cast<std::uint16_t>(operand_word(2) + 3);
        // A count of 0 repeats forever and marks the part as past its loop point for `loop_check`.
        if (count == 0) {
            part.status = 1;
            position = back;
            break;
        }
        const auto counter = static_cast<std::uint8_t>(operands[1] + 1);
        // The incremented counter is stored in the song's own operand byte. Example: count 2
        // stores 1 and jumps back, then stores 2 and falls through. The counter then stays at 2
        // until a 0xF9 zeroes it.
        put(static_cast<std::uint16_t>(start + 2), counter);
        if (counter != count) position = back;
        break;
    }
    case 0xF9:
        // Zeroes the counter byte of the 0xF8 whose position the word names.
        put(static_cast<std::uint16_t>(operand_word(0) + 2), 0);
        break;
    case 0xFA:
        part.detune = static_cast<std::int16_t>(operand_word(0));
        break;
    case 0xFD:
        // Set directly, without the clamp of the step commands.
        part.volume = x;
        break;
    case 0xFF:
        if (fm || index == adpcm_part) part.voice = x;
        break;
    default:
        break;
    }
    // Every command except an unmasked portamento emits here, after its effects, with the operands
    // as read.
    emit(Kind::command, index, start, byte, std::move(operands));
    return false;
}

}  // namespace vesk::portable::pmd
