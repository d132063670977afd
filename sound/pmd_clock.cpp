/*
 * Keeps timer deadlines in absolute master cycles. OpnTimers::advance jumps from one expiry to the
 * next, reloading, setting flags and calling back, while ClockedPlayer turns nanoseconds into
 * cycles. ClockedPlayer also passes its player's bank-0 writes through OpnTimers::write and hands
 * each raised interrupt to the player. Arguments are checked so that no cycle count or deadline
 * can wrap a 64-bit value.
 */
#include "sound/pmd_clock.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace vesk::portable::pmd {

namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

Board checked_board(Board board) {
    if (static_cast<std::uint32_t>(board) > 2) throw std::invalid_argument("OPN board");
    return board;
}

std::uint32_t checked_clock(std::uint32_t clock) {
    // A cap of 10^9 keeps ns × clock + remainder in advance_ns below 10^18 + 10^9, and each step
    // at most max_cycle_step cycles.
    if (clock == 0 || clock > ns_per_second) throw std::invalid_argument("OPN master frequency");
    return clock;
}

}  // namespace

OpnTimers::OpnTimers(Board board)
    : prescale(checked_board(board) == Board::opn ? 72 : 144), opna(board != Board::opn), irq_mask(opna ? 0 : 3) {}

std::uint64_t OpnTimers::period(bool b, bool phase) const {
    // The count is at most 1,023, so the period is at least one prescale. With reg24 and reg25 at
    // 0 it is 72 × 1,024 = 73,728 cycles on the OPN board.
    if (!b) return std::uint64_t{prescale} * (1024 - (reg24 * 4u + (reg25 & 3u)));
    std::uint64_t counts = 16 * (256 - std::uint64_t{reg26});
    // Example at prescale 144 with reg26 200: 896 counts, or 129,024 cycles. Started at now 750
    // (quotient 5), the first period is 891 counts. At least one count always remains, so a
    // deadline is never 0, which means stopped.
    if (phase) counts -= (now / prescale) % 16;
    return prescale * counts;
}

std::uint64_t OpnTimers::deadline_after(std::uint64_t period) const {
    if (period > max_u64 - now) throw std::overflow_error("OPN deadline");
    return now + period;
}

void OpnTimers::write(std::uint8_t reg, std::uint8_t value) {
    switch (reg) {
    case 0x29:
        if (opna) irq_mask = value & 3;
        return;
    // Only stored: a running timer picks up a new period at its next reload.
    case 0x24: reg24 = value; return;
    case 0x25: reg25 = value; return;
    case 0x26: reg26 = value; return;
    case 0x27: break;
    default: return;
    }
    reg27 = value;
    status &= static_cast<std::uint8_t>(~((value >> 4) & 3));  // bit 4 clears flag A, bit 5 flag B
    if ((value & 1) == 0) {
        a_deadline = 0;
    } else if (a_deadline == 0) {
        a_deadline = deadline_after(period(false));
    }
    if ((value & 2) == 0) {
        b_deadline = 0;
    } else if (b_deadline == 0) {
        b_deadline = deadline_after(period(true, true));
    }
}

void OpnTimers::advance(std::uint64_t cycles, const std::function<void(std::uint8_t)>& interrupt) {
    // 0x90000 is 144 × 16 × 256, the longest timer B period, so a deadline reloaded at or before
    // target cannot pass 2^64.
    if (cycles > max_cycle_step || now > max_u64 - cycle_headroom - cycles)
        throw std::invalid_argument("OPN cycle step");
    const std::uint64_t target = now + cycles;
    for (;;) {
        const bool a_due = a_deadline != 0 && a_deadline <= target;
        const bool b_due = b_deadline != 0 && b_deadline <= target;
        if (!a_due && !b_due) break;
        const std::uint64_t at = !a_due ? b_deadline : !b_due ? a_deadline : std::min(a_deadline, b_deadline);
        // now moves to the expiry first, so reloads count from that cycle and the callback sees it
        // in now.
        now = at;
        if (a_due && a_deadline == at) {
            a_deadline = deadline_after(period(false));
            if ((reg27 & 4) != 0) status |= 1;
        }
        if (b_due && b_deadline == at) {
            b_deadline = deadline_after(period(true));
            if ((reg27 & 8) != 0) status |= 2;
        }
        // Fires at every expiry while a masked flag is set, including one left uncleared from
        // earlier. The callback may write registers, so the deadlines are read again on each pass.
        if ((status & irq_mask) != 0 && interrupt) interrupt(status);
    }
    now = target;
}

ClockedPlayer::ClockedPlayer(Board board, std::uint32_t clock_, std::function<void(FmWrite)> fm_write,
                             std::function<void(SsgWrite)> ssg_write, TimerEpoch epoch)
    : timers(board),
      clock(checked_clock(clock_)),
      player(
          board,
          [this](FmWrite w) {
              // Only bank-0 writes go through the timer rule; every write, of either bank, then
              // reaches sink_.
              if (w.bank == 0) timers.write(w.reg, w.value);
              sink_(w);
          },
          std::move(ssg_write)),
      sink_(std::move(fm_write)) {
    on_interrupt_ = [this](std::uint8_t status) {
        player.interrupt(status);
        ++interrupts;
        if (observer) observer(timers.now, status);
    };
    switch (epoch) {
    case TimerEpoch::player:
        // These writes reach only the timer model, not sink_. Example: on OPNA boards timer B
        // first expires at 129,024 cycles and timer A at 147,456.
        timers.write(0x29, 0x83);
        timers.write(0x26, 200);
        timers.write(0x27, 0x3F);
        break;
    case TimerEpoch::owner: break;
    default: throw std::invalid_argument("OPN timer epoch");
    }
}

void ClockedPlayer::initialize(FmWrite w) {
    if (timers.now != 0) throw std::logic_error("OPN installation after epoch zero");
    if (w.bank > 1) throw std::out_of_range("OPN installation bank");
    // Installation writes update only the SSG mirror and the timers; nothing here reaches sink_.
    if (w.bank == 0 && w.reg < 14) player.fm.music.ssg.mirror(w.reg, w.value);
    if (w.bank == 0) timers.write(w.reg, w.value);
}

void ClockedPlayer::advance_cycles(std::uint64_t cycles) { timers.advance(cycles, on_interrupt_); }

void ClockedPlayer::advance_ns(std::uint64_t ns) {
    if (ns > ns_per_second) throw std::invalid_argument("OPN nanosecond step");
    // Example: clock 3,000,000 and two steps of 500 ns. The first gives 1.5 × 10^9, so 1 cycle
    // with remainder 5 × 10^8; the second gives 2 × 10^9, so 2 cycles with remainder 0.
    const std::uint64_t t = ns * clock + remainder;
    timers.advance(t / ns_per_second, on_interrupt_);
    remainder = static_cast<std::uint32_t>(t % ns_per_second);
}

std::uint64_t ClockedPlayer::until_timer() const {
    std::uint64_t next = 0;
    for (const std::uint64_t d : {timers.a_deadline, timers.b_deadline}) {
        if (d != 0 && (next == 0 || d < next)) next = d;
    }
    if (next == 0) return 0;
    const std::uint64_t distance = next - timers.now;
    // 18,446,744,073 is 2^64 / 10^9 rounded down, the largest distance whose product with 10^9
    // fits.
    if (distance > 18'446'744'073ull) throw std::overflow_error("OPN timer nanoseconds");
    // Subtracts the cycle fraction already carried, then rounds up. Example: clock 3,000,000,
    // remainder 5 × 10^8 and 3 cycles away give 834 ns, and advance_ns(834) reaches exactly 3
    // cycles.
    const std::uint64_t e = distance * ns_per_second - remainder;
    return e / clock + (e % clock != 0 ? 1 : 0);
}

}  // namespace vesk::portable::pmd
