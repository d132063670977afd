#pragma once
// The sound of the program that is running (OP, MAIN or MAINE): exactly one `Runtime` per entered
// program, built on the shared resident driver, so the music plays on across programs while each
// program gets fresh effects. The front end owns one timeline for its whole life and feeds it from
// the scenes' event callbacks and its refresh step.
//
// Reports: every entry, exit, configuration, action and measure becomes one `SceneEvent` for the
// scene sink, in the order it happens: left, entered, configured, then the actions of the effect
// load. Sinks get the program and generation of the entry whose runtime rendered the block.
//
// Time: the frame-driven refreshes open windows on `runtime` themselves; `advance_elapsed` and
// `advance_work` render host time for the scenes that run on it (at most one second a call).
//
// This is the part of the timeline the title front end needs (entering and leaving, title music,
// the start-up scene's events and the elapsed work); the event mappings of the ranking, the Music
// Room and the MAINE scenes join it with those scenes' front-end code.
//
// Failures: "sound cannot enter exited process", "unknown elapsed sound work" (invalid argument);
// "sound configure requires process", "title sound requires OP", "option sound requires OP",
// "sound request requires process", "elapsed sound wait requires process" (logic error);
// "elapsed sound work exceeds admission" (out of range). Single-threaded.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/stereo_sample.hpp"
#include "op/menu_options.hpp"
#include "op/startup_scene.hpp"
#include "pc98/application_state.hpp"
#include "sound/elapsed_work.hpp"
#include "sound/pmd_resident.hpp"
#include "sound/sound_action.hpp"
#include "sound/sound_runtime.hpp"

namespace vesk::portable::sound {

struct SceneEvent {
    static constexpr std::uint32_t entered = 0;
    static constexpr std::uint32_t left = 1;
    static constexpr std::uint32_t configured = 2;
    static constexpr std::uint32_t action_taken = 3;
    static constexpr std::uint32_t measured = 4;

    std::uint32_t kind = entered;
    application::Program program = application::Program::exited;
    std::uint32_t generation = 0;
    Action action;                    // kind 3: the action carried out
    menu::Options options{};          // kind 2: the options applied
    std::array<std::uint16_t, 2> measure{};  // kind 4: the scene's two arguments cut to 16 bits

    friend bool operator==(const SceneEvent&, const SceneEvent&) = default;
};

using ProgramMonoSink =
    std::function<void(application::Program, std::uint32_t, const std::vector<std::int16_t>&)>;
using ProgramStereoSink =
    std::function<void(application::Program, std::uint32_t, const std::vector<pmd::StereoSample>&)>;

class Timeline {
public:
    Timeline(FileReader reader, std::function<void(const SceneEvent&)> scene_sink, ProgramMonoSink mono_sink,
             std::shared_ptr<ResidentPmd> resident, ProgramStereoSink stereo_sink);
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Leaves the current program, then builds the new program's runtime, reports it, applies the
    // options and, except in MAINE, loads the effect file "pavo".
    void enter(application::Program next, std::uint32_t next_generation, const menu::Options& options);
    // Renders a pending window when a driver plays on, reports the exit and drops the runtime.
    void leave();
    void configure(const menu::Options& options);

    // The title song "op": stop, load, start; nothing when the music is kept.
    void op_title(bool keep);
    void op_restart(const menu::Options& options);

    void handle(const Action& action);
    // The sound events of the logo and title scene; other kinds do nothing.
    void startup(const op_startup::Event& event);
    void measure(std::int32_t a, std::int32_t b);

    void advance_elapsed(std::uint64_t ns);
    void advance_work(const ElapsedWork& work);

    void emit(const SceneEvent& event);

    bool has_resident() const { return resident != nullptr; }

    FileReader reader;
    std::function<void(const SceneEvent&)> scene_sink;
    ProgramMonoSink mono_sink;
    std::shared_ptr<ResidentPmd> resident;
    ProgramStereoSink stereo_sink;
    std::function<void(application::Program, std::uint32_t, const ElapsedWork&)> work_observer;
    std::uint64_t elapsed = 0;
    std::shared_ptr<Runtime> runtime;
    application::Program program = application::Program::exited;
    std::uint32_t generation = 0;

private:
    SceneEvent event(std::uint32_t kind) const;
};

}  // namespace vesk::portable::sound
