/*
 * Decodes the YM2608 rhythm drums. A key-on write to register 0x10 points each selected drum at
 * its ROM range. Each `clock` then reads one ROM byte through the host for every two codes, feeds
 * each nibble to the drum's `AdpcmADecoder`, and sums the scaled accumulators into left and right
 * outputs. Levels come from one shared gain table, indexed by the sum of total and instrument
 * attenuation.
 */
#include "sound/opn_adpcm.hpp"

#include <algorithm>
#include <cmath>

namespace vesk::portable::opn {
namespace {

constexpr int16_t kStepSize[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,
                                   55,  60,  66,  73,  80,  88,  97,  107, 118, 130, 143, 157,  173,
                                   190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544,  598,
                                   658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr int8_t kIndexShift[8] = {-1, -1, -1, -1, 2, 5, 7, 9};

// Gain for 0..94 attenuation steps of 0.75 dB, in 1/4096, times 7.5 at 0 dB.
struct VolumeTable {
    std::array<int32_t, 95> gain{};
    VolumeTable() {
        for (uint32_t i = 0; i < gain.size(); ++i) {
            // Each step multiplies by 2^(-1/8), about -0.75 dB: gain[0] is 30,720 and gain[8] is
            // 15,360, half of it.
            gain[i] = static_cast<int32_t>(std::lround(7.5 * 4096.0 * std::exp2(-static_cast<double>(i) / 8.0)));
        }
    }
};

// The tom (drum 4) and the rim shot (drum 5) step at half the rate.
constexpr bool kHalfRate[6] = {false, false, false, false, true, true};

const VolumeTable& volumes() {
    static const VolumeTable t;
    return t;
}

}  // namespace

int32_t AdpcmADecoder::step_size(int32_t index) { return kStepSize[std::clamp(index, 0, 48)]; }

int32_t AdpcmADecoder::decode(uint8_t code) {
    code &= 15;
    const int32_t step = kStepSize[step_index];
    // With step 16 and code 3, delta is (7 x 16) >> 3 = 14; code 11 gives -14.
    int32_t delta = ((2 * (code & 7) + 1) * step) >> 3;
    if (code & 8) delta = -delta;
    // The accumulator is 12 bits wide and wraps on overflow.
    accumulator = ((accumulator + delta) & 0xFFF);
    // Sign extension: 2047 + 14 masks to 2061, which has bit 11 set and becomes -2035.
    if (accumulator & 0x800) accumulator -= 0x1000;
    // Clamping keeps `step_index` in 0..48, so the unclamped table lookup above stays in range.
    step_index = std::clamp(step_index + kIndexShift[code & 7], 0, 48);
    return accumulator;
}

RhythmSource::RhythmSource() : gain_(volumes().gain.data()) { reset(); }

void RhythmSource::reset() {
    drums_ = {};  // every drum's control register comes up as 0xDF
    total_level_ = 0;
    left_ = 0;
    right_ = 0;
}

void RhythmSource::write(uint8_t reg, uint8_t value) {
    if (reg == 0x10) {
        // With bit 7 set, the selected drums are dumped instead of keyed on; bits 0..5 select the
        // drums.
        const bool dump = (value & 0x80) != 0;
        for (uint32_t i = 0; i < drums_.size(); ++i) {
            if (((value >> i) & 1) == 0) continue;
            Drum& d = drums_[i];
            if (dump) {
                d.playing = false;
            } else {
                d.playing = true;
                d.finished = false;
                d.hold = false;
                d.address = kRhythmLayout[i].start;
                d.low_nibble = false;
                // A key-on restarts the drum from accumulator 0 and step index 0, even while it is
                // playing.
                d.decoder = {};
            }
        }
    } else if (reg == 0x11) {
        total_level_ = value & 0x3F;
    } else if (reg >= 0x18 && reg <= 0x1D) {
        drums_[reg - 0x18].control = value;
    }
}

void RhythmSource::clock(ChipHost& host) {
    int32_t left = 0, right = 0;
    const uint32_t total_attenuation = 63u - total_level_;
    for (uint32_t i = 0; i < drums_.size(); ++i) {
        Drum& d = drums_[i];
        if (!d.playing) continue;
        // A half-rate drum alternates decoding and holding, and the held clock still outputs its
        // sample.
        if (d.hold) {
            d.hold = false;
        } else {
            if (d.finished) {
                d.playing = false;
                continue;
            }
            uint8_t code;
            if (!d.low_nibble) {
                d.byte = host.external_read(Access::adpcm_a, d.address);
                code = d.byte >> 4;
            } else {
                code = d.byte & 15;
            }
            d.decoder.decode(code);
            if (d.low_nibble) {
                // `finished` is only acted on at the next decoding clock, so the last sample still
                // plays its full length before the drum stops.
                d.finished = d.address >= kRhythmLayout[i].end;
                ++d.address;
            }
            d.low_nibble = !d.low_nibble;
            d.hold = kHalfRate[i];
        }
        const int32_t sample = d.decoder.accumulator;
        // The sum ranges over 0..94, matching the table. Total level 63 with instrument level 31
        // gives 0, so an accumulator of 2047 contributes 2047 x 30,720 >> 12 = 15,352.
        const uint32_t attenuation = total_attenuation + (31u - (d.control & 31u));
        const int32_t value = (sample * gain_[attenuation]) >> 12;
        if (d.control & 0x80) left += value;
        if (d.control & 0x40) right += value;
    }
    left_ = left;
    right_ = right;
}

}  // namespace vesk::portable::opn
