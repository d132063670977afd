/*
 * Checks the stage program parser against STD files built by `write_std` from an editable layout.
 * Constructing a `Program` parses the whole file, exposing scripts, waves and each part's byte
 * offset. `run` hands out waves strictly in order through `wave_cursor`: a wave is returned only
 * when the presented frame equals its frame, and a suppressed call still uses the wave up.
 * `ParseFaults` cuts or edits one good file and compares the `invalid_argument` message for each
 * fault.
 */
#include "main/stage_program.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/stage_writer.hpp"

namespace {

using vesk::portable::Bytes;
using vesk::portable::stage::Program;
using vesk::portable::stage::Spawn;
using vesk::test::StdFile;
using vesk::test::write_std;

// Two scripts of 1 and 3 bytes, and two waves at frames 10 and 20 with one and two spawns; every
// hard-coded offset and cut length below depends on this exact layout.
StdFile small_std() {
    StdFile layout;
    layout.map_order = {0, 1, 2};
    layout.speeds = {16, 16};
    layout.scripts = {{0}, {6, 3, 0}};
    layout.waves = {{10, {{0, 100, -16, 255}}}, {20, {{1, 15984, 300, 3}, {0, -1, 2, 0}}}};
    return layout;
}

// The message of the invalid_argument the parse throws, or "" when it succeeds.
std::string parse_error(const Bytes& bytes) {
    try {
        // The constructor does the whole parse, so building and discarding the object is enough to
        // see a fault.
        Program program(bytes);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// The file cut to `length` bytes with the extent word saying so.
Bytes cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    // The extent counts the bytes after its own little-endian word, so a 10-byte cut stores {8,
    // 0}. Nothing else is adjusted, so the parse fails where the data stops.
    bytes[0] = static_cast<std::uint8_t>((length - 2) & 0xFF);
    bytes[1] = static_cast<std::uint8_t>((length - 2) >> 8);
    return bytes;
}

TEST(StageProgram, ParsesScriptsWavesAndOriginalOffsets) {
    const Bytes bytes = write_std(small_std());
    Program program(bytes);
    EXPECT_EQ(program.script_count, 2u);
    EXPECT_EQ(program.script(0), Bytes{0});
    EXPECT_EQ(program.script(1), (Bytes{6, 3, 0}));
    // Header: extent(2) N(1) order(3) S(1) speeds(2) C(1): the first length byte is at 10.
    EXPECT_EQ(program.original_script_offset(0), 8u);
    // Script offsets are the length byte's file position minus 2: script 0's length byte is at 10
    // giving 8, and script 1's is at 12 giving 10.
    EXPECT_EQ(program.original_script_offset(1), 10u);
    ASSERT_EQ(program.waves.size(), 2u);
    // The last script ends at 15, the marker is at 16, the first frame word at 17.
    EXPECT_EQ(program.waves[0].original_offset, 14);
    // Wave offsets are the frame word's position minus 3. Wave 0 takes 2 + 1 + 8 = 11 bytes, so
    // wave 1's frame word is at 28, giving 25. Wave 1 takes 2 + 1 + 16 = 19 bytes, so the zero end
    // word is at 47, giving 44.
    EXPECT_EQ(program.waves[1].original_offset, 14 + 11);
    EXPECT_EQ(program.end_offset, static_cast<std::uint32_t>(14 + 11 + 19));
    EXPECT_EQ(program.waves[0].spawns, (std::vector<Spawn>{{0, 100, -16, 255}}));
    // 15984 stays as it is; only the enemy system turns it into a random coordinate.
    EXPECT_EQ(program.waves[1].spawns, (std::vector<Spawn>{{1, 15984, 300, 3}, {0, -1, 2, 0}}));
    EXPECT_FALSE(program.finished);
    EXPECT_EQ(program.original_cursor(), 14u);
}

TEST(StageProgram, RunHandsOutOneWavePerMatchingFrame) {
    StdFile layout = small_std();
    layout.waves = {{5, {{0, 1, 1, 0}}}, {5, {{1, 2, 2, 0}}}, {9, {{0, 3, 3, 0}}}};
    Program program(write_std(layout));
    EXPECT_TRUE(program.run(4, false).empty());
    EXPECT_EQ(program.wave_cursor, 0u);
    EXPECT_EQ(program.run(5, false), (std::vector<Spawn>{{0, 1, 1, 0}}));
    // The second wave with the same frame number needs that frame presented again.
    EXPECT_TRUE(program.run(6, false).empty());
    // The cursor had stayed on the second frame-5 wave, so presenting 5 again, after 6, releases
    // it.
    EXPECT_EQ(program.run(5, false), (std::vector<Spawn>{{1, 2, 2, 0}}));
    EXPECT_FALSE(program.finished);
    EXPECT_EQ(program.run(9, false).size(), 1u);
    EXPECT_TRUE(program.finished);
    // Once every wave is used, the source cursor sits on the end word's offset, and further calls
    // return nothing.
    EXPECT_EQ(program.original_cursor(), program.end_offset);
    EXPECT_TRUE(program.run(9, false).empty());
}

TEST(StageProgram, SuppressedWaveIsUsedUp) {
    Program program(write_std(small_std()));
    // Suppression returns no spawns but still moves the cursor, so frame 10 cannot release that
    // wave later.
    EXPECT_TRUE(program.run(10, true).empty());
    EXPECT_EQ(program.wave_cursor, 1u);
    EXPECT_TRUE(program.run(10, false).empty());
    EXPECT_EQ(program.run(20, false).size(), 2u);
}

TEST(StageProgram, AMissedFrameHoldsBackLaterWaves) {
    Program program(write_std(small_std()));
    // The cursor waits on the frame-10 wave, and a later frame does not skip past it.
    EXPECT_TRUE(program.run(20, false).empty());
    EXPECT_EQ(program.wave_cursor, 0u);
}

TEST(StageProgram, NoWavesMeansFinishedFromTheStart) {
    StdFile layout = small_std();
    layout.waves.clear();
    Program program(write_std(layout));
    EXPECT_TRUE(program.finished);
    EXPECT_TRUE(program.waves.empty());
    EXPECT_EQ(program.end_offset, 14u);  // the zero frame word at 17, minus 3
    EXPECT_EQ(program.original_cursor(), 14u);
    EXPECT_TRUE(program.run(0, false).empty());
}

TEST(StageProgram, BytesAfterTheExtentAreIgnored) {
    StdFile layout = small_std();
    layout.waves.clear();
    // A complete extra wave after the extent: never read.
    layout.after_extent = {7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The extra bytes form frame word, count 1, one 8-byte record and an end word, but they lie
    // outside the extent.
    Program program(write_std(layout));
    EXPECT_TRUE(program.waves.empty());
}

TEST(StageProgram, ScriptAccessorsRejectIdsPastTheCount) {
    Program program(write_std(small_std()));
    // With two scripts, id 2 is the first rejected one; 31 is valid only when 32 scripts exist, as
    // the next test shows.
    for (unsigned id : {2u, 31u, 32u, 1000u}) {
        EXPECT_THROW(
            {
                try {
                    (void)program.script(id);
                } catch (const std::out_of_range& e) {
                    EXPECT_STREQ(e.what(), "STD script ID");
                    throw;
                }
            },
            std::out_of_range);
        EXPECT_THROW((void)program.original_script_offset(id), std::out_of_range);
    }
}

TEST(StageProgram, ThirtyTwoScriptsAccepted) {
    StdFile layout = small_std();
    // 32 is the highest accepted count, while 0 and 33 fail in `ParseFaults`.
    layout.scripts.assign(32, Bytes{0});
    layout.waves = {{1, {{31, 0, 0, 0}}}};
    Program program(write_std(layout));
    EXPECT_EQ(program.script_count, 32u);
    EXPECT_EQ(program.script(31), Bytes{0});
}

TEST(StageProgram, ParseFaults) {
    const Bytes good = write_std(small_std());
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const auto with = [](auto edit) {
        StdFile layout = small_std();
        edit(layout);
        return write_std(layout);
    };
    Bytes extent_two = good;
    // An extent of 2 claims only 4 bytes in all; the next case claims size + 1 bytes, one more
    // than the file holds.
    extent_two[0] = 2;
    extent_two[1] = 0;
    Bytes extent_past = good;
    extent_past[0] = static_cast<std::uint8_t>(good.size() - 1);
    // Cut lengths follow the layout: the order ends at 6 and the speeds at 9; the count is at 9;
    // the script headers are at 10 and 12; the marker is at 16; the frame word is at 17–18; the
    // spawn count is at 19; and wave 0's record needs bytes up to 27.
    const Case cases[] = {
        {"empty", {}, "short STD word"},
        {"one byte", {9}, "short STD word"},
        {"extent 2 in a long file", extent_two, "short STD extent"},
        {"extent past the file", extent_past, "short STD extent"},
        {"order reaches the end", cut(good, 6), "STD order exceeds extent"},
        {"speeds reach the end", cut(good, 9), "STD speeds exceed extent"},
        {"no script", with([](StdFile& s) { s.scripts.clear(); }), "STD script count exceeds capacity"},
        {"33 scripts", with([](StdFile& s) { s.scripts.assign(33, Bytes{0}); }), "STD script count exceeds capacity"},
        {"nothing after the count", cut(good, 10), "short STD script header"},
        {"empty script", with([](StdFile& s) { s.scripts[0].clear(); }), "short STD script"},
        {"script past the end", cut(good, 13), "short STD script"},
        {"second script header missing", cut(good, 12), "short STD script header"},
        {"no wave marker", cut(good, 16), "missing STD wave marker"},
        {"no frame word", cut(good, 17), "short STD word"},
        {"half a frame word", cut(good, 18), "short STD word"},
        {"no spawn count", cut(good, 19), "short STD spawn count"},
        {"zero spawns", with([](StdFile& s) { s.waves[0].spawns.clear(); }), "invalid STD spawn extent"},
        {"spawn records past the end", cut(good, 26), "invalid STD spawn extent"},
        {"missing script", with([](StdFile& s) { s.waves[1].spawns[1].script_id = 2; }),
         "STD spawn references missing script"},
        {"missing zero frame", cut(good, static_cast<std::size_t>(good.size() - 2)), "short STD word"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.bytes), c.message) << c.name;
    // The last script id below the count is fine.
    EXPECT_EQ(parse_error(with([](StdFile& s) { s.waves[1].spawns[1].script_id = 1; })), "");
    // A wave whose records end exactly at the extent, followed by nothing, still needs its end word.
    StdFile one = small_std();
    one.waves.resize(1);
    const Bytes one_wave = write_std(one);
    EXPECT_EQ(parse_error(one_wave), "");
    // The lone wave ends at 17 + 11 = 28, so cutting at 28 removes only its end word.
    EXPECT_EQ(parse_error(cut(one_wave, 28)), "short STD word");
}

}  // namespace

// The layout reader of the test writer gives back what the writer wrote, for every synthetic stage.
TEST(StageProgram, SyntheticStagesReadBackIntoTheirLayout) {
    // Stages 0 through 6 inclusive, seven in all; each is read into a layout and written back byte
    // for byte.
    for (unsigned stage = 0; stage <= 6; ++stage) {
        const Bytes bytes = vesk::test::synthetic_stage_files(stage).std;
        EXPECT_EQ(write_std(vesk::test::read_std(bytes)), bytes) << stage;
    }
}
