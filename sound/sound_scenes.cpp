/*
 * Turns the OP and MAINE scenes' sound events into `Action` records for one `Runtime` per entered
 * program, and reports each step as a `SceneEvent` through the scene sink. `enter` leaves the
 * previous program, builds a runtime whose callbacks are bound to the new program and generation,
 * configures it and loads the effect file. `leave` flushes the runtime's window when a resident
 * driver exists, then drops the runtime. Every action passes through `handle`, which needs a
 * runtime; measure events need none. `advance_work` renders elapsed time on the runtime, or on the
 * resident driver alone between programs, and counts it in `elapsed`.
 */
#include "sound/sound_scenes.hpp"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

// The scene events that become actions (first argument cut to 16 bits; a payload or text is the
// base name of a load); every other kind is ignored:
//
//   startup       15 song -> load, 16 command -> command, 17 measure, 22 se -> play,
//                 23 se_update -> frame_update
//   cutscene      22 measure, 26 bgm_control -> command, 27 bgm_load -> load, 28 se_begin -> reset,
//                 29 se -> play, 30 se_end -> update
//   staff         10 bgm_control -> command, 11 bgm_load -> load, 16 measure
//   registration  11 -> command, 12 -> load (the event's text)
//   ranking       0 sound -> command, 1 song -> load
//   music         22 sound -> command, 23 song -> load

namespace vesk::portable::sound {

namespace {

using application::Program;

// One second in nanoseconds: the most that a single unit of elapsed work may cover.
constexpr std::uint64_t timeline_work_limit = 1'000'000'000;

// Keeps the low 16 bits of the signed argument: -1 gives 0xFFFF, and 0x12345 gives 0x2345.
std::uint16_t first_argument(std::int32_t a) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(a)); }

// Copies the payload bytes as they are; nothing is trimmed or terminated.
std::string name_of(const Bytes& payload) { return std::string(payload.begin(), payload.end()); }

Action command_action(std::int32_t a) { return Action{Action::command, first_argument(a), {}}; }

Action load_action(std::int32_t a, std::string name) { return Action{Action::load, first_argument(a), std::move(name)}; }

}  // namespace

Timeline::Timeline(FileReader reader_, SceneSink scene_sink_, ProgramMonoSink mono_sink_,
                   std::shared_ptr<ResidentPmd> resident_, ProgramStereoSink stereo_sink_)
    : reader(std::move(reader_)),
      scene_sink(std::move(scene_sink_)),
      mono_sink(std::move(mono_sink_)),
      resident(std::move(resident_)),
      stereo_sink(std::move(stereo_sink_)) {}

// Stamps the timeline's current program and generation, so a record made after `leave` carries
// `Program::exited`.
SceneEvent Timeline::record(std::uint32_t kind) const {
    SceneEvent event;
    event.kind = kind;
    event.program = program;
    event.generation = generation;
    return event;
}

void Timeline::emit(const SceneEvent& event) const {
    if (scene_sink) scene_sink(event);
}

void Timeline::enter(Program next, std::uint32_t entry_generation, const menu::Options& options) {
    // Checked before `leave`, so a rejected call keeps the current program and its runtime.
    if (next == Program::exited) throw std::invalid_argument("sound cannot enter exited process");
    // Leaving first puts the old runtime's left record ahead of this entry's entered record.
    leave();
    program = next;
    generation = entry_generation;
    // The callbacks carry this entry's program and generation, whatever the timeline does later.
    runtime = std::make_shared<Runtime>(
        reader,
        [this, next, entry_generation](const Action& action) {
            // Built from the captured entry rather than `record`, so an action done after a later
            // enter or leave still names this entry.
            SceneEvent event;
            event.kind = SceneEvent::action_done;
            event.program = next;
            event.generation = entry_generation;
            event.action = action;
            emit(event);
        },
        [this, next, entry_generation](const Request& request) {
            // The observer is read when the request arrives, so one set after entry still receives
            // this runtime's requests.
            if (request_observer) request_observer(next, entry_generation, request);
        },
        [this, next, entry_generation](const std::vector<std::int16_t>& block) {
            if (mono_sink) mono_sink(next, entry_generation, block);
        },
        false, resident,
        [this, next, entry_generation](const std::vector<pmd::StereoSample>& block) {
            if (stereo_sink) stereo_sink(next, entry_generation, block);
        });
    // Reported before configuring, so the configured record and the effect load's actions follow
    // it.
    emit(record(SceneEvent::entered));
    configure(options);
    // MAINE gets no effect file; every other program loads "pavo" through `handle`, after the
    // configured record.
    if (next != Program::maine) handle(Action{Action::load, effect_file_word, "pavo"});
}

void Timeline::leave() {
    if (runtime) {
        // With a resident driver, the open refresh window is flushed while this entry's sinks
        // still apply, before the runtime is dropped.
        if (resident) runtime->flush_refresh();
        // Emitted before `program` is reset, so the record names the program being left.
        emit(record(SceneEvent::left));
    }
    // Runs even with no runtime, so a second `leave` ends in the same state and emits no second
    // left record.
    runtime.reset();
    program = Program::exited;
}

void Timeline::configure(const menu::Options& options) {
    if (!runtime) throw std::logic_error("sound configure requires process");
    SceneEvent event = record(SceneEvent::configured);
    event.options = options;
    // The configured record goes out before the runtime applies the options, so it is reported
    // even when applying them throws.
    emit(event);
    // The runtime replaces `no_drivers` with the resident driver's presence word when a driver
    // exists.
    runtime->configure(options.bgm, options.se, no_drivers);
}

void Timeline::op_title(bool keep) {
    if (program != Program::op) throw std::logic_error("title sound requires OP");
    // Keeping the music skips all three actions, so the song already playing goes on.
    if (keep) return;
    handle(command_action(0x0100));
    handle(load_action(0x0600, "op"));
    handle(command_action(0x0000));
}

void Timeline::op_restart(const menu::Options& options) {
    if (program != Program::op) throw std::logic_error("option sound requires OP");
    handle(command_action(0x0100));
    // Options are applied between stop and load, so the song is loaded and started only after they
    // are in place.
    configure(options);
    handle(load_action(0x0600, "op"));
    handle(command_action(0x0000));
}

void Timeline::handle(const Action& action) {
    if (!runtime) throw std::logic_error("sound request requires process");
    // The runtime may be dropped by what it calls (a hand-over inside a sink); keep it alive.
    const std::shared_ptr<Runtime> current = runtime;
    current->handle(action);
}

void Timeline::startup(const op_startup::Event& event) {
    switch (event.kind) {
    case op_startup::Kind::song: handle(load_action(event.a, name_of(event.payload))); return;
    case op_startup::Kind::command: handle(command_action(event.a)); return;
    case op_startup::Kind::measure: measure(event.a, event.b); return;
    case op_startup::Kind::se: handle(Action{Action::play, first_argument(event.a), {}}); return;
    case op_startup::Kind::se_update: handle(Action{Action::frame_update, 0, {}}); return;
    default: return;
    }
}

void Timeline::cutscene(const portable::cutscene::Event& event) {
    using portable::cutscene::Kind;
    switch (event.kind) {
    case Kind::measure: measure(event.a, event.b); return;
    case Kind::bgm_control: handle(command_action(event.a)); return;
    case Kind::bgm_load: handle(load_action(event.a, event.text)); return;
    // Neither the begin nor the end of an effect sequence carries an argument.
    case Kind::se_begin: handle(Action{Action::reset, 0, {}}); return;
    case Kind::se: handle(Action{Action::play, first_argument(event.a), {}}); return;
    case Kind::se_end: handle(Action{Action::update, 0, {}}); return;
    default: return;
    }
}

void Timeline::staff(const portable::staff::Event& event) {
    using portable::staff::Kind;
    switch (event.kind) {
    case Kind::bgm_control: handle(command_action(event.a)); return;
    case Kind::bgm_load: handle(load_action(event.a, event.text)); return;
    case Kind::measure: measure(event.a, event.b); return;
    default: return;
    }
}

void Timeline::registration(const portable::registration::Event& event) {
    using portable::registration::Kind;
    switch (event.kind) {
    case Kind::bgm_control: handle(command_action(event.a)); return;
    case Kind::bgm_load: handle(load_action(event.a, event.text)); return;
    default: return;
    }
}

void Timeline::ranking(const op_ranking::Event& event) {
    switch (event.kind) {
    case op_ranking::Kind::sound: handle(command_action(event.a)); return;
    case op_ranking::Kind::song: handle(load_action(event.a, name_of(event.payload))); return;
    default: return;
    }
}

void Timeline::music(const op_music::Event& event) {
    switch (event.kind) {
    case op_music::Kind::sound: handle(command_action(event.a)); return;
    case op_music::Kind::song: handle(load_action(event.a, name_of(event.payload))); return;
    default: return;
    }
}

void Timeline::measure(std::int32_t a, std::int32_t b) {
    // Only reports the two arguments; no runtime is touched, so between programs the record
    // carries `Program::exited`.
    SceneEvent event = record(SceneEvent::measure_seen);
    event.measure = {first_argument(a), first_argument(b)};
    emit(event);
}

void Timeline::advance_elapsed(std::uint64_t ns) {
    if (!runtime) throw std::logic_error("elapsed sound wait requires process");
    // Held for the same reason as in `handle`: a sink may drop the runtime while it renders.
    const std::shared_ptr<Runtime> current = runtime;
    current->advance(ns);
}

void Timeline::advance_work(const ElapsedWork& work) {
    // Kinds 0 to 2 are accepted and all render the same way; the kind reaches only the work
    // observer.
    if (work.kind > 2) throw std::invalid_argument("unknown elapsed sound work");
    // The second test keeps `elapsed` from wrapping: with `elapsed` at the maximum minus 10, work
    // of 11 ns is refused before anything renders.
    if (work.ns > timeline_work_limit || work.ns > std::numeric_limits<std::uint64_t>::max() - elapsed)
        throw std::out_of_range("elapsed sound work exceeds admission");
    if (runtime) {
        const std::shared_ptr<Runtime> current = runtime;
        // The open window's pending time renders first, so the sound comes out in the order the
        // time passed.
        current->flush_refresh();
        current->advance(work.ns);
    } else if (resident) {
        // Between programs the resident driver renders alone; the block is stamped with
        // `Program::exited` and the last entry's generation, which `leave` keeps.
        const std::vector<pmd::StereoSample> block = resident->advance(work.ns);
        if (stereo_sink) stereo_sink(program, generation, block);
    }
    // Counted whether or not anything rendered, but not when rendering throws.
    elapsed += work.ns;
    // The observer sees the work only after its time is counted.
    if (work_observer) work_observer(program, generation, work);
}

}  // namespace vesk::portable::sound
