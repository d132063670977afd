/*
 * Steps the shared 32-bit generator and hands out slices of the new state's upper half, counting
 * every step.
 */
#include "pc98/random_lcg.hpp"

namespace vesk::portable::rng {

void Lcg32::step() {
    state = state * 22695477u + 1u;  // unsigned arithmetic wraps modulo 2^32
    steps += 1;
}

std::uint16_t Lcg32::next15() {
    step();
    return static_cast<std::uint16_t>((state >> 16) & 0x7FFFu);
}

std::uint8_t Lcg32::next_byte() {
    step();
    return static_cast<std::uint8_t>((state >> 16) & 0xFFu);
}

}  // namespace vesk::portable::rng
