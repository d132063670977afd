#pragma once
// The player's shots: the level that the power buys, the trigger rhythm, the shot patterns of the
// two characters and their two shot types, the laser beam, the 68 shot slots and the hit test
// that enemies and bosses run against them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc98/application_state.hpp"
#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::shot {

inline constexpr std::size_t kSlots = 68;

struct Slot {
    std::uint8_t state = 0;  // 0 free, 1 flying, 2..17 fading after a hit, 18 leaving
    std::uint8_t age = 0;    // frames flown while hittable
    motion::Motion motion;
    std::uint16_t pattern = 0;  // 28, 30, 32, 34, 36 or 70 when fired; 40..44 after a hit
    std::uint8_t damage = 0;

    friend bool operator==(const Slot&, const Slot&) = default;
};

struct CacheEntry {
    motion::Point position;
    std::uint16_t slot = 0;

    friend bool operator==(const CacheEntry&, const CacheEntry&) = default;
};

struct Laser {
    std::uint16_t time = 0;        // frames left; 0 when no laser runs
    std::uint8_t width_class = 0;  // 0..4
    std::uint8_t phase = 0;        // 0..7: which fire events spawn beam segments
    motion::Point origin;
    motion::Point previous_origin;

    // The beam sprite cel 0..4 and the mask of its eight drawn dot columns; the beam narrows over
    // its last 56 frames.
    std::uint8_t cel() const;
    std::uint8_t dots() const;

    friend bool operator==(const Laser&, const Laser&) = default;
};

struct Snapshot {
    std::array<Slot, kSlots> slots{};
    std::array<CacheEntry, kSlots> cache{};
    std::uint16_t cache_count = 0;
    std::uint8_t trigger = 0;          // 0..18
    std::uint8_t pattern_counter = 0;  // fire events of the first character's patterns
    std::uint8_t hit_counter = 0;      // thins out the spark points of hit results
    Laser laser;
    motion::Point option_anchor;
    std::uint32_t total_damage = 0;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct HitContext {
    std::uint8_t bombing = 0;     // a bomb is running
    std::uint8_t quartered = 0;   // quarter the damage while bombing
    std::uint8_t laser_hits = 0;  // the laser beams may hit this target
    std::uint8_t bomb_proof = 0;  // the bomb adds no damage

    friend bool operator==(const HitContext&, const HitContext&) = default;
};

struct HitResult {
    std::uint16_t damage = 0;
    std::array<motion::Point, 70> sparks{};
    std::uint32_t spark_count = 0;

    friend bool operator==(const HitResult&, const HitResult&) = default;
};

// The shot level 0..9 of a power value.
std::uint8_t level_for_power(std::uint8_t power);

class System {
public:
    // std::invalid_argument "invalid portable shot checkpoint" for a cache count above 68 or a
    // laser width class above 4, "invalid shot cache index" for a cache slot above 67.
    explicit System(Snapshot snapshot = {});

    // The trigger for one frame; true when a shot fires.
    bool advance_trigger(bool key);

    // The first free slot at or after the cursor, made a flying shot at `point` with velocity
    // (0, -192); nullptr when none is free. The cursor passes every slot examined.
    Slot* allocate(motion::Point point);

    // Spawns the shots of one fire event. std::invalid_argument "invalid shot route/level" for a
    // level above 9 or a character or shot type above 1.
    void fire(application::Playchar playchar, application::ShotType type, std::uint32_t level,
              motion::Point position, randring::SharedRandomRing& ring, std::optional<motion::Point> target);

    // Starts or feeds the laser of the second character's first shot type (levels 2..9; any other
    // level is refused like an invalid fire).
    void laser_fire(std::uint32_t level, motion::Point position);

    // Moves every shot one frame and rebuilds the cache of hittable shots.
    void update_entities(motion::Point anchor);

    // advance_trigger, fire at the motion's current point, then update_entities with
    // current - velocity; true when it fired.
    bool update(bool key, application::Playchar playchar, application::ShotType type, std::uint8_t power,
                const motion::Motion& player, randring::SharedRandomRing& ring,
                std::optional<motion::Point> target);

    HitResult hittest(motion::Point centre, motion::Point half_size, HitContext context);

    const Snapshot& snapshot() const { return snapshot_; }
    Snapshot& snapshot() { return snapshot_; }
    std::uint32_t cursor() const { return cursor_; }

private:
    Snapshot snapshot_;
    std::uint32_t cursor_ = 0;
};

}  // namespace vesk::portable::shot
