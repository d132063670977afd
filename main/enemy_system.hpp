#pragma once
// Stage enemies: 32 slots driven by the bytecode scripts of the stage program. Everything an enemy
// does to the rest of the game leaves as an enemy::Event through the caller's callback.

#include <array>
#include <cstdint>
#include <functional>

#include "main/stage_program.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::shot {
class System;
}

namespace vesk::portable::enemy {

// One bullet volley, 18 bytes. Enemy scripts, midbosses and bosses fill it; the bullet system and
// the gather circles consume it.
struct BulletTemplate {
    std::uint8_t spawn_mode = 0;  // 1 pellet; 3 gather first; 4, 5 spawn effect; else sprite bullet
    std::uint8_t sprite = 0;      // cels above 75 turn toward the flight direction
    motion::Point origin;         // offset from the enemy, or the absolute fire point in a fire event
    motion::Point velocity;       // scratch of the bullet system
    std::uint8_t pattern = 0;
    std::uint8_t angle = 0;
    std::uint8_t speed = 0;  // sixteenths of a pixel per frame
    std::uint8_t count = 0;
    std::uint8_t spread = 0;  // angle step of a spread, speed step of a stack
    std::uint8_t spare0 = 0;  // carried along, never read
    std::uint8_t special = 0;  // special motion kind 128..136
    std::uint8_t spare1 = 0;  // carried along, never read

    friend bool operator==(const BulletTemplate&, const BulletTemplate&) = default;
};
static_assert(sizeof(BulletTemplate) == 18);

// One enemy slot, 64 bytes without gaps; the diagnostics dump it byte for byte.
struct Entity {
    std::uint8_t state = 0;  // 0 free, 3 spawned, 1 active, 2 freed at the next update, 128+ dying
    std::uint8_t age = 0;
    motion::Motion motion;
    std::uint8_t cel = 0;
    std::uint8_t reserved0 = 0;
    std::int16_t hit_points = 0;  // -1: never hit-tested; -2: hits do no damage
    std::int16_t reserved1 = 0;
    std::int16_t score = 0;
    std::uint16_t script_id = 0;
    std::int16_t cursor = 0;  // byte position in the script
    std::uint8_t timer = 0;   // frames already spent in the current timed instruction
    std::uint8_t loop_counter = 0;
    std::int16_t speed = 0;
    std::uint8_t angle = 0;
    std::uint8_t turn = 0;
    bool leave_horizontally = false;
    bool leave_vertically = false;
    std::uint8_t reserved2 = 0;
    std::uint8_t drop_value = 0;
    bool hit_flash = false;
    std::uint8_t animation_cels = 0;
    std::uint8_t animation_divisor = 0;
    std::uint8_t animation_index = 0;
    bool shootable = false;
    bool auto_fire = false;
    bool player_contact = false;
    bool spawned_left = false;
    BulletTemplate bullet_template;
    std::uint8_t auto_fire_counter = 0;
    std::uint8_t auto_fire_interval = 0;

    friend bool operator==(const Entity&, const Entity&) = default;
};
static_assert(sizeof(Entity) == 64);

// What the frame update hands to the enemies; passed by value.
struct Context {
    motion::Point player;
    std::int16_t scroll_displacement = 0;  // the background's last scroll step, sixteenths of a pixel
    std::int16_t rank = 16;                // play rank, 16 is neutral
    std::uint8_t difficulty = 0;           // 0 Easy .. 3 Lunatic, 4 Extra
    std::uint8_t frame_parity = 0;
    std::uint8_t frame_mod4 = 0;
    std::uint8_t bombing = 0;

    friend bool operator==(const Context&, const Context&) = default;
};

enum class EventType : std::uint32_t {
    fire = 0,             // point: fire point; value: 1 automatic, 0 scripted; template: the volley
    sound = 1,            // value: sound number
    background_tile = 2,  // point: enemy position; value: tile word (MAP encoding)
    death = 3,            // point: enemy position; value: drop value
    sparks = 4,           // point; value: base speed; second value: number of sparks
};

struct Event {
    EventType kind = EventType::fire;
    motion::Point point;
    std::uint16_t value = 0;
    std::uint16_t second_value = 0;
    BulletTemplate bullet_template;

    friend bool operator==(const Event&, const Event&) = default;
};
static_assert(sizeof(Event) == 32);

// An empty callback drops every event (the score is still counted).
using EventCallback = std::function<void(const Event&)>;

struct RenderRecord {
    bool visible = false;
    bool flash = false;
    std::uint8_t cel = 0;
    motion::Point point;

    friend bool operator==(const RenderRecord&, const RenderRecord&) = default;
};

class System {
public:
    static constexpr std::size_t kSlots = 32;

    std::array<Entity, kSlots> entities{};
    std::uint16_t gone = 0;    // killed or removed at the playfield edge
    std::uint16_t killed = 0;
    std::uint32_t score_total = 0;  // shot damage and kill scores; the frame update scores its growth
    motion::Point homing_target;
    bool target_valid = false;
    bool player_touched = false;  // the frame update reads and clears it
    std::array<RenderRecord, kSlots> render{};

    // Takes the first free slot; false (and nothing changes) when all 32 are in use. A spawn
    // coordinate of 15984 draws a random one, x before y.
    bool add(stage::Spawn spawn, Context context, randring::SharedRandomRing& ring);

    // One frame for all 32 slots in slot order.
    void update(const stage::Program& program, Context context, randring::SharedRandomRing& ring,
                shot::System& shots, const EventCallback& callback);

    // Fills the 32 render records. std::domain_error "zero enemy animation divisor".
    void prepare_render();

    friend bool operator==(const System&, const System&) = default;
};

}  // namespace vesk::portable::enemy
