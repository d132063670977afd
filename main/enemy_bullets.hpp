#pragma once
// The one pool of hostile bullets: 440 slots shared by stage enemies, midbosses and bosses. A volley
// is described by an enemy::BulletTemplate; the system tunes it to difficulty and play rank, makes
// its bullets, moves them, grazes and hits the player, clears them and turns them into points.

#include <array>
#include <cstdint>
#include <functional>

#include "main/bullet_geometry.hpp"
#include "main/enemy_system.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::bullet {

// One bullet, 26 bytes in this order (the diagnostics write it so).
struct Entity {
    std::uint8_t state = 0;  // 0 free, 1 active, 2 freed at the next update
    std::uint8_t age = 0;
    motion::Motion motion;
    std::uint8_t pattern = 0;
    std::uint8_t reserved = 0;
    std::uint8_t speed = 0;
    std::uint8_t angle = 0;
    // 0 plain; 1 grazed; 2 start effect over; 3, 4 start effect beginning; 5..19 running.
    std::uint8_t start_phase = 0;
    // 0 decelerating; 1 special motion; 2 plain; 4..19 being cleared.
    std::uint8_t speed_phase = 0;
    std::uint8_t special_kind = 0;
    std::uint8_t nominal_speed = 0;
    std::uint8_t countdown = 0;  // deceleration frames left; repetitions done for special bullets
    std::uint8_t range = 0;      // 72 - nominal speed; the special turn for special bullets
    std::uint16_t sprite = 0;

    friend bool operator==(const Entity&, const Entity&) = default;
};
static_assert(sizeof(Entity) == 26);

enum class EventKind : std::uint32_t {
    graze = 0,             // point: bullet; value 32, second value 2 (sparks)
    converted = 1,         // point: bullet; value: its points
    conversion_popup = 2,  // a conversion ended with points
    gather_request = 3,    // point: template origin; value 1024, second value 8; the template
};

struct Event {
    EventKind kind = EventKind::graze;
    motion::Point point;
    std::uint16_t value = 0;
    std::uint16_t second_value = 0;
    enemy::BulletTemplate bullet_template;

    friend bool operator==(const Event&, const Event&) = default;
};

// An empty callback skips the events.
using EventCallback = std::function<void(const Event&)>;

// The frame's view of the game, passed by value.
struct Context {
    motion::Point player;
    std::uint8_t difficulty = 1;  // 0..3, 4 the Extra stage
    std::uint8_t play_rank = 16;  // 16 neutral
    std::uint8_t frame_parity = 0;
    std::uint8_t no_contact = 0;   // set: bullets neither graze nor hit
    std::uint8_t no_slowdown = 0;  // set: the slowdown is not raised
    std::uint16_t graze_score = 0;
    std::function<void(std::uint16_t)> on_graze;  // receives the new graze count; may be empty
};

// Adapts a volley's count, spread and possibly pattern to the difficulty and the play rank
// (unsigned byte arithmetic throughout, wraps included).
void tune(enemy::BulletTemplate& volley, std::uint8_t difficulty, std::uint8_t rank);

struct System {
    static constexpr std::size_t kSlots = 440;
    static constexpr std::size_t kPelletSlots = 240;  // slots 0..239; 240..439 are sprite bullets

    std::array<Entity, kSlots> entities{};
    enemy::BulletTemplate bullet_template;           // the current template of fire and release
    std::array<std::uint8_t, kPelletSlots> pellet_visible{};  // rebuilt every update
    std::uint8_t special_count = 0;  // repetition limit or step of the special motions
    std::uint8_t special_turn = 0;   // copied into special bullets as their range
    // While above 0 every bullet is cleared and none grazes or hits; while 1..17 add makes nothing.
    std::uint8_t clear_timer = 0;
    // 0 idle; a caller sets 1 to turn all bullets into points; while non-zero nothing is added.
    std::uint8_t bonus_timer = 0;
    std::uint16_t graze_count = 0;  // at most 999
    std::uint16_t slowdown = 1;     // set to 1 by the frame, raised to 2 when crowded
    std::uint32_t score = 0;        // running total of graze, clear and conversion points
    std::uint32_t conversion_total = 0;
    bool player_hit = false;        // the frame reads and clears it

    // Makes one volley; the template's speed is restored before returning, and a gather request
    // turns its spawn_mode 3 into 1 for good.
    void add(enemy::BulletTemplate& volley, const Context& context, randring::SharedRandomRing& ring,
             bool special, bool keep_speed, const EventCallback& callback);
    // Loads the current template from an enemy fire event, tunes it and makes its volley.
    void fire(const enemy::Event& event, const Context& context, randring::SharedRandomRing& ring,
              const EventCallback& callback);
    // Copies the template in and makes its volley untuned (a gather circle closing).
    void release(const enemy::BulletTemplate& volley, const Context& context, randring::SharedRandomRing& ring,
                 const EventCallback& callback);
    // One frame of all bullets.
    void update(const Context& context, const EventCallback& callback);
    // One frame of a special motion.
    void update_special(Entity& entity, const Context& context);

    friend bool operator==(const System&, const System&) = default;

private:
    void convert(const Context& context, const EventCallback& callback);
};

}  // namespace vesk::portable::bullet
