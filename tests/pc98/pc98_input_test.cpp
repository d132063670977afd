/*
 * Checks how pc98_input turns keyboard scan groups into an action word, one bit per action, and
 * how decode joins that word with the shift byte and a joystick byte. The joystick byte counts
 * only when joystick_present is set. Snapshot packs the action word and the shift byte into one
 * 32-bit value, and from_value reads that value back.
 */
#include "pc98/pc98_input.hpp"

#include <gtest/gtest.h>

namespace {

namespace pc98_input = vesk::portable::pc98_input;

TEST(Pc98Input, KeyboardActionsByGroupAndBit) {
    struct Case {
        int group;
        std::uint8_t mask;
        std::uint16_t word;
    };
    const Case cases[] = {
        {7, 0x04, 0x0001}, {7, 0x20, 0x0002}, {7, 0x08, 0x0004}, {7, 0x10, 0x0008},
        {8, 0x08, 0x0001}, {9, 0x08, 0x0002}, {8, 0x40, 0x0004}, {9, 0x01, 0x0008},
        {8, 0x04, 0x0100}, {8, 0x10, 0x0200}, {9, 0x04, 0x0400}, {9, 0x10, 0x0800},
        {5, 0x04, 0x0010}, {5, 0x02, 0x0020}, {6, 0x10, 0x0020},
        {0, 0x01, 0x1000}, {3, 0x10, 0x2000}, {2, 0x01, 0x4000},
    };
    // `all` gathers every tested bit across all groups, so a single call also checks that the bits
    // combine by OR without disturbing each other.
    std::array<std::uint8_t, 10> all{};
    std::uint16_t expected_all = 0;
    for (const Case& c : cases) {
        std::array<std::uint8_t, 10> groups{};
        groups[c.group] = c.mask;
        EXPECT_EQ(pc98_input::keyboard_actions(groups), c.word) << "group " << c.group << " mask " << int{c.mask};
        all[c.group] |= c.mask;
        expected_all |= c.word;
    }
    EXPECT_EQ(pc98_input::keyboard_actions(all), expected_all);

    // Every other bit, and groups 1 and 4 entirely, give nothing.
    std::array<std::uint8_t, 10> rest;
    // `rest` is the exact complement of the tested bits. A stray mapping from any bit that was not
    // tested would make the result non-zero.
    for (int g = 0; g < 10; ++g) rest[g] = static_cast<std::uint8_t>(~all[g]);
    EXPECT_EQ(pc98_input::keyboard_actions(rest), 0);
}

TEST(Pc98Input, DecodeAddsAPresentJoystick) {
    pc98_input::Sample sample;
    sample.groups[5] = 0x02;
    sample.shift = 1;
    sample.joystick = 0xC0;  // everything pressed, but absent
    EXPECT_EQ(pc98_input::decode(sample), (pc98_input::Snapshot{0x0020, 1}));
    sample.joystick_present = true;
    // The keyboard gives 0x0020 and this joystick byte gives 0x0012, so together they make 0x0032.
    sample.joystick = 0xED;  // down and button 2
    EXPECT_EQ(pc98_input::decode(sample), (pc98_input::Snapshot{0x0032, 1}));
    // value() puts the shift byte at bit 16 and the action word below it: 1 << 16 | 0x0032 =
    // 0x10032. from_value ignores the top byte 0xFF.
    EXPECT_EQ(pc98_input::decode(sample).value(), 0x10032u);
    EXPECT_EQ(pc98_input::Snapshot::from_value(0xFF010032u), (pc98_input::Snapshot{0x0032, 1}));
}

}  // namespace
