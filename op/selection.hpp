#pragma once
// The character and shot choice that follows start or Extra start: first one of the two
// characters, then one of that character's two shot types, limited by a 2x2 table of the pairs
// that may be chosen (all of them for a normal game, the cleared ones for Extra). Pure logic
// driven by menu inputs; the front end draws it and starts MAIN or returns to the main menu.

#include <array>
#include <cstdint>

#include "op/menu.hpp"
#include "pc98/application_state.hpp"

namespace vesk::portable::selection {

// Indexed by character, then shot type.
using Availability = std::array<std::array<bool, 2>, 2>;

struct Outcome {
    static constexpr std::uint8_t nothing = 0;
    static constexpr std::uint8_t cancelled = 1;
    static constexpr std::uint8_t chosen = 2;

    std::uint8_t kind = nothing;
    // The highlighted pair with cancelled and chosen; both 0 with nothing.
    application::Playchar character = application::Playchar{0};
    application::ShotType shot{};

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct State {
    static constexpr std::uint8_t phase_character = 0;
    static constexpr std::uint8_t phase_shot = 1;

    // Character phase on character 0, shot 0; on character 1 when character 0 has no available
    // shot. With no available pair at all this still starts on character 1 and confirms (1, 1):
    // whether to offer the choice is the caller's decision.
    explicit State(const Availability& table);

    bool available(application::Playchar character, application::ShotType shot) const;
    // Either shot type of the character is available.
    bool playchar_available(application::Playchar character) const;

    Outcome handle(menu::Input input);

    Availability availability{};
    std::uint8_t phase = phase_character;
    application::Playchar character = application::Playchar{0};
    application::ShotType shot{};

    friend bool operator==(const State&, const State&) = default;
};

}  // namespace vesk::portable::selection
