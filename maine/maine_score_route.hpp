#pragma once
// `maine::ScoreRoute`: the MAINE route of a run quit at game over (end sequence 0). It hands the
// run from MAIN to MAINE at once (calling the front end's hook inside the hand-over), waits 100
// frames, runs the high-score name entry with its operations replayed on the host score store,
// then the skill verdict with the random cross-check, fades the music and returns the resident
// state to OP.
//
//   0 delay (100 frames) -> 1 name entry -> 2 verdict -> 3 done (resident state in OP)
//
// `boundaries` records the frame count at each boundary: (0, 0), (1, name entry start),
// (2, verdict start), (3, close), (4, close). Frame-driven, one `advance` is one frame;
// time-driven, the frame count follows the clock's running VSYNC count during the delay and the
// scenes' own frame counts after it.
//
// Failures: "score-only MAINE requires the completed MAIN Quit request", "route phase has no
// elapsed owner", "score-route verdict process RNG differs" (logic errors), "score-only MAINE
// verdict resources are missing" (invalid argument). After any failure in a step `failed` stays
// set: `advance` does nothing and `advance_elapsed` returns all of its time.

#include <cstdint>
#include <memory>
#include <vector>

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

struct ScoreBoundary {
    std::uint32_t boundary = 0;
    std::uint32_t frame = 0;

    friend bool operator==(const ScoreBoundary&, const ScoreBoundary&) = default;
};

class ScoreRoute {
public:
    static constexpr std::uint32_t phase_delay = 0;
    static constexpr std::uint32_t phase_registration = 1;
    static constexpr std::uint32_t phase_verdict = 2;
    static constexpr std::uint32_t phase_done = 3;

    // Everything borrowed must outlive the route.
    ScoreRoute(application::State& state, const application::RunStatistics& statistics,
               const registration::GraphicsAssets& graphics, const cutscene::Assets& assets,
               score_file::HostStore& store, const std::function<void()>& hook, sound::Timeline* timeline,
               vsync::RasterClock* clock);

    // One displayed frame with the host input word.
    void advance(std::uint16_t input);
    // A span of host time with the host input word held throughout; returns what was not used.
    std::uint64_t advance_elapsed(std::uint64_t ns, std::uint16_t input);

    void start_registration(std::uint16_t input);
    void finish_registration();
    void verdict_event(const Request& request);

    vsync::RasterClock* clock;
    application::State* state;
    sound::Timeline* timeline;
    score_file::HostStore* store;
    const cutscene::Assets* assets;
    registration::GraphicsAssets graphics;
    std::unique_ptr<registration::Scene> registration_scene;
    std::unique_ptr<verdict::Scene> verdict_scene;
    std::uint32_t phase = phase_delay;
    std::uint32_t frame_count = 0;
    std::int32_t delay_countdown = 100;
    VerdictCheck check;
    bool failed = false;
    vsync::CountedWait delay_wait;
    std::vector<ScoreBoundary> boundaries{{0, 0}};
    std::vector<cutscene::Event> closing_sound_events;

private:
    void step(std::uint16_t input);
    void close();
};

}  // namespace vesk::portable::maine
