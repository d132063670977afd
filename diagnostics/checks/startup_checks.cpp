/*
 * Runs eleven start-up cases, each on its own front end whose save directory is a per-case folder
 * under the assets' save directory, in the phase read from the assets. In phase 0 a case first
 * seeds its configuration (completed, none or bad), finishes first setup when needed, and requires
 * that no score file exist until the title completes. In phase 1 a case reads the existing score
 * file first and requires start-up to leave it unchanged. Each case sends start-up events and
 * stereo audio to its own files, checks that menu input and repaints do not move the start-up, and
 * checks the stored configuration after OP exits. Case 0 of phase 0 also plays a game to Game
 * Over, quits through score registration and checks the fresh OP that follows.
 */
#include "diagnostics/checks/startup_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/restart_common.hpp"
#include "diagnostics/finite_stage.hpp"
#include "diagnostics/setup_driving.hpp"
#include "frontend/view_bmp.hpp"
#include "save/configuration.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace vesk::portable::startup_checks {

namespace {

namespace fs = std::filesystem;
using restart_checks::in_main;

constexpr const char* kStartupRead = "startup read failed";
constexpr const char* kNoMainScene = "MAIN scene is not active";
// Refreshes allowed for one start-up; reaching the limit fails the first start-up check.
constexpr unsigned kStartupLimit = 3000;
// Every host key bit held at once.
constexpr std::uint16_t kHoldAll = 0xFFFF;

enum class Seed { completed, none, bad };

struct StartupCase {
    unsigned number;
    unsigned music;
    unsigned effects;
    Seed seed;
    std::uint16_t held;
};

// Cases 0 to 8 complete setup with music c/3 and effects c%3; case 5, for example, gives music 1
// and effects 2 with every key held. Only case 0 holds nothing. Case 9 has no file and sets up
// music 2, effects 1; case 10 has a bad file and sets up music 0, effects 2.
StartupCase startup_case(unsigned c) {
    if (c == 9) return {c, 2, 1, Seed::none, 0};
    if (c == 10) return {c, 0, 2, Seed::bad, kHoldAll};
    return {c, c / 3, c % 3, Seed::completed, static_cast<std::uint16_t>(c == 0 ? 0 : kHoldAll)};
}

// What the start-up event hook counts in one case.
struct StartupCounts {
    unsigned logos = 0;
    unsigned title_loads = 0;
    unsigned completions = 0;
    // The random state the start-up held at its most recent completion.
    std::uint32_t published = 0;
};

// One case's front end, its outputs and what its hooks count.
class StartupCaseRun {
public:
    StartupCaseRun(const TitleRun& run, const fs::path& case_dir, const fs::path& case_save, unsigned phase,
                   const StartupCase& c)
        : run_(run), case_dir_(case_dir), case_save_(case_save), phase_(phase), case_(c) {}

    void run();

private:
    fs::path score_path() const { return case_save_ / "ZEPHRA.SCR"; }
    void open_front_end();
    void on_event(const op_startup::Event& event);
    void on_stereo(application::Program program, std::uint32_t generation,
                   const std::vector<pmd::StereoSample>& samples);
    // Cycles of the resident driver's PCM; capture and the fresh OP check compare this value
    // before and after.
    std::uint64_t chip_clock() const { return resident_->pcm.pcm.cycles(); }
    void capture(const char* name);
    unsigned run_startup();
    void ordinary_game();

    const TitleRun& run_;
    fs::path case_dir_;
    fs::path case_save_;
    unsigned phase_;
    StartupCase case_;
    MainAssets copy_;
    std::ofstream events_;
    std::ofstream state_;
    std::ofstream mixed_;
    std::unique_ptr<FrontEnd> front_;
    std::shared_ptr<sound::ResidentPmd> resident_;
    StartupCounts counts_;
};

// The hooks are installed before configuration and registration are enabled, so they see whatever
// those calls produce.
void StartupCaseRun::open_front_end() {
    copy_ = run_.assets;
    copy_.save_dir = case_save_;
    copy_.startup = true;
    copy_.stage0_std = finite_stage::startup_script();
    front_ = restart_checks::build_front_end(run_, copy_);
    // The opens are not checked here; the final good() test in run reports any failure.
    for (auto [stream, name] : {std::pair{&events_, "events.txt"}, {&state_, "state.txt"}, {&mixed_, "mixed.pcm"}}) {
        stream->open(case_dir_ / name, std::ios::binary | std::ios::trunc);
    }
    front_->stereo_observer = [this](application::Program program, std::uint32_t generation,
                                     const std::vector<pmd::StereoSample>& samples) {
        on_stereo(program, generation, samples);
    };
    front_->startup_observer = [this](const op_startup::Event& event) { on_event(event); };
    front_->enable_configuration();
    front_->enable_registration();
}

// Each line holds the generation, kind name, frame, a, b, c and hex payload. An unknown kind
// writes no name and sets failbit, so the final good() test fails.
void StartupCaseRun::on_event(const op_startup::Event& e) {
    FrontEnd& front = *front_;
    const auto kind = static_cast<std::uint32_t>(e.kind);
    events_ << front.application.generation << ' ';
    if (kind < op_startup::kind_count) {
        events_ << op_startup::kind_name(e.kind);
    } else {
        events_.setstate(std::ios::failbit);
    }
    events_ << ' ' << static_cast<std::uint32_t>(e.frame) << ' ' << e.a << ' ' << e.b << ' ' << e.c << ' '
            << restart_checks::hex_payload(e.payload) << '\n';
    switch (e.kind) {
        case op_startup::Kind::logo_complete:
            ++counts_.logos;
            // The logo flag must already be set by the time the logo reports completion.
            require_view(front.application.logo_shown != 0, "logo resident flag published after title");
            break;
        case op_startup::Kind::load:
            // Counts only loads of the title picture op5b.pi.
            if (e.payload == op_startup::text("op5b.pi")) ++counts_.title_loads;
            break;
        case op_startup::Kind::super_load:
            // With BGM on, the resident driver's answer to command 0x0500 must exceed 1 by the
            // super load.
            if (front.application.options.bgm != 0) {
                const auto& resident = front.timeline ? front.timeline->resident : nullptr;
                require_view(resident && resident->command(0x0500) > 1, "logo bypassed the actual PMD measure wait");
            }
            break;
        case op_startup::Kind::complete:
            ++counts_.completions;
            if (front.startup) counts_.published = front.startup->rng.state;
            // In phase 0, the first completion must still find no score file.
            if (phase_ == 0 && counts_.completions == 1) {
                require_view(!fs::exists(score_path()), "score published before startup returned");
            }
            break;
        default: break;
    }
}

void StartupCaseRun::on_stereo(application::Program program, std::uint32_t generation,
                               const std::vector<pmd::StereoSample>& samples) {
    // A header line in state.txt, then interleaved left/right 16-bit little-endian samples; for
    // example -2 becomes 0xFFFE and is written as FE FF.
    state_ << "PCM " << static_cast<unsigned>(program) << ' ' << generation << ' ' << samples.size() << '\n';
    std::vector<char> bytes;
    bytes.reserve(samples.size() * 4);
    for (const pmd::StereoSample& sample : samples) {
        for (const std::int16_t value : {sample.left, sample.right}) {
            const auto bits = static_cast<std::uint16_t>(value);
            bytes.push_back(static_cast<char>(bits & 0xFF));
            bytes.push_back(static_cast<char>(bits >> 8));
        }
    }
    mixed_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A capture steps nothing: two repaints give the same picture, and the process random state, the
// chip clock and the start-up scene's frame stay where they were.
void StartupCaseRun::capture(const char* name) {
    FrontEnd& front = *front_;
    const std::uint32_t random = front.application.random.state;
    const std::uint64_t clock = chip_clock();
    const bool had_startup = front.startup != nullptr;
    const std::int32_t frame = had_startup ? front.startup->frame : 0;
    front.repaint();
    // A copy of the first picture, so the second repaint is compared against it.
    const Frame first = front.frame;
    front.repaint();
    const bool same_picture = first.width == front.frame.width && first.height == front.frame.height &&
                              first.pixels == front.frame.pixels;
    // A start-up that ended before the capture counts as unchanged; one that existed must still
    // exist at the same frame.
    const bool same_frame = !had_startup || (front.startup && front.startup->frame == frame);
    require_view(same_picture && random == front.application.random.state && clock == chip_clock() && same_frame,
                 "repaint consumed startup state/audio time");
    write_bmp(case_dir_ / (std::string(name) + ".bmp"), front.frame);
}

// Refreshes with the case's held word until start-up ends or the limit is reached. In phase 0,
// every refresh that leaves start-up running must still find no score file.
unsigned StartupCaseRun::run_startup() {
    unsigned ticks = 0;
    while (front_->startup && ticks < kStartupLimit) {
        harness::refresh(*front_, case_.held);
        ++ticks;
        if (phase_ == 0 && front_->startup) {
            require_view(!fs::exists(score_path()), "score access/recreation preceded title completion");
        }
    }
    return ticks;
}

void StartupCaseRun::ordinary_game() {
    FrontEnd& front = *front_;
    // Three confirms from the menu must reach MAIN in generation 2 with the same resident driver
    // the start-up used.
    for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
    require_view(in_main(front) && front.application.generation == 2 && front.timeline &&
                     front.timeline->resident == resident_,
                 "startup did not enter ordinary MAIN");
    // At most 1000 refreshes until a Game Over scene appears.
    for (int n = 0; n < 1000; ++n) {
        require_view(front.game != nullptr, kNoMainScene);
        if (front.game->gameover) break;
        harness::refresh(front, 0);
    }
    require_view(front.game != nullptr, kNoMainScene);
    require_view(front.game->gameover != nullptr, "ordinary finite STD did not reach Game Over");
    capture("gameover");
    // Shot through the Game Over prompt, then Esc: quit into the score-only route.
    for (unsigned k = 0; in_main(front) && k != 650; ++k) {
        const std::uint16_t host = k == 113 ? harness::kHostEsc : (k >= 100 && k <= 108) ? harness::kHostShot : 0;
        harness::refresh(front, host);
    }
    require_view(front.score_route && front.application.program == application::Program::maine &&
                     front.application.generation == 3,
                 "ordinary Quit did not enter score-only MAINE");
    // 135 idle refreshes must reach a registration scene whose zero score is not placed.
    for (int n = 0; n < 135; ++n) harness::refresh(front, 0);
    const registration::Scene* entry = front.registration_scene();
    require_view(entry != nullptr && entry->menu.place == registration::not_placed, "zero-score registration placement");
    // Two idle refreshes and Esc, then 18 idle refreshes, must reach the verdict scene.
    for (const std::uint16_t host : {std::uint16_t{0}, std::uint16_t{0}, harness::kHostEsc}) harness::refresh(front, host);
    for (int n = 0; n < 18; ++n) harness::refresh(front, 0);
    require_view(front.score_route && front.score_route->verdict_scene, "registration did not admit verdict");
    // Shot until the verdict animation reaches release. The loop breaks at 1001 refreshes, but the
    // check accepts at most 999.
    unsigned n = 0;
    while (front.score_route && front.score_route->verdict_scene &&
           front.score_route->verdict_scene->animation.state != maine::Animation::state_release) {
        ++n;
        harness::refresh(front, harness::kHostShot);
        if (n == 1001) break;
    }
    require_view(n <= 999, "verdict release gate");
    {
        // Behind the front end's back: the fresh OP must read the file again before its title.
        configuration::HostStore store(case_save_);
        menu::Options options = store.options();
        // Lives 2 is written to the file directly, and the check after the fresh OP requires the
        // front end to show it.
        options.lives = 2;
        store.save(options, true);
    }
    // Idle, idle and shot, then up to 35 idle refreshes while MAINE remains.
    for (const std::uint16_t host : {std::uint16_t{0}, std::uint16_t{0}, harness::kHostShot}) harness::refresh(front, host);
    for (int n2 = 0; n2 < 35 && front.application.program == application::Program::maine; ++n2) {
        harness::refresh(front, 0);
    }
    // The fresh OP is generation 4 with a new start-up, the same resident driver and the logo flag
    // kept, and no game with sprites remains.
    require_view(front.application.program == application::Program::op && front.application.generation == 4 &&
                     front.startup && front.timeline && front.timeline->resident == resident_ &&
                     front.application.logo_shown != 0 && !(front.game && front.sprites),
                 "fresh OP startup/lifetimes");
    require_view(front.application.options.lives == 2, "fresh OP did not reload physical configuration before title");
    // The score bytes and chip clock before the fresh title; afterwards the bytes must match and
    // the clock must have moved on.
    const Bytes scores = restart_checks::read_whole(score_path(), kStartupRead);
    const std::uint64_t clock = chip_clock();
    // Refreshes 1 to 174 with every key held must leave start-up running, and the 175th must end
    // it. Across both start-ups there must be one logo, two completions and two title loads, with
    // random state 1 at the end.
    for (int k = 0; k < 174; ++k) {
        harness::refresh(front, kHoldAll);
        if (!front.startup) throw std::runtime_error("held key shortened fresh OP title");
    }
    harness::refresh(front, kHoldAll);
    require_view(!front.startup && counts_.logos == 1 && counts_.completions == 2 && counts_.title_loads == 2 &&
                     front.application.random.state == 1 &&
                     restart_checks::read_whole(score_path(), kStartupRead) == scores && chip_clock() > clock,
                 "fresh OP replayed logo/rekeyed score/reset audio");
    capture("fresh-op");
    state_ << "FRESH 175 " << front.application.generation << ' ' << front.application.random.state << '\n';
}

void StartupCaseRun::run() {
    fs::create_directories(case_dir_);
    fs::create_directories(case_save_);
    // Phase 0 writes the seed; phase 1 only reads the score file left in the save folder.
    if (phase_ == 0) seed_startup_case(case_save_, case_.number);
    Bytes before;
    if (phase_ == 1) before = restart_checks::read_whole(score_path(), kStartupRead);
    open_front_end();
    FrontEnd& front = *front_;
    require_view(front.application.logo_shown == 0, "new application inherited logo flag");
    // A missing or bad file must land in first setup, which is finished with the case's music and
    // effect modes.
    if (phase_ == 0 && case_.seed != Seed::completed) {
        require_view(front.setup && !front.startup, "missing/bad configuration skipped first setup");
        finish_setup_for_check(front, case_.music, case_.effects);
    }
    require_view(!front.setup && front.startup && !in_main(front), "startup was not admitted after configuration/setup");
    // Kept so the ordinary game and the fresh OP can require the same driver object.
    resident_ = front.timeline ? front.timeline->resident : nullptr;
    require_view(resident_ != nullptr, "startup lost resident driver");
    // Confirm and cancel during start-up must leave both the start-up and the process where they
    // were.
    front.input(menu::Input::confirm);
    front.input(menu::Input::cancel);
    require_view(front.startup && !in_main(front), "menu actions escaped startup");
    capture("initial");

    const unsigned ticks = run_startup();
    // The first start-up must finish within the limit, in generation 1 with zero OP frames and one
    // logo, one completion and one title load.
    require_view(ticks < kStartupLimit && counts_.logos == 1 && counts_.completions == 1 && counts_.title_loads == 1 &&
                     front.application.logo_shown != 0 && front.application.generation == 1 &&
                     front.application.op_frames == 0,
                 "first startup did not preserve logo/title/process boundaries");
    std::error_code error;
    // The error_code forms do not throw; a missing file fails is_regular_file, and the size must
    // be exactly 1960 bytes.
    require_view(fs::is_regular_file(score_path(), error) && fs::file_size(score_path(), error) == 1960,
                 "startup did not create/reopen ten score partitions");
    // Phase 1 requires unchanged score bytes and the random state published at completion.
    if (phase_ == 1) {
        require_view(restart_checks::read_whole(score_path(), kStartupRead) == before &&
                         front.application.random.state == counts_.published,
                     "host restart rekeyed valid scores");
    }
    capture("menu");
    state_ << "STARTUP " << ticks << ' ' << counts_.published << ' ' << front.application.random.state << '\n';
    if (phase_ == 0 && case_.number == 0) ordinary_game();
    // The window is closed only while still in OP; the stored setup must then be complete and hold
    // the case's modes.
    if (front.application.program == application::Program::op) front.close_window();
    const configuration::HostStore stored(case_save_);
    require_view(!stored.setup_pending() && stored.options().bgm == case_.music &&
                     stored.options().se == case_.effects,
                 "OP exit did not persist setup/configuration");
    for (std::ofstream* stream : {&events_, &state_, &mixed_}) stream->flush();
    require_view(events_.good() && state_.good() && mixed_.good(), "startup captures incomplete");
    std::cout << "STARTUP " << case_.number << " phase=" << phase_ << " ticks=" << ticks << " logos=" << counts_.logos
              << " muted=1\n";
    // Destroyed here, while the streams its hooks write to are still open.
    front_.reset();
}

}  // namespace

// A completed seed stores setup with lives 1; a bad seed writes the three bytes "bad"; no seed
// writes nothing.
void seed_startup_case(const fs::path& case_save, unsigned c) {
    const StartupCase seeded = startup_case(c);
    if (seeded.seed == Seed::completed) {
        configuration::HostStore store(case_save);
        store.complete_setup(static_cast<std::uint8_t>(seeded.music), static_cast<std::uint8_t>(seeded.effects));
        menu::Options options = store.options();
        options.lives = 1;
        store.save(options, true);
    } else if (seeded.seed == Seed::bad) {
        // Unchecked, a failed write would quietly turn this case into the one without a file.
        restart_checks::write_text(case_save / "PAVO.CFG", "bad", "startup fixture write failed");
    }
}

void run_startup_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fs::path dir(path);
    std::error_code error;
    // Fresh only when the status reports not_found; any other error leaves it false.
    const bool fresh = fs::status(dir, error).type() == fs::file_type::not_found;
    require_view(run.assets.muted && run.assets.startup_pictures && run.assets.pmd_profile.has_value() && fresh,
                 "startup checks require fresh muted outputs and a resident profile");
    // The phase is read before the check directory is prepared.
    const unsigned phase = restart_checks::read_phase(run.assets, "startup restart phase missing");
    harness::prepare_check_directory(dir, "startup checks require fresh muted outputs and a resident profile");
    const fs::path save(run.assets.save_dir);
    // Cases 0 to 10, each with its output under path and its save folder under the assets' save
    // directory.
    for (unsigned c = 0; c <= 10; ++c) {
        const std::string name = std::to_string(c);
        StartupCaseRun(run, dir / name, save / name, phase, startup_case(c)).run();
    }
    std::cout.flush();
}

}  // namespace vesk::portable::startup_checks
