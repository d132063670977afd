/*
 * Plays the SSG parts of a sequence. event() sends commands and notes to per-part state, and
 * tick() runs twice per sequence step, before and after, to release gates and to advance
 * portamento, software LFOs and envelopes. A note start picks a period from the transposed note
 * byte and restarts the envelope and LFOs through prepare(). It then sets the gate, volume, pitch
 * and key-on, in that order. Every driver write goes through write(), which updates the register
 * copy, mirrors the value to the sequence's SSG effects and passes it to the chip callback when
 * one is set.
 */
#include "sound/pmd_musical_ssg.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vesk::portable::pmd {

namespace {

// A low nibble of 0x0F marks a rest at any octave, so 0x0F and 0x3F both rest.
constexpr std::uint8_t ssg_rest_nibble = 0x0F;
// Song byte that, when it directly follows a note, gives that note a gate of zero (see gate()).
constexpr std::uint8_t ssg_legato = 0xC1;
// Song byte that, when it directly follows a note, sets key_state to 2, so tick() never releases
// that note at its gate; as a command it sets tie, so the next prepare() skips the envelope
// restart.
constexpr std::uint8_t ssg_tie = 0xFB;

bool ssg_rest(std::uint8_t note) { return (note & 0x0F) == ssg_rest_nibble; }

// Both software LFOs of a part: the flag bits and timer-A mode bit that belong to each.
struct SsgLfoBits {
    std::uint8_t pitch, volume, keep, timer_a;
};
// Index 0 belongs to lfo_a and index 1 to lfo_b, matching ssg_lfo().
constexpr SsgLfoBits ssg_lfo_bits[2] = {
    {lfo_a_pitch, lfo_a_volume, lfo_a_keep, ssg_mode_lfo_a_timer_a},
    {lfo_b_pitch, lfo_b_volume, lfo_b_keep, ssg_mode_lfo_b_timer_a},
};

MusicalLfo& ssg_lfo(MusicalSsgPart& part, std::uint32_t which) { return which == 0 ? part.lfo_a : part.lfo_b; }

// (x - 16), doubled when negative: the extended envelope's counter reload of decay and sustain.
std::uint8_t doubled_reload(std::uint8_t rate) {
    // Example: rate 20 gives 4, and rate 10 gives -12. The negative value is stored as an unsigned
    // byte and read back as signed by envelope_tick(), where a non-positive counter counts up.
    const int c = rate - 16;
    return static_cast<std::uint8_t>(c < 0 ? 2 * c : c);
}

// A normal envelope's level step down: -14..15 decrease by one, anything else becomes -15.
void step_down(SsgEnvelope& e) {
    // Example: level 3 becomes 2, while -15 and 16 both become -15, so repeated steps bottom out
    // at -15.
    e.level = e.level >= -14 && e.level <= 15 ? static_cast<std::int8_t>(e.level - 1) : std::int8_t{-15};
}

// Both LFOs start with change_count -1 and change_times 255, the same values command B7 sets when
// its count is zero.
MusicalSsgPart fresh_ssg_part() {
    MusicalSsgPart part;
    for (MusicalLfo* lfo : {&part.lfo_a, &part.lfo_b}) {
        lfo->change_count = -1;
        lfo->change_times = 255;
    }
    return part;
}

}  // namespace

std::uint8_t note_gate(std::uint8_t ticks, std::uint8_t ratio, std::uint8_t random_gate, std::uint16_t x,
                       std::uint8_t min_length, std::uint8_t length) {
    // The sum is truncated to 8 bits. Example: ticks 2, ratio 128 and length 48 give 2 + 24 = 26.
    auto g = static_cast<std::uint8_t>(ticks + ((ratio * length) >> 8));
    if (random_gate != 0) {
        // With bit 7 set the random amount shortens the gate, floored at 0; otherwise it lengthens
        // it, wrapping at 8 bits.
        g = (random_gate & 0x80) != 0 ? static_cast<std::uint8_t>(std::max(g - x, 0)) : static_cast<std::uint8_t>(g + x);
    }
    // A minimum length caps the gate at length - min_length and zeroes it for notes shorter than
    // the minimum. Example: gate 26, length 48, min_length 30 gives min(26, 18) = 18.
    if (min_length != 0) g = length < min_length ? 0 : std::min<std::uint8_t>(g, static_cast<std::uint8_t>(length - min_length));
    return g;
}

// Adds the whole step, then spends the remainder one unit per call. Example: delta 10 over 4 calls
// has step 2 and rest 2, giving 3, 3, 2, 2.
void slide_once(std::int16_t& slide, std::int16_t step, std::int16_t& rest) {
    slide = static_cast<std::int16_t>(slide + step);
    if (rest > 0) {
        --rest;
        ++slide;
    } else if (rest < 0) {
        ++rest;
        --slide;
    }
}

MusicalSsg::MusicalSsg(Sequence& sequence_) : sequence(sequence_) { parts.fill(fresh_ssg_part()); }

// registers.at() rejects a register index outside the copy before anything reaches the chip.
void MusicalSsg::write(std::uint8_t reg, std::uint8_t value) {
    registers.at(reg) = value;
    sequence.ssg_effects.mirror(reg, value);
    if (chip) chip(SsgWrite{reg, value});
}

// Updates the register copy and the effect mirror, but sends nothing to the chip.
void MusicalSsg::mirror(std::uint8_t reg, std::uint8_t value) {
    registers.at(reg) = value;
    sequence.ssg_effects.mirror(reg, value);
}

// Output path for effects. It does not mirror back to the effects, but records noise-period writes
// so key() can tell whether register 6 needs rewriting.
void MusicalSsg::effect_write(SsgWrite w) {
    registers.at(w.reg) = w.value;
    if (w.reg == 6) noise_written = w.value;
    if (chip) chip(w);
}

void MusicalSsg::start() {
    parts.fill(fresh_ssg_part());
    note_started.fill(false);
    volume_down = noise = tie = one_shot_pending = 0;
    // The noise period is cleared only when no effect holds priority, so a playing effect keeps
    // its noise.
    if (sequence.ssg_effects.priority == 0) {
        noise_written = 0;
        write(6, 0);
    }
}

void MusicalSsg::stop() {
    const bool effect = sequence.ssg_effects.priority != 0;
    // 0xBF turns off every tone and noise enable. With an effect active, bits 2 and 5 (index 2's
    // tone and noise) keep their current values.
    write(7, effect ? static_cast<std::uint8_t>((registers[7] & 0x24) | 0x9B) : std::uint8_t{0xBF});
}

void MusicalSsg::event(const Event& e) {
    // Command C0 with a two-byte payload adjusts the shared volume_down for every part, before the
    // part filter. FD sets it outright, and FC adds a signed delta clamped to 0..255, where a
    // delta of 0 resets it.
    if (e.kind == Kind::command && e.byte == 0xC0 && e.payload.size() >= 2) {
        const std::uint8_t x = e.payload[0];
        const auto d = static_cast<std::int8_t>(e.payload[1]);
        if (x == 0xFD) {
            volume_down = e.payload[1];
        } else if (x == 0xFC) {
            volume_down = d == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::clamp(volume_down + d, 0, 255));
        }
    }
    if (!is_ssg_part(e.part)) return;
    const std::uint32_t index = e.part - first_ssg_part;
    switch (e.kind) {
    case Kind::command: command(index, e); break;
    case Kind::note:
    case Kind::portamento: note(index, e); break;
    // Any other event kind marks the part as not sounding, so release() leaves it alone.
    default: parts[index].note = 255; break;
    }
}

std::uint16_t MusicalSsg::frequency(std::uint8_t note_byte) {
    const std::uint32_t octave = note_byte >> 4;
    const std::uint16_t base = periods.at(note_byte & 0x0F);
    std::uint32_t period = base >> octave;
    // Rounds the halved period by the last bit shifted out. Example: a base of 1001 at octave 1
    // gives 500 + 1 = 501.
    if (octave > 0 && ((base >> (octave - 1)) & 1) != 0) ++period;
    return static_cast<std::uint16_t>(period);
}

std::uint8_t MusicalSsg::transpose(std::uint32_t index, std::uint8_t note_byte) const {
    const PartState& s = state(index);
    return transpose_note(note_byte, s.transpose, s.transpose2);
}

std::uint32_t MusicalSsg::clocks(std::uint32_t index, std::uint8_t mode) const {
    // With the mode bit clear, LFOs and envelopes step once per tick. Otherwise they step once per
    // timer-A tick elapsed since timer_a_mark(), taken modulo 256, which can be zero.
    if ((parts.at(index).modes & mode) == 0) return 1;
    return static_cast<std::uint8_t>(sequence.state.timer_a_ticks - timer_a_mark());
}

std::uint8_t MusicalSsg::prepare(std::uint32_t index, std::uint8_t n) {
    MusicalSsgPart& part = parts.at(index);
    // A note nibble of 12 repeats the previous full note byte, octave included.
    if ((n & 0x0F) == 12) n = part.last_note;
    part.last_note = n;
    bool retrigger = false;
    if (!ssg_rest(n)) {
        part.slide = 0;
        // A sounding note clears any slide and restarts the envelope unless a tie command came
        // before it.
        retrigger = tie == 0;
    }
    if (retrigger) start_envelope(part.envelope);
    for (std::uint32_t which = 0; which < 2; ++which) {
        const SsgLfoBits& bits = ssg_lfo_bits[which];
        if ((part.flags & (bits.pitch | bits.volume)) == 0) continue;
        MusicalLfo& lfo = ssg_lfo(part, which);
        // A restart resets an active LFO unless its keep bit is set, then advances it once so the
        // first pitch and volume already include it.
        if (retrigger && (part.flags & bits.keep) == 0) reset_lfo(lfo);
        advance_lfo(lfo, clocks(index, bits.timer_a));
    }
    return n;
}

void MusicalSsg::note(std::uint32_t index, const Event& e) {
    MusicalSsgPart& part = parts.at(index);
    note_started.at(index) = true;
    // A masked part is silenced and forgets its note. Its one-shot volume survives only if the
    // one-shot was set for this very note.
    if (sequence.masked(first_ssg_part + index)) {
        part.period = 0;
        part.last_note = part.key_state = part.note = 255;
        if (one_shot_pending == 0) part.one_shot_volume = 0;
        tie = one_shot_pending = 0;
        return;
    }
    // Clears any slide left from an earlier portamento; a portamento event sets the flag again
    // below.
    part.flags = static_cast<std::uint8_t>(part.flags & ~portamento_running);
    const bool pitch_lfo = (part.flags & (lfo_a_pitch | lfo_b_pitch)) != 0;
    // The period of a transposed note; a rest keeps the period only under a pitch LFO.
    const auto target = [&](std::uint8_t transposed, std::uint16_t current) -> std::uint16_t {
        if (ssg_rest(transposed)) return pitch_lfo ? current : 0;
        return frequency(transposed);
    };
    const auto begin = [&](std::uint8_t note_byte) {
        const std::uint8_t t = transpose(index, prepare(index, note_byte));
        part.period = target(t, part.period);
        part.note = ssg_rest(t) ? std::uint8_t{255} : t;
    };
    std::uint8_t length = 0;
    std::uint16_t next = 0;
    // A note event carries its length in payload[0], and the following song byte is 2 past it. A
    // portamento event carries start note, end note and length, and the following byte is 4 past
    // it.
    if (e.kind == Kind::note) {
        begin(e.byte);
        length = e.payload.at(0);
        next = static_cast<std::uint16_t>(e.position + 2);
    } else {
        begin(e.payload.at(0));
        const std::uint16_t start = part.period;
        const std::uint16_t end = target(transpose(index, e.payload.at(1)), part.period);
        length = e.payload.at(2);
        if (length == 0) throw std::invalid_argument("SSG zero portamento duration");
        part.flags |= portamento_running;
        // Example: start 500, end 460, length 3 gives delta -40, step -13 and rest -1 (division
        // truncates toward zero), so the slides are -14, -13 and -13.
        const auto delta = static_cast<std::int16_t>(end - start);
        part.slide_step = static_cast<std::int16_t>(delta / length);
        part.slide_rest = static_cast<std::int16_t>(delta % length);
        next = static_cast<std::uint16_t>(e.position + 4);
    }
    gate(index, length, next);
    const bool rest = part.note == 255;
    // A one-shot volume lasts one sounding note. A later sounding note with no pending one-shot
    // drops it, while rests keep it.
    if (part.one_shot_volume != 0 && !rest && one_shot_pending == 0) part.one_shot_volume = 0;
    volume(index);
    pitch(index);
    if (!rest) key(index);
    tie = one_shot_pending = 0;
    // The byte after the note decides whether tick() may release it at its gate.
    part.key_state = sequence.song().at(next) == ssg_tie ? 2 : 0;
}

void MusicalSsg::key(std::uint32_t index) {
    // 9 << index covers the part's tone enable bit (index) and noise enable bit (index + 3); the
    // bits set in mix are cleared, which turns those sources on. Example: index 1 with mix 0x02
    // sets 0x10 and clears 0x02.
    const auto bits = static_cast<std::uint8_t>(9u << index);
    write(7, static_cast<std::uint8_t>((registers[7] | bits) & ~(parts.at(index).mix & bits)));
    // The noise period is sent only when it changed and no effect is requested.
    if (noise != noise_written && sequence.ssg_effects.requested == 255) {
        write(6, noise);
        noise_written = noise;
    }
}

void MusicalSsg::release(std::uint32_t index) {
    MusicalSsgPart& part = parts.at(index);
    if (part.note == 255) return;
    // An extended envelope enters its release stage 4, and a normal one its release stage 2.
    if (part.envelope.extended()) {
        part.envelope.ext_stage = 4;
    } else {
        part.envelope.stage = 2;
    }
}

void MusicalSsg::gate(std::uint32_t index, std::uint8_t length, std::uint16_t position) {
    MusicalSsgPart& part = parts.at(index);
    if (sequence.song().at(position) == ssg_legato) {
        part.gate = 0;
        return;
    }
    // random() receives the low 7 bits of random_gate plus one; bit 7 only picks the sign in
    // note_gate().
    const std::uint16_t x = part.random_gate != 0 ? random((part.random_gate & 0x7Fu) + 1) : 0;
    part.gate = note_gate(part.gate_ticks, part.gate_ratio, part.random_gate, x, part.min_length, length);
}

void MusicalSsg::volume(std::uint32_t index) {
    MusicalSsgPart& part = parts.at(index);
    const SsgEnvelope& env = part.envelope;
    // A normal envelope in stage 3, or an extended one in stage 0, leaves the volume register
    // untouched.
    if ((!env.extended() && env.stage == 3) || (env.extended() && env.ext_stage == 0)) return;
    const auto reg = static_cast<std::uint8_t>(8 + index);
    // One-shot volumes are stored plus one so that zero means none.
    std::uint32_t v = part.one_shot_volume != 0 ? part.one_shot_volume - 1u : state(index).volume;
    // Each attenuation scales by (256 - x) / 256. Example: volume 15 with volume_down 64 gives 15
    // * 192 >> 8 = 11.
    if (volume_down != 0) v = v * (256u - volume_down) >> 8;
    const std::uint8_t fade = sequence.state.fade_level;
    if (fade != 0) v = v * (256u - fade) >> 8;
    if (v == 0) return write(reg, 0);
    int r = 0;
    if (env.extended()) {
        // Extended levels scale the volume by (level + 1) / 16, rounded. Example: level 7 with v
        // 11 gives (88 + 8) >> 4 = 6.
        r = env.level == 0 ? 0 : ((env.level + 1) * static_cast<int>(v) + 8) >> 4;
    } else {
        r = std::min(static_cast<int>(v) + env.level, 15);
        if (r < 0) r = 0;
    }
    // A zero result is written before the LFO offsets are added, so a volume LFO cannot lift a
    // silent part.
    if (r == 0) return write(reg, 0);
    if ((part.flags & lfo_a_volume) != 0) r += part.lfo_a.value;
    if ((part.flags & lfo_b_volume) != 0) r += part.lfo_b.value;
    write(reg, static_cast<std::uint8_t>(std::clamp(r, 0, 15)));
}

void MusicalSsg::pitch(std::uint32_t index) {
    const MusicalSsgPart& part = parts.at(index);
    // A period of 0 (masked part, or rest without pitch LFO) leaves the period registers as they
    // are.
    if (part.period == 0) return;
    auto p = static_cast<std::int16_t>(part.period + part.slide);
    const std::int16_t detune = state(index).detune;
    std::int16_t offset = 0;
    if ((part.flags & lfo_a_pitch) != 0) offset = static_cast<std::int16_t>(offset + part.lfo_a.value);
    if ((part.flags & lfo_b_pitch) != 0) offset = static_cast<std::int16_t>(offset + part.lfo_b.value);
    if ((part.modes & ssg_mode_proportional) == 0) {
        // Positive detune or LFO values lower the period, which raises the pitch.
        p = static_cast<std::int16_t>(p - detune - offset);
    } else {
        for (const std::int16_t amount : {detune, offset}) {
            if (amount == 0) continue;
            // About p x amount / 4096, rounded away from zero; the product wraps at 32 bits.
            const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) * static_cast<std::uint32_t>(amount) * 16u);
            const std::int32_t shifted = x >> 16;
            // Example: p 1000 with amount 41 gives 656000 >> 16 = 10, so p becomes 989; amount -41
            // gives -11 - 1, so p becomes 1012.
            p = static_cast<std::int16_t>(p - (x >= 0 ? shifted + 1 : shifted - 1));
        }
    }
    // Clamped to the 12-bit period range, then written as the fine byte at 2 * index and the
    // coarse byte at 2 * index + 1.
    const auto clamped = static_cast<std::uint16_t>(std::clamp<int>(p, 0, 4095));
    write(static_cast<std::uint8_t>(2 * index), static_cast<std::uint8_t>(clamped & 0xFF));
    write(static_cast<std::uint8_t>(2 * index + 1), static_cast<std::uint8_t>(clamped >> 8));
}

void MusicalSsg::start_envelope(SsgEnvelope& e) {
    if (!e.extended()) {
        e.stage = 0;
        e.level = 0;
        e.attack_counter() = e.attack_length();
        // An attack length of 0 skips the attack and starts straight at the decay depth.
        if (e.attack_length() == 0) {
            e.stage = 1;
            e.level = e.decay_depth();
        }
        e.sustain_counter() = e.sustain_rate();
        e.release_counter() = e.release_rate();
        return;
    }
    e.ext_stage = 1;
    // Reloads are read back as signed by envelope_tick(). Example: ar 31 gives 15, and ar 10 gives
    // -6.
    e.counter(1) = static_cast<std::uint8_t>(e.ar() - 16);
    e.counter(2) = doubled_reload(e.dr());
    e.counter(3) = doubled_reload(e.sr());
    e.counter(4) = static_cast<std::uint8_t>(e.rr() * 2 - 16);
    e.level = static_cast<std::int8_t>(e.al());
    // Runs one step at once, so the first volume write of a note already includes the attack.
    envelope_tick(e);
}

void MusicalSsg::envelope_tick(SsgEnvelope& e) {
    if (!e.extended()) {
        switch (e.stage) {
        case 0:
            // Stage 0 counts the attack down, then jumps to stage 1 at the decay depth.
            if (--e.attack_counter() == 0) {
                e.stage = 1;
                e.level = e.decay_depth();
            }
            break;
        case 2:
            // A zero release rate drops straight to -15 instead of stepping.
            if (e.release_counter() == 0) {
                e.level = -15;
            } else if (--e.release_counter() == 0) {
                e.release_counter() = e.release_rate();
                step_down(e);
            }
            break;
        default:
            // A zero sustain counter holds the level.
            if (e.sustain_counter() != 0 && --e.sustain_counter() == 0) {
                e.sustain_counter() = e.sustain_rate();
                step_down(e);
            }
            break;
        }
        return;
    }
    if (e.ext_stage == 0) return;
    // Any stage above 4 runs as release.
    const std::uint32_t stage = std::min<std::uint32_t>(e.ext_stage, 4);
    std::uint8_t& counter = e.counter(stage);
    const std::uint8_t rates[5] = {0, e.ar(), e.dr(), e.sr(), e.rr()};
    const auto c = static_cast<std::int8_t>(counter);
    // A non-positive counter counts up once per tick, and only while its rate is nonzero, so a
    // zero rate freezes the stage. A positive counter is the step size. Example: reload -6 counts
    // for 7 ticks and then steps by 1, which is one step per 8 ticks.
    if (c <= 0) {
        if (rates[stage] != 0) ++counter;
        return;
    }
    switch (stage) {
    case 1:
        if (e.level + c <= 14) {
            e.level = static_cast<std::int8_t>(e.level + c);
            counter = static_cast<std::uint8_t>(e.ar() - 16);
        } else {
            e.level = 15;
            // Attack ends at 15 and skips decay when sl is 15.
            e.ext_stage = e.sl() == 15 ? 3 : 2;
        }
        break;
    case 2:
        // Decay settles at sl and enters sustain once another step would go below sl or below
        // zero.
        if (e.level < c || e.level - c < e.sl()) {
            e.level = static_cast<std::int8_t>(e.sl());
            e.ext_stage = 3;
        } else {
            e.level = static_cast<std::int8_t>(e.level - c);
            counter = doubled_reload(e.dr());
        }
        break;
    case 3:
        e.level = static_cast<std::int8_t>(std::max(e.level - c, 0));
        counter = doubled_reload(e.sr());
        break;
    default:
        e.level = static_cast<std::int8_t>(std::max(e.level - c, 0));
        counter = static_cast<std::uint8_t>(e.rr() * 2 - 16);
        break;
    }
}

bool MusicalSsg::envelope(SsgEnvelope& e, std::uint32_t ticks) {
    const std::int8_t before = e.level;
    for (std::uint32_t i = 0; i < ticks; ++i) envelope_tick(e);
    // Only the net change counts, so steps that return to the starting level report false.
    return e.level != before;
}

void MusicalSsg::tick(std::uint32_t part_index, bool before) {
    if (!is_ssg_part(part_index)) return;
    const std::uint32_t index = part_index - first_ssg_part;
    MusicalSsgPart& part = parts[index];
    const PartState& s = state(index);
    if (before) {
        note_started[index] = false;
        // In the pre-step pass a masked part is marked released and nothing else happens.
        if (s.mask != 0) {
            part.key_state = 255;
            return;
        }
        const std::uint8_t left = s.length;
        if (part.key_state == 0) {
            // Releases once the remaining length minus one is at most the gate, then sets
            // key_state to 255 so the release happens once. Example: gate 3 releases when 4 ticks
            // remain.
            if (part.gate < static_cast<std::uint8_t>(left - 1)) return;
            release(index);
            part.key_state = 255;
        }
        // Portamento stops with the note's last tick.
        if (left == 1) part.flags = static_cast<std::uint8_t>(part.flags & ~portamento_running);
        return;
    }
    // Skipped on a tick where a note started, since note() already set pitch and volume.
    if (note_started[index] || s.mask != 0) return;
    std::uint8_t changed = part.flags & portamento_running;
    for (std::uint32_t which = 0; which < 2; ++which) {
        const SsgLfoBits& bits = ssg_lfo_bits[which];
        const auto acting = static_cast<std::uint8_t>(bits.pitch | bits.volume);
        if ((part.flags & acting) == 0) continue;
        if (advance_lfo(ssg_lfo(part, which), clocks(index, bits.timer_a))) changed |= part.flags & acting;
    }
    if ((changed & (portamento_running | lfo_a_pitch | lfo_b_pitch)) != 0) {
        if ((part.flags & portamento_running) != 0) {
            slide_once(part.slide, part.slide_step, part.slide_rest);
        }
        pitch(index);
    }
    const std::uint32_t envelope_ticks = clocks(index, ssg_mode_envelope_timer_a);
    // An envelope change rewrites the volume, and that rewrite already includes the volume LFOs
    // and fade.
    if (envelope_ticks != 0 && envelope(part.envelope, envelope_ticks)) {
        volume(index);
        return;
    }
    if ((changed & (lfo_a_volume | lfo_b_volume)) != 0 || sequence.state.fade_speed != 0) volume(index);
}

void MusicalSsg::command(std::uint32_t index, const Event& e) {
    MusicalSsgPart& part = parts.at(index);
    // Reads payload byte i with a checked index.
    const auto x = [&](std::size_t i) { return e.payload.at(i); };
    const auto set_mode = [&](std::uint8_t bit) {
        // Bit 0 of the first byte sets or clears the given mode bit.
        part.modes = static_cast<std::uint8_t>((part.modes & ~bit) | ((x(0) & 1) != 0 ? bit : 0));
    };
    const auto set_switch = [&](std::uint32_t shift, MusicalLfo& lfo) {
        // Writes a 3-bit field of flags at the shift: 0 for LFO A, 4 for LFO B. Values of 8 or
        // more become 1.
        const std::uint8_t value = x(0) < 8 ? x(0) : 1;
        part.flags = static_cast<std::uint8_t>((part.flags & ~(0x07u << shift)) | (value << shift));
        reset_lfo(lfo);
    };
    const auto set_lfo = [&](MusicalLfo& lfo) {
        lfo.delay = x(0);
        lfo.speed = x(1);
        lfo.depth = static_cast<std::int8_t>(x(2));
        lfo.time = x(3);
        reset_lfo(lfo);
    };
    const auto set_delay = [&](MusicalLfo& lfo) {
        lfo.delay = lfo.delay_count = x(0);
        reset_lfo(lfo);
    };
    const auto set_depth_change = [&](MusicalLfo& lfo) {
        lfo.change_speed_count = lfo.change_speed = x(0);
        if (e.payload.size() > 1) lfo.depth_change = static_cast<std::int8_t>(x(1));
    };
    // Codes below B1 are rejected; codes at or above it that are not listed are ignored.
    if (e.byte < 0xB1) throw std::invalid_argument("unrecovered musical SSG command " + std::to_string(e.byte));
    SsgEnvelope& env = part.envelope;
    switch (e.byte) {
    case 0xB1: part.random_gate = x(0); break;
    case 0xB3: part.min_length = x(0); break;
    case 0xB7: {
        // Bit 7 picks LFO B, and a count of 0 becomes 255.
        MusicalLfo& lfo = (x(0) & 0x80) != 0 ? part.lfo_b : part.lfo_a;
        const std::uint8_t n = x(0) & 0x7F;
        lfo.change_times = n != 0 ? n : 255;
        lfo.change_count = static_cast<std::int8_t>(lfo.change_times);
        break;
    }
    case 0xB9: set_delay(part.lfo_b); break;
    case 0xBB: set_mode(ssg_mode_lfo_b_timer_a); break;
    case 0xBC: part.lfo_b.shape = x(0); break;
    case 0xBD: set_depth_change(part.lfo_b); break;
    case 0xBE: set_switch(4, part.lfo_b); break;
    case 0xBF: set_lfo(part.lfo_b); break;
    case 0xC0:
        // The C0 volume forms are handled in event(). Here only value 1, on a part whose mask is
        // mask_command, turns off the part's tone and noise.
        if (x(0) == 1 && state(index).mask == mask_command)
            write(7, static_cast<std::uint8_t>(registers[7] | (9u << index)));
        break;
    case 0xC2: set_delay(part.lfo_a); break;
    case 0xC4: part.gate_ratio = x(0); break;
    case 0xC9: set_mode(ssg_mode_envelope_timer_a); break;
    case 0xCA: set_mode(ssg_mode_lfo_a_timer_a); break;
    case 0xCB: part.lfo_a.shape = x(0); break;
    case 0xCC: set_mode(ssg_mode_proportional); break;
    case 0xCD: {
        const std::uint8_t ar = x(0), dr = x(1), sr = x(2), slrr = x(3), al = x(4);
        env.ar() = ar & 31;
        env.dr() = dr & 31;
        env.sr() = sr & 31;
        env.rr() = slrr & 15;
        // The sustain level is inverted, so a high nibble of 0 gives sl 15 and skips decay.
        // Example: 0x2A gives rr 10 and sl 13.
        env.sl() = static_cast<std::uint8_t>((slrr >> 4) ^ 15);
        env.al() = al & 15;
        if (!env.extended()) {
            env.stage = 255;
            env.ext_stage = 4;
            env.level = 0;
        }
        break;
    }
    case 0xD0: {
        const auto n = static_cast<std::uint8_t>(noise + x(0));
        // A sum with bit 7 set clamps to 0, and anything above 31 clamps to 31. Example: 30 + 5
        // gives 31.
        noise = (n & 0x80) != 0 ? 0 : std::min<std::uint8_t>(n, 31);
        break;
    }
    case 0xD6: set_depth_change(part.lfo_a); break;
    case 0xDD:
        // Both one-shot forms keep the volume within 0..15 before adding one.
        part.one_shot_volume = static_cast<std::uint8_t>(std::max(state(index).volume - x(0), 0) + 1);
        one_shot_pending = 1;
        break;
    case 0xDE:
        part.one_shot_volume = static_cast<std::uint8_t>(std::min(state(index).volume + x(0), 15) + 1);
        one_shot_pending = 1;
        break;
    case 0xED: part.mix = x(0); break;
    case 0xEE: noise = x(0); break;
    case 0xEF:
        // Direct writes reach only registers 0..13.
        if (x(0) <= 13) write(x(0), x(1));
        break;
    case 0xF0: {
        const std::uint8_t al = x(0), dd = x(1), sr = x(2), rr = x(3);
        const bool was_extended = env.extended();
        env.attack_length() = env.attack_counter() = al;
        env.bytes[1] = dd;
        env.sustain_rate() = env.sustain_counter() = sr;
        env.release_rate() = env.release_counter() = rr;
        // A part leaving the extended form starts in stage 2 at level -15, where it stays until
        // its next note restarts the envelope.
        if (was_extended) {
            env.stage = 2;
            env.level = -15;
        }
        break;
    }
    case 0xF1: set_switch(0, part.lfo_a); break;
    case 0xF2: set_lfo(part.lfo_a); break;
    case 0xFB: tie = 1; break;
    case 0xFE:
        // Setting fixed gate ticks also cancels any random gate.
        part.gate_ticks = x(0);
        part.random_gate = 0;
        break;
    default: break;
    }
}

}  // namespace vesk::portable::pmd
