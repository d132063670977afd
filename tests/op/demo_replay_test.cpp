/*
 * Checks the demo replay pieces against fixed numbers. A Replay built from exactly two 4000-byte
 * banks hands out per-frame samples unless live input overrides them. host_input remaps a key byte
 * into an input word, and Idle counts quiet refreshes until a demo may fire. Fade steps a level
 * down from 100 through two callbacks at a set refresh delay.
 */
#include "op/demo_replay.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/expect_throw.hpp"

namespace vesk::portable::demo {
namespace {

// Bank one holds frame*7 cut to a byte, so frame 2000 reads 14000 mod 256 = 176, and bank two
// holds frame mod 3; each sample can then be predicted from its frame.
Bytes recording() {
    Bytes bytes(8000);
    for (std::size_t i = 0; i < 4000; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
        bytes[4000 + i] = static_cast<std::uint8_t>(i % 3);
    }
    return bytes;
}

TEST(DemoReplay, RefusesAnySizeButTwoBanks) {
    // Sizes on both sides of 8000, plus one and two whole banks; each must throw, and a size that
    // constructs is reported through ADD_FAILURE.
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
    // Frame 5000 lies past the banks yet nothing throws: a nonzero live word is returned as input,
    // the third argument as second, not replayed and ended.
    const Sample sample = replay.sample(5000, 0x2000, 7);
    EXPECT_EQ(sample.input, 0x2000);
    EXPECT_EQ(sample.second, 7);
    EXPECT_FALSE(sample.replayed);
    EXPECT_TRUE(sample.ended);
}

TEST(DemoReplay, FrameOutsideTheBanksIsOutOfRange) {
    const Replay replay{recording()};
    // 4000 is the first frame past a bank and 65535 the largest uint16_t; zero live input forces
    // the bank read that throws.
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

TEST(DemoReplay, FileNamesOfDemosOneToFour) {
    EXPECT_EQ(Replay::filename(1), "DEMO1.REC");
    EXPECT_EQ(Replay::filename(4), "DEMO4.REC");
    for (unsigned n : {0u, 5u, 10u, 0xFFFFFFFFu}) {
        vesk::test::expect_throw_message<std::invalid_argument>([n] { (void)Replay::filename(n); }, "VESK demo number");
    }
}

TEST(DemoIdle, CountsIdleRefreshesAndFiresOnlyWhenUnblocked) {
    Idle idle;
    for (int i = 0; i < 639; ++i) ASSERT_FALSE(idle.tick(false, 0));
    EXPECT_EQ(idle.count, 639);
    EXPECT_FALSE(idle.tick(false, 0x20));  // any key starts the count again
    EXPECT_EQ(idle.count, 0);
    for (int i = 0; i < 640; ++i) ASSERT_FALSE(idle.tick(false, 0));
    // After the reset, 640 quiet refreshes reach a count of 640 without firing; the next one
    // fires.
    EXPECT_TRUE(idle.tick(false, 0));
    EXPECT_TRUE(idle.tick(false, 0x01));  // firing counts nothing, even with a key
    EXPECT_EQ(idle.count, 640);

    // Blocked: the count runs past 640 and nothing starts; the first unblocked refresh fires.
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(idle.tick(true, 0));
    EXPECT_EQ(idle.count, 740);
    EXPECT_TRUE(idle.tick(false, 0));
    EXPECT_EQ(idle.count, 740);

    // The count wraps like a 16-bit integer.
    idle.count = 32767;
    EXPECT_FALSE(idle.tick(true, 0));
    // 32767 plus one wraps to -32768, and the next unblocked, keyless refresh only counts to
    // -32767 without firing.
    EXPECT_EQ(idle.count, -32768);
    EXPECT_FALSE(idle.tick(false, 0));
    EXPECT_EQ(idle.count, -32767);
}

struct FadeLog {
    std::vector<std::pair<std::uint32_t, std::int32_t>> steps;
    std::vector<std::pair<std::uint32_t, std::int16_t>> levels;

    Fade make(std::uint32_t delay) {
        return Fade(
            delay, [this](std::uint32_t f, std::int32_t level) { steps.emplace_back(f, level); },
            [this](std::uint32_t f, std::int16_t level) { levels.emplace_back(f, level); });
    }
};

TEST(DemoFade, DelayOneStepsEveryRefresh) {
    FadeLog log;
    Fade fade = log.make(1);
    ASSERT_EQ(log.levels, (std::vector<std::pair<std::uint32_t, std::int16_t>>{{0, 100}}));
    for (int refresh = 1; refresh <= 18; ++refresh) {
        EXPECT_FALSE(fade.finished());
        fade.advance();
        ASSERT_EQ(log.steps.size(), static_cast<std::size_t>(refresh));
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
    // With delay 1, step k lands on frame k + 1 at level 100 - 6k, from 100 down to 4 for k =
    // 0..16; step eighteen reports 0 at frame 18.
    for (std::uint32_t k = 0; k < 17; ++k) expected.emplace_back(k + 1, 100 - 6 * static_cast<std::int32_t>(k));
    expected.emplace_back(18, 0);
    EXPECT_EQ(log.steps, expected);
    EXPECT_TRUE(fade.finished());
    EXPECT_EQ(fade.step, 17);
    EXPECT_EQ(fade.level, 0);
    // The level callback sees the fall to -2 before the clamp.
    ASSERT_GE(log.levels.size(), 3u);
    // 4 - 6 = -2 reaches the level callback before the clamped 0: 1 initial + 17 stepped + 1
    // clamped = 19 calls.
    EXPECT_EQ(log.levels[log.levels.size() - 2], (std::pair<std::uint32_t, std::int16_t>{18, -2}));
    EXPECT_EQ(log.levels.back(), (std::pair<std::uint32_t, std::int16_t>{18, 0}));
    EXPECT_EQ(log.levels.size(), 1u + 17u + 1u);

    // Once finished, advance logs no step and frames stays at 18.
    fade.advance();
    EXPECT_EQ(log.steps.size(), 18u);
    EXPECT_EQ(fade.frames, 18u);
}

TEST(DemoFade, DelayTenAndDelayZeroWithItsBit15Form) {
    FadeLog slow;
    Fade ten = slow.make(10);
    std::uint32_t refreshes = 0;
    while (!ten.finished()) {
        ten.advance();
        ++refreshes;
    }
    // The first step comes on the first refresh and each later one 10 refreshes on: 1 + 17 * 10 =
    // 171.
    EXPECT_EQ(refreshes, 1u + 17u * 10u);
    EXPECT_EQ(slow.steps.size(), 18u);
    EXPECT_EQ(slow.steps[1], (std::pair<std::uint32_t, std::int32_t>{11, 94}));

    // The low 16 bits of each delay are zero or have bit 15 set (0x18005 keeps 0x8005); each is
    // stored as 0 and all 18 steps run in one advance at frame 1.
    for (const std::uint32_t delay : {0u, 0x8000u, 0x18005u, 0xFFFFu}) {
        FadeLog log;
        Fade fade = log.make(delay);
        EXPECT_EQ(fade.delay, 0u) << delay;
        fade.advance();
        EXPECT_TRUE(fade.finished()) << delay;
        ASSERT_EQ(log.steps.size(), 18u) << delay;
        EXPECT_EQ(log.steps.front(), (std::pair<std::uint32_t, std::int32_t>{1, 100}));
        EXPECT_EQ(log.steps.back(), (std::pair<std::uint32_t, std::int32_t>{1, 0}));
    }
    // Only the low 16 bits count.
    EXPECT_EQ(Fade(0x10003).delay, 3u);

    // No callables: the fade still runs and ends.
    Fade bare(1);
    for (int i = 0; i < 18; ++i) bare.advance();
    EXPECT_TRUE(bare.finished());
}

}  // namespace
}  // namespace vesk::portable::demo
