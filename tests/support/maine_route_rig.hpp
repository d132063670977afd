#pragma once
// Runs the MAINE routes as the front end runs them, headless, on the synthetic game: a resident
// state at the end of a MAIN run, a real score store in a temporary directory, a sound timeline
// on a resident driver (or none), and a raster clock for the time-driven form.
//
//     vesk::test::RouteRig rig({.sequence = EndSequence::good_ending, .timed = true});
//     maine::Ending ending(rig.state, rig.statistics, ..., rig.hook(), true, &rig.timeline, rig.clock_or_null());
//     rig.frames([&](std::uint64_t n) { ending.advance(rig.key(n), {}); }, [&] { return ending.phase == 9; });
//
// Frame-driven steps run inside a refresh window of 17,723,227 ns on the timeline's runtime, as
// the front end's frame loop opens one; time-driven steps get that span of host time each.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "maine/registration_assets.hpp"
#include "maine/staff_assets.hpp"
#include "pc98/application_state.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/vsync_clock.hpp"
#include "save/host_score.hpp"
#include "sound/pmd_profile.hpp"
#include "sound/sound_control.hpp"
#include "sound/sound_scenes.hpp"
#include "support/temp_dir.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

// The MAINE data of the synthetic game, as the loader fills it.
struct MaineData {
    vesk::portable::cutscene::Assets ending;  // the ending scripts, "_UDE.TXT", ED, UDE and CONG pictures
    vesk::portable::staff::Assets staff;
    vesk::portable::registration::GraphicsAssets registration;
    std::map<std::string, Bytes> sound;  // every song and effect file of both archives
};
const MaineData& synthetic_maine_data();

// The game's sound files by name, in any case; empty for an unknown one.
vesk::portable::sound::FileReader synthetic_sound_reader();

// The OPN profile and the OPNA (86 board) profile with the synthetic rhythm ROM.
vesk::portable::sound::PmdProfile opn_test_profile();
vesk::portable::sound::PmdProfile opna_test_profile();

struct RouteSetup {
    vesk::portable::application::EndSequence sequence = vesk::portable::application::EndSequence::good_ending;
    std::uint8_t character = 0;
    std::uint8_t shot = 0;
    std::uint8_t rank = 1;
    std::uint8_t bgm = 2;  // the music option; 0 plays no music
    bool timed = false;
    // The resident music driver; none for the sound profile "none".
    std::optional<vesk::portable::sound::PmdProfile> profile = opn_test_profile();
    bool with_timeline = true;
    std::uint32_t op_frames = 4321;  // the verdict's seed
};

// The resident state at the end of a MAIN run as `setup` asks (in MAIN, sequence prepared), and
// the run statistics every route test hands over.
void prepare_route_state(vesk::portable::application::State& state, const RouteSetup& setup);
vesk::portable::application::RunStatistics route_statistics();

class RouteRig {
public:
    explicit RouteRig(const RouteSetup& setup);
    RouteRig(const RouteRig&) = delete;
    RouteRig& operator=(const RouteRig&) = delete;

    // The front end's hand-over hook: counts its calls, notes the program it ran in, and makes
    // the timeline leave MAIN.
    std::function<void()> hook();
    vesk::portable::sound::Timeline* timeline_or_null() { return setup.with_timeline ? &timeline : nullptr; }
    vesk::portable::vsync::RasterClock* clock_or_null() { return setup.timed ? &clock : nullptr; }

    // The scripted host keys: the shot key for one refresh in every eight, from refresh 4 on.
    static std::uint16_t key(std::uint64_t refresh);

    // Calls step(refresh) once per refresh until done() holds or `limit` refreshes ran; each
    // frame-driven step runs inside a refresh window on the current runtime. Returns the
    // refreshes run.
    std::uint64_t frames(const std::function<void(std::uint64_t)>& step, const std::function<bool()>& done,
                         std::uint64_t limit);
    // The same for a time-driven step given one refresh of host time; the unused time is summed.
    std::uint64_t spans(const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& step,
                        const std::function<bool()>& done, std::uint64_t limit);

    // The score file on disk.
    Bytes disk() const;
    // The resident measure counter (0 without a driver).
    std::uint16_t measure() const;

    RouteSetup setup;
    TempDir dir;
    vesk::portable::score_file::HostStore store;
    vesk::portable::application::State state;
    vesk::portable::application::RunStatistics statistics;
    std::vector<vesk::portable::sound::SceneEvent> sound_events;
    std::uint64_t stereo_frames = 0;
    vesk::portable::sound::Timeline timeline;
    vesk::portable::vsync::RasterClock clock;
    int hook_calls = 0;
    vesk::portable::application::Program hook_program = vesk::portable::application::Program::exited;
    std::uint64_t unused_ns = 0;
};

}  // namespace vesk::test
