#pragma once
// The event record of the OP scenes that take four arguments (ranking, setup, Music Room): each
// scene has its own Kind enumeration and uses SceneEvent<Kind> as its Event.

#include <cstdint>

#include "app/main.hpp"

namespace vesk::portable::op_scene {

template <typename Kind>
struct SceneEvent {
    Kind kind{};
    std::int32_t frame = 0;  // the scene's refresh count at emission; 0 during construction
    std::int32_t a = 0;      // the arguments, 0 where a kind has none
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    Bytes payload;  // empty where a kind carries none

    friend bool operator==(const SceneEvent&, const SceneEvent&) = default;
};

}  // namespace vesk::portable::op_scene
