#pragma once
// The popup line on text row 2 of the playfield: a short gaiji label that slides in from the
// right, stops, stays about two seconds and is blanked. It announces a new high score, an
// extend, a bonus with its value and full power.

#include <array>
#include <cstdint>

#include "pc98/registration_render.hpp"

namespace vesk::portable::popup {

// 0 high score, 1 extend, 2 bonus with a value, 3 full power; any other value is invalid.
using Kind = std::uint8_t;

struct Snapshot {
    std::uint8_t frame = 0;   // frames since the shown popup started
    std::uint8_t shown = 0;   // the kind being shown
    std::uint8_t kind = 0;    // the kind last requested
    std::int16_t length = 0;  // label length in gaiji
    std::int16_t column = 0;  // left end of the moving label
    std::int16_t target = 0;  // where the label stops
    bool cleared = false;     // row 2 blanked on arrival
    bool pending = false;     // a popup is requested or running
    std::array<std::uint8_t, 9> text{};  // slide-in buffer: up to eight gaiji and a zero byte
    std::uint32_t value = 0;  // kind 2 only, in units of ten points

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

void request(Snapshot& snapshot, Kind kind);
void request(Snapshot& snapshot, Kind kind, std::uint32_t value);

// One frame; throws std::invalid_argument "invalid MAIN popup ID" for an unknown pending kind
// before writing anything.
void update(Snapshot& snapshot, registration::TextPlane& plane);

}  // namespace vesk::portable::popup
