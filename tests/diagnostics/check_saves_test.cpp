/*
 * Checks the save files that write_check_saves produces. The score file is read into an op_score
 * state through a counting random source, which must never be drawn from, and the state must
 * report a clear and offer every pair. Each configuration file is opened on its own through
 * HostStore, and the store must report the expected setup-pending flag and options.
 */
#include "support/check_saves.hpp"

#include <gtest/gtest.h>

#include "op/op_score.hpp"
#include "save/configuration.hpp"
#include "save/score_file.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace vesk::test {
namespace {

namespace vp = vesk::portable;

TEST(CheckSaves, ScoresAreValidAndOfferExtraToAllFourPairs) {
    TempDir dir;
    write_check_saves(dir.path());
    vp::score_file::File file;
    file.present = true;
    file.image = read_bytes(dir / "scores.SCR");
    ASSERT_EQ(file.image.size(), 1960u);
    vp::op_score::State state{};
    CountingRandom random;
    // The counting source lets the test tell a clean read from one that had to rebuild a section,
    // because only a rebuild draws from it.
    state.read(file, 1, random.source());
    EXPECT_EQ(random.count(), 0u) << "a rebuilt section draws keys: the file is not well-formed";
    EXPECT_NE(state.any_clear, 0);
    // Two by two, every entry true: availability(true) must open all four pairs.
    const std::array<std::array<bool, 2>, 2> all{{{true, true}, {true, true}}};
    EXPECT_EQ(state.availability(true), all);
}

TEST(CheckSaves, ConfigurationsOpenAsTheRestartCasesExpect) {
    TempDir dir;
    write_check_saves(dir.path());
    struct Case {
        const char* file;
        bool pending;
        vp::menu::Options options;
    };
    const Case cases[] = {
        {"r0-k0.cfg", false, {1, 3, 2, 2, 1, 1}},
        {"b1-s2.cfg", true, {1, 3, 2, 1, 1, 1}},  // damaged: replaced by the defaults
        {"b2-s0.cfg", true, {1, 5, 0, 2, 1, 0}},
        {"r2-k1.cfg", true, {1, 5, 0, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets its own directory, so the store sees only that one file under the name
        // PAVO.CFG.
        TempDir save;
        std::filesystem::copy_file(dir / c.file, save / "PAVO.CFG");
        const vp::configuration::HostStore store(save.path());
        EXPECT_EQ(store.setup_pending(), c.pending);
        EXPECT_EQ(store.options(), c.options);
    }
    // The damaged case is also pinned by its length of nine bytes.
    EXPECT_EQ(read_bytes(dir / "b1-s2.cfg").size(), 9u);
}

}  // namespace
}  // namespace vesk::test
