#pragma once
// The ending cutscene scripts: which script file a finished run plays, the reader that turns a
// script's Shift-JIS text and backslash commands into `cutscene::Event` records, and the stepping
// that carries out its delays, key waits, fades and song-measure waits in time.
//
// The reader draws, plays and waits for nothing itself: the events go to the canvas
// (`cutscene::Canvas`) and to the sound timeline. The stepping runs in one of two forms:
// `advance` once per displayed frame (durations in frames), or `advance_elapsed` on a span of host
// nanoseconds on the raster clock (durations in VSYNCs; a delay, key wait or fade is then one
// `maine::Animation` request). A script built with a clock refuses the frame form, one built
// without a clock the time form.
//
// Text layout: characters are two-byte units 16 pixels wide, drawn in a 480 x 64 box at (80, 320);
// a line that runs over x 559 continues at 144 on the next row, and a box that runs over y 383 ends
// with the box animation and a key wait before the box is restored.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app/main.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/maine_animation.hpp"
#include "pc98/vsync_clock.hpp"

namespace vesk::portable::cutscene {

// "_ED" + character digit + shot-type digit + flag digit + ".TXT" (character 1, shot 0 and the
// flag give "_ED101.TXT"); a character or shot type above 1 throws std::invalid_argument.
std::string script_name(std::uint32_t character, std::uint32_t shot_type, bool flag);

inline constexpr std::size_t script_limit = 8192;  // bytes; a longer script is refused

using EventSink = std::function<void(const Event&)>;
using Keys = std::function<std::uint16_t()>;  // the current input word; bit 4 (0x10) skips
using ToneReport = std::function<void(int)>;
using MusicPlaying = std::function<bool()>;
using MeasureSource = std::function<std::optional<std::uint16_t>()>;
using Progress = std::function<std::uint64_t()>;  // ns until the music driver can next advance

class Script {
public:
    static constexpr std::int32_t state_idle = 0;
    static constexpr std::int32_t state_reading = 1;
    static constexpr std::int32_t state_delaying = 2;  // a delay or a fade
    static constexpr std::int32_t state_release = 3;   // key wait: all keys released first
    static constexpr std::int32_t state_press = 4;     // key wait: a press or the time-out
    static constexpr std::int32_t state_measure = 5;
    static constexpr std::int32_t state_done = 6;

    // A script of more than 8192 bytes throws std::invalid_argument
    // "MAINE script exceeds its 8192-byte buffer". The clock is null for frame-driven use.
    Script(Bytes bytes, vsync::RasterClock* raster_clock);

    // --- Reading ---

    // The next event: queued ones first, else reads the script until a command or character
    // queues some. Polls `input` before every byte read at the top level (bit 4 sets the skip
    // flag). Throws std::invalid_argument "MAINE script ended without its stop command" at the end
    // of the bytes and std::logic_error "completed cutscene has no request" after the stop command.
    Event take_request(const Keys& input);

    void op(std::uint8_t command);
    std::uint8_t peek() const;  // 0 at the end
    std::uint8_t take();        // throws at the end like take_request
    // One to three digits, greedily; without a digit the default. The first form sets the default.
    std::int32_t number(std::int16_t default_value);
    std::int32_t number();
    // ',' and a number, or the default without consuming anything; the first form sets the default.
    std::int32_t second(std::int16_t default_value);
    std::int32_t second();
    // Bytes above 32 other than 127, at most 12; the byte that ends a shorter name is consumed.
    std::string filename();
    void cursor_advance();
    void box_animate();
    void box_restore();

    // --- Stepping ---

    // Starts reading: cursor (80, 320), effect 2, box step delay 1, colour 15, no skip; queues a
    // snap. Throws std::logic_error "MAINE script already started" unless idle.
    void begin();

    // One displayed frame with its input word (any non-zero word is a key press). Throws
    // std::logic_error "timed cutscene requires elapsed admission" with a clock.
    void advance(std::uint16_t input, const EventSink& sink);

    // Spends up to `ns` of host time on the clock and returns what it did not use. Only `keys`
    // is required (std::logic_error "elapsed cutscene requires clock and keys", also without a
    // clock). `advanced` receives each span the clock moved; a measure wait that follows the
    // music asks `measure` after each step of `progress` ("cutscene measure made no progress"
    // when that is 0), one that counts VSYNCs waits on the clock's counter.
    std::uint64_t advance_elapsed(std::uint64_t ns, const Keys& keys, const EventSink& sink, const ToneReport& tone,
                                  const vsync::SpentCallback& advanced, const MusicPlaying& music,
                                  const MeasureSource& measure, const Progress& progress);

    // The owner of a frame-driven script ends its measure wait. Throws std::logic_error
    // "MAINE is not waiting for a song measure" in any other state.
    void complete_measure_wait();

    vsync::RasterClock* clock;
    std::optional<maine::Animation> animation;  // a time-driven delay, key wait or fade
    Bytes bytes;
    std::uint64_t position = 0;
    std::deque<Event> queue;
    std::int16_t x = 80;
    std::int16_t y = 320;
    std::int16_t box_delay = 1;  // frames per step of the box animation
    std::int16_t default_number = 0;
    std::uint8_t colour = 15;
    std::uint16_t effect = 2;
    std::int32_t state = state_idle;
    bool skip = false;
    bool finished = false;

    std::int32_t delay = 0;  // frames left
    std::int32_t wait_timeout = 0;
    std::int32_t wait_count = 0;
    std::int32_t tone = 100;
    std::int32_t fade_target = 100;
    std::int32_t fade_step = 0;
    std::int32_t fade_hold = 0;

    // A time-driven measure wait: either on the song's measure or on the clock's VSYNC counter.
    std::uint16_t target_measure = 0;
    bool follows_music = false;
    std::uint16_t frame_target = 0;
    vsync::RasterClock* watched = nullptr;
    bool vsync_armed = false;

private:
    void queue_event(Kind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0, std::int32_t d = 0,
                     std::int32_t e = 0, std::string text = {});
    void command_s();
    // Frame-driven: hands out events until one waits or the script is done.
    void read_frame(std::uint16_t input, const EventSink& sink);
    void start_fade(const Event& event);
};

// A script with its canvas: every event is applied to the canvas before it reaches the sink.
class Scene {
public:
    // Blank pages, page 0 shown; the script is the assets' file named `name` in upper case
    // (std::out_of_range "map::at" when missing), begun at once. The assets must outlive the scene.
    Scene(const Assets& assets, const std::string& name, vsync::RasterClock* clock);

    void advance(std::uint16_t input, const EventSink& sink);
    std::uint64_t advance_elapsed(std::uint64_t ns, const Keys& keys, const EventSink& sink, const ToneReport& tone,
                                  const vsync::SpentCallback& advanced, const MusicPlaying& music,
                                  const MeasureSource& measure, const Progress& progress);

    Canvas canvas;
    Script script;

private:
    EventSink through_canvas(const EventSink& sink);
};

}  // namespace vesk::portable::cutscene
