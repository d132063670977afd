#pragma once
// The player's life: a hit becomes a miss with its short bomb window, explosion, item drop and
// respawn; a bomb is started and played frame by frame; the last miss hands over to Game Over.
// Everything the rest of the game must do about it leaves as a player::LifeEvent.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "main/item_system.hpp"
#include "main/player_motion.hpp"
#include "main/player_shots.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::player {

// The plain life record; default construction is that of a new game.
struct LifeState {
    std::uint8_t invincibility = 0;  // frames left, counting down every update
    std::uint8_t hit = 0;            // set by the game state when something touched the player
    std::uint8_t miss_timer = 0;     // 0 alive; 40 at a hit, counting down through the miss
    std::uint8_t respawn = 0;        // frames of forced movement without input or shots
    std::uint16_t miss_radius = 0;   // explosion ring radius, sub-pixels
    std::uint8_t miss_angle = 0;
    std::uint8_t misses = 0;
    std::uint8_t bombs_used = 0;
    std::uint8_t gameover_result = 0;
    std::uint8_t bombing = 0;
    std::uint8_t bomb_frame = 0;     // 0 at a bomb's start, 227 after it ended
    std::uint8_t bomb_locked = 0;    // non-zero refuses a bomb (copied from the active boss)
    std::uint8_t guard_timer = 0;    // the enemy bullets' clear counter, copied in and out
    std::uint8_t bomb_opening = 0;
    std::uint8_t scrolling = 1;      // 0 while the bomb picture replaces the background
    std::uint8_t palette_mode = 0;
    std::uint8_t tone_colour = 0;
    std::uint16_t tone = 100;        // 100 normal, higher brightens toward white
    std::uint8_t palette_changed = 0;
    std::array<std::uint8_t, 3> flash_rgb{};  // palette entry 14, high nibble the 4-bit level
    std::array<std::uint8_t, 3> saved_rgb{};
    motion::Point option_anchor;              // the player's position before this frame's move
    motion::Point previous_option_anchor;

    friend bool operator==(const LifeState&, const LifeState&) = default;
};

enum class LifeEventKind : std::uint32_t {
    shot = 0,           // the trigger fired
    miss_items = 1,     // the death frame: drop the miss items
    dream_changed = 2,
    power_changed = 3,
    sound = 4,          // value: effect number (1 shot, 2 miss, 13 bomb, 15 bomb flash)
    rank_lowered = 5,   // value 4
    lives_changed = 6,
    bombs_changed = 7,
    last_life = 8,
    bomb_ring = 9,      // bomb frames 0..47; value: the step
    bomb_picture = 10,  // bomb frames 48..175
    display_line = 11,  // bomb frames 48 and 177; value: the background display line
};

struct LifeEvent {
    LifeEventKind kind = LifeEventKind::shot;
    std::int32_t value = 0;

    friend bool operator==(const LifeEvent&, const LifeEvent&) = default;
};

// Built by the game state for one call; the pointers must be set.
struct LifeContext {
    item::ScoreState* score_state = nullptr;
    Movement* movement = nullptr;
    shot::System* shots = nullptr;
    std::uint8_t* play_rank = nullptr;
    std::uint8_t play_rank_floor = 0;  // 4, 11, 20, 22, 16 for difficulty 0..3 and the Extra stage
    std::uint8_t respawn_bombs = 0;
    std::uint16_t display_line = 0;    // restored after a bomb
    std::function<void(const LifeEvent&)> on_event;         // may be empty
    std::function<std::optional<std::uint8_t>()> on_game_over;  // needed on the last life
    std::function<void(LifeState&)> on_bomb_picture;        // may be empty
};

struct Lifecycle {
    LifeState life;
    bool suspended = false;  // from the last life's loss until resolve_game_over

    // One gameplay frame. std::logic_error "player update resumed before Game Over returned" while
    // suspended; std::invalid_argument "incomplete player life context" for a null pointer.
    void update(std::uint16_t input, bool slow, LifeContext& context);
    // Starts a bomb if allowed (and cancels a miss still in its first eight frames).
    void bomb(LifeContext& context);
    // One frame of the miss sequence. std::invalid_argument "invalid death dream index";
    // std::logic_error "last-life path requires game-over scene".
    void miss_update(LifeContext& context);
    // std::logic_error "Game Over result has no suspended player call" when not suspended.
    void resolve_game_over(std::uint8_t result);
    // std::logic_error "stage change during Game Over" while suspended.
    void prepare_stage();
    // One frame of the running bomb's 227-frame schedule; nothing when no bomb runs.
    void render_bomb(LifeContext& context);

    friend bool operator==(const Lifecycle&, const Lifecycle&) = default;
};

}  // namespace vesk::portable::player
