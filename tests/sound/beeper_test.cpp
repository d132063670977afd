/*
 * Exercises Beeper, which loads sound effects from EFS text files into a table of up to 16 effects
 * and plays one by stepping through its frequencies on timer ticks. Each port write goes to an
 * optional observer. read adds effects to the table and answers 0 on success, -2 for an absent
 * file, -11 when nothing loads, and -13 for an oversized file or a full table. BeepPcm renders the
 * Beeper's tone as 16-bit samples at a chosen rate and calls tick itself as rendering crosses each
 * tick time, so samples, steps and port writes stay in one order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/beeper.hpp"
#include "support/efs_writer.hpp"
#include "support/expect_throw.hpp"
#include "support/signal_analysis.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::test {
namespace {

namespace sound = vesk::portable::sound;
using portable::Bytes;
using sound::BeepPcm;
using sound::BeepPort;
using sound::Beeper;
using Steps = std::vector<std::uint16_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The loaded effects as their steps, each up to its closing 0.
std::vector<Steps> table(const Beeper& b) {
    std::vector<Steps> all;
    for (std::size_t e = 0; e < b.loaded; ++e) {
        Steps steps;
        for (std::uint16_t v : b.effects[e].values) {
            if (v == 0) break;
            steps.push_back(v);
        }
        all.push_back(steps);
    }
    return all;
}

std::vector<double> as_double(const std::vector<std::int16_t>& samples) {
    return std::vector<double>(samples.begin(), samples.end());
}

TEST(BeeperEfs, EdgeCases) {
    Steps long_run;
    for (std::uint16_t i = 1; i <= 257; ++i) long_run.push_back(static_cast<std::uint16_t>(100 + i));
    EfsWriter run_257;
    run_257.effect(long_run);
    EfsWriter seventeen;
    for (std::uint16_t e = 1; e <= 17; ++e) seventeen.effect({static_cast<std::uint16_t>(e * 100)});
    std::vector<Steps> sixteen;
    for (std::uint16_t e = 1; e <= 16; ++e) sixteen.push_back({static_cast<std::uint16_t>(e * 100)});

    struct Case {
        const char* what;
        std::optional<Bytes> file;
        std::int16_t answer;
        std::vector<Steps> effects;
    };
    // Digit runs are numbers wrapped to 16 bits (70000 − 65536 = 4464), and any other byte
    // separates them. 0 closes an effect, and ';' starts a comment that runs to the line feed.
    // 0xFF ends the file wherever it stands and drops a number in progress. An effect counts only
    // if at least one byte follows its closing 0. A 257th step opens a new effect, and reading
    // stops at 16 effects. Files of 65535 bytes or more answer -13.
    const std::vector<Case> cases = {
        {"a comment line, then one effect", EfsWriter().comment(" shot").raw("440 880 0\n").bytes(), 0,
         {{440, 880}}},
        {"no closing 0 and no byte after the last number", text("100 200"), -11, {}},
        {"the data end right after the closing 0", text("440 0"), -11, {}},
        {"three empty effects", text("0 0 0 "), 0, {{}, {}, {}}},
        {"a number wraps at 16 bits", EfsWriter().number(70000).number(0).line_break().bytes(), 0, {{4464}}},
        {"257 steps: the 257th begins effect 2", run_257.bytes(), 0,
         {Steps(long_run.begin(), long_run.begin() + 256), {357}}},
        {"the 16th effect ends the file", seventeen.bytes(), 0, sixteen},
        {"a last effect without its 0 is not counted", text("1 0 2 3\n"), 0, {{1}}},
        {"0xFF inside a number drops it", text("44\xFF" "0 0 "), -11, {}},
        {"0xFF after a complete effect", text("440 0 88\xFF"), 0, {{440}}},
        {"0xFF ends the file wherever it stands", EfsWriter().effect({440}).end_mark().effect({880}).bytes(), 0,
         {{440}}},
        {"comments run to the line feed", text("; 100 200 0\r\n300 0 ;400 0\n500 0\n;600 0"), 0, {{300}, {500}}},
        {"0xFF inside a comment ends the file", text("300 0 ; a\xFF\n500 0\n"), 0, {{300}}},
        {"any non-digit separates", text("440,-880\x01x0\t"), 0, {{440, 880}}},
        {"an absent file", std::nullopt, -2, {}},
        {"a present empty file", Bytes{}, -11, {}},
        {"a comment only", EfsWriter().comment(" nothing").bytes(), -11, {}},
        {"65534 bytes are read", Bytes(65534, ' '), -11, {}},
        {"65535 bytes are too many", Bytes(65535, ' '), -13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Beeper b;
        // Each case uses a fresh Beeper, so the answer and the table reflect that file alone.
        EXPECT_EQ(b.read(c.file), c.answer);
        EXPECT_EQ(table(b), c.effects);
    }
}

TEST(BeeperEfs, FilesAppendUntilTheTableIsFull) {
    Beeper b;
    EXPECT_EQ(b.read(EfsWriter().effect({440}).bytes()), 0);
    EXPECT_EQ(b.read(EfsWriter().effect({880}).effect({1760, 220}).bytes()), 0);
    EXPECT_EQ(table(b), (std::vector<Steps>{{440}, {880}, {1760, 220}}));
    // A refused or empty file leaves the table as it was.
    EXPECT_EQ(b.read(text("12 13")), -11);
    EXPECT_EQ(b.loaded, 3);

    EfsWriter many;
    for (std::uint16_t e = 0; e < 20; ++e) many.effect({static_cast<std::uint16_t>(300 + e)});
    // Three effects were already loaded, so 13 of the 20 fit: 300..312, with 312 as the 16th.
    EXPECT_EQ(b.read(many.bytes()), 0);
    EXPECT_EQ(b.loaded, 16);
    EXPECT_EQ(table(b)[15], (Steps{312}));
    // A full table answers -13.
    EXPECT_EQ(b.read(EfsWriter().effect({440}).bytes()), -13);
    EXPECT_EQ(b.read(std::nullopt), -2);  // the missing file is told before the full table
}

TEST(BeeperEfs, WriterRoundTripsThroughTheReader) {
    // Numbers written one after another get a blank between them.
    EXPECT_EQ(EfsWriter().number(1).number(23).separator(",").number(4).bytes(), text("1 23,4"));
    // An effect is written as its steps, a closing 0 and CR LF.
    EXPECT_EQ(EfsWriter().effect({440, 880}).bytes(), text("440 880 0\r\n"));

    // The synthetic game's effect file holds 15 effects.
    const Bytes file = synthetic_game().main.at("PAVO.EFS");
    EXPECT_EQ(file, synthetic_efs());
    Beeper b;
    EXPECT_EQ(b.read(file), 0);
    EXPECT_EQ(b.loaded, 15);
    EXPECT_EQ(table(b), synthetic_efs_effects());
    EXPECT_EQ(file.back(), 0xFF);
}

struct PortLog {
    std::vector<BeepPort> writes;
    sound::PortObserver observer() {
        return [this](BeepPort p) { writes.push_back(p); };
    }
};

TEST(Beeper, ToneControlWritesItsPorts) {
    PortLog log;
    Beeper b(false, log.observer());
    // The defaults are a tick interval of 2458 and an idle divisor of 1229.
    EXPECT_EQ(b.interval, 2458);
    EXPECT_EQ(b.divisor, 1229);
    EXPECT_FALSE(b.tone_on);
    b.frequency(440);
    EXPECT_TRUE(b.tone_on);
    // 2457600 / 440 = 5585.45, truncated to 5585.
    EXPECT_EQ(b.divisor, 5585);
    b.silence();
    EXPECT_EQ(b.divisor, 1229);
    EXPECT_EQ(b.changes, 2u);
    // frequency writes 6 to port 0x37, then the divisor's low and high bytes to 0x3FDB (5585 =
    // 0x15D1). silence writes 1229 = 0x04CD the same way, then 7 to 0x37.
    EXPECT_EQ(log.writes, (std::vector<BeepPort>{{0x37, 6}, {0x3FDB, 0xD1}, {0x3FDB, 0x15},  // 5585
                                                 {0x3FDB, 0xCD}, {0x3FDB, 0x04}, {0x37, 7}}));  // 1229
    // A zero frequency throws before anything changes, so changes stays 2.
    expect_throw_message<std::logic_error>([&] { b.frequency(0); }, "zero beeper frequency");
    EXPECT_EQ(b.changes, 2u);

    struct Case {
        bool clock8;
        std::uint16_t hz, divisor;
    };
    // Divisors are capped at 0xFFFF. 2457600 / 37 is 66421, so 37 Hz gets 0xFFFF while 38 Hz gets
    // 64673, and 65535 Hz gets 37. The clock8 Beeper has its own base and caps at 30 Hz but not at
    // 31.
    for (const Case c : {Case{false, 37, 0xFFFF}, Case{false, 38, 64673}, Case{false, 65535, 37},
                         Case{true, 30, 0xFFFF}, Case{true, 31, 64412}}) {
        Beeper t(c.clock8);
        t.frequency(c.hz);
        EXPECT_EQ(t.divisor, c.divisor) << c.hz << " Hz";
    }
    Beeper eight(true);
    // The clock8 Beeper ticks every 1996 and idles at divisor 998.
    EXPECT_EQ(eight.interval, 1996);
    EXPECT_EQ(eight.divisor, 998);
}

TEST(Beeper, TempoAndPlayAnswers) {
    Beeper b;
    // Tempos outside 30..240 answer -13 and leave the interval unchanged.
    EXPECT_EQ(b.set_tempo(29), -13);
    EXPECT_EQ(b.set_tempo(241), -13);
    EXPECT_EQ(b.interval, 2458);
    EXPECT_EQ(b.set_tempo(30), 0);
    // The interval scales inversely with tempo: 2458 × 120 / 30 = 9832 and 2458 × 120 / 240 =
    // 1229. This matches 1996 for the clock8 Beeper at tempo 120.
    EXPECT_EQ(b.interval, 9832);
    EXPECT_EQ(b.set_tempo(240), 0);
    EXPECT_EQ(b.interval, 1229);
    EXPECT_EQ(b.tempo, 240);
    Beeper eight(true);
    EXPECT_EQ(eight.set_tempo(120), 0);
    EXPECT_EQ(eight.interval, 1996);

    // Before a file is read every effect number is refused.
    EXPECT_EQ(b.play(1), -13);
    ASSERT_EQ(b.read(EfsWriter().effect({440, 880}).effect({1000}).bytes()), 0);
    EXPECT_EQ(b.play(2), 0);
    for (int i = 0; i < 4; ++i) b.tick();
    const std::uint64_t changes = b.changes;
    // Effect numbers run from 1 to the loaded count, which is 2 here, so 0, 3 and -1 are refused.
    for (const std::int16_t bad : {0, 3, -1}) EXPECT_EQ(b.play(bad), -13);
    // The running effect is left alone.
    EXPECT_EQ(b.current, 2);
    EXPECT_EQ(b.playing, 1);
    EXPECT_EQ(b.effects[1].position, 2);
    EXPECT_EQ(b.changes, changes);
}

TEST(Beeper, EffectsStepOnTicksFourEightTwelveAndSixteen) {
    // Record the tick count at every tone change over two rounds of twenty ticks.
    Beeper b;
    Steps steps;
    for (std::uint16_t i = 0; i < 20; ++i) steps.push_back(static_cast<std::uint16_t>(500 + 10 * i));
    ASSERT_EQ(b.read(EfsWriter().effect(steps).bytes()), 0);
    ASSERT_EQ(b.play(1), 0);
    std::vector<std::uint16_t> at;
    std::vector<std::uint16_t> divisors;
    for (int t = 1; t <= 40; ++t) {
        const std::uint64_t before = b.changes;
        b.tick();
        if (b.changes != before) {
            at.push_back(static_cast<std::uint16_t>(t));
            divisors.push_back(b.divisor);
        }
    }
    // Steps fall on ticks 4, 8, 12 and 16 of each 20-tick round, so 40 ticks sound only 8 of the
    // 20 steps and leave the tick counter back at 0.
    EXPECT_EQ(at, (std::vector<std::uint16_t>{4, 8, 12, 16, 24, 28, 32, 36}));
    // Each divisor is 2457600 / step with integer division: 500 gives 4915, and the eighth step,
    // 570, gives 4311.
    EXPECT_EQ(divisors.front(), 2457600 / 500);
    EXPECT_EQ(divisors.back(), 2457600 / 570);
    EXPECT_EQ(b.ticks, 0);
}

TEST(Beeper, AnEffectSoundsItsStepsThenGoesSilent) {
    PortLog log;
    Beeper b(false, log.observer());
    // A comment line, then a two-step effect 1, then an empty effect 2.
    ASSERT_EQ(b.read(EfsWriter().comment(" two notes").raw("440 880 0\n").effect({}).bytes()), 0);
    ASSERT_EQ(b.play(1), 0);
    log.writes.clear();
    std::vector<std::uint16_t> heard;  // 0 for silence
    for (int t = 1; t <= 20; ++t) {
        const std::uint64_t before = b.changes;
        b.tick();
        if (b.changes != before) heard.push_back(b.tone_on ? static_cast<std::uint16_t>(2457600 / b.divisor) : 0);
    }
    // Effect 1's closing 0 is reached on the third step tick. It silences the tone, clears playing
    // and rewinds position to 0.
    EXPECT_EQ(heard, (std::vector<std::uint16_t>{440, 880, 0}));
    EXPECT_EQ(b.playing, 0);
    EXPECT_EQ(b.effects[0].position, 0);

    // Every tick reloads counter 0 and ends the interrupt, also the one that wraps the count.
    std::size_t ends = 0;
    for (const BeepPort& p : log.writes) ends += p == BeepPort{0x00, 0x20};
    EXPECT_EQ(ends, 20u);
    // The first tick reloads 2458 = 0x099A, low byte first.
    EXPECT_EQ(log.writes[0], (BeepPort{0x71, 0x9A}));  // 2458
    EXPECT_EQ(log.writes[1], (BeepPort{0x71, 0x09}));
    EXPECT_EQ(log.writes.back(), (BeepPort{0x00, 0x20}));

    // An empty effect goes silent at its first step.
    ASSERT_EQ(b.play(2), 0);
    // The tone set by hand is silenced at tick 4, the first step of the empty effect.
    b.frequency(1000);
    for (int t = 0; t < 4; ++t) b.tick();
    EXPECT_FALSE(b.tone_on);
    EXPECT_EQ(b.playing, 0);
}

TEST(Beeper, InconsistentStateIsALogicError) {
    Beeper b;
    ASSERT_EQ(b.read(EfsWriter().effect({440}).bytes()), 0);
    ASSERT_EQ(b.play(1), 0);
    // Only one effect is loaded, so index 2 is inconsistent. ticks 3 makes the next tick a step
    // tick, where the index is checked.
    b.current = 2;
    b.ticks = 3;
    expect_throw_message<std::logic_error>([&] { b.tick(); }, "beeper active index");
    b.current = 1;
    b.ticks = 3;
    // Position 514 is past what tick accepts, while 513 passes.
    b.effects[0].position = 514;
    expect_throw_message<std::logic_error>([&] { b.tick(); }, "beeper unterminated effect");
    b.effects[0].position = 513;  // still inside the table
    b.ticks = 3;
    EXPECT_NO_THROW(b.tick());
}

TEST(Beeper, ConsumesItsOwnRequests) {
    std::map<std::string, Bytes> files = {{"pavo.efs", EfsWriter().effect({440}).effect({880}).bytes()},
                                          {"empty.efs", {}}};
    const sound::FileReader reader = [&](const std::string& name) -> std::optional<Bytes> {
        const auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    Beeper b;
    using sound::Kind;
    using sound::Request;
    // A beep_file request without a reader throws instead of returning an answer.
    expect_throw_message<std::invalid_argument>(
        [&] { b.consume(Request{Kind::beep_file, 0, 0, "pavo.efs"}, sound::FileReader{}); },
        "beeper resource reader missing");
    EXPECT_EQ(b.consume(Request{Kind::beep, 1, 0, {}}, reader), sound::Answer{-13});
    EXPECT_EQ(b.consume(Request{Kind::beep_file, 0, 0, "none.efs"}, reader), sound::Answer{-2});
    EXPECT_EQ(b.consume(Request{Kind::beep_file, 0, 0, "empty.efs"}, reader), sound::Answer{-11});
    EXPECT_EQ(b.consume(Request{Kind::beep_file, 0, 0, "pavo.efs"}, reader), sound::Answer{0});
    EXPECT_EQ(b.consume(Request{Kind::beep, 2, 0, {}}, reader), sound::Answer{0});
    EXPECT_EQ(b.current, 2);
    EXPECT_EQ(b.consume(Request{Kind::beep, 0xFFFF, 0, {}}, reader), sound::Answer{-13});  // -1
    // Kinds the beeper does not handle answer nullopt and leave the table at 2 effects.
    for (const Kind k : {Kind::interrupt, Kind::open, Kind::read, Kind::close}) {
        EXPECT_EQ(b.consume(Request{k, 0x60, 0x0B00, "pavo.efs"}, reader), std::nullopt);
    }
    EXPECT_EQ(b.loaded, 2);
}

TEST(BeepPcm, RefusesBadRatesAndBlocks) {
    Beeper b;
    // Rates must lie in 8000..192000, and one render may ask for at most 11,520,000 samples, which
    // is 60 × 192000. A refused render produces nothing.
    expect_throw_message<std::invalid_argument>([&] { BeepPcm(b, 7999); }, "beeper sample rate");
    expect_throw_message<std::invalid_argument>([&] { BeepPcm(b, 192001); }, "beeper sample rate");
    EXPECT_NO_THROW(BeepPcm(b, 8000));
    BeepPcm pcm(b, 192000);
    expect_throw_message<std::invalid_argument>([&] { pcm.render(11'520'001); }, "beeper render block");
    EXPECT_EQ(pcm.produced, 0u);
}

TEST(BeepPcm, FirstTickFallsInSample49) {
    for (const bool clock8 : {false, true}) {
        std::vector<std::uint64_t> ends;  // samples rendered before each end of interrupt
        Beeper b(clock8, [&](BeepPort p) {
            if (p.port == 0) ends.push_back(0);
        });
        BeepPcm pcm(b, 48000);
        // Times are kept in cycles multiplied by the rate. The first tick therefore sits at 48000
        // × interval, and for the default clock each sample advances by 2457600 units with no
        // fractional cycles.
        EXPECT_EQ(pcm.next_tick, 48000u * b.interval);
        // For the default clock, 48 samples reach cycle 2457.6, short of 2458, so the first tick
        // falls in sample 49. The clock8 Beeper's first tick falls in sample 48.
        pcm.render(clock8 ? 47 : 48);
        EXPECT_TRUE(ends.empty());
        pcm.render(1);
        EXPECT_EQ(ends.size(), 1u) << "clock8 " << clock8;
    }
    // One second holds 999 ticks (one every 2458 of 2,457,600 PIT cycles), each with its three
    // port writes.
    std::map<std::uint16_t, std::size_t> writes;
    Beeper b(false, [&](BeepPort p) { ++writes[p.port]; });
    BeepPcm pcm(b, 48000);
    const auto samples = pcm.render(48000);
    // 2457600 / 2458 = 999.8, so one second holds 999 ticks.
    EXPECT_EQ(writes, (std::map<std::uint16_t, std::size_t>{{0x00, 999}, {0x71, 1998}}));
    // 999 % 20 = 19 ticks into the current round.
    EXPECT_EQ(b.ticks, 999 % 20);
    EXPECT_EQ(pcm.produced, 48000u);
    EXPECT_EQ(samples, std::vector<std::int16_t>(48000, 0));  // silent beeper
}

TEST(BeepPcm, EachStepRestartsTheWaveHighAtItsTick) {
    Beeper b;
    ASSERT_EQ(b.read(EfsWriter().effect({440, 880}).bytes()), 0);
    BeepPcm pcm(b, 48000);
    ASSERT_EQ(b.play(1), 0);
    const auto s = pcm.render(420);
    // A sample k (from 1) stands for PIT cycle 51.2 k. Tick 4 is at cycle 9832: 440 Hz, period
    // 5585, high for 2793 cycles, so samples 193..246 are high and 247..301 low.
    for (std::size_t k = 1; k <= 192; ++k) ASSERT_EQ(s[k - 1], 0) << k;
    // Sample 246 (cycle 12595.2) comes before 9832 + 2793 = 12625, and sample 247 (cycle 12646.4)
    // comes after it.
    for (std::size_t k = 193; k <= 246; ++k) ASSERT_EQ(s[k - 1], 8192) << k;
    for (std::size_t k = 247; k <= 301; ++k) ASSERT_EQ(s[k - 1], -8192) << k;
    // Sample 302 is high again, because cycle 9832 + 5585 = 15417 lies between sample 301
    // (15411.2) and sample 302 (15462.4).
    EXPECT_EQ(s[301], 8192);
    // Tick 8 at cycle 19664 switches to 880 Hz (period 2792, 1396 high) in the low half of the
    // 440 Hz wave: sample 384 is still low, 385..411 are high, 412 low.
    EXPECT_EQ(s[383], -8192);
    for (std::size_t k = 385; k <= 411; ++k) ASSERT_EQ(s[k - 1], 8192) << k;
    EXPECT_EQ(s[411], -8192);
}

TEST(BeepPcm, ToneChangesBetweenRendersStartTheirWaveAtTheNextRender) {
    Beeper b;
    BeepPcm pcm(b, 48000);
    pcm.render(100);
    b.frequency(1000);  // period 2457 cycles, 1229 high: 24 samples of 51.2 cycles
    const auto s = pcm.render(60);
    for (std::size_t i = 0; i < 24; ++i) ASSERT_EQ(s[i], 8192) << i;
    EXPECT_EQ(s[24], -8192);
    // edge holds where the current wave began: the end of the first render, 100 samples, stored as
    // 100 × 2457600 in the same units as next_tick.
    EXPECT_EQ(pcm.edge, 100u * 2457600u);
}

TEST(BeepPcm, HeldToneFrequenciesByZeroCrossings) {
    struct Case {
        std::uint16_t hz;
        double expected;
    };
    // The expected frequencies use the capped or truncated divisors, so 37 Hz actually sounds at
    // 2457600 / 65535 ≈ 37.5 Hz.
    for (const Case c : {Case{440, 2457600.0 / 5585}, Case{37, 2457600.0 / 65535},
                         Case{38, 2457600.0 / 64673}}) {
        Beeper b;
        BeepPcm pcm(b, 48000);
        b.frequency(c.hz);
        const auto samples = as_double(pcm.render(48000));
        EXPECT_NEAR(zero_crossing_frequency(samples, 48000.0), c.expected, 0.01) << c.hz << " Hz";
    }
}

TEST(BeepPcm, BlocksOfAnySizeRenderTheSameSound) {
    const Bytes file = synthetic_efs();
    Beeper whole_b, parts_b;
    ASSERT_EQ(whole_b.read(file), 0);
    ASSERT_EQ(parts_b.read(file), 0);
    BeepPcm whole(whole_b, 48000), parts(parts_b, 48000);
    whole_b.play(9);
    parts_b.play(9);
    const auto one = whole.render(20000);
    std::vector<std::int16_t> pieces;
    // 850 + 851 + 0 + 1 + 7000 + 11298 = 20000, a zero-length render included. The pieces equal
    // one 20000-sample render only if tick and wave times carry across block edges.
    for (const std::uint64_t n : {850u, 851u, 0u, 1u, 7000u, 11298u}) {
        const auto block = parts.render(n);
        pieces.insert(pieces.end(), block.begin(), block.end());
    }
    EXPECT_EQ(pieces, one);
    EXPECT_EQ(parts.produced, 20000u);
    // Effect 9 must actually sound here, or two equal silent outputs would also match.
    EXPECT_NE(std::count(one.begin(), one.end(), 8192), 0);
}

}  // namespace
}  // namespace vesk::test
