#pragma once
// One 48 kHz output frame: signed 16-bit left, then signed 16-bit right. The
// audio device copies frames byte for byte into its buffers.

#include <cstdint>

namespace vesk::portable::pmd {

struct StereoSample {
    std::int16_t left = 0;
    std::int16_t right = 0;
    friend constexpr bool operator==(const StereoSample&, const StereoSample&) = default;
};

static_assert(sizeof(StereoSample) == 4);

}  // namespace vesk::portable::pmd
