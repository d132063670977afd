// One emulated display refresh. The order inside `advance` is behaviour: the title sound is
// entered before anything runs, the text blink clock counts the refresh before the scene, the
// clock moves (frame-driven) before the scene, and the refresh's sound is rendered after its
// picture was composed.

#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"
#include "maine/registration.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable {

namespace {

// The sound window of a frame-driven refresh. It is ended explicitly on the normal path, so a
// sink that throws while the window renders surfaces as an exception of `advance`; the destructor
// only discards a window that is still open, which happens only while an exception unwinds.
class RefreshWindow {
public:
    // Takes a null runtime when the refresh is elapsed-driven; the window then does nothing at
    // all, and otherwise the runtime is opened for a span of ns.
    RefreshWindow(sound::Runtime* runtime, std::uint64_t ns) : runtime_(runtime) {
        if (runtime_ != nullptr) runtime_->begin_refresh(ns);
    }
    RefreshWindow(const RefreshWindow&) = delete;
    RefreshWindow& operator=(const RefreshWindow&) = delete;
    // This runs only when `end` was never reached. It clears the pending amount and the open flag
    // directly instead of rendering, so the sound queued in the failed refresh is dropped.
    ~RefreshWindow() {
        if (runtime_ == nullptr) return;
        runtime_->pending = 0;
        runtime_->refresh_open = false;
    }

    // Renders through `end_refresh` and forgets the runtime, so the destructor that follows does
    // nothing and a second `end` call is harmless.
    void end() {
        if (runtime_ == nullptr) return;
        runtime_->end_refresh();
        runtime_ = nullptr;
    }

private:
    sound::Runtime* runtime_;
};

}  // namespace

// When this is true, the refresh hands its span to the scene as elapsed time and opens no sound
// window. That happens in a pause, in a MAINE stage that runs on time, or in a Game Over that has
// a clock.
bool FrontEnd::time_driven() const {
    if (pause) return true;
    if (maine_time_driven()) return true;
    return game && game->gameover && game->gameover->clock != nullptr;
}

// The number of display refreshes one step stands for. It is forced to 1 outside a game, in a
// pause, a Game Over, a dialogue, the Ending or the Extra route. A frame slowdown of 0 also counts
// as 1, so the span is never zero.
std::uint16_t FrontEnd::slowdown() const {
    if (!game || pause || game->gameover || dialog || ending || extra_route) return 1;
    const std::uint16_t s = game->frame_slowdown();
    return s == 0 ? 1 : s;
}

bool FrontEnd::animated() const {
    return startup || setup || fade || music || ranking || (screen == 2 && game) || ending || registration ||
           score_route || extra_route;
}

void FrontEnd::advance(std::uint16_t host, bool shift, bool repaint) {
    ensure_op_sound();
    if (input_sampler == nullptr && input_source == nullptr) {
        main_input_primed = false;
        main_input_polled = false;
    }
    begin_main_input();
    const bool installed = input_sampler != nullptr || input_source != nullptr;
    try_begin_pause(installed ? pause::input_to_host(main_input) : host);
    // Once `observe_text_time` has taken over, the host clock sets the blink counter and this
    // count stops.
    if (!text_host_driven) text_refreshes += slowdown();

    // While the startup scene runs, the whole refresh goes to it as one period of elapsed time. It
    // skips the sound window and every scene branch below.
    if (startup) {
        advance_tail(refresh_period_ns, host);
        if (repaint) frame = render();
        return;
    }

    // The gates run with the name entry allowed, which `advance_maine` itself does not do. They
    // run before the refresh kind is chosen.
    if (ending) apply_ending_gates(host, true);
    const bool elapsed = time_driven();
    // For example, a slowdown of 3 makes the span three refresh periods, both for the clock and
    // for the sound window.
    const std::uint64_t span = std::uint64_t{slowdown()} * refresh_period_ns;
    // The step's own reference: leaving the process inside the step must not destroy the runtime
    // whose window is open.
    std::shared_ptr<sound::Runtime> held = runtime;
    // A frame-driven refresh moves the clock before the scene. In an elapsed one, the scene moves
    // it through `advance_tail`.
    if (!elapsed) clock.advance(span);
    RefreshWindow window(elapsed ? nullptr : held.get(), span);

    const std::uint16_t input = registration::input_from_main_actions(host);
    bool show = repaint;
    // The branches exclude each other: setup, the fade, the Music Room and the ranking are tried
    // first, then MAINE, then MAIN.
    if (setup) {
        setup->advance(input, input);
        // Once setup is done, its BGM and SE choices are stored and applied, and its palette is
        // kept as the start palette. The menu is then rebuilt with the clear flag from the scores
        // just read.
        if (setup->phase == op_setup::Scene::Phase::done) {
            configuration_store->complete_setup(static_cast<std::uint8_t>(setup->bgm),
                                                static_cast<std::uint8_t>(setup->se));
            application.apply_options(configuration_store->options());
            start_palette = setup_renderer->canvas.palette;
            setup.reset();
            setup_renderer.reset();
            screen = 0;
            ensure_op_sound();
            const bool startup_scene = assets != nullptr && assets->startup;
            if (score_store && !startup_scene) read_op_scores(false);
            menu = menu::State(op_scores.any_clear != 0, configuration_store->options());
        }
    } else if (fade) {
        fade->advance();
        if (fade->finished()) {
            fade.reset();
            // Screen 6 is the demo-entry fade set by `begin_demo_entry`. Any other finished fade
            // leaves MAIN, and the run statistics are taken before the game is destroyed.
            if (screen == 6) {
                if (configuration_store) configuration_store->save(application.options, false);
                application.start_prepared_demo();
                install_main_scene();
                screen = 2;
            } else {
                const application::RunStatistics statistics =
                    game ? game->run_statistics() : application::RunStatistics{};
                game.reset();
                release_sound();
                sprites.reset();
                dialog_script.reset();
                dialog.reset();
                gameover_renderer.reset();
                application.return_from_main(statistics);
                restore_fresh_op();
            }
        }
    } else if (music) {
        music->advance(input);
        if (music->finished) {
            music.reset();
            music_renderer.reset();
            restore_music_menu();
            application.advance_op_menu_frame();
        }
    } else if (ranking) {
        ranking->advance(input);
        if (ranking->phase == op_ranking::Phase::done) {
            ranking.reset();
            ranking_renderer.reset();
            screen = 0;
            application.advance_op_menu_frame();
        }
    } else if (advance_maine(host, span, elapsed)) {
    } else {
        show = main_branch(host, shift, repaint, span);
    }

    if (show) frame = render();
    // Ended after the picture is rendered. If rendering throws, the destructor discards the window
    // instead.
    window.end();
}

// The menu state recorded by the first key press of the refresh is used once and then cleared. The
// result is true when the demo entry begins; otherwise the OP menu frame advances.
bool FrontEnd::idle_title(std::uint16_t host, std::uint16_t input) {
    bool blocked = menu.in_options;
    if (idle_menu_override) {
        blocked = idle_menu_override_value;
        idle_menu_override = false;
    }
    if (!demo_idle.tick(blocked, static_cast<std::uint16_t>((host & 0x4000u) | input))) {
        application.advance_op_menu_frame();
        return false;
    }
    begin_demo_entry();
    return true;
}

// The menu's current picture, with its indices, becomes the fade's source. The callback recomputes
// the shown colours at each tone, and screen 6 marks the fade so that `advance` starts the demo
// when it finishes.
void FrontEnd::begin_demo_entry() {
    require_view(assets != nullptr && score_store, "demo requires MAIN assets and OP storage");
    application.apply_options(menu.options);
    application.prepare_next_demo();
    fade_frame = render();
    fade_palette = title_resources ? title_resources->op1.palette : op1_picture.palette;
    require_view(fade_frame.indices.size() == fade_frame.pixels.size(), "demo entry needs complete menu indices");
    fade.emplace(1, [this](std::uint32_t, std::int32_t tone) {
        fade_colors = palette_colors(pc98_palette::shown_palette(fade_palette, tone));
    });
    screen = 6;
}

// Zero ns does nothing. During startup the time goes to the startup scene, which feeds the
// timeline. When startup completes, the score store is reopened if asked and the scores are read
// again.
void FrontEnd::advance_tail(std::uint64_t ns, std::uint16_t host) {
    if (ns == 0) return;
    if (startup) {
        startup->advance_elapsed(
            ns, host, [this](std::uint64_t spent) { timeline->advance_elapsed(spent); },
            [this]() -> std::uint64_t { return timeline->resident ? timeline->resident->clock().until_timer() : 0; });
        if (!startup->complete) return;
        application.complete_op_startup(startup->rng.state, startup_shows_logo);
        startup.reset();
        startup_renderer.reset();
        screen = 0;
        if (reopen_score_store) {
            auto store = std::make_unique<score_file::HostStore>(save_directory());
            score_store = std::move(store);
            reopen_score_store = false;
        }
        if (score_store) read_op_scores(false);
        return;
    }
    clock.advance(ns);
    // Without an entered process (after a fresh OP that is waiting for setup) only the clock moves,
    // as in a frame-driven refresh.
    if (timeline->runtime) timeline->advance_elapsed(ns);
}

// The first call anchors the host origin to the current count and remainder. For example, with d
// of 2.5 periods and a stored remainder of 0.6 periods, the count grows by 2 + (0.5 + 0.6) / 1,
// that is 3. The result is true, with a repaint, only when the 0x60 blink bits change between zero
// and nonzero.
bool FrontEnd::observe_text_time(std::int64_t host_ns) {
    if (!text_host_driven) {
        text_host_origin_ns = host_ns;
        text_refreshes_base = text_refreshes;
        text_remainder_base = text_remainder_ns;
        text_host_driven = true;
    } else if (host_ns < text_host_origin_ns) {
        fail_view("text refresh clock moved backwards");
    }
    const std::uint64_t d = static_cast<std::uint64_t>(host_ns) - static_cast<std::uint64_t>(text_host_origin_ns);
    const std::uint64_t count = text_refreshes_base + d / refresh_period_ns +
                                (d % refresh_period_ns + text_remainder_base) / refresh_period_ns;
    require_view(count >= text_refreshes, "text refresh counter moved backwards");
    const bool changed = ((text_refreshes & 0x60) == 0) != ((count & 0x60) == 0);
    text_refreshes = count;
    if (changed) frame = render();
    return changed;
}

// With an input sampler or source installed, the game reads the polled word and its extra bits.
// Otherwise it reads the host word and the shift key. The background is null when there are no
// sprites.
void FrontEnd::update_main(std::uint16_t host, bool shift, std::int16_t scroll) {
    if (!game) return;
    stage::Background* background = sprites ? &sprites->background : nullptr;
    if (input_sampler != nullptr || input_source != nullptr) {
        pc98_input::Snapshot snapshot;
        snapshot.word = main_input;
        snapshot.shift = main_input_extra;
        game->update(snapshot, false, scroll, background);
    } else {
        game->update(host, shift, false, scroll, background);
    }
}

}  // namespace vesk::portable
