// The callbacks one frame hands its components: what the game state does with every event record
// they send, and the services they ask of it (shot hit tests, the graze display, sounds, bullet
// releases, the Game Over's input). Every handler first appends the record to the frame's log, so
// the front end and the diagnostics see every event, handled or not. The callbacks hold the address
// of the State (and of the running frame's values) and live for one frame.

#include <stdexcept>

#include "main/hud.hpp"
#include "main/main_state.hpp"

namespace vesk::portable::gameplay {

// Both sound paths do nothing when no sound hook is set.
void State::play(std::uint16_t effect) {
    if (sound_hook) sound_hook(sound::Action{sound::Action::play, effect, {}});
}

void State::command(std::uint16_t word) {
    if (sound_hook) sound_hook(sound::Action{sound::Action::command, word, {}});
}

// Departure steps have no boss event of their own, so they are logged as boss events with a zero
// point and zero second value.
void State::record_boss_event(std::int32_t kind, std::uint16_t value) {
    boss_events.push_back(caddel::Event{kind, {0, 0}, value, 0});
}

enemy::EventCallback State::enemy_handler(FrameValues& values) {
    return [this, &values](const enemy::Event& event) {
        enemy_events.push_back(event);
        switch (event.kind) {
        case enemy::EventType::fire:
            bullets.fire(event, values.bullet, ring, values.bullet_handler);
            break;
        case enemy::EventType::sound:
            play(event.value);
            break;
        case enemy::EventType::background_tile:
            // Without a background this frame, the tile change is only logged.
            if (values.background != nullptr) {
                values.background->set_tile_vram(event.point.x, event.point.y, event.value);
            }
            break;
        case enemy::EventType::death:
            // 255 asks the drop sequence, which advances even when nothing drops. Values 0..6
            // spawn that type directly. Values 7..254 drop nothing, so an enemy event never
            // reaches the type check inside items.add.
            if (event.value == 255) {
                items.add_enemy_drop(event.point, drop_sequence);
            } else if (event.value < item::kTypeCount) {
                items.add(event.point, static_cast<item::Type>(event.value));
            }
            break;
        case enemy::EventType::sparks:
            // Spark bursts draw from the shared random ring, so their order affects every later
            // ring user.
            sparks.add_random(event.point, static_cast<std::int16_t>(event.value), event.second_value, ring);
            break;
        default:
            break;
        }
    };
}

bullet::EventCallback State::bullet_handler() {
    return [this](const bullet::Event& event) {
        bullet_events.push_back(event);
        switch (event.kind) {
        // Grazes take the same spark path as enemy sparks.
        case bullet::EventKind::graze:
            sparks.add_random(event.point, static_cast<std::int16_t>(event.value), event.second_value, ring);
            break;
        case bullet::EventKind::converted:
            point_numbers.add(event.point, event.value, false, false);
            break;
        case bullet::EventKind::conversion_popup:
            // The popup shows the bullets' running conversion_total, not this event's value.
            popup::request(popup, 2, bullets.conversion_total);
            break;
        case bullet::EventKind::gather_request:
            gathers.request(event);
            break;
        default:
            break;
        }
    };
}

midboss::EventCallback State::midboss_handler(stage::Background* background) {
    return [this, background](const midboss::Event& event) {
        midboss_events.push_back(event);
        // Midboss kinds are bare numbers. Kinds 4, 9, 10 and anything above 11 are only logged.
        switch (event.kind) {
        case 0:
            if (background != nullptr) background->set_tile(event.point.x, event.point.y, event.value);
            break;
        case 1:
            play(event.value);
            break;
        case 2:
            sparks.add_circle(event.point, static_cast<std::int16_t>(event.value), event.value2);
            break;
        case 3:
            // The stored point is the homing_target that on_life_event passes to shots.fire.
            homing_target = event.point;
            break;
        case 5:
            hud::apply(text, hud::hp(static_cast<std::int16_t>(event.value)));
            break;
        case 6:
            point_numbers.add(event.point, event.value, true, false);
            break;
        case 7:
            // Only the low byte of the value sets the scroll speed.
            if (background != nullptr) background->speed = static_cast<std::uint8_t>(event.value & 0xFF);
            break;
        case 8:
            shake.frames = event.value;
            break;
        case 11:
            // Only the low byte is used as the type. items.add is declared to throw
            // std::invalid_argument when it is above 6, and the exception leaves this handler.
            items.add(event.point, static_cast<item::Type>(event.value & 0xFF));
            break;
        default:
            break;
        }
    };
}

caddel::EventCallback State::boss_handler() {
    return [this](const caddel::Event& event) {
        boss_events.push_back(event);
        switch (event.kind) {
        case caddel::kSound:
            play(event.value);
            break;
        case caddel::kCircle:
            // A nonzero second value is passed as the circle's flag.
            circles.add(event.point, event.value2 != 0);
            break;
        case caddel::kPointNumber:
            point_numbers.add(event.point, event.value, true, false);
            break;
        case caddel::kItem:
            items.add(event.point, static_cast<item::Type>(event.value & 0xFF));
            break;
        case caddel::kHpBar:
            // hp_update receives the stored hud_hp together with both event values.
            hud::apply(text, hud::hp_update(hud_hp, static_cast<std::int16_t>(event.value),
                                            static_cast<std::int16_t>(event.value2)));
            break;
        case caddel::kDriverCommand:
            // Boss driver commands carry the 0x0200 bit, so a value of 10 becomes the word 0x020A
            // that departure step 3 sends.
            command(static_cast<std::uint16_t>(event.value | 0x0200));
            break;
        default:
            break;
        }
    };
}

transition::EventCallback State::departure_handler() {
    // Transition events are not stored themselves; each handled step is logged as a boss event
    // through record_boss_event.
    return [this](const transition::Event& event) {
        switch (event.kind) {
        case 0:
            record_boss_event(caddel::kDepartureTone, 60);
            break;
        case 1:
            // Reads graze_amount through the departure member, so one must be set while this
            // handler runs.
            resident.add_stage_graze(departure->graze_amount);
            record_boss_event(caddel::kDepartureGraze, 0);
            break;
        case 2:
            // apply_clear_bonus throws std::logic_error if a bonus is already recorded, so this
            // step may run once until clear_bonus_events is reset.
            apply_clear_bonus(false);
            record_boss_event(caddel::kDepartureBonus, 0);
            break;
        case 3:
            record_boss_event(caddel::kDriverCommand, 10);
            command(0x020A);
            break;
        case 4:
            // The resident stage is advanced before next_stage_ready is set, so anything checking
            // the flag sees the new stage.
            resident.advance_main_stage();
            next_stage_ready = true;
            record_boss_event(caddel::kDepartureNextStage, 0);
            break;
        case 5:
            record_boss_event(caddel::kDepartureFollowUp, 1);
            break;
        case 6:
        case 7:
        case 8:
            throw std::logic_error("final-stage callback in ordinary departure");
        default:
            break;
        }
    };
}

transition::EventCallback State::final_departure_handler(const transition::Departure& record) {
    // The record is held by reference and must outlive the callback. Only steps 0 and 6 act; step
    // 6 adds the graze and applies the all-clear bonus at once.
    return [this, &record](const transition::Event& event) {
        if (event.kind == 0) {
            record_boss_event(caddel::kDepartureTone, 60);
        } else if (event.kind == 6) {
            resident.add_stage_graze(record.graze_amount);
            apply_clear_bonus(true);
            record_boss_event(caddel::kDepartureBonus, 0);
        }
    };
}

transition::EventCallback State::extra_departure_handler() {
    return [this](const transition::Event& event) {
        // The extra stage adds graze at step 1 and applies an all-clear bonus at step 6. Every
        // other step is ignored without any log entry.
        switch (event.kind) {
        case 0:
            record_boss_event(caddel::kDepartureTone, 60);
            break;
        case 1:
            resident.add_stage_graze(extra_departure->graze_amount);
            record_boss_event(caddel::kDepartureGraze, 0);
            break;
        case 6:
            apply_clear_bonus(true);
            record_boss_event(caddel::kDepartureBonus, 0);
            break;
        default:
            break;
        }
    };
}

std::function<void(std::uint16_t)> State::graze_display() {
    return [this](std::uint16_t count) { hud::apply(text, hud::graze(count)); };
}

item::SoundCallback State::item_sound() {
    return [this](std::uint16_t effect) { play(effect); };
}

gather::ReleaseCallback State::bullet_release(FrameValues& values) {
    return [this, &values](const enemy::BulletTemplate& volley) {
        bullets.release(volley, values.bullet, ring, values.bullet_handler);
    };
}

caddel::Damage State::shot_hit_test(std::uint8_t quartered, const enemy::Context& enemy_context) {
    // The bombing state is reduced to 0 or 1 and copied into the lambda together with the frame
    // values, so one context serves every hit test of the frame.
    const shot::HitContext context{static_cast<std::uint8_t>(lifecycle.life.bombing != 0 ? 1 : 0), quartered,
                                   enemy_context.frame_parity, enemy_context.frame_mod4};
    return [this, context](motion::Point centre, motion::Point half_size) -> std::uint16_t {
        // The damage this test adds to the shots' running total also goes into the pending item
        // score.
        const std::uint32_t before = shots.snapshot().total_damage;
        const shot::HitResult result = shots.hittest(centre, half_size, context);
        score_state.item_score += shots.snapshot().total_damage - before;
        // Bounded by both the reported count and the array size, so a count larger than the array
        // adds only as many sparks as the array holds.
        for (std::uint32_t i = 0; i < result.spark_count && i < result.sparks.size(); ++i) {
            sparks.add_random(result.sparks[i], 128, 1, ring);
        }
        return result.damage;
    };
}

gameover::InputFunction State::gameover_input() {
    // Returns whatever was stored last, either by advance_gameover_elapsed or by the sampler
    // wrapper below.
    return [this]() -> unsigned short { return last_input; };
}

gameover::Sampler State::gameover_sampler(const gameover::Sampler& sampler) {
    // The caller's sampler is held by reference. Every snapshot's word is stored so that
    // last_input follows the sampled input.
    return [this, &sampler](pc98_input::Operation operation) {
        const pc98_input::Snapshot snapshot = sampler(operation);
        last_input = snapshot.word;
        return snapshot;
    };
}

}  // namespace vesk::portable::gameplay
