/*
 * Reads a joystick through a table of WinMM-style joy functions and turns it into a byte of
 * active-low direction and button bits. Platform::read locks onto the first device whose
 * capabilities and position both read. When that device stops answering, it forgets it and
 * searches again on the next call. Joystick keeps index, armed, held, pressed and previous across
 * calls. Buttons count only after a reading with nothing held, so input held when a device appears
 * is ignored until it is released. source grafts these readings onto a keyboard ByteSource.
 */
#include "host/host_joystick.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace vesk::portable::host_joystick {

namespace {

// An axis position scaled to -32,768..32,767 over the device's range.
std::int64_t axis_value(std::uint32_t position, std::uint32_t min, std::uint32_t max) {
    // Positions at or below min are clamped first, which also keeps p - min from going negative.
    // Example: range 0..65,535 at 32,768 gives 32,768 × 65,535 / 65,535 - 32,768 = 0.
    if (position <= min) return -32768;
    const std::int64_t p = std::min(position, max);
    return (p - min) * 65535 / (static_cast<std::int64_t>(max) - min) - 32768;
}

// The hat's eight directions are clockwise from up, indexed by the angle in hundredths of a degree
// rounded to 45°.
constexpr std::array<std::uint8_t, 8> pov_directions{
    stick_up, stick_up | stick_right, stick_right, stick_down | stick_right,
    stick_down, stick_down | stick_left, stick_left, stick_up | stick_left,
};

}  // namespace

Reading Platform::read() {
    Position position;
    position.flags = position_flags;
    if (index_ < 0) {
        const std::uint32_t count = api_.joyGetNumDevs();
        for (std::uint32_t i = 0; i < count; ++i) {
            Capabilities caps{};
            // Each probe starts from a cleared Position with its flags set again.
            position = Position{};
            position.flags = position_flags;
            const std::uint32_t caps_result = api_.joyGetDevCapsA(i, &caps, sizeof(Capabilities));
            const std::uint32_t position_result = api_.joyGetPosEx(i, &position);
            if (caps_result == 0 && position_result == 0) {
                index_ = i;
                caps_ = caps;
                break;
            }
        }
        if (index_ < 0) return Reading{};
    } else if (api_.joyGetPosEx(static_cast<std::uint32_t>(index_), &position) != 0) {
        index_ = -1;
        caps_ = Capabilities{};
        return Reading{};
    }

    std::uint8_t bits = 0;
    // An empty or inverted range would divide by zero in axis_value, so that axis adds nothing.
    if (caps_.axes >= 1 && caps_.x_min < caps_.x_max) {
        const std::int64_t x = axis_value(position.x, caps_.x_min, caps_.x_max);
        // A direction counts beyond half deflection either way.
        if (x < -16383) bits |= stick_left;
        if (x > 16383) bits |= stick_right;
    }
    if (caps_.axes >= 2 && caps_.y_min < caps_.y_max) {
        const std::int64_t y = axis_value(position.y, caps_.y_min, caps_.y_max);
        if (y < -16383) bits |= stick_up;
        if (y > 16383) bits |= stick_down;
    }
    if ((caps_.caps & caps_has_pov) != 0 && position.pov <= 35999) {
        // Example: 9,000 (90°) gives 11,250 / 4,500 = 2, which is right; 35,000 gives 8 % 8 = 0,
        // which is up. Values above 35,999, such as a centred hat, add nothing.
        bits |= pov_directions[((position.pov + 2250) / 4500) % 8];
    }
    if (caps_.buttons >= 1 && (position.buttons & 1) != 0) bits |= button1;
    if (caps_.buttons > 1 && (position.buttons & 2) != 0) bits |= button2;
    // Bits are inverted, so a pressed input reads 0.
    return Reading{index_, static_cast<std::uint8_t>(~bits)};
}

std::unique_ptr<Device> platform_device(const Api& api) {
    if (!api.joyGetNumDevs || !api.joyGetDevCapsA || !api.joyGetPosEx) {
        throw std::invalid_argument("incomplete WinMM joystick API");
    }
    return std::make_unique<Platform>(api);
}

std::unique_ptr<Device> platform_device() { return platform_device(system_api()); }

Joystick::Joystick(std::unique_ptr<Device> d) : device(std::move(d)) {
    if (!device) throw std::invalid_argument("missing host joystick device");
}

void Joystick::forget() {
    index = -1;
    armed = false;
    held = 0;
    pressed = 0;
    previous = 0;
}

std::uint8_t Joystick::update(bool enabled) {
    if (!enabled) {
        forget();
        // forget has zeroed held, so a disabled stick reports nothing.
        return held;
    }
    const Reading reading = device->read();
    // Inverts back to active-high and keeps the six input bits.
    const std::uint8_t buttons = static_cast<std::uint8_t>(~reading.byte & 0x3F);
    if (reading.index < 0) {
        forget();
    } else if (reading.index != index) {
        index = reading.index;
        // A newly found device is armed only if it arrives with nothing held.
        armed = buttons == 0;
        held = pressed = previous = 0;
    } else if (buttons == 0) {
        armed = true;
        held = pressed = previous = 0;
    } else if (!armed) {
        held = pressed = previous = 0;
    } else {
        // pressed holds only the bits that are new since the last reading.
        pressed = static_cast<std::uint8_t>(buttons & ~previous);
        held = previous = buttons;
    }
    return held;
}

pc98_input::ByteSource Joystick::source(pc98_input::ByteSource keyboard, std::function<bool()> enabled) {
    // The keyboard source must bring group, shift and enabled, and must not already have either
    // joystick hook.
    if (!keyboard.group || !keyboard.shift || keyboard.joystick_present || keyboard.joystick_byte || !enabled) {
        throw std::invalid_argument("invalid host joystick byte composition");
    }
    // Both hooks share one enabled callable and capture this, so the Joystick must outlive the
    // returned source.
    auto shared = std::make_shared<std::function<bool()>>(std::move(enabled));
    keyboard.joystick_present = [this, shared]() -> bool {
        if ((*shared)()) return index >= 0;
        forget();
        return false;
    };
    keyboard.joystick_byte = [this, shared]() -> std::uint8_t {
        if (!(*shared)()) {
            forget();
        } else {
            const Reading reading = device->read();
            const std::uint8_t buttons = static_cast<std::uint8_t>(~reading.byte & 0x3F);
            if (reading.index < 0) {
                forget();
            } else if (reading.index != index) {
                forget();
                index = reading.index;
                armed = buttons == 0;
            } else {
                if (buttons == 0) armed = true;
                held = armed ? buttons : 0;
            }
        }
        // Returned active-low, like Platform::read's byte.
        return static_cast<std::uint8_t>(~held);
    };
    return keyboard;
}

}  // namespace vesk::portable::host_joystick
