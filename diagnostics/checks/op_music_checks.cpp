/*
 * Checks the Music Room opened from a retained title process. For each case of the index, one
 * front end makes two visits. Each visit records a caller snapshot, attaches an event observer,
 * opens the room, drives it with the case's key script until it closes, and checks every tick that
 * the OP process stays the same, its frame counter does not move, and two repaints change nothing.
 * After each return, op_frames must have grown by one. The returned frame must match a menu
 * rendered afresh from the run's resources. The score file must be unchanged, and three confirms
 * must then enter MAIN at the case's rank.
 */
#include "diagnostics/checks/op_music_checks.hpp"

#include "diagnostics/checks/op_visits.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_menu_input.hpp"
#include "frontend/view_render.hpp"
#include "host/input_file.hpp"

#include <filesystem>
#include <iostream>

namespace vesk::portable {

namespace {

// The room must close on a tick below 200: closing on tick 200 ends the loop with `closed` set but
// still fails.
constexpr std::uint32_t kMusicTickLimit = 200;
// Checked on the first visit only; the second visit may draw differently.
constexpr std::uint32_t kMusicFirstVisitDraws = 96;
constexpr const char* kMusicWriteFailed = "Music capture write failed";

const op_visits::Messages kMusicMessages{"Music Room index missing", "Music case name/rank", "Music input missing",
                                         "Music keys shape", "Music index malformed"};

// x, y, x step, y step of each polygon as LE16 (128 bytes), the 16 angles, the 16 angle steps.
Bytes music_polygon_bytes(const op_music::State& state) {
    Bytes bytes;
    bytes.reserve(160);
    for (const op_music::Polygon& p : state.polygons) {
        for (const std::int16_t value : {p.x, p.y, p.dx, p.dy}) {
            const auto word = static_cast<std::uint16_t>(value);
            bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    for (const op_music::Polygon& p : state.polygons) bytes.push_back(p.angle);
    for (const op_music::Polygon& p : state.polygons) bytes.push_back(static_cast<std::uint8_t>(p.spin));
    return bytes;
}

// Drops the front end's observer before the writer it captured goes away, a failure included.
struct MusicObserverScope {
    FrontEnd& front;
    ~MusicObserverScope() { front.music_observer = nullptr; }
};

void music_visit(const TitleRun& run, op_visits::CaseFront& c, const op_visits::Case& entry, std::uint32_t k,
                 std::uint32_t generation, std::uint32_t op_frames) {
    FrontEnd& front = *c.front;
    const std::filesystem::path visit = c.dir / ("visit" + std::to_string(k));
    std::filesystem::create_directories(visit);
    // Moves the title cursor to the Music Room entry with down presses.
    op_visits::move_cursor(front, menu::item_music_room, menu::Input::down);

    // Taken before the room opens, so caller.txt shows the state the visit starts from, including
    // what the first visit leaves for the second.
    const op_music::State kept = front.music_state;
    const Bytes keys = op_visits::read_key_script(op_visits::fixture_path(run.assets, entry.name + ".keys"),
                                                  kMusicMessages);
    {
        harness::CheckedWriter caller(visit / "caller.txt", kMusicWriteFailed, kMusicWriteFailed);
        // Fields: initialized flag, selected entry, generator state, then polygon bytes, song text
        // and key script as hex.
        caller.write(std::to_string(kept.initialized ? 1 : 0) + ' ' + std::to_string(kept.selected) + ' ' +
                     std::to_string(front.application.random.state) + ' ' +
                     op_visits::hex_text(music_polygon_bytes(kept)) + ' ' +
                     op_visits::hex_text(c.assets->op_music.song_text) + ' ' + op_visits::hex_text(keys) + '\n');
        caller.close();
    }

    harness::CheckedWriter events(visit / "events.txt", kMusicWriteFailed, kMusicWriteFailed);
    const MusicObserverScope scope{front};
    front.music_observer = [&events](const op_music::Event& event) {
        events.write(op_visits::event_line(op_music::kind_name(event.kind), event));
    };

    front.input(menu::Input::confirm);
    require_view(front.music != nullptr, "Music scene did not open");
    if (k == 0) require_view(front.music_random_draws == kMusicFirstVisitDraws, "Music first frame RNG");

    std::uint32_t t = 1;
    bool closed = false;
    for (; t <= kMusicTickLimit; ++t) {
        // Key words are looked up by tick, starting at tick 1.
        front.advance(op_visits::host_word(op_visits::key_word(keys, t), false), true);
        require_view(front.application.generation == generation &&
                         front.application.program == application::Program::op,
                     "Music replaced its OP");
        if (front.music == nullptr) {
            closed = true;
            break;
        }
        // While the room is open, the title's frame counter stays where the last return left it:
        // op_frames on visit 0 and op_frames + 1 on visit 1.
        require_view(front.application.op_frames == op_frames + k, "Music advanced resident seed during child");
        // Pixels, seed and polygons are copied before two repaints and must match after them.
        const std::vector<std::uint32_t> pixels = front.frame.pixels;
        const std::uint32_t seed = front.application.random.state;
        const Bytes polygons = music_polygon_bytes(front.music_state);
        front.repaint();
        front.repaint();
        require_view(front.frame.pixels == pixels && front.application.random.state == seed &&
                         music_polygon_bytes(front.music_state) == polygons,
                     "Music repaint advanced simulation");
        // Bitmaps are written for ticks 1 to 14 and every tick divisible by 20.
        if (t <= 14 || t % 20 == 0) write_bmp(visit / ("tick" + std::to_string(t) + ".bmp"), front.frame);
    }
    require_view(closed && t < kMusicTickLimit, "Music return/order/config");
    // The return itself advances the title's frame counter by one, puts the cursor on entry 0 and
    // keeps the rank in both the menu and the application options.
    require_view(front.application.op_frames == op_frames + k + 1 && front.menu.cursor == 0 &&
                     front.menu.options.rank == entry.rank && front.application.options.rank == entry.rank,
                 "Music return/order/config");

    const op_music::State& after = front.music_state;
    events.write("END " + std::to_string(t) + " 0 " + std::to_string(front.application.random.state) + ' ' +
                 std::to_string(front.music_random_draws) + ' ' + std::to_string(after.initialized ? 1 : 0) + ' ' +
                 std::to_string(after.selected) + ' ' + std::to_string(after.cursor) + ' ' +
                 std::to_string(after.page) + ' ' + std::to_string(after.comment_shown ? 1 : 0) + ' ' +
                 std::to_string(static_cast<std::uint32_t>(after.effect)) + ' ' +
                 op_visits::hex_text(music_polygon_bytes(after)) + ' ' +
                 op_visits::hex_text(after.comment_text.data(), after.comment_text.size()) + '\n');
    events.close();
    // Cleared here before the parent log is written; the scope clears it again when the visit
    // ends, including on a failure.
    front.music_observer = nullptr;

    {
        harness::CheckedWriter parent(visit / "parent.txt", kMusicWriteFailed, kMusicWriteFailed);
        for (const std::string& line : front.title_lines) parent.write(line + '\n');
        parent.close();
    }
    write_bmp(visit / "returned.bmp", front.frame);

    const TitleInputs& in = run.inputs;
    // Rendered from the run's original title resources, so any difference in the returned frame
    // fails the visit.
    const Frame fresh = render_menu(in.op1, in.sft1, in.sft2, in.car, front.menu);
    require_view(fresh.pixels == front.frame.pixels, "Music active menu assets differ after reload");
}

}  // namespace

void run_op_music_checks(const TitleRun& run, const std::filesystem::path& dir) {
    require_view(run.assets.muted, "Music Room checks need fresh muted outputs");
    harness::prepare_check_directory(dir, "Music Room checks need fresh muted outputs");
    op_visits::CaseIndex index(op_visits::fixture_path(run.assets, "cases.txt"), kMusicMessages);
    while (const std::optional<op_visits::Case> entry = index.next()) {
        op_visits::CaseFront c = op_visits::open_case(run, dir, *entry);
        FrontEnd& front = *c.front;
        const std::uint32_t generation = front.application.generation;
        const std::uint32_t op_frames = front.application.op_frames;
        // Both visits share the baseline generation and op_frames taken before the first one.
        for (std::uint32_t k = 0; k < 2; ++k) music_visit(run, c, *entry, k, generation, op_frames);

        // The case's ZEPHRA.SCR must equal the fixture scores.SCR byte for byte after both visits.
        const Bytes original = harness::read_check_input(op_visits::fixture_path(run.assets, "scores.SCR"),
                                                         input_file::kWhole, "Music input missing");
        const Bytes now = harness::read_check_input(c.save / "ZEPHRA.SCR", input_file::kWhole, "Music input missing");
        require_view(original == now, "Music changed score file");

        // From cursor 0, three confirms must reach an ordinary MAIN at the case's rank.
        for (int n = 0; n < 3; ++n) front.input(menu::Input::confirm);
        require_view(front.screen == 2 && front.game != nullptr && front.sprites != nullptr &&
                         front.application.options.rank == entry->rank,
                     "Music return failed ordinary MAIN");
        std::cout << "OP_MUSIC " << entry->name << " visits=2 retained_op=1 main_rank=" << entry->rank
                  << " muted=1\n";
        std::cout.flush();
    }
    index.finish();
}

}  // namespace vesk::portable
