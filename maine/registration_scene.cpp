/*
 * Plays the menu's event list through the renderer and the two sinks, and paces it in one of two
 * ways: per display frame (`advance`) or per span of emulated VSYNC time (`advance_elapsed`).
 * `drain` is the only place that plays events. It stops at a fade or a key wait and leaves a state
 * that the chosen advance form must finish before draining again. `played` marks the next unplayed
 * event, so each event is played once. The end of the first fade runs the menu's deferred
 * start-up.
 */
#include "maine/registration_scene.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable::registration {

Scene::Scene(const GraphicsAssets& assets, const Run& run, score_file::File& file, score_file::RandomSource random,
             std::uint16_t input, OperationSink operations, EventSink events, vsync::RasterClock* raster_clock)
    : clock(raster_clock), menu(run, file, std::move(random), input, true),
      renderer(assets, menu.character, menu.place, {}, 0), operation_sink(std::move(operations)),
      event_sink(std::move(events)) {
    drain(input);
}

void Scene::drain(std::uint16_t input) {
    // The sinks must not add menu events: `event` refers into the list.
    while (played < menu.events.size()) {
        const Event& event = menu.events[static_cast<std::size_t>(played)];
        // On an exception from the operation sink, `played` is left unchanged and the renderer
        // never sees the event. `failed` then makes both advance forms return at once.
        if (event.kind == Kind::file_io && operation_sink) {
            try {
                operation_sink(event.operation);
            } catch (...) {
                failed = true;
                throw;
            }
        }
        renderer.apply(event);
        if (event.kind == Kind::tone) tone = event.a;
        if (event.kind == Kind::bgm_control || event.kind == Kind::bgm_load) music_events.push_back(event);
        if (event_sink) event_sink(event);
        // Counted before a fade or a wait starts, so the next drain resumes with the event after
        // it.
        played += 1;
        if (event.kind == Kind::fade) {
            start_fade(event);
            return;
        }
        if (event.kind == Kind::wait) {
            start_wait(input);
            return;
        }
    }
    // Reached only when the list ran out without a fade or a wait. Done also needs the menu to
    // report it is finished.
    if (menu.finished()) state = state_done;
}

void Scene::start_fade(const Event& event) {
    const bool fade_in = event.a != 0;
    const maine::FadeCourse course = maine::fade_course(false, fade_in);
    state = fade_in ? state_fade_in : state_fade_out;
    tone = course.start;
    fade_target = course.target;
    fade_step = course.step;
    fade_reload = event.b;
    // The first tone step comes one frame later than the rest: b 12 steps the tone after 13
    // frames, then every 12.
    fade_delay = event.b + 1;
    // With a clock, a one-request animation drives the fade. The frame counters above are set
    // either way.
    if (clock != nullptr) {
        animation.emplace(std::vector<maine::Request>{{maine::RequestKind::fade, {0, event.a, event.b}, {}}}, clock);
    }
}

void Scene::start_wait(std::uint16_t input) {
    state = state_release;
    // The input at the wait counts as the previous word, so a key held when the wait begins must
    // be released first.
    wait_previous = input;
    if (clock != nullptr) {
        animation.emplace(std::vector<maine::Request>{{maine::RequestKind::wait, {0}, {}}}, clock);
    }
}

void Scene::advance(std::uint16_t input) {
    if (state == state_done || failed) return;
    if (clock != nullptr) throw std::logic_error("timed registration requires elapsed admission");
    frames += 1;
    switch (state) {
        case state_fade_in:
        case state_fade_out:
            fade_delay -= 1;
            if (fade_delay > 0) return;
            tone += fade_step;
            // The fade's direction follows the sign of the step. Overshooting the target clamps
            // the tone to it and ends the fade.
            if (fade_step > 0 ? tone < fade_target : tone > fade_target) {
                fade_delay = fade_reload;
                return;
            }
            tone = fade_target;
            state = state_menu;
            if (startup_pending) {
                // The grid appears and the first editing step runs in the frame the fade ends.
                startup_pending = false;
                menu.complete_startup(input);
                if (!menu.finished()) menu.advance(input);
            }
            drain(input);
            return;
        case state_release:
        case state_press: {
            // The release state needs two idle frames in a row, this one and the last, while a key
            // in either frame satisfies the press state.
            const auto word = static_cast<std::uint16_t>(input | wait_previous);
            wait_previous = input;
            if (state == state_release) {
                if (word == 0) state = state_press;
            } else if (word != 0) {
                state = state_menu;
                drain(input);
            }
            return;
        }
        default:
            // Menu state: one editing step on this frame's input, then the events it produced.
            menu.advance(input);
            drain(input);
            return;
    }
}

std::uint64_t Scene::advance_elapsed(std::uint64_t ns, const KeySource& keys, const vsync::SpentCallback& spent,
                                     const FrameHook& frame_hook, const ToneReport& tone_report) {
    if (clock == nullptr || !keys) throw std::logic_error("elapsed registration requires clock and keys");
    if (state == state_done || failed) return ns;
    const maine::ToneCallback store_tone = [this, &tone_report](int value) {
        tone = value;
        if (tone_report) tone_report(value);
    };
    // Narrows the key source to the unsigned short that the animation expects.
    const maine::InputSource animation_keys = [&keys]() -> unsigned short { return keys(); };
    vsync::Budget budget(*clock, ns, spent);
    while (state != state_done) {
        if (animation) {
            const std::uint32_t before = animation->frames;
            budget.lend([&](std::uint64_t left) {
                return animation->advance_elapsed(left, animation_keys, nullptr, store_tone, spent);
            });
            // Frames that the animation ran count toward the scene's frames.
            frames += animation->frames - before;
            if (!animation->finished()) {
                // Copies the animation's release and press phases into the scene state, so the
                // owner sees the same states as in the frame-driven form.
                if (state == state_release || state == state_press) {
                    if (animation->state == maine::Animation::state_release) state = state_release;
                    if (animation->state == maine::Animation::state_press) state = state_press;
                }
                // An unfinished animation has used the whole span.
                return 0;
            }
            animation.reset();
            state = state_menu;
            if (startup_pending) {
                startup_pending = false;
                // Start-up completes with an idle word here, and `first_sample` seeds
                // `menu.previous` from a live key sample before the first editing step.
                menu.complete_startup(0);
                if (!menu.finished()) first_sample = true;
            }
            drain(0);
            continue;
        }
        if (vsync_wait.armed) {
            if (!vsync_wait.met()) {
                if (budget.spent()) return 0;
                // Without the interrupt the counter cannot move: the span passes in one go.
                budget.spend(clock->irq_owned != 0 ? vsync_wait.until() : budget.left());
                continue;
            }
            // A met VSYNC ends one editing frame.
            frames += 1;
            vsync_wait.armed = false;
        }
        drain(0);
        if (animation) continue;
        if (first_sample) {
            first_sample = false;
            menu.previous = keys();
        }
        // `sampled` means this frame's menu step has already run, so it is not repeated when a
        // fade or wait is drained and the loop continues.
        if (!sampled) {
            menu.advance_sensed(keys());
            sampled = true;
            drain(0);
            if (animation) {
                sampled = false;
                continue;
            }
            if (state == state_done) {
                sampled = false;
                break;
            }
        }
        // The second sample of the frame becomes the previous word for the next frame's step.
        menu.previous = keys();
        if (frame_hook) frame_hook();
        // The counter is cleared before arming a one-count wait, so the next editing frame starts
        // at the next VSYNC.
        clock->vsync_count = 0;
        vsync_wait.arm(*clock, 1);
        sampled = false;
    }
    // Only the done exit returns unused time. Every other return gives 0.
    return budget.left();
}

}  // namespace vesk::portable::registration
