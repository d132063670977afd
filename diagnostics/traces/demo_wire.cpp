/*
 * Serializes the game's entity pools into fixed-size, little-endian frame records for demo traces.
 * `pools_record` writes two frame counters and then every pool in a fixed order, one `wire_*` call
 * per slot. Each slot goes in either as raw memory, when `append_raw` allows it, or field by field
 * through `SlotBytes`, which appends it only once it has exactly its stride. Stride and length
 * mismatches throw std::logic_error, so a layout change fails the record instead of shifting every
 * later field. `boss_owner_record` builds the separate boss owner record directly on a `Writer`.
 */
#include "diagnostics/traces/demo_wire.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <stdexcept>

#include "main/main_state.hpp"
#include "main/stage_program.hpp"

namespace vesk::portable::demo_wire {

// Six words, 12 bytes: current, previous, then velocity, each x before y; `SlotBytes::movement`
// keeps the same order.
void Writer::movement(const motion::Motion& m) {
    word(m.current.x);
    word(m.current.y);
    word(m.previous.x);
    word(m.previous.y);
    word(m.velocity.x);
    word(m.velocity.y);
}

namespace {

// One slot assembled on the stack and appended whole: the record grows one slot at a time, and
// each slot must have been given exactly its stride.
class SlotBytes {
public:
    // Writing past the 64-byte buffer throws with the same message as a wrong stride, so an
    // oversized slot is caught while it is built.
    void byte(std::uint8_t value) {
        if (size_ == bytes_.size()) throw std::logic_error("demo pool wire stride");
        bytes_[size_++] = value;
    }
    // Low byte first on every host; the cast to uint16 keeps the two's-complement bits, so -1 is
    // written as FF FF.
    void word(std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        byte(static_cast<std::uint8_t>(bits & 0xFF));
        byte(static_cast<std::uint8_t>(bits >> 8));
    }
    void word(std::uint16_t value) { word(static_cast<std::int16_t>(value)); }
    void movement(const motion::Motion& m) {
        for (const motion::Point p : {m.current, m.previous, m.velocity}) {
            word(p.x);
            word(p.y);
        }
    }
    // A slot that is short of its stride throws too, so nothing reaches the record until the byte
    // count is exact.
    void append_to(Writer& w, std::size_t stride) const {
        if (size_ != stride) throw std::logic_error("demo pool wire stride");
        w.append(bytes_.data(), size_);
    }

private:
    std::array<std::uint8_t, 64> bytes_{};
    std::size_t size_ = 0;
};

// Slots whose memory holds their fields in record order with no gaps go in whole on a
// little-endian host; elsewhere field by field.
static_assert(offsetof(enemy::Entity, script_id) == 22 && offsetof(enemy::Entity, bullet_template) == 44);
// As with the enemy check above, each offset is where the field-by-field writer puts that field (a
// bullet's sprite at 24 of 26, a gather circle's shrink at 40 of 42); together with the size check
// in `append_raw`, these tie a raw copy to the record order.
static_assert(offsetof(bullet::Entity, sprite) == 24 && offsetof(gather::Circle, shrink) == 40);
static_assert(offsetof(pointnum::Entry, reserved) == 15 && offsetof(spark::Slot, angle) == 14);
static_assert(offsetof(circle::Circle, step) == 8);

// Returns false on any host that is not little-endian, and callers then write field by field; on a
// little-endian host a size other than the stride throws instead of appending.
template <typename T>
bool append_raw(Writer& out, const T& slot, std::size_t stride) {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::endian::native == std::endian::little) {
        if (sizeof(T) != stride) throw std::logic_error("demo pool wire stride");
        out.append(reinterpret_cast<const std::uint8_t*>(&slot), sizeof(T));
        return true;
    } else {
        return false;
    }
}

// Always written field by field: 1 + 1 + 12 + 2 + 1 + 1 = 18 bytes, the last one a zero.
void wire_shot(Writer& out, const shot::Slot& s) {
    SlotBytes w;
    w.byte(s.state);
    w.byte(s.age);
    w.movement(s.motion);
    w.word(s.pattern);
    w.byte(s.damage);
    w.byte(0);  // the slot's padding byte
    w.append_to(out, 18);
}

void wire_enemy(Writer& out, const enemy::Entity& e, const stage::Program& program) {
    // Computed before either path because both need it; the no-script value 0xFFFF is written as
    // 0.
    const auto script = static_cast<std::uint16_t>(e.script_id == 0xFFFF ? 0 : program.original_script_offset(e.script_id));
    if (append_raw(out, e, 64)) {
        // The raw copy carries the in-memory script index at bytes 22..23 of the slot just
        // appended; those two bytes are overwritten with the STD offset, low byte first, as the
        // fallback writes it.
        std::uint8_t* field = out.bytes().data() + out.size() - 64 + 22;
        field[0] = static_cast<std::uint8_t>(script & 0xFF);
        field[1] = static_cast<std::uint8_t>(script >> 8);
        return;
    }
    SlotBytes w;
    w.byte(e.state);
    w.byte(e.age);
    w.movement(e.motion);
    w.byte(e.cel);
    w.byte(e.reserved0);
    w.word(e.hit_points);
    w.word(e.reserved1);
    w.word(e.score);
    // The script's byte offset in the STD file rather than its index, so that records of
    // different builds of the same stage compare.
    w.word(script);
    w.word(e.cursor);
    w.byte(e.timer);
    w.byte(e.loop_counter);
    w.word(e.speed);
    w.byte(e.angle);
    w.byte(e.turn);
    w.byte(e.leave_horizontally ? 1 : 0);
    w.byte(e.leave_vertically ? 1 : 0);
    w.byte(e.reserved2);
    w.byte(e.drop_value);
    w.byte(e.hit_flash ? 1 : 0);
    w.byte(e.animation_cels);
    w.byte(e.animation_divisor);
    w.byte(e.animation_index);
    w.byte(e.shootable ? 1 : 0);
    w.byte(e.auto_fire ? 1 : 0);
    w.byte(e.player_contact ? 1 : 0);
    w.byte(e.spawned_left ? 1 : 0);
    // The template starts at byte 44, as the static_assert requires, and fills 18 bytes, leaving
    // bytes 63 and 64 for the two auto-fire bytes.
    const enemy::BulletTemplate& t = e.bullet_template;
    w.byte(t.spawn_mode);
    w.byte(t.sprite);
    w.word(t.origin.x);
    w.word(t.origin.y);
    w.word(t.velocity.x);
    w.word(t.velocity.y);
    for (const std::uint8_t b : {t.pattern, t.angle, t.speed, t.count, t.spread, t.spare0, t.special, t.spare1})
        w.byte(b);
    w.byte(e.auto_fire_counter);
    w.byte(e.auto_fire_interval);
    w.append_to(out, 64);
}

void wire_spark(Writer& out, const spark::Slot& s) {
    if (append_raw(out, s, 16)) return;
    SlotBytes w;
    w.byte(s.state);
    w.byte(s.age);
    w.movement(s.motion);
    w.byte(s.angle);
    w.byte(s.reserved);
    w.append_to(out, 16);
}

void wire_bullet(Writer& out, const bullet::Entity& b) {
    if (append_raw(out, b, 26)) return;
    SlotBytes w;
    w.byte(b.state);
    w.byte(b.age);
    w.movement(b.motion);
    for (const std::uint8_t v : {b.pattern, b.reserved, b.speed, b.angle, b.start_phase, b.speed_phase, b.special_kind,
                                 b.nominal_speed, b.countdown, b.range})
        w.byte(v);
    w.word(b.sprite);
    w.append_to(out, 26);
}

// A stage-6 cross as a custom entity: state, angle, x, y, its velocity as four bytes, age, HP,
// damage, four zero words, speed, a zero byte.
void wire_cross(Writer& out, const ilvane6::Cross& c) {
    SlotBytes w;
    w.byte(c.state);
    w.byte(c.angle);
    w.word(c.position.x);
    w.word(c.position.y);
    w.word(c.velocity.x);
    w.word(c.velocity.y);
    w.word(c.age);
    w.word(c.hp);
    w.word(c.damage);
    for (int i = 0; i < 4; ++i) w.word(std::int16_t{0});
    w.byte(c.speed);
    w.byte(0);
    w.append_to(out, 26);
}

// The safety circle as the 32nd custom entity: state, a zero byte, centre x, y, colour and three
// zero bytes, frame, radius, ring, four zero words and two zero bytes.
void wire_safety_circle(Writer& out, const ilvane6::SafetyCircle& c) {
    SlotBytes w;
    w.byte(c.state);
    w.byte(0);
    w.word(c.centre.x);
    w.word(c.centre.y);
    w.byte(c.colour);
    for (int i = 0; i < 3; ++i) w.byte(0);
    w.word(c.frame);
    w.word(c.radius);
    w.word(c.ring);
    for (int i = 0; i < 4; ++i) w.word(std::int16_t{0});
    w.byte(0);
    w.byte(0);
    w.append_to(out, 26);
}

// A stage-2 ray as a custom entity: its state, a zero byte, head, tail and velocity as six words,
// twelve zero bytes.
void wire_ray(Writer& out, const sevrin::Ray& r) {
    SlotBytes w;
    w.byte(r.ray_state);
    w.byte(0);
    w.word(r.head.x);
    w.word(r.head.y);
    w.word(r.tail.x);
    w.word(r.tail.y);
    w.word(r.velocity.x);
    w.word(r.velocity.y);
    for (int i = 0; i < 12; ++i) w.byte(0);
    w.append_to(out, 26);
}

// Eight bytes of header and centre, then the step word at offset 8, as asserted.
void wire_circle(Writer& out, const circle::Circle& c) {
    if (append_raw(out, c, 10)) return;
    SlotBytes w;
    w.byte(c.state);
    w.byte(c.age);
    w.word(c.centre.x);
    w.word(c.centre.y);
    w.word(c.radius);
    w.word(c.step);
    w.append_to(out, 10);
}

// Written in record order, which differs from the slot's memory order given by the trailing
// comments, so items never take the raw path.
void wire_item(Writer& out, const item::Item& i) {
    SlotBytes w;
    w.byte(i.state);
    w.byte(i.reserved1);  // slot byte 16
    w.movement(i.motion);
    w.byte(static_cast<std::uint8_t>(i.type));
    w.byte(i.reserved2);  // slot byte 17
    w.word(i.sprite);
    w.byte(i.attracted ? 1 : 0);  // slot byte 15
    w.byte(0);
    w.append_to(out, 20);
}

void wire_point_number(Writer& out, const pointnum::Entry& e) {
    if (append_raw(out, e, 16)) return;
    SlotBytes w;
    w.byte(e.state);
    w.byte(e.age);
    w.word(e.point.x);
    w.word(e.point.y);
    w.word(e.previous_y);
    // The other fields take 12 bytes, so the stride check leaves room for exactly four digit
    // bytes.
    for (const std::uint8_t d : e.digits) w.byte(d);
    w.word(e.width);
    w.byte(e.suffix ? 1 : 0);
    w.byte(e.reserved);
    w.append_to(out, 16);
}

void wire_gather(Writer& out, const gather::Circle& c) {
    if (append_raw(out, c, 42)) return;
    SlotBytes w;
    w.byte(c.state);
    w.byte(c.colour);
    w.movement(c.motion);
    w.word(c.radius);
    w.byte(c.dots);
    w.byte(c.reserved);
    w.byte(c.rotation);
    w.byte(c.rotation_step);
    const enemy::BulletTemplate& t = c.bullet_template;
    w.byte(t.spawn_mode);
    w.byte(t.sprite);
    w.word(t.origin.x);
    w.word(t.origin.y);
    w.word(t.velocity.x);
    w.word(t.velocity.y);
    for (const std::uint8_t b : {t.pattern, t.angle, t.speed, t.count, t.spread, t.spare0, t.special, t.spare1})
        w.byte(b);
    w.word(c.previous_radius);
    w.word(c.shrink);
    w.append_to(out, 42);
}

}  // namespace

std::vector<std::uint8_t> pools_record(std::uint32_t frame, const gameplay::State& game,
                                       const stage::Program& program) {
    Writer w(kPoolsRecordBytes);
    // Both counters keep only their low 16 bits.
    w.word(static_cast<std::uint16_t>(frame & 0xFFFF));
    w.word(static_cast<std::uint16_t>(game.frame & 0xFFFF));
    for (const shot::Slot& s : game.shots.snapshot().slots) wire_shot(w, s);
    for (const enemy::Entity& e : game.enemies.entities) wire_enemy(w, e, program);
    for (const spark::Slot& s : game.sparks.slots) wire_spark(w, s);
    for (const bullet::Entity& b : game.bullets.entities) wire_bullet(w, b);
    // Offset where the custom-entity area begins: the crosses, then the safety circle.
    const std::size_t custom = w.size();
    for (const ilvane6::Cross& c : game.ilvane6_entities.crosses) wire_cross(w, c);
    wire_safety_circle(w, game.ilvane6_entities.circle);
    // During Sevrin the rays overwrite the start of the custom area in place, after the crosses
    // and circle have been written, so the area's length is the same either way.
    if (game.sevrin_active) {
        if (!game.sevrin) throw std::logic_error("active Sevrin has no custom-entity owner");
        Writer rays(kSevrinOverlayBytes);
        for (const sevrin::Ray& r : game.sevrin->rays) wire_ray(rays, r);
        // Both extents are checked before the copy, so the overlay stays inside the custom area
        // already written.
        if (rays.size() != kSevrinOverlayBytes || w.size() - custom < kSevrinOverlayBytes)
            throw std::logic_error("Sevrin custom-entity view extent");
        std::copy(rays.bytes().begin(), rays.bytes().end(), w.bytes().begin() + static_cast<std::ptrdiff_t>(custom));
    }
    for (const circle::Circle& c : game.circles.circles) wire_circle(w, c);
    for (const item::Item& i : game.items.items) wire_item(w, i);
    for (const pointnum::Entry& e : game.point_numbers.entries) wire_point_number(w, e);
    for (const gather::Circle& c : game.gathers.circles) wire_gather(w, c);
    // This final check catches any pool whose slot count no longer matches the record size.
    if (w.size() != kPoolsRecordBytes) throw std::logic_error("demo pool frame extent");
    return std::move(w.bytes());
}

void pools(std::ostream& out, std::uint32_t frame, const gameplay::State& game, const stage::Program& program) {
    // The whole record is built before the write, so a layout error throws with nothing written
    // for that frame.
    const std::vector<std::uint8_t> record = pools_record(frame, game, program);
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    if (out.fail() || out.bad()) throw std::runtime_error("demo pool write failed");
}

}  // namespace vesk::portable::demo_wire

namespace vesk::portable::demo_wire {

// Written in the snapshot's field order; `params` and `work` go in one byte per element, so their
// array lengths fix the record's size.
std::vector<std::uint8_t> boss_owner_record(const caddel::Snapshot& b) {
    Writer w(kBossOwnerBytes);
    w.movement(b.motion);
    w.word(b.hp);
    w.byte(b.sprite);
    w.byte(b.phase);
    w.word(b.phase_frame);
    for (const std::uint8_t v : {b.damage, b.pattern, b.angle, b.counter}) w.byte(v);
    w.word(b.next_hp);
    for (const std::uint8_t v : b.params) w.byte(v);
    for (const std::uint8_t v : b.work) w.byte(v);
    w.byte(b.last_pattern);
    w.byte(b.pattern_count);
    w.word(b.hit_box.x);
    w.word(b.hit_box.y);
    w.byte(b.reward_flag);
    return std::move(w.bytes());
}

}  // namespace vesk::portable::demo_wire
