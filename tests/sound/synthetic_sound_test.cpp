// The synthetic game's songs, FM effects and rhythm ROM: they load, play, loop and keep their
// measures short enough for the checks that wait for them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/efc_assembler.hpp"
#include "support/pmd_rig.hpp"
#include "support/synthetic_game.hpp"
#include "support/synthetic_sound.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;

// Seconds of one timer-B period at `value` (the same on every board: the OPNA doubles clock and
// prescaler).
double tick_seconds(std::uint8_t value) { return 16.0 * (256 - value) * 72 / 3'993'600.0; }

// Each of the 23 stems is played on every board, one tick at a time, until measure seven or
// sixteen simulated seconds.
TEST(SyntheticSound, EverySongPlaysLoopsAndReachesMeasureSevenWithinSixteenSeconds) {
    const Bytes efc = synthetic_efc();
    std::set<Bytes> distinct;
    ASSERT_EQ(synthetic_song_stems().size(), 23u);
    for (const std::string& stem : synthetic_song_stems()) {
        for (const pmd::Board board : {pmd::Board::opn, pmd::Board::opna_b2, pmd::Board::opna_86}) {
            const bool opna = board != pmd::Board::opn;
            SCOPED_TRACE(stem + (opna ? ".m86" : ".m26") + " board " + std::to_string(static_cast<int>(board)));
            // opna_b2 and opna_86 build the same .m86 bytes (same opna flag), so only OPN and B2
            // are added; 23 stems times 2 gives 46, so no two song files are equal.
            if (board != pmd::Board::opna_86) distinct.insert(synthetic_song(stem, opna));
            PlayerRig rig(synthetic_song_source(stem, opna), board, efc);
            const pmd::State& state = rig.fm.sequence.state;
            double seconds = 16.0 * 256 * 72 / 3'993'600.0;  // the first tick at 73.85 ms
            double measure_start = seconds;
            double longest_measure = 0;
            std::uint16_t measure = 0;
            // Each pass runs one interrupt and adds the period of the timer_b value left after it,
            // e.g. 200 gives 16 × 56 × 72 / 3'993'600 ≈ 16.2 ms. The 16-second cap ends the loop
            // for a song that never reaches measure seven.
            while (state.measure < 7 && seconds < 16.0) {
                rig.interrupt(3);
                seconds += tick_seconds(state.timer_b);
                // A measure's length runs from the previous change to this one; the first is timed
                // from the first tick.
                if (state.measure != measure) {
                    longest_measure = std::max(longest_measure, seconds - measure_start);
                    measure_start = seconds;
                    measure = state.measure;
                }
            }
            EXPECT_EQ(state.measure, 7);
            EXPECT_LT(longest_measure, 2.0);
            EXPECT_EQ(state.playing, 1);
            // A loop count of at least 1 shows the song went past its loop point.
            EXPECT_GE(state.loop_count, 1);
            EXPECT_LT(state.loop_count, 255);
            EXPECT_FALSE(rig.fm_writes.empty());
            EXPECT_FALSE(rig.ssg_writes.empty());
        }
    }
    EXPECT_EQ(distinct.size(), 46u);
}

TEST(SyntheticSound, EffectsZeroToSixteenPlayAndEnd) {
    const Bytes efc = synthetic_efc();
    EXPECT_EQ(synthetic_sound("PAVO.EFC"), efc);
    for (const pmd::Board board : {pmd::Board::opn, pmd::Board::opna_86}) {
        PlayerRig rig("part fm1\nrest 96\nend", board, efc);
        // Every effect is started in turn on one rig. released counts the effects ended so far, so
        // after effect n it must be n + 1.
        for (std::uint32_t n = 0; n <= 16; ++n) {
            SCOPED_TRACE("effect " + std::to_string(n));
            rig.start_effect(n);
            EXPECT_EQ(rig.effects.playing, 1);
            const std::vector<pmd::FmWrite> writes = rig.timer_a(60);
            // Within the 60 timer-A ticks, written(writes, 0, 0x28) must find writes, and the
            // effect must have stopped playing.
            EXPECT_FALSE(written(writes, 0, 0x28).empty());
            EXPECT_EQ(rig.effects.playing, 0);
            EXPECT_EQ(rig.released, static_cast<int>(n + 1));
        }
    }
}

TEST(SyntheticSound, GameFilesAndRhythmRom) {
    const SyntheticGame game = synthetic_game();
    for (const std::string& stem : synthetic_song_stems()) {
        std::string upper = stem;
        // Uppercases ASCII only, with no locale involved.
        for (char& c : upper) c = static_cast<char>(c - ('a' <= c && c <= 'z' ? 32 : 0));
        EXPECT_EQ(game.op.at(upper + ".M26"), synthetic_song(stem, false));
        EXPECT_EQ(game.op.at(upper + ".M86"), synthetic_song(stem, true));
        // MAIN holds a .M86 copy only for stems that begin with "st"; rfind at position 0 is a
        // prefix test.
        EXPECT_EQ(game.main.count(upper + ".M86"), stem.rfind("st", 0) == 0 ? 1u : 0u);
    }
    EXPECT_EQ(game.main.at("PAVO.EFC"), synthetic_efc());
    EXPECT_EQ(synthetic_rhythm_rom().size(), 8192u);
    // Unknown names, including a wrong extension, throw out_of_range.
    EXPECT_THROW(synthetic_sound("ST99.M26"), std::out_of_range);
    EXPECT_THROW(synthetic_sound("PAVO.EFS"), std::out_of_range);
}

}  // namespace
}  // namespace vesk::test
