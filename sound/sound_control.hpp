#pragma once
// The game side of the sound system: the calls the PC-98 programs made on their sound library,
// redone as a small state machine. `Control` picks the music and effect modes from the two sound
// options and the resident drivers, loads music and effect files by an 8.3 base name, and runs the
// one-slot effect queue with its fixed priority and duration tables. It never touches a driver:
// every effect on the outside world is a `Request` handed to the request sink, which the sound
// runtime routes to the beeper first and the resident music driver second.
//
// The road of an effect: a scene plays effect n (`play`, accepted or ignored by priority); the
// next once-per-frame `update` emits the request that starts it, a beep request in beeper mode or
// driver service 0x0C (AX 0x0C00 + n) to vector 0x60 otherwise, and the effect then holds the slot
// for its duration + 1 updates, counting the one that started it.
//
// Every failure is raised before the call emits anything; what the sink throws passes through,
// and requests already emitted stay emitted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/main.hpp"
#include "sound/sound_action.hpp"

namespace vesk::portable::sound {

// What a request asks for. `kind_name` gives the trace name in quotes.
enum class Kind : std::uint32_t {
    interrupt = 0,  // "int": a software interrupt to a resident driver
    open = 1,       // "open": open the file `name`
    read = 2,       // "read": read the open file into the buffer the last interrupt selected
    close = 3,      // "close": close the open file
    beep_file = 4,  // "beep_file": load the beeper effect file `name`
    beep = 5,       // "beep": start beeper effect `arg`
};

// The trace name of a kind; "sound request kind" (logic error) outside 0..5.
const char* kind_name(Kind kind);

struct Request {
    Kind kind = Kind::interrupt;
    std::uint16_t arg = 0;  // int: vector (0x60 FM driver, 0x61 MIDI); read: 0x5000; beep: effect
    std::uint16_t ax = 0;   // int: AH service, AL its argument
    std::string name;       // open, beep_file: "base.ext"

    friend bool operator==(const Request&, const Request&) = default;
};

// The resident drivers as a driver query reports them:
//   bits 0..7   1 when the FM music driver is resident (and the AL of the board query)
//   bits 8..15  non-zero when a MIDI driver is resident (none exists in this system)
//   bits 16..23 the board (`pmd::Board`: 0 OPN, 1 and 2 OPNA); 0xFF without an FM driver
//   bits 24..31 0x48 when the FM driver is resident
using Drivers = std::uint32_t;
inline constexpr Drivers no_drivers = 0x00FF0000u;
constexpr Drivers fm_driver(std::uint32_t board) { return (board << 16) + 0x48000001u; }

// A file's bytes by name; empty when there is no such file.
using FileReader = std::function<std::optional<Bytes>(const std::string&)>;

// What a driver answers to a request it handled; empty when it did not handle it.
using Answer = std::optional<std::int32_t>;

using RequestSink = std::function<void(const Request&)>;

inline constexpr std::uint16_t fm_vector = 0x60;
inline constexpr std::uint16_t midi_vector = 0x61;
inline constexpr std::uint16_t file_read_size = 0x5000;
inline constexpr std::uint16_t effect_file_word = 0x0B00;  // the load word of the effect file
inline constexpr std::uint8_t idle = 255;                  // `current` with an empty slot
inline constexpr std::size_t effect_count = 17;

class Control {
public:
    explicit Control(RequestSink sink = {});

    // Picks the modes from the music option (0 off, 1 FM for the OPN board, 2 FM for the board
    // present, 3 MIDI), the effect option (0 off, 1 FM, 2 beeper) and the drivers, after sending
    // the board query (service 9) to vector 0x60. Returns the music mode.
    std::uint8_t determine(std::uint16_t music, std::uint16_t effect, Drivers drivers);

    // Loads "base.ext": the effect file when `word` is 0x0B00 (efs for the beeper, efc through
    // the FM driver), else a music file through buffer service `word`, after stopping the music.
    // `base` holds the base name up to its first zero byte: 1..8 bytes, else "sound resource base
    // must fit 8.3" (invalid argument).
    void load(const std::array<char, 13>& base, std::uint16_t word);

    // The effect queue. `play` offers an effect (0..16), `update` runs once per game frame.
    void play(std::uint16_t effect);
    void update();
    void reset();

    // One music driver service.
    void command(std::uint16_t ax);

    static const std::array<std::uint8_t, effect_count>& priorities();
    static const std::array<std::uint8_t, effect_count>& durations();

    void emit(Kind kind, std::uint16_t arg, std::uint16_t ax, std::string name = {}) const;

    // The state, in the order the diagnostics read it: six bytes, then the name.
    std::uint8_t music_mode = 0;   // 0 off, 1 M26 (OPN files), 2 M86 (OPNA files), 3 MIDI
    std::uint8_t effect_mode = 0;  // 0 off, 1 FM effects (EFC), 2 beeper effects (EFS)
    std::uint8_t midi = 0;         // 1 when the MIDI driver answered the mode query
    std::uint8_t vector = fm_vector;
    std::uint8_t current = idle;   // the effect in the slot
    std::uint8_t count = 0;        // updates since the current effect started
    std::array<char, 13> file_name{};  // the last name built, zero-terminated
    RequestSink sink;              // may be empty: requests are then dropped

private:
    std::uint16_t music_vector() const { return music_mode == 3 ? midi_vector : fm_vector; }
};

}  // namespace vesk::portable::sound
