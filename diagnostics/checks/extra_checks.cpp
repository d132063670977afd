/*
 * Drives the Extra stage's opening on headless front ends and checks its schedule frame by frame.
 * run_extra_checks passes the eight fixtures from extra_fixtures to run_extra_fixtures. That
 * function demands a muted run and a fresh directory, runs each actor-control fixture, then runs
 * the two ordinary-mode ones. An actor-control fixture arms the dialogue gate, selects its
 * character and shot, and advances with host word 0 until extra_frontier holds. Meanwhile an
 * ExtraTally collects midboss frames, draws, drops, phase changes and full-power frames, while
 * rows and pictures are written at chosen frames. Afterwards the totals are required and the
 * frontier must stay frozen under Up refreshes.
 */
#include "diagnostics/checks/extra_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/fixtures/route_rules.hpp"
#include "frontend/view_bmp.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

namespace vesk::portable::extra_checks {

namespace {

// Upper bound on advances, counting those that move no game frame. The loop leaves early once the
// frontier holds, and the closing requirement fails if it never did.
constexpr int kExtraLoopLimit = 12000;
// Up refreshes the frontier must absorb with no change in probe, pixels or generation.
constexpr int kExtraFrontierRefreshes = 20;
// The ordinary fixture requires game.frame to equal exactly this count afterwards, so each of its
// advances must produce one game frame.
constexpr int kOrdinaryExtraFrames = 120;
// Clear-timer value that extra_full_power_frame treats as the full-power frame.
constexpr std::uint8_t kExtraFullPower = 20;
// Passed twice to CheckedWriter, so every kind of output failure ends with this one message.
constexpr const char* kExtraOutput = "Extra fixture output failed";

// What one actor-control fixture counts over its recorded frames.
struct ExtraTally {
    // Recorded frames on which the midboss's active byte is non-zero; the end check needs more
    // than 2500.
    std::uint32_t midboss_frames = 0;
    std::uint32_t midboss_draws = 0;
    std::uint32_t drops = 0;
    std::uint32_t phase_changes = 0;
    std::uint32_t full_power_frames = 0;
    // Empty until the midboss is first seen active, then the active byte of its latest active
    // frame.
    std::optional<std::uint8_t> last_active;
    // Set on every inactive frame that follows an active one, so a value here means the midboss
    // has left.
    std::optional<std::uint8_t> ended;
};

// The frontier is the route game reporting its Extra dialogue ready for the current sprite
// background.
bool extra_frontier(const FrontEnd& front) {
    return route_rules::route_game(front).extra_dialog_ready(front.sprites->background);
}

// The frame in which the player reached full power: the item collection raised the bullets'
// clear counter to 20. The Extra midboss keeps no copy of the counter of its own in this game
// state, so its copy reads 0 throughout.
bool extra_full_power_frame(const gameplay::State& game) { return game.bullets.clear_timer == kExtraFullPower; }

// Seventeen space-separated fields, in order: game frame, phase, phase frame, hp, current x and y,
// previous x and y, x velocity, angle and the active flag as 0 or 1. Then ring position, process
// random state, score units and the three running tallies. int{} makes a one-byte value print as a
// number, not a character.
std::string extra_row(const gameplay::State& game, const FrontEnd& front, const ExtraTally& tally) {
    const midboss::Snapshot& m = game.midboss_state();
    std::ostringstream row;
    row << game.frame << ' ' << int{m.phase} << ' ' << m.phase_frame << ' ' << m.hp << ' ' << m.motion.current.x
        << ' ' << m.motion.current.y << ' ' << m.motion.previous.x << ' ' << m.motion.previous.y << ' '
        << m.motion.velocity.x << ' ' << int{m.angle} << ' ' << (m.active != 0 ? 1 : 0) << ' ' << game.ring.position
        << ' ' << front.application.random.state << ' ' << route_rules::score_units(game) << ' ' << tally.drops << ' '
        << tally.midboss_draws << ' ' << tally.full_power_frames << '\n';
    return row.str();
}

// A capture renders into the current picture; a second render must find the same pixels and the
// random ring where it was.
void extra_capture(FrontEnd& front, const std::filesystem::path& path) {
    // Read before rendering, so the second render can be checked against it.
    const std::uint16_t ring = route_rules::route_game(front).ring.position;
    // The first render becomes the current picture and is the one written; the second is only
    // compared.
    front.frame = front.render();
    write_bmp(path, front.frame);
    const Frame again = front.render();
    require_view(again.pixels == front.frame.pixels && route_rules::route_game(front).ring.position == ring,
                 "Extra repaint advanced state");
}

// The gate is armed before the menu walk starts MAIN, so the run halts where the first Extra
// dialogue would open.
void extra_select(FrontEnd& front, std::uint8_t playchar, std::uint8_t shot) {
    front.extra_halts[0] = true;
    route_rules::walk_extra_menu(front, playchar, shot);
}

}  // namespace

std::string ExtraFixture::name() const {
    // For example, playchar 1, shot 0 and repaint true give "1-0-1".
    return std::to_string(playchar) + "-" + std::to_string(shot) + "-" + (repaint ? "1" : "0");
}

std::vector<ExtraFixture> extra_fixtures() {
    std::vector<ExtraFixture> fixtures;
    // Repaint is the innermost loop, so the order is 0-0-0, 0-0-1, 0-1-0 and so on: 2 × 2 × 2 = 8
    // fixtures.
    for (std::uint8_t c = 0; c < 2; ++c) {
        for (std::uint8_t s = 0; s < 2; ++s) {
            for (const bool r : {false, true}) fixtures.push_back({c, s, r});
        }
    }
    return fixtures;
}

void run_extra_fixture(const TitleRun& run, const std::filesystem::path& dir, const ExtraFixture& fixture) {
    const std::string name = fixture.name();
    // Each fixture gets its own front end, so nothing carries over between fixtures.
    std::unique_ptr<FrontEnd> front = route_rules::new_route_front(run);
    extra_select(*front, fixture.playchar, fixture.shot);
    {
        const gameplay::State* game = front->game.get();
        // Selection must land on the Extra stage with the chosen character and shot, valid Extra
        // resources, 3 lives and 2 bombs.
        require_view(static_cast<std::uint8_t>(front->application.playchar) == fixture.playchar &&
                         static_cast<std::uint8_t>(front->application.shot_type) == fixture.shot && game != nullptr &&
                         front->extra_resources_valid() && game->stage == gameplay::kExtraStage &&
                         game->score_state.lives == 3 && game->score_state.bombs == 2,
                     "Extra selected wrong character/shot/resources");
    }

    harness::CheckedWriter text(dir / (name + ".txt"), kExtraOutput, kExtraOutput);
    // Baseline for the frontier check: the Up refreshes must not start a new generation.
    const std::uint32_t generation = front->application.generation;

    ExtraTally tally;
    // The first recorded frame compares its phase with the one before the first advance.
    std::uint8_t previous_phase = route_rules::route_game(*front).midboss_state().phase;
    for (int step = 0; step < kExtraLoopLimit; ++step) {
        if (extra_frontier(*front)) break;
        const std::uint32_t before = route_rules::route_game(*front).frame;
        front->advance(0, false, fixture.repaint);
        const gameplay::State& game = route_rules::route_game(*front);
        // An advance that leaves the game frame unchanged records and captures nothing.
        if (game.frame == before) continue;

        const midboss::Snapshot& m = game.midboss_state();
        // While the midboss is active its frames and draws are added up. The first inactive frame
        // after that sets ended.
        if (m.active != 0) {
            ++tally.midboss_frames;
            tally.midboss_draws += static_cast<std::uint32_t>(game.midboss_draws().size());
            tally.last_active = m.active;
        } else if (tally.last_active) {
            tally.ended = tally.last_active;
        }
        // Each item event among this frame's midboss events counts as one drop; the end check
        // needs exactly nine.
        for (const midboss::Event& event : game.midboss_events) tally.drops += event.kind == midboss::kItem ? 1 : 0;
        // Every recorded frame must show no ordinary boss, an Extra record and valid Extra
        // resources.
        require_view(game.boss_active() == 0 && game.extra_record.has_value() && front->extra_resources_valid(),
                     "Extra dispatched ordinary boss/resources");
        if (extra_full_power_frame(game)) ++tally.full_power_frames;

        // previous_phase is updated every recorded frame, so a change is counted once, on the
        // frame where it happens.
        const bool phase_changed = m.phase != previous_phase;
        previous_phase = m.phase;
        if (phase_changed) ++tally.phase_changes;
        // The ended value is copied from the active byte, which is 1 while the midboss runs: the
        // last condition never holds in this game, and is kept as the row rule has it.
        const bool ended_row = m.active == 0 && tally.last_active && tally.ended != std::uint8_t{1};
        // Frames 1, 5400 and 5401 always get a row. Multiples of 256 also do, so frame 512 writes
        // one even without a phase change.
        const bool marked = game.frame == 1 || game.frame == 5400 || game.frame == 5401;
        if (phase_changed || marked || game.frame % 256 == 0 || ended_row) {
            text.write(extra_row(game, *front, tally));
            // Each row is flushed at once, so rows written before a later failed requirement are
            // already in the file.
            text.flush();
        }
        // Pictures are taken only at phase changes and at frames 1 and 5401; frame 5400 gets a row
        // but no picture.
        if (phase_changed || game.frame == 1 || game.frame == 5401) {
            extra_capture(*front, dir / (name + "-" + std::to_string(game.frame) + ".bmp"));
        }
    }

    // The frontier test reads the game state: "MAIN scene is not active" without one.
    require_view(extra_frontier(*front) && tally.ended && tally.last_active && tally.phase_changes == 6 &&
                     tally.drops == 9 && tally.midboss_frames > 2500 && tally.midboss_draws > 2400 &&
                     tally.full_power_frames != 0,
                 "Extra waves/midboss/drop/exit schedule incomplete");

    // The frontier holds: twenty Up refreshes move nothing.
    const route_rules::FrozenProbe held = route_rules::frozen_probe(*front);
    // Repainting first makes the baseline pixels those of a render in the frozen state.
    front->repaint();
    const std::vector<std::uint32_t> pixels = front->frame.pixels;
    // The fixture's repaint flag still applies during the Up refreshes.
    for (int n = 0; n < kExtraFrontierRefreshes; ++n) front->advance(harness::kHostUp, false, fixture.repaint);
    // A second repaint, so the pixel comparison is between two renders.
    front->repaint();
    require_view(route_rules::frozen_probe(*front) == held && front->frame.pixels == pixels &&
                     front->application.generation == generation,
                 "Extra pending Boss gate repeated simulation");

    write_bmp(dir / (name + "-pending.bmp"), front->frame);
    const gameplay::State& game = route_rules::route_game(*front);
    std::ostringstream pending;
    // The "pending" line repeats the tallies with the frame and random state at the frontier.
    pending << "pending " << game.frame << ' ' << tally.midboss_frames << ' ' << tally.drops << ' '
            << tally.midboss_draws << ' ' << front->application.random.state << ' ' << game.ring.position << ' '
            << tally.full_power_frames << '\n';
    text.write(pending.str());
    std::cout << "Extra actor-control " << name << " frames=" << game.frame << " midboss_ticks=" << tally.midboss_frames
              << " drops=" << tally.drops << " frontier=vorlane_dialog_pending\n";
    std::cout.flush();
    // Closing goes through the checked writer, so a failed close also ends the run with
    // kExtraOutput.
    text.close();
}

void run_ordinary_extra_fixture(const TitleRun& run, const std::filesystem::path& dir, std::uint8_t playchar) {
    const TitleInputs& in = run.inputs;
    // Built directly from the run's inputs in ordinary mode, not through new_route_front.
    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &run.assets,
                                            gameplay::Mode::ordinary);
    // Shot type 0 for both characters.
    extra_select(*front, playchar, 0);
    require_view(static_cast<std::uint8_t>(front->application.playchar) == playchar,
                 "ordinary Extra fixture selected wrong character");
    for (int i = 0; i < kOrdinaryExtraFrames; ++i) {
        // i % 8 < 4 gives four Up frames and then four Down frames, repeating; 120 frames make 15
        // such cycles.
        front->advance(i % 8 < 4 ? harness::kHostUp : harness::kHostDown, false, false);
    }
    const gameplay::State& game = route_rules::route_game(*front);
    require_view(game.mode == gameplay::Mode::ordinary && game.frame == kOrdinaryExtraFrames &&
                     front->extra_resources_valid(),
                 "ordinary Extra startup failed");
    front->repaint();
    write_bmp(dir / ("ordinary-" + std::to_string(playchar) + ".bmp"), front->frame);
}

void run_extra_fixtures(const TitleRun& run, const std::filesystem::path& dir, const std::vector<ExtraFixture>& fixtures,
                        bool ordinary) {
    const char* refused = "Extra checks need muted/fresh output";
    // An unmuted run fails here before any directory is made.
    require_view(run.assets.muted, refused);
    harness::prepare_check_directory(dir, refused);
    for (const ExtraFixture& fixture : fixtures) run_extra_fixture(run, dir, fixture);
    // Without ordinary, only the listed actor-control fixtures run.
    if (!ordinary) return;
    for (std::uint8_t c = 0; c < 2; ++c) run_ordinary_extra_fixture(run, dir, c);
}

void run_extra_checks(const TitleRun& run, const std::filesystem::path& dir) {
    run_extra_fixtures(run, dir, extra_fixtures(), true);
}

// Makes run_extra_checks the handler for "--extra-checks".
void register_extra_checks(TitleModes& modes) { modes["--extra-checks"] = run_extra_checks; }

}  // namespace vesk::portable::extra_checks
