// Four-operator FM engine shared by the YM2203 (three channels, one bank) and
// the YM2608 (six channels in two banks, stereo pan, hardware LFO).
//
// The engine runs one step per FM sample (72 master cycles on the YM2203,
// 144 on the YM2608 at the default prescale). Its arithmetic follows the
// chip: a 20-bit phase accumulator per operator, a 10-bit attenuation
// envelope in 3/32 dB units clocked every third sample, a quarter-wave
// log-sine table and a 2^x table that turn attenuation into a signed 14-bit
// operator output (full scale about +-8168). The YM2608 halves each channel's
// output before the channels are summed (one full-level operator +-4084).
//
// The YM2608's AM triangle starts at its deepest point at LFO position 0 (126
// attenuation units, 11.85 dB at AMS 3), falls to none at positions 63 and 64
// and rises again. A disabled LFO rests at position 0: an operator with its
// AM bit set on a channel with AMS above 0 is attenuated by that amount while
// the LFO is off.
#pragma once

#include <array>
#include <cstdint>

namespace vesk::portable::opn {

struct FmTables;

// Envelope phases of one operator.
enum class EnvelopePhase : uint8_t { attack, decay, sustain, release };

struct FmOperator {
    // Register fields.
    uint8_t detune = 0;    // 0x30 bits 6..4
    uint8_t multiple = 0;  // 0x30 bits 3..0
    uint8_t total_level = 0;   // 0x40 bits 6..0
    uint8_t key_scale = 0;     // 0x50 bits 7..6
    uint8_t attack_rate = 0;   // 0x50 bits 4..0
    bool am_enable = false;    // 0x60 bit 7
    int32_t am_mask = 0;       // -1 with am_enable, else 0
    uint8_t decay_rate = 0;    // 0x60 bits 4..0
    uint8_t sustain_rate = 0;  // 0x70 bits 4..0
    uint8_t sustain_level = 0; // 0x80 bits 7..4
    uint8_t release_rate = 0;  // 0x80 bits 3..0
    uint8_t ssg_eg = 0;        // 0x90 bits 3..0, kept but not modelled

    // Running state.
    uint32_t phase = 0;        // 20-bit accumulator
    int32_t attenuation = 1023;
    EnvelopePhase envelope = EnvelopePhase::release;
    bool keyed = false;

    // Values derived from the registers and the channel's pitch.
    uint32_t increment = 0;
    std::array<uint8_t, 4> rates{};  // effective rate per envelope phase
    int32_t sustain_attenuation = 0;
    int32_t level_attenuation = 0;   // total level << 3
};

struct FmChannel {
    std::array<FmOperator, 4> op{};  // slots 1..4 (register offsets 0x0, 0x8, 0x4, 0xC)
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t feedback = 0;
    uint8_t algorithm = 0;
    bool left = true;
    bool right = true;
    uint8_t ams = 0;
    uint8_t pms = 0;
    std::array<int32_t, 2> feedback_history{};
    int32_t slot2_previous = 0;  // slot 2 output of the previous sample
    bool dirty = true;
};

class FmEngine {
public:
    // `opna` selects the YM2608 behaviour: six channels, pan and the LFO.
    explicit FmEngine(bool opna);

    void reset();

    // A register write in 0x30..0xB6 of a bank (bank 1 only on the YM2608).
    void write(uint32_t bank, uint8_t reg, uint8_t value);
    // Register 0x28.
    void write_key(uint8_t value);
    // Register 0x22 (YM2608 only).
    void write_lfo(uint8_t value);
    // Bits 7..6 of register 0x27: 0 normal, 1 channel-3 special, 2 CSM.
    void set_channel3_mode(uint8_t mode);
    // Bit 7 of the YM2608 register 0x29: channels 4..6 are heard only when set.
    void set_six_channels(bool on) { six_channels_ = on; }
    // CSM: timer A keys all slots of channel 3 on for one sample.
    void csm_key_on();

    // Recomputes the derived values of one channel at once.
    void prepare(uint32_t channel);

    // One FM sample. The results are read with left() and right()
    // (equal on the YM2203).
    void clock();
    int32_t left() const { return out_left_; }
    int32_t right() const { return out_right_; }

    const FmChannel& channel(uint32_t index) const { return channels_[index]; }
    uint32_t channel_count() const { return opna_ ? 6 : 3; }

private:
    void key_slots(FmChannel& ch, uint8_t slots);
    void update_channel(uint32_t index);
    void update_operator(FmOperator& op, uint16_t fnum, uint8_t block, int32_t pm);
    int32_t channel_output(FmChannel& ch, int32_t am);
    bool channel_active(const FmChannel& ch) const;

    const FmTables* tables_;  // the log-sine and power tables, built once
    bool opna_;
    int32_t output_shift_;  // 1 on the YM2608: each channel's output is halved
    bool six_channels_ = false;
    std::array<FmChannel, 6> channels_{};
    // Channel 3 special-mode pitches for slots 1..3 (registers 0xA9/0xAD,
    // 0xAA/0xAE, 0xA8/0xAC).
    std::array<uint16_t, 3> special_fnum_{};
    std::array<uint8_t, 3> special_block_{};
    std::array<uint8_t, 2> fnum_latch_{};  // 0xA4..0xA6 per bank
    uint8_t special_latch_ = 0;            // 0xAC..0xAE
    uint8_t channel3_mode_ = 0;
    bool csm_release_ = false;

    // Envelope clock: every third FM sample the 12-bit counter steps.
    uint32_t eg_divider_ = 0;
    uint32_t eg_counter_ = 0;

    // Hardware LFO (YM2608).
    bool lfo_enabled_ = false;
    uint8_t lfo_rate_ = 0;
    uint32_t lfo_divider_ = 0;
    uint32_t lfo_step_ = 0;  // 0..127; stays 0 while the LFO is disabled

    int32_t out_left_ = 0;
    int32_t out_right_ = 0;
};

// Table lookups shared with the tests (documented chip values).
namespace fm_tables {
// -log2(sin) of the half wave in 1/256 octaves, index 0..511.
uint32_t log_sine(uint32_t index);
// Magnitude for a log attenuation in 1/256 octaves (0 at and above 3328).
int32_t power(uint32_t attenuation);
// Frequency detune in phase-increment units for key code 0..31 and DT 0..7.
int32_t detune(uint32_t key_code, uint32_t dt);
}  // namespace fm_tables

}  // namespace vesk::portable::opn
