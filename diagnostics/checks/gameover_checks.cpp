// --gameover-checks: real MAIN runs on the Game Over variant of the finite stage until the last
// life is lost, then the Game Over scene and its continue menu: a held acknowledgement, Esc as a
// menu action, Continue with a real score save, Quit into a pending score-only MAINE, four Game
// Overs in one run, a Continue whose save meets a blocked save directory, and a run that spent a
// bomb and extra lives first. Through the whole scene MAIN, the stage script, the random ring and
// the player stay where the Game Over found them and a repaint reproduces the frozen display.
//
// Fixtures: character c (0, 1), case p (0..5), paint (the repaint flag of every refresh; paint 1
// only for cases 0, 1 and 5). Case 3 plays four attempts on one front end, every other case one.

#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/checks/flow_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/finite_stage.hpp"
#include "main/player_motion.hpp"
#include "pc98/random_lcg.hpp"
#include "save/host_score.hpp"
#include "save/score_file.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace vesk::portable::flow_checks {

namespace {

namespace fsys = std::filesystem;

// Open and write failure messages shared by every file this mode writes, so a failed capture,
// journal or fixture file ends the run with a plain message.
constexpr const char* kGameoverOpen = "Game Over capture cannot open";
constexpr const char* kGameoverWrite = "Game Over capture write failed";
constexpr const char* kBlockerText = "blocked score directory";

// The score file of the blocked-save case: every section the default rows with all scores zero
// and no clears, each under its own fixed key.
Bytes zero_score_file() {
    // Reserving the full size up front means the ten appended sections fill the buffer without
    // reallocation.
    Bytes file;
    file.reserve(score_file::file_size);
    for (std::size_t n = 0; n < score_file::section_count; ++n) {
        score_file::Section section{};
        score_file::initialize_rows(section);
        // All 80 score bytes from scores_offset take digit_code, and clear_offset takes 0 so that
        // no clears are recorded.
        for (std::size_t i = 0; i < 80; ++i) section[score_file::scores_offset + i] = score_file::digit_code;
        section[score_file::clear_offset] = 0;
        // Each section gets its own key by adding 0x0101 per section index: section 0 uses 0x1357,
        // and section 2 uses 0x1357 + 0x0202 = 0x1559.
        const auto key = static_cast<std::uint16_t>(0x1357 + 0x0101 * n);
        // The generator passed to encode_main returns the same key on every call, so a section's
        // encoding depends only on its index.
        score_file::encode_main(section, [key] { return key; });
        file.insert(file.end(), section.begin(), section.end());
    }
    return file;
}

// One line of a journal that standard output feeds; a failed stream ends the run.
void journal(std::ostream& out, const std::string& line) {
    // Flushing before the check makes a buffered write failure show up here rather than at a later
    // line.
    out << line;
    out.flush();
    require_view(out.good(), kGameoverWrite);
}

// State shared by every fixture of one mode run. `run` is a reference, so a GameoverRun must not
// outlive the TitleRun it was built from. `real` receives the binary captures, and `snapshots`
// gets one index line per capture.
struct GameoverRun {
    const TitleRun& run;
    fsys::path dir;
    std::ostream& real;             // the process's real standard output
    harness::CheckedWriter& snapshots;
};

// One (character, case, paint) combination. It owns a private asset copy, the front end that
// points at that copy, the per-attempt journals the Game Over observer writes into, and the state
// frozen at Game Over entry that every later tick is compared against.
class GameoverFixture {
public:
    // The name reads like "c1-p3-paint0". The save directory sits under that name, and assigning
    // to the `assets_` value member leaves the run's own assets untouched when the stage script
    // and save directory are overridden.
    GameoverFixture(GameoverRun& mode, unsigned c, unsigned p, unsigned paint, const Bytes& script)
        : mode_(mode), c_(c), p_(p), paint_(paint != 0) {
        name_ = "c" + std::to_string(c) + "-p" + std::to_string(p) + "-paint" + std::to_string(paint);
        save_ = mode.dir / name_ / "save";
        assets_ = mode.run.assets;
        assets_.stage0_std = script;
        assets_.save_dir = save_;
    }

    void run() {
        // Case 4 seeds a valid all-zero score file before the front end exists, so that MAIN
        // starts from a readable save before start_main retires it.
        if (p_ == 4) {
            fsys::create_directories(save_);
            harness::write_check_file(save_ / "ZEPHRA.SCR", zero_score_file(), kGameoverOpen, kGameoverWrite);
        }
        const TitleInputs& in = mode_.run.inputs;
        // The front end keeps the address of `assets_`, so the fixture must outlive it; `front_`
        // is declared after `assets_` and is also reset explicitly at the end of run().
        front_ = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets_);
        front_->enable_registration();
        front_->score_route_suppressed = true;
        start_main();
        // Case 3 plays four Game Overs on one front end, so attempt k begins with k continues
        // already taken.
        const unsigned attempts = p_ == 3 ? 4 : 1;
        for (unsigned k = 0; k < attempts; ++k) attempt(k);
        front_.reset();
    }

private:
    void start_main() {
        FrontEnd& f = *front_;
        using menu::Input;
        // Scripted menu moves. Going by the check below, the two Lefts leave start_lives at 1
        // while case 5 skips them and keeps 3, and case 4's extra Downs and Rights must leave
        // turbo switched on.
        for (int n = 0; n < 3; ++n) f.input(Input::down);
        f.input(Input::confirm);
        f.input(Input::down);
        if (p_ != 5) {
            f.input(Input::left);
            f.input(Input::left);
        }
        if (p_ == 4) {
            for (int n = 0; n < 4; ++n) f.input(Input::down);
            f.input(Input::right);
            f.input(Input::right);
        }
        f.input(Input::cancel);
        for (int n = 0; n < 3; ++n) f.input(Input::up);
        f.input(Input::confirm);
        if (c_ == 1) f.input(Input::right);
        f.input(Input::confirm);
        f.input(Input::confirm);
        require_view(f.screen == 2 && f.game != nullptr && f.application.start_lives == (p_ == 5 ? 3 : 1),
                     "fixture OP handoff/options failed");
        // Only case 4 goes on to replace its save directory with a blocker, after MAIN has started
        // from the seeded file.
        if (p_ != 4) return;
        require_view(f.application.options.turbo != 0, "Continue failure fixture did not select Turbo");
        std::error_code error;
        // Removing the directory only succeeds when it is empty, so the score file goes first. The
        // error code is tested after each call because the non-throwing overloads report failure
        // through it.
        const bool removed = fsys::remove(save_ / "ZEPHRA.SCR", error) && !error && fsys::remove(save_, error) && !error;
        require_view(removed, "Continue failure fixture could not retire its startup file");
        // A regular file now stands where the save directory was, so a later save cannot create
        // the directory.
        std::ofstream blocker(save_, std::ios::binary);
        blocker << kBlockerText;
        blocker.close();
        require_view(blocker.good(), "Continue failure fixture blocker write failed");
    }

    // Fails with a message instead of dereferencing a null scene when MAIN has ended.
    gameplay::State& game() const {
        require_view(front_->game != nullptr, "MAIN scene is not active");
        return *front_->game;
    }
    // Counts the continues taken so far from the first score digit. An attempt expects k before
    // the menu and k + 1 after a Continue.
    std::uint8_t continues() const { return game().score.score_digits[0]; }

    void attempt(unsigned k) {
        FrontEnd& f = *front_;
        // Each attempt gets its own directory, for example "c0-p3-paint0-g2" for the third attempt
        // of case 3.
        attempt_ = name_ + "-g" + std::to_string(k);
        const fsys::path adir = mode_.dir / attempt_;
        fsys::create_directories(adir);
        // The observer writes into members, which outlive the front end that calls it.
        harness::CheckedWriter& events = events_.emplace(adir / "events.txt", kGameoverOpen, kGameoverWrite);
        harness::CheckedWriter& keys = keys_.emplace(adir / "keys.txt", kGameoverOpen, kGameoverWrite);
        harness::CheckedWriter& initial = initial_.emplace(adir / "initial.txt", kGameoverOpen, kGameoverWrite);
        // Per-attempt state that the observer updates. kind4_ keeps 100 in the end line when no
        // tone event arrives.
        ticks_ = 0;
        kind4_ = 100;
        resources_ = {};
        first_seen_ = false;
        late_done_ = false;
        // adir is captured by value because it is local to this call, while the writers it
        // receives are members that outlive the call.
        f.gameover_observer = [this, &events, &initial, adir](const gameover::Event& event) {
            observe(event, events, initial, adir);
        };

        // Play until the Game Over scene exists.
        bool bomb_sent = false;
        // Case 5 must lose three lives and spend a bomb, so it gets a larger frame budget than the
        // single-miss cases.
        const int budget = p_ == 5 ? 4000 : 1000;
        for (int n = 0; n < budget && !game().gameover; ++n) {
            std::uint16_t word = 0;
            const player::LifeState& life = game().lifecycle.life;
            // The bomb is sent once, on the first frame with two misses, one life left and the
            // miss timer at zero.
            if (p_ == 5 && !bomb_sent && life.misses == 2 && game().score_state.lives == 1 && life.miss_timer == 0) {
                word = harness::kHostBomb;
                bomb_sent = true;
            }
            f.advance(word, false, paint_);
        }
        gameplay::State& g = game();
        const player::LifeState& life = g.lifecycle.life;
        // In ordinary cases each attempt adds exactly one miss, so attempt k enters with k + 1
        // misses, matched by the application's count. Case 5 must enter with three misses and an
        // application count above 2.
        const bool entered = g.gameover != nullptr &&
                             (p_ == 5 ? life.misses == 3 && f.application.misses > 2
                                      : life.misses == k + 1 && f.application.misses == life.misses);
        require_view(entered, "real finite STD contact did not enter Game Over");
        if (p_ == 5) {
            require_view(bomb_sent && life.bombs_used == 1 && g.score_state.lives == 1 && g.score_state.bombs == 1,
                         "resource-reset fixture did not consume its actual lives and Bomb");
        }

        frame_ = g.frame;
        std_ = g.run_statistics().stage_frames;
        // The first attempt of the finite script must reach Game Over at frame 104, with 105 stage
        // frames counted.
        if (k == 0 && p_ != 5) require_view(frame_ == 104 && std_ == 105, "first contact/Game Over prefix clock differs");
        // The ring position, player point and frozen page taken here are the values every scene
        // tick must still show.
        ring_ = g.ring.position;
        player_ = g.movement.motion.current;
        require_view(f.gameover_renderer != nullptr, "Game Over has no frozen graphics owner");
        page_ = f.gameover_renderer->pixels;
        capture();

        // The scene.
        bool failed_writer = false;
        bool passed_nine = false;
        // The scene ends once the menu passes step 9, when MAIN resumes and the Game Over is gone,
        // or after 649 ticks; the check after the loop turns the last case into a failure.
        while (game().gameover && game().gameover->step <= 9 && ticks_ <= 649) {
            ++ticks_;
            std::uint16_t word = 0;
            // Shot is held from tick 101 to 109 as an acknowledgement that must not confirm
            // anything; the check at tick 109 proves this.
            if (ticks_ >= 101 && ticks_ <= 109) word = harness::kHostShot;
            // Case 2 presses Down at 112 and Shot at 115 to choose Quit. Case 1 sends Esc at 114,
            // and every other case sends Shot at 114 on the default entry.
            if (p_ == 2) {
                if (ticks_ == 112) word = harness::kHostDown;
                if (ticks_ == 115) word = harness::kHostShot;
            } else if (ticks_ == 114) {
                word = p_ == 1 ? harness::kHostEsc : harness::kHostShot;
            }
            // keys.txt records the converted input of every tick, including ticks with no key.
            keys.write(std::to_string(player::input_from_host_actions(word)) + "\n");
            // At ticks 100 and 111 a discrete cancel must neither close the scene nor add a frame.
            if (ticks_ == 100 || ticks_ == 111) {
                const std::uint32_t frames = game().gameover->frames;
                const bool closed = f.input(menu::Input::cancel);
                require_view(!closed && game().gameover && game().gameover->frames == frames,
                             "Esc discrete input closed or advanced Game Over");
            }
            if (p_ == 4) {
                // In case 4, the Continue at tick 114 saves into the blocked directory. The throw
                // must leave the run paused exactly as frozen, with no continue counted, one life
                // left and the menu still at step 6.
                try {
                    f.advance(word, false, paint_);
                } catch (const std::exception&) {
                    const gameplay::State& g4 = game();
                    require_view(ticks_ == 114 && g4.frame == frame_ && continues() == 0 && g4.score_state.lives == 1 &&
                                     g4.gameover && g4.gameover->step == 6,
                                 "failed real writer reset or advanced the paused run");
                    failed_writer = true;
                    break;
                }
            } else {
                f.advance(word, false, paint_);
            }
            gameplay::State& now = game();
            // The scene is gone once a Continue resumes MAIN; the frozen-state checks below would
            // no longer apply.
            if (!now.gameover) break;
            if (p_ == 2 && ticks_ == 112) {
                require_view(now.gameover->menu != nullptr && now.gameover->menu->selection == 1,
                             "Down did not select Quit after released acknowledgement");
            }
            // Every tick that stays in the scene must leave MAIN's frame, stage clock, ring and
            // player where entry left them, show no dialog, and run with a slowdown of 1.
            require_view(now.frame == frame_ && now.run_statistics().stage_frames == std_ && now.ring.position == ring_ &&
                             now.movement.motion.current == player_ && !f.dialog && f.slowdown() == 1,
                         "Game Over advanced MAIN/STD/RNG/player or inherited gameplay slowdown");
            require_view(f.gameover_renderer != nullptr && f.gameover_renderer->pixels == page_, "frozen graphics mutated");
            // nine_now is true only on the first tick whose step exceeds 9, so that transition is
            // captured once.
            const bool nine_now = now.gameover->step > 9 && !passed_nine;
            passed_nine = passed_nine || now.gameover->step > 9;
            // Captures are taken every 16th tick, at ticks 95, 100 and 114, and when the step
            // first passes 9.
            if (ticks_ % 16 == 0 || ticks_ == 95 || ticks_ == 100 || ticks_ == 114 || nine_now) capture();
            // The fourth attempt of case 3 is left out of this check.
            if (ticks_ == 109 && !(p_ == 3 && k == 3)) {
                require_view(now.gameover->step == 6 && continues() == k,
                             "held acknowledgement confirmed or repeated a menu action");
            }
        }
        require_view(ticks_ <= 649, "Game Over fixture did not finish");
        keys.close();
        initial.close();

        // A scene still present here means Quit left a pending score-only MAINE; an absent scene
        // means Continue resumed MAIN.
        const bool present = game().gameover != nullptr;
        std::string end;
        if (failed_writer) {
            end = "FAILED " + std::to_string(ticks_) + "\n";
            std::error_code error;
            // After the failed save, the blocker must still be a regular file, so the writer did
            // not replace it.
            require_view(fsys::is_regular_file(save_, error), "failed writer replaced the blocker");
        } else {
            // Cases 1 and 2, and the fourth attempt of case 3, must end on the Quit path.
            if (p_ == 1 || p_ == 2 || (p_ == 3 && k == 3)) {
                require_view(present, "expected Quit path unexpectedly accepted Continue");
            }
            // The end line holds presence, ticks, the last tone value, then power, dream level,
            // lives, bombs and continues as of the last event.
            end = "END " + std::to_string(present ? 1 : 0) + " " + std::to_string(ticks_) + " " + std::to_string(kind4_);
            for (const std::uint8_t r : resources_) end += " " + std::to_string(r);
            end += "\n";
        }
        harness::write_check_file(adir / "end.txt", Bytes(end.begin(), end.end()), kGameoverOpen, kGameoverWrite);

        if (!failed_writer && !present) continued(k);
        if (!failed_writer && present) quit();
        events.close();

        // The result label matches the branch taken above: the failed writer, the pending MAINE
        // after Quit, or Continue.
        const char* result = failed_writer ? "failed_writer" : present ? "score_maine_pending" : "continue";
        journal(std::cout, "GAMEOVER fixture=" + attempt_ + " frame=" + std::to_string(frame_) + " std=" +
                               std::to_string(std_) + " ticks=" + std::to_string(ticks_) + " result=" + result +
                               " credits=" + std::to_string(continues()) + " frozen=1 muted=1\n");
    }

    // Checks one Continue: MAIN advanced exactly one frame past the freeze without repeating the
    // stage prefix, the Game Over graphics were released, and the save now on disk reopens under
    // the independent keys.
    void continued(unsigned k) {
        FrontEnd& f = *front_;
        gameplay::State& g = game();
        // Case 5 spent lives and a bomb before Game Over, so Continue must restore the starting
        // counts.
        if (p_ == 5) {
            require_view(g.score_state.lives == f.application.start_lives && g.score_state.bombs == f.application.start_bombs,
                         "Continue did not restore consumed resources");
        }
        require_view(g.frame == frame_ + 1 && g.run_statistics().stage_frames == std_ && continues() == k + 1 &&
                         f.gameover_renderer == nullptr,
                     "Continue repeated the STD prefix or retained Game Over graphics");
        std::error_code error;
        const fsys::path file = save_ / "ZEPHRA.SCR";
        // The file must exist at the full score file size before it is decoded.
        require_view(fsys::is_regular_file(file, error) && fsys::file_size(file, error) == score_file::file_size && !error,
                     "Continue did not finish real host saving");
        score_file::HostStore store(save_);
        score_file::Section section{};
        // A result of 0 from load_for counts as a successful reopen.
        const std::uint8_t rebuilt = score_file::load_for(section, store.file, static_cast<std::uint8_t>(c_), 1,
                                                          check_streams::independent_score_keys());
        require_view(rebuilt == 0, "Continue file failed independent reopen");
        // One more advance must add exactly one stage frame, proving the stage clock runs again.
        f.advance(0, false, paint_);
        require_view(game().run_statistics().stage_frames == std_ + 1, "next STD prefix missing");
    }

    // Checks the Quit path: a score-only MAINE request is raised while MAIN is still the program.
    // Three further refreshes must add no frames, and no tone other than value 0 may have been
    // recorded.
    void quit() {
        FrontEnd& f = *front_;
        const gameplay::State& g = game();
        require_view(g.score_route_ready && f.application.program == application::Program::main &&
                         f.application.end_sequence == application::EndSequence::score_route,
                     "Quit omitted score-only MAINE request");
        const std::uint32_t frames = g.gameover->frames;
        for (int n = 0; n < 3; ++n) f.advance(0, false, paint_);
        const gameplay::State& after = game();
        require_view(after.frame == frame_ && after.gameover && after.gameover->frames == frames && kind4_ == 0,
                     "pending MAINE route replayed Game Over or its frame tail");
    }

    // Called by the front end for every Game Over event. The first event also dumps the starting
    // state, and every event refreshes the resources reported in the end line.
    void observe(const gameover::Event& event, harness::CheckedWriter& events, harness::CheckedWriter& initial,
                 const fsys::path& adir) {
        FrontEnd& f = *front_;
        const gameplay::State& g = game();
        if (!first_seen_) {
            first_seen_ = true;
            const item::ScoreState& s = g.score_state;
            const score::Snapshot& r = g.score;
            std::ostringstream line;
            // The initial line lists stage, start lives and bombs, a literal 0, then the score
            // state and score snapshot fields, followed by every digit array in order.
            line << unsigned{f.application.stage} << ' ' << unsigned{f.application.start_lives} << ' '
                 << unsigned{f.application.start_bombs} << " 0 " << unsigned{s.power} << ' ' << s.overflow_index << ' '
                 << unsigned{s.dream_level} << ' ' << s.dream_value << ' ' << unsigned{s.lives} << ' '
                 << unsigned{s.bombs} << ' ' << r.score_delta << ' ' << r.score_delta_frame << ' '
                 << unsigned{r.render_flag} << ' ' << unsigned{r.extends} << ' ' << unsigned{r.hiscore_reached};
            for (const auto* digits : {&r.score_digits, &r.hiscore_digits, &r.text}) {
                for (const std::uint8_t d : *digits) line << ' ' << unsigned{d};
            }
            for (const std::uint8_t d : r.step_digits) line << ' ' << unsigned{d};
            line << ' ' << unsigned{r.step_ten_thousands};
            for (const std::uint8_t d : r.high_addends) line << ' ' << unsigned{d};
            line << '\n';
            initial.write(line.str());
            require_view(f.gameover_renderer != nullptr, "Game Over has no frozen graphics owner");
            const gameover::Renderer& graphics = *f.gameover_renderer;
            // The frozen page, text RAM and palette are written once, at the first event, as the
            // reference for this attempt.
            harness::write_check_file(adir / "initial.indices", graphics.pixels, kGameoverOpen, kGameoverWrite);
            harness::write_check_file(adir / "initial.tram", graphics.plane.bytes(), kGameoverOpen, kGameoverWrite);
            harness::write_check_file(adir / "initial.pal", Bytes(graphics.palette.begin(), graphics.palette.end()),
                                      kGameoverOpen, kGameoverWrite);
        }
        std::ostringstream line;
        // Each event line holds the tick, kind, x, y, value and attribute, then the text as hex,
        // or "-" when the text is empty.
        line << ticks_ << ' ' << static_cast<std::uint32_t>(event.kind) << ' ' << event.x << ' ' << event.y << ' '
             << event.value << ' ' << event.attribute << ' ';
        if (event.text.empty()) {
            line << '-';
        } else {
            line << check_streams::hex(reinterpret_cast<const std::uint8_t*>(event.text.data()), event.text.size());
        }
        line << '\n';
        events.write(line.str());
        if (event.kind == gameover::Kind::tone) kind4_ = event.value;
        // The resources are overwritten on every event, so the end line shows the values at the
        // last event.
        resources_ = {g.score_state.power, g.score_state.dream_level, g.score_state.lives, g.score_state.bombs,
                      g.score.score_digits[0]};
        // One extra capture is taken at the first uncover event after tick 114 while the menu is
        // at step 8.
        if (event.kind == gameover::Kind::uncover && ticks_ > 114 && g.gameover && g.gameover->step == 8 && !late_done_) {
            late_done_ = true;
            capture();
        }
    }

    // The frozen display: repainting twice gives the same picture over the page frozen at entry.
    void capture() {
        FrontEnd& f = *front_;
        // Two repaints must give identical pixels, and their indices must equal the page frozen at
        // entry.
        f.repaint();
        const std::vector<std::uint32_t> pixels = f.frame.pixels;
        f.repaint();
        require_view(pixels == f.frame.pixels && f.frame.indices == page_, "Game Over repaint changed frozen display");
        // Each binary capture gets one snapshot line with the attempt, the tick and the last tone
        // value, in the same order the captures reach the real output.
        mode_.snapshots.write(attempt_ + " " + std::to_string(ticks_) + " " + std::to_string(kind4_) + "\n");
        require_view(f.gameover_renderer != nullptr, "Game Over has no frozen graphics owner");
        const Bytes text = f.gameover_renderer->plane.bytes();
        const Bytes rgb = check_streams::frame_rgb(f.frame);
        // The page, text RAM and RGB picture go to the real standard output, not the trace that
        // standard output now feeds.
        check_streams::write_capture(mode_.real, {&page_, &text, &rgb}, "Game Over binary capture failed");
    }

    GameoverRun& mode_;
    unsigned c_;
    unsigned p_;
    bool paint_;
    std::string name_;
    std::string attempt_;
    fsys::path save_;
    MainAssets assets_;
    std::optional<harness::CheckedWriter> events_;
    std::optional<harness::CheckedWriter> keys_;
    std::optional<harness::CheckedWriter> initial_;
    std::unique_ptr<FrontEnd> front_;
    // These members are reset at the start of each attempt and are written by the observer while
    // the front end advances.
    std::uint32_t ticks_ = 0;
    std::int32_t kind4_ = 100;
    std::array<std::uint8_t, 5> resources_{};
    bool first_seen_ = false;
    bool late_done_ = false;
    // Values frozen at Game Over entry, which every scene tick is compared against.
    std::uint32_t frame_ = 0;
    std::uint32_t std_ = 0;
    std::uint16_t ring_ = 0;
    motion::Point player_{};
    Bytes page_;
};

}  // namespace

void run_gameover_checks(const TitleRun& run, const std::filesystem::path& path) {
    // Both guards come before anything is created, so a refused run leaves no directory behind.
    const fsys::path dir(path);
    require_view(check_streams::path_absent(dir), "use a fresh Game Over fixture directory");
    require_view(run.assets.muted, "Game Over fixtures must be muted");
    fsys::create_directories(dir);

    // From here on, standard output, including the front end's own lines, goes to trace.txt;
    // trace.real() keeps the original stream for the binary captures.
    check_streams::TraceRedirect trace(dir / "trace.txt", "Game Over journal cannot open");
    harness::CheckedWriter snapshots(dir / "snapshots.txt", "Game Over journal cannot open", kGameoverWrite);

    // The finite script is saved beside the results, and every fixture installs this same script
    // as its stage script.
    const Bytes script = finite_stage::gameover_script();
    harness::write_check_file(dir / "finite.std", script, kGameoverOpen, kGameoverWrite);
    GameoverRun mode{run, dir, trace.real(), snapshots};
    for (unsigned c = 0; c < 2; ++c) {
        for (unsigned p = 0; p < 6; ++p) {
            for (unsigned paint = 0; paint < 2; ++paint) {
                // Paint 1 runs only for cases 0, 1 and 5, so each character gets nine fixtures and
                // the run has eighteen.
                if (paint == 1 && p != 0 && p != 1 && p != 5) continue;
                GameoverFixture(mode, c, p, paint, script).run();
            }
        }
    }
    // The snapshot index is closed before the trace is finished, which restores standard output.
    snapshots.close();
    trace.finish(kGameoverWrite);
}

}  // namespace vesk::portable::flow_checks
