#include "diagnostics/checks/natural_route.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/finite_stage.hpp"
#include "save/configuration.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace nr = vp::natural_route;

namespace {

using Tree = std::map<std::string, vp::Bytes>;

// Every file under a directory with its bytes, by relative path.
Tree tree_of(const std::filesystem::path& root) {
    Tree files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), root).string()] = vt::read_bytes(entry.path());
    }
    return files;
}

std::vector<std::vector<std::string>> rows_of(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        std::string field;
        while (fields >> field) row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

std::string text_of(const std::filesystem::path& path) {
    const vp::Bytes bytes = vt::read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

vp::Bytes configuration_file(const vp::menu::Options& options) {
    return vp::configuration::save(vp::Bytes(vp::configuration::record_size, 0), vp::configuration::encode(options),
                                   true);
}

// The run's save directory (holding the plan and any seed files), the route's DIR beside it, and
// the synthetic game with its title and MAINE bundles.
struct RouteRig {
    vt::TempDir dir;
    std::filesystem::path save = dir / "run-save";
    std::filesystem::path out = dir / "route";
    vp::MainAssets assets;
    std::string stdout_text;

    RouteRig() {
        std::filesystem::create_directories(save);
        assets = vt::front_end_maine_assets(save, false);
    }
    void plan(const std::string& text) { vt::write_bytes(save / "route-plan.txt", vp::Bytes(text.begin(), text.end())); }
    void run() {
        const vt::TitleReferences& t = vt::title_references();
        const vp::TitleInputs inputs{t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl};
        std::ostringstream out_stream;
        {
            vp::harness::StdoutRedirect redirect(out_stream.rdbuf());
            try {
                nr::run_natural_route_checks(inputs, assets, out);
            } catch (...) {
                stdout_text = out_stream.str();
                throw;
            }
        }
        stdout_text = out_stream.str();
    }
    std::vector<std::vector<std::string>> rows(const char* name) const { return rows_of(out / name); }
};

}  // namespace

TEST(NaturalRoute, PlanFieldsAndTheirRefusals) {
    struct Case {
        const char* text;
        bool muted;
        const char* message;  // null: accepted
    };
    const std::vector<Case> cases = {
        {"1 0 100 0 3 0", true, nullptr},
        {"1\n0\t100  0\r\n3 0\n\n", true, nullptr},
        {"3 1 500000 1 4294967295 1 1 1 \n", true, nullptr},
        {"1 0 100 0 3", true, "six-field route plan required"},
        {"", true, "six-field route plan required"},
        {"1 0 100 zero 3 0", true, "six-field route plan required"},
        {"1 0 100 0 4294967296 0", true, "six-field route plan required"},
        {"1 0 100 0 3 0 1 0 0", true, "invalid route plan/mute"},
        {"1 0 100 0 3 0 one", true, "invalid optional shot type"},
        {"1 0 100 0 3 0 1 hold", true, "invalid optional pilot"},
        {"1 0 100 0 3 0 1x", true, "invalid optional pilot"},
        {"1 0 0 0 3 0", true, "invalid route plan/mute"},
        {"1 0 500001 0 3 0", true, "invalid route plan/mute"},
        {"4 0 100 0 3 0", true, "invalid route plan/mute"},
        {"-1 0 100 0 3 0", true, "invalid route plan/mute"},
        {"1 2 100 0 3 0", true, "invalid route plan/mute"},
        {"1 0 100 2 3 0", true, "invalid route plan/mute"},
        {"1 0 100 0 3 2", true, "invalid route plan/mute"},
        {"1 0 100 0 3 0 2", true, "invalid route plan/mute"},
        {"1 0 100 0 3 0 0 2", true, "invalid route plan/mute"},
        {"1 0 100 0 3 0", false, "invalid route plan/mute"},
    };
    for (const Case& c : cases) {
        if (c.message == nullptr) {
            EXPECT_NO_THROW(nr::parse_plan(c.text, c.muted)) << c.text;
        } else {
            vt::expect_throw_message<std::runtime_error>([&] { nr::parse_plan(c.text, c.muted); }, c.message);
        }
    }
    EXPECT_EQ(nr::parse_plan("3 1 500000 1 4294967295 1 1 1", true), (nr::Plan{3, 1, 500000, 1, 4294967295u, 1, 1, 1}));
    EXPECT_EQ(nr::parse_plan("0 0 1 0 0 0", true), (nr::Plan{0, 0, 1, 0, 0, 0, 0, 0}));
    // A minus sign reads as the value modulo 2^32, which the continue budget takes as it is.
    EXPECT_EQ(nr::parse_plan("0 0 1 0 -1 0", true).continue_budget, 4294967295u);
}

TEST(NaturalRoute, GuardsStopBeforeTheirOutputs) {
    struct Case {
        const char* name;
        std::function<void(RouteRig&)> setup;
        const char* message;
        bool dir_made;  // DIR exists afterwards (created by the run, or before it)
    };
    const std::vector<Case> cases = {
        {"no plan", [](RouteRig&) {}, "six-field route plan required", false},
        {"five numbers", [](RouteRig& r) { r.plan("1 0 100 0 3"); }, "six-field route plan required", false},
        // A valid plan padded past the bound of plans is refused unread.
        {"past the bound",
         [](RouteRig& r) {
             r.plan("1 0 100 0 3 0");
             std::filesystem::resize_file(r.save / "route-plan.txt", vp::harness::kPlanMost + 1);
         },
         "six-field route plan required", false},
        {"nine numbers", [](RouteRig& r) { r.plan("1 0 100 0 3 0 0 0 0"); }, "invalid route plan/mute", false},
        {"unmuted",
         [](RouteRig& r) {
             r.plan("1 0 100 0 3 0");
             r.assets.muted = false;
         },
         "invalid route plan/mute", false},
        {"existing DIR",
         [](RouteRig& r) {
             r.plan("1 0 100 0 3 0");
             std::filesystem::create_directories(r.out);
         },
         "fresh route output required", true},
    };
    for (const Case& c : cases) {
        RouteRig rig;
        c.setup(rig);
        const Tree before = tree_of(rig.save);
        vt::expect_throw_message<std::runtime_error>([&] { rig.run(); }, c.message);
        EXPECT_EQ(std::filesystem::exists(rig.out), c.dir_made) << c.name;
        EXPECT_TRUE(tree_of(rig.out).empty()) << c.name;
        EXPECT_EQ(tree_of(rig.save), before) << c.name;
    }
}

TEST(NaturalRoute, ExtraWithoutAClearStopsAfterTheTitle) {
    RouteRig rig;
    rig.plan("1 0 100 0 3 1");
    const Tree before = tree_of(rig.save);
    vt::expect_throw_message<std::runtime_error>([&] { rig.run(); },
                                                 "Extra requires a physically earned normal clear");
    EXPECT_TRUE(std::filesystem::exists(rig.out / "startup-menu.bmp"));
    // The start-up ran within its limit, one line per advance, and no menu input was given.
    const auto startup = rig.rows("startup-inputs.txt");
    ASSERT_FALSE(startup.empty());
    EXPECT_LT(startup.size(), 3000u);
    for (std::size_t n = 0; n < startup.size(); ++n) {
        EXPECT_EQ(startup[n], (std::vector<std::string>{std::to_string(n), "0", "0"}));
    }
    EXPECT_TRUE(rig.rows("menu-inputs.txt").empty());
    EXPECT_EQ(tree_of(rig.save), before);
    // The fresh configuration was saved in DIR/"save" with the plan's rank and six lives.
    EXPECT_EQ(vt::read_bytes(rig.out / "save" / "PAVO.CFG"), configuration_file(vp::menu::Options{1, 6, 2, 2, 1, 1}));
}

TEST(NaturalRoute, AnExistingConfigurationKeepsItsRank) {
    RouteRig rig;
    const vp::Bytes seeded = configuration_file(vp::menu::Options{3, 4, 2, 2, 1, 1});
    vt::write_bytes(rig.save / "PAVO.CFG", seeded);
    rig.plan("0 1 40 0 3 0 1 1");
    const Tree before = tree_of(rig.save);
    rig.run();
    EXPECT_EQ(tree_of(rig.save), before);
    // The copy is used as it is: rank 3 and four lives.
    EXPECT_EQ(vt::read_bytes(rig.out / "save" / "PAVO.CFG").at(0), 3);
    EXPECT_EQ(rig.rows("menu-inputs.txt"),
              (std::vector<std::vector<std::string>>{{"4"}, {"3"}, {"4"}, {"1"}, {"4"}}));
    const auto state = rig.rows("state.txt");
    ASSERT_EQ(state.size(), 40u);
    EXPECT_EQ(state[0].size(), 19u);
    EXPECT_EQ(state[0][6], "4");  // lives
    // MAIN's sound actions by tick: on entry the effect file, character 1's stage-1 song and its
    // start; then a frame update on each of the 40 ticks.
    const auto actions = rig.rows("actions.txt");
    ASSERT_GE(actions.size(), 43u);
    EXPECT_EQ(actions[0], (std::vector<std::string>{"0", "4", "2816", "pavo"}));
    EXPECT_EQ(actions[1], (std::vector<std::string>{"0", "4", "1536", "ST10"}));
    EXPECT_EQ(actions[2], (std::vector<std::string>{"0", "3", "0", "-"}));
    std::size_t updates = 0;
    for (const auto& action : actions) {
        ASSERT_EQ(action.size(), 4u);
        EXPECT_LT(std::stoul(action[0]), 40u);
        updates += action[1] == "1";
    }
    EXPECT_EQ(updates, 40u);
    EXPECT_EQ(text_of(rig.out / "result.txt"),
              "ticks 40 fresh_op 0 gameover_visits 0 ending_visits 0 registration_visits 0 extra_visits 0 "
              "render_every 0\n");
    // The front end's own hand-over lines may come first; the route's first line is its start.
    EXPECT_EQ(rig.stdout_text.find("NATURAL "), rig.stdout_text.find("NATURAL exploration tick 0 stage 0 generation "))
        << rig.stdout_text;
    EXPECT_NE(rig.stdout_text.find("NATURAL exploration tick 0 stage 0 generation "), std::string::npos);
    EXPECT_NE(rig.stdout_text.find("NATURAL exploration finished tick 40 fresh OP 0 ending 0\n"), std::string::npos);
}

// The hold-shot pilot on the finite stage's Game Over variant with one life: every Game Over is
// answered on the route's rhythm, with shot while the continue budget lasts and Esc after it; the
// last Esc quits into the score route, whose name entry and verdict lead to a fresh title.
TEST(NaturalRoute, ContinueBudgetAnswersEachGameOver) {
    for (const std::uint32_t budget : {0u, 2u}) {
        SCOPED_TRACE(budget);
        RouteRig rig;
        rig.assets.stage0_std = vp::finite_stage::gameover_script();
        vt::write_bytes(rig.save / "PAVO.CFG", configuration_file(vp::menu::Options{1, 1, 2, 2, 1, 1}));
        rig.plan("1 0 30000 0 " + std::to_string(budget) + " 0 0 1");
        const Tree before = tree_of(rig.save);
        rig.run();
        EXPECT_EQ(tree_of(rig.save), before);

        const auto inputs = rig.rows("inputs.txt");
        const auto state = rig.rows("state.txt");
        const auto result = rig.rows("result.txt");
        ASSERT_EQ(result.size(), 1u);
        ASSERT_EQ(result[0].size(), 14u);
        const std::uint32_t ticks = std::stoul(result[0][1]);
        EXPECT_EQ(result[0][3], "1");                            // fresh_op
        EXPECT_EQ(result[0][5], std::to_string(budget + 1));     // gameover_visits
        EXPECT_EQ(result[0][9], "1");                            // registration_visits
        EXPECT_TRUE(std::filesystem::exists(rig.out / "fresh-op.bmp"));
        // "inputs.txt" ends at the tick before the fresh title; "state.txt" also holds that tick.
        ASSERT_EQ(inputs.size(), ticks);
        ASSERT_EQ(state.size(), ticks + 1);
        EXPECT_EQ(inputs.back()[0], std::to_string(ticks - 1));
        // That last line is the fresh title's: program OP.
        EXPECT_EQ(state.back(), (std::vector<std::string>{std::to_string(ticks), state.back()[1], "0", "CHILD", "0", "0"}));

        // Walk the Game Over visits of the MAIN lines.
        std::uint32_t visits = 0, start = 0;
        bool shown = false;
        for (std::uint32_t tick = 0; tick < ticks; ++tick) {
            const auto& line = state[tick];
            ASSERT_EQ(line[0], std::to_string(tick));
            if (line.size() != 19) continue;
            const bool gameover = line[16] == "1";
            if (gameover && !shown) {
                ++visits;
                start = tick;
            }
            shown = gameover;
            if (!gameover) continue;
            const std::string answer = visits <= budget ? "32" : "8192";
            EXPECT_EQ(inputs[tick][1], (tick - start) % 20 < 10 ? answer : "0") << tick;
            if (tick == start) {
                EXPECT_EQ(inputs[tick][1], answer);
            }
        }
        EXPECT_EQ(visits, budget + 1);
        // The only stage capture is the first MAIN tick's: a continue changes neither value.
        std::size_t captures = 0;
        for (const auto& entry : std::filesystem::directory_iterator(rig.out)) {
            captures += entry.path().filename().string().rfind("stage-", 0) == 0;
        }
        EXPECT_EQ(captures, 1u);
    }
}
