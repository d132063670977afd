#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/pmd_fm_effects.hpp"
#include "support/efc_assembler.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::FmWrite;
using Writes = std::vector<FmWrite>;

// An effect player on a board with its writes and ends recorded.
struct EffectRig {
    explicit EffectRig(std::string_view source, Board board = Board::opn)
        : efc(assemble_efc_with_labels(source)),
          effects(board, [this](FmWrite w) { writes.push_back(w); }, [this] { ++released; }) {
        effects.load(efc.bytes);
    }
    // n timer-A ticks; the writes they made.
    Writes ticks(int n = 1, std::int8_t fade = 0) {
        writes.clear();
        for (int i = 0; i < n; ++i) effects.timer_a(fade);
        return writes;
    }
    AssembledEfc efc;
    Writes writes;
    int released = 0;
    pmd::FmEffects effects;
};

std::string effect(const std::string& body, const VoiceRecord& voice = carrier_voice(0)) {
    return "effect 0\nvoice 0\n" + body + "\nend\nvoices\n" + record_statement(voice) + "\nend";
}

// The F-number word written to 0xA6/0xA2 (bank 0) by each tick, -1 without one.
std::vector<int> fnumbers(EffectRig& rig, int n) {
    std::vector<int> out;
    for (int t = 0; t < n; ++t) {
        const Writes w = rig.ticks();
        const auto high = written(w, 0, 0xA6);
        const auto low = written(w, 0, 0xA2);
        out.push_back(high.empty() ? -1 : (high.back() >> 3) * 2048 + ((high.back() & 7) << 8 | low.back()));
    }
    return out;
}

TEST(PmdFmEffects, LoadChecksSizeAndDirectory) {
    EXPECT_EQ(minimum_efc().size(), 257u);
    Bytes word3 = minimum_efc();
    word3[6] = 1;  // 257
    word3[7] = 1;
    Bytes voices = minimum_efc();
    voices[255] = 0x10;  // word 127, the voice table, is checked too
    const struct {
        const char* name;
        Bytes file;
        const char* message;
        bool range;
    } cases[] = {
        {"256 bytes", Bytes(256, 0), "bounded PMD EFC required", false},
        {"2049 bytes", Bytes(2049, 0), "bounded PMD EFC required", false},
        {"word 3 is 257", word3, "PMD EFC directory", true},
        {"voice table outside", voices, "PMD EFC directory", true},
    };
    pmd::FmEffects effects;
    effects.load(one_note_efc());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.range) {
            expect_throw_message<std::out_of_range>([&] { effects.load(c.file); }, c.message);
        } else {
            expect_throw_message<std::invalid_argument>([&] { effects.load(c.file); }, c.message);
        }
        EXPECT_EQ(effects.data, one_note_efc());
    }
    effects.load(Bytes(2048, 0));
    pmd::FmEffects empty;
    expect_throw_message<std::out_of_range>([&] { empty.start(0); }, "PMD FM effect index/resource");
    expect_throw_message<std::out_of_range>([&] { effects.start(127); }, "PMD FM effect index/resource");
}

TEST(PmdFmEffects, OneNoteEffectLoadsItsVoicePlaysAndEnds) {
    EffectRig rig(one_note_efc_source(), Board::opna_b2);
    rig.effects.start(0);
    EXPECT_EQ(rig.writes, (Writes{{1, 0xB6, 0xC0}}));  // both outputs of channel 6
    const Writes first = rig.ticks();
    EXPECT_EQ(written(first, 1, 0xB2), std::vector<std::uint8_t>{7});
    EXPECT_EQ(written(first, 1, 0x42), (std::vector<std::uint8_t>{127, 19}));  // silenced, then 108 on level 0
    EXPECT_EQ(written(first, 1, 0xA6), std::vector<std::uint8_t>{0x22});
    EXPECT_EQ(written(first, 1, 0xA2), std::vector<std::uint8_t>{0x6A});
    EXPECT_EQ(written(first, 0, 0x28), (std::vector<std::uint8_t>{0x06, 0xF6}));
    // Eight ticks later the end is read: silenced, keyed off, released.
    const Writes rest = rig.ticks(8);
    EXPECT_EQ(rig.released, 1);
    EXPECT_EQ(rig.effects.playing, 0);
    EXPECT_EQ(written(rest, 0, 0x28).back(), 0x06);
    EXPECT_EQ(written(rest, 1, 0x8E).back(), 0x7F);
    EXPECT_TRUE(rig.ticks(3).empty());
}

TEST(PmdFmEffects, LevelsFollowVolume) {
    const struct {
        const char* body;
        std::uint8_t level;
        std::uint8_t expected;
    } cases[] = {
        {"c4 4", 0, 19}, {"volume 0; c4 4", 10, 127}, {"volume 127; c4 4", 10, 10},
        {"volume 125; volume_inc; c4 4", 10, 10},  // 127
        {"volume 2; volume_dec; c4 4", 0, 127},    // 0
        {"volume 60; c4 4", 100, 127},             // 100 + 195 - 128 is above 127
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EffectRig rig(effect(c.body, carrier_voice(0, c.level)));
        rig.effects.start(0);
        EXPECT_EQ(written(rig.ticks(), 0, 0x42).back(), c.expected);
    }
}

TEST(PmdFmEffects, GateLegatoAndTie) {
    // Gate 2, length 6: off when 2 ticks remain (the 5th tick); 0xC1 removes the gate, so the
    // key-off comes in the tick that reads the next note.
    const auto key_ticks = [](const std::string& body) {
        EffectRig rig(effect(body));
        rig.effects.start(0);
        std::vector<std::pair<int, int>> out;
        for (int t = 1; t <= 7; ++t) {
            for (const std::uint8_t k : written(rig.ticks(), 0, 0x28)) out.emplace_back(t, k);
        }
        return out;
    };
    using Keys = std::vector<std::pair<int, int>>;
    EXPECT_EQ(key_ticks("gate 2; c4 6; d4 6"), (Keys{{1, 0x02}, {1, 0xF2}, {5, 0x02}, {7, 0xF2}}));
    EXPECT_EQ(key_ticks("gate 2; c4 6; legato; d4 6"), (Keys{{1, 0x02}, {1, 0xF2}, {7, 0x02}, {7, 0xF2}}));
    EXPECT_EQ(key_ticks("c4 6; tie; d4 6"), (Keys{{1, 0x02}, {1, 0xF2}, {7, 0xF2}}));
}

TEST(PmdFmEffects, TiedNoteKeepsTheLfoRunning) {
    // Pitch LFO step 2, depth 8 at speed 1: a retriggered note restarts it, a tied one does not.
    const auto second_note = [](const std::string& join) {
        EffectRig rig(effect("lfo 0 1 2 8; lfo_switch 1; c4 3; " + join + " c4 3"));
        rig.effects.start(0);
        rig.ticks(4);
        return rig.effects.lfo_value;
    };
    EXPECT_EQ(second_note(""), 0);
    EXPECT_EQ(second_note("tie;"), 6);
}

TEST(PmdFmEffects, FNumbersClampAtTheOuterBlocks) {
    const struct {
        const char* body;
        int expected;
    } cases[] = {
        {"detune 2000; note 0x70 4", 7 * 2048 + 2047},  // above 1235 in block 7
        {"detune 600; note 0x70 4", 7 * 2048 + 1218},
        {"detune -600; note 0x00 4", 18},               // below 618 in block 0 stays
        {"detune -615; note 0x00 4", 8},                // unless below 8
        {"detune -700; note 0x10 4", 536},              // one block down first
        {"transpose 13; note 0x70 4", 0 * 2048 + 655},  // octave 8 wraps to block 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EffectRig rig(effect(c.body));
        rig.effects.start(0);
        EXPECT_EQ(fnumbers(rig, 1), std::vector<int>{c.expected});
    }
}

TEST(PmdFmEffects, GlideMakesItsStepsBeforeTheNextNote) {
    // Octave 4 semitone 0 to semitone 2 over 4 ticks: 694 - 618 = 76, steps of 19; the next
    // note is read on the fifth tick, when the slide has reached 57.
    EffectRig rig(effect("portamento 0x40 0x42 4; e4 4"));
    rig.effects.start(0);
    EXPECT_EQ(fnumbers(rig, 4), (std::vector<int>{4 * 2048 + 618, 4 * 2048 + 637, 4 * 2048 + 656, 4 * 2048 + 675}));
    EXPECT_EQ(rig.effects.slide, 57);
    EXPECT_EQ(rig.effects.slide_step, 19);
    EXPECT_EQ(fnumbers(rig, 1), std::vector<int>{4 * 2048 + 779});
    EXPECT_EQ(rig.effects.slide, 0);
    // Downward, with a remainder spent one unit a tick: -76 over 3 = -25 rest -1.
    EffectRig down(effect("portamento 0x42 0x40 3; e4 4"));
    down.effects.start(0);
    EXPECT_EQ(fnumbers(down, 3), (std::vector<int>{4 * 2048 + 694, 4 * 2048 + 668, 4 * 2048 + 643}));
    EffectRig zero(effect("portamento 0x40 0x42 0"));
    zero.effects.start(0);
    expect_throw_message<std::invalid_argument>([&] { zero.ticks(); }, "PMD EFC zero portamento duration");
    EXPECT_EQ(zero.effects.playing, 1);
}

TEST(PmdFmEffects, LoopsCountInTheFileAndEndlessLoopsStop) {
    // A loop of 3 passes with an escape on the last: c4 d4, c4 d4, c4, then e4.
    EffectRig rig(R"(effect 0
        voice 0
        top: loop_start bottom
        c4 1
        loop_exit bottom
        d4 1
        bottom: loop_end 3 0 top
        e4 1
        end
    voices
        )" + record_statement(carrier_voice(0)) + "\nend");
    rig.effects.start(0);
    std::vector<int> notes;
    for (int t = 0; t < 7; ++t) {
        rig.ticks();
        notes.push_back(rig.effects.note);
    }
    EXPECT_EQ(notes, (std::vector<int>{0x40, 0x42, 0x40, 0x42, 0x40, 0x44, 255}));
    EXPECT_EQ(rig.effects.data[rig.efc.at("bottom") + 2], 2);  // the counter, left in the file
    EXPECT_EQ(rig.released, 1);

    // A mark on the end itself: the reading stops at 2048 restarts and the effect ends.
    EffectRig endless("effect 0\nloop_point\nend");
    endless.effects.start(0);
    endless.ticks();
    EXPECT_EQ(endless.effects.playing, 0);
    EXPECT_EQ(endless.released, 1);
    // Commands in an endless loop: the 2048th fails.
    EffectRig commands("effect 0\nloop_point\nvolume_dec\nvolume_inc\nend");
    commands.effects.start(0);
    expect_throw_message<std::runtime_error>([&] { commands.ticks(); }, "PMD EFC command loop exhausted");
    EXPECT_EQ(commands.effects.playing, 1);
}

TEST(PmdFmEffects, FadeRewritesTheCarriersEveryTick) {
    EffectRig rig(effect("c4 8"));
    rig.effects.start(0);
    rig.ticks();
    EXPECT_TRUE(rig.ticks().empty());
    EXPECT_EQ(rig.ticks(1, -4), (Writes{{0, 0x4E, 127}, {0, 0x46, 127}, {0, 0x4A, 127}, {0, 0x42, 19}}));
}

TEST(PmdFmEffects, RefusesWhatItCannotPlay) {
    const auto fails = [](const std::string& body) {
        EffectRig rig(body);
        rig.effects.start(0);
        rig.ticks();
    };
    expect_throw_message<std::invalid_argument>([&] { fails("effect 0\nbyte 0xFC 200\nend"); },
                                                "unrecovered PMD EFC command 252");
    expect_throw_message<std::out_of_range>([&] { fails(effect("voice 3")); }, "PMD EFC voice not present");
    // Voice records without the 0xFF end: the search reads past the file before 80 records.
    expect_throw_message<std::out_of_range>(
        [&] { fails("effect 0\nvoice 9\nend\nvoices\n" + record_statement(carrier_voice(0))); }, "PMD EFC read at 311");
    expect_throw_message<std::out_of_range>([&] { fails("effect 0\nbyte 0x40"); }, "PMD EFC read at 258");
    pmd::FmEffects effects;
    EXPECT_THROW(effects.write(2, 0x28, 0), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// An effect during a song

std::string song_on_every_channel() {
    std::string source;
    for (const char* part : {"fm1", "fm2", "fm3", "fm4", "fm5", "fm6"})
        source += std::string("part ") + part + "\nvoice 0\nloop_point\nc4 1\nend\n";
    return source + "voices\n" + record_statement(carrier_voice(0)) + "\nbyte 0xFF";
}

TEST(PmdFmEffects, EffectMasksTheMusicOnItsChannelAndRestoresIt) {
    for (const Board board : {Board::opn, Board::opna_b2}) {
        SCOPED_TRACE(static_cast<int>(board));
        const bool opn = board == Board::opn;
        PlayerRig rig(song_on_every_channel(), board, assemble_efc(effect("c4 2")));
        rig.ticks();
        rig.start_effect(0);
        for (std::uint32_t part = 0; part <= 5; ++part) {
            const bool yielded = opn ? part >= 2 : part == 5;
            EXPECT_EQ((rig.part(part).mask & pmd::mask_effect) != 0, yielded) << part;
        }
        // While the effect plays the music keeps off its channel (bank and key code).
        const std::uint8_t bank = opn ? 0 : 1;
        const std::uint8_t code = opn ? 2 : 6;
        rig.interrupt(1);
        rig.fm_writes.clear();
        rig.interrupt(2);
        rig.interrupt(2);
        for (const FmWrite& w : rig.fm_writes) {
            EXPECT_FALSE(w.reg == 0x28 && (w.value & 7) == code) << "music keyed the effect's channel";
            EXPECT_FALSE(w.bank == bank && w.reg >= 0x30 && w.reg < 0xB8 && (w.reg & 3) == 2) << "music wrote the effect's channel";
        }
        // The effect's end reloads the music's voice on that channel.
        rig.fm_writes.clear();
        rig.interrupt(1);
        rig.interrupt(1);
        EXPECT_EQ(rig.released, 1);
        EXPECT_EQ(written(rig.fm_writes, bank, 0xB2).back(), 7);
        EXPECT_EQ(written(rig.fm_writes, bank, 0x52).back(), 31);
        // At its next note the part plays again.
        rig.ticks(3);
        EXPECT_EQ(rig.part(5).mask & pmd::mask_effect, 0);
        const auto keyed = written(rig.fm_writes, 0, 0x28);
        EXPECT_NE(std::find(keyed.begin(), keyed.end(), 0xF0 | code), keyed.end());
    }
}

TEST(PmdFmEffects, EffectEndsDuringASongWithoutFmVoices) {
    // A song without voice data and without the effect channel's parts: the effect's end has no
    // voice to reload, and the music plays on.
    for (const Board board : {Board::opn, Board::opna_b2}) {
        SCOPED_TRACE(static_cast<int>(board));
        PlayerRig rig("entries 12\npart ssg1\nloop_point\nc4 4\nend", board, assemble_efc(effect("c4 2")));
        rig.ticks();
        rig.start_effect(0);
        for (int i = 0; i < 4; ++i) rig.interrupt(1);
        EXPECT_EQ(rig.released, 1);
        rig.ticks(8);
        EXPECT_EQ(rig.fm.sequence.state.playing, 1);
    }
}

}  // namespace
}  // namespace vesk::test
