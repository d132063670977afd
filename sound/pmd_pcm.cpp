#include "sound/pmd_pcm.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "sound/opn_chip.hpp"

namespace vesk::portable::pmd {

namespace {

constexpr std::int64_t q30 = std::int64_t{1} << 30;

// Kaiser window's I0 by its power series, stopping once a term no longer counts.
double bessel_i0(double x) {
    const double quarter = x * x / 4;
    double term = quarter;
    double sum = 1 + quarter;
    for (int k = 2; k <= 31; ++k) {
        term *= quarter / (static_cast<double>(k) * k);
        if (term < 1e-16 * sum) break;
        sum += term;
    }
    return sum;
}

// Two doubles; unaligned loads go through memcpy.
using Lanes = double __attribute__((vector_size(16)));

inline Lanes load_lanes(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::int64_t lane_total(Lanes a, Lanes b, Lanes c, Lanes d) {
    const Lanes s = (a + b) + (c + d);
    return static_cast<std::int64_t>(s[0] + s[1]);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_PCM_WIDE_LANES 1

// Four doubles, for processors with AVX2 and FMA (chosen at run time). A fused multiply-add of
// exact integers below 2^53 is as exact as a multiply and an add, so the sums stay bit for bit.
using WideLanes = double __attribute__((vector_size(32)));

__attribute__((target("avx2,fma"))) inline WideLanes load_wide(const double* p) {
    WideLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx2,fma"))) inline std::int64_t wide_total(WideLanes a, WideLanes b, WideLanes c,
                                                                   WideLanes d) {
    const WideLanes s = (a + b) + (c + d);
    return static_cast<std::int64_t>((s[0] + s[1]) + (s[2] + s[3]));
}

__attribute__((target("avx2,fma"))) std::int64_t wide_sum(const double* t, const double* l) {
    WideLanes a{}, b{}, c{}, d{};
    for (std::uint32_t i = 0; i < PcmFilter::length; i += 16) {
        a += load_wide(t + i) * load_wide(l + i);
        b += load_wide(t + i + 4) * load_wide(l + i + 4);
        c += load_wide(t + i + 8) * load_wide(l + i + 8);
        d += load_wide(t + i + 12) * load_wide(l + i + 12);
    }
    return wide_total(a, b, c, d);
}

__attribute__((target("avx2,fma"))) void wide_sums(const double* t, const double* l, const double* r,
                                                   std::int64_t* out) {
    WideLanes la{}, lb{}, lc{}, ld{}, ra{}, rb{}, rc{}, rd{};
    for (std::uint32_t i = 0; i < PcmFilter::length; i += 16) {
        const WideLanes t0 = load_wide(t + i), t1 = load_wide(t + i + 4), t2 = load_wide(t + i + 8),
                        t3 = load_wide(t + i + 12);
        la += t0 * load_wide(l + i);
        lb += t1 * load_wide(l + i + 4);
        lc += t2 * load_wide(l + i + 8);
        ld += t3 * load_wide(l + i + 12);
        ra += t0 * load_wide(r + i);
        rb += t1 * load_wide(r + i + 4);
        rc += t2 * load_wide(r + i + 8);
        rd += t3 * load_wide(r + i + 12);
    }
    out[0] = wide_total(la, lb, lc, ld);
    out[1] = wide_total(ra, rb, rc, rd);
}

// The FM part of one side, or of both, against one row of 48 group taps.
__attribute__((target("avx2,fma"))) std::int64_t wide_group_sum(const double* t, const double* l) {
    WideLanes a{}, b{}, c{};
    for (std::uint32_t i = 0; i < 48; i += 12) {
        a += load_wide(t + i) * load_wide(l + i);
        b += load_wide(t + i + 4) * load_wide(l + i + 4);
        c += load_wide(t + i + 8) * load_wide(l + i + 8);
    }
    return wide_total(a, b, c, WideLanes{});
}

__attribute__((target("avx2,fma"))) void wide_group_sums(const double* t, const double* l, const double* r,
                                                         std::int64_t* out) {
    WideLanes la{}, lb{}, ra{}, rb{};
    for (std::uint32_t i = 0; i < 48; i += 8) {
        const WideLanes t0 = load_wide(t + i), t1 = load_wide(t + i + 4);
        la += t0 * load_wide(l + i);
        lb += t1 * load_wide(l + i + 4);
        ra += t0 * load_wide(r + i);
        rb += t1 * load_wide(r + i + 4);
    }
    out[0] = wide_total(la, lb, WideLanes{}, WideLanes{});
    out[1] = wide_total(ra, rb, WideLanes{}, WideLanes{});
}

bool wide_lanes_available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return available;
}
#else
bool wide_lanes_available() { return false; }
#endif

}  // namespace

PcmFilter::PcmFilter(std::uint32_t clock, std::uint32_t phases_) : phases(phases_), wide_lanes(wide_lanes_available()) {
    if (phases == 0 || clock == 0) throw std::invalid_argument("PCM filter clock");
    const double rate = static_cast<double>(clock) / phases;
    const double cutoff = std::min(0.45 * rate, 20000.0) / rate;
    constexpr double beta = 8.6;
    const double i0_beta = bessel_i0(beta);
    taps.resize(phases);
    taps_.resize(std::size_t{phases} * length);
    std::array<double, length> value{};
    for (std::uint32_t l = 0; l < phases; ++l) {
        double total = 0;
        for (std::uint32_t h = 0; h < length; ++h) {
            const double a = (h - 127.5 + static_cast<double>(l) / phases) * 2 * std::numbers::pi * cutoff;
            const double s = std::fabs(a) < 1e-12 ? 2 * cutoff : 2 * cutoff * std::sin(a) / a;
            const double t = 2.0 * h / (length - 1) - 1;
            const double w = 1 - t * t > 0 ? bessel_i0(beta * std::sqrt(1 - t * t)) / i0_beta : 1 / i0_beta;
            value[h] = s * w;
            total += value[h];
        }
        std::int64_t sum = 0;
        for (std::uint32_t h = 0; h < length; ++h) {
            taps[l][h] = static_cast<std::int32_t>(std::llround(value[h] * static_cast<double>(q30) / total));
            sum += taps[l][h];
        }
        taps[l][128] = static_cast<std::int32_t>(taps[l][128] + (q30 - sum));
        for (std::uint32_t h = 0; h < length; ++h) taps_[std::size_t{l} * length + h] = taps[l][h];
    }
}

void PcmFilter::push(std::int32_t left, std::int32_t right) {
    position = (position + length - 1) % length;
    left_[position] = left_[position + length] = left;
    right_[position] = right_[position + length] = right;
}

std::int64_t PcmFilter::sum_left(std::uint32_t phase) const {
    const double* t = taps_.data() + std::size_t{phase} * length;
    const double* l = left_.data() + position;
#ifdef VESK_PCM_WIDE_LANES
    if (wide_lanes) return wide_sum(t, l);
#endif
    Lanes a{}, b{}, c{}, d{};
    for (std::uint32_t i = 0; i < length; i += 8) {
        a += load_lanes(t + i) * load_lanes(l + i);
        b += load_lanes(t + i + 2) * load_lanes(l + i + 2);
        c += load_lanes(t + i + 4) * load_lanes(l + i + 4);
        d += load_lanes(t + i + 6) * load_lanes(l + i + 6);
    }
    return lane_total(a, b, c, d);
}

std::array<std::int64_t, 2> PcmFilter::sums(std::uint32_t phase) const {
    const double* t = taps_.data() + std::size_t{phase} * length;
    const double* l = left_.data() + position;
    const double* r = right_.data() + position;
#ifdef VESK_PCM_WIDE_LANES
    if (wide_lanes) {
        std::array<std::int64_t, 2> out{};
        wide_sums(t, l, r, out.data());
        return out;
    }
#endif
    Lanes la{}, lb{}, lc{}, ld{}, ra{}, rb{}, rc{}, rd{};
    for (std::uint32_t i = 0; i < length; i += 8) {
        const Lanes t0 = load_lanes(t + i), t1 = load_lanes(t + i + 2), t2 = load_lanes(t + i + 4),
                    t3 = load_lanes(t + i + 6);
        la += t0 * load_lanes(l + i);
        lb += t1 * load_lanes(l + i + 2);
        lc += t2 * load_lanes(l + i + 4);
        ld += t3 * load_lanes(l + i + 6);
        ra += t0 * load_lanes(r + i);
        rb += t1 * load_lanes(r + i + 2);
        rc += t2 * load_lanes(r + i + 4);
        rd += t3 * load_lanes(r + i + 6);
    }
    return {lane_total(la, lb, lc, ld), lane_total(ra, rb, rc, rd)};
}

// The filter's input split in two. The mix of each chip sample is an FM (and rhythm) part plus an
// SSG part, each truncated on its own, and the dot product is linear in exact integers, so the two
// parts are filtered apart and added:
// - The FM part changes only with an FM sample, every 6 chip samples, so the window of 256 holds at
//   most 44 values. Their taps are summed beforehand per phase and per place of the newest chip
//   sample within its FM sample: 48 products (the last ones zero) instead of 256.
// - The SSG part stays the same for long runs of chip samples. The chip reports it run by run,
//   and a run weighs its value by a difference of two prefix sums of the phase's taps.
struct SplitFilter {
    static constexpr std::uint32_t chips_per_fm = 6;
    static constexpr std::uint32_t groups = 48;  // FM values one window touches (44), in whole lanes
    static constexpr std::uint32_t run_capacity = 512;  // more than the 257 runs one window can touch
    static constexpr std::uint64_t before_first = PcmFilter::length;  // run starts count from chip -256

    explicit SplitFilter(const PcmFilter& filter) : phases(filter.phases), wide_lanes(filter.wide_lanes) {
        group_taps.assign(std::size_t{phases} * chips_per_fm * groups, 0.0);
        prefix.assign(std::size_t{phases} * (PcmFilter::length + 1), 0);
        for (std::uint32_t p = 0; p < phases; ++p) {
            for (std::uint32_t a = 0; a < chips_per_fm; ++a) {
                double* row = group_taps.data() + (std::size_t{p} * chips_per_fm + a) * groups;
                for (std::uint32_t i = 0; i < PcmFilter::length; ++i)
                    row[i <= a ? 0 : (i - a - 1) / chips_per_fm + 1] += filter.taps[p][i];
            }
            std::int64_t* sums = prefix.data() + std::size_t{p} * (PcmFilter::length + 1);
            for (std::uint32_t i = 0; i < PcmFilter::length; ++i) sums[i + 1] = sums[i] + filter.taps[p][i];
        }
        run_start[0] = 0;  // silence before the first chip sample
    }

    void push_fm(std::int32_t left, std::int32_t right) {
        fm_position = (fm_position + groups - 1) % groups;
        fm_left[fm_position] = fm_left[fm_position + groups] = left;
        fm_right[fm_position] = fm_right[fm_position + groups] = right;
    }

    // Chip samples from `first` on, `count` of them, carry SSG part `value`.
    void push_ssg(std::uint64_t first, std::uint64_t count, std::int32_t value) {
        if (value != run_value[newest]) {
            newest = (newest + 1) % run_capacity;
            run_start[newest] = first + before_first;
            run_value[newest] = value;
            ++runs;
        }
        // Runs that end before the window of the newest chip sample are dropped.
        const std::uint64_t last = first + count - 1 + before_first;
        std::uint32_t oldest = (newest + run_capacity + 1 - runs) % run_capacity;
        while (runs > 1 && run_start[(oldest + 1) % run_capacity] + (PcmFilter::length - 1) <= last) {
            oldest = (oldest + 1) % run_capacity;
            --runs;
        }
    }

    // Sum over i of filter input[newest - i] x taps[phase][i] for the FM parts of both sides, where
    // the newest chip sample is the `place`-th (0..5) of its FM sample.
    // With `both` clear only the left side is summed (the OPN's sides are the same).
    std::array<std::int64_t, 2> fm_sums(std::uint32_t phase, std::uint32_t place, bool both) const {
        const double* t = group_taps.data() + (std::size_t{phase} * chips_per_fm + place) * groups;
        const double* l = fm_left.data() + fm_position;
        const double* r = fm_right.data() + fm_position;
        std::array<std::int64_t, 2> out{};
#ifdef VESK_PCM_WIDE_LANES
        if (wide_lanes) {
            if (both) {
                wide_group_sums(t, l, r, out.data());
            } else {
                out[0] = wide_group_sum(t, l);
            }
            return out;
        }
#endif
        Lanes la{}, lb{}, ra{}, rb{};
        for (std::uint32_t k = 0; k < groups; k += 4) {
            const Lanes t0 = load_lanes(t + k), t1 = load_lanes(t + k + 2);
            la += t0 * load_lanes(l + k);
            lb += t1 * load_lanes(l + k + 2);
            ra += t0 * load_lanes(r + k);
            rb += t1 * load_lanes(r + k + 2);
        }
        out[0] = lane_total(la, lb, Lanes{}, Lanes{});
        out[1] = lane_total(ra, rb, Lanes{}, Lanes{});
        return out;
    }

    std::int64_t ssg_sum(std::uint32_t phase, std::uint64_t chips) const {
        const std::int64_t* sums = prefix.data() + std::size_t{phase} * (PcmFilter::length + 1);
        const std::uint64_t last = chips - 1 + before_first;
        std::int64_t total = 0;
        std::uint32_t from = 0;  // window index where the newer runs end
        for (std::uint32_t r = newest;; r = (r + run_capacity - 1) % run_capacity) {
            const std::uint64_t start = run_start[r];
            if (start + (PcmFilter::length - 1) <= last) {
                total += run_value[r] * (sums[PcmFilter::length] - sums[from]);
                return total;
            }
            const auto to = static_cast<std::uint32_t>(last - start + 1);
            total += run_value[r] * (sums[to] - sums[from]);
            from = to;
        }
    }

    std::uint32_t phases;
    bool wide_lanes;
    std::vector<double> group_taps;  // phases x 6 rows of 48
    std::vector<std::int64_t> prefix;  // phases rows of 257: sums of the first i taps
    alignas(16) std::array<double, 2 * groups> fm_left{};  // each FM value twice, as the rings
    alignas(16) std::array<double, 2 * groups> fm_right{};
    std::uint32_t fm_position = 0;
    std::array<std::uint64_t, run_capacity> run_start{};
    std::array<std::int64_t, run_capacity> run_value{};
    std::uint32_t newest = 0;
    std::uint32_t runs = 1;
};

struct OpnPcm::Impl final : opn::ChipHost {
    Impl(Board board_, std::uint32_t clock_, std::vector<std::uint8_t> rom, SampleCallback callback)
        : board(checked(board_, clock_, rom)),
          clock(clock_),
          step(board == Board::opn ? 12 : 24),
          rhythm_rom(std::move(rom)),
          on_sample(std::move(callback)),
          filter(clock, step),
          split(filter) {
        if (board == Board::opn) {
            ym2203 = std::make_unique<opn::Ym2203>(*this);
        } else {
            ym2608 = std::make_unique<opn::Ym2608>(*this);
        }
        core().set_fidelity(opn::Fidelity::medium);
        core().reset();
        fm_step = SplitFilter::chips_per_fm * step;
        next_fm = fm_step;
        for (std::uint32_t c = 0; c < fm_step; ++c) chip_after_fm[c] = static_cast<std::uint8_t>(c / step);
        out_total = clock / output_rate;
        out_remainder = clock % output_rate;
        next_out = out_total + (out_remainder != 0 ? 1 : 0);
    }

    static Board checked(Board board, std::uint32_t clock, const std::vector<std::uint8_t>& rom) {
        if (static_cast<std::uint32_t>(board) > 2) throw std::invalid_argument("PCM board");
        if (clock < output_rate || clock > max_cycle_step) throw std::invalid_argument("PCM master frequency");
        if (rom.size() != rhythm_rom_size && (board != Board::opn || !rom.empty()))
            throw std::invalid_argument("OPNA rhythm ROM size");
        return board;
    }

    opn::OpnCore& core() {
        return ym2203 ? static_cast<opn::OpnCore&>(*ym2203) : static_cast<opn::OpnCore&>(*ym2608);
    }

    void set_timer(std::uint32_t timer, std::int32_t duration) override {
        chip_timers.at(timer) = duration < 0 ? 0 : now + static_cast<std::uint64_t>(duration);
    }

    std::uint8_t external_read(opn::Access access, std::uint32_t address) override {
        if (access == opn::Access::adpcm_a) return rhythm_rom.empty() ? 0 : rhythm_rom[address & 0x1FFF];
        if (access == opn::Access::adpcm_b) throw std::runtime_error("external ADPCM memory not installed");
        return 0;
    }

    void write(std::uint64_t cycle, std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
        advance(cycle);
        if (bank > 1) throw std::invalid_argument("PCM register bank");
        const bool prescaler = bank == 0 && reg >= 0x2D && reg <= 0x2F;
        if (prescaler) throw std::invalid_argument("PCM prescaler not default");
        if (bank == 0 && reg < 0x10) run_ssg();  // the SSG runs behind until a write needs it
        if (ym2203) {
            if (bank == 1) return;
            ym2203->write_address(reg);
            ym2203->write_data(value);
        } else {
            ym2608->write(2u * bank, reg);
            ym2608->write(2u * bank + 1, value);
        }
        if (bank == 0 && reg == 0x28 && (value & 3) != 3)
            core().prepare_channel((value & 3u) + (ym2608 && (value & 4) != 0 ? 3u : 0u));
    }

    // Chip samples up to `now`: six for every FM sample but the last, and those since it.
    std::uint64_t chip_count() const {
        if (fm_samples == 0) return 0;
        return SplitFilter::chips_per_fm * (fm_samples - 1) + 1 + chip_after_fm[now - last_fm];
    }

    // One FM sample, the first of six chip samples that carry its value.
    void fm_sample() {
        core().fm_sample();
        if (ym2203) {
            const std::int32_t fm = ym2203->fm();
            held_fm = {fm, fm};
            split.push_fm(fm / 2, 0);
        } else {
            held_fm = {ym2608->left(), ym2608->right()};
            split.push_fm(held_fm[0], held_fm[1]);
        }
        ++fm_samples;
        last_fm = now;
        next_fm += fm_step;
    }

    // Runs the SSG through every chip sample up to `now`.
    void run_ssg() { run_ssg(chip_count()); }
    void run_ssg(std::uint64_t due) {
        while (ssg_samples < due) {
            std::array<std::int32_t, 3> v{};
            const std::uint64_t count =
                core().run_ssg(static_cast<std::uint32_t>(std::min<std::uint64_t>(due - ssg_samples, 1u << 16)), v);
            const std::int32_t sum = v[0] + v[1] + v[2];
            const std::int32_t held = ym2203 ? sum : sum * 2 / 3;
            // The level: the previous value up to this run, then this value up to its last sample.
            const std::uint64_t first_cycle = (ssg_samples + SplitFilter::chips_per_fm) * step;
            const std::uint64_t last_cycle = first_cycle + (count - 1) * step;
            ssg_accumulator += std::int64_t{held_ssg} * static_cast<std::int64_t>(first_cycle - ssg_accumulated) +
                               std::int64_t{held} * static_cast<std::int64_t>(last_cycle - first_cycle);
            ssg_accumulated = last_cycle;
            held_ssg = held;
            split.push_ssg(ssg_samples, count, ym2203 ? (5 * held) / 36 : (5 * held) / 24);
            ssg_samples += count;
        }
    }

    static std::int16_t dc_block(std::int64_t sum, std::array<std::int64_t, 2>& state) {
        // Round to nearest (halves away from zero), keep 32 bits, then 16.16 fixed point.
        const std::int64_t rounded = sum >= 0 ? (sum + q30 / 2) >> 30 : -((-sum + q30 / 2) >> 30);
        const std::int64_t x = std::int64_t{static_cast<std::int32_t>(rounded)} * 65536;
        const std::int64_t y = x - state[0] + (state[1] * 65493) / 65536;
        state = {x, y};
        if (y >= 0x7FFF0000) return 32767;
        if (y < -0x7FFFFFFFll) return -32768;
        return static_cast<std::int16_t>(y / 65536);
    }

    void output_sample() {
        const std::uint64_t chips = chip_count();
        run_ssg(chips);
        // An output interval spans at most ceil(clock / 48000) cycles and every held value stays
        // within 3 x 16,382, so the sums fit in 32 bits.
        const auto span = static_cast<std::int32_t>(now - last_out);
        ssg_accumulator += std::int64_t{held_ssg} * static_cast<std::int64_t>(now - ssg_accumulated);
        ssg_accumulated = now;
        levels = {static_cast<std::int32_t>(fm_accumulators[0]) / span,
                  static_cast<std::int32_t>(fm_accumulators[1]) / span,
                  static_cast<std::int32_t>(ssg_accumulator) / span};
        fm_accumulators = {};
        ssg_accumulator = 0;
        StereoSample out;
        std::int64_t left = 0;
        std::int64_t right = 0;
        if (chips != 0) {
            const std::uint32_t place = chip_after_fm[now - last_fm];
            const std::uint64_t phase = now - last_fm - std::uint64_t{place} * step;
            if (phase >= filter.phases) throw std::out_of_range("PCM filter phase");
            const auto p = static_cast<std::uint32_t>(phase);
            const std::int64_t ssg = split.ssg_sum(p, chips);
            const std::array<std::int64_t, 2> fm = split.fm_sums(p, place, ym2608 != nullptr);
            left = fm[0] + ssg;
            // The OPN's two sides are the same.
            right = ym2203 ? left : fm[1] + ssg;
        }
        out.left = dc_block(left, dc[0]);
        out.right = dc_block(right, dc[1]);
        ++produced;
        last_out = now;
        const std::uint32_t t = out_remainder + clock;
        out_total += t / output_rate;
        out_remainder = t % output_rate;
        next_out = out_total + (out_remainder != 0 ? 1 : 0);
        if (on_sample) on_sample(out);
    }

    void advance(std::uint64_t target) {
        if (target < now || target - now > max_cycle_step ||
            target > std::numeric_limits<std::uint64_t>::max() - cycle_headroom)
            throw std::invalid_argument("PCM cycle step");
        while (now < target) {
            std::uint64_t event = std::min({target, next_fm, next_out});
            for (const std::uint64_t d : chip_timers) {
                if (d != 0 && d < event) event = d;
            }
            const auto elapsed = static_cast<std::int64_t>(event - now);
            fm_accumulators[0] += std::int64_t{held_fm[0]} * elapsed;
            fm_accumulators[1] += std::int64_t{held_fm[1]} * elapsed;
            now = event;
            if (now == next_fm) fm_sample();
            for (std::uint32_t timer = 0; timer < 2; ++timer) {
                if (chip_timers[timer] != now) continue;
                chip_timers[timer] = 0;  // the chip asks again for its next period
                core().timer_expired(timer);
            }
            if (now == next_out) output_sample();
        }
    }

    Board board;
    std::uint32_t clock;
    std::uint32_t step;
    std::vector<std::uint8_t> rhythm_rom;
    SampleCallback on_sample;
    std::unique_ptr<opn::Ym2203> ym2203;
    std::unique_ptr<opn::Ym2608> ym2608;
    std::uint64_t now = 0;
    std::uint64_t fm_step = 0;  // cycles between FM samples
    std::array<std::uint8_t, 6 * 24> chip_after_fm{};  // cycles since an FM sample to chip samples since it
    std::uint64_t next_fm = 0;  // the first chip sample is the first FM sample
    std::uint64_t fm_samples = 0;
    std::uint64_t last_fm = 0;
    std::uint64_t ssg_samples = 0;  // chip samples the SSG has run through
    std::uint64_t next_out = 0;
    std::uint64_t out_total = 0;
    std::uint32_t out_remainder = 0;
    std::uint64_t produced = 0;
    std::uint64_t last_out = 0;
    std::array<std::uint64_t, 2> chip_timers{};
    std::array<std::int32_t, 2> held_fm{};
    std::int32_t held_ssg = 0;
    std::uint64_t ssg_accumulated = 0;  // cycle up to which the SSG level is summed
    std::array<std::int32_t, 3> levels{};
    std::array<std::int64_t, 2> fm_accumulators{};
    std::int64_t ssg_accumulator = 0;
    std::array<std::array<std::int64_t, 2>, 2> dc{};  // per channel: previous input, previous output
    PcmFilter filter;  // the taps
    SplitFilter split;
};

OpnPcm::OpnPcm(Board board, std::uint32_t clock, std::vector<std::uint8_t> rhythm_rom, SampleCallback on_sample)
    : impl_(std::make_unique<Impl>(board, clock, std::move(rhythm_rom), std::move(on_sample))) {}

OpnPcm::~OpnPcm() = default;

void OpnPcm::write(std::uint64_t cycle, FmWrite w) { impl_->write(cycle, w.bank, w.reg, w.value); }
void OpnPcm::write(std::uint64_t cycle, SsgWrite w) { impl_->write(cycle, 0, w.reg, w.value); }
void OpnPcm::advance_to(std::uint64_t cycle) { impl_->advance(cycle); }
std::uint64_t OpnPcm::cycles() const { return impl_->now; }
std::uint64_t OpnPcm::samples() const { return impl_->produced; }
std::uint64_t OpnPcm::chip_samples() const { return impl_->chip_count(); }
std::array<std::int32_t, 3> OpnPcm::levels() const { return impl_->levels; }

PcmPlayer::PcmPlayer(Board board, std::uint32_t clock, std::vector<std::uint8_t> rhythm_rom, SampleCallback on_sample,
                     TimerEpoch epoch)
    : pcm(board, clock, std::move(rhythm_rom), std::move(on_sample)) {
    player = std::make_unique<ClockedPlayer>(
        board, clock,
        [this](FmWrite w) {
            if (!player) throw std::logic_error("PCM write before resident clock construction");
            pcm.write(player->now(), w);
        },
        [this](SsgWrite w) {
            if (!player) throw std::logic_error("SSG write before resident clock construction");
            pcm.write(player->now(), w);
        },
        epoch);
    if (epoch == TimerEpoch::player) {
        for (const FmWrite w : {FmWrite{0, 0x29, 0x83}, FmWrite{0, 0x24, 0x00}, FmWrite{0, 0x25, 0x00},
                                FmWrite{0, 0x26, 0xC8}, FmWrite{0, 0x27, 0x3F}})
            pcm.write(0, w);
    }
}

PcmPlayer::~PcmPlayer() { player.reset(); }

void PcmPlayer::initialize(FmWrite w) {
    if (player->now() != 0) throw std::logic_error("PCM initialization after epoch zero");
    player->initialize(w);
    pcm.write(0, w);
}

void PcmPlayer::advance_ns(std::uint64_t ns) {
    player->advance_ns(ns);
    pcm.advance_to(player->now());
}

void PcmPlayer::advance_cycles(std::uint64_t cycles) {
    player->advance_cycles(cycles);
    pcm.advance_to(player->now());
}

}  // namespace vesk::portable::pmd
