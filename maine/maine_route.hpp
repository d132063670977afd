#pragma once
// What the three MAINE routes (`maine::Ending`, `maine::ScoreRoute`, `maine::ExtraRoute`) share:
// the MAIN picture's fade to black before the hand-over, the verdict's input and its random
// cross-check, the 100-frame delays, and the input words derived from the host input word.
//
// Each route is driven by frames (`advance`) or, when built with a clock, by host time
// (`advance_elapsed`); the helpers here serve both forms.

#include <cstdint>
#include <functional>
#include <optional>

#include <memory>
#include <vector>

#include "maine/registration_assets.hpp"
#include "maine/registration_scene.hpp"
#include "maine/verdict.hpp"
#include "maine/verdict_scene.hpp"
#include "pc98/application_state.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"
#include "save/host_score.hpp"

namespace vesk::portable::sound {
class Timeline;
}

namespace vesk::portable::maine {

// The verdict's and the congratulations' word: 0x20 when any host bit other than the quit key's
// (0x2000) is set, plus 0x10 when the quit key is.
std::uint16_t verdict_word(std::uint16_t host_input);

// The verdict's input from the resident state, field by field (the resident record's layout is
// this system's own, so nothing is copied as memory); start points 0, no subtraction.
verdict::Input verdict_input(const application::State& state);

// The bgm_control event of a route's music fade (the driver's fade at speed 4), recorded in its
// sound-event lists and handed to the timeline as a driver command.
inline constexpr std::uint16_t music_fade_word = 0x0204;
void fade_music(std::vector<cutscene::Event>& events, sound::Timeline* timeline);

// The last MAIN picture fading to black: frame by frame, the tone drops by 6 after 17 frames and
// then every 16 (100, 94, ..., 4, 0: 273 frames); time-driven, one fade request of a
// `maine::Animation` through black at 16 frames a step.
class MainFade {
public:
    explicit MainFade(vsync::RasterClock* clock);

    // One displayed frame; true once the tone has reached 0.
    bool advance();
    // A span of host time; returns what was not used. `tone` sees each tone, `spent` each span.
    std::uint64_t advance_elapsed(std::uint64_t ns, const InputSource& keys, const ToneCallback& tone,
                                  const SpentCallback& spent);
    bool finished() const { return done; }

    std::int32_t tone = 100;
    std::uint32_t frames = 0;
    std::int32_t countdown = 17;
    bool done = false;
    std::optional<Animation> animation;
};

// The verdict hook of a route: the first gaiji request at (192, 168) publishes the verdict's
// completion value; the first at (192, 264) reseeds the resident generator from the OP frame
// counter, draws once when the verdict drew, and requires the resident generator's state to equal
// the verdict's (std::logic_error `mismatch` otherwise).
struct VerdictCheck {
    bool published = false;
    bool compared = false;

    void check(const Request& request, application::State& state, const verdict::Result& result,
               const char* mismatch);
};

// Hands each span a time-driven step spent to the timeline's current runtime (nothing without a
// timeline).
SpentCallback timeline_spender(sound::Timeline* timeline);

// The name entry of the score-only and Extra routes: the run from the resident state, the
// resident process generator as its random source, every score-file operation replayed on the
// store, the music events to the timeline, and the name-entry word of `host_input` first.
std::unique_ptr<registration::Scene> start_name_entry(application::State& state,
                                                      const registration::GraphicsAssets& graphics,
                                                      score_file::HostStore& store, sound::Timeline* timeline,
                                                      vsync::RasterClock* clock, std::uint16_t host_input);

// A hand-over's clock: VSYNC counters and raster phase cleared, the interrupt owned.
void take_over_clock(vsync::RasterClock* clock);

// Spends host time until the clock's VSYNC wait counter reaches `target` (all of the budget when
// the clock does not own the interrupt, whose counter then never moves), handing each span to
// the timeline. Returns true when the counter has reached it.
bool spend_until_count(vsync::Budget& budget, vsync::RasterClock& clock, std::uint16_t target);

}  // namespace vesk::portable::maine
