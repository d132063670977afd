/*
 * Steps a MAINE request list through a small state machine in which run_requests executes requests
 * back to back until one needs time (a fade, a nonzero delay or a key wait) or the list ends.
 * Frame-driven play calls advance once per displayed frame, counting delays and fade pauses down
 * in `delay` and polling the caller's input word. Time-driven play calls advance_elapsed, which
 * arms a refresh or counted wait on the raster clock and spends host time until the wait is met,
 * sampling keys only then. Both paths share fade stepping in fade_tick and the same
 * release-then-press key protocol.
 */
#include "pc98/maine_animation.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace vesk::portable::maine {

namespace {

// Tone units per fade step; fade_course gives it the sign of the direction.
constexpr std::int32_t kToneStep = 6;

// Indexed by RequestKind's value, so the order must match the enum.
constexpr std::array<std::string_view, 17> kind_names{
    "tone",      "access",    "show",      "pi_load",   "pi_palette", "pi_put",     "pi_free", "copy_page", "fade",
    "text",      "gaiji",     "file_open", "file_seek", "file_read",  "file_close", "delay",   "wait"};

// Keeps the low 16 bits of the two's-complement pattern, so -1 gives 0xFFFF.
std::uint16_t low16(std::int32_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

// A 16-bit field read as signed: the top bit makes it negative.
std::int32_t signed16(std::int32_t value) {
    // For example 0xFFFF gives -1 and 0x8000 gives -32768.
    return static_cast<std::int16_t>(low16(value));
}

}  // namespace

std::string_view kind_name(RequestKind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k < kind_names.size() ? kind_names[k] : std::string_view();
}

FadeCourse fade_course(bool white, bool fade_in) {
    FadeCourse course;
    if (!white) {
        course.start = fade_in ? 0 : 100;
        course.target = fade_in ? 100 : 0;
    } else {
        course.start = fade_in ? 200 : 100;
        course.target = fade_in ? 100 : 200;
    }
    // Start and target differ in all four courses, so the step is never zero.
    course.step = course.target > course.start ? kToneStep : -kToneStep;
    return course;
}

Animation::Animation(std::vector<Request> list, vsync::RasterClock* raster_clock)
    : requests(std::move(list)), clock(raster_clock) {}

void Animation::set_up_fade(const Request& request) {
    // values[0] picks white over black, values[1] fading in over out, and values[2] the refreshes
    // between steps.
    const FadeCourse course = fade_course(request.values[0] != 0, request.values[1] != 0);
    tone = course.start;
    tone_target = course.target;
    tone_step = course.step;
    const std::uint16_t refreshes = low16(request.values[2]);
    // A count with its top bit set, as from a negative value, means no pause, so the whole fade
    // runs in one tick.
    step_refreshes = (refreshes & 0x8000u) != 0 ? 0 : refreshes;
    fade_started = 0;
    // The start tone goes out on the refresh after the one that started the fade.
    delay = 1;
}

bool Animation::fade_tick(const ToneCallback& on_tone) {
    // Frame-driven play counts the pause in `delay`, which advance decrements; time-driven play
    // counts it in fade_countdown, which advance_elapsed decrements.
    std::int32_t& countdown = clock != nullptr ? fade_countdown : delay;
    // The first tick emits only the start tone, then pauses when steps are paced.
    if (fade_started == 0) {
        fade_started = 1;
        if (on_tone) {
            on_tone(tone);
        }
        if (step_refreshes != 0) {
            countdown = step_refreshes;
            return true;
        }
    }
    // With step_refreshes 0 this loop walks every step at once; for a black fade-in the tones go
    // 6, 12, ... 96, then 102 is cut to 100, which ends the fade with tone_step 0.
    for (;;) {
        tone += tone_step;
        const bool reached = tone_step > 0 ? tone >= tone_target : tone <= tone_target;
        if (reached) {
            tone = tone_target;
            tone_step = 0;
            if (on_tone) {
                on_tone(tone);
            }
            return false;
        }
        if (on_tone) {
            on_tone(tone);
        }
        if (step_refreshes != 0) {
            countdown = step_refreshes;
            return true;
        }
    }
}

void Animation::run_requests(std::uint16_t frame_input, const InputSource* timed_input,
                             const RequestSink& sink) {
    // Runs requests back to back until one leaves the running state or the list ends.
    while (state == state_running) {
        if (next >= requests.size()) {
            state = state_finished;
            return;
        }
        const Request& request = requests[static_cast<std::size_t>(next)];
        // next moves past the request before it acts, so a resumed run starts at the following
        // one.
        next += 1;
        switch (request.kind) {
            case RequestKind::tone:
                tone = request.values[0];
                break;
            case RequestKind::fade:
                set_up_fade(request);
                state = state_timed;
                // Only the time-driven callers pass timed_input, so it selects clock arming here;
                // fade_countdown 1 makes the first met refresh reach the start tone.
                if (timed_input != nullptr) {
                    fade_countdown = 1;
                    refresh_wait.arm(*clock);
                }
                break;
            case RequestKind::delay: {
                const std::uint16_t refreshes = low16(request.values[0]);
                delay = refreshes;
                // A zero delay does not stop the run.
                if (refreshes != 0) {
                    state = state_timed;
                    if (timed_input != nullptr) {
                        clock->vsync_count = 0;
                        counted_wait.arm(*clock, refreshes);
                    }
                }
                break;
            }
            case RequestKind::wait: {
                const std::int32_t limit = signed16(request.values[0]);
                // 0 means no limit; a negative limit ends the wait as soon as keys are released,
                // since only positive limits go on to wait for a press.
                wait_limit = limit == 0 ? no_time_limit : limit;
                wait_count = 0;
                state = state_release;
                if (timed_input != nullptr) {
                    // This key sample is what the first release check ORs with.
                    last_input = (*timed_input)();
                    clock->vsync_count = 0;
                    counted_wait.arm(*clock, 1);
                } else {
                    last_input = frame_input;
                }
                break;
            }
            default:
                break;
        }
        // Every request, the ones handled above included, reaches the sink after its state change.
        if (sink) {
            sink(request);
        }
    }
}

void Animation::advance(std::uint16_t input, const RequestSink& sink, const ToneCallback& on_tone) {
    if (clock != nullptr) {
        throw std::logic_error("timed MAINE requires elapsed admission");
    }
    if (state == state_finished) {
        return;
    }
    frames += 1;
    switch (state) {
        case state_release: {
            // A key counts as held when it is down in this frame or the previous one, so a release
            // needs two clear samples in a row.
            const std::uint16_t seen = static_cast<std::uint16_t>(last_input | input);
            last_input = input;
            if (seen != 0) {
                return;
            }
            state = state_press;
            // With a positive limit the press count starts on the next frame.
            if (wait_limit > 0) {
                return;
            }
            state = state_running;
            break;
        }
        case state_press: {
            const std::uint16_t seen = static_cast<std::uint16_t>(last_input | input);
            last_input = input;
            if (seen == 0) {
                // Without a limit only a key press ends the wait.
                if (wait_limit == no_time_limit) {
                    return;
                }
                wait_count += 1;
                // With limit 3, for example, the wait ends on the third keyless frame in the press
                // state.
                if (wait_count < wait_limit) {
                    return;
                }
            }
            state = state_running;
            break;
        }
        case state_timed:
            // After a fade, set_up_fade has left delay at 1, so the first frame falls through to
            // the start tone; a delay of n resumes the run on its nth frame.
            if (delay > 0) {
                delay -= 1;
                if (delay != 0) {
                    return;
                }
            }
            if (tone_step != 0 && fade_tick(on_tone)) {
                return;
            }
            state = state_running;
            break;
        default:
            break;
    }
    // The run resumes with this frame's input, which a new key wait takes as its first sample.
    run_requests(input, nullptr, sink);
}

bool Animation::wait_met() const {
    // An armed refresh wait means a fade is pacing; otherwise the counted wait of a delay or key
    // sample is checked.
    if (refresh_wait.armed) {
        return refresh_wait.met();
    }
    if (counted_wait.clock->irq_owned == 0) {
        throw std::logic_error("VSYNC wait has no IRQ owner");
    }
    return counted_wait.met();
}

std::uint64_t Animation::time_until_met() const {
    return refresh_wait.armed ? refresh_wait.until() : counted_wait.until();
}

void Animation::key_event(const InputSource& input, const RequestSink& sink) {
    // Disarms the counted wait whose refresh brought this key sample.
    counted_wait.armed = false;
    frames += 1;
    const std::uint16_t current = input();
    const std::uint16_t seen = static_cast<std::uint16_t>(last_input | current);
    last_input = current;
    bool done = false;
    if (state == state_release) {
        if (seen == 0) {
            state = state_press;
            // Only a positive limit goes on to wait for a press.
            done = wait_limit <= 0;
        }
    } else if (seen != 0) {
        done = true;
    } else if (wait_limit != no_time_limit) {
        wait_count += 1;
        done = wait_count >= wait_limit;
    }
    if (done) {
        state = state_running;
        run_requests(0, &input, sink);
        return;
    }
    // Samples the keys again, so the next check ORs with this fresh reading.
    last_input = input();
    // Rearms for one refresh, so keys are sampled once per VSYNC.
    clock->vsync_count = 0;
    counted_wait.arm(*clock, 1);
}

std::uint64_t Animation::advance_elapsed(std::uint64_t budget_ns, const InputSource& input,
                                         const RequestSink& sink, const ToneCallback& on_tone,
                                         const SpentCallback& on_spent) {
    if (clock == nullptr || !input) {
        throw std::logic_error("elapsed MAINE requires clock and keys");
    }
    vsync::Budget budget(*clock, budget_ns, on_spent);
    for (;;) {
        if (state == state_finished) {
            return budget.left();
        }
        if (state == state_running) {
            // Requests run with the keys as their sample source, so any new wait arms the clock.
            run_requests(0, &input, sink);
            continue;
        }
        if (wait_met()) {
            if (state == state_release || state == state_press) {
                key_event(input, sink);
            } else if (tone_step == 0) {
                // A delay is over: it consumed all its refreshes at once.
                counted_wait.armed = false;
                // frames grows by the delay's whole refresh count, matching advance's one frame
                // per refresh.
                frames += counted_wait.target;
                state = state_running;
            } else {
                refresh_wait.armed = false;
                frames += 1;
                fade_countdown -= 1;
                // fade_countdown starts at 1, so the first met refresh reaches fade_tick, which
                // emits the start tone and, when steps are paced, reloads the countdown.
                if (fade_countdown > 0 || fade_tick(on_tone)) {
                    refresh_wait.arm(*clock);
                } else {
                    state = state_running;
                }
            }
            continue;
        }
        // Out of budget with a wait still pending, no time is left to return.
        if (budget.spent()) {
            return 0;
        }
        // Otherwise spend host time up to when the wait is due and check again.
        budget.spend(time_until_met(), "elapsed MAINE wait made no progress");
    }
}

}  // namespace vesk::portable::maine
