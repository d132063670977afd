/*
 * Drives one front end per case from a freshly seeded configuration (music mode 2, effect mode 2)
 * through the option menu, two Music Room visits, the Scores screen, a seeded registration into
 * MAINE, the fresh OP that follows and a second MAIN start. The sound-scene trace stays attached
 * for the whole case. Each step checks the held sound runtime's effect mode, its count of loaded
 * beeper effects or the process generation. run_sound_menu_checks runs four cases, character 0 and
 * 1 each without and with repaint, and each case prints one summary line.
 */
#include "diagnostics/checks/sound_menu_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/checks/sound_option_checks.hpp"
#include "diagnostics/checks/sound_scene_trace.hpp"
#include "frontend/view_state.hpp"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>

namespace vesk::portable::sound_menu_checks {

namespace {

// The EFS effect count a loaded beeper must report, and the effect mode every case seeds and
// expects.
constexpr std::uint32_t kBeeperEffects = 15;
constexpr std::uint8_t kBeeperMode = 2;

// May be null; both tests below then give false.
const sound::Runtime* held_runtime(const FrontEnd& front) { return front.runtime.get(); }

bool beeper_effects_loaded(const FrontEnd& front, std::uint32_t count) {
    const sound::Runtime* runtime = held_runtime(front);
    return runtime != nullptr && runtime->beeper.loaded == count;
}

// False without a runtime: each step's own message reports it.
bool effect_mode_is(const FrontEnd& front, std::uint8_t mode) {
    const sound::Runtime* runtime = held_runtime(front);
    return runtime != nullptr && runtime->control.effect_mode == mode;
}

// Stops only when the cursor equals `cursor`, so an item that down inputs never reach keeps it
// looping.
void sound_menu_down_to(FrontEnd& front, std::uint8_t cursor) {
    while (front.menu.cursor != cursor) front.input(menu::Input::down);
}

void run_menu_case(const TitleRun& run, const std::filesystem::path& case_dir, std::uint32_t c, bool paint) {
    std::filesystem::create_directories(case_dir);
    // A copy of the shared assets with a per-case save directory, so each case reads only its own
    // seeded store.
    MainAssets copy = run.assets;
    const std::filesystem::path save = case_dir / "save";
    copy.save_dir = save;
    // Seeded before the front end exists, so its first configuration read finds setup completed
    // with modes 2 and 2.
    sound_option_checks::seed_sound_configuration(save, 2, 2);

    // The trace file outlives the front end, whose hook points at it.
    harness::CheckedWriter trace(case_dir / "sound.txt", sound_scene_trace::kTraceWrite,
                                 sound_scene_trace::kTraceWrite);
    const TitleInputs& in = run.inputs;
    // Held by pointer so that reset at the end destroys it before the trace closes.
    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &copy);
    FrontEnd& f = *front;
    sound_scene_trace::attach_sound_scene_trace(f, trace);
    f.enable_configuration();
    f.enable_registration();
    // Right after enabling, the beeper must already hold all 15 effects in effect mode 2.
    require_view(beeper_effects_loaded(f, kBeeperEffects) && effect_mode_is(f, kBeeperMode),
                 "fresh OP real EFS/config initialization");

    // The effect option alone is stored; the next title-song restart applies it.
    sound_menu_down_to(f, menu::item_options);
    f.input(menu::Input::confirm);
    // Row 4 is the SE option. Left sets the option to 0, yet the effect mode must still be 2.
    sound_menu_down_to(f, 4);
    f.input(menu::Input::left);
    require_view(f.menu.options.se == 0 && effect_mode_is(f, kBeeperMode),
                 "VESK SE-only option must defer mode determination");
    // Up to the BGM row and left restarts the title song; that restart must apply effect mode 0
    // while the beeper keeps its 15 effects.
    f.input(menu::Input::up);
    f.input(menu::Input::left);
    require_view(effect_mode_is(f, 0) && beeper_effects_loaded(f, kBeeperEffects),
                 "BGM restart must apply deferred SE without reloading EFS");
    // Back to SE and right, then up to BGM and right again: this second restart must bring effect
    // mode 2 back.
    f.input(menu::Input::down);
    f.input(menu::Input::right);
    f.input(menu::Input::up);
    f.input(menu::Input::right);
    require_view(effect_mode_is(f, kBeeperMode), "BGM restart must determine new SE mode");
    f.input(menu::Input::cancel);

    // True while the process is still OP in its first generation, that is, the OP was never
    // rebuilt.
    const auto in_retained_op = [&f] {
        return f.application.program == application::Program::op && f.application.generation == 1;
    };
    for (int visit = 0; visit < 2; ++visit) {
        sound_menu_down_to(f, menu::item_music_room);
        f.input(menu::Input::confirm);
        // At most 250 refreshes while the Music Room is open: the dialog word on refresh 7, Esc on
        // refreshes 40, 100, 160 and 220.
        for (int i = 0; i < 250 && f.music; ++i) {
            const std::uint16_t host = i % 60 == 40 ? harness::kHostEsc : i == 7 ? harness::kHostDialog : 0;
            f.advance(host, false, paint);
        }
        require_view(!f.music && in_retained_op(), "Music Room sound must retain OP generation");
    }

    sound_menu_down_to(f, menu::item_ranking);
    f.input(menu::Input::confirm);
    // Esc on refreshes 40, 100, 160, 220 and 280, at most 300 refreshes while the Scores screen is
    // open.
    for (int i = 0; i < 300 && f.ranking; ++i) f.advance(i % 60 == 40 ? harness::kHostEsc : 0, false, paint);
    require_view(!f.ranking && f.application.generation == 1, "Scores sound must return to retained OP");

    // Character c's seeded registration must move the process into MAINE with no beeper effects
    // loaded.
    f.seed_registration_fixture(c, c == 0 ? 1 : 4, 1);
    require_view(f.application.program == application::Program::maine && beeper_effects_loaded(f, 0),
                 "MAINE inherited OP effects");
    // Esc on refreshes 7, 19, 31 and every twelfth after, until MAINE ends or 300 refreshes pass.
    for (int j = 0; j < 300 && f.application.program == application::Program::maine; ++j) {
        f.advance(j % 12 == 7 ? harness::kHostEsc : 0, false, paint);
    }
    require_view(f.application.program == application::Program::op && f.application.generation == 4 &&
                     beeper_effects_loaded(f, kBeeperEffects),
                 "registration did not rebuild fresh OP audio");

    // The produced count before two repaints; equality afterwards shows a repaint renders no OP
    // audio.
    const std::uint64_t rendered = f.runtime->beep_pcm.produced;
    f.repaint();
    f.repaint();
    require_view(f.runtime != nullptr && f.runtime->beep_pcm.produced == rendered, "repaint advanced OP audio");

    // Start, right for character 1, then two confirms; the game must be on screen 2 with the 15
    // effects loaded.
    sound_menu_down_to(f, menu::item_start);
    f.input(menu::Input::confirm);
    if (c == 1) f.input(menu::Input::right);
    f.input(menu::Input::confirm);
    f.input(menu::Input::confirm);
    require_view(f.screen == 2 && f.game != nullptr && beeper_effects_loaded(f, kBeeperEffects),
                 "fresh OP failed second MAIN audio");
    f.advance(0, false, paint);

    std::cout << "SOUND_SCENE c" << c << " paint=" << (paint ? 1 : 0) << " retained_op=1 fresh_op=1 main=1 muted=1\n";
    // Destroyed before the trace closes; destruction produces no sound event, so the trace misses
    // nothing.
    front.reset();
    trace.close();
}

}  // namespace

void run_sound_menu_checks(const TitleRun& run, const std::filesystem::path& dir) {
    // Requires an absent output directory and muted assets before anything is written.
    require_view(check_streams::path_absent(dir) && run.assets.muted, "sound menu controls require fresh muted outputs");
    std::filesystem::create_directories(dir);
    // Cases run in the order c0-paint0, c0-paint1, c1-paint0, c1-paint1.
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (int p = 0; p < 2; ++p) {
            const std::string name = "c" + std::to_string(c) + "-paint" + std::to_string(p);
            run_menu_case(run, dir / name, c, p == 1);
        }
    }
}

void register_sound_menu_checks(TitleModes& modes) { modes["--sound-scene-checks menus"] = run_sound_menu_checks; }

}  // namespace vesk::portable::sound_menu_checks
