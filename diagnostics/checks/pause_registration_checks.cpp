// --pause-checks and --registration-checks: the two places where MAIN and MAINE hand control back
// to a fresh OP through the resident state.
//
// Pause fixtures p-k: pass p plays character p; case k ends the pause with a second Esc (0),
// shot (1, resume), Down then shot (2, quit) or the extra host bit (3, immediate quit). The pause
// must freeze the game exactly, resume exactly one game frame later, or quit into a fresh OP that
// starts a second game.
//
// Registration fixtures c-d-k: a finished run of character c at difficulty d (4 the Extra stage)
// seeded into the name entry with entry variant k (0 one letter, 1 eight letters, 2 one letter
// with Turbo off), saved, read back by an independent store, then a fresh OP and a new game.

#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/checks/flow_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "frontend/view_bmp.hpp"
#include "main/score.hpp"
#include "pc98/random_lcg.hpp"
#include "save/configuration.hpp"
#include "save/host_score.hpp"
#include "save/score_file.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace vesk::portable::flow_checks {

namespace {

namespace fsys = std::filesystem;

// The front end receives the address of `assets`; both fixtures keep that MainAssets as a local
// that outlives the front end.
std::unique_ptr<FrontEnd> private_front(const TitleRun& run, const MainAssets& assets) {
    const TitleInputs& in = run.inputs;
    return std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);
}

// The frozen values of a paused game.
struct PausedValues {
    std::uint32_t frame = 0;
    std::uint32_t score = 0;
    rng::Lcg32 process;
    std::array<std::uint8_t, 256> ring{};

    // The defaulted equality compares all four members, the 256 ring bytes included.
    friend bool operator==(const PausedValues&, const PausedValues&) = default;
};

PausedValues paused_values(const FrontEnd& f) {
    require_view(f.game != nullptr, "MAIN scene is not active");
    const gameplay::State& g = *f.game;
    // The score is the digits as a number plus the pending delta, so a change not yet folded into
    // the digits still shows.
    return {g.frame, score::numeric_units(g.score.score_digits) + g.score.score_delta, f.application.random, g.ring.bytes};
}

bool pause_active(const FrontEnd& f) { return f.pause.has_value(); }

void run_pause_fixture(const TitleRun& run, const fsys::path& dir, unsigned p, unsigned k) {
    const std::string name = std::to_string(p) + "-" + std::to_string(k);
    const fsys::path save = dir / name;
    fsys::create_directories(save);
    // The configuration record is written into the fixture folder before the front end is built
    // over it.
    const Bytes config = configuration::save(Bytes(configuration::record_size, 0),
                                             configuration::encode(menu::Options{1, 3, 2, 2, 1, 1}), true);
    harness::write_check_file(save / "PAVO.CFG", config, "pause fixture CFG write failed",
                              "pause fixture CFG write failed");
    MainAssets assets = run.assets;
    assets.save_dir = save;
    std::unique_ptr<FrontEnd> front = private_front(run, assets);
    FrontEnd& f = *front;
    f.enable_registration();
    f.enable_configuration();
    f.input(menu::Input::confirm);
    // Start, then Right for character 1 only, then confirms for character and shot type.
    if (p == 1) f.input(menu::Input::right);
    f.input(menu::Input::confirm);
    f.input(menu::Input::confirm);

    // Eighty idle ticks of play before the pause is tried.
    for (int n = 0; n < 80; ++n) harness::refresh(f, 0);
    const PausedValues before = paused_values(f);
    const std::uint32_t generation = f.application.generation;
    // The menu-level cancel must report that it did not act; MAIN is paused only through the host
    // Esc word below.
    require_view(!f.input(menu::Input::cancel), "Esc closed MAIN");
    // Esc is held for nine ticks; the pause must be open and the game frame unchanged.
    for (int n = 0; n < 9; ++n) harness::refresh(f, harness::kHostEsc);
    require_view(pause_active(f) && f.game && f.game->frame == before.frame, "held Esc advanced actors");
    for (int n = 0; n < 8; ++n) harness::refresh(f, 0);
    require_view(pause_active(f) && paused_values(f) == before, "pause changed actor/score/RNG state");

    f.repaint();
    write_bmp(dir / (name + "-menu.bmp"), f.frame);
    harness::write_check_file(dir / (name + "-tram.bin"), f.pause_text.bytes(), "pause fixture TRAM write failed",
                              "pause fixture TRAM write failed");
    if (k == 2) {
        for (int n = 0; n < 3; ++n) harness::refresh(f, harness::kHostDown);
        for (int n = 0; n < 3; ++n) harness::refresh(f, 0);
        require_view(pause_active(f) && f.pause->selection == 1, "pause selection did not toggle once");
        f.repaint();
        write_bmp(dir / (name + "-quit-selected.bmp"), f.frame);
    }

    // k = 0 releases with Esc, k = 3 with the extra host bit, and k = 1 and 2 with shot.
    const std::uint16_t release = k == 0 ? harness::kHostEsc : k == 3 ? harness::kHostExtra : harness::kHostShot;
    for (int n = 0; n < 4 && pause_active(f); ++n) harness::refresh(f, release);
    // Only k = 3 must leave the pause while the release word is still held; the others must wait
    // for idle ticks.
    bool quit_path = k == 3;
    if (k == 3) {
        require_view(!pause_active(f), "pause did not return");
    } else {
        require_view(pause_active(f), "pause skipped final release");
        for (int n = 0; n < 4 && pause_active(f); ++n) harness::refresh(f, 0);
        require_view(!pause_active(f), "pause did not return");
        // Only k = 2 quits, because its Down moved the selection to 1 before the shot.
        quit_path = k == 2;
    }
    if (quit_path) {
        // Quitting must raise the generation by exactly one and release the game or sprite owner.
        require_view(f.application.program == application::Program::op && f.application.generation == generation + 1 &&
                         (!f.game || !f.sprites),
                     "pause Quit did not replace MAIN with fresh OP");
        for (int n = 0; n < 3; ++n) f.input(menu::Input::confirm);
        // Starting again must reach MAIN two generations after the paused game.
        require_view(f.screen == 2 && f.game && f.application.generation == generation + 2,
                     "pause Quit did not permit second MAIN");
        harness::refresh(f, 0);
        require_view(!pause_active(f), "second MAIN retained pause state");
    } else {
        // Resuming keeps the generation and must advance exactly one frame, for example frame 80
        // paused becomes 81.
        require_view(f.screen == 2 && f.game && f.application.generation == generation &&
                         f.game->frame == before.frame + 1,
                     "pause resumed frame more than once");
    }
    std::cout << "PAUSE fixture=" << name << " quit=" << (quit_path ? 1 : 0) << " frozen_frame=" << before.frame
              << " generation=" << f.application.generation << " actor_rng_frozen=1 muted=1" << std::endl;
}

// Runs one registration fixture: name entry or acknowledgement, save, blackout, independent reopen
// of the saved file, then a new game from the fresh OP.
void run_registration_fixture(const TitleRun& run, const fsys::path& dir, unsigned c, unsigned d, unsigned k) {
    const std::string name = std::to_string(c) + "-" + std::to_string(d) + "-" + std::to_string(k);
    const fsys::path save = dir / name;
    MainAssets assets = run.assets;
    assets.save_dir = save;  // the score store creates it when it commits
    std::unique_ptr<FrontEnd> front = private_front(run, assets);
    FrontEnd& f = *front;
    f.enable_registration();
    f.seed_registration_fixture(c, d, k);
    const std::uint32_t generation = f.application.generation;

    for (int n = 0; n < 35; ++n) harness::refresh(f, 0);
    f.repaint();
    write_bmp(dir / (name + "-table.bmp"), f.frame);
    const registration::Scene* scene = f.registration_scene();
    require_view(scene != nullptr, "non-entry scene did not wait for acknowledgement");
    // In state_menu the name is typed: eight shot presses for k = 1, one otherwise, then shot for
    // k = 1 or Esc to finish.
    if (scene->state == registration::Scene::state_menu) {
        for (unsigned n = 0; n < (k == 1 ? 8u : 1u); ++n) harness::press_after_idle(f, harness::kHostShot);
        f.repaint();
        write_bmp(dir / (name + "-name.bmp"), f.frame);
        harness::press_after_idle(f, k == 1 ? harness::kHostShot : harness::kHostEsc);
    } else {
        // Any other scene must wait in state_release and is acknowledged with the dialog key.
        require_view(scene->state == registration::Scene::state_release,
                     "non-entry scene did not wait for acknowledgement");
        harness::press_after_idle(f, harness::kHostDialog);
    }
    scene = f.registration_scene();
    require_view(scene != nullptr && scene->state == registration::Scene::state_fade_out,
                 "fixture did not save and start final blackout");

    // Seventeen blackout ticks stay in MAINE; the eighteenth must enter a fresh OP with random
    // state 1.
    for (int n = 0; n < 17; ++n) harness::refresh(f, 0);
    require_view(f.application.program == application::Program::maine, "fresh OP entered before blackout");
    harness::refresh(f, 0);
    require_view(f.application.program == application::Program::op && f.application.generation == generation + 1 &&
                     f.application.random.state == 1 && f.registration_scene() == nullptr && (!f.game || !f.sprites),
                 "registration did not release owners and enter fresh OP");
    write_bmp(dir / (name + "-op.bmp"), f.frame);

    // A separate store over the same folder, decoded with independent keys, so a file readable
    // only by the writer fails here.
    score_file::HostStore store(save);
    score_file::Section section{};
    const std::uint8_t rebuilt = score_file::load_for(section, store.file, static_cast<std::uint8_t>(c),
                                                      static_cast<std::uint8_t>(d), check_streams::independent_score_keys());
    require_view(rebuilt == 0, "host score failed checksum on independent reopen");
    // The name byte is checked for every case except variant 2 below the Extra difficulty.
    if (!(k == 2 && d < 4)) {
        require_view(section[score_file::names_offset] == 0xAA, "partial/full name missing after host reopen");
    }

    // Three confirms must start MAIN at stage 0 with fresh owners, two generations after the
    // seeded run.
    for (int n = 0; n < 3; ++n) f.input(menu::Input::confirm);
    require_view(f.screen == 2 && f.game && f.sprites && f.application.generation == generation + 2 &&
                     f.main_stage == 0,
                 "fresh OP could not start a new MAIN with fresh resources");
    std::cout << "REGISTRATION fixture=" << name << " generation=" << generation << " save_bytes=" << store.image().size()
              << " fresh_op=1 second_main=1 muted=1\n";
    std::cout.flush();
}

}  // namespace

void run_pause_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fsys::path dir(path);
    harness::prepare_check_directory(dir, "pause checks require fresh headless outputs");
    // Two characters by four ways of ending the pause give eight fixtures.
    for (unsigned p = 0; p < 2; ++p) {
        for (unsigned k = 0; k < 4; ++k) run_pause_fixture(run, dir, p, k);
    }
}

void run_registration_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fsys::path dir(path);
    harness::prepare_check_directory(dir, "registration checks need a fresh output directory");
    // Two characters, five difficulties and three entry variants give thirty fixtures.
    for (unsigned c = 0; c < 2; ++c) {
        for (unsigned d = 0; d < 5; ++d) {
            for (unsigned k = 0; k < 3; ++k) run_registration_fixture(run, dir, c, d, k);
        }
    }
}

}  // namespace vesk::portable::flow_checks
