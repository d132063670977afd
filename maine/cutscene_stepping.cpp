// The stepping of an ending script in time, and the scene that applies its events to a canvas.
//
// Frame-driven, a delay of n frames resumes reading n frames after the frame that read it (0 counts
// as 1), a fade holds its first tone for hold + 1 frames and each further tone for hold frames,
// and a key wait needs a frame with no key held before a press counts. Time-driven, the same waits
// are one-request `maine::Animation`s on the script's clock.

#include <algorithm>
#include <stdexcept>

#include "maine/cutscene_script.hpp"
#include "pc98/vsync_wait.hpp"

namespace vesk::portable::cutscene {

namespace {

// Both zero and the animation's no-limit value mean a key wait with no time-out, so only a key
// press can end it.
bool waits_for_ever(std::int32_t timeout) { return timeout == 0 || timeout == maine::Animation::no_time_limit; }

}  // namespace

// Only the layout fields are reset here; position, queue and finished are left as they are, so a
// script is begun once and a second call is refused rather than rewound. The queued snap is the
// first event take_request hands out, before any byte is read.
void Script::begin() {
    if (state != state_idle) throw std::logic_error("MAINE script already started");
    x = 80;
    y = 320;
    effect = 2;
    box_delay = 1;
    colour = 15;
    skip = false;
    queue_event(Kind::snap);
    state = state_reading;
}

// Only the frame form needs this call; advance_elapsed leaves its measure state by itself once the
// wait is met.
void Script::complete_measure_wait() {
    if (state != state_measure) throw std::logic_error("MAINE is not waiting for a song measure");
    state = state_reading;
}

// The start tone is shown at once.
void Script::start_fade(const Event& event) {
    // fade_course chooses the start tone, the target and the signed step from two flags: whether
    // the event's a is non-zero and whether its b is non-zero.
    const maine::FadeCourse course = maine::fade_course(event.a != 0, event.b != 0);
    tone = course.start;
    fade_target = course.target;
    fade_step = course.step;
}

// The input word is frozen into a Keys callback, so every byte read in this frame sees the same
// skip bit. Tone changes and other events are handed out and applied within this one frame. The
// loop stops at the first event that makes the script wait, with state set to that wait.
void Script::read_frame(std::uint16_t input, const EventSink& sink) {
    const Keys keys = [input]() { return input; };
    for (;;) {
        if (queue.empty() && finished) {
            state = state_done;
            return;
        }
        const Event event = take_request(keys);
        if (sink) sink(event);
        switch (event.kind) {
            case Kind::delay:
                // A delay of zero or below still costs one frame. Clearing fade_step keeps the end
                // of a plain delay from running a leftover fade step.
                delay = std::max(event.a, 1);
                fade_step = 0;
                state = state_delaying;
                return;
            case Kind::wait:
                wait_timeout = event.a;
                wait_count = 0;
                // The wait starts in the release state, so a key already held when the wait is
                // read cannot end it at once.
                state = state_release;
                return;
            case Kind::measure:
                state = state_measure;  // the owner completes it
                return;
            case Kind::tone:
                tone = event.a;
                break;
            case Kind::fade:
                start_fade(event);
                fade_hold = event.c;
                // The extra frame shows the start tone for hold + 1 frames. For example, a hold of
                // 3 sets delay to 4, and the first step comes on the fourth advance after the
                // frame that read the fade.
                delay = event.c + 1;
                state = state_delaying;
                return;
            default:
                break;
        }
    }
}

void Script::advance(std::uint16_t input, const EventSink& sink) {
    if (clock != nullptr) throw std::logic_error("timed cutscene requires elapsed admission");
    switch (state) {
        case state_reading:
            read_frame(input, sink);
            return;
        case state_delaying:
            // When the countdown reaches zero, the fade steps and the next read happen in that
            // same frame rather than one frame later.
            if (delay > 0) {
                delay -= 1;
                if (delay > 0) return;
            }
            // Each pass moves the tone one step, and a step that would reach or pass the target
            // lands exactly on it. With a hold, each tone is shown for hold frames. Without a
            // hold, every step runs in this frame. Example: start 0, step 25, target 100, hold 2
            // gives 25, 50 and 75 for two frames each, then 100, and reading resumes on that
            // frame.
            while (fade_step != 0) {
                const std::int32_t next = tone + fade_step;
                const bool reached = fade_step > 0 ? next >= fade_target : next <= fade_target;
                if (reached) {
                    tone = fade_target;
                    fade_step = 0;
                    break;
                }
                tone = next;
                if (fade_hold != 0) {
                    delay = fade_hold;
                    return;
                }
            }
            state = state_reading;
            read_frame(input, sink);
            return;
        case state_release:
            if (input != 0) return;
            // A negative timeout ends the wait as soon as every key is released, without needing a
            // press.
            state = wait_timeout < 0 ? state_reading : state_press;
            return;
        case state_press:
            if (input != 0) {
                state = state_reading;  // reading resumes next frame
                return;
            }
            if (waits_for_ever(wait_timeout)) return;
            // Only frames with no key held count toward the timeout. A timeout of 5 ends after the
            // fifth such frame in the press state.
            wait_count += 1;
            if (wait_count >= wait_timeout) state = state_reading;
            return;
        default:
            return;  // idle, done, or a measure wait the owner completes
    }
}

std::uint64_t Script::advance_elapsed(std::uint64_t ns, const Keys& keys, const EventSink& sink,
                                      const ToneReport& on_tone, const vsync::SpentCallback& advanced,
                                      const MusicPlaying& music, const MeasureSource& measure,
                                      const Progress& progress) {
    if (clock == nullptr || !keys) throw std::logic_error("elapsed cutscene requires clock and keys");
    // An idle or finished script spends nothing and returns the whole span.
    if (state == state_idle || state == state_done) return ns;
    // Keeps the script's own tone in step with the animation's fade before passing each value on.
    const maine::ToneCallback store_tone = [this, &on_tone](int value) {
        tone = value;
        if (on_tone) on_tone(value);
    };
    vsync::Budget budget(*clock, ns, advanced);
    for (;;) {
        if (animation) {
            budget.lend([&](std::uint64_t left) {
                return animation->advance_elapsed(left, keys, nullptr, store_tone, advanced);
            });
            // An unfinished animation has used the whole span, so 0 is returned. Its phase is
            // mirrored into state, so owners that read state still see release, press or delaying.
            if (!animation->finished()) {
                state = animation->state == maine::Animation::state_release ? state_release
                        : animation->state == maine::Animation::state_press ? state_press
                                                                             : state_delaying;
                return 0;
            }
            animation.reset();
            state = state_reading;
        }
        // When following the music, a missing measure never counts as reached. When counting
        // VSYNCs, the counter was zeroed when the wait began.
        while (state == state_measure) {
            const std::optional<std::uint16_t> current = measure ? measure() : std::nullopt;
            const bool done = follows_music ? current.has_value() && *current >= target_measure
                                            : watched->vsync_count >= frame_target;
            if (done) {
                vsync_armed = false;
                state = state_reading;
                break;
            }
            // The budget is checked after the done test, so a wait that is already met still ends
            // on an exhausted budget.
            if (budget.spent()) return 0;
            if (follows_music) {
                // Without a progress callback, the rest of the budget is spent in one step. A zero
                // step would spin forever without time moving, so it is refused.
                const std::uint64_t step = progress ? progress() : budget.left();
                if (step == 0) throw std::logic_error("cutscene measure made no progress");
                budget.spend(step);
            } else {
                // When the clock's irq_owned is non-zero, only the clock's until_count for the
                // target is spent. Otherwise the rest of the budget is spent.
                budget.spend(watched->irq_owned != 0 ? watched->until_count(frame_target) : budget.left());
            }
        }
        // This check must come before take_request, which throws once the stop command has been
        // read.
        if (finished && queue.empty()) {
            state = state_done;
            return budget.left();
        }
        const Event event = take_request(keys);
        if (sink) sink(event);
        switch (event.kind) {
            case Kind::tone:
                tone = event.a;
                break;
            case Kind::delay:
            case Kind::wait:
            case Kind::fade: {
                const maine::RequestKind kind = event.kind == Kind::delay  ? maine::RequestKind::delay
                                                : event.kind == Kind::wait ? maine::RequestKind::wait
                                                                           : maine::RequestKind::fade;
                // Each wait becomes a single-request Animation built from the event's a, b and c.
                // The next loop pass runs it at once on the remaining budget.
                animation.emplace(std::vector<maine::Request>{maine::Request{kind, {event.a, event.b, event.c}, {}}},
                                  clock);
                state = state_delaying;
                break;
            }
            case Kind::measure:
                target_measure = static_cast<std::uint16_t>(event.a);
                // The choice is made once, when the wait is read. If music is not reported as
                // playing, or there is no callback, the wait counts VSYNCs up to the event's b.
                // For example, b = 120 ends 120 VSYNCs after the counter is zeroed here.
                if (music && music()) {
                    follows_music = true;
                } else {
                    follows_music = false;
                    frame_target = static_cast<std::uint16_t>(event.b);
                    watched = clock;
                    clock->vsync_count = 0;
                    vsync_armed = true;
                }
                state = state_measure;
                break;
            default:
                break;
        }
        // Tone changes and other events cost no time, so the loop reads on until something waits.
        if (state == state_idle || state == state_done) return budget.left();
    }
}

Scene::Scene(const Assets& assets, const std::string& name, vsync::RasterClock* clock)
    : canvas(assets, {}, {}, 0), script(assets.files.at([&name] {
                                             std::string upper = name;
                                             for (char& ch : upper)
                                                 if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                                             return upper;
                                         }()),
                                         clock) {
    script.begin();
}

EventSink Scene::through_canvas(const EventSink& sink) {
    // The returned sink captures the caller's sink by reference and is used only within the
    // advance call that made it. Applying the event to the canvas first means the outer sink sees
    // it after it has been drawn.
    return [this, &sink](const Event& event) {
        canvas.apply(event);
        if (sink) sink(event);
    };
}

void Scene::advance(std::uint16_t input, const EventSink& sink) { script.advance(input, through_canvas(sink)); }

std::uint64_t Scene::advance_elapsed(std::uint64_t ns, const Keys& keys, const EventSink& sink, const ToneReport& tone,
                                     const vsync::SpentCallback& advanced, const MusicPlaying& music,
                                     const MeasureSource& measure, const Progress& progress) {
    return script.advance_elapsed(ns, keys, through_canvas(sink), tone, advanced, music, measure, progress);
}

}  // namespace vesk::portable::cutscene
