/*
 * Implements the stand_in boss fights on shared caddel records. start_record puts a base record
 * into a boss's starting pose. fight_frame takes the reported damage each frame until the hit
 * points or the time run out. record_draws turns the head record into a single sprite draw. Each
 * boss's prepare function builds its system through start_record, and each update and
 * prepare_render forwards to fight_frame and record_draws on the system's head record, so the game
 * state drives every boss through the same signatures.
 */
#include "bosses/boss_stubs.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable {

// base is taken by value and the changed copy is returned, so the caller's record stays as it was;
// score, reward flag and every field not written here pass through.
caddel::Snapshot stand_in::start_record(caddel::Snapshot base, motion::Point position, std::uint8_t sprite,
                                        motion::Point hit_box) {
    base.phase = 0;
    base.phase_frame = 0;
    base.counter = 0;
    base.motion.current = position;
    base.motion.previous = position;
    base.motion.velocity = {};
    base.sprite = sprite;
    base.hit_box = hit_box;
    return base;
}

void stand_in::fight_frame(caddel::Snapshot& record, Fight& fight, const caddel::Damage& damage,
                           const caddel::EventCallback& callback) {
    // Phase 255 is final: once set, damage, frame counting and HP bar events all stop, so the
    // Fight keeps its last values.
    if (record.phase == 255) return;
    const std::uint16_t taken = damage ? damage(record.motion.current, record.hit_box) : 0;
    // Clamped subtraction: damage larger than the remaining hit points takes them to 0 instead of
    // wrapping; for example, 30 hit points and 50 damage leave 0.
    fight.hit_points = static_cast<std::uint16_t>(fight.hit_points - std::min(taken, fight.hit_points));
    // The score gets the full reported damage, even the part beyond the remaining hit points (all
    // 50 in the example above).
    record.score += taken;
    record.homing_target = record.motion.current;
    // Only frames fought are counted, so with kTimeLimit 4000 the 4000th live call ends the fight
    // unless the hit points ran out first.
    ++fight.frames;
    if (callback) callback(caddel::Event{caddel::kHpBar, record.motion.current, fight.hit_points, Fight::kHitPoints});
    // Hit points are checked before the time, so a boss brought to 0 on the last allowed frame
    // counts as beaten (counter 1), not as timed out.
    if (fight.hit_points == 0) {
        record.phase = 255;
        record.counter = 1;
    } else if (fight.frames >= Fight::kTimeLimit) {
        record.phase = 255;
    }
}

std::vector<caddel::Draw> stand_in::record_draws(const caddel::Snapshot& record) {
    // The position is divided by 16 and x is shifted 16 to the right; for example, (3072, 1024)
    // draws at (208, 64).
    return {caddel::Draw{caddel::DrawKind::sprite, static_cast<std::int16_t>(record.motion.current.x / 16 + 16),
                         static_cast<std::int16_t>(record.motion.current.y / 16), record.sprite, 0, {}}};
}

kessla::System kessla::prepare_stage4(caddel::Snapshot base) {
    System system;
    system.snapshot = stand_in::start_record(base, {3072, 1024}, 128, {384, 384});
    return system;
}

tarin::System tarin::prepare_stage4(caddel::Snapshot base, unsigned difficulty) {
    System system;
    system.snapshot = stand_in::start_record(base, {3072, 1024}, 128, {384, 384});
    system.rank_row = static_cast<std::uint8_t>(difficulty <= 3 ? difficulty : 1);
    return system;
}

sorlane::System sorlane::prepare_after_dialog(Snapshot base) {
    base.head = stand_in::start_record(base.head, {3072, 1536}, 128, {384, 768});
    base.head.reward_flag = 1;
    System system;
    // The laser and carried byte of the base pass into the system unchanged.
    system.snapshot = base;
    return system;
}

void kessla::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                            randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    // Only the base context's damage function feeds the fight; the other systems passed in are
    // left untouched.
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

// Assignment replaces the previous frame's list instead of adding to it.
void kessla::System::prepare_render() { draws = stand_in::record_draws(snapshot); }

void tarin::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                           randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void tarin::System::prepare_render(std::uint16_t) { draws = stand_in::record_draws(snapshot); }

void ilvane6::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                             laser::System&, Entities&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void ilvane6::Background::prepare_render(std::uint8_t phase, std::int16_t phase_frame, randring::SharedRandomRing&) {
    // The conversion to unsigned 16 bits splits a negative frame into its two's-complement bytes:
    // -1 gives 0xFF, 0xFF, and 300 gives low 44, high 1.
    const auto frame = static_cast<std::uint16_t>(phase_frame);
    copied = {phase, static_cast<std::uint8_t>(frame & 0xFF), static_cast<std::uint8_t>(frame >> 8)};
}

void ilvane6::Foreground::prepare_render(const System& system, std::uint16_t, const laser::System&,
                                         const Entities& entities) {
    // The list is rebuilt from the boss sprite every call, so the entity draws are never appended
    // twice.
    draws = stand_in::record_draws(system.snapshot);
    draws.insert(draws.end(), entities.draws.begin(), entities.draws.end());
}

void vorlane::System::update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void vorlane::System::prepare_render() { draws = stand_in::record_draws(snapshot); }

void sorlane::System::update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    // sorlane fights on the head record inside its own Snapshot; the laser and carried fields are
    // not touched.
    stand_in::fight_frame(snapshot.head, fight, context.base.damage, callback);
}

void sorlane::System::prepare_render(std::uint16_t, std::uint8_t) { draws = stand_in::record_draws(snapshot.head); }

}  // namespace vesk::portable
