#pragma once
// The head-up display on the right of the text plane (columns 56 to 79). Builders return lists of
// text-plane writes; only `apply` touches a plane, so a failing builder leaves the plane as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "main/score.hpp"
#include "pc98/registration_render.hpp"

namespace vesk::portable::hud {

struct Request {
    std::int32_t kind = 0;  // 0 one gaiji, 1 gaiji string, other Shift-JIS string
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::uint16_t attribute = 0;
    std::uint8_t gaiji = 0;
    std::string text;

    friend bool operator==(const Request&, const Request&) = default;
};

struct Values {
    std::uint8_t character = 0;
    std::uint8_t rank = 0;  // 0 easy .. 3 lunatic, 4 extra
    std::uint8_t lives = 0;
    std::uint8_t bombs = 0;
    std::uint8_t points = 0;
    std::uint8_t power = 0;
    std::uint8_t shot_level = 0;
    std::uint16_t dream = 0;
    std::uint16_t graze = 0;
    score::Snapshot score;
};

inline constexpr std::uint16_t kWhite = 0xE1;
inline constexpr std::uint16_t kYellow = 0xC1;
inline constexpr std::uint16_t kCyan = 0xA1;
inline constexpr std::uint16_t kGreen = 0x81;
inline constexpr std::uint16_t kMagenta = 0x61;
inline constexpr std::uint16_t kRed = 0x41;
inline constexpr std::uint16_t kBlue = 0x21;
inline constexpr std::uint8_t kBlank = 0x02;

std::vector<Request> initialize(Values& values);
std::vector<Request> points(std::uint8_t value);
std::vector<Request> dream(std::uint16_t value);
std::vector<Request> graze(std::uint16_t value);
std::vector<Request> lives(std::uint8_t lives);
std::vector<Request> bombs(std::uint8_t bombs);
std::vector<Request> power(std::uint8_t power, std::uint8_t shot_level);
std::vector<Request> bar(std::uint16_t row, std::int16_t value, std::uint16_t attribute);
std::vector<Request> hp(std::int16_t value);
// Moves `displayed` one step toward hp's share of 128 (at once when it must fall).
std::vector<Request> hp_update(std::int16_t& displayed, std::int16_t hp, std::int16_t max_hp);

void apply(registration::TextPlane& plane, const std::vector<Request>& requests);

}  // namespace vesk::portable::hud
