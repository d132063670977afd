/*
 * Follows the running program and keeps one `Runtime` per entered program, turning the start-up
 * scene's sound events and the title music into `Action` records and reporting each step as a
 * `SceneEvent`. `enter` leaves the previous program, builds a runtime on the shared resident
 * driver, reports it, configures it and, except in MAINE, loads the effect file. `leave` flushes
 * the runtime's window when a driver exists, then drops it. Elapsed work renders on the runtime,
 * or on the resident driver alone between programs, and is counted in `elapsed`.
 */
#include "sound/sound_timeline.hpp"

#include <limits>
#include <stdexcept>
#include <utility>

namespace vesk::portable::sound {

namespace {

// One second in nanoseconds: the most that one unit of elapsed work may cover.
constexpr std::uint64_t timeline_admission_ns = 1'000'000'000;

}  // namespace

Timeline::Timeline(FileReader reader_, std::function<void(const SceneEvent&)> scene_sink_, ProgramMonoSink mono_sink_,
                   std::shared_ptr<ResidentPmd> resident_, ProgramStereoSink stereo_sink_)
    : reader(std::move(reader_)),
      scene_sink(std::move(scene_sink_)),
      mono_sink(std::move(mono_sink_)),
      resident(std::move(resident_)),
      stereo_sink(std::move(stereo_sink_)) {}

// Stamps the program and generation the timeline holds at the moment of the call.
SceneEvent Timeline::event(std::uint32_t kind) const {
    SceneEvent e;
    e.kind = kind;
    e.program = program;
    e.generation = generation;
    return e;
}

void Timeline::emit(const SceneEvent& e) {
    if (scene_sink) scene_sink(e);
}

void Timeline::enter(application::Program next, std::uint32_t next_generation, const menu::Options& options) {
    // Rejected before `leave`, so the current runtime survives the call.
    if (next == application::Program::exited) throw std::invalid_argument("sound cannot enter exited process");
    leave();
    program = next;
    generation = next_generation;
    // The runtime's sinks report the entry they were built for, not whatever the timeline is in
    // when a late window renders.
    runtime = std::make_shared<Runtime>(
        reader,
        [this](const Action& action) {
            // Reads the timeline's program and generation when the action completes, unlike the
            // block sinks, which use the captured entry.
            SceneEvent e = event(SceneEvent::action_taken);
            e.action = action;
            emit(e);
        },
        std::function<void(const Request&)>{},
        [this, next, next_generation](const std::vector<std::int16_t>& block) {
            if (mono_sink) mono_sink(next, next_generation, block);
        },
        false, resident,
        [this, next, next_generation](const std::vector<pmd::StereoSample>& block) {
            if (stereo_sink) stereo_sink(next, next_generation, block);
        });
    // Reported before configuring, so the configured record and the effect load's actions follow
    // it.
    emit(event(SceneEvent::entered));
    configure(options);
    if (next != application::Program::maine) handle(Action{Action::load, 0x0B00, "pavo"});
}

void Timeline::leave() {
    if (runtime) {
        // With a resident driver, the open refresh window is flushed before the runtime is
        // dropped.
        if (resident) runtime->flush_refresh();
        // Emitted before `program` is reset, so the record names the program being left.
        emit(event(SceneEvent::left));
    }
    runtime.reset();
    program = application::Program::exited;
}

void Timeline::configure(const menu::Options& options) {
    if (!runtime) throw std::logic_error("sound configure requires process");
    SceneEvent e = event(SceneEvent::configured);
    e.options = options;
    // Reported before the runtime applies the options, so the record goes out even when applying
    // them throws.
    emit(e);
    // The runtime replaces `no_drivers` with the resident driver's presence word when a driver
    // exists.
    runtime->configure(options.bgm, options.se, no_drivers);
}

void Timeline::op_title(bool keep) {
    if (program != application::Program::op) throw std::logic_error("title sound requires OP");
    if (keep) return;
    handle(Action{Action::command, 0x0100, {}});
    handle(Action{Action::load, 0x0600, "op"});
    handle(Action{Action::command, 0x0000, {}});
}

void Timeline::op_restart(const menu::Options& options) {
    if (program != application::Program::op) throw std::logic_error("option sound requires OP");
    handle(Action{Action::command, 0x0100, {}});
    // Options are applied between stop and load, so the song is loaded and started only after they
    // are in place.
    configure(options);
    handle(Action{Action::load, 0x0600, "op"});
    handle(Action{Action::command, 0x0000, {}});
}

void Timeline::handle(const Action& action) {
    if (!runtime) throw std::logic_error("sound request requires process");
    runtime->handle(action);
}

void Timeline::startup(const op_startup::Event& e) {
    using op_startup::Kind;
    // Keeps the low 16 bits of the argument: -1 gives 0xFFFF.
    const auto first = static_cast<std::uint16_t>(e.a);
    switch (e.kind) {
    // The payload bytes become the load's base name as they are.
    case Kind::song: handle(Action{Action::load, first, std::string(e.payload.begin(), e.payload.end())}); return;
    case Kind::command: handle(Action{Action::command, first, {}}); return;
    case Kind::measure: measure(e.a, e.b); return;
    case Kind::se: handle(Action{Action::play, first, {}}); return;
    case Kind::se_update: handle(Action{Action::frame_update, 0, {}}); return;
    default: return;
    }
}

void Timeline::measure(std::int32_t a, std::int32_t b) {
    // Reports only; no runtime is needed, so between programs the record carries
    // `Program::exited`.
    SceneEvent e = event(SceneEvent::measured);
    e.measure = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)};
    emit(e);
}

void Timeline::advance_elapsed(std::uint64_t ns) {
    if (!runtime) throw std::logic_error("elapsed sound wait requires process");
    runtime->advance(ns);
}

void Timeline::advance_work(const ElapsedWork& work) {
    if (work.kind > 2) throw std::invalid_argument("unknown elapsed sound work");
    // The second test keeps `elapsed` from wrapping: with `elapsed` at the maximum minus 10, work
    // of 11 ns is refused.
    if (work.ns > timeline_admission_ns || work.ns > std::numeric_limits<std::uint64_t>::max() - elapsed) {
        throw std::out_of_range("elapsed sound work exceeds admission");
    }
    if (runtime) {
        // The pending window renders first, so the sound follows the order in which the time
        // passed.
        runtime->flush_refresh();
        runtime->advance(work.ns);
    } else if (resident) {
        // Between programs the driver renders alone; the block carries `Program::exited` and the
        // last entry's generation.
        const std::vector<pmd::StereoSample> block = resident->advance(work.ns);
        if (stereo_sink) stereo_sink(program, generation, block);
    }
    // Counted even when nothing rendered, but not when rendering throws.
    elapsed += work.ns;
    if (work_observer) work_observer(program, generation, work);
}

}  // namespace vesk::portable::sound
