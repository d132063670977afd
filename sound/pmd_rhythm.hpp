#pragma once
// The YM2608's six-instrument rhythm source as the music driver plays it. The song's rhythm part
// (part 10) is walked by `Sequence::rhythm`, which emits one `rhythm` event per drum step and
// starts the matching SSG drum itself; `Rhythm` plays the same steps on the rhythm source and
// carries out the rhythm-source commands of any part. On the OPN board (no rhythm source) it keeps
// its state but writes nothing, except the rhythm part's raw register writes (0xEF).
//
// The musical FM player owns it: `start` after every `Sequence::start`, and `event` for every
// sequencer event, before the FM and SSG players see it.
//
// Registers (bank 0): 0x10 key on (bits 0..5) or damp (bit 7 set) per instrument, 0x11 total level
// (0..63), 0x18 + i instrument i's pan (bits 7..6, 3 both, 2 left, 1 right) and level (bits 4..0).
// Instruments in register bit order: 0 bass drum, 1 snare drum, 2 top cymbal, 3 hi-hat, 4 tom,
// 5 rim shot. A drum step's 14-bit sound set names sounds 0..13; sounds 0..10 map onto the
// instruments through `instruments`, 11..13 sound only as SSG drums.
//
// Fade scaling: a total level v goes out as v x (256 - fade) / 256 while the fade level is not 0.

#include <array>
#include <cstdint>
#include <functional>

#include "sound/pmd_profile.hpp"
#include "sound/pmd_sequence.hpp"

namespace vesk::portable::pmd {

struct DrumSound {
    std::uint8_t instrument;  // 0..5, register bit order
    std::uint8_t pan;         // bits 7..6 of the level register
    std::uint8_t level;       // bits 4..0
    bool damp_top_cymbal;     // damp the top cymbal before keying (the hi-hat)
};

inline constexpr std::size_t drum_sound_count = 11;
inline constexpr std::size_t instrument_count = 6;

class Rhythm {
public:
    explicit Rhythm(Board board = Board::opn, std::function<void(FmWrite)> write = {});

    // The drum sounds 0..10 on the rhythm source.
    static const std::array<DrumSound, drum_sound_count>& instruments();

    // Song start: master attenuation back to its default, nothing keyed; on OPNA boards default
    // instrument levels (0xCF), total 48 scaled by the default attenuation, all instruments damped
    // (0x10 = 0xFF), then register 0x11.
    void start();
    // One sequencer event with the work area it came from.
    void event(const Event& e, const State& state);
    // Register 0x11 = `total`, scaled by a non-zero fade level (OPNA boards only).
    void total_level(std::uint8_t fade);
    // A bank-0 register write through `write`, when installed.
    void write_register(std::uint8_t reg, std::uint8_t value);
    // The bytes the level and pan commands address: 0 `keyed`, 1..6 `instrument_levels`, 7
    // `total` (registers 0x17 + k; the source ignores 0x17 and 0x1E). An array-index error outside
    // 0..7.
    std::uint8_t& indexed(std::uint32_t k);

    Board board;
    std::function<void(FmWrite)> write;  // bank-0 writes; may be empty
    std::uint8_t volume_down = 0;          // master attenuation of commands 0xC0 0xF9 and 0xF8
    std::uint8_t volume_down_default = 0;
    std::uint8_t enabled = 0xFF;           // instruments allowed to sound; bit 7 lets sound 7 damp
    bool present = false;                  // a rhythm source exists (OPNA boards)
    std::uint8_t keyed = 0;                // instruments keyed on by 0xEB
    std::uint8_t total = 0;                // register 0x11 before fade scaling
    std::uint16_t pattern = 0;             // sound set of the last drum step
    std::array<std::uint8_t, instrument_count> instrument_levels{};  // registers 0x18..0x1D
    std::array<std::uint32_t, instrument_count> key_ons{};           // counted by 0xEB
    std::array<std::uint32_t, instrument_count> dumps{};             // counted by 0xEB

private:
    void step(const Event& e, const State& state);
    void source_command(const Event& e, std::uint8_t fade);
    std::uint8_t faded(std::uint8_t fade) const;
};

}  // namespace vesk::portable::pmd
