/*
 * Tests the maine Animation, which works through a list of Requests either one step per advance
 * call (frame-driven) or against a nanosecond budget with advance_elapsed and a vsync::RasterClock
 * (time-driven). Recorder and TimedRun stand in for the callbacks: they record each request passed
 * to the sink and each tone. Recorder tags them with the call they arrived on, and TimedRun tags
 * tones with the clock time. The tests then check when delays, key waits and fades let the next
 * request run, as well as the state, frames and next fields. fade_tones gives the tone sequence a
 * fade is expected to produce.
 */
#include "pc98/maine_animation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::portable::maine {
namespace {

// Only the first three values can be set; the last two are always zero.
Request make(RequestKind kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0) {
    Request request;
    request.kind = kind;
    request.values = {a, b, c, 0, 0};
    return request;
}

// Text requests appear in the traces as kind 9, for example "9:a".
Request text(const std::string& body) {
    Request request = make(RequestKind::text);
    request.text = body;
    return request;
}

// Passes only if operation throws Error with exactly this message; returning normally or throwing
// some other std::exception records a failure, and exceptions not derived from std::exception
// propagate.
template <typename Error>
void expect_error(const std::function<void()>& operation, const std::string& message) {
    try {
        operation();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "wrong kind of error: " << error.what();
    }
}

// Records what a frame-driven animation does, call by call.
struct Recorder {
    // Each entry is the numeric kind, followed by ":" and the text only when the text is
    // non-empty, so a tone request shows as "0".
    std::vector<std::string> requests;  // kind and text of each request passed to the sink
    std::vector<int> tones;
    // call is read before step increments it, so requests from the first step are tagged 0.
    std::vector<int> request_calls;  // call number at which each request arrived
    std::vector<int> tone_calls;
    int call = 0;

    RequestSink sink() {
        return [this](const Request& r) {
            requests.push_back(std::to_string(static_cast<int>(r.kind)) + (r.text.empty() ? "" : ":" + r.text));
            request_calls.push_back(call);
        };
    }
    ToneCallback tone() {
        return [this](int value) {
            tones.push_back(value);
            tone_calls.push_back(call);
        };
    }
    // Every advance gets fresh callbacks bound to this recorder, so the recorder must outlive the
    // call.
    void step(Animation& animation, std::uint16_t input) {
        animation.advance(input, sink(), tone());
        ++call;
    }
};

// Steps by 6 toward target and always ends on target; for example 100 to 0 gives 100, 94, ..., 10,
// 4 and then 0, which is 18 tones.
std::vector<int> fade_tones(int start, int target) {
    std::vector<int> tones{start};
    const int step = target > start ? 6 : -6;
    for (int tone = start + step; step > 0 ? tone < target : tone > target; tone += step) {
        tones.push_back(tone);
    }
    tones.push_back(target);
    return tones;
}

TEST(MaineAnimationFrames, EmptyListFinishesOnTheFirstCall) {
    // An empty list finishes on the first call, and that call still counts as one frame.
    Animation animation({});
    Recorder recorder;
    recorder.step(animation, 0);
    EXPECT_EQ(animation.state, Animation::state_finished);
    EXPECT_EQ(animation.frames, 1u);
    recorder.step(animation, 0);
    EXPECT_EQ(animation.frames, 1u);  // a finished animation counts nothing
    EXPECT_TRUE(recorder.requests.empty());
}

TEST(MaineAnimationFrames, UntimedRequestsRunTogetherUntilATimedStep) {
    // One call runs text a, the tone, the zero delay, text b and the delay of 3, stopping at that
    // delay; kind 0 is tone and 15 is delay. Calls 1 and 2 emit nothing, and c arrives on call 3,
    // making four frames.
    Animation animation({text("a"), make(RequestKind::tone, 42), make(RequestKind::delay, 0), text("b"),
                         make(RequestKind::delay, 3), text("c")});
    Recorder recorder;
    recorder.step(animation, 0);
    EXPECT_EQ(recorder.requests, (std::vector<std::string>{"9:a", "0", "15", "9:b", "15"}));
    EXPECT_EQ(animation.tone, 42);
    EXPECT_TRUE(recorder.tones.empty());  // a tone request sets the tone silently
    EXPECT_EQ(animation.state, Animation::state_timed);
    recorder.step(animation, 0);
    recorder.step(animation, 0);
    EXPECT_EQ(recorder.requests.size(), 5u);
    recorder.step(animation, 0);  // third refresh of the delay
    EXPECT_EQ(recorder.requests.back(), "9:c");
    EXPECT_EQ(recorder.request_calls.back(), 3);
    EXPECT_EQ(animation.state, Animation::state_finished);
    EXPECT_EQ(animation.frames, 4u);
}

TEST(MaineAnimationFrames, DelayIsTakenAsUnsigned16Bits) {
    // 0x10002 is taken as 2, so "after" arrives on the third call (call 2), not after 65538
    // refreshes.
    Animation animation({make(RequestKind::delay, 0x10002), text("after")});
    Recorder recorder;
    recorder.step(animation, 0);
    recorder.step(animation, 0);
    EXPECT_EQ(recorder.requests.size(), 1u);
    recorder.step(animation, 0);
    EXPECT_EQ(recorder.requests.back(), "9:after");
}

TEST(MaineAnimationFrames, KeyWaitTimeOuts) {
    // Calls, counted from the one that started the wait, at which the next request runs.
    const struct {
        std::int32_t value;
        int release_call_count;  // quiet calls needed after the start
        int expected_call;       // -1: never within the run
    } cases[] = {
        {0, 0, -1},     // no time-out
        {65535, 0, 1},  // -1: continue as soon as two successive samples are clean
        {60, 0, 61},    // release, then 60 further quiet refreshes
        {1, 0, 2},
        {0x8000, 0, 1},  // negative as a 16-bit value
    };
    for (const auto& c : cases) {
        Animation animation({make(RequestKind::wait, c.value), text("next")});
        Recorder recorder;
        recorder.step(animation, 0);
        // The loop is capped at 200 extra calls, so a wait that never times out ends the loop with
        // only the wait request recorded.
        for (int i = 0; i < 200 && recorder.requests.size() < 2; ++i) {
            recorder.step(animation, 0);
        }
        if (c.expected_call < 0) {
            EXPECT_EQ(recorder.requests.size(), 1u) << c.value;
            EXPECT_EQ(animation.state, Animation::state_press) << c.value;
            EXPECT_EQ(animation.wait_limit, Animation::no_time_limit);
            // Any non-zero input counts as a press here; 0x20 ends the untimed wait.
            recorder.step(animation, 0x20);
            EXPECT_EQ(recorder.requests.back(), "9:next") << c.value;
        } else {
            ASSERT_EQ(recorder.requests.size(), 2u) << c.value;
            EXPECT_EQ(recorder.request_calls[1], c.expected_call) << c.value;
        }
    }
}

TEST(MaineAnimationFrames, HeldKeyMustBeReleasedTwiceBeforeAPressCounts) {
    Animation animation({make(RequestKind::wait, 0), text("next")});
    Recorder recorder;
    // last_input keeps the sample from the previous call; release needs both the current and the
    // previous sample to be zero, so two quiet calls pass before the state reaches press.
    recorder.step(animation, 0x10);  // the wait starts with a key held
    EXPECT_EQ(animation.last_input, 0x10);
    recorder.step(animation, 0x10);
    EXPECT_EQ(animation.state, Animation::state_release);
    recorder.step(animation, 0);  // the previous sample still held the key
    EXPECT_EQ(animation.state, Animation::state_release);
    recorder.step(animation, 0);
    EXPECT_EQ(animation.state, Animation::state_press);
    recorder.step(animation, 0);
    EXPECT_EQ(recorder.requests.size(), 1u);
    recorder.step(animation, 0x01);
    EXPECT_EQ(recorder.requests.back(), "9:next");
    EXPECT_EQ(animation.state, Animation::state_finished);
}

TEST(MaineAnimationFrames, FadeOutWithTwoRefreshesPerStep) {
    // The values white 0, in 0 and refreshes 2 make a fade from 100 to 0. Call 0 only emits the
    // fade request ("8"); tones then arrive on calls 1, 3, ..., 35, that is two calls apart.
    Animation animation({make(RequestKind::fade, 0, 0, 2), text("after")});
    Recorder recorder;
    recorder.step(animation, 0);
    EXPECT_EQ(recorder.requests, (std::vector<std::string>{"8"}));
    EXPECT_TRUE(recorder.tones.empty());
    while (animation.state != Animation::state_finished && recorder.call < 100) {
        recorder.step(animation, 0);
    }
    EXPECT_EQ(recorder.tones, fade_tones(100, 0));
    ASSERT_EQ(recorder.tones.size(), 18u);
    for (std::size_t i = 0; i < recorder.tone_calls.size(); ++i) {
        EXPECT_EQ(recorder.tone_calls[i], 1 + 2 * static_cast<int>(i)) << i;
    }
    // "after" is emitted on the same call as the final tone, so no extra call is spent once the
    // fade ends.
    EXPECT_EQ(recorder.request_calls.back(), recorder.tone_calls.back());  // the next request runs with tone 0
    EXPECT_EQ(animation.tone, 0);
    EXPECT_EQ(animation.tone_step, 0);
}

TEST(MaineAnimationFrames, FadeWithoutRefreshesPerStepCompletesInOneCall) {
    const struct {
        std::int32_t white;
        std::int32_t in;
        std::int32_t refreshes;
        int start;
        int target;
    } cases[] = {{0, 0, 0, 100, 0},      {0, 1, 0, 0, 100},         {1, 0, 0, 100, 200},
                 {1, 1, 0, 200, 100},    {0, 0, 0x8000, 100, 0},    {5, -1, 0xFFFF, 200, 100},
                 {0, 0, 0x18000, 100, 0}};
    for (const auto& c : cases) {
        Animation animation({make(RequestKind::tone, 55), make(RequestKind::fade, c.white, c.in, c.refreshes),
                             text("after")});
        Recorder recorder;
        // The first call handles the tone request and starts the fade without a tone; the second
        // call emits all 18 tones and "after".
        recorder.step(animation, 0);
        EXPECT_TRUE(recorder.tones.empty());
        recorder.step(animation, 0);
        EXPECT_EQ(recorder.tones, fade_tones(c.start, c.target)) << c.white << c.in << c.refreshes;
        EXPECT_EQ(recorder.tones.size(), 18u);
        EXPECT_EQ(recorder.requests.back(), "9:after");
        EXPECT_EQ(animation.state, Animation::state_finished);
    }
}

TEST(MaineRequestKind, NamesTheTracesPrint) {
    // The array index is the enum value, which matches the traces: tone 0, fade 8, text 9, delay
    // 15 and wait 16.
    const char* const names[] = {"tone",      "access",    "show",      "pi_load",   "pi_palette", "pi_put",
                                 "pi_free",   "copy_page", "fade",      "text",      "gaiji",      "file_open",
                                 "file_seek", "file_read", "file_close", "delay",    "wait"};
    for (std::uint32_t k = 0; k < std::size(names); ++k) {
        EXPECT_EQ(kind_name(static_cast<RequestKind>(k)), names[k]) << k;
    }
    // Any value past the last kind, including the largest 32-bit value, names nothing.
    EXPECT_EQ(kind_name(static_cast<RequestKind>(17)), "");
    EXPECT_EQ(kind_name(static_cast<RequestKind>(0xFFFFFFFFu)), "");
}

TEST(MaineAnimationFrames, EmptyCallbacksAreSkipped) {
    // With empty sink and tone callbacks the fade still runs: call 1 starts the fade-in, call 2
    // finishes it at tone 100, and call 3 passes the wait, whose 65535 value ends it after two
    // clean samples.
    Animation animation({make(RequestKind::fade, 0, 1, 0), make(RequestKind::wait, 65535)});
    animation.advance(0, {}, {});
    animation.advance(0, {}, {});
    EXPECT_EQ(animation.tone, 100);
    animation.advance(0, {}, {});
    EXPECT_EQ(animation.state, Animation::state_finished);
}

TEST(MaineAnimationFrames, FrameDrivenCallOnATimedAnimationIsRefused) {
    vsync::RasterClock clock;
    // An animation given a clock is timed, so advance refuses it before touching frames or next.
    Animation animation({text("x")}, &clock);
    expect_error<std::logic_error>([&] { animation.advance(0, {}, {}); }, "timed MAINE requires elapsed admission");
    EXPECT_EQ(animation.frames, 0u);
    EXPECT_EQ(animation.next, 0u);

    Animation frame_driven({text("x")});
    // advance_elapsed needs both a clock and an input source; a frame-driven animation and an
    // empty input source are each refused.
    expect_error<std::logic_error>(
        [&] { (void)frame_driven.advance_elapsed(1000, [] { return std::uint16_t{0}; }, {}, {}, {}); },
        "elapsed MAINE requires clock and keys");
    Animation no_keys({text("x")}, &clock);
    expect_error<std::logic_error>([&] { (void)no_keys.advance_elapsed(1000, {}, {}, {}, {}); },
                                   "elapsed MAINE requires clock and keys");
    EXPECT_EQ(no_keys.next, 0u);
}

// A time-driven run: the input function replays a script (then zeros) and counts its calls.
struct TimedRun {
    vsync::RasterClock clock;
    // Scripted input values, returned front first; once the queue is empty, input returns zero.
    std::deque<std::uint16_t> inputs;
    int input_calls = 0;
    // Sum of all nanoseconds reported to the last callback of advance_elapsed.
    std::uint64_t spent = 0;
    std::vector<std::string> requests;
    std::vector<int> tones;
    // clock.now_ns at the moment each tone was reported.
    std::vector<std::uint64_t> tone_times;

    InputSource input() {
        return [this] {
            ++input_calls;
            if (inputs.empty()) {
                return std::uint16_t{0};
            }
            const std::uint16_t value = inputs.front();
            inputs.pop_front();
            return value;
        };
    }
    // Returns whatever is left of the budget; requests are recorded as kind plus text with no
    // separator, for example "9after".
    std::uint64_t run(Animation& animation, std::uint64_t budget) {
        return animation.advance_elapsed(
            budget, input(),
            [this](const Request& r) { requests.push_back(std::to_string(static_cast<int>(r.kind)) + r.text); },
            [this](int tone) {
                tones.push_back(tone);
                tone_times.push_back(clock.now_ns);
            },
            [this](unsigned long long ns) { spent += ns; });
    }
};

TEST(MaineAnimationTime, EmptyOrFinishedListReturnsTheWholeBudget) {
    TimedRun run;
    Animation animation({}, &run.clock);
    // An empty or finished list returns the whole budget, without reading input, moving the clock
    // or reporting time spent.
    EXPECT_EQ(run.run(animation, 123'456), 123'456u);
    EXPECT_EQ(animation.state, Animation::state_finished);
    EXPECT_EQ(run.run(animation, 99), 99u);
    EXPECT_EQ(run.clock.now_ns, 0u);
    EXPECT_EQ(run.spent, 0u);
    EXPECT_EQ(run.input_calls, 0);
}

TEST(MaineAnimationTime, BudgetEndingInsideADelayIsSpentWhole) {
    TimedRun run;
    run.clock.install_irq();
    Animation animation({make(RequestKind::delay, 10), text("after")}, &run.clock);
    // The 50 ms budget ends inside the delay of 10, so all of it is spent and the clock moves by
    // the same amount.
    EXPECT_EQ(run.run(animation, 50'000'000), 0u);
    EXPECT_EQ(run.clock.now_ns, 50'000'000u);
    EXPECT_EQ(run.spent, 50'000'000u);
    EXPECT_EQ(run.requests, (std::vector<std::string>{"15"}));
    EXPECT_EQ(animation.frames, 0u);  // the delay's refreshes count once it is over

    const std::uint64_t left = run.run(animation, 1'000'000'000);
    const std::uint64_t end = run.clock.event_time(9);  // the tenth VSYNC since the delay began
    EXPECT_EQ(run.clock.now_ns, end);
    // The second run spends only the time from 50 ms up to the end of the delay and returns the
    // rest of its budget.
    EXPECT_EQ(left, 1'000'000'000u - (end - 50'000'000u));
    EXPECT_EQ(run.spent, end);
    EXPECT_EQ(animation.frames, 10u);
    EXPECT_EQ(run.requests.back(), "9after");
    EXPECT_EQ(animation.state, Animation::state_finished);
}

TEST(MaineAnimationTime, ZeroBudgetReturnsAtOnceAndDelayOfZeroTakesNoTime) {
    TimedRun run;
    run.clock.install_irq();
    Animation animation({make(RequestKind::delay, 0), text("a"), make(RequestKind::delay, 1), text("b")}, &run.clock);
    // A zero budget still runs the untimed steps: the zero delay passes, "a" runs, and the run
    // stops at the delay of 1 without moving the clock.
    EXPECT_EQ(run.run(animation, 0), 0u);
    EXPECT_EQ(run.requests, (std::vector<std::string>{"15", "9a", "15"}));
    EXPECT_EQ(run.clock.now_ns, 0u);
}

TEST(MaineAnimationTime, KeyWaitSamplesTwicePerVsyncEvent) {
    TimedRun run;
    run.clock.install_irq();
    // Start sample: held key. Events: (current, re-sample) pairs.
    run.inputs = {0x10, /*e1*/ 0x10, 0x10, /*e2*/ 0, 0, /*e3*/ 0, 0, /*e4*/ 0x02};
    Animation animation({make(RequestKind::wait, 0), text("after")}, &run.clock);
    const std::uint64_t left = run.run(animation, 1'000'000'000);
    EXPECT_EQ(run.requests, (std::vector<std::string>{"16", "9after"}));
    // One start sample, then two samples for each of the events e1 to e3, and one at e4, where the
    // press 0x02 ends the wait.
    EXPECT_EQ(run.input_calls, 1 + 2 + 2 + 2 + 1);
    EXPECT_EQ(animation.frames, 4u);
    // Event indices start at 0, so the fourth event is event_time(3).
    EXPECT_EQ(run.clock.now_ns, run.clock.event_time(3));
    EXPECT_EQ(left, 1'000'000'000u - run.clock.event_time(3));
}

TEST(MaineAnimationTime, KeyWaitTimeOutCountsVsyncEvents) {
    TimedRun run;
    run.clock.install_irq();
    Animation animation({make(RequestKind::wait, 3), text("after")}, &run.clock);
    run.run(animation, 1'000'000'000);
    // One event for the release, three quiet ones for the time-out.
    EXPECT_EQ(animation.frames, 4u);
    EXPECT_EQ(run.clock.now_ns, run.clock.event_time(3));
    EXPECT_EQ(run.requests.back(), "9after");
}

TEST(MaineAnimationTime, KeyWaitStopsInTheMiddleAndResumes) {
    TimedRun run;
    run.clock.install_irq();
    Animation animation({make(RequestKind::wait, 0), text("after")}, &run.clock);
    // Both budgets end with the wait still in the press state and no budget left, because every
    // input is zero.
    EXPECT_EQ(run.run(animation, 20'000'000), 0u);
    EXPECT_EQ(animation.state, Animation::state_press);
    EXPECT_EQ(run.run(animation, 100'000'000), 0u);
    EXPECT_EQ(animation.state, Animation::state_press);
    // The zero keeps the previous sample clean and the 0x01 is the press.
    run.inputs = {0, 0x01};
    run.run(animation, 100'000'000);
    EXPECT_EQ(animation.state, Animation::state_finished);
}

TEST(MaineAnimationTime, CountedWaitWithoutInterruptOwnerIsRefused) {
    // Delays and key waits count VSYNC interrupts, so without install_irq both are refused before
    // the clock moves.
    for (const Request& request : {make(RequestKind::delay, 5), make(RequestKind::wait, 0)}) {
        TimedRun run;
        Animation animation({request}, &run.clock);
        expect_error<std::logic_error>([&] { run.run(animation, 1'000'000); }, "VSYNC wait has no IRQ owner");
        EXPECT_EQ(run.clock.now_ns, 0u);
    }
}

TEST(MaineAnimationTime, FadeStepsOnVsyncEventsWithOrWithoutInterruptOwner) {
    // Fades step on VSYNC events whether or not an interrupt owner is installed, and they never
    // read input.
    for (bool owned : {false, true}) {
        TimedRun run;
        if (owned) {
            run.clock.install_irq();
        }
        Animation animation({make(RequestKind::fade, 0, 0, 1), text("after")}, &run.clock);
        const std::uint64_t left = run.run(animation, 1'000'000'000);
        EXPECT_EQ(run.tones, fade_tones(100, 0)) << owned;
        ASSERT_EQ(run.tone_times.size(), 18u);
        // Start tone at the first VSYNC, then one step per VSYNC.
        for (std::uint64_t k = 0; k < 18; ++k) {
            EXPECT_EQ(run.tone_times[k], run.clock.event_time(k)) << owned << " " << k;
        }
        EXPECT_EQ(left, 1'000'000'000u - run.clock.event_time(17));
        EXPECT_EQ(run.spent, run.clock.event_time(17));
        EXPECT_EQ(run.requests.back(), "9after");
        EXPECT_EQ(animation.frames, 18u);
        EXPECT_EQ(run.input_calls, 0);
    }
}

TEST(MaineAnimationTime, FadeWithoutInterruptOwnerWaitsForTheRasterTimeWithoutOffset) {
    TimedRun run;
    run.clock.offset_ns = 5'000'000;
    Animation animation({make(RequestKind::fade, 1, 0, 2)}, &run.clock);
    // The offset is ignored, so the first tone arrives at 16,393,985 ns; a budget one nanosecond
    // shorter yields no tone, and one more nanosecond reaches it.
    run.run(animation, 16'393'984);
    EXPECT_TRUE(run.tones.empty());
    run.run(animation, 1);
    EXPECT_EQ(run.tones, (std::vector<int>{100}));
    EXPECT_EQ(run.clock.now_ns, 16'393'985u);
    run.run(animation, 1'000'000'000);
    EXPECT_EQ(run.tones, fade_tones(100, 200));
    // This fade from 100 to 200 with 2 refreshes per step has 17 steps after the first tone, so
    // the last tone falls 34 events later.
    EXPECT_EQ(run.tone_times.back(), 16'393'985u + 34u * 17'723'226u + 20u);  // T(34) without offset
}

TEST(MaineAnimationTime, WaitWithNoTimeLeftToSpendIsAContradiction) {
    TimedRun run;
    run.clock.install_irq();
    Animation animation({make(RequestKind::fade, 0, 0, 4)}, &run.clock);
    run.run(animation, 10'000'000);
    ASSERT_EQ(animation.state, Animation::state_timed);
    // Time moved to the next event without the events being counted.
    run.clock.now_ns = run.clock.event_time(run.clock.vsync_events);
    expect_error<std::logic_error>([&] { run.run(animation, 1000); }, "elapsed MAINE wait made no progress");
}

}  // namespace
}  // namespace vesk::portable::maine
