#pragma once
// The host game controller read as the PC-98 joystick byte, and the state that
// decides when its buttons count. The joystick entry points come in as a record
// of function pointers, filled with the system's functions or with a substitute.

#include <cstdint>
#include <functional>
#include <memory>

#include "pc98/pc98_input.hpp"

namespace vesk::portable::host_joystick {

// PC-98 joystick bits (active high here; the port byte is their complement).
inline constexpr std::uint8_t stick_up = 0x01;
inline constexpr std::uint8_t stick_down = 0x02;
inline constexpr std::uint8_t stick_left = 0x04;
inline constexpr std::uint8_t stick_right = 0x08;
inline constexpr std::uint8_t button2 = 0x10;
inline constexpr std::uint8_t button1 = 0x20;

// What the device reports of a controller: the axis ranges, the number of axes
// and buttons, and the capability flags.
struct Capabilities {
    std::uint32_t x_min = 0;
    std::uint32_t x_max = 0;
    std::uint32_t y_min = 0;
    std::uint32_t y_max = 0;
    std::uint32_t axes = 0;
    std::uint32_t buttons = 0;
    std::uint32_t caps = 0;
};
inline constexpr std::uint32_t caps_has_pov = 0x10;

// One position report, laid out as the system's extended joystick record (52 bytes).
struct Position {
    std::uint32_t size = sizeof(Position);
    std::uint32_t flags = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    std::uint32_t r = 0;
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    std::uint32_t buttons = 0;
    std::uint32_t button_number = 0;
    std::uint32_t pov = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(Position) == 52);
// X, Y, buttons and the point of view in hundredths of a degree.
inline constexpr std::uint32_t position_flags = 0x283;
inline constexpr std::uint32_t pov_centred = 0xFFFF;

struct Api {
    std::uint32_t (*joyGetNumDevs)();
    std::uint32_t (*joyGetDevCapsA)(std::uintptr_t device, Capabilities* caps, std::uint32_t size);
    std::uint32_t (*joyGetPosEx)(std::uint32_t device, Position* position);
};

// The host's own joystick functions (WinMM on Windows, an SDL2 substitute elsewhere).
Api system_api();

struct Reading {
    std::int64_t index = -1;   // -1 = no joystick
    std::uint8_t byte = 0xFF;  // active low
};

class Device {
public:
    virtual ~Device() = default;
    virtual Reading read() = 0;
};

// The system joystick: the first device that answers, found at the first read
// and forgotten when a read fails.
class Platform final : public Device {
public:
    explicit Platform(const Api& api) : api_(api) {}
    Reading read() override;

    std::int64_t index() const { return index_; }
    const Capabilities& capabilities() const { return caps_; }

private:
    Api api_;
    std::int64_t index_ = -1;
    Capabilities caps_{};
};

// "incomplete WinMM joystick API" (invalid argument) when an entry point is missing.
std::unique_ptr<Device> platform_device(const Api& api);
std::unique_ptr<Device> platform_device();

// The joystick as the window and the game's ports use it: buttons that are down
// when a device appears (or when input comes back) count only after everything
// has been released once.
struct Joystick {
    std::unique_ptr<Device> device;
    std::int64_t index = -1;
    bool armed = false;
    std::uint8_t held = 0;
    std::uint8_t pressed = 0;   // held bits new since the previous window poll
    std::uint8_t previous = 0;  // held bits of the previous window poll

    // "missing host joystick device" (invalid argument) for an empty device.
    explicit Joystick(std::unique_ptr<Device> device);

    // Forgets the device and every button: index -1, nothing armed or held.
    void forget();

    // The window's poll once per refresh: reads the device while enabled and
    // keeps held, pressed and previous for its menu keys. Returns held.
    std::uint8_t update(bool enabled);

    // Adds the joystick's port reads to a keyboard source: "invalid host joystick
    // byte composition" (invalid argument) unless the source has its group and
    // shift reads and no joystick reads, and enabled is set.
    pc98_input::ByteSource source(pc98_input::ByteSource keyboard, std::function<bool()> enabled);
};

}  // namespace vesk::portable::host_joystick
