/*
 * Tests for `seed_registration_fixture`, which puts a fresh OP straight into the MAINE name entry
 * for a given character, difficulty and variant. Outside a fresh OP, or before registration is
 * enabled, it throws and leaves the application state as it was.
 */
#include "frontend/view_state.hpp"

#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace vp = vesk::portable;
namespace vt = vesk::test;

TEST(SeedRegistrationFixture, RefusedOutsideOpOrWithoutRegistrationChangingNothing) {
    vt::TempDir dir;
    const vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    {
        auto front = vt::front_end(&assets);
        const vp::application::State before = front->application;
        vt::expect_throw_message<std::runtime_error>([&] { front->seed_registration_fixture(0, 1, 0); },
                                                     "registration fixture requires fresh OP");
        EXPECT_EQ(front->application, before);
        EXPECT_EQ(front->registration, nullptr);
    }
    {
        auto front = vt::front_end(&assets);
        front->enable_registration();
        // The first call succeeds and moves the process to MAINE, so a second call no longer
        // starts from a fresh OP and is refused.
        front->seed_registration_fixture(1, 2, 0);
        const vp::application::State before = front->application;
        vt::expect_throw_message<std::runtime_error>([&] { front->seed_registration_fixture(1, 2, 0); },
                                                     "registration fixture requires fresh OP");
        EXPECT_EQ(front->application, before);
    }
}

TEST(SeedRegistrationFixture, ResidentStatePerDifficultyAndVariant) {
    struct Seed {
        std::uint32_t c, d, k;
        std::uint8_t rank, turbo, stage;
        vp::application::EndSequence end;
    };
    using End = vp::application::EndSequence;
    // Per row, the character also fixes the shot type. Difficulty 4 sets rank 1, stage 6 and an
    // Extra clear; the others set rank equal to the difficulty and stage 5. Variant 2 gives turbo
    // 0, the others 1.
    const Seed seeds[] = {
        {0, 0, 0, 0, 1, 5, End::good_ending}, {1, 3, 1, 3, 1, 5, End::good_ending},
        {0, 1, 2, 1, 0, 5, End::good_ending}, {1, 4, 0, 1, 1, 6, End::extra_cleared},
        {0, 4, 2, 1, 0, 6, End::extra_cleared},
    };
    for (const Seed& s : seeds) {
        SCOPED_TRACE(std::to_string(s.c) + "-" + std::to_string(s.d) + "-" + std::to_string(s.k));
        vt::TempDir dir;
        const vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
        auto front = vt::front_end(&assets);
        front->enable_registration();
        const std::uint32_t generation = front->application.generation;
        front->seed_registration_fixture(s.c, s.d, s.k);
        const vp::application::State& a = front->application;
        EXPECT_EQ(a.program, vp::application::Program::maine);
        EXPECT_EQ(a.options.rank, s.rank);
        EXPECT_EQ(a.options.lives, 3);
        EXPECT_EQ(a.options.bombs, 2);
        EXPECT_EQ(a.options.turbo, s.turbo);
        EXPECT_EQ(a.op_frames, 318u);
        EXPECT_EQ(static_cast<unsigned>(a.playchar), s.c);
        EXPECT_EQ(static_cast<unsigned>(a.shot_type), s.c);
        EXPECT_EQ(a.stage, s.stage);
        EXPECT_EQ(a.end_sequence, s.end);
        // Of the eight score digits only the seventh is set, to 1.
        EXPECT_EQ(a.statistics.score_digits, (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 1, 0}));
        // Seeding starts a new generation.
        EXPECT_GT(a.generation, generation);
        ASSERT_NE(front->registration_scene(), nullptr);
        EXPECT_EQ(front->screen, 3u);
        // The stored frame already matches a fresh render of screen 3.
        EXPECT_EQ(front->frame.pixels, front->render().pixels);
    }
}
