#pragma once
// The sound service of one run of one PC-98 program (OP, MAIN or MAINE).
//
// A runtime owns the game-side `Control`, the beeper with its 48 kHz renderer, and shares the
// resident music driver (which outlives it, so music plays on into the next program). It carries
// out the scenes' `Action` records, routes every `Request` to the beeper first and the resident
// driver second, and turns elapsed time into 48 kHz blocks: stereo blocks (music and FM effects
// with the beeper added to both channels, clamped to 16 bits) when a resident driver exists, mono
// beeper blocks when none does. With a driver, the driver's chip clock decides how many frames a
// span of time gives, and exactly that many beeper samples are rendered beside them.
//
// Time arrives through a refresh window (one displayed frame: `begin_refresh` with the frame's
// nanoseconds, `end_refresh` renders them once the frame is done; the `Refresh` guard closes it)
// or directly through `advance`. Action kind 1 (frame update) and `song_measure` render the
// window's pending time first, so they see every nanosecond that passed before them. No render
// covers more than one second.
//
// Failures: "sound refresh admission", "sound refresh was not begun" (logic error), "sound refresh
// exceeds one second" (out of range), "sound runtime base name" (invalid argument); whatever the
// control, the beeper, the driver or a sink raises passes unchanged. A render that throws inside
// `end_refresh` leaves the window open with its pending time. Single-threaded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/stereo_sample.hpp"
#include "sound/beeper.hpp"
#include "sound/pmd_resident.hpp"
#include "sound/sound_action.hpp"
#include "sound/sound_control.hpp"

namespace vesk::portable::sound {

using MonoSink = std::function<void(const std::vector<std::int16_t>&)>;

// Adds beeper sample i to both channels of frame i, each sum clamped to -32768..32767 (the two
// blocks have the same length).
void mix_beeper(std::vector<pmd::StereoSample>& block, const std::vector<std::int16_t>& beeps);
using StereoSink = std::function<void(const std::vector<pmd::StereoSample>&)>;

class Runtime {
public:
    // `clock8`: the beeper's 1,996,800 Hz timer clock of 8 MHz machines instead of 2,457,600 Hz.
    Runtime(FileReader reader, std::function<void(const Action&)> action_observer,
            std::function<void(const Request&)> request_observer, MonoSink mono_sink, bool clock8,
            std::shared_ptr<ResidentPmd> resident, StereoSink stereo_sink);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void handle(const Action& action);
    Answer consume(const Request& request);
    // The resident driver's presence word replaces `drivers` when one exists; the music mode.
    std::uint8_t configure(std::uint16_t music, std::uint16_t effect, Drivers drivers);
    // One driver service; the driver's AX answer, or `fallback` when nothing answered.
    std::uint16_t command(std::uint16_t ax, std::uint16_t fallback);

    void begin_refresh(std::uint64_t ns);
    void end_refresh();
    void flush_refresh();
    // Renders `ns` (at most one second) now.
    void advance(std::uint64_t ns);
    // The driver's measure counter (service 5), after rendering the pending time; empty without a
    // driver or with the music off.
    std::optional<std::uint16_t> song_measure();

    FileReader reader;
    std::function<void(const Action&)> action_observer;
    std::function<void(const Request&)> request_observer;
    MonoSink mono_sink;
    std::shared_ptr<ResidentPmd> resident;
    StereoSink stereo_sink;
    Beeper beeper;
    BeepPcm beep_pcm;
    Control control;
    std::uint64_t mono_remainder = 0;  // ns x 48000 carried between mono renders
    std::uint64_t pending = 0;         // ns held by the open refresh window
    bool refresh_open = false;
    std::uint64_t unhandled = 0;
    std::uint32_t last_result = 0;
    std::uint16_t last_ax = 0;

private:
    void route(const Request& request);
};

// A refresh window's guard: closes the window (rendering it) when the scope ends normally, and
// drops it unrendered while an exception unwinds. Its destructor may throw what rendering throws.
class Refresh {
public:
    // Opens a window of `ns` on `runtime` (may be null: then the guard does nothing).
    Refresh(Runtime* runtime, std::uint64_t ns);
    ~Refresh() noexcept(false);
    Refresh(const Refresh&) = delete;
    Refresh& operator=(const Refresh&) = delete;

private:
    Runtime* runtime_;
    int exceptions_;
};

}  // namespace vesk::portable::sound
