// The chip bridge: its schedule, its writes and errors, and the output filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include "sound/pmd_pcm.hpp"
#include "support/expect_throw.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::FmWrite;
using pmd::StereoSample;

// Master clocks of the two boards; the OPNA clock is exactly twice the OPN one, so a chip step of
// 12 cycles on OPN corresponds to 24 on OPNA and both produce the same number of chip samples per
// second.
constexpr std::uint32_t kOpnClock = 3'993'600;
constexpr std::uint32_t kOpnaClock = 7'987'200;

// The OPN board takes an empty rhythm ROM, and the OPNA boards take 8192 bytes, the only size the
// constructor accepts for them (8191 bytes and empty are both refused in the error test).
std::vector<std::uint8_t> rom_of(Board board) {
    return board == Board::opn ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(8192, 0x08);
}

// The bridge's sink appends every output sample to `out`, which is declared before `pcm` and so
// exists before the sink can first be called.
struct Bridge {
    explicit Bridge(Board board)
        : pcm(board, board == Board::opn ? kOpnClock : kOpnaClock, rom_of(board),
              [this](StereoSample s) { out.push_back(s); }) {}
    std::vector<StereoSample> out;
    pmd::OpnPcm pcm;
};

// A full-level sine carrier on FM channel 1 at `fnum`, block 4 (algorithm 7, slot 1 only).
void key_on_sine(pmd::OpnPcm& pcm, std::uint64_t cycle, bool opna) {
    // All writes go to bank 0. 0xA4 carries block 4 and the high frequency bits 4, and 0xA0 the
    // low byte 0x10, so the frequency number is 4 x 256 + 0x10 = 1040. The key-on write to 0x28
    // comes last, so the channel is fully set up when it sounds.
    const std::vector<FmWrite> writes = {
        {0, 0x30, 0x01}, {0, 0x40, 0x00}, {0, 0x50, 0x1F}, {0, 0x60, 0x00}, {0, 0x70, 0x00}, {0, 0x80, 0x0F},
        {0, 0x44, 0x7F}, {0, 0x48, 0x7F}, {0, 0x4C, 0x7F}, {0, 0xB0, 0x07}, {0, 0xA4, 4 << 3 | 4}, {0, 0xA0, 0x10},
        {0, 0x28, 0xF0}};
    // The plain bridge in the write-order test receives this same 0x29 write, so the two bridges
    // differ only by the keyed voice.
    if (opna) pcm.write(cycle, FmWrite{0, 0x29, 0x80});
    // Every write carries the same cycle and is applied in list order.
    for (const FmWrite& w : writes) pcm.write(cycle, w);
}

TEST(PmdPcm, OutputAndChipScheduleOfTheFirstSecond) {
    for (const Board board : {Board::opn, Board::opna_b2}) {
        Bridge b(board);
        const std::uint64_t clock = board == Board::opn ? kOpnClock : kOpnaClock;
        // Output k at ceil(k x clock / 48000): OPN 84, 167, 250, 333, 416.
        for (std::uint64_t k = 1; k <= 5; ++k) {
            // This is the ceiling of k x clock / 48000. For OPN with k = 1: (3993600 + 47999) /
            // 48000 = 84.
            const std::uint64_t at = (k * clock + 47'999) / 48'000;
            // One cycle early, output k must not have been produced yet.
            b.pcm.advance_to(at - 1);
            EXPECT_EQ(b.pcm.samples(), k - 1);
            b.pcm.advance_to(at);
            EXPECT_EQ(b.pcm.samples(), k);
        }
        // After one second's worth of cycles there are exactly 48000 outputs, both counted and
        // delivered to the sink.
        b.pcm.advance_to(clock);
        EXPECT_EQ(b.pcm.samples(), 48'000u);
        EXPECT_EQ(b.out.size(), 48'000u);
        // Chip samples from cycle 72 (144) every 12 (24) cycles.
        EXPECT_EQ(b.pcm.chip_samples(), 332'795u);
        // OPN: (3993600 - 72) / 12 + 1 = 332795 chip samples. OPNA: (7987200 - 144) / 24 + 1 gives
        // the same count.
        EXPECT_EQ(b.pcm.cycles(), clock);
    }
    Bridge b(Board::opn);
    b.pcm.advance_to(71);
    EXPECT_EQ(b.pcm.chip_samples(), 0u);
    b.pcm.advance_to(72);
    // The first chip sample falls exactly on cycle 72 and not one cycle earlier.
    EXPECT_EQ(b.pcm.chip_samples(), 1u);
}

TEST(PmdPcm, ConstructionAndWriteErrors) {
    const auto none = [](StereoSample) {};
    // A Board value cast from 3 is refused as a board.
    expect_throw_message<std::invalid_argument>([&] { pmd::OpnPcm p(static_cast<Board>(3), kOpnClock, {}, none); },
                                                "PCM board");
    // Clocks one below 48000 and one above 1,000,000,000 are both refused.
    for (const std::uint32_t clock : {47'999u, 1'000'000'001u})
        expect_throw_message<std::invalid_argument>([&] { pmd::OpnPcm p(Board::opn, clock, {}, none); },
                                                    "PCM master frequency");
    // An 8191-byte ROM is refused on every board, OPN included, even though OPN accepts an empty
    // one.
    for (const Board board : {Board::opn, Board::opna_b2, Board::opna_86}) {
        expect_throw_message<std::invalid_argument>(
            [&] { pmd::OpnPcm p(board, kOpnaClock, std::vector<std::uint8_t>(8191), none); }, "OPNA rhythm ROM size");
    }
    expect_throw_message<std::invalid_argument>([&] { pmd::OpnPcm p(Board::opna_86, kOpnaClock, {}, none); },
                                                "OPNA rhythm ROM size");
    pmd::OpnPcm opn(Board::opn, kOpnClock, {}, none);
    pmd::OpnPcm opna(Board::opna_b2, kOpnaClock, std::vector<std::uint8_t>(8192), none);

    // A second-bank write on OPN is accepted but has no effect; it still advances the bridge to
    // the write's cycle.
    opn.write(100, FmWrite{1, 0x2D, 0x00});  // no second bank: accepted and ignored
    EXPECT_EQ(opn.cycles(), 100u);
    expect_throw_message<std::invalid_argument>([&] { opn.write(200, FmWrite{2, 0x28, 0}); }, "PCM register bank");
    EXPECT_EQ(opn.cycles(), 200u);  // brought to the write's cycle all the same
    expect_throw_message<std::invalid_argument>([&] { opna.write(0, FmWrite{2, 0x28, 0}); }, "PCM register bank");
    // The prescaler registers are refused both through bank 0 on OPN and through an SSG write on
    // OPNA. The OPN writes reuse cycle 200, which the bridge has already reached.
    for (const std::uint8_t reg : {0x2D, 0x2E, 0x2F}) {
        expect_throw_message<std::invalid_argument>([&] { opn.write(200, FmWrite{0, reg, 0}); }, "PCM prescaler not default");
        expect_throw_message<std::invalid_argument>([&] { opna.write(0, pmd::SsgWrite{reg, 0}); },
                                                    "PCM prescaler not default");
    }
    // On OPNA the same address in bank 1 is accepted.
    opna.write(0, FmWrite{1, 0x2D, 0x00});  // an ordinary register of the second bank
    // Time cannot move backwards past the last cycle reached (200). A single step of more than
    // 1,000,000,000 cycles is also refused.
    expect_throw_message<std::invalid_argument>([&] { opn.advance_to(199); }, "PCM cycle step");
    expect_throw_message<std::invalid_argument>([&] { opn.advance_to(200 + 1'000'000'001ull); }, "PCM cycle step");
    // ADPCM-B playback from sample memory, which this system does not have.
    for (const FmWrite w : {FmWrite{1, 0x02, 0x00}, FmWrite{1, 0x03, 0x00}, FmWrite{1, 0x04, 0xFF}, FmWrite{1, 0x05, 0xFF}})
        opna.write(0, w);
    // The four setup writes are accepted. Only the start write to bank-1 register 0x00 throws, and
    // it throws a runtime_error rather than invalid_argument.
    expect_throw_message<std::runtime_error>([&] { opna.write(0, FmWrite{1, 0x00, 0xA0}); },
                                             "external ADPCM memory not installed");
    // A zero clock and a zero phase count are each refused.
    expect_throw_message<std::invalid_argument>([] { pmd::PcmFilter f(0, 12); }, "PCM filter clock");
    expect_throw_message<std::invalid_argument>([] { pmd::PcmFilter f(kOpnClock, 0); }, "PCM filter clock");

    // Under TimerEpoch::owner, initialization is allowed at cycle zero. After 10 cycles have
    // passed, the same write is a logic error.
    pmd::PcmPlayer player(Board::opn, kOpnClock, {}, none, pmd::TimerEpoch::owner);
    player.initialize({0, 0x26, 0xC8});
    player.advance_cycles(10);
    expect_throw_message<std::logic_error>([&] { player.initialize({0, 0x26, 0xC8}); },
                                           "PCM initialization after epoch zero");
}

TEST(PmdPcmFilter, TapsAreExactLowPassRows) {
    for (const std::uint32_t phases : {12u, 24u}) {
        const pmd::PcmFilter f(phases == 12 ? kOpnClock : kOpnaClock, phases);
        // There is one tap row per phase, and each row holds 256 taps.
        ASSERT_EQ(f.taps.size(), phases);
        for (const auto& row : f.taps) {
            std::int64_t sum = 0;
            std::int64_t magnitude = 0;
            for (const std::int32_t t : row) {
                sum += t;
                magnitude += std::abs(std::int64_t{t});
            }
            // Every row sums to 2^30, so a constant input passes at unity gain after a 30-bit
            // shift.
            EXPECT_EQ(sum, 1'073'741'824);
            // Samples stay within 2^17, so every partial sum stays below 2^48 (exact in a double).
            EXPECT_LT(magnitude, std::int64_t{1} << 31);
        }
        // Phase 0 is symmetric about 127.5, up to the residue placed on tap 128.
        const auto& row = f.taps[0];
        for (std::size_t h = 0; h < 256; ++h) {
            if (h == 127 || h == 128) continue;
            EXPECT_EQ(row[h], row[255 - h]) << h;
        }
        EXPECT_LE(std::abs(row[128] - row[127]), 16);  // the rounding residue
        // 30,000,000 is about 2.8% of the row's 2^30 total.
        EXPECT_GT(row[127], 30'000'000);  // the centre carries the pass band's weight
    }
}

TEST(PmdPcmFilter, SimdSumsEqualTheIntegerDotProduct) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "four lanes where available" : "two lanes");
        pmd::PcmFilter f(kOpnaClock, 24);
        // This can only switch wide lanes off; where they are unavailable the flag stays false.
        f.wide_lanes = f.wide_lanes && wide;
        // The fixed seed keeps the sample sequence the same on every run.
        std::mt19937 random(7);
        std::uniform_int_distribution<std::int32_t> sample(-(1 << 17), 1 << 17);
        std::vector<std::int32_t> left, right;
        for (int n = 0; n < 700; ++n) {
            // Every 97th left and 89th right sample sits at the extreme of the range, so the bound
            // on the partial sums is exercised.
            const std::int32_t l = n % 97 == 0 ? (1 << 17) : sample(random);
            const std::int32_t r = n % 89 == 0 ? -(1 << 17) : sample(random);
            f.push(l, r);
            // Inserting at the front keeps index 0 as the newest sample, which the reference sum
            // pairs with tap 0.
            left.insert(left.begin(), l);
            right.insert(right.begin(), r);
            // Checks start only once 256 samples fill the history, then run on every 37th push;
            // the first check is at n = 259.
            if (n < 255 || n % 37 != 0) continue;
            for (std::uint32_t p = 0; p < 24; ++p) {
                std::int64_t ls = 0, rs = 0;
                for (std::size_t i = 0; i < 256; ++i) {
                    ls += std::int64_t{left[i]} * f.taps[p][i];
                    rs += std::int64_t{right[i]} * f.taps[p][i];
                }
                const auto s = f.sums(p);
                ASSERT_EQ(s[0], ls);
                ASSERT_EQ(s[1], rs);
                // sum_left must agree with the first lane of sums().
                ASSERT_EQ(f.sum_left(p), ls);
            }
        }
    }
}

TEST(PmdPcm, SilenceIsZeroAndAConstantDecays) {
    for (const Board board : {Board::opn, Board::opna_86}) {
        Bridge silent(board);
        silent.pcm.advance_to(board == Board::opn ? kOpnClock / 4 : kOpnaClock / 4);
        // With no writes at all, every output is exactly zero on both boards.
        for (const StereoSample& s : silent.out) ASSERT_EQ(s, (StereoSample{0, 0}));

        // SSG channel A at level 15 with tone and noise off: a constant output.
        Bridge dc(board);
        dc.pcm.write(0, pmd::SsgWrite{0x07, 0x3F});
        dc.pcm.write(0, pmd::SsgWrite{0x08, 0x0F});
        const std::uint64_t clock = board == Board::opn ? kOpnClock : kOpnaClock;
        dc.pcm.advance_to(clock);
        int early = 0;
        // The first 480 outputs cover the first 10 ms, where the constant level still shows
        // through.
        for (std::size_t i = 0; i < 480; ++i) early = std::max(early, std::abs(int{dc.out[i].left}));
        EXPECT_GT(early, 1000);
        EXPECT_GT(dc.pcm.levels()[2], 10'000);  // the chip's SSG level holds
        // By the last 1000 outputs of the second, the constant has decayed to within one unit on
        // both sides, while the chip level above stays high.
        for (std::size_t i = 47'000; i < 48'000; ++i) {
            ASSERT_LE(std::abs(int{dc.out[i].left}), 1) << i;
            ASSERT_LE(std::abs(int{dc.out[i].right}), 1) << i;
        }
    }
}

TEST(PmdPcm, AWriteNeverShowsBeforeItsCycle) {
    for (const Board board : {Board::opn, Board::opna_b2}) {
        const bool opna = board != Board::opn;
        const std::uint64_t clock = opna ? kOpnaClock : kOpnClock;
        // For OPN, c = 100003 falls between outputs 1201 (cycle 99924) and 1202 (cycle 100007).
        for (const std::uint64_t c : {100'003ull, 100'008ull, 240'000ull}) {
            Bridge plain(board);
            Bridge keyed(board);
            if (opna) plain.pcm.write(0, FmWrite{0, 0x29, 0x80});
            key_on_sine(keyed.pcm, c, opna);
            plain.pcm.advance_to(c + 20'000);
            keyed.pcm.advance_to(c + 20'000);
            // Output k lies at ceil(k x clock / 48000); every output up to cycle c is unchanged.
            const std::uint64_t before = c * 48'000 / clock;
            ASSERT_EQ(plain.out.size(), keyed.out.size());
            for (std::size_t k = 0; k < before; ++k) ASSERT_EQ(plain.out[k], keyed.out[k]) << k;
            bool differs = false;
            // At least one later output must change, so the write does take effect once its cycle
            // is reached.
            for (std::size_t k = before; k < keyed.out.size(); ++k) differs |= !(plain.out[k] == keyed.out[k]);
            EXPECT_TRUE(differs);
        }
    }
}

}  // namespace
}  // namespace vesk::test
