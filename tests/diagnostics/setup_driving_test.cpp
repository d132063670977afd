#include "diagnostics/setup_driving.hpp"

#include "diagnostics/check_harness.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
using Kind = vp::op_setup::Kind;

namespace {

// A front end of the synthetic game whose save directory has no configuration: first-run setup
// is pending, and every setup event is kept.
struct SetupRig {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    std::unique_ptr<vp::FrontEnd> front = vt::front_end(&assets);
    std::vector<vp::op_setup::Event> events;

    SetupRig() {
        front->setup_observer = [this](const vp::op_setup::Event& e) { events.push_back(e); };
        front->enable_configuration();
    }

    // The key words the scene read while waiting for keys, with the scene frame of each, per
    // question (a question ends with its "option" event).
    struct Sense {
        std::int32_t frame;
        std::int32_t word;
    };
    std::vector<std::vector<Sense>> sensed() const {
        std::vector<std::vector<Sense>> questions(1);
        for (const auto& e : events) {
            if (e.kind == Kind::sense) questions.back().push_back({e.frame, e.a});
            if (e.kind == Kind::option) questions.emplace_back();
        }
        return questions;
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> options() const {
        std::vector<std::pair<std::int32_t, std::int32_t>> chosen;
        for (const auto& e : events) {
            if (e.kind == Kind::option) chosen.emplace_back(e.a, e.b);
        }
        return chosen;
    }
};

// The pressed (non-zero) words of a question, each with its distance in refreshes from the
// question's first refresh of waiting for keys.
std::vector<std::pair<std::int32_t, std::int32_t>> presses(const std::vector<SetupRig::Sense>& question) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& s : question) {
        if (s.word != 0) out.emplace_back(s.frame - question.front().frame, s.word);
    }
    return out;
}

constexpr std::int32_t kConfirmWord = 0x2003;  // 0x1003 as the scene reads it

}  // namespace

TEST(SetupDriving, DefaultsAreConfirmedWithoutAForwardKey) {
    SetupRig rig;
    ASSERT_NE(rig.front->setup, nullptr);
    vp::finish_setup_for_check(*rig.front, 2, 1);
    EXPECT_EQ(rig.front->setup, nullptr);
    const auto questions = rig.sensed();
    ASSERT_EQ(questions.size(), 3u);
    // Four idle refreshes, the confirm, one idle refresh.
    using Presses = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(presses(questions[0]), (Presses{{4, kConfirmWord}}));
    EXPECT_EQ(presses(questions[1]), (Presses{{4, kConfirmWord}}));
    EXPECT_EQ(rig.options(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2}, {1, 1}}));
    EXPECT_FALSE(rig.front->configuration_store->setup_pending());
    EXPECT_EQ(rig.front->configuration_store->options().bgm, 2);
    EXPECT_EQ(rig.front->configuration_store->options().se, 1);
}

TEST(SetupDriving, TwoStepsAwayTakesTwoPressesOfTheForwardKey) {
    SetupRig rig;
    vp::finish_setup_for_check(*rig.front, 1, 0);
    EXPECT_EQ(rig.front->setup, nullptr);
    const auto questions = rig.sensed();
    ASSERT_EQ(questions.size(), 3u);
    // Music: 2 -> 0 -> 1 with Up; effects: 1 -> 2 -> 0 with Down; each press then five idle refreshes.
    using Presses = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(presses(questions[0]), (Presses{{4, 0x0001}, {10, 0x0001}, {16, kConfirmWord}}));
    EXPECT_EQ(presses(questions[1]), (Presses{{4, 0x0002}, {10, 0x0002}, {16, kConfirmWord}}));
    EXPECT_EQ(rig.options(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {1, 0}}));
    EXPECT_EQ(rig.front->configuration_store->options().bgm, 1);
    EXPECT_EQ(rig.front->configuration_store->options().se, 0);
}

TEST(SetupDriving, FailuresOfAScreenThatDoesNotAnswer) {
    // No setup scene at all: refused before any refresh.
    {
        auto front = vt::front_end(nullptr);
        const std::uint64_t before = front->text_refreshes;
        vt::expect_throw_message<std::runtime_error>([&] { vp::finish_setup_for_check(*front, 2, 1); },
                                                     "setup ended before both selections");
        EXPECT_EQ(front->text_refreshes, before);
    }
    // A scene that waits for keys on the other question never reaches input for this one: the
    // 500th refresh is made, then the run fails.
    {
        SetupRig rig;
        while (rig.front->setup->phase != vp::op_setup::Scene::Phase::press) vp::harness::refresh(*rig.front, 0);
        rig.front->setup->submenu = 1;
        const std::uint64_t before = rig.front->text_refreshes;
        vt::expect_throw_message<std::runtime_error>([&] { vp::finish_setup_for_check(*rig.front, 2, 1); },
                                                     "setup menu did not reach input");
        EXPECT_EQ(rig.front->text_refreshes - before, 500u);
    }
    // An answer the screen does not offer is never highlighted: three presses, then the failure.
    {
        SetupRig rig;
        vt::expect_throw_message<std::runtime_error>([&] { vp::finish_setup_for_check(*rig.front, 3, 1); },
                                                     "setup option cycling");
        using Presses = std::vector<std::pair<std::int32_t, std::int32_t>>;
        EXPECT_EQ(presses(rig.sensed()[0]), (Presses{{4, 1}, {10, 1}, {16, 1}}));
    }
}
