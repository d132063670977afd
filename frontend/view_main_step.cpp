// The MAIN branch of the refresh: Game Over and the pause on host time, then, in live MAIN, the
// check modes' halts, the stage dialogues, the next stage, the game frame with its background
// hooks, the fade out of MAIN and the hand-overs to MAINE or to a fresh OP.
//
// MAIN decides everything about play; the front end reads the game's request flags once per
// refresh and acts on them. The order of the steps is behaviour: a stage change installs before the
// dialogue tests of the new stage, a dialogue that runs keeps the game still, the background
// scrolls after the game frame that read it, and an exit request ends the refresh before any
// hand-over or real-time report.

#include "frontend/view_main_picture.hpp"
#include "frontend/view_state.hpp"

#include <chrono>
#include <utility>

namespace vesk::portable {

namespace {

// The Ending's phases that run on host time (0, 1, 3, 5, 7, 8); the others wait for a gate.
constexpr std::uint32_t step_ending_timed_phases = 0x1AB;

// What the game reports as the request to leave MAIN without MAINE: the demo's end.
bool step_exit_requested(const gameplay::State& game) { return game.demo_finished; }

// The three-byte value a boss starts with after its dialogue: colour 0 of the MAIN palette.
gameplay::DialogResult step_boss_colour(const MainSprites& sprites) {
    // The value is the first three of the palette's 48 bytes. hand_over_after_dialog reads it
    // before any of its branches loads a new backdrop.
    const std::array<std::uint8_t, 48>& p = sprites.palette();
    return {p[0], p[1], p[2]};
}

// MAIN is suspended for the dialogue between the two Extra bosses.
bool step_second_extra_suspension(const gameplay::State& game) {
    // Both flags must hold. A suspended MAIN without the second-dialogue request is not this case.
    return game.suspended && game.extra_second_dialog_wanted;
}

// The Extra departure waits for the final dialogue.
bool step_third_extra_suspension(const gameplay::State& game) {
    // has_value is tested first, so the departure is dereferenced only when the optional is
    // engaged.
    return game.extra_departure.has_value() && game.extra_departure->waiting;
}

}  // namespace

// An injected host_clock takes precedence over steady_clock. In this file the reading is only used
// as the difference of two calls within one refresh, so the epoch does not matter.
std::int64_t FrontEnd::host_now() const {
    if (host_clock) return host_clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The renderer is captured at most once per Game Over: an existing renderer returns early, and
// main_step drops it once Game Over ends. The dialogue page is passed only when it was stamped for
// the current frame. The function-local static gives the font argument an object that outlives the
// call when no assets are loaded.
void FrontEnd::capture_gameover_graphics() {
    if (gameover_renderer || !game || !sprites || !gameover_capture_due(*game)) return;
    const bool dialog_page = !dialog_backdrop.empty() && dialog_backdrop_frame == game->frame;
    static const Bytes no_font;
    gameover_renderer = gameover_graphics(*sprites, *game, application.playchar,
                                          dialog_page ? &dialog_backdrop : nullptr, application.demo_number,
                                          assets != nullptr ? assets->font : no_font);
}

// An installed sampler or source switches every scene in this refresh to sampled input instead of
// the host word. spend forwards elapsed nanoseconds to the timeline only when it has a runtime.
bool FrontEnd::main_branch(std::uint16_t host, bool shift, bool repaint, std::uint64_t span) {
    const bool installed = input_sampler != nullptr || input_source != nullptr;
    const auto spend = [this](unsigned long long ns) {
        if (timeline->runtime) timeline->advance_elapsed(ns);
    };

    // Game Over, on host time.
    std::uint64_t gameover_left = 0;
    if (game && game->gameover && game->gameover->clock != nullptr) {
        // The advance returns the part of the span it did not use. That remainder later goes to
        // the score route, a timed Ending or the tail.
        gameover_left = installed ? game->advance_gameover_sampled(span, main_poll(), spend)
                                  : game->advance_gameover_elapsed(span, host, spend);
        // game->gameover is re-tested because the advance may have ended it. Through step 9 the
        // refresh stops here with the caller's repaint flag. After that the game frame runs with
        // the leftover time.
        if (game->gameover && game->gameover->step <= 9) return repaint;
    }

    // The pause, on host time.
    std::uint64_t pause_left = 0;
    if (pause) {
        if (installed) {
            pause_left = pause->advance_elapsed_sampled(span, main_poll(), spend);
        } else {
            // Without installed input, the host word is converted once. The lambda hands the pause
            // that same word for every sample in the span.
            const std::uint16_t word = pause::input_from_host(host);
            pause_left = pause->advance_elapsed(span, [word]() -> unsigned short { return word; }, spend);
        }
        // When the pause finishes, its last sample becomes the host word, so the game frame of
        // this refresh sees the input the pause ended on. Resetting the pause keeps the next
        // refresh from entering it again.
        if (pause->result == pause::Scene::result_running) return repaint;
        pause_quit = pause->result == pause::Scene::result_quit;
        host = pause::input_to_host(pause->last_sample);
        pause.reset();
    }

    // The real-time start.
    const std::int64_t start_ns = host_now();

    // By screen.
    if (screen == 2) return main_step(host, shift, repaint, gameover_left, pause_left, start_ns);
    // The title's result counts only together with repaint. Any other screen returns false.
    if (screen == 0) return idle_title(host, registration::input_from_main_actions(host)) && repaint;
    return false;
}

bool FrontEnd::main_step(std::uint16_t host, bool shift, bool repaint, std::uint64_t gameover_left,
                         std::uint64_t pause_left, std::int64_t start_ns) {
    if (!game) return false;
    // The frame number before this refresh's update. It is compared later to tell whether the game
    // actually played a frame.
    const std::uint32_t n = game->frame;
    bool updated = false;
    const bool installed = input_sampler != nullptr || input_source != nullptr;
    stage::Background& background = sprites->background;

    if (!game->gameover) {
        // The check modes' halts in the Extra stage.
        const caddel::Snapshot* vorlane = game->vorlane ? &game->vorlane->snapshot : nullptr;
        const caddel::Snapshot* sorlane = game->sorlane ? &game->sorlane->snapshot.head : nullptr;
        // Each check-mode halt freezes the refresh at one moment: entry 1 at Vorlane's phase 255,
        // entry 2 on the first frame of Sorlane's phase 255 before the third dialogue, and entry 0
        // when the Extra dialogue is ready. Because they return first, a halt also keeps that
        // dialogue from opening.
        if (extra_halts[1] && vorlane != nullptr && vorlane->phase == 255) return repaint;
        if (extra_halts[2] && sorlane != nullptr && sorlane->phase == 255 && sorlane->phase_frame == 0 &&
            !game->extra_third_dialog_done) {
            return repaint;
        }
        if (extra_halts[0] && game->extra_dialog_ready(background)) return repaint;

        // The Extra stage's dialogues.
        if (main_stage == 6 && !dialog) {
            // Sorlane is tested before Vorlane. Either case plays one frame with step 0 before the
            // dialogue. If that frame brought Game Over, updated stays true, no dialogue opens and
            // the frame is not played twice. Otherwise updated is cleared, so the game frame below
            // still runs if the dialogue ends within this refresh.
            if (sorlane != nullptr && sorlane->phase == 255 && sorlane->phase_frame == 0 &&
                !game->extra_third_dialog_done) {
                capture_gameover_graphics();
                update_main(host, shift, 0);
                updated = true;
                if (!game->gameover) {
                    require_view(step_third_extra_suspension(*game), "third Extra dialogue did not suspend MAIN");
                    sprites->clean_stage();
                    begin_dialog(false, nullptr);
                    updated = false;
                }
            } else if (vorlane != nullptr && vorlane->phase == 255) {
                capture_gameover_graphics();
                update_main(host, shift, 0);
                updated = true;
                if (!game->gameover) {
                    require_view(step_second_extra_suspension(*game), "second Extra dialogue did not suspend MAIN");
                    sprites->clean_stage();
                    begin_dialog(false, nullptr);
                    updated = false;
                }
            } else if (!dialog_done[5] && game->extra_dialog_ready(background)) {
                // Slot 31 of released is set before the game begins the dialogue, as
                // open_stage_dialog does for the stage-6 dialogue.
                sprites->released[31] = true;
                game->begin_extra_dialog(background);
                begin_dialog(false, nullptr);
            }
        }

        // The next stage.
        if (game->next_stage_ready && main_stage >= 0 && main_stage <= 4 &&
            stage_gates[static_cast<std::size_t>(main_stage)]) {
            install_next_stage();
        }

        // The stage dialogues.
        if (!dialog) open_stage_dialog(host, shift, updated);

        // A running dialogue keeps the game still until it ends.
        if (dialog) {
            if (installed) {
                dialog->advance_sampled(main_poll());
            } else {
                dialog->advance(host);
            }
            // Until the dialogue ends, the refresh stops here with repaint. When it ends, a
            // closing dialogue's clean page is stamped for the next frame. The events are taken
            // before reset destroys the dialogue.
            if (!dialog->ended()) return repaint;
            if (closing_dialog) {
                dialog_backdrop = dialog->clean_page;
                dialog_backdrop_frame = game->frame + 1;
            }
            dialog_events = dialog->events;
            hand_over_after_dialog();
            dialog.reset();
        }
    }

    // The game frame.
    if (n == dialog_backdrop_frame) dialog_backdrop.clear();
    capture_gameover_graphics();
    // Skipped when a dialogue path above already played this refresh's frame.
    if (!updated) update_main(host, shift, sprites->background.last_step16);
    // Leaving Game Over discards the captured renderer, so a later Game Over captures afresh.
    if (gameover_renderer && !game->gameover) gameover_renderer.reset();
    if (step_exit_requested(*game)) {
        // The fade starts from the picture rendered at the moment of the exit request.
        fade_frame = render();
        fade.emplace(10);
        screen = 7;
        return repaint;
    }
    // The frame counter stays put when the game did not advance, for example while suspended. The
    // background hooks and the bombing re-render run only on played frames.
    const bool played = game->frame != n;
    if (played && !game->next_stage_ready) per_frame_background(n);
    if (played && game->lifecycle.life.bombing != 0) frame = render();

    // MAINE, at most one route.
    const bool handed_over = hand_over_to_maine();

    // Time left by Game Over goes to the score route or a time-driven Ending first.
    if (gameover_left != 0) {
        if (score_route) {
            gameover_left = score_route->advance_elapsed(gameover_left, host);
        } else if (ending && ending->clock != nullptr && ending->phase >= 0 && ending->phase <= 9 &&
                   ((step_ending_timed_phases >> ending->phase) & 1u) != 0) {
            // The input word is sampled once for the whole leftover span.
            const std::uint16_t word = ending_input(host);
            gameover_left = ending->advance_elapsed(gameover_left, [word] { return word; }, ending_observer, {});
        }
        advance_tail(gameover_left, host);
    }

    // The pause's quit returns to a fresh OP once the game has played its frame.
    if (pause_quit && game && played && !handed_over && !ending && !score_route && !extra_route) {
        const application::RunStatistics statistics = game->run_statistics();
        application.return_from_main(statistics);
        gameover_renderer.reset();
        dialog.reset();
        dialog_script.reset();
        game.reset();
        release_sound();
        sprites.reset();
        pause_quit = false;
        restore_fresh_op();
    }

    // The pause's left-over time, the repaint, then the host time the refresh took.
    advance_tail(pause_left, host);
    if (repaint) frame = render();
    if (real_time_gate && game && played) {
        const std::int64_t spent = host_now() - start_ns;
        // Whole refreshes spent, truncated. For example, 25 ms at a 10 ms period reports 2. The
        // count is then narrowed to 16 bits.
        game->observe_refreshes(static_cast<std::uint16_t>(spent / static_cast<std::int64_t>(refresh_period_ns)));
    }
    return false;
}

void FrontEnd::install_next_stage() {
    require_view(assets != nullptr, "next-stage resources missing");
    // Called only from main_step with main_stage 0..4, so k is 1..5. Stage 3 picks its bundle by
    // playchar through at(), which throws for an index past the bundles.
    const std::uint32_t k = static_cast<std::uint32_t>(main_stage) + 1;
    const application::Playchar playchar = application.playchar;
    StageAssets bundle;
    switch (k) {
    case 1: bundle = assets->stage1; break;
    case 2: bundle = assets->stage2; break;
    case 3: bundle = assets->stage3.at(static_cast<std::size_t>(playchar)); break;
    case 4: bundle = assets->stage4; break;
    default: bundle = assets->stage5; break;
    }
    // Stage 6 has no backdrop of its own: it keeps the one of the stage before.
    if (k == 5 && sprites->stage) bundle.bk_cdg = sprites->stage->assets.bk_cdg;
    auto stage = std::make_unique<StageSprites>(bundle, k);
    auto script = std::make_unique<dialog::Script>(stage->assets.dialogs.at(static_cast<std::size_t>(playchar)));
    // The actors and the script read the new stage's assets before install_stage takes ownership
    // of the stage.
    game->prepare_next_stage_actors(stage->assets.std_program);
    main_input_primed = false;
    main_input_polled = false;
    sprites->install_stage(std::move(stage));
    // After the swap, reset destroys the previous stage's script.
    std::swap(dialog_script, script);
    script.reset();
    const std::array<std::uint8_t, 48>& palette = sprites->palette();
    // Read after install_stage, so it is the new palette. Bytes 42..44 are the three bytes of
    // colour 14.
    game->lifecycle.life.flash_rgb = {palette[42], palette[43], palette[44]};
    main_stage = static_cast<std::int32_t>(k);
    closing_dialog = false;
    closing_dialog_done = false;
    application.publish_main_resource_stage(static_cast<std::uint8_t>(k));
    load_stage_song();
    if (stage_installed_hook) stage_installed_hook(*game);
    // Input restarts last, after the flags above were cleared, the song loaded and the hook run.
    begin_main_input();
}

void FrontEnd::per_frame_background(std::uint32_t frame_before) {
    stage::Background& background = sprites->background;
    StageSprites* stage = sprites->stage.get();
    // Stage index 3 copies the whole ring into retained_tiles each played frame. It updates the
    // carpet with the frame number before the update, truncated to 16 bits.
    if (main_stage == 3 && stage != nullptr) {
        stage->retained_tiles = background.ring;
        stage->retained_mode = 1;
        stage4::update_carpet(stage->carpet, background.ring, static_cast<std::uint16_t>(frame_before),
                              background.scroll_line);
    } else if (main_stage == 4 && stage != nullptr) {
        stage->star_draws = stage->star_field.update(game->boss_snapshot().phase,
                                                     static_cast<std::int32_t>(background.scroll_line), true);
    }
    // Display-line events apply even when the background is released. Everything after the release
    // test applies only to a live background.
    for (const player::LifeEvent& event : game->life_events) {
        if (event.kind == player::LifeEventKind::display_line) {
            background.set_display_line(static_cast<unsigned>(event.value));
        }
    }
    if (background.released) return;
    const std::int16_t before = background.last_step16;
    const bool scrolling = game->lifecycle.life.scrolling != 0;
    background.update(scrolling);
    if (main_stage == 3 && stage != nullptr) {
        stage->live_band_row = background.scroll_line;
        // The live band covers the rows scrolled across two steps in sixteenths. For example, a
        // previous step of 12 and a new one of 20 give (12 + 20) >> 4 = 2 rows. When the
        // background is not scrolling, or its speed is 0, the band is empty.
        stage->live_band_rows =
            scrolling && background.speed != 0
                ? static_cast<std::uint32_t>(std::int32_t{before} + std::int32_t{background.last_step16}) >> 4
                : 0;
    }
}

// The routes are tested in a fixed order (Extra end, score, Ending), and the first that applies is
// the only one started. A missing score store returns false without starting either registration
// route.
bool FrontEnd::hand_over_to_maine() {
    if (!game) return false;
    if (registration_gate && game->extra_end_ready) {
        const caddel::Snapshot* sorlane = game->sorlane ? &game->sorlane->snapshot.head : nullptr;
        require_view(sorlane != nullptr && sorlane->phase_frame == 416,
                     "Extra MAINE preceded the real all-clear/end_extra request");
        // Without a score store the route cannot register: MAIN stays suspended, as behind a
        // closed registration gate.
        if (!score_store) return false;
        begin_extra_route();
        return true;
    }
    if (registration_gate && !score_route_suppressed && game->score_route_ready) {
        // The score route may only follow Game Over past step 9, the point where Game Over stops
        // returning early.
        require_view(game->gameover && game->gameover->step > 9, "score-only MAINE preceded the Game Over blackout");
        if (!score_store) return false;
        begin_score_route();
        return true;
    }
    if (ending_gate && (game->final_clear_ready || game->ending_ready)) {
        // final_clear_ready takes precedence and selects the good ending. ending_ready alone
        // selects the bad one.
        begin_ending(game->final_clear_ready ? application::EndSequence::good_ending : application::EndSequence::bad_ending);
        return true;
    }
    return false;
}

void FrontEnd::open_stage_dialog(std::uint16_t host, bool shift, bool& updated) {
    stage::Background& background = sprites->background;
    gameplay::State& g = *game;
    switch (main_stage) {
    // Each stage's dialogue uses dialog_done at index main_stage - 1. Only stage index 5 marks
    // slot 31 of released and lets the game begin the dialogue before begin_dialog.
    case 5:
        if (!dialog_done[4] && g.stage6_dialog_ready(background)) {
            sprites->released[31] = true;
            g.begin_stage6_dialog(background);
            begin_dialog(false, nullptr);
        }
        break;
    case 4:
        if (!dialog_done[3] && g.stage5_dialog_ready(background)) begin_dialog(false, nullptr);
        break;
    case 3:
        if (!dialog_done[2] && g.stage4_dialog_ready(background)) begin_dialog(false, nullptr);
        break;
    case 2:
        if (!dialog_done[1] && g.stage3_dialog_ready(background)) begin_dialog(false, nullptr);
        break;
    case 1:
        if (!dialog_done[0] && g.stage2_dialog_ready(background)) begin_dialog(false, nullptr);
        break;
    default: break;
    }
    if (dialogs_suppressed || dialog) return;
    // The stage-1 test runs whatever the stage, after any stage dialogue that began has already
    // returned.
    if (g.stage1_dialog_ready(background)) {
        begin_dialog(false, nullptr);
        return;
    }
    // A boss's closing dialogue opens only for the ordinary bosses, on the first frame of phase
    // 255, and only while no closing dialogue is under way.
    if (closing_dialog || g.ilvane6_active || g.vorlane || g.sorlane || g.boss_active() == 0) return;
    const caddel::Snapshot& boss = g.boss_snapshot();
    if (boss.phase != 255 || boss.phase_frame != 0) return;
    capture_gameover_graphics();
    // The picture is rendered before the frame is played, and the dialogue opens over it. updated
    // is true only when that frame brought Game Over, in which case no dialogue opens.
    const Frame picture = render_live_main(std::nullopt);
    update_main(host, shift, 0);
    updated = static_cast<bool>(game->gameover);
    if (!game->gameover) begin_dialog(true, &picture);
}

void FrontEnd::hand_over_after_dialog() {
    gameplay::State& g = *game;
    const gameplay::DialogResult colour = step_boss_colour(*sprites);
    if (main_stage == 6) {
        finish_extra_dialog_resources();
        // finish_extra_dialog_resources may change main_stage. In that case nothing more is done
        // here.
        if (main_stage != 6) return;
        // The third suspension is tested before the closing dialogue, and the second before the
        // first. The remaining case starts Vorlane.
        if (step_third_extra_suspension(g)) {
            require_view(extra_dialog_resources.resources.count == 3, "third Extra resource exit repeated");
            g.finish_extra_final_dialog();
        } else if (closing_dialog) {
            closing_dialog_done = true;
            g.finish_post_boss_dialog();
        } else if (step_second_extra_suspension(g)) {
            dialog_done[6] = true;
            // The backdrop slot is marked released while the bank is emptied and the second
            // backdrop loads, then taken back before the second bank is set.
            sprites->released[MainSprites::kBackdropSlot] = true;
            sprites->stage->assets.bb.clear();
            sprites->load_backdrop(assets->stage6_bk2_cdg);
            sprites->released[MainSprites::kBackdropSlot] = false;
            sprites->stage->assets.bb = assets->stage6_bb2;
            require_view(sorlane_resources_valid(), "Sorlane dialog battle bank invalid");
            g.start_sorlane_after_dialog();
        } else {
            dialog_done[5] = true;
            require_view(vorlane_resources_valid(), "Vorlane dialog battle bank invalid");
            g.start_vorlane_after_dialog(colour);
        }
        return;
    }
    if (closing_dialog) {
        closing_dialog_done = true;
        g.finish_post_boss_dialog();
        return;
    }
    switch (main_stage) {
    case 1:
        dialog_done[0] = true;
        // Each stage marks its dialogue done even when its gate is closed and the boss does not
        // start. Stage index 5 starts its boss without a gate.
        if (stage_gates[5]) g.start_sevrin_after_dialog(colour);
        break;
    case 2:
        dialog_done[1] = true;
        if (stage_gates[6]) g.start_tova_after_dialog(colour);
        break;
    case 3:
        dialog_done[2] = true;
        // The rival is the other character: playing Kessla starts Tarin, and playing Tarin starts
        // Kessla.
        if (application.playchar == application::Playchar::kessla && stage_gates[8]) {
            require_view(stage4_battle_resources_valid(), "Tarin battle sprite bank invalid");
            g.start_tarin_after_dialog(colour);
        } else if (application.playchar == application::Playchar::tarin && stage_gates[7]) {
            require_view(stage4_battle_resources_valid(), "Kessla battle sprite bank invalid");
            g.start_kessla_after_dialog(colour);
        }
        break;
    case 4:
        dialog_done[3] = true;
        // The bank is checked whether or not gate 9 lets the boss start.
        require_view(stage5_battle_resources_valid(), "Stage5 dialog battle bank invalid");
        if (stage_gates[9]) g.start_ilvane5_after_dialog(colour);
        break;
    case 5:
        dialog_done[4] = true;
        require_view(stage6_battle_resources_valid(), "Stage6 dialog battle bank invalid");
        g.start_ilvane6_after_dialog(colour);
        break;
    default:
        // Stage index 0 and anything outside 1..5 start Caddel, without a gate and without the
        // colour.
        require_view(sprites->pattern_count == 140, "Stage 1 dialog did not install the twelve battle sprites");
        g.start_caddel_after_dialog();
        break;
    }
}

}  // namespace vesk::portable
