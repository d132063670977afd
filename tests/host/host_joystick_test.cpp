/*
 * Tests host_joystick: platform_device, built from a WinMM-style Api of three function pointers,
 * the Reading it returns (a device index and an active-low byte), and Joystick, which wraps a
 * Device and feeds a pc98_input::ByteSource. A global driver pointer is set in SetUp and cleared
 * in TearDown, which lets the captureless lambdas in fake_api reach the current FakeDriver. That
 * driver logs every call and the flags passed to each position read. ScriptedDevice replays queued
 * Readings so the tests can drive Joystick's arming and edge tracking directly.
 */
#include "host/host_joystick.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace {

namespace host_joystick = vesk::portable::host_joystick;
namespace pc98_input = vesk::portable::pc98_input;
using host_joystick::Capabilities;
using host_joystick::Position;
using host_joystick::Reading;

// A scripted joystick driver: per device, whether it answers, its capabilities
// and its current position.
struct FakeStick {
    // When false, the caps call for this stick fails; position_ok does the same for the position
    // call.
    bool caps_ok = true;
    bool position_ok = true;
    // Default capabilities with a 0..65535 X range, two axes, two buttons and no capability flags,
    // which the axis and button cases start from.
    Capabilities caps{0, 65535, 0, 65535, 2, 2, 0};
    Position position{};
};

struct FakeDriver {
    std::vector<FakeStick> sticks;
    std::vector<std::string> calls;
    std::vector<std::uint32_t> flags_seen;
};
// Global because the Api entries are plain lambdas without captures; it is valid only between
// SetUp and TearDown.
FakeDriver* driver = nullptr;

host_joystick::Api fake_api() {
    return host_joystick::Api{
        [] { return static_cast<std::uint32_t>(driver->sticks.size()); },
        [](std::uintptr_t id, Capabilities* caps, std::uint32_t size) -> std::uint32_t {
            driver->calls.push_back("caps " + std::to_string(id));
            // A nonzero return means failure. It fails for a wrong size argument, an id past the
            // scripted sticks, or a stick set to fail.
            if (size != sizeof(Capabilities) || id >= driver->sticks.size() || !driver->sticks[id].caps_ok) return 165;
            *caps = driver->sticks[id].caps;
            return 0;
        },
        [](std::uint32_t id, Position* position) -> std::uint32_t {
            driver->calls.push_back("pos " + std::to_string(id));
            driver->flags_seen.push_back(position->flags);
            // The caller must set size to 52 first. The scripted position is copied, but the
            // caller's size and flags are put back so the test can inspect the requested flags.
            if (position->size != 52 || id >= driver->sticks.size() || !driver->sticks[id].position_ok) return 167;
            const std::uint32_t flags = position->flags;
            *position = driver->sticks[id].position;
            position->size = 52;
            position->flags = flags;
            return 0;
        },
    };
}

class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver = &fake;
        // Centring every stick at the start means a reading shows no direction unless a test moves
        // the axes.
        centred();
    }
    void TearDown() override { driver = nullptr; }
    void centred() {
        for (auto& stick : fake.sticks) {
            stick.position.x = 32767;
            stick.position.y = 32767;
            stick.position.buttons = 0;
            stick.position.pov = host_joystick::pov_centred;
        }
    }
    // One default stick; tests that need more resize the vector and call centred again.
    FakeDriver fake{{FakeStick{}}, {}, {}};
};

TEST_F(JoystickTest, RefusesIncompleteApisAndAnEmptyDevice) {
    // Removes each of the three entries in turn, and each incomplete Api must be refused with the
    // same message.
    for (int missing = 0; missing < 3; ++missing) {
        host_joystick::Api api = fake_api();
        if (missing == 0) api.joyGetNumDevs = nullptr;
        if (missing == 1) api.joyGetDevCapsA = nullptr;
        if (missing == 2) api.joyGetPosEx = nullptr;
        try {
            host_joystick::platform_device(api);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "incomplete WinMM joystick API");
        }
    }
    try {
        // A Joystick must be given a device; a null pointer is refused at construction.
        host_joystick::Joystick joystick(nullptr);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "missing host joystick device");
    }
}

TEST_F(JoystickTest, FindsTheFirstAnsweringDeviceAndSearchesAgainAfterAFailure) {
    fake.sticks.resize(3);
    centred();
    fake.sticks[0].caps_ok = false;
    // Device 0 fails its caps call, so the search moves on. Every probed device gets a caps call
    // and then a position call, in index order.
    auto device = host_joystick::platform_device(fake_api());
    Reading reading = device->read();
    EXPECT_EQ(reading.index, 1);
    // Centred with no buttons reads 0xFF, because the byte is active-low.
    EXPECT_EQ(reading.byte, 0xFF);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"caps 0", "pos 0", "caps 1", "pos 1"}));
    // Every position read must have asked for flags 0x283.
    for (std::uint32_t flags : fake.flags_seen) EXPECT_EQ(flags, 0x283u);

    fake.calls.clear();
    EXPECT_EQ(device->read().index, 1);
    // Once a device answers, it is kept: a later read makes only a position call on it.
    EXPECT_EQ(fake.calls, std::vector<std::string>{"pos 1"});

    // A failed read forgets the device; the next read searches from device 0.
    fake.sticks[1].position_ok = false;
    reading = device->read();
    // A failed read reports index -1 and 0xFF, the same as no device.
    EXPECT_EQ(reading.index, -1);
    EXPECT_EQ(reading.byte, 0xFF);
    fake.calls.clear();
    EXPECT_EQ(device->read().index, 2);
    // The search restarts from device 0, fails at device 1 (position), and settles on device 2.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"caps 0", "pos 0", "caps 1", "pos 1", "caps 2", "pos 2"}));

    fake.sticks.clear();
    auto none = host_joystick::platform_device(fake_api());
    // With no sticks at all, no device is found.
    EXPECT_EQ(none->read().index, -1);
}

TEST_F(JoystickTest, AxesBecomeDirectionsBeyondAQuarterOfTheRange) {
    struct Case {
        std::uint32_t axes;
        std::uint32_t x_min, x_max;
        std::uint32_t x, y;
        std::uint8_t pressed;
    };
    // The pressed field lists the direction bits expected to be cleared in the byte. With a
    // 0..65535 range, an offset of ±16,384 counts from the centre is enough but ±16,383 is not.
    // With 100..200, values at or beyond the ends count. An empty range is ignored, one axis reads
    // X only, and zero axes read nothing.
    const Case cases[] = {
        {2, 0, 65535, 0, 32767, host_joystick::stick_left},
        {2, 0, 65535, 65535, 32767, host_joystick::stick_right},
        {2, 0, 65535, 32767, 0, host_joystick::stick_up},
        {2, 0, 65535, 32767, 65535, host_joystick::stick_down},
        {2, 0, 65535, 16384, 49151, host_joystick::stick_left},  // -16,384 counts
        {2, 0, 65535, 16385, 49151, 0},                           // -16,383 and 16,383: centred
        {2, 0, 65535, 32767, 49152, host_joystick::stick_down},  // 16,384 counts
        {2, 100, 200, 100, 32767, host_joystick::stick_left},    // at the minimum
        {2, 100, 200, 90, 32767, host_joystick::stick_left},     // below the minimum
        {2, 100, 200, 250, 32767, host_joystick::stick_right},   // above the maximum
        {2, 200, 200, 0, 32767, 0},                               // empty range: ignored
        {1, 0, 65535, 0, 0, host_joystick::stick_left},          // one axis: X only
        {0, 0, 65535, 0, 0, 0},                                   // no axes
    };
    for (const Case& c : cases) {
        fake.sticks[0].caps.axes = c.axes;
        fake.sticks[0].caps.x_min = c.x_min;
        fake.sticks[0].caps.x_max = c.x_max;
        fake.sticks[0].position.x = c.x;
        fake.sticks[0].position.y = c.y;
        auto device = host_joystick::platform_device(fake_api());
        // The byte is active-low, so the expected value is the complement of the pressed bits.
        EXPECT_EQ(device->read().byte, static_cast<std::uint8_t>(~c.pressed))
            << "axes " << c.axes << " x " << c.x << " y " << c.y;
    }
}

TEST_F(JoystickTest, PointOfViewSectorsAndButtons) {
    fake.sticks[0].caps.caps = host_joystick::caps_has_pov;
    struct Case {
        std::uint32_t pov;
        std::uint8_t pressed;
    };
    using namespace host_joystick;
    // POV angles are hundredths of a degree clockwise from up. The 4,500-wide sectors are centred
    // on the eight directions: 2,249 is still up, 2,250 starts up-right, and 33,750 returns to up.
    // Values of 36,000 and above, including 65,535, mean no direction.
    const Case cases[] = {
        {0, stick_up},
        {2249, stick_up},
        {2250, stick_up | stick_right},
        {9000, stick_right},
        {13500, stick_down | stick_right},
        {18000, stick_down},
        {22500, stick_down | stick_left},
        {27000, stick_left},
        {31500, stick_up | stick_left},
        {33750, stick_up},
        {35999, stick_up},
        {36000, 0},
        {65535, 0},
    };
    for (const Case& c : cases) {
        fake.sticks[0].position.pov = c.pov;
        auto device = host_joystick::platform_device(fake_api());
        EXPECT_EQ(device->read().byte, static_cast<std::uint8_t>(~c.pressed)) << "pov " << c.pov;
    }
    // Without the capability the angle is not read.
    fake.sticks[0].caps.caps = 0;
    fake.sticks[0].position.pov = 0;
    // Without caps_has_pov, an angle of 0 that would otherwise mean up is ignored.
    EXPECT_EQ(host_joystick::platform_device(fake_api())->read().byte, 0xFF);

    // Button 1 is 0x20 and button 2 is 0x10; a one-button device has no button 2.
    fake.sticks[0].position.buttons = 3;
    // Buttons value 3 holds buttons 1 and 2, which clears 0x20 and 0x10.
    EXPECT_EQ(host_joystick::platform_device(fake_api())->read().byte, 0xFF & ~0x30);
    fake.sticks[0].caps.buttons = 1;
    EXPECT_EQ(host_joystick::platform_device(fake_api())->read().byte, 0xFF & ~0x20);
    fake.sticks[0].caps.buttons = 0;
    // With zero buttons declared, held buttons are ignored entirely.
    EXPECT_EQ(host_joystick::platform_device(fake_api())->read().byte, 0xFF);
}

// A device whose reads are given one by one.
class ScriptedDevice : public host_joystick::Device {
public:
    explicit ScriptedDevice(std::deque<Reading>* script) : script_(script) {}
    // Returns the front reading. The last entry is never popped, so it repeats on later reads, and
    // the script must not be empty.
    Reading read() override {
        ++reads;
        Reading r = script_->front();
        if (script_->size() > 1) script_->pop_front();
        return r;
    }
    int reads = 0;

private:
    std::deque<Reading>* script_;
};

// A minimal keyboard source with only group and shift set; the joystick members are left empty for
// Joystick::source to fill.
pc98_input::ByteSource keyboard_source() {
    pc98_input::ByteSource source;
    source.group = [](std::uint32_t) -> std::uint8_t { return 0; };
    source.shift = [] { return false; };
    return source;
}

TEST(JoystickSource, RefusesAnyOtherComposition) {
    std::deque<Reading> script{{-1, 0xFF}};
    host_joystick::Joystick joystick(std::make_unique<ScriptedDevice>(&script));
    auto enabled = [] { return true; };
    // Four bad variants: group missing, shift missing, joystick_present already set, joystick_byte
    // already set; each must be refused.
    std::vector<pc98_input::ByteSource> bad(4, keyboard_source());
    bad[0].group = nullptr;
    bad[1].shift = nullptr;
    bad[2].joystick_present = [] { return true; };
    bad[3].joystick_byte = [] { return std::uint8_t{0xFF}; };
    for (auto& source : bad) {
        try {
            joystick.source(source, enabled);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid host joystick byte composition");
        }
    }
    // The enable callback is also required.
    EXPECT_THROW(joystick.source(keyboard_source(), nullptr), std::invalid_argument);
    auto source = joystick.source(keyboard_source(), enabled);
    // A valid composition keeps group and shift and adds both joystick members.
    EXPECT_TRUE(source.joystick_present && source.joystick_byte && source.group && source.shift);
}

TEST(JoystickSource, ButtonsDownWhenTheDeviceAppearsCountOnlyAfterARelease) {
    std::deque<Reading> script;
    // A raw pointer is kept so the test can count reads after the joystick takes ownership.
    auto* device = new ScriptedDevice(&script);
    host_joystick::Joystick joystick{std::unique_ptr<host_joystick::Device>(device)};
    bool enabled = true;
    auto source = joystick.source(keyboard_source(), [&] { return enabled; });

    // Present answers from the last read without reading.
    EXPECT_FALSE(source.joystick_present());
    // Before any read, presence is false and no read was made.
    EXPECT_EQ(device->reads, 0);

    struct Step {
        Reading reading;
        std::uint8_t byte;
        bool armed;
    };
    // Bits held when a device first appears are masked until a reading shows everything released
    // (0xFF). After that, readings pass through unchanged. A reading from a different index starts
    // over unarmed, and index -1 means gone.
    const Step steps[] = {
        {{0, 0xDF}, 0xFF, false},  // button 1 down as the device appears: ignored
        {{0, 0xDF}, 0xFF, false},  // still down
        {{0, 0xFF}, 0xFF, true},   // released: armed
        {{0, 0xDF}, 0xDF, true},   // now it counts
        {{0, 0xCE}, 0xCE, true},   // up and both buttons
        {{1, 0xDF}, 0xFF, false},  // another device: starts over
        {{-1, 0xFF}, 0xFF, false}, // gone
    };
    for (const Step& step : steps) {
        // One reading per step, so each joystick_byte call sees exactly that reading.
        script = {step.reading};
        EXPECT_EQ(source.joystick_byte(), step.byte);
        EXPECT_EQ(joystick.armed, step.armed);
        EXPECT_EQ(joystick.index, step.reading.index);
    }

    // Disabled (window in the background): forgets everything without reading.
    script = {{0, 0xFF}};
    source.joystick_byte();
    script = {{0, 0xDF}};
    EXPECT_EQ(source.joystick_byte(), 0xDF);
    EXPECT_TRUE(source.joystick_present());
    // Once the enable callback returns false, presence, index and held are reset and the byte is
    // 0xFF, with no device read.
    enabled = false;
    const int reads = device->reads;
    EXPECT_FALSE(source.joystick_present());
    EXPECT_EQ(joystick.index, -1);
    EXPECT_EQ(joystick.held, 0);
    EXPECT_EQ(source.joystick_byte(), 0xFF);
    EXPECT_EQ(device->reads, reads);
}

TEST(JoystickSource, WindowPollKeepsPressedEdges) {
    std::deque<Reading> script;
    host_joystick::Joystick joystick(std::make_unique<ScriptedDevice>(&script));
    struct Step {
        bool enabled;
        Reading reading;
        std::uint8_t held, pressed, previous;
    };
    // held is the inverse of the byte (0xDF gives 0x20). pressed holds only the bits new since the
    // last update, so 0x21 after 0x20 gives 0x01. In every step here previous ends equal to held,
    // and a disabled update clears all three.
    const Step steps[] = {
        {true, {0, 0xDF}, 0, 0, 0},          // held as it appears
        {true, {0, 0xFF}, 0, 0, 0},          // released: armed
        {true, {0, 0xDF}, 0x20, 0x20, 0x20}, // button 1 pressed
        {true, {0, 0xDE}, 0x21, 0x01, 0x21}, // up added: only up is new
        {true, {0, 0xDE}, 0x21, 0x00, 0x21}, // nothing new
        {false, {0, 0xDE}, 0, 0, 0},         // background: forgotten
        {true, {0, 0xDE}, 0, 0, 0},          // back: held since focus returned, ignored
    };
    for (const Step& step : steps) {
        script = {step.reading};
        // update returns the same value it stores in held.
        EXPECT_EQ(joystick.update(step.enabled), step.held);
        EXPECT_EQ(joystick.held, step.held);
        EXPECT_EQ(joystick.pressed, step.pressed);
        EXPECT_EQ(joystick.previous, step.previous);
    }
}

}  // namespace
