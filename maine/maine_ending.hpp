#pragma once
// `maine::Ending`: the MAINE route after a cleared game (end sequence 254 or 255). It fades the
// last MAIN picture to black, hands the run from MAIN to MAINE, plays the character's ending
// script with its measure waits following the ending song, then the staff roll, the skill verdict
// (checking its random draw against the resident process generator) and, after end sequence 255
// or at rank 0, the congratulations picture; it fades the music and waits 100 frames. The front
// end then starts the name entry with `text_effect`.
//
// The front end builds it while MAIN still runs, steps it once per displayed frame (`advance`) or
// by spans of host time on the raster clock (`advance_elapsed`, only when built with a clock),
// and starts the staff roll, the verdict and the congratulations when the phase asks for them:
//
//   0 main fade        stepped   -> 1 when the tone reaches 0 (273 frames); MAIN -> MAINE here
//   1 ending script    stepped   -> 2 when the script is done
//   2 (front end)      start_staff_roll -> 3
//   3 staff roll       stepped   -> 4
//   4 (front end)      start_verdict -> 5
//   5 verdict          stepped   -> 6 (congratulations follow) or 8
//   6 (front end)      start_congratulations -> 7
//   7 congratulations  stepped   -> 8
//   8 100-frame delay  stepped   -> 9
//   9 done: the front end starts the name entry
//
// At most one scene is alive; the front end draws it (the live MAIN picture at `tone()` during
// phase 0). The two sound-event lists record the music fades the Ending issued, one each.
//
// Failures: "MAINE Ending script is missing" (invalid argument, constructor), "MAINE measure wait
// lacks a sound request", "Ending phase has no elapsed owner", "Staff Roll requires a completed
// Ending", "verdict requires a completed Staff Roll", "congratulations requires a completed
// verdict", "verdict process RNG differs from its original-controlled calculation" (logic
// errors); the resident state's transitions, the scenes', the clock's and the timeline's pass
// through.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maine/congratulations.hpp"
#include "maine/cutscene_script.hpp"
#include "maine/maine_route.hpp"
#include "maine/staff_assets.hpp"
#include "maine/staff_roll_scene.hpp"
#include "maine/verdict_scene.hpp"
#include "pc98/application_state.hpp"
#include "pc98/vsync_clock.hpp"

namespace vesk::portable::sound {
class Timeline;
}

namespace vesk::portable::maine {

using Hook = std::function<void()>;
using CutsceneSink = std::function<void(const cutscene::Event&)>;

class Ending {
public:
    static constexpr std::int32_t phase_main_fade = 0;
    static constexpr std::int32_t phase_script = 1;
    static constexpr std::int32_t phase_await_staff = 2;
    static constexpr std::int32_t phase_staff = 3;
    static constexpr std::int32_t phase_await_verdict = 4;
    static constexpr std::int32_t phase_verdict = 5;
    static constexpr std::int32_t phase_await_congratulations = 6;
    static constexpr std::int32_t phase_congratulations = 7;
    static constexpr std::int32_t phase_delay = 8;
    static constexpr std::int32_t phase_done = 9;

    // The resident state must be in MAIN; the assets, state, timeline and clock must outlive the
    // Ending. `music` stands for the music state when there is no timeline to ask.
    Ending(application::State& state, const application::RunStatistics& statistics,
           application::EndSequence sequence, const cutscene::Assets& assets, Hook hook, bool music,
           sound::Timeline* timeline, vsync::RasterClock* clock);

    // One displayed frame of phases 0, 1, 3, 5, 7 and 8 (bit 5 any key, bit 4 the quit key);
    // nothing in the others. Script events go to the timeline, then to `sink`.
    void advance(std::uint16_t input, const CutsceneSink& sink);
    // A span of host time; returns what was not used.
    std::uint64_t advance_elapsed(std::uint64_t ns, const std::function<std::uint16_t()>& keys,
                                  const CutsceneSink& sink, const std::function<void(int)>& tone);

    void start_staff_roll(const staff::Assets& staff_assets);
    void start_verdict();
    void start_congratulations();

    // The verdict scene's request sink.
    void verdict_event(const Request& request);

    std::int32_t tone() const { return fade.tone; }
    std::uint32_t fade_frames() const { return fade.frames; }

    application::State* state;
    const cutscene::Assets* assets;
    sound::Timeline* timeline;
    vsync::RasterClock* clock;
    application::RunStatistics statistics;
    application::EndSequence sequence;
    Hook hook;
    std::string script_name;
    std::int32_t phase = phase_main_fade;
    MainFade fade;
    std::int32_t delay_counter = 0;  // frames left of the registration delay
    bool music;
    std::optional<std::uint16_t> song_measure;
    std::int32_t measure_frames = 0;  // frames left of a measure wait without music
    std::uint32_t text_effect = 2;
    VerdictCheck check;
    vsync::CountedWait delay_wait;  // time-driven registration delay

    std::unique_ptr<cutscene::Scene> scene;
    std::unique_ptr<staff::Scene> staff_scene;
    std::unique_ptr<verdict::Scene> verdict_scene;
    std::unique_ptr<Congratulations> congratulations;

    std::vector<cutscene::Event> opening_sound_events;
    std::vector<cutscene::Event> closing_sound_events;

    void finish_main_fade();
    void begin_registration_delay();

private:
    void refresh_music();
    const cutscene::Event& measure_event() const;
    void script_frame(std::uint16_t input, const CutsceneSink& sink);
    void after_verdict();
    cutscene::EventSink script_sink(const CutsceneSink& sink);
    std::optional<std::uint16_t> runtime_measure() const;
    bool runtime_music() const;
    std::uint64_t progress(std::uint64_t span) const;
};

}  // namespace vesk::portable::maine
