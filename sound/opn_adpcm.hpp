// The YM2608 rhythm source (six ADPCM-A drums read from the 8192-byte rhythm
// ROM) and the ADPCM-B register file.
//
// Each drum plays its fixed ROM range at one sample per three FM samples
// (master / 432, about 18.5 kHz at 7,987,200 Hz), two 4-bit codes per byte,
// high nibble first, into a 12-bit accumulator that wraps like the chip's.
// The tom and the rim shot step on every other of these clocks (their first
// code on the first clock after the key-on) and hold each sample for two, so
// they last twice as long. A drum stops on the clock after its last sample.
// Output scale: a drum at full instrument and total level contributes its
// accumulator x 7.5 (up to +-15,360) to each side it is panned to; each level
// step is 0.75 dB. After a reset every drum's register 0x18..0x1D holds 0xDF
// (both sides, full instrument level), so only the total level must be
// written before a drum is heard.
#pragma once

#include <array>
#include <cstdint>

#include "sound/opn_host.hpp"

namespace vesk::portable::opn {

// ADPCM-A decoding state of one stream.
struct AdpcmADecoder {
    int32_t accumulator = 0;  // signed 12-bit
    int32_t step_index = 0;   // 0..48

    // Decodes one 4-bit code and returns the new accumulator.
    int32_t decode(uint8_t code);
    // Step size of a step index (clamped to 0..48).
    static int32_t step_size(int32_t index);
};

// Byte range of one drum in the rhythm ROM, both ends included.
struct RhythmRange {
    uint32_t start;
    uint32_t end;
};

// Drums in register bit order: bass drum, snare drum, top cymbal, hi-hat,
// tom, rim shot.
inline constexpr std::array<RhythmRange, 6> kRhythmLayout = {{
    {0x0000, 0x01BF},
    {0x01C0, 0x043F},
    {0x0440, 0x1B7F},
    {0x1B80, 0x1CFF},
    {0x1D00, 0x1F7F},
    {0x1F80, 0x1FFF},
}};
inline constexpr uint32_t kRhythmRomSize = 8192;

class RhythmSource {
public:
    RhythmSource();

    void reset();
    // Bank-0 registers 0x10 (key on / dump), 0x11 (total level) and 0x18..0x1D
    // (pan and instrument level); others are ignored.
    void write(uint8_t reg, uint8_t value);
    // One rhythm sample; ROM bytes are read through the host.
    void clock(ChipHost& host);

    int32_t left() const { return left_; }
    int32_t right() const { return right_; }
    bool playing(uint32_t drum) const { return drums_[drum].playing; }

private:
    struct Drum {
        bool playing = false;
        bool finished = false;  // the last code is decoded; the drum stops at its next step
        bool hold = false;      // half-rate drums: the next clock repeats the sample
        uint32_t address = 0;
        bool low_nibble = false;
        uint8_t byte = 0;
        AdpcmADecoder decoder;
        uint8_t control = 0xDF;  // register 0x18 + drum: pan bits 7..6, level bits 4..0
    };
    const int32_t* gain_;  // the gain of 0..94 attenuation steps, built once
    std::array<Drum, 6> drums_{};
    uint8_t total_level_ = 0;
    int32_t left_ = 0;
    int32_t right_ = 0;
};

// The ADPCM-B registers of the YM2608's second bank (0x00..0x10). The music
// driver only installs them; the sample memory is never read or written.
class AdpcmBRegisters {
public:
    void reset() { registers_ = {}; }
    void write(uint8_t reg, uint8_t value) {
        if (reg < registers_.size()) registers_[reg] = value;
    }
    uint8_t read(uint8_t reg) const { return reg < registers_.size() ? registers_[reg] : 0; }

private:
    std::array<uint8_t, 0x11> registers_{};
};

}  // namespace vesk::portable::opn
