#pragma once
// The chip bridge the plain way, kept as the reference its fast path must match bit for bit: the
// chip generated sample by sample at 332,800 Hz, the SSG stepped from counter expiry to counter
// expiry inside every sample, every chip sample's mix pushed into the 256-tap filter rings and a
// full dot product for every 48 kHz output. The FM, rhythm and timers are the product's own chip
// (through `generate`); the SSG is `ReferenceSsg`, which keeps the step-by-step counters.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/stereo_sample.hpp"
#include "sound/pmd_profile.hpp"

namespace vesk::test {

// The SSG with one down-counter per tone, noise and envelope, each stepped as it runs out.
class ReferenceSsg {
public:
    ReferenceSsg();
    void reset();
    void write(std::uint8_t reg, std::uint8_t value);
    // Runs `clocks` input clocks and stores each channel's mean output over them, truncated.
    void run(std::uint32_t clocks, std::array<std::int32_t, 3>& out);

private:
    void restart_envelope();
    void envelope_step();
    void refresh_outputs();

    std::array<std::uint8_t, 16> registers_{};
    std::array<std::uint32_t, 3> tone_left_{};
    std::array<std::uint8_t, 3> tone_state_{};
    std::uint32_t noise_left_ = 0;
    std::uint32_t lfsr_ = 1;
    std::uint32_t envelope_left_ = 0;
    std::int32_t envelope_position_ = 31;
    std::uint8_t envelope_invert_ = 0;
    bool envelope_hold_ = false;
    bool envelope_alternate_ = false;
    bool envelope_holding_ = false;
    std::array<std::int32_t, 3> output_{};
};

// The bridge of sound/pmd_pcm.hpp with the same schedule, writes, errors and outputs.
class ReferencePcm {
public:
    ReferencePcm(portable::pmd::Board board, std::uint32_t clock, std::vector<std::uint8_t> rhythm_rom);
    ~ReferencePcm();
    ReferencePcm(const ReferencePcm&) = delete;
    ReferencePcm& operator=(const ReferencePcm&) = delete;

    void write(std::uint64_t cycle, std::uint8_t bank, std::uint8_t reg, std::uint8_t value);
    void advance_to(std::uint64_t cycle);

    std::uint64_t samples() const;
    std::uint64_t chip_samples() const;
    std::array<std::int32_t, 3> levels() const;
    // Every 48 kHz sample so far.
    const std::vector<portable::pmd::StereoSample>& output() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::test
