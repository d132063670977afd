/*
 * `handle` turns each `Action` into calls on `Control`, whose requests come back through `route`
 * to `consume`, which tries the beeper and then the resident driver. Time moves in refreshes:
 * `begin_refresh` records a frame's nanoseconds, `flush_refresh` renders them early when an update
 * or query needs current driver state, and `end_refresh` renders what is left. `Refresh` is a
 * scope guard over that pair.
 */
#include "sound/sound_runtime.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vesk::portable::sound {

namespace {

constexpr std::uint64_t runtime_ns_per_second = 1'000'000'000;
constexpr std::uint32_t runtime_rate = 48000;

// Sums in 32 bits, then clamps, e.g. 30000 + 10000 gives 32767 instead of wrapping.
std::int16_t mix_clamped(std::int32_t a, std::int32_t b) {
    return static_cast<std::int16_t>(std::clamp(a + b, -32768, 32767));
}

}  // namespace

// `at` throws if the beep buffer is shorter than the block; `advance` renders exactly block.size()
// beep samples.
void mix_beeper(std::vector<pmd::StereoSample>& block, const std::vector<std::int16_t>& beeps) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i].left = mix_clamped(block[i].left, beeps.at(i));
        block[i].right = mix_clamped(block[i].right, beeps[i]);
    }
}

Runtime::Runtime(FileReader reader_, std::function<void(const Action&)> action_observer_,
                 std::function<void(const Request&)> request_observer_, MonoSink mono_sink_, bool clock8,
                 std::shared_ptr<ResidentPmd> resident_, StereoSink stereo_sink_)
    : reader(std::move(reader_)),
      action_observer(std::move(action_observer_)),
      request_observer(std::move(request_observer_)),
      mono_sink(std::move(mono_sink_)),
      resident(std::move(resident_)),
      stereo_sink(std::move(stereo_sink_)),
      beeper(clock8, {}),
      beep_pcm(beeper, runtime_rate),
      control([this](const Request& r) { route(r); }) {}

void Runtime::handle(const Action& action) {
    if (action_observer) action_observer(action);
    switch (action.kind) {
    case Action::play: control.play(action.value); return;
    case Action::frame_update:
        // Pending time is rendered before the queue update, so the sound already due plays before
        // any effect this update starts.
        flush_refresh();
        control.update();
        return;
    case Action::replay:
        control.reset();
        control.play(action.value);
        control.update();
        return;
    case Action::command:
        // Cleared so the action leaves no stale answer from an earlier call.
        last_ax = 0;
        control.command(action.value);
        return;
    case Action::load: {
        // Same 1..8 bound as `Control::load`; the zeroed 13-byte array supplies the terminator the
        // string lacks.
        if (action.name.empty() || action.name.size() > 8) throw std::invalid_argument("sound runtime base name");
        std::array<char, 13> base{};
        std::copy(action.name.begin(), action.name.end(), base.begin());
        control.load(base, action.value);
        return;
    }
    case Action::reset: control.reset(); return;
    case Action::update: control.update(); return;
    default: throw std::logic_error("sound action kind");
    }
}

void Runtime::route(const Request& request) { consume(request); }

Answer Runtime::consume(const Request& request) {
    if (request_observer) request_observer(request);
    Answer answer = beeper.consume(request, reader);
    if (!answer && resident) answer = resident->consume(request, reader);
    if (!answer) {
        ++unhandled;
        return answer;
    }
    // Interrupt answers land in last_ax, truncated to 16 bits, and other answers in last_result;
    // unanswered requests change neither and are counted in `unhandled`.
    if (request.kind == Kind::interrupt) {
        last_ax = static_cast<std::uint16_t>(*answer);
    } else {
        last_result = static_cast<std::uint32_t>(*answer);
    }
    return answer;
}

std::uint8_t Runtime::configure(std::uint16_t music, std::uint16_t effect, Drivers drivers) {
    if (resident) drivers = resident->drivers();
    return control.determine(music, effect, drivers);
}

std::uint16_t Runtime::command(std::uint16_t ax, std::uint16_t fallback) {
    // Preset so that when no driver answers the service, `fallback` is what comes back.
    last_ax = fallback;
    control.command(ax);
    return last_ax;
}

void Runtime::begin_refresh(std::uint64_t ns) {
    if (refresh_open || ns > runtime_ns_per_second) throw std::logic_error("sound refresh admission");
    refresh_open = true;
    pending = ns;
}

void Runtime::flush_refresh() {
    if (!refresh_open || pending == 0) return;
    // `exchange` zeroes pending, so `end_refresh` won't render the same time again.
    advance(std::exchange(pending, 0));
}

void Runtime::end_refresh() {
    if (!refresh_open) throw std::logic_error("sound refresh was not begun");
    if (pending != 0) advance(pending);
    pending = 0;
    refresh_open = false;
}

void Runtime::advance(std::uint64_t ns) {
    if (ns > runtime_ns_per_second) throw std::out_of_range("sound refresh exceeds one second");
    if (resident) {
        std::vector<pmd::StereoSample> block = resident->advance(ns);
        const std::vector<std::int16_t> beeps = beep_pcm.render(block.size());
        if (mono_sink) mono_sink(beeps);
        mix_beeper(block, beeps);
        if (stereo_sink) stereo_sink(block);
        return;
    }
    // The fractional sample carries across calls: 16,666,667 ns × 48000 = 800,000,016,000 gives
    // 800 samples and leaves 16,000 for the next refresh; the one-second bound keeps the product
    // within 64 bits.
    const std::uint64_t t = ns * runtime_rate + mono_remainder;
    mono_remainder = t % runtime_ns_per_second;
    const std::vector<std::int16_t> beeps = beep_pcm.render(t / runtime_ns_per_second);
    if (mono_sink) mono_sink(beeps);
}

std::optional<std::uint16_t> Runtime::song_measure() {
    if (!resident || control.music_mode == 0) return std::nullopt;
    // Pending time is rendered first so the driver reports the measure reached by the elapsed
    // time; without an answer, 0 is returned.
    flush_refresh();
    last_ax = 0;
    control.command(0x0500);
    return last_ax;
}

// Counts the exceptions in flight at construction, so the destructor can tell whether a new one is
// unwinding the scope; a null runtime makes the guard do nothing.
Refresh::Refresh(Runtime* runtime, std::uint64_t ns) : runtime_(runtime), exceptions_(std::uncaught_exceptions()) {
    if (runtime_ != nullptr) runtime_->begin_refresh(ns);
}

Refresh::~Refresh() noexcept(false) {
    if (runtime_ == nullptr) return;
    // While unwinding, the pending time is dropped unrendered and the refresh closed directly, so
    // `end_refresh` cannot throw during unwinding; on normal exit its errors reach the caller.
    if (std::uncaught_exceptions() > exceptions_) {
        runtime_->pending = 0;
        runtime_->refresh_open = false;
        return;
    }
    runtime_->end_refresh();
}

}  // namespace vesk::portable::sound
