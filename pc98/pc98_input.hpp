#pragma once
// The emulated PC-98 input ports a scene polls: the BIOS key-state groups, the
// shift state and the joystick port, and the records of one read of them.

#include <array>
#include <cstdint>
#include <functional>

namespace vesk::portable::pc98_input {

// One read of the game: 0 starts a fresh input word ("R" in traces), anything
// else ORs into the word kept from the previous read ("S").
using Operation = std::uint32_t;

// The raw answer to one read: key-state groups 0-9, the shift byte, and the
// joystick port (active low, 0xFF = nothing pressed).
struct Sample {
    std::array<std::uint8_t, 10> groups{};
    std::uint8_t shift = 0;
    bool joystick_present = false;
    std::uint8_t joystick = 0xFF;
};

// PC-98 input word bits.
inline constexpr std::uint16_t up = 0x0001;
inline constexpr std::uint16_t down = 0x0002;
inline constexpr std::uint16_t left = 0x0004;
inline constexpr std::uint16_t right = 0x0008;
inline constexpr std::uint16_t bomb = 0x0010;
inline constexpr std::uint16_t shot = 0x0020;
inline constexpr std::uint16_t up_left = 0x0100;
inline constexpr std::uint16_t up_right = 0x0200;
inline constexpr std::uint16_t down_left = 0x0400;
inline constexpr std::uint16_t down_right = 0x0800;
inline constexpr std::uint16_t escape = 0x1000;
inline constexpr std::uint16_t enter = 0x2000;
inline constexpr std::uint16_t quit = 0x4000;

// The decoded result of a read: the input word and the shift byte; as one
// value the word is bits 0-15 and the shift byte bits 16-23.
struct Snapshot {
    std::uint16_t word = 0;
    std::uint8_t shift = 0;

    constexpr std::uint32_t value() const { return word | (std::uint32_t{shift} << 16); }
    static constexpr Snapshot from_value(std::uint32_t v) {
        return Snapshot{static_cast<std::uint16_t>(v & 0xFFFF), static_cast<std::uint8_t>((v >> 16) & 0xFF)};
    }
    friend constexpr bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The trace record of one read: the operation, what the ports answered, and the
// input word with its shift before and after the read.
struct Observation {
    Operation operation = 0;
    Sample sample;
    Snapshot before;
    Snapshot after;
};

// The PC-98 input hardware as five callbacks, in slot order. The group and
// shift slots must be set; the two joystick slots may both be empty.
struct ByteSource {
    std::function<void(Operation)> operation;             // told of each read first
    std::function<std::uint8_t(std::uint32_t)> group;     // key-state group 0-9
    std::function<bool()> shift;                          // shift state
    std::function<bool()> joystick_present;
    std::function<std::uint8_t()> joystick_byte;          // active low
};

// The input word from the ten key-state groups (BIOS layout: scan code s is bit
// s % 8 of group s / 8). Groups 1 and 4 and every other bit give nothing.
std::uint16_t keyboard_actions(const std::array<std::uint8_t, 10>& groups);

// The input word bits of an active-low joystick byte (its low six bits).
constexpr std::uint16_t joystick_actions(std::uint8_t byte) {
    return static_cast<std::uint16_t>(~byte & 0x3F);
}

// The snapshot of a whole sample: keyboard word, plus the joystick when present.
Snapshot decode(const Sample& sample);

}  // namespace vesk::portable::pc98_input
