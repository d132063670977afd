#include "main/stage_session.hpp"

namespace vesk::portable::session {

namespace {

midboss::Snapshot place_midboss(midboss::Snapshot snapshot, motion::Point position, motion::Point velocity,
                                std::uint16_t start_frame, std::uint16_t hp) {
    snapshot.motion.current = position;
    snapshot.motion.previous = position;
    snapshot.motion.velocity = velocity;
    snapshot.start_frame = start_frame;
    snapshot.hp = hp;
    snapshot.sprite = 0;
    snapshot.active = 0;
    return snapshot;
}

}  // namespace

void initialize_actors(Actors& actors, const RandomSource& random_byte) {
    actors.movement.reset_stage_position();

    // Shots: the slots, the trigger and the running laser go; the cache, the counters, the option
    // anchor and the damage total stay. Rebuilding puts the allocation cursor back to 0.
    shot::Snapshot shots = actors.shots.snapshot();
    shots.slots.fill(shot::Slot{});
    shots.trigger = 0;
    shots.laser.time = 0;
    shots.laser.width_class = 0;
    actors.shots = shot::System(shots);

    // Enemies: the totals and the homing target carry over.
    for (enemy::Entity& entity : actors.enemies.entities) {
        entity = enemy::Entity{};
        entity.script_id = 0xFFFF;
    }
    actors.enemies.player_touched = false;
    actors.enemies.render.fill(enemy::RenderRecord{});

    // Bullets: the template, the pellet flags, the special fields, the clear counter, the score and
    // the conversion total carry over.
    actors.bullets.entities.fill(bullet::Entity{});
    actors.bullets.bonus_timer = 0;
    actors.bullets.graze_count = 0;
    actors.bullets.slowdown = 1;
    actors.bullets.player_hit = false;

    actors.sparks.slots.fill(spark::Slot{});

    // Gathers: the request template takes the shape a bullet's gather request writes; its centre
    // stays.
    actors.gathers.circles.fill(gather::Circle{});
    actors.gathers.gather_template.velocity = {0, 0};
    actors.gathers.gather_template.radius = 1024;
    actors.gathers.gather_template.dots = 8;
    actors.gathers.gather_template.spare = 0;
    actors.gathers.gather_template.colour = 9;
    actors.gathers.gather_template.turn = 2;

    actors.circles.circles.fill(circle::Circle{});
    actors.circles.colour = 13;

    actors.items.items.fill(item::Item{});
    actors.items.splashes = item::Splashes{};

    actors.point_numbers.entries.fill(pointnum::Entry{});
    actors.point_numbers.draws.clear();
    actors.point_numbers.initialize();

    actors.score_state.dream_level = 0;
    actors.score_state.dream_value = 0;
    actors.score_state.point_items = 0;

    for (int index = 255; index >= 0; --index) {
        actors.ring.bytes[static_cast<std::size_t>(index)] = random_byte();
    }
    actors.ring.position = 0;
    actors.ring.samples = 0;

    actors.drop_sequence.counter = static_cast<std::uint8_t>(random_byte() & 15);

    actors.sparks.initialize(random_byte);

    score::render(actors.score);
}

midboss::Snapshot prepare_stage2_midboss(midboss::Snapshot snapshot) {
    return place_midboss(snapshot, {3072, -512}, {0, 16}, 2600, 750);
}

midboss::Snapshot prepare_stage3_midboss(midboss::Snapshot snapshot) {
    return place_midboss(snapshot, {3072, -512}, {0, 64}, 1600, 850);
}

midboss::Snapshot prepare_stage4_midboss(midboss::Snapshot snapshot) {
    return place_midboss(snapshot, {2304, -512}, {64, 32}, 2800, 1200);
}

}  // namespace vesk::portable::session
