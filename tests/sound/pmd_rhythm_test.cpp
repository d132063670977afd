/*
 * Tests the rhythm source driver by checking the exact register writes it passes to its write
 * callback, along with its counters and the sequence state it changes. The Drums rig loads and
 * starts a song and forwards each sequence event, together with the sequence state, into
 * Rhythm::event, so song-level tests can drive the rhythm part tick by tick. Other tests build a
 * Rhythm and a State directly and feed it single hand-made command events. The cases cover the
 * start reset, drum steps and their SSG drums, fades, masking, the pattern walk, the read bound,
 * the individual commands and the OPN board.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sound/pmd_rhythm.hpp"
#include "sound/pmd_sequence.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::Event;
using pmd::FmWrite;
using pmd::Kind;
using Writes = std::vector<FmWrite>;
using Events = std::vector<Event>;

// A started song whose events reach a rhythm source, as the musical FM player wires them.
struct Drums : SongRig {
    // The write callback captures this and appends to writes. The forward hook is set in the body,
    // after the sequence and rhythm exist. start() runs here and its reset writes are then
    // cleared, so take() returns only the writes caused by song ticks.
    explicit Drums(std::string_view source, Board board = Board::opna_b2)
        : SongRig(source, board), rhythm(board, [this](FmWrite x) { writes.push_back(x); }) {
        forward = [this](const Event& e) { rhythm.event(e, sequence.state); };
        rhythm.start();
        writes.clear();
    }

    // Hands back every write since the last take and leaves the list empty, so each assertion sees
    // only its own tick's writes.
    Writes take() { return std::exchange(writes, {}); }

    pmd::Rhythm rhythm;
    Writes writes;
};

// Every expected write in these tests has its first FmWrite field zero, so only the register and
// the value vary.
FmWrite w(std::uint8_t reg, std::uint8_t value) { return FmWrite{0, reg, value}; }

// Builds a drum step as the sequence emits it for the rhythm part. The byte is 0x80 ORed with the
// pattern's high byte, and the payload is the low byte followed by the length. For example, hit
// 0x0101 24 gives byte 0x81 and payload {0x01, 24}.
Event rhythm_event(std::uint16_t position, std::uint8_t byte, std::vector<std::uint8_t> payload) {
    return Event{Kind::rhythm, pmd::rhythm_part, position, byte, std::move(payload)};
}

TEST(PmdRhythm, StartResetsTheSource) {
    Writes writes;
    pmd::Rhythm rhythm(Board::opna_86, [&](FmWrite x) { writes.push_back(x); });
    EXPECT_TRUE(rhythm.present);
    EXPECT_EQ(rhythm.total, 48);
    EXPECT_EQ(rhythm.enabled, 0xFF);
    rhythm.keyed = 3;
    rhythm.pattern = 9;
    rhythm.volume_down = 40;
    rhythm.instrument_levels[2] = 0;
    rhythm.start();
    // Start writes 0xFF to register 0x10, then the total, 48, to register 0x11.
    EXPECT_EQ(writes, (Writes{w(0x10, 0xFF), w(0x11, 48)}));
    EXPECT_EQ(rhythm.keyed, 0);
    EXPECT_EQ(rhythm.pattern, 0);
    EXPECT_EQ(rhythm.volume_down, 0);
    EXPECT_EQ(rhythm.instrument_levels[2], 0xCF);
    // A default attenuation scales the total.
    writes.clear();
    rhythm.volume_down_default = 128;
    rhythm.start();
    // The total is scaled by (256 - attenuation) / 256, so 48 x 128 / 256 gives 24.
    EXPECT_EQ(writes, (Writes{w(0x10, 0xFF), w(0x11, 24)}));
    EXPECT_EQ(rhythm.volume_down, 128);

    // The OPN board has no rhythm source.
    pmd::Rhythm none(Board::opn, [&](FmWrite x) { writes.push_back(x); });
    EXPECT_FALSE(none.present);
    writes.clear();
    none.start();
    none.total_level(0);
    EXPECT_TRUE(writes.empty());
}

TEST(PmdRhythm, DrumStepKeysTheSourceAndStartsTheSsgDrum) {
    Drums drums("part rhythm\nplay 0\nend\npattern 0\nstep: hit 0x0101 24\nend");
    // Sounds 0 and 8: the bass drum and the top cymbal; SSG effect 0 for the lowest bit.
    EXPECT_EQ(drums.ticks(), (Events{rhythm_event(drums.at("step"), 0x81, {0x01, 24})}));
    // Each sounding instrument writes its own level register and then its key bit to 0x10. Sound 0
    // uses 0x18 with key bit 0x01. Sound 8 uses 0x1A with key bit 0x04.
    EXPECT_EQ(drums.take(), (Writes{w(0x18, 0xDF), w(0x10, 0x01), w(0x1A, 0x9D), w(0x10, 0x04)}));
    EXPECT_EQ(drums.rhythm.pattern, 0x0101);
    EXPECT_EQ(drums.sequence.ssg_effects.priority, 1);
    EXPECT_EQ(drums.sequence.ssg_effects.effect, 0u);
    // Starting the SSG drum marks part 8, the third SSG channel, as taken by an effect.
    EXPECT_EQ(drums.sequence.state.parts[8].mask, pmd::mask_effect);
    EXPECT_EQ(drums.sequence.state.parts[10].length, 24);
    EXPECT_EQ(drums.sequence.state.parts[10].notes, 1);
}

TEST(PmdRhythm, DrumSoundsOnTheSource) {
    const struct {
        const char* name;
        std::uint16_t sounds;
        std::uint8_t enabled;
        Writes writes;
        std::uint32_t ssg_effect;  // 99: none started
    } cases[] = {
        {"hi-hat damps the top cymbal first", 0x0080, 0xFF, {w(0x1B, 0x9C), w(0x10, 0x84), w(0x10, 0x08)}, 7},
        {"hi-hat with bit 7 only damps", 0x0080, 0x80, {w(0x1B, 0x9C), w(0x10, 0x84)}, 7},
        {"hi-hat with its bit keys", 0x0080, 0x08, {w(0x1B, 0x9C), w(0x10, 0x84), w(0x10, 0x08)}, 7},
        {"a disabled instrument only sets its level", 0x0002, 0xFD, {w(0x19, 0xDF)}, 1},
        {"toms and rim shot", 0x003C,
         0xFF,
         {w(0x1C, 0x5F), w(0x10, 0x10), w(0x1C, 0xDF), w(0x10, 0x10), w(0x1C, 0x9F), w(0x10, 0x10), w(0x1D, 0xD3),
          w(0x10, 0x20)},
         2},
        {"sounds 11..13 only start an SSG drum", 0x3800, 0xFF, {}, 11},
    };
    // Each case builds a fresh song. enabled is set after the rig's start() and before the tick,
    // so it applies only to the drum step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drums drums("part rhythm\nplay 0\nend\npattern 0\nhit " + std::to_string(c.sounds) + " 4\nend");
        drums.rhythm.enabled = c.enabled;
        drums.ticks();
        EXPECT_EQ(drums.take(), c.writes);
        EXPECT_EQ(drums.sequence.ssg_effects.effect, c.ssg_effect);
        // Every case starts some SSG drum, so the priority is never left at 0.
        EXPECT_NE(drums.sequence.ssg_effects.priority, 0);
    }
}

TEST(PmdRhythm, FadeScalesTheTotalAndSuppressesTheSsgDrum) {
    Drums drums("part rhythm\nplay 0\nend\npattern 0\nhit 0x0700 10\nend");
    drums.sequence.state.fade_level = 128;
    drums.ticks();
    // Sounds 8, 9 and 10, all top cymbals, then the total at 48 x 128 / 256.
    EXPECT_EQ(drums.take(), (Writes{w(0x1A, 0x9D), w(0x10, 0x04), w(0x1A, 0xDF), w(0x10, 0x04), w(0x1A, 0x5E),
                                    w(0x10, 0x04), w(0x11, 24)}));
    // With a fade level above 0, no SSG drum starts and part 8 keeps its mask clear.
    EXPECT_EQ(drums.sequence.ssg_effects.priority, 0);
    EXPECT_EQ(drums.sequence.state.parts[8].mask, 0);
}

TEST(PmdRhythm, RestsAndAMaskedRhythmPartPlayNothing) {
    Drums drums("part rhythm\nplay 0\nmask 1\nplay 1\nend\npattern 0\nhit 1 1\nrest: rest 1\nend\npattern 1\nhit 1 1\nend");
    drums.ticks();
    // The first tick plays pattern 0's hit 1, which leaves pattern at 1.
    EXPECT_EQ(drums.rhythm.pattern, 1);
    drums.take();
    EXPECT_EQ(drums.ticks().back(), rhythm_event(drums.at("rest"), 0x0F, {1}));
    // A rest step, byte 0x0F, sets pattern back to 0 and writes nothing.
    EXPECT_EQ(drums.rhythm.pattern, 0);
    EXPECT_TRUE(drums.take().empty());
    // Masked by 0xC0 1: the step is emitted, but nothing sounds.
    drums.sequence.ssg_effects.stop();
    drums.ticks();
    EXPECT_TRUE(drums.sequence.masked(pmd::rhythm_part));
    EXPECT_EQ(drums.events.back().kind, Kind::rhythm);
    EXPECT_EQ(drums.rhythm.pattern, 0);
    EXPECT_TRUE(drums.take().empty());
    EXPECT_EQ(drums.sequence.ssg_effects.priority, 0);
}

TEST(PmdRhythm, TheRhythmPartWalksItsPatterns) {
    Drums drums(R"(
part rhythm
    loop_point
one: play 1
zero: play 0
last: end
pattern 0
p0: hit 1 2
    end
pattern 1
p1: rest 1
total: rhythm_total 40
hit: hit 2 1
    end
)");
    // Builds the command events the rhythm part emits before its drum steps.
    const auto cmd = [](std::uint16_t position, std::uint8_t byte, std::vector<std::uint8_t> payload) {
        return Event{Kind::command, pmd::rhythm_part, position, byte, std::move(payload)};
    };
    const pmd::PartState& part = drums.sequence.state.parts[10];
    // Tick 1 reads the loop point 0xF6 and then play 1, whose first step is a rest. The part is
    // left pointing at the next play.
    EXPECT_EQ(drums.ticks(), (Events{cmd(drums.at("rhythm"), 0xF6, {}), rhythm_event(drums.at("p1"), 0x0F, {1})}));
    EXPECT_EQ(part.address, drums.at("zero"));
    // Tick 2 resumes pattern 1 at its total command, which sets the total to 40, and then its hit
    // 2.
    EXPECT_EQ(drums.ticks(), (Events{cmd(drums.at("total"), 0xE8, {40}), rhythm_event(drums.at("hit"), 0x80, {2, 1})}));
    EXPECT_EQ(drums.rhythm.total, 40);
    EXPECT_EQ(drums.ticks(), (Events{rhythm_event(drums.at("p0"), 0x80, {1, 2})}));
    EXPECT_EQ(part.address, drums.at("last"));
    // Tick 4 is silent because the p0 hit from tick 3 has length 2.
    EXPECT_TRUE(drums.ticks().empty());
    // The part's end, its loop, and pattern 1 again.
    EXPECT_EQ(drums.ticks(), (Events{Event{Kind::end, 10, drums.at("last"), 0x80, {}}, rhythm_event(drums.at("p1"), 0x0F, {1})}));
    EXPECT_EQ(part.status, 0);  // passed its loop point; the loop check reset it (the only part)
    EXPECT_EQ(drums.sequence.state.loop_count, 1);
    EXPECT_EQ(drums.sequence.rhythm_table, drums.at("p0") - 4);  // the table's two words
}

TEST(PmdRhythm, AnEndedRhythmPartDropsItsPattern) {
    Drums drums("part rhythm\nplay 0\nlast: end\npattern 0\nhit 1 1\nend");
    drums.ticks();
    EXPECT_NE(drums.sequence.rhythm_pattern, 0);
    EXPECT_EQ(drums.ticks(), (Events{Event{Kind::end, 10, drums.at("last"), 0x80, {}}}));
    EXPECT_EQ(drums.sequence.rhythm_pattern, 0);
    EXPECT_EQ(drums.sequence.state.parts[10].status, 3);
    // With every part ended, the loop count holds at 255.
    EXPECT_EQ(drums.sequence.state.loop_count, 255);
    // The ended part's length wraps, so its 0x80 is read again only after 256 ticks.
    EXPECT_TRUE(drums.ticks(255).empty());
    EXPECT_EQ(drums.ticks().size(), 1u);  // the 0x80 again, 256 ticks later
}

TEST(PmdRhythm, StepBoundAndReadsOutside) {
    // 1 + 92 x 89 + 1 (play) + extra commands before the loop: 8191 reads, then the drum step.
    const auto source = [](int extra) {
        std::string s = "part rhythm\n";
        for (int i = 0; i < extra; ++i) s += "legato\n";
        s += "top: loop_start bottom\n";
        for (int i = 0; i < 88; ++i) s += "legato\n";
        s += "bottom: loop_end 92 0 top\nplay 0\nend\npattern 0\nhit 1 1\nend\n";
        return s;
    };
    Drums fits(source(1));
    EXPECT_EQ(fits.ticks().back().kind, Kind::rhythm);
    // A second extra command makes the drum step the 8193rd read, one past the bound, so the tick
    // throws.
    Drums over(source(2));
    expect_throw_message<std::runtime_error>([&] { over.ticks(); }, "PMD rhythm command loop exhausted");
    // Pattern commands count as well: a pattern that loops on its commands.
    Drums spin("part rhythm\nplay 0\nend\npattern 0\ntop: loop_start bottom\nrhythm_key 0\nbottom: loop_end 0 0 top\nend");
    expect_throw_message<std::runtime_error>([&] { spin.ticks(); }, "PMD rhythm command loop exhausted");

    // A pattern number beyond the table reads its word outside the song.
    Drums far("part rhythm\nplay 100\nend\npattern 0\nhit 1 1\nend");
    // Play 100 looks up a table word beyond the loaded bytes.
    EXPECT_THROW(far.ticks(), std::out_of_range);
    // A drum step cut short.
    Bytes song = assemble_song("part rhythm\nplay 0\nend\npattern 0\nhit 1 1\nend");
    song.resize(song.size() - 2);  // the length byte and the 0xFF
    pmd::Sequence sequence(Board::opna_b2);
    sequence.load(song);
    sequence.start();
    // The message names the first position past the shortened song.
    expect_throw_message<std::out_of_range>([&] { sequence.interrupt(2); },
                                            "PMD music read at " + std::to_string(song.size()));
}

TEST(PmdRhythm, SourceCommands) {
    Writes writes;
    pmd::Rhythm rhythm(Board::opna_b2, [&](FmWrite x) { writes.push_back(x); });
    pmd::State state;
    // Sends one command event at position 100 for the given part and returns only the writes that
    // event made.
    const auto run = [&](std::uint32_t part, std::uint8_t byte, std::vector<std::uint8_t> payload) {
        writes.clear();
        rhythm.event(Event{Kind::command, part, 100, byte, std::move(payload)}, state);
        return writes;
    };
    // 0xEB keys with the instruments' levels and counts; a high bit damps.
    EXPECT_EQ(run(0, 0xEB, {0x05}), (Writes{w(0x18, 0xCF), w(0x1A, 0xCF), w(0x10, 0x05)}));
    EXPECT_EQ(rhythm.key_ons[0], 1u);
    EXPECT_EQ(rhythm.key_ons[2], 1u);
    EXPECT_EQ(rhythm.keyed, 0x05);
    // With the high bit set, the key write damps instead of keying. That counts in dumps[0], and
    // bit 0 leaves keyed, so 0x05 becomes 0x04.
    EXPECT_EQ(run(6, 0xEB, {0x81}), (Writes{w(0x10, 0x81)}));
    EXPECT_EQ(rhythm.dumps[0], 1u);
    EXPECT_EQ(rhythm.dumps[2], 0u);
    EXPECT_EQ(rhythm.keyed, 0x04);
    state.fade_level = 64;
    // A fade of 64 first rewrites the total as 48 x 192 / 256 = 36, and only then writes the level
    // and the key.
    EXPECT_EQ(run(0, 0xEB, {0x02}), (Writes{w(0x11, 36), w(0x19, 0xCF), w(0x10, 0x02)}));
    state.fade_level = 0;
    rhythm.enabled = 0x01;
    // enabled 0x01 lets neither bit of 0x06 through, so there is no level write and no key.
    EXPECT_TRUE(run(0, 0xEB, {0x06}).empty());
    rhythm.enabled = 0xFF;

    // Level, pan and relative level by byte index (c / 32).
    EXPECT_EQ(run(0, 0xEA, {0x3A}), (Writes{w(0x18, 0xDA)}));  // instrument 0: level 26
    EXPECT_EQ(run(0, 0xE9, {0x41}), (Writes{w(0x19, 0x4F)}));  // instrument 1: pan 1 (right)
    EXPECT_EQ(run(0, 0xE5, {1, 0xEC}), (Writes{w(0x18, 0xC6)}));  // 26 - 20
    EXPECT_EQ(run(0, 0xE5, {2, 20}), (Writes{w(0x19, 0x5F)}));    // 15 + 20 caps at 31
    EXPECT_EQ(run(0, 0xE5, {3, 0xEC}), (Writes{w(0x1A, 0xC0)}));  // 15 - 20 stops at 0
    EXPECT_EQ(run(0, 0xEA, {0xE5}), (Writes{w(0x1E, 5)}));        // byte 7 is the total
    EXPECT_EQ(rhythm.total, 5);
    // Byte index 8 is past the eight indexed bytes, so both the command and indexed() throw.
    EXPECT_THROW(run(0, 0xE5, {8, 1}), std::out_of_range);
    EXPECT_THROW(rhythm.indexed(8), std::out_of_range);

    // Total level: 0xE8 through the attenuation, 0xE6 relative and clamped, both faded.
    EXPECT_EQ(run(0, 0xE8, {40}), (Writes{w(0x11, 40)}));
    rhythm.volume_down = 128;
    // 40 x 128 / 256 gives 20. The fade below halves it again, to 10.
    EXPECT_EQ(run(0, 0xE8, {40}), (Writes{w(0x11, 20)}));
    state.fade_level = 128;
    EXPECT_EQ(run(0, 0xE8, {40}), (Writes{w(0x11, 10)}));
    state.fade_level = 0;
    rhythm.total = 50;
    // 50 + 20 clamps at 63. total is reset before each 0xE6 because the command updates it.
    EXPECT_EQ(run(0, 0xE6, {20}), (Writes{w(0x11, 63)}));
    rhythm.total = 50;
    EXPECT_EQ(run(0, 0xE6, {0xC4}), (Writes{w(0x11, 0)}));  // -60
    rhythm.total = 50;
    EXPECT_EQ(run(0, 0xE6, {0xF6}), (Writes{w(0x11, 40)}));  // -10

    // Master attenuation from any part.
    EXPECT_TRUE(run(3, 0xC0, {0xF9, 200}).empty());
    EXPECT_EQ(rhythm.volume_down, 200);
    run(3, 0xC0, {0xF8, 100});
    EXPECT_EQ(rhythm.volume_down, 255);
    run(3, 0xC0, {0xF8, 0xF6});
    EXPECT_EQ(rhythm.volume_down, 245);
    rhythm.volume_down_default = 7;
    // An 0xF8 amount of 0 restores volume_down_default.
    run(3, 0xC0, {0xF8, 0});
    EXPECT_EQ(rhythm.volume_down, 7);
    run(3, 0xC0, {0xF8, 0x80});
    // 0x80 is -128, so 7 - 128 stops at 0.
    EXPECT_EQ(rhythm.volume_down, 0);
    // The plain mask form leaves the attenuation unchanged.
    run(3, 0xC0, {1});
    EXPECT_EQ(rhythm.volume_down, 0);

    // Raw register writes of the rhythm part only.
    EXPECT_EQ(run(10, 0xEF, {0x18, 0x12}), (Writes{w(0x18, 0x12)}));
    EXPECT_TRUE(run(0, 0xEF, {0x18, 0x12}).empty());
    EXPECT_THROW(run(10, 0xEF, {0x18}), std::out_of_range);

    writes.clear();
    rhythm.total = 60;
    // total_level scales by the given fade without changing total: 60 becomes 30, then 60 again.
    rhythm.total_level(128);
    rhythm.total_level(0);
    EXPECT_EQ(writes, (Writes{w(0x11, 30), w(0x11, 60)}));
}

TEST(PmdRhythm, OpnBoardWritesNothing) {
    Drums drums(R"(
part rhythm
    rhythm_key 0x3F; rhythm_level 0x3F; rhythm_pan 0x41; rhythm_level_add 1 1; rhythm_total 30; rhythm_total_add 5
    play 0; end
pattern 0
    hit 0x0781 4; rhythm_key 1; hit 0x0080 4; end
)",
                Board::opn);
    // Eight ticks cover both length-4 hits, the second of which leaves pattern at 0x0080.
    drums.ticks(8);
    EXPECT_TRUE(drums.take().empty());
    // Without a source, neither the total command nor the key command changes the counters.
    EXPECT_EQ(drums.rhythm.total, 0);
    EXPECT_EQ(drums.rhythm.keyed, 0);
    EXPECT_EQ(drums.rhythm.pattern, 0x0080);
    // The SSG drums still sound.
    EXPECT_EQ(drums.sequence.ssg_effects.requested, 7);
}

}  // namespace
}  // namespace vesk::test
