#pragma once
// The per-stage actor set-up: resetting the actor pools and the shared random ring before a new
// stage, and the start records of the stage-2, 3 and 4 midbosses. The game state's own stage
// loading is built on these.

#include <cstdint>
#include <functional>

#include "bosses/circles.hpp"
#include "bosses/midboss.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/enemy_system.hpp"
#include "main/item_pool.hpp"
#include "main/item_system.hpp"
#include "main/player_motion.hpp"
#include "main/player_shots.hpp"
#include "main/point_numbers.hpp"
#include "main/score.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::session {

// The random byte source of the actor set-up.
using RandomSource = std::function<std::uint8_t()>;

// The actors of the game state that a new stage resets, in this order.
struct Actors {
    player::Movement& movement;
    shot::System& shots;
    enemy::System& enemies;
    bullet::System& bullets;
    spark::System& sparks;
    gather::System& gathers;
    circle::System& circles;
    item::Pool& items;
    pointnum::System& point_numbers;
    item::ScoreState& score_state;
    score::Snapshot& score;
    randring::SharedRandomRing& ring;
    item::EnemyDropSequence& drop_sequence;
};

// Resets the actors for a new stage, drawing the ring, the drop sequence and the spark angles from
// `random_byte`. An empty source throws std::bad_function_call when the ring is filled (the pools
// are already reset by then).
void initialize_actors(Actors& actors, const RandomSource& random_byte);

// The midboss record with the stage's position, velocity, start frame and hit points, the byte
// after the hit points and the active byte cleared; every other field kept.
midboss::Snapshot prepare_stage2_midboss(midboss::Snapshot snapshot);
midboss::Snapshot prepare_stage3_midboss(midboss::Snapshot snapshot);
midboss::Snapshot prepare_stage4_midboss(midboss::Snapshot snapshot);

}  // namespace vesk::portable::session
