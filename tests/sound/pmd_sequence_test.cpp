#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sound/pmd_sequence.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::Event;
using pmd::Kind;
using pmd::Sequence;
using Events = std::vector<Event>;

using Song = SongRig;

Event note(std::uint32_t part, std::uint16_t position, std::uint8_t byte, std::uint8_t length) {
    return Event{Kind::note, part, position, byte, {length}};
}
Event command(std::uint32_t part, std::uint16_t position, std::uint8_t byte, std::vector<std::uint8_t> payload = {}) {
    return Event{Kind::command, part, position, byte, std::move(payload)};
}
Event end(std::uint32_t part, std::uint16_t position) { return Event{Kind::end, part, position, 0x80, {}}; }

std::vector<std::uint8_t> note_bytes(const Events& events) {
    std::vector<std::uint8_t> notes;
    for (const Event& e : events) {
        if (e.kind == Kind::note) notes.push_back(e.byte);
    }
    return notes;
}

// ---------------------------------------------------------------------------------------------
// Load, start, stop

TEST(PmdSequence, LoadRefusesBadSongsAndKeepsTheOldOne) {
    Bytes first25 = silent_song();
    first25[1] = 25;
    Bytes short27 = silent_song();
    short27.pop_back();
    Bytes later = silent_song();
    later[1 + 2 * 7] = 27;  // entry 7 names position 28, past the end
    Bytes zero1 = silent_song();
    zero1[0] = 1;
    Bytes twelve25 = assemble_song("entries 12");
    twelve25.pop_back();
    Bytes wrapping = silent_song();
    wrapping[1 + 2 * 4] = 0xFF;  // entry 4 = 0xFFFF: its position does not wrap to 0
    wrapping[2 + 2 * 4] = 0xFF;
    const struct {
        const char* name;
        Bytes song;
        const char* message;
        bool range;
    } cases[] = {
        {"24 bytes", Bytes(24, 0), "PMD requires bounded PC-98 M26/M86 data", false},
        {"8193 bytes", Bytes(8193, 0), "PMD requires bounded PC-98 M26/M86 data", false},
        {"byte 0 is 1", zero1, "PMD requires bounded PC-98 M26/M86 data", false},
        {"first entry 25", first25, "PMD part header", false},
        {"27-byte 13-entry song", short27, "PMD directory outside music", true},
        {"later entry outside", later, "PMD directory outside music", true},
        {"25-byte 12-entry song", twelve25, "PMD directory outside music", true},
        {"entry 0xFFFF", wrapping, "PMD directory outside music", true},
    };
    Sequence sequence;
    sequence.load(one_note_song());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.range) {
            expect_throw_message<std::out_of_range>([&] { sequence.load(c.song); }, c.message);
        } else {
            expect_throw_message<std::invalid_argument>([&] { sequence.load(c.song); }, c.message);
        }
        EXPECT_EQ(sequence.song(), one_note_song());
    }
    // The smallest songs: 26 bytes with 12 entries, 28 with 13; a 12-entry song plays.
    const Bytes twelve = assemble_song("entries 12\npart fm1\nc4 1\nend");
    sequence.load(twelve);
    sequence.start();
    EXPECT_EQ(sequence.state.parts[0].address, 25);
    sequence.load(assemble_song("entries 12"));
    EXPECT_EQ(sequence.song().size(), 26u);
    sequence.load(silent_song());
    // Loading leaves the work area alone.
    EXPECT_EQ(sequence.state.parts[0].address, 25);
}

TEST(PmdSequence, StartBuildsTheWorkAreaPerBoard) {
    Sequence fresh;
    EXPECT_EQ(fresh.state.playing, 0);
    EXPECT_EQ(fresh.state.fade_level, 255);
    EXPECT_EQ(fresh.state.loop_count, 255);
    EXPECT_EQ(fresh.state.stop_after_fade, 1);
    expect_throw_message<std::logic_error>([&] { fresh.start(); }, "PMD start requires music");

    for (const Board board : {Board::opn, Board::opna_b2, Board::opna_86}) {
        SCOPED_TRACE(static_cast<int>(board));
        Sequence s(board);
        s.load(one_note_song());
        // Carried over: notes, the low nibble of the masks of parts 0..10, stop_after_fade.
        s.state.parts[0].notes = 5;
        s.state.parts[1].mask = 0x47;
        s.state.parts[12].mask = 0x0F;
        s.state.parts[12].notes = 9;
        s.state.stop_after_fade = 0;
        s.state.status = 3;
        s.state.parts[6].transpose = 4;
        s.start();
        const pmd::State& st = s.state;
        EXPECT_EQ(st.parts[0].address, 27);
        for (std::uint32_t p = 1; p < 14; ++p) EXPECT_EQ(st.parts[p].address, 0) << p;  // their 0x80
        EXPECT_EQ(st.parts[0].notes, 5);
        EXPECT_EQ(st.parts[12].notes, 9);
        EXPECT_EQ(st.parts[1].mask, 0x07);
        EXPECT_EQ(st.parts[12].mask, 0);
        EXPECT_EQ(st.stop_after_fade, 0);
        EXPECT_EQ(st.status, 0);
        EXPECT_EQ(st.parts[6].transpose, 0);
        const bool opn = board == Board::opn;
        for (std::uint32_t p = 0; p < 6; ++p) EXPECT_EQ(st.parts[p].volume, 108);
        for (std::uint32_t p = 3; p < 6; ++p) EXPECT_EQ(st.parts[p].mask, opn ? 0x20 : 0);
        for (std::uint32_t p = 6; p < 9; ++p) EXPECT_EQ(st.parts[p].volume, 8);
        EXPECT_EQ(st.parts[9].volume, opn ? 0 : 128);
        EXPECT_EQ(st.parts[9].mask, board == Board::opna_86 ? 0x04 : 0);
        EXPECT_EQ(st.parts[10].volume, 15);
        for (std::uint32_t p = 0; p < 14; ++p) EXPECT_EQ(st.parts[p].length, p >= 11 ? 0 : 1);
        EXPECT_EQ(st.measure_length, 96);
        EXPECT_EQ(st.timer_b, 200);
        EXPECT_EQ(st.tempo, 78);
        EXPECT_EQ(s.timer_b_mirror, 200);
        EXPECT_EQ(s.tempo_mirror, 78);
        EXPECT_EQ(st.playing, 1);
        EXPECT_EQ(st.loop_count, 0);
        EXPECT_EQ(st.fade_level, 0);
        EXPECT_EQ(s.rhythm_table, 32);  // header entry 11 (31) + 1: the shared 0x80
        EXPECT_EQ(s.rhythm_pattern, 0);
    }
}

TEST(PmdSequence, StopEndsTheSongAndKeepsASongFadeOnlyAtAFadeEnd) {
    Song song("part fm1\nfade 4\nc4 10\nend");
    song.ticks();
    EXPECT_EQ(song.sequence.state.music_fade, 1);
    song.sequence.stop(pmd::StopReason::fade_end);
    const pmd::State& st = song.sequence.state;
    EXPECT_EQ(st.playing, 0);
    EXPECT_EQ(st.fade_speed, 0);
    EXPECT_EQ(st.fade_level, 255);
    EXPECT_EQ(st.loop_count, 255);
    EXPECT_EQ(st.music_fade, 1);
    song.sequence.stop(pmd::StopReason::command);
    EXPECT_EQ(st.music_fade, 0);
    EXPECT_TRUE(song.ticks(20).empty());  // a stopped song does not step
}

TEST(PmdSequence, TransposeNote) {
    const struct {
        std::uint8_t note;
        std::int8_t a, b;
        std::uint8_t result;
    } cases[] = {
        {0x4B, 1, 0, 0x50},
        {0x40, -1, 0, 0x3B},
        {0x0F, 5, 0, 0x0F},   // a rest
        {0x45, 3, -3, 0x45},  // no shift
        {0x40, 12, 12, 0x60},
        {0x40, -13, 0, 0x2B},
        {0x70, 24, 0, 0x90},    // octave 9: rotl8(9, 4)
        {0x75, 127, 0, 0x21},   // octave 18 keeps 0x12, rotated
        {0x00, -1, 0, 0xFF},    // octave -1 (0xFF), semitone 11
        {0x40, 100, 100, 0xFF}, // a + b = 200 is -56: octave -1, semitone 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.note) << " " << std::dec << int(c.a) << " " << int(c.b));
        EXPECT_EQ(pmd::transpose_note(c.note, c.a, c.b), c.result);
    }
}

// ---------------------------------------------------------------------------------------------
// Timer B

TEST(PmdSequence, TimerBStepsThePartsInTheBoardsOrder) {
    const std::string source = R"(
part fm1;    loop_point; c4 1; end
part fm2;    loop_point; c4 1; end
part fm3;    loop_point; c4 1; end
part fm4;    loop_point; c4 1; end
part fm5;    loop_point; c4 1; end
part fm6;    loop_point; c4 1; end
part ssg1;   loop_point; c4 1; end
part ssg2;   loop_point; c4 1; end
part ssg3;   loop_point; c4 1; end
part adpcm;  loop_point; c4 1; end
part rhythm; loop_point; play 0; end
part free;   extra: loop_point; c4 1; end
pattern 0;   hit 1 1; end
)";
    for (const Board board : {Board::opn, Board::opna_b2}) {
        SCOPED_TRACE(static_cast<int>(board));
        const AssembledSong assembled = assemble_song_with_labels(source);
        Sequence sequence(board);
        sequence.load(assembled.bytes);
        sequence.start();
        // The extra FM3 parts get data as command 0xC6 gives it (on both boards; the OPN board
        // leaves 11..13 alone).
        for (std::uint32_t p = 11; p < 14; ++p) {
            sequence.state.parts[p].address = static_cast<std::uint16_t>(assembled.at("extra"));
            sequence.state.parts[p].length = 1;
        }
        std::vector<std::string> log;
        sequence.sink = [&](const Event& e) {
            if (e.kind == Kind::note || e.kind == Kind::rhythm) log.push_back(std::to_string(e.part));
        };
        sequence.tick = [&](std::uint32_t p, bool before) { log.push_back(std::to_string(p) + (before ? "<" : ">")); };
        sequence.interrupt(2);
        const auto wrapped = [](std::initializer_list<int> parts) {
            std::vector<std::string> v;
            for (int p : parts) {
                v.push_back(std::to_string(p) + "<");
                v.push_back(std::to_string(p));
                v.push_back(std::to_string(p) + ">");
            }
            return v;
        };
        std::vector<std::string> expected;
        const auto add = [&](const std::vector<std::string>& v) { expected.insert(expected.end(), v.begin(), v.end()); };
        if (board == Board::opn) {
            add(wrapped({6, 7, 8, 0, 1, 2, 3, 4, 5}));
            add({"10"});  // the rhythm part has no tick; ADPCM and 11..13 do not run
        } else {
            add(wrapped({6, 7, 8, 3, 4, 5, 0, 1, 2, 11, 12, 13}));
            add({"10"});
            add(wrapped({9}));
        }
        EXPECT_EQ(log, expected);
    }
}

TEST(PmdSequence, EventsCarryPositionsAndPayloads) {
    Song song("part fm1\nvoice 0\nc4 48\nend", Board::opn);
    // Voice command at 27, note at 29 with its length, then 47 silent ticks and the end at 31.
    EXPECT_EQ(song.ticks(), (Events{command(0, 27, 0xFF, {0}), note(0, 29, 0x40, 48)}));
    EXPECT_EQ(song.part(0).voice, 0);
    EXPECT_EQ(song.part(0).notes, 1);
    EXPECT_TRUE(song.ticks(47).empty());
    EXPECT_EQ(song.ticks(), (Events{end(0, 31)}));
    EXPECT_EQ(song.part(0).address, 31);
    EXPECT_EQ(song.part(0).status, 3);
    // An ended part stays at its 0x80: its length wraps, and it meets the 0x80 every 256 ticks.
    EXPECT_TRUE(song.ticks(255).empty());
    EXPECT_EQ(song.ticks(), (Events{end(0, 31)}));
    EXPECT_EQ(song.sequence.state.loop_count, 255);
}

TEST(PmdSequence, LegatoAfterANoteIsSkippedUnlessMasked) {
    Song song("part fm1\nc4 1\nlegato\nd4 1\nmask 1\ne4 1\nlegato\nf4 1\nend");
    EXPECT_EQ(song.ticks(), (Events{note(0, 27, 0x40, 1)}));
    EXPECT_EQ(song.ticks(), (Events{note(0, 30, 0x42, 1)}));
    EXPECT_EQ(song.ticks(), (Events{command(0, 32, 0xC0, {1}), note(0, 34, 0x44, 1)}));
    EXPECT_TRUE(song.sequence.masked(0));
    EXPECT_EQ(song.ticks(), (Events{command(0, 36, 0xC1), note(0, 37, 0x45, 1)}));
}

TEST(PmdSequence, ReadsOutsideTheSongNameThePosition) {
    // A note whose length byte would be past the end.
    Bytes song = silent_song();
    song.push_back(0x40);
    song[3] = 27;  // FM part 2 at position 28
    Sequence sequence;
    sequence.load(song);
    sequence.start();
    expect_throw_message<std::out_of_range>([&] { sequence.interrupt(2); }, "PMD music read at 29");

    // A loop end whose start word lies far outside.
    Song jump("part fm1\nc4 1\nloop_end 2 0 5000\nend");
    jump.ticks();
    expect_throw_message<std::out_of_range>([&] { jump.ticks(); }, "PMD music read at 5003");
    // A loop start whose counter lies outside.
    Song counter("part fm1\nloop_start 0x1000\nend");
    expect_throw_message<std::out_of_range>([&] { counter.ticks(); }, "PMD music read at 4098");
    EXPECT_THROW(counter.sequence.get(static_cast<std::uint16_t>(counter.assembled.bytes.size())), std::out_of_range);
    EXPECT_THROW(counter.sequence.put(0xFFFF, 0), std::out_of_range);
}

TEST(PmdSequence, StepBoundCountsNotesCommandsAndLoopRestarts) {
    // loop_start, then 90 passes of 90 commands and the loop end: 1 + 90 x 91 = 8191 reads
    // before the note, which is the 8192nd. One more command before the loop makes the 8192nd a
    // command.
    const auto source = [](int extra) {
        std::string s = "part fm1\n";
        for (int i = 0; i < extra; ++i) s += "legato\n";
        s += "top: loop_start bottom\n";
        for (int i = 0; i < 90; ++i) s += "legato\n";
        s += "bottom: loop_end 90 0 top\nc4 1\nend\n";
        return s;
    };
    Song fits(source(0));
    const Events events = fits.ticks();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::note);
    EXPECT_EQ(events.size(), 8192u);

    Song over(source(1));
    expect_throw_message<std::runtime_error>([&] { over.ticks(); }, "PMD command loop exhausted");
    EXPECT_EQ(over.events.size(), 8191u);  // the 8192nd is refused before it runs

    // A part that loops without a note: the 0x80 restarts count too.
    Song endless("part fm1\nloop_point\nend");
    expect_throw_message<std::runtime_error>([&] { endless.ticks(); }, "PMD command loop exhausted");
}

// ---------------------------------------------------------------------------------------------
// Song state

TEST(PmdSequence, LoopCountWaitsForEveryPresentPart) {
    // FM part 1 ends at tick 7 without a loop; FM part 2 loops every 4 ticks.
    Song song("part fm1\nc4 6\nend\npart fm2\nloop_point\nc4 4\nend");
    const pmd::State& st = song.sequence.state;
    song.ticks(4);
    EXPECT_EQ(st.loop_count, 0);
    song.ticks();  // tick 5: part 2 passes its loop point, part 1 still runs
    EXPECT_EQ(st.loop_count, 0);
    EXPECT_EQ(song.part(1).status, 1);
    song.ticks(2);  // tick 7: part 1 ends; part 2's pass still counts
    EXPECT_EQ(st.loop_count, 1);
    EXPECT_EQ(song.part(0).status, 3);
    EXPECT_EQ(song.part(1).status, 0);
    song.ticks(2);  // tick 9
    EXPECT_EQ(st.loop_count, 2);
    song.sequence.state.loop_count = 254;
    song.ticks(4);
    EXPECT_EQ(st.loop_count, 1);  // 254 is followed by 1

    // Parts that all end: 255.
    Song ends("part fm1\nc4 1\nend\npart ssg2\nc4 2\nend");
    ends.ticks(2);
    EXPECT_EQ(ends.sequence.state.loop_count, 0);
    ends.ticks();
    EXPECT_EQ(ends.sequence.state.loop_count, 255);
}

TEST(PmdSequence, LoopCheckCountsAdpcmOnOpnaAndExtraPartsWithData) {
    // The ADPCM part never ends; on the OPN board it is not stepped and not counted.
    const char* source = "part fm1\nc4 1\nend\npart adpcm\nc4 200\nend\npart extra\nc4 200\nend";
    Song opn(source, Board::opn);
    opn.ticks(2);
    EXPECT_EQ(opn.sequence.state.loop_count, 255);
    Song opna(source, Board::opna_b2);
    opna.ticks(2);
    EXPECT_EQ(opna.sequence.state.loop_count, 0);

    // An extra FM3 part counts once it has data.
    Song extra("part fm1\nc4 1\nend\npart extra\nx: c4 200\nend", Board::opna_b2);
    extra.part(12).address = extra.at("x");
    extra.part(12).length = 1;
    extra.ticks(2);
    EXPECT_EQ(extra.sequence.state.loop_count, 0);
}

TEST(PmdSequence, MeasuresFollowTheMeasureLength) {
    Song song("part fm1\nrest 100\nmeasure_length 10\nrest 200\nmeasure_length 0\nrest 255\nend");
    const pmd::State& st = song.sequence.state;
    EXPECT_EQ(st.measure, 0);
    song.ticks(95);
    EXPECT_EQ(st.measure, 0);
    song.ticks();
    EXPECT_EQ(st.measure, 1);
    EXPECT_EQ(st.measure_tick, 0);
    song.ticks(5);  // tick 101 reads 0xDF: the measure is 5 ticks in
    EXPECT_EQ(st.measure_length, 10);
    EXPECT_EQ(st.measure_tick, 5);
    song.ticks(5);
    EXPECT_EQ(st.measure, 2);
    song.ticks(190);  // tick 296
    EXPECT_EQ(st.measure, 21);
    EXPECT_EQ(st.measure_tick, 0);
    song.ticks(5);  // tick 301 reads measure length 0: a measure every 256 ticks
    EXPECT_EQ(st.measure_length, 0);
    song.ticks(250);
    EXPECT_EQ(st.measure, 21);
    song.ticks();
    EXPECT_EQ(st.measure, 22);
}

TEST(PmdSequence, TempoAndTimerB) {
    Sequence s;
    const struct {
        bool timer;
        std::uint8_t value, timer_b, tempo;
    } direct[] = {
        {true, 200, 200, 78}, {true, 239, 239, 255}, {true, 0, 0, 255}, {true, 238, 238, 244},
        {false, 10, 12, 18},  {false, 255, 239, 255}, {false, 78, 200, 78},
    };
    for (const auto& c : direct) {
        SCOPED_TRACE(testing::Message() << c.timer << " " << int(c.value));
        if (c.timer) {
            s.set_timer_b(c.value);
        } else {
            s.set_tempo(c.value);
        }
        EXPECT_EQ(s.state.timer_b, c.timer_b);
        EXPECT_EQ(s.state.tempo, c.tempo);
        EXPECT_EQ(s.timer_b_mirror, c.timer_b);
        EXPECT_EQ(s.tempo_mirror, c.tempo);
    }

    // The four forms of 0xFC, after the defaults (timer B 200, tempo 78).
    const struct {
        const char* commands;
        std::uint8_t timer_b, tempo;
    } forms[] = {
        {"tempo 100", 100, 28},
        {"tempo 0xFF 10", 12, 18},
        {"tempo 0xFF 120", 220, 120},
        {"tempo 5; tempo 0xFE -10", 0, 255},
        {"tempo 0xFE 100", 250, 255},
        {"tempo 0xFE -56", 144, 39},
        {"tempo 0xFD 10", 207, 88},
        {"tempo 0xFB -100", 12, 18},
        {"tempo 0xFC 127", 235, 205},
        {"tempo 0xFF 200; tempo 0xFC 100", 239, 255},
    };
    for (const auto& c : forms) {
        SCOPED_TRACE(c.commands);
        Song song(std::string("part fm1\n") + c.commands + "\nc4 1\nend");
        song.ticks();
        EXPECT_EQ(song.sequence.state.timer_b, c.timer_b);
        EXPECT_EQ(song.sequence.state.tempo, c.tempo);
        EXPECT_EQ(song.sequence.timer_b_mirror, c.timer_b);
        EXPECT_EQ(song.sequence.tempo_mirror, c.tempo);
    }
}

TEST(PmdSequence, FadeOutStopsAtTheNextTimerBAndFadeInCallsBack) {
    Song song("part fm1\nfade 100\nloop_point\nc4 1\nend");
    int after = 0;
    song.sequence.after_timer_b = [&] { ++after; };
    song.ticks();
    pmd::State& st = song.sequence.state;
    EXPECT_EQ(st.fade_speed, 100);
    EXPECT_EQ(st.music_fade, 1);
    const auto timer_a = [&](int n) {
        for (int i = 0; i < n; ++i) song.sequence.interrupt(1);
    };
    timer_a(7);
    EXPECT_EQ(st.fade_level, 0);
    timer_a(1);
    EXPECT_EQ(st.fade_level, 100);
    timer_a(8);
    EXPECT_EQ(st.fade_level, 200);
    timer_a(8);  // 300: the fade ends
    EXPECT_EQ(st.fade_level, 255);
    EXPECT_EQ(st.fade_speed, 0);
    EXPECT_EQ(st.stop_request, 1);
    EXPECT_EQ(st.playing, 1);
    EXPECT_TRUE(song.ticks().empty());  // the stop takes the place of a step
    EXPECT_EQ(st.playing, 0);
    EXPECT_EQ(st.stop_request, 0);
    EXPECT_EQ(st.loop_count, 255);
    EXPECT_EQ(after, 2);

    // Without stop_after_fade the song plays on at level 255.
    Song quiet("part fm1\nfade 127\nloop_point\nc4 1\nend");
    quiet.sequence.state.stop_after_fade = 0;
    quiet.ticks();
    for (int i = 0; i < 24; ++i) quiet.sequence.interrupt(1);
    EXPECT_EQ(quiet.sequence.state.fade_level, 255);
    EXPECT_EQ(quiet.sequence.state.stop_request, 0);
    EXPECT_FALSE(quiet.ticks().empty());
    EXPECT_EQ(quiet.sequence.state.playing, 1);

    // A fade-in from 150 by 100 per 8 ticks.
    Song in("part fm1\nfade -100\nloop_point\nc4 1\nend");
    int done = 0;
    in.sequence.fade_in_done = [&] { ++done; };
    in.ticks();
    in.sequence.state.fade_level = 150;
    for (int i = 0; i < 8; ++i) in.sequence.interrupt(1);
    EXPECT_EQ(in.sequence.state.fade_level, 50);
    EXPECT_EQ(done, 0);
    for (int i = 0; i < 8; ++i) in.sequence.interrupt(1);
    EXPECT_EQ(in.sequence.state.fade_level, 0);
    EXPECT_EQ(in.sequence.state.fade_speed, 0);
    EXPECT_EQ(done, 1);
    for (int i = 0; i < 16; ++i) in.sequence.interrupt(1);
    EXPECT_EQ(done, 1);
}

TEST(PmdSequence, InterruptFlags) {
    Song song("part fm1\nloop_point\nc4 1\nend");
    std::uint8_t ticks_at_b = 0xEE;
    song.sequence.after_timer_b = [&] { ticks_at_b = song.sequence.state.timer_a_ticks; };
    song.sequence.interrupt(3);  // timer B first, then timer A
    EXPECT_EQ(ticks_at_b, 0);
    EXPECT_EQ(song.sequence.state.timer_a_ticks, 1);
    EXPECT_EQ(song.events.size(), 2u);  // 0xF6 and the note
    song.sequence.interrupt(0);
    EXPECT_EQ(song.sequence.state.timer_a_ticks, 1);
    expect_throw_message<std::invalid_argument>([&] { song.sequence.interrupt(4); }, "PMD timer status");
    // Every timer-A tick advances the SSG effect player: effect 38 lasts one tick.
    ASSERT_TRUE(song.sequence.ssg_effects.start(38));
    song.sequence.interrupt(1);
    EXPECT_EQ(song.sequence.ssg_effects.priority, 0);
    // timer_a_ticks wraps.
    song.sequence.state.timer_a_ticks = 255;
    song.sequence.interrupt(1);
    EXPECT_EQ(song.sequence.state.timer_a_ticks, 0);
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST(PmdSequence, EveryCommandEmitsItsOperands) {
    Song song(every_command_source(), Board::opna_b2);
    std::vector<std::uint32_t> effects;
    song.sequence.start_effect = [&](std::uint32_t n) { effects.push_back(n); };
    const Events events = song.ticks(60);

    // Operand bytes by command byte, 0xB1..0xFF, as read on an FM or the ADPCM part; 0xB4 reads
    // 16 on SSG parts, 0xDA 3 on an unmasked FM part, 0xC0 and 0xFC one more for their extended
    // forms.
    constexpr std::uint8_t counts[] = {
        1, 1, 1, 10, 2, 1, 1, 2, 1, 1, 1, 1, 2, 1, 4,     // B1..BF
        1, 0, 1, 2, 1, 1, 6, 3, 3, 1, 1, 1, 1, 5, 6, 1,  // C0..CF
        1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1,  // D0..DF
        1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,  // E0..EF
        4, 1, 4, 0, 0, 1, 0, 2, 4, 2, 2, 0, 1, 1, 1, 1,  // F0..FF
    };
    std::vector<bool> seen(256, false);
    for (const Event& e : events) {
        if (e.kind != Kind::command && e.kind != Kind::portamento) continue;
        SCOPED_TRACE(describe(e));
        ASSERT_GE(e.byte, 0xB1);
        // The first of each: later loop ends read the counter the sequence wrote.
        if (seen[e.byte]) continue;
        seen[e.byte] = true;
        std::size_t expected = counts[e.byte - 0xB1];
        if (e.byte == 0xB4 && pmd::is_ssg_part(e.part)) expected = 16;
        if ((e.byte == 0xC0 && e.payload[0] >= 0xF7) || (e.byte == 0xFC && e.payload[0] >= 0xFB)) ++expected;
        EXPECT_EQ(e.payload.size(), expected);
        // The payload is the song's bytes after the command byte.
        const Bytes& b = song.assembled.bytes;
        EXPECT_EQ(e.payload, Bytes(b.begin() + e.position + 1, b.begin() + e.position + 1 + static_cast<std::ptrdiff_t>(expected)));
    }
    for (int byte = 0xB1; byte <= 0xFF; ++byte) EXPECT_TRUE(seen[byte]) << byte;

    // Some payloads by value.
    const auto find = [&](std::uint32_t part, std::uint8_t byte) {
        for (const Event& e : events) {
            if (e.part == part && e.byte == byte && e.kind != Kind::note) return e;
        }
        ADD_FAILURE() << "no event " << int(byte);
        return Event{};
    };
    EXPECT_EQ(find(0, 0xDA), (Event{Kind::portamento, 0, find(0, 0xDA).position, 0xDA, {0x40, 0x44, 2}}));
    const std::uint16_t extra = static_cast<std::uint16_t>(song.at("extra") - 1);
    EXPECT_EQ(find(0, 0xC6).payload, (Bytes{static_cast<std::uint8_t>(extra), static_cast<std::uint8_t>(extra >> 8), 0, 0, 0, 0}));
    EXPECT_EQ(find(0, 0xC0).payload, (Bytes{0xFE, 8}));
    EXPECT_EQ(find(0, 0xFC).payload, (Bytes{0xFF, 120}));
    EXPECT_EQ(find(6, 0xB4).payload.size(), 16u);
    EXPECT_EQ(find(9, 0xB4).payload, (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));

    // The song state the commands leave.
    const pmd::State& st = song.sequence.state;
    const pmd::PartState& fm = st.parts[0];
    EXPECT_EQ(effects, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(fm.transpose2, 1);
    EXPECT_EQ(fm.transpose, -1);  // 0xE7 2 then 0xF5 -1
    EXPECT_EQ(fm.detune, 500);    // 0xD5 -300 then 0xFA 500
    EXPECT_EQ(fm.volume, 100);    // 108 - 10 + 3 - 4 + 4, then 0xFD 100
    EXPECT_EQ(fm.voice, 0);
    EXPECT_EQ(fm.loop, song.at("top"));
    EXPECT_EQ(st.status, 0x21);
    EXPECT_EQ(st.measure_length, 48);
    EXPECT_EQ(st.fade_speed, -2);
    EXPECT_EQ(st.music_fade, 1);
    EXPECT_EQ(st.tempo, 120);
    EXPECT_EQ(st.parts[8].mask, pmd::mask_effect);  // 0xD4 3 took channel C
    // FM part 1's notes: the loop (c4 d4 c4, leaving on the second pass), the last note, and after
    // its end the loop point again.
    Events fm1;
    for (const Event& e : events) {
        if (e.part == 0) fm1.push_back(e);
    }
    EXPECT_EQ(note_bytes(fm1), (std::vector<std::uint8_t>{0x40, 0x42, 0x40, 0x40, 0x40, 0x42, 0x40}));
}

TEST(PmdSequence, VolumeCommandsClampPerPart) {
    const struct {
        const char* part;
        std::uint32_t index;
        const char* commands;
        std::uint8_t volume;
    } cases[] = {
        {"fm1", 0, "volume 125; volume_inc", 127},
        {"fm1", 0, "volume 2; volume_dec", 0},
        {"fm1", 0, "volume 10; volume_dec", 6},
        {"adpcm", 9, "volume 254; volume_inc", 255},
        {"adpcm", 9, "volume 100; volume_add 200", 255},
        {"ssg1", 6, "volume 0; volume_dec", 0},
        {"ssg1", 6, "volume 15; volume_inc", 15},
        {"ssg1", 6, "volume 10; volume_add 200", 15},
        {"rhythm", 10, "volume 14; volume_inc; volume_inc", 15},
        {"fm2", 1, "volume 120; volume_add 20", 127},
        {"fm2", 1, "volume 20; volume_sub 30", 0},
        {"extra", 11, "volume 10; volume_inc", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        const bool rhythm = c.index == 10;
        Song song(std::string("part ") + c.part + "\nx: " + c.commands + (rhythm ? "\nplay 0\nend\npattern 0\nrest 1\nend" : "\nrest 1\nend"));
        if (c.index == 11) {
            song.part(11).address = song.at("x");
            song.part(11).length = 1;
        }
        song.ticks();
        EXPECT_EQ(song.part(c.index).volume, c.volume);
    }
}

TEST(PmdSequence, TranspositionDetuneVoiceAndStatusCommands) {
    Song song(R"(
part fm1
    transpose 3; transpose_add -5; transpose2 7; detune 32767; detune_add 1; voice 9
    status 250; status_add 10
    rest 1; end
part ssg1
    voice 4; transpose_add 100; transpose_add 100
    rest 1; end
part rhythm
    transpose 2; transpose_add 1; transpose2 5; voice 3
    play 0; end
pattern 0
    rest 1; end
)");
    song.ticks();
    EXPECT_EQ(song.part(0).transpose, -2);
    EXPECT_EQ(song.part(0).transpose2, 7);
    EXPECT_EQ(song.part(0).detune, -32768);  // 16-bit wrap
    EXPECT_EQ(song.part(0).voice, 9);
    EXPECT_EQ(song.sequence.state.status, 4);  // byte wrap
    EXPECT_EQ(song.part(6).voice, 0);          // payload only on SSG parts
    EXPECT_EQ(song.part(6).transpose, -56);    // byte wrap
    // The rhythm part takes 0xF5 but not 0xE7 or 0xB2; its 0xFF is payload only.
    EXPECT_EQ(song.part(10).transpose, 2);
    EXPECT_EQ(song.part(10).transpose2, 0);
    EXPECT_EQ(song.part(10).voice, 0);
}

TEST(PmdSequence, LoopsCountInTheSongData) {
    Song song(R"(
part fm1
    loop_point
top:    loop_start bottom
        c4 1
bottom: loop_end 3 0 top
    d4 1
    end
)");
    const std::uint16_t counter = static_cast<std::uint16_t>(song.at("bottom") + 2);
    EXPECT_EQ(note_bytes(song.ticks(4)), (std::vector<std::uint8_t>{0x40, 0x40, 0x40, 0x42}));
    EXPECT_EQ(song.sequence.song().at(counter), 3);
    // The sequence's own copy holds the counter; the assembled bytes are untouched.
    EXPECT_EQ(song.assembled.bytes.at(counter), 0);
    // The second pass starts from 0 again: the loop start cleared the counter.
    EXPECT_EQ(note_bytes(song.ticks(4)), (std::vector<std::uint8_t>{0x40, 0x40, 0x40, 0x42}));
    EXPECT_EQ(song.sequence.song().at(counter), 3);

    // The escape leaves on the third pass, after the loop end.
    Song escape(R"(
part fm1
top:    loop_start bottom
        c4 1
        loop_exit bottom
        d4 1
bottom: loop_end 3 0 top
    e4 1
    end
)");
    EXPECT_EQ(note_bytes(escape.ticks(6)), (std::vector<std::uint8_t>{0x40, 0x42, 0x40, 0x42, 0x40, 0x44}));

    // Count 0 loops for ever and marks the part as past its loop point: every pass is a song
    // loop. The counter is not written.
    Song endless("part fm1\ntop: loop_start bottom\nc4 1\nbottom: loop_end 0 0 top\nend");
    EXPECT_EQ(note_bytes(endless.ticks(3)).size(), 3u);
    EXPECT_EQ(endless.sequence.state.loop_count, 2);
    EXPECT_EQ(endless.sequence.song().at(endless.at("bottom") + 2), 0);
}

TEST(PmdSequence, MaskCommandsAndTheMaskedFlag) {
    Song song("part fm1\nmask 1\nc4 1\nmask 0xF9 3\nmask 0\nd4 1\nend");
    EXPECT_EQ(song.ticks(), (Events{command(0, 27, 0xC0, {1}), note(0, 29, 0x40, 1)}));
    EXPECT_EQ(song.part(0).mask, pmd::mask_command);
    EXPECT_TRUE(song.sequence.masked(0));
    // The driver-wide forms carry a second operand and leave the mask alone.
    EXPECT_EQ(song.ticks(), (Events{command(0, 31, 0xC0, {0xF9, 3}), command(0, 34, 0xC0, {0}), note(0, 36, 0x42, 1)}));
    EXPECT_EQ(song.part(0).mask, 0);
    EXPECT_FALSE(song.sequence.masked(0));

    // Unmasking keeps the other mask bits: still masked.
    Song kept("part fm1\nmask 1\nc4 1\nmask 0\nd4 1\nend");
    kept.part(0).mask |= 0x01;
    kept.ticks(2);
    EXPECT_EQ(kept.part(0).mask, 0x01);
    EXPECT_TRUE(kept.sequence.masked(0));

    // An FM part masked by an ended FM effect plays again; a sounding one keeps it masked.
    Song fm("part fm1\nc4 1\nd4 1\nend");
    bool playing = true;
    fm.sequence.effect_playing = [&] { return playing; };
    fm.part(0).mask = pmd::mask_effect;
    fm.ticks();
    EXPECT_TRUE(fm.sequence.masked(0));
    EXPECT_EQ(fm.part(0).mask, pmd::mask_effect);
    playing = false;
    fm.ticks();
    EXPECT_FALSE(fm.sequence.masked(0));
    EXPECT_EQ(fm.part(0).mask, 0);

    // A masked FM part takes the flag afresh at its note: here the player clears the no-slot
    // bit on 0xCF, as the FM3 slot command does.
    Song slots("part fm1\nslots 0xF0\nc4 1\nend");
    slots.part(0).mask = pmd::mask_no_slots;
    slots.forward = [&](const Event& e) {
        if (e.byte == 0xCF && e.kind == Kind::command) slots.part(0).mask = 0;
    };
    bool masked_at_note = true;
    slots.sequence.tick = [&](std::uint32_t p, bool before) {
        if (p == 0 && !before) masked_at_note = slots.sequence.masked(0);
    };
    slots.ticks();
    EXPECT_FALSE(masked_at_note);

    expect_throw_message<std::invalid_argument>([] { Song("part fm1\nmask 5\nend").ticks(); },
                                                "unrecovered PMD extended command");
}

TEST(PmdSequence, PortamentoOnUnmaskedAndMaskedParts) {
    Song song("part fm1\nportamento c4 e4 3\nlegato\nc4 1\nend");
    // Unmasked: a portamento event takes the part's time like a note; a following 0xC1 is skipped.
    EXPECT_EQ(song.ticks(), (Events{Event{Kind::portamento, 0, 27, 0xDA, {0x40, 0x44, 3}}}));
    EXPECT_EQ(song.part(0).length, 3);
    EXPECT_EQ(song.part(0).notes, 1);
    EXPECT_EQ(song.part(0).address, 32);
    song.ticks(2);
    EXPECT_EQ(song.ticks(), (Events{note(0, 32, 0x40, 1)}));

    // Masked: only the start note is read; the end note and length play as an ordinary note.
    Song masked("part fm1\nmask 1\nportamento c4 e4 3\nend");
    EXPECT_EQ(masked.ticks(), (Events{command(0, 27, 0xC0, {1}), command(0, 29, 0xDA, {0x40}), note(0, 31, 0x44, 3)}));

    // SSG parts slide too; the ADPCM part reads one operand. (The shared 0x80 is at 27.)
    Song ssg("part ssg1\nportamento c4 e4 3\nend\npart adpcm\nportamento c4 e4 3\nend");
    EXPECT_EQ(ssg.ticks(), (Events{Event{Kind::portamento, 6, 28, 0xDA, {0x40, 0x44, 3}}, command(9, 33, 0xDA, {0x40}),
                                   note(9, 35, 0x44, 3)}));
}

TEST(PmdSequence, EffectCommands) {
    // 0xD3 needs an effect owner, but only on an unmasked part.
    expect_throw_message<std::logic_error>([] { Song("part fm1\nfm_effect 2\nend").ticks(); },
                                           "PMD musical FM effect requires an effect owner");
    Song masked("part fm1\nmask 1\nfm_effect 2\nc4 1\nend");
    EXPECT_NO_THROW(masked.ticks());

    // 0xD4 starts an SSG effect and marks SSG part 3 (part 8); 0 stops it.
    Song ssg("part fm2\nssg_effect 5\nc4 1\nssg_effect 0\nc4 1\nend");
    ssg.ticks();
    EXPECT_EQ(ssg.sequence.ssg_effects.priority, 1);
    EXPECT_EQ(ssg.sequence.ssg_effects.effect, 5u);
    EXPECT_EQ(ssg.part(8).mask, pmd::mask_effect);
    ssg.ticks();
    EXPECT_EQ(ssg.sequence.ssg_effects.priority, 0);
    EXPECT_EQ(ssg.part(8).mask, pmd::mask_effect);  // given back by part 8's next note
    // A refused effect leaves part 8 alone.
    Song refused("part fm2\nssg_effect 5\nc4 1\nend");
    ASSERT_TRUE(refused.sequence.ssg_effects.start(20));
    refused.ticks();
    EXPECT_EQ(refused.sequence.ssg_effects.effect, 20u);
    EXPECT_EQ(refused.part(8).mask, 0);
}

TEST(PmdSequence, SsgPartTakesChannelCBackFromALowPriorityEffect) {
    const char* source = "part ssg3\nrest 1\nc4 1\nd4 1\nend";
    // Priority 1 (effects 0..10): stopped at the first note, not at the rest.
    Song low(source);
    ASSERT_TRUE(low.sequence.ssg_effects.start(9));
    low.part(8).mask = pmd::mask_effect;
    low.ticks();
    EXPECT_TRUE(low.sequence.masked(8));
    EXPECT_EQ(low.sequence.ssg_effects.priority, 1);
    low.ticks();
    EXPECT_FALSE(low.sequence.masked(8));
    EXPECT_EQ(low.part(8).mask, 0);
    EXPECT_EQ(low.sequence.ssg_effects.priority, 0);

    // Priority 2 (effects 11..39) keeps the channel.
    Song high(source);
    ASSERT_TRUE(high.sequence.ssg_effects.start(11));
    high.part(8).mask = pmd::mask_effect;
    high.ticks(2);
    EXPECT_TRUE(high.sequence.masked(8));
    EXPECT_EQ(high.part(8).mask, pmd::mask_effect);
    EXPECT_EQ(high.sequence.ssg_effects.priority, 2);

    // An ended effect (priority 0): the bit is dropped; other mask bits keep the part masked.
    Song other(source);
    other.part(8).mask = pmd::mask_effect | pmd::mask_command;
    other.ticks(2);
    EXPECT_EQ(other.part(8).mask, pmd::mask_command);
    EXPECT_TRUE(other.sequence.masked(8));
}

TEST(PmdSequence, RefusedCommandsRaiseTheirMessages) {
    const struct {
        const char* source;
        Board board;
        const char* message;
    } cases[] = {
        {"part fm1\nbyte 0xB0\nend", Board::opna_b2, "unrecovered PMD command 176"},
        {"part fm1\nbyte 0x81\nend", Board::opna_b2, "unrecovered PMD command 129"},
        {"part fm1\nrandom_gate 1\nend", Board::opn, "PMD26 has no random gate command"},
        {"part fm1\nmask 2\nend", Board::opna_b2, "unrecovered PMD extended command"},
        {"part fm1\nmask 0xF6\nend", Board::opna_b2, "unrecovered PMD extended command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Song song(c.source, c.board);
        expect_throw_message<std::invalid_argument>([&] { song.ticks(); }, c.message);
    }
    Song gate("part fm1\nrandom_gate 1\nc4 1\nend", Board::opna_86);
    EXPECT_EQ(gate.ticks().front(), command(0, 27, 0xB1, {1}));
}

}  // namespace
}  // namespace vesk::test
