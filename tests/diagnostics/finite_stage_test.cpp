/*
 * Checks the finite stage scripts built by fs. The bomb variant is pinned byte for byte. All five
 * variants are parsed as stage programs, and their script count, script bytes and waves are
 * compared with a table. The background is then stepped over the real stage-1 map with each
 * variant. The writer must produce an unchanged copy, or refuse with one message for a full device
 * and for a missing directory. Finally, the start-up variant is played on a one-life game state
 * until Game Over.
 */
#include "diagnostics/finite_stage.hpp"

#include "main/main_state.hpp"
#include "main/stage_background.hpp"
#include "main/stage_program.hpp"
#include "support/expect_throw.hpp"
#include "support/main_runner.hpp"
#include "support/stage_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace fs = vp::finite_stage;

namespace {

// One expected wave of a parsed variant: its frame, and the script id and y of its single spawn; x
// and the drop value are the same in every case and are checked directly.
struct ExpectedWave {
    std::uint16_t frame;
    std::uint8_t script;
    std::int16_t y;
};

// A variant under test: its exact byte length, the script count its parsed program must report,
// and its waves in order.
struct FiniteCase {
    const char* name;
    vp::Bytes bytes;
    std::size_t length;
    std::uint32_t scripts;
    std::vector<ExpectedWave> waves;
};

// One score-route builder gives two variants: with true it is 78 bytes and adds a frame-8 wave
// spawning script 1 at y 2048; with false it is 67 bytes and keeps only the frame-64 and
// frame-2000 waves.
std::vector<FiniteCase> finite_cases() {
    return {
        {"bomb", fs::bomb_script(), 57, 1, {{64, 0, 5120}, {2000, 0, 5120}}},
        {"startup", fs::startup_script(), 57, 1, {{64, 0, 5120}, {2000, 0, 4864}}},
        {"gameover",
         fs::gameover_script(),
         90,
         1,
         {{64, 0, 5120}, {300, 0, 4864}, {500, 0, 4864}, {700, 0, 4864}, {2000, 0, 4864}}},
        {"score route", fs::score_route_script(true), 78, 2, {{8, 1, 2048}, {64, 0, 5120}, {2000, 0, 4864}}},
        {"score route case 0", fs::score_route_script(false), 67, 2, {{64, 0, 5120}, {2000, 0, 4864}}},
    };
}

}  // namespace

TEST(FiniteStage, BombVariantByteForByte) {
    const vp::Bytes expected = {
        0x37, 0x00, 0x08, 0,    0,    0,    0,    0,    0,    0,    0,     // extent, map order
        0x09, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00,        // speed stream
        0x01, 0x09, 0x10, 0x80, 0x01, 0x00, 0x00, 0x00, 0x06, 0x64, 0x00,  // one enemy script
        0x00,                                                              // wave marker
        0x40, 0x00, 0x01, 0x00, 0x00, 0x0C, 0x00, 0x14, 0xFF, 0x00, 0x00,  // frame 64
        0xD0, 0x07, 0x01, 0x00, 0x00, 0x0C, 0x00, 0x14, 0xFF, 0x00, 0x00,  // frame 2000
        0x00, 0x00,
    };
    EXPECT_EQ(fs::bomb_script(), expected);
}

TEST(FiniteStage, EveryVariantHasItsLengthAndParsesAsAStageProgram) {
    const vt::StageFiles stage1 = vt::synthetic_stage_files(0);
    for (const FiniteCase& c : finite_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.length);
        // The first two bytes are a little-endian count of the bytes after them; for the 57-byte
        // bomb variant that is 55, so bytes[0] is 0x37 and bytes[1] is 0, as the pinned table
        // shows.
        EXPECT_EQ(c.bytes[0] | c.bytes[1] << 8, static_cast<int>(c.length - 2));
        const vp::stage::Program program(c.bytes);
        ASSERT_EQ(program.script_count, c.scripts);
        // Script 0 is the same in every variant; script 1, present only in the two-script route,
        // differs from it in just its fifth and sixth bytes.
        EXPECT_EQ(program.script(0), (vp::Bytes{0x10, 0x80, 0x01, 0x00, 0x00, 0x00, 0x06, 0x64, 0x00}));
        if (c.scripts == 2) {
            EXPECT_EQ(program.script(1), (vp::Bytes{0x10, 0x80, 0x01, 0x00, 0x50, 0xC3, 0x06, 0x64, 0x00}));
        }
        // An id equal to the script count is one past the last script and must throw out_of_range
        // carrying the STD script ID message.
        vt::expect_throw_message<std::out_of_range>([&] { program.script(c.scripts); }, "STD script ID");
        ASSERT_EQ(program.waves.size(), c.waves.size());
        for (std::size_t n = 0; n < c.waves.size(); ++n) {
            const auto& wave = program.waves[n];
            EXPECT_EQ(wave.frame, c.waves[n].frame);
            ASSERT_EQ(wave.spawns.size(), 1u);
            const vp::stage::Spawn& spawn = wave.spawns[0];
            EXPECT_EQ(spawn.script_id, c.waves[n].script);
            EXPECT_EQ(spawn.x, 3072);
            EXPECT_EQ(spawn.y, c.waves[n].y);
            EXPECT_EQ(spawn.drop_value, 255);
            // The fixed x must also differ from the random-coordinate marker, so a spawn is placed
            // where stated rather than at a random x.
            EXPECT_NE(spawn.x, vp::stage::kRandomCoordinate);
        }
        // The background part runs over the real stage-1 map: eight steps of section 0, speed 16.
        vp::stage::Background background(stage1.map, c.bytes);
        // Only that 300 updates run without throwing is checked; no background state is compared
        // afterwards.
        for (int frame = 0; frame < 300; ++frame) background.update(true);
    }
}

TEST(FiniteStage, WrittenUnchangedOrRefusedWithItsMessage) {
    vt::TempDir dir;
    fs::write_finite_script(dir.path(), fs::gameover_script());
    EXPECT_EQ(vt::read_bytes(dir / "finite.std"), fs::gameover_script());
    // A full device shows only when the buffered bytes are flushed.
    const std::string message = "cannot write check output finite.std";
    vt::TempDir full;
    // A symlink to /dev/full lets the open succeed, so the failure comes at the flush; the missing
    // subdirectory below fails at open instead, and both must give the same message.
    std::filesystem::create_symlink("/dev/full", full / "finite.std");
    vt::expect_throw_message<std::runtime_error>([&] { fs::write_finite_script(full.path(), fs::bomb_script()); },
                                                 message);
    vt::expect_throw_message<std::runtime_error>([&] { fs::write_finite_script(dir / "missing", fs::bomb_script()); },
                                                 message);
}

// MAIN does not run inside the front end yet: the start-up variant is played on the game state as
// the front end would start it, one life, no keys.
TEST(FiniteStage, StartupVariantEndsAOneLifeGameInGameOver) {
    // Front end and background are off. The options and the normal start are applied before the
    // state is built from the resident data, and the stage is loaded last onto that state.
    auto run = std::make_unique<vt::MainRun>();
    run->options.background = false;
    run->options.front_end = false;
    run->resident.apply_options({1, 1, 2, 2, 1, 1});
    run->resident.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
    run->state = std::make_unique<vp::gameplay::State>(run->resident, vp::gameplay::Mode::ordinary,
                                                       vp::player::LifeState{}, nullptr);
    // The continue-score hook is replaced by one that does nothing, so reaching Game Over stays
    // inside the test.
    run->state->continue_score_hook = [](const std::array<std::uint8_t, 8>&) {};
    run->state->load_stage(fs::startup_script());
    ASSERT_EQ(run->state->score_state.lives, 1);
    // The predicate stops the run as soon as gameover is set; 1000 is the frame limit the
    // assertion below reports against.
    const std::uint32_t frames = run->run(
        nullptr, [](const vt::MainRun& r) { return r.state->gameover != nullptr; }, 1000);
    ASSERT_NE(run->state->gameover, nullptr) << "no Game Over within 1000 frames";
    EXPECT_GT(frames, 64u);  // not before the first spawn reached the player
    // Exactly one miss: the single life was lost once, and that alone ended the game.
    EXPECT_EQ(run->state->lifecycle.life.misses, 1);
}
