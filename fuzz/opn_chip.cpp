// Random register writes, timer expiries and sample generation on both chips:
// nothing may crash, read out of range or overflow, every output stays within
// its documented scale, and every expiry of a running timer is answered with
// a new request for it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/opn_chip.hpp"

namespace {

namespace opn = vesk::portable::opn;

class FuzzHost : public opn::ChipHost {
public:
    void set_timer(uint32_t timer, int32_t duration) override {
        if (timer > 1 || duration == 0) __builtin_trap();
        pending[timer] = duration >= 0;
        ++requests[timer];
    }
    uint8_t external_read(opn::Access, uint32_t address) override {
        return static_cast<uint8_t>(address * 131u + (address >> 8));
    }
    bool pending[2] = {false, false};
    uint32_t requests[2] = {0, 0};
};

// FM (and rhythm) clamped to +-32767; SSG channels 0..16,382, on the YM2608
// (A + B + C) x 2 / 3.
void check(const opn::Ym2203Output& out) {
    if (out.fm < -32767 || out.fm > 32767) __builtin_trap();
    for (const int32_t ssg : {out.ssg_a, out.ssg_b, out.ssg_c}) {
        if (ssg < 0 || ssg > 16382) __builtin_trap();
    }
}

void check(const opn::Ym2608Output& out) {
    if (out.left < -32767 || out.left > 32767 || out.right < -32767 || out.right > 32767) __builtin_trap();
    if (out.ssg < 0 || out.ssg > 32764) __builtin_trap();
}

template <typename Chip, typename Output>
void run(const uint8_t* data, std::size_t size, bool opna) {
    FuzzHost host;
    Chip chip(host);
    chip.set_fidelity(static_cast<opn::Fidelity>(data[0] % 3));
    chip.reset();
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const uint8_t op = data[i], reg = data[i + 1], value = data[i + 2];
        switch (op & 7) {
        case 0:
        case 1:
        case 2: {
            const uint32_t bank = opna ? (op >> 3) & 1 : 0;
            chip.write(bank * 2, reg);
            chip.write(bank * 2 + 1, value);
            break;
        }
        case 3:
            chip.prepare_channel(reg % 6);
            break;
        case 4:
            if (host.pending[reg & 1]) {
                // A running timer's expiry must be answered with a new request,
                // or the host would keep a stale deadline.
                const uint32_t before = host.requests[reg & 1];
                chip.timer_expired(reg & 1);
                if (host.requests[reg & 1] == before) __builtin_trap();
            }
            break;
        case 5:
            if (value == 0xA5) chip.reset();
            break;
        default: {
            Output out;
            for (uint32_t n = 0; n < (static_cast<uint32_t>(reg) << 2); ++n) {
                chip.generate(out);
                check(out);
            }
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] & 0x80) {
        run<opn::Ym2608, opn::Ym2608Output>(data, size, true);
    } else {
        run<opn::Ym2203, opn::Ym2203Output>(data, size, false);
    }
    return 0;
}
