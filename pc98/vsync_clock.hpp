#pragma once
// The emulated VSYNC interrupt on the host's nanosecond clock. Event times are exact rational
// arithmetic on the raster timing, so the emulated refreshes never drift against host time.

#include <cstdint>

namespace vesk::portable::vsync {

struct RasterClock {
    // One raster line lasts numerator / denominator seconds: 106 / 2,631,575 s on the PC-98.
    std::uint32_t denominator = 2'631'575;
    std::uint32_t numerator = 106;
    std::uint32_t step_lines = 440;   // lines from one VSYNC to the next
    std::uint32_t phase_lines = 407;  // line of the first VSYNC, counted from time 0
    std::uint64_t offset_ns = 0;
    std::uint64_t base_ns = 0;
    std::uint64_t now_ns = 0;        // sum of all elapsed times given to advance
    std::uint64_t vsync_events = 0;  // events whose time is not after now_ns
    std::uint16_t vsync_count = 0;   // the counter the emulated programs poll and reset
    std::uint16_t vsync_total = 0;
    std::uint16_t count_fraction = 0;   // 16.16 fraction carried between advances
    std::uint16_t count_increment = 0;  // fraction of an event the counters drop per event
    std::uint8_t irq_owned = 0;         // the counters move only while this is set

    // Time of event `index` in nanoseconds: ceil(1e9 * numerator * line / denominator) + base_ns
    // (+ offset_ns when with_offset). Throws std::overflow_error "VSYNC raster overflow" or
    // "VSYNC time overflow" when it does not fit in 64 bits.
    std::uint64_t event_time(std::uint64_t index, bool with_offset = true) const;

    // Adds the elapsed host time, counts the events that passed and, while the interrupt is owned,
    // raises the counters. Throws "VSYNC time overflow" / "VSYNC frame overflow"; a refusal
    // changes nothing.
    void advance(std::uint64_t elapsed_ns);

    // Nanoseconds from now_ns until vsync_count reaches target; 0 when it already has.
    std::uint64_t until_count(std::uint16_t target) const;

    // Nanoseconds from now_ns until the next VSYNC event.
    std::uint64_t until_next_event() const;

    // The time (without offset_ns) of the first event whose offset-free time is after now_ns.
    std::uint64_t next_event_time_without_offset() const;

    // An emulated program installs its VSYNC interrupt: counters cleared, interrupt owned.
    void install_irq();

    friend bool operator==(const RasterClock&, const RasterClock&) = default;
};

}  // namespace vesk::portable::vsync
