#pragma once
// The driver's time: the OPN timer model and the clocked player that runs the driver's interrupt
// entry on an exact master-cycle clock.
//
// `OpnTimers` models the chip's timers A and B, their flags and the interrupt mask, in master
// cycles. Timer A's count is reg24 x 4 + (reg25 & 3) and its period `prescale` x (1024 - count);
// timer B's period is `prescale` x 16 x (256 - reg26), its first period after a start shortened by
// the phase of the chip's divide-by-16 prescaler, (now div prescale) mod 16 counts. `prescale` is
// 72 master cycles on the OPN board and 144 on the OPNA boards. A timer runs whether or not its
// flag is enabled (0x27 bits 2 and 3); the enable bits only decide whether an expiry sets the
// flag. Flags selected by the interrupt mask raise the interrupt: always 3 on the OPN board, the
// low bits of the last 0x29 write on the OPNA boards (0 until then). Time jumps from expiry to
// expiry; it is never stepped cycle by cycle.
//
// `ClockedPlayer` turns nanoseconds (carrying the remainder) into master cycles and calls the
// timer player (sound/pmd_timer_player.hpp) whenever the model raises the interrupt. Every bank-0
// write the players send towards the chip passes the timer rule first. Route of one register
// write of the music: music player -> FM player -> timer player sink -> this timer rule -> the
// given sink (the chip bridge, sound/pmd_pcm.hpp, which brings the chip to `now` before writing).
//
// Timer epoch: with `TimerEpoch::player` the timers are programmed at time zero as the driver's
// defaults ((0x29, 0x83), (0x26, 200), (0x27, 0x3F): both timers started at cycle 0); with
// `TimerEpoch::owner` the owner (the resident driver) does it through `initialize`.
//
// Failures: "OPN board", "OPN cycle step", "OPN nanosecond step", "OPN master frequency", "OPN timer
// epoch" (invalid argument); "OPN deadline", "OPN timer nanoseconds" (overflow); "OPN installation
// after epoch zero" (logic error); a register bank above 1 (out of range).

#include <cstdint>
#include <functional>

#include "sound/pmd_profile.hpp"
#include "sound/pmd_timer_player.hpp"

namespace vesk::portable::pmd {

enum class TimerEpoch : std::uint32_t {
    player = 0,  // the player programs the timers at time zero
    owner = 1,   // the owner programs them during its installation
};

class OpnTimers {
public:
    explicit OpnTimers(Board board);

    // Timer B (`b`) or A in cycles; `phase` shortens timer B by the prescaler's phase at `now`.
    std::uint64_t period(bool b, bool phase = false) const;
    // The timer rule of one bank-0 register write.
    void write(std::uint8_t reg, std::uint8_t value);
    // Runs `cycles` forward; `interrupt` gets the status byte at every expiry that raises it.
    void advance(std::uint64_t cycles, const std::function<void(std::uint8_t)>& interrupt);

    std::uint32_t prescale = 72;
    bool opna = false;
    std::uint64_t now = 0;
    std::uint64_t a_deadline = 0;  // 0 = stopped
    std::uint64_t b_deadline = 0;
    std::uint8_t reg24 = 0;
    std::uint8_t reg25 = 0;
    std::uint8_t reg26 = 0;
    std::uint8_t reg27 = 0;
    std::uint8_t status = 0;  // bit 0 timer A flag, bit 1 timer B flag
    std::uint8_t irq_mask = 3;

private:
    std::uint64_t deadline_after(std::uint64_t period) const;
};

inline constexpr std::uint64_t ns_per_second = 1'000'000'000;
// The largest step of the timers and the chip, and the margin kept below 2^64 for deadlines.
inline constexpr std::uint64_t max_cycle_step = 1'000'000'000;
inline constexpr std::uint64_t cycle_headroom = 0x90000;

class ClockedPlayer {
public:
    ClockedPlayer(Board board, std::uint32_t clock, std::function<void(FmWrite)> fm_write,
                  std::function<void(SsgWrite)> ssg_write, TimerEpoch epoch);
    ClockedPlayer(const ClockedPlayer&) = delete;
    ClockedPlayer& operator=(const ClockedPlayer&) = delete;

    // One installation write, only at time zero.
    void initialize(FmWrite w);
    void advance_cycles(std::uint64_t cycles);
    // At most one second.
    void advance_ns(std::uint64_t ns);
    // Nanoseconds until the next timer expiry, rounded up; 0 when no timer runs.
    std::uint64_t until_timer() const;

    std::uint64_t now() const { return timers.now; }

    OpnTimers timers;
    std::uint32_t clock = 0;
    std::uint32_t remainder = 0;  // ns x clock not yet turned into cycles
    TimerPlayer player;
    std::uint64_t interrupts = 0;
    std::function<void(std::uint64_t cycle, std::uint8_t status)> observer;

private:
    std::function<void(FmWrite)> sink_;
    std::function<void(std::uint8_t)> on_interrupt_;
};

}  // namespace vesk::portable::pmd
