#pragma once
// One recorded demo: 4000 frames of input bytes followed by 4000 frames of flag bytes.

#include <cstdint>

#include "app/main.hpp"

namespace vesk::portable::demo {

struct Sample {
    std::uint16_t input = 0;  // the key word
    std::uint8_t second = 0;  // the flag byte
    bool replayed = false;    // the values came from the banks
    bool ended = false;       // the demo must stop
};

class Replay {
public:
    static constexpr std::size_t bank_size = 4000;
    // The last four frames of the banks are never played.
    static constexpr std::uint16_t last_played_frame = 3995;

    // Throws std::invalid_argument "VESK replay needs two 4000-byte banks" for any size but 8000.
    explicit Replay(Bytes recording);

    // A non-zero live input ends the demo and is passed on as it is; otherwise the frame's bytes of
    // both banks, ended above frame 3995. Throws std::out_of_range
    // "VESK replay frame outside its banks" for a frame of 4000 or more without live input.
    Sample sample(std::uint16_t frame, std::uint16_t live_input, std::uint8_t extra) const;

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// The host action word of a recorded input byte: bits 0..3 and 5 in place, bit 4 moved to bit 11.
std::uint16_t host_input(std::uint8_t key);

}  // namespace vesk::portable::demo
