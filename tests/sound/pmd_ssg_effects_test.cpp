/*
 * Tests SsgEffects, a player for a bank of 40 built-in SSG sound effects. Its constructor can take
 * a callback that receives each chip register write, start(n) begins an effect, timer_a advances
 * it one tick, stop ends it, and mirror records the music's register values without writing them.
 * The Player fixture keeps every write in order so tests can compare exact write sequences, and
 * values_of picks out one register's values. The tests cover the length and priority of each bank
 * entry, one-time bank construction across threads, tone and noise sweeps, how channels A and B
 * survive in the mixer, refused starts, range checks, and a player without a callback keeping the
 * same register mirror.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sound/pmd_ssg_effects.hpp"
#include "support/expect_throw.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::SsgEffects;
using pmd::SsgWrite;
using Writes = std::vector<SsgWrite>;

// A player whose chip writes are kept in order.
struct Player {
    // The callback appends each write in call order; `writes` is declared before `ssg`, so members
    // initialize in declaration order and the vector exists before `ssg` is built.
    Player() : ssg([this](SsgWrite w) { writes.push_back(w); }) {}
    // Copying is deleted because the callback captures `this`, which ties it to this object's
    // `writes`.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Returns every write since the last call and leaves `writes` empty, so each check sees only
    // the writes of the step just taken.
    Writes take() { return std::exchange(writes, {}); }

    Writes writes;
    SsgEffects ssg;
};

// The register values written in `w`, in order, for one register.
std::vector<int> values_of(const Writes& w, std::uint8_t reg) {
    std::vector<int> v;
    for (const SsgWrite& x : w) {
        if (x.reg == reg) v.push_back(x.value);
    }
    return v;
}

// Each entry is started on a fresh player and ticked until its priority drops to 0. Effects 0 to
// 10 have priority 1 and 11 to 39 have priority 2. Each effect ends with channel C silent:
// `requested` back at 255, volume register 10 at 0, and mixer bits 0x24 (tone and noise C off)
// set.
TEST(SsgEffects, BankHoldsFortyEffectsWithTheirDurations) {
    // Ticks of each effect from first frame to end, summed over its frames.
    constexpr std::array<std::uint32_t, 40> lengths = {9,  14, 16, 16, 16, 2,  16, 6,  32, 31, 31, 5,  7,  8,
                                                       11, 19, 2,  4,  14, 4,  12, 20, 16, 12, 36, 6,  20, 6,
                                                       20, 4,  4,  20, 8,  32, 36, 3,  20, 32, 1,  8};
    const auto& bank = SsgEffects::bank();
    // bank() must return the same object on every call.
    EXPECT_EQ(&bank, &SsgEffects::bank());
    for (std::uint32_t n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bank[n].priority, n <= 10 ? 1 : 2);
        // Run to its end: it lasts the sum of its frames' ticks.
        SsgEffects player;
        ASSERT_TRUE(player.start(n));
        std::uint32_t ticks = 0;
        // The 1000-tick cap stops an effect that never ends from hanging the test; such an effect
        // then fails the length check.
        while (player.priority != 0 && ticks < 1000) {
            player.timer_a();
            ++ticks;
        }
        EXPECT_EQ(ticks, lengths[n]);
        EXPECT_EQ(player.requested, 255);
        EXPECT_EQ(player.registers[10], 0);
        EXPECT_EQ(player.registers[7] & 0x24, 0x24);
    }
    EXPECT_EQ(bank[21].frames.size(), 5u);
    EXPECT_EQ(bank[37].frames[1], (pmd::EffectFrame{16, 16, 16, true, true, 16, 5500, 0, 1, 1, 1}));
    EXPECT_EQ(bank[31].frames[1].tone_sweep, -8);
}

TEST(SsgEffects, BankIsBuiltOnceAcrossThreads) {
    std::array<const void*, 4> seen{};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &SsgEffects::bank(); });
    }
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, &SsgEffects::bank());
}

TEST(SsgEffects, Effect5SweepsOnceAndEnds) {
    Player p;
    ASSERT_TRUE(p.ssg.start(5));
    // Start writes channel C's whole setup in register order: tone 4 and 5, noise 6, mixer 7 as
    // 0x20 (tone C on, noise C off), volume 10 and envelope 11 to 13.
    EXPECT_EQ(p.take(), (Writes{{4, 55}, {5, 0}, {6, 0}, {7, 0x20}, {10, 16}, {11, 44}, {12, 1}, {13, 0}}));
    EXPECT_EQ(p.ssg.priority, 1);
    EXPECT_EQ(p.ssg.requested, 5);
    p.ssg.timer_a();
    // The first tick steps the tone by its sweep, from 55 to 155, and rewrites the mixer.
    EXPECT_EQ(p.take(), (Writes{{4, 155}, {5, 0}, {7, 0x20}}));
    p.ssg.timer_a();
    // The second tick passes the last frame, so volume 0 and mixer 0x24 end the effect, matching
    // its bank length of 2.
    EXPECT_EQ(p.take(), (Writes{{10, 0}, {7, 0x24}}));
    EXPECT_EQ(p.ssg.priority, 0);
    EXPECT_EQ(p.ssg.requested, 255);
    p.ssg.timer_a();  // idle: nothing
    EXPECT_TRUE(p.writes.empty());
}

TEST(SsgEffects, NoiseSteps) {
    {
        // Noise 15 is written at start, then 14 down to 0 over 15 ticks; the 16th tick ends the
        // effect, giving its bank length of 16.
        SCOPED_TRACE("effect 6 falls by 1 on every tick from the first");
        Player p;
        p.ssg.start(6);
        EXPECT_EQ(values_of(p.take(), 6), (std::vector<int>{15}));
        for (int t = 1; t <= 15; ++t) p.ssg.timer_a();
        EXPECT_EQ(values_of(p.take(), 6), (std::vector<int>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
        p.ssg.timer_a();
        EXPECT_EQ(p.ssg.priority, 0);
    }
    {
        SCOPED_TRACE("effect 24's second frame rises by 1 every 3 ticks");
        Player p;
        p.ssg.start(24);
        // Noise 25 comes from the start and 20 from the fourth tick, when the second frame begins.
        for (int t = 1; t <= 4; ++t) p.ssg.timer_a();  // the first frame: no noise sweep
        EXPECT_EQ(values_of(p.take(), 6), (std::vector<int>{25, 20}));
        std::vector<int> at;
        for (int t = 1; t <= 31; ++t) {
            p.ssg.timer_a();
            if (!values_of(p.take(), 6).empty()) at.push_back(t);
        }
        // From 20 the noise rises on every third tick, ten steps to 30; 4 + 31 + 1 ticks gives
        // effect 24's bank length of 36.
        EXPECT_EQ(at, (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
        EXPECT_EQ(p.ssg.noise, 30);
        p.ssg.timer_a();
        EXPECT_EQ(p.ssg.priority, 0);
    }
}

TEST(SsgEffects, MixerKeepsChannelsAAndB) {
    Player p;
    p.ssg.mirror(7, 0x38);
    EXPECT_TRUE(p.writes.empty());  // a mirror is not written
    p.ssg.start(0);
    // Start writes the mirrored mixer with channel C's bits replaced: 0x38 with 0x24 cleared is
    // 0x18, because this frame turns tone and noise C on.
    EXPECT_EQ(values_of(p.take(), 7), (std::vector<int>{0x18}));
    p.ssg.timer_a();
    EXPECT_EQ(values_of(p.take(), 7), (std::vector<int>{0x38}));
    // The music's bits of A and B, mirrored mid-effect, survive the sweep and the end.
    p.ssg.mirror(7, static_cast<std::uint8_t>(0x09 | (p.ssg.registers[7] & 0x24)));
    p.ssg.timer_a();
    // The tick writes 0x09 for A and B plus the effect's 0x20 for C.
    EXPECT_EQ(values_of(p.take(), 7), (std::vector<int>{0x29}));
    p.ssg.stop();
    // stop sets both C bits, giving 0x09 | 0x24 = 0x2D, and keeps A and B as mirrored.
    EXPECT_EQ(values_of(p.take(), 7), (std::vector<int>{0x2D}));
}

TEST(SsgEffects, RefusedStartChangesOnlyRequested) {
    Player p;
    ASSERT_TRUE(p.ssg.start(12));
    p.ssg.timer_a();
    p.take();
    // Snapshot of every field except `requested`, which is the only field a refused start may
    // change.
    const auto state = [](const SsgEffects& s) {
        return std::make_tuple(s.effect, s.frame_index, s.tone, s.tone_sweep, s.ticks, s.noise, s.noise_interval,
                               s.noise_count, s.noise_sweep, s.priority, s.registers);
    };
    const auto running = state(p.ssg);
    // Effect 12 (priority 2) is running, so effect 3 (priority 1) is refused.
    EXPECT_FALSE(p.ssg.start(3));
    EXPECT_EQ(p.ssg.requested, 3);
    EXPECT_EQ(state(p.ssg), running);
    EXPECT_TRUE(p.writes.empty());
    // An effect of equal priority starts at once; register 4 receives 400 & 0xFF, the low byte of
    // the new tone.
    EXPECT_TRUE(p.ssg.start(20));
    EXPECT_EQ(p.ssg.effect, 20u);
    EXPECT_EQ(p.ssg.requested, 20);
    EXPECT_EQ(values_of(p.take(), 4), (std::vector<int>{400 & 0xFF}));
    // A priority-1 effect replaces another.
    SsgEffects low;
    low.start(3);
    EXPECT_TRUE(low.start(4));
}

TEST(SsgEffects, RangeChecksChangeNothing) {
    Player p;
    p.ssg.start(11);
    p.take();
    const auto registers = p.ssg.registers;
    // The bank holds effects 0 to 39, so 40 throws and `requested` stays at 11.
    expect_throw_message<std::out_of_range>([&] { p.ssg.start(40); }, "PMD built-in SSG effect");
    EXPECT_EQ(p.ssg.requested, 11);
    // Registers run from 0 to 13; register 14 throws from both mirror and write without touching
    // the mirror.
    expect_throw_message<std::out_of_range>([&] { p.ssg.mirror(14, 1); }, "SSG mirror register");
    expect_throw_message<std::out_of_range>([&] { p.ssg.write(14, 1); }, "SSG mirror register");
    EXPECT_EQ(p.ssg.registers, registers);
    EXPECT_TRUE(p.writes.empty());
}

TEST(SsgEffects, PlayerWithoutCallbackKeepsItsRegisters) {
    Player with;
    SsgEffects without;
    std::array<std::uint8_t, 14> chip{};
    // Each effect gets 40 ticks, more than its bank length (20, 32 and 8), so it runs to its end
    // before the next one starts.
    for (const std::uint32_t n : {21u, 37u, 13u}) {
        with.ssg.start(n);
        without.start(n);
        for (int t = 0; t < 40; ++t) {
            with.ssg.timer_a();
            without.timer_a();
        }
    }
    // The write log is replayed onto a zeroed register file and compared with the mirror kept
    // without a callback.
    for (const SsgWrite& w : with.writes) chip[w.reg] = w.value;
    EXPECT_EQ(without.registers, with.ssg.registers);
    // The checks start at register 4, channel C's tone; registers 0 to 3 are A and B's tone
    // registers.
    for (std::uint8_t r = 4; r <= 13; ++r) {
        if (r == 8 || r == 9) continue;  // channels A and B: never written
        EXPECT_EQ(chip[r], without.registers[r]) << int{r};
    }
}

}  // namespace
}  // namespace vesk::test
