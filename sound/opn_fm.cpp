/*
 * Drives the FM operators of both chips from log-sine and power lookup tables, which are built
 * once and shared. Register writes store raw fields and mark a channel dirty. `update_channel`
 * later derives each operator's phase increment, envelope rates and levels from those fields, the
 * LFO pitch position and, for channel 3 in its special mode, the per-slot F-numbers. On each
 * `clock` the engine advances the LFO and the envelope counter. It then computes every active
 * channel's four slots through its algorithm and sums the results per side into clamped outputs.
 * Key writes refresh a dirty channel first, so a key-on sees the current attack rate.
 */
#include "sound/opn_fm.hpp"

#include <algorithm>
#include <cmath>

namespace vesk::portable::opn {

namespace {
// Attenuation is in 1/256 steps of a halving, so 13 × 256 shifts the 13-bit mantissa (at most
// 0x7FF << 2) to zero.
constexpr uint32_t kPowerLimit = 13 * 256;  // attenuations at and above give 0
// The power table runs on to the largest log-sine value plus the largest
// envelope (831 << 2), zeros past kPowerLimit, so a lookup needs no bound check.
constexpr uint32_t kPowerTable = 8192;
}  // namespace

struct FmTables {
    std::array<uint16_t, 512> log_sine{};
    std::array<int16_t, kPowerTable> power{};
};

namespace {

FmTables build_tables() {
    FmTables t;
    constexpr double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < 256; ++i) {
        // Samples the sine at the midpoints of 1024 steps of a full wave; -log2 × 256 turns it
        // into attenuation units. The largest entry, at i = 0, is near 2,137.
        const double s = std::sin((2.0 * i + 1.0) * pi / 1024.0);
        const auto v = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
        t.log_sine[i] = v;
        t.log_sine[511 - i] = v;  // second quarter mirrors the first
    }
    std::array<uint16_t, 256> exponent{};
    for (uint32_t i = 0; i < 256; ++i) {
        exponent[i] = static_cast<uint16_t>(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    for (uint32_t l = 0; l < kPowerLimit; ++l) {
        // Inverting the fraction makes l = 0 the largest value. The whole part, l >> 8, is a right
        // shift, so l = 256 gives 2045 << 2 >> 1 = 4090. Entries from kPowerLimit to 8191 stay
        // zero from value-initialisation.
        const uint32_t mantissa = (exponent[255 - (l & 0xFF)] | 0x400u) << 2;
        t.power[l] = static_cast<int16_t>(mantissa >> (l >> 8));
    }
    return t;
}

const FmTables& tables() {
    // Built on first use; every engine then shares the same tables.
    static const FmTables t = build_tables();
    return t;
}

// Frequency detune by key code for DT 1..3 (DT 0 is none; 5..7 negate 1..3).
constexpr uint8_t kDetune[3][32] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Envelope increments: rates below 48 step on every 2^(11 - rate/4)-th
// envelope clock by the low pattern; rates 48..59 step every clock by the
// high pattern shifted left by rate/4 - 12; rates 60..63 add 8.
constexpr uint8_t kPatternLow[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
// Each row gives eight increments indexed by the low three bits of the envelope counter; the row
// is the rate's low two bits.
constexpr uint8_t kPatternHigh[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};

// Worked example: rate 20 has shift 6, so it steps only when the counter is a multiple of 64, by
// kPatternLow[0][(counter >> 6) & 7]. Rate 52 adds 2 on every clock. Rates 0 and 1 never move.
inline uint32_t envelope_increment(uint32_t rate, uint32_t counter) {
    if (rate < 2) return 0;
    if (rate < 48) {
        const uint32_t shift = 11 - (rate >> 2);
        if ((counter & ((1u << shift) - 1)) != 0) return 0;
        return kPatternLow[rate & 3][(counter >> shift) & 7];
    }
    if (rate < 60) return static_cast<uint32_t>(kPatternHigh[rate & 3][counter & 7]) << ((rate >> 2) - 12);
    return 8;
}

// FM samples per LFO step for register 0x22 rates 0..7 (3.98 .. 72.2 Hz).
constexpr uint32_t kLfoPeriod[8] = {109, 78, 72, 68, 63, 45, 9, 6};
// Amplitude-modulation depth as a right shift of the 126..0..126 triangle.
constexpr uint32_t kAmShift[4] = {31, 3, 1, 0};
// Pitch-modulation depth: (2^(cents/1200) - 1) * 65536 for 0, 3.4, 6.7, 10,
// 14, 20, 40 and 80 cents.
constexpr int32_t kPmScale[8] = {0, 129, 254, 380, 532, 761, 1532, 3099};
// Register offset index (0x0, 0x4, 0x8, 0xC) to slot index.
constexpr uint32_t kSlotOfOffset[4] = {0, 2, 1, 3};

// Gives a 5-bit key code: block in bits 2..4, F-number bit 10 in bit 1, and in bit 0 a bit derived
// from F-number bits 7..9. Example: fnum 0x600 at block 4 gives 16 | 2 | 1 = 19.
uint32_t key_code(uint16_t fnum, uint8_t block) {
    const uint32_t f11 = (fnum >> 10) & 1;
    const uint32_t f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
    const uint32_t n3 = f11 ? (f10 | f9 | f8) : (f10 & f9 & f8);
    return (static_cast<uint32_t>(block) << 2) | (f11 << 1) | n3;
}

}  // namespace

namespace fm_tables {
uint32_t log_sine(uint32_t index) { return tables().log_sine[index & 0x1FF]; }
int32_t power(uint32_t attenuation) {
    return attenuation < kPowerLimit ? tables().power[attenuation] : 0;
}
// Bits 0..1 pick the row and bit 2 negates, so DT 4 is also zero.
int32_t detune(uint32_t key_code, uint32_t dt) {
    const uint32_t d = dt & 3;
    if (d == 0) return 0;
    const int32_t v = kDetune[d - 1][key_code & 31];
    return (dt & 4) ? -v : v;
}
}  // namespace fm_tables

// On the YM2608 each channel's output is shifted right by 1.
FmEngine::FmEngine(bool opna) : tables_(&tables()), opna_(opna), output_shift_(opna ? 1 : 0) {
    reset();
}

void FmEngine::reset() {
    channels_ = {};
    // Both pan bits start on and every channel is re-derived from the cleared registers.
    for (auto& ch : channels_) {
        ch.left = true;
        ch.right = true;
        ch.dirty = true;
    }
    special_fnum_ = {};
    special_block_ = {};
    fnum_latch_ = {};
    special_latch_ = 0;
    channel3_mode_ = 0;
    csm_release_ = false;
    six_channels_ = false;
    eg_divider_ = 0;
    eg_counter_ = 0;
    lfo_enabled_ = false;
    lfo_rate_ = 0;
    lfo_divider_ = 0;
    lfo_step_ = 0;
    out_left_ = 0;
    out_right_ = 0;
    for (uint32_t i = 0; i < channels_.size(); ++i) update_channel(i);
}

void FmEngine::write(uint32_t bank, uint8_t reg, uint8_t value) {
    // Only 0x30..0xB6 are handled, and bank 1 only on the YM2608.
    if (bank > 1 || (bank == 1 && !opna_) || reg < 0x30 || reg > 0xB6) return;
    const uint32_t within = reg & 3;
    if (reg >= 0xA0 && reg < 0xB0) {
        const uint32_t group = (reg >> 2) & 3;  // 0 fnum low, 1 latch, 2 special low, 3 special latch
        if (group == 1) {
            // The latch (0xA4..0xA6) only stores block and high F-number bits; a later write to
            // 0xA0..0xA2 applies both. Each bank has its own latch.
            if (within < 3) fnum_latch_[bank] = value & 0x3F;
            return;
        }
        if (group == 3) {
            // The channel-3 slot F-numbers exist only in bank 0 and share one latch.
            if (within < 3 && bank == 0) special_latch_ = value & 0x3F;
            return;
        }
        if (within == 3) return;
        // Worked example: latch 0x22 and value 0x69 give F-number 0x269 and block 4.
        const auto fnum = static_cast<uint16_t>(((group == 0 ? fnum_latch_[bank] : special_latch_) & 7) << 8 | value);
        const auto block = static_cast<uint8_t>(((group == 0 ? fnum_latch_[bank] : special_latch_) >> 3) & 7);
        if (group == 0) {
            FmChannel& ch = channels_[bank * 3 + within];
            ch.fnum = fnum;
            ch.block = block;
            ch.dirty = true;
        } else if (bank == 0) {
            // 0xA8 slot 3, 0xA9 slot 1, 0xAA slot 2.
            constexpr uint32_t slot_of_register[3] = {2, 0, 1};
            special_fnum_[slot_of_register[within]] = fnum;
            special_block_[slot_of_register[within]] = block;
            channels_[2].dirty = true;
        }
        return;
    }
    // Register addresses with low bits 3 have no channel.
    if (within == 3) return;
    FmChannel& ch = channels_[bank * 3 + within];
    if (reg >= 0xB0) {
        if (reg < 0xB4) {
            // Feedback and algorithm are read directly by `channel_output`, so the channel is not
            // marked dirty.
            ch.feedback = (value >> 3) & 7;
            ch.algorithm = value & 7;
        } else if (opna_) {
            ch.left = (value & 0x80) != 0;
            ch.right = (value & 0x40) != 0;
            ch.ams = (value >> 4) & 3;
            ch.pms = value & 7;
            ch.dirty = true;
        }
        return;
    }
    FmOperator& op = ch.op[kSlotOfOffset[(reg >> 2) & 3]];
    switch (reg & 0xF0) {
    case 0x30:
        op.detune = (value >> 4) & 7;
        op.multiple = value & 15;
        break;
    case 0x40:
        op.total_level = value & 0x7F;
        break;
    case 0x50:
        op.key_scale = (value >> 6) & 3;
        op.attack_rate = value & 31;
        break;
    case 0x60:
        op.am_enable = (value & 0x80) != 0;
        // A mask of all ones or zero lets `operator_output` add or drop the AM term without a
        // branch.
        op.am_mask = op.am_enable ? -1 : 0;
        op.decay_rate = value & 31;
        break;
    case 0x70:
        op.sustain_rate = value & 31;
        break;
    case 0x80:
        op.sustain_level = (value >> 4) & 15;
        op.release_rate = value & 15;
        break;
    case 0x90:
        op.ssg_eg = value & 15;
        break;
    default:
        return;
    }
    // Every operator register marks the channel dirty, including SSG-EG (0x90), which is only
    // stored.
    ch.dirty = true;
}

// The low two bits pick the channel, with 3 invalid. Bit 2 selects channels 4..6, which exist only
// on the YM2608. Bits 4..7 are the slot key bits.
void FmEngine::write_key(uint8_t value) {
    uint32_t index = value & 3;
    if (index == 3) return;
    if (value & 4) {
        if (!opna_) return;  // the YM2203 has no channels 4..6
        index += 3;
    }
    FmChannel& ch = channels_[index];
    if (ch.dirty) update_channel(index);
    key_slots(ch, static_cast<uint8_t>(value >> 4));
}

// Acts only on edges: a slot already on or already off is left as it is. Key-on restarts the phase
// at 0 and starts the attack. An attack rate of 62 or more jumps straight to zero attenuation and
// decay.
void FmEngine::key_slots(FmChannel& ch, uint8_t slots) {
    for (uint32_t s = 0; s < 4; ++s) {
        FmOperator& op = ch.op[s];
        const bool on = (slots >> s) & 1;
        if (on && !op.keyed) {
            op.keyed = true;
            op.phase = 0;
            op.envelope = EnvelopePhase::attack;
            if (op.rates[0] >= 62) {
                op.attenuation = 0;
                op.envelope = EnvelopePhase::decay;
            }
        } else if (!on && op.keyed) {
            op.keyed = false;
            op.envelope = EnvelopePhase::release;
        }
    }
}

void FmEngine::write_lfo(uint8_t value) {
    if (!opna_) return;
    const bool enabled = (value & 8) != 0;
    lfo_rate_ = value & 7;
    // Disabling resets the step to 0, so AM holds its deepest point and PM its zero point.
    if (!enabled) {
        lfo_step_ = 0;
        lfo_divider_ = 0;
    }
    if (enabled != lfo_enabled_) {
        // Turning PM on or off changes the derived pitch of every channel.
        for (auto& ch : channels_) ch.dirty = true;
    }
    lfo_enabled_ = enabled;
}

// Mode from timer control bits 6..7. Any non-zero mode gives slots 1..3 of channel 3 their own
// F-numbers; mode 2 is the one `csm_key_on` acts in.
void FmEngine::set_channel3_mode(uint8_t mode) {
    mode &= 3;
    if (mode != channel3_mode_) {
        channel3_mode_ = mode;
        channels_[2].dirty = true;
    }
}

// Keys all four slots of channel 3 and has the next `clock` release them after its output, so a
// CSM key-on lasts one FM sample. Slots already keyed are not restarted.
void FmEngine::csm_key_on() {
    if (channel3_mode_ != 2) return;
    FmChannel& ch = channels_[2];
    if (ch.dirty) update_channel(2);
    key_slots(ch, 0x0F);
    csm_release_ = true;
}

void FmEngine::prepare(uint32_t channel) {
    // Out-of-range channels are ignored; in range, the recompute runs even if the channel is
    // clean.
    if (channel < channels_.size()) update_channel(channel);
}

void FmEngine::update_channel(uint32_t index) {
    FmChannel& ch = channels_[index];
    int32_t pm = 0;
    if (opna_ && lfo_enabled_ && ch.pms != 0) {
        // Triangle of 32 steps between -8 and +8, from the top bits of the LFO step.
        const int32_t s = static_cast<int32_t>(lfo_step_ >> 2);
        const int32_t pos = s & 7;
        const int32_t q = (s >> 3) == 0 ? pos : (s >> 3) == 1 ? 8 - pos : (s >> 3) == 2 ? -pos : pos - 8;
        pm = q * kPmScale[ch.pms];
    }
    // Only channel 3 (index 2) in a special mode takes slots 0..2 from the separate F-numbers;
    // slot 3 always uses the channel's own.
    const bool special = index == 2 && channel3_mode_ != 0;
    for (uint32_t s = 0; s < 4; ++s) {
        if (special && s < 3) {
            update_operator(ch.op[s], special_fnum_[s], special_block_[s], pm);
        } else {
            update_operator(ch.op[s], ch.fnum, ch.block, pm);
        }
    }
    ch.dirty = false;
}

void FmEngine::update_operator(FmOperator& op, uint16_t fnum, uint8_t block, int32_t pm) {
    const uint32_t kc = key_code(fnum, block);
    // Pitch modulation moves the F-number in 1/16 steps: pm is q * scale with
    // q in -8..8 and scale in 1/65536, so fnum * pm >> 15 is 1/16 units.
    const int32_t offset = (static_cast<int32_t>(fnum) * pm) >> 15;
    const int32_t fine = (static_cast<int32_t>(fnum) << 4) + offset;
    // Worked example without PM: fnum 0x269 (617) gives fine 9872, and block 4 gives 157,952 >> 5
    // = 4936. Detune is then added and the sum is masked to 17 bits.
    uint32_t base = (static_cast<uint32_t>(std::max(fine, 0)) << block) >> 5;
    base = static_cast<uint32_t>(static_cast<int32_t>(base) + fm_tables::detune(kc, op.detune)) & 0x1FFFF;
    // MUL 0 halves the base and other values multiply it. The 20-bit mask matches the phase width,
    // whose top 10 bits index the wave.
    op.increment = (op.multiple == 0 ? base >> 1 : base * op.multiple) & 0xFFFFF;

    // KS 0 adds only the top two key-code bits (0..3) and KS 3 adds the whole key code.
    const uint32_t ks = kc >> (3 - op.key_scale);
    auto rate = [ks](uint32_t r) -> uint8_t {
        // A register rate of 0 stays 0 and never moves; the others are 2r + ks capped at 63.
        return r == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(63, 2 * r + ks));
    };
    op.rates[0] = rate(op.attack_rate);
    op.rates[1] = rate(op.decay_rate);
    op.rates[2] = rate(op.sustain_rate);
    // The 4-bit release rate maps to 2 × RR + 1, so RR 15 gives rate 62 plus key scaling.
    op.rates[3] = rate(2u * op.release_rate + 1);
    // Sustain level 15 maps to 992 rather than 480; for example, level 4 gives 128. Total level
    // 127 gives 1016.
    op.sustain_attenuation = op.sustain_level == 15 ? 0x3E0 : op.sustain_level << 5;
    op.level_attenuation = op.total_level << 3;
}

// A channel whose slots are all unkeyed and fully attenuated is skipped by `clock`: no output, no
// phase advance, no envelope tick.
bool FmEngine::channel_active(const FmChannel& ch) const {
    for (const auto& op : ch.op) {
        if (op.keyed || op.attenuation < 1023) return true;
    }
    return false;
}

namespace {

// One envelope clock of an operator at envelope counter `counter`.
inline void envelope_tick(FmOperator& op, uint32_t counter) {
    // The switch to sustain comes before the rate lookup, so the tick that finds the level reached
    // already uses the sustain rate.
    if (op.envelope == EnvelopePhase::decay && op.attenuation >= op.sustain_attenuation) {
        op.envelope = EnvelopePhase::sustain;
    }
    const uint32_t rate = op.rates[static_cast<uint32_t>(op.envelope)];
    if (op.envelope == EnvelopePhase::attack) {
        if (rate >= 62) {
            op.attenuation = 0;
        } else {
            const uint32_t inc = envelope_increment(rate, counter);
            // Exponential approach: ~att is -(att + 1), so each step removes about inc/16 of the
            // remaining attenuation. From 1023 with inc 1 it drops by 64 to 959.
            if (inc != 0) op.attenuation += (~op.attenuation * static_cast<int32_t>(inc)) >> 4;
        }
        if (op.attenuation <= 0) {
            op.attenuation = 0;
            op.envelope = EnvelopePhase::decay;
        }
        return;
    }
    // Decay, sustain and release add the increment up to the 1023 ceiling.
    if (op.attenuation >= 1023) return;
    op.attenuation = std::min<int32_t>(1023, op.attenuation + static_cast<int32_t>(envelope_increment(rate, counter)));
}

inline int32_t operator_output(const FmTables& t, const FmOperator& op, int32_t modulation, int32_t am) {
    // The envelope, total level and masked AM add up. At 832 or more the power table would only
    // give zeros, so the lookup is skipped.
    const int32_t env = op.attenuation + op.level_attenuation + (am & op.am_mask);
    if (env >= 832) return 0;  // 832 << 2 reaches the zeros of the power table
    // The top 10 phase bits plus the modulation pick a point in the full wave. Bit 9 gives the
    // sign and the low 9 bits index the half-wave log-sine.
    const uint32_t index = ((op.phase >> 10) + static_cast<uint32_t>(modulation)) & 0x3FF;
    // env << 2 puts the 10-bit attenuation in table units, so 64 envelope steps halve the output.
    const int32_t v = t.power[t.log_sine[index & 0x1FF] + (static_cast<uint32_t>(env) << 2)];
    const int32_t sign = -static_cast<int32_t>(index >> 9);  // the second half wave is negative
    // XOR with -1 and subtracting -1 negates; a sign of 0 leaves the value as it is.
    return (v ^ sign) - sign;
}

}  // namespace

int32_t FmEngine::channel_output(FmChannel& ch, int32_t am) {
    const FmTables& t = *tables_;
    auto& op = ch.op;
    // Slot 1 modulates itself by the sum of its last two outputs; feedback 7 shifts that sum by 3
    // and feedback 0 turns it off.
    const int32_t fb = ch.feedback ? (ch.feedback_history[0] + ch.feedback_history[1]) >> (10 - ch.feedback) : 0;
    const int32_t o1 = operator_output(t, op[0], fb, am);
    ch.feedback_history[1] = ch.feedback_history[0];
    ch.feedback_history[0] = o1;
    // The chip evaluates the slots in the order 1, 3, 2, 4, so slot 3 sees
    // slot 2's output of the previous sample where it is modulated by it.
    const int32_t prev2 = ch.slot2_previous;
    int32_t o2 = 0, o3 = 0, o4 = 0, out = 0;
    switch (ch.algorithm) {
    case 0:
        o3 = operator_output(t, op[2], prev2 >> 1, am);
        o2 = operator_output(t, op[1], o1 >> 1, am);
        o4 = operator_output(t, op[3], o3 >> 1, am);
        out = o4;
        break;
    case 1:
        o3 = operator_output(t, op[2], (o1 + prev2) >> 1, am);
        o2 = operator_output(t, op[1], 0, am);
        o4 = operator_output(t, op[3], o3 >> 1, am);
        out = o4;
        break;
    case 2:
        o3 = operator_output(t, op[2], prev2 >> 1, am);
        o2 = operator_output(t, op[1], 0, am);
        o4 = operator_output(t, op[3], (o1 + o3) >> 1, am);
        out = o4;
        break;
    case 3:
        o3 = operator_output(t, op[2], 0, am);
        o2 = operator_output(t, op[1], o1 >> 1, am);
        o4 = operator_output(t, op[3], (o2 + o3) >> 1, am);
        out = o4;
        break;
    case 4:
        o3 = operator_output(t, op[2], 0, am);
        o2 = operator_output(t, op[1], o1 >> 1, am);
        o4 = operator_output(t, op[3], o3 >> 1, am);
        out = o2 + o4;
        break;
    case 5:
        o3 = operator_output(t, op[2], o1 >> 1, am);
        o2 = operator_output(t, op[1], o1 >> 1, am);
        o4 = operator_output(t, op[3], o1 >> 1, am);
        out = o2 + o3 + o4;
        break;
    case 6:
        o3 = operator_output(t, op[2], 0, am);
        o2 = operator_output(t, op[1], o1 >> 1, am);
        o4 = operator_output(t, op[3], 0, am);
        out = o2 + o3 + o4;
        break;
    default:
        o3 = operator_output(t, op[2], 0, am);
        o2 = operator_output(t, op[1], 0, am);
        o4 = operator_output(t, op[3], 0, am);
        out = o1 + o2 + o3 + o4;
        break;
    }
    // Saved for algorithms 0..2 in the next sample, where slot 3 reads it.
    ch.slot2_previous = o2;
    return out;
}

void FmEngine::clock() {
    int32_t am = 0;
    if (opna_) {
        // The LFO runs only on the YM2608 while enabled; each step marks the channels with PMS set
        // for a pitch update.
        if (lfo_enabled_ && ++lfo_divider_ >= kLfoPeriod[lfo_rate_]) {
            lfo_divider_ = 0;
            lfo_step_ = (lfo_step_ + 1) & 127;
            for (auto& ch : channels_) {
                if (ch.pms != 0) ch.dirty = true;
            }
        }
        // The AM triangle falls from its deepest point at position 0 to none at
        // 63 and 64 and rises again; a disabled LFO holds position 0.
        const uint32_t rise = lfo_step_ < 64 ? lfo_step_ : 127 - lfo_step_;
        // Worked numbers: step 0 gives 126, steps 63 and 64 give 0, and step 127 gives 126.
        am = static_cast<int32_t>(63 - rise) * 2;
    }
    // The envelope counter advances on every third FM sample.
    const bool eg_tick = ++eg_divider_ >= 3;
    if (eg_tick) {
        eg_divider_ = 0;
        ++eg_counter_;
    }
    // The YM2203, and the YM2608 until six-channel mode is set, compute only channels 1..3.
    const uint32_t count = opna_ && six_channels_ ? 6 : 3;
    int32_t left = 0, right = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FmChannel& ch = channels_[i];
        if (ch.dirty) update_channel(i);
        if (!channel_active(ch)) continue;
        // AMS 0 shifts by 31, which removes AM; AMS 3 passes the full 0..126.
        const int32_t out = channel_output(ch, am >> kAmShift[ch.ams]) >> output_shift_;
        // The phase advances after the output, so a key-on's first sample is computed at phase 0.
        for (auto& op : ch.op) op.phase = (op.phase + op.increment) & 0xFFFFF;
        if (eg_tick) {
            for (auto& op : ch.op) envelope_tick(op, eg_counter_);
        }
        // The YM2203 has no pan bits and adds every channel to both sides.
        if (!opna_ || ch.left) left += out;
        if (!opna_ || ch.right) right += out;
    }
    if (csm_release_) {
        csm_release_ = false;
        key_slots(channels_[2], 0);
    }
    out_left_ = std::clamp(left, -32767, 32767);
    out_right_ = std::clamp(right, -32767, 32767);
}

}  // namespace vesk::portable::opn
