/*
 * Refills the ring from the generator and reads it as 16-bit little-endian pairs, so consecutive
 * draws share a byte; the masked and modulo forms each make exactly one draw.
 */
#include "pc98/random_ring.hpp"

#include <stdexcept>

namespace vesk::portable::randring {

void SharedRandomRing::fill(rng::Lcg32& generator) {
    for (int index = 255; index >= 0; --index) {
        bytes[static_cast<std::size_t>(index)] = generator.next_byte();
    }
    samples = 0;
    position = 0;
}

std::uint16_t SharedRandomRing::next16() {
    samples += 1;
    const unsigned p = position & 0xFFu;
    const unsigned low = bytes[p];
    const unsigned high = p < 255u ? bytes[p + 1u] : 0xFFu;
    // Only the low byte wraps: 0x01FF becomes 0x0100.
    position = static_cast<std::uint16_t>((position & 0xFF00u) | ((p + 1u) & 0xFFu));
    // Bytes 0x12, 0x34, 0x56 give 0x3412, then 0x5634.
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t SharedRandomRing::sample_and_advance() {
    return next16();
}

std::uint16_t SharedRandomRing::next16_and(std::uint16_t mask) {
    return static_cast<std::uint16_t>(next16() & mask);
}

std::uint16_t SharedRandomRing::next16_mod(std::uint16_t divisor) {
    const std::uint16_t value = next16();
    if (divisor == 0) {
        throw std::domain_error("random-ring modulo divisor is zero");
    }
    return static_cast<std::uint16_t>(value % divisor);
}

}  // namespace vesk::portable::randring
