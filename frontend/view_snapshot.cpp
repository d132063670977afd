// The window trace's view of the front end: one plain record per refresh (and per input poll) that
// names the screen and, while a game exists, the player and run counters. It only reads.

#include "diagnostics/route_advice.hpp"
#include "frontend/view_state.hpp"
#include "host/host_window.hpp"
#include "main/score.hpp"

#include <cstddef>

namespace vesk::portable {

namespace {

bool snapshot_dialog_runs(const FrontEnd& front) { return front.dialog != nullptr; }

// The name entry that runs, if any: the Extra route's, else the score route's, else the front
// end's own after an Ending.
const registration::Scene* snapshot_name_entry(const FrontEnd& front) { return front.registration_scene(); }

const char* snapshot_scene(const FrontEnd& front, const registration::Scene* entry) {
    if (front.startup) return "startup";
    if (front.setup) return "setup";
    if (front.screen == 0) return front.menu.in_options ? "options" : "menu";
    if (front.screen == 1) return front.selection.phase == selection::State::phase_shot ? "shot" : "character";
    if (entry != nullptr) return "registration";
    if (front.screen == 3) return "maine";
    if (front.music) return "music";
    if (front.ranking) return "ranking";
    if (front.game) {
        if (front.pause) return "pause";
        if (front.game->gameover) return "gameover";
        if (snapshot_dialog_runs(front)) return "dialog";
        return "main";
    }
    return "transition";
}

std::uint32_t snapshot_bullets(const gameplay::State& game) {
    std::uint32_t count = 0;
    for (const bullet::Entity& b : game.bullets.entities) count += b.state != 0 ? 1 : 0;
    return count;
}

}  // namespace

host_window::Snapshot FrontEnd::window_snapshot() const {
    host_window::Snapshot s;
    const registration::Scene* entry = snapshot_name_entry(*this);
    s.scene = snapshot_scene(*this, entry);
    s.program = static_cast<std::uint32_t>(application.program);
    s.generation = application.generation;
    s.stage = static_cast<std::uint32_t>(main_stage);
    s.character = static_cast<std::uint32_t>(application.playchar);
    s.shot = static_cast<std::uint32_t>(application.shot_type);

    if (game) {
        const gameplay::State& g = *game;
        const player::LifeState& life = g.lifecycle.life;
        s.frame = g.frame;
        s.rank = g.difficulty;
        s.x = g.movement.motion.current.x;
        s.y = g.movement.motion.current.y;
        s.bullets = snapshot_bullets(g);
        s.shots = g.shots.snapshot().cache_count;
        s.lives = g.score_state.lives;
        s.bombs = g.score_state.bombs;
        s.misses = life.misses;
        s.invincibility = life.invincibility;
        s.score_digits_units = score::numeric_units(g.score.score_digits);
        s.score_delta = g.score.score_delta;
        s.score_units = s.score_digits_units + s.score_delta;
        s.credits = g.score.score_digits[0];
        s.power = g.score_state.power;
        s.bombing = life.bombing;
        s.respawn = life.respawn;
        const application::RunStatistics run = g.run_statistics();
        s.slow_frames = run.slow_frames;
        s.run_frames = run.frames;
        // The autopilot's advice is worth recording only while the player could act on it.
        if (assets != nullptr && assets->window_route_advice && screen == 2 && !pause && !g.gameover &&
            !snapshot_dialog_runs(*this)) {
            const std::uint32_t advice = route_advice::observe(g);
            s.advice_held = static_cast<std::uint16_t>(advice & 0xFFFF);
            s.advice_shift = static_cast<std::uint8_t>(advice >> 16);
        }
    }

    if (entry != nullptr) {
        s.frame = entry->menu.steps;
        s.x = entry->menu.column;
        s.y = entry->menu.row;
    }

    if (audio_output) {
        s.audio_frames = audio_output->offered;
        s.audio_opens = audio_output->creations;
        s.audio_failed = audio_output->failed;
    }
    return s;
}

}  // namespace vesk::portable
