/*
 * Configuration checks with a phase: for ranks 0 to 3 and routes 0 and 1, each case opens a front
 * end on its own save folder. In phase 0 a case sets options through the menu, enters MAIN by
 * confirming (route 0) or through a demo (route 1), and keeps copies of PAVO.CFG before, during
 * and after. Phase 1 is a later run on the same folders that checks the reload. Phase 0 also
 * unlocks Extra from a score fixture and runs four fixtures where PAVO.CFG is a directory, so the
 * save must fail without leaving OP. restart_checks supplies the case folders, front ends and file
 * I/O.
 */
#include "diagnostics/checks/configuration_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/restart_common.hpp"
#include "diagnostics/setup_driving.hpp"
#include "save/configuration.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace vesk::portable::configuration_checks {

namespace {

namespace fs = std::filesystem;
using restart_checks::in_main;

constexpr const char* kConfigGuard = "configuration controls need fresh muted outputs";
constexpr const char* kConfigRead = "configuration capture read";
constexpr const char* kConfigWrite = "configuration capture write";
constexpr const char* kNoMain = "MAIN scene is not active";

bool in_op(const FrontEnd& front) { return front.application.program == application::Program::op; }

void config_refreshes(FrontEnd& front, unsigned count, std::uint16_t host) {
    for (unsigned n = 0; n < count; ++n) harness::refresh(front, host);
}

void confirm_three(FrontEnd& front) {
    for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
}

void answer_setup_if_asked(FrontEnd& front) {
    // Setup only appears on some front ends; it is answered the same way each time so every case
    // reaches the title.
    if (front.setup) finish_setup_for_check(front, 2, 1);
}

menu::Options expected_options(unsigned r, unsigned k, unsigned phase) {
    // In phase 1 the music byte expected for route 1 is (r + 1) % 3, the byte demo_route wrote to
    // disk; for route 0, (r + 0) % 3 equals the phase 0 value. Example: r = 2, k = 1, phase 1
    // gives {2, 4, 2, 0, 1, 1}.
    const unsigned music = phase == 0 ? r % 3 : (r + k) % 3;
    return menu::Options{static_cast<std::uint8_t>(r),           static_cast<std::uint8_t>(6 - r),
                         static_cast<std::uint8_t>(r % 3),       static_cast<std::uint8_t>(music),
                         static_cast<std::uint8_t>((3 - r) % 3), static_cast<std::uint8_t>(r % 2 == 0 ? 1 : 0)};
}

// The title menu's cursor moved to `item`: at most a full turn of the six items.
void move_title_cursor(FrontEnd& front, std::uint8_t item, menu::Input input) {
    // Bounded at six presses, so an item the cursor never reaches ends the loop instead of
    // spinning.
    for (int n = 0; n < 6 && front.menu.cursor != item; ++n) front.input(input);
}

// From the title menu into the option menu, each row stepped right until it shows the wanted
// byte (at most seven presses: the eighth fails with `wrap`), back to the title, cursor on `item`.
void set_options_through_menu(FrontEnd& front, const menu::Options& wanted, std::uint8_t item, const char* wrap) {
    move_title_cursor(front, menu::item_options, menu::Input::down);
    front.input(menu::Input::confirm);
    const configuration::OptionBytes target = configuration::encode(wanted);
    for (std::size_t row = 0; row < target.size(); ++row) {
        // Rows are compared in encoded form, so the match is on the byte that is saved, not on the
        // menu's own values.
        for (int presses = 0; configuration::encode(front.menu.options)[row] != target[row]; ++presses) {
            if (presses == 7) throw std::runtime_error(wrap);
            front.input(menu::Input::right);
        }
        front.input(menu::Input::down);
    }
    front.input(menu::Input::cancel);
    move_title_cursor(front, item, menu::Input::up);
}

// Route 1 after "live.cfg": the demo plays its own settings; the file's music byte changes on disk
// while it runs, and the OP that follows must read it back; quitting then saves.
void demo_route(FrontEnd& front, const fs::path& case_save, unsigned r, const menu::Options& expected) {
    require_view(front.game != nullptr, kNoMain);
    require_view(front.game->difficulty == 2 && front.game->turbo == 1, "demo config local override");
    // Esc is sent here to leave the demo while the file on disk is being changed.
    harness::refresh(front, harness::kHostEsc);
    Bytes record = restart_checks::read_whole(case_save / "PAVO.CFG", kConfigRead);
    require_view(record.size() >= configuration::record_size, kConfigRead);
    record[3] = static_cast<std::uint8_t>((r + 1) % 3);
    unsigned sum = 0;
    for (int n = 0; n < 6; ++n) sum += record[n];
    // Byte 9 is refreshed to the low byte of the sum of bytes 0 to 5, so the edited record still
    // passes the check it is read back with.
    record[9] = static_cast<std::uint8_t>(sum);
    restart_checks::write_whole(case_save / "PAVO.CFG", record, kConfigWrite);
    config_refreshes(front, 171, 0);
    menu::Options reloaded = expected;
    reloaded.bgm = static_cast<std::uint8_t>((r + 1) % 3);
    require_view(in_op(front) && front.menu.options == reloaded, "fresh OP did not reload closed configuration");
    front.input(menu::Input::cancel);
}

// Route 0 after "live.cfg": the game runs the options, and a second front end built while it runs
// sees them saved.
void game_route(const TitleRun& run, const MainAssets& copy, FrontEnd& front, const menu::Options& expected) {
    require_view(front.game != nullptr, kNoMain);
    require_view(front.game->difficulty == expected.rank && front.game->turbo == expected.turbo &&
                     front.application.start_lives == expected.lives &&
                     front.application.start_bombs == expected.bombs,
                 "ordinary MAIN configuration");
    harness::refresh(front, 0);
    // The second front end reads the same save folder while the first is still in MAIN.
    auto second = restart_checks::open_front_end(run, copy);
    require_view(second->menu.options == expected, "configuration object restart");
    // A second front end left in OP has its window closed.
    if (in_op(*second)) second->close_window();
}

void run_case(const TitleRun& run, const fs::path& dir, const fs::path& save, unsigned phase, unsigned r,
              unsigned k) {
    const std::string name = "r" + std::to_string(r) + "-k" + std::to_string(k);
    // Folders are named per case, for example r2-k1, so phase 1 finds the files phase 0 left.
    const auto [case_dir, case_save] = restart_checks::make_case_folders(dir, save, name, phase);
    MainAssets copy = run.assets;
    copy.save_dir = case_save;
    auto front = restart_checks::open_front_end(run, copy);
    answer_setup_if_asked(*front);
    const menu::Options expected = expected_options(r, k, phase);
    if (phase == 1) {
        require_view(front->menu.options == expected, "separate-process configuration reload");
        confirm_three(*front);
        require_view(in_main(*front) && front->application.options == expected, "restarted MAIN options");
        restart_checks::copy_whole(case_save / "PAVO.CFG", case_dir / "restarted.cfg", kConfigRead, kConfigWrite);
    } else {
        const Bytes before = restart_checks::read_whole(case_save / "PAVO.CFG", kConfigRead);
        restart_checks::write_whole(case_dir / "before.cfg", before, kConfigWrite);
        set_options_through_menu(*front, expected, menu::item_start, "configuration menu control wrap");
        // Moving through the menu must not write PAVO.CFG; only leaving for MAIN may.
        require_view(restart_checks::read_whole(case_save / "PAVO.CFG", kConfigRead) == before,
                     "configuration saved before real boundary");
        if (k == 0) {
            confirm_three(*front);
        } else {
            harness::refresh(*front, harness::kHostEsc);
            // Route 1 reaches MAIN by idling after Esc instead of confirming.
            config_refreshes(*front, 640 + 1 + 18, 0);
        }
        require_view(in_main(*front), "configuration MAIN entry");
        restart_checks::copy_whole(case_save / "PAVO.CFG", case_dir / "live.cfg", kConfigRead, kConfigWrite);
        if (k == 1) {
            demo_route(*front, case_save, r, expected);
        } else {
            game_route(run, copy, *front, expected);
        }
        restart_checks::copy_whole(case_save / "PAVO.CFG", case_dir / "exit.cfg", kConfigRead, kConfigWrite);
    }
    restart_checks::write_view(*front, case_dir / "view.bmp");
    std::cout << "CONFIG rank=" << r << " route=" << k << " phase=" << phase << " muted=1\n";
}

void extra_fixture(const TitleRun& run, const fs::path& folder, const fs::path& run_save) {
    const fs::path save = folder / "save";
    fs::create_directories(save);
    // Both copies throw if the source is missing or the target already exists, so the run's save
    // directory must hold both fixture files.
    fs::copy_file(run_save / "scores.SCR", save / "ZEPHRA.SCR");
    fs::copy_file(run_save / "r0-k0.cfg", save / "PAVO.CFG");
    MainAssets copy = run.assets;
    copy.save_dir = save;
    auto front = restart_checks::open_front_end(run, copy);
    require_view(front->menu.extra_available, "physical score fixture must unlock Extra");
    // Lives and bombs here differ from the values the check later expects in MAIN (3 and 2), which
    // shows Extra does not use the saved resources.
    const menu::Options chosen{3, 6, 0, 0, 2, 0};
    set_options_through_menu(*front, chosen, menu::item_extra, "Extra configuration wrap");
    confirm_three(*front);
    require_view(in_main(*front) && front->application.stage == 6 && front->application.options == chosen &&
                     front->application.start_lives == 3 && front->application.start_bombs == 2,
                 "Extra altered saved configurable resources");
    restart_checks::copy_whole(save / "PAVO.CFG", folder / "live.cfg", kConfigRead, kConfigWrite);
    restart_checks::write_view(*front, folder / "view.bmp");
    std::cout << "CONFIG_EXTRA physical_unlock=1 saved_lives=6 saved_bombs=0 credit_lives=3 credit_bombs=2 "
                 "muted=1\n";
}

void failed_fixture(const TitleRun& run, const fs::path& folder, unsigned boundary) {
    fs::create_directories(folder);
    MainAssets copy = run.assets;
    copy.save_dir = folder / "save";
    auto front = restart_checks::open_front_end(run, copy);
    answer_setup_if_asked(*front);
    cross_failed_boundary(*front, boundary, folder);
    // The rejection summary is written only after cross_failed_boundary has confirmed that the
    // process stayed in OP.
    restart_checks::write_text(folder / "rejected.txt",
                               "failed=" + std::to_string(boundary) + " program=op main=0 muted=1\n", kConfigWrite);
    std::cout << "CONFIG_FAILED boundary=" << boundary << " muted=1\n";
}

}  // namespace

std::string cross_failed_boundary(FrontEnd& front, unsigned boundary, const fs::path& folder) {
    constexpr const char* advanced = "failed configuration write advanced process";
    const fs::path save = folder / "save";
    // The real file is moved aside and a directory takes its name, so any attempt to save it must
    // fail.
    fs::rename(save / "PAVO.CFG", folder / "previous.cfg");
    fs::create_directory(save / "PAVO.CFG");
    // Boundaries 3 and up close the window, which is only tested from OP.
    if (boundary >= 3) require_view(in_op(front), advanced);
    bool failed = false;
    std::string caught;
    try {
        // Boundary 0 confirms toward MAIN, 1 idles 659 refreshes, 2 cancels, and any higher value
        // closes the window.
        switch (boundary) {
            case 0: confirm_three(front); break;
            case 1: config_refreshes(front, 659, 0); break;
            case 2: front.input(menu::Input::cancel); break;
            default: front.close_window(); break;
        }
    } catch (const std::runtime_error& error) {
        failed = true;
        caught = error.what();
    }
    // Each boundary must throw, stay in OP, and leave the directory in place of the file.
    require_view(failed && in_op(front) && !in_main(front) &&
                     fs::is_directory(save / "PAVO.CFG"),
                 advanced);
    require_view(!restart_checks::pending_commit_left(save), "configuration failure leaked temp");
    // The caught message is returned for callers that compare it; the fixtures here ignore it.
    return caught;
}

void run_configuration_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fs::path dir(path);
    std::error_code error;
    // Absence is checked before the phase is read, and prepare_check_directory checks it again
    // before creating the directory.
    require_view(run.assets.muted && fs::status(dir, error).type() == fs::file_type::not_found, kConfigGuard);
    const unsigned phase = restart_checks::read_phase(run.assets, "configuration check phase");
    harness::prepare_check_directory(dir, kConfigGuard);
    // The save folder is taken from the assets as given, with no per-user default.
    const fs::path save(run.assets.save_dir);
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned k = 0; k < 2; ++k) run_case(run, dir, save, phase, r, k);
    }
    // Extra and the failure fixtures run only in phase 0, since they change their own save files.
    if (phase == 0) {
        extra_fixture(run, dir / "extra", save);
        for (unsigned b = 0; b < 4; ++b) failed_fixture(run, dir / ("failed" + std::to_string(b)), b);
    }
    std::cout.flush();
}

}  // namespace vesk::portable::configuration_checks
