// The boss part of a frame: while a stage boss fights it is updated with a fresh context; once it
// is defeated its departure runs in its place; between the two Extra bosses the frame hands over to
// the second Extra dialogue. A departure that must wait for a dialogue freezes the frame, and the
// frame that resumes after the dialogue decides here how the departure goes on.

#include "main/main_state.hpp"

namespace vesk::portable::gameplay {

namespace {

// This phase value marks a defeated boss. Each departure branch below tests a record's phase
// against it.
constexpr std::uint8_t kDefeated = 0xFF;
// The shared homing target is left alone when the boss was in this phase before the update (see
// the end of boss_step).
constexpr std::uint8_t kExplosion = 0xFE;

// A departure begins from the boss record it follows.
transition::Departure begin_departure(const caddel::Snapshot& record, std::uint16_t graze_total,
                                      std::uint16_t graze_amount, std::array<std::uint8_t, 2> next_stage) {
    transition::Departure departure;
    // The departure carries on from the record's phase frame. It starts at full tone (100), at the
    // record's homing target, and is not waiting.
    departure.frame = record.phase_frame;
    departure.graze_total = graze_total;
    departure.graze_amount = graze_amount;
    departure.next_stage = next_stage;
    departure.step = 0;
    departure.tone = 100;
    departure.tone_changed = 0;
    departure.position = record.homing_target;
    departure.waiting = false;
    return departure;
}

}  // namespace

// Saves the enemy context, a chosen set of bullet-context fields, the graze display and the
// collect-all flag, then marks the frame suspended. boss_step calls it just before returning true
// for the second Extra dialogue or for a waiting departure.
void State::freeze(const FrameValues& values) {
    frozen_contexts.enemy = values.enemy;
    frozen_contexts.bullet.player = values.bullet.player;
    frozen_contexts.bullet.difficulty = values.bullet.difficulty;
    frozen_contexts.bullet.play_rank = values.bullet.play_rank;
    frozen_contexts.bullet.frame_parity = values.bullet.frame_parity;
    frozen_contexts.bullet.no_contact = values.bullet.no_contact;
    frozen_contexts.bullet.no_slowdown = values.bullet.no_slowdown;
    frozen_contexts.bullet.graze_score = values.bullet.graze_score;
    frozen_contexts.graze_display = values.graze_display;
    frozen_contexts.collect_all = values.collect_all;
    suspended = true;
}

// The frame counter is cut to 16 bits, so frame 70000 gives 4464. The frame's bullet context is
// used with no_slowdown replaced by the turbo flag and the graze callback taken from the graze
// display. Damage comes from shot_hit_test(1, ...).
caddel::Context State::boss_context(const FrameValues& values) {
    caddel::Context context;
    context.frame = static_cast<std::uint16_t>(frame);
    context.power = score_state.power;
    context.bullets = values.bullet;
    context.bullets.no_slowdown = turbo;
    context.bullets.on_graze = values.graze_display;
    context.damage = shot_hit_test(1, values.enemy);
    return context;
}

// Returns true only when it has frozen the frame or raised a hand-over flag (second Extra
// dialogue, Extra end, final clear); false lets the frame go on. The branches are tried in order,
// and at most one of B2 to B7 runs.
bool State::boss_step(FrameValues& values, bool resuming) {
    // B1.
    if (boss_active() != 0) {
        // This runs before the resume check, so even the frame that only ends the suspension
        // publishes the graphics and passes the invincibility to the record as its bullet mode. B7
        // copies it back after the update.
        publish_boss_graphics();
        boss_record().bullet_mode = lifecycle.life.invincibility;
    }

    // B2. The first frame after the second Extra dialogue only ends the suspension.
    if (resuming && sorlane_entry_pending) {
        // Nothing is updated on this frame; the boss branches run again from the next one.
        sorlane_entry_pending = false;
        suspended = false;
        resume_allowed = false;
        return false;
    }
    if (boss_active() == 0) return false;

    if (vorlane && vorlane->snapshot.phase == kDefeated) {
        // B3. Vorlane has fallen: the second Extra dialogue follows.
        vorlane->snapshot.tone = 60;
        // Vorlane takes Sorlane's circle colour when Sorlane exists. Only after that does the life
        // state take its colour from the current boss snapshot.
        if (sorlane) vorlane->snapshot.circle_colour = sorlane->snapshot.head.circle_colour;
        lifecycle.life.tone = 60;
        lifecycle.life.tone_colour = boss_snapshot().circle_colour;
        record_boss_event(caddel::kDepartureTone, 60);
        // The graze count so far is added to the stage total before the frame freezes.
        resident.add_stage_graze(bullets.graze_count);
        record_boss_event(caddel::kDepartureGraze, 0);
        freeze(values);
        extra_second_dialog_wanted = true;
        return true;
    }

    if (sorlane && sorlane->snapshot.head.phase == kDefeated) {
        // B4. The Extra departure.
        caddel::Snapshot& record = sorlane->snapshot.head;
        // The departure is created once, on the first defeated frame; later frames keep updating
        // the same one.
        if (!extra_departure) {
            extra_departure = begin_departure(record, resident.stage_graze, bullets.graze_count, {0x00, 0x30});
        }
        // This is read before the update, so the frame that leaves a wait can be told apart at the
        // end.
        const bool was_waiting = extra_departure->waiting;
        // While the frame is suspended the departure is never told to wait. Otherwise it waits
        // until the third Extra dialogue is done.
        const bool wait = suspended ? false : !extra_third_dialog_done;
        const bool done = transition::update_extra_departure(*extra_departure, wait, extra_departure_handler());
        caddel::apply_departure(record, *extra_departure);
        if (extra_departure->waiting) {
            freeze(values);
            return true;
        }
        if (done) {
            extra_end_ready = true;
            return true;
        }
        suspended = false;
        resume_allowed = false;
        // The homing target is dropped on ordinary departure frames but kept on the frame that
        // comes out of a wait.
        if (!was_waiting) drop_homing_target();
        return false;
    }

    // Applies only when Ilvane6 fights alone. If its phase is not defeated, the fight step below
    // runs, because the ordinary departure branch is the else of this test.
    if (ilvane6_active && ilvane6 && !sorlane && !vorlane) {
        // The phase is read from the extra record when one exists, and from Ilvane6's own snapshot
        // otherwise.
        const std::uint8_t phase = extra_record ? extra_record->boss.phase : ilvane6->snapshot.phase;
        if (phase == kDefeated) {
            // B5. The final departure lives in the boss record from one frame to the next.
            transition::Departure final_departure =
                begin_departure(boss_snapshot(), resident.stage_graze, bullets.graze_count, {0x00, 0x30});
            const bool done =
                transition::update_final_departure(final_departure, final_departure_handler(final_departure));
            caddel::apply_departure(ilvane6->snapshot, final_departure);
            if (done) {
                final_clear_ready = true;
                return true;
            }
            // Not done yet: the homing target is dropped and the frame goes on. No freeze happens
            // here, so this departure is never held for a dialogue.
            drop_homing_target();
            return false;
        }
    } else if (!sorlane && !vorlane && boss_snapshot().phase == kDefeated) {
        // B6. The ordinary departure.
        if (!departure) {
            // The departure is created once; the next stage comes from the resident stage and
            // digit.
            departure = begin_departure(boss_snapshot(), resident.stage_graze, bullets.graze_count,
                                        {resident.stage, resident.stage_digit});
        }
        // The departure is not told to wait while the frame is suspended. Otherwise it waits until
        // clear bonus events exist.
        const bool wait = suspended ? false : !clear_bonus_events.has_value();
        transition::update_departure(*departure, overlay, wait, departure_handler());
        // Only the first active boss in this order receives the departure; any later boss whose
        // flag is also set is left unchanged.
        if (ilvane5_active && ilvane5) {
            ilvane5->apply_departure(*departure);
        } else if (kessla_active && kessla) {
            kessla->apply_departure(*departure);
        } else if (tarin_active && tarin) {
            tarin->apply_departure(*departure);
        } else if (tova_active && tova) {
            tova->apply_departure(*departure);
        } else if (sevrin_active && sevrin) {
            sevrin->apply_departure(*departure);
        } else if (caddel_active) {
            caddel.apply_departure(*departure);
        }
        if (departure->waiting) {
            freeze(values);
            // The post-boss dialogue flag is raised together with the freeze.
            post_boss_dialog_pending = true;
            return true;
        }
        suspended = false;
        resume_allowed = false;
        drop_homing_target();
        return false;
    }

    // B7. The boss fights.
    const caddel::Context context = boss_context(values);
    const caddel::EventCallback on_event = boss_handler();
    caddel::Snapshot& record = boss_record();
    // Score and phase are taken before the update to measure what the update changed.
    const std::uint32_t score_before = record.score;
    const std::uint8_t phase_before = record.phase;
    if (sorlane) {
        // Sorlane's own laser pool carries the player-hit flag through its update.
        laser::System& own_lasers = sorlane->snapshot.laser;
        // The flag is copied in before the update and back after it. The copy back only ever sets
        // bullets.player_hit and never clears it.
        own_lasers.player_hit = bullets.player_hit ? 1 : 0;
        sorlane->update(sorlane::Context{context, lifecycle.life.bombing},
                        bullets, gathers, ring, on_event);
        if (own_lasers.player_hit != 0) bullets.player_hit = true;
    } else if (vorlane) {
        vorlane->update(vorlane::Context{context, lifecycle.life.bombing},
                        bullets, gathers, ring, on_event);
    } else if (ilvane6_active && ilvane6) {
        // The shared laser pool carries the flag the same way: it is set from bullets before the
        // update and copied back only as true.
        if (bullets.player_hit) lasers.player_hit = 1;
        ilvane6->update(ilvane6::Context{context, shot_hit_test(0, values.enemy)}, bullets, gathers, sparks, lasers,
                        ilvane6_entities, ring, on_event);
        if (lasers.player_hit) bullets.player_hit = true;
    } else if (ilvane5_active && ilvane5) {
        if (bullets.player_hit) lasers.player_hit = 1;
        ilvane5->update(context, bullets, gathers, lasers, ring, on_event);
        if (lasers.player_hit) bullets.player_hit = true;
    } else if (kessla_active && kessla) {
        kessla->update(kessla::Context{context, shot_hit_test(0, values.enemy), 1}, bullets, gathers, sparks, ring,
                       on_event);
    } else if (tarin_active && tarin) {
        tarin->update(tarin::Context{context, shot_hit_test(0, values.enemy)}, bullets, gathers, sparks, ring,
                      on_event);
    } else if (tova_active && tova) {
        tova->update(tova::Context{context, shot_hit_test(0, values.enemy)}, bullets, gathers, sparks, ring,
                     on_event);
    } else if (sevrin_active && sevrin) {
        sevrin->update(context, bullets, gathers, sparks, ring, on_event);
    } else if (caddel_active) {
        caddel.update(context, bullets, gathers, sparks, ring, on_event);
    }

    // This mirrors the copy made before the update, so the update's bullet mode becomes the
    // invincibility.
    lifecycle.life.invincibility = record.bullet_mode;
    circles.colour = record.circle_colour;
    // The score gained in the update goes to the item score: a record score going from 1200 to
    // 1500 adds 300. The difference is taken in unsigned 32 bits.
    score_state.item_score += record.score - score_before;
    // The homing target follows the record unless the boss was in the explosion phase before this
    // update; kNoTarget clears it.
    if (phase_before != kExplosion) {
        if (record.homing_target == transition::kNoTarget) {
            homing_target.reset();
        } else {
            homing_target = record.homing_target;
        }
    }
    return false;
}

}  // namespace vesk::portable::gameplay
