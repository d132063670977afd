#pragma once
// The stage program: the enemy scripts of a stage and its spawn waves, parsed from the STD file.
// The background part of the same file (map order and scroll speeds) is read by stage::Background.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/main.hpp"

namespace vesk::portable::stage {

// One enemy to add: passed by value, 8 bytes.
struct Spawn {
    std::uint8_t script_id = 0;
    std::int16_t x = 0;  // sixteenths of a pixel; 15984 means "random" (resolved by the enemy system)
    std::int16_t y = 0;
    std::uint8_t drop_value = 0;

    friend bool operator==(const Spawn&, const Spawn&) = default;
};
static_assert(sizeof(Spawn) == 8);

// A coordinate of 999 pixels in a spawn record asks for a random playfield coordinate.
inline constexpr std::int16_t kRandomCoordinate = 15984;

struct Program {
    static constexpr std::size_t kMaxScripts = 32;

    struct Wave {
        std::uint16_t frame = 0;
        // Offsets are in the coordinates of the game's in-memory copy, which starts after the
        // extent word; only the diagnostics read them.
        std::int32_t original_offset = 0;
        std::vector<Spawn> spawns;

        friend bool operator==(const Wave&, const Wave&) = default;
    };

    std::array<Bytes, kMaxScripts> scripts{};
    std::array<std::uint32_t, kMaxScripts> original_script_offsets{};
    std::uint32_t script_count = 0;
    std::uint32_t wave_cursor = 0;
    std::uint32_t end_offset = 0;
    bool finished = false;
    std::vector<Wave> waves;

    // Parses the STD bytes (std::invalid_argument on the first fault); keeps copies of everything.
    explicit Program(std::span<const std::uint8_t> std_bytes);

    // std::out_of_range "STD script ID" when id is not below the script count.
    const Bytes& script(unsigned id) const;
    std::uint32_t original_script_offset(unsigned id) const;
    // The original offset of the next wave, or the end offset once every wave is out.
    std::uint32_t original_cursor() const;

    // Hands out the next wave when its frame number is `frame`; with `suppress` the wave is used up
    // but nothing is returned.
    std::vector<Spawn> run(std::uint16_t frame, bool suppress);

    friend bool operator==(const Program&, const Program&) = default;
};

}  // namespace vesk::portable::stage
