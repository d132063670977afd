/*
 * Implements the waits and the host-time budget. arm snapshots the watched clock, met and until
 * compare the live clock against that snapshot, and spend moves the clock and reports each step to
 * the callback.
 */
#include "pc98/vsync_wait.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::vsync {

void RefreshWait::arm(RasterClock& watched) {
    clock = &watched;
    irq_owned = watched.irq_owned;
    vsync_count = watched.vsync_count;
    // With the interrupt owned, a counter change marks the event and no deadline is kept.
    // Otherwise the deadline is the offset-free time of the next event.
    event_ns = watched.irq_owned != 0 ? 0 : watched.next_event_time_without_offset();
    armed = true;
}

bool RefreshWait::met() const {
    return irq_owned != 0 ? clock->vsync_count != vsync_count : clock->now_ns >= event_ns;
}

std::uint64_t RefreshWait::until() const {
    if (irq_owned != 0) {
        return clock->until_next_event();
    }
    return event_ns > clock->now_ns ? event_ns - clock->now_ns : 0;
}

void Budget::spend(std::uint64_t until, const char* no_progress) {
    // A step of 0 comes from a wait already due or an empty budget. With a message given it throws
    // before the clock moves.
    const std::uint64_t step = std::min(until, left_);
    if (step == 0 && no_progress != nullptr) {
        throw std::logic_error(no_progress);
    }
    clock_->advance(step);
    if (*on_spent_) {
        (*on_spent_)(step);
    }
    left_ -= step;
}

}  // namespace vesk::portable::vsync
