/*
 * Drives the title's attract demo through four cases, each on its own front end with a private
 * save directory holding a copy of the fixture scores. demo_case sets the rank in the option menu
 * (and, for rank 3, turns turbo off), shows that idling there never starts a demo, then calls
 * demo_visit once for each recorded demo. Each visit idles 640 refreshes, triggers the demo,
 * checks the demo's own setup, plays it to its end or to a key at game frame 120, and checks the
 * fresh OP it returns to. The events writer and the score image in DemoCheckCase are shared by all
 * four visits, and an ordinary game must then start with the configured rank and turbo.
 */
#include "diagnostics/checks/demo_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/op_visits.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_menu_input.hpp"
#include "save/host_score.hpp"

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>

namespace vesk::portable {

namespace {

// Passed as both messages of the events writer, so a failure to open and a failure to write report
// the same text.
constexpr const char* kDemoEventsFailed = "demo events write failed";
// Cap on refreshes spent in MAIN per visit. A natural demo ends at game frame 3996, so reaching
// 7000 means the demo never handed back to OP.
constexpr std::uint32_t kDemoRefreshLimit = 7000;

// What visit v expects of recorded demo v (table index v - 1), plus the host key word sent at game
// frame 120 when the case aborts.
struct ExpectedDemo {
    std::uint8_t stage;
    application::Playchar playchar;
    std::uint8_t shot;
    std::uint16_t abort_word;
};

constexpr std::array<ExpectedDemo, 4> kExpectedDemos{{
    {3, application::Playchar::tarin, 0, harness::kHostUp},
    {0, application::Playchar::kessla, 0, harness::kHostShot},
    {2, application::Playchar::tarin, 1, harness::kHostEsc},
    {1, application::Playchar::kessla, 1, harness::kHostExtra},
}};

// True from the refresh that prepares a demo (the fade starts) until the demo's MAIN scene is
// gone. An ordinary game has demo_number 0, so it does not count.
bool demo_check_running(const FrontEnd& front) {
    return front.fade.has_value() || (front.game != nullptr && front.application.demo_number != 0);
}

std::string demo_capture(std::uint32_t visit, const std::string& suffix) {
    return "demo" + std::to_string(visit) + suffix + ".bmp";
}

// One case's state, shared by its four visits. scores is the score file image taken after the
// option menu, and every return is compared with it.
struct DemoCheckCase {
    unsigned rank;
    bool abort;
    std::filesystem::path dir;
    std::filesystem::path save;
    Bytes scores;
};

void demo_visit(FrontEnd& front, const DemoCheckCase& c, std::uint32_t v, harness::CheckedWriter& events) {
    const ExpectedDemo& expected = kExpectedDemos[v - 1];
    application::State& resident = front.application;
    // Baselines: a visit must raise generation by exactly 2 (entering MAIN, then the fresh OP) and
    // op_frames by exactly the 640 idle refreshes.
    const std::uint32_t generation = resident.generation;
    const std::uint32_t op_frames = resident.op_frames;

    for (int n = 0; n < 640; ++n) {
        front.advance(0, false);
        require_view(!demo_check_running(front), "demo started before640 previous idle frames");
    }
    require_view(resident.op_frames == op_frames + 640, "menu seed accumulation");
    // The 641st idle refresh prepares the demo, but OP stays the running program while the fade
    // plays.
    front.advance(0, true);
    require_view(demo_check_running(front) && resident.program == application::Program::op,
                 "idle demo preparation replaced OP early");
    for (int n = 0; n < 18; ++n) front.advance(0, true);
    require_view(front.screen == 2 && front.game != nullptr && resident.generation == generation + 1 &&
                     resident.demo_number == v,
                 "demo MAIN process entry");
    require_view(front.game != nullptr, "MAIN scene is not active");
    // The resident options keep the configured turbo (1 for the untouched rank-0 setup, 0 after
    // demo_case clears it for rank 3), while the demo's own game must run with turbo on.
    const std::uint8_t turbo = c.rank == 0 ? 1 : 0;
    const gameplay::State* game = front.game.get();
    require_view(front.main_stage == expected.stage && resident.stage == expected.stage &&
                     resident.playchar == expected.playchar && static_cast<std::uint8_t>(resident.shot_type) == expected.shot &&
                     game->difficulty == gameplay::kDemoDifficulty && game->turbo != 0 &&
                     game->score_state.power == 128 && game->play_rank == gameplay::kDemoPlayRank &&
                     resident.options.turbo == turbo,
                 "demo resident/local setup");

    events.write("START " + std::to_string(v) + ' ' + std::to_string(front.main_stage) + ' ' +
                 std::to_string(resident.random.state) + ' ' + std::to_string(resident.op_frames) + '\n');
    write_bmp(c.dir / demo_capture(v, "-start"), front.frame);

    std::uint32_t n = 0;
    while (resident.program == application::Program::main) {
        require_view(front.game != nullptr, "MAIN scene is not active");
        const std::uint32_t f0 = front.game->frame;
        // In an abort case the expected key goes out only on the refresh that starts at game frame
        // 120; every other refresh sends no input.
        const std::uint16_t word = c.abort && f0 == 120 ? expected.abort_word : 0;
        front.advance(word, false);
        ++n;
        // Leaving MAIN may free the game, so the loop ends before reading it again.
        if (resident.program != application::Program::main) break;
        require_view(front.game != nullptr, "MAIN scene is not active");
        game = front.game.get();
        // A refresh need not step the game. FRAME lines are written for stepped refreshes and for
        // the refresh that marks the demo finished, and they log f0, the frame the step started
        // from.
        const bool stepped = game->frame != f0;
        if (stepped || game->demo_finished) {
            const demo::Sample& s = game->demo_sample;
            const motion::Point& p = game->movement.motion.current;
            events.write("FRAME " + std::to_string(v) + ' ' + std::to_string(f0) + ' ' + std::to_string(s.input) +
                         ' ' + std::to_string(s.second) + ' ' + std::to_string(s.replayed ? 1 : 0) + ' ' +
                         std::to_string(s.ended ? 1 : 0) + ' ' + std::to_string(p.x) + ' ' + std::to_string(p.y) +
                         ' ' + std::to_string(game->lifecycle.life.miss_timer) + ' ' +
                         std::to_string(game->score_state.lives) + ' ' + std::to_string(game->score_state.bombs) +
                         ' ' + std::to_string(game->ring.position) + ' ' + std::to_string(resident.random.state) +
                         '\n');
        }
        // At frames 64, 1000 and 3000, two repaints must give identical pixels and leave the seed
        // alone. game->frame == f0 + 1 also confirms this refresh stepped exactly one frame.
        if (stepped && (game->frame == 64 || game->frame == 1000 || game->frame == 3000)) {
            front.repaint();
            const std::vector<std::uint32_t> pixels = front.frame.pixels;
            const std::uint32_t seed = resident.random.state;
            front.repaint();
            require_view(front.frame.pixels == pixels && resident.random.state == seed && game->frame == f0 + 1,
                         "demo repaint advanced state");
            write_bmp(c.dir / demo_capture(v, "-frame" + std::to_string(game->frame)), front.frame);
        }
        require_view(game->gameover == nullptr, "recorded demo entered blocking Game Over before callback exit");
        require_view(n < kDemoRefreshLimit, "demo fresh OP return");
    }
    // Back in OP, the menu cursor is reset to 0 and the rank survives; either the game is gone or
    // no sprites remain to draw it.
    require_view(resident.generation == generation + 2 && n < kDemoRefreshLimit &&
                     resident.program == application::Program::op && front.menu.cursor == 0 &&
                     front.menu.options.rank == c.rank && (front.game == nullptr || front.sprites == nullptr),
                 "demo fresh OP return");
    // The physical frame count shows where the demo stopped: 120 with the abort key, 3996 when it
    // ran out.
    require_view(resident.statistics.frames == (c.abort ? 120u : 3996u), "demo frame3996/physical-abort boundary");
    require_view(resident.op_frames == op_frames + 640, "demo or fades advanced resident seed");
    {
        const score_file::HostStore store(c.save);
        require_view(store.image() == c.scores, "demo changed valid physical scores");
    }
    front.repaint();
    write_bmp(c.dir / demo_capture(v, "-returned"), front.frame);
    events.write("RETURN " + std::to_string(v) + ' ' + std::to_string(n) + ' ' + std::to_string(resident.generation) +
                 ' ' + std::to_string(resident.statistics.frames) + ' ' + std::to_string(resident.random.state) +
                 '\n');
}

void demo_case(const TitleRun& run, const std::filesystem::path& root, unsigned rank, bool abort) {
    DemoCheckCase c{rank, abort, root / ("rank" + std::to_string(rank) + "-abort" + (abort ? "1" : "0")), {}, {}};
    c.save = c.dir / "save";
    std::filesystem::create_directories(c.save);
    std::filesystem::copy_file(op_visits::fixture_path(run.assets, "scores.SCR"), c.save / "ZEPHRA.SCR",
                               std::filesystem::copy_options::overwrite_existing);
    // assets is declared before front, so it is destroyed after front, which keeps only its
    // address.
    auto assets = std::make_unique<MainAssets>(run.assets);
    assets->save_dir = c.save;
    const TitleInputs& in = run.inputs;
    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, assets.get());
    front->enable_registration();

    op_visits::move_cursor(*front, menu::item_options, menu::Input::down);
    front->input(menu::Input::confirm);
    // At most 8 right presses move the rank on, and none are needed when it already matches.
    for (int n = 0; n < 8 && front->menu.options.rank != rank; ++n) front->input(menu::Input::right);
    // Only rank 3 changes the last option. The cursor goes down to row 5, and one right press
    // clears turbo if it is set.
    if (rank == 3) {
        for (int n = 0; n < 8 && front->menu.cursor != 5; ++n) front->input(menu::Input::down);
        if (front->menu.options.turbo != 0) front->input(menu::Input::right);
    }

    // 650 refreshes idling in the option menu are counted but must not start a demo. Leaving with
    // cancel and an Esc refresh must reset the count to 0.
    for (int n = 0; n < 650; ++n) front->advance(0, false);
    require_view(!front->fade && !(front->game != nullptr && front->application.demo_number != 0) &&
                     front->demo_idle.count == 650,
                 "options idle replay gate");
    front->input(menu::Input::cancel);
    front->advance(harness::kHostEsc, false);
    require_view(front->demo_idle.count == 0 && !demo_check_running(*front), "option return idle ordering");

    c.scores = score_file::HostStore(c.save).image();
    harness::CheckedWriter events(c.dir / "events.txt", kDemoEventsFailed, kDemoEventsFailed);
    for (std::uint32_t v = 1; v <= 4; ++v) demo_visit(*front, c, v, events);

    // From the main menu with the cursor at 0, three confirms start an ordinary game, which must
    // use the configured rank as its difficulty and the configured turbo.
    for (int n = 0; n < 3; ++n) front->input(menu::Input::confirm);
    require_view(front->screen == 2 && front->game != nullptr && front->application.demo_number == 0 &&
                     front->game->difficulty == rank && front->game->turbo == (rank == 0 ? 1 : 0),
                 "ordinary MAIN after demo cycle");
    events.close();
    std::cout << "DEMO rank=" << rank << " abort=" << (abort ? 1 : 0) << " visits=4 fresh_op=1 ordinary_main=1 muted=1\n";
    std::cout.flush();
}

}  // namespace

// Four cases in turn: rank 0 then rank 3, each first without and then with the abort key.
void run_demo_checks(const TitleRun& run, const std::filesystem::path& dir) {
    const char* fresh = "demo checks require fresh muted outputs";
    require_view(run.assets.muted, fresh);
    harness::prepare_check_directory(dir, fresh);
    for (const unsigned rank : {0u, 3u}) {
        for (const bool abort : {false, true}) demo_case(run, dir, rank, abort);
    }
}

}  // namespace vesk::portable
