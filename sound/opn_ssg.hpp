// The SSG of the YM2203 and YM2608: three square-wave channels, a 17-bit
// noise generator, the tone/noise mixer, 16 fixed volume levels and the
// 32-step envelope generator with its 16 shapes.
//
// Time is counted in SSG input clocks (master / 4 on the YM2203, master / 8
// on the YM2608 at the default prescale). A tone half-period is 8 x period
// clocks, so a channel sounds at input / (16 x period): master / (64 x period)
// on the YM2203. The noise generator shifts every 16 x period clocks and the
// envelope steps every 8 x period clocks.
//
// Output scale: each channel is unipolar, 0 when its gate is low and up to
// 16,382 at fixed level 15 (or envelope step 31) when high. The levels follow
// the chip's measured curve rather than exact 3 dB steps; relative to level
// 15, in dB: 14: -2.72, 13: -6.06, 12: -8.72, 11: -11.96, 10: -14.51,
// 9: -17.65, 8: -20.23, 7: -23.37, 6: -25.84, 5: -28.94, 4: -31.40,
// 3: -34.57, 2: -37.36, 1: -41.30; level 0 is silent. Fixed level L is
// envelope step 2L + 1; an even step 2L lies halfway in dB between its odd
// neighbours, step 2 as far below step 3 as step 4 is above it, and steps 0
// and 1 are silent.
#pragma once

#include <array>
#include <cstdint>

namespace vesk::portable::opn {

class Ssg {
public:
    Ssg();

    void reset();
    // Registers 0..15; 14 and 15 (the I/O ports) are only stored.
    void write(uint8_t reg, uint8_t value);
    uint8_t read(uint8_t reg) const { return registers_[reg & 15]; }

    // Runs `clocks` input clocks (at least 1) and stores each channel's mean
    // output over them.
    void run(uint32_t clocks, std::array<int32_t, 3>& out);

    // Amplitude of envelope step 0..31 (fixed level L uses step 2L + 1).
    static int32_t amplitude(uint32_t step);

private:
    void restart_envelope();
    void envelope_step();
    void refresh_outputs();

    std::array<uint8_t, 16> registers_{};
    std::array<uint32_t, 3> tone_left_{};  // clocks until the next toggle
    std::array<uint8_t, 3> tone_state_{};
    uint32_t noise_left_ = 0;
    uint32_t lfsr_ = 1;
    uint32_t envelope_left_ = 0;
    int32_t envelope_position_ = 31;  // counts 31 down to 0 in each cycle
    uint8_t envelope_invert_ = 0;     // 0 or 31
    bool envelope_hold_ = false;
    bool envelope_alternate_ = false;
    bool envelope_holding_ = false;
    std::array<int32_t, 3> output_{};
};

}  // namespace vesk::portable::opn
