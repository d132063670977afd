/*
 * Keeps the fixed table of enemy slots and drives them frame by frame. add claims the first free
 * slot (state 0) as state 3, which the script's activation opcode turns into 1. update frees slots
 * marked 2 and plays the death animation of states 128 and up; for every other slot it runs the
 * script, then contact, shots, auto-fire and age. Kills, shot damage and removals add to
 * score_total, gone and killed, and each update rebuilds the homing target. prepare_render turns
 * each slot into a render record and advances animation indices as it goes.
 */
#include "main/enemy_system.hpp"

#include <stdexcept>

#include "main/enemy_script.hpp"
#include "main/player_shots.hpp"

namespace vesk::portable::enemy {

namespace {

// Kill: the death animation starts; the events go out only with a callback, the score always counts.
void kill(System& system, Entity& e, const EventCallback& callback) {
    // State 128 starts the death animation that update counts up; animation_cels 1 keeps
    // prepare_render from offsetting the cel in the meantime.
    e.state = 128;
    e.animation_cels = 1;
    e.player_contact = false;
    e.shootable = false;
    e.motion.velocity = {0, 0};
    if (callback) {
        emit(callback, EventType::death, e.motion.current, e.drop_value, 0);
        emit(callback, EventType::sound, {}, 3, 0);
        // Both branches add the same score, so the total does not depend on whether a callback is
        // present.
        system.score_total += static_cast<std::uint16_t>(e.score);
        emit(callback, EventType::sparks, e.motion.current, 64, 8);
    } else {
        system.score_total += static_cast<std::uint16_t>(e.score);
    }
    ++system.gone;
    ++system.killed;
}

// Steps a to e after the script: contact, shots, automatic fire, age.
void after_script(System& system, Entity& e, const Context& context, shot::System& shots,
                  const EventCallback& callback) {
    const motion::Point p = e.motion.current;
    // The uint16 casts keep dx and dy within -192..191: dx = 192 gives 384 and misses, and dx =
    // -193 wraps to 65535 and misses. Contact kills the enemy and skips the shot test.
    if (e.player_contact && static_cast<std::uint16_t>(p.x - context.player.x + 192) <= 383 &&
        static_cast<std::uint16_t>(p.y - context.player.y + 192) <= 383) {
        system.player_touched = true;
        kill(system, e, callback);
        return;
    }
    // Hit points of -1 exempt an enemy. Shots are tested only for x in -256..6399 and y in
    // -256..5887.
    if (e.shootable && e.hit_points != -1 && static_cast<std::uint16_t>(p.x + 256) <= 6655 &&
        static_cast<std::uint16_t>(p.y + 256) <= 6143) {
        // The homing target is the enemy with the largest y not past the player's y; target_valid
        // is cleared at the start of each update.
        if (p.y <= context.player.y && (!system.target_valid || p.y > system.homing_target.y)) {
            system.homing_target = p;
            system.target_valid = true;
        }
        const shot::HitContext hit{context.bombing, 0, context.frame_parity, context.frame_mod4};
        const shot::HitResult result = shots.hittest(p, {256, 192}, hit);
        // The full damage goes to the score, but the enemy loses only its low byte: damage 300
        // scores 300 and takes 44, and damage 256 takes nothing.
        system.score_total += result.damage;
        for (std::uint32_t i = 0; i < result.spark_count; ++i)
            emit(callback, EventType::sparks, result.sparks[i], 128, 1);
        // Only the low byte of a frame's damage counts against the enemy.
        const std::uint8_t d = static_cast<std::uint8_t>(result.damage);
        if (d != 0) {
            // With hit points of -2 shots never kill; a hit only plays sound 10.
            if (e.hit_points == -2) {
                emit(callback, EventType::sound, {}, 10, 0);
            } else if (d >= e.hit_points) {
                kill(system, e, callback);
                return;
            } else {
                e.hit_points = static_cast<std::int16_t>(e.hit_points - d);
                e.hit_flash = true;
            }
        }
    }
    if (e.auto_fire) {
        ++e.auto_fire_counter;
        // Fires once the counter reaches the interval, but only while y ≤ 4863 and dx or dy lies
        // outside -768..767. Otherwise the counter keeps rising and fires on the first frame both
        // conditions hold.
        if (e.auto_fire_counter >= e.auto_fire_interval && p.y <= 4863 &&
            (static_cast<std::uint16_t>(p.x + 768 - context.player.x) > 1535 ||
             static_cast<std::uint16_t>(p.y + 768 - context.player.y) > 1535)) {
            e.auto_fire_counter = 0;
            fire(callback, e, 1);
        }
    }
    // Age sets the animation phase in prepare_render.
    ++e.age;
}

}  // namespace

bool System::add(stage::Spawn spawn, Context context, randring::SharedRandomRing& ring) {
    for (Entity& e : entities) {
        if (e.state != 0) continue;
        // State 3 is spawned but inactive: no contact and no shots until the script activates it.
        e.state = 3;
        e.age = 0;
        e.script_id = spawn.script_id;
        e.cursor = 0;
        e.timer = 0;
        e.loop_counter = 0;
        // x is drawn before y when both are random.
        const std::int16_t x = spawn.x == stage::kRandomCoordinate ? static_cast<std::int16_t>(ring.next16_mod(6144)) : spawn.x;
        // A random x lies in 0..6143 and a random y in 0..5887.
        const std::int16_t y = spawn.y == stage::kRandomCoordinate ? static_cast<std::int16_t>(ring.next16_mod(5888)) : spawn.y;
        e.motion.current = {x, y};
        e.auto_fire = context.difficulty == 3;
        e.drop_value = spawn.drop_value;
        e.leave_horizontally = false;
        e.leave_vertically = false;
        e.player_contact = false;
        e.hit_flash = false;
        e.animation_cels = 1;
        e.animation_divisor = 4;
        e.animation_index = 0;
        e.shootable = false;
        e.spawned_left = x <= 3071;
        e.bullet_template.spawn_mode = 1;
        e.bullet_template.origin = {0, 0};
        // A random starting count spreads out the first shots of different enemies.
        e.auto_fire_counter = static_cast<std::uint8_t>(ring.next16());
        e.auto_fire_interval = 128;
        e.bullet_template.pattern = 65;
        e.bullet_template.speed = 42;
        return true;
    }
    // When every slot is busy the spawn is dropped and false is returned.
    return false;
}

void System::update(const stage::Program& program, Context context, randring::SharedRandomRing& ring,
                    shot::System& shots, const EventCallback& callback) {
    target_valid = false;
    for (Entity& e : entities) {
        if (e.state == 0) continue;
        if (e.state == 2) {
            // A slot marked 2 stays taken for one more update before it becomes free.
            e.state = 0;
            continue;
        }
        if (e.state >= 128) {
            e.motion.update();
            // Each update adds 1 and sets cel (s - 128) / 4 + 4. Cel 4 shows for three frames and
            // cels 5 to 11 for four each; at s = 160 the cel reaches 12 and the slot is marked 2.
            const int s = e.state + 1;
            e.cel = static_cast<std::uint8_t>((s - 128) / 4 + 4);
            e.state = e.cel >= 12 ? 2 : static_cast<std::uint8_t>(s);
            continue;
        }
        // The return value is unused; an ended enemy shows through its state.
        run_script(e, program.script(e.script_id), context, ring, gone, callback);
        // The checks run even when the script ended the enemy this frame.
        after_script(*this, e, context, shots, callback);
    }
}

void System::prepare_render() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        Entity& e = entities[i];
        RenderRecord& record = render[i];
        record.visible = false;
        if (!(e.state == 1 || e.state >= 128)) continue;
        // Slots whose previous y is outside -255..6143 are skipped before their animation
        // advances.
        if (static_cast<std::uint16_t>(e.motion.previous.y + 255) > 6398) continue;
        std::uint8_t cel = e.cel;
        if (e.animation_cels > 1) {
            if (e.animation_divisor == 0) throw std::domain_error("zero enemy animation divisor");
            // On ages that are multiples of the divisor the index advances, wrapping to 0 at
            // animation_cels, and the base cel shows; on other frames the cel is offset by the
            // index.
            if (e.age % e.animation_divisor != 0) {
                cel = static_cast<std::uint8_t>(cel + e.animation_index);
            } else if (++e.animation_index >= e.animation_cels) {
                e.animation_index = 0;
            }
        }
        const int column = (e.motion.current.x >> 4) + 16;  // floor(x / 16) + 16
        // Columns 1..415 allow x from -240 to 6399; the current y must also be within -255..6143.
        if (column < 1 || column > 415 || static_cast<std::uint16_t>(e.motion.current.y + 255) > 6398) continue;
        record.visible = true;
        record.flash = e.hit_flash;
        record.cel = cel;
        record.point = e.motion.current;
        // The flash lasts one drawn frame; an enemy skipped above keeps it until it is drawn.
        e.hit_flash = false;
    }
}

}  // namespace vesk::portable::enemy
