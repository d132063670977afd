#include "pc98/vsync_clock.hpp"

#include <limits>
#include <stdexcept>

namespace vesk::portable::vsync {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
// Largest whole-second count that can still be multiplied by 1e9 in 64 bits.
constexpr std::uint64_t kMaxSeconds = 18'446'744'073;

enum class TimeResult { ok, raster_overflow, time_overflow };

// T(index) without exceptions, so that the searches in advance can treat an overflow as
// "after now" without paying for a throw.
TimeResult compute_time(const RasterClock& clock, std::uint64_t index, bool with_offset,
                        std::uint64_t& out) {
    std::uint64_t line = clock.phase_lines;
    if (clock.step_lines != 0) {
        if (index > kMax / clock.step_lines) {
            return TimeResult::raster_overflow;
        }
        const std::uint64_t advanced = std::uint64_t{clock.step_lines} * index;
        if (advanced > kMax - line) {
            return TimeResult::time_overflow;
        }
        line += advanced;
    }
    std::uint64_t nanos = 0;
    if (clock.numerator != 0) {
        if (line > kMax / clock.numerator) {
            return TimeResult::raster_overflow;
        }
        const std::uint64_t x = std::uint64_t{clock.numerator} * line;
        const std::uint64_t whole = x / clock.denominator;
        const std::uint64_t rest = x % clock.denominator;
        if (whole > kMaxSeconds) {
            return TimeResult::raster_overflow;
        }
        // rest < 2^32, so rest * 1e9 + denominator stays below 2^63.
        const std::uint64_t fraction = (rest * kNanosPerSecond + clock.denominator - 1) / clock.denominator;
        const std::uint64_t seconds_ns = whole * kNanosPerSecond;
        if (fraction > kMax - seconds_ns) {
            return TimeResult::time_overflow;
        }
        nanos = seconds_ns + fraction;
    }
    if (clock.base_ns > kMax - nanos) {
        return TimeResult::time_overflow;
    }
    nanos += clock.base_ns;
    if (with_offset) {
        if (clock.offset_ns > kMax - nanos) {
            return TimeResult::time_overflow;
        }
        nanos += clock.offset_ns;
    }
    out = nanos;
    return TimeResult::ok;
}

// True when event `index` lies after `now` (an overflowing time counts as after).
bool after(const RasterClock& clock, std::uint64_t index, bool with_offset, std::uint64_t now) {
    std::uint64_t time = 0;
    if (compute_time(clock, index, with_offset, time) != TimeResult::ok) {
        return true;
    }
    return now < time;
}

// Smallest index >= lo whose event time lies after now: a doubling probe, then a binary search.
std::uint64_t first_after(const RasterClock& clock, std::uint64_t lo, bool with_offset,
                          std::uint64_t now) {
    std::uint64_t hi = lo;
    std::uint64_t step = 1;
    while (!after(clock, hi, with_offset, now)) {
        if (hi == kMax) {
            throw std::overflow_error("VSYNC frame overflow");
        }
        hi = step > kMax - hi ? kMax : hi + step;
        step = step > kMax / 2 ? kMax : step * 2;
    }
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (after(clock, mid, with_offset, now)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace

std::uint64_t RasterClock::event_time(std::uint64_t index, bool with_offset) const {
    std::uint64_t time = 0;
    switch (compute_time(*this, index, with_offset, time)) {
        case TimeResult::ok:
            return time;
        case TimeResult::raster_overflow:
            throw std::overflow_error("VSYNC raster overflow");
        case TimeResult::time_overflow:
            break;
    }
    throw std::overflow_error("VSYNC time overflow");
}

void RasterClock::advance(std::uint64_t elapsed_ns) {
    if (elapsed_ns > kMax - now_ns) {
        throw std::overflow_error("VSYNC time overflow");
    }
    const std::uint64_t now = now_ns + elapsed_ns;
    const std::uint64_t events = first_after(*this, vsync_events, true, now);
    if (irq_owned != 0) {
        // Counter arithmetic is modulo 65536, so 64-bit wrap-around gives the same low bits.
        const std::uint64_t passed = events - vsync_events;
        const std::uint64_t sum = (passed % 65536) * count_increment + count_fraction;
        const std::uint64_t rise = passed - (passed / 65536) * count_increment - sum / 65536;
        count_fraction = static_cast<std::uint16_t>(sum % 65536);
        vsync_count = static_cast<std::uint16_t>(vsync_count + rise);
        vsync_total = static_cast<std::uint16_t>(vsync_total + rise);
    }
    vsync_events = events;
    now_ns = now;
}

std::uint64_t RasterClock::until_count(std::uint16_t target) const {
    if (vsync_count >= target) {
        return 0;
    }
    if (irq_owned == 0) {
        throw std::logic_error("VSYNC wait has no IRQ owner");
    }
    const std::uint64_t needed = static_cast<std::uint64_t>(target - vsync_count);
    // Smallest m whose counter rise m - floor((m * increment + fraction) / 65536) reaches needed;
    // the rise never falls as m grows and reaches needed by m = needed * 65536.
    std::uint64_t lo = 1;
    std::uint64_t hi = needed * 65536;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        const std::uint64_t rise = mid - (mid * count_increment + count_fraction) / 65536;
        if (rise >= needed) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo - 1 > kMax - vsync_events) {
        throw std::overflow_error("VSYNC time overflow");
    }
    const std::uint64_t time = event_time(vsync_events + lo - 1);
    if (time < now_ns) {
        throw std::logic_error("VSYNC raster phase moved backwards");
    }
    return time - now_ns;
}

std::uint64_t RasterClock::until_next_event() const {
    const std::uint64_t time = event_time(vsync_events);
    if (time < now_ns) {
        throw std::logic_error("VSYNC raster phase moved backwards");
    }
    return time - now_ns;
}

std::uint64_t RasterClock::next_event_time_without_offset() const {
    // Offset-free times are never later than the real ones, so every counted event is behind now.
    return event_time(first_after(*this, vsync_events, false, now_ns), false);
}

void RasterClock::install_irq() {
    vsync_count = 0;
    vsync_total = 0;
    count_fraction = 0;
    count_increment = 0;
    irq_owned = 1;
}

}  // namespace vesk::portable::vsync
