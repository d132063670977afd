#pragma once
// The PC-98 beeper and the game's beeper effect driver, and the 48 kHz renderer of its sound.
//
// The beeper is a square wave: PIT counter 1 divides the PIT clock (2,457,600 Hz, or 1,996,800 Hz
// on 8 MHz machines) by `divisor`, and system port 0x37 switches it on (6) and off (7). PIT
// counter 0 raises the tempo interrupt every `interval` PIT cycles (2458 at tempo 120, about
// 1000 per second); `tick` is that interrupt. Of every twenty ticks, ticks 4, 8, 12 and 16 step
// the running effect: the next value of its table is the new tone in Hz, a 0 ends it in silence.
// Every port write the driver would make goes to the optional port observer, in order.
//
// Effects come from an EFS text file (`read`): decimal frequencies separated by any non-digit
// bytes, each effect ending with 0; ';' starts a comment up to the next line feed, a byte 0xFF
// ends the file. Up to 16 effects of up to 256 steps, numbered from 1; a second file appends.
//
// Data problems are answered with the driver's negative codes, as the PC-98 program saw them:
// -2 no such file, -11 no complete effect in it, -13 too large, table full, bad effect number or
// bad tempo. Inconsistent state raises logic errors.
//
// `BeepPcm` renders the beeper at `rate` samples per second, running the tempo interrupts at
// their exact PIT cycle inside the rendered span. Time is kept in units of 1 / (PIT clock x rate)
// seconds, so nothing is rounded: each tone change restarts the wave at the moment of the tick
// (or render) that made it, high (+8192) for the first half period rounded up, then low (-8192);
// silence is 0. A renderer holds a reference to its beeper, so neither of the pair is copied or
// moved.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/main.hpp"
#include "sound/sound_control.hpp"

namespace vesk::portable::sound {

struct BeepPort {
    std::uint16_t port = 0;  // 0x37 system port, 0x3FDB PIT counter 1, 0x71 PIT counter 0,
                             // 0x00 interrupt controller
    std::uint8_t value = 0;

    friend bool operator==(const BeepPort&, const BeepPort&) = default;
};

using PortObserver = std::function<void(BeepPort)>;

// One loaded effect: its frequencies up to and including the closing 0, and the play position as
// a byte offset into them (2 per value).
struct BeepEffect {
    std::array<std::uint16_t, 257> values{};
    std::uint16_t position = 0;
};

inline constexpr std::size_t beep_effect_slots = 16;

class Beeper {
public:
    explicit Beeper(bool clock8 = false, PortObserver observer = {});
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // 2,457,600 Hz, or 1,996,800 Hz with `clock8`.
    std::uint32_t pit_clock() const { return clock8 ? 1'996'800u : 2'457'600u; }
    // The counter-1 value of the silent beeper (about 2000 Hz).
    std::uint16_t silent_divisor() const { return clock8 ? 998 : 1229; }

    void out(std::uint16_t port, std::uint8_t value) const;

    void silence();
    // "zero beeper frequency" (logic error) for 0; at or below 37 Hz (30 Hz with `clock8`) the
    // divisor saturates at 0xFFFF.
    void frequency(std::uint16_t hz);

    // Appends the effects of an EFS file (absent: the file does not exist). 0, -2, -11 or -13.
    std::int16_t read(const std::optional<Bytes>& file);
    // Starts effect 1..`loaded` from its first step; 0, or -13 changing nothing.
    std::int16_t play(std::int16_t effect);
    // Tempo 30..240 sets the tick interval; 0, or -13 changing nothing. (The driver call "tempo";
    // the field of the same name holds the value.)
    std::int16_t set_tempo(std::int16_t value);
    // One tempo interrupt.
    void tick();

    // beep_file: `read` of what the reader gives for the name ("beeper resource reader missing",
    // invalid argument, without a reader); beep: `play` of `arg` as a signed number. Other
    // requests are not the beeper's: empty answer.
    Answer consume(const Request& request, const FileReader& reader);

    bool clock8 = false;
    std::uint16_t loaded = 0;    // effects in the table, 0..16
    std::uint16_t current = 0;   // the running effect, 1-based
    std::uint16_t playing = 0;   // 1 while an effect runs
    std::uint16_t ticks = 0;     // tempo ticks, 0..19
    std::uint16_t tempo = 120;
    std::uint16_t interval = 0;  // PIT counter-0 cycles per tick
    std::array<BeepEffect, beep_effect_slots> effects{};
    bool tone_on = false;
    std::uint16_t divisor = 0;   // PIT counter 1
    std::uint64_t changes = 0;   // every `frequency` and `silence`
    PortObserver observer;

private:
    void step();
};

class BeepPcm {
public:
    // `rate` 8000..192000, else "beeper sample rate" (invalid argument).
    BeepPcm(Beeper& beeper, std::uint32_t rate);
    BeepPcm(const BeepPcm&) = delete;
    BeepPcm& operator=(const BeepPcm&) = delete;

    // A tone change not yet seen starts its wave at time `at`.
    void observe(std::uint64_t at);
    // The next `count` samples (at most 11,520,000, one minute at 192 kHz, else "beeper render
    // block", invalid argument). A tone change made since the last render starts its wave now.
    std::vector<std::int16_t> render(std::uint64_t count);

    Beeper& beeper;
    std::uint32_t rate = 0;
    std::uint64_t produced = 0;   // samples rendered
    std::uint64_t position = 0;   // time of the last sample, in 1 / (PIT clock x rate) seconds
    std::uint64_t next_tick = 0;  // time of the next tempo interrupt
    std::uint64_t edge = 0;       // time of the last tone change
    std::uint64_t seen = 0;       // the beeper's `changes` already accounted for
};

}  // namespace vesk::portable::sound
