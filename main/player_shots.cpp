/*
 * Implements the player's shots. A trigger countdown decides which frames fire, level_for_power
 * turns power into a level 0..9, and fire spawns shots into the 68 snapshot slots from constant
 * template tables chosen by character, shot type and level. The second character's first shot type
 * also drives a laser whose segments take slots. update_entities then moves the shots, retires
 * those that leave the field, advances hit fades and rebuilds the cache of flying shots that
 * hittest scans for damage and spark points. update runs trigger, fire and move in that order. All
 * persistent state except the allocation cursor lives in the Snapshot.
 */
#include "main/player_shots.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace vesk::portable::shot {

namespace {

// How a shot template chooses its direction.
enum class Dir : std::uint8_t {
    up,           // (0, -speed), no polar step
    angle,        // polar(angle, speed)
    r7,           // angle 188 + one draw & 7
    r15,          // angle 184 + one draw & 15
    aimed,        // toward the target + draw & 7 - 4; up without a target (no draw)
    aimed_exact,  // toward the target, no draw; up without a target
    aimed_or,     // aimed with a target; the fixed angle without one (no draw)
};

// dx is added to the fire position's x only. angle is read only by the angle and aimed_or
// directions. speed defaults to 192.
struct Template {
    std::int16_t dx;
    Dir dir;
    std::uint8_t angle;
    std::uint8_t pattern;
    std::uint8_t damage;
    std::int16_t speed = 192;
};

using Templates = std::span<const Template>;

// Compact constructors for the tables. up leaves the angle at 0, which its direction never reads.
constexpr Template up(std::int16_t dx, std::uint8_t pattern, std::uint8_t damage, std::int16_t speed = 192) {
    return {dx, Dir::up, 0, pattern, damage, speed};
}
constexpr Template at(std::int16_t dx, std::uint8_t angle, std::uint8_t pattern, std::uint8_t damage,
                      std::int16_t speed = 192) {
    return {dx, Dir::angle, angle, pattern, damage, speed};
}
constexpr Template dir(std::int16_t dx, Dir d, std::uint8_t pattern, std::uint8_t damage, std::uint8_t angle = 0,
                       std::int16_t speed = 192) {
    return {dx, d, angle, pattern, damage, speed};
}

// First character, shot type 0.
constexpr Template a0_x2[] = {dir(-384, Dir::aimed, 30, 10), dir(384, Dir::aimed, 30, 10)};
constexpr Template a0_e2[] = {dir(0, Dir::r15, 28, 10)};
constexpr Template a0_e3[] = {up(-128, 28, 9), up(128, 28, 9)};
constexpr Template a0_x4[] = {dir(-384, Dir::aimed, 30, 9), dir(384, Dir::aimed, 30, 9)};
constexpr Template a0_e4[] = {at(0, 186, 28, 8), at(0, 192, 28, 8), at(0, 198, 28, 8)};
constexpr Template a0_e5[] = {at(0, 184, 28, 8), at(0, 192, 28, 8), at(0, 200, 28, 8)};
constexpr Template a0_x6[] = {dir(-384, Dir::aimed, 30, 8), dir(384, Dir::aimed, 30, 8)};
constexpr Template a0_e6[] = {at(0, 184, 28, 7), at(0, 192, 28, 7), at(0, 200, 28, 7)};
constexpr Template a0_x7[] = {dir(-384, Dir::aimed, 30, 7), dir(384, Dir::aimed, 30, 7)};
constexpr Template a0_e7[] = {at(-384, 184, 28, 7), at(384, 200, 28, 7), at(0, 186, 28, 7), at(0, 192, 28, 7),
                              at(0, 198, 28, 7)};
constexpr Template a0_e8[] = {dir(-384, Dir::aimed, 30, 7), dir(384, Dir::aimed, 30, 7), at(-384, 184, 28, 7),
                              at(384, 200, 28, 7),          at(0, 186, 28, 7),           at(0, 192, 28, 7),
                              at(0, 198, 28, 7)};
constexpr Template a0_x9[] = {dir(-384, Dir::aimed_exact, 30, 7), dir(384, Dir::aimed_exact, 30, 7)};
// The fixed angles 180 and 204 apply only when no target is given.
constexpr Template a0_e9[] = {dir(-384, Dir::aimed_or, 30, 5, 180), dir(384, Dir::aimed_or, 30, 5, 204),
                              at(-384, 184, 28, 7),                 at(384, 200, 28, 7),
                              at(0, 186, 28, 6),                    at(0, 192, 28, 6),
                              at(0, 198, 28, 6)};

// First character, shot type 1.
constexpr Template a1_x2[] = {at(-384, 184, 32, 10), at(384, 200, 32, 10)};
constexpr Template a1_x3[] = {at(-384, 184, 32, 9), at(384, 200, 32, 9)};
constexpr Template a1_e4[] = {at(0, 186, 28, 9), at(0, 192, 28, 9), at(0, 198, 28, 9)};
constexpr Template a1_x5[] = {at(-384, 178, 32, 9), at(-384, 185, 32, 9), at(384, 206, 32, 9), at(384, 199, 32, 9)};
constexpr Template a1_e5[] = {at(0, 186, 28, 8), at(0, 193, 28, 8), at(0, 200, 28, 8)};
constexpr Template a1_e6[] = {at(0, 186, 28, 8), at(0, 192, 28, 8), at(0, 198, 28, 8)};
constexpr Template a1_e8[] = {at(0, 184, 28, 8), at(0, 188, 28, 8), at(0, 192, 28, 8), at(0, 196, 28, 8),
                              at(0, 200, 28, 8)};
constexpr Template a1_x9[] = {at(-384, 192, 32, 9), at(384, 192, 32, 9), at(-384, 172, 32, 9), at(384, 212, 32, 9)};
constexpr Template a1_e9[] = {at(-384, 182, 32, 9), at(384, 202, 32, 9), at(0, 184, 28, 8), at(0, 188, 28, 8),
                              at(0, 192, 28, 8),    at(0, 196, 28, 8),   at(0, 200, 28, 8)};

// extras spawn on fire events whose pattern_counter is a multiple of modulus, and every spawns on
// each event. With modulus 3, extras come on events 0, 3, 6 and so on.
struct FirstLevel {
    Templates extras;
    Templates every;
    std::uint8_t modulus;
};

// Indexed by level - 2.
constexpr FirstLevel first_type0[8] = {
    {a0_x2, a0_e2, 3}, {a0_x2, a0_e3, 3}, {a0_x4, a0_e4, 3}, {a0_x4, a0_e5, 2},
    {a0_x6, a0_e6, 2}, {a0_x7, a0_e7, 2}, {{}, a0_e8, 2},    {a0_x9, a0_e9, 2},
};
// Levels 2 and 3 reuse shot type 0's every-event lists, and levels 6 and 7 are identical.
constexpr FirstLevel first_type1[8] = {
    {a1_x2, a0_e2, 3}, {a1_x3, a0_e3, 3}, {a1_x3, a1_e4, 2}, {a1_x5, a1_e5, 2},
    {a1_x5, a1_e6, 2}, {a1_x5, a1_e6, 2}, {a1_x5, a1_e8, 2}, {a1_x9, a1_e9, 2},
};

// Second character, shot type 0 (the shots that follow the laser).
constexpr Template b0_2[] = {dir(0, Dir::r7, 34, 9)};
constexpr Template b0_3[] = {up(-128, 34, 9), up(128, 34, 9)};
constexpr Template b0_5[] = {at(0, 184, 34, 8), at(0, 192, 34, 8), at(0, 200, 34, 8)};
constexpr Template b0_8[] = {at(0, 180, 34, 7), at(0, 186, 34, 7), at(0, 192, 34, 7), at(0, 198, 34, 7),
                             at(0, 204, 34, 7)};
// Indexed by level - 2. Levels 3 and 4 share one list, levels 5..7 another and levels 8..9 a
// third.
constexpr Templates second_type0[8] = {b0_2, b0_3, b0_3, b0_5, b0_5, b0_5, b0_8, b0_8};

// Second character, shot type 1: missiles at speed 256.
constexpr Template b1_2[] = {up(-384, 36, 6, 256), up(384, 36, 6, 256), dir(0, Dir::r7, 34, 10)};
constexpr Template b1_3[] = {up(-384, 36, 6, 256), up(384, 36, 6, 256), up(-128, 34, 9), up(128, 34, 9)};
constexpr Template b1_4[] = {dir(-384, Dir::r7, 36, 6, 0, 256), dir(384, Dir::r7, 36, 6, 0, 256), up(-128, 34, 9),
                             up(128, 34, 9)};
constexpr Template b1_5[] = {dir(-384, Dir::r7, 36, 5, 0, 256), dir(384, Dir::r7, 36, 5, 0, 256),
                             at(0, 184, 34, 9), at(0, 192, 34, 9), at(0, 200, 34, 9)};
constexpr Template b1_6[] = {up(512, 36, 5, 256), up(256, 36, 5, 256), up(-512, 36, 5, 256), up(-256, 36, 5, 256),
                             at(0, 184, 34, 9),   at(0, 192, 34, 9),   at(0, 200, 34, 9)};
constexpr Template b1_7[] = {up(512, 36, 5, 256), up(256, 36, 5, 256), up(-512, 36, 5, 256), up(-256, 36, 5, 256),
                             at(0, 182, 34, 8),   at(0, 192, 34, 8),   at(0, 202, 34, 8)};
constexpr Template b1_8[] = {up(512, 36, 5, 256), up(256, 36, 5, 256), up(-512, 36, 5, 256), up(-256, 36, 5, 256),
                             at(0, 182, 34, 8),   at(-128, 192, 34, 8), at(128, 192, 34, 8), at(0, 202, 34, 8)};
constexpr Template b1_9[] = {up(768, 36, 4, 256),  up(512, 36, 4, 256),  up(256, 36, 4, 256),  up(-768, 36, 4, 256),
                             up(-512, 36, 4, 256), up(-256, 36, 4, 256), at(0, 182, 34, 8),    at(-128, 192, 34, 8),
                             at(128, 192, 34, 8),  at(0, 202, 34, 8)};
// Indexed by level - 2.
constexpr Templates second_type1[8] = {b1_2, b1_3, b1_4, b1_5, b1_6, b1_7, b1_8, b1_9};

// Levels 0 and 1 spawn one shot per event, with no extras and no pattern counter.
constexpr Template level0_first[] = {up(0, 28, 10)};
constexpr Template level1_first[] = {dir(0, Dir::r7, 28, 10)};
constexpr Template level0_second[] = {up(0, 34, 10)};
constexpr Template level1_second[] = {dir(0, Dir::r7, 34, 10)};

// Both tables are indexed by level - 2, so a level-9 laser lasts 192 frames at width class 4.
constexpr std::uint16_t laser_durations[8] = {64, 72, 88, 104, 128, 144, 168, 192};
constexpr std::uint8_t laser_classes[8] = {0, 0, 1, 1, 2, 3, 3, 4};

// Each coordinate is wrapped through motion::wrap after the shift.
motion::Point offset(motion::Point p, int dx, int dy) {
    return {motion::wrap(p.x + dx), motion::wrap(p.y + dy)};
}

[[noreturn]] void invalid_route() { throw std::invalid_argument("invalid shot route/level"); }

}  // namespace

// The level is the number of thresholds reached. Power 20 passes 6, 12 and 16 and stops at 24,
// giving level 3. Power below 6 gives 0, and 128 or more gives 9.
std::uint8_t level_for_power(std::uint8_t power) {
    static constexpr std::uint8_t thresholds[] = {6, 12, 16, 24, 32, 48, 72, 96, 128};
    std::uint8_t level = 0;
    for (std::uint8_t t : thresholds) {
        if (power < t) break;
        ++level;
    }
    return level;
}

// Wide classes reach their own cel only while time exceeds 56. Below that the cel clamps: time 56
// or less allows at most 2, 48 or less at most 1, and 40 or less gives 0. Class 4 at time 50
// returns 2.
std::uint8_t Laser::cel() const {
    if (width_class == 0 || time <= 40) return 0;
    if (time <= 48 || width_class == 1) return 1;
    if (time <= 56 || width_class == 2) return 2;
    if (width_class == 3) return 3;
    return 4;
}

std::uint8_t Laser::dots() const {
    // cel() always returns 0..4, so this lookup stays inside the table.
    static constexpr std::uint8_t masks[5] = {0x18, 0x3C, 0x7E, 0xBD, 0xFF};
    return masks[cel()];
}

// All 68 cache entries are checked, not just the first cache_count, so any later slot lookup
// through the cache stays inside the slot array.
System::System(Snapshot snapshot) : snapshot_(snapshot) {
    if (snapshot_.cache_count > kSlots || snapshot_.laser.width_class > 4)
        throw std::invalid_argument("invalid portable shot checkpoint");
    for (const CacheEntry& entry : snapshot_.cache)
        if (entry.slot >= kSlots) throw std::invalid_argument("invalid shot cache index");
}

// A press with the countdown at 0 or 1 restarts it at 18 and fires. The countdown then fires again
// on reaching 12 and 6. Holding the key fires on frames 1, 7, 13 and 19, the last because the
// countdown hits 1 on frame 18. Once the key is released the countdown runs to 0 and stays there.
bool System::advance_trigger(bool key) {
    std::uint8_t& t = snapshot_.trigger;
    if (key && t <= 1) {
        t = 18;
        return true;
    }
    if (t > 0) {
        --t;
        return t == 12 || t == 6;
    }
    return false;
}

// The scan resumes at the cursor and passes taken slots for good. Allocations within one event
// therefore fill ascending slots without rescanning. Callers overwrite the default velocity.
Slot* System::allocate(motion::Point point) {
    while (cursor_ < kSlots) {
        Slot& slot = snapshot_.slots[cursor_++];
        if (slot.state != 0) continue;
        slot.state = 1;
        slot.age = 0;
        slot.motion.current = point;
        slot.motion.previous = point;
        slot.motion.velocity = {0, -192};
        return &slot;
    }
    return nullptr;
}

namespace {

// Spawns the templates in order; false once the slots ran out (the rest of the call is dropped).
// Random draws happen only for slots actually taken.
bool spawn_all(System& system, Templates templates, motion::Point position, randring::SharedRandomRing& ring,
               const std::optional<motion::Point>& target) {
    // Templates spawn in table order, each offset horizontally by its dx.
    for (const Template& t : templates) {
        const motion::Point point = offset(position, t.dx, 0);
        Slot* slot = system.allocate(point);
        // Stopping at the first failure means later templates draw no random numbers.
        if (slot == nullptr) return false;
        // Straight up at the template speed. This stays the velocity for up, and for aimed and
        // aimed_exact without a target.
        motion::Point velocity{0, motion::wrap(-t.speed)};
        switch (t.dir) {
        case Dir::up:
            break;
        case Dir::angle:
            velocity = motion::polar(t.angle, t.speed);
            break;
        case Dir::r7:
            // r7 gives angles 188..195 and r15 gives angles 184..199.
            velocity = motion::polar(static_cast<std::uint8_t>(188 + ring.next16_and(7)), t.speed);
            break;
        case Dir::r15:
            velocity = motion::polar(static_cast<std::uint8_t>(184 + ring.next16_and(15)), t.speed);
            break;
        case Dir::aimed:
        case Dir::aimed_or:
            if (target) {
                const std::uint8_t aim = motion::angle_to(point, *target);
                // Adding draw & 7 and subtracting 4 spreads the angle from aim - 4 to aim + 3,
                // wrapping as a uint8.
                velocity = motion::polar(static_cast<std::uint8_t>(aim + ring.next16_and(7) - 4), t.speed);
            } else if (t.dir == Dir::aimed_or) {
                velocity = motion::polar(t.angle, t.speed);
            }
            break;
        case Dir::aimed_exact:
            if (target) velocity = motion::polar(motion::angle_to(point, *target), t.speed);
            break;
        }
        slot->motion.velocity = velocity;
        slot->pattern = t.pattern;
        slot->damage = t.damage;
    }
    return true;
}

}  // namespace

void System::fire(application::Playchar playchar, application::ShotType type, std::uint32_t level,
                  motion::Point position, randring::SharedRandomRing& ring, std::optional<motion::Point> target) {
    const auto character = static_cast<unsigned>(playchar);
    const auto shot_type = static_cast<unsigned>(type);
    if (level > 9 || character > 1 || shot_type > 1) invalid_route();
    // Each fire event scans slots from 0.
    cursor_ = 0;

    // Levels 0 and 1 ignore the shot type.
    if (level < 2) {
        const Templates templates = character == 0 ? (level == 0 ? Templates(level0_first) : Templates(level1_first))
                                                   : (level == 0 ? Templates(level0_second) : Templates(level1_second));
        spawn_all(*this, templates, position, ring, target);
        return;
    }

    if (character == 0) {
        const FirstLevel& entry = (shot_type == 0 ? first_type0 : first_type1)[level - 2];
        const bool every_event = shot_type == 0 && level == 8;
        // Through update, a trigger value of 18 marks the fire event from a fresh press. The
        // counter then restarts so that extras come first. Type 0 at level 8 has no extras and
        // skips this reset.
        if (!every_event && snapshot_.trigger == 18) snapshot_.pattern_counter = 0;
        bool room = true;
        // Extras spawn first. If they used up the slots, the every-event list is skipped, but the
        // counter still advances.
        if (snapshot_.pattern_counter % entry.modulus == 0)
            room = spawn_all(*this, entry.extras, position, ring, target);
        if (room) spawn_all(*this, entry.every, position, ring, target);
        ++snapshot_.pattern_counter;
        return;
    }

    if (shot_type == 0) {
        // laser_fire may take slots and move the cursor, so the cursor is reset before the
        // follow-up shots rescan from slot 0.
        laser_fire(level, position);
        cursor_ = 0;
        spawn_all(*this, second_type0[level - 2], position, ring, target);
        return;
    }
    spawn_all(*this, second_type1[level - 2], position, ring, target);
}

void System::laser_fire(std::uint32_t level, motion::Point position) {
    if (level < 2 || level > 9) invalid_route();
    Laser& laser = snapshot_.laser;
    bool spawn = false;
    // A laser starts only when none is running. It takes its duration and width class from the
    // level, starts at the option anchor and spawns at once. While more than 47 frames remain,
    // each event steps the phase round 0..7 and spawns on phases 1..4: after a start the next
    // events spawn on phases 2, 3 and 4, then skip 5, 6, 7 and 0. In the last 47 frames no
    // segments spawn.
    if (laser.time == 0) {
        laser.time = laser_durations[level - 2];
        laser.width_class = laser_classes[level - 2];
        laser.origin = snapshot_.option_anchor;
        laser.previous_origin = snapshot_.option_anchor;
        laser.phase = 1;
        spawn = true;
    } else if (laser.time > 47) {
        ++laser.phase;
        if (laser.phase >= 8) laser.phase = 0;
        spawn = laser.phase >= 1 && laser.phase <= 4;
    }
    if (!spawn) return;
    cursor_ = 0;
    // Two segments sit 384 either side of the option anchor, at the fire position's y. If one side
    // finds no slot, the other still spawns.
    for (int side : {-384, 384}) {
        Slot* slot = allocate({motion::wrap(snapshot_.option_anchor.x + side), position.y});
        if (slot == nullptr) continue;
        slot->motion.velocity = {0, -288};
        slot->pattern = 70;
        slot->damage = 9;
    }
}

void System::update_entities(motion::Point anchor) {
    // The stored anchor is where laser_fire places new beams. The cache is rebuilt from scratch.
    snapshot_.option_anchor = anchor;
    snapshot_.cache_count = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& slot = snapshot_.slots[i];
        // A leaving shot keeps its slot until the update after it was marked, then becomes free
        // here.
        if (slot.state > 17) slot.state = 0;
        if (slot.state == 0) continue;
        slot.motion.update();
        // The casts keep flying shots with x in -127..6271 and y in -127..6015. A shot outside is
        // marked leaving.
        const auto x = static_cast<std::uint16_t>(slot.motion.current.x + 127);
        const auto y = static_cast<std::uint16_t>(slot.motion.current.y + 127);
        if (x > 6398 || y > 6142) {
            slot.state = 18;
        } else if (slot.state == 1) {
            snapshot_.cache[snapshot_.cache_count++] = {slot.motion.current, static_cast<std::uint16_t>(i)};
            ++slot.age;
        } else {
            ++slot.state;
            if (slot.state % 4 == 2) ++slot.pattern;
        }
    }
    Laser& laser = snapshot_.laser;
    if (laser.time > 0) {
        // The origin follows the anchor each frame and keeps the prior origin, until time runs
        // out.
        laser.previous_origin = laser.origin;
        laser.origin = anchor;
        --laser.time;
    }
}

bool System::update(bool key, application::Playchar playchar, application::ShotType type, std::uint8_t power,
                    const motion::Motion& player, randring::SharedRandomRing& ring,
                    std::optional<motion::Point> target) {
    // Fire uses the current position. The entity update's anchor is that position stepped back by
    // one velocity.
    const bool fired = advance_trigger(key);
    if (fired) fire(playchar, type, level_for_power(power), player.current, ring, target);
    update_entities({motion::wrap(player.current.x - player.velocity.x),
                     motion::wrap(player.current.y - player.velocity.y)});
    return fired;
}

// Each edge test is one unsigned comparison. With centre x 1000 and half width 64, left is 936 and
// width 128. A shot at x 900 gives 65500 and misses, while one at 1064 gives 128 and hits.
HitResult System::hittest(motion::Point centre, motion::Point half_size, HitContext context) {
    HitResult result;
    const auto left = static_cast<std::uint16_t>(centre.x - half_size.x);
    const auto top = static_cast<std::uint16_t>(centre.y - half_size.y);
    const auto width = static_cast<std::uint16_t>(2 * half_size.x);
    const auto height = static_cast<std::uint16_t>(2 * half_size.y);
    std::uint16_t damage = 0;
    unsigned hits = 0;

    // The snapshot is writable by the game state; never index past the tables whatever it holds,
    // and refuse a bad cache before any shot is touched.
    const std::size_t count = std::min<std::size_t>(snapshot_.cache_count, kSlots);
    for (std::size_t e = 0; e < count; ++e)
        if (snapshot_.cache[e].slot >= kSlots) throw std::invalid_argument("invalid shot cache index");
    for (std::size_t e = 0; e < count; ++e) {
        const CacheEntry& entry = snapshot_.cache[e];
        if (static_cast<std::uint16_t>(entry.position.x - left) > width ||
            static_cast<std::uint16_t>(entry.position.y - top) > height)
            continue;
        // The hit count rises before its damage is divided, so later hits in one call count less.
        // Three hits of 8 give 8 + 4 + 2 = 14.
        ++hits;
        Slot& slot = snapshot_.slots[entry.slot];
        // A hit shot starts fading at a sixth of its speed. It stays cached until the next
        // update_entities, so a later hittest in the same frame can hit it again.
        slot.pattern = 40;
        slot.state = 2;
        slot.motion.velocity.x = static_cast<std::int16_t>(slot.motion.velocity.x / 6);
        slot.motion.velocity.y = static_cast<std::int16_t>(slot.motion.velocity.y / 6);
        damage = static_cast<std::uint16_t>(damage + slot.damage / hits);
        ++snapshot_.hit_counter;
        // hit_counter persists across calls, so every other hit overall yields a spark. At most 68
        // shot sparks and 2 laser sparks fit the 70 entries.
        if (snapshot_.hit_counter % 2 == 1) result.sparks[result.spark_count++] = slot.motion.current;
    }

    // The bomb's 5 is added before quartering, and the quarter applies to the shot damage too.
    // Laser damage added below is never quartered.
    if (context.bombing) {
        if (!context.bomb_proof) damage = static_cast<std::uint16_t>(damage + 5);
        if (context.quartered) damage = static_cast<std::uint16_t>(damage / 4);
    }

    const Laser& laser = snapshot_.laser;
    // Beams count only while more than 32 frames remain and the origin's y, read unsigned, is at
    // or below the box top. Each overlapping beam adds 3, and every fourth counter value adds a
    // spark at the target's height.
    if (context.laser_hits && laser.time > 32 && static_cast<std::uint16_t>(laser.origin.y) >= top) {
        for (int side : {-384, 384}) {
            const std::int16_t x = motion::wrap(laser.origin.x + side);
            if (static_cast<std::uint16_t>(x - left) > width) continue;
            damage = static_cast<std::uint16_t>(damage + 3);
            ++snapshot_.hit_counter;
            if (snapshot_.hit_counter % 4 == 0) result.sparks[result.spark_count++] = {x, centre.y};
        }
    }

    // total_damage keeps growing across calls.
    snapshot_.total_damage += damage;
    result.damage = damage;
    return result;
}

}  // namespace vesk::portable::shot
