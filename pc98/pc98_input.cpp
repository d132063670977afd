/*
 * Decodes one raw read of the input ports into a Snapshot: each key_bits entry turns one bit of a
 * key-state group into an input word bit, decode ORs in the joystick bits when present, and the
 * shift byte passes through unchanged.
 */
#include "pc98/pc98_input.hpp"

namespace vesk::portable::pc98_input {

namespace {

struct KeyBit {
    std::uint8_t group;
    std::uint8_t mask;
    std::uint16_t word;
};

// Shot comes from two different keys; the OR in keyboard_actions merges them.
constexpr std::array<KeyBit, 18> key_bits{{
    {7, 0x04, up},   {7, 0x20, down},     {7, 0x08, left},     {7, 0x10, right},
    {8, 0x08, up},   {9, 0x08, down},     {8, 0x40, left},     {9, 0x01, right},
    {8, 0x04, up_left}, {8, 0x10, up_right}, {9, 0x04, down_left}, {9, 0x10, down_right},
    {5, 0x04, bomb}, {5, 0x02, shot},     {6, 0x10, shot},
    {0, 0x01, escape}, {3, 0x10, enter},  {2, 0x01, quit},
}};

}  // namespace

std::uint16_t keyboard_actions(const std::array<std::uint8_t, 10>& groups) {
    std::uint16_t word = 0;
    for (const KeyBit& bit : key_bits) {
        if (groups[bit.group] & bit.mask) word |= bit.word;
    }
    return word;
}

Snapshot decode(const Sample& sample) {
    std::uint16_t word = keyboard_actions(sample.groups);
    if (sample.joystick_present) word |= joystick_actions(sample.joystick);
    return Snapshot{word, sample.shift};
}

}  // namespace vesk::portable::pc98_input
