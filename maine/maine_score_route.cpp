/*
 * Plays MAINE's score-only route for a run that MAIN quit at game over, as a phase machine that
 * moves from the delay to the name entry, then the verdict, then done. The constructor checks the
 * hand-over, finishes MAIN on the resident state and, when a clock is given, arms the delay on it.
 * advance moves one frame through step, while advance_elapsed spends a span of host time and loops
 * through the phases until that time runs out. Each phase change appends a boundary at the current
 * frame_count, and any exception sets failed before it propagates.
 */
#include "maine/maine_score_route.hpp"

#include <stdexcept>

#include "sound/sound_scenes.hpp"

namespace vesk::portable::maine {

namespace {

// Length of the time-driven delay; the frame-driven path counts down delay_countdown instead.
constexpr std::uint16_t score_delay_frames = 100;

}  // namespace

ScoreRoute::ScoreRoute(application::State& state_, const application::RunStatistics& statistics,
                       const registration::GraphicsAssets& graphics_, const cutscene::Assets& assets_,
                       score_file::HostStore& store_, const std::function<void()>& hook, sound::Timeline* timeline_,
                       vsync::RasterClock* clock_)
    : clock(clock_), state(&state_), timeline(timeline_), store(&store_), assets(&assets_), graphics(graphics_) {
    // Both checks run before anything is changed, so a throw here leaves the resident state and
    // the clock untouched.
    if (state->program != application::Program::main || state->end_sequence != application::EndSequence::score_route)
        throw std::logic_error("score-only MAINE requires the completed MAIN Quit request");
    if (assets->files.count("_UDE.TXT") == 0 || assets->pictures.count("UDE.PI") == 0)
        throw std::invalid_argument("score-only MAINE verdict resources are missing");
    // graphics is the route's own copy, so clearing the effect leaves the caller's assets alone.
    graphics.notice_effect = 0;
    state->finish_main(statistics, application::EndSequence::score_route, hook);
    if (clock != nullptr) {
        // The wait is armed after the take-over, so the 100 VSYNCs count from the hand-over.
        take_over_clock(clock);
        delay_wait.arm(*clock, score_delay_frames);
    }
    if (timeline != nullptr) timeline->enter(application::Program::maine, state->generation, state->options);
}

void ScoreRoute::start_registration(std::uint16_t input) {
    registration_scene = start_name_entry(*state, graphics, *store, timeline, clock, input);
    phase = phase_registration;
    boundaries.push_back({1, frame_count});
}

// The verdict scene borrows the name entry's canvas pages, so it must be built before
// registration_scene is reset.
void ScoreRoute::finish_registration() {
    const cutscene::Canvas& canvas = registration_scene->renderer.canvas;
    verdict_scene = std::make_unique<verdict::Scene>(*assets, verdict_input(*state), canvas.pages, canvas.shown_page,
                                                     clock);
    registration_scene.reset();
    phase = phase_verdict;
    boundaries.push_back({2, frame_count});
}

// Boundaries 3 and 4 carry the same frame_count, since no frame passes between them.
void ScoreRoute::close() {
    fade_music(closing_sound_events, timeline);
    boundaries.push_back({3, frame_count});
    state->finish_maine();
    phase = phase_done;
    boundaries.push_back({4, frame_count});
}

void ScoreRoute::verdict_event(const Request& request) {
    check.check(request, *state, verdict_scene->result, "score-route verdict process RNG differs");
}

// frame_count rises first, so the frame on which a phase ends counts toward that phase, and the
// next scene first advances on the following call.
void ScoreRoute::step(std::uint16_t input) {
    frame_count += 1;
    switch (phase) {
    case phase_delay:
        // delay_countdown starts at 100, so the 100th call starts the name entry and records the
        // boundary (1, 100).
        if (--delay_countdown == 0) start_registration(input);
        return;
    case phase_registration:
        registration_scene->advance(registration::input_from_main_actions(input));
        if (registration_scene->state == registration::Scene::state_done) finish_registration();
        return;
    case phase_verdict:
        verdict_scene->advance(verdict_word(input), [this](const Request& request) { verdict_event(request); });
        if (verdict_scene->finished()) close();
        return;
    default: return;
    }
}

void ScoreRoute::advance(std::uint16_t input) {
    if (phase == phase_done || failed) return;
    try {
        step(input);
    } catch (...) {
        failed = true;
        throw;
    }
}

std::uint64_t ScoreRoute::advance_elapsed(std::uint64_t ns, std::uint16_t input) {
    if (failed) return ns;
    if (clock == nullptr || phase == phase_done) throw std::logic_error("route phase has no elapsed owner");
    const SpentCallback advanced = timeline_spender(timeline);
    const std::uint16_t name_word = registration::input_from_main_actions(input);
    const std::uint16_t verdict_keys = verdict_word(input);
    std::uint64_t left = ns;
    try {
        for (;;) {
            switch (phase) {
            case phase_delay: {
                // The target may already be met on entry; the name entry then starts without
                // spending any time.
                if (clock->vsync_count >= delay_wait.target) {
                    delay_wait.armed = false;
                    start_registration(input);
                    break;
                }
                if (left == 0) return 0;
                const std::uint16_t before = clock->vsync_total;
                vsync::Budget budget(*clock, left, advanced);
                // With the interrupt owned, the budget stops at the target and the rest flows into
                // the name entry; otherwise the whole span is spent here.
                budget.spend(clock->irq_owned != 0 ? clock->until_count(delay_wait.target) : left);
                left = budget.left();
                // The 16-bit difference survives a counter wrap: a count of 65530 before and 4
                // afterwards gives 10 frames.
                frame_count += static_cast<std::uint16_t>(clock->vsync_total - before);
                break;
            }
            case phase_registration: {
                const std::uint32_t before = registration_scene->frames;
                left = registration_scene->advance_elapsed(
                    left, [name_word] { return name_word; }, advanced, nullptr, nullptr);
                frame_count += registration_scene->frames - before;
                // A scene that has not finished is taken to have used the whole span.
                if (registration_scene->state != registration::Scene::state_done) return 0;
                finish_registration();
                break;
            }
            case phase_verdict: {
                const std::uint32_t before = verdict_scene->animation.frames;
                left = verdict_scene->advance_elapsed(
                    left, [verdict_keys] { return verdict_keys; },
                    [this](const Request& request) { verdict_event(request); }, advanced);
                frame_count += verdict_scene->animation.frames - before;
                if (!verdict_scene->finished()) return 0;
                close();
                return left;
            }
            default: return left;
            }
        }
    } catch (...) {
        failed = true;
        throw;
    }
}

}  // namespace vesk::portable::maine
