/*
 * Implements the parts the YM2203 and YM2608 share, plus their port front ends. Port writes become
 * register writes, which are routed to the FM engine, the SSG, the rhythm source, the ADPCM-B
 * registers or the timer state. Timers never count here: starting one asks the host for a deadline
 * through `set_timer`, and `timer_expired` sets the flag and asks for the next period. Each `step`
 * counts down output samples to the next FM sample and runs the SSG. The prescale and fidelity
 * chosen in `update_prescale` set how many master cycles a call covers.
 */
#include "sound/opn_chip.hpp"

#include <algorithm>

namespace vesk::portable::opn {

OpnCore::OpnCore(ChipHost& host, bool opna) : host_(host), opna_(opna), fm_(opna) {
    // On the YM2608 no flag raises the IRQ until register 0x29 enables it; on the YM2203 both
    // timer flags always can.
    irq_enable_ = opna ? 0 : 0x03;
    update_prescale();
}

void OpnCore::reset() {
    fm_.reset();
    ssg_.reset();
    rhythm_.reset();
    adpcm_b_.reset();
    prescale_ = 6;
    update_prescale();
    fm_countdown_ = 1;
    rhythm_divider_ = 0;
    timer_b_divider_ = 0;
    timer_a_high_ = 0;
    timer_a_low_ = 0;
    timer_b_ = 0;
    timer_control_ = 0;
    status_ = 0;
    irq_enable_ = opna_ ? 0 : 0x03;
    host_.set_timer(0, -1);
    host_.set_timer(1, -1);
    update_irq();
}

void OpnCore::set_fidelity(Fidelity fidelity) {
    fidelity_ = fidelity;
    update_prescale();
}

void OpnCore::update_prescale() {
    // FM sample period and SSG input divider in master cycles for the FM
    // dividers 6, 3 and 2; the YM2608 halves its master clock first.
    const uint32_t scale = opna_ ? 2 : 1;
    // Worked example, YM2608 at divider 6: scale 2, SSG divider 8, FM period 144. Maximum gives 18
    // samples of 8 cycles with 1 SSG clock each, medium 6 of 24 with 3, minimum 1 of 144 with 18.
    // On the YM2203 at divider 2, maximum gives 24 one-cycle samples.
    const uint32_t ssg_divider = (prescale_ == 6 ? 4 : prescale_ == 3 ? 2 : 1) * scale;
    fm_period_ = prescale_ * 12u * scale;
    switch (fidelity_) {
    case Fidelity::maximum:
        samples_per_fm_ = fm_period_ / ssg_divider;
        break;
    case Fidelity::medium:
        samples_per_fm_ = 6;
        break;
    case Fidelity::minimum:
        samples_per_fm_ = 1;
        break;
    }
    sample_step_ = fm_period_ / samples_per_fm_;
    ssg_clocks_per_sample_ = sample_step_ / ssg_divider;
    // Shortens a pending countdown when there are now fewer samples per FM sample, so the next FM
    // step is not late. It must stay at least 1, because `step` decrements before it tests.
    fm_countdown_ = std::min(fm_countdown_, samples_per_fm_);
    if (fm_countdown_ == 0) fm_countdown_ = 1;
}

uint32_t OpnCore::timer_a_period() const {
    // 10-bit timer A value: 8 high bits from 0x24 and 2 low bits from 0x25. The factor 1024 -
    // count runs from 1 (count 1023) to 1024 (count 0).
    const uint32_t count = static_cast<uint32_t>(timer_a_high_) << 2 | (timer_a_low_ & 3u);
    return fm_period_ * (1024 - count);
}

uint32_t OpnCore::timer_b_period() const { return fm_period_ * 16 * (256u - timer_b_); }

uint32_t OpnCore::timer_b_first_period() const {
    // Timer B counts on every 16th FM sample of a divider that never stops, so
    // a start part-way through the divider's cycle counts its first step early.
    return fm_period_ * (16 * (256u - timer_b_) - timer_b_divider_);
}

void OpnCore::select_address(uint8_t reg) {
    // The prescaler is chosen by selecting these registers.
    if (reg >= 0x2D && reg <= 0x2F) {
        prescale_ = reg == 0x2D ? 6 : reg == 0x2E ? 3 : 2;
        update_prescale();
    }
}

void OpnCore::write_register(uint32_t bank, uint8_t reg, uint8_t value) {
    // The YM2203 ignores bank 1. On the YM2608 register 0x00 first tries the playback fetch, then
    // 0x00..0x10 are stored as ADPCM-B registers and 0x11..0x2F are dropped.
    if (bank == 1) {
        if (!opna_) return;
        if (reg == 0x00) start_adpcm_b(value);
        if (reg <= 0x10) {
            adpcm_b_.write(reg, value);
        } else if (reg >= 0x30) {
            fm_.write(1, reg, value);
        }
        return;
    }
    if (reg < 0x10) {
        ssg_.write(reg, value);
        return;
    }
    if (reg < 0x20) {
        if (opna_) rhythm_.write(reg, value);
        return;
    }
    // Registers 0x20..0x2F not listed here, including the prescaler selects, fall through and are
    // dropped by the test below.
    switch (reg) {
    case 0x22:
        fm_.write_lfo(value);
        return;
    case 0x24:
        timer_a_high_ = value;
        return;
    case 0x25:
        timer_a_low_ = value & 3;
        return;
    case 0x26:
        timer_b_ = value;
        return;
    case 0x27:
        write_timer_control(value);
        return;
    case 0x28:
        fm_.write_key(value);
        return;
    case 0x29:
        if (opna_) {
            // Five bits are kept, but `update_irq` only uses bits 0 and 1.
            irq_enable_ = value & 0x1F;
            fm_.set_six_channels((value & 0x80) != 0);
            update_irq();
        }
        return;
    default:
        break;
    }
    if (reg >= 0x30) fm_.write(0, reg, value);
}

void OpnCore::start_adpcm_b(uint8_t control) {
    // Playback from sample memory (start and memory bits, not recording, not
    // in reset) fetches its first byte. The read comes before the register is
    // stored, so a host that refuses it leaves the chip as it was.
    if ((control & 0xE1) != 0xA0) return;
    // Start address from registers 0x03 (high) and 0x02 (low), in 32-byte units; for example,
    // start 0x0100 reads byte 0x2000.
    const uint32_t start = static_cast<uint32_t>(adpcm_b_.read(0x03)) << 8 | adpcm_b_.read(0x02);
    host_.external_read(Access::adpcm_b, start << 5);
}

void OpnCore::write_timer_control(uint8_t value) {
    const uint8_t old = timer_control_;
    timer_control_ = value;
    fm_.set_channel3_mode(static_cast<uint8_t>(value >> 6));
    // Bits 4 and 5 clear the A and B flags even when the timer keeps running.
    if (value & 0x10) status_ &= static_cast<uint8_t>(~1u);
    if (value & 0x20) status_ &= static_cast<uint8_t>(~2u);
    // A running timer keeps its deadline; only a start or a stop is passed on.
    if ((value & 1) && !(old & 1)) host_.set_timer(0, static_cast<int32_t>(timer_a_period()));
    if (!(value & 1) && (old & 1)) host_.set_timer(0, -1);
    if ((value & 2) && !(old & 2)) host_.set_timer(1, static_cast<int32_t>(timer_b_first_period()));
    if (!(value & 2) && (old & 2)) host_.set_timer(1, -1);
    update_irq();
}

// A deadline for a timer stopped in the meantime is ignored. The flag is set only when its enable
// bit (2 or 3) is on. The next period uses the register values at this moment, and timer B's
// reload is a full 16-step period.
void OpnCore::timer_expired(uint32_t timer) {
    if (timer == 0) {
        if (!(timer_control_ & 1)) return;
        if (timer_control_ & 4) status_ |= 1;
        if ((timer_control_ >> 6) == 2) fm_.csm_key_on();
        host_.set_timer(0, static_cast<int32_t>(timer_a_period()));
    } else if (timer == 1) {
        if (!(timer_control_ & 2)) return;
        if (timer_control_ & 8) status_ |= 2;
        host_.set_timer(1, static_cast<int32_t>(timer_b_period()));
    } else {
        return;
    }
    update_irq();
}

void OpnCore::update_irq() {
    // Only a change of level is reported to the host.
    const bool irq = (status_ & irq_enable_ & 3) != 0;
    if (irq != irq_) {
        irq_ = irq;
        host_.update_irq(irq);
    }
}

void OpnCore::fm_sample() {
    // Wraps at 16, so `timer_b_first_period` always sees 0..15.
    timer_b_divider_ = (timer_b_divider_ + 1) & 15;
    fm_.clock();
    // The rhythm source runs on every third FM sample, on the YM2608 only.
    if (opna_ && ++rhythm_divider_ >= 3) {
        rhythm_divider_ = 0;
        rhythm_.clock(host_);
    }
}

void OpnCore::step(std::array<int32_t, 3>& ssg) {
    // With the countdown at 1 after reset, the first call makes an FM sample before the SSG runs.
    if (--fm_countdown_ == 0) {
        fm_countdown_ = samples_per_fm_;
        fm_sample();
    }
    ssg_.run(ssg_clocks_per_sample_, ssg);
}

void Ym2203::write_address(uint8_t reg) {
    address_ = reg;
    select_address(reg);
}

void Ym2203::write_data(uint8_t value) { write_register(0, address_, value); }

void Ym2203::write(uint32_t port, uint8_t value) {
    if (port & 1) {
        write_data(value);
    } else {
        write_address(value);
    }
}

void Ym2203::generate(Ym2203Output& out) {
    std::array<int32_t, 3> ssg{};
    step(ssg);
    out.fm = fm_.left();
    out.ssg_a = ssg[0];
    out.ssg_b = ssg[1];
    out.ssg_c = ssg[2];
}

void Ym2608::write(uint32_t port, uint8_t value) {
    switch (port & 3) {
    case 0:
        address_ = value;
        bank_ = 0;
        select_address(value);
        break;
    case 1:
        write_register(0, address_, value);
        break;
    case 2:
        // Selecting a bank-1 address does not call `select_address`, so only bank 0 changes the
        // prescale.
        address_ = value;
        bank_ = 1;
        break;
    default:
        write_register(1, address_, value);
        break;
    }
}

void Ym2608::generate(Ym2608Output& out) {
    std::array<int32_t, 3> ssg{};
    step(ssg);
    out.left = left();
    out.right = right();
    // Integer division truncates: one channel at 16,382 gives 10,921.
    out.ssg = (ssg[0] + ssg[1] + ssg[2]) * 2 / 3;
}

}  // namespace vesk::portable::opn
