/*
 * Tests the emulated YM2203 and YM2608 cores through the Rig harness. Register writes go in
 * through rig.write. Timer deadline requests and interrupt-line changes are recorded in rig.host,
 * and audio comes back from run, fm and ssg. The timer tests compare the recorded (timer, cycles)
 * requests against periods computed here, with -1 meaning the timer was stopped. The whole-chip
 * tests check determinism, silence after reset, the FM-to-SSG balance under the host mix, and how
 * fidelity and the prescaler set the sample step.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "sound/opn_test_rig.hpp"
#include "support/adpcma_encoder.hpp"
#include "support/signal_analysis.hpp"

namespace vesk::test {
namespace {

using opn_rig::Chip;
using opn_rig::Rig;
namespace opn = vesk::portable::opn;
using TimerRequests = std::vector<std::pair<uint32_t, int32_t>>;

// Chips that every parameterised test runs against.
constexpr Chip kChips[] = {Chip::ym2203, Chip::ym2608};

// Master cycles per timer-A count: 72 on the YM2203, 144 on the YM2608.
int32_t prescale(Chip chip) { return chip == Chip::ym2203 ? 72 : 144; }

// Timer A is a 10-bit count: register 0x24 gives the top eight bits and the low two bits of 0x25
// give the rest, so high 0 and low 0 on the YM2203 give 72 x 1024 = 73,728 cycles.
int32_t period_a(Chip chip, uint8_t high, uint8_t low) { return prescale(chip) * (1024 - (high * 4 + (low & 3))); }
// Timer B counts in steps of 16 timer-A counts: 0xC8 on the YM2203 gives 72 x 16 x (256 - 200) =
// 64,512 cycles.
int32_t period_b(Chip chip, uint8_t value) { return prescale(chip) * 16 * (256 - value); }

// ---------------------------------------------------------------- timers

TEST(OpnTimers, RequestedDeadlinesEqualTheTimerPeriodsForRandomValues) {
    // A fixed seed keeps the random register values the same on every run.
    std::mt19937 random(20240611);
    for (Chip chip : kChips) {
        for (int trial = 0; trial < 200; ++trial) {
            Rig rig(chip);
            // Clearing drops the stop requests that the Rig's reset already recorded, so only
            // requests from this trial are compared.
            rig.host.timers.clear();
            auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
            uint8_t a_high = byte(), a_low = byte(), b = byte();
            rig.write(0, 0x24, a_high);
            rig.write(0, 0x25, a_low);
            rig.write(0, 0x26, b);
            // 0x3F sets both start bits, both flag enables and both flag resets; starting from
            // stopped timers this must give exactly one request per timer, A first.
            rig.write(0, 0x27, 0x3F);
            ASSERT_EQ(rig.host.timers, (TimerRequests{{0, period_a(chip, a_high, a_low)}, {1, period_b(chip, b)}}));

            // A running timer reloads with the values of the moment it expires.
            a_high = byte();
            a_low = byte();
            b = byte();
            rig.write(0, 0x24, a_high);
            rig.write(0, 0x25, a_low);
            rig.write(0, 0x26, b);
            rig.write(0, 0x27, 0x3F);  // already running: no new request
            rig.host.timers.clear();
            // B is expired before A, and the requests must come back in that order with periods
            // from the second set of values.
            rig.core().timer_expired(1);
            rig.core().timer_expired(0);
            ASSERT_EQ(rig.host.timers, (TimerRequests{{1, period_b(chip, b)}, {0, period_a(chip, a_high, a_low)}}))
                << opn_rig::chip_name(chip) << " trial " << trial;
        }
    }
}

TEST(OpnTimers, DriverInstallationValuesGiveTheDriverPeriods) {
    // Count 0 and timer B 0xC8: 73,728 and 64,512 cycles on the YM2203.
    Rig rig(Chip::ym2203);
    rig.host.timers.clear();
    rig.write(0, 0x26, 0xC8);
    rig.write(0, 0x25, 0x00);
    rig.write(0, 0x24, 0x00);
    rig.write(0, 0x27, 0x3F);
    EXPECT_EQ(rig.host.timers, (TimerRequests{{0, 73728}, {1, 64512}}));
}

TEST(OpnTimers, StartStopAndStaleExpiries) {
    for (Chip chip : kChips) {
        Rig rig(chip);
        // Reset stops both timers.
        EXPECT_EQ(rig.host.timers, (TimerRequests{{0, -1}, {1, -1}}));
        rig.host.timers.clear();
        rig.write(0, 0x27, 0x01);  // start A only
        rig.write(0, 0x27, 0x03);  // A keeps running, B starts
        rig.write(0, 0x27, 0x02);  // A stops
        rig.write(0, 0x27, 0x00);  // B stops
        // Only start and stop transitions produce requests, so the write of 0x03 adds nothing for
        // A and four entries are recorded, not five.
        EXPECT_EQ(rig.host.timers, (TimerRequests{{0, period_a(chip, 0, 0)}, {1, period_b(chip, 0)}, {0, -1}, {1, -1}}));
        // Expiries reported for stopped timers, or for no such timer, change nothing.
        rig.host.timers.clear();
        rig.core().timer_expired(0);
        rig.core().timer_expired(1);
        // Index 2 names no timer.
        rig.core().timer_expired(2);
        EXPECT_TRUE(rig.host.timers.empty());
        EXPECT_EQ(rig.core().read_status(), 0);
    }
}

TEST(OpnTimers, FlagsFollowTheEnableBitsAndResetBits) {
    struct Case {
        uint8_t control;
        uint32_t expire;
        uint8_t status;
    };
    // Control bits 0 and 1 start A and B, and bits 2 and 3 enable their flags; the status shows
    // flag A in bit 0 and flag B in bit 1, so 0x07 with B expiring leaves the status at 0.
    const Case cases[] = {
        {0x03, 0, 0x00}, {0x03, 1, 0x00},  // running without flag enables
        {0x07, 0, 0x01}, {0x07, 1, 0x00}, {0x0B, 1, 0x02}, {0x0F, 0, 0x01}, {0x0F, 1, 0x02},
    };
    for (Chip chip : kChips) {
        for (const auto& c : cases) {
            Rig rig(chip);
            rig.write(0, 0x27, c.control);
            rig.core().timer_expired(c.expire);
            EXPECT_EQ(rig.core().read_status(), c.status) << int(c.control) << " " << c.expire;
        }
        Rig rig(chip);
        // With both timers running and both flags raised, bits 4 and 5 then clear the flags one at
        // a time, while the low nibble stays 0x0F.
        rig.write(0, 0x27, 0x0F);
        rig.core().timer_expired(0);
        rig.core().timer_expired(1);
        EXPECT_EQ(rig.core().read_status(), 3);
        rig.write(0, 0x27, 0x1F);  // reset flag A
        EXPECT_EQ(rig.core().read_status(), 2);
        rig.write(0, 0x27, 0x2F);  // reset flag B
        EXPECT_EQ(rig.core().read_status(), 0);
    }
}

TEST(OpnTimers, InterruptLineFollowsFlagsAndTheYm2608Mask) {
    Rig opn_rig(Chip::ym2203);
    opn_rig.write(0, 0x27, 0x0F);
    opn_rig.core().timer_expired(1);
    opn_rig.write(0, 0x27, 0x2F);
    // The line rises when flag B is raised and falls when it is reset, and irq records each
    // change.
    EXPECT_EQ(opn_rig.host.irq, (std::vector<bool>{true, false}));

    Rig opna_rig(Chip::ym2608, false);
    opna_rig.write(0, 0x27, 0x0F);
    opna_rig.core().timer_expired(0);
    EXPECT_TRUE(opna_rig.host.irq.empty()) << "no interrupt before register 0x29 enables it";
    // Flag A is already set, so enabling the mask raises the line at once, with no further expiry.
    opna_rig.write(0, 0x29, 0x83);
    EXPECT_EQ(opna_rig.host.irq, (std::vector<bool>{true}));
}

TEST(OpnTimers, CsmModeKeysChannel3OnTimerA) {
    for (uint8_t mode : {0x00, 0x80}) {
        Rig rig(Chip::ym2203);
        // In CSM mode slots 1..3 take the special-mode pitches; slot 4 the channel's.
        opn_rig::Patch p;
        // Only slot 4 is at full level, so any sound comes from that slot at the channel's pitch.
        p.slot[3].tl = 0;
        rig.voice(2, p);
        rig.pitch(2, 4, 1040);
        // 0x05 starts timer A with its flag enabled; bit 7 adds CSM mode.
        rig.write(0, 0x27, static_cast<uint8_t>(mode | 0x05));
        // 100 samples are rendered before the expiry, so the level measured afterwards comes only
        // from what the expiry keyed.
        rig.fm(100);
        rig.core().timer_expired(0);
        const double level = peak(rig.fm(200));
        if (mode == 0x80) {
            EXPECT_GT(level, 1000.0);
        } else {
            // Without CSM the expiry keys nothing, so the output must be exactly silent.
            EXPECT_EQ(level, 0.0);
        }
    }
}

// ---------------------------------------------------------------- whole chip

// Random writes to every register the driver uses, with generate calls in
// between; returns all outputs.
std::vector<double> random_session(Chip chip, uint32_t seed) {
    Rig rig(chip);
    // Only the first of the six rhythm sounds gets sample data; the other five are empty.
    rig.host.rom = build_rhythm_rom({sine_burst(300, 18489, 896, 1000), {}, {}, {}, {}, {}});
    std::mt19937 random(seed);
    std::vector<double> out;
    for (int burst = 0; burst < 300; ++burst) {
        for (int w = 0; w < 8; ++w) {
            const uint32_t bank = chip == Chip::ym2608 ? random() % 2 : 0;
            auto reg = static_cast<uint8_t>(random() % 0xB7);
            // Random values never reach the timer registers 0x24..0x27; those writes go to 0x28
            // instead, so timer requests stay untouched.
            if (reg >= 0x24 && reg <= 0x27) reg = 0x28;
            rig.write(bank, reg, static_cast<uint8_t>(random()));
        }
        // Keys all four slots of one of the first three channels.
        rig.key(random() % 3, 0xF);
        const auto c = rig.run(64);
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            out.push_back(c.left[i]);
            out.push_back(c.right[i]);
            // Each output sample adds three values: left, right and the sum of the three SSG
            // channels.
            out.push_back(c.ssg_a[i] + c.ssg_b[i] + c.ssg_c[i]);
        }
    }
    return out;
}

TEST(OpnChip, SameWritesGiveTheSameOutput) {
    for (Chip chip : kChips) {
        const auto a = random_session(chip, 7);
        // The same seed must reproduce the output exactly, and a different seed must change it.
        EXPECT_EQ(a, random_session(chip, 7));
        EXPECT_GT(peak(a), 0.0);
        EXPECT_NE(a, random_session(chip, 8));
    }
}

TEST(OpnChip, SilentAfterResetWhateverPlayedBefore) {
    for (Chip chip : kChips) {
        Rig rig(chip);
        rig.host.rom = build_rhythm_rom({sine_burst(300, 18489, 896, 1000), {}, {}, {}, {}, {}});
        EXPECT_EQ(peak(rig.run(2000).left), 0.0) << "silent from the start";
        for (uint32_t ch = 0; ch < (chip == Chip::ym2608 ? 6u : 3u); ++ch) opn_rig::play_carrier(rig, ch, 4, 1040);
        // SSG channel A at volume 15, with tone and noise enabled by mixer value 0x36, followed by
        // rhythm level, bass drum level and pan, and a bass drum key-on.
        rig.write(0, 0x08, 15);
        rig.write(0, 0x07, 0x36);
        rig.write(0, 0x11, 63);
        rig.write(0, 0x18, 0xDF);
        rig.write(0, 0x10, 0x01);
        const auto busy = rig.run(3000);
        EXPECT_GT(peak(busy.left), 0.0);
        EXPECT_GT(peak(busy.ssg_a), 0.0);
        // After the reset every output must be exactly zero, including the SSG and rhythm paths,
        // whatever was playing before.
        rig.core().reset();
        const auto after = rig.run(20000);
        EXPECT_EQ(peak(after.left), 0.0) << opn_rig::chip_name(chip);
        EXPECT_EQ(peak(after.right), 0.0) << opn_rig::chip_name(chip);
        EXPECT_EQ(peak(after.ssg_a), 0.0) << opn_rig::chip_name(chip);
        EXPECT_EQ(peak(after.ssg_b), 0.0) << opn_rig::chip_name(chip);
        EXPECT_EQ(peak(after.ssg_c), 0.0) << opn_rig::chip_name(chip);
    }
}

TEST(OpnChip, NativeScalesGiveTheBoardBalanceWithTheHostMix) {
    // The host mixes YM2203 output as FM / 2 + 5 x SSG / 36 and YM2608 output
    // as FM + 5 x SSG / 24. An SSG square at level 15 then sits 9 dB below a
    // full-level FM carrier on both boards: a fundamental of 2 / pi x 16,382
    // x 5 / 36 against 8168 / 2, and 2 / pi x 10,921 x 5 / 24 against 4084.
    struct Case {
        Chip chip;
        double fm_gain, ssg_gain, expected_db;
    };
    for (const Case& c : {Case{Chip::ym2203, 0.5, 5.0 / 36.0, -9.0}, Case{Chip::ym2608, 1.0, 5.0 / 24.0, -9.0}}) {
        Rig fm(c.chip), ssg(c.chip);
        opn_rig::play_carrier(fm, 0, 4, 1040);
        // SSG channel A at tone period 142, volume 15, with only its tone enabled; the frequency
        // is 3,993,600 / (64 x 142), about 439.4 Hz.
        ssg.write(0, 0, 142);
        ssg.write(0, 8, 15);
        ssg.write(0, 7, 0x3E);
        const auto fm_out = fm.run(166400).left;
        const auto ssg_out = ssg.ssg(166400);
        const double fm_level = c.fm_gain * tone_amplitude(fm_out, 440.1, Rig::kRate);
        const double ssg_level = c.ssg_gain * tone_amplitude(ssg_out, 3993600.0 / (64 * 142), Rig::kRate);
        EXPECT_NEAR(decibels(ssg_level, fm_level), c.expected_db, 0.3) << opn_rig::chip_name(c.chip);
    }
}

TEST(OpnChip, FidelityAndPrescaleSetTheSampleStep) {
    struct Case {
        Chip chip;
        uint8_t prescaler;  // register selected, 0 for none
        opn::Fidelity fidelity;
        uint32_t step;
        uint32_t fm_period;
    };
    // At medium fidelity the step is fm_period / 6 (72 / 6 = 12, 144 / 6 = 24). At maximum it is
    // fm_period / 18, and at minimum it equals fm_period. Prescaler registers 0x2E and 0x2F cut
    // the FM period to 36 and 24, and 0x2D brings it back to 72.
    const Case cases[] = {
        {Chip::ym2203, 0, opn::Fidelity::maximum, 4, 72},   {Chip::ym2203, 0, opn::Fidelity::medium, 12, 72},
        {Chip::ym2203, 0, opn::Fidelity::minimum, 72, 72},  {Chip::ym2608, 0, opn::Fidelity::maximum, 8, 144},
        {Chip::ym2608, 0, opn::Fidelity::medium, 24, 144},  {Chip::ym2608, 0, opn::Fidelity::minimum, 144, 144},
        {Chip::ym2203, 0x2E, opn::Fidelity::medium, 6, 36}, {Chip::ym2203, 0x2F, opn::Fidelity::medium, 4, 24},
        {Chip::ym2203, 0x2D, opn::Fidelity::medium, 12, 72},
    };
    for (const auto& c : cases) {
        Rig rig(c.chip);
        rig.core().set_fidelity(c.fidelity);
        if (c.prescaler != 0) {
            // Every YM2608 case has prescaler 0, so only the YM2203 prescaler path is exercised.
            if (c.chip == Chip::ym2203) rig.ym2203().write_address(c.prescaler);
        }
        EXPECT_EQ(rig.core().sample_step(), c.step) << int(c.prescaler);
        EXPECT_EQ(rig.core().fm_period(), c.fm_period) << int(c.prescaler);
    }
}

TEST(OpnChip, PitchDoesNotDependOnFidelity) {
    for (opn::Fidelity fidelity : {opn::Fidelity::maximum, opn::Fidelity::medium, opn::Fidelity::minimum}) {
        Rig rig(Chip::ym2608);
        rig.core().set_fidelity(fidelity);
        opn_rig::play_carrier(rig, 0, 4, 1040);
        // 7,987,200 Hz divided by the step gives this fidelity's output rate, for example
        // 7,987,200 / 24 = 332,800 samples per second, so the measured pitch is compared in real
        // time.
        const double rate = 7987200.0 / rig.core().sample_step();
        const auto x = rig.run(static_cast<std::size_t>(rate / 4)).left;
        EXPECT_NEAR(zero_crossing_frequency(x, rate), 440.1, 0.2);
    }
}

}  // namespace
}  // namespace vesk::test
