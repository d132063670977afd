/*
 * Resolves the character-then-shot choice as a two-phase state over a 2x2 availability table. The
 * constructor starts on a character that has an available shot. In the character phase, handle
 * moves between the two characters; in the shot phase, it moves between the two shots, and in each
 * case only onto an available target. Confirm moves from the character phase into the shot phase,
 * and cancel moves back. Only cancel in the character phase and confirm in the shot phase return
 * an Outcome other than nothing.
 */
#include "op/selection.hpp"

namespace vesk::portable::selection {

namespace {

using application::Playchar;
using application::ShotType;

// Only the low bit is kept, so any enum value maps to 0 or 1 and every table access stays in
// range.
std::size_t index(Playchar character) { return static_cast<std::size_t>(character) & 1; }
std::size_t index(ShotType shot) { return static_cast<std::size_t>(shot) & 1; }

// Flips the low bit: 0 gives 1 and 1 gives 0.
Playchar other(Playchar character) { return static_cast<Playchar>(index(character) ^ 1); }
ShotType other(ShotType shot) { return static_cast<ShotType>(index(shot) ^ 1); }

}  // namespace

State::State(const Availability& table) : availability(table) {
    if (!playchar_available(Playchar{0})) character = Playchar{1};
}

bool State::available(Playchar who, ShotType type) const { return availability[index(who)][index(type)]; }

bool State::playchar_available(Playchar who) const {
    return available(who, ShotType{0}) || available(who, ShotType{1});
}

Outcome State::handle(menu::Input input) {
    using menu::Input;
    if (phase == phase_character) {
        switch (input) {
            case Input::left:
            case Input::right:
                // A switch to a character without an available shot is ignored, so the highlight
                // stays where it is.
                if (playchar_available(other(character))) character = other(character);
                return {};
            case Input::confirm:
                phase = phase_shot;
                // Starts on shot 0 when it is available; otherwise on shot 1, without checking it.
                shot = available(character, ShotType{0}) ? ShotType{0} : ShotType{1};
                return {};
            case Input::cancel:
                return {Outcome::cancelled, character, shot};
            case Input::up:
            case Input::down:
                return {};
        }
        return {};
    }
    switch (input) {
        case Input::up:
        case Input::down:
            if (available(character, other(shot))) shot = other(shot);
            return {};
        case Input::confirm:
            return {Outcome::chosen, character, shot};
        case Input::cancel:
            // The shot is kept, and the next confirm in the character phase chooses the starting
            // shot again.
            phase = phase_character;
            return {};
        case Input::left:
        case Input::right:
            return {};
    }
    return {};
}

}  // namespace vesk::portable::selection
