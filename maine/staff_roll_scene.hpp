#pragma once
// `staff::Scene` plays the staff roll of `staff::Script` on the two graphics pages it takes over
// from the ending's cutscene: one display frame per `advance`, or a span of host time on the VSYNC
// clock per `advance_elapsed`. It draws the pictures, the background snapshot and the CDG slots
// itself, keeps the palette and tone for the picture the owner shows, waits where the script
// waits (fades, display frames, song measures) and passes every event to the owner's sink, which
// turns the music events into driver commands. States: 0 playing events, 1 waiting for a fade,
// display frames or a frame count, 2 waiting for a song measure, 3 done.
//
// Pages are 640 x 400 bytes, one colour index per pixel, row-major; positions are linear
// (row * 640 + column), so a draw that leaves a row on the right goes on at the left of the next
// one, and only positions outside the page are skipped.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "maine/staff_assets.hpp"
#include "maine/staff_roll.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"

namespace vesk::portable::staff {

inline constexpr std::size_t page_bytes = 256000;

using EventSink = std::function<void(const Event&)>;
using ToneReport = std::function<void(int)>;
// The song measure in the low 16 bits, 0x10000 while a song plays (0 without a music driver).
using MeasureSource = std::function<std::uint32_t()>;
// Nanoseconds to let pass before the song's measure is read again.
using MeasureWait = std::function<std::uint64_t()>;

class Scene {
public:
    static constexpr std::int32_t state_playing = 0;
    static constexpr std::int32_t state_waiting = 1;
    static constexpr std::int32_t state_measure = 2;
    static constexpr std::int32_t state_done = 3;

    // Builds the script from the sizes of the assets' sheets, phase 0. An empty page becomes
    // 256,000 zero bytes; any other size throws std::invalid_argument
    // "Staff Roll needs two complete graphics pages". Bit 0 of `shown` is the displayed page. The
    // clock is null for a frame-driven scene. The assets must outlive the scene.
    Scene(const Assets& assets, std::array<Bytes, 2> pages, std::uint32_t shown, vsync::RasterClock* clock);

    void apply(const Event& event);

    // One display frame. Throws std::logic_error "timed Staff Roll requires elapsed admission"
    // with a clock.
    void advance(const EventSink& sink);

    // Runs for up to `ns` of host time and returns what it did not use. Throws std::logic_error
    // "elapsed Staff Roll requires clock" without a clock, "elapsed Staff Roll wait made no
    // progress" and "Staff Roll measure service made no progress" when time cannot move on.
    std::uint64_t advance_elapsed(std::uint64_t ns, const EventSink& sink, const ToneReport& tone,
                                  const vsync::SpentCallback& spent, const MeasureWait& measure_wait);

    // How many of the six slots hold a sheet.
    std::int32_t live_slots() const;

    vsync::RasterClock* clock;
    std::optional<maine::Animation> animation;  // a time-driven fade
    bool frame_wait = false;                    // time-driven: until the VSYNC counter reaches 2
    vsync::CountedWait counted_wait;            // time-driven: a measure's fallback frames
    const Assets* assets;
    Script script;
    std::array<Bytes, 2> pages;
    // A filled slot names a sheet of the assets; it is parsed where it is first drawn, so that a
    // broken sheet fails at its draw event.
    struct Slot {
        const Bytes* sheet = nullptr;
        std::optional<CdgSheet> parsed;
    };
    std::array<Slot, 6> slots;
    const PiImage* picture = nullptr;
    Bytes snapshot;  // empty or a copy of a page
    std::array<std::uint8_t, 48> palette{};
    std::vector<Event> music_events;  // bgm_control, bgm_load and measure, in order
    std::uint32_t shown_page = 0;
    std::uint32_t access_page = 0;
    std::uint64_t played = 0;  // events
    std::uint32_t frames = 0;
    std::int32_t tone = 100;  // 0 black, 100 the palette unchanged
    std::int32_t fade_delay = 0;
    std::int32_t fade_step = 0;
    std::int32_t fade_target = 100;
    std::int32_t fade_reload = 0;
    std::uint16_t target_measure = 0;
    std::uint16_t current_measure = 0;
    std::uint16_t measure_present = 0;
    MeasureSource measure_source;
    bool measure_mode = false;  // measure events wait for the song, not for their fallback frames
    std::int32_t state = state_playing;

private:
    void bg_rect(const Event& event);
    void draw(const Event& event, bool whole);
    void read_measure();
    // Frame-driven: plays events until one waits or none is left.
    void play_frame(const EventSink& sink);
};

}  // namespace vesk::portable::staff
