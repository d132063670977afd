/*
 * Turns Windows key messages and held host keys into the host input word and into PC-98 key
 * samples, and runs the emulated PC-98 keyboard on the host's steady clock. Keyboard converts host
 * nanoseconds into device ticks in advance, runs the receive, grid and controller-check events
 * that fall due in order, and then calls the dispatch at the new time. Key, focus and sample
 * events always advance the clock first, so their make and break codes are queued at the current
 * device time. The port sources it hands out advance the clock or take a fresh sample before each
 * byte is read.
 */
#include "host/host_window.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vesk::portable::host_window {

namespace {

// HostKey values run from 0 to 20, so they index Keys and scan_codes directly.
constexpr std::uint32_t key_index(HostKey key) { return static_cast<std::uint32_t>(key); }

}  // namespace

// Bit 24 tells the arrow and navigation block apart from the keypad with NumLock off: virtual key
// 0x26 with bit 24 set is up, and without it keypad8. The generic shift key 0x10 uses scan code
// 0x36 to pick right shift.
std::optional<HostKey> host_key_for_virtual_key(std::uint32_t virtual_key, std::uint32_t lparam) {
    const bool extended = (lparam & (1u << 24)) != 0;
    const std::uint32_t scan = (lparam >> 16) & 0xFF;
    switch (virtual_key) {
    case 0x26: return extended ? HostKey::up : HostKey::keypad8;
    case 0x28: return extended ? HostKey::down : HostKey::keypad2;
    case 0x25: return extended ? HostKey::left : HostKey::keypad4;
    case 0x27: return extended ? HostKey::right : HostKey::keypad6;
    case 0x5A: return HostKey::z;
    case 0x0D: return extended ? HostKey::keypad_enter : HostKey::enter;
    case 0x58: return HostKey::x;
    case 0x1B: return HostKey::escape;
    case 0x51: return HostKey::q;
    case 0x10: return scan == 0x36 ? HostKey::right_shift : HostKey::left_shift;
    case 0xA0: return HostKey::left_shift;
    case 0xA1: return HostKey::right_shift;
    // The navigation block reaches nothing; only the keypad without NumLock does.
    case 0x24: return extended ? std::nullopt : std::optional{HostKey::keypad7};
    case 0x21: return extended ? std::nullopt : std::optional{HostKey::keypad9};
    case 0x23: return extended ? std::nullopt : std::optional{HostKey::keypad1};
    case 0x22: return extended ? std::nullopt : std::optional{HostKey::keypad3};
    case 0x20: return HostKey::space;
    case 0x67: return HostKey::keypad7;
    case 0x69: return HostKey::keypad9;
    case 0x61: return HostKey::keypad1;
    case 0x63: return HostKey::keypad3;
    case 0x68: return HostKey::keypad8;
    case 0x62: return HostKey::keypad2;
    case 0x64: return HostKey::keypad4;
    case 0x66: return HostKey::keypad6;
    default: return std::nullopt;
    }
}

// An arrow and its keypad key set the same bit. Shift is kept apart from the word, so value()
// places it in bit 16.
Input input(const Keys& keys, bool focused) {
    if (!focused) return Input{};
    auto held = [&](HostKey key) { return keys[key_index(key)]; };
    std::uint16_t word = 0;
    if (held(HostKey::up) || held(HostKey::keypad8)) word |= input_up;
    if (held(HostKey::down) || held(HostKey::keypad2)) word |= input_down;
    if (held(HostKey::left) || held(HostKey::keypad4)) word |= input_left;
    if (held(HostKey::right) || held(HostKey::keypad6)) word |= input_right;
    if (held(HostKey::z)) word |= input_z;
    if (held(HostKey::x)) word |= input_x;
    if (held(HostKey::enter) || held(HostKey::keypad_enter)) word |= input_enter;
    if (held(HostKey::escape)) word |= input_escape;
    if (held(HostKey::q)) word |= input_q;
    return Input{word, held(HostKey::left_shift) || held(HostKey::right_shift)};
}

// Each make code picks group code / 8 and bit code % 8; keypad8, code 0x43, sets bit 3 of group 8.
// Enter and keypad enter share 0x1C, so they both set the same bit.
pc98_input::Sample bios_input(const Keys& keys, bool focused) {
    pc98_input::Sample sample;
    if (!focused) return sample;
    for (std::uint32_t id = 0; id < host_key_count; ++id) {
        if (!keys[id]) continue;
        const std::uint8_t code = scan_codes[id];
        if (code == pc98_keyboard::shift_code) {
            sample.shift = 1;
        } else {
            sample.groups[code / 8] |= static_cast<std::uint8_t>(1u << (code % 8));
        }
    }
    return sample;
}

// A steady clock never goes back, which Keyboard::advance requires of every time it is given.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Host time origin is device tick 0. A negative origin or an empty dispatch is refused.
Keyboard::Keyboard(std::int64_t origin, Dispatch dispatch) : dispatch_(std::move(dispatch)), host_time_(origin) {
    if (origin < 0 || !dispatch_) throw std::invalid_argument("invalid host keyboard clock/dispatch");
}

void Keyboard::available_cpu(pc98_keyboard::Device& device, std::uint64_t time) {
    pc98_keyboard::available_cpu(device, time);
}

void Keyboard::advance(std::int64_t time) {
    if (time < host_time_) throw std::logic_error("host keyboard clock moved backward");
    // 72 ticks per 125 ns, with the remainder carried so that piecewise advances
    // land on the same ticks as one long one.
    const std::uint64_t d = static_cast<std::uint64_t>(time) - static_cast<std::uint64_t>(host_time_);
    // Worked example: 300 ns from remainder 0 gives q = 2 and l = 3600, so 172 ticks with
    // remainder 100. Two 150 ns steps give 86 ticks (remainder 50), then l = 1850 and 86 more
    // ticks (remainder 100): the same 172.
    const std::uint64_t q = d / 125;
    const std::uint64_t l = 72 * (d % 125) + remainder_;
    std::uint64_t step = 0;
    std::uint64_t target = 0;
    // Nothing has been stored yet, so an overflow leaves the clock unchanged.
    if (__builtin_mul_overflow(q, std::uint64_t{72}, &step) || __builtin_add_overflow(step, l / 125, &step) ||
        __builtin_add_overflow(device_time_, step, &target)) {
        throw std::overflow_error("host keyboard clock overflow");
    }
    // Events due up to target run before the dispatch at target, and the times are stored only
    // after both.
    run_events(target);
    dispatch_(device_, target);
    device_time_ = target;
    host_time_ = time;
    remainder_ = static_cast<std::uint32_t>(l % 125);
}

// Each pass runs the earliest pending event at or before target. The strict < in consider lets the
// first one considered win a tie.
void Keyboard::run_events(std::uint64_t target) {
    using namespace pc98_keyboard;
    enum Kind { none, receive_event, grid_event, check_event };
    for (;;) {
        if (device_.repeat_countdown == 0) {
            // Nothing repeats: jump the grid past idle ticks instead of ticking
            // them, but never past a pending event.
            std::uint64_t v = target;
            // v ends at target or one tick before the earliest pending event. A pending event at
            // tick 0 cannot be stepped before, so skipping is off.
            bool skip = true;
            auto limit = [&](bool pending, std::uint64_t at) {
                if (!pending) return;
                if (at == 0) {
                    skip = false;
                } else if (at - 1 < v) {
                    v = at - 1;
                }
            };
            limit(device_.receive_pending, device_.receive_time);
            limit(device_.check_pending, device_.check_time);
            // next_grid_ moves to the first grid point after v. With v 2.5 grid periods past
            // next_grid_, it moves 3 periods. It then lands at or after any pending event, so tie
            // order still applies.
            if (skip && next_grid_ <= v) next_grid_ += ((v - next_grid_) / grid_ticks + 1) * grid_ticks;
        }

        Kind kind = none;
        std::uint64_t at = 0;
        auto consider = [&](Kind k, bool pending, std::uint64_t when) {
            // Events after target wait for a later advance.
            if (!pending || when > target) return;
            if (kind == none || when < at) {
                kind = k;
                at = when;
            }
        };
        // Considered in tie order: receive, grid tick, controller check.
        consider(receive_event, device_.receive_pending, device_.receive_time);
        consider(grid_event, true, next_grid_);
        consider(check_event, device_.check_pending, device_.check_time);
        if (kind == none) return;

        touch_clock(device_, at);
        switch (kind) {
        case receive_event:
            receive(device_, at);
            dispatch_(device_, at);
            break;
        case grid_event:
            grid_tick(device_, at);
            dispatch_(device_, at);
            // The next grid point is set from this tick's time, not from target.
            next_grid_ = at + grid_ticks;
            break;
        case check_event:
            controller_check(device_, at);
            dispatch_(device_, at);
            break;
        case none:
            break;
        }
    }
}

// An unchanged key queues nothing, so repeated press messages give one make code. Codes are
// stamped with the time of the last advance.
void Keyboard::set_key(std::uint32_t id, bool pressed) {
    if (held_[id] == pressed) return;
    const std::uint64_t c = device_time_;
    pc98_keyboard::touch_clock(device_, c);
    const std::uint8_t code = scan_codes[id];
    if (code & 0x80) throw std::invalid_argument("make code contains break bit");
    // repeat_key holds id + 1, so 0 means no key repeats.
    const bool is_repeat_key = device_.repeat_key == id + 1;
    if (is_repeat_key && device_.repeat_code != code) throw std::invalid_argument("physical key changed scan mapping");
    if (pressed) {
        // The newest pressed key repeats, with a fresh delay.
        device_.repeat_key = static_cast<std::uint16_t>(id + 1);
        device_.repeat_code = code;
        device_.repeating = true;
        device_.repeat_countdown = pc98_keyboard::typematic_delay;
    } else if (is_repeat_key) {
        device_.repeating = false;
        device_.repeat_countdown = 0;
    }
    // The break code is the make code with bit 7 set, which is why a make code with bit 7 set is
    // refused above.
    pc98_keyboard::queue_code(device_, pressed ? code : static_cast<std::uint8_t>(code | 0x80), c);
    held_[id] = pressed;
}

void Keyboard::release_all() {
    for (std::uint32_t id = 0; id < host_key_count; ++id) {
        if (held_[id]) set_key(id, false);
    }
}

// The id check comes before advance, so a bad id leaves the clock where it was. Without focus the
// clock still advances, but the key is dropped.
void Keyboard::key(std::uint32_t id, bool pressed, std::int64_t time) {
    if (id >= host_key_count) throw std::out_of_range("invalid host key identity");
    advance(time);
    if (focused_) set_key(id, pressed);
}

// Losing focus queues a break for each held key; regaining it restores none of them.
void Keyboard::focus(bool focused, std::int64_t time) {
    advance(time);
    focused_ = focused;
    if (!focused) release_all();
}

// The whole sample is compared with held_, and only differences queue codes. An unfocused sample
// ends with every key released.
void Keyboard::observe(const KeySample& sample) {
    advance(sample.time);
    focused_ = sample.focused;
    if (!focused_) release_all();
    for (std::uint32_t id = 0; id < host_key_count; ++id) {
        const bool want = focused_ && sample.keys[id];
        if (held_[id] != want) set_key(id, want);
    }
}

pc98_input::ByteSource Keyboard::elapsed_source(std::function<std::int64_t()> clock,
                                                std::function<void(pc98_input::Operation)> sink) {
    if (!clock) throw std::invalid_argument("missing host keyboard clock source");
    pc98_input::ByteSource source;
    source.operation = std::move(sink);
    source.group = [this, clock](std::uint32_t group) -> std::uint8_t {
        (void)device_.key_state.at(group);
        advance(clock());
        return device_.key_state[group];
    };
    source.shift = [this, clock]() -> bool {
        advance(clock());
        return device_.shift;
    };
    return source;
}

pc98_input::ByteSource Keyboard::source(std::function<KeySample()> sampler,
                                        std::function<void(pc98_input::Operation)> sink) {
    if (!sampler) throw std::invalid_argument("missing host keyboard source");
    // Both lambdas share one sampler, and so do copies of the returned source.
    auto shared = std::make_shared<std::function<KeySample()>>(std::move(sampler));
    pc98_input::ByteSource source;
    source.operation = std::move(sink);
    source.group = [this, shared](std::uint32_t group) -> std::uint8_t {
        (void)device_.key_state.at(group);
        // Each port read takes a new sample and applies it before the state is read, so the byte
        // reflects the keys at that moment.
        observe((*shared)());
        return device_.key_state[group];
    };
    source.shift = [this, shared]() -> bool {
        observe((*shared)());
        return device_.shift;
    };
    return source;
}

}  // namespace vesk::portable::host_window
