/*
 * Builds the MAINE data and sound sources that route tests run on, and a RouteRig that places a
 * game state at the end of a route. build_maine_data collects the ending scripts and pictures,
 * staff sheets, registration assets and sound members, once per process. The RouteRig constructor
 * writes a score file, opens a store on it, then sets up a sound timeline and enters MAIN. frames
 * and spans then drive refreshes until a test's done condition holds.
 */
#include "support/maine_route_rig.hpp"

#include <cctype>
#include <utility>

#include "maine/cutscene_script.hpp"
#include "sound/sound_runtime.hpp"
#include "support/font_builder.hpp"
#include "support/registration_fixture.hpp"
#include "support/score_file_builder.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"
#include "support/timeline_harness.hpp"

namespace vesk::test {

namespace vp = vesk::portable;
using vp::application::EndSequence;
using vp::application::Program;

namespace {

// Only gives a sensible character for n from 0 to 9. Callers split two-digit numbers with n / 10
// and n % 10, so n = 7 yields "ED07.PI".
std::string route_digit(std::uint32_t n) { return std::string(1, static_cast<char>('0' + n)); }

bool is_sound_member(const std::string& name) {
    // Names shorter than four characters cannot carry an extension. The comparison is
    // case-sensitive.
    if (name.size() < 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail == ".M26" || tail == ".M86" || tail == ".EFC" || tail == ".EFS";
}

MaineData build_maine_data() {
    const SyntheticGame game = synthetic_game();
    MaineData d;
    d.ending.font = synthetic_font();
    d.ending.gaiji = game.op.at("GAMEFT.BFT");
    // Two values of c, two values of s and both flags give eight scripts.
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t s = 0; s < 2; ++s)
            for (const bool flag : {false, true}) {
                const std::string name = vp::cutscene::script_name(c, s, flag);
                d.ending.files[name] = game.op.at(name);
            }
    d.ending.files["_UDE.TXT"] = game.op.at("_UDE.TXT");
    // ED00.PI through ED16.PI, which is 17 pictures. CONG00 to CONG14 below add ten more.
    for (std::uint32_t n = 0; n <= 16; ++n) {
        const std::string name = "ED" + route_digit(n / 10) + route_digit(n % 10) + ".PI";
        d.ending.pictures[name] = synthetic_picture(name);
    }
    d.ending.pictures["UDE.PI"] = synthetic_picture("UDE.PI");
    for (std::uint32_t a = 0; a < 2; ++a)
        for (std::uint32_t b = 0; b < 5; ++b) {
            const std::string name = "CONG" + route_digit(a) + route_digit(b) + ".PI";
            d.ending.pictures[name] = synthetic_picture(name);
        }
    d.staff.pictures["SFF1.PI"] = synthetic_picture("SFF1.PI");
    d.staff.pictures["SFF2.PI"] = synthetic_picture("SFF2.PI");
    for (std::uint32_t n = 1; n <= 9; ++n)
        for (const std::string& name : {"SFF" + route_digit(n) + ".CDG", "SFF" + route_digit(n) + "B.CDG"})
            d.staff.sheets[name] = game.op.at(name);
    d.registration = synthetic_registration_assets();
    // op is scanned before main, so a name present in both ends up holding main's bytes.
    for (const auto* archive : {&game.op, &game.main})
        for (const auto& [name, bytes] : *archive)
            if (is_sound_member(name)) d.sound[name] = bytes;
    return d;
}

// The score file is written before the store is built on this path, so dir must already exist when
// this is called.
std::filesystem::path with_score_file(const TempDir& dir) {
    write_bytes(dir / "ZEPHRA.SCR", score_file_image(default_sections()));
    return dir.path();
}

}  // namespace

const MaineData& synthetic_maine_data() {
    static const MaineData data = build_maine_data();
    return data;
}

vp::sound::FileReader synthetic_sound_reader() {
    return [](const std::string& name) -> std::optional<Bytes> {
        std::string upper = name;
        // Upper-casing the requested name makes lookups case-insensitive against the stored names.
        // An unknown name yields nullopt.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto& sound = synthetic_maine_data().sound;
        const auto it = sound.find(upper);
        if (it == sound.end()) return std::nullopt;
        return it->second;
    };
}

// The OPN profile has no rhythm ROM. The OPNA profile below carries the synthetic one.
vp::sound::PmdProfile opn_test_profile() { return {vp::pmd::Board::opn, 3'993'600, {}}; }

vp::sound::PmdProfile opna_test_profile() {
    return {vp::pmd::Board::opna_86, 7'987'200, synthetic_rhythm_rom()};
}

void prepare_route_state(vp::application::State& state, const RouteSetup& setup) {
    state.options = vp::menu::Options{setup.rank, 3, 2, setup.bgm, 1, 1};
    state.op_frames = setup.op_frames;
    const auto character = static_cast<vp::application::Playchar>(setup.character);
    const vp::application::ShotType shot{setup.shot};
    if (setup.sequence == EndSequence::extra_cleared) {
        state.start_extra(character, shot);
    } else {
        state.start_normal(character, shot);
        // The score route stands at stage index 3 and the other normal route at 5. stage_digit
        // follows, so stage 5 gives '5'. The Extra route keeps what start_extra sets.
        state.stage = setup.sequence == EndSequence::score_route ? 3 : 5;
        state.resource_stage = state.stage;
        state.stage_digit = static_cast<std::uint8_t>('0' + state.stage);
    }
    state.lives_left = 1;
    state.bombs_left = 2;
    state.stage_graze = 1234;
    state.misses = 2;
    state.bombs_used = 3;
    // Only the score route prepares the MAIN score.
    if (setup.sequence == EndSequence::score_route) state.prepare_main_score();
}

vp::application::RunStatistics route_statistics() {
    vp::application::RunStatistics statistics;
    statistics.score_digits = {3, 4, 5, 6, 7, 8, 9, 0};
    statistics.stage_frames = 30000;
    statistics.items_spawned = 500;
    statistics.items_collected = 400;
    statistics.point_items = 300;
    statistics.point_items_full = 200;
    statistics.enemies_spawned = 800;
    statistics.enemies_killed = 700;
    statistics.slow_frames = 100;
    statistics.frames = 90000;
    return statistics;
}

RouteRig::RouteRig(const RouteSetup& setup_)
    : setup(setup_),
      store(with_score_file(dir)),
      timeline(
          synthetic_sound_reader(), [this](const vp::sound::SceneEvent& e) { sound_events.push_back(e); }, nullptr,
          setup_.profile ? std::make_shared<vp::sound::ResidentPmd>(*setup_.profile) : nullptr,
          [this](Program, std::uint32_t, const std::vector<vp::pmd::StereoSample>& block) {
              // Counts every stereo frame the resident PMD renders, across all programs.
              stereo_frames += block.size();
          }),
      clock(front_end_clock(true)) {
    // The state is prepared before timeline.enter, because enter reads its generation and options.
    prepare_route_state(state, setup);
    statistics = route_statistics();
    timeline.enter(Program::main, state.generation, state.options);
}

std::function<void()> RouteRig::hook() {
    // Records the program at the moment of the call, and leaves the sound timeline on each call.
    return [this] {
        ++hook_calls;
        hook_program = state.program;
        timeline.leave();
    };
}

// Presses the shot bit on refreshes 8, 16, 24 and so on. Refresh 0 passes the modulo test but
// fails refresh >= 4.
std::uint16_t RouteRig::key(std::uint64_t refresh) { return refresh >= 4 && refresh % 8 == 0 ? 0x0020 : 0; }

std::uint64_t RouteRig::frames(const std::function<void(std::uint64_t)>& step, const std::function<bool()>& done,
                               std::uint64_t limit) {
    std::uint64_t n = 0;
    while (n < limit && !done()) {
        // The window's runtime may be dropped by the step (the hand-over); keep it alive.
        const std::shared_ptr<vp::sound::Runtime> runtime = timeline.runtime;
        {
            // The Refresh lives only for one step, so it is destroyed before done() is checked
            // again.
            vp::sound::Refresh window(runtime.get(), refresh_ns);
            step(n);
        }
        ++n;
    }
    return n;
}

std::uint64_t RouteRig::spans(const std::function<std::uint64_t(std::uint64_t, std::uint64_t)>& step,
                              const std::function<bool()>& done, std::uint64_t limit) {
    std::uint64_t n = 0;
    while (n < limit && !done()) {
        // Each step reports the nanoseconds it left over from its refresh span, and these add up
        // in unused_ns.
        unused_ns += step(n, refresh_ns);
        ++n;
    }
    return n;
}

Bytes RouteRig::disk() const { return read_bytes(store.path()); }

std::uint16_t RouteRig::measure() const {
    // Reads 0 when there is no resident PMD.
    return timeline.resident ? timeline.resident->sequence().state.measure : 0;
}

}  // namespace vesk::test
