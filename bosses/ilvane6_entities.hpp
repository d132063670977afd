#pragma once
// The stage-6 boss's side objects: up to 31 homing crosses (thrown by attack 9; the player can shoot
// them down for 3000 points) and the safety circle (opened by attack 3 around the player's
// position, then spraying bullets from its rim).
//
// The game state keeps one `Entities` beside the boss, zero when it is created. The boss's update
// runs `update` once per game frame, handing in and taking back the hit-test scratch, the laser
// pool's player-hit flag and its score (ilvane6_core.hpp); the foreground runs `prepare_render` once
// per game frame and copies its records (ilvane6_foreground.hpp).
//
// Units: cross positions in playfield subpixels; the circle's centre and radii in pixels of the
// 640x400 frame; 16-bit arithmetic with wrap-around.

#include <array>
#include <cstdint>
#include <vector>

#include "bosses/caddel.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::ilvane6 {

struct Cross {
    std::uint8_t state = 0;  // 0 free, 1 flying, 16..47 bursting
    std::uint8_t angle = 0;
    motion::Point position;
    motion::Point velocity;  // recomputed every frame
    std::uint16_t age = 0;   // frames flown; frames of the burst
    std::int16_t hp = 0;     // 100 at launch
    std::int16_t damage = 0; // taken in the last frame
    std::uint8_t speed = 0;  // subpixels per frame

    friend bool operator==(const Cross&, const Cross&) = default;
};

struct SafetyCircle {
    std::uint8_t state = 0;   // 0 off, 1 opening, 2 active
    motion::Point centre;     // frame pixels
    std::uint16_t frame = 0;  // frames since it became active
    std::int16_t radius = 0;  // pixels
    std::int16_t ring = 0;    // the outer ring's offset beyond `radius`
    std::uint8_t colour = 0;  // palette index of the outer ring

    friend bool operator==(const SafetyCircle&, const SafetyCircle&) = default;
};

// One bullet add with the template, run on a clear player-hit flag: true when this add hit the
// player. The bullet system's flag ends as its earlier value OR this result, so an earlier hit is
// never cleared. The attacks and the safety circle fire through it.
bool add_bullets(bullet::System& bullets, const bullet::Context& context, randring::SharedRandomRing& ring,
                 bool special, bool keep_speed);

// What the boss hands the side objects for one frame.
struct EntityContext {
    std::uint16_t frame = 0;  // low 16 bits of the game's frame counter
    motion::Point boss;       // the boss position
    bullet::Context bullets;  // the player's position, ranks, frame parity
    caddel::Damage damage_full;  // the bomb counted at full strength; empty: no damage
};

// One record of the side objects' draw list (frame pixels).
//   0  sprite: cel `value` with its top-left at (x, y)     1  the same, flashing
//   2  start of the circle shapes (`value` 192)            3  colour of the shapes after it
//   4  filled disc around (x, y), radius `value`           5  circle outline, radius `value`
//   6  end of the circle shapes
struct EntityDraw {
    std::uint8_t kind = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t value = 0;

    friend bool operator==(const EntityDraw&, const EntityDraw&) = default;
};

struct Entities {
    static constexpr std::size_t kCrosses = 31;

    std::array<Cross, kCrosses> crosses{};
    SafetyCircle circle;
    motion::Point hit_centre;   // scratch of the hit tests, handed in and back by the boss
    motion::Point hit_size;
    std::uint8_t player_hit = 0;  // 1 once a cross or a refused circle bullet touched the player
    std::uint32_t score = 0;      // the boss's score, handed in and back; a cross shot down adds 3000
    std::vector<EntityDraw> draws;

    // The first free slot: flying at `position`, age 0, 100 HP. False and nothing changed when all
    // 31 are taken (a bursting cross still holds its slot).
    bool add_cross(motion::Point position, std::uint8_t angle, std::uint8_t speed);

    // (Re)starts the circle opening at a playfield point: centre (x / 16 + 32, y / 16 + 16) with the
    // division truncating toward zero, radius 8, ring 80, colour 8, frame 0; sound 8.
    void add_safety_circle(motion::Point point, const caddel::EventCallback& emit);

    // One frame. Each flying cross moves, leaves beyond the margin (x -255..6399, y -255..6143),
    // touches the player within 192 subpixels, homes one angle step while its age is 55 or less, and
    // takes `damage_full` (hit box event, sound 4): at 0 HP it bursts (sound 3, 3000 points, sparks,
    // an item of type 3), also in the frame it left. The circle opens by 8 pixels a frame until its
    // radius passes 128, then runs 176 frames: its ring pulses and it sprays eight pairs of volleys
    // from its rim every 16 frames from frame 16 to 144, the boss firing a ring first every 32.
    void update(const EntityContext& context, bullet::System& bullets, spark::System& sparks,
                randring::SharedRandomRing& ring, const caddel::EventCallback& emit);

    // Refills `draws`: each flying cross (flashing in a frame it was hurt), each bursting cross
    // (explosion cel state / 4, one step further a call: 32 calls of burst), then the circle.
    void prepare_render();

    friend bool operator==(const Entities&, const Entities&) = default;
};

}  // namespace vesk::portable::ilvane6
