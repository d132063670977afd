// Emulated YM2203 (OPN) and YM2608 (OPNA) sound chips.
//
// A chip is built on a `ChipHost` (sound/opn_host.hpp), receives register
// writes through its ports and produces one output sample per `generate`
// call. Each call covers `sample_step()` master cycles: at medium fidelity 12
// cycles on the YM2203 and 24 on the YM2608 (332,800 samples per second at
// 3,993,600 and 7,987,200 Hz). The FM part steps every 72 (144) cycles,
// starting with the first call, and holds its value in between;
// the SSG runs in its own input clocks and each sample is the SSG's mean over
// the call's cycles. Timers never advance by themselves: a start of timer A or
// B asks the host for a deadline of 72 x (1024 - A) or 72 x 16 x (256 - B)
// master cycles (144 on the YM2608) and the host calls `timer_expired` when it
// is reached; the chip then sets the flag when enabled, keys channel 3 in CSM
// mode (timer A) and asks for the next period with the register values of
// that moment. Timer B's first period is shorter by the FM samples its
// divide-by-16 divider has already counted (FM samples generated since reset,
// mod 16), so a host whose first `generate` call stands for cycle 72 (144),
// which puts every FM sample on a multiple of 72 (144), sees the chip's
// timers expire exactly where a timer model counting (cycle div 72) mod 16
// (144 on the YM2608) puts them. Every start, stop and expiry of a running
// timer is answered with a request for that timer (a negative duration to
// stop it), so the host's deadlines never go stale.
//
// Native output scale (what `generate` returns). The host mixes YM2203
// output as FM / 2 + 5 x (A + B + C) / 36 and YM2608 output as
// FM + 5 x SSG / 24; that mix was balanced for these conventions:
// - FM: one operator at full level swings +-8168 (14 bits) on the YM2203 and
//   +-4084 on the YM2608, which halves each channel's output. The carriers
//   of a channel add up, the channels add up and the total is clamped to
//   +-32767 (per side on the YM2608, where the rhythm source is mixed in
//   before the clamp).
// - SSG: each channel unipolar, 0..16,382 at level 15, the levels on the
//   chip's measured curve (sound/opn_ssg.hpp). The YM2203 gives the three
//   channels apart; the YM2608 gives (A + B + C) x 2 / 3, so one channel at
//   level 15 gives 10,921.
// - Rhythm (YM2608): a drum at full levels adds its 12-bit accumulator x 7.5
//   (up to +-15,360) to each side it is panned to; the tom and the rim shot
//   play at half the rate of the other four (sound/opn_adpcm.hpp).
// - AM (YM2608): with the LFO disabled, an operator with its AM bit set on a
//   channel with AMS above 0 keeps the attenuation of LFO position 0, the
//   deepest point of the triangle (11.85 dB at AMS 3).
// With the host's mix an SSG square at level 15 has a fundamental about 9 dB
// below a full-level FM carrier on both boards, and the YM2203 mix of
// everything at full scale (16,383 + 6,825) fits in 16 bits.
//
// `reset` clears every register (the YM2608's pan bits come up with both
// sides on, its rhythm registers 0x18..0x1D as 0xDF: both sides, full
// instrument level), silences all sources, restarts timer B's divider and
// asks the host to stop both timers; the YM2608 starts in its three-channel
// mode until register 0x29 bit 7 is set. Registers a chip does not have are
// ignored: on the YM2203 the second bank, 0x10..0x1F, 0x22 (LFO), 0x29 and
// 0xB4..0xB6 (pan, AMS, PMS). Not modelled: the SSG-EG modes of registers 0x90..0x9F
// (stored only), ADPCM-B synthesis (its registers are stored; a playback
// start from sample memory, bank-1 register 0x00 with bits 7 and 5 set and
// bits 6 and 0 clear, reads the first byte at start address x 32 through
// `external_read` before the register is stored, so a host without sample
// memory can refuse it by throwing), the busy flag and the I/O ports beyond
// storing them.
//
// Use by a clocked host (the sound bridge), call for call:
// - construction: `Ym2203 chip(host)` or `Ym2608 chip(host)`; the
//   constructor does not call the host. Then `set_fidelity(Fidelity::medium)`
//   (which re-applies the prescale through `update_prescale`) and `reset()`,
//   which calls `host.set_timer(0, -1)` and `host.set_timer(1, -1)`.
// - register write, YM2203: `write_address(reg)` then `write_data(value)`;
//   YM2608: `write(2 * bank, reg)` then `write(2 * bank + 1, value)`.
//   Selecting 0x2D..0x2F on bank 0 changes the prescale (and `sample_step`);
//   bank-1 register 0x2D of the YM2608 is an ordinary, ignored register.
// - after a bank-0 write of 0x28 whose low two bits are not 3:
//   `prepare_channel((value & 3) + (ym2608 && (value & 4) ? 3 : 0))`. The key
//   change itself already acted in the write; this only refreshes the
//   channel's derived pitch and rates (a no-op when nothing is pending).
// - one chip sample: `generate(out)` every `sample_step()` cycles.
//   `Ym2203Output` is {fm, ssg_a, ssg_b, ssg_c}; `Ym2608Output` is
//   {left, right, ssg} with ssg = (A + B + C) x 2 / 3.
// - or, in place of `generate`, the split calls (the bridge uses these): every
//   `samples_per_fm()`-th sample, starting with the first, `fm_sample()`, after
//   which `Ym2203::fm()` or `Ym2608::left()` and `right()` give that sample's
//   FM (and rhythm) value until the next one; and `run_ssg(n, out)`, which runs
//   the SSG for up to n samples whose SSG values are the same, stores those
//   values (as `generate` gives them apart) and returns how many it ran. The
//   two parts do not depend on each other, so the SSG may run behind as long as
//   it is caught up before each SSG register write.
// - `ChipHost::set_timer(timer, duration)`: timer 0 (A) or 1 (B), duration in
//   master cycles from the current cycle (at most 589,824), negative to stop.
// - a deadline reached: `timer_expired(0 or 1)`, A first when both fall on
//   one cycle; the chip answers with `set_timer` for the same timer.
// - `ChipHost::external_read(Access::adpcm_a, address)`: rhythm ROM byte
//   address 0..0x1FFF, one read per two 4-bit codes, YM2608 only;
//   `Access::adpcm_b` only as described above.
// - status: `read_status()`, bit 0 timer A flag, bit 1 timer B flag.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "sound/opn_adpcm.hpp"
#include "sound/opn_fm.hpp"
#include "sound/opn_host.hpp"
#include "sound/opn_ssg.hpp"

namespace vesk::portable::opn {

// Output samples per FM sample: maximum 18 (one per SSG input clock),
// medium 6, minimum 1.
enum class Fidelity : uint8_t { maximum, medium, minimum };

struct Ym2203Output {
    int32_t fm = 0;
    int32_t ssg_a = 0;
    int32_t ssg_b = 0;
    int32_t ssg_c = 0;
};

struct Ym2608Output {
    int32_t left = 0;
    int32_t right = 0;
    int32_t ssg = 0;  // (A + B + C) x 2 / 3
};

// Parts shared by both chips: register decoding of bank 0, timers, prescale,
// fidelity and the sample clock.
class OpnCore {
public:
    OpnCore(ChipHost& host, bool opna);

    void reset();
    void set_fidelity(Fidelity fidelity);
    Fidelity fidelity() const { return fidelity_; }
    // Re-derives the FM and SSG clocks from the prescaler selection and the
    // fidelity (after a write of 0x2D..0x2F or a fidelity change).
    void update_prescale();
    // Master cycles per `generate` call and per FM sample.
    uint32_t sample_step() const { return sample_step_; }
    uint32_t fm_period() const { return fm_period_; }
    uint32_t samples_per_fm() const { return samples_per_fm_; }

    // One FM sample with the rhythm source and timer B's divider: what
    // `generate` does on every `samples_per_fm()`-th call.
    void fm_sample();
    // Up to `samples` calls' worth of SSG clocks as long as the three channels'
    // values stay the same; returns how many (at least 1).
    uint32_t run_ssg(uint32_t samples, std::array<int32_t, 3>& out) {
        return ssg_.run_same(samples, ssg_clocks_per_sample_, out);
    }

    // Status: bit 0 timer A flag, bit 1 timer B flag.
    uint8_t read_status() const { return status_; }

    // Called by the host when timer 0 (A) or 1 (B) expired.
    void timer_expired(uint32_t timer);

    // Recomputes the derived values of FM channel 0..5 at once (after a key
    // write, so that the key change acts without waiting for the next sample).
    void prepare_channel(uint32_t channel) { fm_.prepare(channel); }

    const FmEngine& fm() const { return fm_; }

protected:
    void write_register(uint32_t bank, uint8_t reg, uint8_t value);
    void select_address(uint8_t reg);
    // Steps the FM (and rhythm) clock as due and runs the SSG for one call.
    void step(std::array<int32_t, 3>& ssg);

    ChipHost& host_;
    bool opna_;
    FmEngine fm_;
    Ssg ssg_;
    RhythmSource rhythm_;
    AdpcmBRegisters adpcm_b_;

private:
    void write_timer_control(uint8_t value);
    void update_irq();
    uint32_t timer_a_period() const;
    uint32_t timer_b_period() const;
    uint32_t timer_b_first_period() const;
    void start_adpcm_b(uint8_t control);

    Fidelity fidelity_ = Fidelity::medium;
    uint8_t prescale_ = 6;  // FM divider selected by 0x2D (6), 0x2E (3), 0x2F (2)
    uint32_t fm_period_ = 72;
    uint32_t sample_step_ = 12;
    uint32_t samples_per_fm_ = 6;
    uint32_t ssg_clocks_per_sample_ = 3;
    uint32_t fm_countdown_ = 1;
    uint32_t rhythm_divider_ = 0;
    uint32_t timer_b_divider_ = 0;  // FM samples since timer B's divider last counted, 0..15

    uint8_t timer_a_high_ = 0;
    uint8_t timer_a_low_ = 0;
    uint8_t timer_b_ = 0;
    uint8_t timer_control_ = 0;
    uint8_t status_ = 0;
    uint8_t irq_enable_ = 0x03;  // 0x29 bits 0..1 on the YM2608; fixed on the YM2203
    bool irq_ = false;
};

class Ym2203 : public OpnCore {
public:
    explicit Ym2203(ChipHost& host) : OpnCore(host, false) {}

    // Port 0 selects a register, port 1 writes it.
    void write_address(uint8_t reg);
    void write_data(uint8_t value);
    void write(uint32_t port, uint8_t value);

    void generate(Ym2203Output& out);
    // The FM value of the last FM sample.
    int32_t fm() const { return fm_.left(); }

private:
    uint8_t address_ = 0;
};

class Ym2608 : public OpnCore {
public:
    explicit Ym2608(ChipHost& host) : OpnCore(host, true) {}

    // Ports 0 and 1: address and data of bank 0; ports 2 and 3: bank 1.
    void write(uint32_t port, uint8_t value);

    void generate(Ym2608Output& out);
    // FM and rhythm of the last FM sample, per side, clamped.
    int32_t left() const { return std::clamp(fm_.left() + rhythm_.left(), -32767, 32767); }
    int32_t right() const { return std::clamp(fm_.right() + rhythm_.right(), -32767, 32767); }

    bool rhythm_playing(uint32_t drum) const { return rhythm_.playing(drum); }
    uint8_t adpcm_b_register(uint8_t reg) const { return adpcm_b_.read(reg); }

private:
    uint8_t address_ = 0;
    uint32_t bank_ = 0;
};

}  // namespace vesk::portable::opn
