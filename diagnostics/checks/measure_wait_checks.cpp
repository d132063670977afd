/*
 * Measures how long MAINE's Ending waits on a resident PMD driver, once with music off and once
 * with it on, and writes the refresh count, final measure and chip clock of each run. MeasureRun
 * starts a MAIN timeline with a song loaded, swaps in a one-script Ending, refreshes through the
 * MAIN fade until the script waits on a measure, then refreshes until the Ending awaits the staff
 * roll. With music on, it first lets the previous song pass a measure so a stale value would show,
 * and it then checks that the staff roll's wait restarts from the new song.
 */
#include "diagnostics/checks/measure_wait_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/resident_sound_checks.hpp"
#include "frontend/view_state.hpp"
#include "maine/maine_ending.hpp"
#include "sound/pmd_resident.hpp"
#include "sound/sound_runtime.hpp"
#include "sound/sound_scenes.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vesk::portable::measure_wait_checks {

namespace {

constexpr std::uint64_t kOneSecondNs = 1'000'000'000;
constexpr unsigned kSecondRenders = 16;
// The fade takes this many refreshes before the script may begin its wait; up to eight more are
// allowed for the wait to start.
constexpr unsigned kMainFadeRefreshes = 273;
constexpr unsigned kWaitStartSlack = 8;
constexpr unsigned kIdlePolls = 100;
constexpr std::uint32_t kCompletionLimit = 1000;
// Without music the wait counts 600 calls from the one that began it (the last refresh of the
// fade's slack), and the 100 polls are among them.
constexpr std::uint32_t kFallbackRefreshes = 500;
// With music on, the wait must end within 499 refreshes, so the ending depends on the real measure
// and not on the 500-refresh fallback.
constexpr std::uint32_t kRealMeasureLimit = 499;
constexpr unsigned kStaffLimit = 1500;

// The run's sound files by upper-case name.
sound::FileReader measure_file_reader(const MainAssets& assets) {
    // The reader captures the assets by reference, so it must not outlive them. Lookups are
    // case-insensitive only for ASCII letters.
    return [&assets](const std::string& name) -> std::optional<Bytes> {
        std::string upper = name;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        const auto found = assets.sound_resources.find(upper);
        if (found == assets.sound_resources.end()) return std::nullopt;
        return found->second;
    };
}

// The resident state, driver, timeline and Ending of one run.
class MeasureRun {
public:
    MeasureRun(const MainAssets& assets, bool music);

    MeasureResult run();

private:
    std::uint16_t measure() { return resident_->command(0x0500); }
    std::uint64_t chip_clock() const { return resident_->pcm.pcm.cycles(); }
    // Reads as -1 while no scene exists, which never matches a wait state.
    std::int32_t script_state() const { return ending_->scene ? ending_->scene->script.state : -1; }
    std::int32_t staff_state() const { return ending_->staff_scene ? ending_->staff_scene->state : -1; }
    void refresh();
    // One-second renders on the current runtime until the measure passes `above`, at most 16.
    bool render_past(std::uint16_t above);
    void staff_roll();

    const MainAssets& assets_;
    bool music_;
    application::State state_;
    std::shared_ptr<sound::ResidentPmd> resident_;
    std::unique_ptr<sound::Timeline> timeline_;
    cutscene::Assets script_assets_;
    std::unique_ptr<maine::Ending> ending_;
};

MeasureRun::MeasureRun(const MainAssets& assets, bool music) : assets_(assets), music_(music) {
    // Only the music field differs between the two runs: 2 with music, 0 without.
    state_.apply_options(menu::Options{1, 3, 2, static_cast<std::uint8_t>(music ? 2 : 0), 1, 1});
    state_.start_normal(application::Playchar{0}, application::ShotType{0});
    resident_ = std::make_shared<sound::ResidentPmd>(*assets.pmd_profile);
    timeline_ = std::make_unique<sound::Timeline>(measure_file_reader(assets), nullptr, nullptr, resident_, nullptr);
    timeline_->enter(application::Program::main, 2, state_.options);
    // With the music off the control ignores both.
    timeline_->handle(sound::Action{sound::Action::load, 0x0600, "st00"});
    timeline_->handle(sound::Action{sound::Action::command, 0, {}});
}

void MeasureRun::refresh() {
    // The hand-over to MAINE drops the runtime inside the refresh: the window keeps it.
    const std::shared_ptr<sound::Runtime> runtime = timeline_->runtime;
    // Refresh calls made inside this window count as refreshes of one period; the idle polls in
    // run() call advance outside any window.
    sound::Refresh window(runtime.get(), refresh_period_ns);
    ending_->advance(0, nullptr);
}

bool MeasureRun::render_past(std::uint16_t above) {
    // Stops early if the runtime has been dropped, and then reports whether the measure already
    // passed.
    for (unsigned n = 0; n < kSecondRenders && measure() <= above; ++n) {
        if (!timeline_->runtime) break;
        timeline_->runtime->advance(kOneSecondNs);
    }
    return measure() > above;
}

void MeasureRun::staff_roll() {
    // The previous song must pass measure 6 so that a staff wait reading stale progress would be
    // caught.
    require_view(render_past(6), "Ending song did not establish STAFF stale-measure control");
    ending_->start_staff_roll(assets_.staff);
    for (unsigned n = 0; n < kStaffLimit && staff_state() != staff::Scene::state_measure; ++n) refresh();
    require_view(staff_state() == staff::Scene::state_measure && measure() <= 2,
                 "STAFF wait inherited prior song progress");
    // The staff scene must leave its wait only after the measure has moved past 2 again.
    for (unsigned n = 0; n < kStaffLimit && staff_state() == staff::Scene::state_measure; ++n) refresh();
    require_view(staff_state() != staff::Scene::state_measure && measure() > 2,
                 "STAFF measure provider failed to resume");
}

MeasureResult MeasureRun::run() {
    // The old song must be past measure 2 before the Ending starts, so that a new song starting at
    // 0 can be told apart.
    if (music_) require_view(render_past(2), "previous real song did not establish stale-measure control");

    script_assets_ = assets_.ending;
    // All script files are dropped, so the Ending can only load the measure script.
    script_assets_.files.clear();
    const std::string script = kMeasureScript;
    script_assets_.files["_ED000.TXT"] = Bytes(script.begin(), script.end());
    ending_ = std::make_unique<maine::Ending>(
        state_, application::RunStatistics{}, application::EndSequence::good_ending, script_assets_,
        [this] { timeline_->leave(); }, false, timeline_.get(), nullptr);

    for (unsigned n = 0; n < kMainFadeRefreshes; ++n) refresh();
    for (unsigned n = 0; n < kWaitStartSlack && script_state() != cutscene::Script::state_measure; ++n) refresh();
    require_view(script_state() == cutscene::Script::state_measure && (!music_ || measure() == 0),
                 "new song must start below wait goal");

    // With music on, the chip clock taken here must not move during the idle polls, because polls
    // without a refresh window must not produce measures.
    const std::uint64_t clock = chip_clock();
    for (unsigned n = 0; n < kIdlePolls; ++n) ending_->advance(0, nullptr);
    if (music_) {
        require_view(script_state() == cutscene::Script::state_measure && chip_clock() == clock,
                     "time-free polling fabricated measures");
    }

    std::uint32_t n = 0;
    while (ending_->phase != maine::Ending::phase_await_staff && n < kCompletionLimit) {
        refresh();
        ++n;
    }
    const bool complete = ending_->phase == maine::Ending::phase_await_staff;
    // Without music the wait must take exactly 500 refreshes. With music it must finish within
    // 499, with the measure still nonzero.
    const bool expected = music_ ? n <= kRealMeasureLimit && measure() != 0 : n == kFallbackRefreshes;
    require_view(complete && expected, "real measure/inactive fallback wait differs");

    if (music_) staff_roll();
    return MeasureResult{n, measure(), chip_clock()};
}

void write_measure_result(const std::filesystem::path& path, const MeasureResult& result) {
    const char* message = resident_sound_checks::kCapturesIncomplete;
    // One message serves both open and write failures of the result file.
    harness::CheckedWriter file(path, message, message);
    file.write(std::to_string(result.refreshes) + ' ' + std::to_string(result.measure) + ' ' +
               std::to_string(result.chip_clock) + '\n');
    file.close();
}

}  // namespace

MeasureResult run_measure_wait(const MainAssets& assets, bool music) {
    // Both runs need the PMD profile; a missing profile stops the mode before any run is built.
    require_view(assets.pmd_profile.has_value(), resident_sound_checks::kModeGuard);
    return MeasureRun(assets, music).run();
}

void run_measure_wait_checks(const MainAssets& assets, const std::filesystem::path& dir) {
    // The run with music off is written first, and each run builds its own resident driver and
    // timeline.
    write_measure_result(dir / "measure-off.txt", run_measure_wait(assets, false));
    write_measure_result(dir / "measure-active.txt", run_measure_wait(assets, true));
}

}  // namespace vesk::portable::measure_wait_checks
