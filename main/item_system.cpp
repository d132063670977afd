/*
 * Applies item pickups and losses to the item part of the score state, tests whether an item
 * touches the player's pickup box, runs the counter that decides which killed enemies drop items,
 * and lays out the items scattered at a miss. collect and miss validate their input before they
 * write anything, so a thrown call leaves the state as it was. spawn_miss_items only chooses
 * slots, types and velocities from a free-slot mask and the shared random ring; it writes to no
 * pool.
 */
#include "main/item_system.hpp"

#include <stdexcept>

namespace vesk::portable::item {

// The enum's underlying type is one byte, so the cast keeps the whole value and every byte from 7
// to 255 is refused.
void require_type(Type type) {
    if (static_cast<std::uint8_t>(type) >= kTypeCount) {
        throw std::invalid_argument("invalid item type");
    }
}

namespace {

// Last index of the 43-entry power_overflow_bonus table; collect never moves overflow_index past
// it.
constexpr std::int16_t kLastOverflow = 42;

}  // namespace

CollectionEffects collect(ScoreState& state, Type type, std::int16_t item_y, bool auto_collect) {
    // Checked before any write, so a refused call changes nothing. These bounds also keep both
    // table lookups below in range: overflow_index 0..42 for power_overflow_bonus, and dream_level
    // 0..7 for dream_score_per_items.
    if (state.dream_level > 7 || state.power > 128 || state.overflow_index < 0 ||
        state.overflow_index > kLastOverflow) {
        throw std::logic_error("portable item score state is outside VESK bounds");
    }
    require_type(type);

    const std::uint32_t m = auto_collect ? 2u : 1u;
    CollectionEffects e;
    switch (type) {
        case Type::power:
            // At full power a power item climbs the overflow table instead. The index is raised
            // before the lookup, so from index 10 it moves to 11 and pays 20. At index 42 it stays
            // there and pays 1280 each time.
            if (state.power == 128) {
                std::uint16_t value = 0;
                if (state.overflow_index == kLastOverflow) {
                    value = 1280;
                    e.top = true;
                } else {
                    ++state.overflow_index;
                    value = power_overflow_bonus[static_cast<std::size_t>(state.overflow_index)];
                    e.top = state.overflow_index == kLastOverflow;
                }
                e.shown_value = value;
                e.points = value * m;
                // Only overflow power pickups feed the rank gauge, and only under collect-all.
                if (auto_collect) {
                    ++state.rank_gauge;
                }
            } else {
                e.full_power_reached = state.power == 127;
                ++state.power;
                e.power_changed = true;
                e.shown_value = 1;
                e.points = m;
            }
            break;
        case Type::point: {
            std::uint16_t value = 0;
            // Items with y above 832 pay 3300 minus half their y, so y 2000 gives 3300 - 1000 =
            // 2300. At 832 or less they pay the flat 5120, count as top and feed the rank gauge
            // twice as fast. dream_value is then added, reaching at most 5120 + 1280 = 6400, which
            // fits 16 bits.
            if (item_y > 832) {
                value = static_cast<std::uint16_t>(3300 - (item_y >> 1));
                state.rank_gauge = static_cast<std::uint8_t>(state.rank_gauge + (auto_collect ? 4 : 2));
            } else {
                value = 5120;
                e.top = true;
                ++state.top_point_items;
                state.rank_gauge = static_cast<std::uint8_t>(state.rank_gauge + (auto_collect ? 8 : 4));
            }
            value = static_cast<std::uint16_t>(value + state.dream_value);
            ++state.point_items_total;
            ++state.point_items;
            e.point = true;
            e.shown_value = value;
            e.points = m * value;
            break;
        }
        case Type::dream: {
            // The level stops at 7, but each further dream item still pays 1280 and still feeds
            // the rank gauge.
            if (state.dream_level != 7) {
                ++state.dream_level;
            }
            e.dream = true;
            state.dream_value = dream_score_per_items[state.dream_level];
            e.shown_value = state.dream_value;
            e.points = m * state.dream_value;
            state.rank_gauge = static_cast<std::uint8_t>(state.rank_gauge + (auto_collect ? 4 : 2));
            break;
        }
        case Type::big_power:
            if (state.power < 128) {
                // Power 120 + 10 = 130 passes 127, so it lands on 128 and reports full power.
                // Power 117 only reaches 127 and does not.
                if (state.power + 10 > 127) {
                    state.power = 128;
                    e.full_power_reached = true;
                } else {
                    state.power = static_cast<std::uint8_t>(state.power + 10);
                }
                e.power_changed = true;
                e.shown_value = 1;
                e.points = m;
            } else if (state.overflow_index + 5 <= 41) {
                state.overflow_index = static_cast<std::int16_t>(state.overflow_index + 5);
                const std::uint16_t value = power_overflow_bonus[static_cast<std::size_t>(state.overflow_index)];
                e.shown_value = value;
                e.points = m * value;
            } else {
                state.overflow_index = kLastOverflow;
                e.shown_value = 2560;
                e.top = true;
                e.points = 2560u * m;
            }
            break;
        case Type::bomb:
            ++state.bombs;
            e.bomb = true;
            e.shown_value = 100;
            e.points = 100u * m;
            break;
        case Type::extra_life:
            ++state.lives;
            e.extra_life = true;
            e.extend_sound = true;
            e.rank_increase = 3;
            e.shown_value = 100;
            e.points = 100u * m;
            break;
        case Type::full_power:
            state.power = 128;
            e.power_changed = true;
            e.full_power_reached = true;
            e.shown_value = 100;
            e.points = 100u * m;
            break;
    }
    // One rank step per call: a gauge of 30 raised by 8 reaches 38, becomes 6, and adds 1 to
    // rank_increase. extra_life's preset 3 can rise to 4 here.
    state.item_score += e.points;
    if (state.rank_gauge > 31) {
        state.rank_gauge = static_cast<std::uint8_t>(state.rank_gauge - 32);
        ++e.rank_increase;
    }
    ++state.items_collected;
    return e;
}

std::uint8_t miss(ScoreState& state, Type type) {
    require_type(type);
    std::uint8_t growth = 0;
    // Bomb, extra-life and full-power losses return a fixed rank decrease and leave the miss gauge
    // alone. The other types grow the gauge by 1, 2 or 4.
    switch (type) {
        case Type::power:
        case Type::big_power:
            growth = 1;
            break;
        case Type::point:
            growth = 2;
            break;
        case Type::dream:
            growth = 4;
            break;
        case Type::bomb:
            return 2;
        case Type::extra_life:
            return 4;
        case Type::full_power:
            return 0;
    }
    state.miss_gauge = static_cast<std::uint8_t>(state.miss_gauge + growth);
    // Reaching 64 costs one rank step and leaves the gauge 16 above its wrap point: a gauge of 62
    // hit by a lost dream item goes to 66, drops to 18, and returns 1.
    if (state.miss_gauge >= 64) {
        state.miss_gauge = static_cast<std::uint8_t>(state.miss_gauge - 48);
        return 1;
    }
    return 0;
}

bool overlaps_player_pickup_box(std::int16_t player_x, std::int16_t player_y, std::int16_t item_x,
                                std::int16_t item_y) {
    // The sums wrap through uint16, so an item on the far side turns into a large value and fails
    // the test. dx <= 768 holds for item x from player x - 384 to + 384. dy <= 608 holds for item
    // y from player y - 224 to + 384. With player y 1000, item y 800 gives 584 and is inside; item
    // y 770 gives 614 and is outside.
    const auto dx = static_cast<std::uint16_t>(player_x + 384 - item_x);
    const auto dy = static_cast<std::uint16_t>(player_y + 384 - item_y);
    return dx <= 768 && dy <= 608;
}

void EnemyDropSequence::initialize(rng::Lcg32& generator) {
    // Uses the low four bits, so the sequence starts at one of 16 phases.
    counter = static_cast<std::uint8_t>(generator.next15() & 15u);
}

std::optional<Type> EnemyDropSequence::next() {
    // The counter rises before the test, so odd values skip and even values drop. Counter 14 reads
    // enemy_drops[7]. The uint8 counter wraps at 256, so counter / 2 runs 0..127 and the % 64
    // walks the table twice per wrap.
    ++counter;
    if ((counter & 1u) != 0) {
        return std::nullopt;
    }
    return static_cast<Type>(enemy_drops[(counter / 2u) % 64u]);
}

MissLayout spawn_miss_items(randring::SharedRandomRing& ring, std::int16_t miss_x, std::uint8_t mode,
                            std::uint32_t free_slots) {
    MissLayout layout;
    // special is an item number 0..4. draws counts every ring value taken, including each rejected
    // redraw that repeated special.
    layout.special = static_cast<std::uint8_t>(ring.next16_mod(5));
    layout.draws = 1;
    std::uint8_t other = 0;
    do {
        other = static_cast<std::uint8_t>(ring.next16_mod(5));
        ++layout.draws;
    } while (other == layout.special);
    layout.last_redraw = other;

    // Any x up to 2047, negatives included, takes the left row, up to 4096 the middle row, and
    // beyond that the right row.
    const std::size_t row = miss_x <= 2047 ? 0 : (miss_x <= 4096 ? 1 : 2);
    std::uint8_t n = 0;
    // Free slots are filled in ascending order and at most five are used. When fewer are free,
    // count is lower, and if fewer than special + 1 items are placed, no big power appears.
    for (std::uint8_t slot = 0; slot < 32 && n < 5; ++slot) {
        if ((free_slots & (1u << slot)) == 0) {
            continue;
        }
        MissPlacement& placement = layout.placements[n];
        placement.slot = slot;
        placement.number = n;
        // Mode 1 draws one value for each non-special item, the same number of draws as the
        // power/point branch takes.
        if (mode == 1) {
            placement.type = Type::full_power;
            if (n != layout.special) {
                ring.next16_and(1);  // drawn and discarded: demos replay on the ring's position
                ++layout.draws;
            }
        } else if (n == layout.special) {
            placement.type = Type::big_power;
        } else {
            placement.type = ring.next16_and(1) != 0 ? Type::point : Type::power;
            ++layout.draws;
        }
        // Velocity is chosen by item number, not by slot, so skipped busy slots do not change the
        // spread.
        placement.velocity = miss_velocities[row][n];
        ++n;
    }
    layout.count = n;
    return layout;
}

}  // namespace vesk::portable::item
