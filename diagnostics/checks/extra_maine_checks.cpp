/*
 * Follows an Extra clear from the moment its exit route is created, through MAINE, and back to a
 * fresh OP and a second game. The front end comes from the caller, and entry requires the route's
 * clock to still be 0. run_extra_maine_tail builds an ExtraMaineTail and calls run. Its eight
 * stages must run in that order, because entry snapshots the outgoing game and later stages
 * compare against it. Each stage advances the front end, requires the state it expects, and writes
 * journal lines and pictures named after the fixture. Every capture also proves that repainting
 * moves no clock, random state, generation or pixel.
 */
#include "diagnostics/checks/extra_maine_checks.hpp"

#include "diagnostics/fixtures/route_rules.hpp"
#include "frontend/view_bmp.hpp"
#include "maine/congratulations.hpp"
#include "save/host_score.hpp"

#include <sstream>
#include <system_error>

namespace vesk::portable::extra_maine_checks {

namespace {

using maine::ExtraRoute;

// The resident end sequence of an Extra clear.
constexpr std::uint8_t kExtraClearedSequence = 253;
// The fade length blackout requires from the route once MAIN is gone.
constexpr std::uint32_t kExtraMainFadeRefreshes = 273;
// Verdict animation state that verdict waits for before taking its picture.
constexpr std::int32_t kVerdictReleaseWait = 2;
// Animation state the congratulations must be in after 30 held Shot refreshes.
constexpr std::int32_t kCongratulationsVisibleWait = 2;

// Holds the fixture context plus the values captured in entry. The stages share these values, so
// they only make sense in the order run calls them.
class ExtraMaineTail {
public:
    ExtraMaineTail(FrontEnd& front, const std::filesystem::path& dir, const std::string& fixture, bool repaint,
                   harness::CheckedWriter& journal)
        : front_(front), dir_(dir), fixture_(fixture), repaint_(repaint), journal_(journal) {}

    void run();

private:
    // Every refresh uses the fixture's repaint flag.
    void advance(std::uint16_t word) { front_.advance(word, repaint_); }
    // Two idle refreshes, then the word: a fresh press.
    void press(std::uint16_t word) {
        advance(0);
        advance(0);
        advance(word);
    }
    void line(const std::string& text) { journal_.write(text + '\n'); }
    // Not owned. It becomes null once MAINE ends, so each use checks it first.
    ExtraRoute* route() const { return front_.extra_route.get(); }
    std::uint32_t random() const { return front_.application.random.state; }
    // MAIN counts as alive only while both its game state and its sprites exist.
    bool main_alive() const { return front_.game != nullptr && front_.sprites != nullptr; }
    void capture(const std::string& label);

    void entry();
    void main_fade();
    void blackout();
    void delay_and_name_entry();
    void saved_file();
    void congratulations();
    void verdict();
    void fresh_op_and_second_game();

    FrontEnd& front_;
    std::filesystem::path dir_;
    std::string fixture_;
    bool repaint_;
    harness::CheckedWriter& journal_;

    // Baseline generation: blackout expects it plus 1, fresh OP plus 2, and the second MAIN plus
    // 3.
    std::uint32_t generation_ = 0;
    application::RunStatistics statistics_{};
    std::uint32_t frame_ = 0;
    std::uint16_t ring_ = 0;
    std::uint32_t random_ = 0;
    std::uint8_t ending_digit_ = 0;
    std::uint8_t playchar_ = 0;
    std::uint8_t shot_ = 0;
    // Process random state at the start of congratulations; congratulations and verdict require it
    // unchanged.
    std::uint32_t r1_ = 0;
};

// A capture's two repaints may move neither the route's clock, the process generator, the
// generation nor the picture.
void ExtraMaineTail::capture(const std::string& label) {
    // The clock is read only when a route exists. had_route makes a route that appears during the
    // repaints fail the check.
    const std::uint32_t clock = route() != nullptr ? route()->frame_count : 0;
    const bool had_route = route() != nullptr;
    const std::uint32_t random_before = random();
    const std::uint32_t generation = front_.application.generation;
    front_.repaint();
    const std::vector<std::uint32_t> pixels = front_.frame.pixels;
    // Two repaints: the second must reproduce the first one's pixels.
    front_.repaint();
    require_view(front_.frame.pixels == pixels && random() == random_before &&
                     front_.application.generation == generation &&
                     (route() == nullptr || (had_route && route()->frame_count == clock)),
                 "Extra MAINE repaint consumed clock/RNG/process boundary");
    write_bmp(dir_ / (fixture_ + "-" + label + ".bmp"), front_.frame);
}

void ExtraMaineTail::entry() {
    // The route must be freshly created, with its clock at 0, while MAIN is still alive.
    require_view(route() != nullptr && route()->frame_count == 0 && main_alive(),
                 "Extra MAINE route not created at the real exit");
    const gameplay::State& game = route_rules::route_game(front_);
    // Snapshot that later stages compare with: generation, random state, statistics, game frame,
    // ring, ending digit, character and shot.
    generation_ = front_.application.generation;
    random_ = random();
    statistics_ = game.run_statistics();
    frame_ = game.frame;
    ring_ = game.ring.position;
    ending_digit_ = front_.application.ending_digit;
    playchar_ = static_cast<std::uint8_t>(front_.application.playchar);
    shot_ = static_cast<std::uint8_t>(front_.application.shot_type);

    const application::RunStatistics& s = statistics_;
    std::ostringstream out;
    // Statistics fields, then the pending score delta, then one field per score digit.
    out << "outgoing_extra " << unsigned{ending_digit_} << ' ' << s.stage_frames << ' ' << s.items_spawned << ' '
        << s.items_collected << ' ' << s.point_items << ' ' << s.point_items_full << ' ' << s.enemies_spawned << ' '
        << s.enemies_killed << ' ' << s.slow_frames << ' ' << s.frames << ' ' << game.score.score_delta;
    for (const std::uint8_t digit : s.score_digits) out << ' ' << unsigned{digit};
    line(out.str());

    // Entry also requires the Extra-cleared end sequence to be published while the program is
    // still MAIN.
    require_view(static_cast<std::uint8_t>(front_.application.end_sequence) == kExtraClearedSequence &&
                     front_.application.program == application::Program::main,
                 "end_extra did not publish ES_EXTRA before fade16");
}

// Shot and Esc held through the whole fade: MAIN must stay exactly where it stopped.
void ExtraMaineTail::main_fade() {
    // Runs while the route stays in its fade phase, at most 999 refreshes.
    for (int n = 1; n <= 999 && route() != nullptr && route()->phase == ExtraRoute::phase_main_fade; ++n) {
        advance(harness::kHostShot | harness::kHostEsc);
        // Checked only while the fade continues; the refresh that leaves the phase is checked by
        // blackout.
        if (route() != nullptr && route()->phase == ExtraRoute::phase_main_fade) {
            require_view(main_alive() && front_.application.program == application::Program::main &&
                             front_.application.generation == generation_ && front_.game->frame == frame_ &&
                             front_.game->ring.position == ring_ && random() == random_,
                         "Extra fade altered MAIN state or resource lifetime before its IRQ boundary");
        }
        // One journal line per refresh, the last one included, as long as the route exists.
        if (route() != nullptr) {
            line("mainfade " + std::to_string(route()->fade_frames()) + ' ' + std::to_string(route()->tone()));
        }
        // Picture at the 128th refresh of the fade.
        if (n == 128) capture("fade128");
    }
}

void ExtraMaineTail::blackout() {
    const application::State& resident = front_.application;
    // MAIN must be released with no dialog open and MAINE running at generation plus 1. The random
    // state is reset to 1, and the fade has counted 273. The ending digit, score digits and frame
    // count must already be published to the resident state.
    require_view(!main_alive() && front_.dialog == nullptr && resident.program == application::Program::maine &&
                     resident.generation == generation_ + 1 && random() == 1 && route() != nullptr &&
                     route()->fade_frames() == kExtraMainFadeRefreshes && resident.ending_digit == ending_digit_ &&
                     resident.statistics.score_digits == statistics_.score_digits &&
                     resident.statistics.frames == statistics_.frames,
                 "Extra MAIN blackout did not publish and release into fresh MAINE");
    capture("black-main");
}

void ExtraMaineTail::delay_and_name_entry() {
    // The random state must stay 1 on every refresh of the delay phase.
    for (int n = 0; n < 999 && route() != nullptr && route()->phase == ExtraRoute::phase_delay; ++n) {
        require_view(random() == 1, "Extra delay100 changed process random state");
        advance(harness::kHostShot);
    }
    require_view(route() != nullptr && route()->registration_scene != nullptr,
                 "Extra counted delay100 did not reach registration");

    // After 35 held Shot refreshes the entry must be in its menu state with a placed score.
    for (int n = 0; n < 35; ++n) advance(harness::kHostShot);
    const registration::Scene* entry = front_.registration_scene();
    require_view(entry != nullptr && entry->state == registration::Scene::state_menu &&
                     entry->menu.place != registration::not_placed,
                 "Actual Extra score did not enter registration editing");
    capture("registration");

    // Shot type 0 makes one fresh Shot and then Esc. Otherwise eight presses bring the cursor to
    // 7, still in the menu, and a ninth press confirms.
    if (shot_ == 0) {
        press(harness::kHostShot);
        press(harness::kHostEsc);
    } else {
        for (int n = 0; n < 8; ++n) press(harness::kHostShot);
        const registration::Scene* full = front_.registration_scene();
        require_view(full != nullptr && full->menu.cursor == 7 && full->state == registration::Scene::state_menu,
                     "Extra full name saved without explicit confirmation");
        press(harness::kHostShot);
    }
    // After confirming, registration must be fading out with no congratulations created yet.
    require_view(route() != nullptr && route()->registration_scene != nullptr &&
                     route()->registration_scene->state == registration::Scene::state_fade_out &&
                     route()->congratulations == nullptr,
                 "Extra congratulations preceded writer-close/registration blackout");
}

// The file the host writer closed, decoded as a restarted program would: every section must load
// as it is, without a rebuild and without a single key drawn.
void ExtraMaineTail::saved_file() {
    const std::filesystem::path save = dir_ / fixture_ / "save";
    const std::filesystem::path file = save / "ZEPHRA.SCR";
    std::error_code error;
    // The file must exist, have the exact size of a score file, and raise no filesystem error.
    require_view(std::filesystem::is_regular_file(file, error) &&
                     std::filesystem::file_size(file, error) == score_file::file_size && !error,
                 "Extra host writer did not close a complete score file");

    score_file::HostStore store(save);
    score_file::Section own{};
    for (std::uint8_t n = 0; n < score_file::section_count; ++n) {
        score_file::Section section{};
        std::uint32_t keys = 0;
        // Counts every key requested, so a load that needed a rebuild or a draw would show up.
        const score_file::RandomSource counted = [&keys]() -> std::uint16_t {
            ++keys;
            return 0;
        };
        // n / 5 and n % 5 split the index in two, so n = 7 gives 1 and 2. The section kept as own
        // is the one with parts playchar_ and 4, which is n = 9 for playchar 1.
        const std::uint8_t rebuilt = score_file::load_for(section, store.file, n / 5, n % 5, counted);
        require_view(rebuilt == 0 && keys == 0, "Extra restart could not decode all ten saved sections");
        if (n == 5 * playchar_ + 4) own = section;
    }
    // The bit for shot_ in the clear byte must be set, and the stage byte must hold the ending
    // code.
    require_view((own[score_file::clear_offset] >> shot_ & 1) != 0 &&
                     own[score_file::stages_offset] == score_file::ending_stage_code,
                 "Extra clear flag/stage marker absent after restart");
    for (std::size_t i = 0; i < 8; ++i) {
        // Each of the eight saved digits must equal entry's digit plus digit_code, so the pending
        // delta was not added in.
        require_view(own[score_file::scores_offset + i] == statistics_.score_digits[i] + score_file::digit_code,
                     "Extra saved score committed pending delta or changed digits");
    }

    constexpr const char* copy_failed = "Extra saved-file copy failed";
    // A copy of the saved file is kept in the check directory under the fixture's name.
    harness::write_check_file(dir_ / (fixture_ + "-ZEPHRA.SCR"), read_file(file), copy_failed, copy_failed);
}

void ExtraMaineTail::congratulations() {
    r1_ = random();
    // Registration must survive 17 idle refreshes; the 18th must hand over to congratulations.
    for (int n = 0; n < 17; ++n) {
        advance(0);
        require_view(front_.registration_scene() != nullptr, "Extra registration blackout returned early");
    }

    advance(0);
    const ExtraRoute* r = route();
    require_view(r != nullptr && r->congratulations != nullptr && r->verdict_scene == nullptr &&
                     r->registration_scene == nullptr &&
                     r->congratulations->picture == maine::congratulations_picture(playchar_, 4) && random() == r1_,
                 "Extra order/picture/RNG differs before congratulations");

    // A held Shot must not skip the picture: after 30 refreshes the animation must be in its
    // visible wait.
    for (int n = 0; n < 30; ++n) advance(harness::kHostShot);
    require_view(route() != nullptr && route()->congratulations != nullptr &&
                     route()->congratulations->animation.state == kCongratulationsVisibleWait,
                 "Extra congratulation inherited confirmation");
    capture("congratulations");

    for (int n = 0; n < 10; ++n) advance(harness::kHostShot);
    require_view(random() == r1_ && route() != nullptr && route()->congratulations != nullptr,
                 "Extra congratulation changed the registration LCG or skipped its wait");

    // A fresh press, then up to 100 idle refreshes until the route leaves its congratulations
    // phase.
    press(harness::kHostShot);
    for (int n = 0; n < 100 && route() != nullptr && route()->phase == ExtraRoute::phase_congratulations; ++n) {
        advance(0);
    }
    require_view(route() != nullptr && route()->verdict_scene != nullptr && route()->congratulations == nullptr &&
                     random() == r1_,
                 "Extra verdict preceded the congratulations blackout");
}

void ExtraMaineTail::verdict() {
    // True once the verdict scene exists and its animation has reached kVerdictReleaseWait.
    const auto released = [this] {
        return route() != nullptr && route()->verdict_scene != nullptr &&
               route()->verdict_scene->animation.state == kVerdictReleaseWait;
    };
    // Up to 1000 held Shot refreshes.
    for (int n = 0; n < 1000 && !released(); ++n) advance(harness::kHostShot);
    require_view(released(), "Extra verdict omitted its fresh press");
    capture("verdict");
    line("verdict_rng " + std::to_string(r1_) + ' ' + std::to_string(random()) + ' ' +
         std::to_string(front_.application.statistics.stage_frames));
    // A fresh press, then idle refreshes until the route is gone, at most 100.
    press(harness::kHostShot);
    for (int n = 0; n < 100 && route() != nullptr; ++n) advance(0);
}

void ExtraMaineTail::fresh_op_and_second_game() {
    const application::State& resident = front_.application;
    // Fresh OP means no route, no registration and no MAIN, at generation plus 2, with the random
    // state back at 1.
    require_view(resident.program == application::Program::op && route() == nullptr &&
                     front_.registration_scene() == nullptr && !main_alive() &&
                     resident.generation == generation_ + 2 && random() == 1,
                 "Extra did not return to a fresh OP");
    const std::vector<maine::ExtraBoundary>& boundaries = front_.extra_boundaries;
    // Exactly ten child boundaries, numbered 0 to 9 in order; each one's frame goes to the
    // journal.
    require_view(boundaries.size() == 10, "Extra MAINE child sequence incomplete");
    for (std::uint32_t i = 0; i < 10; ++i) {
        require_view(boundaries[i].boundary == i, "Extra MAINE child order differs");
        line("extra_flow " + std::to_string(i) + ' ' + std::to_string(boundaries[i].frame));
    }
    capture("fresh-op");

    // A second game at normal rank with the same character and shot.
    route_rules::walk_menu(front_, route_rules::Rank::normal, playchar_, shot_);
    require_view(front_.screen == 2 && front_.game != nullptr && resident.generation == generation_ + 3 &&
                     resident.stage == 0 && resident.stage_graze == 0 && front_.game->boss_active() == 0 &&
                     !front_.game->clear_bonus_events.has_value() && !front_.game->extra_end_ready,
                 "Second MAIN retained the preceding Extra run");
    const gameplay::State& game = route_rules::route_game(front_);
    // Every score digit and the pending delta of the new game must be zero.
    bool zero = game.score.score_delta == 0;
    for (const std::uint8_t digit : game.score.score_digits) zero = zero && digit == 0;
    require_view(zero, "Second MAIN inherited outgoing Extra score digits or pending delta");
    capture("second-main");
    // Summary line with the final generation, the random state and the frames of boundaries 2, 4
    // and 9.
    line("extra_maine " + std::to_string(resident.generation) + ' ' + std::to_string(random()) + ' ' +
         std::to_string(boundaries[2].frame) + ' ' + std::to_string(boundaries[4].frame) + ' ' +
         std::to_string(boundaries[9].frame) + " fresh_op=1 second_main=1 muted=1");
}

void ExtraMaineTail::run() {
    entry();
    main_fade();
    blackout();
    delay_and_name_entry();
    saved_file();
    congratulations();
    verdict();
    fresh_op_and_second_game();
}

}  // namespace

void run_extra_maine_tail(FrontEnd& front, const std::filesystem::path& dir, const std::string& fixture, bool repaint,
                          harness::CheckedWriter& journal) {
    // Each call runs the whole tail on a temporary, so no snapshot outlives the call.
    ExtraMaineTail(front, dir, fixture, repaint, journal).run();
}

}  // namespace vesk::portable::extra_maine_checks
