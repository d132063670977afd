#pragma once
// The sound timeline: follows the PC-98 program that runs (OP, MAIN or MAINE) and keeps exactly
// one `sound::Runtime` for it. The front end owns one timeline and feeds it from the scenes'
// event callbacks and its frame loop.
//
// Entering a program builds a fresh runtime on the shared resident driver, applies the sound
// options and, except in MAINE, loads the effect file "pavo"; leaving drops the runtime while the
// resident driver (and with it the music) plays on. Between programs `advance_work` runs the
// resident driver alone, so the music never stops at a hand-over.
//
// The OP and MAINE scenes' sound events become `sound::Action` records (the table in
// sound_scenes.cpp); every other event kind is ignored and needs no runtime. What happens is
// reported as `SceneEvent` records, in the order it happens: left, entered, configured, then the
// actions of the entry's effect load.
//
// Time: frame-driven screens render through the runtime's refresh windows (the front end opens
// one per displayed refresh); time-driven screens call `advance_elapsed`. No render covers more
// than one second.
//
// Failures: "sound cannot enter exited process", "unknown elapsed sound work" (invalid argument);
// "sound configure requires process", "title sound requires OP", "option sound requires OP",
// "sound request requires process", "elapsed sound wait requires process" (logic error);
// "elapsed sound work exceeds admission" (out of range). `enter` records the new program before
// it builds the runtime: a failure while building leaves that program with no runtime, a failure
// after it leaves the new runtime in place. Single-threaded, on the window thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/stereo_sample.hpp"
#include "maine/registration.hpp"
#include "maine/staff_roll.hpp"
#include "op/menu_options.hpp"
#include "op/music_scene.hpp"
#include "op/ranking_scene.hpp"
#include "op/startup_scene.hpp"
#include "pc98/application_state.hpp"
#include "pc98/cutscene_scene.hpp"
#include "sound/pmd_resident.hpp"
#include "sound/sound_action.hpp"
#include "sound/elapsed_work.hpp"
#include "sound/sound_control.hpp"
#include "sound/sound_runtime.hpp"

namespace vesk::portable::sound {

// One record of the timeline for traces and diagnostics.
struct SceneEvent {
    static constexpr std::uint32_t entered = 0;
    static constexpr std::uint32_t left = 1;
    static constexpr std::uint32_t configured = 2;
    static constexpr std::uint32_t action_done = 3;
    static constexpr std::uint32_t measure_seen = 4;

    std::uint32_t kind = entered;  // 0..4 as above
    application::Program program = application::Program::exited;
    std::uint32_t generation = 0;                // given at entry
    Action action{};                             // kind 3: the action carried out
    menu::Options options{};                     // kind 2: the options applied
    std::array<std::uint16_t, 2> measure{};      // kind 4: the scene's two arguments, cut to 16 bits

    friend bool operator==(const SceneEvent&, const SceneEvent&) = default;
};

class Timeline {
public:
    using SceneSink = std::function<void(const SceneEvent&)>;
    using ProgramMonoSink =
        std::function<void(application::Program, std::uint32_t, const std::vector<std::int16_t>&)>;
    using ProgramStereoSink =
        std::function<void(application::Program, std::uint32_t, const std::vector<pmd::StereoSample>&)>;
    using RequestObserver = std::function<void(application::Program, std::uint32_t, const Request&)>;
    using WorkObserver = std::function<void(application::Program, std::uint32_t, const ElapsedWork&)>;

    // Every sink may be empty; `resident` is null for the sound profile "none".
    Timeline(FileReader reader, SceneSink scene_sink, ProgramMonoSink mono_sink,
             std::shared_ptr<ResidentPmd> resident, ProgramStereoSink stereo_sink);
    // The runtimes' callbacks point back into the timeline.
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    void enter(application::Program next, std::uint32_t entry_generation, const menu::Options& options);
    void leave();
    void configure(const menu::Options& options);

    // The title's music: stop, load "op" into the music buffer, start; nothing when `keep`.
    void op_title(bool keep);
    // The same after the options changed, configuring between stop and load.
    void op_restart(const menu::Options& options);

    void handle(const Action& action);

    // One scene event each; the sound kinds become actions (see sound_scenes.cpp).
    void startup(const op_startup::Event& event);
    void cutscene(const portable::cutscene::Event& event);
    void staff(const portable::staff::Event& event);
    void registration(const portable::registration::Event& event);
    void ranking(const op_ranking::Event& event);
    void music(const op_music::Event& event);
    // Reports a scene's measure event; needs no runtime.
    void measure(std::int32_t a, std::int32_t b);

    // Renders `ns` on the current runtime, outside any refresh window.
    void advance_elapsed(std::uint64_t ns);
    // Renders a unit of work: on the runtime (its open window first), else on the resident
    // driver alone into `stereo_sink`, else nowhere; the time is counted in every case.
    void advance_work(const ElapsedWork& work);

    void emit(const SceneEvent& event) const;

    FileReader reader;
    SceneSink scene_sink;
    ProgramMonoSink mono_sink;
    std::shared_ptr<ResidentPmd> resident;
    ProgramStereoSink stereo_sink;
    RequestObserver request_observer;
    WorkObserver work_observer;
    std::uint64_t elapsed = 0;  // ns of elapsed work rendered so far
    std::shared_ptr<Runtime> runtime;
    application::Program program = application::Program::exited;
    std::uint32_t generation = 0;

private:
    SceneEvent record(std::uint32_t kind) const;
};

}  // namespace vesk::portable::sound
