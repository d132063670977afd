// The SDL2 substitute's keys, on SDL's dummy video driver: SDL key events become key messages
// with Windows' virtual keys, scan codes and extended, repeat and Alt bits; a letter is the one
// the keyboard layout prints on the key.

#include "tests/host/substitute_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vesk::test::window_substitute;

TEST(WindowSubstitute, SdlKeysBecomeKeyMessagesWithScanCodeExtendedAndRepeatBits) {
    struct Case {
        sub::KeyEvent event;
        std::uint32_t message;
        std::uintptr_t vk;
        std::uint32_t lparam;
    };
    const Case cases[] = {
        {{"Up"}, ww::wm_keydown, 0x26, 0x01480001},
        {{"Up", true, true}, ww::wm_keydown, 0x26, 0x41480001},
        {{"Up", false}, ww::wm_keyup, 0x26, 0xC1480001},
        {{"Keypad 8", true, false, true}, ww::wm_keydown, 0x68, 0x00480001},   // NumLock on: a digit
        {{"Keypad 8", true, false, false}, ww::wm_keydown, 0x26, 0x00480001},  // NumLock off: up, not extended
        {{"Keypad 7", true, false, false}, ww::wm_keydown, 0x24, 0x00470001},
        {{"Home"}, ww::wm_keydown, 0x24, 0x01470001},
        {{"Keypad Enter"}, ww::wm_keydown, 0x0D, 0x011C0001},
        {{"Return"}, ww::wm_keydown, 0x0D, 0x001C0001},
        {{"Right Shift"}, ww::wm_keydown, 0x10, 0x00360001},
        {{"Left Shift"}, ww::wm_keydown, 0x10, 0x002A0001},
        {{"Escape"}, ww::wm_keydown, 0x1B, 0x00010001},
        {{"Z"}, ww::wm_keydown, 0x5A, 0x002C0001},
        {{"X"}, ww::wm_keydown, 0x58, 0x002D0001},
        {{"Q"}, ww::wm_keydown, 0x51, 0x00100001},
        {{"Space"}, ww::wm_keydown, 0x20, 0x00390001},
        {{"Return", true, false, false, true}, ww::wm_syskeydown, 0x0D, 0x201C0001},
    };
    SubstituteWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.key);
        ASSERT_TRUE(sub::push_key(w.window, c.event));
        const auto keys = w.messages_of(ww::wm_keydown, ww::wm_syskeyup);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].message, c.message);
        EXPECT_EQ(keys[0].wparam, c.vk);
        EXPECT_EQ(keys[0].lparam, c.lparam);
    }
    EXPECT_FALSE(sub::push_key(w.window, {"No Such Key"}));
}

// A letter is the key the layout prints it on, its scan code the key's place, as on Windows: Z on
// a German keyboard's Y place and on a French keyboard's W place shoots; AZERTY's M is on the US
// semicolon, and its comma on the US M is no letter; a Cyrillic layout keeps the letters by place.
// Keys that are no letters keep their place whatever the layout prints on them.
TEST(WindowSubstitute, LettersAreTheLayoutsSymbolWithThePlacesScanCode) {
    struct Case {
        const char* key;
        std::int32_t symbol;
        std::uintptr_t vk;  // 0: no key message
        std::uint32_t lparam;
    };
    const Case cases[] = {
        {"Y", 'z', 0x5A, 0x00150001},     // German: Z where US has Y
        {"Z", 'y', 0x59, 0x002C0001},     // and Y where US has Z
        {"W", 'z', 0x5A, 0x00110001},     // French: Z where US has W
        {"Q", 'a', 0x41, 0x00100001},     // and A where US has Q
        {"A", 'q', 0x51, 0x001E0001},     // so Q (the pause menu's) where US has A
        {";", 'm', 0x4D, 0x00270001},     // French: M where US has the semicolon
        {"M", ',', 0, 0},                 // and a comma where US has M: no letter
        {"X", 0x447, 0x58, 0x002D0001},   // Cyrillic: the letter of the place
        {"Up", 'z', 0x26, 0x01480001},    // not a letter key: its place
        {"Keypad Enter", 'z', 0x0D, 0x011C0001},
        {"Left Shift", 'z', 0x10, 0x002A0001},
        {"Escape", 'z', 0x1B, 0x00010001},
        {"F11", 'z', 0x7A, 0x00570001},
    };
    SubstituteWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sub::KeyEvent event{c.key};
        event.symbol = c.symbol;
        ASSERT_TRUE(sub::push_key(w.window, event));
        const auto keys = w.messages_of(ww::wm_keydown, ww::wm_syskeyup);
        if (c.vk == 0) {
            EXPECT_TRUE(keys.empty());
            continue;
        }
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].message, ww::wm_keydown);
        EXPECT_EQ(keys[0].wparam, c.vk);
        EXPECT_EQ(keys[0].lparam, c.lparam);
    }
}
