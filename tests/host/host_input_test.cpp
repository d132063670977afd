/*
 * Tests the pure mappings in host_window: held keys to an input word with a shift flag, held keys
 * to a BIOS key-state sample, Windows virtual-key codes plus lparam to a HostKey, and the scan
 * code table. The held helper builds the Keys array that each case passes to input or bios_input.
 * When the second argument is false, the result is expected to be empty even with every key held.
 */
#include <gtest/gtest.h>

#include <optional>

#include "host/host_window.hpp"

namespace {

namespace host_window = vesk::portable::host_window;
using host_window::HostKey;

// Builds a Keys array with only the listed keys set, indexed by the enum's integer value; a
// repeated key just sets the same slot again.
host_window::Keys held(std::initializer_list<HostKey> keys) {
    host_window::Keys out{};
    for (HostKey key : keys) out[static_cast<int>(key)] = true;
    return out;
}

TEST(HostInput, WordBitsOfTheHeldKeys) {
    struct Case {
        std::initializer_list<HostKey> keys;
        std::uint16_t word;
        bool shift;
    };
    // Each case gives the keys held, the expected word and the expected shift flag. Cursor keys
    // and their keypad counterparts give the same bit, and down with keypad2 held together still
    // gives one bit. Shift adds no word bit, and the diagonal keypad keys and space add nothing at
    // all.
    const Case cases[] = {
        {{HostKey::up}, 0x0001, false},
        {{HostKey::keypad8}, 0x0001, false},
        {{HostKey::down, HostKey::keypad2}, 0x0002, false},
        {{HostKey::left}, 0x0004, false},
        {{HostKey::keypad4}, 0x0004, false},
        {{HostKey::right}, 0x0008, false},
        {{HostKey::keypad6}, 0x0008, false},
        {{HostKey::z}, 0x0020, false},
        {{HostKey::x}, 0x0800, false},
        {{HostKey::enter}, 0x1000, false},
        {{HostKey::keypad_enter}, 0x1000, false},
        {{HostKey::escape}, 0x2000, false},
        {{HostKey::q}, 0x4000, false},
        {{HostKey::left_shift}, 0, true},
        {{HostKey::right_shift, HostKey::z}, 0x0020, true},
        {{HostKey::keypad7, HostKey::keypad9, HostKey::keypad1, HostKey::keypad3, HostKey::space}, 0, false},
    };
    for (const Case& c : cases) {
        const host_window::Input in = host_window::input(held(c.keys), true);
        EXPECT_EQ(in.word, c.word);
        EXPECT_EQ(in.shift, c.shift);
        // value() is expected to put the shift flag in bit 16 above the 16-bit word, so right
        // shift with Z gives 0x10020.
        EXPECT_EQ(in.value(), c.word | (c.shift ? 0x10000u : 0u));
    }
    host_window::Keys all;
    all.fill(true);
    // A false second argument turns even a full Keys array into a default Input.
    EXPECT_EQ(host_window::input(all, false), host_window::Input{});
}

TEST(HostInput, BiosSampleOfTheHeldKeys) {
    auto sample = host_window::bios_input(held({HostKey::up, HostKey::keypad6, HostKey::escape, HostKey::space,
                                                HostKey::right_shift}),
                                          true);
    // Right shift shows only in the separate shift field. No joystick is reported, and its byte
    // stays at 0xFF.
    EXPECT_EQ(sample.groups, (std::array<std::uint8_t, 10>{0x01, 0, 0, 0, 0, 0, 0x10, 0x04, 0, 0x01}));
    EXPECT_EQ(sample.shift, 1);
    EXPECT_FALSE(sample.joystick_present);
    EXPECT_EQ(sample.joystick, 0xFF);

    host_window::Keys all;
    all.fill(true);
    sample = host_window::bios_input(all, true);
    EXPECT_EQ(sample.groups, (std::array<std::uint8_t, 10>{0x01, 0, 0x01, 0x10, 0, 0x06, 0x10, 0x3C, 0x5C, 0x1D}));
    sample = host_window::bios_input(all, false);
    // A false second argument clears every group and the shift, but the joystick byte still reads
    // 0xFF.
    EXPECT_EQ(sample.groups, (std::array<std::uint8_t, 10>{}));
    EXPECT_EQ(sample.shift, 0);
    EXPECT_EQ(sample.joystick, 0xFF);
}

TEST(HostInput, VirtualKeysSelectHostKeys) {
    // Bit 24 of lparam marks an extended key; the same virtual key with and without it selects the
    // cursor key or its keypad counterpart, and Enter or keypad Enter.
    constexpr std::uint32_t ext = 1u << 24;
    struct Case {
        std::uint32_t vk;
        std::uint32_t lparam;
        std::optional<HostKey> key;
    };
    // The generic shift code 0x10 is resolved by the scan code in lparam bits 16..23. Extended
    // forms of 0x24, 0x21, 0x23 and 0x22 map to nothing, while the plain forms give the diagonal
    // keypad keys. Unlisted codes such as 0x41 give nullopt.
    const Case cases[] = {
        {0x26, ext, HostKey::up},         {0x26, 0, HostKey::keypad8},
        {0x28, ext, HostKey::down},       {0x28, 0, HostKey::keypad2},
        {0x25, ext, HostKey::left},       {0x25, 0, HostKey::keypad4},
        {0x27, ext, HostKey::right},      {0x27, 0, HostKey::keypad6},
        {0x5A, 0, HostKey::z},            {0x5A, ext, HostKey::z},
        {0x0D, 0, HostKey::enter},        {0x0D, ext, HostKey::keypad_enter},
        {0x58, 0, HostKey::x},            {0x1B, 0, HostKey::escape},
        {0x51, 0, HostKey::q},
        {0x10, 0x2A << 16, HostKey::left_shift},
        {0x10, 0x36 << 16, HostKey::right_shift},
        {0xA0, 0, HostKey::left_shift},   {0xA1, 0, HostKey::right_shift},
        {0x24, 0, HostKey::keypad7},      {0x24, ext, std::nullopt},
        {0x21, 0, HostKey::keypad9},      {0x21, ext, std::nullopt},
        {0x23, 0, HostKey::keypad1},      {0x23, ext, std::nullopt},
        {0x22, 0, HostKey::keypad3},      {0x22, ext, std::nullopt},
        {0x20, 0, HostKey::space},
        {0x67, 0, HostKey::keypad7},      {0x69, 0, HostKey::keypad9},
        {0x61, 0, HostKey::keypad1},      {0x63, 0, HostKey::keypad3},
        {0x68, 0, HostKey::keypad8},      {0x62, 0, HostKey::keypad2},
        {0x64, 0, HostKey::keypad4},      {0x66, 0, HostKey::keypad6},
        {0x41, 0, std::nullopt},          {0x11, 0, std::nullopt},
        {0x65, 0, std::nullopt},          {0x2D, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // The streamed text names the failing case, because the loop runs every case under one
        // test.
        EXPECT_EQ(host_window::host_key_for_virtual_key(c.vk, c.lparam), c.key)
            << "vk " << c.vk << " lparam " << c.lparam;
    }
}

TEST(HostInput, ScanCodesOfTheHostKeys) {
    // Scan code s is bit s % 8 of key-state group s / 8; both Enters and both
    // Shifts share a code, and only the Shift code leaves the table.
    EXPECT_EQ(host_window::scan_codes[static_cast<int>(HostKey::enter)],
              host_window::scan_codes[static_cast<int>(HostKey::keypad_enter)]);
    EXPECT_EQ(host_window::scan_codes[static_cast<int>(HostKey::left_shift)], 0x70);
    EXPECT_EQ(host_window::scan_codes[static_cast<int>(HostKey::right_shift)], 0x70);
    // Every table entry is either the shared Shift code 0x70 or at most 0x4F, so s / 8 stays
    // within the ten key-state groups.
    for (std::uint8_t code : host_window::scan_codes) EXPECT_TRUE(code == 0x70 || code <= 0x4F);
}

}  // namespace
