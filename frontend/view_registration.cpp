// The front end's own name entry after an Ending, and the gates a complete game opens. The score
// and Extra routes run their name entries inside themselves; after an Ending the Ending stops in
// its last phase and this name entry follows it, over the same score store the title reads.

#include "frontend/view_state.hpp"
#include "maine/registration.hpp"

#include <utility>

namespace vesk::portable {

namespace {

bool registration_assets_loaded(const registration::GraphicsAssets& a) { return !a.score_digits.empty(); }

// The driver command the MAINE routes also send when they end: the music fades out.
constexpr std::uint16_t registration_fade_command = 0x0204;

}  // namespace

void FrontEnd::enable_registration() {
    require_view(assets != nullptr && registration_assets_loaded(assets->registration), "registration assets missing");
    const std::filesystem::path directory = save_directory();
    if (assets->startup) {
        // The store is opened when the start-up scene completes.
        reopen_score_store = true;
        ensure_op_sound();
    } else {
        auto store = std::make_unique<score_file::HostStore>(directory);
        score_store = std::move(store);
        if (!setup) read_op_scores(true);
    }
    frame = render();
    ending_gate = true;
    staff_roll_gate = true;
    verdict_gate = true;
    congratulations_gate = true;
    registration_gate = true;
    stage_gates.fill(true);
}

void FrontEnd::begin_registration(std::uint16_t host, std::uint32_t text_effect) {
    require_view(application.program == application::Program::maine && score_store,
                 "registration requires MAINE and native storage");
    if (timeline->program != application::Program::maine || timeline->generation != application.generation) {
        timeline->enter(application::Program::maine, application.generation, application.options);
    }
    if (assets != nullptr) registration_assets = assets->registration;
    registration_assets.notice_effect = text_effect;

    registration::Run run;
    run.stage = application.stage;
    run.rank = application.options.rank;
    run.character = static_cast<std::uint8_t>('0' + static_cast<std::uint8_t>(application.playchar));
    run.shot_type = static_cast<std::uint8_t>(application.shot_type);
    run.turbo = application.options.turbo;
    run.end_sequence = static_cast<std::uint8_t>(application.end_sequence);
    run.score = application.statistics.score_digits;

    std::unique_ptr<registration::Scene> scene;
    try {
        scene = std::make_unique<registration::Scene>(
            registration_assets, run, score_store->file, [this] { return application.next_process_random(); },
            registration::input_from_main_actions(host),
            [this](const score_file::Operation& operation) { score_store->apply(operation); },
            [this](const registration::Event& event) { timeline->registration(event); }, &clock);
    } catch (...) {
        // The running scene's renderer points into the assets just replaced: it cannot be shown.
        registration.reset();
        throw;
    }
    registration = std::move(scene);
    screen = 3;
}

std::uint64_t FrontEnd::advance_registration(std::uint64_t ns, std::uint16_t host) {
    const std::uint16_t keys = registration::input_from_main_actions(host);
    const std::uint64_t left = registration->advance_elapsed(
        ns, [keys] { return keys; }, [this](unsigned long long spent) { timeline->advance_elapsed(spent); }, {}, {});
    if (registration->state != registration::Scene::state_done) return left;

    sound::Action fade;
    fade.kind = sound::Action::command;
    fade.value = registration_fade_command;
    timeline->handle(fade);
    application.finish_maine();
    registration.reset();
    ending.reset();
    restore_fresh_op();
    return left;
}

registration::Scene* FrontEnd::registration_scene() const {
    if (extra_route) return extra_route->registration_scene.get();
    if (score_route) return score_route->registration_scene.get();
    return registration.get();
}

}  // namespace vesk::portable
