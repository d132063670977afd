#pragma once
// A span of host time that a check mode replays through the sound timeline before or between
// scenes; `kind` (0..2) is only the producer's label, the timeline renders all kinds alike.

#include <cstdint>

namespace vesk::portable::sound {

struct ElapsedWork {
    std::uint32_t kind = 0;
    std::uint64_t ns = 0;  // at most 1,000,000,000

    friend bool operator==(const ElapsedWork&, const ElapsedWork&) = default;
};

}  // namespace vesk::portable::sound
