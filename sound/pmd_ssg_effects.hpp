#pragma once
// The music driver's built-in bank of 40 SSG sound effects and the player that runs one of them
// at a time on SSG channel C.
//
// Registers an effect touches: 4 and 5 (channel C tone period, low and high byte), 6 (noise
// period), 7 (mixer: only bit 2, tone C off, and bit 5, noise C off; the other bits are kept from
// `registers`), 10 (channel C level, 16 = envelope), 11 and 12 (envelope period) and 13 (envelope
// shape).
//
// Who calls what (the song sequencer owns the player):
// - `start` from the music's SSG effect command and from the rhythm part's SSG drums. Equal or
//   higher priority replaces the running effect; a lower one is refused, but `requested` still
//   records the number asked for.
// - `timer_a` on every timer-A interrupt; an effect's time is counted in these ticks. A frame of
//   n ticks sounds its start values for one tick, then n - 1 swept steps; the effect ends (channel
//   C silenced, `priority` 0) at the tick that counts its last frame down, so a whole effect lasts
//   the sum of its frames' ticks.
// - `stop` when the music takes channel C back from a priority-1 effect.
// - `mirror` for every SSG register the music writes, so that the effect's mixer writes keep the
//   music's bits of register 7. The player never reads the chip: `registers` is its only view.
// - `priority` (0 idle) and `requested` (255 when nothing was asked since the last end or stop)
//   are read by the sequencer and the SSG music player.
//
// Every write updates `registers` first, then goes to the `chip` callback when one is installed,
// so a player without a callback still keeps correct registers. Single-threaded; the bank is
// built once on first use (thread-safe) and shared by every player.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "sound/pmd_profile.hpp"

namespace vesk::portable::pmd {

// One step of an effect.
struct EffectFrame {
    std::uint8_t ticks = 0;           // timer-A ticks the frame lasts
    std::uint16_t tone = 0;           // tone period: registers 4 (low) and 5 (high)
    std::uint8_t noise = 0;           // noise period: register 6
    bool tone_on = false;             // register 7 bit 2 clear
    bool noise_on = false;            // register 7 bit 5 clear
    std::uint8_t level = 0;           // register 10: 0..15 fixed, 16 envelope
    std::uint16_t envelope = 0;       // envelope period: registers 11 (low) and 12 (high)
    std::uint8_t shape = 0;           // register 13
    std::int16_t tone_sweep = 0;      // added to the tone on each later tick of the frame
    std::int8_t noise_sweep = 0;      // added to the noise every `noise_interval` ticks
    std::uint8_t noise_interval = 0;

    friend bool operator==(const EffectFrame&, const EffectFrame&) = default;
};

struct SsgEffect {
    std::uint8_t priority = 0;  // 1 for effects 0..10, 2 for 11..39
    std::vector<EffectFrame> frames;
};

inline constexpr std::uint32_t ssg_effect_count = 40;

class SsgEffects {
public:
    explicit SsgEffects(std::function<void(SsgWrite)> chip = {});

    static const std::array<SsgEffect, ssg_effect_count>& bank();

    // Effect 0..39 ("PMD built-in SSG effect", out of range, above); false when a running effect
    // of higher priority refused it.
    bool start(std::uint32_t number);
    // Channel C silent (level 0, tone and noise off), idle.
    void stop();
    // One timer-A tick of the running effect; nothing when idle.
    void timer_a();
    // Loads the next frame, or ends the effect after its last one.
    void frame();
    // A register 0..13 written elsewhere: recorded, not written. "SSG mirror register" (out of
    // range) above 13, for both calls.
    void mirror(std::uint8_t reg, std::uint8_t value);
    // Recorded and passed to `chip`.
    void write(std::uint8_t reg, std::uint8_t value);

    std::function<void(SsgWrite)> chip;  // may be empty
    std::uint32_t effect = 0;            // the running effect
    std::uint32_t frame_index = 0;       // the next frame
    std::uint16_t tone = 0;
    std::int16_t tone_sweep = 0;
    std::uint8_t ticks = 0;              // left in the current frame
    std::uint8_t noise = 0;
    std::uint8_t noise_interval = 0;
    std::uint8_t noise_count = 0;        // ticks to the next noise step
    std::int8_t noise_sweep = 0;
    std::uint8_t priority = 0;           // of the running effect; 0 idle
    std::uint8_t requested = 255;        // last number asked of `start`; 255 after an end or stop
    std::array<std::uint8_t, 14> registers{};  // last value of SSG registers 0..13
};

}  // namespace vesk::portable::pmd
