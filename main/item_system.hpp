#pragma once
// The scoring side of items: what a pickup or a loss does to the item part of the score state,
// which killed enemies drop something, and how the five items of a miss are laid out.

#include <array>
#include <cstdint>
#include <optional>

#include "pc98/motion.hpp"
#include "pc98/random_lcg.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::item {

// Values above 6 can be represented (they come from untrusted bytes) and are refused where used.
enum class Type : std::uint8_t {
    power = 0,
    point = 1,
    dream = 2,
    big_power = 3,
    bomb = 4,
    extra_life = 5,
    full_power = 6,
};

inline constexpr std::uint8_t kTypeCount = 7;

// Throws std::invalid_argument "invalid item type" for a type outside the seven.
void require_type(Type type);

using Velocity = motion::Point;

struct ScoreState {
    std::uint8_t power = 0;              // 0..128, 128 is full
    std::int16_t overflow_index = 0;     // 0..42 into power_overflow_bonus
    std::uint8_t dream_level = 0;        // 0..7
    std::uint16_t dream_value = 0;       // added to every point item
    std::uint8_t rank_gauge = 0;         // every 32 give one rank step
    std::uint8_t miss_gauge = 0;         // grows with lost items
    std::uint32_t item_score = 0;        // points from pickups not yet counted into the score
    std::uint16_t top_point_items = 0;
    std::uint16_t point_items_total = 0;
    std::uint8_t point_items = 0;        // the count the HUD shows
    std::uint16_t items_collected = 0;
    std::uint8_t bombs = 0;
    std::uint8_t lives = 0;

    friend bool operator==(const ScoreState&, const ScoreState&) = default;
};

struct CollectionEffects {
    std::uint16_t shown_value = 0;   // the number to show at the item
    std::uint32_t points = 0;        // added to the item score
    bool top = false;                // drawn highlighted
    bool power_changed = false;
    bool full_power_reached = false;
    bool bomb = false;
    bool extra_life = false;
    bool point = false;
    bool dream = false;
    bool extend_sound = false;       // play sound 7
    std::uint8_t rank_increase = 0;

    friend bool operator==(const CollectionEffects&, const CollectionEffects&) = default;
};

inline constexpr std::array<std::uint16_t, 43> power_overflow_bonus = {
    1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200,
    250, 300, 350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000, 1050, 1100,
    1200, 1250, 1280,
};

inline constexpr std::array<std::uint16_t, 8> dream_score_per_items = {0, 100, 200, 400, 600, 800, 1000, 1280};

// Start velocities of the five miss items, by where the player was hit: left, middle, right.
inline constexpr std::array<std::array<Velocity, 5>, 3> miss_velocities = {{
    {{{0, -48}, {12, -56}, {24, -64}, {36, -72}, {48, -80}}},
    {{{-24, -48}, {-12, -56}, {0, -64}, {12, -56}, {24, -48}}},
    {{{0, -48}, {-12, -56}, {-24, -64}, {-36, -72}, {-48, -80}}},
}};

inline constexpr std::array<std::uint8_t, 64> enemy_drops = {
    0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 2, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 2,
    0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 2, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 1, 3,
};

// Applies a pickup. `item_y` is the item's y in sixteenths of a pixel; `auto_collect` is the
// collect-all flag, which doubles the points. Throws std::logic_error
// "portable item score state is outside VESK bounds" for an inconsistent state and
// std::invalid_argument "invalid item type" above 6; a refused call changes nothing.
CollectionEffects collect(ScoreState& state, Type type, std::int16_t item_y, bool auto_collect);

// Applies a loss; returns the play-rank decrease. std::invalid_argument "invalid item type" above 6.
std::uint8_t miss(ScoreState& state, Type type);

// True when the item lies within x +-384 and y -224..+384 of the player (sixteenths of a pixel).
bool overlaps_player_pickup_box(std::int16_t player_x, std::int16_t player_y, std::int16_t item_x,
                                std::int16_t item_y);

// Every second kill drops an item, its type from enemy_drops.
struct EnemyDropSequence {
    std::uint8_t counter = 0;

    void initialize(rng::Lcg32& generator);
    std::optional<Type> next();

    friend bool operator==(const EnemyDropSequence&, const EnemyDropSequence&) = default;
};

struct MissPlacement {
    std::uint8_t slot = 0;
    std::uint8_t number = 0;  // item number n, 0..4
    Type type = Type::power;
    Velocity velocity{};

    friend bool operator==(const MissPlacement&, const MissPlacement&) = default;
};

struct MissLayout {
    std::array<MissPlacement, 5> placements{};  // entries beyond `count` are zero
    std::uint8_t count = 0;
    std::uint8_t special = 0;     // index m of the big-power item
    std::uint8_t last_redraw = 0; // value of the last draw that had to differ from m
    std::uint16_t draws = 0;      // values drawn from the ring

    friend bool operator==(const MissLayout&, const MissLayout&) = default;
};

// The items scattered at a miss. `free_slots` has bit i set when pool slot i is free. Mode 1 (the
// last life) makes every item full power; any other mode gives one big power and a power/point mix.
MissLayout spawn_miss_items(randring::SharedRandomRing& ring, std::int16_t miss_x, std::uint8_t mode,
                            std::uint32_t free_slots);

}  // namespace vesk::portable::item
