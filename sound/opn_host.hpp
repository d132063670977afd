// The interface through which an emulated OPN/OPNA chip talks to its host.
//
// The chip never keeps time by itself: it asks the host to schedule its
// timers in master cycles and the host reports each expiry back through the
// chip's `timer_expired`. Memory outside the chip (the YM2608 rhythm ROM and
// the ADPCM-B sample memory) is reached through `external_read` and
// `external_write`.
#pragma once

#include <cstdint>

namespace vesk::portable::opn {

// Which memory an external access targets.
enum class Access : uint8_t {
    io = 0,       // the YM2203/YM2608 general-purpose ports
    adpcm_a = 1,  // the rhythm ROM (byte addresses 0..0x1FFF)
    adpcm_b = 2,  // ADPCM-B sample memory
    pcm = 3,
};

class ChipHost {
public:
    virtual ~ChipHost() = default;

    // Timer 0 (A) or 1 (B) shall expire `duration` master cycles from now;
    // a negative duration stops it. A new request replaces the old one.
    virtual void set_timer(uint32_t timer, int32_t duration) = 0;

    // The chip's interrupt line changed.
    virtual void update_irq(bool /*asserted*/) {}

    // One byte of external memory.
    virtual uint8_t external_read(Access /*access*/, uint32_t /*address*/) { return 0; }
    virtual void external_write(Access /*access*/, uint32_t /*address*/, uint8_t /*value*/) {}

protected:
    ChipHost() = default;
    ChipHost(const ChipHost&) = default;
    ChipHost& operator=(const ChipHost&) = default;
};

}  // namespace vesk::portable::opn
