#pragma once
// The start of OP: the maker's logo with fireworks over the song "logo", then the title build-up
// (six slide pictures, a white flash into the title picture and the song "op"). The scene draws
// and plays nothing: every graphics, palette, sound, input and timing call of the PC-98 program
// becomes one Event handed to the sink, in the program's order, and the renderer, the sound
// timeline and the diagnostics consume them. Without a sink nothing is built and the scene runs
// the same.
//
// Two forms, chosen by the clock given at construction:
// - frame-driven (no clock): `advance` once per displayed refresh;
// - time-driven (a vsync::RasterClock): `advance_elapsed` with the host nanoseconds since the
//   previous call (at most one second). Host time is cut at the instants at which a display wait
//   ends or, while the logo waits for its song to reach measure 2, at the music driver's timer
//   events; the clock and the sound (`advance_sound`) move on in the same pieces, so the measure
//   test sees the song of the right instant.
//
// Frame-driven without music the logo takes 358 refreshes (170 logo frames of two refreshes and
// an 18-refresh fade) and the title 175 (69 fade-in, 28 slides, 15 flash, 63 colour): `complete`
// turns true in the 533rd advance. The front end then hands the generator's state to the resident
// record and discards the scene.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/main.hpp"
#include "op/continuation.hpp"
#include "op/startup_assets.hpp"
#include "pc98/random_lcg.hpp"
#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"

namespace vesk::portable::op_startup {

// Arguments as the scene emits them.
enum class Kind : std::uint32_t {
    access = 0,          // a = page that drawing goes to
    show = 1,            // a = page that is displayed
    load = 2,            // a = picture slot 0..5; payload = picture file name
    palette = 3,         // a = 0: the loaded picture's palette became the scene palette
    picture = 4,         // a = x, b = y, c = slot
    free = 5,            // a = slot
    copy = 6,            // a = page: the other page is copied onto it, which becomes the drawing page
    clear = 7,           // the drawing page := colour 0
    fill = 8,            // a = colour
    snap = 9,            // keep a copy of the drawing page as background
    restore = 10,        // copy the background onto the drawing page
    bg_free = 11,        // drop the background
    super_load = 12,     // a = sheet index 0..3; payload = sheet file name
    super_free = 13,     // release all sprite sheets
    sprite = 14,         // a = x, b = y (top left, pixels), c = pattern
    song = 15,           // a = 0x600; payload = "logo" or "op"
    command = 16,        // a = driver command: 0 start the loaded song, 0x100 stop the music
    measure = 17,        // a = 2: the logo waits until its song reaches measure 2
    reset = 18,          // after the logo's page set-up and after every logo frame's drawing
    sense = 19,          // a = the input word read this logo frame
    wait = 20,           // a = display refreshes waited for
    palette_show = 21,   // a = tone; payload = the 48-byte scene palette
    se = 22,             // a = sound effect number
    se_update = 23,      // once-per-frame sound effect update
    logo_complete = 24,  // the logo part is over
    complete = 25,       // the title build-up is over
};

inline constexpr std::uint32_t kind_count = 26;

// The lower-case name traces print; defined for the 26 kinds only.
std::string_view kind_name(Kind kind);

struct Event {
    Kind kind = Kind::access;
    std::int32_t frame = 0;  // the scene's frame count at emission; 0 during construction
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    Bytes payload;  // a name as its characters without terminator, or a 48-byte palette

    friend bool operator==(const Event&, const Event&) = default;
};

// A name as an event payload.
Bytes text(std::string_view name);

using Sink = std::function<void(const Event&)>;
// The measure of the song the music driver plays; nothing when no music driver runs.
using SongMeasure = std::function<std::optional<std::uint16_t>()>;
// Advances the sound by the given host nanoseconds.
using AdvanceSound = std::function<void(std::uint64_t)>;
// Host nanoseconds until the music driver's next timer event; 0 without a resident driver.
using TimerDeadline = std::function<std::uint64_t()>;

// One firework particle.
struct Pyro {
    std::uint8_t active = 0;  // 1 while alive
    std::uint8_t age = 0;     // frames since spawn
    std::int16_t x = 0;       // centre, 1/16 pixel
    std::int16_t y = 0;
    std::int16_t previous_radius = 0;  // 1/16 pixel
    std::int16_t radius = 0;
    std::int16_t speed = 0;    // radius growth per frame
    std::uint8_t angle = 0;    // 256 steps per turn
    std::uint8_t pattern = 0;  // first sprite pattern of the firework kind, 0 or 10

    friend bool operator==(const Pyro&, const Pyro&) = default;
};

inline constexpr std::size_t pyro_slots = 256;
inline constexpr std::uint32_t logo_frames = 170;
inline constexpr std::int32_t song_buffer = 0x600;
inline constexpr std::int32_t command_start = 0;
inline constexpr std::int32_t command_stop = 0x100;
inline constexpr std::uint64_t max_elapsed_ns = 1'000'000'000;

// Lower-case names as the scene emits them, in slide order and sheet-index order.
inline constexpr std::string_view logo_name = "qim00.pi";
inline constexpr std::string_view title_name = "op1.pi";
inline constexpr std::array<std::string_view, 6> slide_names = {"op5b.pi", "op4b.pi", "op3b.pi",
                                                                "op2b.pi", "op1b.pi", "op0b.pi"};
inline constexpr std::array<std::string_view, 4> sheet_names = {"qim02.bft", "qim04.bft", "qim01.bft", "qim03.bft"};

class Scene {
public:
    // Queues the logo (show_logo) or the title and runs it up to its first wait, so the first
    // events go to the sink during construction. The assets and the clock must outlive the scene.
    Scene(const Assets& assets, bool show_logo, bool after_demo, Sink sink, SongMeasure song_measure,
          std::uint32_t seed, std::uint16_t input, const std::array<std::uint8_t, 48>& start_palette,
          vsync::RasterClock* clock);
    // The queued continuations refer to the scene.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One display refresh without a clock. std::logic_error "timed startup requires elapsed
    // admission" when the scene has a clock; nothing once complete.
    void advance(std::uint16_t input);

    // Host time on the clock. std::invalid_argument "startup elapsed admission" without a clock,
    // with an empty callable or more than one second. Inside: std::logic_error "active PMD wait
    // has no timer deadline", "VSYNC wait has no IRQ owner", "startup elapsed wait made no
    // progress", and the clock's own errors. Nothing once complete.
    void advance_elapsed(std::uint64_t elapsed_ns, std::uint16_t input, const AdvanceSound& advance_sound,
                         const TimerDeadline& timer_deadline);

    // Places up to `count` particles (at least one) in the free slots from the first, drawing the
    // generator twice per particle: speed, then angle. Stops early when the slots run out.
    void spawn(std::int32_t x, std::int32_t y, std::uint32_t count, std::uint8_t pattern);
    // Ages and draws every live particle in slot order; one logo frame.
    void update_pyros();

    const Assets& assets;
    Sink sink;
    SongMeasure song_measure;
    rng::Lcg32 rng;
    vsync::RasterClock* clock = nullptr;
    bool paced_wait = false;
    vsync::RefreshWait vsync_wait;
    continuation::Queue steps;
    std::array<Pyro, pyro_slots> pyros{};
    std::array<std::uint8_t, 48> palette{};
    std::array<std::uint8_t, 48> target_palette{};
    std::int32_t frame = 0;
    std::uint32_t pending_wait = 0;
    std::uint32_t logo_frame = 0;
    std::uint32_t slide_step = 0;
    std::uint32_t slides_drawn = 0;
    std::uint32_t page = 0;
    std::uint32_t flash_step = 0;
    std::uint16_t input = 0;
    std::int32_t tone = 0;
    std::uint8_t fade_in_level = 0;
    std::uint8_t skip_level = 100;
    std::uint8_t flash_level = 0;
    bool after_demo = false;
    bool skip_requested = false;
    bool measure_wait = false;
    bool complete = false;

private:
    void queue(continuation::Step step);
    void drain();
    void emit(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::string_view payload = {});
    // A counted wait of n refreshes (`detail::check_wait_threshold`).
    // A paced wait counts from the previous reset of the clock's counter and resets it when met.
    void wait(std::uint32_t n, bool paced);
    void wait_vsync();
    void fade(bool in, std::uint32_t n, continuation::Step then);
    void palette_show();
    void apply_palette(const PiImage& picture, std::int32_t a);
    bool wait_met() const;
    std::uint64_t elapsed_step(std::uint64_t remaining, const TimerDeadline& timer_deadline) const;

    void start_logo();
    void logo_ready();
    void run_logo_frame();
    void end_logo_frame();
    void finish_logo();
    void start_title();
    void slide_frame();
    void title_flash();
    void monochrome_frame();
    void color_frame();
};

namespace detail {
// The refresh count of a counted wait: 1..65535, else std::logic_error "startup wait threshold".
void check_wait_threshold(std::uint32_t n);
}  // namespace detail

}  // namespace vesk::portable::op_startup
