#pragma once
// The 32-bit linear congruential generator of the resident state and the scenes.

#include <cstdint>

namespace vesk::portable::rng {

// The owner seeds by setting both fields directly; there is no seeding operation.
struct Lcg32 {
    std::uint32_t state = 1;
    std::uint64_t steps = 0;

    // One step, then bits 16..30 of the new state (0..32767).
    std::uint16_t next15();
    // One step, then bits 16..23 of the new state: the low byte of what next15 would give.
    std::uint8_t next_byte();

    friend bool operator==(const Lcg32&, const Lcg32&) = default;

private:
    void step();
};

}  // namespace vesk::portable::rng
