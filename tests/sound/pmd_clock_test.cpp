// The OPN timer model, the clocked player and the timer player's interrupt entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sound/pmd_clock.hpp"
#include "sound/pmd_resident.hpp"
#include "support/efc_assembler.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"
#include "support/song_assembler.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;
using pmd::Board;
using pmd::FmWrite;
using Interrupts = std::vector<std::pair<std::uint64_t, std::uint8_t>>;

// Master cycles per second on the OPN board. Timer periods below are multiples of its 72-cycle
// prescale.
constexpr std::uint32_t kOpnClock = 3'993'600;

// Records every interrupt of a bare timer model.
struct TimerRig {
    explicit TimerRig(Board board) : timers(board) {}
    void advance(std::uint64_t cycles) {
        // Each entry pairs the timer model's now at the callback with the status it passed.
        timers.advance(cycles, [this](std::uint8_t status) { calls.emplace_back(timers.now, status); });
    }
    pmd::OpnTimers timers;
    Interrupts calls;
};

// A timer player on its own, every write recorded.
struct TimerPlayerRig {
    // The song is loaded after construction, and effects only when efc is non-empty.
    explicit TimerPlayerRig(Board board, std::string_view song, const Bytes& efc = {})
        : player(board, [this](FmWrite w) { writes.push_back(w); }, [](pmd::SsgWrite) {}) {
        player.sequence().load(assemble_song(song));
        if (!efc.empty()) player.fm.effects.load(efc);
    }
    // Declared before player, so the vector exists before the player, whose write callback pushes
    // into it, is constructed.
    std::vector<FmWrite> writes;
    pmd::TimerPlayer player;
};

TEST(PmdClock, ResidentInstallationTimesBothTimersOnTheOpnBoard) {
    snd::ResidentPmd resident({Board::opn, kOpnClock, {}});
    Interrupts seen;
    resident.pcm.player->observer = [&](std::uint64_t cycle, std::uint8_t status) { seen.emplace_back(cycle, status); };
    // One second of nanoseconds advances the clock by exactly kOpnClock cycles.
    resident.pcm.advance_ns(1'000'000'000);
    EXPECT_EQ(resident.clock().now(), 3'993'600u);

    // Timer A (count 0) every 1024 x 72 cycles; timer B first after 16 x 256 x 72 (started while
    // 0x26 held 0), then every 16 x 56 x 72 (0xC8). Each interrupt acknowledges both flags.
    Interrupts expected;
    // Timer A expires every 73,728 cycles, 54 times in the second. Timer B expires at 294,912 and
    // then every 64,512, 58 times in all. A B expiry on an A cycle merges into status 3.
    for (std::uint64_t a = 73'728; a <= 3'993'600; a += 73'728) expected.emplace_back(a, 1);
    for (std::uint64_t b = 294'912; b <= 3'993'600; b += 64'512) {
        auto same = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == b; });
        if (same != expected.end()) {
            same->second = 3;
        } else {
            expected.emplace_back(b, 2);
        }
    }
    // B-only entries are appended after all of A's, so sorting restores cycle order for the
    // comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(resident.clock().interrupts, expected.size());
    EXPECT_EQ(expected.size(), 54u + 58u - 8u);  // eight expiries of A and B coincide
}

TEST(PmdClock, TimerBFirstPeriodFollowsThePrescalerPhase) {
    TimerRig rig(Board::opn);
    rig.timers.write(0x26, 0xC8);
    // 400 cycles: 400 / 72 = 5, so the 16-step prescaler is five steps in. B's first deadline is
    // 400 + 64,512 - 360 = 64,552.
    rig.advance(5 * 72 + 40);  // (now div 72) mod 16 = 5
    rig.timers.write(0x27, 0x0A);
    const std::uint64_t full = 16 * 56 * 72;
    EXPECT_EQ(rig.timers.b_deadline, 400 + full - 5 * 72);
    // Up to 193,936 the deadlines 64,552, 129,064 and 193,576 fall due, giving three calls one
    // full period apart.
    rig.advance(3 * full);
    ASSERT_EQ(rig.calls.size(), 3u);
    EXPECT_EQ(rig.calls[0], (std::pair<std::uint64_t, std::uint8_t>{400 + full - 360, 2}));
    EXPECT_EQ(rig.calls[1].first - rig.calls[0].first, full);
    EXPECT_EQ(rig.calls[2].first - rig.calls[1].first, full);
}

TEST(PmdClock, ExpiriesFlagsAndTheInterruptMask) {
    {  // Both timers on one cycle: one call with status 3 (A count 0 and B 192 share a period).
        TimerRig rig(Board::opn);
        // B at 192 gives 16 x 64 x 72 = 73,728 cycles, the same as A at count 0, so both expire
        // together.
        rig.timers.write(0x26, 192);
        rig.timers.write(0x27, 0x0F);
        rig.advance(73'728);
        EXPECT_EQ(rig.calls, (Interrupts{{73'728, 3}}));
    }
    {  // Enable bits clear: the timers reload at every expiry but raise nothing.
        TimerRig rig(Board::opn);
        // Load bits only. After 294,912 cycles A has reloaded four times (next 5 x 73,728), and B
        // once (next 589,824), without setting a flag.
        rig.timers.write(0x27, 0x03);
        rig.advance(294'912);
        EXPECT_TRUE(rig.calls.empty());
        EXPECT_EQ(rig.timers.status, 0);
        EXPECT_EQ(rig.timers.a_deadline, 5u * 73'728);
        EXPECT_EQ(rig.timers.b_deadline, 2u * 294'912);
    }
    {  // 0x15 while A runs: A keeps its deadline, flag A cleared and enabled, timer B stopped.
        TimerRig rig(Board::opn);
        rig.timers.write(0x27, 0x0F);
        rig.advance(1000);
        const std::uint64_t a = rig.timers.a_deadline;
        rig.timers.status = 3;
        // 0x15 loads and enables A and resets flag A. With B's load bit clear its deadline becomes
        // 0, and status drops from 3 to 2.
        rig.timers.write(0x27, 0x15);
        EXPECT_EQ(rig.timers.a_deadline, a);
        EXPECT_EQ(rig.timers.b_deadline, 0u);
        EXPECT_EQ(rig.timers.status, 2);
        EXPECT_EQ(rig.timers.reg27, 0x15);
    }
    {  // An OPNA board raises nothing before 0x29; flags still accumulate. Then the mask opens.
        TimerRig rig(Board::opna_b2);
        // The OPNA board prescales by 144, so A at count 0 takes 1024 x 144 = 147,456 cycles.
        EXPECT_EQ(rig.timers.prescale, 144u);
        rig.timers.write(0x27, 0x3F);
        rig.advance(2 * 147'456);
        EXPECT_TRUE(rig.calls.empty());
        EXPECT_EQ(rig.timers.status, 1);
        rig.timers.write(0x29, 0x83);
        rig.advance(147'456);
        // Once 0x29 opens the mask, the next A expiry, at 3 x 147,456, is reported; B's first
        // expiry is still ahead.
        EXPECT_EQ(rig.calls, (Interrupts{{3 * 147'456, 1}}));
        rig.timers.write(0x29, 0x00);
        rig.timers.write(0x29, 0x00);
    }
    {  // Timer A's count is reg24 x 4 + reg25's low bits; the new value counts from the next reload.
        TimerRig rig(Board::opn);
        rig.timers.write(0x24, 0xFF);
        rig.timers.write(0x25, 0x07);
        // Count 0xFF x 4 + 3 = 1023 leaves one count, so one 72-cycle period.
        EXPECT_EQ(rig.timers.period(false), 72u * (1024 - 1023));
        rig.timers.write(0x29, 0x00);  // no mask register on the OPN board
        // The write to 0x29 is ignored here and both interrupt sources stay unmasked.
        EXPECT_EQ(rig.timers.irq_mask, 3);
    }
}

TEST(PmdClock, NanosecondsCarryTheirRemainder) {
    // The player epoch arms the timers at cycle 0: A at count 0 and B at 200, whose period is 16 x
    // 56 x 72.
    pmd::ClockedPlayer player(Board::opn, kOpnClock, [](FmWrite) {}, [](pmd::SsgWrite) {}, pmd::TimerEpoch::player);
    // Epoch 0: A (count 0) at 73,728, B (200) at 64,512.
    EXPECT_EQ(player.timers.a_deadline, 73'728u);
    EXPECT_EQ(player.timers.b_deadline, 64'512u);
    std::uint64_t total = 0;
    // Four steps of 17,723,227 ns give 283,117 cycles. The carried remainder of 917,388,800 is in
    // nanosecond x hertz units, so split steps add up like one long step.
    for (int i = 0; i < 4; ++i) player.advance_ns(17'723'227);
    total = player.now();
    EXPECT_EQ(total, 17'723'227ull * 4 * kOpnClock / 1'000'000'000);
    EXPECT_EQ(player.remainder, 17'723'227ull * 4 * kOpnClock % 1'000'000'000);

    pmd::ClockedPlayer near(Board::opn, kOpnClock, [](FmWrite) {}, [](pmd::SsgWrite) {}, pmd::TimerEpoch::player);
    near.advance_cycles(64'511);
    // One cycle from B's deadline: 1e9 / 3,993,600 = 250.4 ns, rounded up to 251.
    EXPECT_EQ(near.until_timer(), 251u);  // one cycle: 250.4 ns, rounded up
    near.remainder = 999'999'999;
    // With a remainder of 999,999,999 already carried, 1 ns completes the cycle.
    EXPECT_EQ(near.until_timer(), 1u);

    pmd::ClockedPlayer idle(Board::opn, kOpnClock, [](FmWrite) {}, [](pmd::SsgWrite) {}, pmd::TimerEpoch::owner);
    // The owner epoch arms no timer, so there is nothing to wait for.
    EXPECT_EQ(idle.until_timer(), 0u);
    // 18,446,744,074 cycles times 1e9 is past 2^64 - 1 and throws. One cycle less still fits, even
    // with the round-up term added.
    idle.timers.a_deadline = 18'446'744'074;
    expect_throw_message<std::overflow_error>([&] { (void)idle.until_timer(); }, "OPN timer nanoseconds");
    idle.timers.a_deadline = 18'446'744'073;
    EXPECT_EQ(idle.until_timer(), (18'446'744'073ull * 1'000'000'000 + kOpnClock - 1) / kOpnClock);
}

TEST(PmdClock, Errors) {
    const auto fm = [](FmWrite) {};
    const auto ssg = [](pmd::SsgWrite) {};
    // Board value 3 is not one of the boards.
    expect_throw_message<std::invalid_argument>([] { pmd::OpnTimers t(static_cast<Board>(3)); }, "OPN board");
    // The master frequency must lie in 1 to 1,000,000,000 Hz; both ends are checked.
    expect_throw_message<std::invalid_argument>(
        [&] { pmd::ClockedPlayer p(Board::opn, 0, fm, ssg, pmd::TimerEpoch::player); }, "OPN master frequency");
    expect_throw_message<std::invalid_argument>(
        [&] { pmd::ClockedPlayer p(Board::opn, 1'000'000'001, fm, ssg, pmd::TimerEpoch::player); },
        "OPN master frequency");
    expect_throw_message<std::invalid_argument>(
        [&] { pmd::ClockedPlayer p(Board::opn, kOpnClock, fm, ssg, static_cast<pmd::TimerEpoch>(2)); },
        "OPN timer epoch");

    pmd::ClockedPlayer player(Board::opna_86, 7'987'200, fm, ssg, pmd::TimerEpoch::owner);
    // One step may not exceed 1,000,000,000 cycles or nanoseconds.
    expect_throw_message<std::invalid_argument>([&] { player.advance_cycles(1'000'000'001); }, "OPN cycle step");
    expect_throw_message<std::invalid_argument>([&] { player.advance_ns(1'000'000'001); }, "OPN nanosecond step");
    // Bank 2 is out of range. A bank 0 SSG register is accepted before time starts.
    EXPECT_THROW(player.initialize({2, 0x10, 0}), std::out_of_range);
    player.initialize({0, 0x07, 0x38});  // SSG registers reach the music's mirror
    player.advance_ns(1'000'000'000);
    EXPECT_EQ(player.now(), 7'987'200u);
    // Once the clock has advanced past epoch zero, installation writes are refused.
    expect_throw_message<std::logic_error>([&] { player.initialize({0, 0x26, 0}); }, "OPN installation after epoch zero");
    EXPECT_THROW(player.player.interrupt(4), std::invalid_argument);

    pmd::OpnTimers timers(Board::opn);
    // This close to the top of the counter, even a one-cycle step is refused.
    timers.now = std::numeric_limits<std::uint64_t>::max() - 0x90000;
    expect_throw_message<std::invalid_argument>([&] { timers.advance(1, {}); }, "OPN cycle step");
    timers.now = std::numeric_limits<std::uint64_t>::max() - 1000;
    // Loading A at max - 1000 would put its deadline past 2^64, so the write throws.
    expect_throw_message<std::overflow_error>([&] { timers.write(0x27, 0x01); }, "OPN deadline");
}

TEST(PmdTimerPlayer, StatusAndTheAcknowledgement) {
    TimerPlayerRig rig(Board::opn, "part fm1\nvoice 0\nc4 48\nend\nvoices\n" + record_statement(carrier_voice(0)) +
                                       "\nbyte 0xFF\n");
    rig.player.start_music();
    rig.writes.clear();
    // Status 0 names no timer and writes nothing.
    rig.player.interrupt(0);
    EXPECT_TRUE(rig.writes.empty());
    // The invalid status throws before anything is written.
    expect_throw_message<std::invalid_argument>([&] { rig.player.interrupt(4); }, "PMD timer status");
    EXPECT_TRUE(rig.writes.empty());
    rig.player.interrupt(1);
    ASSERT_FALSE(rig.writes.empty());
    // The first write of a timer interrupt is the flag reset and reload, 0x3F to 0x27.
    EXPECT_EQ(rig.writes.front(), (FmWrite{0, 0x27, 0x3F}));
}

TEST(PmdTimerPlayer, TempoIsCommittedOnlyOnChange) {
    TimerPlayerRig rig(Board::opn, "part fm1\nvoice 0\ntempo 210\nc4 4\ntempo 210\nc4 4\ntempo 200\nc4 4\nend\nvoices\n" +
                                       record_statement(carrier_voice(0)) + "\nbyte 0xFF\n");
    rig.player.start_music();
    // The song starts at the driver's default 200, which the chip already holds.
    EXPECT_EQ(written(rig.writes, 0, 0x26), std::vector<std::uint8_t>{});
    // Starting ends by loading timer A with count 0 and then arming both timers.
    EXPECT_EQ(std::vector<FmWrite>(rig.writes.end() - 3, rig.writes.end()),
              (std::vector<FmWrite>{{0, 0x25, 0}, {0, 0x24, 0}, {0, 0x27, 0x3F}}));
    rig.writes.clear();
    // Twelve timer B ticks get through all three notes. The repeated 210 is not rewritten, so only
    // 210 and then 200 reach 0x26.
    for (int i = 0; i < 12; ++i) rig.player.interrupt(2);
    EXPECT_EQ(written(rig.writes, 0, 0x26), (std::vector<std::uint8_t>{210, 200}));
    EXPECT_EQ(rig.player.committed_timer_b, 200);

    // A restart whose tempo differs from the chip's writes it before arming the timers.
    rig.player.sequence().state.timer_b = 220;
    // Commits 220 as the chip's tempo. The restart then begins at 200, which differs, so 200 is
    // written again.
    rig.player.commit_tempo();
    rig.writes.clear();
    rig.player.start_music();
    EXPECT_EQ(written(rig.writes, 0, 0x26), (std::vector<std::uint8_t>{200}));
}

TEST(PmdTimerPlayer, EffectEndRewritesTimerControlOnTheOpnBoardDuringASong) {
    const std::string song = "part fm1\nvoice 0\nc4 96\nc4 96\nend\nvoices\n" + record_statement(carrier_voice(0)) +
                             "\nbyte 0xFF\n";
    const auto effect_end_writes = [&](Board board, bool playing) {
        TimerPlayerRig rig(board, song, one_note_efc());
        rig.player.start_music();
        // Stops the song first for the not-playing case, so the effect ends with no music running.
        if (!playing) rig.player.fm.music.stop(pmd::StopReason::command);
        rig.player.fm.start_effect(0);
        rig.writes.clear();
        for (int i = 0; i < 12; ++i) rig.player.interrupt(1);  // the 8-tick effect ends
        EXPECT_EQ(rig.player.fm.effects.playing, 0);
        std::vector<std::uint8_t> values = written(rig.writes, 0, 0x27);
        // Acknowledgements are dropped, leaving only the control rewrite. Only the OPN board with
        // a song playing writes 0x0F.
        values.erase(std::remove(values.begin(), values.end(), std::uint8_t{0x3F}), values.end());
        return values;
    };
    EXPECT_EQ(effect_end_writes(Board::opn, true), (std::vector<std::uint8_t>{0x0F}));
    EXPECT_EQ(effect_end_writes(Board::opn, false), (std::vector<std::uint8_t>{}));
    EXPECT_EQ(effect_end_writes(Board::opna_b2, true), (std::vector<std::uint8_t>{}));
}

TEST(PmdFmPlayer, SongEffectCommandsAndTheSsgMirror) {
    // The song's 0xD3 starts an effect and then stops it; the effect player's writes of SSG
    // registers reach the SSG player's mirror.
    std::vector<FmWrite> writes;
    pmd::FmPlayer fm(Board::opn, [&](FmWrite w) { writes.push_back(w); }, [](pmd::SsgWrite) {});
    fm.music.sequence.load(assemble_song("part fm1\nvoice 0\nfm_effect 1\nc4 4\nfm_effect 0\nc4 4\nend\nvoices\n" +
                                         record_statement(carrier_voice(0)) + "\nbyte 0xFF\n"));
    fm.effects.load(assemble_efc("effect 1\nvoice 0\nc4 50\nend\nvoices\n" + record_statement(carrier_voice(0)) +
                                 "\nend\n"));
    int ends = 0;
    fm.effect_end = [&] { ++ends; };
    fm.music.start();
    // A timer B tick runs the song up to fm_effect 1, which starts effect 1.
    fm.interrupt(2);
    EXPECT_EQ(fm.effects.playing, 1);
    EXPECT_TRUE(fm.music.effect_playing());
    for (int i = 0; i < 4; ++i) fm.interrupt(2);
    EXPECT_EQ(fm.effects.playing, 0);
    EXPECT_EQ(ends, 1);
    // Both the music's and the effects' write paths refuse bank 2.
    EXPECT_THROW(fm.music.fm_write({2, 0x28, 0}), std::out_of_range);
    EXPECT_THROW(fm.effects.chip({2, 0x28, 0}), std::out_of_range);
}

}  // namespace
}  // namespace vesk::test
