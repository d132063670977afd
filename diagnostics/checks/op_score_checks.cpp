/*
 * Starts title processes over prepared save folders and records what each one read from the score
 * file. Each fixture gets its own folder and a private MainAssets copy whose save_dir points
 * there, so the two front ends of one fixture share one score file and the second stands for a
 * restart. op_score_read_report is always called before op_score_start, so the read line and
 * picture describe the title before any menu key. The registration fixtures first pass a seeded
 * clear through the name-entry scene and its blackout, then check the fresh OP that follows.
 */
#include "diagnostics/checks/op_score_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/op_visits.hpp"
#include "frontend/view_bmp.hpp"
#include "op/menu.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>

namespace vesk::portable {

namespace {

namespace fs = std::filesystem;

// Each of these texts is passed to require_view or twice to write_check_file, so both failure
// kinds of a write report the same words.
constexpr const char* kOpScoreReadFailed = "OP read report failed";
constexpr const char* kOpScoreSelectionFailed = "OP selection report failed";
constexpr const char* kOpScoreMainEntry = "saved OP selection failed MAIN entry";
constexpr const char* kOpScoreWrongStage = "saved OP chose wrong stage/resources";

// The front end receives the address of `copy`, so the caller's MainAssets must outlive it; both
// fixture functions keep `copy` as a local declared before their front ends.
std::unique_ptr<FrontEnd> op_score_front(const TitleRun& run, const MainAssets& copy) {
    const TitleInputs& in = run.inputs;
    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &copy);
    front->enable_registration();
    return front;
}

// This flag decides which game op_score_plan_fixture starts and the extra= field of its report
// line.
bool op_score_extra(const FrontEnd& front) { return front.menu.extra_available; }

// "read.txt", then the repaint that must draw the same picture without a random draw, "op.bmp".
void op_score_read_report(FrontEnd& front, const fs::path& dir) {
    const std::string line = op_score_read_line(front);
    harness::write_check_file(dir / "read.txt", Bytes(line.begin(), line.end()), kOpScoreReadFailed, kOpScoreReadFailed);
    // The generator is copied before repainting: two repaints must give equal frames and leave it
    // unchanged, so a picture that draws on randomness fails here.
    const rng::Lcg32 random = front.application.random;
    front.repaint();
    const Frame first = front.frame;
    front.repaint();
    require_view(front.frame == first && front.application.random == random, "OP repaint consumed RNG");
    write_bmp(dir / "op.bmp", front.frame);
}

void op_score_require_main(const FrontEnd& front) {
    // Screen 2 with both the game and the sprite owners present is what these checks accept as
    // MAIN running.
    require_view(front.screen == 2 && front.game != nullptr && front.sprites != nullptr, kOpScoreMainEntry);
}

void op_score_selection(const FrontEnd& front, const fs::path& dir) {
    const application::State& resident = front.application;
    // Three decimal numbers, for example "1 1 6\n" for character 1 with shot type 1 on stage 6,
    // the Extra stage checked in op_score_start.
    const std::string line = std::to_string(static_cast<int>(resident.playchar)) + " " +
                             std::to_string(static_cast<int>(resident.shot_type)) + " " +
                             std::to_string(int{resident.stage}) + "\n";
    harness::write_check_file(dir / "selection.txt", Bytes(line.begin(), line.end()), kOpScoreSelectionFailed,
                     kOpScoreSelectionFailed);
}

// Down onto the Extra item when `extra`, then Start (or Extra), character and shot confirmed.
void op_score_start(FrontEnd& front, bool extra, const fs::path& dir) {
    if (extra) front.input(menu::Input::down);
    // The first confirm picks the menu item (Start, or Extra after the Down), and the next two
    // confirm character and shot type.
    for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
    op_score_require_main(front);
    // An ordinary start must land on stage 0; Extra must land on stage 6 and also have its
    // resources loaded.
    const bool stage_right = extra ? front.application.stage == 6 && front.extra_resources_valid()
                                   : front.application.stage == 0;
    require_view(stage_right, kOpScoreWrongStage);
    op_score_selection(front, dir);
}

void op_score_plan_fixture(const TitleRun& run, const fs::path& dir, const std::string& name) {
    const fs::path fixture = dir / name;
    const fs::path save = fixture / "save";
    fs::create_directories(save);
    MainAssets copy = run.assets;
    copy.save_dir = save;
    // When "<name>.SCR" is absent the save folder stays empty and the OP starts with no score
    // file.
    const fs::path scores = op_visits::fixture_path(run.assets, name + ".SCR");
    if (fs::exists(scores)) fs::copy_file(scores, save / "ZEPHRA.SCR");

    std::unique_ptr<FrontEnd> first = op_score_front(run, copy);
    op_score_read_report(*first, fixture);
    // Extra is started only when the first read unlocked it, and the flag is kept for the report
    // line.
    const bool extra = op_score_extra(*first);
    op_score_start(*first, extra, fixture);

    const fs::path restart = fixture / "restart";
    fs::create_directory(restart);
    // The second front end rereads the same save folder and always starts an ordinary game, so
    // stage 0 is required even when Extra is unlocked.
    std::unique_ptr<FrontEnd> second = op_score_front(run, copy);
    op_score_read_report(*second, restart);
    op_score_start(*second, false, restart);

    std::cout << "OP_SCORE " << name << " extra=" << (extra ? 1 : 0) << " physical_restart=1 muted=1\n";
    std::cout.flush();
}

void op_score_registration_fixture(const TitleRun& run, const fs::path& dir, std::uint32_t c, std::uint32_t d) {
    // For c = 1 and d = 2 this gives "registration-c1-r2".
    const std::string name = "registration-c" + std::to_string(c) + "-r" + std::to_string(d);
    const fs::path fixture = dir / name;
    const fs::path save = fixture / "save";
    fs::create_directories(save);
    MainAssets copy = run.assets;
    copy.save_dir = save;
    fs::copy_file(op_visits::fixture_path(run.assets, "zero.SCR"), save / "ZEPHRA.SCR");

    std::unique_ptr<FrontEnd> front = op_score_front(run, copy);
    // The zero.SCR baseline must leave Extra locked; otherwise the unlock below would prove
    // nothing.
    require_view(!op_score_extra(*front), "baseline is already unlocked");
    front->seed_registration_fixture(c, d, 0);
    const std::uint32_t generation = front->application.generation;

    // Thirty-five idle ticks bring the seeded scene to its editing state before any key is sent.
    for (int n = 0; n < 35; ++n) harness::refresh(*front, 0);
    const registration::Scene* scene = front->registration_scene();
    require_view(scene != nullptr && scene->state == registration::Scene::state_menu,
                 "registration clear fixture did not enter editing");
    // A shot between idle ticks, then Esc. Afterwards the scene must be fading out while Extra is
    // still locked, showing the OP has not yet read the new save.
    for (std::uint16_t word : {std::uint16_t{0}, std::uint16_t{0}, harness::kHostShot, std::uint16_t{0},
                               std::uint16_t{0}, harness::kHostEsc}) {
        harness::refresh(*front, word);
    }
    scene = front->registration_scene();
    require_view(scene != nullptr && scene->state == registration::Scene::state_fade_out && !op_score_extra(*front),
                 "OP read ran before registration blackout");
    // For seventeen ticks of blackout the program must stay MAINE, and it is checked every tick so
    // an early switch is caught where it happens.
    for (int n = 0; n < 17; ++n) {
        harness::refresh(*front, 0);
        if (front->application.program != application::Program::maine) {
            throw std::runtime_error("OP entered before full blackout");
        }
    }
    // The eighteenth tick must enter a fresh OP: one generation later, random state 1, no
    // registration scene, and the game or sprite owner released.
    harness::refresh(*front, 0);
    require_view(front->application.program == application::Program::op &&
                     front->application.generation == generation + 1 && front->application.random.state == 1 &&
                     front->registration_scene() == nullptr && (front->game == nullptr || front->sprites == nullptr),
                 "registration failed fresh OP release/read");

    for (std::uint32_t character = 0; character < 2; ++character) {
        for (std::uint32_t difficulty = 0; difficulty < 5; ++difficulty) {
            const bool saved = character == c && difficulty == d;
            // Only the registered slot may hold a bit, 1 << c. For c = 1 and d = 2, clears[1][2]
            // must be 2 and the other nine bytes zero.
            const std::uint8_t expected = saved ? static_cast<std::uint8_t>(1u << c) : 0;
            if (front->op_scores.clears[character][difficulty] != expected) {
                throw std::runtime_error("fresh OP did not read exactly the saved clear bit");
            }
        }
    }
    require_view(op_score_extra(*front), "saved clear did not unlock fresh OP");

    op_score_read_report(*front, fixture);
    op_score_start(*front, true, fixture);
    // Extra was started with plain confirms, so landing on character c and shot type c shows that
    // pair was the first one offered.
    require_view(static_cast<std::uint32_t>(front->application.playchar) == c &&
                     static_cast<std::uint32_t>(front->application.shot_type) == c,
                 "locked combination remained selectable");

    std::unique_ptr<FrontEnd> second = op_score_front(run, copy);
    const fs::path restart = fixture / "restart";
    fs::create_directory(restart);
    op_score_read_report(*second, restart);
    op_score_start(*second, true, restart);

    std::cout << "OP_SCORE_REGISTRATION " << name
              << " writer_close=1 fresh_op=1 extra_main=1 physical_restart=1 muted=1\n";
    std::cout.flush();
}

}  // namespace

// Returns the line that op_score_read_report writes to "read.txt".
std::string op_score_read_line(const FrontEnd& front) {
    const op_score::State& scores = front.op_scores;
    std::uint8_t clears[10];
    // Flattened row by row, character then difficulty: n / 5 is the character and n % 5 the
    // difficulty, so byte 7 is clears[1][2].
    for (std::size_t n = 0; n < 10; ++n) clears[n] = scores.clears[n / 5][n % 5];
    std::string line = std::to_string(front.application.random.state) + " " + std::to_string(int{scores.rank}) +
                       " " + std::to_string(int{scores.any_clear}) + " " + op_visits::hex_text(clears, 10);
    for (const score_file::Section& section : scores.sections) {
        line += " " + op_visits::hex_text(section.data(), section.size());
    }
    line += " ";
    // One digit per offered flag, character by character, with no separators inside the group.
    const auto pairs = scores.availability(true);
    for (const auto& character : pairs) {
        for (bool offered : character) line += offered ? '1' : '0';
    }
    return line + "\n";
}

void run_op_score_checks(const TitleRun& run, const std::filesystem::path& dir) {
    std::error_code error;
    // The error_code overload does not throw. Only not_found passes, so an existing directory,
    // file or even a dangling symlink is refused.
    const bool fresh = fs::symlink_status(dir, error).type() == fs::file_type::not_found;
    require_view(fresh && run.assets.muted, "OP score checks require fresh muted outputs");
    fs::create_directories(dir);

    std::istringstream plan;
    require_view(harness::open_plan(plan, op_visits::fixture_path(run.assets, "cases.txt")),
                 "original OP score fixtures missing");
    std::set<std::string> names;
    std::string name;
    // A name already in the set fails insert, so a repeated name is refused before its fixture
    // runs.
    while (plan >> name) {
        require_view(op_visits::plain_case_name(name) && names.insert(name).second, "invalid OP fixture name");
        op_score_plan_fixture(run, dir, name);
    }
    // The loop stops at the first failed extraction. eof without bad means the index was read to
    // its end, and the set shows it named at least one fixture.
    require_view(!names.empty() && plan.eof() && !plan.bad(), "OP fixture index malformed");

    for (std::uint32_t c = 0; c < 2; ++c) {
        // Difficulties 1 to 3 for both characters make six registration fixtures.
        for (std::uint32_t d = 1; d <= 3; ++d) op_score_registration_fixture(run, dir, c, d);
    }
}

}  // namespace vesk::portable
