#pragma once
// `maine::ExtraRoute`: the MAINE route after the Extra stage was cleared. Built while MAIN still
// runs, it fades the last MAIN picture to black as the full ending does, hands the run from MAIN
// to MAINE with end sequence 253, waits 100 frames, runs the high-score name entry, shows the
// rank-4 congratulations picture of the character (whatever rank the options hold), runs the
// skill verdict with the random cross-check, fades the music and returns the resident state to
// OP. No ending script, no staff roll.
//
//   0 main fade (MAIN) -> 1 delay (MAINE) -> 2 name entry -> 3 congratulations -> 4 verdict
//   -> 5 done (resident state in OP)
//
// `boundaries` holds the ten records 0 to 9 with the frame count at each. Frame-driven, one
// `advance` is one frame; time-driven, one `advance_elapsed` call counts one frame however much
// time it covers.
//
// Failures: "Extra MAINE requires an outgoing Extra MAIN", "route phase has no elapsed owner",
// "Extra-route verdict process RNG differs" (logic errors), "Extra MAINE resources are missing"
// (invalid argument). After any failure in a step `failed` stays set: `advance` does nothing and
// `advance_elapsed` returns all of its time.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "maine/congratulations.hpp"
#include "maine/maine_route.hpp"
#include "maine/registration_assets.hpp"
#include "maine/registration_scene.hpp"
#include "maine/verdict_scene.hpp"
#include "pc98/application_state.hpp"
#include "pc98/vsync_clock.hpp"
#include "save/host_score.hpp"

namespace vesk::portable::sound {
class Timeline;
}

namespace vesk::portable::maine {

struct ExtraBoundary {
    std::uint32_t boundary = 0;
    std::uint32_t frame = 0;

    friend bool operator==(const ExtraBoundary&, const ExtraBoundary&) = default;
};

class ExtraRoute {
public:
    static constexpr std::uint32_t phase_main_fade = 0;
    static constexpr std::uint32_t phase_delay = 1;
    static constexpr std::uint32_t phase_registration = 2;
    static constexpr std::uint32_t phase_congratulations = 3;
    static constexpr std::uint32_t phase_verdict = 4;
    static constexpr std::uint32_t phase_done = 5;

    // Everything borrowed must outlive the route.
    ExtraRoute(application::State& state, const application::RunStatistics& statistics,
               const registration::GraphicsAssets& graphics, const cutscene::Assets& assets,
               score_file::HostStore& store, std::function<void()> hook, sound::Timeline* timeline,
               vsync::RasterClock* clock);

    // One displayed frame with the host input word.
    void advance(std::uint16_t input);
    // A span of host time with the host input word held throughout; returns what was not used.
    std::uint64_t advance_elapsed(std::uint64_t ns, std::uint16_t input, const std::function<void(int)>& tone);

    void finish_main_fade();
    void start_registration(std::uint16_t input);
    void finish_registration();
    void start_verdict();
    void verdict_event(const Request& request);

    std::int32_t tone() const { return fade.tone; }
    std::uint32_t fade_frames() const { return fade.frames; }

    vsync::RasterClock* clock;
    sound::Timeline* timeline;
    application::State* state;
    score_file::HostStore* store;
    const cutscene::Assets* assets;
    application::RunStatistics statistics;
    registration::GraphicsAssets graphics;
    std::function<void()> hook;
    std::unique_ptr<registration::Scene> registration_scene;
    std::unique_ptr<Congratulations> congratulations;
    std::unique_ptr<verdict::Scene> verdict_scene;
    std::uint32_t phase = phase_main_fade;
    std::uint32_t frame_count = 0;
    MainFade fade;
    std::int32_t delay_countdown = 100;
    VerdictCheck check;
    bool failed = false;
    vsync::CountedWait delay_wait;
    std::vector<ExtraBoundary> boundaries{{0, 0}, {1, 0}};
    std::vector<cutscene::Event> opening_sound_events;
    std::vector<cutscene::Event> closing_sound_events;

private:
    void step(std::uint16_t input);
    void close();
};

}  // namespace vesk::portable::maine
