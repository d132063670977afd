// A MAIN run (a game, an Extra game or a demo) starting inside the front end, and the pause.
//
// MAIN meets the front end only through the hooks installed here and the request flags the refresh
// step reads; the order of installation is behaviour: the input hooks and the clock before the
// demo replay, the sound hook only once the MAIN sound process is entered, and the stage song
// after the stage program is loaded.

#include "frontend/view_main_picture.hpp"
#include "frontend/view_state.hpp"

#include <utility>

namespace vesk::portable {

namespace {

// The bundle of a first stage other than stage 1 (resource stages 4 and 5 are never first stages
// and fall to the Extra bundle with 6).
const StageAssets& scene_first_bundle(const MainAssets& assets, std::uint8_t resource_stage,
                                      application::Playchar playchar) {
    switch (resource_stage) {
    case 1: return assets.stage1;
    case 2: return assets.stage2;
    case 3: return assets.stage3.at(static_cast<std::size_t>(playchar));
    default: return assets.stage6;
    }
}

}  // namespace

void FrontEnd::install_main_scene() {
    main_input = 0;
    main_input_extra = 0;
    main_input_primed = false;
    main_input_polled = false;
    dialog_backdrop.clear();
    dialog_backdrop_frame = 0;
    pause.reset();
    pause_requested = false;
    pause_quit = false;
    pause_frame = Frame{};
    pause_text = registration::TextPlane{};

    if (!sprites) {
        if (assets == nullptr || assets->pavo_bft.empty()) return;
        sprites = std::make_unique<MainSprites>(*assets);
    }
    const application::Playchar playchar = application.playchar;
    const std::uint8_t resource_stage = application.resource_stage;
    main_stage = resource_stage;
    if (resource_stage == 0) {
        const Bytes& mpn = playchar == application::Playchar::tarin ? assets->stage0_mpn : assets->stage0_mpn2;
        sprites->palette_image.palette = mpn_palette(mpn);
    } else {
        const StageAssets& bundle = scene_first_bundle(*assets, resource_stage, playchar);
        require_view(!bundle.std_program.empty(), "first MAIN stage resources missing");
        sprites->install_stage(std::make_unique<StageSprites>(bundle, static_cast<std::uint32_t>(main_stage)));
        sprites->stage_program = bundle.std_program;
    }

    if (score_store) {
        // A fresh store over the same file: the new game reads what the file holds now.
        auto fresh = std::make_unique<score_file::HostStore>(score_store->path().parent_path());
        std::swap(score_store, fresh);
    }

    {
        auto fresh = std::make_unique<gameplay::State>(application, mode, player::LifeState{}, score_store.get());
        std::swap(game, fresh);
    }
    game->demo_sample_hook = [this](pc98_input::Snapshot snapshot) {
        if (input_sampler == nullptr && input_source == nullptr) return;
        main_input = snapshot.word;
        main_input_extra = snapshot.shift;
    };
    game->input_override = [this]() -> std::optional<pc98_input::Snapshot> {
        if (input_sampler == nullptr && input_source == nullptr) return std::nullopt;
        const pc98_input::Snapshot snapshot = pc98_input::Snapshot::from_value(poll_main(0) & 0xFFFFFFu);
        main_input_polled = false;
        return snapshot;
    };
    clock.install_irq();  // VSYNC counters to 0, the interrupt owned
    game->clock = &clock;

    const std::uint8_t demo = application.demo_number;
    if (demo > 0) game->set_demo_replay(assets->demos.at(demo - 1u));

    game->gameover_hook = [this](const gameover::Event& event) {
        if (gameover_renderer) {
            gameover_renderer->apply(event);
            const auto kind = static_cast<std::uint32_t>(event.kind);
            if (kind >= 8 && kind <= 11) gameover_renderer->update_hud(game->text);
        }
        if (gameover_observer) gameover_observer(event);
    };
    if (score_store) {
        game->continue_score_hook = [this](const std::array<std::uint8_t, 8>& score) {
            score_store->save_continue(static_cast<std::uint8_t>(application.playchar), game->difficulty,
                                       application.stage, application.demo_number == 0, score,
                                       [this] { return application.next_process_random(); });
        };
    }

    timeline->enter(application::Program::main, application.generation, application.options);
    // Like the dialogue's sound callback, an action without a runtime is dropped.
    game->sound_hook = [this](const sound::Action& action) {
        if (runtime) runtime->handle(action);
    };
    game->load_stage(sprites->stage_program);
    load_stage_song();
    game->lifecycle.life.flash_rgb = {sprites->palette()[42], sprites->palette()[43], sprites->palette()[44]};

    const Bytes& text = resource_stage == 0 ? sprites->stage1_dialogs.at(static_cast<std::size_t>(playchar))
                                            : sprites->stage->assets.dialogs.at(static_cast<std::size_t>(playchar));
    auto script = std::make_unique<dialog::Script>(text);
    std::swap(dialog_script, script);
}

void FrontEnd::load_stage_song() {
    if (!runtime || application.demo_number != 0) return;
    std::string name = "ST";
    name.push_back(main_stage == 0 ? static_cast<char>('0' + static_cast<int>(application.playchar)) : '0');
    name.push_back(static_cast<char>(application.stage_digit));
    runtime->handle(sound::Action{sound::Action::load, 0x0600, name});
    runtime->handle(sound::Action{sound::Action::command, 0x0000, {}});
}

void FrontEnd::try_begin_pause(std::uint16_t word) {
    const bool installed = input_sampler != nullptr || input_source != nullptr;
    if (installed && !main_input_polled) return;
    if (pause || screen != 2 || !game || fade || application.demo_number != 0) return;
    if (dialog || game->gameover) return;
    if (game->final_clear_ready || game->ending_ready || game->extra_end_ready || game->score_route_ready ||
        game->next_stage_ready) {
        return;
    }
    if (!pause_requested && (word & 0x2000u) == 0) return;

    pause_requested = false;
    pause_frame = render_live_main(std::nullopt);
    pause_text = main_text_plane(*game, application.demo_number);
    const std::uint16_t held =
        installed ? main_input : static_cast<std::uint16_t>(pause::input_from_host(word) | 0x1000u);
    pause.emplace(clock, held, [this](const pause::Event& event) {
        game->apply_pause_text(event);
        if (event.kind == pause::event_string) {
            pause_text.put_string(26, event.row, event.text, static_cast<std::uint16_t>(event.attribute));
        } else if (event.kind == pause::event_characters) {
            for (std::size_t i = 0; i < event.text.size(); ++i) {
                pause_text.put_character(26 + static_cast<std::int32_t>(i), event.row,
                                         static_cast<std::uint8_t>(event.text[i]),
                                         static_cast<std::uint16_t>(event.attribute));
            }
        }
    });
}

}  // namespace vesk::portable
