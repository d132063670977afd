/*
 * Keeps a fixed pool of item slots and eight splash rings. Items enter through add (first free
 * slot, default drop velocity, plus a splash), add_enemy_drop, or add_miss, whose slots come from
 * spawn_miss_items using the free-slot mask. update, once per frame, moves each live item and
 * pulls it toward the player while collect-all holds. It also loses items past the edges, collects
 * those touching the player's pickup box, applies gravity, and then ages the splashes. State 1 is
 * live and 2 finished; a finished slot becomes free (0) only on the next update, so it cannot be
 * reused in the same frame.
 */
#include "main/item_pool.hpp"

#include <stdexcept>

namespace vesk::portable::item {

namespace {

// Negative y moves up. Gravity adds 1 per frame, so a drop rises and then falls.
constexpr motion::Point kDropVelocity{0, -48};

}  // namespace

// The cursor advances even when the ring it points at is busy. A busy ring means the splash is
// dropped, not placed elsewhere.
bool Splashes::add(motion::Point centre) {
    SplashRing& ring = rings[cursor & 7u];
    cursor = static_cast<std::uint8_t>((cursor + 1u) & 7u);
    if (ring.state != 0) {
        return false;
    }
    ring.state = 1;
    ring.marker = 16;
    ring.centre = centre;
    ring.radius = 32;
    ring.previous_radius = 32;
    return true;
}

// A ring grows 32 per update from 32 and is marked finished once past 511 (the 15th update). It
// frees one update later.
void Splashes::update() {
    for (SplashRing& ring : rings) {
        if (ring.state == 2) {
            ring.state = 0;
        } else if (ring.state == 1) {
            ring.previous_radius = ring.radius;
            ring.radius = motion::wrap(ring.radius + 32);
            if (ring.radius > 511) {
                ring.state = 2;
            }
        }
    }
}

// Each active ring gives 64 dots at angles 0, 4, ..., 252. Dots outside the playfield bounds are
// skipped, and the rest are shifted right by 4 and offset by (32, 16): x 1600 gives 132.
std::vector<motion::Point> Splashes::dots() const {
    std::vector<motion::Point> out;
    for (const SplashRing& ring : rings) {
        if (ring.state != 1) {
            continue;
        }
        for (int angle = 0; angle < 256; angle += 4) {
            const motion::Point offset = motion::polar(static_cast<std::uint8_t>(angle), ring.radius);
            const std::int16_t x = motion::wrap(ring.centre.x + offset.x);
            const std::int16_t y = motion::wrap(ring.centre.y + offset.y);
            if (x < 0 || x > 6143 || y < 0 || y > 5887) {
                continue;
            }
            out.push_back({static_cast<std::int16_t>((x >> 4) + 32), static_cast<std::int16_t>((y >> 4) + 16)});
        }
    }
    return out;
}

// Slot and type are checked before any field changes; the sprite is the type plus 44, and `made`
// counts every spawn.
void Pool::spawn(std::size_t slot, motion::Point point, Type type, Velocity velocity) {
    if (slot >= kSlots) {
        throw std::out_of_range("item slot outside pool");
    }
    require_type(type);
    Item& item = items[slot];
    item.state = 1;
    item.motion.current = point;
    item.motion.velocity = velocity;
    item.type = type;
    item.attracted = false;
    item.reserved2 = 0;
    item.sprite = static_cast<std::uint16_t>(static_cast<std::uint8_t>(type) + 44);
    ++made;
}

// The lowest free slot is used; a full pool returns false with no splash.
bool Pool::add(motion::Point point, Type type) {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (items[slot].state == 0) {
            spawn(slot, point, type, kDropVelocity);
            splashes.add(point);
            return true;
        }
    }
    return false;
}

// The sequence advances even when the pool is full.
bool Pool::add_enemy_drop(motion::Point point, EnemyDropSequence& sequence) {
    const std::optional<Type> type = sequence.next();
    return type.has_value() && add(point, *type);
}

std::uint32_t Pool::free_slots() const {
    std::uint32_t set = 0;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (items[slot].state == 0) {
            // Bit n is set when slot n is free.
            set |= 1u << slot;
        }
    }
    return set;
}

// Each placement spawns at the same point with its own type and velocity, without a splash.
MissLayout Pool::add_miss(randring::SharedRandomRing& ring, motion::Point point, std::uint8_t mode) {
    const MissLayout layout = spawn_miss_items(ring, point.x, mode, free_slots());
    for (std::size_t i = 0; i < layout.count; ++i) {
        const MissPlacement& p = layout.placements[i];
        spawn(p.slot, point, p.type, p.velocity);
    }
    return layout;
}

UpdateResult Pool::update(ScoreState& score, motion::Point player, bool collect_all, std::uint8_t pickup_disabled,
                          const CollectionCallback& on_collect, const SoundCallback& on_sound) {
    UpdateResult results{};
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        Item& item = items[slot];
        if (item.state == 2) {
            item.state = 0;
            continue;
        }
        if (item.state != 1) {
            continue;
        }
        // While collect_all holds, every live item is aimed at the player at speed 160. When it
        // stops, attracted items halt and then fall under gravity.
        if (collect_all) {
            item.attracted = true;
            item.motion.velocity = motion::polar(motion::angle_to(item.motion.current, player), 160);
        } else if (item.attracted) {
            item.motion.velocity = {0, 0};
            item.attracted = false;
        }
        item.motion.update();

        SlotResult& result = results[slot];
        motion::Point& at = item.motion.current;
        // The unsigned cast treats any x outside -127 to 6271 as lost: x -128 becomes 65535. Lost
        // items charge miss and are finished.
        if (static_cast<std::uint16_t>(at.x + 127) > 6398 || at.y > 6015) {
            item.state = 2;
            result.lost = true;
            result.point = at;
            result.rank_decrease = miss(score, item.type);
            continue;
        }
        // Items above the top are held at -128 instead of being lost.
        if (at.y < -128) {
            at.y = -128;
        }
        // Once an item falls, its sideways drift is removed.
        if (item.motion.velocity.y >= 0) {
            item.motion.velocity.x = 0;
        }
        // A collected item applies its effects, then calls each callback only if it is set (sound
        // 11), and is finished.
        if (pickup_disabled == 0 && overlaps_player_pickup_box(player.x, player.y, at.x, at.y)) {
            result.collected = true;
            result.point = at;
            result.effects = collect(score, item.type, at.y, collect_all);
            if (on_collect) {
                on_collect(result.effects, score);
            }
            if (on_sound) {
                on_sound(11);
            }
            item.state = 2;
            continue;
        }
        // Gravity applies only to items still in play.
        item.motion.velocity.y = motion::wrap(item.motion.velocity.y + 1);
    }
    splashes.update();
    return results;
}

}  // namespace vesk::portable::item
