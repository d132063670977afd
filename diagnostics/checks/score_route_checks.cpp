/*
 * Runs the score-route fixtures, each in its own directory with its own save directory, finite
 * stage script and optional sound trace, driving a private front end with real menu inputs and
 * host refreshes. score_route_fixture maps an index to character c, rank r and variant p;
 * fixture_name names the directory. Variants 0 to 2 play to Game Over, Quit into MAINE, register a
 * name (none, one or eight letters), pass the verdict, reach a fresh OP and then a second MAIN,
 * checking program, generation and random state at each boundary and writing BMP captures. Variant
 * 3 blocks the score file before the save, and variant 4 makes the save directory a regular file;
 * both write failure.txt and a SCORE_ROUTE_FAILED line.
 */
#include "diagnostics/checks/score_route_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/checks/sound_scene_trace.hpp"
#include "diagnostics/finite_stage.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_state.hpp"
#include "save/configuration.hpp"
#include "save/host_score.hpp"
#include "save/score_file.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace vesk::portable::score_route_checks {

namespace {

namespace fsys = std::filesystem;

constexpr const char* kQuitMessage = "Quit did not publish the interrupted run and release MAIN into fresh MAINE";
constexpr const char* kBlockedSaveMessage = "failed registration save continued into verdict/OP";
constexpr const char* kBlockedDirectoryMessage = "failed initial OP score recreation launched MAIN or MAINE";
constexpr const char* kRetryMessage = "failed save retried or lost the previous committed file";
constexpr const char* kBlockerText = "blocked score directory";
// Refreshes with shot held at the start of play, used only when p is nonzero.
constexpr std::uint32_t kHeldShotRefreshes = 50;
constexpr std::uint8_t kNameLetter = 0xAA;  // the first letter of the name grid

// The decimal value of the eight score digits, byte k counting 10 to the power k.
std::uint64_t score_value(const application::RunStatistics& statistics) {
    // Walks the digits from the last to the first so byte k ends up multiplied by 10 to the power
    // k: bytes {5, 4, 0, ...} give 45.
    std::uint64_t value = 0;
    for (std::size_t k = statistics.score_digits.size(); k-- > 0;) value = value * 10 + statistics.score_digits[k];
    return value;
}

class ScoreRouteFixtureRun {
public:
    // Creates the fixture directory but not save_; the assets are a copy whose save directory
    // points into this fixture only.
    ScoreRouteFixtureRun(const TitleRun& run, const fsys::path& dir, const ScoreRouteFixture& fixture)
        : run_(run), fixture_(fixture), name_(fixture_name(fixture)), dir_(dir / name_), save_(dir_ / "save"),
          assets_(run.assets) {
        fsys::create_directories(dir_);
        assets_.save_dir = save_;
    }

    void run() {
        const std::uint32_t p = fixture_.p;
        // Variant 4 writes a regular file where the save directory should be.
        if (p == 4) {
            const std::string blocker(kBlockerText);
            harness::write_check_file(save_, Bytes(blocker.begin(), blocker.end()), kCaptureFailed, kCaptureFailed);
        }
        // The stage script is written next to the captures as finite.std.
        assets_.stage0_std = finite_stage::score_route_script(p != 0);
        harness::write_check_file(dir_ / "finite.std", assets_.stage0_std, kCaptureFailed, kCaptureFailed);

        // The trace outlives the front end, whose hook points at it, and is closed after it.
        if (assets_.sound_scene_trace) {
            trace_ = std::make_unique<harness::CheckedWriter>(dir_ / "sound.txt", sound_scene_trace::kTraceWrite,
                                                              sound_scene_trace::kTraceWrite);
        }
        const TitleInputs& in = run_.inputs;
        front_ = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets_);
        if (trace_) {
            sound_scene_trace::attach_sound_scene_trace(*front_, *trace_);
            // The configuration store is completed and saved only when a sound trace is attached
            // and p is not 4, because for p 4 the save path is the blocking file.
            if (p != 4) {
                configuration::HostStore store(save_);
                store.complete_setup(2, 2);
                store.save(store.options(), false);
                front_->enable_configuration();
            }
        }

        if (p == 4) {
            blocked_save_directory();
        } else {
            start_game();
            play_to_gameover();
            quit_at_gameover();
            if (p == 3) {
                blocked_score_file();
            } else {
                full_route();
            }
        }
        front_.reset();
        if (trace_) trace_->close();
    }

private:
    FrontEnd& f() const { return *front_; }

    gameplay::State& game() const {
        require_view(front_->game != nullptr, "MAIN scene is not active");
        return *front_->game;
    }

    // Reads 0 while no score route is active.
    std::uint32_t route_clock() const { return front_->score_route ? front_->score_route->frame_count : 0; }

    // Repaints twice: neither repaint may move the route clock, the process random state or a pixel.
    void capture(const char* name) {
        // The clock is compared only if a route existed before the repaints, and then it must
        // still exist with the same frame count.
        FrontEnd& front = f();
        const bool routed = front.score_route != nullptr;
        const std::uint32_t clock = route_clock();
        const rng::Lcg32 random = front.application.random;
        front.repaint();
        const std::vector<std::uint32_t> pixels = front.frame.pixels;
        front.repaint();
        require_view(pixels == front.frame.pixels && front.application.random == random &&
                         (!routed || (front.score_route && front.score_route->frame_count == clock)),
                     "score-route repaint advanced clock/RNG");
        write_bmp(dir_ / (std::string(name) + ".bmp"), front.frame);
    }

    void write_failure(const std::string& text) {
        harness::write_check_file(dir_ / "failure.txt", Bytes(text.begin(), text.end()), kCaptureFailed,
                                  kCaptureFailed);
    }

    // Enabling registration must fail on a save directory that is a regular file, and OP stays.
    void blocked_save_directory() {
        // Only a runtime_error counts as the expected failure; the front end must stay in OP with
        // no MAIN and no registration scene.
        FrontEnd& front = f();
        bool failed = false;
        try {
            front.enable_registration();
        } catch (const std::runtime_error&) {
            failed = true;
        }
        require_view(failed && front.application.program == application::Program::op &&
                         !(front.screen == 2 && front.game) && front.registration_scene() == nullptr,
                     kBlockedDirectoryMessage);
        write_failure("FAILED op_recreate 0 fresh_op=0 muted=1\n");
        std::cout << "SCORE_ROUTE_FAILED " << name_ << " op_recreate muted=1\n";
        std::cout.flush();
    }

    // The real option menu: rank r, one life, then Start with character c and its first shot type.
    void start_game() {
        FrontEnd& front = f();
        using menu::Input;
        front.enable_registration();
        for (int n = 0; n < 3; ++n) front.input(Input::down);
        front.input(Input::confirm);
        // The final check requires rank == r, so with no adjustment for r = 1 the menu must start
        // at rank 1; left gives 0 and one or two rights give 2 or 3.
        switch (fixture_.r) {
        case 0: front.input(Input::left); break;
        case 2: front.input(Input::right); break;
        case 3:
            front.input(Input::right);
            front.input(Input::right);
            break;
        default: break;
        }
        // The two lefts bring lives down to the single life checked below.
        front.input(Input::down);
        front.input(Input::left);
        front.input(Input::left);
        front.input(Input::cancel);
        for (int n = 0; n < 3; ++n) front.input(Input::up);
        front.input(Input::confirm);
        if (fixture_.c == 1) front.input(Input::right);
        front.input(Input::confirm);
        front.input(Input::confirm);
        require_view(front.screen == 2 && front.game && front.application.start_lives == 1 &&
                         front.application.options.rank == fixture_.r,
                     "score-route actual OP options/selection failed");
        // Later boundaries are checked against this generation: +1 at MAINE, +2 at fresh OP, +3 at
        // the second MAIN.
        generation_ = front.application.generation;
    }

    void play_to_gameover() {
        FrontEnd& front = f();
        // At most 1000 refreshes to reach Game Over.
        for (std::uint32_t n = 0; n < 1000 && !game().gameover; ++n) {
            harness::refresh(front, fixture_.p != 0 && n < kHeldShotRefreshes ? harness::kHostShot : 0);
        }
        require_view(game().gameover != nullptr, "finite STD contact did not reach Game Over");
        statistics_ = game().run_statistics();
        if (fixture_.p != 0) {
            // Scoring variants must pass 49999 points with more than one kill.
            require_view(score_value(statistics_) > 49999 && game().enemies.killed > 1,
                         "actual shot kill did not earn registration score");
        }
    }

    // The held acknowledgement, then Esc on the continue menu: Quit into the score-only MAINE.
    void quit_at_gameover() {
        FrontEnd& front = f();
        const auto in_main = [&front] {
            return front.application.program == application::Program::main && front.game != nullptr;
        };
        // Shot is held on ticks 100 to 108 and Esc is sent at tick 113; the loop ends when MAIN is
        // left and fails past 650 ticks.
        for (ticks_ = 0; in_main(); ++ticks_) {
            require_view(ticks_ < 650, kQuitMessage);
            std::uint16_t word = 0;
            if (ticks_ == 113) word = harness::kHostEsc;
            if (ticks_ >= 100 && ticks_ <= 108) word = harness::kHostShot;
            harness::refresh(front, word);
        }
        const application::State& a = front.application;
        // Leaving MAIN must keep the Game Over frame counts, reset the random state to 1, count
        // one miss and raise the generation by exactly one.
        require_view(ticks_ < 650 && front.score_route && (!front.game || !front.sprites) && !front.gameover_renderer &&
                         a.program == application::Program::maine && a.generation == generation_ + 1 &&
                         a.random.state == 1 && a.statistics.stage_frames == statistics_.stage_frames &&
                         a.statistics.frames == statistics_.frames && a.misses == 1,
                     kQuitMessage);
    }

    // The delay, then the name entry as far as its "registration-edit" capture.
    void enter_registration() {
        FrontEnd& front = f();
        // Opened here and truncated, so the boundary journal of each fixture starts empty.
        flow_.open(dir_ / "flow.txt", std::ios::binary | std::ios::trunc);
        capture("delay");
        // 99 held refreshes must not open registration; the 100th must open it at frame 0, with a
        // place exactly when p is nonzero.
        for (int n = 0; n < 99; ++n) harness::refresh(front, harness::kHostShot);
        require_view(front.registration_scene() == nullptr && front.application.random.state == 1,
                     "held confirmation shortened the score-route100-refresh delay");
        harness::refresh(front, harness::kHostShot);
        const registration::Scene* scene = front.registration_scene();
        require_view(scene != nullptr && scene->frames == 0 &&
                         (scene->menu.place != registration::not_placed) == (fixture_.p != 0),
                     "natural score placement differs");
        // Kept for reread_saved_name to locate the saved name.
        place_ = scene->menu.place;
        capture("registration-start");
        for (int n = 0; n < 35; ++n) harness::refresh(front, harness::kHostShot);
        capture("registration-edit");
    }

    void full_route() {
        FrontEnd& front = f();
        enter_registration();
        const std::uint32_t p = fixture_.p;
        if (p == 2) {
            // Eight shot presses fill eight letters; the cursor must then be at 7 and the scene
            // still in its menu state.
            for (int n = 0; n < 8; ++n) harness::press_after_idle(front, harness::kHostShot);
            const registration::Scene* scene = front.registration_scene();
            require_view(scene != nullptr && scene->menu.cursor == 7 && scene->state == registration::Scene::state_menu,
                         "eight letters auto-saved before explicit Enter");
            capture("full-name");
        }
        harness::press_after_idle(front, harness::kHostShot);
        // Variant 1 sends Esc after one letter; the save must then have started the fade-out.
        if (p == 1) harness::press_after_idle(front, harness::kHostEsc);

        const registration::Scene* scene = front.registration_scene();
        require_view(scene != nullptr && scene->state == registration::Scene::state_fade_out &&
                         front.application.program == application::Program::maine,
                     "save did not precede registration blackout");
        std::error_code error;
        const fsys::path file = save_ / "ZEPHRA.SCR";
        // The file must be a regular file of exactly score_file::file_size bytes, with no
        // filesystem error.
        require_view(fsys::is_regular_file(file, error) && fsys::file_size(file, error) == score_file::file_size &&
                         !error,
                     "registration failed real writer close");

        // 17 refreshes without a verdict and the 18th with one: the verdict starts only once the
        // registration blackout ends.
        for (int n = 0; n < 17; ++n) {
            harness::refresh(front, 0);
            require_view(!front.score_route || !front.score_route->verdict_scene,
                         "verdict began before registration finished its blackout");
        }
        harness::refresh(front, 0);
        require_view(front.score_route && front.score_route->verdict_scene && front.registration_scene() == nullptr &&
                         front.application.generation == generation_ + 1,
                     "registration returned to OP before verdict");

        const auto verdict_waits = [&front] {
            return front.score_route && front.score_route->verdict_scene &&
                   front.score_route->verdict_scene->animation.state == maine::Animation::state_release;
        };
        for (int n = 0; n < 999 && !verdict_waits(); ++n) harness::refresh(front, harness::kHostShot);
        require_view(verdict_waits(), "score-route verdict did not reach release/press");
        capture("verdict");
        // Eight inherited held refreshes must not leave MAINE; only a fresh press after idle does.
        for (int n = 0; n < 8; ++n) harness::refresh(front, harness::kHostShot);
        require_view(front.application.program == application::Program::maine,
                     "inherited key escaped score-route verdict");
        harness::press_after_idle(front, harness::kHostShot);
        // At most 35 refreshes for the verdict to hand over to OP.
        for (int n = 0; n < 35 && front.application.program == application::Program::maine; ++n) {
            harness::refresh(front, 0);
        }
        const application::State& a = front.application;
        require_view(a.program == application::Program::op && !front.score_route && a.generation == generation_ + 2 &&
                         a.random.state == 1 && (!front.game || !front.sprites),
                     "verdict did not release score route and enter fresh OP");
        capture("fresh-op");

        // One line per score boundary: boundary code and frame.
        for (const maine::ScoreBoundary& boundary : front.score_boundaries) {
            flow_ << static_cast<std::int32_t>(boundary.boundary) << ' ' << boundary.frame << '\n';
        }
        flow_.flush();
        require_view(flow_.good(), "score route boundary journal failed");

        reread_saved_name();

        // Three confirms must start a second MAIN from frame 0 with no misses.
        for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
        require_view(front.screen == 2 && front.game && front.sprites && front.application.generation == generation_ + 3 &&
                         front.game->frame == 0 && front.application.misses == 0,
                     "fresh OP failed second MAIN initialization");

        std::cout << "SCORE_ROUTE " << name_ << " score_digits=";
        for (const std::uint8_t digit : statistics_.score_digits) std::cout << unsigned{digit};
        std::cout << " std=" << statistics_.stage_frames << " frames=" << statistics_.frames
                  << " gameover_ticks=" << ticks_ << " fresh_op=1 second_main=1 muted=1\n";
        std::cout.flush();
        flow_.close();
    }

    void reread_saved_name() {
        score_file::HostStore store(save_);
        score_file::Section section{};
        // A nonzero rebuild result fails the check: the saved file must reopen cleanly with
        // independent keys.
        const std::uint8_t rebuilt =
            score_file::load_for(section, store.file, static_cast<std::uint8_t>(fixture_.c),
                                 static_cast<std::uint8_t>(fixture_.r), check_streams::independent_score_keys());
        require_view(rebuilt == 0, "score-only saved file failed independent reopen");
        const std::size_t letters = fixture_.p == 1 ? 1 : fixture_.p == 2 ? 8 : 0;
        if (letters == 0) return;
        require_view(place_ < 10, "saved natural name differs");
        // Names take nine bytes per place: place 2 starts at names_offset + 18.
        const std::size_t first = score_file::names_offset + 9 * std::size_t{place_};
        for (std::size_t k = 0; k < letters; ++k) {
            require_view(section[first + k] == kNameLetter, "saved natural name differs");
        }
    }

    // The committed score file is moved aside and its path made a directory before the save.
    void blocked_score_file() {
        FrontEnd& front = f();
        enter_registration();
        const fsys::path committed = dir_ / "committed-before";
        const fsys::path file = save_ / "ZEPHRA.SCR";
        // The committed file is kept aside so the check can confirm that the failed save neither
        // touched nor replaced it.
        fsys::rename(file, committed);
        fsys::create_directory(file);

        bool failed = false;
        try {
            // Only a runtime_error from the Esc save counts as the expected failure.
            harness::press_after_idle(front, harness::kHostEsc);
        } catch (const std::runtime_error&) {
            failed = true;
        }
        require_view(failed && front.score_route && front.score_route->failed && front.registration_scene() != nullptr &&
                         !front.score_route->verdict_scene &&
                         front.application.program == application::Program::maine &&
                         front.application.generation == generation_ + 1,
                     kBlockedSaveMessage);

        // One more held refresh must not move the route clock or the generator, and must leave
        // both paths as they were, so the failed save is not retried.
        const std::uint32_t clock = front.score_route->frame_count;
        const rng::Lcg32 random = front.application.random;
        harness::refresh(front, harness::kHostShot);
        std::error_code error;
        require_view(front.score_route && front.score_route->frame_count == clock &&
                         front.application.random == random && fsys::is_regular_file(committed, error) &&
                         fsys::is_directory(file, error),
                     kRetryMessage);

        write_failure("FAILED save " + std::to_string(clock) + " fresh_op=0 muted=1\n");
        std::cout << "SCORE_ROUTE_FAILED " << name_ << " save muted=1\n";
        std::cout.flush();
    }

    const TitleRun& run_;
    ScoreRouteFixture fixture_;
    std::string name_;
    fsys::path dir_;
    fsys::path save_;
    MainAssets assets_;
    std::unique_ptr<harness::CheckedWriter> trace_;
    std::ofstream flow_;
    std::unique_ptr<FrontEnd> front_;
    std::uint32_t generation_ = 0;
    std::uint32_t ticks_ = 0;
    std::uint8_t place_ = registration::not_placed;
    application::RunStatistics statistics_{};
};

}  // namespace

ScoreRouteFixture score_route_fixture(std::size_t n) {
    if (n >= kFixtureCount) throw std::out_of_range("score route fixture");
    // 14 fixtures a character: ranks 0, 2 and 3 with three variants each, rank 1 with five.
    ScoreRouteFixture fixture;
    // 14 fixtures per character: n = 20 gives c = 1 and k = 6; rank 0 takes 3 (k = 3), then rank 1
    // holds k, so r = 1 and p = 3. Variants 3 and 4 therefore exist only at rank 1.
    fixture.c = static_cast<std::uint32_t>(n / 14);
    std::size_t k = n % 14;
    for (std::uint32_t r = 0; r < 4; ++r) {
        const std::size_t variants = r == 1 ? 5 : 3;
        if (k < variants) {
            fixture.r = r;
            fixture.p = static_cast<std::uint32_t>(k);
            break;
        }
        k -= variants;
    }
    return fixture;
}

// For example c1-r1-p3.
std::string fixture_name(const ScoreRouteFixture& fixture) {
    return "c" + std::to_string(fixture.c) + "-r" + std::to_string(fixture.r) + "-p" + std::to_string(fixture.p);
}

void run_score_route_checks(const TitleRun& run, const std::filesystem::path& dir) {
    const fsys::path root(dir);
    // The root must not exist yet and the run must be muted; fixtures then run in index order, one
    // subdirectory each.
    require_view(check_streams::path_absent(root) && run.assets.muted, "use fresh muted score-route controls");
    fsys::create_directories(root);
    for (std::size_t n = 0; n < kFixtureCount; ++n) run_score_route_fixture(run, dir, score_route_fixture(n));
}

void run_score_route_fixture(const TitleRun& run, const std::filesystem::path& dir, const ScoreRouteFixture& fixture) {
    // A temporary runner whose front end is released at the end of run().
    ScoreRouteFixtureRun(run, fsys::path(dir), fixture).run();
}

void register_score_route_checks(TitleModes& modes) { modes["--score-route-checks"] = run_score_route_checks; }

}  // namespace vesk::portable::score_route_checks
