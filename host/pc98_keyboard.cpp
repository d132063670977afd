#include "host/pc98_keyboard.hpp"

#include <limits>
#include <stdexcept>

namespace vesk::portable::pc98_keyboard {

namespace {

constexpr std::uint64_t max_tick = std::numeric_limits<std::uint64_t>::max();

bool queue_empty(const Device& d) { return d.queue_read == d.queue_write; }

// Returns the lowest set bit, or 8 when none is set; 0x06 gives 1.
std::uint32_t lowest_bit(std::uint8_t bits) {
    for (std::uint32_t n = 0; n < 8; ++n) {
        if (bits & (1u << n)) return n;
    }
    return 8;
}

// The IRQ the CPU would accept now, or 8 when none is eligible.
std::uint32_t eligible_irq(const Device& d) {
    // Candidates are requested lines that are neither masked nor in service, and one wins only if
    // it sits below every in-service line. With request 0x02, mask 0xFD and nothing in service,
    // the candidate is 1, and 1 < 8, so 1 is returned.
    std::uint32_t candidate = lowest_bit(static_cast<std::uint8_t>(d.request & ~(d.mask | d.in_service)));
    if (candidate >= 8 || (d.in_service & 1) != 0) return 8;
    return candidate < lowest_bit(d.in_service) ? candidate : 8;
}

void schedule_check(Device& d, std::uint64_t t) {
    if (t > max_tick - d.check_latency) throw std::overflow_error("PIC check deadline overflow");
    d.check_time = t + d.check_latency;
    d.check_pending = true;
}

// The receive event falls 330,000 ticks after t.
void start_line(Device& d, std::uint64_t t) {
    if (t > max_tick - byte_ticks) throw std::overflow_error("transport deadline overflow");
    d.receive_time = t + byte_ticks;
    d.receive_pending = true;
    d.line_busy = true;
}

}  // namespace

std::uint32_t queued_codes(const Device& device) {
    // One slot always stays empty, so the ring holds at most 31 codes. With write 2 and read 30,
    // (2 - 30) & 31 = 4 codes, in slots 30, 31, 0 and 1.
    return static_cast<std::uint32_t>((device.queue_write - device.queue_read) & 31u);
}

void touch_clock(Device& device, std::uint64_t t) {
    if (t < device.clock) throw std::logic_error("keyboard device clock moved backward");
    device.clock = t;
}

void queue_code(Device& d, std::uint8_t code, std::uint64_t c) {
    if (c < d.transport_clock) throw std::logic_error("transport clock moved backward");
    if (d.receive_pending && d.receive_time < c) throw std::logic_error("process the pending receive event first");
    // This is tested before anything is stored, so a throw leaves the queue unchanged.
    if (!d.line_busy && c > max_tick - byte_ticks) throw std::overflow_error("transport deadline overflow");
    d.transport_clock = c;
    if (static_cast<std::uint8_t>((d.queue_write + 1) & 31u) != d.queue_read) {
        d.queue[d.queue_write] = code;
        d.queue_write = static_cast<std::uint8_t>((d.queue_write + 1) & 31u);
    }
    if (!d.line_busy) start_line(d, c);
}

void receive(Device& d, std::uint64_t e) {
    if (e < d.transport_clock) throw std::logic_error("transport callback clock moved backward");
    if (!d.receive_pending || e < d.receive_time) {
        throw std::logic_error("receive callback precedes its scheduled event");
    }
    if (!d.data_ready && queue_empty(d)) throw std::logic_error("scheduled receive has no queued byte");
    d.transport_clock = e;
    d.receive_pending = false;
    if (d.data_ready) {
        // The CPU has not read the last byte: the line stops and the code waits.
        d.line_busy = false;
        return;
    }
    d.data = d.queue[d.queue_read];
    d.queue_read = static_cast<std::uint8_t>((d.queue_read + 1) & 31u);
    d.data_ready = true;
    if (!queue_empty(d)) {
        start_line(d, e);
    } else {
        d.line_busy = false;
    }
    const bool already = ((d.request | d.mask | d.in_service) & 2) != 0;
    d.request |= 2;
    if (!already && (d.in_service & 3) == 0 && !d.check_pending) schedule_check(d, e);
}

void controller_check(Device& d, std::uint64_t p) {
    if (!d.check_pending || p < d.check_time) throw std::logic_error("unexpected PIC check callback");
    d.check_pending = false;
    d.cpu_ready = true;
}

void grid_tick(Device& d, std::uint64_t k) {
    // A zero countdown means no repeat is pending. When the countdown reaches zero, break then
    // make are queued together and the countdown reloads with 33.
    if (d.repeat_countdown == 0) return;
    if (--d.repeat_countdown == 0) {
        queue_code(d, static_cast<std::uint8_t>(d.repeat_code | 0x80), k);
        queue_code(d, d.repeat_code, k);
        d.repeat_countdown = typematic_rate;
    }
}

void available_cpu(Device& d, std::uint64_t t) {
    touch_clock(d, t);
    // cpu_ready is consumed even when no line turns out to be eligible.
    if (!d.cpu_ready) return;
    d.cpu_ready = false;
    const std::uint32_t candidate = eligible_irq(d);
    if (candidate >= 8) return;
    if (candidate == 1 && d.handler_owns_byte) throw std::logic_error("keyboard ISR already owns an unread byte");
    if (eligible_irq(d) != candidate) throw std::logic_error("CPU accepted an ineligible primary interrupt");

    const std::uint8_t bit = static_cast<std::uint8_t>(1u << candidate);
    if (candidate != 1) throw std::logic_error("default host keyboard has no handler for this IRQ");
    if (!d.check_pending && t > max_tick - d.check_latency) throw std::overflow_error("PIC check deadline overflow");
    d.in_service |= bit;
    d.request = static_cast<std::uint8_t>(d.request & ~bit);
    d.handler_owns_byte = true;
    if (!d.check_pending) schedule_check(d, t);

    // BIOS read of the data register.
    if (!d.handler_owns_byte || !d.data_ready) throw std::logic_error("BIOS read without CPU acceptance");
    if (t < d.transport_clock) throw std::logic_error("transport clock moved backward");
    if (d.receive_pending && d.receive_time < t) throw std::logic_error("process the pending receive event first");
    d.transport_clock = t;
    d.data_ready = false;
    // Restarts a line that receive stopped while this byte was still unread.
    if (!queue_empty(d) && !d.line_busy) start_line(d, t);
    d.handler_owns_byte = false;

    const std::uint8_t b = d.data;
    if ((b & 0x7F) == shift_code) {
        d.shift = (b & 0x80) == 0;
    } else if ((b & 0x7F) > 0x4F) {
        throw std::logic_error("unsupported BIOS modifier scan");
    } else {
        // 0x80 is a multiple of 8, so b % 8 ignores the break bit. For break 0x9D, the group is 29
        // / 8 = 3 and bit 157 % 8 = 5 is cleared.
        const std::uint8_t key_bit = static_cast<std::uint8_t>(1u << (b % 8));
        std::uint8_t& group = d.key_state[(b & 0x7F) / 8];
        if (b & 0x80) {
            group = static_cast<std::uint8_t>(group & ~key_bit);
        } else {
            group |= key_bit;
        }
    }

    // End of interrupt.
    const std::uint32_t served = lowest_bit(d.in_service);
    // Clears the highest-priority line in service; a request held back meanwhile then gets its
    // check.
    if (served < 8) d.in_service = static_cast<std::uint8_t>(d.in_service & ~(1u << served));
    if (eligible_irq(d) < 8 && !d.check_pending) schedule_check(d, t);
}

}  // namespace vesk::portable::pc98_keyboard
