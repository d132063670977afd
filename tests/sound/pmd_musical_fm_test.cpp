#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/pmd_musical_fm.hpp"
#include "support/efc_assembler.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
using pmd::Board;
using pmd::FmWrite;
using Writes = std::vector<FmWrite>;

// A song whose voices section holds `records` after the given parts, and the 0xFF that ends them.
std::string with_voices(const std::string& parts, const std::vector<VoiceRecord>& records = {carrier_voice(0)}) {
    std::string source = parts + "\nvoices\n";
    for (const VoiceRecord& v : records) source += record_statement(v) + "\n";
    return source + "byte 0xFF\n";
}

// The key register writes (0x28) of a stream.
std::vector<std::uint8_t> keys(const Writes& writes) { return written(writes, 0, 0x28); }

// ---------------------------------------------------------------------------------------------
// Notes, voices and levels

TEST(PmdMusicalFm, NotesGiveBlockAndFNumber) {
    const struct {
        const char* part;
        int ticks;
        std::uint16_t frequency;
    } cases[] = {
        {"note 0x49 8", 1, 4 * 2048 + 1040},          // 440 Hz at block 4
        {"note 0x48 8", 1, 4 * 2048 + 981},
        {"note 0x40 8", 1, 4 * 2048 + 618},
        {"transpose 1; note 0x4B 8", 1, 5 * 2048 + 618},   // b4 up a semitone wraps to c5
        {"transpose -1; note 0x40 8", 1, 3 * 2048 + 1167}, // c4 down wraps to b3
        {"note 0x45 1; note 0x4C 8", 2, 4 * 2048 + 825},   // semitone 12 repeats the last note
        {"note 0x75 8", 1, 7 * 2048 + 825},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        PlayerRig rig(with_voices(std::string("part fm2\nvoice 0\n") + c.part + "\nend"));
        const Writes w = rig.ticks(c.ticks);
        EXPECT_EQ(rig.fm.channels[1].frequency, c.frequency);
        EXPECT_EQ(written(w, 0, 0xA5).back(), (c.frequency >> 11) * 8 + ((c.frequency >> 8) & 7));
        EXPECT_EQ(written(w, 0, 0xA1).back(), c.frequency & 0xFF);
    }
}

TEST(PmdMusicalFm, VoiceLoadWritesTheRecordToThePartsChannel) {
    VoiceRecord v;
    v.number = 3;
    v.dt_mul = {0x11, 0x12, 0x13, 0x14};
    v.tl = {20, 21, 22, 23};
    v.ks_ar = {0x1F, 0x5E, 0x9D, 0xDC};
    v.am_dr = {1, 2, 3, 4};
    v.sr = {5, 6, 7, 8};
    v.sl_rr = {0x21, 0x32, 0x43, 0x54};
    v.fb_alg = 0x3C;  // feedback 7, algorithm 4: carriers slots 2 and 4 (register indices 2, 3)
    PlayerRig rig(with_voices("part fm5\nvoice 0\nvoice 3\nrest 8\nend", {carrier_voice(0), v}));
    Writes expected;
    for (std::uint8_t i = 0; i < 4; ++i) {  // silence the channel first
        expected.push_back({1, static_cast<std::uint8_t>(0x41 + 4 * i), 127});
        expected.push_back({1, static_cast<std::uint8_t>(0x81 + 4 * i), 127});
    }
    expected.push_back({1, 0xB1, 0x3C});
    for (std::uint8_t i = 0; i < 4; ++i) {
        const auto r = static_cast<std::uint8_t>(4 * i + 1);
        expected.push_back({1, static_cast<std::uint8_t>(0x30 + r), v.dt_mul[i]});
        if (i < 2) expected.push_back({1, static_cast<std::uint8_t>(0x40 + r), v.tl[i]});  // modulators only
        expected.push_back({1, static_cast<std::uint8_t>(0x50 + r), v.ks_ar[i]});
        expected.push_back({1, static_cast<std::uint8_t>(0x60 + r), v.am_dr[i]});
        expected.push_back({1, static_cast<std::uint8_t>(0x70 + r), v.sr[i]});
        expected.push_back({1, static_cast<std::uint8_t>(0x80 + r), v.sl_rr[i]});
    }
    const Writes w = rig.ticks();
    // The first voice's load comes first; the second one's writes follow it.
    ASSERT_GE(w.size(), 2 * expected.size());
    EXPECT_EQ(Writes(w.begin() + static_cast<long>(w.size() - expected.size() - 2), w.end() - 2), expected);
    // The rest's volume step writes the carriers: 108 on levels 22 and 23.
    EXPECT_EQ(Writes(w.end() - 2, w.end()), (Writes{{1, 0x4D, 23 + 147 - 128}, {1, 0x49, 22 + 147 - 128}}));
    EXPECT_EQ(rig.fm.channels[4].levels, v.tl);
    EXPECT_EQ(rig.fm.channels[4].carriers, 0xA0);
}

TEST(PmdMusicalFm, LevelsFollowVolumeMasterAttenuationAndFade) {
    const struct {
        Board board;
        const char* volume;
        std::uint8_t level;
        std::uint8_t fade;
        std::uint8_t expected;
    } cases[] = {
        {Board::opna_b2, "volume 100", 10, 0, 37},     // 10 + 155 - 128
        {Board::opna_b2, "volume 0", 10, 0, 127},
        {Board::opna_b2, "volume 127", 0, 0, 0},
        {Board::opn, "volume 127", 0, 0, 8},           // volume_down 16: 127 plays as 119
        {Board::opn, "mask 0xFE 0; volume 127", 0, 0, 8},   // back to the default
        {Board::opn, "mask 0xFF 0; volume 127", 0, 0, 0},
        {Board::opna_b2, "mask 0xFE -8; volume 127", 0, 0, 0},   // not below 0
        {Board::opna_b2, "mask 0xFE 64; volume 100", 10, 0, 62}, // 100 x 192 / 256 = 75
        {Board::opna_b2, "volume 100", 10, 100, 57},   // fade 100 halves: 100 x 206 / 256 = 80
        {Board::opna_b2, "volume 100", 10, 1, 37},     // a fade of 1 changes nothing
        {Board::opna_b2, "volume 100", 200, 0, 127},   // above 254 gives 127
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        PlayerRig rig(with_voices(std::string("part fm1\nvoice 0\n") + c.volume + "\nc4 8\nend", {carrier_voice(0, c.level)}),
                      c.board);
        rig.fm.sequence.state.fade_level = c.fade;
        const Writes w = rig.ticks();
        EXPECT_EQ(written(w, 0, 0x40).back(), c.expected);
        // The other slots are carriers of algorithm 7 at level 127: 127 + a is above 254.
        EXPECT_EQ(written(w, 0, 0x4C).back(), 127);
    }
}

TEST(PmdMusicalFm, VolumeZeroLeavesModulatorsAlone) {
    VoiceRecord v = carrier_voice(0, 10);
    v.fb_alg = 0;  // only slot 4 is a carrier
    PlayerRig rig(with_voices("part fm1\nvoice 0\nvolume 0\nc4 8\nend", {v}));
    rig.ticks();
    rig.fm_writes.clear();
    rig.fm.volume(0);
    EXPECT_EQ(rig.fm_writes, (Writes{{0, 0x4C, 127}}));
}

TEST(PmdMusicalFm, PitchNormalisesIntoTheBlockAndClamps) {
    const struct {
        std::int16_t f;
        std::uint32_t block;
        std::uint16_t expected;
    } cases[] = {
        {1040, 4, 4 * 2048 + 1040}, {1236, 4, 5 * 2048 + 618}, {617, 4, 3 * 2048 + 1235},
        {1235, 4, 4 * 2048 + 1235}, {618 + 3 * 618, 2, 5 * 2048 + 618},
        {1300, 7, 7 * 2048 + 1300}, {3000, 7, 7 * 2048 + 2047},   // block 7 holds at most 2047
        {500, 0, 500}, {7, 0, 8}, {-40, 0, 8}, {-40, 1, 578},       // block 0 keeps F above 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(pmd::normalise_fnumber(c.f, c.block), c.expected);
    }
    // Detune moves a note across blocks: c4 (618) down by 1 is b3's F-number range.
    PlayerRig rig(with_voices("part fm1\nvoice 0\ndetune -1\nc4 8\nend"));
    const Writes w = rig.ticks();
    EXPECT_EQ(written(w, 0, 0xA4).back(), 3 * 8 + (1235 >> 8));
    EXPECT_EQ(written(w, 0, 0xA0).back(), 1235 & 0xFF);
}

TEST(PmdMusicalFm, PortamentoGlidesInTheStepsLeftBeforeTheNextNote) {
    // c4 to e5 in 4 ticks: delta 618 gives steps 155, 155, 154; the next note is read on the
    // fifth tick, so the glide makes length - 1 steps.
    PlayerRig rig(with_voices("part fm1\nvoice 0\nportamento 0x40 0x50 4\nd4 8\nend"));
    std::vector<int> fnumbers;
    for (int t = 0; t < 5; ++t) {
        const Writes w = rig.ticks();
        const auto high = written(w, 0, 0xA4);
        const auto low = written(w, 0, 0xA0);
        ASSERT_EQ(high.size(), 1u) << "tick " << t;
        fnumbers.push_back((high[0] >> 3) * 2048 + ((high[0] & 7) << 8 | low[0]));
    }
    EXPECT_EQ(fnumbers, (std::vector<int>{4 * 2048 + 618, 4 * 2048 + 773, 4 * 2048 + 928, 4 * 2048 + 1082, 4 * 2048 + 694}));
    EXPECT_EQ(rig.fm.channels[0].slide, 0);
    expect_throw_message<std::invalid_argument>(
        [] { PlayerRig(with_voices("part fm1\nvoice 0\nportamento c4 d4 0\nend")).ticks(); },
        "musical FM zero slide duration");
}

// ---------------------------------------------------------------------------------------------
// Gates and ties

// The tick (from 1) of each key write of part 0 over n ticks, with the value.
std::vector<std::pair<int, std::uint8_t>> key_ticks(PlayerRig& rig, int n) {
    std::vector<std::pair<int, std::uint8_t>> out;
    for (int t = 1; t <= n; ++t) {
        for (const std::uint8_t k : keys(rig.ticks())) out.emplace_back(t, k);
    }
    return out;
}

TEST(PmdMusicalFm, GateKeysOffBeforeTheNoteEnds) {
    using Keys = std::vector<std::pair<int, std::uint8_t>>;
    {
        // Gate 2 of a note of 8: off when 2 ticks remain (the 7th tick); the next note at the 9th.
        PlayerRig rig(with_voices("part fm1\nvoice 0\ngate 2\nc4 8\nd4 8\nend"));
        EXPECT_EQ(key_ticks(rig, 9), (Keys{{1, 0xF0}, {7, 0x00}, {9, 0xF0}}));
    }
    {
        // 0xC1 after the note: no gate, the key-off comes in the tick that reads the next note.
        PlayerRig rig(with_voices("part fm1\nvoice 0\ngate 2\nc4 8\nlegato\nd4 8\nend"));
        EXPECT_EQ(key_ticks(rig, 9), (Keys{{1, 0xF0}, {9, 0x00}, {9, 0xF0}}));
    }
    {
        // A tie keeps the key on into the next note, whose key-on is an OR (no carry into 0xE0).
        PlayerRig rig(with_voices("part fm1\nvoice 0\nc4 8\ntie\nd4 8\nend"));
        EXPECT_EQ(key_ticks(rig, 9), (Keys{{1, 0xF0}, {9, 0xF0}}));
    }
    {
        // The gate ratio adds length x ratio / 256: 2 + 8 x 128 / 256 = 6.
        PlayerRig rig(with_voices("part fm1\nvoice 0\ngate 2\ngate_ratio 128\nc4 8\nend"));
        key_ticks(rig, 1);
        EXPECT_EQ(rig.fm.channels[0].gate, 6);
    }
    {
        // min_length 7 with length 8 limits the gate to 1; a note shorter than it gets 0.
        PlayerRig rig(with_voices("part fm1\nvoice 0\ngate 2\nmin_length 7\nc4 8\nd4 6\nend"));
        key_ticks(rig, 1);
        EXPECT_EQ(rig.fm.channels[0].gate, 1);
        key_ticks(rig, 8);
        EXPECT_EQ(rig.fm.channels[0].gate, 0);
    }
}

TEST(PmdMusicalFm, RandomGateDrawsFromTheDriversGenerator) {
    // The generator from seed 0 draws 0, 3 and 21 from the range 128.
    pmd::MusicalFm fm(Board::opna_b2, {}, {});
    EXPECT_EQ(fm.random(128), 0);
    EXPECT_EQ(fm.random(128), 3);
    EXPECT_EQ(fm.random(128), 21);
    const auto gates = [](const char* random_gate) {
        PlayerRig rig(with_voices(std::string("part fm1\nvoice 0\ngate 10\n") + random_gate + "\nc4 2\nc4 2\nc4 2\nend"));
        std::vector<int> out;
        for (int i = 0; i < 3; ++i) {
            rig.ticks(2);
            out.push_back(rig.fm.channels[0].gate);
        }
        return out;
    };
    EXPECT_EQ(gates("random_gate 0x7F"), (std::vector<int>{10, 13, 31}));
    EXPECT_EQ(gates("random_gate 0xFF"), (std::vector<int>{10, 7, 0}));  // subtracted, not below 0
}

// ---------------------------------------------------------------------------------------------
// Software LFOs

// The LFO's values over n advances of one tick each, from a restart.
std::vector<int> lfo_values(pmd::MusicalLfo lfo, int n) {
    pmd::MusicalFm fm(Board::opna_b2, {}, {});
    pmd::MusicalFm::reset(lfo);
    std::vector<int> values;
    for (int i = 0; i < n; ++i) {
        fm.advance(lfo, 1);
        values.push_back(lfo.value);
    }
    return values;
}

TEST(PmdMusicalFm, LfoShapesStepTheirValueSequences) {
    pmd::MusicalLfo lfo;
    lfo.speed = 1;
    lfo.depth = 2;
    lfo.time = 2;
    lfo.change_times = 255;
    const struct {
        std::uint8_t shape;
        std::vector<int> values;
    } cases[] = {
        {0, {0, 2, 4, 2, 0, -2, -4, -2, 0}},   // triangle: the first advance waits for the speed
        {1, {0, 2, -4, -2, 0, 2, -4, -2, 0}},  // sawtooth
        {2, {4, -4, 4, -4, 4, -4, 4, -4, 4}},  // square: step x count, the sign alternating
        {3, {-4, -4, -3, 2, -2, 2, -4, 3, 0}}, // random in -4..4
        {4, {0, 2, 4, 2, 0, 2, 4, 2, 0}},      // triangle on one side
        {5, {0, 4, 8, 4, 0, -4, -8, -4, 0}},   // step x |step|
        {6, {0, 2, 4, 4, 4, 4, 4, 4, 4}},      // one way for `time` steps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        lfo.shape = c.shape;
        EXPECT_EQ(lfo_values(lfo, 9), c.values);
    }
    lfo.shape = 7;
    expect_throw_message<std::invalid_argument>([&] { lfo_values(lfo, 2); }, "unrecovered musical FM LFO shape");
    EXPECT_EQ(lfo_values(lfo, 1), std::vector<int>{0});  // not yet stepped

    // A delay holds the LFO; timer-A clocking advances it by several ticks at once.
    lfo.shape = 0;
    lfo.delay = 2;
    EXPECT_EQ(lfo_values(lfo, 5), (std::vector<int>{0, 0, 0, 2, 4}));
    pmd::MusicalFm fm(Board::opna_b2, {}, {});
    lfo.delay = 0;
    pmd::MusicalFm::reset(lfo);
    EXPECT_TRUE(fm.advance(lfo, 3));
    EXPECT_EQ(lfo.value, 4);
    EXPECT_FALSE(fm.advance(lfo, 0));
}

TEST(PmdMusicalFm, DepthChangeGrowsTheStepAndSaturates) {
    const struct {
        std::int8_t step, change, count, expected, count_after;
    } cases[] = {
        {10, 5, -1, 15, -1},  {-10, 5, -1, -15, -1}, {10, -5, 3, 5, 2},   {-10, -5, 1, -5, 0},
        {100, 50, -1, 127, -1}, {10, -20, -1, 0, -1}, {-100, 50, -1, -127, -1}, {-10, -20, -1, 0, -1},
        {10, 5, 0, 10, 0},  // no changes left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.step} << " by " << int{c.change});
        pmd::MusicalLfo lfo;
        lfo.step = c.step;
        lfo.depth_change = c.change;
        lfo.change_count = c.count;
        lfo.change_speed = 2;
        lfo.change_speed_count = 1;
        pmd::MusicalFm::depth(lfo);
        EXPECT_EQ(lfo.step, c.expected);
        EXPECT_EQ(lfo.change_count, c.count_after);
        EXPECT_EQ(lfo.change_speed_count, 2);
        pmd::MusicalFm::depth(lfo);  // the speed counts it down first
        EXPECT_EQ(lfo.step, c.expected);
    }
}

TEST(PmdMusicalFm, PitchLfoMovesTheFNumberEveryTick) {
    // LFO A on pitch, triangle depth 3 time 1 at speed 1: restarted and stepped once at the note.
    PlayerRig rig(with_voices("part fm1\nvoice 0\nlfo_a 0 1 3 1\nlfo_a_switch 9\nc4 8\nend"));
    std::vector<int> low;
    for (int t = 0; t < 5; ++t) low.push_back(written(rig.ticks(), 0, 0xA0).at(0));
    EXPECT_EQ(rig.fm.channels[0].flags & 0x07, 0x01);  // 9 counts as 1: pitch only
    // 618, +3, 0, -3 (615: block 3, 1233), 0
    EXPECT_EQ(low, (std::vector<int>{0x6A, 0x6D, 0x6A, 0xD1, 0x6A}));
}

TEST(PmdMusicalFm, VolumeLfoMovesTheSlotsItIsGiven) {
    // Algorithm 0 (slot 4 the carrier); LFO A on volume moves slot 1, a modulator, by its value.
    VoiceRecord v = carrier_voice(0);
    v.tl = {30, 127, 127, 10};
    v.fb_alg = 0;
    PlayerRig rig(with_voices("part fm1\nvoice 0\nlfo_a 0 1 4 2\nlfo_a_switch 2\nlfo_a_slots 1\nc4 8\nend", {v}));
    std::vector<int> slot1, slot4;
    for (int t = 0; t < 4; ++t) {
        const Writes w = rig.ticks();
        slot1.push_back(written(w, 0, 0x40).back());
        const auto carrier = written(w, 0, 0x4C);
        slot4.push_back(carrier.empty() ? -1 : carrier.back());
    }
    EXPECT_EQ(slot1, (std::vector<int>{30, 26, 22, 26}));  // 128 - value on its level
    EXPECT_EQ(slot4, (std::vector<int>{29, 29, 29, 29}));  // outside the LFO's slots: unchanged
    EXPECT_TRUE(written(rig.ticks(), 0, 0x44).empty());
}

// ---------------------------------------------------------------------------------------------
// Channel 3

std::string fm3_song(const std::string& extra_part) {
    return with_voices("part fm3\nvoice 0\nfm3_parts x1 0 0\nc4 96\nend\npart x1\n" + extra_part + "\nend");
}

TEST(PmdMusicalFm, ChannelThreeSpecialModeSpreadsTheFNumbersPerSlot) {
    PlayerRig rig(fm3_song("slots 0x30; voice 0; d4 4; slots 0; rest 92"));
    const Writes w = rig.ticks();
    EXPECT_EQ(written(w, 0, 0x27), std::vector<std::uint8_t>{0x4F});
    // Part 2 keeps c4 on slots 4 and 3, the extra part plays d4 on slots 2 and 1.
    EXPECT_EQ(written(w, 0, 0xA6).back(), 0x22);
    EXPECT_EQ(written(w, 0, 0xA2).back(), 0x6A);
    EXPECT_EQ(written(w, 0, 0xAC).back(), 0x22);
    EXPECT_EQ(written(w, 0, 0xA8).back(), 0x6A);
    EXPECT_EQ(written(w, 0, 0xAE).back(), 0x22);
    EXPECT_EQ(written(w, 0, 0xAA).back(), 0xB6);  // 694
    EXPECT_EQ(written(w, 0, 0xAD).back(), 0x22);
    EXPECT_EQ(written(w, 0, 0xA9).back(), 0xB6);
    EXPECT_EQ(keys(w).back(), 0xF2);  // both parts' slots on channel 3
    EXPECT_EQ(rig.fm.timer_control(), pmd::timer_control_special);
    EXPECT_EQ(rig.fm.channels[6].register_slots, 0xAA);
    // Giving up its slots silences the extra part and switches the channel back.
    const Writes later = rig.ticks(4);
    EXPECT_EQ(written(later, 0, 0x27), std::vector<std::uint8_t>{0x0F});
    EXPECT_EQ(rig.part(11).mask, pmd::mask_no_slots);
}

TEST(PmdMusicalFm, SlotDetunesAndLfoSlotsSelectSpecialMode) {
    {
        PlayerRig rig(fm3_song("slots 0xF0; slot_detune 1 5; voice 0; d4 4; slot_detune 1 0; d4 4; rest 88"));
        EXPECT_EQ(written(rig.ticks(), 0, 0x27), std::vector<std::uint8_t>{0x4F});
        EXPECT_EQ(written(rig.fm_writes, 0, 0xA9).back(), 0xB6 + 5);  // slot 1 detuned
        EXPECT_EQ(written(rig.ticks(4), 0, 0x27), std::vector<std::uint8_t>{0x0F});
    }
    {
        // A pitch LFO on chosen slots needs one F-number per slot.
        PlayerRig rig(fm3_song("slots 0xF0; lfo_a_slots 3; lfo_a_switch 1; voice 0; d4 4; rest 92"));
        EXPECT_EQ(written(rig.ticks(), 0, 0x27), std::vector<std::uint8_t>{0x4F});
        EXPECT_EQ(rig.fm.channels[6].lfo_a.slots, 0x3F);
    }
    {
        // 0xC5 with 0 leaves LFO A on the carriers.
        PlayerRig rig(fm3_song("slots 0xF0; lfo_a_slots 0; lfo_a_switch 1; voice 0; d4 4; rest 92"));
        EXPECT_TRUE(written(rig.ticks(), 0, 0x27).empty());
        EXPECT_EQ(rig.fm.channels[6].lfo_a.slots, 0xF0);
    }
}

TEST(PmdMusicalFm, ExtraPartsGetTheirDataFromC6) {
    {
        PlayerRig rig(with_voices("part fm1\nfm3_parts 0 x2 0\nrest 8\nend\npart x2\nrest 8\nend"));
        rig.ticks();
        EXPECT_EQ(rig.part(11).address, 0);
        EXPECT_EQ(rig.part(12).address, rig.at("x2") + 2);  // stepped once already
        EXPECT_EQ(rig.part(12).mask, pmd::mask_no_slots);
        EXPECT_EQ(rig.part(12).volume, 108);
        EXPECT_EQ(rig.part(13).address, 0);
        EXPECT_EQ(rig.fm.channels[7].pan, 0xC0);
    }
    {
        // On the OPN board the extra parts are parts 3..5.
        PlayerRig rig(with_voices("part fm1\nfm3_parts x1 0 0\nrest 8\nend\npart x1\nrest 8\nend"), Board::opn);
        rig.ticks();
        EXPECT_EQ(rig.part(3).address, rig.at("x1") + 2);
        EXPECT_EQ(rig.part(11).address, 0);
    }
    expect_throw_message<std::out_of_range>(
        [] { PlayerRig(with_voices("part fm1\nfm3_parts 0x7000 0 0\nrest 8\nend")).ticks(); }, "PMD music read at 28673");
}

TEST(PmdMusicalFm, PartsThreeToFiveAreSilentOnTheOpnBoard) {
    PlayerRig rig(with_voices("part fm4\nvoice 0\nc4 2\nend\npart fm5\nvoice 0\nd4 2\nend\npart fm6\nvoice 0\ne4 2\nend"),
                  Board::opn);
    const Writes w = rig.ticks(4);
    EXPECT_EQ(rig.events.size(), 9u);
    EXPECT_TRUE(w.empty()) << w.size() << " writes";
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST(PmdMusicalFm, CommandsChangeTheChannelRecord) {
    PlayerRig rig(with_voices(R"(part fm4
        voice 0
        volume 100
        level_change 0x81 -20
        level_change 0x82 -20
        level_change 0x04 200
        feedback 5
        feedback 0xFE
        feedback 0x83
        pan 2
        pan_ex -1 0
        pan_lfo 0x11
        key_delay 0x0C 3
        volume_once_sub 200
        c4 8
        c4 8
        end)", {carrier_voice(0, 10)}));
    const Writes w = rig.ticks();
    const pmd::MusicalFmChannel& c = rig.fm.channels[3];
    // 0x81 -20 on level 10 gives 0; 0x82 on level 127 stays 107; 0x04 sets slot 3 to 200 & 0x7F.
    EXPECT_EQ(c.levels, (std::array<std::uint8_t, 4>{0, 72, 107, 127}));
    EXPECT_EQ(written(w, 1, 0x40).at(1), 0);
    EXPECT_EQ(written(w, 1, 0x48).at(1), 107);
    // Feedback 5 absolute, then -2 relative, then +3 up to at most 7; algorithm 7 kept.
    EXPECT_EQ(written(w, 1, 0xB0), (std::vector<std::uint8_t>{7, 0x2F, 0x1F, 0x37}));
    EXPECT_EQ(written(w, 1, 0xB4), (std::vector<std::uint8_t>{0x80, 0x40, 0x51}));
    EXPECT_EQ(c.early_slots, 0x30);
    EXPECT_EQ(c.key_delay, 3);
    // 0xDD 200 at volume 100: the next note plays at volume 0 (carriers at 127), the one after
    // at 100 again; the key delay keys slots 1 and 2 first.
    EXPECT_EQ(written(w, 1, 0x40).back(), 127);
    EXPECT_EQ(keys(w).back(), 0x34);
    EXPECT_EQ(keys(rig.ticks(3)).back(), 0xF4);
    rig.ticks(5);
    EXPECT_EQ(written(rig.fm_writes, 1, 0x40).back(), 27);  // level 0 + 155 - 128
}

TEST(PmdMusicalFm, PanCommandsDoNothingOnTheOpnBoard) {
    PlayerRig rig(with_voices("part fm1\npan 1\npan_ex 1 0\npan_lfo 3\nhardware_lfo 8\nhardware_lfo_delay 2\nrest 8\nend"),
                  Board::opn);
    const Writes w = rig.ticks();
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(rig.fm.channels[0].pan, 0xC0);
}

TEST(PmdMusicalFm, RegisterWritesReachTheChipOrTheSsg) {
    PlayerRig rig(with_voices("part fm5\nwrite_register 0x10 1\nwrite_register 0x05 2\nrest 8\nend\n"
                              "part fm2\nwrite_register 0x05 3\nwrite_register 0x22 4\nrest 8\nend\n"
                              "part ssg1\nwrite_register 0x24 5\nwrite_register 0x06 6\nrest 8\nend"));
    const Writes w = rig.ticks();
    // SSG parts step first, then FM parts 4..6, then 1..3.
    EXPECT_EQ(w, (Writes{{0, 0x24, 5}, {1, 0x10, 1}, {1, 0x05, 2}, {0, 0x22, 4}}));
    EXPECT_EQ(written(rig.ssg_writes, 0x05), std::vector<std::uint8_t>{3});
    EXPECT_EQ(written(rig.ssg_writes, 0x06), std::vector<std::uint8_t>{6});
    EXPECT_EQ(rig.fm.ssg.registers[5], 3);
}

TEST(PmdMusicalFm, MaskingSilencesAndUnmaskingRestoresTheVoice) {
    PlayerRig rig(with_voices("part fm1\nvoice 0\nc4 4\nmask 1\nc4 4\nmask 0\nc4 4\nend", {carrier_voice(0, 10)}));
    rig.ticks(4);
    const Writes masked = rig.ticks();
    EXPECT_EQ(written(masked, 0, 0x40), std::vector<std::uint8_t>{127});  // silenced
    EXPECT_EQ(keys(masked), (std::vector<std::uint8_t>{0x00, 0x00}));  // the gate's, then the mask's
    const Writes back = rig.ticks(4);
    EXPECT_FALSE(written(back, 0, 0xB0).empty());  // the voice reloaded
    EXPECT_EQ(keys(back).back(), 0xF0);
}

TEST(PmdMusicalFm, StopSilencesEveryChannelButTheEffects) {
    PlayerRig rig(with_voices("part fm1\nvoice 0\nc4 8\nend"), Board::opna_b2, one_note_efc());
    rig.ticks();
    rig.start_effect(0);
    rig.fm_writes.clear();
    rig.fm.stop(pmd::StopReason::command);
    Writes expected;
    for (std::uint8_t b = 0; b < 2; ++b)
        for (std::uint8_t reg = 0x80; reg <= 0x8F; ++reg)
            if (b == 0 || (reg & 3) != 2) expected.push_back({b, reg, 0xFF});
    for (std::uint8_t code : {0, 1, 2, 4, 5}) expected.push_back({0, 0x28, code});
    EXPECT_EQ(rig.fm_writes, expected);
    EXPECT_EQ(rig.fm.sequence.state.playing, 0);
    EXPECT_EQ(rig.fm.ssg.registers[7], 0xBF);
}

TEST(PmdMusicalFm, StartOnTheSecondOpnaBoardResetsItsFlags) {
    PlayerRig rig(with_voices("part fm1\nrest 8\nend"), Board::opna_86);
    rig.fm_writes.clear();
    rig.fm.start();
    const Writes& w = rig.fm_writes;
    const auto at = [&](FmWrite x) { return std::find(w.begin(), w.end(), x) - w.begin(); };
    EXPECT_LT(at({1, 0x10, 0x80}), at({1, 0x10, 0x18}));
    EXPECT_LT(at({1, 0x10, 0x18}), at({0, 0x29, 0x83}));
    EXPECT_LT(at({0, 0x29, 0x83}), at({1, 0xB6, 0xC0}));
    EXPECT_EQ(written(w, 0, 0x22), std::vector<std::uint8_t>{0});
}

TEST(PmdMusicalFm, RefusesWhatItCannotPlay) {
    const auto run = [](const std::string& source) { PlayerRig(source).ticks(); };
    expect_throw_message<std::out_of_range>([&] { run(with_voices("part fm1\nvoice 9\nend")); },
                                            "musical FM voice not present");
    expect_throw_message<std::invalid_argument>([&] { run("entries 12\npart fm1\nvoice 0\nend"); },
                                                "unrecovered external musical voice bank");
    expect_throw_message<std::invalid_argument>([&] { run(with_voices("part fm1\nenvelope 1 2 3 4\nend")); },
                                                "unrecovered musical FM command 240");
    expect_throw_message<std::invalid_argument>([&] { run(with_voices("part fm1\nnoise 3\nend")); },
                                                "unrecovered musical FM command 238");
    pmd::MusicalFm fm(Board::opn, {}, {});
    expect_throw_message<std::logic_error>([&] { fm.start(); }, "FM music requires a resource");
    EXPECT_THROW(fm.write(2, 0x30, 0), std::out_of_range);
    EXPECT_THROW(fm.channel(6), std::out_of_range);
    EXPECT_THROW(fm.channel(14), std::out_of_range);
    // A voice table without its 0xFF end: the search stops at the song's end.
    const Bytes song = assemble_song("part fm1\nvoice 5\nend\nvoices\n" + record_statement(carrier_voice(0)));
    pmd::MusicalFm reader(Board::opna_b2, {}, {});
    reader.sequence.load(song);
    reader.start();
    EXPECT_THROW(reader.interrupt(2), std::out_of_range);
}

}  // namespace
}  // namespace vesk::test
