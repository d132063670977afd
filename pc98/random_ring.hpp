#pragma once
// The ring of 256 pre-drawn random bytes that MAIN gameplay and the bosses read 16 bits at a time.
// The number and order of draws is behaviour: demos replay on it, so a draw whose value is
// discarded must still be made.

#include <array>
#include <cstdint>

#include "pc98/random_lcg.hpp"

namespace vesk::portable::randring {

struct SharedRandomRing {
    std::array<std::uint8_t, 256> bytes{};
    // Only the low byte indexes and advances; the high byte keeps whatever it was given.
    std::uint16_t position = 0;
    // 16-bit draws since the last fill (read by the diagnostics only).
    std::uint64_t samples = 0;

    // bytes[255], bytes[254], ..., bytes[0] from the generator's next_byte; then position and
    // samples to 0.
    void fill(rng::Lcg32& generator);

    // bytes[p] | bytes[p + 1] << 8 (high byte 0xFF at p = 255: the read does not wrap), p advancing.
    std::uint16_t next16();
    std::uint16_t sample_and_advance();
    std::uint16_t next16_and(std::uint16_t mask);
    // Draws first; a zero divisor then throws std::domain_error "random-ring modulo divisor is zero"
    // with the draw already consumed.
    std::uint16_t next16_mod(std::uint16_t divisor);

    friend bool operator==(const SharedRandomRing&, const SharedRandomRing&) = default;
};

}  // namespace vesk::portable::randring
