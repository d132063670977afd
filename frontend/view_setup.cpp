// The two OP stores (configuration "PAVO.CFG" and scores "ZEPHRA.SCR") live in one save
// directory: the --save-dir option, else the per-user folder; once the score store is open, its
// own directory is reused, so both stores stay where the first was opened.

#include "frontend/view_state.hpp"

namespace vesk::portable {

namespace {

bool setup_assets_loaded(const op_setup::Assets& a) { return !a.window_sheet.empty(); }

}  // namespace

std::filesystem::path FrontEnd::save_directory() const {
    // This dereferences assets without a check; an empty save_dir falls back to the per-user
    // default.
    if (!assets->save_dir.empty()) return assets->save_dir;
    return score_file::HostStore::default_directory();
}

void FrontEnd::enable_configuration() {
    require_view(assets != nullptr && application.program == application::Program::op,
                 "configuration requires OP assets");
    auto store = std::make_unique<configuration::HostStore>(save_directory());
    configuration_store = std::move(store);
    // The stored options go to both the application and the menu, and the menu keeps its Extra
    // availability.
    application.apply_options(configuration_store->options());
    menu = menu::State(menu.extra_available, configuration_store->options());
    frame = render();
    if (configuration_store->setup_pending()) begin_setup();
}

void FrontEnd::begin_setup() {
    require_view(assets != nullptr && setup_assets_loaded(assets->op_setup) && configuration_store &&
                     configuration_store->setup_pending(),
                 "setup assets/configuration missing");
    // The old renderer and scene are destroyed before their replacements are built, so two never
    // exist at once.
    setup_renderer.reset();
    setup_renderer = std::make_unique<op_setup::Renderer>(assets->op_setup);
    setup.reset();
    setup = std::make_unique<op_setup::Scene>([this](const op_setup::Event& e) { setup_event(e); }, 2);
    screen = 8;
    frame = render();
}

void FrontEnd::read_op_scores(bool reread) {
    require_view(application.program == application::Program::op && score_store,
                 "OP score reading requires its fresh process/storage");
    const std::filesystem::path directory = score_store->path().parent_path();
    // A reread reopens the configuration beside the score store; a pending setup starts setup and
    // skips the score read.
    if (configuration_store && reread) {
        auto store = std::make_unique<configuration::HostStore>(directory);
        configuration_store = std::move(store);
        application.apply_options(configuration_store->options());
        if (configuration_store->setup_pending()) {
            begin_setup();
            return;
        }
    }
    ensure_op_sound();
    auto store = std::make_unique<score_file::HostStore>(directory);
    score_store = std::move(store);
    op_scores = op_score::State{};
    // The operation count is taken before reading, so apply_since applies only what op_scores.read
    // appended.
    const std::size_t first = score_store->file.operations.size();
    op_scores.read(score_store->file, application.options.rank, [this] { return application.next_process_random(); });
    score_store->apply_since(first);
    menu = menu::State(op_scores.any_clear != 0, application.options);
}

void FrontEnd::setup_event(const op_setup::Event& event) {
    // The renderer takes the event before the observer runs, so an observer sees the updated
    // renderer.
    setup_renderer->apply(event);
    if (setup_observer) setup_observer(event);
}

void FrontEnd::startup_event(const op_startup::Event& event) {
    startup_renderer->apply(event);
    timeline->startup(event);
    if (assets != nullptr && assets->startup_event_sound_work_provider) {
        replay_sound_work(assets->startup_event_sound_work_provider(event, application.generation));
    }
    if (event.kind == op_startup::Kind::logo_complete) application.mark_op_logo_shown();
    if (startup_observer) startup_observer(event);
}

std::optional<std::uint16_t> FrontEnd::song_measure() const {
    // Without a running sound scene there is no measure.
    if (!runtime) return std::nullopt;
    return runtime->song_measure();
}

}  // namespace vesk::portable
