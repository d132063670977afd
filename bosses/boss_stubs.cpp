#include "bosses/boss_stubs.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable {

namespace {

// A boss's start: phase, phase frame and defeated cleared, its own position (current and
// previous), still, with its sprite and hit box; the rest of the base record carries over.
caddel::Snapshot start_record(caddel::Snapshot base, motion::Point position, std::uint8_t sprite,
                              std::uint16_t hit_width, std::uint16_t hit_height) {
    base.phase = 0;
    base.phase_frame = 0;
    base.defeated = 0;
    base.motion.current = position;
    base.motion.previous = position;
    base.motion.velocity = {};
    base.sprite = sprite;
    base.hit_box = {hit_width, hit_height};
    return base;
}

// The midboss of stages 5 and 6 exists only as a record: it never reaches its start frame.
midboss::Snapshot dormant_midboss(midboss::Snapshot midboss) {
    midboss.start_frame = 60000;
    midboss.hp = 0;
    midboss.active = 0;
    return midboss;
}

}  // namespace

void caddel::apply_departure(Snapshot& record, const transition::Departure& departure) {
    record.phase_frame = static_cast<std::uint16_t>(departure.frame);
    record.target = departure.position;
    record.tone = departure.tone;
    record.tone_flag = departure.tone_changed;
}

void caddel::store_dialogue(Snapshot& record, const std::array<std::uint8_t, 3>& result) {
    record.dialogue = result;
}

caddel::System::System() {
    snapshot.motion.current = {3072, 640};
    snapshot.motion.previous = {3072, 640};
}

void midboss::activate(Snapshot& snapshot, std::uint16_t frame) {
    if (frame != snapshot.start_frame) return;
    snapshot.active = 1;
    snapshot.phase = 0;
    snapshot.phase_frame = 0;
}

midboss::System::System() {
    snapshot.motion.current = {3072, 5888};
    snapshot.motion.previous = {3072, 5888};
    snapshot.motion.velocity = {0, 16};
    snapshot.start_frame = 3100;
    snapshot.hp = 800;
}

sevrin::System sevrin::prepare_stage2(caddel::Snapshot base, unsigned difficulty) {
    if (difficulty > 3) throw std::invalid_argument("Sevrin belongs to the ordinary four-rank route");
    System system;
    system.snapshot = start_record(base, {3072, 1296}, 0, 384, 384);
    system.rank = static_cast<std::uint8_t>(difficulty);
    return system;
}

tova::System tova::prepare_stage3(caddel::Snapshot base) {
    System system;
    system.snapshot = start_record(base, {3072, 1024}, 134, 384, 384);
    return system;
}

kessla::System kessla::prepare_stage4(caddel::Snapshot base) {
    System system;
    system.snapshot = start_record(base, {3072, 1024}, 128, 384, 384);
    return system;
}

tarin::System tarin::prepare_stage4(caddel::Snapshot base, unsigned difficulty) {
    System system;
    system.snapshot = start_record(base, {3072, 1024}, 128, 384, 384);
    system.rank_row = static_cast<std::uint8_t>(difficulty <= 3 ? difficulty : 1);
    return system;
}

stage5::Record stage5::prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned difficulty) {
    static constexpr std::array<std::uint8_t, 4> laser_width = {144, 160, 168, 180};
    Record record;
    record.boss = start_record(boss, {3072, 1024}, 128, 416, 416);
    record.midboss = dormant_midboss(midboss);
    record.params = {difficulty < laser_width.size() ? laser_width[difficulty] : std::uint8_t{160}, 0};
    return record;
}

stage6::Record stage6::prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned difficulty) {
    static constexpr std::array<std::array<std::uint8_t, 2>, 4> params = {{{48, 1}, {64, 1}, {80, 2}, {96, 4}}};
    if (difficulty > 3) throw std::invalid_argument("Stage6 requires an ordinary rank");
    Record record;
    record.boss = start_record(boss, {3072, 1280}, 128, 384, 768);
    record.midboss = dormant_midboss(midboss);
    record.params = params[difficulty];
    return record;
}

stagex::Record stagex::prepare(caddel::Snapshot boss, midboss::Snapshot midboss) {
    Record record;
    record.boss = start_record(boss, {3072, 1280}, 128, 384, 768);
    midboss.motion.current = {-256, 4096};
    midboss.motion.previous = {-256, 4096};
    midboss.motion.velocity = {64, -64};
    midboss.start_frame = 5400;
    midboss.hp = 4096;
    midboss.sprite = 0;
    midboss.angle = 96;
    midboss.active = 0;
    record.midboss = midboss;
    return record;
}

sorlane::System sorlane::prepare_after_dialog(Snapshot base) {
    base.head = start_record(base.head, {3072, 1536}, 128, 384, 768);
    base.head.flags = 1;
    System system;
    system.snapshot = base;
    return system;
}

void caddel::fight_frame(Snapshot& record, Fight& fight, const HitTest& hit_test, const EventCallback& callback) {
    if (record.phase == 0xFF) return;
    const motion::Point half_size{static_cast<std::int16_t>(record.hit_box[0]),
                                  static_cast<std::int16_t>(record.hit_box[1])};
    const std::uint16_t damage = hit_test ? hit_test(record.motion.current, half_size) : 0;
    fight.hit_points = static_cast<std::uint16_t>(fight.hit_points - std::min(damage, fight.hit_points));
    record.score += damage;
    record.target = record.motion.current;
    ++fight.frames;
    if (callback) callback(Event{kHpBar, record.motion.current, fight.hit_points, Fight::kHitPoints});
    if (fight.hit_points == 0) {
        record.phase = 0xFF;
        record.defeated = 1;
    } else if (fight.frames >= Fight::kTimeLimit) {
        record.phase = 0xFF;
    }
}

std::vector<caddel::Draw> caddel::record_draws(const Snapshot& record) {
    return {Draw{0, static_cast<std::int16_t>(record.motion.current.x / 16 + 32),
                 static_cast<std::int16_t>(record.motion.current.y / 16 + 16), record.sprite, 0}};
}

void caddel::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                            randring::SharedRandomRing&, const EventCallback& callback) {
    fight_frame(snapshot, fight, context.hit_test, callback);
}

void caddel::System::prepare_render(std::uint16_t) { draws = record_draws(snapshot); }

void midboss::fight_frame(Snapshot& snapshot, std::uint16_t max_hit_points, std::uint32_t& score,
                          const Context& context, const EventCallback& callback) {
    if (snapshot.active == 0) return;
    ++snapshot.phase_frame;
    const std::uint16_t damage = context.hit_test ? context.hit_test(snapshot.motion.current, kHitHalfSize) : 0;
    snapshot.hp = static_cast<std::uint16_t>(snapshot.hp - std::min(damage, snapshot.hp));
    score += damage;
    const std::uint16_t bar =
        max_hit_points == 0 ? 0 : static_cast<std::uint16_t>(128u * snapshot.hp / max_hit_points);
    if (callback) callback(Event{5, snapshot.motion.current, std::min<std::uint16_t>(bar, 128), 0});
    if (snapshot.hp == 0 || snapshot.phase_frame >= kTimeLimit) {
        snapshot.active = 0;
        snapshot.phase = 0xFF;
    }
}

std::vector<midboss::Draw> midboss::record_draws(const Snapshot& snapshot) {
    if (snapshot.active == 0) return {};
    return {Draw{0, static_cast<std::int16_t>(snapshot.motion.current.x / 16 + 32),
                 static_cast<std::int16_t>(snapshot.motion.current.y / 16 + 16), snapshot.sprite, 0}};
}

void sevrin::System::update(const caddel::Context& context, bullet::System&, gather::System&, spark::System&,
                            randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.hit_test, callback);
}

void sevrin::System::prepare_render(std::uint16_t) { draws = caddel::record_draws(snapshot); }

void tova::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                          randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.base.hit_test, callback);
}

void tova::System::prepare_render(std::uint16_t) { draws = caddel::record_draws(snapshot); }

void kessla::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                            randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.base.hit_test, callback);
}

void kessla::System::prepare_render() { draws = caddel::record_draws(snapshot); }

void tarin::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                           randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.base.hit_test, callback);
}

void tarin::System::prepare_render(std::uint16_t) { draws = caddel::record_draws(snapshot); }

void ilvane5::System::update(const caddel::Context& context, bullet::System&, gather::System&, laser::System&,
                             randring::SharedRandomRing&, const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.hit_test, callback);
}

void ilvane5::System::prepare_render(std::uint16_t, const laser::System&) { draws = caddel::record_draws(snapshot); }

void ilvane6::System::update(const Context& context, bullet::System&, gather::System&, spark::System&,
                             laser::System&, Entities&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.base.hit_test, callback);
}

void ilvane6::Background::prepare_render(std::uint8_t phase, std::int16_t phase_frame, randring::SharedRandomRing&) {
    const auto frame = static_cast<std::uint16_t>(phase_frame);
    copied = {phase, static_cast<std::uint8_t>(frame & 0xFF), static_cast<std::uint8_t>(frame >> 8)};
}

void ilvane6::Foreground::prepare_render(const System& system, std::uint16_t, const laser::System&,
                                         const Entities& entities) {
    draws = caddel::record_draws(system.snapshot);
    draws.insert(draws.end(), entities.draws.begin(), entities.draws.end());
}

void vorlane::System::update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot, fight, context.base.hit_test, callback);
}

void vorlane::System::prepare_render() { draws = caddel::record_draws(snapshot); }

void sorlane::System::update(const Context& context, bullet::System&, gather::System&, randring::SharedRandomRing&,
                             const caddel::EventCallback& callback) {
    caddel::fight_frame(snapshot.head, fight, context.base.hit_test, callback);
}

void sorlane::System::prepare_render(std::uint16_t, std::uint8_t) { draws = caddel::record_draws(snapshot.head); }

playfield::Offset playfield::update(Shake& shake, std::uint8_t frame_parity, std::uint8_t) {
    if (shake.remaining_frames <= 0) return Offset{};
    --shake.remaining_frames;
    return Offset{frame_parity != 0 ? 2u : 0u, 1};
}

}  // namespace vesk::portable
