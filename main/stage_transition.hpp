#pragma once
// The end-of-stage sequence after a stage boss leaves (dimming, graze, clear bonus, music fade,
// covering the playfield, next stage) as a frame counter that emits events, and the covering and
// uncovering of the playfield's text cells.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc98/motion.hpp"

namespace vesk::portable::transition {

// The overlay's mode byte as the stage and boss titles see it: they start on modes 3 and 4 and
// set it back to 0 when a title ends.
using Callback = std::uint8_t;

inline constexpr motion::Point kNoTarget{-15984, -15984};

struct Departure {
    std::int16_t frame = 0;
    std::uint16_t graze_total = 0;
    std::uint16_t graze_amount = 0;
    std::array<std::uint8_t, 2> next_stage{};  // stage index and stage digit
    std::uint8_t step = 0;
    std::uint16_t tone = 0;
    std::uint8_t tone_changed = 0;
    motion::Point position{};
    bool waiting = false;

    friend bool operator==(const Departure&, const Departure&) = default;
};

struct Overlay {
    std::uint8_t counter = 0;
    std::uint8_t mode = 0;  // 0 idle, 1 uncovering, 2 covering, 3 uncovered, 4 boss title

    friend bool operator==(const Overlay&, const Overlay&) = default;
};

// One text-plane write: kind 1 a single-byte character (TextPlane::put with the low byte), any
// other kind a full character (TextPlane::put_character).
struct Text {
    std::uint8_t kind = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::uint32_t character = 0;
    std::uint32_t attribute = 0;

    friend bool operator==(const Text&, const Text&) = default;
};

// 0 tone, 1 add graze, 2 clear bonus, 3 cover and fade, 4 next stage, 5 follow-up,
// 6 final bonus, 7 run over, 8 Extra stage over.
struct Event {
    std::uint32_t kind = 0;
    std::uint32_t value = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

using EventCallback = std::function<void(const Event&)>;

void update_departure(Departure& departure, Overlay& overlay, bool wait, const EventCallback& callback);
bool update_final_departure(Departure& departure, const EventCallback& callback);
bool update_extra_departure(Departure& departure, bool wait, const EventCallback& callback);
std::vector<Text> update_overlay(Overlay& overlay);

}  // namespace vesk::portable::transition
