// The SDL2 substitute's keys (hosts without Windows): an SDL key event as the virtual key and the
// set-1 scan code Windows would give for it. Keys keep their place (arrows, the keypad with and
// without NumLock, Shift, Enter, Escape, the function keys), except the letters: a letter is the
// key the keyboard layout prints it on, as Windows' VK_A to VK_Z are.

#include <SDL2/SDL.h>

#include <cstdint>

#include "host/window_sdl_record.hpp"

namespace vesk::portable::win32_window::sdl {

namespace {

VirtualKey keypad_key(SDL_Scancode code, bool numlock) {
    struct Pad {
        SDL_Scancode code;
        std::uint32_t digit, navigation, scan;
    };
    static constexpr Pad pads[] = {
        {SDL_SCANCODE_KP_7, 0x67, 0x24, 0x47}, {SDL_SCANCODE_KP_8, 0x68, 0x26, 0x48},
        {SDL_SCANCODE_KP_9, 0x69, 0x21, 0x49}, {SDL_SCANCODE_KP_4, 0x64, 0x25, 0x4B},
        {SDL_SCANCODE_KP_5, 0x65, 0x0C, 0x4C}, {SDL_SCANCODE_KP_6, 0x66, 0x27, 0x4D},
        {SDL_SCANCODE_KP_1, 0x61, 0x23, 0x4F}, {SDL_SCANCODE_KP_2, 0x62, 0x28, 0x50},
        {SDL_SCANCODE_KP_3, 0x63, 0x22, 0x51}, {SDL_SCANCODE_KP_0, 0x60, 0x2D, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E, 0x53},
    };
    for (const Pad& pad : pads) {
        if (pad.code == code) return {numlock ? pad.digit : pad.navigation, pad.scan, false};
    }
    return {};
}

// The set-1 scan codes of the letter keys by their place (A to Z on a US keyboard).
constexpr std::uint8_t letter_scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                           0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The set-1 scan code of a key that may carry a letter on some layout: the letter places and the
// punctuation keys around them (AZERTY's M is on the US semicolon); 0 for any other key.
std::uint32_t letter_place_scan(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return letter_scans[code - SDL_SCANCODE_A];
    switch (code) {
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    default: return 0;
    }
}

// A letter is the key the layout prints it on, as Windows gives VK_A to VK_Z: Z shoots on the key
// labelled Z on a German or French keyboard too. The scan code stays the key's place. A key whose
// symbol is another character of ASCII is no letter key here (AZERTY's comma, where US has M);
// one whose symbol lies beyond ASCII (a Cyrillic or Greek layout) keeps the letter of its place,
// as Windows' layouts for those scripts do.
VirtualKey letter_key(SDL_Scancode code, SDL_Keycode symbol) {
    const std::uint32_t scan = letter_place_scan(code);
    if (scan == 0) return {};
    if (symbol >= 'a' && symbol <= 'z') return {0x41 + static_cast<std::uint32_t>(symbol - 'a'), scan, false};
    if (symbol >= 'A' && symbol <= 'Z') return {0x41 + static_cast<std::uint32_t>(symbol - 'A'), scan, false};
    if (symbol < 0x80 || (symbol & SDLK_SCANCODE_MASK) != 0) return {};
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return {0x41 + static_cast<std::uint32_t>(code - SDL_SCANCODE_A), scan, false};
    }
    return {};
}

}  // namespace

VirtualKey virtual_key(SDL_Scancode code, SDL_Keycode symbol, bool numlock) {
    if (const VirtualKey letter = letter_key(code, symbol); letter.vk != 0) return letter;
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
        const auto i = static_cast<std::uint32_t>(code - SDL_SCANCODE_1);  // 1..9, then 0
        return {i == 9 ? 0x30u : 0x31 + i, 0x02 + i, false};
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        const auto i = static_cast<std::uint32_t>(code - SDL_SCANCODE_F1);
        return {0x70 + i, i < 10 ? 0x3B + i : 0x57 + (i - 10), false};
    }
    switch (code) {
    case SDL_SCANCODE_UP: return {0x26, 0x48, true};
    case SDL_SCANCODE_DOWN: return {0x28, 0x50, true};
    case SDL_SCANCODE_LEFT: return {0x25, 0x4B, true};
    case SDL_SCANCODE_RIGHT: return {0x27, 0x4D, true};
    case SDL_SCANCODE_HOME: return {0x24, 0x47, true};
    case SDL_SCANCODE_END: return {0x23, 0x4F, true};
    case SDL_SCANCODE_PAGEUP: return {0x21, 0x49, true};
    case SDL_SCANCODE_PAGEDOWN: return {0x22, 0x51, true};
    case SDL_SCANCODE_INSERT: return {0x2D, 0x52, true};
    case SDL_SCANCODE_DELETE: return {0x2E, 0x53, true};
    case SDL_SCANCODE_RETURN: return {0x0D, 0x1C, false};
    case SDL_SCANCODE_KP_ENTER: return {0x0D, 0x1C, true};
    case SDL_SCANCODE_ESCAPE: return {0x1B, 0x01, false};
    case SDL_SCANCODE_SPACE: return {0x20, 0x39, false};
    case SDL_SCANCODE_TAB: return {0x09, 0x0F, false};
    case SDL_SCANCODE_BACKSPACE: return {0x08, 0x0E, false};
    case SDL_SCANCODE_LSHIFT: return {0x10, 0x2A, false};
    case SDL_SCANCODE_RSHIFT: return {0x10, 0x36, false};
    case SDL_SCANCODE_LCTRL: return {0x11, 0x1D, false};
    case SDL_SCANCODE_RCTRL: return {0x11, 0x1D, true};
    case SDL_SCANCODE_LALT: return {0x12, 0x38, false};
    case SDL_SCANCODE_RALT: return {0x12, 0x38, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x90, 0x45, true};
    default: return keypad_key(code, numlock);
    }
}

}  // namespace vesk::portable::win32_window::sdl
