#pragma once
// The emulated PC-98 keyboard chain: the keyboard's send queue and typematic
// repeat, the serial line, the interrupt controller and the BIOS key-state
// table, all timed in device ticks (576,000,000 per second).

#include <array>
#include <cstdint>

namespace vesk::portable::pc98_keyboard {

inline constexpr std::uint64_t ticks_per_second = 576'000'000;
inline constexpr std::uint64_t grid_ticks = 576'000;        // 1 ms typematic grid
inline constexpr std::uint64_t byte_ticks = 330'000;        // one byte on the serial line
inline constexpr std::uint64_t check_latency_ticks = 234;   // request to controller check
inline constexpr std::uint32_t typematic_delay = 500;       // grid ticks
inline constexpr std::uint32_t typematic_rate = 33;         // grid ticks
inline constexpr std::uint8_t shift_code = 0x70;

struct Device {
    std::uint16_t repeat_key = 0;        // host key id + 1; 0 none
    std::uint8_t repeat_code = 0;
    bool repeating = false;
    std::uint32_t repeat_countdown = 0;  // grid ticks to the next repeat; 0 none pending
    std::array<std::uint8_t, 32> queue{};
    std::uint8_t queue_write = 0;
    std::uint8_t queue_read = 0;
    std::uint8_t data = 0xFF;            // serial data register
    bool line_busy = false;
    bool data_ready = false;
    std::uint64_t receive_time = 0;
    bool receive_pending = false;
    std::uint64_t transport_clock = 0;
    std::uint8_t request = 0;            // interrupt controller registers
    std::uint8_t mask = 0xFD;
    std::uint8_t in_service = 0;
    std::uint64_t check_latency = check_latency_ticks;
    std::uint64_t check_time = 0;
    bool check_pending = false;
    bool cpu_ready = false;
    std::array<std::uint8_t, 10> key_state{};  // BIOS groups 0-9
    std::uint64_t clock = 0;             // latest time any operation ran at
    bool handler_owns_byte = false;
    bool shift = false;                  // BIOS shift state
};

// Codes waiting in the send queue.
std::uint32_t queued_codes(const Device& device);

// Moves the device clock to t ("keyboard device clock moved backward" when t is earlier).
void touch_clock(Device& device, std::uint64_t t);

// Puts a code into the send queue at time c and starts the line when idle. A full
// queue (31 codes) drops the code.
void queue_code(Device& device, std::uint8_t code, std::uint64_t c);

// The serial byte arriving at time e (the receive event, without the dispatch).
void receive(Device& device, std::uint64_t e);

// The interrupt controller's check at time p (without the dispatch).
void controller_check(Device& device, std::uint64_t p);

// One tick of the typematic grid (without the dispatch): counts the repeat down
// and queues break and make of the repeat code when it fires.
void grid_tick(Device& device, std::uint64_t k);

// The CPU side of the keyboard interrupt with the BIOS handler, at time t.
void available_cpu(Device& device, std::uint64_t t);

}  // namespace vesk::portable::pc98_keyboard
