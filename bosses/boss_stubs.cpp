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

void stand_in::midboss_frame(midboss::Snapshot& snapshot, std::int16_t max_hit_points, std::uint32_t& score,
                             const midboss::Context& context, const midboss::EventCallback& callback) {
    if (snapshot.active == 0) return;
    snapshot.phase_frame = motion::wrap(snapshot.phase_frame + 1);
    const std::uint16_t taken = context.damage ? context.damage(snapshot.motion.current, kMidbossHitHalfSize) : 0;
    const int hp = std::max(0, snapshot.hp - static_cast<int>(taken));
    snapshot.hp = static_cast<std::int16_t>(hp);
    score += taken;
    const int bar = max_hit_points <= 0 ? 0 : std::min(128, 128 * hp / max_hit_points);
    snapshot.hp_bar = static_cast<std::int16_t>(bar);
    if (callback) callback(midboss::Event{midboss::kBar, snapshot.motion.current, static_cast<std::uint16_t>(bar), 0});
    if (hp == 0 || snapshot.phase_frame >= kMidbossTimeLimit) {
        snapshot.active = 0;
        snapshot.phase = 255;
    }
}

std::vector<midboss::Draw> stand_in::midboss_draws(const midboss::Snapshot& snapshot, const midboss::Context& context) {
    if (snapshot.active == 0) return {};
    const std::int32_t y = snapshot.motion.current.y;
    return {midboss::Draw{(snapshot.motion.current.x >> 4) + 16, y >> 4, midboss::page_row(y, context), snapshot.sprite, 0}};
}

sevrin::System sevrin::prepare_stage2(caddel::Snapshot base, unsigned difficulty) {
    if (difficulty > 3) throw std::invalid_argument("Sevrin belongs to the ordinary four-rank route");
    System system;
    system.snapshot = stand_in::start_record(base, {3072, 1296}, 0, {384, 384});
    system.rank = static_cast<std::uint8_t>(difficulty);
    return system;
}

tova::System tova::prepare_stage3(caddel::Snapshot base) {
    System system;
    system.snapshot = stand_in::start_record(base, {3072, 1024}, 134, {384, 384});
    return system;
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
    system.snapshot = base;
    return system;
}

void sevrin::System::update(const caddel::Context& context, bullet::System&, gather::System&, spark::System&,
                            randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.damage, callback);
}

void sevrin::System::prepare_render(std::uint16_t) { draws = stand_in::record_draws(snapshot); }

void tova::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                          randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void tova::System::prepare_render(std::uint16_t) { draws = stand_in::record_draws(snapshot); }

void kessla::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                            randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void kessla::System::prepare_render() { draws = stand_in::record_draws(snapshot); }

void tarin::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                           randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void tarin::System::prepare_render(std::uint16_t) { draws = stand_in::record_draws(snapshot); }

void vorlane::System::update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot, fight, context.base.damage, callback);
}

void vorlane::System::prepare_render() { draws = stand_in::record_draws(snapshot); }

void sorlane::System::update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    stand_in::fight_frame(snapshot.head, fight, context.base.damage, callback);
}

void sorlane::System::prepare_render(std::uint16_t, std::uint8_t) { draws = stand_in::record_draws(snapshot.head); }

}  // namespace vesk::portable
