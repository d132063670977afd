/*
 * Drives OP's first-run setup through real front ends and checks what it does to the resident
 * options and to the configuration and score files. run_setup_checks reads the phase and runs the
 * nine music/effects cases, each with its own front end over its own case save folder; an observer
 * writes every setup event to events.txt. Phase 0 runs first_start for each case and phase 1 runs
 * restart. After phase 0, three more fixtures (interrupted, failed write, fresh OP) open front
 * ends that are kept in one vector, so all of them stay alive until the last fixture ends. Each
 * check is a require_view condition with its own failure message.
 */
#include "diagnostics/checks/setup_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/restart_common.hpp"
#include "diagnostics/setup_driving.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vesk::portable::setup_checks {

namespace {

namespace fs = std::filesystem;
using restart_checks::in_main;

// Used both for the muted and absent-DIR precondition and by prepare_check_directory, so either
// refusal reads the same.
constexpr const char* kSetupGuard = "setup checks require fresh muted outputs";
// The read and write labels are passed to every restart_checks file helper and to the events
// writer, so a failure names the direction that failed.
constexpr const char* kSetupRead = "setup read";
constexpr const char* kSetupWrite = "setup write";

// The fresh-op fixture's two records: setup done (rank 1, music 2, effects 1), then the marker.
const Bytes kFreshDone = {0x01, 0x03, 0x02, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0A};
// fresh_op_fixture writes this over the done record while the demo runs, so the next OP can only
// find it by reading the disk.
const Bytes kFreshMarker = {0xFF, 0x03, 0x02, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x07};

// True while setup waits for a key release or a press, the state that the first 38 refreshes must
// reach before any answer is given.
bool setup_waits_for_keys(const op_setup::Scene& scene) {
    return scene.phase == op_setup::Scene::Phase::release || scene.phase == op_setup::Scene::Phase::press;
}

// In these checks, closing the window is the step that commits the configuration: the file is
// required unchanged before this call and is copied right after it. When the program is no longer
// OP, the close is skipped.
void leave_op(FrontEnd& front) {
    if (front.application.program == application::Program::op) front.close_window();
}

void refreshes(FrontEnd& front, unsigned count, std::uint16_t host) {
    for (unsigned n = 0; n < count; ++n) harness::refresh(front, host);
}

// One events.txt line: the kind name, the frame, the four values and the payload in hex, separated
// by spaces.
std::string setup_event_line(const op_setup::Event& e) {
    return std::string(op_setup::kind_name(e.kind)) + ' ' + std::to_string(static_cast<std::uint32_t>(e.frame)) +
           ' ' + std::to_string(e.a) + ' ' + std::to_string(e.b) + ' ' + std::to_string(e.c) + ' ' +
           std::to_string(e.d) + ' ' + restart_checks::hex_payload(e.payload) + '\n';
}

// Phase 0 case. Snapshots both files, requires the 0xFF sentinel rank byte with OP's frame counter
// at 0 and the RNG state at 1, then shows that menu keys are swallowed. It answers setup and
// requires the options to change at once while both files stay as they were until leave_op.
// before.cfg and exit.cfg bracket the commit.
void first_start(FrontEnd& front, const fs::path& case_dir, const fs::path& case_save, unsigned b, unsigned s) {
    require_view(front.setup && !in_main(front) && front.application.program == application::Program::op,
                 "first setup startup owner missing");
    const Bytes config = restart_checks::read_whole(case_save / "PAVO.CFG", kSetupRead);
    const Bytes scores = restart_checks::read_whole(case_save / "ZEPHRA.SCR", kSetupRead);
    restart_checks::write_whole(case_dir / "before.cfg", config, kSetupWrite);
    require_view(!config.empty() && config[0] == 0xFF && front.application.op_frames == 0 &&
                     front.application.random.state == 1,
                 "setup sentinel/RNG isolation");
    // On the title menu, confirm and cancel would act; setup must take both without entering MAIN.
    front.input(menu::Input::confirm);
    front.input(menu::Input::cancel);
    require_view(front.setup && !in_main(front), "menu actions bypassed setup");
    restart_checks::write_view(front, case_dir / "black.bmp");
    refreshes(front, 38, 0);
    require_view(front.setup && setup_waits_for_keys(*front.setup), "setup window did not open in original38refreshes");
    restart_checks::write_view(front, case_dir / "bgm.bmp");
    finish_setup_for_check(front, b, s);
    restart_checks::write_view(front, case_dir / "menu.bmp");
    const menu::Options& chosen = front.application.options;
    // The rank ends at 1 whatever the file held. op_frames still at 0 shows that setup did not run
    // OP's own counter.
    require_view(chosen.rank == 1 && chosen.bgm == b && chosen.se == s && front.application.op_frames == 0,
                 "setup selected options/resident seed");
    require_view(restart_checks::read_whole(case_save / "PAVO.CFG", kSetupRead) == config,
                 "setup saved before OP exit/entry");
    require_view(restart_checks::read_whole(case_save / "ZEPHRA.SCR", kSetupRead) == scores &&
                     front.menu.extra_available,
                 "setup lost physical score/unlock");
    leave_op(front);
    restart_checks::copy_whole(case_save / "PAVO.CFG", case_dir / "exit.cfg", kSetupRead, kSetupWrite);
}

void restart(FrontEnd& front, const fs::path& case_dir, const fs::path& case_save, unsigned b, unsigned s) {
    // Phase 1 case: the file saved in phase 0 must leave no setup and the menu already holding b
    // and s.
    require_view(!front.setup && front.menu.options.bgm == b && front.menu.options.se == s,
                 "setup repeats after committed restart");
    // Three confirms start a game from the title; it must run at difficulty 1 with the saved
    // modes.
    for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
    require_view(in_main(front) && front.game->difficulty == 1 && front.application.options.bgm == b &&
                     front.application.options.se == s,
                 "restart MAIN setup options");
    restart_checks::copy_whole(case_save / "PAVO.CFG", case_dir / "restarted.cfg", kSetupRead, kSetupWrite);
    restart_checks::write_view(front, case_dir / "main.bmp");
}

void run_case(const TitleRun& run, const fs::path& dir, const fs::path& save, unsigned phase, unsigned b,
              unsigned s) {
    // For example, b=1 and s=2 give "b1-s2".
    const std::string name = "b" + std::to_string(b) + "-s" + std::to_string(s);
    const auto [case_dir, case_save] = restart_checks::make_case_folders(dir, save, name, phase);
    // A copy of the assets, so this case's save_dir points at its own folder and run.assets stays
    // untouched.
    MainAssets copy = run.assets;
    copy.save_dir = case_save;
    auto front = restart_checks::build_front_end(run, copy);
    harness::CheckedWriter events(case_dir / "events.txt", kSetupWrite, kSetupWrite);
    // The lambda holds events by reference; it is installed before the enable calls, so the
    // journal covers everything they start.
    front->setup_observer = [&events](const op_setup::Event& e) { events.write(setup_event_line(e)); };
    front->enable_configuration();
    front->enable_registration();
    if (phase == 1) {
        restart(*front, case_dir, case_save, b, s);
    } else {
        first_start(*front, case_dir, case_save, b, s);
    }
    std::cout << "SETUP bgm=" << b << " se=" << s << " phase=" << phase << " muted=1\n";
    events.close();
}

// 42 idle refreshes, one dialog-host refresh and 45 more bring setup to the effects question
// (submenu 1). Leaving OP there must leave the 0xFF rank on disk. A second front end over the same
// save must then start again at the music question (submenu 0) before being finished with music 2,
// effects 1.
void interrupted_fixture(const TitleRun& run, MainAssets& copy, const fs::path& folder,
                         std::vector<std::unique_ptr<FrontEnd>>& fronts) {
    const fs::path save = folder / "save";
    fs::create_directories(save);
    copy.save_dir = save;
    // The front end lives on in `fronts`, so the first one is still alive when the second opens
    // over the same save.
    FrontEnd& first = *fronts.emplace_back(restart_checks::open_front_end(run, copy));
    refreshes(first, 42, 0);
    harness::refresh(first, harness::kHostDialog);
    refreshes(first, 45, 0);
    require_view(first.setup && first.setup->submenu == 1, "interrupted setup did not reach SE");
    leave_op(first);
    const Bytes left = restart_checks::read_whole(save / "PAVO.CFG", kSetupRead);
    require_view(!left.empty() && left[0] == 0xFF, "unfinished setup published normal rank");
    FrontEnd& second = *fronts.emplace_back(restart_checks::open_front_end(run, copy));
    require_view(second.setup && second.setup->submenu == 0, "unfinished setup restart skipped BGM");
    finish_setup_for_check(second, 2, 1);
    leave_op(second);
    restart_checks::copy_whole(save / "PAVO.CFG", folder / "exit.cfg", kSetupRead, kSetupWrite);
}

void failed_fixture(const TitleRun& run, MainAssets& copy, const fs::path& folder,
                    std::vector<std::unique_ptr<FrontEnd>>& fronts) {
    const fs::path save = folder / "save";
    fs::create_directories(save);
    copy.save_dir = save;
    FrontEnd& front = *fronts.emplace_back(restart_checks::open_front_end(run, copy));
    fail_pending_setup_save(front, save);
    restart_checks::write_text(folder / "rejected.txt", "program=op setup=1 main=0 muted=1\n", kSetupWrite);
}

// Seeds a finished setup record and the run's score file, then idles 659 refreshes into the demo.
// While MAIN runs, it writes the marker; Esc plus 171 refreshes must land back in OP with setup
// showing, which is then answered with music 1, effects 2.
void fresh_op_fixture(const TitleRun& run, MainAssets& copy, const fs::path& folder, const fs::path& run_save,
                      std::vector<std::unique_ptr<FrontEnd>>& fronts) {
    const fs::path save = folder / "save";
    fs::create_directories(save);
    fs::copy_file(run_save / "scores.SCR", save / "ZEPHRA.SCR");
    restart_checks::write_whole(save / "PAVO.CFG", kFreshDone, kSetupWrite);
    copy.save_dir = save;
    FrontEnd& front = *fronts.emplace_back(restart_checks::open_front_end(run, copy));
    refreshes(front, 659, 0);
    require_view(in_main(front), "setup fresh-OP control did not enter idle demo");
    restart_checks::write_whole(save / "PAVO.CFG", kFreshMarker, kSetupWrite);
    harness::refresh(front, harness::kHostEsc);
    refreshes(front, 171, 0);
    require_view(front.application.program == application::Program::op && front.setup,
                 "fresh OP ignored physical rankFF");
    finish_setup_for_check(front, 1, 2);
    leave_op(front);
    restart_checks::copy_whole(save / "PAVO.CFG", folder / "exit.cfg", kSetupRead, kSetupWrite);
}

}  // namespace

std::string fail_pending_setup_save(FrontEnd& front, const fs::path& save) {
    constexpr const char* crossed = "failed pending config save crossed OP boundary";
    // Removing the file first lets create_directory take its name, so the pending commit has
    // nowhere to write.
    fs::remove(save / "PAVO.CFG");
    fs::create_directory(save / "PAVO.CFG");
    require_view(front.application.program == application::Program::op, crossed);
    std::string caught;
    bool failed = false;
    // Only std::runtime_error is caught; anything else leaves the function. If close_window
    // returns normally, `failed` stays false and the next check throws.
    try {
        front.close_window();
    } catch (const std::runtime_error& error) {
        failed = true;
        caught = error.what();
    }
    require_view(failed && front.application.program == application::Program::op && front.setup && !in_main(front),
                 crossed);
    require_view(!restart_checks::pending_commit_left(save), "setup failed-save temporary survived");
    return caught;
}

void run_setup_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fs::path dir(path);
    std::error_code error;
    // The error_code overload keeps fs::status from throwing when DIR is missing; that case
    // reports not_found, the only type accepted.
    require_view(run.assets.muted && fs::status(dir, error).type() == fs::file_type::not_found, kSetupGuard);
    const unsigned phase = restart_checks::read_phase(run.assets, "setup check phase");
    harness::prepare_check_directory(dir, kSetupGuard);
    const fs::path save(run.assets.save_dir);
    for (unsigned b = 0; b < 3; ++b) {
        for (unsigned s = 0; s < 3; ++s) run_case(run, dir, save, phase, b, s);
    }
    // Only phase 0 runs the three extra fixtures.
    if (phase != 0) return;
    // The fixtures share this copy; each sets its own save_dir before opening its front end.
    MainAssets copy = run.assets;
    std::vector<std::unique_ptr<FrontEnd>> fronts;  // all four live until the fixtures are done
    interrupted_fixture(run, copy, dir / "interrupted", fronts);
    failed_fixture(run, copy, dir / "failed", fronts);
    fresh_op_fixture(run, copy, dir / "fresh-op", save, fronts);
    std::cout << "SETUP_INTERRUPTED restart=1 failed_writer=1 fresh_op=1 muted=1\n";
    std::cout.flush();
}

}  // namespace vesk::portable::setup_checks
