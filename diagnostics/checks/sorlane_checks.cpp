/*
 * Plays the Extra stage through the Vorlane and Sorlane battles under scripted host input, one
 * SorlaneFixture per character, shot, attack and repaint combination. It checks the dialogue key
 * waits, resource ownership, that repaints leave the state alone, and the sequence of boss phases.
 * play runs set_up, then main_loop until the final dialogue is due, then completion. In the plain
 * mode, completion proves that the final dialogue gate holds still; in the clear modes, it follows
 * clear_path through the third dialogue and the 416-frame exit, then the MAINE tail when asked.
 * Dialogue counters are indexed by dialogue number and battle counters by battle (0 Vorlane, 1
 * Sorlane), and every stage writes lines to a per-fixture journal.
 */
#include "diagnostics/checks/sorlane_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/extra_maine_checks.hpp"
#include "diagnostics/fixtures/route_rules.hpp"
#include "frontend/view_bmp.hpp"
#include "main/score.hpp"

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace vesk::portable::sorlane_checks {

namespace {

constexpr const char* kSorlaneJournalFailed = "Sorlane journal output failed";
// Upper bound on advances in main_loop. The loop normally stops at the final dialogue; if the
// bound is hit instead, completion's checks fail.
constexpr std::uint32_t kSorlaneLoopLimit = 70000;
// Bound for clear_path, which needs 416 MAIN frames plus the refreshes of the third dialogue.
constexpr std::uint32_t kSorlaneClearLimit = 2000;
// Where the dialogue script stands when each Extra dialogue has closed.
constexpr std::uint64_t kSorlaneDialogueEnds[3] = {987, 1736, 1961};
// Shot and bomb held together, used to show that frozen states ignore input.
constexpr std::uint16_t kSorlaneShotBomb = harness::kHostShot | harness::kHostBomb;

bool sorlane_engaged(const gameplay::State& game) { return game.sorlane.has_value(); }
bool vorlane_engaged(const gameplay::State& game) { return game.vorlane.has_value(); }

// The frontier of the plain mode: Sorlane beaten, its departure not yet begun, the final
// dialogue still to come.
bool final_dialogue_due(const gameplay::State& game) {
    if (!game.sorlane) return false;
    const caddel::Snapshot& head = game.sorlane->snapshot.head;
    return head.phase == 255 && head.phase_frame == 0 && !game.extra_third_dialog_done;
}

// Any ordinary next-stage, clear or ending request; the Extra route must never raise one.
bool ordinary_request(const gameplay::State& game) {
    return game.next_stage_ready || game.final_clear_ready || game.ending_ready;
}

// The score including the delta not yet folded into the digits.
std::uint32_t score_with_pending(const gameplay::State& game) {
    return score::numeric_units(game.score.score_digits) + game.score.score_delta;
}

// What a capture's repaints must leave as they were.
struct SorlaneProbe {
    std::vector<std::uint32_t> pixels;
    std::uint32_t frame = 0;
    std::uint16_t ring = 0;
    std::int16_t phase_frame = 0;
    std::uint8_t angle = 0;
    std::uint8_t flash = 0;

    friend bool operator==(const SorlaneProbe&, const SorlaneProbe&) = default;
};

// flash is 0 when Sorlane is absent, so probes taken before its battle still compare equal.
SorlaneProbe sorlane_probe(const FrontEnd& front) {
    const gameplay::State& game = route_rules::route_game(front);
    const caddel::Snapshot& boss = game.boss_snapshot();
    return {front.frame.pixels, game.frame, game.ring.position, boss.phase_frame, boss.angle,
            game.sorlane ? game.sorlane->snapshot.flash_toggle : std::uint8_t{0}};
}

// One fixture's run: it owns the front end and the journal, and keeps the per-dialogue and
// per-battle counters that completion checks.
class SorlaneFixture {
public:
    // The journal path comes from the callback when one is given, otherwise it is DIR/<name>.txt.
    SorlaneFixture(const TitleRun& run, const std::filesystem::path& dir, bool clear, bool maine, const Fixture& f,
                   const JournalPath& journal)
        : run_(run), dir_(dir), clear_(clear), maine_(maine), f_(f), name_(f.name()),
          journal_path_(journal ? journal(name_) : dir / (name_ + ".txt")) {}

    void play();

private:
    // --- Output ---
    void line(const std::string& text) { journal_->write(text + '\n'); }
    void capture(const std::string& label);
    void dialog_lines(const std::string& prefix);
    void resource_lines(const std::string& prefix);
    void state_line(std::uint32_t b);

    // --- Steps ---
    void set_up();
    void advance(std::uint16_t word) { front_->advance(word, f_.repaint != 0); }
    gameplay::State& game() const { return route_rules::route_game(*front_); }
    std::uint16_t choose_word(std::uint32_t f0, std::uint16_t p0);
    void key_wait_check(bool press, std::uint32_t frame, std::uint16_t ring, const char* message,
                        const std::string& label);
    void battle_refresh(std::uint32_t f0);
    void main_loop();
    void completion();
    void clear_path();

    const TitleRun& run_;
    std::filesystem::path dir_;
    bool clear_;
    bool maine_;
    Fixture f_;
    std::string name_;
    std::filesystem::path journal_path_;

    // run_ is declared above this member, so it is already initialized when this copy is made.
    MainAssets assets_ = run_.assets;
    std::unique_ptr<FrontEnd> front_;
    std::unique_ptr<harness::CheckedWriter> journal_;
    // Recorded in set_up; any later change means the application was rebuilt, which battle_refresh
    // and clear_path reject.
    std::uint32_t generation_ = 0;

    std::array<std::uint32_t, 2> dialog_refreshes_{};
    std::array<std::uint32_t, 2> battle_frames_{};
    std::array<std::uint32_t, 2> hits_{};
    std::array<std::uint32_t, 2> bomb_frames_{};
    std::array<std::uint32_t, 2> phase_captures_{};
    std::uint32_t wave_frames_ = 0;
    std::uint32_t kind7_frames_ = 0;
    std::uint32_t column_frames_ = 0;
    std::array<bool, 2> release_done_{};
    std::array<bool, 2> press_done_{};
    std::array<bool, 2> bomb_sent_{};
    std::array<bool, 2> battle_seen_{};
    bool wave_captured_ = false;
    bool columns_captured_ = false;
    // 999 matches no battle and no phase, so the first battle refresh always writes a state line
    // and a capture.
    std::uint32_t previous_battle_ = 999;
    std::uint32_t previous_phase_ = 999;
};

// Repaints first so the BMP shows the current state, probes, then repaints again: the pixels,
// frame, ring, boss fields and flash must all come out identical.
void SorlaneFixture::capture(const std::string& label) {
    front_->repaint();
    write_bmp(dir_ / (name_ + "-" + label + ".bmp"), front_->frame);
    const SorlaneProbe before = sorlane_probe(*front_);
    front_->repaint();
    require_view(sorlane_probe(*front_) == before, "Sorlane repaint mutated state/RNG/foreground");
}

// Empty text is written as "-", so every line keeps the same number of space-separated fields.
void SorlaneFixture::dialog_lines(const std::string& prefix) {
    for (const dialog::Event& e : front_->dialog_events) {
        std::ostringstream out;
        out << prefix << ' ' << e.kind << ' ' << e.a << ' ' << e.b << ' ' << e.c << ' ' << e.d << ' '
            << (e.text.empty() ? std::string("-") : e.text);
        line(out.str());
    }
}

// Our resource records carry no fourth value: the column stays in the format, always 0.
void SorlaneFixture::resource_lines(const std::string& prefix) {
    for (const extra_dialog::Resource& r : front_->extra_dialog_resources.applied) {
        std::ostringstream out;
        out << prefix << ' ' << r.kind << ' ' << static_cast<std::uint32_t>(r.slot) << ' '
            << (r.file.empty() ? std::string("-") : r.file) << " 0";
        line(out.str());
    }
}

// Boss b's phase, phase frame, hp, position, pattern and angle, with the ring, RNG and score, then
// the running counters for that battle.
void SorlaneFixture::state_line(std::uint32_t b) {
    const gameplay::State& g = game();
    const caddel::Snapshot& boss = b == 1 ? g.sorlane->snapshot.head : g.vorlane->snapshot;
    std::ostringstream out;
    out << "state " << b << ' ' << g.frame << ' ' << unsigned{boss.phase} << ' ' << boss.phase_frame << ' '
        << boss.hp << ' ' << boss.motion.current.x << ' ' << boss.motion.current.y << ' ' << unsigned{boss.pattern}
        << ' ' << unsigned{boss.angle} << ' ' << g.ring.position << ' ' << front_->application.random.state << ' '
        << score_with_pending(g) << ' ' << hits_[b] << ' ' << bomb_frames_[b] << ' ' << wave_frames_ << ' '
        << kind7_frames_ << ' ' << column_frames_;
    line(out.str());
}

// For MAINE, the save folder is set in assets_ before new_route_front receives its address;
// registration is enabled before the menu walk.
void SorlaneFixture::set_up() {
    if (maine_) {
        const std::filesystem::path save = dir_ / name_ / "save";
        std::filesystem::create_directories(save);
        assets_.save_dir = save;
    }
    front_ = route_rules::new_route_front(run_, &assets_);
    if (maine_) front_->enable_registration();
    if (!clear_) front_->extra_halts[2] = true;
    route_rules::walk_extra_menu(*front_, f_.playchar, f_.shot);
    require_view(static_cast<std::uint8_t>(front_->application.playchar) == f_.playchar &&
                     static_cast<std::uint8_t>(front_->application.shot_type) == f_.shot,
                 "Sorlane controls selected wrong character/shot");
    // The journal is opened only once the character and shot checks pass.
    journal_ = std::make_unique<harness::CheckedWriter>(journal_path_, kSorlaneJournalFailed,
                                                        kSorlaneJournalFailed);
    generation_ = front_->application.generation;
}

// During dialogue, counts the refresh under dialogue index d (0 for the first, 1 once Vorlane is
// engaged) and idles until the dialogue has opened. It runs the first key-wait check of each kind,
// then holds shot at press waits so the script moves on. Outside dialogue, attack 0 sends nothing.
std::uint16_t SorlaneFixture::choose_word(std::uint32_t f0, std::uint16_t p0) {
    const gameplay::State& g = game();
    if (front_->dialog) {
        const std::uint32_t d = vorlane_engaged(g) ? 1 : 0;
        ++dialog_refreshes_[d];
        if (!route_rules::dialog_opened(*front_)) return 0;
        const std::uint32_t state = route_rules::script_state(*front_);
        if (state == dialog::Script::state_key_release) {
            if (!release_done_[d]) {
                key_wait_check(false, f0, p0, "Extra held release skipped wait", "release" + std::to_string(d));
                release_done_[d] = true;
            }
            return 0;
        }
        if (state == dialog::Script::state_key_press) {
            if (!press_done_[d]) {
                key_wait_check(true, f0, p0, "Extra press wait advanced MAIN", "press" + std::to_string(d));
                press_done_[d] = true;
            }
            return harness::kHostShot;
        }
        return 0;
    }
    if (f_.attack == 0) return 0;
    const caddel::Snapshot& target = g.sorlane   ? g.sorlane->snapshot.head
                                     : g.vorlane ? g.vorlane->snapshot
                                                 : g.boss_snapshot();
    // Widening to int32 keeps the difference signed. With a dead zone of 32, a target at 3072 and
    // the player at 3000 give d = 72, so right is added.
    const std::int32_t d = std::int32_t{target.motion.current.x} - std::int32_t{g.movement.motion.current.x};
    std::uint16_t word = harness::kHostShot;
    if (d < -32) word |= harness::kHostLeft;
    if (d > 32) word |= harness::kHostRight;
    const std::uint32_t bomb = sorlane_engaged(g) ? 1 : 0;
    const caddel::Snapshot& boss = g.boss_snapshot();
    // One bomb per battle, sent once the boss is in phase 2 at phase frame 32 or later.
    if (!bomb_sent_[bomb] && boss.phase == 2 && boss.phase_frame >= 32) {
        word |= harness::kHostBomb;
        bomb_sent_[bomb] = true;
    }
    return word;
}

void SorlaneFixture::battle_refresh(std::uint32_t f0) {
    const gameplay::State& g = game();
    const std::uint32_t b = sorlane_engaged(g) ? 1 : 0;
    const bool owner = b == 0 ? front_->vorlane_resources_valid() : front_->sorlane_resources_valid();
    // Each battle must still hold its own resources, raise no ordinary request, have no midboss
    // and keep the same application generation.
    require_view(owner && !ordinary_request(g) && g.midboss_state().active == 0 &&
                     front_->application.generation == generation_,
                 "Extra owner/resource/departure mismatch");
    // Battle frames count only refreshes in which MAIN advanced.
    if (g.frame != f0) ++battle_frames_[b];
    for (const caddel::Event& e : g.boss_events) {
        if (e.kind == caddel::kSound && e.value == 4) ++hits_[b];
    }
    if (g.bomb_view.bombing) ++bomb_frames_[b];

    // On the first refresh of a battle, the script cursor must stand at the end of the dialogue
    // before it. Sorlane must also still be at phase 0, frame 0, at its starting position, with
    // its first parameter at 1.
    if (!battle_seen_[b]) {
        battle_seen_[b] = true;
        require_view(route_rules::script_offset(*front_) == kSorlaneDialogueEnds[b], "Extra retained dialogue cursor changed");
        if (b == 1) {
            const caddel::Snapshot& head = g.sorlane->snapshot.head;
            require_view(head.phase == 0 && head.phase_frame == 0 && head.motion.current.x == 3072 &&
                             head.motion.current.y == 1536 && head.params[0] == 1,
                         "Sorlane initial update preceded the resumed suffix");
        }
        dialog_lines("dialog" + std::to_string(b));
    }

    // Per Sorlane frame, counts wave-sprite and kind-7 draws and captures the first wave. The
    // column window is phase 5, pattern 1, phase frames 32 to 95 inclusive.
    if (b == 1) {
        const sorlane::System& s = *g.sorlane;
        bool wave = false;
        bool kind7 = false;
        for (const sorlane::Draw& draw : s.draws) {
            wave = wave || draw.kind == sorlane::kWaveSprite;
            kind7 = kind7 || static_cast<std::uint8_t>(draw.kind) == 7;
        }
        if (wave) {
            ++wave_frames_;
            if (!wave_captured_) {
                wave_captured_ = true;
                capture("wave");
            }
        }
        if (kind7) ++kind7_frames_;
        const caddel::Snapshot& head = s.snapshot.head;
        if (head.phase == 5 && head.pattern == 1 && head.phase_frame >= 32 && head.phase_frame <= 95) {
            ++column_frames_;
            if (!columns_captured_) {
                columns_captured_ = true;
                capture("columns");
            }
        }
    }

    const gameplay::State& now = game();
    const std::uint32_t phase = b == 1 ? now.sorlane->snapshot.head.phase : now.vorlane->snapshot.phase;
    // A new battle or phase writes a state line and a capture such as "owner1-phase5"; otherwise a
    // state line is written every 256 battle frames.
    if (b != previous_battle_ || phase != previous_phase_) {
        state_line(b);
        ++phase_captures_[b];
        capture("owner" + std::to_string(b) + "-phase" + std::to_string(phase));
    } else if (battle_frames_[b] % 256 == 0) {
        state_line(b);
    }
    previous_battle_ = b;
    previous_phase_ = phase;
}

void SorlaneFixture::main_loop() {
    for (std::uint32_t n = 0; n < kSorlaneLoopLimit; ++n) {
        // Checked before each advance, so the loop stops with the final dialogue still pending.
        if (final_dialogue_due(game())) break;
        const std::uint32_t f0 = game().frame;
        const std::uint16_t p0 = game().ring.position;
        const bool had_dialog = front_->dialog != nullptr;
        advance(choose_word(f0, p0));
        const gameplay::State& g = game();
        // Across a refresh spent wholly in dialogue, MAIN's frame and ring must not move.
        if (had_dialog && front_->dialog) {
            require_view(g.frame == f0 && g.ring.position == p0, "Extra dialogue repeated suspended MAIN prefix");
            continue;
        }
        // A dialogue that opened in this advance gets no battle accounting.
        if (front_->dialog) continue;
        if (!sorlane_engaged(g) && !vorlane_engaged(g)) continue;
        battle_refresh(f0);
    }
}

void SorlaneFixture::completion() {
    const gameplay::State& g = game();
    // Each of the two battles has a fixed phase count (10 for Vorlane, 12 for Sorlane, the first
    // phase included), and both key waits of both dialogues must have been checked.
    require_view(battle_seen_[0] && battle_seen_[1] && final_dialogue_due(g) && phase_captures_[0] == 10 &&
                     phase_captures_[1] == 12 && release_done_[0] && release_done_[1] && press_done_[0] &&
                     press_done_[1] && wave_frames_ != 0 && kind7_frames_ != 0 && column_frames_ != 0,
                 "Sorlane full actor sequence or dialogue waits incomplete");
    if (f_.attack != 0) {
        // Attack fixtures must land hits in both battles and show exactly 227 bombing frames per
        // battle, from exactly two bombs.
        require_view(hits_[0] != 0 && hits_[1] != 0 && bomb_frames_[0] == 227 && bomb_frames_[1] == 227 &&
                         g.lifecycle.life.bombs_used == 2,
                     "Sorlane shot/Bomb integration incomplete");
    }
    resource_lines("resource");

    // Probe and pixels are frozen before the pending line. In the plain mode, 20 advances with
    // shot and bomb held must change neither of them.
    const route_rules::FrozenProbe pending = route_rules::frozen_probe(*front_);
    front_->repaint();
    const std::vector<std::uint32_t> pixels = front_->frame.pixels;
    std::ostringstream out;
    out << "pending " << g.frame << ' ' << battle_frames_[0] << ' ' << battle_frames_[1] << ' '
        << dialog_refreshes_[0] << ' ' << dialog_refreshes_[1] << ' ' << hits_[0] << ' ' << hits_[1] << ' '
        << bomb_frames_[0] << ' ' << bomb_frames_[1] << ' ' << route_rules::script_offset(*front_) << ' '
        << front_->application.random.state << ' ' << g.ring.position << ' ' << wave_frames_ << ' '
        << kind7_frames_ << ' ' << column_frames_;
    line(out.str());

    const std::uint32_t frontier = g.frame;
    if (!clear_) {
        for (int n = 0; n < 20; ++n) advance(kSorlaneShotBomb);
        front_->repaint();
        require_view(route_rules::frozen_probe(*front_) == pending && front_->frame.pixels == pixels,
                     "final Extra dialogue gate repeated simulation");
    } else {
        clear_path();
    }

    // The frontier label is fresh_op_second_main for MAINE, end_extra_pending for the other clear
    // mode, and extra_final_dialog_pending otherwise.
    std::cout << "Sorlane actor-control " << name_ << " frames=" << frontier << " battles=" << battle_frames_[0]
              << ',' << battle_frames_[1] << " frontier="
              << (maine_ ? "fresh_op_second_main" : clear_ ? "end_extra_pending" : "extra_final_dialog_pending")
              << '\n';
    std::cout.flush();
}

// The first key wait of each kind in a dialogue: a held shot key must not cut the release wait
// short (ten refreshes), idle refreshes must not end the press wait (seven); neither may move MAIN
// or the dialogue.
void SorlaneFixture::key_wait_check(bool press, std::uint32_t frame, std::uint16_t ring, const char* message,
                                    const std::string& label) {
    const std::uint64_t offset = route_rules::script_offset(*front_);
    for (int n = 0; n < (press ? 7 : 10); ++n) advance(press ? 0 : harness::kHostShot);
    const gameplay::State& g = game();
    const std::uint32_t state = press ? dialog::Script::state_key_press : dialog::Script::state_key_release;
    require_view(g.frame == frame && g.ring.position == ring && route_rules::script_offset(*front_) == offset &&
                     route_rules::dialog_opened(*front_) && route_rules::script_state(*front_) == state,
                 message);
    capture(label);
}

// One shot advance starts the departure and opens the third dialogue. Resident and stage graze are
// summed into 16 bits, so 65000 + 1000 publishes 464.
void SorlaneFixture::clear_path() {
    const std::uint32_t f = game().frame;
    const std::uint16_t resident_graze = front_->application.stage_graze;
    const std::uint16_t stage_graze = game().bullets.graze_count;
    advance(harness::kHostShot);
    {
        const gameplay::State& g = game();
        // The departure began in this advance and stands at its frame 0, held for the dialogue (the
        // front end itself refuses to open the dialogue otherwise).
        require_view(front_->dialog != nullptr && g.extra_departure.has_value() && g.extra_departure->waiting &&
                         g.frame == f,
                     "third dialogue did not stop after its real MAIN prefix");
    }
    const std::uint16_t published = static_cast<std::uint16_t>(resident_graze + stage_graze);
    require_view(front_->application.stage_graze == published, "third dialogue graze publication differs");

    const std::uint16_t p3 = game().ring.position;
    std::uint32_t frames_after = 0;
    std::uint32_t bonus_events = 0;
    std::uint32_t final_refreshes = 0;
    bool release_checked = false;
    bool press_checked = false;
    bool end_seen = false;
    std::uint32_t end_frame = 0;
    // Idles except for shot at press waits, counting frames once MAIN resumes. The first resumed
    // frame must be departure frame 1, with the dialogue closed and the script at the end of the
    // third dialogue.
    for (std::uint32_t n = 0; n < kSorlaneClearLimit; ++n) {
        if (game().extra_end_ready) {
            end_seen = true;
            end_frame = game().frame;
            break;
        }
        const std::uint32_t before = game().frame;
        std::uint16_t word = 0;
        if (front_->dialog) {
            ++final_refreshes;
            if (route_rules::dialog_opened(*front_)) {
                const std::uint32_t state = route_rules::script_state(*front_);
                if (state == dialog::Script::state_key_release && !release_checked) {
                    key_wait_check(false, f, p3, "third dialogue held-release advanced MAIN", "release2");
                    release_checked = true;
                } else if (state == dialog::Script::state_key_press) {
                    if (!press_checked) {
                        key_wait_check(true, f, p3, "third dialogue press wait advanced MAIN", "press2");
                        press_checked = true;
                    }
                    word = harness::kHostShot;
                }
            }
        }
        advance(word);
        const gameplay::State& g = game();
        if (g.frame != before) {
            ++frames_after;
            // Departure-bonus events are summed over every resumed frame; exactly one is required.
            for (const caddel::Event& e : g.boss_events) bonus_events += e.kind == caddel::kDepartureBonus ? 1 : 0;
            if (frames_after == 1) {
                require_view(g.boss_snapshot().phase_frame == 1 && g.clear_bonus_events.has_value() &&
                                 front_->dialog == nullptr && front_->dialog_script != nullptr &&
                                 front_->dialog_script->position == kSorlaneDialogueEnds[2],
                             "third dialogue resumed an incorrect caller suffix");
                dialog_lines("dialog2");
                capture("all-clear");
            }
        } else if (front_->dialog) {
            require_view(g.frame == f && g.ring.position == p3, "third dialogue repeated MAIN prefix");
        }
        require_view(!ordinary_request(g) && front_->application.generation == generation_,
                     "Extra clear took an ordinary Ending or departure");
    }
    const gameplay::State& g = game();
    // Covers a loop that ran out on the very refresh that raised the end flag.
    if (!end_seen && g.extra_end_ready) end_frame = g.frame;
    // 416 resumed frames must coincide with phase frame 416, and the graze must not be published a
    // second time.
    require_view(g.extra_end_ready && g.boss_snapshot().phase_frame == 416 && frames_after == 416 &&
                     bonus_events == 1 && release_checked && press_checked,
                 "Extra clear/416 nonreturning exit incomplete");
    require_view(front_->application.stage_graze == published, "third dialogue repeated graze publication");

    capture("end-extra");
    const route_rules::FrozenProbe held = route_rules::frozen_probe(*front_);
    front_->repaint();
    const std::vector<std::uint32_t> pixels = front_->frame.pixels;
    // MAINE sends no extra input, because its tail continues from this state; the repaint must
    // still match.
    if (!maine_) {
        for (int n = 0; n < 20; ++n) advance(kSorlaneShotBomb);
    }
    front_->repaint();
    require_view(route_rules::frozen_probe(*front_) == held && front_->frame.pixels == pixels,
                 "end-extra request repeated MAIN suffix");

    resource_lines("resource3");
    const gameplay::State& e = game();
    std::ostringstream out;
    out << "extra_clear " << end_frame << ' ' << frames_after << ' ' << bonus_events << ' ' << final_refreshes << ' '
        << route_rules::script_offset(*front_) << ' ' << front_->application.stage_graze << ' ' << e.score.score_delta
        << ' ' << score_with_pending(e) << ' ' << front_->application.random.state << ' ' << e.ring.position;
    line(out.str());

    // The tail writes to the same journal and keeps the fixture's repaint choice.
    if (maine_) extra_maine_checks::run_extra_maine_tail(*front_, dir_, name_, f_.repaint != 0, *journal_);
}

void SorlaneFixture::play() {
    set_up();
    main_loop();
    game();
    completion();
    // The journal is closed before the front end is destroyed.
    journal_->close();
    journal_.reset();
    front_.reset();
}

}  // namespace

// For example, playchar 1, shot 0, attack 1, repaint 0 give "1-0-1-0".
std::string Fixture::name() const {
    return std::to_string(playchar) + '-' + std::to_string(shot) + '-' + std::to_string(attack) + '-' +
           std::to_string(repaint);
}

// Order is character, shot, attack, repaint. The plain list has 16 fixtures; the clear list has 8,
// because attack starts at 1.
std::vector<Fixture> fixtures(bool clear) {
    std::vector<Fixture> list;
    for (std::uint8_t c = 0; c < 2; ++c) {
        for (std::uint8_t s = 0; s < 2; ++s) {
            for (std::uint8_t a = clear ? 1 : 0; a < 2; ++a) {
                for (std::uint8_t r = 0; r < 2; ++r) list.push_back({c, s, a, r});
            }
        }
    }
    return list;
}

void run_sorlane_fixtures(const TitleRun& run, const std::filesystem::path& dir, bool clear, bool maine,
                          const std::vector<Fixture>& list, const JournalPath& journal) {
    constexpr const char* refused = "Sorlane checks require muted/fresh output";
    require_view(run.assets.muted, refused);
    harness::prepare_check_directory(dir, refused);
    // Each fixture builds and destroys its own front end, in list order.
    for (const Fixture& f : list) SorlaneFixture(run, dir, clear, maine, f, journal).play();
}

void run_sorlane_checks(const TitleRun& run, const std::filesystem::path& dir, bool clear, bool maine) {
    run_sorlane_fixtures(run, dir, clear, maine, fixtures(clear));
}

// Plain mode, clear without MAINE, and clear with the MAINE tail.
void register_sorlane_checks(TitleModes& modes) {
    modes["--sorlane-checks"] = [](const TitleRun& run, const std::filesystem::path& dir) {
        run_sorlane_checks(run, dir, false, false);
    };
    modes["--extra-clear-checks"] = [](const TitleRun& run, const std::filesystem::path& dir) {
        run_sorlane_checks(run, dir, true, false);
    };
    modes["--extra-maine-checks"] = [](const TitleRun& run, const std::filesystem::path& dir) {
        run_sorlane_checks(run, dir, true, true);
    };
}

}  // namespace vesk::portable::sorlane_checks
