#pragma once
// Plays a straight-line sequence of MAINE-style steps (fade, wait refreshes, wait for a key, hand a
// drawing or file step to the scene) one refresh at a time, either once per displayed frame or on
// a span of host time spent against the VSYNC clock.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc98/vsync_clock.hpp"
#include "pc98/vsync_wait.hpp"

namespace vesk::portable::maine {

enum class RequestKind : std::uint32_t {
    tone = 0,
    access = 1,
    show = 2,
    pi_load = 3,
    pi_palette = 4,
    pi_put = 5,
    pi_free = 6,
    copy_page = 7,
    fade = 8,
    text = 9,
    gaiji = 10,
    file_open = 11,
    file_seek = 12,
    file_read = 13,
    file_close = 14,
    delay = 15,
    wait = 16,
};

// The name traces print for a kind; "" for a value outside the table.
std::string_view kind_name(RequestKind kind);

struct Request {
    RequestKind kind = RequestKind::tone;
    std::array<std::int32_t, 5> values{};
    std::string text;  // Shift-JIS text or a file name, by kind

    friend bool operator==(const Request&, const Request&) = default;
};

// The tone course of a palette fade (0 black, 100 normal, 200 white): fading in starts at black or
// white and ends at normal, fading out the other way, in steps of 6 whose last one is cut to the
// target. Every MAINE fade, the dialogue's and the staff roll's follow it.
struct FadeCourse {
    std::int32_t start = 0;
    std::int32_t target = 0;
    std::int32_t step = 0;
};
FadeCourse fade_course(bool white, bool fade_in);

using RequestSink = std::function<void(const Request&)>;
using ToneCallback = std::function<void(int)>;
using InputSource = std::function<unsigned short()>;
using SpentCallback = vsync::SpentCallback;

class Animation {
public:
    static constexpr std::int32_t state_running = 0;
    static constexpr std::int32_t state_timed = 1;
    static constexpr std::int32_t state_release = 2;
    static constexpr std::int32_t state_press = 3;
    static constexpr std::int32_t state_finished = 4;
    static constexpr std::int32_t no_time_limit = 9999;

    // With a clock the animation is time-driven (advance_elapsed), else frame-driven (advance).
    explicit Animation(std::vector<Request> list, vsync::RasterClock* raster_clock = nullptr);

    // One displayed frame with its input word. Throws std::logic_error
    // "timed MAINE requires elapsed admission" when the animation has a clock.
    void advance(std::uint16_t input, const RequestSink& sink, const ToneCallback& on_tone);

    // Spends up to budget_ns of host time on the clock, sampling input only at VSYNC events;
    // returns the unspent part. Throws std::logic_error "elapsed MAINE requires clock and keys"
    // without a clock or input, "elapsed MAINE wait made no progress" when a wait cannot advance.
    std::uint64_t advance_elapsed(std::uint64_t budget_ns, const InputSource& input,
                                  const RequestSink& sink, const ToneCallback& on_tone,
                                  const SpentCallback& on_spent);

    bool finished() const { return state == state_finished; }

    std::vector<Request> requests;
    std::int32_t state = state_running;
    std::uint64_t next = 0;
    std::uint32_t frames = 0;
    std::uint16_t last_input = 0;
    std::int32_t tone = 0;
    std::int32_t delay = 0;
    std::int32_t tone_step = 0;
    std::int32_t tone_target = 0;
    std::int32_t step_refreshes = 0;
    std::uint8_t fade_started = 0;
    std::int32_t wait_limit = no_time_limit;
    std::int32_t wait_count = 0;
    vsync::RasterClock* clock = nullptr;

    // Time-driven bookkeeping: a refresh wait paces fades, a counted wait delays and key samples.
    vsync::RefreshWait refresh_wait;
    vsync::CountedWait counted_wait;
    std::int32_t fade_countdown = 0;  // refreshes to the next fade step

private:
    void run_requests(std::uint16_t frame_input, const InputSource* timed_input,
                      const RequestSink& sink);
    void set_up_fade(const Request& request);
    // One fade tick; returns true when the fade needs further refreshes before its next step.
    bool fade_tick(const ToneCallback& on_tone);
    bool wait_met() const;
    std::uint64_t time_until_met() const;
    void key_event(const InputSource& input, const RequestSink& sink);
};

}  // namespace vesk::portable::maine
