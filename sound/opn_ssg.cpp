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
constexpr double kFullLevel = 16382.0;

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

const AmplitudeTable& amplitudes() {
    static const AmplitudeTable t;
    return t;
}

constexpr uint8_t kRegisterMask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                       0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

}  // namespace

int32_t Ssg::amplitude(uint32_t step) { return amplitudes().value[step & 31]; }

Ssg::Ssg() {
    amplitudes();
    reset();
}

void Ssg::reset() {
    registers_ = {};
    tone_state_ = {};
    for (auto& left : tone_left_) left = 8;
    noise_left_ = 16;
    lfsr_ = 1;
    restart_envelope();
    refresh_outputs();
}

void Ssg::write(uint8_t reg, uint8_t value) {
    reg &= 15;
    value &= kRegisterMask[reg];
    const uint8_t old = registers_[reg];
    registers_[reg] = value;
    if (reg < 6) {
        // A shorter period ends the current half-wave early, as the chip's
        // counter compares against the new period.
        const uint32_t ch = reg >> 1;
        const uint32_t old_period = (reg & 1) ? (old << 8 | registers_[reg - 1]) : (registers_[reg + 1] << 8 | old);
        const uint32_t new_period = registers_[ch * 2 + 1] << 8 | registers_[ch * 2];
        const uint32_t old_half = std::max<uint32_t>(old_period, 1) * 8;
        const uint32_t new_half = std::max<uint32_t>(new_period, 1) * 8;
        const uint32_t elapsed = old_half > tone_left_[ch] ? old_half - tone_left_[ch] : 0;
        tone_left_[ch] = new_half > elapsed ? new_half - elapsed : 1;
    } else if (reg == 6) {
        const uint32_t old_full = std::max<uint32_t>(old, 1) * 16;
        const uint32_t new_full = std::max<uint32_t>(value, 1) * 16;
        const uint32_t elapsed = old_full > noise_left_ ? old_full - noise_left_ : 0;
        noise_left_ = new_full > elapsed ? new_full - elapsed : 1;
    } else if (reg == 11 || reg == 12) {
        const uint32_t old_period = reg == 11 ? (registers_[12] << 8 | old) : (old << 8 | registers_[11]);
        const uint32_t new_period = registers_[12] << 8 | registers_[11];
        const uint32_t old_full = std::max<uint32_t>(old_period, 1) * 8;
        const uint32_t new_full = std::max<uint32_t>(new_period, 1) * 8;
        const uint32_t elapsed = old_full > envelope_left_ ? old_full - envelope_left_ : 0;
        envelope_left_ = new_full > elapsed ? new_full - elapsed : 1;
    } else if (reg == 13) {
        restart_envelope();
    }
    refresh_outputs();
}

void Ssg::restart_envelope() {
    const uint8_t shape = registers_[13];
    envelope_position_ = 31;
    envelope_invert_ = (shape & 4) ? 31 : 0;
    if ((shape & 8) == 0) {
        // Shapes 0..7 fall or rise once and then stay silent.
        envelope_hold_ = true;
        envelope_alternate_ = (shape & 4) != 0;
    } else {
        envelope_hold_ = (shape & 1) != 0;
        envelope_alternate_ = (shape & 2) != 0;
    }
    envelope_holding_ = false;
    envelope_left_ = std::max<uint32_t>(registers_[12] << 8 | registers_[11], 1) * 8;
}

void Ssg::envelope_step() {
    if (envelope_holding_) return;
    if (envelope_position_ > 0) {
        --envelope_position_;
        return;
    }
    if (envelope_alternate_) envelope_invert_ ^= 31;
    if (envelope_hold_) {
        envelope_holding_ = true;
    } else {
        envelope_position_ = 31;
    }
}

void Ssg::refresh_outputs() {
    const uint8_t mixer = registers_[7];
    const uint32_t noise = lfsr_ & 1;
    const uint32_t envelope = static_cast<uint32_t>(envelope_position_) ^ envelope_invert_;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t tone_off = (mixer >> ch) & 1;
        const uint32_t noise_off = (mixer >> (ch + 3)) & 1;
        const bool gate = (tone_state_[ch] | tone_off) & (noise | noise_off);
        const uint8_t volume = registers_[8 + ch];
        const uint32_t step = (volume & 0x10) ? envelope : (volume & 15u) * 2 + 1;
        output_[ch] = gate ? amplitudes().value[step] : 0;
    }
}

void Ssg::run(uint32_t clocks, std::array<int32_t, 3>& out) {
    if (clocks == 0) clocks = 1;
    // Most calls span a few clocks in which no counter runs out: the outputs hold throughout.
    uint32_t first = std::min({tone_left_[0], tone_left_[1], tone_left_[2], noise_left_});
    if (!envelope_holding_) first = std::min(first, envelope_left_);
    if (clocks < first) {
        for (uint32_t ch = 0; ch < 3; ++ch) tone_left_[ch] -= clocks;
        noise_left_ -= clocks;
        if (!envelope_holding_) envelope_left_ -= clocks;
        out = output_;
        return;
    }
    std::array<int64_t, 3> sum{};
    uint32_t remaining = clocks;
    while (remaining > 0) {
        uint32_t next = std::min({remaining, tone_left_[0], tone_left_[1], tone_left_[2], noise_left_});
        if (!envelope_holding_) next = std::min(next, envelope_left_);
        for (uint32_t ch = 0; ch < 3; ++ch) sum[ch] += static_cast<int64_t>(output_[ch]) * next;
        remaining -= next;
        bool changed = false;
        for (uint32_t ch = 0; ch < 3; ++ch) {
            tone_left_[ch] -= next;
            if (tone_left_[ch] == 0) {
                tone_state_[ch] ^= 1;
                tone_left_[ch] = std::max<uint32_t>(registers_[ch * 2 + 1] << 8 | registers_[ch * 2], 1) * 8;
                changed = true;
            }
        }
        noise_left_ -= next;
        if (noise_left_ == 0) {
            const uint32_t bit = (lfsr_ ^ (lfsr_ >> 3)) & 1;
            lfsr_ = (lfsr_ >> 1) | (bit << 16);
            noise_left_ = std::max<uint32_t>(registers_[6], 1) * 16;
            changed = true;
        }
        if (!envelope_holding_) {
            envelope_left_ -= next;
            if (envelope_left_ == 0) {
                envelope_step();
                envelope_left_ = std::max<uint32_t>(registers_[12] << 8 | registers_[11], 1) * 8;
                changed = true;
            }
        }
        if (changed) refresh_outputs();
    }
    for (uint32_t ch = 0; ch < 3; ++ch) out[ch] = static_cast<int32_t>(sum[ch] / clocks);
}

}  // namespace vesk::portable::opn
