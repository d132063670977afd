// A chip with a recording host, register helpers and sample capture, shared
// by the OPN/OPNA chip tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sound/opn_chip.hpp"

namespace vesk::test::opn_rig {

namespace opn = vesk::portable::opn;

// A chip host that logs what the chip asks of it: timer requests, IRQ line changes and external
// memory accesses. Tests can then check both the order of reads and that none happened.
class RecordingHost : public opn::ChipHost {
public:
    void set_timer(uint32_t timer, int32_t duration) override { timers.emplace_back(timer, duration); }
    void update_irq(bool asserted) override { irq.push_back(asserted); }
    uint8_t external_read(opn::Access access, uint32_t address) override {
        if (access == opn::Access::adpcm_a) {
            rhythm_reads.push_back(address);
            // The address is masked to 13 bits, so any ADPCM-A address reads inside the first 8
            // KiB of rom. An empty rom reads as zero.
            return rom.empty() ? 0 : rom[address & 0x1FFF];
        }
        if (access == opn::Access::adpcm_b) {
            ++adpcm_b_reads;
            adpcm_b_addresses.push_back(address);
            // The read is counted and its address logged before the throw, so a test sees both the
            // attempt and the failure.
            if (refuse_adpcm_b) throw std::runtime_error("external ADPCM memory not installed");
        }
        return 0;
    }
    // Writes are only counted; their access kind, address and value are dropped.
    void external_write(opn::Access, uint32_t, uint8_t) override { ++external_writes; }

    std::vector<std::pair<uint32_t, int32_t>> timers;
    std::vector<bool> irq;
    std::vector<uint8_t> rom;
    std::vector<uint32_t> rhythm_reads;
    uint32_t adpcm_b_reads = 0;
    std::vector<uint32_t> adpcm_b_addresses;
    bool refuse_adpcm_b = false;  // answer ADPCM-B reads as a host without sample memory does
    uint32_t external_writes = 0;
};

enum class Chip { ym2203, ym2608 };

inline const char* chip_name(Chip c) { return c == Chip::ym2203 ? "YM2203" : "YM2608"; }

// The defaults leave an operator silent: total level 127 gives the most attenuation. The comments
// give each field's register base, to which a slot offset and channel are added.
struct OperatorPatch {
    uint8_t dt_mul = 0x01;  // 0x30
    uint8_t tl = 127;       // 0x40
    uint8_t ks_ar = 31;     // 0x50
    uint8_t am_dr = 0;      // 0x60
    uint8_t sr = 0;         // 0x70
    uint8_t sl_rr = 0x0F;   // 0x80
};

struct Patch {
    // Algorithm 7 sends every slot to the output, so only slots with a low tl are heard.
    uint8_t fb_alg = 7;
    std::array<OperatorPatch, 4> slot{};  // slots 1..4
};

// Peak of one full-level operator: the YM2608 halves each channel's output.
inline double full_operator(Chip c) { return c == Chip::ym2203 ? 8168.0 : 4084.0; }

// Algorithm 7 with only slot 1 audible at full level and instant attack.
inline Patch carrier_patch(uint8_t multiple = 1) {
    Patch p;
    // Slot 1 is the only slot left unattenuated. The multiple goes into dt_mul's low bits with
    // detune 0.
    p.slot[0].tl = 0;
    p.slot[0].dt_mul = multiple;
    return p;
}

struct Capture {
    std::vector<double> left, right, ssg_a, ssg_b, ssg_c;
};

class Rig {
public:
    static constexpr double kRate = 332800.0;     // generate calls per second
    // FM output advances once per six generate calls, about 55,466.7 samples per second.
    static constexpr double kFmRate = kRate / 6;  // FM samples per second

    // six_channels applies only to the YM2608. It writes 0x80 to register 0x29 right after reset
    // and is ignored for the YM2203.
    explicit Rig(Chip chip, bool six_channels = true) : chip_(chip) {
        if (chip == Chip::ym2203) {
            opn_ = std::make_unique<opn::Ym2203>(host);
            opn_->set_fidelity(opn::Fidelity::medium);
            opn_->reset();
        } else {
            opna_ = std::make_unique<opn::Ym2608>(host);
            opna_->set_fidelity(opn::Fidelity::medium);
            opna_->reset();
            if (six_channels) write(0, 0x29, 0x80);
        }
    }

    Chip chip() const { return chip_; }
    // Returns whichever of the two chips exists, through their shared OpnCore base. opna() and
    // ym2203() are each for the matching Chip only.
    opn::OpnCore& core() { return opn_ ? static_cast<opn::OpnCore&>(*opn_) : static_cast<opn::OpnCore&>(*opna_); }
    opn::Ym2608& opna() { return *opna_; }
    opn::Ym2203& ym2203() { return *opn_; }

    // The YM2203 has one bank, so writes to bank 1 are dropped. The YM2608 takes bank b's address
    // on port 2b and its data on 2b + 1; for example, bank 1 register 0x10 goes to ports 2 and 3.
    void write(uint32_t bank, uint8_t reg, uint8_t value) {
        if (opn_) {
            if (bank != 0) return;
            opn_->write_address(reg);
            opn_->write_data(value);
        } else {
            opna_->write(bank * 2, reg);
            opna_->write(bank * 2 + 1, value);
        }
    }

    // Channel 0..5; channels 3..5 are the YM2608's second bank.
    void voice(uint32_t ch, const Patch& p) {
        const uint32_t bank = ch / 3;
        const auto c = static_cast<uint8_t>(ch % 3);
        // Slots 2 and 3 sit swapped in the register map. For example, channel 1 slot 2 gives r =
        // 9, so its total level goes to 0x49.
        constexpr uint8_t offset[4] = {0x0, 0x8, 0x4, 0xC};  // slots 1..4
        for (uint32_t s = 0; s < 4; ++s) {
            const OperatorPatch& o = p.slot[s];
            const auto r = static_cast<uint8_t>(offset[s] + c);
            write(bank, 0x30 + r, o.dt_mul);
            write(bank, 0x40 + r, o.tl);
            write(bank, 0x50 + r, o.ks_ar);
            write(bank, 0x60 + r, o.am_dr);
            write(bank, 0x70 + r, o.sr);
            write(bank, 0x80 + r, o.sl_rr);
        }
        write(bank, 0xB0 + c, p.fb_alg);
    }

    void pitch(uint32_t ch, uint32_t block, uint32_t fnum) {
        const uint32_t bank = ch / 3;
        const auto c = static_cast<uint8_t>(ch % 3);
        // High part first: the block goes in bits 5..3 with F-number bits 10..8 below it, then the
        // low byte goes to 0xA0. For example, block 4 and F-number 0x26A write 0x22, then 0x6A.
        write(bank, 0xA4 + c, static_cast<uint8_t>(block << 3 | fnum >> 8));
        write(bank, 0xA0 + c, static_cast<uint8_t>(fnum & 0xFF));
    }

    void key(uint32_t ch, uint8_t slots) {
        // The channel within its bank goes in the low two bits, and bit 2 selects the second bank.
        // For example, channel 4 gives code 5, and slots 0x1 give 0x15, always through bank 0.
        const auto code = static_cast<uint8_t>((ch % 3) | (ch >= 3 ? 4 : 0));
        write(0, 0x28, static_cast<uint8_t>(slots << 4 | code));
        core().prepare_channel(ch);
    }

    // `calls` generate calls; FM output in left/right (equal on the YM2203).
    Capture run(std::size_t calls) {
        Capture c;
        c.left.reserve(calls);
        c.right.reserve(calls);
        c.ssg_a.reserve(calls);
        c.ssg_b.reserve(calls);
        c.ssg_c.reserve(calls);
        // One generate call per iteration. The YM2203's mono FM is copied to both sides. The
        // YM2608 gives one mixed SSG value, stored in ssg_a with b and c held at zero.
        for (std::size_t i = 0; i < calls; ++i) {
            if (opn_) {
                opn::Ym2203Output o;
                opn_->generate(o);
                c.left.push_back(o.fm);
                c.right.push_back(o.fm);
                c.ssg_a.push_back(o.ssg_a);
                c.ssg_b.push_back(o.ssg_b);
                c.ssg_c.push_back(o.ssg_c);
            } else {
                opn::Ym2608Output o;
                opna_->generate(o);
                c.left.push_back(o.left);
                c.right.push_back(o.right);
                c.ssg_a.push_back(o.ssg);
                c.ssg_b.push_back(0);
                c.ssg_c.push_back(0);
            }
        }
        return c;
    }

    // `count` FM samples (every sixth generate call) of the left output.
    std::vector<double> fm(std::size_t count, bool right = false) {
        std::vector<double> out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Keeps the sixth of each six calls. For example, count 3 runs 18 generate calls and
            // keeps indices 5, 11 and 17 of the chip's stream.
            const Capture c = run(6);
            out.push_back(right ? c.right[5] : c.left[5]);
        }
        return out;
    }

    // Total SSG output per generate call (A + B + C).
    std::vector<double> ssg(std::size_t calls) {
        const Capture c = run(calls);
        std::vector<double> out(calls);
        // On the YM2608 this is just its mixed SSG value, since ssg_b and ssg_c are zero there.
        for (std::size_t i = 0; i < calls; ++i) out[i] = c.ssg_a[i] + c.ssg_b[i] + c.ssg_c[i];
        return out;
    }

    // Public so tests can preload rom before keying and read the logs after running.
    RecordingHost host;

private:
    Chip chip_;
    // Exactly one of the two pointers is set, chosen by the constructor from the Chip.
    std::unique_ptr<opn::Ym2203> opn_;
    std::unique_ptr<opn::Ym2608> opna_;
};

// A carrier tone on channel `ch` at block/fnum, keyed on.
inline void play_carrier(Rig& rig, uint32_t ch, uint32_t block, uint32_t fnum, uint8_t multiple = 1) {
    // The voice and the pitch are written before the key-on, so slot 1 starts with its patch and
    // frequency in place.
    rig.voice(ch, carrier_patch(multiple));
    rig.pitch(ch, block, fnum);
    rig.key(ch, 0x1);
}

// Expected FM tone frequency for an F-number, block and multiple.
inline double fm_frequency(uint32_t fnum, uint32_t block, double multiple) {
    // F-number x 2^block x kFmRate / 2^21 x multiple. For example, F-number 1024 at block 4 and
    // multiple 1 gives 16384 / 2,097,152 x 55,466.7, about 433.3 Hz.
    return fnum * static_cast<double>(1u << block) * Rig::kFmRate / (1u << 21) * multiple;
}

}  // namespace vesk::test::opn_rig
