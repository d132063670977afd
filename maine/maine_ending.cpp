/*
 * Runs the ending that follows a finished main game as a chain of phases: the main fade, the
 * ending script scene, the staff roll, the verdict, congratulations when chosen, and a 100-unit
 * delay. Each phase is stepped either by advance once per frame or by advance_elapsed on host
 * time, which needs a clock. Between some phases the chain stops in an await phase until the owner
 * calls start_staff_roll, start_verdict or start_congratulations. Each of these builds the next
 * scene on the previous scene's pages and shown page, then drops the previous scene. Music state
 * and the song measure come from the timeline's runtime when there is a timeline, and otherwise
 * from the stored music flag and song_measure.
 */
#include "maine/maine_ending.hpp"

#include <stdexcept>
#include <utility>

#include "sound/sound_scenes.hpp"

namespace vesk::portable::maine {

namespace {

// These are the phases advance_elapsed can step. The await phases and done make it throw.
bool ending_stepped(std::int32_t phase) {
    return phase == Ending::phase_main_fade || phase == Ending::phase_script || phase == Ending::phase_staff ||
           phase == Ending::phase_verdict || phase == Ending::phase_congratulations || phase == Ending::phase_delay;
}

// Counted as frames by advance and as VSYNCs by advance_elapsed.
constexpr std::uint16_t ending_delay_frames = 100;

}  // namespace

Ending::Ending(application::State& state_, const application::RunStatistics& statistics_,
               application::EndSequence sequence_, const cutscene::Assets& assets_, Hook hook_, bool music_,
               sound::Timeline* timeline_, vsync::RasterClock* clock_)
    : state(&state_),
      assets(&assets_),
      timeline(timeline_),
      clock(clock_),
      statistics(statistics_),
      sequence(sequence_),
      hook(std::move(hook_)),
      fade(clock_),
      music(music_) {
    // The flag digit is set only for the bad ending. The script's presence is checked before
    // prepare_main_ending, so a missing script throws with the state still untouched.
    script_name = cutscene::script_name(static_cast<std::uint32_t>(state->playchar),
                                        static_cast<std::uint32_t>(state->shot_type),
                                        sequence == application::EndSequence::bad_ending);
    if (assets->files.count(script_name) == 0) throw std::invalid_argument("MAINE Ending script is missing");
    state->prepare_main_ending(sequence);
    fade_music(opening_sound_events, timeline);
}

cutscene::EventSink Ending::script_sink(const CutsceneSink& sink) {
    return [this, &sink](const cutscene::Event& event) {
        if (timeline != nullptr) timeline->cutscene(event);
        if (sink) sink(event);
    };
}

// With a timeline, music counts as on only when a runtime exists and its music_mode is non-zero.
bool Ending::runtime_music() const {
    if (timeline == nullptr) return music;
    return timeline->runtime && timeline->runtime->control.music_mode != 0;
}

std::optional<std::uint16_t> Ending::runtime_measure() const {
    if (timeline == nullptr) return song_measure;
    if (!timeline->runtime) return std::nullopt;
    return timeline->runtime->song_measure();
}

// The time until the music driver's next timer event, when the measure can next move.
std::uint64_t Ending::progress(std::uint64_t span) const {
    // With no resident driver, the span passed in is returned. As bound in advance_elapsed, this
    // is the call's whole ns, so a measure wait spends the rest of its budget in one step.
    if (timeline != nullptr && timeline->resident) return timeline->resident->clock().until_timer();
    return span;
}

// Without a runtime, music is turned off and the measure is cleared, so a frame-driven measure
// wait falls back to counting frames.
void Ending::refresh_music() {
    if (timeline == nullptr) return;
    if (timeline->runtime) {
        music = timeline->runtime->control.music_mode != 0;
        song_measure = timeline->runtime->song_measure();
    } else {
        music = false;
        song_measure.reset();
    }
}

// Measure events stop reading, so the event that began the wait is the last one the canvas
// recorded. The reference points into the canvas's vector and holds only while the scene lives.
const cutscene::Event& Ending::measure_event() const {
    const std::vector<cutscene::Event>& recorded = scene->canvas.recorded_events;
    if (recorded.empty() || recorded.back().kind != cutscene::Kind::measure)
        throw std::logic_error("MAINE measure wait lacks a sound request");
    return recorded.back();
}

void Ending::finish_main_fade() {
    // The run's end is settled and the clock taken over before the scene is built. Building the
    // scene begins its script, which queues its snap.
    state->finish_main(statistics, sequence, hook);
    take_over_clock(clock);
    hook = nullptr;
    if (timeline != nullptr) timeline->enter(application::Program::maine, state->generation, state->options);
    scene = std::make_unique<cutscene::Scene>(*assets, script_name, clock);
    phase = phase_script;
}

void Ending::script_frame(std::uint16_t input, const CutsceneSink& sink) {
    cutscene::Script& script = scene->script;
    const auto reached = [this](const cutscene::Event& event) {
        return song_measure.has_value() && *song_measure >= static_cast<std::uint16_t>(event.a);
    };
    if (script.state == cutscene::Script::state_measure) {
        refresh_music();
        const cutscene::Event& event = measure_event();
        // With music, the wait is over once the song measure reaches the event's a. Without music,
        // measure_frames counts down, and zero or below ends the wait at once. For example, b = 3
        // ends on the third frame after the one that read it.
        const bool over = music ? reached(event) : (measure_frames <= 0 || --measure_frames == 0);
        if (!over) return;
        script.complete_measure_wait();
    }
    const cutscene::EventSink through = script_sink(sink);
    // Each measure wait met at once lets reading continue within the same frame. The loop returns
    // on any other wait, an unmet measure, or the script's end.
    for (;;) {
        scene->advance(input, through);
        if (script.state != cutscene::Script::state_measure) {
            // The chain stops here until the owner calls start_staff_roll.
            if (script.state == cutscene::Script::state_done) phase = phase_await_staff;
            return;
        }
        // A measure wait has just begun.
        const cutscene::Event& event = measure_event();
        refresh_music();
        if (music) {
            if (!reached(event)) return;
        } else {
            measure_frames = event.b;
            if (measure_frames != 0) return;
        }
        script.complete_measure_wait();
    }
}

void Ending::advance(std::uint16_t input, const CutsceneSink& sink) {
    switch (phase) {
    case phase_main_fade:
        if (fade.advance()) finish_main_fade();
        return;
    case phase_script: script_frame(input, sink); return;
    case phase_staff:
        staff_scene->advance([this](const staff::Event& event) {
            if (timeline != nullptr) timeline->staff(event);
        });
        if (staff_scene->state == staff::Scene::state_done) phase = phase_await_verdict;
        return;
    case phase_verdict:
        verdict_scene->advance(input, [this](const Request& request) { verdict_event(request); });
        if (verdict_scene->finished()) after_verdict();
        return;
    case phase_congratulations:
        congratulations->advance(input, nullptr);
        if (congratulations->finished()) begin_registration_delay();
        return;
    case phase_delay:
        // Counts down from the 100 set in begin_registration_delay, one per frame.
        if (--delay_counter <= 0) phase = phase_done;
        return;
    default: return;
    }
}

std::uint64_t Ending::advance_elapsed(std::uint64_t ns, const std::function<std::uint16_t()>& keys,
                                      const CutsceneSink& sink, const std::function<void(int)>& tone_report) {
    if (clock == nullptr || !ending_stepped(phase)) throw std::logic_error("Ending phase has no elapsed owner");
    const SpentCallback advanced = timeline_spender(timeline);
    // Captures the call's original ns, not the time left.
    const std::function<std::uint64_t()> step_progress = [this, ns] { return progress(ns); };
    const InputSource input = [&keys] { return keys ? keys() : std::uint16_t{0}; };
    std::uint64_t left = ns;
    for (;;) {
        switch (phase) {
        case phase_main_fade:
            left = fade.advance_elapsed(left, input, tone_report, advanced);
            if (!fade.finished()) return 0;
            finish_main_fade();
            break;
        case phase_script: {
            const cutscene::EventSink through = script_sink(sink);
            left = scene->advance_elapsed(
                left, input, through, nullptr, advanced, [this] { return runtime_music(); },
                [this] { return runtime_measure(); }, step_progress);
            // A script still running has used the whole span, so 0 is returned.
            if (scene->script.state != cutscene::Script::state_done) return 0;
            phase = phase_await_staff;
            return left;
        }
        case phase_staff:
            left = staff_scene->advance_elapsed(
                left,
                [this](const staff::Event& event) {
                    if (timeline != nullptr) timeline->staff(event);
                },
                nullptr, advanced, step_progress);
            if (staff_scene->state != staff::Scene::state_done) return 0;
            phase = phase_await_verdict;
            return left;
        case phase_verdict:
            left = verdict_scene->advance_elapsed(
                left, input, [this](const Request& request) { verdict_event(request); }, advanced);
            if (!verdict_scene->finished()) return 0;
            after_verdict();
            // Going straight into the delay keeps stepping with the time left. Going into the
            // congratulations await returns that time instead.
            if (phase != phase_delay) return left;
            break;
        case phase_congratulations:
            left = congratulations->advance_elapsed(left, input, nullptr, advanced);
            if (!congratulations->finished()) return 0;
            begin_registration_delay();
            break;
        case phase_delay: {
            vsync::Budget budget(*clock, left, advanced);
            // The target was armed, and the counter zeroed, in begin_registration_delay.
            const bool met = spend_until_count(budget, *clock, delay_wait.target);
            left = budget.left();
            if (!met) return 0;
            delay_wait.armed = false;
            phase = phase_done;
            return left;
        }
        default: return left;
        }
    }
}

void Ending::after_verdict() {
    // A good ending or rank 0 waits for start_congratulations. Any other outcome goes straight to
    // the delay.
    if (state->end_sequence == application::EndSequence::good_ending || state->options.rank == 0) {
        phase = phase_await_congratulations;
    } else {
        begin_registration_delay();
    }
}

void Ending::begin_registration_delay() {
    // The clock's counter is zeroed before arming, so the 100-VSYNC target counts from this point.
    fade_music(closing_sound_events, timeline);
    delay_counter = ending_delay_frames;
    phase = phase_delay;
    if (clock != nullptr) {
        clock->vsync_count = 0;
        delay_wait.arm(*clock, ending_delay_frames);
    }
}

void Ending::start_staff_roll(const staff::Assets& staff_assets) {
    if (phase != phase_await_staff || !scene) throw std::logic_error("Staff Roll requires a completed Ending");
    staff_scene = std::make_unique<staff::Scene>(staff_assets, scene->canvas.pages, scene->canvas.shown_page, clock);
    if (timeline != nullptr) {
        staff_scene->measure_mode = runtime_music();
        // Packs a known measure as bit 16 set plus the measure in the low 16 bits, and gives 0
        // when there is none. For example, measure 12 gives 0x1000C.
        staff_scene->measure_source = [this]() -> std::uint32_t {
            const std::optional<std::uint16_t> measure = runtime_measure();
            return measure ? 0x10000u | *measure : 0u;
        };
    } else {
        staff_scene->measure_mode = music;
    }
    // The text effect is kept before the script scene, whose pages the staff roll was built on, is
    // dropped.
    text_effect = scene->canvas.text_effect;
    song_measure.reset();
    scene.reset();
    phase = phase_staff;
}

void Ending::start_verdict() {
    if (phase != phase_await_verdict || !staff_scene) throw std::logic_error("verdict requires a completed Staff Roll");
    verdict_scene = std::make_unique<verdict::Scene>(*assets, verdict_input(*state), staff_scene->pages,
                                                     staff_scene->shown_page, clock);
    staff_scene.reset();
    song_measure.reset();
    phase = phase_verdict;
}

void Ending::start_congratulations() {
    if (phase != phase_await_congratulations || !verdict_scene)
        throw std::logic_error("congratulations requires a completed verdict");
    text_effect = verdict_scene->canvas.text_effect;
    congratulations = std::make_unique<Congratulations>(*assets, static_cast<std::uint32_t>(state->playchar),
                                                        state->options.rank, verdict_scene->canvas.pages,
                                                        verdict_scene->canvas.shown_page, clock);
    verdict_scene.reset();
    phase = phase_congratulations;
}

void Ending::verdict_event(const Request& request) {
    // Each request the verdict scene issues is checked against the state and the verdict scene's
    // result, with the given message.
    check.check(request, *state, verdict_scene->result,
                "verdict process RNG differs from its original-controlled calculation");
}

}  // namespace vesk::portable::maine
