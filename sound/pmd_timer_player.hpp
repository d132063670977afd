#pragma once
// The driver's interrupt entry: what ran on every chip timer interrupt of the PC-98 driver.
//
// `interrupt` acknowledges the chip's timer flags by rewriting register 0x27 with the music's
// timer-control value in use (0x3F, or 0x7F while FM channel 3 runs in its special mode: both
// flags cleared, both timers kept running and enabled), then runs the FM player. The song's tempo
// reaches the chip through `commit_tempo`, which the sequence calls after every timer-B step and
// which writes register 0x26 only when the value changed. `start_music` is driver service 0.
//
// On the OPN board an FM effect borrows channel 3, whose special mode lives in register 0x27; when
// the effect ends during a song, timer control is rewritten as (mode & 0x40) | 0x0F, so the
// channel keeps its mode and both timers keep running.
//
// Every write leaves through `sink` as a bank-0 or bank-1 write; the clocked player
// (sound/pmd_clock.hpp) puts a timer rule in front of the chip. Not copyable: the players'
// callbacks hold this object.

#include <cstdint>
#include <functional>

#include "sound/pmd_fm_player.hpp"
#include "sound/pmd_profile.hpp"

namespace vesk::portable::pmd {

class TimerPlayer {
public:
    TimerPlayer(Board board, std::function<void(FmWrite)> fm_write, std::function<void(SsgWrite)> ssg_write);
    TimerPlayer(const TimerPlayer&) = delete;
    TimerPlayer& operator=(const TimerPlayer&) = delete;

    // A bank-0 write from the timer side; registers 0..13 are mirrored into the SSG player.
    void write(std::uint8_t reg, std::uint8_t value);
    // Register 0x26 = the sequence's timer B, when it differs from what the chip holds.
    void commit_tempo();
    // Driver service 0: the song starts and both timers are (re)armed.
    void start_music();
    // Status 0..3 (bit 0 timer A, bit 1 timer B), else "PMD timer status" (invalid argument).
    void interrupt(std::uint8_t status);

    Sequence& sequence() { return fm.music.sequence; }

    std::function<void(FmWrite)> sink;
    FmPlayer fm;
    std::uint8_t committed_timer_b = 200;

private:
    Board board_;
};

}  // namespace vesk::portable::pmd
