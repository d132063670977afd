#pragma once
// A sound command of a scene. MAIN's game state sends play, frame_update and command through its
// sound hook; the OP and MAINE scenes reach the sound runtime with every kind through the sound
// timeline. The runtime carries each kind out on its `sound::Control`:
//
//   play          offer effect `value` to the effect queue
//   frame_update  render the refresh's pending sound first, then update the queue (once per frame)
//   replay        reset the queue, play effect `value` and update: the effect starts at once
//   command       one music driver service word, `value`
//   load          load the music or effect file of base `name` (1..8 characters) through the
//                 driver buffer service word `value` (0x0600 music, 0x0B00 the effect file)
//   reset         empty the effect queue
//   update        update the effect queue without rendering first
//
// A default action (kind frame_update, value 0, no name) is what the timeline's records carry
// when they report no action.

#include <cstdint>
#include <string>

namespace vesk::portable::sound {

struct Action {
    static constexpr std::uint32_t play = 0;
    static constexpr std::uint32_t frame_update = 1;
    static constexpr std::uint32_t replay = 2;
    static constexpr std::uint32_t command = 3;
    static constexpr std::uint32_t load = 4;
    static constexpr std::uint32_t reset = 5;
    static constexpr std::uint32_t update = 6;

    std::uint32_t kind = frame_update;  // 0..6 as above
    std::uint16_t value = 0;
    std::string name;                   // the base name of a load; empty otherwise

    friend bool operator==(const Action&, const Action&) = default;
};

}  // namespace vesk::portable::sound
