#pragma once
// The 32 falling pickups of the playfield and the white splash rings that new items start.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "main/item_system.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::item {

struct Item {
    std::uint8_t state = 0;  // 0 free, 1 active, 2 freed at the next update
    std::uint8_t reserved0 = 0;
    motion::Motion motion;
    Type type = Type::power;
    bool attracted = false;  // flying toward the player under collect-all
    std::uint8_t reserved1 = 0;
    std::uint8_t reserved2 = 0;
    std::uint16_t sprite = 0;  // type + 44

    friend bool operator==(const Item&, const Item&) = default;
};

struct SplashRing {
    std::uint8_t state = 0;   // 0 free, 1 active, 2 freed at the next update
    std::uint8_t marker = 0;  // 16 when the ring starts
    motion::Point centre;
    std::int16_t radius = 0;  // sixteenths of a pixel
    std::int16_t previous_radius = 0;

    friend bool operator==(const SplashRing&, const SplashRing&) = default;
};

struct Splashes {
    std::array<SplashRing, 8> rings{};
    std::uint8_t cursor = 0;  // 0..7

    // Starts a ring in the cursor's slot when that slot is free; the cursor advances either way.
    bool add(motion::Point centre);
    void update();
    // 64 dots per active ring, those inside the playfield, in screen pixels.
    std::vector<motion::Point> dots() const;

    friend bool operator==(const Splashes&, const Splashes&) = default;
};

struct SlotResult {
    bool collected = false;
    bool lost = false;
    motion::Point point;
    CollectionEffects effects;
    std::uint8_t rank_decrease = 0;

    friend bool operator==(const SlotResult&, const SlotResult&) = default;
};

using UpdateResult = std::array<SlotResult, 32>;
using CollectionCallback = std::function<void(const CollectionEffects&, const ScoreState&)>;
using SoundCallback = std::function<void(std::uint16_t effect)>;

struct Pool {
    static constexpr std::size_t kSlots = 32;

    std::array<Item, kSlots> items{};
    std::uint16_t made = 0;
    Splashes splashes;

    // First free slot, start velocity (0, -48), and a splash. False when the pool is full;
    // std::invalid_argument "invalid item type" above 6.
    bool add(motion::Point point, Type type);
    // Asks the sequence (which advances either way); false on no drop or a full pool.
    bool add_enemy_drop(motion::Point point, EnemyDropSequence& sequence);
    // Scatters the miss items at the point; no splash.
    MissLayout add_miss(randring::SharedRandomRing& ring, motion::Point point, std::uint8_t mode);
    // Puts an item into the slot whatever it held. Slot outside the pool: std::out_of_range
    // "item slot outside pool"; type above 6: std::invalid_argument "invalid item type".
    void spawn(std::size_t slot, motion::Point point, Type type, Velocity velocity);

    // One frame. The callbacks may be empty.
    UpdateResult update(ScoreState& score, motion::Point player, bool collect_all, std::uint8_t pickup_disabled,
                        const CollectionCallback& on_collect, const SoundCallback& on_sound);

    std::uint32_t free_slots() const;

    friend bool operator==(const Pool&, const Pool&) = default;
};

}  // namespace vesk::portable::item
