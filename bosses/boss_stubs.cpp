#include "bosses/boss_stubs.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable {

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
    if (record.phase == 255) return;
    const std::uint16_t taken = damage ? damage(record.motion.current, record.hit_box) : 0;
    fight.hit_points = static_cast<std::uint16_t>(fight.hit_points - std::min(taken, fight.hit_points));
    record.score += taken;
    record.homing_target = record.motion.current;
    ++fight.frames;
    if (callback) callback(caddel::Event{caddel::kHpBar, record.motion.current, fight.hit_points, Fight::kHitPoints});
    if (fight.hit_points == 0) {
        record.phase = 255;
        record.counter = 1;
    } else if (fight.frames >= Fight::kTimeLimit) {
        record.phase = 255;
    }
}

std::vector<caddel::Draw> stand_in::record_draws(const caddel::Snapshot& record) {
    return {caddel::Draw{caddel::DrawKind::sprite, static_cast<std::int16_t>(record.motion.current.x / 16 + 16),
                         static_cast<std::int16_t>(record.motion.current.y / 16), record.sprite, 0, {}}};
}

void ilvane6::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                             laser::System&, Entities&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void ilvane6::Background::prepare_render(std::uint8_t phase, std::int16_t phase_frame, randring::SharedRandomRing&) {
    const auto frame = static_cast<std::uint16_t>(phase_frame);
    copied = {phase, static_cast<std::uint8_t>(frame & 0xFF), static_cast<std::uint8_t>(frame >> 8)};
}

void ilvane6::Foreground::prepare_render(const System& system, std::uint16_t, const laser::System&,
                                         const Entities& entities) {
    draws = stand_in::record_draws(system.snapshot);
    draws.insert(draws.end(), entities.draws.begin(), entities.draws.end());
}

}  // namespace vesk::portable
