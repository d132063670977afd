/*
 * Checks Lcg32. Each draw sets state to state * 22695477 + 1 modulo 2^32 and adds one to steps.
 * next15 returns bits 16 to 30 of the new state, and next_byte returns the low byte of that same
 * value.
 */
#include "pc98/random_lcg.hpp"

#include <gtest/gtest.h>

namespace vesk::portable::rng {
namespace {

TEST(Lcg32, FirstDrawsFromStateOne) {
    Lcg32 wide{1, 0};
    EXPECT_EQ(wide.next15(), 346);
    EXPECT_EQ(wide.next15(), 130);
    EXPECT_EQ(wide.next15(), 10982);
    EXPECT_EQ(wide.steps, 3u);

    Lcg32 narrow{1, 0};
    EXPECT_EQ(narrow.next_byte(), 90);
    EXPECT_EQ(narrow.next_byte(), 130);
    EXPECT_EQ(narrow.next_byte(), 230);
    EXPECT_EQ(narrow, wide);  // both kinds of draw take exactly one step
}

TEST(Lcg32, StepIsMultiplyAddModulo2To32AndCountsSteps) {
    // Starting from all ones forces the product to overflow 32 bits, so this checks the reduction
    // modulo 2^32. It also checks that steps counts on from 41 instead of restarting.
    Lcg32 generator{0xFFFFFFFFu, 41};
    const std::uint32_t expected = static_cast<std::uint32_t>(0xFFFFFFFFull * 22695477ull + 1ull);
    const std::uint16_t value = generator.next15();
    EXPECT_EQ(generator.state, expected);
    EXPECT_EQ(generator.steps, 42u);
    EXPECT_EQ(value, (expected >> 16) & 0x7FFF);
}

TEST(Lcg32, ByteIsTheLowByteOfTheFifteenBitDraw) {
    // The seeds include zero, a set top bit and an arbitrary pattern, so the byte draw is checked
    // across very different states.
    for (std::uint32_t seed : {0u, 1u, 318u, 0x80000000u, 0xDEADBEEFu}) {
        Lcg32 a{seed, 0};
        Lcg32 b{seed, 0};
        for (int i = 0; i < 50; ++i) {
            const std::uint16_t wide = a.next15();
            EXPECT_LE(wide, 0x7FFF);
            EXPECT_EQ(b.next_byte(), wide & 0xFF) << seed << " draw " << i;
        }
    }
}

}  // namespace
}  // namespace vesk::portable::rng
