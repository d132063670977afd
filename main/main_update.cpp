// One frame of MAIN, in its fixed order: demo input, the Game Over, the hand-over and dialogue
// holds, the stage program and its spawns, the midboss start, effects, the player, shots, enemy
// bullets, enemies, the midboss, the boss or its departure, items, gathers, render preparation, the
// departure overlay, titles, popups, the playfield shake, the counters, the play-rank clock, the
// score and the HUD. The order is behaviour: it fixes the draws from the shared random ring, which
// demos replay on.

#include <algorithm>

#include "main/main_state.hpp"

extern "C" {
// Advances the MAIN gameplay state by one frame. The host-action overload turns host actions into
// an input word and hands it to the snapshot overload, which does all the work. That overload
// returns early at several holds. A frame that resumes a suspension or a last-life freeze reuses
// frozen_contexts instead of rebuilding its enemy and bullet contexts. take_hits folds player hits
// from bullets, enemies, lasers and boss hazards into lifecycle.life.hit. Score gains of bullets,
// enemies and midbosses are measured as before/after differences and added to
// score_state.item_score, which score::update then takes over. Only bit 0 of this byte is read:
// when it is set, take_hits records no hit; 0xA4 leaves it clear.
unsigned char vesk_suppress_player_hits = 0xA4;
}

namespace vesk::portable::gameplay {

namespace {

// Lives 0..9 give 6000 - 500 x lives frames per play-rank step, 10 or more 1000.
std::uint32_t play_rank_period(std::uint8_t lives) { return lives < 10 ? 6000u - 500u * lives : 1000u; }

}  // namespace

void State::update(std::uint16_t host_actions, bool slow, bool collect_all, std::int16_t scroll_displacement,
                   stage::Background* background) {
    std::uint16_t word = player::input_from_host_actions(host_actions);
    // During a replay the host's quit bit is added to the word that the snapshot overload passes
    // to replay->sample; slow becomes shift 1 or 0.
    if (replay) word = static_cast<std::uint16_t>(word | (host_actions & pc98_input::quit));
    update(pc98_input::Snapshot{word, static_cast<std::uint8_t>(slow ? 1 : 0)}, collect_all, scroll_displacement,
           background);
}

void State::raise_play_rank(unsigned amount) {
    // The sum is taken in unsigned before the cap, so the 8-bit field cannot wrap first: rank 250
    // plus 10 gives 260, which then falls to the difficulty's ceiling.
    play_rank = static_cast<std::uint8_t>(std::min<unsigned>(play_rank + amount, play_rank_ceiling(difficulty)));
}

// A boss hazard counts only while that boss is active and present; Sorlane needs only the pointer.
// A hit is recorded only in ordinary mode, and this method sets life.hit but never clears it. With
// clear_flags every source is reset, so a hit is consumed once. The call before the player update
// clears the flags. The late call at render preparation passes false, so hits raised there stay
// set until the next frame reads and clears them.
void State::take_hits(bool clear_flags) {
    const bool sorlane_hit = sorlane && sorlane->snapshot.laser.player_hit != 0;
    const bool tarin_hit = tarin_active && tarin && tarin->player_hit != 0;
    const bool kessla_hit = kessla_active && kessla && kessla->bit_hit != 0;
    const bool tova_hit = tova_active && tova && tova->snapshot.scythe_hit != 0;
    if (mode == Mode::ordinary && (vesk_suppress_player_hits & 1) == 0) {
        if (bullets.player_hit || enemies.player_touched || lasers.player_hit || sorlane_hit || tarin_hit ||
            kessla_hit || tova_hit) {
            lifecycle.life.hit = 1;
        }
    }
    if (!clear_flags) return;
    bullets.player_hit = false;
    enemies.player_touched = false;
    lasers.player_hit = 0;
    if (sorlane) sorlane->snapshot.laser.player_hit = 0;
    if (tarin_active && tarin) tarin->player_hit = 0;
    if (kessla_active && kessla) kessla->bit_hit = 0;
    if (tova_active && tova) tova->snapshot.scythe_hit = 0;
}

// Without a background the scroll is 0, the background mode 2 and scrolling off. The bullet
// context is copied from values.bullet, then its no_slowdown and on_graze are overridden. Damage
// comes from shot_hit_test(0, ...) against the enemy context.
midboss::Context State::midboss_context(FrameValues& values) {
    const stage::Background* background = values.background;
    midboss::Context context;
    context.frame = static_cast<std::uint16_t>(frame);
    context.scroll = background != nullptr ? static_cast<std::int16_t>(background->scroll_line) : 0;
    context.background_mode = background != nullptr ? background->speed : 2;
    context.scrolling = background != nullptr ? 1 : 0;
    context.bullets = values.bullet;
    context.bullets.no_slowdown = turbo;
    context.bullets.on_graze = values.graze_display;
    context.damage = shot_hit_test(0, values.enemy);
    context.hp_bar = &hud_hp;
    context.scroll_speed = static_cast<std::uint8_t>(values.enemy.scroll_displacement);
    return context;
}

void State::update(pc98_input::Snapshot input, bool collect_all, std::int16_t scroll_displacement,
                   stage::Background* background) {
    // 1. A finished demo does nothing more.
    if (demo_finished) return;

    // 2. Demo input.
    std::uint16_t word = input.word;
    std::uint8_t shift = input.shift;
    // The replay is sampled only while play runs; frames spent in Game Over, the last-life freeze
    // or a suspension consume no recorded input.
    if (replay && !gameover && !gameover_frozen && !suspended) {
        demo_sample = replay->sample(static_cast<std::uint16_t>(frame), word, shift);
        if (demo_sample.replayed && demo_sample_hook) {
            demo_sample_hook(pc98_input::Snapshot{demo_sample.input,
                                                  static_cast<std::uint8_t>(demo_sample.second != 0 ? 1 : 0)});
        }
        // When the recording ends the replay is dropped, and demo_finished stops every later call
        // at step 1.
        if (demo_sample.ended) {
            demo_finished = true;
            replay.reset();
            return;
        }
        // The replayed low byte is turned back into host actions and then into the word, so the
        // live input is fully replaced; the sample's second field gives shift.
        word = player::input_from_host_actions(demo::host_input(static_cast<std::uint8_t>(demo_sample.input & 0xFF)));
        shift = demo_sample.second != 0 ? 1 : 0;
    }

    // 3 to 5.
    if (background != nullptr) scroll_line = static_cast<std::uint16_t>(background->scroll_line);
    // These logs are cleared before any early return, so a held frame leaves them empty.
    score_events.clear();
    gameover_events.clear();
    // last_input keeps the effective word, demo or live; step 41 may replace it with an override.
    last_input = word;

    // 6. Game Over.
    if (gameover) {
        // Below step_continued the scene is still running and the frame ends. Above it the player
        // did not continue, and the lifecycle is resolved with 1 if it is still suspended. Exactly
        // step_continued resolves with 0, drops the scene, and lets this same frame carry on.
        gameover->advance(word);
        const std::int32_t step = gameover->step;
        if (step < gameover::Scene::step_continued) return;
        if (step > gameover::Scene::step_continued) {
            if (lifecycle.suspended) lifecycle.resolve_game_over(1);
            return;
        }
        lifecycle.resolve_game_over(0);
        gameover.reset();
        gameover_context.reset();
    }

    // 7. Hand-over holds: the front end acts on these between frames.
    if (next_stage_ready || ending_ready || final_clear_ready || score_route_ready || stage6_dialog_gate ||
        extra_dialog_gate || extra_end_ready) {
        return;
    }

    // 8. Dialogue holds: the stage stands still where the front end starts the boss dialogue.
    if (!gameover_frozen && background != nullptr) {
        // Stage 0 never holds. Stage 2 holds as soon as a program exists, while other stages need
        // the program finished. Every hold also needs no boss, no active midboss, an even frame
        // and a stopped background. frame is not advanced on a held return, so the hold repeats
        // until the front end changes one of these.
        const bool even = frame % 2 == 0;
        const bool still = background->speed == 0;
        const bool idle = boss_active() == 0 && midboss_state().active == 0;
        const bool done = program != nullptr && program->finished;
        bool hold = false;
        switch (stage) {
        case 0:
            break;
        case 2:
            hold = program != nullptr && idle && even && still;
            break;
        default:
            hold = done && idle && even && still;
            break;
        }
        if (hold) return;
    }

    // 9. A suspended frame waits for its dialogue.
    if (suspended && !resume_allowed) return;

    // 10. Contexts.
    const bool resuming_suspension = suspended;
    // resuming covers both a dialogue suspension and the last-life freeze. Steps 11 to 23 are
    // skipped, and the contexts come from frozen_contexts. resuming_suspension also skips steps 24
    // to 29 and forces the boss step.
    const bool resuming = suspended || gameover_frozen;
    FrameValues values;
    values.background = background;
    values.bullet_handler = bullet_handler();
    if (resuming) {
        values.enemy = frozen_contexts.enemy;
        values.bullet.player = frozen_contexts.bullet.player;
        values.bullet.difficulty = frozen_contexts.bullet.difficulty;
        values.bullet.play_rank = frozen_contexts.bullet.play_rank;
        values.bullet.frame_parity = frozen_contexts.bullet.frame_parity;
        values.bullet.no_contact = frozen_contexts.bullet.no_contact;
        values.bullet.no_slowdown = frozen_contexts.bullet.no_slowdown;
        values.bullet.graze_score = frozen_contexts.bullet.graze_score;
        // Only the departure freezes and the Vorlane hand-over keep a graze display; the first frame
        // after a continue shows the graze with the ordinary one.
        values.graze_display = suspended ? frozen_contexts.graze_display : graze_display();
        values.collect_all = frozen_contexts.collect_all;
    } else {
        values.graze_display = graze_display();
        // A fresh frame builds its contexts from the player's current position, the rank, the
        // difficulty and the frame: frame 4097 gives parity 1 and mod4 1. bombing stays 0 until
        // step 25 reads it from life after the player update.
        values.enemy.player = movement.motion.current;
        values.enemy.scroll_displacement = scroll_displacement;
        values.enemy.rank = play_rank;
        values.enemy.difficulty = difficulty;
        values.enemy.frame_parity = static_cast<std::uint8_t>(frame & 1);
        values.enemy.frame_mod4 = static_cast<std::uint8_t>(frame % 4);
        values.enemy.bombing = 0;
        values.bullet.player = values.enemy.player;
        values.bullet.difficulty = difficulty;
        values.bullet.play_rank = play_rank;
        values.bullet.frame_parity = values.enemy.frame_parity;
        values.bullet.no_contact = lifecycle.life.invincibility;
        values.collect_all = collect_all;
    }
    // on_graze is set here on both paths, because the resuming branch copies every other bullet
    // field but not this one.
    values.bullet.on_graze = values.graze_display;
    player::LifeState& life = lifecycle.life;

    if (!resuming) {
        // 11. The frame's logs.
        enemy_events.clear();
        bullet_events.clear();
        midboss_events.clear();
        boss_events.clear();
        life_events.clear();

        // 12. Boss frame start.
        if (boss_active() != 0) boss_record().slowdown = 1;
        bomb_view = BombView{};
        // The flag is true only while bombing with palette_mode 2.
        bomb_view.shot_type_flag = life.bombing != 0 && life.palette_mode == 2;
        if (boss_active() != 0) {
            const caddel::Snapshot& record = boss_snapshot();
            // boss_view keeps the tone, phase and phase frame as they stood before this frame's
            // boss step.
            boss_view = {static_cast<std::uint16_t>(record.tone), record.phase, record.phase_frame};
        }

        // 13. Stage program, spawns and the midboss start.
        if (program) {
            // stage_frames counts only frames without a boss.
            if (boss_active() == 0) ++frame_counts.stage_frames;
            const bool other_boss = sorlane || vorlane || ilvane6_active || ilvane5_active || kessla_active ||
                                    tarin_active || sevrin_active || caddel_active;
            // The stage program runs and spawns unless a boss other than Tova is loaded; with Tova
            // active it keeps running. Each spawn draws from ring through enemies.add.
            if (tova_active || !other_boss) {
                const std::vector<stage::Spawn> spawns =
                    program->run(static_cast<std::uint16_t>(frame), midboss_state().active != 0);
                for (const stage::Spawn& spawn : spawns) enemies.add(spawn, values.enemy, ring);
            }
            if (boss_active() == 0) {
                const auto frame16 = static_cast<std::uint16_t>(frame);
                // The stage 6 record takes precedence over stage 5. With a record, the midboss
                // starts when the 16-bit frame equals start_frame, with phase and phase frame
                // reset. Otherwise the first midboss object present, in the order x, 4, 3, 2, is
                // asked to activate, and midboss1 is the fallback.
                stage5::Record* record = stage6_record ? &*stage6_record : stage5_record ? &*stage5_record : nullptr;
                if (record != nullptr) {
                    if (record->midboss.start_frame == frame16) {
                        record->midboss.phase = 0;
                        record->midboss.phase_frame = 0;
                        record->midboss.active = 1;
                    }
                } else if (midbossx) {
                    midbossx->activate(frame16);
                } else if (midboss4) {
                    midboss4->activate(frame16);
                } else if (midboss3) {
                    midboss3->activate(frame16);
                } else if (midboss2) {
                    midboss2->activate(frame16);
                } else {
                    midboss1.activate(frame16);
                }
            }
        }

        // 14. The stage-6 backdrop, on the phase the boss left last frame; its colour is the boss's.
        if (ilvane6_active && ilvane6) {
            ilvane6_background.prepare_render(boss_view.phase, boss_view.value, ring);
            ilvane6->snapshot.background = ilvane6_background.colour;
        }

        // 15, 16.
        if (background != nullptr) background->begin_frame();
        point_numbers.update();
        circles.update();
        sparks.update();

        // 17 to 20. The player's inputs from the rest of the game.
        life.guard_timer = bullets.clear_timer;
        // Bombs are locked while the boss has exploded.
        life.bomb_locked = boss_active() != 0 ? boss_snapshot().exploded : 0;
        // Hits flagged by the previous frame's updates reach this frame's life update and are then
        // cleared.
        take_hits(true);
        if (boss_active() != 0) {
            life.tone_colour = boss_snapshot().circle_colour;
            life.tone = static_cast<std::uint16_t>(boss_snapshot().tone);
        }

        // 21, 22. The player.
        player::LifeContext life_ctx = life_context();
        lifecycle_input = word;
        lifecycle.update(word, shift != 0, life_ctx);
        bullets.clear_timer = life.guard_timer;
        resident.publish_player_statistics(life.misses, life.bombs_used);
        resident.publish_main_resources(score_state.lives, score_state.bombs);

        // 23. The last life was lost: the frame freezes until the Game Over scene is resolved.
        if (lifecycle.suspended) {
            // Only the enemy context and collect_all are saved. The next call resumes at step 24
            // with them, because gameover_frozen is set but not suspended.
            frozen_contexts.enemy = values.enemy;
            frozen_contexts.collect_all = values.collect_all;
            gameover_frozen = true;
            return;
        }
    }

    if (!resuming_suspension) {
        // 24. Shots.
        gameover_frozen = false;
        shots.update_entities(life.option_anchor);

        // 25, 26. Enemy and bullet contexts, then the bullets.
        values.enemy.player = movement.motion.current;
        values.enemy.rank = play_rank;
        values.enemy.bombing = life.bombing != 0 ? 1 : 0;
        // Items are also collected everywhere during the bomb's opening.
        values.collect_all = values.collect_all || life.bomb_opening != 0;

        bullets.slowdown = 1;
        values.bullet.player = values.enemy.player;
        values.bullet.frame_parity = values.enemy.frame_parity;
        values.bullet.difficulty = difficulty;
        values.bullet.play_rank = play_rank;
        values.bullet.no_contact = life.invincibility;
        values.bullet.no_slowdown = turbo;
        values.bullet.graze_score = graze_score(difficulty);
        values.bullet.on_graze = values.graze_display;
        // Bullet, enemy and midboss scores are running totals, so only the growth during the
        // update is added: bullets.score 1200 before and 1500 after adds 300.
        const std::uint32_t bullet_score = bullets.score;
        bullets.update(values.bullet, values.bullet_handler);
        bullet_popup_value = bullets.conversion_total;
        score_state.item_score += bullets.score - bullet_score;

        // 27. Enemies.
        if (program) {
            const std::uint32_t enemy_score = enemies.score_total;
            enemies.update(*program, values.enemy, ring, shots, enemy_handler(values));
            score_state.item_score += enemies.score_total - enemy_score;
        }

        // 28.
        if (enemies.target_valid) {
            homing_target = enemies.homing_target;
        } else {
            homing_target.reset();
        }

        // 29. The midboss.
        const midboss::Context midboss_ctx = midboss_context(values);
        const midboss::EventCallback on_midboss = midboss_handler(background);
        // With a stage 5 or 6 record no midboss object is updated here. midbossx runs whenever its
        // own snapshot is active and adds no score; the others need midboss_state().active.
        const bool stage_records = stage5_record || stage6_record;
        if (midbossx) {
            if (midbossx->snapshot.active != 0 && !stage_records) {
                midbossx->update(midboss_ctx, bullets, ring, on_midboss);
            }
        } else if (!stage_records && midboss_state().active != 0) {
            std::uint32_t* score_total = nullptr;
            std::uint32_t before = 0;
            if (midboss4) {
                before = midboss4->score;
                midboss4->update(midboss_ctx, bullets, gathers, ring, on_midboss);
                score_total = &midboss4->score;
            } else if (midboss3) {
                before = midboss3->score;
                midboss3->update(midboss_ctx, bullets, gathers, ring, on_midboss);
                score_total = &midboss3->score;
            } else if (midboss2) {
                before = midboss2->score;
                midboss2->update(midboss_ctx, bullets, gathers, ring, on_midboss);
                score_total = &midboss2->score;
            } else {
                before = midboss1.score;
                midboss1.update(midboss_ctx, bullets, ring, on_midboss);
                score_total = &midboss1.score;
            }
            score_state.item_score += *score_total - before;
        }
    }

    // 30. The boss step.
    if (boss_active() != 0 || resuming_suspension) {
        // boss_step runs for an active boss and on every frame that resumes a suspension. A true
        // result ends the frame before items, the counters and ++frame.
        if (boss_step(values, resuming_suspension)) return;
    }

    // 31. Items.
    item_results = items.update(
        score_state, movement.motion.current, values.collect_all, life.miss_timer,
        [this](const item::CollectionEffects& effects, const item::ScoreState& after) { on_collection(effects, after); },
        item_sound());
    // Each collected slot spawns a point number at its position with the shown value.
    for (const item::SlotResult& result : item_results) {
        if (result.collected) {
            point_numbers.add(result.point, result.effects.shown_value, result.effects.top, values.collect_all);
        }
    }

    // 32. Gathers.
    gathers.update(bullet_release(values));

    // 33. The bomb.
    if (boss_active() != 0) {
        life.tone_colour = boss_snapshot().circle_colour;
        life.tone = static_cast<std::uint16_t>(boss_snapshot().tone);
    }
    life.guard_timer = bullets.clear_timer;
    player::LifeContext bomb_ctx = life_context();
    bomb_view.bomb_frame = life.bomb_frame;
    bomb_view.line = scroll_line;
    bomb_view.bombing = life.bombing != 0;
    if (bomb_view.bombing) {
        const std::uint8_t bomb_frame = life.bomb_frame;
        // Frames 0..31 give radius frame/4 (0..7) and frames 32..47 give frame/2 - 8 (8..15), so
        // the ring grows without a jump: 31 gives 7, 32 gives 8, 47 gives 15. Frames 48..175 use
        // mode 2. From 176 the mode stays as it was, which on a fresh frame is the reset from step
        // 12.
        if (bomb_frame < 48) {
            bomb_view.mode = 1;
            bomb_view.ring_radius = static_cast<std::uint8_t>(bomb_frame < 32 ? bomb_frame / 4 : bomb_frame / 2 - 8);
        } else if (bomb_frame < 176) {
            bomb_view.mode = 2;
        }
        // The hook gets the shared ring, so its draws are part of the frame's fixed order.
        if (bomb_hook) bomb_hook(life, ring, bomb, circles, static_cast<std::uint16_t>(frame));
    }
    lifecycle.render_bomb(bomb_ctx);

    // 34.
    bullet_guard_view = static_cast<std::uint16_t>(bullets.clear_timer | (bullets.bonus_timer << 8));
    publish_boss_graphics();
    circles.colour = life.tone_colour;

    // 35. Render preparation.
    const auto frame16 = static_cast<std::uint16_t>(frame);
    // Only the first present boss in this order prepares its render.
    if (sorlane) {
        sorlane->prepare_render(frame16, 0);
    } else if (vorlane) {
        vorlane->prepare_render();
    } else if (ilvane6_active && ilvane6) {
        // For the Ilvane bosses a bullet hit is mirrored into lasers.player_hit; take_hits(false)
        // below then folds it into life.hit.
        if (bullets.player_hit) lasers.player_hit = 1;
        ilvane6_foreground.prepare_render(*ilvane6, frame16, lasers, ilvane6_entities);
    } else if (ilvane5_active && ilvane5) {
        if (bullets.player_hit) lasers.player_hit = 1;
        ilvane5->prepare_render(frame16, lasers);
    } else if (kessla_active && kessla) {
        kessla->prepare_render();
    } else if (tarin_active && tarin) {
        tarin->prepare_render(frame16);
    } else if (tova_active && tova) {
        tova->prepare_render(frame16);
    } else if (sevrin_active && sevrin) {
        sevrin->prepare_render(frame16);
    } else if (caddel_active) {
        caddel.prepare_render(frame16);
    }
    // The tone is refreshed again after render preparation, which may have changed the boss
    // snapshot.
    if (boss_active() != 0) {
        life.tone_colour = boss_snapshot().circle_colour;
        life.tone = static_cast<std::uint16_t>(boss_snapshot().tone);
    }
    {
        // The same context as the midboss update gets (built afresh: a resumed frame skipped it).
        const midboss::Context render_ctx = midboss_context(values);
        const bool stage_records = stage5_record || stage6_record;
        if (midbossx) {
            if (midbossx->snapshot.active != 0 && !stage_records) midbossx->prepare_render(render_ctx);
        } else if (!stage_records && midboss_state().active != 0) {
            if (midboss4) {
                midboss4->prepare_render(render_ctx);
            } else if (midboss3) {
                midboss3->prepare_render(render_ctx);
            } else if (midboss2) {
                midboss2->prepare_render(render_ctx);
            } else {
                midboss1.prepare_render(render_ctx);
            }
        }
    }
    enemies.prepare_render();
    point_numbers.prepare_render(life.scrolling != 0, scroll_line);
    // This call folds in hits raised during render preparation without clearing them.
    take_hits(false);
    player_draws = player::render_requests(life, movement.motion, shot::level_for_power(score_state.power),
                                           playchar == 0 ? 38 : 39, static_cast<std::uint8_t>(frame % 4), scroll_line);

    // 36. Play rank from items.
    for (const item::SlotResult& result : item_results) {
        // Increases go through the ceiling cap. Decreases are computed in int and stop at the
        // difficulty's floor: rank 5 minus 8 with floor 2 gives -3, which becomes 2.
        if (result.effects.rank_increase != 0) raise_play_rank(result.effects.rank_increase);
        if (result.rank_decrease != 0) {
            const int lowered = static_cast<int>(play_rank) - result.rank_decrease;
            play_rank = static_cast<std::uint8_t>(std::max<int>(lowered, play_rank_floor(difficulty)));
        }
    }

    // 37. The departure overlay on the text plane.
    const std::uint8_t overlay_mode_before = overlay.mode;
    const std::vector<transition::Text> writes = transition::update_overlay(overlay);
    if (!writes.empty()) {
        last_overlay_text = writes.back();
        // overlay_closed is set only when the overlay wrote text while its mode was 2 before this
        // update.
        if (overlay_mode_before == 2) overlay_closed = true;
        for (const transition::Text& write : writes) {
            const auto attribute = static_cast<std::uint16_t>(write.attribute);
            // Kind 1 writes a single byte; any other kind writes a 16-bit character.
            if (write.kind == 1) {
                text.put(write.column, write.row, static_cast<std::uint8_t>(write.character), attribute);
            } else {
                text.put_character(write.column, write.row, static_cast<std::uint16_t>(write.character), attribute);
            }
        }
    }

    // 38. Titles.
    title_draws.clear();
    // When the overlay moves from mode 1 to 3 within this frame the titles reset. Otherwise they
    // update only when resident.demo_number is 0, and title_draws is emptied each frame so old
    // draws vanish.
    if (overlay_mode_before == 1 && overlay.mode == 3) {
        titles = titles::Snapshot{};
    } else if (resident.demo_number == 0) {
        title_draws = titles::update(titles, overlay.mode, text, stage, playchar,
                                     static_cast<std::int16_t>(scroll_line), life.scrolling != 0);
    }

    // 39 to 41.
    popup::update(popup, text);
    shake_offset = playfield::update(shake, static_cast<std::uint8_t>(frame & 1), static_cast<std::uint8_t>(frame % 4));
    if (input_override) {
        // The override replaces last_input only when it returns a snapshot.
        if (const std::optional<pc98_input::Snapshot> answer = input_override()) last_input = answer->word;
    }

    // 42 to 44. Counters.
    if (frame_slowdown() == 0) ++frame_counts.slow_frames;
    ++frame_counts.frames;
    if (sound_hook) sound_hook(sound::Action{sound::Action::frame_update, 0, {}});
    // frame advances after the sound update and before frame_hook, so the hook sees the next frame
    // number.
    ++frame;
    if (frame_hook) frame_hook(*this);

    // 45. The play-rank clock.
    if (static_cast<std::uint16_t>(frame) % play_rank_period(score_state.lives) == 0) raise_play_rank(1);

    // 46, 47. Score and HUD.
    score.score_delta = score_state.item_score;
    score.play_rank = play_rank;
    score.lives = score_state.lives;
    score.guard_timer = bullets.clear_timer;
    score.popup_kind = popup.kind;
    score.popup_pending = popup.pending ? 1 : 0;
    score_events = score::update(score);
    if (score.popup_pending != 0) popup::request(popup, score.popup_kind);
    apply_score_hud(score_events);
    score_state.item_score = score.score_delta;
    play_rank = score.play_rank;
    score_state.lives = score.lives;
    // If the score update raised the guard timer above a clear timer below 20, the clear timer
    // becomes 20: clear 5 raised to 30 gives 20, while clear 25 raised to 40 stays 25.
    if (bullets.clear_timer < score.guard_timer && bullets.clear_timer < 20) bullets.clear_timer = 20;
    life.guard_timer = bullets.clear_timer;
    // Resources are published again because the score update may have changed lives.
    resident.publish_main_resources(score_state.lives, score_state.bombs);
}

}  // namespace vesk::portable::gameplay
