// The wiring between the run's components that do not know each other: the player's life cycle,
// the Game Over scene, the pause text, the score's HUD events, item pickups and the stage clear
// bonus report what happened, and the game state turns it into HUD redraws, text writes, sounds,
// hand-over flags and changes of its own counters. Also the run statistics and the slowdown count.

#include <algorithm>
#include <stdexcept>

#include "main/hud.hpp"
#include "main/main_state.hpp"

namespace vesk::portable::gameplay {

application::RunStatistics run_statistics(const score::Snapshot& score, const item::ScoreState& score_state,
                                          std::uint16_t items_made, std::uint16_t enemies_gone,
                                          std::uint16_t enemies_killed, const FrameCounts& counts) {
    application::RunStatistics statistics;
    statistics.score_digits = score.score_digits;
    statistics.stage_frames = counts.stage_frames;
    statistics.items_spawned = items_made;
    statistics.items_collected = score_state.items_collected;
    statistics.point_items = score_state.point_items_total;
    statistics.point_items_full = score_state.top_point_items;
    statistics.enemies_spawned = enemies_gone;
    statistics.enemies_killed = enemies_killed;
    statistics.reserved = 0;
    statistics.slow_frames = counts.slow_frames;
    statistics.frames = counts.frames;
    return statistics;
}

void State::redraw_power() {
    // The HUD gets both the power and the shot level derived from it, so the two always match.
    hud::apply(text, hud::power(score_state.power, shot::level_for_power(score_state.power)));
}

void State::redraw_lives(std::uint8_t lives) { hud::apply(text, hud::lives(lives)); }

void State::redraw_bombs(std::uint8_t bombs) { hud::apply(text, hud::bombs(bombs)); }

player::LifeContext State::life_context() {
    // Holds raw pointers to State members, so the context must not outlive this State. Its three
    // callbacks return to on_life_event, on_last_life and on_bomb_picture.
    player::LifeContext context;
    context.score_state = &score_state;
    context.movement = &movement;
    context.shots = &shots;
    context.play_rank = &play_rank;
    context.play_rank_floor = play_rank_floor(difficulty);
    context.respawn_bombs = resident.start_bombs;
    context.display_line = scroll_line;
    context.on_event = [this](const player::LifeEvent& event) { on_life_event(event); };
    context.on_game_over = [this] { return on_last_life(); };
    context.on_bomb_picture = [this](player::LifeState& life) { on_bomb_picture(life); };
    return context;
}

void State::on_life_event(const player::LifeEvent& event) {
    life_events.push_back(event);
    switch (event.kind) {
    case player::LifeEventKind::shot:
        // Fires at the level for the current power, from the player's current position, toward the
        // homing_target set by midboss event 3.
        shots.fire(static_cast<application::Playchar>(playchar), application::ShotType{shot_type},
                   shot::level_for_power(score_state.power), movement.motion.current, ring, homing_target);
        break;
    case player::LifeEventKind::miss_items:
        // The life count is passed as the miss mode, so mode 1, where every item is full power,
        // happens when one life remains.
        items.add_miss(ring, movement.motion.current, score_state.lives);
        break;
    case player::LifeEventKind::dream_changed:
        hud::apply(text, hud::dream(score_state.dream_value));
        break;
    case player::LifeEventKind::power_changed:
        redraw_power();
        break;
    case player::LifeEventKind::sound:
        play(static_cast<std::uint16_t>(event.value));
        break;
    case player::LifeEventKind::lives_changed:
        redraw_lives(score_state.lives);
        break;
    case player::LifeEventKind::bombs_changed:
        redraw_bombs(score_state.bombs);
        break;
    default:
        break;
    }
}

std::optional<std::uint8_t> State::on_last_life() {
    // Only one Game Over scene may exist. The context is rebuilt in the member gameover_context
    // rather than a local, so it remains after this call returns.
    if (gameover) throw std::logic_error("duplicate Game Over call");
    gameover_context.reset();
    gameover::Context& context = gameover_context.emplace();
    context.score_state = &score_state;
    context.score = &score;
    context.stage = stage;
    context.start_lives = resident.start_lives;
    context.start_bombs = resident.start_bombs;
    context.sink = [this](const gameover::Event& event) { on_gameover_event(event); };
    context.persist_score = [this] { persist_score(); };
    gameover = std::make_unique<gameover::Scene>(context, last_input, clock);
    return std::nullopt;
}

void State::on_gameover_event(const gameover::Event& event) {
    // Every event is logged and handled here before gameover_hook sees it, so the hook observes
    // the HUD and flags already updated.
    gameover_events.push_back(event);
    switch (event.kind) {
    case gameover::Kind::power_changed:
        redraw_power();
        break;
    case gameover::Kind::lives_changed:
        redraw_lives(score_state.lives);
        break;
    case gameover::Kind::bombs_changed:
        redraw_bombs(score_state.bombs);
        break;
    case gameover::Kind::score_changed:
        apply_score_hud(score::render(score));
        break;
    case gameover::Kind::music_fade:
        // The same 0x0200 bit as boss driver commands is added to the value.
        command(static_cast<std::uint16_t>(static_cast<std::uint16_t>(event.value) | 0x0200));
        break;
    case gameover::Kind::score_route:
        score_route_ready = true;
        break;
    case gameover::Kind::ending:
        ending_ready = true;
        break;
    case gameover::Kind::score_end:
        resident.prepare_main_score();
        break;
    default:
        break;
    }
    if (gameover_hook) gameover_hook(event);
}

void State::persist_score() {
    // With no score hook set, the score is refused with a throw rather than skipped.
    if (!continue_score_hook) throw std::logic_error("Continue requires a real score store");
    continue_score_hook(score.score_digits);
}

void State::on_bomb_picture(player::LifeState& life) {
    // Passes the low 16 bits of the frame and its value mod 4. Draws of kind 3 are not pictures
    // here: their colour field is played as a sound effect.
    bomb::Context context{life, ring, circles, static_cast<std::uint16_t>(frame & 0xFFFF),
                          static_cast<std::uint8_t>(frame % 4)};
    bomb.render(static_cast<application::Playchar>(playchar), context);
    for (const bomb::Draw& draw : bomb.draws) {
        if (draw.kind == 3) play(static_cast<std::uint16_t>(draw.colour));
    }
}

std::uint64_t State::advance_gameover_elapsed(std::uint64_t budget_ns, std::uint16_t host_actions,
                                              const std::function<void(unsigned long long)>& on_spent) {
    if (!gameover || gameover->clock == nullptr) throw std::logic_error("Game Over has no elapsed owner");
    // Last advance's events are cleared, and the host actions are converted before advancing, so
    // gameover_input returns this call's input.
    gameover_events.clear();
    last_input = player::input_from_host_actions(host_actions);
    return gameover->advance_elapsed(budget_ns, gameover_input(), on_spent);
}

std::uint64_t State::advance_gameover_sampled(
    std::uint64_t budget_ns, const std::function<pc98_input::Snapshot(pc98_input::Operation)>& sampler,
    const std::function<void(unsigned long long)>& on_spent) {
    // Unlike the elapsed variant, last_input is set by the sampler wrapper as each sample is
    // taken.
    if (!gameover || gameover->clock == nullptr || !sampler) {
        throw std::logic_error("sampled Game Over requires clock and input");
    }
    gameover_events.clear();
    return gameover->advance_elapsed_sampled(budget_ns, gameover_sampler(sampler), on_spent);
}

void State::apply_pause_text(const pause::Event& event) {
    // Pause text always starts at column 26. The character form puts one byte per column, so "AB"
    // lands in columns 26 and 27. Other event kinds write nothing.
    constexpr std::int32_t kColumn = 26;
    const auto attribute = static_cast<std::uint16_t>(event.attribute);
    if (event.kind == pause::event_string) {
        text.put_string(kColumn, event.row, event.text, attribute);
    } else if (event.kind == pause::event_characters) {
        for (std::size_t i = 0; i < event.text.size(); ++i) {
            text.put_character(kColumn + static_cast<std::int32_t>(i), event.row,
                               static_cast<std::uint8_t>(event.text[i]), attribute);
        }
    }
}

// Same call as the miss_items life event, with the life count as the mode.
item::MissLayout State::add_miss_items() { return items.add_miss(ring, movement.motion.current, score_state.lives); }

application::RunStatistics State::run_statistics() const {
    return gameplay::run_statistics(score, score_state, items.made, enemies.gone, enemies.killed, frame_counts);
}

std::uint16_t State::frame_slowdown() const {
    // With no boss, the boss side counts as 1: bullets at 2 give 2, bullets at 0 give 1.
    const std::uint16_t boss = boss_active() != 0 ? boss_snapshot().slowdown : std::uint16_t{1};
    return std::max(bullets.slowdown, boss);
}

void State::observe_refreshes(std::uint16_t refreshes) {
    // A frame is judged only once, however often it is observed. With slowdown 2, one refresh is
    // not slow and two are.
    if (frame_counts.observed_frame == frame_counts.frames) return;
    frame_counts.observed_frame = frame_counts.frames;
    if (refreshes >= frame_slowdown()) ++frame_counts.slow_frames;
}

void State::apply_score_hud(const std::vector<score::Event>& events) {
    for (const score::Event& event : events) {
        switch (event.kind) {
        case 0:
            text.put_string(event.x, event.y, event.text, static_cast<std::uint16_t>(event.attribute));
            break;
        case 2:
            // Lives are taken from the score snapshot here, not from score_state.
            redraw_lives(score.lives);
            break;
        case 3:
            play(static_cast<std::uint16_t>(event.attribute));
            break;
        default:
            break;
        }
    }
}

void State::on_collection(const item::CollectionEffects& effects, const item::ScoreState& after) {
    if (effects.full_power_reached) {
        // The bullet clear timer is raised to 20 only when it is lower; a longer timer is kept.
        if (bullets.clear_timer <= 19) bullets.clear_timer = 20;
        popup::request(popup, 3);
    }
    if (effects.power_changed) {
        // Uses the state passed in after the pickup, not score_state, so the HUD shows the values
        // the pickup produced.
        hud::apply(text, hud::power(after.power, shot::level_for_power(after.power)));
    }
    if (effects.bomb) redraw_bombs(after.bombs);
    if (effects.extra_life) redraw_lives(after.lives);
    if (effects.extend_sound) play(7);
    if (effects.point) hud::apply(text, hud::points(after.point_items));
    if (effects.dream) hud::apply(text, hud::dream(after.dream_value));
}

void State::apply_clear_bonus(bool all_clear) {
    if (clear_bonus_events.has_value()) throw std::logic_error("repeated stage-clear bonus");

    // Completed on a copy, so that a bonus that fails leaves the context as it was.
    bonus::Context context = bonus_context;
    context.continues = score.score_digits[0];
    context.power = score_state.power;
    context.point_items = score_state.point_items;
    context.lives = score_state.lives;
    context.dream = score_state.dream_value;
    context.misses = resident.misses;
    context.bombs_used = resident.bombs_used;
    context.boss_defeated = boss_snapshot().counter;
    context.graze = bullets.graze_count;

    // The bonus state is filled from copies too. score_state, bombs and play_rank are written back
    // only after bonus::apply returns, so a throw leaves them as they were.
    bonus::State state;
    state.pending = score_state.item_score;
    state.bombs = score_state.bombs;
    state.play_rank = play_rank;
    state.play_rank_floor = play_rank_floor(difficulty);
    state.play_rank_max = play_rank_ceiling(difficulty);
    state.extends = 0;
    state.display_time = 100;

    bonus::Result result = bonus::apply(context, state, all_clear);
    bonus_context = context;
    clear_bonus_amounts = {result.total, result.awarded};
    // Storing the events marks the bonus as applied for the repeat check above.
    const std::vector<bonus::Event>& events = clear_bonus_events.emplace(std::move(result.events));

    // Kind 1 writes Shift-JIS text, kind 2 writes a plain string, and kind 5 redraws the bombs
    // from the bonus state as it stands after apply. Other kinds are ignored.
    for (const bonus::Event& event : events) {
        const auto attribute = static_cast<std::uint16_t>(event.attribute);
        if (event.kind == 1) {
            text.put_sjis(event.x, event.y, event.text, attribute);
        } else if (event.kind == 2) {
            text.put_string(event.x, event.y, event.text, attribute);
        } else if (event.kind == 5) {
            redraw_bombs(state.bombs);
        }
    }
    // Extends are copied back only for an all-clear bonus.
    if (all_clear) score.extends = state.extends;
    score_state.item_score = state.pending;
    score_state.bombs = state.bombs;
    play_rank = state.play_rank;
}

}  // namespace vesk::portable::gameplay
