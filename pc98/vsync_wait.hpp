#pragma once
// The common skeleton of scenes stepped by host time on the VSYNC clock (the MAINE animation and
// cutscenes, the staff roll, the Game Over and pause scenes): the waits a scene arms on the
// clock, and the budget of host nanoseconds one advance_elapsed call may spend moving the clock
// toward them. The frame-driven form of those scenes counts refreshes instead and needs none of
// this.
//
// A scene's loop is always the same: check its armed wait; when met, go on with its own steps;
// when not, return 0 if the budget is spent, else `Budget::spend` the time until the wait could
// be met (capped at what is left) and check again. What is left when the scene finishes goes back
// to the caller.

#include <cstdint>
#include <functional>

#include "pc98/vsync_clock.hpp"

namespace vesk::portable::vsync {

// Receives each span (ns) by which a scene moved the clock, so that sound can be rendered up to it.
using SpentCallback = std::function<void(unsigned long long)>;

// Until the next VSYNC event. While the interrupt is owned, until the counter moves off the copy
// taken when armed; otherwise the counter never moves, so until the clock reaches the raster time
// of the next event computed when armed.
struct RefreshWait {
    RasterClock* clock = nullptr;
    std::uint8_t irq_owned = 0;
    std::uint16_t vsync_count = 0;
    std::uint64_t event_ns = 0;
    bool armed = false;

    void arm(RasterClock& watched);
    bool met() const;
    std::uint64_t until() const;  // ns from now until met; 0 once a deadline has passed

    friend bool operator==(const RefreshWait&, const RefreshWait&) = default;
};

// Until the clock's VSYNC counter reaches a target (the scene usually zeroes it when arming).
struct CountedWait {
    RasterClock* clock = nullptr;
    std::uint16_t target = 0;
    bool armed = false;

    void arm(RasterClock& watched, std::uint16_t count) {
        clock = &watched;
        target = count;
        armed = true;
    }
    bool met() const { return clock->vsync_count >= target; }
    // RasterClock::until_count: throws "VSYNC wait has no IRQ owner" when the counter cannot move.
    std::uint64_t until() const { return clock->until_count(target); }
};

// The host time one advance_elapsed call hands to a scene.
class Budget {
public:
    Budget(RasterClock& clock, std::uint64_t ns, const SpentCallback& on_spent)
        : clock_(&clock), left_(ns), on_spent_(&on_spent) {}

    std::uint64_t left() const { return left_; }
    bool spent() const { return left_ == 0; }

    // Moves the clock by `until` ns, at most by what is left, and reports the step. A step of 0
    // throws std::logic_error(no_progress) when a message is given (a wait that cannot advance
    // would otherwise spin for ever).
    void spend(std::uint64_t until, const char* no_progress = nullptr);

    // Lends what is left to a nested time-driven step (an Animation's advance_elapsed) and keeps
    // what it returns unused.
    template <typename Step>
    void lend(Step&& step) {
        left_ = step(left_);
    }

private:
    RasterClock* clock_;
    std::uint64_t left_;
    const SpentCallback* on_spent_;
};

}  // namespace vesk::portable::vsync
