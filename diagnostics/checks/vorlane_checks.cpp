/*
 * Sixteen fixtures each drive a new route front end through the Extra menu, then loop refreshes
 * with one host word per iteration. The word is the dialog key rule while a dialog is open, an
 * aiming and shooting word while Vorlane fights under the attack flag, and 0 otherwise. A single
 * VorlaneTally per fixture gathers counts across the loop. vorlane_battle_iteration writes rows
 * and captures on every phase change, while vorlane_hold_wait and vorlane_capture check that
 * waiting and repainting leave the game, ring and script cursor in place. The loop stops at phase
 * 255; tally checks, a frozen gate probe and a "pending" line then close the file.
 */
#include "diagnostics/checks/vorlane_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/fixtures/route_rules.hpp"
#include "frontend/view_bmp.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace vesk::portable::vorlane_checks {

namespace {

// Upper bound on refreshes per fixture. A route that never reaches the frontier stops here, leaves
// vorlane_frontier false and so fails the final requirement.
constexpr int kVorlaneLoopLimit = 28000;
constexpr int kVorlaneReleaseRefreshes = 10;
constexpr int kVorlanePressRefreshes = 7;
constexpr int kVorlaneGateRefreshes = 20;
// The snapshot phase that vorlane_frontier treats as the end of the battle.
constexpr std::uint8_t kVorlaneDone = 255;
// A boss sound event with this value adds one to tally.hits.
constexpr std::uint16_t kVorlaneHitSound = 4;
// Any boss draw with this sprite in a refresh counts that refresh as a shield frame.
constexpr std::uint16_t kVorlaneShieldSprite = 136;
// The script cursor and the game frame required on the first battle iteration only, checked once
// in vorlane_battle_iteration.
constexpr std::uint64_t kFirstDialogEnd = 987;
constexpr std::uint32_t kFirstBattleFrame = 11197;
constexpr const char* kVorlaneOutput = "Vorlane fixture output failed";

// Counters shared by the whole loop of one fixture. The *_done flags make each hold happen only at
// the first wait of its kind, battle_seen and previous_phase detect phase turns, and bomb_sent
// limits the bomb to one.
struct VorlaneTally {
    std::uint32_t dialog_frames = 0;
    std::uint32_t release_wait_frames = 0;
    std::uint32_t battle_frames = 0;
    std::uint32_t hits = 0;
    std::uint32_t shield_frames = 0;
    std::uint32_t bomb_frames = 0;
    std::uint32_t phase_captures = 0;
    bool release_done = false;
    bool press_done = false;
    bool bomb_sent = false;
    bool battle_seen = false;
    std::uint8_t previous_phase = 0;
};

// One fixture's front end, directory and text file.
struct VorlaneRun {
    // Both references belong to the caller of run_vorlane_fixture, and r is a local there, so they
    // outlive it.
    const VorlaneFixture& fixture;
    const std::filesystem::path& dir;
    // Cached fixture name that prefixes every output file.
    std::string name;
    std::unique_ptr<FrontEnd> front;
};

// Null when no Vorlane exists, so callers can fall back to 0 for its fields.
const vorlane::System* vorlane_of(const gameplay::State& game) {
    return game.vorlane.has_value() ? &*game.vorlane : nullptr;
}

// True only with Vorlane present and in phase 255. This is both the loop's break condition and
// part of the final requirement.
bool vorlane_frontier(const gameplay::State& game) {
    const vorlane::System* boss = vorlane_of(game);
    return boss != nullptr && boss->snapshot.phase == kVorlaneDone;
}

// A capture repaints, writes the picture and repaints again: the pixels, the random ring, the
// game frame, the boss's draw list and the bomb timer must stay where they were.
void vorlane_capture(VorlaneRun& r, const std::string& label) {
    FrontEnd& front = *r.front;
    route_rules::route_game(front);
    front.repaint();
    write_bmp(r.dir / (r.name + "-" + label + ".bmp"), front.frame);
    // Pixels copied after the first repaint. The second repaint must reproduce them exactly, so
    // any state a repaint advances shows up as a difference.
    const std::vector<std::uint32_t> pixels = front.frame.pixels;
    const gameplay::State& before = route_rules::route_game(front);
    const std::uint16_t ring = before.ring.position;
    const std::uint32_t frame = before.frame;
    const std::size_t draws = before.boss_draws().size();
    // The bomb timer is included so that a repaint which ticks an active bomb is caught.
    const std::uint8_t bomb_timer = before.lifecycle.life.bomb_frame;
    front.repaint();
    const gameplay::State& after = route_rules::route_game(front);
    require_view(front.frame.pixels == pixels && after.ring.position == ring && after.frame == frame &&
                     after.boss_draws().size() == draws && after.lifecycle.life.bomb_frame == bomb_timer,
                 "Vorlane repaint advanced retained owners");
}

// The first wait of a kind is held for `refreshes` refreshes of `word`: the game, the ring and the
// script's cursor must not move, and the dialog must still wait in the same state.
void vorlane_hold_wait(VorlaneRun& r, std::uint32_t frame, std::uint16_t ring, int refreshes, std::uint16_t word,
                       std::uint32_t state, const char* message, const char* label) {
    FrontEnd& front = *r.front;
    // Cursor taken before the refreshes; an equal cursor afterwards shows the script did not move.
    const std::uint64_t offset = route_rules::script_offset(front);
    // Each refresh uses the fixture's repaint flag, so holds are checked both with and without
    // repainting.
    for (int n = 0; n < refreshes; ++n) front.advance(word, false, r.fixture.repaint);
    const gameplay::State& game = route_rules::route_game(front);
    require_view(game.frame == frame && game.ring.position == ring && route_rules::script_offset(front) == offset &&
                     route_rules::dialog_opened(front) && route_rules::script_state(front) == state,
                 message);
    vorlane_capture(r, label);
}

// Fourteen fields: frame, phase, phase frame, hp, boss x, ring position, process random state,
// score, attack count, guard, draw count, hits, shield frames, bomb frames. The byte fields go
// through int{} so they print as numbers, and attack count and guard read 0 without Vorlane.
std::string vorlane_row(const gameplay::State& game, const FrontEnd& front, const VorlaneTally& tally) {
    const caddel::Snapshot& boss = game.boss_snapshot();
    const vorlane::System* v = vorlane_of(game);
    std::ostringstream row;
    row << game.frame << ' ' << int{boss.phase} << ' ' << boss.phase_frame << ' ' << boss.hp << ' '
        << boss.motion.current.x << ' ' << game.ring.position << ' ' << front.application.random.state << ' '
        << route_rules::score_units(game) << ' ' << int{v != nullptr ? v->attack_count : std::uint8_t{0}} << ' '
        << int{v != nullptr ? v->guard : std::uint8_t{0}} << ' ' << game.boss_draws().size() << ' ' << tally.hits
        << ' ' << tally.shield_frames << ' ' << tally.bomb_frames << '\n';
    return row.str();
}

// The records the first dialogue left: its events, then the Extra sheet changes applied so far.
// The resource records carry no fourth value in this game; its column stays 0.
std::string vorlane_dialog_lines(const FrontEnd& front) {
    // Empty text prints as "-" so each dialog line keeps its field count.
    std::ostringstream lines;
    for (const dialog::Event& e : front.dialog_events) {
        lines << "dialog " << e.kind << ' ' << e.a << ' ' << e.b << ' ' << e.c << ' ' << e.d << ' '
              << (e.text.empty() ? "-" : e.text) << '\n';
    }
    for (const extra_dialog::Resource& resource : front.extra_dialog_resources.applied) {
        lines << "resource " << resource.kind << ' ' << static_cast<std::uint32_t>(resource.slot) << ' '
              << (resource.file.empty() ? "-" : resource.file) << " 0\n";
    }
    return lines.str();
}

// The host word of an iteration that began without a dialog while Vorlane fights.
std::uint16_t vorlane_battle_word(const gameplay::State& game, VorlaneTally& tally) {
    // Precondition: the caller checks before.vorlane, so the else branch has a Vorlane. The aim
    // follows Sorlane's head once it exists.
    const std::int16_t boss_x =
        game.sorlane.has_value() ? game.sorlane->snapshot.head.motion.current.x : game.vorlane->snapshot.motion.current.x;
    std::uint16_t word = vorlane_aim(boss_x, game.movement.motion.current.x);
    const caddel::Snapshot& current = game.boss_snapshot();
    // One bomb only, at the first refresh in phase 2 with phase_frame at least 32. The final check
    // expects bombs_used == 1.
    if (!tally.bomb_sent && current.phase == 2 && current.phase_frame >= 32) {
        word |= harness::kHostBomb;
        tally.bomb_sent = true;
    }
    return word;
}

// Called after each advance while Vorlane exists; f0 is the game frame from before that advance.
void vorlane_battle_iteration(VorlaneRun& r, harness::CheckedWriter& text, VorlaneTally& tally, std::uint32_t f0) {
    FrontEnd& front = *r.front;
    const gameplay::State& game = route_rules::route_game(front);
    require_view(front.vorlane_resources_valid() && front.dialog == nullptr && !front.closing_dialog &&
                     !game.next_stage_ready && !game.final_clear_ready && !game.ending_ready &&
                     game.midboss_state().active == 0,
                 "Vorlane dispatched stale owner/resources/departure");
    // Only refreshes that moved the game frame count as battle frames.
    if (game.frame != f0) ++tally.battle_frames;
    for (const caddel::Event& e : game.boss_events) {
        tally.hits += e.kind == caddel::kSound && e.value == kVorlaneHitSound ? 1 : 0;
    }
    const std::vector<caddel::Draw>& draws = game.boss_draws();
    if (std::any_of(draws.begin(), draws.end(), [](const caddel::Draw& d) { return d.sprite == kVorlaneShieldSprite; })) {
        ++tally.shield_frames;
    }
    if (game.bomb_view.bombing) ++tally.bomb_frames;

    const std::uint8_t phase = game.boss_snapshot().phase;
    // True on the first battle iteration and on every phase change.
    const bool turning = !tally.battle_seen || phase != tally.previous_phase;
    // Besides turns, a row is written whenever battle_frames is a multiple of 256 (256, 512, ...).
    // Flushing keeps rows on disk if a later requirement ends the run.
    if (turning || tally.battle_frames % 256 == 0) {
        text.write(vorlane_row(game, front, tally));
        text.flush();
    }
    if (turning) {
        // The final requirement expects exactly ten of these captures.
        ++tally.phase_captures;
        vorlane_capture(r, "phase" + std::to_string(phase));
    }
    // First battle iteration only: the dialog script must still sit at 987 and the game at frame
    // 11197, and the dialog and resource lines follow the first row.
    if (!tally.battle_seen) {
        const gameplay::State& now = route_rules::route_game(front);
        require_view(front.dialog_script != nullptr && front.dialog_script->position == kFirstDialogEnd &&
                         now.frame == kFirstBattleFrame,
                     "Extra first dialog lost its retained cursor or gate frame");
        text.write(vorlane_dialog_lines(front));
        text.flush();
    }
    // Updated last, so the next call compares against this iteration's phase.
    tally.previous_phase = phase;
    tally.battle_seen = true;
}

}  // namespace

// For example playchar 1, shot 0, attack true and repaint false give "1-0-1-0".
std::string VorlaneFixture::name() const {
    return std::to_string(playchar) + "-" + std::to_string(shot) + "-" + (attack ? "1" : "0") + "-" +
           (repaint ? "1" : "0");
}

// r varies fastest, so fixture index = c*8 + s*4 + a*2 + r; for example 1-0-1-1 is index 11.
std::vector<VorlaneFixture> vorlane_fixtures() {
    std::vector<VorlaneFixture> fixtures;
    for (std::uint8_t c = 0; c < 2; ++c) {
        for (std::uint8_t s = 0; s < 2; ++s) {
            for (const bool a : {false, true}) {
                for (const bool r : {false, true}) fixtures.push_back({c, s, a, r});
            }
        }
    }
    return fixtures;
}

std::uint16_t vorlane_aim(std::int16_t boss_x, std::int16_t player_x) {
    // The difference is taken in 32 bits because 16-bit x values can differ by more than int16
    // holds. For example, boss 100 and player 200 give d = -100, hence shot with Left; d within
    // -32..32 gives shot alone.
    const std::int32_t d = std::int32_t{boss_x} - std::int32_t{player_x};
    if (d < -32) return harness::kHostShot | harness::kHostLeft;
    if (d > 32) return harness::kHostShot | harness::kHostRight;
    return harness::kHostShot;
}

void run_vorlane_fixture(const TitleRun& run, const std::filesystem::path& dir, const VorlaneFixture& fixture) {
    VorlaneRun r{fixture, dir, fixture.name(), route_rules::new_route_front(run)};
    FrontEnd& front = *r.front;
    // Gate 1 is set before the menu walk, so it is in place when Vorlane reaches phase 255.
    front.extra_halts[1] = true;
    route_rules::walk_extra_menu(front, fixture.playchar, fixture.shot);
    require_view(static_cast<std::uint8_t>(front.application.playchar) == fixture.playchar &&
                     static_cast<std::uint8_t>(front.application.shot_type) == fixture.shot,
                 "Vorlane fixture selected wrong character/shot type");
    harness::CheckedWriter text(dir / (r.name + ".txt"), kVorlaneOutput, kVorlaneOutput);
    // Generation captured here; the gate probe at the end requires it unchanged.
    const std::uint32_t generation = front.application.generation;

    VorlaneTally tally;
    for (int step = 0; step < kVorlaneLoopLimit; ++step) {
        const gameplay::State& before = route_rules::route_game(front);
        if (vorlane_frontier(before)) break;
        const std::uint32_t f0 = before.frame;
        const std::uint16_t p0 = before.ring.position;
        // Dialog presence is decided before the advance; the freeze check below relies on it.
        const bool had_dialog = front.dialog != nullptr;
        std::uint16_t word = 0;
        if (had_dialog) {
            ++tally.dialog_frames;
            const std::uint32_t state = route_rules::script_state(front);
            // The first release wait is held once with Up. release_wait_frames then counts every
            // iteration seen in this state, the first one included.
            if (route_rules::dialog_opened(front) && state == dialog::Script::state_key_release) {
                if (!tally.release_done) {
                    vorlane_hold_wait(r, f0, p0, kVorlaneReleaseRefreshes, harness::kHostUp,
                                      dialog::Script::state_key_release,
                                      "Extra held release skipped wait or resumed MAIN", "release");
                    tally.release_done = true;
                }
                ++tally.release_wait_frames;
            } else if (route_rules::dialog_opened(front) && state == dialog::Script::state_key_press) {
                if (!tally.press_done) {
                    vorlane_hold_wait(r, f0, p0, kVorlanePressRefreshes, 0, dialog::Script::state_key_press,
                                      "Extra press wait resumed MAIN without action", "press");
                    tally.press_done = true;
                }
            }
            // After any hold, the dialog rule supplies the word that actually answers the wait.
            word = route_rules::dialog_word(front);
        } else if (before.vorlane.has_value() && fixture.attack) {
            word = vorlane_battle_word(before, tally);
        }

        front.advance(word, false, fixture.repaint);
        const gameplay::State& game = route_rules::route_game(front);
        // While a dialog stays open across the advance, neither the game frame nor the ring may
        // move.
        if (had_dialog && front.dialog != nullptr) {
            require_view(game.frame == f0 && game.ring.position == p0, "Extra dialog advanced simulation/RNG");
        }
        // Iterations without Vorlane skip all battle bookkeeping.
        if (!game.vorlane.has_value()) continue;
        vorlane_battle_iteration(r, text, tally, f0);
    }

    const gameplay::State& game = route_rules::route_game(front);
    // With attack the tally must show hits, shield frames and exactly 227 bomb frames from the
    // single bomb. Without attack this part holds by itself.
    const bool attacked = !fixture.attack || (tally.hits != 0 && tally.shield_frames != 0 && tally.bomb_frames == 227 &&
                                              game.lifecycle.life.bombs_used == 1);
    require_view(tally.battle_seen && vorlane_frontier(game) && tally.phase_captures == 10 &&
                     tally.release_wait_frames != 0 && tally.release_done && tally.press_done &&
                     tally.battle_frames > 1000 && attacked,
                 "Vorlane real dialog/battle lifecycle incomplete");

    // The Sorlane dialogue gate holds: shot and bomb move nothing.
    const route_rules::FrozenProbe held = route_rules::frozen_probe(front);
    front.repaint();
    const std::vector<std::uint32_t> pixels = front.frame.pixels;
    for (int n = 0; n < kVorlaneGateRefreshes; ++n) {
        front.advance(harness::kHostShot | harness::kHostBomb, false, fixture.repaint);
    }
    front.repaint();
    require_view(route_rules::frozen_probe(front) == held && front.application.generation == generation &&
                     front.frame.pixels == pixels,
                 "Sorlane dialog gate repeated Vorlane or ordinary departure");

    const gameplay::State& end = route_rules::route_game(front);
    // Final frame, battle, dialog, hit, shield and bomb counts, script offset, process random
    // state and ring position.
    std::ostringstream pending;
    pending << "pending " << end.frame << ' ' << tally.battle_frames << ' ' << tally.dialog_frames << ' ' << tally.hits
            << ' ' << tally.shield_frames << ' ' << tally.bomb_frames << ' ' << route_rules::script_offset(front)
            << ' ' << front.application.random.state << ' ' << end.ring.position << '\n';
    text.write(pending.str());
    std::cout << "Vorlane actor-control " << r.name << " frames=" << end.frame << " battle=" << tally.battle_frames
              << " hits=" << tally.hits << " Bomb=" << tally.bomb_frames << " frontier=sorlane_dialog_pending\n";
    std::cout.flush();
    text.close();
}

void run_vorlane_fixtures(const TitleRun& run, const std::filesystem::path& dir, const std::vector<VorlaneFixture>& fixtures) {
    // One message covers both refusals: a run that is not muted and a directory that cannot be
    // prepared fresh.
    const char* refused = "Vorlane checks need muted/fresh output";
    require_view(run.assets.muted, refused);
    harness::prepare_check_directory(dir, refused);
    for (const VorlaneFixture& fixture : fixtures) run_vorlane_fixture(run, dir, fixture);
}

void run_vorlane_checks(const TitleRun& run, const std::filesystem::path& dir) {
    run_vorlane_fixtures(run, dir, vorlane_fixtures());
}

// Registers the mode under its command-line switch.
void register_vorlane_checks(TitleModes& modes) { modes["--vorlane-checks"] = run_vorlane_checks; }

}  // namespace vesk::portable::vorlane_checks
