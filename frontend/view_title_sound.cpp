// OP's sound is entered lazily, once per OP generation, at the start of a refresh or a menu input;
// a fresh OP after MAIN or MAINE resets every piece of title state and enters the sound anew.

#include "frontend/view_state.hpp"

namespace vesk::portable {

namespace {

// True only when the logo, the title picture, every slide and every sheet hold data. An empty list
// of slides or sheets passes.
bool startup_assets_loaded(const op_startup::Assets& a) {
    if (a.logo.pixels.empty() || a.title.pixels.empty()) return false;
    for (const PiImage& slide : a.slides) {
        if (slide.pixels.empty()) return false;
    }
    for (const Bytes& sheet : a.sheets) {
        if (sheet.empty()) return false;
    }
    return true;
}

}  // namespace

// Enters OP's sound at most once per OP generation. It returns at once outside OP, while the setup
// scene exists, or when the timeline is already in OP for this generation. Otherwise it enters the
// timeline, installs the clock's interrupt and replays the start-up sound work. It then either
// starts the title song itself (no assets, or no start-up scene) or builds the start-up renderer
// and scene and shows screen 9, whose scene then runs the title's start.
void FrontEnd::ensure_op_sound() {
    if (application.program != application::Program::op || setup) return;
    if (timeline->program == application::Program::op && timeline->generation == application.generation) return;
    timeline->enter(application::Program::op, application.generation, application.options);
    clock.install_irq();
    // A non-zero demo number means OP is returning from a demo, which both the title song and the
    // start-up scene are told.
    const bool after_demo = application.demo_number != 0;
    if (assets == nullptr) {
        timeline->op_title(after_demo);
        return;
    }
    if (assets->startup_sound_work_provider) replay_sound_work(assets->startup_sound_work_provider(application.generation));
    if (!assets->startup) {
        timeline->op_title(after_demo);
        return;
    }
    require_view(startup_assets_loaded(assets->op_startup), "startup resources missing");
    // The logo is shown only while the application has not recorded it as shown.
    startup_shows_logo = application.logo_shown == 0;
    startup_renderer = std::make_unique<op_startup::Renderer>(assets->op_startup, 0, op_startup::Renderer::PortQuery{});
    // The old scene is destroyed before the new one is built, so two start-up scenes holding the
    // clock's address never exist at once.
    startup.reset();
    startup = std::make_unique<op_startup::Scene>(
        assets->op_startup, startup_shows_logo, after_demo, [this](const op_startup::Event& e) { startup_event(e); },
        [this] { return song_measure(); }, application.random.state, 0, start_palette, &clock);
    screen = 9;
}

// Pause state is cleared before the program check. Without a start-up scene, the sound is not
// entered here; the next refresh or menu input enters it lazily.
void FrontEnd::restore_fresh_op() {
    pause.reset();
    pause_requested = false;
    pause_quit = false;
    pause_frame = Frame{};
    pause_text = registration::TextPlane{};
    require_view(application.program == application::Program::op, "fresh OP requires completed process handoff");
    release_sound();
    screen = 0;
    demo_idle = demo::Idle{};
    idle_menu_override = false;
    fade_frame = Frame{};
    fade_palette = {};
    fade_colors = {};
    start_palette = {};
    sprites.reset();
    extra_choices_unlocked = false;
    const bool startup_scene = assets != nullptr && assets->startup;
    if (startup_scene) {
        // With a start-up scene, the score store is closed and reopened later, once that scene
        // allows it.
        score_store.reset();
        reopen_score_store = true;
        if (configuration_store) enable_configuration();
    } else {
        read_op_scores(true);
    }
    music_state = op_music::State{};
    music.reset();
    music_renderer.reset();
    title_resources.reset();
    title_lines.clear();
    selection = selection::State(selection::Availability{{{true, true}, {true, true}}});
    main_stage = 0;
    dialog_done = {};
    // A live setup scene keeps its own screen 8.
    screen = setup ? 8 : 0;
    closing_dialog = false;
    closing_dialog_done = false;
    // A later Extra game counts its resource lists from none again.
    extra_dialog_resources = ExtraDialogResources{};
    dialog_events.clear();
    if (startup_scene) ensure_op_sound();
}

// Drops only this front end's share of the runtime; other holders of the shared pointer keep it
// alive.
void FrontEnd::release_sound() {
    timeline->leave();
    runtime.reset();
}

}  // namespace vesk::portable
