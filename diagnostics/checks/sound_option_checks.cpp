/*
 * Runs 216 option-menu cases, each on its own front end whose save directory holds a freshly
 * seeded store. A case moves the cursor to the options screen and its row with no trace attached,
 * attaches the sound-scene trace, sends the one key for its host word, and writes the resulting
 * BGM and SE options to "case.txt". Because the trace opens only after navigation, "sound.txt"
 * holds just that key's events. One summary line follows all cases.
 */
#include "diagnostics/checks/sound_option_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/sound_scene_trace.hpp"
#include "frontend/view_state.hpp"
#include "save/configuration.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace vesk::portable::sound_option_checks {

namespace {

constexpr const char* kCaseWrite = "sound option case write";

// Only the four direction words map to a direction; every other word, 32 and 8192 included,
// confirms.
menu::Input option_key_input(std::uint16_t word) {
    switch (word) {
    case 1: return menu::Input::up;
    case 2: return menu::Input::down;
    case 4: return menu::Input::left;
    case 8: return menu::Input::right;
    default: return menu::Input::confirm;  // 32 and 8192
    }
}

void run_option_case(const TitleRun& run, const std::filesystem::path& case_dir, const SoundOptionCase& c) {
    std::filesystem::create_directories(case_dir);
    MainAssets copy = run.assets;
    const std::filesystem::path save = case_dir / "save";
    copy.save_dir = save;
    seed_sound_configuration(save, c.music, c.effect);

    // The trace file outlives the front end, whose hook points at it.
    std::unique_ptr<harness::CheckedWriter> trace;
    const TitleInputs& in = run.inputs;
    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &copy);
    front->enable_configuration();
    front->enable_registration();

    while (front->menu.cursor != menu::item_options) front->input(menu::Input::down);
    front->input(menu::Input::confirm);
    while (front->menu.cursor != c.row) front->input(menu::Input::down);

    // Opened after navigation so the navigation inputs leave no lines in it.
    trace = std::make_unique<harness::CheckedWriter>(case_dir / "sound.txt", sound_scene_trace::kTraceWrite,
                                                     sound_scene_trace::kTraceWrite);
    sound_scene_trace::attach_sound_scene_trace(*front, *trace);
    front->input(option_key_input(c.word));

    // Music, effect, row, word, then the options after the key, space-separated on one line.
    harness::CheckedWriter record(case_dir / "case.txt", kCaseWrite, kCaseWrite);
    record.write(std::to_string(c.music) + ' ' + std::to_string(c.effect) + ' ' + std::to_string(c.row) + ' ' +
                 std::to_string(c.word) + ' ' + std::to_string(front->menu.options.bgm) + ' ' +
                 std::to_string(front->menu.options.se) + '\n');
    record.close();
    trace->close();
    front.reset();
}

}  // namespace

// Mixed-radix decoding with the key word fastest, then row, then effect, then music. For n = 25:
// word kKeyWords[1] = 2, n becomes 4; row kOptionRows[0] = 3, n becomes 1; effect 1, music 0. An n
// of 216 or more throws.
SoundOptionCase sound_option_case(std::size_t n) {
    if (n >= kCaseCount) throw std::out_of_range("sound option case");
    SoundOptionCase c;
    c.word = kKeyWords[n % kKeyWords.size()];
    n /= kKeyWords.size();
    c.row = kOptionRows[n % kOptionRows.size()];
    n /= kOptionRows.size();
    c.effect = static_cast<std::uint8_t>(n % 3);
    c.music = static_cast<std::uint8_t>(n / 3);
    return c;
}

void seed_sound_configuration(const std::filesystem::path& save_dir, std::uint8_t music, std::uint8_t effect) {
    std::filesystem::create_directories(save_dir);
    // The store is opened on a directory that has just been created, so setup is completed on an
    // empty store.
    configuration::HostStore store(save_dir);
    store.complete_setup(music, effect);
    store.save(store.options(), false);
}

void run_sound_option_checks(const TitleRun& run, const std::filesystem::path& dir) {
    const std::filesystem::path root(dir);
    std::filesystem::create_directories(root);
    // Case directories are named by the decimal case index, 0 to 215.
    for (std::size_t n = 0; n < kCaseCount; ++n) run_option_case(run, root / std::to_string(n), sound_option_case(n));
    std::cout << "SOUND_OPTIONS " << kCaseCount << " actual OP option actions muted=1\n";
}

void register_sound_option_checks(TitleModes& modes) {
    modes["--sound-scene-checks options"] = run_sound_option_checks;
}

}  // namespace vesk::portable::sound_option_checks
