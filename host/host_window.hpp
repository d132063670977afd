#pragma once
// The host side of the window's input and timing: the 21 host keys and the host
// input word, the emulated PC-98 keyboard driven by host key events, the steady
// host clock, the refresh schedule at the PC-98 display rate and the window trace.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "host/pc98_keyboard.hpp"
#include "pc98/pc98_input.hpp"

namespace vesk::portable::host_window {

// The keys the window forwards, numbered as the keyboard knows them.
enum class HostKey : std::uint8_t {
    up = 0,
    down = 1,
    left = 2,
    right = 3,
    z = 4,
    enter = 5,
    x = 6,
    escape = 7,
    q = 8,
    left_shift = 9,
    keypad7 = 10,
    keypad9 = 11,
    keypad1 = 12,
    keypad3 = 13,
    space = 14,
    keypad8 = 15,
    keypad2 = 16,
    keypad4 = 17,
    keypad6 = 18,
    keypad_enter = 19,
    right_shift = 20,
};

inline constexpr std::uint32_t host_key_count = 21;

// The PC-98 make code of each host key (the break code adds bit 7).
inline constexpr std::array<std::uint8_t, host_key_count> scan_codes{
    0x3A, 0x3D, 0x3B, 0x3C, 0x29, 0x1C, 0x2A, 0x00, 0x10, 0x70, 0x42,
    0x44, 0x4A, 0x4C, 0x34, 0x43, 0x4B, 0x46, 0x48, 0x1C, 0x70,
};

// The host key a Windows key message selects, from its virtual key (wParam) and
// lParam (bit 24: extended key; bits 16-23: scan code); nothing for keys the
// window does not forward.
std::optional<HostKey> host_key_for_virtual_key(std::uint32_t virtual_key, std::uint32_t lparam);

using Keys = std::array<bool, host_key_count>;

struct KeySample {
    Keys keys{};
    bool focused = true;
    std::int64_t time = 0;
};

// Host input word bits.
inline constexpr std::uint16_t input_up = 0x0001;
inline constexpr std::uint16_t input_down = 0x0002;
inline constexpr std::uint16_t input_left = 0x0004;
inline constexpr std::uint16_t input_right = 0x0008;
inline constexpr std::uint16_t input_z = 0x0020;
inline constexpr std::uint16_t input_x = 0x0800;
inline constexpr std::uint16_t input_enter = 0x1000;
inline constexpr std::uint16_t input_escape = 0x2000;
inline constexpr std::uint16_t input_q = 0x4000;

// The host input word and shift flag; as a 32-bit value the word is bits 0-15
// and the shift flag bit 16.
struct Input {
    std::uint16_t word = 0;
    bool shift = false;

    constexpr std::uint32_t value() const { return word | (shift ? 0x10000u : 0u); }
    friend constexpr bool operator==(const Input&, const Input&) = default;
};

// The host input word of the held keys; 0 without focus.
Input input(const Keys& keys, bool focused);

// A sample built straight from the held keys, without the emulated timing.
pc98_input::Sample bios_input(const Keys& keys, bool focused);

// The host's steady clock in nanoseconds.
std::int64_t now_ns();

// The emulated PC-98 keyboard fed by host key and focus events. Port sources it
// hands out point at it and must not outlive it (or survive a move of it).
class Keyboard {
public:
    using Dispatch = std::function<void(pc98_keyboard::Device&, std::uint64_t)>;

    Keyboard(std::int64_t origin, Dispatch dispatch);

    void key(std::uint32_t id, bool pressed, std::int64_t time);
    void key(HostKey id, bool pressed, std::int64_t time) { key(static_cast<std::uint32_t>(id), pressed, time); }
    void focus(bool focused, std::int64_t time);
    const Keys& keys() const { return held_; }
    bool focused() const { return focused_; }
    void advance(std::int64_t time);
    void observe(const KeySample& sample);

    // The default dispatch: the CPU side of the keyboard interrupt with the BIOS handler.
    static void available_cpu(pc98_keyboard::Device& device, std::uint64_t time);

    pc98_input::ByteSource elapsed_source(std::function<std::int64_t()> clock,
                                          std::function<void(pc98_input::Operation)> sink);
    pc98_input::ByteSource source(std::function<KeySample()> sampler,
                                  std::function<void(pc98_input::Operation)> sink);

    const pc98_keyboard::Device& device() const { return device_; }
    std::uint64_t device_time() const { return device_time_; }
    std::int64_t host_time() const { return host_time_; }

private:
    void run_events(std::uint64_t target);
    void set_key(std::uint32_t id, bool pressed);
    void release_all();

    pc98_keyboard::Device device_;
    Dispatch dispatch_;
    std::int64_t host_time_;
    std::uint64_t device_time_ = 0;
    std::uint64_t next_grid_ = pc98_keyboard::grid_ticks;
    std::uint32_t remainder_ = 0;  // 0..124, carried from the ns-to-tick conversion
    Keys held_{};
    bool focused_ = true;
};

// One display refresh: 440 raster lines of 106/2,631,575 s, rounded up (56.42 Hz).
inline constexpr std::int64_t refresh_period_ns = 17'723'227;
// Refreshes one timer tick may run before the backlog is dropped.
inline constexpr std::uint32_t catchup_limit = 4;

// Refresh admission at the PC-98 display rate.
struct Schedule {
    std::int64_t deadline = 0;     // host time the next refresh is due
    std::uint32_t admitted = 0;    // refreshes run in this timer tick
    std::uint64_t completed = 0;   // refreshes run since the window opened

    // Counts one refresh run with the given slowdown (display refreshes per game
    // frame) and moves the deadline on by that many periods.
    void complete(std::uint32_t slowdown);
    // After a tick that used all its refreshes and is still behind: restarts the
    // cadence from now and returns how late it was plus 1; else 0.
    std::int64_t resync(std::int64_t now, std::uint32_t slowdown);
};

// What the front end reports of each refresh for the trace; fields it does not
// know stay 0.
struct Snapshot {
    const char* scene = nullptr;
    std::uint32_t program = 0;
    std::uint32_t generation = 0;
    std::uint32_t frame = 0;
    std::uint32_t stage = 0;
    std::uint32_t rank = 0;
    std::uint32_t character = 0;
    std::uint32_t shot = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t bullets = 0;
    std::uint32_t shots = 0;
    std::uint32_t lives = 0;
    std::uint32_t bombs = 0;
    std::uint32_t misses = 0;
    std::uint32_t invincibility = 0;
    std::uint64_t audio_frames = 0;
    std::uint64_t audio_opens = 0;
    bool audio_failed = false;
    std::uint32_t score_units = 0;
    std::uint32_t credits = 0;
    std::uint32_t power = 0;
    std::uint32_t bombing = 0;
    std::uint32_t respawn = 0;
    std::uint32_t slow_frames = 0;
    std::uint32_t run_frames = 0;
    std::uint32_t score_digits_units = 0;
    std::uint32_t score_delta = 0;
    std::uint16_t advice_held = 0;
    bool advice_shift = false;
};

// The optional window trace: window.tsv (refreshes, paints, dropped backlogs)
// and input.tsv (emulated input reads). A trace made with an empty directory
// is disabled and writes nothing.
struct Trace {
    bool enabled = false;
    bool finished = false;
    std::int64_t epoch = 0;
    std::ofstream window;
    std::ofstream input;
    std::uint64_t refresh_rows = 0;
    std::uint64_t present_rows = 0;
    std::uint64_t resync_rows = 0;
    std::uint64_t input_rows = 0;

    Trace(const std::filesystem::path& directory, bool muted);

    void refresh(std::uint64_t seq, std::int64_t begin, std::int64_t end, std::int64_t deadline, Input held,
                 bool focused, std::uint32_t slowdown_before, std::uint32_t slowdown_after,
                 const Snapshot& snapshot);
    void present(std::uint64_t seq, std::int64_t begin, std::int64_t end, bool painted);
    void resync(std::int64_t now, std::int64_t late, std::uint32_t slowdown);
    void input_poll(std::uint64_t seq, std::int64_t begin, std::int64_t end,
                    const pc98_input::Observation& observation, bool focused, const Snapshot& snapshot);
    void finish(const Snapshot& snapshot);
};

}  // namespace vesk::portable::host_window
