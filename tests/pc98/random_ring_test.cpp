/*
 * SharedRandomRing holds 256 bytes, a 16-bit position and a count of samples. fill writes
 * generator bytes from index 255 down to index 0, then resets position and samples. next16 reads
 * two bytes, little-endian, starting at the position's low byte, then advances the position by one
 * and counts the sample. The masked draw and the modulo draw make that same draw and reduce its
 * value. A zero divisor throws, but only after the draw has been consumed.
 */
#include "pc98/random_ring.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vesk::portable::randring {
namespace {

// Byte i holds i ^ 0xA5, so every byte is distinct and its value is known. The expected reads
// below are written in that form.
SharedRandomRing counting_ring(std::uint16_t position) {
    SharedRandomRing ring;
    for (int i = 0; i < 256; ++i) {
        ring.bytes[i] = static_cast<std::uint8_t>(i ^ 0xA5);
    }
    ring.position = position;
    return ring;
}

TEST(SharedRandomRing, FillStoresDrawsFromTheLastByteDown) {
    SharedRandomRing ring;
    ring.position = 0x1234;
    ring.samples = 99;
    rng::Lcg32 generator{1, 0};
    rng::Lcg32 reference{1, 0};
    ring.fill(generator);

    EXPECT_EQ(ring.bytes[255], 90);
    EXPECT_EQ(ring.bytes[254], 130);
    EXPECT_EQ(ring.bytes[253], 230);
    for (int index = 255; index >= 0; --index) {
        EXPECT_EQ(ring.bytes[index], reference.next_byte()) << index;
    }
    EXPECT_EQ(generator, reference);
    EXPECT_EQ(generator.steps, 256u);
    EXPECT_EQ(ring.position, 0);
    EXPECT_EQ(ring.samples, 0u);
}

// After fill the position is 0, so the first draw reads bytes[0] and bytes[1]. Because fill writes
// from the top down, these hold the 256th and 255th generator bytes.
TEST(SharedRandomRing, FirstDrawAfterFillReadsTheLastTwoGeneratorBytes) {
    SharedRandomRing ring;
    rng::Lcg32 generator{318, 0};
    ring.fill(generator);
    rng::Lcg32 reference{318, 0};
    std::uint8_t drawn[256];
    for (auto& byte : drawn) {
        byte = reference.next_byte();
    }
    EXPECT_EQ(ring.next16(), drawn[255] | (drawn[254] << 8));
    EXPECT_EQ(ring.samples, 1u);
}

// The position moves by one byte per draw, so the high byte of each draw is the low byte of the
// draw that follows.
TEST(SharedRandomRing, SuccessiveDrawsOverlapByOneByte) {
    SharedRandomRing ring = counting_ring(0);
    std::uint16_t previous = ring.next16();
    for (int draw = 1; draw < 255; ++draw) {
        const std::uint16_t value = ring.next16();
        EXPECT_EQ(value & 0xFF, previous >> 8) << draw;
        previous = value;
    }
    EXPECT_EQ(ring.samples, 255u);
    EXPECT_EQ(ring.position, 255);
}

// At low byte 0xFF the high byte of the draw is 0xFF, not bytes[0], which would be 0xA5. Only the
// position's low byte wraps, so 0x01FF becomes 0x0100.
TEST(SharedRandomRing, ReadAtTheLastByteHasHighByteFFAndWrapsOnlyTheLowPositionByte) {
    const struct {
        std::uint16_t position;
        std::uint16_t next_position;
    } cases[] = {{0x00FF, 0x0000}, {0x01FF, 0x0100}, {0xABFF, 0xAB00}};
    for (const auto& c : cases) {
        SharedRandomRing ring = counting_ring(c.position);
        EXPECT_EQ(ring.next16(), 0xFF00 | (255 ^ 0xA5)) << c.position;
        EXPECT_EQ(ring.position, c.next_position);
        // The following draw starts again at byte 0 and keeps the high byte.
        EXPECT_EQ(ring.sample_and_advance(), (0 ^ 0xA5) | ((1 ^ 0xA5) << 8));
        EXPECT_EQ(ring.position, c.next_position + 1);
        EXPECT_EQ(ring.samples, 2u);
    }
}

// Three hundred draws go past 256, so the read wraps at least once. The high position byte is
// carried along but is never used as an index.
TEST(SharedRandomRing, HighPositionByteDoesNotChangeWhichBytesAreRead) {
    SharedRandomRing low = counting_ring(0x0010);
    SharedRandomRing high = counting_ring(0x7F10);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(low.next16(), high.next16()) << i;
    }
    EXPECT_EQ(high.position >> 8, 0x7F);
}

// After each derived draw, ring and reference match in bytes, position and samples. After six
// draws the position has gone from 7 to 13.
TEST(SharedRandomRing, MaskAndModuloDrawsAlwaysConsumeTheirDraw) {
    // Each derived draw returns the plain draw's value reduced, with the same effects.
    SharedRandomRing ring = counting_ring(7);
    SharedRandomRing reference = counting_ring(7);
    const struct {
        bool modulo;
        std::uint16_t operand;
    } cases[] = {{false, 0}, {false, 0x00F0}, {false, 0xFFFF}, {true, 1}, {true, 7}, {true, 0xFFFF}};
    for (const auto& c : cases) {
        const std::uint16_t plain = reference.next16();
        const std::uint16_t value = c.modulo ? ring.next16_mod(c.operand) : ring.next16_and(c.operand);
        EXPECT_EQ(value, c.modulo ? plain % c.operand : plain & c.operand) << c.modulo << " " << c.operand;
        EXPECT_EQ(ring, reference);
    }
    EXPECT_EQ(ring.position, 13);
    EXPECT_EQ(ring.samples, 6u);
}

// Starting at 0x01FF, the refused draw still wraps the low byte to 0x0100. The next draw then
// reads bytes 0 and 1.
TEST(SharedRandomRing, ZeroDivisorThrowsAfterConsumingTheDraw) {
    SharedRandomRing ring = counting_ring(0x01FF);
    try {
        ring.next16_mod(0);
        FAIL() << "no error";
    } catch (const std::domain_error& error) {
        EXPECT_EQ(std::string(error.what()), "random-ring modulo divisor is zero");
    }
    EXPECT_EQ(ring.position, 0x0100);
    EXPECT_EQ(ring.samples, 1u);
    // The next draw continues after the refused one.
    EXPECT_EQ(ring.next16(), (0 ^ 0xA5) | ((1 ^ 0xA5) << 8));
}

}  // namespace
}  // namespace vesk::portable::randring
