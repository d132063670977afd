// The bridge's fast path (FM by groups, the SSG by runs, counters advanced arithmetically) against
// the plain sample-by-sample path of tests/support/reference_pcm.hpp: random register streams on
// both boards must give the same 48 kHz samples, chip sample counts and levels, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sound/opn_ssg.hpp"
#include "sound/pmd_pcm.hpp"
#include "support/reference_pcm.hpp"
#include "support/sanitized.hpp"
#include "support/synthetic_sound.hpp"

namespace vesk::test {
namespace {

namespace opn = vesk::portable::opn;
namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::StereoSample;

constexpr std::uint32_t kOpnClock = 3'993'600;
constexpr std::uint32_t kOpnaClock = 7'987'200;

struct Write {
    std::uint8_t bank;
    std::uint8_t reg;
    std::uint8_t value;
};

// Register writes of every kind the chip has, with values drawn where the fast path has cases:
// short and zero periods, silent and envelope volumes, mixer gates, timers with CSM, key bursts.
class StreamWriter {
public:
    StreamWriter(std::uint32_t seed, bool opna) : random_(seed), opna_(opna) {}

    std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(pick(256)); }

    // Cycles to the next write: bursts on one cycle, a few cycles, an output interval or two, a
    // refresh, and now and then a long quiet span in which silent counters drift.
    std::uint64_t gap() {
        const std::uint32_t kind = pick(100);
        if (kind < 30) return 0;
        if (kind < 45) return pick(8);
        if (kind < 75) return pick(400);
        if (kind < 97) return pick(30'000);
        return 100'000 + pick(1'500'000);
    }

    std::vector<Write> next() {
        const std::uint32_t kind = pick(100);
        if (kind < 40) return {ssg()};
        if (kind < 75) return fm();
        if (kind < 85) return {timer()};
        if (opna_) return {opna_only()};
        return {ssg()};
    }

    // An audible start: FM patches on every channel and the SSG channels at some level.
    std::vector<Write> start() {
        std::vector<Write> w;
        if (opna_) w.push_back({0, 0x29, 0x83});
        for (std::uint32_t ch = 0; ch < (opna_ ? 6u : 3u); ++ch) {
            const auto bank = static_cast<std::uint8_t>(ch / 3);
            const auto c = static_cast<std::uint8_t>(ch % 3);
            for (std::uint8_t slot = 0; slot < 16; slot += 4) {
                w.push_back({bank, static_cast<std::uint8_t>(0x30 + slot + c), static_cast<std::uint8_t>(pick(16))});
                w.push_back({bank, static_cast<std::uint8_t>(0x40 + slot + c), static_cast<std::uint8_t>(pick(40))});
                w.push_back({bank, static_cast<std::uint8_t>(0x50 + slot + c), static_cast<std::uint8_t>(0x10 + pick(16))});
                w.push_back({bank, static_cast<std::uint8_t>(0x60 + slot + c), byte()});
                w.push_back({bank, static_cast<std::uint8_t>(0x70 + slot + c), static_cast<std::uint8_t>(pick(8))});
                w.push_back({bank, static_cast<std::uint8_t>(0x80 + slot + c), byte()});
            }
            w.push_back({bank, static_cast<std::uint8_t>(0xB0 + c), byte()});
            if (opna_) w.push_back({bank, static_cast<std::uint8_t>(0xB4 + c), byte()});
            w.push_back({bank, static_cast<std::uint8_t>(0xA4 + c), static_cast<std::uint8_t>(pick(64))});
            w.push_back({bank, static_cast<std::uint8_t>(0xA0 + c), byte()});
            w.push_back({0, 0x28, static_cast<std::uint8_t>(0xF0 | c | bank << 2)});
        }
        for (std::uint8_t reg = 0; reg < 14; ++reg) w.push_back({0, reg, ssg_value(reg)});
        return w;
    }

private:
    std::uint8_t ssg_value(std::uint8_t reg) {
        switch (reg) {
        case 0: case 2: case 4: case 11:  // period low bytes: 0 and very short ones often
            return pick(3) == 0 ? static_cast<std::uint8_t>(pick(4)) : byte();
        case 1: case 3: case 5: case 12:
            return static_cast<std::uint8_t>(pick(3) == 0 ? 0 : pick(16));
        case 6:
            return static_cast<std::uint8_t>(pick(32));
        case 7:
            return static_cast<std::uint8_t>(pick(64) | (pick(4) << 6));
        case 8: case 9: case 10: {
            const std::uint32_t v = pick(4);
            return static_cast<std::uint8_t>(v == 0 ? 0 : v == 1 ? 0x10 : pick(16));
        }
        case 13:
            return static_cast<std::uint8_t>(pick(16));
        default:
            return byte();
        }
    }

    Write ssg() {
        const auto reg = static_cast<std::uint8_t>(pick(16));
        return {0, reg, ssg_value(reg)};
    }

    std::vector<Write> fm() {
        const std::uint32_t channels = opna_ ? 6 : 3;
        const std::uint32_t ch = pick(channels);
        const auto bank = static_cast<std::uint8_t>(ch / 3);
        const auto c = static_cast<std::uint8_t>(ch % 3);
        const std::uint32_t kind = pick(10);
        if (kind < 4) {
            // A burst of key-ons and -offs on a few channels, some on the same cycle.
            std::vector<Write> w;
            for (std::uint32_t n = 1 + pick(4); n > 0; --n) {
                const std::uint32_t k = pick(channels);
                w.push_back({0, 0x28, static_cast<std::uint8_t>(pick(16) << 4 | (k % 3) | (k / 3) << 2)});
            }
            return w;
        }
        if (kind < 6) return {{bank, static_cast<std::uint8_t>(0xA4 + c), static_cast<std::uint8_t>(pick(64))},
                              {bank, static_cast<std::uint8_t>(0xA0 + c), byte()}};
        if (kind < 7) {
            // Channel 3's special-mode pitches.
            const auto r = static_cast<std::uint8_t>(pick(3));
            return {{0, static_cast<std::uint8_t>(0xAC + r), static_cast<std::uint8_t>(pick(64))},
                    {0, static_cast<std::uint8_t>(0xA8 + r), byte()}};
        }
        if (kind < 8) return {{bank, static_cast<std::uint8_t>(0xB0 + c + (opna_ && pick(2) ? 4 : 0)), byte()}};
        const auto reg = static_cast<std::uint8_t>(0x30 + pick(7) * 16 + pick(4) * 4 + c);
        return {{bank, reg, byte()}};
    }

    Write timer() {
        switch (pick(5)) {
        case 0:
            return {0, 0x24, static_cast<std::uint8_t>(pick(2) ? 0xF0 + pick(16) : pick(256))};
        case 1:
            return {0, 0x25, byte()};
        case 2:
            return {0, 0x26, static_cast<std::uint8_t>(pick(2) ? 0xE0 + pick(32) : pick(256))};
        default:
            // Start, stop, reset flags; normal, channel-3 special or CSM mode.
            return {0, 0x27, static_cast<std::uint8_t>(pick(64) | pick(3) << 6)};
        }
    }

    Write opna_only() {
        switch (pick(6)) {
        case 0:
            return {0, 0x10, static_cast<std::uint8_t>(pick(64) | (pick(4) == 0 ? 0x80 : 0))};
        case 1:
            return {0, 0x11, byte()};
        case 2:
            return {0, static_cast<std::uint8_t>(0x18 + pick(6)), byte()};
        case 3:
            return {0, 0x22, static_cast<std::uint8_t>(pick(16))};
        case 4:
            return {0, 0x29, static_cast<std::uint8_t>(pick(2) ? 0x83 : byte() & 0x9F)};
        default:
            return {1, static_cast<std::uint8_t>(0x30 + pick(0x88)), byte()};
        }
    }

    std::mt19937 random_;
    bool opna_;
};

struct Compared {
    std::uint64_t outputs = 0;
    std::uint64_t chip_samples = 0;
};

// One random stream of `seconds` on both paths; every output, level and count compared.
Compared compare_stream(Board board, std::uint32_t seed, std::uint32_t seconds) {
    const bool opna = board != Board::opn;
    const std::uint32_t clock = opna ? kOpnaClock : kOpnClock;
    const std::vector<std::uint8_t> rom = opna ? synthetic_rhythm_rom() : std::vector<std::uint8_t>{};
    std::vector<StereoSample> fast_out;
    pmd::OpnPcm fast(board, clock, rom, [&](StereoSample s) { fast_out.push_back(s); });
    ReferencePcm plain(board, clock, rom);
    StreamWriter writer(seed, opna);
    const std::uint64_t end = std::uint64_t{clock} * seconds;
    std::uint64_t cycle = writer.pick(2000);
    std::vector<Write> writes = writer.start();
    std::size_t checked = 0;
    while (cycle < end) {
        for (const Write& w : writes) {
            fast.write(cycle, pmd::FmWrite{w.bank, w.reg, w.value});
            plain.write(cycle, w.bank, w.reg, w.value);
        }
        EXPECT_EQ(fast.levels(), plain.levels()) << "seed " << seed << " cycle " << cycle;
        EXPECT_EQ(fast.chip_samples(), plain.chip_samples()) << "seed " << seed << " cycle " << cycle;
        const auto& reference = plain.output();
        EXPECT_EQ(fast_out.size(), reference.size());
        for (; checked < std::min(fast_out.size(), reference.size()); ++checked) {
            if (fast_out[checked] == reference[checked]) continue;
            ADD_FAILURE() << "seed " << seed << " output " << checked << ": " << fast_out[checked].left << ","
                          << fast_out[checked].right << " against " << reference[checked].left << ","
                          << reference[checked].right;
            return {};
        }
        if (::testing::Test::HasFailure()) return {};
        cycle += writer.gap();
        writes = writer.next();
    }
    fast.advance_to(end);
    plain.advance_to(end);
    EXPECT_EQ(fast_out, plain.output());
    EXPECT_EQ(fast.levels(), plain.levels());
    EXPECT_EQ(fast.samples(), plain.samples());
    return {fast.samples(), fast.chip_samples()};
}

TEST(PmdPcmFastPath, SameSamplesAsThePlainPathOnRandomStreams) {
    // Optimised builds compare 4.3 million outputs (30 million chip samples) over 90 seconds of
    // streams; the sanitizer build, which looks for faults of memory rather than of arithmetic,
    // 672,000 outputs of two streams a board.
    const std::uint32_t streams = kSanitized ? 2 : 15;
    Compared total;
    for (const Board board : {Board::opn, Board::opna_86}) {
        for (std::uint32_t seed = 1; seed <= streams; ++seed) {
            SCOPED_TRACE(std::string(board == Board::opn ? "OPN" : "OPNA") + " seed " + std::to_string(seed));
            const Compared c = compare_stream(board, seed, 2 + seed % 3);
            if (::testing::Test::HasFailure()) return;
            total.outputs += c.outputs;
            total.chip_samples += c.chip_samples;
        }
    }
    RecordProperty("outputs", std::to_string(total.outputs));
    RecordProperty("chip_samples", std::to_string(total.chip_samples));
    EXPECT_EQ(total.outputs, kSanitized ? 672'000u : 4'320'000u);
}

TEST(PmdPcmFastPath, SsgRunsMatchTheSteppedCounters) {
    // The SSG alone, with sample lengths of 1 to 18 clocks and runs of many samples at once.
    std::mt19937 random(11);
    const auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    const std::uint32_t rounds = kSanitized ? 2'000 : 12'000;
    for (const std::uint32_t clocks : {1u, 3u, 18u}) {
        opn::Ssg fast;
        ReferenceSsg plain;
        for (std::uint32_t round = 0; round < rounds; ++round) {
            const auto reg = static_cast<std::uint8_t>(pick(14));
            std::uint8_t value = static_cast<std::uint8_t>(pick(256));
            if (reg < 6 || reg == 11 || reg == 12) value = static_cast<std::uint8_t>(pick(2) ? pick(4) : value);
            if (reg >= 8 && reg <= 10 && pick(3) == 0) value = 0;
            fast.write(reg, value);
            plain.write(reg, value);
            for (std::uint32_t left = pick(2) ? pick(64) : pick(3'000); left > 0;) {
                std::array<std::int32_t, 3> a{};
                std::array<std::int32_t, 3> b{};
                const std::uint32_t n = pick(3) == 0 ? (fast.run(clocks, a), 1u) : fast.run_same(left, clocks, a);
                ASSERT_GE(n, 1u);
                ASSERT_LE(n, left);
                for (std::uint32_t i = 0; i < n; ++i) {
                    plain.run(clocks, b);
                    ASSERT_EQ(a, b) << "clocks " << clocks << " round " << round << " sample " << i << " of " << n;
                }
                left -= n;
            }
        }
    }
}

}  // namespace
}  // namespace vesk::test
