// The chip driven the way the sound bridge drives it: on an exact master-cycle
// clock, with chip samples every `sample_step` cycles from cycle 72 (144),
// the chip's own timers expiring at the deadlines it asked for, and register
// writes landing after the chip has been brought to their cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sound/opn_test_rig.hpp"
#include "support/expect_throw.hpp"

namespace vesk::test {
namespace {

using opn_rig::Chip;
namespace opn = vesk::portable::opn;

struct Write {
    uint32_t bank;
    uint8_t reg;
    uint8_t value;
};

// A clocked host with the bridge's schedule. A timer whose expiry the chip
// neither re-arms nor stops would leave a stale deadline (and spin the
// bridge's loop): that is recorded as a failure.
class ClockedHost : public opn::ChipHost {
public:
    explicit ClockedHost(Chip chip) {
        if (chip == Chip::ym2203) {
            // Exactly one of the two chip pointers is ever set, and everything else dispatches on
            // which one it is.
            opn_ = std::make_unique<opn::Ym2203>(*this);
        } else {
            opna_ = std::make_unique<opn::Ym2608>(*this);
        }
        core().set_fidelity(opn::Fidelity::medium);
        core().reset();
        step_ = core().sample_step();
        // The first chip sample lands at six sample steps, and later ones follow every step.
        next_chip_ = 6ull * step_;
    }

    void set_timer(uint32_t timer, int32_t duration) override {
        if (timer > 1) {
            ADD_FAILURE() << "timer " << timer << " requested";
            return;
        }
        // A negative duration stops the timer. Any other duration becomes an absolute cycle, and
        // advance_to compares that cycle against now.
        deadline[timer] = duration < 0 ? 0 : now + static_cast<uint64_t>(duration);
        ++requests[timer];
    }

    uint8_t external_read(opn::Access access, uint32_t address) override {
        // ADPCM-A reads wrap into an 8 KiB rom, and they read 0 when no rom is installed.
        if (access == opn::Access::adpcm_a) return rom.empty() ? 0 : rom[address & 0x1FFF];
        // ADPCM-B reads always throw, so a chip that starts memory playback fails visibly.
        if (access == opn::Access::adpcm_b) throw std::runtime_error("external ADPCM memory not installed");
        return 0;
    }

    opn::OpnCore& core() { return opn_ ? static_cast<opn::OpnCore&>(*opn_) : static_cast<opn::OpnCore&>(*opna_); }

    void advance_to(uint64_t target) {
        ASSERT_GE(target, now);
        while (now < target) {
            // The next event is the nearest of the target, the next chip sample and any armed
            // deadline. A stopped timer (0) is skipped.
            uint64_t event = std::min(target, next_chip_);
            for (uint64_t d : deadline) {
                if (d != 0) event = std::min(event, d);
            }
            now = event;
            // A sample due at this cycle is generated before any timer expiring at the same cycle.
            // Timers then expire in the order 0 then 1, and tests compare against that order.
            if (now == next_chip_) {
                chip_sample();
                next_chip_ += step_;
            }
            for (uint32_t t = 0; t < 2; ++t) {
                if (deadline[t] != now) continue;
                const uint32_t before = requests[t];
                core().timer_expired(t);
                expiries.emplace_back(t, now);
                // The chip must answer an expiry by calling set_timer again with a deadline past
                // now.
                if (requests[t] == before || deadline[t] == now) {
                    ADD_FAILURE() << "timer " << t << " expired at " << now << " and was left stale";
                    deadline[t] = 0;
                }
            }
        }
    }

    void write(uint64_t cycle, const Write& w) {
        advance_to(cycle);
        if (opn_) {
            if (w.bank == 1) return;  // the YM2203 has no second bank
            opn_->write_address(w.reg);
            opn_->write_data(w.value);
        } else {
            // On the YM2608, bank b uses ports 2b for the address and 2b+1 for the data.
            opna_->write(2 * w.bank, w.reg);
            opna_->write(2 * w.bank + 1, w.value);
        }
        // For register 0x28, the low two bits pick channel 0 to 2, and 3 picks none. On the
        // YM2608, bit 2 adds 3, so 0x16 prepares channel 5. prepare_channel runs only after the
        // write.
        if (w.bank == 0 && w.reg == 0x28 && (w.value & 3) != 3) {
            core().prepare_channel((w.value & 3u) + (opna_ && (w.value & 4) ? 3u : 0u));
        }
    }

    uint64_t now = 0;
    std::array<uint64_t, 2> deadline{};  // 0 = off
    std::array<uint32_t, 2> requests{};
    std::vector<std::pair<uint32_t, uint64_t>> expiries;
    std::vector<uint8_t> rom;
    uint64_t chip_samples = 0;
    int32_t loudest_mix = 0;  // largest |left| or |right| of the bridge's mix

private:
    void chip_sample() {
        ++chip_samples;
        int32_t left = 0, right = 0;
        if (opn_) {
            opn::Ym2203Output o;
            opn_->generate(o);
            // On the YM2203, the FM output is halved and 5/36 of the summed SSG channels is added
            // to both sides. On the YM2608, 5/24 of the SSG output is added to each side.
            left = right = o.fm / 2 + (5 * (o.ssg_a + o.ssg_b + o.ssg_c)) / 36;
        } else {
            opn::Ym2608Output o;
            opna_->generate(o);
            left = o.left + (5 * o.ssg) / 24;
            right = o.right + (5 * o.ssg) / 24;
        }
        // Only the peak magnitude is kept; the tests compare it with 0 or with an exact full-scale
        // value.
        loudest_mix = std::max({loudest_mix, std::abs(left), std::abs(right)});
    }

    std::unique_ptr<opn::Ym2203> opn_;
    std::unique_ptr<opn::Ym2608> opna_;
    uint32_t step_ = 0;
    uint64_t next_chip_ = 0;
};

// The resident driver's installation writes for board 0, 1 or 2.
std::vector<Write> installation(uint32_t board) {
    // Board 0 is the YM2203, and boards 1 and 2 are the YM2608. The totals are 36, 70 and 56
    // writes, and the schedule test asserts these counts.
    std::vector<Write> w;
    const bool opna = board != 0;
    // Only board 1 starts with the bank-1 ADPCM sequence, which adds 16 writes.
    if (board == 1) {
        w.push_back({0, 0x29, 0x83});
        const uint8_t adpcm[][2] = {{0x00, 0x01}, {0x10, 0x17}, {0x10, 0x80}, {0x00, 0x60}, {0x01, 0x02},
                                    {0x0C, 0xFF}, {0x0D, 0xFF}, {0x02, 0xFF}, {0x03, 0x1F}, {0x04, 0xFF},
                                    {0x05, 0xFF}, {0x08, 0x00}, {0x10, 0x00}, {0x10, 0x80}, {0x00, 0x01}};
        for (const auto& a : adpcm) w.push_back({1, a[0], a[1]});
    }
    const uint8_t head[][2] = {{0x07, 0x3F}, {0x29, 0x00}, {0x24, 0x00}, {0x25, 0x00}, {0x26, 0x00}, {0x27, 0x3F},
                               {0x29, 0x83}, {0x06, 0x00}, {0xB4, 0xC0}, {0xB5, 0xC0}, {0xB6, 0xC0}};
    for (const auto& a : head) w.push_back({0, a[0], a[1]});
    if (opna) {
        for (uint8_t r : {0xB4, 0xB5, 0xB6}) w.push_back({1, r, 0xC0});
    }
    w.push_back({0, 0x22, 0x00});
    if (!opna) {
        // These bank-1 writes still count toward board 0's 36, though ClockedHost drops them for
        // the YM2203.
        w.push_back({1, 0x10, 0x80});
        w.push_back({1, 0x10, 0x18});
    } else {
        w.push_back({0, 0x10, 0xFF});
        w.push_back({0, 0x11, 0x30});
    }
    w.push_back({0, 0x07, 0xBF});
    const uint8_t release[] = {0x80, 0x81, 0x82, 0x84, 0x85, 0x86, 0x88, 0x89, 0x8A, 0x8C, 0x8D, 0x8E};
    for (uint32_t bank = 0; bank < (opna ? 2u : 1u); ++bank) {
        for (uint8_t r : release) w.push_back({bank, r, 0xFF});
    }
    for (uint8_t k : {0, 1, 2}) w.push_back({0, 0x28, k});
    if (opna) {
        for (uint8_t k : {4, 5, 6}) w.push_back({0, 0x28, k});
    }
    w.push_back({0, 0x07, 0xBF});
    if (board == 2) {
        w.push_back({1, 0x10, 0x80});
        w.push_back({1, 0x10, 0x18});
    }
    const uint8_t tail[][2] = {{0x26, 0xC8}, {0x25, 0x00}, {0x24, 0x00}, {0x27, 0x3F}, {0x29, 0x83}};
    for (const auto& a : tail) w.push_back({0, a[0], a[1]});
    return w;
}

// The driver's timer model: both timers on master-cycle deadlines, timer B's
// first period shortened by the phase of the divide-by-16 divider.
struct TimerModel {
    uint64_t prescale;
    uint64_t now = 0;
    uint64_t a = 0, b = 0;  // deadlines, 0 = stopped
    uint8_t reg24 = 0, reg25 = 0, reg26 = 0, reg27 = 0;
    uint8_t status = 0;

    // The 10-bit count is reg24 times 4 plus the low two bits of reg25. A count of 0 gives 1024 ×
    // 72 = 73,728 cycles at prescale 72.
    uint64_t period_a() const { return prescale * (1024 - (reg24 * 4u + (reg25 & 3u))); }
    // Register value 0xC8 leaves 56 counts, which is 72 × 16 × 56 = 64,512 cycles at prescale 72.
    uint64_t period_b() const { return prescale * 16 * (256u - reg26); }

    void write(uint8_t reg, uint8_t value) {
        switch (reg) {
        case 0x24: reg24 = value; break;
        case 0x25: reg25 = value; break;
        case 0x26: reg26 = value; break;
        case 0x27:
            reg27 = value;
            // Bit 4 clears flag A (bit 0), and bit 5 clears flag B (bit 1).
            if (value & 0x10) status &= 2;
            if (value & 0x20) status &= 1;
            if (!(value & 1)) a = 0;
            else if (a == 0) a = now + period_a();
            if (!(value & 2)) b = 0;
            else if (b == 0) b = now + period_b() - prescale * ((now / prescale) % 16);
            break;
        default: break;
        }
    }

    // Every expiry up to and including target re-arms one period later, using the registers as
    // they stand. Bits 2 and 3 of reg27 decide whether an expiry sets its flag.
    void advance_to(uint64_t target) {
        for (;;) {
            uint64_t next = UINT64_MAX;
            if (a != 0) next = a;
            if (b != 0) next = std::min(next, b);
            if (next > target) break;
            now = next;
            if (a == now) {
                a += period_a();
                if (reg27 & 4) status |= 1;
            }
            if (b == now) {
                b += period_b();
                if (reg27 & 8) status |= 2;
            }
        }
        now = target;
    }
};

constexpr Chip kChips[] = {Chip::ym2203, Chip::ym2608};

TEST(OpnBridge, InstallationTimersExpireOnTheDriversSchedule) {
    struct Case {
        uint32_t board;
        Chip chip;
        std::size_t writes;
        uint64_t clock;
        uint64_t prescale;
    };
    // Each clock is one second of master cycles, and the prescale is clock divided by 55,466.67 in
    // both cases: 72 and 144.
    const Case cases[] = {{0, Chip::ym2203, 36, 3993600, 72},
                          {1, Chip::ym2608, 70, 7987200, 144},
                          {2, Chip::ym2608, 56, 7987200, 144}};
    for (const auto& c : cases) {
        const auto writes = installation(c.board);
        ASSERT_EQ(writes.size(), c.writes) << "board " << c.board;
        ClockedHost host(c.chip);
        // All writes land at cycle 0, so the divider phase is 0 and timer B's first period is not
        // shortened.
        for (const Write& w : writes) host.write(0, w);
        host.advance_to(c.clock);  // one second

        // Timer A with count 0; timer B first with the value 0 it was started
        // with, then with 0xC8.
        std::vector<std::pair<uint32_t, uint64_t>> expected;
        // Timer A is left at count 0, so it expires every 1024 prescale units.
        for (uint64_t t = 1024 * c.prescale; t <= c.clock; t += 1024 * c.prescale) expected.emplace_back(0, t);
        // B's first period used register 0x26 = 0 when it was started. Each later period uses the
        // 0xC8 written afterwards, which is 56 counts.
        for (uint64_t t = 16 * 256 * c.prescale; t <= c.clock; t += 16 * 56 * c.prescale) expected.emplace_back(1, t);
        // stable_sort keeps A ahead of B at equal cycles, matching the host's expiry order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.second < y.second; });
        EXPECT_EQ(host.expiries, expected) << "board " << c.board;
        EXPECT_EQ(host.expiries.front(), (std::pair<uint32_t, uint64_t>{0, 1024 * c.prescale}));
        // 294912 / 72 = 4096 = 16 × 256, which is B's first expiry. It must occur exactly once.
        EXPECT_EQ(std::count(host.expiries.begin(), host.expiries.end(), std::pair<uint32_t, uint64_t>{1, 294912 * c.prescale / 72}), 1);
        // The final 0x27 write enables both flags, and nothing clears them later.
        EXPECT_EQ(host.core().read_status(), 3) << "board " << c.board;
        // Samples fall at 6, 7, 8 … steps up to the clock, which gives this count.
        EXPECT_EQ(host.chip_samples, (c.clock - 6 * host.core().sample_step()) / host.core().sample_step() + 1);
        EXPECT_EQ(host.loudest_mix, 0) << "the installation leaves every source silent";
    }
}

TEST(OpnBridge, ChipTimersAndFlagsAgreeWithTheDriversTimerModel) {
    // Random timer writes at random cycles, some mid-way through timer B's
    // divider, some restarting or stopping running timers.
    for (Chip chip : kChips) {
        // Fixed seeds keep each chip's sequence repeatable.
        std::mt19937 random(chip == Chip::ym2203 ? 11 : 12);
        ClockedHost host(chip);
        TimerModel model{chip == Chip::ym2203 ? 72u : 144u};
        // The YM2608 gets the same 0x29 write the installation makes before touching the timers.
        if (chip == Chip::ym2608) host.write(0, {0, 0x29, 0x83});
        uint64_t cycle = 0;
        for (int i = 0; i < 3000; ++i) {
            // Every seventh gap can reach 100,000 cycles, long enough for many expiries, and the
            // rest stay under 3,000.
            cycle += random() % (i % 7 == 0 ? 100000 : 3000);
            const uint8_t reg = static_cast<uint8_t>(0x24 + random() % 4);
            uint8_t value = static_cast<uint8_t>(random());
            if (reg == 0x24 || reg == 0x26) value |= 0xC0;  // short periods: many expiries
            if (reg == 0x27) value &= 0x3F;                   // no CSM
            host.write(cycle, {0, reg, value});
            model.advance_to(cycle);
            model.write(reg, value);
            // After each write, the chip's deadlines and flags must equal the model's exactly, so
            // one divergence stops the run.
            ASSERT_EQ(host.deadline[0], model.a) << opn_rig::chip_name(chip) << " write " << i;
            ASSERT_EQ(host.deadline[1], model.b) << opn_rig::chip_name(chip) << " write " << i;
            ASSERT_EQ(host.core().read_status(), model.status) << opn_rig::chip_name(chip) << " write " << i;
        }
        EXPECT_GT(host.expiries.size(), 1000u) << host.expiries.size();
    }
}

TEST(OpnBridge, Ym2203MixOfEverythingAtFullScaleFitsSixteenBits) {
    // All three channels with four full carriers (the FM sum clamps) and all
    // three SSG channels held high at level 15: 16,383 + 6,825.
    ClockedHost host(Chip::ym2203);
    uint64_t cycle = 0;
    for (uint8_t c = 0; c < 3; ++c) {
        for (uint8_t slot = 0; slot < 16; slot += 4) {
            host.write(cycle, {0, static_cast<uint8_t>(0x30 + slot + c), 0x01});
            host.write(cycle, {0, static_cast<uint8_t>(0x40 + slot + c), 0x00});
            host.write(cycle, {0, static_cast<uint8_t>(0x50 + slot + c), 0x1F});
        }
        host.write(cycle, {0, static_cast<uint8_t>(0xB0 + c), 0x07});
        host.write(cycle, {0, static_cast<uint8_t>(0xA4 + c), 0x22});
        host.write(cycle, {0, static_cast<uint8_t>(0xA0 + c), 0x10});
        host.write(cycle, {0, 0x28, static_cast<uint8_t>(0xF0 | c)});
    }
    for (uint8_t r = 8; r <= 10; ++r) host.write(cycle, {0, r, 0x0F});
    host.write(cycle, {0, 0x07, 0x3F});
    // 399,360 cycles is a tenth of a second at 3,993,600.
    host.advance_to(399360);
    EXPECT_LE(host.loudest_mix, 32767);
    // The clamped FM sum halved gives 16,383. Three SSG channels at 16,382 each, times 5/36, give
    // 6,825 in integer arithmetic.
    EXPECT_EQ(host.loudest_mix, 32767 / 2 + 5 * 3 * 16382 / 36);
}

TEST(OpnBridge, KeyOnIsHeardFromTheNextFmSample) {
    // A key-on written at the cycle of an FM sample is not in that sample
    // (generated before the write) but is in the very next one.
    ClockedHost host(Chip::ym2203);
    const uint8_t voice[][2] = {{0x30, 0x01}, {0x40, 0x00}, {0x50, 0x1F}, {0xB0, 0x07}, {0xA4, 0x22}, {0xA0, 0x10}};
    for (const auto& v : voice) host.write(0, {0, v[0], v[1]});
    // Cycle 720 is an FM sample boundary. ClockedHost::write generates that sample before applying
    // the key-on.
    host.write(72 * 10, {0, 0x28, 0x10});
    EXPECT_EQ(host.loudest_mix, 0);
    // Cycle 791 is one short of the next FM sample at 792.
    host.advance_to(72 * 11 - 1);
    EXPECT_EQ(host.loudest_mix, 0);
    host.advance_to(72 * 11);
    EXPECT_GT(host.loudest_mix, 0);
}

// ---------------------------------------------------------------- timer B divider

TEST(OpnTimers, TimerBFirstPeriodCountsTheDividerPhase) {
    struct Case {
        uint32_t fm_samples;  // generated before the start
        bool reset_first;
        uint32_t shortened;   // in counts
    };
    // The shortening is the count of FM samples modulo 16, so 21 gives 5. A reset returns the
    // divider phase to 0.
    const Case cases[] = {{0, false, 0}, {1, false, 1}, {5, false, 5}, {15, false, 15},
                          {16, false, 0}, {21, false, 5}, {5, true, 0}};
    for (Chip chip : kChips) {
        const int32_t prescale = chip == Chip::ym2203 ? 72 : 144;
        for (const auto& c : cases) {
            opn_rig::Rig rig(chip);
            // Six chip samples make one FM sample.
            rig.run(6 * c.fm_samples);
            if (c.reset_first) rig.core().reset();
            rig.write(0, 0x26, 0xC8);
            rig.host.timers.clear();
            rig.write(0, 0x27, 0x0A);
            const int32_t full = prescale * 16 * 56;
            ASSERT_EQ(rig.host.timers.size(), 1u);
            // For the YM2203 after 21 FM samples, the expected request is 72 × 16 × 56 − 72 × 5 =
            // 64,152.
            EXPECT_EQ(rig.host.timers[0], (std::pair<uint32_t, int32_t>{1, full - prescale * static_cast<int32_t>(c.shortened)}))
                << opn_rig::chip_name(chip) << " after " << c.fm_samples << " FM samples";
            // Later periods are full; timer A never depends on the divider.
            rig.host.timers.clear();
            rig.core().timer_expired(1);
            // 0x0B also starts timer A. B, re-armed after its expiry, is requested first with a
            // full period.
            rig.write(0, 0x27, 0x0B);
            EXPECT_EQ(rig.host.timers, (std::vector<std::pair<uint32_t, int32_t>>{{1, full}, {0, prescale * 1024}}));
        }
    }
}

// ---------------------------------------------------------------- ADPCM-B memory

TEST(OpnAdpcmB, PlaybackFromSampleMemoryReadsThroughTheHost) {
    struct Case {
        uint8_t control;
        bool reads;
    };
    const Case cases[] = {
        {0xA0, true},   // start from memory
        {0xB0, true},   // with repeat
        {0x80, false},  // start, samples fed by the CPU
        {0xE0, false},  // recording into memory
        {0xA1, false},  // held in reset
        {0x20, false},  // memory selected, not started
        {0x60, false},  // the driver's installation: memory write mode
    };
    for (const auto& c : cases) {
        opn_rig::Rig rig(Chip::ym2608);
        rig.write(1, 0x02, 0x34);
        rig.write(1, 0x03, 0x12);
        rig.write(1, 0x00, c.control);
        if (c.reads) {
            // The start address from registers 2 and 3 is shifted left by 5 bits, so 0x1234
            // becomes 0x24680.
            EXPECT_EQ(rig.host.adpcm_b_addresses, std::vector<uint32_t>{0x1234u << 5}) << int(c.control);
        } else {
            EXPECT_TRUE(rig.host.adpcm_b_addresses.empty()) << int(c.control);
        }
        // The control register reads back as written, whether or not memory was read.
        EXPECT_EQ(rig.opna().adpcm_b_register(0x00), c.control);
    }
    // The YM2203 has no ADPCM-B.
    opn_rig::Rig opn_rig(Chip::ym2203);
    opn_rig.write(1, 0x00, 0xA0);
    opn_rig.ym2203().write_address(0x00);
    opn_rig.ym2203().write_data(0xA0);  // bank 0 register 0: SSG tone
    // Neither the bank-1 write nor bank 0 register 0 may reach ADPCM-B on the YM2203.
    EXPECT_EQ(opn_rig.host.adpcm_b_reads, 0u);
}

TEST(OpnAdpcmB, HostWithoutSampleMemoryRefusesTheStartAndTheChipIsUnchanged) {
    opn_rig::Rig rig(Chip::ym2608);
    rig.host.refuse_adpcm_b = true;
    rig.write(1, 0x00, 0x20);
    // The host's exception propagates out of the write.
    expect_throw_message<std::runtime_error>([&] { rig.write(1, 0x00, 0xA0); }, "external ADPCM memory not installed");
    // The refused start leaves the control register at its previous value.
    EXPECT_EQ(rig.opna().adpcm_b_register(0x00), 0x20);
    // The chip goes on working.
    opn_rig::play_carrier(rig, 0, 4, 1040);
    const auto out = rig.run(600);
    // The FM channel still produces a large output after the refusal.
    EXPECT_GT(*std::max_element(out.left.begin(), out.left.end()), 4000.0);
}

}  // namespace
}  // namespace vesk::test
