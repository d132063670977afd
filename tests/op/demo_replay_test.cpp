#include "op/demo_replay.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vesk::portable::demo {
namespace {

Bytes recording() {
    Bytes bytes(8000);
    for (std::size_t i = 0; i < 4000; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
        bytes[4000 + i] = static_cast<std::uint8_t>(i % 3);
    }
    return bytes;
}

TEST(DemoReplay, RefusesAnySizeButTwoBanks) {
    for (std::size_t size : {0u, 4000u, 7999u, 8001u, 16000u}) {
        try {
            Replay replay{Bytes(size)};
            ADD_FAILURE() << size;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "VESK replay needs two 4000-byte banks") << size;
        }
    }
}

TEST(DemoReplay, SamplesBothBanksAndEndsAfterFrame3995) {
    const Replay replay{recording()};
    const struct {
        std::uint16_t frame;
        bool ended;
    } cases[] = {{0, false}, {1, false}, {2000, false}, {3995, false}, {3996, true}, {3999, true}};
    for (const auto& c : cases) {
        const Sample sample = replay.sample(c.frame, 0, 0x55);
        EXPECT_EQ(sample.input, static_cast<std::uint8_t>(c.frame * 7)) << c.frame;
        EXPECT_EQ(sample.second, c.frame % 3) << c.frame;
        EXPECT_TRUE(sample.replayed) << c.frame;
        EXPECT_EQ(sample.ended, c.ended) << c.frame;
    }
}

TEST(DemoReplay, LiveInputWinsWithoutLookingAtTheFrame) {
    const Replay replay{recording()};
    const Sample sample = replay.sample(5000, 0x2000, 7);
    EXPECT_EQ(sample.input, 0x2000);
    EXPECT_EQ(sample.second, 7);
    EXPECT_FALSE(sample.replayed);
    EXPECT_TRUE(sample.ended);
}

TEST(DemoReplay, FrameOutsideTheBanksIsOutOfRange) {
    const Replay replay{recording()};
    for (std::uint16_t frame : {std::uint16_t{4000}, std::uint16_t{65535}}) {
        try {
            (void)replay.sample(frame, 0, 0);
            ADD_FAILURE() << frame;
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()), "VESK replay frame outside its banks");
        }
    }
}

TEST(DemoHostInput, KeepsLowBitsAndBit5AndMovesBit4ToBit11) {
    const struct {
        std::uint8_t key;
        std::uint16_t word;
    } cases[] = {{0x00, 0x000}, {0x10, 0x800}, {0x2F, 0x02F}, {0xFF, 0x82F}, {0xC0, 0x000}, {0x05, 0x005}};
    for (const auto& c : cases) {
        EXPECT_EQ(host_input(c.key), c.word) << int{c.key};
    }
}

}  // namespace
}  // namespace vesk::portable::demo
