/*
 * Emulates the SSG's tone, noise and envelope counters against one absolute count of input clocks,
 * storing for each counter the clock of its next expiry. write first uses catch_up to bring every
 * lapsed counter up to date under the old periods. It then rescales the pending count of any
 * changed period and recomputes the outputs, the audible set and next_event_. run and run_same
 * jump straight to the end of a span when next_event_ lies beyond it, and otherwise add up the
 * three outputs piece by piece between expiries. During a run only audible counters are stepped;
 * the others lag until the next write's catch_up.
 */
#include "sound/opn_ssg.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::portable::opn {
namespace {

// Fixed levels in dB relative to level 15, as measured on the chip; level 0
// (its entry unused) is silent.
constexpr double kLevelDecibels[16] = {0.0,    -41.30, -37.36, -34.57, -31.40, -28.94, -25.84, -23.37,
                                       -20.23, -17.65, -14.51, -11.96, -8.72,  -6.06,  -2.72,  0.0};
// Amplitude of fixed level 15 and envelope step 31; the other steps are scaled from it, e.g. level
// 14 is 16,382 × 10^(−2.72/20), about 11,980.
constexpr double kFullLevel = 16382.0;

// Odd steps 2L+1 come from the measured dB of level L. Even steps 2L are the geometric mean of
// their odd neighbours, so they sit halfway in dB. Step 2 lies below step 3 by the same ratio as
// step 4 lies above it, and steps 0 and 1 stay 0.
struct AmplitudeTable {
    std::array<int32_t, 32> value{};
    AmplitudeTable() {
        std::array<double, 32> exact{};
        for (uint32_t level = 1; level < 16; ++level) {
            exact[2 * level + 1] = kFullLevel * std::pow(10.0, kLevelDecibels[level] / 20.0);
        }
        for (uint32_t level = 2; level < 16; ++level) {
            exact[2 * level] = std::sqrt(exact[2 * level - 1] * exact[2 * level + 1]);
        }
        exact[2] = exact[3] * std::sqrt(exact[3] / exact[5]);
        for (uint32_t i = 0; i < 32; ++i) value[i] = static_cast<int32_t>(std::lround(exact[i]));
    }
};

// A function-local static, so the table is built on first use and shared through levels_ by each
// Ssg the constructor makes.
const AmplitudeTable& amplitudes() {
    static const AmplitudeTable t;
    return t;
}

// Keeps only the bits each register implements, so what is stored and what read() returns are the
// masked byte.
constexpr uint8_t kRegisterMask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                       0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// The noise generator's sequence repeats after 2^17 - 1 shifts.
constexpr uint32_t kNoiseCycle = 131071;

// Expiries of a counter that ran out `late` clocks ago and reloads `period`.
uint64_t expiries(uint64_t late, uint32_t period) {
    // A counter due at clock D and now `late` clocks past it ran out at D, D + period, and so on,
    // which is late / period + 1 times. Example: late 150 and period 64 give 3 expiries (D, D+64,
    // D+128).
    return (late <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(late) / period : late / period) + 1;
}

// The 17-bit generator after `shifts` shifts. Each shift feeds bit 0 xor bit 3
// into bit 16, so up to 14 new bits come from bits the old state still holds.
uint32_t noise_after(uint32_t lfsr, uint64_t shifts) {
    // Whole repeats of the sequence leave the state unchanged, so only the remainder, below 2^17,
    // is applied.
    auto left = static_cast<uint32_t>(shifts % kNoiseCycle);
    while (left > 0) {
        const uint32_t k = std::min<uint32_t>(left, 14);
        // After k shifts, bit 17−k+i holds old bit i xor old bit i+3. For k up to 14, i+3 is at
        // most 16, so every new bit comes from the old state.
        lfsr = (lfsr >> k) | (((lfsr ^ (lfsr >> 3)) & ((1u << k) - 1)) << (17 - k));
        left -= k;
    }
    return lfsr;
}

}  // namespace

int32_t Ssg::amplitude(uint32_t step) { return amplitudes().value[step & 31]; }

Ssg::Ssg() : levels_(amplitudes().value.data()) { reset(); }

void Ssg::reset() {
    registers_ = {};
    tone_state_ = {};
    clock_ = 0;
    // With all registers 0 each period clamps to 1, so the first tone toggle falls 8 clocks after
    // reset and the first noise shift 16 clocks after it.
    for (auto& due : tone_due_) due = 8;
    noise_due_ = 16;
    lfsr_ = 1;
    restart_envelope();
    refresh_outputs();
    update_audible();
}

uint32_t Ssg::tone_period(uint32_t ch) const {
    // A period of 0 counts as 1. Example: period 500 gives a half-wave of 4,000 clocks.
    return std::max<uint32_t>(static_cast<uint32_t>(registers_[ch * 2 + 1] << 8 | registers_[ch * 2]), 1) * 8;
}

uint32_t Ssg::noise_period() const { return std::max<uint32_t>(registers_[6], 1) * 16; }

uint32_t Ssg::envelope_period() const {
    return std::max<uint32_t>(static_cast<uint32_t>(registers_[12] << 8 | registers_[11]), 1) * 8;
}

uint32_t Ssg::envelope_left() const {
    // Needs catch_up first: the unsigned difference is only meaningful while envelope_due_ is not
    // behind clock_.
    return envelope_holding_ ? envelope_frozen_left_ : static_cast<uint32_t>(envelope_due_ - clock_);
}

void Ssg::write(uint8_t reg, uint8_t value) {
    reg &= 15;
    value &= kRegisterMask[reg];
    // Must run before any stored value changes, so that lapsed counters advance under their old
    // periods. It also leaves each due clock after clock_, so each `left` below is at least 1.
    catch_up();
    // A new period keeps the clocks already counted towards the next expiry: a
    // shorter one ends the current half-wave early, as the chip's counter
    // compares against the new period. Both periods come from the register
    // values, none read back after the store.
    const uint8_t old = registers_[reg];
    const auto reload = [](uint32_t old_full, uint32_t left, uint32_t new_full) {
        // Example: an old half-wave of 800 clocks with 300 left means 500 have elapsed. A new 400
        // falls short, so the counter expires on the next clock; a new 1,600 leaves 1,100.
        const uint32_t elapsed = old_full > left ? old_full - left : 0;
        return new_full > elapsed ? new_full - elapsed : 1;
    };
    const auto pair = [&](uint8_t high_reg, uint8_t byte) {
        // Builds the 16-bit period with the written byte in place of the high or low half, taking
        // the other half from registers_. It is called once with the old byte and once with the
        // new one.
        const uint8_t high = reg == high_reg ? byte : registers_[high_reg];
        const uint8_t low = reg == high_reg ? registers_[high_reg - 1] : byte;
        return std::max<uint32_t>(static_cast<uint32_t>(high << 8 | low), 1);
    };
    if (reg < 6) {
        const uint32_t ch = reg >> 1;
        const auto high_reg = static_cast<uint8_t>(ch * 2 + 1);
        const auto left = static_cast<uint32_t>(tone_due_[ch] - clock_);
        tone_due_[ch] = clock_ + reload(pair(high_reg, old) * 8, left, pair(high_reg, value) * 8);
    } else if (reg == 6) {
        const auto left = static_cast<uint32_t>(noise_due_ - clock_);
        noise_due_ = clock_ + reload(std::max<uint32_t>(old, 1) * 16, left, std::max<uint32_t>(value, 1) * 16);
    } else if (reg == 11 || reg == 12) {
        // While the envelope holds, envelope_due_ is not consulted, so the count is kept in
        // envelope_frozen_left_, which envelope_left() reports.
        const uint32_t left = reload(pair(12, old) * 8, envelope_left(), pair(12, value) * 8);
        if (envelope_holding_) {
            envelope_frozen_left_ = left;
        } else {
            envelope_due_ = clock_ + left;
        }
    }
    registers_[reg] = value;
    // Done after the store because restart_envelope reads the shape from registers_. Any write to
    // register 13 restarts the envelope, even with the same value.
    if (reg == 13) restart_envelope();
    refresh_outputs();
    update_audible();
}

void Ssg::restart_envelope() {
    const uint8_t shape = registers_[13];
    envelope_position_ = 31;
    // Invert 31 turns the falling position into a rising step, since 31 xor 31 is step 0.
    envelope_invert_ = (shape & 4) ? 31 : 0;
    if ((shape & 8) == 0) {
        // Shapes 0..7 fall or rise once and then stay silent.
        envelope_hold_ = true;
        // Example: shape 4 rises to 31, then the flip sets invert to 0 and the hold leaves step 0;
        // shape 0 falls to 0 and holds, so both end silent.
        envelope_alternate_ = (shape & 4) != 0;
    } else {
        envelope_hold_ = (shape & 1) != 0;
        envelope_alternate_ = (shape & 2) != 0;
    }
    envelope_holding_ = false;
    envelope_due_ = clock_ + envelope_period();
}

void Ssg::envelope_step() {
    if (envelope_holding_) return;
    // A cycle is 32 steps: 31 decrements down to 0, then this wrap step.
    if (envelope_position_ > 0) {
        --envelope_position_;
        return;
    }
    // The flip at the wrap is what makes shape 11 (hold and alternate) rest at 0 xor 31 = 31.
    if (envelope_alternate_) envelope_invert_ ^= 31;
    if (envelope_hold_) {
        envelope_holding_ = true;
    } else {
        envelope_position_ = 31;
    }
}

void Ssg::envelope_steps(uint64_t steps) {
    while (steps > 0 && !envelope_holding_) {
        if (envelope_position_ > 0) {
            // Decrements in bulk down to position 0. Example: 100 steps from 31 take 31, wrap with
            // 68 left, which mod 64 is 4, ending at position 27.
            const auto take = static_cast<int32_t>(std::min<uint64_t>(steps, static_cast<uint64_t>(envelope_position_)));
            envelope_position_ -= take;
            steps -= static_cast<uint64_t>(take);
            continue;
        }
        envelope_step();
        --steps;
        // From the top of a cycle the shape repeats every 64 steps (two
        // cycles, the second inverted when it alternates).
        steps %= 64;
    }
}

void Ssg::catch_up() {
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // A due clock equal to clock_ counts as run out, and expiries returns 1 for it.
        if (tone_due_[ch] > clock_) continue;
        const uint32_t half = tone_period(ch);
        const uint64_t toggles = expiries(clock_ - tone_due_[ch], half);
        tone_state_[ch] ^= static_cast<uint8_t>(toggles & 1);
        // Reloading from the last expiry leaves the due clock after clock_ without drift.
        tone_due_[ch] += toggles * half;
    }
    if (noise_due_ <= clock_) {
        const uint32_t full = noise_period();
        const uint64_t shifts = expiries(clock_ - noise_due_, full);
        lfsr_ = noise_after(lfsr_, shifts);
        noise_due_ += shifts * full;
    }
    if (!envelope_holding_ && envelope_due_ <= clock_) {
        const uint32_t full = envelope_period();
        const uint64_t steps = expiries(clock_ - envelope_due_, full);
        // Stepping stops early once a hold begins, but the due clock still advances past every
        // expiry.
        envelope_steps(steps);
        // A step that starts the hold reloads the count, which then stays.
        envelope_frozen_left_ = full;
        envelope_due_ += steps * full;
    }
}

void Ssg::update_audible() {
    const uint8_t mixer = registers_[7];
    uint8_t audible = 0;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint8_t volume = registers_[8 + ch];
        if ((volume & 0x1F) == 0) continue;  // fixed level 0 is silent whatever the gate
        // Mixer bits are active low: a clear bit lets that source reach the channel.
        if (((mixer >> ch) & 1) == 0) audible |= static_cast<uint8_t>(1u << ch);
        if (((mixer >> (ch + 3)) & 1) == 0) audible |= kNoiseAudible;
        // An envelope channel counts even with tone and noise both off, because its gate is then
        // held high and its level follows the envelope.
        if (volume & 0x10) audible |= kEnvelopeAudible;
    }
    audible_ = audible;
    update_next_event();
}

void Ssg::update_next_event() {
    // When nothing is audible this stays at the maximum, so run keeps taking its short path until
    // a write.
    uint64_t next = std::numeric_limits<uint64_t>::max();
    for (uint32_t ch = 0; ch < 3; ++ch) {
        if (audible_ & (1u << ch)) next = std::min(next, tone_due_[ch]);
    }
    if (audible_ & kNoiseAudible) next = std::min(next, noise_due_);
    if ((audible_ & kEnvelopeAudible) && !envelope_holding_) next = std::min(next, envelope_due_);
    next_event_ = next;
}

void Ssg::refresh_outputs() {
    const uint8_t mixer = registers_[7];
    const uint32_t noise = lfsr_ & 1;
    const uint32_t envelope = static_cast<uint32_t>(envelope_position_) ^ envelope_invert_;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t tone_off = (mixer >> ch) & 1;
        const uint32_t noise_off = (mixer >> (ch + 3)) & 1;
        // The gate is high when each source is either disabled or currently high; with both
        // disabled the channel outputs its level steadily.
        const bool gate = (tone_state_[ch] | tone_off) & (noise | noise_off);
        const uint8_t volume = registers_[8 + ch];
        const uint32_t step = (volume & 0x10) ? envelope : (volume & 15u) * 2 + 1;
        output_[ch] = gate ? levels_[step] : 0;
    }
}

void Ssg::expire_now() {
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // Only audible counters are stepped here; the others keep a past due clock until catch_up.
        if ((audible_ & (1u << ch)) && tone_due_[ch] == clock_) {
            tone_state_[ch] ^= 1;
            tone_due_[ch] += tone_period(ch);
        }
    }
    if ((audible_ & kNoiseAudible) && noise_due_ == clock_) {
        lfsr_ = (lfsr_ >> 1) | (((lfsr_ ^ (lfsr_ >> 3)) & 1) << 16);
        noise_due_ += noise_period();
    }
    if ((audible_ & kEnvelopeAudible) && !envelope_holding_ && envelope_due_ == clock_) {
        envelope_step();
        // Kept so that envelope_left() has the reloaded count if this step begins the hold.
        envelope_frozen_left_ = envelope_period();
        envelope_due_ += envelope_frozen_left_;
    }
    refresh_outputs();
    update_next_event();
}

void Ssg::run(uint32_t clocks, std::array<int32_t, 3>& out) {
    if (clocks == 0) clocks = 1;
    const uint64_t end = clock_ + clocks;
    // Most calls span a few clocks in which nothing audible changes.
    if (end < next_event_) {
        clock_ = end;
        out = output_;
        return;
    }
    std::array<uint32_t, 3> sum{};
    for (;;) {
        const uint64_t t = std::min(next_event_, end);
        const auto span = static_cast<uint32_t>(t - clock_);
        // Weights each output by the clocks it lasted. The largest possible sum, 16,382 × 65,536,
        // stays below 2^32.
        for (uint32_t ch = 0; ch < 3; ++ch) sum[ch] += static_cast<uint32_t>(output_[ch]) * span;
        clock_ = t;
        if (t != next_event_) break;
        // An event exactly at end is applied here, so it shapes the next call's output, not this
        // mean.
        expire_now();
        if (clock_ == end) break;
    }
    // Truncated mean. Example: over 4 clocks, 16,382 for one clock and 0 for three gives 4,095.
    for (uint32_t ch = 0; ch < 3; ++ch) out[ch] = static_cast<int32_t>(sum[ch] / clocks);
}

uint32_t Ssg::run_same(uint32_t samples, uint32_t clocks, std::array<int32_t, 3>& out) {
    if (clocks == 0) clocks = 1;
    if (samples == 0) samples = 1;
    const uint64_t quiet = next_event_ - clock_;  // at least 1
    const uint64_t span = uint64_t{samples} * clocks;
    // Every call in the span ends before next_event_, so each one would take run's short path with
    // the same output.
    if (span < quiet) {
        clock_ += span;
        out = output_;
        return samples;
    }
    // The calls that end before the next audible change.
    const uint32_t whole = static_cast<uint32_t>(quiet - 1) / clocks;
    // Example: quiet 10 and clocks 4 give 2 calls ending 8 clocks ahead; a third call would reach
    // the event.
    if (whole > 0) {
        clock_ += uint64_t{whole} * clocks;
        out = output_;
        return whole;
    }
    // The event falls inside the very next call, so that call is run normally.
    run(clocks, out);
    return 1;
}

}  // namespace vesk::portable::opn
