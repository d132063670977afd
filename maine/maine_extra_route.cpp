/*
 * Drives the Extra-clear MAINE route through its working phases, by frames in `step` or by host
 * time in `advance_elapsed`. The constructor checks the outgoing MAIN and the resources, then
 * starts the music fade. When a phase ends it calls the next starter (`finish_main_fade`,
 * `start_registration`, `finish_registration`, `start_verdict`, `close`), which replaces the live
 * scene, moves `phase` and appends its boundary records stamped with `frame_count`. Each new scene
 * is built on the pages of the scene it replaces, so the old scene is released only after the new
 * one exists. Any exception out of a step sets `failed` before it propagates.
 */
#include "maine/maine_extra_route.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "sound/sound_scenes.hpp"

namespace vesk::portable::maine {

namespace {

// Only the clocked delay uses this; frame-driven, the delay counts down `delay_countdown` instead.
constexpr std::uint16_t extra_delay_frames = 100;
// The rank is fixed here, so the options' rank plays no part in which picture is shown.
constexpr std::uint32_t extra_congratulations_rank = 4;

}  // namespace

ExtraRoute::ExtraRoute(application::State& state_, const application::RunStatistics& statistics_,
                       const registration::GraphicsAssets& graphics_, const cutscene::Assets& assets_,
                       score_file::HostStore& store_, std::function<void()> hook_, sound::Timeline* timeline_,
                       vsync::RasterClock* clock_)
    : clock(clock_),
      timeline(timeline_),
      state(&state_),
      store(&store_),
      assets(&assets_),
      statistics(statistics_),
      graphics(graphics_),
      hook(std::move(hook_)),
      fade(clock_) {
    // Both checks come before any change, so a refused route leaves the resident state, the
    // graphics copy and the music untouched.
    if (state->program != application::Program::main || state->stage != 6 || state->resource_stage != 6)
        throw std::logic_error("Extra MAINE requires an outgoing Extra MAIN");
    // The picture name is built from the character digit and rank 4; playchar 2, for example,
    // gives "CONG24.PI".
    const std::string picture =
        "CONG" + std::string(1, static_cast<char>('0' + static_cast<std::uint8_t>(state->playchar))) + "4.PI";
    if (assets->files.count("_UDE.TXT") == 0 || assets->pictures.count("UDE.PI") == 0 ||
        assets->pictures.count(picture) == 0)
        throw std::invalid_argument("Extra MAINE resources are missing");
    // This changes only the route's own copy of the graphics; the caller's assets stay as they
    // were.
    graphics.notice_effect = 0;
    state->prepare_main_extra();
    fade_music(opening_sound_events, timeline);
}

// The hook goes to `finish_main` and is then dropped, so no later phase can call it. With a clock,
// the interrupt is taken over and the delay is armed for 100 VSYNCs on it. Boundaries 2 and 3 both
// carry the fade's last frame.
void ExtraRoute::finish_main_fade() {
    state->finish_main(statistics, application::EndSequence::extra_cleared, hook);
    if (clock != nullptr) {
        take_over_clock(clock);
        delay_wait.arm(*clock, extra_delay_frames);
    }
    hook = nullptr;
    if (timeline != nullptr) timeline->enter(application::Program::maine, state->generation, state->options);
    phase = phase_delay;
    boundaries.push_back({2, frame_count});
    boundaries.push_back({3, frame_count});
}

// `input` becomes the name entry's first word, so the frame that ends the delay also feeds the new
// scene.
void ExtraRoute::start_registration(std::uint16_t input) {
    registration_scene = start_name_entry(*state, graphics, *store, timeline, clock, input);
    phase = phase_registration;
    boundaries.push_back({4, frame_count});
}

void ExtraRoute::finish_registration() {
    // The canvas belongs to the registration scene, so the Congratulations must be built from it
    // before the reset destroys it.
    const cutscene::Canvas& canvas = registration_scene->renderer.canvas;
    congratulations = std::make_unique<Congratulations>(*assets, static_cast<std::uint32_t>(state->playchar),
                                                        extra_congratulations_rank, canvas.pages, canvas.shown_page,
                                                        clock);
    registration_scene.reset();
    phase = phase_congratulations;
    boundaries.push_back({5, frame_count});
    boundaries.push_back({6, frame_count});
}

// The verdict is built on the congratulations' pages, so the reset must come after the new scene
// is made.
void ExtraRoute::start_verdict() {
    verdict_scene = std::make_unique<verdict::Scene>(*assets, verdict_input(*state), congratulations->canvas.pages,
                                                     congratulations->canvas.shown_page, clock);
    congratulations.reset();
    phase = phase_verdict;
    boundaries.push_back({7, frame_count});
}

// Boundary 8 marks the closing music fade and boundary 9 the hand-back to OP; both are stamped
// with the verdict's last frame.
void ExtraRoute::close() {
    fade_music(closing_sound_events, timeline);
    boundaries.push_back({8, frame_count});
    state->finish_maine();
    phase = phase_done;
    boundaries.push_back({9, frame_count});
}

// The shared check keeps its once-only flags in `check`, so they hold across every request of this
// verdict.
void ExtraRoute::verdict_event(const Request& request) {
    check.check(request, *state, verdict_scene->result, "Extra-route verdict process RNG differs");
}

// `frame_count` counts every frame, including the one that ends a phase, so boundaries added
// during that frame carry its number.
void ExtraRoute::step(std::uint16_t input) {
    frame_count += 1;
    switch (phase) {
    case phase_main_fade:
        if (fade.advance()) finish_main_fade();
        return;
    case phase_delay:
        // The frame that finishes the fade does not count here; the 100th step after it starts the
        // name entry with that step's input.
        if (--delay_countdown == 0) start_registration(input);
        return;
    case phase_registration:
        registration_scene->advance(registration::input_from_main_actions(input));
        if (registration_scene->state == registration::Scene::state_done) finish_registration();
        return;
    case phase_congratulations:
        // The congratulations and the verdict read the reduced word: 0x20 for any key, 0x10 for
        // the quit key.
        congratulations->advance(verdict_word(input), nullptr);
        if (congratulations->finished()) start_verdict();
        return;
    case phase_verdict:
        verdict_scene->advance(verdict_word(input), [this](const Request& request) { verdict_event(request); });
        if (verdict_scene->finished()) close();
        return;
    default: return;
    }
}

void ExtraRoute::advance(std::uint16_t input) {
    // After a failure the route stays where it stopped and nothing is retried.
    if (phase == phase_done || failed) return;
    try {
        step(input);
    } catch (...) {
        failed = true;
        throw;
    }
}

std::uint64_t ExtraRoute::advance_elapsed(std::uint64_t ns, std::uint16_t input,
                                          const std::function<void(int)>& tone_report) {
    if (failed) return ns;
    // This throw happens outside the try, so it leaves `failed` clear.
    if (clock == nullptr || phase == phase_done) throw std::logic_error("route phase has no elapsed owner");
    const SpentCallback advanced = timeline_spender(timeline);
    // The input words are derived once and held for the whole span, whichever phases it crosses.
    const std::uint16_t name_word = registration::input_from_main_actions(input);
    const std::uint16_t verdict_keys = verdict_word(input);
    const InputSource keys = [verdict_keys] { return verdict_keys; };
    frame_count += 1;
    std::uint64_t left = ns;
    try {
        // A phase that finishes inside the span hands its unused time to the next phase within the
        // same call. One call can therefore cross several boundaries, all stamped with the same
        // `frame_count`.
        for (;;) {
            switch (phase) {
            case phase_main_fade:
                left = fade.advance_elapsed(left, keys, tone_report, advanced);
                // An unfinished phase reports the whole span as used.
                if (!fade.finished()) return 0;
                finish_main_fade();
                break;
            case phase_delay: {
                // This is checked before the empty-budget test, so a reached target starts the
                // name entry even with no time left.
                if (clock->vsync_count >= delay_wait.target) {
                    delay_wait.armed = false;
                    start_registration(input);
                    break;
                }
                if (left == 0) return 0;
                vsync::Budget budget(*clock, left, advanced);
                // Without interrupt ownership the counter cannot move, so the whole remainder is
                // spent; otherwise only the time up to the target is spent, and the loop checks
                // again.
                budget.spend(clock->irq_owned != 0 ? clock->until_count(delay_wait.target) : left);
                left = budget.left();
                break;
            }
            case phase_registration:
                left = registration_scene->advance_elapsed(
                    left, [name_word] { return name_word; }, advanced, nullptr, nullptr);
                if (registration_scene->state != registration::Scene::state_done) return 0;
                finish_registration();
                break;
            case phase_congratulations:
                left = congratulations->advance_elapsed(left, keys, nullptr, advanced);
                if (!congratulations->finished()) return 0;
                start_verdict();
                break;
            case phase_verdict:
                left = verdict_scene->advance_elapsed(
                    left, keys, [this](const Request& request) { verdict_event(request); }, advanced);
                if (!verdict_scene->finished()) return 0;
                close();
                // `close` has run in this call; only the verdict's leftover time comes back.
                return left;
            default: return left;
            }
        }
    } catch (...) {
        failed = true;
        throw;
    }
}

}  // namespace vesk::portable::maine
