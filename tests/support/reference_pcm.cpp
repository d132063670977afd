/*
 * Plain-path model of the chip bridge. `Impl` hosts the product's YM2203 or YM2608 and keeps a
 * separate `ReferenceSsg` for the SSG output. Every write and advance moves the cycle count `now`
 * forward to the nearest event: the next chip sample, an armed chip timer or the next output
 * sample. A chip sample generates the chip output, runs the SSG for three clocks, mixes the two
 * and pushes the mix into the filter. An output sample takes the filter sums at the current phase,
 * DC-blocks them into 16-bit stereo and averages the held levels over its span. Cycles passed in
 * must never go backwards.
 */
#include "support/reference_pcm.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "sound/opn_chip.hpp"
#include "sound/pmd_clock.hpp"
#include "sound/pmd_pcm.hpp"

namespace vesk::test {

namespace opn = portable::opn;
namespace pmd = portable::pmd;

namespace {

// The bits each SSG register keeps: for example 0x0F for the coarse tone registers 1, 3 and 5 and
// for the shape register 13, and 0x1F for the noise period 6 and the volumes 8–10, where bit 4
// selects the envelope.
constexpr std::uint8_t kRegisterMask[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                            0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
// One unit in the Q30 filter sums; `dc_block` divides by it, rounding half away from zero.
constexpr std::int64_t q30 = std::int64_t{1} << 30;

}  // namespace

ReferenceSsg::ReferenceSsg() { reset(); }

void ReferenceSsg::reset() {
    registers_ = {};
    tone_state_ = {};
    // After the registers are cleared, every period reads as 0 and counts as 1, so tone counters
    // start at 1×8 clocks and noise at 1×16.
    for (auto& left : tone_left_) left = 8;
    noise_left_ = 16;
    lfsr_ = 1;
    restart_envelope();
    refresh_outputs();
}

void ReferenceSsg::write(std::uint8_t reg, std::uint8_t value) {
    reg &= 15;
    value &= kRegisterMask[reg];
    const std::uint8_t old = registers_[reg];
    registers_[reg] = value;
    // A period change keeps the time already elapsed. Example: tone period 100 gives 800 clocks
    // per half-period; with 300 left, 500 have passed. Writing 200 leaves 1600−500 = 1100 clocks,
    // while writing 50 (400 clocks) leaves 1, so the tone toggles on the next clock.
    if (reg < 6) {
        const std::uint32_t ch = reg >> 1;
        // The old period is rebuilt from the old byte and the unchanged partner register; odd
        // registers hold the coarse byte.
        const std::uint32_t old_period =
            (reg & 1) ? (old << 8 | registers_[reg - 1]) : (registers_[reg + 1] << 8 | old);
        const std::uint32_t new_period = registers_[ch * 2 + 1] << 8 | registers_[ch * 2];
        const std::uint32_t old_half = std::max<std::uint32_t>(old_period, 1) * 8;
        const std::uint32_t new_half = std::max<std::uint32_t>(new_period, 1) * 8;
        const std::uint32_t elapsed = old_half > tone_left_[ch] ? old_half - tone_left_[ch] : 0;
        tone_left_[ch] = new_half > elapsed ? new_half - elapsed : 1;
    } else if (reg == 6) {
        // The noise counter runs 16 clocks per period unit, and a period of 0 counts as 1.
        const std::uint32_t old_full = std::max<std::uint32_t>(old, 1) * 16;
        const std::uint32_t new_full = std::max<std::uint32_t>(value, 1) * 16;
        const std::uint32_t elapsed = old_full > noise_left_ ? old_full - noise_left_ : 0;
        noise_left_ = new_full > elapsed ? new_full - elapsed : 1;
    } else if (reg == 11 || reg == 12) {
        const std::uint32_t old_period = reg == 11 ? (registers_[12] << 8 | old) : (old << 8 | registers_[11]);
        const std::uint32_t new_period = registers_[12] << 8 | registers_[11];
        const std::uint32_t old_full = std::max<std::uint32_t>(old_period, 1) * 8;
        const std::uint32_t new_full = std::max<std::uint32_t>(new_period, 1) * 8;
        const std::uint32_t elapsed = old_full > envelope_left_ ? old_full - envelope_left_ : 0;
        envelope_left_ = new_full > elapsed ? new_full - elapsed : 1;
    } else if (reg == 13) {
        // Any write to the shape register restarts the envelope, even when it rewrites the same
        // value.
        restart_envelope();
    }
    refresh_outputs();
}

// The position counts down from 31 to 0 and is XORed with `envelope_invert_`, so shape bit 2 turns
// a fall into a rise. Example: shape 4 rises from 0 to 31, and because alternate is set for shapes
// 0–7 with bit 2, the invert flips at the end and the envelope holds at 0. Shape 0 falls and holds
// at 0.
void ReferenceSsg::restart_envelope() {
    const std::uint8_t shape = registers_[13];
    envelope_position_ = 31;
    envelope_invert_ = (shape & 4) ? 31 : 0;
    if ((shape & 8) == 0) {
        envelope_hold_ = true;
        envelope_alternate_ = (shape & 4) != 0;
    } else {
        envelope_hold_ = (shape & 1) != 0;
        envelope_alternate_ = (shape & 2) != 0;
    }
    envelope_holding_ = false;
    envelope_left_ = std::max<std::uint32_t>(registers_[12] << 8 | registers_[11], 1) * 8;
}

// Each expiry lowers the position by one. The expiry that finds the position at 0 applies any
// alternation, then holds or restarts at 31, so one cycle takes 32 expiries.
void ReferenceSsg::envelope_step() {
    if (envelope_holding_) return;
    if (envelope_position_ > 0) {
        --envelope_position_;
        return;
    }
    if (envelope_alternate_) envelope_invert_ ^= 31;
    if (envelope_hold_) {
        envelope_holding_ = true;
    } else {
        envelope_position_ = 31;
    }
}

void ReferenceSsg::refresh_outputs() {
    const std::uint8_t mixer = registers_[7];
    const std::uint32_t noise = lfsr_ & 1;
    const std::uint32_t envelope = static_cast<std::uint32_t>(envelope_position_) ^ envelope_invert_;
    for (std::uint32_t ch = 0; ch < 3; ++ch) {
        const std::uint32_t tone_off = (mixer >> ch) & 1;
        const std::uint32_t noise_off = (mixer >> (ch + 3)) & 1;
        // A channel sounds when (tone high or tone disabled) and (noise bit set or noise
        // disabled); mixer bits 0–2 disable tone and bits 3–5 disable noise.
        const bool gate = (tone_state_[ch] | tone_off) & (noise | noise_off);
        const std::uint8_t volume = registers_[8 + ch];
        // A fixed volume v maps to 2v+1 on the envelope's 32-step scale: volume 15 gives 31,
        // volume 0 gives 1.
        const std::uint32_t step = (volume & 0x10) ? envelope : (volume & 15u) * 2 + 1;
        output_[ch] = gate ? opn::Ssg::amplitude(step) : 0;
    }
}

void ReferenceSsg::run(std::uint32_t clocks, std::array<std::int32_t, 3>& out) {
    // Zero clocks is treated as one, which keeps the final mean from dividing by zero.
    if (clocks == 0) clocks = 1;
    std::array<std::int64_t, 3> sum{};
    std::uint32_t remaining = clocks;
    while (remaining > 0) {
        // The loop jumps to the nearest counter expiry and weights each output by the clocks it
        // lasted; a holding envelope has no expiry. Example: with three clocks, output o1 for 1
        // clock and o2 for 2, the mean is (o1 + 2·o2)/3, truncated.
        std::uint32_t next = std::min({remaining, tone_left_[0], tone_left_[1], tone_left_[2], noise_left_});
        if (!envelope_holding_) next = std::min(next, envelope_left_);
        for (std::uint32_t ch = 0; ch < 3; ++ch) sum[ch] += static_cast<std::int64_t>(output_[ch]) * next;
        remaining -= next;
        bool changed = false;
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
            tone_left_[ch] -= next;
            if (tone_left_[ch] == 0) {
                tone_state_[ch] ^= 1;
                tone_left_[ch] = std::max<std::uint32_t>(registers_[ch * 2 + 1] << 8 | registers_[ch * 2], 1) * 8;
                changed = true;
            }
        }
        noise_left_ -= next;
        if (noise_left_ == 0) {
            // The 17-bit shift register feeds bit 0 XOR bit 3 into bit 16; bit 0 is the noise
            // output.
            const std::uint32_t bit = (lfsr_ ^ (lfsr_ >> 3)) & 1;
            lfsr_ = (lfsr_ >> 1) | (bit << 16);
            noise_left_ = std::max<std::uint32_t>(registers_[6], 1) * 16;
            changed = true;
        }
        if (!envelope_holding_) {
            envelope_left_ -= next;
            if (envelope_left_ == 0) {
                envelope_step();
                envelope_left_ = std::max<std::uint32_t>(registers_[12] << 8 | registers_[11], 1) * 8;
                changed = true;
            }
        }
        // Outputs are recomputed only when a counter expired, since nothing else changes them
        // inside `run`.
        if (changed) refresh_outputs();
    }
    for (std::uint32_t ch = 0; ch < 3; ++ch) out[ch] = static_cast<std::int32_t>(sum[ch] / clocks);
}

// Host of the chip. `step` is the number of cycles per chip sample (12 on the OPN board, 24
// otherwise), and the first chip sample falls at 6×step. Output n falls at cycle
// ceil(n·clock/output_rate). Example: if clock/output_rate were 166.4, outputs would fall at
// cycles 167, 333 and 500.
struct ReferencePcm::Impl final : opn::ChipHost {
    Impl(pmd::Board board_, std::uint32_t clock_, std::vector<std::uint8_t> rom)
        : board(board_), clock(clock_), step(board == pmd::Board::opn ? 12 : 24), rhythm_rom(std::move(rom)),
          filter(clock, step) {
        if (board == pmd::Board::opn) {
            ym2203 = std::make_unique<opn::Ym2203>(*this);
        } else {
            ym2608 = std::make_unique<opn::Ym2608>(*this);
        }
        core().set_fidelity(opn::Fidelity::medium);
        core().reset();
        next_chip = 6ull * step;
        out_total = clock / pmd::output_rate;
        out_remainder = clock % pmd::output_rate;
        next_out = out_total + (out_remainder != 0 ? 1 : 0);
    }

    opn::OpnCore& core() {
        return ym2203 ? static_cast<opn::OpnCore&>(*ym2203) : static_cast<opn::OpnCore&>(*ym2608);
    }

    void set_timer(std::uint32_t timer, std::int32_t duration) override {
        // A negative duration disarms the timer (deadline 0); otherwise the deadline is absolute,
        // counted from `now`.
        chip_timers.at(timer) = duration < 0 ? 0 : now + static_cast<std::uint64_t>(duration);
    }

    std::uint8_t external_read(opn::Access access, std::uint32_t address) override {
        // Rhythm ROM addresses wrap to 13 bits, and an empty ROM reads as zero; ADPCM-B reads
        // throw, because no external memory is modelled.
        if (access == opn::Access::adpcm_a) return rhythm_rom.empty() ? 0 : rhythm_rom[address & 0x1FFF];
        if (access == opn::Access::adpcm_b) throw std::runtime_error("external ADPCM memory not installed");
        return 0;
    }

    void write(std::uint64_t cycle, std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
        // Advancing first makes everything due before this cycle happen under the old register
        // values.
        advance(cycle);
        if (bank > 1) throw std::invalid_argument("PCM register bank");
        // The prescaler registers 0x2D–0x2F are rejected on both chips; on the YM2203, bank-1
        // writes are dropped.
        const bool prescaler = bank == 0 && reg >= 0x2D && reg <= 0x2F;
        if (ym2203) {
            if (bank == 1) return;
            if (prescaler) throw std::invalid_argument("PCM prescaler not default");
            ym2203->write_address(reg);
            ym2203->write_data(value);
        } else {
            if (prescaler) throw std::invalid_argument("PCM prescaler not default");
            // YM2608 port 2×bank takes the address and port 2×bank+1 takes the data.
            ym2608->write(2u * bank, reg);
            ym2608->write(2u * bank + 1, value);
        }
        // Registers below 0x10 are copied into `ReferenceSsg`, because the SSG output is taken
        // from it and not from the chip.
        if (bank == 0 && reg < 0x10) ssg.write(reg, value);
        if (bank == 0 && reg == 0x28 && (value & 3) != 3)
            core().prepare_channel((value & 3u) + (ym2608 && (value & 4) != 0 ? 3u : 0u));
    }

    void chip_sample() {
        std::array<std::int32_t, 3> s{};
        std::int32_t left = 0;
        std::int32_t right = 0;
        if (ym2203) {
            opn::Ym2203Output o;
            ym2203->generate(o);
            // Each chip sample covers three SSG clocks.
            ssg.run(3, s);
            held = {o.fm, o.fm, s[0] + s[1] + s[2]};
            // YM2203: `held` stores the FM level twice plus the SSG sum. Both sides get FM/2 plus
            // 5/36 of the SSG sum, so an SSG sum of 36 adds 5.
            left = right = o.fm / 2 + (5 * held[2]) / 36;
        } else {
            opn::Ym2608Output o;
            ym2608->generate(o);
            ssg.run(3, s);
            // On the YM2608 the SSG sum is first scaled by 2/3, then 5/24 of it is added to each
            // side.
            const std::int32_t mixed = (s[0] + s[1] + s[2]) * 2 / 3;
            held = {o.left, o.right, mixed};
            left = o.left + (5 * mixed) / 24;
            right = o.right + (5 * mixed) / 24;
        }
        filter.push(left, right);
        // `last_chip` records when the filter last received a sample; `output_sample` measures the
        // filter phase from it.
        last_chip = now;
        next_chip += step;
    }

    static std::int16_t dc_block(std::int64_t sum, std::array<std::int64_t, 2>& state) {
        // The Q30 sum is rounded to an integer and moved to Q16, then passed through y = x −
        // x_prev + y_prev·65493/65536 and clamped to 16 bits. A constant input of 1000 gives 1000
        // first, then decays by that factor at each output.
        const std::int64_t rounded = sum >= 0 ? (sum + q30 / 2) >> 30 : -((-sum + q30 / 2) >> 30);
        const std::int64_t x = std::int64_t{static_cast<std::int32_t>(rounded)} * 65536;
        const std::int64_t y = x - state[0] + (state[1] * 65493) / 65536;
        state = {x, y};
        if (y >= 0x7FFF0000) return 32767;
        if (y < -0x7FFFFFFFll) return -32768;
        return static_cast<std::int16_t>(y / 65536);
    }

    void output_sample() {
        const std::uint64_t span = now - last_out;
        for (std::size_t i = 0; i < 3; ++i) {
            // `levels` are the held levels averaged over the cycles since the previous output, and
            // the accumulators start afresh.
            levels[i] = static_cast<std::int32_t>(accumulators[i] / static_cast<std::int64_t>(span));
            accumulators[i] = 0;
        }
        // The phase is the number of cycles since the last chip sample; it is 0 before any chip
        // sample.
        const std::uint64_t phase = last_chip == 0 ? 0 : now - last_chip;
        if (phase >= filter.phases) throw std::out_of_range("PCM filter phase");
        pmd::StereoSample out;
        const auto s = filter.sums(static_cast<std::uint32_t>(phase));
        out.left = dc_block(s[0], dc[0]);
        out.right = dc_block(s[1], dc[1]);
        last_out = now;
        // The fraction of clock/output_rate carries over in `out_remainder`, so the spacing
        // between outputs never drifts.
        const std::uint64_t t = std::uint64_t{out_remainder} + clock;
        out_total += t / pmd::output_rate;
        out_remainder = static_cast<std::uint32_t>(t % pmd::output_rate);
        next_out = out_total + (out_remainder != 0 ? 1 : 0);
        output.push_back(out);
    }

    void advance(std::uint64_t target) {
        // The target may not lie behind `now`, more than `max_cycle_step` ahead, or within
        // `cycle_headroom` of the 64-bit limit.
        if (target < now || target - now > pmd::max_cycle_step ||
            target > std::numeric_limits<std::uint64_t>::max() - pmd::cycle_headroom)
            throw std::invalid_argument("PCM cycle step");
        while (now < target) {
            // The next stop is the earliest of the target, the next chip sample, the next output
            // and any armed timer deadline.
            std::uint64_t event = std::min({target, next_chip, next_out});
            for (const std::uint64_t d : chip_timers) {
                if (d != 0 && d < event) event = d;
            }
            const auto elapsed = static_cast<std::int64_t>(event - now);
            // `held` stays constant between events, so multiplying by the elapsed cycles
            // integrates it exactly.
            for (std::size_t i = 0; i < 3; ++i) accumulators[i] += std::int64_t{held[i]} * elapsed;
            now = event;
            // On a shared cycle the chip sample comes first, then timers, then the output; an
            // output coinciding with a chip sample therefore sees that sample at phase 0.
            if (now == next_chip) chip_sample();
            for (std::uint32_t timer = 0; timer < 2; ++timer) {
                if (chip_timers[timer] != now) continue;
                chip_timers[timer] = 0;
                core().timer_expired(timer);
            }
            if (now == next_out) output_sample();
        }
    }

    pmd::Board board;
    std::uint32_t clock;
    std::uint32_t step;
    std::vector<std::uint8_t> rhythm_rom;
    std::unique_ptr<opn::Ym2203> ym2203;
    std::unique_ptr<opn::Ym2608> ym2608;
    ReferenceSsg ssg;
    std::uint64_t now = 0;
    std::uint64_t next_chip = 0;
    std::uint64_t next_out = 0;
    std::uint64_t out_total = 0;
    std::uint32_t out_remainder = 0;
    std::uint64_t last_out = 0;
    std::uint64_t last_chip = 0;
    // Absolute timer deadlines in cycles; 0 means not armed.
    std::array<std::uint64_t, 2> chip_timers{};
    // Levels between chip samples: left, right and the SSG mix.
    std::array<std::int32_t, 3> held{};
    std::array<std::int32_t, 3> levels{};
    std::array<std::int64_t, 3> accumulators{};
    std::array<std::array<std::int64_t, 2>, 2> dc{};
    pmd::PcmFilter filter;
    std::vector<pmd::StereoSample> output;
};

ReferencePcm::ReferencePcm(pmd::Board board, std::uint32_t clock, std::vector<std::uint8_t> rhythm_rom)
    : impl_(std::make_unique<Impl>(board, clock, std::move(rhythm_rom))) {}
ReferencePcm::~ReferencePcm() = default;

void ReferencePcm::write(std::uint64_t cycle, std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    impl_->write(cycle, bank, reg, value);
}
void ReferencePcm::advance_to(std::uint64_t cycle) { impl_->advance(cycle); }
std::uint64_t ReferencePcm::samples() const { return impl_->output.size(); }
// `next_chip` starts at 6×step and grows by one step per chip sample, so next_chip/step − 6 is the
// count generated.
std::uint64_t ReferencePcm::chip_samples() const { return impl_->next_chip / impl_->step - 6; }
std::array<std::int32_t, 3> ReferencePcm::levels() const { return impl_->levels; }
const std::vector<pmd::StereoSample>& ReferencePcm::output() const { return impl_->output; }

}  // namespace vesk::test
