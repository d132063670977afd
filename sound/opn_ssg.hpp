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

// Time. The SSG keeps an absolute clock and, for each counter, the clock at
// which it next runs out, so a span in which nothing audible happens costs the
// same however long it is. A counter whose change cannot reach the output (a
// tone with its mixer bit off or a channel at fixed level 0, the noise when no
// channel that could sound takes it, the envelope when no channel uses it) is
// not stepped at all: it is brought up to date arithmetically, the noise
// generator jumping ahead many shifts at once, at the next register write,
// which is the only thing that can make it audible again.
class Ssg {
public:
    Ssg();

    void reset();
    // Registers 0..15; 14 and 15 (the I/O ports) are only stored.
    void write(uint8_t reg, uint8_t value);
    uint8_t read(uint8_t reg) const { return registers_[reg & 15]; }

    // Runs `clocks` input clocks (1..65,536; 0 counts as 1) and stores each
    // channel's mean output over them, truncated.
    void run(uint32_t clocks, std::array<int32_t, 3>& out);

    // Runs up to `samples` (at least 1) consecutive calls of `run(clocks)` as
    // long as they give the same values, which it stores in `out`, and returns
    // how many it ran: all of them when no audible change falls inside, else at
    // least one. `samples` x `clocks` stays below 2^32.
    uint32_t run_same(uint32_t samples, uint32_t clocks, std::array<int32_t, 3>& out);

    // Amplitude of envelope step 0..31 (fixed level L uses step 2L + 1).
    static int32_t amplitude(uint32_t step);

private:
    // Bits of `audible_`: tone A..C, noise, envelope.
    static constexpr uint8_t kNoiseAudible = 8;
    static constexpr uint8_t kEnvelopeAudible = 16;

    uint32_t tone_period(uint32_t ch) const;
    uint32_t noise_period() const;
    uint32_t envelope_period() const;
    // Clocks until the envelope's next step; while it holds, the count it froze at.
    uint32_t envelope_left() const;
    void restart_envelope();
    void envelope_step();
    void envelope_steps(uint64_t steps);
    // Brings every counter that has run out by the current clock up to date.
    void catch_up();
    // Counters that change the output at their next expiry, and that expiry.
    void update_audible();
    void update_next_event();
    void refresh_outputs();
    // Steps every audible counter that runs out exactly now.
    void expire_now();

    const int32_t* levels_;  // the amplitude table, 32 entries
    std::array<uint8_t, 16> registers_{};
    uint64_t clock_ = 0;                // input clocks run since reset
    std::array<uint64_t, 3> tone_due_{};  // clock of each tone's next toggle
    std::array<uint8_t, 3> tone_state_{};
    uint64_t noise_due_ = 0;
    uint32_t lfsr_ = 1;
    uint64_t envelope_due_ = 0;
    uint32_t envelope_frozen_left_ = 0;  // envelope_left() while holding
    int32_t envelope_position_ = 31;  // counts 31 down to 0 in each cycle
    uint8_t envelope_invert_ = 0;     // 0 or 31
    bool envelope_hold_ = false;
    bool envelope_alternate_ = false;
    bool envelope_holding_ = false;
    uint8_t audible_ = 0;
    uint64_t next_event_ = 0;  // earliest expiry of an audible counter
    std::array<int32_t, 3> output_{};
};

}  // namespace vesk::portable::opn
