#pragma once
// `registration::Scene` runs the high-score name entry as a screen: it owns the menu and its
// renderer, plays the menu's events in order and carries out what the menu only asks for: the
// palette fades, the key wait and the once-per-VSYNC pacing of the editing. Every mirrored
// score-file operation goes to the operation sink (the owner replays it on the host's score
// store) before the renderer sees its event, and every event then goes to the event sink (the
// sound timeline turns the music events into driver commands).
//
// Two forms: `advance`, one display frame with its input word, or `advance_elapsed`, a span of
// host time on the emulated VSYNC clock, sampling keys twice an editing frame (three times in
// the first) so that the menu steps on the OR of the last sample of the previous frame and the
// first of this one, the word `advance` gives. The fades and the key wait of the time-driven
// form are `maine::Animation`s of one request each.
//
// States: 0 fading in, 1 menu, 2 waiting for key release, 3 waiting for a key press, 4 fading
// out, 5 done. A run that placed goes 0, 1, 4, 5; one that did not, 0, 1, 2, 3, 1, 4, 5. The
// owner renders page 0 at `tone` and ends MAINE once it sees state 5.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "maine/registration.hpp"
#include "maine/registration_assets.hpp"
#include "maine/registration_render.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"
#include "save/score_file.hpp"

namespace vesk::portable::registration {

using OperationSink = std::function<void(const score_file::Operation&)>;
using EventSink = std::function<void(const Event&)>;
using KeySource = std::function<std::uint16_t()>;
using FrameHook = std::function<void()>;
using ToneReport = std::function<void(int)>;

class Scene {
public:
    static constexpr std::int32_t state_fade_in = 0;
    static constexpr std::int32_t state_menu = 1;
    static constexpr std::int32_t state_release = 2;
    static constexpr std::int32_t state_press = 3;
    static constexpr std::int32_t state_fade_out = 4;
    static constexpr std::int32_t state_done = 5;

    // Builds the menu (start-up deferred) and its renderer on two blank pages, and plays the
    // start-up's events: the scene is left fading in. The clock is null for a frame-driven
    // scene. The assets, the file and the clock must outlive the scene.
    Scene(const GraphicsAssets& assets, const Run& run, score_file::File& file, score_file::RandomSource random,
          std::uint16_t input, OperationSink operations, EventSink events, vsync::RasterClock* clock);

    // One display frame. Throws std::logic_error "timed registration requires elapsed
    // admission" for a scene with a clock. A done or failed scene ignores it.
    void advance(std::uint16_t input);

    // Runs up to `ns` of host time and returns what it did not use (all of it for a done or
    // failed scene). Throws std::logic_error "elapsed registration requires clock and keys"
    // without a clock or key source; the clock's errors pass through.
    std::uint64_t advance_elapsed(std::uint64_t ns, const KeySource& keys, const vsync::SpentCallback& spent,
                                  const FrameHook& frame_hook, const ToneReport& tone_report);

    // Plays the menu's events not yet played; stops at a fade or a key wait. An exception of
    // the operation sink marks the scene failed and passes on.
    void drain(std::uint16_t input);

    std::int32_t state = state_menu;
    std::uint32_t frames = 0;
    std::int32_t tone = 0;  // 0 black, 100 the palette unchanged
    bool failed = false;
    std::vector<Event> music_events;  // every bgm_control and bgm_load, in the order played

    vsync::RasterClock* clock;
    std::optional<maine::Animation> animation;  // time-driven: one fade or one key wait
    vsync::CountedWait vsync_wait;              // time-driven: the editing frame's VSYNC
    bool first_sample = false;
    bool sampled = false;
    Menu menu;
    Renderer renderer;
    OperationSink operation_sink;
    EventSink event_sink;
    std::uint64_t played = 0;  // menu events
    std::int32_t fade_delay = 0;
    std::int32_t fade_step = 0;
    std::int32_t fade_target = 0;
    std::int32_t fade_reload = 0;
    std::uint16_t wait_previous = 0;
    bool startup_pending = true;

private:
    void start_fade(const Event& event);
    void start_wait(std::uint16_t input);
};

}  // namespace vesk::portable::registration
