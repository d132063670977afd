/*
 * Checks the ranking screen opened from a retained title process, once per case of the index. The
 * cursor moves up twice to the ranking entry, and the caller state, the current frame (as a bitmap
 * and as indices) and the score file are recorded. The screen then opens and is driven by the
 * case's key script. While it is open, the OP process and its frame counter must not change and
 * two repaints must leave pixels and seed as they were. After the return, the frame counter must
 * have grown by one and the screen must match the frame from before the open. The clear flags must
 * be unchanged, and MAIN must then start at the case's rank.
 */
#include "diagnostics/checks/op_ranking_checks.hpp"

#include "diagnostics/checks/op_visits.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_menu_input.hpp"
#include "host/input_file.hpp"

#include <filesystem>
#include <iostream>

namespace vesk::portable {

namespace {

// The screen must close on a tick below 500; closing on tick 500 still fails.
constexpr std::uint32_t kRankingTickLimit = 500;
constexpr const char* kRankingWriteFailed = "ranking capture write failed";

const op_visits::Messages kRankingMessages{"ranking input index missing", "ranking fixture name/rank",
                                           "ranking file missing", "ranking input shape",
                                           "ranking input index malformed"};

Bytes read_ranking_file(const std::filesystem::path& path) {
    return harness::read_check_input(path, input_file::kWhole, "ranking file missing");
}

// Concatenates each character's clear row in order, giving the ten clear bytes.
Bytes ranking_clear_bytes(const op_score::State& scores) {
    Bytes clears;
    for (const auto& character : scores.clears) clears.insert(clears.end(), character.begin(), character.end());
    return clears;
}

// The score state as both dump lines end: combined flags, both sections, the ten clear bytes and
// the case's score file.
std::string ranking_scores_text(const op_score::State& scores, const Bytes& file) {
    return std::to_string(scores.any_clear) + ' ' +
           op_visits::hex_text(scores.sections[0].data(), scores.sections[0].size()) + ' ' +
           op_visits::hex_text(scores.sections[1].data(), scores.sections[1].size()) + ' ' +
           op_visits::hex_text(ranking_clear_bytes(scores)) + ' ' + op_visits::hex_text(file);
}

// Declared after the event writer, so the observer is cleared before the writer goes away, also
// when a check throws.
struct RankingObserverScope {
    FrontEnd& front;
    ~RankingObserverScope() { front.ranking_observer = nullptr; }
};

}  // namespace

void run_op_ranking_checks(const TitleRun& run, const std::filesystem::path& dir) {
    require_view(run.assets.muted, "ranking checks require fresh muted outputs");
    harness::prepare_check_directory(dir, "ranking checks require fresh muted outputs");
    op_visits::CaseIndex index(op_visits::fixture_path(run.assets, "cases.txt"), kRankingMessages);
    while (const std::optional<op_visits::Case> entry = index.next()) {
        op_visits::CaseFront c = op_visits::open_case(run, dir, *entry);
        FrontEnd& front = *c.front;
        const std::uint32_t generation = front.application.generation;
        const std::uint32_t op_frames = front.application.op_frames;
        // Two up presses from the case's starting cursor must land on the ranking entry, which is
        // checked right after.
        front.input(menu::Input::up);
        front.input(menu::Input::up);
        require_view(front.menu.cursor == menu::item_ranking, "ranking selected wrong menu entry");

        // Kept for caller.txt and for the final check that browsing did not change the clear
        // flags.
        const op_score::State kept = front.op_scores;
        const Bytes score_file = read_ranking_file(c.save / "ZEPHRA.SCR");
        const Bytes keys = op_visits::read_key_script(op_visits::fixture_path(run.assets, entry->name + ".keys"),
                                                      kRankingMessages);
        {
            harness::CheckedWriter caller(c.dir / "caller.txt", kRankingWriteFailed, kRankingWriteFailed);
            // Fields: case rank, kept ranking rank, combined clear flag, a literal 1, generator
            // state, both sections, clear bytes, score file and key script.
            caller.write(std::to_string(entry->rank) + ' ' + std::to_string(kept.rank) + ' ' +
                         std::to_string(kept.any_clear) + " 1 " + std::to_string(front.application.random.state) +
                         ' ' + op_visits::hex_text(kept.sections[0].data(), kept.sections[0].size()) + ' ' +
                         op_visits::hex_text(kept.sections[1].data(), kept.sections[1].size()) + ' ' +
                         op_visits::hex_text(ranking_clear_bytes(kept)) + ' ' + op_visits::hex_text(score_file) +
                         ' ' + op_visits::hex_text(keys) + '\n');
            caller.close();
        }

        harness::CheckedWriter events(c.dir / "events.txt", kRankingWriteFailed, kRankingWriteFailed);
        const RankingObserverScope scope{front};
        front.ranking_observer = [&events](const op_ranking::Event& event) {
            events.write(op_visits::event_line(op_ranking::kind_name(event.kind), event));
        };
        // The frame is copied so that the returned frame can be compared with it pixel for pixel.
        const Frame before = front.frame;
        write_bmp(c.dir / "before.bmp", before);
        harness::write_check_file(c.dir / "before.idx", before.indices, "ranking initial indexed capture failed",
                                  "ranking initial indexed capture failed");

        front.input(menu::Input::confirm);
        require_view(front.ranking != nullptr && front.application.program == application::Program::op,
                     "ranking caller failed to open");

        std::uint32_t t = 1;
        std::uint32_t captures = 0;
        bool closed = false;
        for (; t <= kRankingTickLimit; ++t) {
            front.advance(op_visits::host_word(op_visits::key_word(keys, t), true), true);
            require_view(front.application.generation == generation &&
                             front.application.program == application::Program::op,
                         "ranking replaced its OP process");
            if (front.ranking == nullptr) {
                closed = true;
                break;
            }
            // While the screen is open, the title's frame counter must stay exactly at its value
            // before opening.
            require_view(front.application.op_frames == op_frames, "ranking advanced parent resident RNG during child");
            const std::vector<std::uint32_t> pixels = front.frame.pixels;
            const std::uint32_t seed = front.application.random.state;
            front.repaint();
            front.repaint();
            require_view(front.frame.pixels == pixels && front.application.random.state == seed,
                         "ranking repaint changed state");
            // Bitmaps are written on every 18th tick and on tick 37; their count goes into the
            // summary line.
            if (t % 18 == 0 || t == 37) {
                write_bmp(c.dir / ("tick" + std::to_string(t) + ".bmp"), front.frame);
                ++captures;
            }
        }
        require_view(closed && t < kRankingTickLimit, "ranking failed retained OP return");
        // The return must advance the frame counter by one, keep the rank and leave the cursor on
        // the ranking entry.
        require_view(front.application.op_frames == op_frames + 1 && front.application.options.rank == entry->rank &&
                         front.menu.cursor == menu::item_ranking,
                     "ranking failed retained OP return");

        write_bmp(c.dir / "returned.bmp", front.frame);
        require_view(front.frame.pixels == before.pixels, "ranking did not restore title selection");

        const Bytes score_after = read_ranking_file(c.save / "ZEPHRA.SCR");
        // The END line: closing tick, a literal 100, generator state, literals 0 and 1, ranking
        // rank, then the scores as they are after the return, with the score file read again.
        events.write("END " + std::to_string(t) + " 100 " + std::to_string(front.application.random.state) +
                     " 0 1 " + std::to_string(front.op_scores.rank) + ' ' +
                     ranking_scores_text(front.op_scores, score_after) + '\n');
        events.close();
        front.ranking_observer = nullptr;

        // Only the clear rows and the combined flag are compared; the score sections are recorded,
        // not checked.
        require_view(front.op_scores.clears == kept.clears && front.op_scores.any_clear == kept.any_clear,
                     "ranking changed unlock scan");

        // Two up presses, then up presses until the start entry, followed by three confirms to
        // enter MAIN.
        front.input(menu::Input::up);
        front.input(menu::Input::up);
        op_visits::move_cursor(front, menu::item_start, menu::Input::up);
        for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
        require_view(front.screen == 2 && front.game != nullptr && front.application.options.rank == entry->rank &&
                         front.sprites != nullptr,
                     "MAIN did not use configured rank after ranking browse");
        std::cout << "OP_RANKING " << entry->name << " ticks=" << t << " captures=" << captures
                  << " same_op=1 main_rank=" << entry->rank << " muted=1\n";
        std::cout.flush();
    }
    index.finish();
}

}  // namespace vesk::portable
