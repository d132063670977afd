#pragma once
// The idle demo around the title menu: one recorded demo (4000 frames of input bytes followed by
// 4000 frames of flag bytes), the title menu's idle counter and the stepped fade the front end
// runs into a demo and out of MAIN.

#include <cstdint>
#include <functional>
#include <string>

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

    // "DEMO", the digit, ".REC" for demo 1..4; std::invalid_argument "VESK demo number" otherwise.
    static std::string filename(unsigned number);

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

// Idle title-menu refreshes. The front end ticks it once per title-menu refresh.
struct Idle {
    static constexpr std::int16_t threshold = 640;

    // True, counting nothing, when not blocked and the count has reached 640. Otherwise a non-zero
    // input restarts the count and a zero input adds one (wrapping as a 16-bit integer); false.
    bool tick(bool blocked, std::uint16_t input);

    std::int16_t count = 0;
};

// A palette fade in 18 steps: level 100 at the first advance, then 6 less every `delay` refreshes
// down to 4, and 0 at step 17 (the 17th fall to -2 is clamped). With delay 0 all steps happen in
// the first advance. The front end fades into a demo with delay 1 and out of MAIN with delay 10.
struct Fade {
    static constexpr std::int32_t last_step = 17;

    using StepCallback = std::function<void(std::uint32_t frames, std::int32_t level)>;
    using LevelCallback = std::function<void(std::uint32_t frames, std::int16_t level)>;

    // Only the low 16 bits of `refreshes` count, and a value with bit 15 set counts as 0.
    // Reports (0, 100) to on_level when it is set.
    Fade(std::uint32_t refreshes, StepCallback step_callback = {}, LevelCallback level_callback = {});

    // One refresh of the fade; nothing once `step` is 17.
    void advance();
    bool finished() const { return step == last_step; }

    std::uint32_t delay = 0;
    std::int32_t countdown = 1;
    std::uint32_t frames = 0;
    StepCallback on_step;
    LevelCallback on_level;
    std::int16_t level = 100;
    std::int32_t step = -1;
};

}  // namespace vesk::portable::demo
