/*
 * Runs the player's life one frame at a time. update turns a recorded hit into a 40-frame miss and
 * moves the player, or lets it drift while respawning. It fires shots, then tries a bomb and
 * advances the miss, in that order. The miss applies its penalties on its death frame. On its last
 * frame it respawns the player or hands over to Game Over, and a Game Over with no immediate
 * answer suspends the lifecycle until resolve_game_over. render_bomb steps a running bomb through
 * its schedule, and notifications go out through on_event, which may be empty.
 */
#include "main/player_lifecycle.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable::player {

namespace {

constexpr motion::Point kRespawnPoint{3072, 5888};

void send(const LifeContext& context, LifeEventKind kind, std::int32_t value = 0) {
    if (context.on_event) {
        context.on_event(LifeEvent{kind, value});
    }
}

// on_game_over is not checked here; only the last-life path needs it.
void require_context(const LifeContext& context) {
    if (context.score_state == nullptr || context.movement == nullptr || context.shots == nullptr ||
        context.play_rank == nullptr) {
        throw std::invalid_argument("incomplete player life context");
    }
}

}  // namespace

void Lifecycle::update(std::uint16_t input, bool slow, LifeContext& context) {
    if (suspended) {
        throw std::logic_error("player update resumed before Game Over returned");
    }
    require_context(context);
    Movement& movement = *context.movement;
    shot::Snapshot& shots = context.shots->snapshot();

    bool struck = false;
    if (life.invincibility > 0) {
        --life.invincibility;
        // A hit is dropped while invincible, except when invincibility runs out on this same
        // frame.
        struck = life.hit != 0 && life.invincibility == 0;
        life.hit = 0;
    } else if (life.hit != 0) {
        life.hit = 0;
        struck = true;
    }
    // respawn 72 outlasts the 40-frame miss by 32 frames, so the player keeps drifting with the
    // upward velocity set when the miss ends.
    if (struck) {
        shots.laser.time = std::min<std::uint16_t>(shots.laser.time, 33);
        life.invincibility = 192;
        life.miss_timer = 40;
        life.respawn = 72;
        movement.motion.velocity = {0, 0};
    }

    if (life.respawn > 0) {
        // Without input or shots, only the stored velocity moves the player.
        movement.motion.update();
        --life.respawn;
    } else {
        movement.update(input, slow);
        if (context.shots->advance_trigger((input & kShot) != 0)) {
            send(context, LifeEventKind::shot);
            send(context, LifeEventKind::sound, 1);
        }
    }

    life.previous_option_anchor = life.option_anchor;
    life.option_anchor = {motion::wrap(movement.motion.current.x - movement.motion.velocity.x),
                          motion::wrap(movement.motion.current.y - movement.motion.velocity.y)};
    shots.option_anchor = life.option_anchor;

    // The bomb is tried before the miss advances, so a bomb on the hit frame still sees miss_timer
    // 40 and cancels the miss.
    if ((input & kBomb) != 0) {
        bomb(context);
    }
    if (life.miss_timer != 0) {
        miss_update(context);
    }
}

void Lifecycle::bomb(LifeContext& context) {
    if (context.score_state == nullptr) {
        throw std::invalid_argument("incomplete player life context");
    }
    item::ScoreState& score = *context.score_state;
    if (life.bombing != 0 || score.bombs == 0 || life.bomb_locked != 0) {
        return;
    }
    if (life.miss_timer != 0) {
        // The bomb window runs from miss_timer 40 down to 33: the hit frame and the seven after
        // it.
        if (life.miss_timer <= 32) {
            return;
        }
        // Still inside the bomb window: the miss is cancelled; its invincibility stays.
        life.respawn = 0;
        life.hit = 0;
        life.miss_timer = 0;
    }
    --score.bombs;
    send(context, LifeEventKind::bombs_changed);
    life.invincibility = 255;
    life.bombing = 1;
    life.bomb_frame = 0;
    life.palette_mode = 1;
    life.guard_timer = 192;
    send(context, LifeEventKind::sound, 13);
    ++life.bombs_used;
    life.bomb_opening = 1;
}

void Lifecycle::miss_update(LifeContext& context) {
    require_context(context);
    item::ScoreState& score = *context.score_state;
    const auto t = static_cast<std::uint8_t>(life.miss_timer - 1);
    if (t == 32) {
        // The dream index is checked before anything changes, so a throw leaves the miss where it
        // was; level equals the dream_level used below as the table index.
        const std::uint8_t level = score.dream_level > 0 ? static_cast<std::uint8_t>(score.dream_level - 1) : 0;
        if (level > 7) {
            throw std::invalid_argument("invalid death dream index");
        }
    }
    life.miss_timer = t;
    if (t > 32) {
        return;  // the player stands still and invincible; a bomb may still cancel the miss
    }
    if (t == 32) {
        context.movement->motion.velocity = {0, 0};
        score.overflow_index = 0;
        life.miss_radius = 0;
        send(context, LifeEventKind::miss_items);
        // Loses a quarter of the power, at most 16: 40 becomes 30, and 128 becomes 112.
        score.power = static_cast<std::uint8_t>(score.power - std::min(score.power / 4, 16));
        if (score.dream_level > 0) {
            --score.dream_level;
        }
        score.dream_value = item::dream_score_per_items[score.dream_level];
        send(context, LifeEventKind::dream_changed);
        send(context, LifeEventKind::power_changed);
        send(context, LifeEventKind::sound, 2);
        std::uint8_t& rank = *context.play_rank;
        // The rank is capped at 21, then lowered by 4 without going below the floor: 30 becomes
        // 17, and 5 with floor 4 becomes 4. The event goes out before the change.
        rank = std::min<std::uint8_t>(rank, 21);
        send(context, LifeEventKind::rank_lowered, 4);
        const int lowered = rank - 4;
        rank = lowered < context.play_rank_floor ? context.play_rank_floor : static_cast<std::uint8_t>(lowered);
        ++life.misses;
    }
    // From the death frame the ring grows by 112 a frame and reaches 3696 at t = 0.
    life.miss_radius = static_cast<std::uint16_t>(life.miss_radius + 112);
    life.miss_angle = static_cast<std::uint8_t>(life.miss_angle + 8);
    // The last four frames alternate tone 150 and 100 and end on 100 at t = 0; this does not
    // happen on the last life.
    if (t <= 3 && score.lives > 1) {
        life.palette_changed = 1;
        life.tone = (t & 1u) != 0 ? 150 : 100;
    }
    if (t != 0) {
        return;
    }
    motion::Motion& m = context.movement->motion;
    m.current = kRespawnPoint;
    m.previous = kRespawnPoint;
    m.velocity = {0, -32};
    // The last life is neither decremented nor refilled with bombs; the result or the suspension
    // ends the call.
    if (score.lives <= 1) {
        send(context, LifeEventKind::last_life);
        if (!context.on_game_over) {
            throw std::logic_error("last-life path requires game-over scene");
        }
        const std::optional<std::uint8_t> result = context.on_game_over();
        if (result.has_value()) {
            life.gameover_result = *result;
        } else {
            suspended = true;
        }
        return;
    }
    --score.lives;
    send(context, LifeEventKind::lives_changed);
    // Bombs are set to the respawn count, not added to it.
    score.bombs = context.respawn_bombs;
    send(context, LifeEventKind::bombs_changed);
    life.guard_timer = 32;
}

void Lifecycle::resolve_game_over(std::uint8_t result) {
    if (!suspended) {
        throw std::logic_error("Game Over result has no suspended player call");
    }
    life.gameover_result = result;
    suspended = false;
}

void Lifecycle::prepare_stage() {
    if (suspended) {
        throw std::logic_error("stage change during Game Over");
    }
    life.miss_timer = 0;
    life.invincibility = 64;
    life.hit = 0;
    life.bomb_locked = 0;
    // bomb_frame is left as it is; with bombing at 0, render_bomb does nothing.
    life.bombing = 0;
    life.scrolling = 1;
    life.palette_mode = 0;
}

void Lifecycle::render_bomb(LifeContext& context) {
    if (life.bombing == 0) {
        return;
    }
    const std::uint8_t a = life.bomb_frame;
    // The ring step climbs without a gap: 0..7 over frames 0..31, then 8..15 over frames 32..47.
    if (a <= 31) {
        send(context, LifeEventKind::bomb_ring, a / 4);
    } else if (a <= 47) {
        send(context, LifeEventKind::bomb_ring, a / 2 - 8);
    } else if (a <= 175) {
        // Frame 48 saves the flash colour and stops scrolling; frame 176 restores both.
        if (a == 48) {
            life.scrolling = 0;
            send(context, LifeEventKind::display_line, 0);
            life.saved_rgb = life.flash_rgb;
            life.palette_mode = 2;
            life.flash_rgb = {0xF0, 0xB0, 0xC0};
        }
        send(context, LifeEventKind::bomb_picture);
        // bomb_frame still holds a here, so the callback sees 48..175.
        if (context.on_bomb_picture) {
            context.on_bomb_picture(life);
        }
    } else if (a == 176) {
        send(context, LifeEventKind::sound, 15);
        life.palette_mode = 1;
        life.bomb_opening = 0;
        life.scrolling = 1;
        life.tone = 200;
        life.flash_rgb = life.saved_rgb;
        life.palette_changed = 1;
    } else if (a <= 225) {
        life.palette_mode = 1;
        life.flash_rgb = life.saved_rgb;
        life.palette_changed = 1;
        // The tone fades from 198 at frame 177 to 102 at frame 225.
        life.tone = static_cast<std::uint16_t>(2 * (276 - a));
        if (a == 177) {
            // The display line comes back one frame after scrolling resumes.
            send(context, LifeEventKind::display_line, context.display_line);
        }
    } else {
        // Frame 226 ends the bomb, and the increment below leaves 227.
        life.bombing = 0;
        life.tone_colour = 13;
        life.tone = 100;
        life.palette_changed = 1;
    }
    life.bomb_frame = static_cast<std::uint8_t>(a + 1);
}

}  // namespace vesk::portable::player
