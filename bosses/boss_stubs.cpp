#include "bosses/boss_stubs.hpp"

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

}  // namespace vesk::portable
