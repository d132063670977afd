/*
 * Replays a recorded ordinary game through the FrontEnd and writes per-update trace files into a
 * fresh output directory. run_ordinary_front_trace reads the input, picture and display-time plans
 * from the save directory, opens one CheckedWriter per trace, builds the FrontEnd, and uses
 * start_recorded_game to walk the menus into MAIN. It then hooks the game's frame hook and
 * game-over observer and, for each update k, writes the state, homing, owner, text and capture
 * rows. After that it advances the FrontEnd tick by tick, with tick_word choosing each host word,
 * until the game frame moves past k. The writers are flushed before the optional stage epoch run
 * and closed only after the hooks that reference them are cleared.
 */
#include "diagnostics/traces/ordinary_trace.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/traces/demo_wire.hpp"
#include "diagnostics/traces/stage_epoch.hpp"
#include "diagnostics/traces/trace_plans.hpp"
#include "diagnostics/traces/trace_rows.hpp"
#include "frontend/view_bmp.hpp"
#include "main/player_motion.hpp"
#include "main/stage_program.hpp"
#include "op/menu.hpp"
#include "save/host_score.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace vesk::portable::ordinary_trace {

namespace fs = std::filesystem;
using harness::CheckedWriter;
using trace_rows::Row;

namespace {

// Passed as both message arguments of each CheckedWriter and check-file write that has no message
// of its own.
constexpr const char* kOrdinaryOutput = "ordinary FrontEnd output unavailable";
// Text memory is read as one block from this address; text_rows_record takes character bytes from
// its first half and attribute bytes from offset 8,192.
constexpr std::uint32_t kOrdinaryTextAddress = 0xA0000;
constexpr std::uint64_t kOrdinaryTextBytes = 16'384;
// Written as both coordinates of a homing.txt row when the game has no homing target.
constexpr std::int16_t kOrdinaryNoHoming = -15'984;  // 0xC190
// Updates at which a popup picture and text file are written; std::find is used, so the order of
// this list does not matter.
const std::uint32_t kPopupCaptures[] = {7639, 7641, 7648, 7657, 7705, 7770};

// The error_code overload turns a failed status query into false instead of an exception, so an
// unreadable plan counts as absent.
bool ordinary_plan_exists(const fs::path& save, const char* name) {
    std::error_code error;
    return fs::exists(save / name, error);
}

// Rows 2 and 23 (popup) or 11, 13 and 23 (titles) of the text memory: the index as 4 bytes, then
// per row its 160 character bytes and its 160 attribute bytes.
std::string text_rows_record(std::uint32_t k, const Bytes& text, std::initializer_list<std::uint32_t> rows) {
    // With k = 7639 and rows {2, 23} the record is 4 + 2 × 320 = 644 bytes: k low byte first, then
    // row 2's characters from text offset 320 and its attributes from 8,512, then row 23 likewise.
    // `text` must reach 8,192 + (highest row + 1) × 160 bytes.
    std::string record;
    record.reserve(4 + rows.size() * 320);
    for (int i = 0; i < 4; ++i) record += static_cast<char>((k >> (8 * i)) & 0xFF);
    for (const std::uint32_t r : rows) {
        record.append(reinterpret_cast<const char*>(text.data() + r * 160), 160);
        record.append(reinterpret_cast<const char*>(text.data() + 8192 + r * 160), 160);
    }
    return record;
}

// Maps the overlay mode to the word written in title-state.txt; modes other than 1 to 4, including
// 0, give 4542, the same word popup-state.txt writes when no popup is pending.
std::uint16_t overlay_request_code(std::uint8_t mode) {
    switch (mode) {
        case 1: return 25267;
        case 2: return 25417;
        case 3: return 25670;
        case 4: return 26277;
        default: return 4542;
    }
}

// Backslash-escapes quotes and backslashes and wraps the text in quotes so it stays one field of
// the row; for example a"b becomes "a\"b".
std::string quoted_event_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}


}  // namespace

// Bits 0x2F pass unchanged, 0x10 moves to 0x0800, and 0x1000 and 0x2000 swap; every other bit is
// dropped. Example: 0x1011 gives 0x0001 | 0x0800 | 0x2000 = 0x2801. The update loop checks that
// this translation round-trips through input_from_host_actions.
std::uint16_t host_word(std::uint16_t input) {
    std::uint16_t host = input & 0x2F;
    if (input & 0x10) host |= 0x0800;
    if (input & 0x1000) host |= 0x2000;
    if (input & 0x2000) host |= 0x1000;
    return host;
}

// 0 when no dialogue is open; the script's own state once the opening frames have passed and a
// script exists; 2 while the dialogue is still opening or has no script.
int dialog_state(const FrontEnd& front) {
    if (!front.dialog) return 0;
    if (front.dialog->phase >= DialogScene::kOpeningFrames && front.dialog->script != nullptr)
        return static_cast<int>(front.dialog->script->state);
    return 2;
}

// The dialogue prefix capture uses 0 to mean the script has not yet advanced.
std::uint64_t dialog_offset(const FrontEnd& front) { return front.dialog_script ? front.dialog_script->position : 0; }

// Chooses the host word for blocking tick `tick`. Game over takes precedence: steps 5 and 6 send
// kHostDialog for ten ticks, then 0 for ten (tick % 20 < 10), and other steps send 0. An open
// dialogue gets kHostDialog only in states 1 or 4 once it plays. Only when neither blocks does the
// recorded player input reach the game.
std::uint16_t tick_word(const FrontEnd& front, std::uint16_t translated, std::uint32_t tick) {
    if (front.game && front.game->gameover) {
        const std::int32_t step = front.game->gameover->step;
        if (step == 5 || step == 6) return tick % 20 < 10 ? harness::kHostDialog : 0;
        return 0;
    }
    if (front.dialog) {
        const int state = dialog_state(front);
        const bool plays = front.dialog->phase >= DialogScene::kOpeningFrames && front.dialog->script != nullptr;
        return plays && (state == 1 || state == 4) ? harness::kHostDialog : 0;
    }
    return translated;
}

void set_progression_gates(FrontEnd& front, bool plan, bool waits, bool clear) {
    // Every gate is cleared first, so gates not named below stay closed whatever their previous
    // state.
    front.stage_gates.fill(false);
    front.stage_gates[0] = plan;           // the second stage after the first
    front.stage_gates[5] = plan && waits;  // the second stage's boss after its dialogue
    front.stage_gates[1] = clear;          // the third stage after the second
    front.stage_gates[6] = clear;          // the third stage's boss after its dialogue
}

// Refreshes `wait` times with no input so that op_frames equals `wait`, then confirms the title,
// optionally moves right to the second character, confirms, optionally moves down to the second
// shot, and confirms into MAIN. The check fails if the menus did not reach screen 2 with an
// ordinary game.
void start_recorded_game(FrontEnd& front, std::uint32_t wait, bool character, bool shot, bool plan, bool waits,
                         bool clear) {
    front.enable_configuration();
    front.enable_registration();
    set_progression_gates(front, plan, waits, clear);
    for (std::uint32_t i = 0; i < wait; ++i) harness::refresh(front, 0);
    front.input(menu::Input::confirm);
    if (character) front.input(menu::Input::right);
    front.input(menu::Input::confirm);
    if (shot) front.input(menu::Input::down);
    front.input(menu::Input::confirm);
    require_view(front.screen == 2 && front.game != nullptr && front.game->mode == gameplay::Mode::ordinary &&
                     front.application.op_frames == wait,
                 "ordinary FrontEnd MAIN start/seed");
}

void run_ordinary_front_trace(const TitleRun& run, const std::filesystem::path& dir) {
    const fs::path save = harness::run_save_directory(run.assets);
    {
        // Any existing entry at `dir`, even an empty directory, fails this check, so traces from
        // an earlier run never mix with this one.
        std::error_code error;
        require_view(fs::status(dir, error).type() == fs::file_type::not_found,
                     "fresh ordinary FrontEnd output required");
    }
    // The inputs plan is parsed without checking open_plan's result, unlike the picture and
    // display-time plans, which fall back to defaults or absence.
    std::istringstream inputs_file;
    harness::open_plan(inputs_file, save / "ordinary-inputs.txt");
    trace_plan::OrdinaryInputs inputs(inputs_file);
    const std::uint32_t updates = inputs.updates;

    // The binary_search in the update loop needs this list sorted.
    std::vector<std::uint32_t> pictures = trace_plan::default_picture_frames();
    std::istringstream pictures_file;
    if (harness::open_plan(pictures_file, save / "ordinary-picture-frames.txt"))
        pictures = trace_plan::read_picture_frames(pictures_file, updates);

    std::istringstream times_file;
    std::optional<trace_plan::DisplayTimes> times;
    if (harness::open_plan(times_file, save / "ordinary-display-times.txt")) times.emplace(times_file, updates);

    fs::create_directories(dir);
    CheckedWriter owners(dir / "owners.txt", kOrdinaryOutput, kOrdinaryOutput);
    CheckedWriter gameover_blocks(dir / "gameover-blocks.txt", kOrdinaryOutput, kOrdinaryOutput);
    CheckedWriter gameover_events(dir / "gameover-events.txt", kOrdinaryOutput, kOrdinaryOutput);
    CheckedWriter state(dir / "state.txt", kOrdinaryOutput, kOrdinaryOutput);
    CheckedWriter consumed(dir / "consumed.txt", kOrdinaryOutput, kOrdinaryOutput);
    CheckedWriter blocks(dir / "blocks.txt", kOrdinaryOutput, kOrdinaryOutput);
    // pools.bin is the magic "VESKOP1\n" followed by one kPoolsRecordBytes record per frame-hook
    // call.
    CheckedWriter pools(dir / "pools.bin", kOrdinaryOutput, kOrdinaryOutput);
    CheckedWriter homing(dir / "homing.txt", "ordinary homing output unavailable", "ordinary homing output unavailable");
    pools.write(std::string_view("VESKOP1\n"));
    CheckedWriter popup_rows(dir / "popup-rows.bin", "ordinary popup rows unavailable",
                             "ordinary popup rows unavailable");
    popup_rows.write(std::string_view("VESKPU1\n"));
    CheckedWriter title_rows(dir / "title-rows.bin", "ordinary title rows unavailable",
                             "ordinary title rows unavailable");
    title_rows.write(std::string_view("VESKTI1\n"));

    // The stores of the replay live in DIR/"save"; the plans stay where they are.
    const MainAssets assets = harness::with_private_save(run.assets, dir);
    // The hooks and observers below capture `front` by reference; they are cleared before this
    // function returns.
    auto front_owner = std::make_unique<FrontEnd>(run.inputs.op1, run.inputs.sft1, run.inputs.sft2, run.inputs.car,
                                                  run.inputs.slb1, run.inputs.sl, &assets, gameplay::Mode::ordinary);
    FrontEnd& front = *front_owner;

    const bool epoch_plan = ordinary_plan_exists(save, "stage-epoch-plan.txt");
    const bool epoch_waits = ordinary_plan_exists(save, "stage-epoch-waits.txt");
    const bool epoch_clear = ordinary_plan_exists(save, "stage-epoch-clear.txt");
    // A clear plan needs both the stage plan and the waits plan, because gate 1 and gate 6 follow
    // gates 0 and 5.
    require_view(!epoch_clear || (epoch_plan && epoch_waits), "epoch clear requires stage and wait inputs");

    if (times) {
        // With recorded display times, exactly one text refresh must have happened before the
        // first observation at time 0.
        require_view(front.text_refreshes == 1, "recorded display requires the common first refresh");
        front.observe_text_time(0);
    }
    start_recorded_game(front, inputs.wait, inputs.character, inputs.shot, epoch_plan, epoch_waits, epoch_clear);

    // Each game-over event becomes one row: game frame (0 with no game), kind, position, value,
    // attribute and quoted text.
    front.gameover_observer = [&](const gameover::Event& event) {
        Row row;
        row << (front.game ? front.game->frame : 0u) << static_cast<std::uint32_t>(event.kind) << event.x << event.y
            << event.value << event.attribute;
        row.text(quoted_event_text(event.text));
        gameover_events.write(row.line());
    };
    // Built from stage 0's script only; the check that the stage stays 0 after each update keeps
    // the enemy script offsets in pools.bin valid.
    const stage::Program program(assets.stage0_std);
    CheckedWriter popup_state(dir / "popup-state.txt", "ordinary popup state unavailable",
                              "ordinary popup state unavailable");
    CheckedWriter title_state(dir / "title-state.txt", "ordinary title state unavailable",
                              "ordinary title state unavailable");
    require_view(front.game != nullptr, "MAIN scene is not active");
    // On each game-frame call it writes the pools record with header frame 0, one popup-state row
    // and one title-state row carrying every title draw after a '|' separator.
    front.game->frame_hook = [&](const gameplay::State& g) {
        pools.write(demo_wire::pools_record(0, g, program).data(), demo_wire::kPoolsRecordBytes);
        const popup::Snapshot& p = g.popup;
        Row prow;
        prow << g.frame << p.frame << p.length << p.shown << (p.cleared ? 1 : 0) << p.column << p.target << p.kind
             << (p.pending ? 26600 : 4542) << p.value;
        prow.hex(p.text.data(), p.text.size());
        popup_state.write(prow.line());
        const titles::Snapshot& t = g.titles;
        Row trow;
        trow << g.frame << g.overlay.counter << overlay_request_code(g.overlay.mode) << t.stage_frame << t.boss_frame
             << t.dissolve << t.stage_title << t.music_title << t.stage_title_length << t.stage_music_length
             << t.boss_music_length;
        for (const titles::Draw& d : g.title_draws) {
            trow.raw("|");
            trow << d.x << d.y << d.glyph << d.colour;
        }
        title_state.write(trow.line());
    };
    // Baselines let the state rows report RNG steps and ring samples taken since MAIN started
    // rather than since the FrontEnd was built.
    const std::uint64_t lcg_baseline = front.application.random.steps;
    const std::uint64_t ring_baseline = front.game->ring.samples;
    {
        Row header;
        header.raw("VESK_ORDINARY_STATE 1");
        header << updates;
        state.write(header.line());
    }
    CheckedWriter display_clock(dir / "display-clock.txt", "display clock output unavailable",
                                "display clock output unavailable");
    {
        Row header;
        header.raw("VESK_DISPLAY_CLOCK 1");
        header << updates << trace_plan::kDisplayPeriodNs << (times ? 1 : 0);
        display_clock.write(header.line());
    }

    // Stays 0 for k = 0 and for runs without display times.
    std::uint64_t last_time = 0;
    std::uint64_t blocked_ticks = 0;
    std::uint64_t dialog_ticks = 0;
    bool prefix_captured = false;
    // Runs updates + 1 times: k = updates writes its rows and captures, then breaks before any
    // advance.
    for (std::uint32_t k = 0;; ++k) {
        const trace_plan::Entry entry = inputs.next(k);
        require_view(front.game != nullptr, "MAIN scene is not active");
        // Each earlier iteration advanced exactly one update (checked after the tick loop), so the
        // game frame equals k here.
        require_view(front.game->frame == k, "ordinary FrontEnd missing update");
        if (times && k > 0) {
            last_time = times->next(k);
            front.observe_text_time(static_cast<std::int64_t>(last_time));
        }
        const gameplay::State& g = *front.game;
        {
            Row row;
            // The last column is 1 when either bit 0x20 or 0x40 of text_refreshes is set.
            row << k << last_time << front.text_refreshes << ((front.text_refreshes & 0x60) != 0 ? 1 : 0);
            display_clock.write(row.line());
        }
        {
            Row row;
            row << k;
            if (g.homing_target) row << g.homing_target->x << g.homing_target->y;
            else row << kOrdinaryNoHoming << kOrdinaryNoHoming;
            homing.write(row.line());
        }
        {
            Row row;
            row << k;
            // "P" marks the final row, after which no input is consumed; "I" rows are followed by
            // an advance with that entry.
            row.text(k == updates ? "P" : "I");
            row << entry.input << (entry.shift ? 1 : 0) << front.application.stage;
            row.hex(g.score.score_digits.data(), 8);
            row << g.score.score_delta << g.score.score_delta_frame << front.application.random.state;
            row.hex(g.ring.bytes.data(), g.ring.bytes.size());
            row << g.ring.position << g.movement.motion.current.x << g.movement.motion.current.y
                << g.score_state.power << g.lifecycle.life.hit << g.lifecycle.life.invincibility
                << g.lifecycle.life.respawn << g.score_state.lives << g.score_state.bombs << front.application.misses
                << front.application.bombs_used << (front.application.random.steps - lcg_baseline)
                << (g.ring.samples - ring_baseline);
            state.write(row.line());
        }
        {
            const std::vector<std::uint8_t> boss = demo_wire::boss_owner_record(g.boss_snapshot());
            require_view(boss.size() == demo_wire::kBossOwnerBytes, "ordinary Boss owner wire extent");
            Row row;
            row << k;
            row.hex(boss.data(), boss.size());
            owners.write(row.line());
        }
        // Read before any capture repaint; the popup files use this text, while title rows reread
        // it afterwards.
        const Bytes text = g.text.physical_bytes(kOrdinaryTextAddress, kOrdinaryTextBytes);
        popup_rows.write(text_rows_record(k, text, {2, 23}));

        // Repaints twice and compares: frame, RNG state, ring samples and position, and the pools
        // record must be unchanged, and the second picture must match the first, so a capture
        // cannot alter the replay.
        if (std::binary_search(pictures.begin(), pictures.end(), k)) {
            const std::uint32_t lcg = front.application.random.state;
            const std::uint64_t samples = g.ring.samples;
            const std::uint16_t position = g.ring.position;
            const std::vector<std::uint8_t> before = demo_wire::pools_record(0, g, program);
            front.repaint();
            const Frame copy = front.frame;
            front.repaint();
            const std::vector<std::uint8_t> after = demo_wire::pools_record(0, *front.game, program);
            require_view(front.game->frame == k && front.application.random.state == lcg &&
                             front.game->ring.samples == samples && front.game->ring.position == position &&
                             before == after && front.frame.pixels == copy.pixels &&
                             front.frame.indices == copy.indices,
                         "title repaint advanced state or changed the picture");
            const std::string name = "title-" + std::to_string(k);
            harness::write_check_file(dir / (name + ".bmp"), bmp_file(copy), kOrdinaryOutput, kOrdinaryOutput);
            // 256,000 index bytes per picture; the graphics file is written only at that size.
            require_view(copy.indices.size() == 256'000, "title graphics observation extent");
            harness::write_check_file(dir / (name + "-graphics.bin"), copy.indices, kOrdinaryOutput, kOrdinaryOutput);
            harness::write_check_file(dir / (name + "-text.bin"), text, kOrdinaryOutput, kOrdinaryOutput);
        }
        if (std::find(std::begin(kPopupCaptures), std::end(kPopupCaptures), k) != std::end(kPopupCaptures)) {
            // A single repaint; the text file is the pre-repaint text from above, and the check
            // confirms the game frame did not advance.
            front.repaint();
            const std::string name = "popup-" + std::to_string(k);
            harness::write_check_file(dir / (name + ".bmp"), bmp_file(front.frame), kOrdinaryOutput, kOrdinaryOutput);
            harness::write_check_file(dir / (name + "-text.bin"), text, kOrdinaryOutput, kOrdinaryOutput);
            require_view(front.game->frame == k, "popup observation advanced the simulation");
        }
        // Unlike popup rows, title rows read the text after any capture repaint of this update.
        title_rows.write(text_rows_record(k, front.game->text.physical_bytes(kOrdinaryTextAddress, kOrdinaryTextBytes), {11, 13, 23}));
        if (k == updates) break;

        const std::uint16_t translated = host_word(entry.input);
        // Translation must be lossless for this entry, or the host word would feed the game a
        // different input.
        require_view(player::input_from_host_actions(translated) == entry.input, "ordinary FrontEnd host input translation");
        std::optional<std::uint16_t> prefix;
        std::uint32_t ticks = 0;
        // Advances one tick at a time until the game frame moves past k, allowing at most 10,000
        // ticks and failing if MAIN stops being the active unpaused scene.
        for (std::uint32_t t = 0;; ++t) {
            require_view(t <= 9'999 && front.screen == 2 && front.game != nullptr && !front.pause,
                         "unconfigured ordinary FrontEnd blocking owner");
            const bool gameover_before = front.game->gameover != nullptr;
            const std::int32_t step_before = gameover_before ? front.game->gameover->step : -1;
            const bool dialog_before = front.dialog != nullptr;
            const std::uint16_t host = tick_word(front, translated, t);
            front.advance(host, entry.shift, false);
            ++ticks;
            require_view(front.game != nullptr, "MAIN scene is not active");
            const gameplay::State& now = *front.game;
            const bool gameover_after = now.gameover != nullptr;
            // When game over begins on this tick, the game's last input is kept as the player
            // prefix; a second start within the same update fails.
            if (gameover_after && !gameover_before) {
                require_view(!prefix, "duplicate suspended player prefix");
                prefix = now.last_input;
            }
            if (gameover_before || gameover_after) {
                Row row;
                // Step columns are -1 when no game-over scene exists before or after the tick.
                row << k << t << step_before << (gameover_after ? now.gameover->step : -1) << host << now.frame
                    << now.last_input << (prefix ? *prefix : now.last_input) << now.score_state.lives
                    << front.application.misses << now.score.score_digits[0];
                gameover_blocks.write(row.line());
            }
            if (dialog_before || front.dialog) {
                Row row;
                row << k << t << dialog_state(front) << host << now.frame << dialog_offset(front);
                blocks.write(row.line());
                ++dialog_ticks;
                // Once per run, at the first tick where an open dialogue is in state 1 at script
                // offset 0, it writes the player prefix row, the pools record behind magic
                // "VESKOD1\n" and a picture. The check then confirms the repaint left frame, RNG
                // and ring position unchanged.
                if (!prefix_captured && front.dialog && dialog_state(front) == 1 && dialog_offset(front) == 0) {
                    prefix_captured = true;
                    const std::uint32_t frame = now.frame;
                    const std::uint32_t lcg = front.application.random.state;
                    const std::uint16_t position = now.ring.position;
                    Row prow;
                    prow << k << now.movement.motion.current.x << now.movement.motion.current.y
                         << now.shots.snapshot().trigger << now.lifecycle.life.invincibility
                         << now.lifecycle.life.respawn << now.lifecycle.life.hit << now.lifecycle.life.miss_timer
                         << lcg << position;
                    harness::write_check_file(dir / "dialog-prefix.txt", Bytes(prow.line().begin(), prow.line().end()),
                                              kOrdinaryOutput, kOrdinaryOutput);
                    Bytes record = {'V', 'E', 'S', 'K', 'O', 'D', '1', '\n'};
                    const std::vector<std::uint8_t> pools_now = demo_wire::pools_record(0, now, program);
                    record.insert(record.end(), pools_now.begin(), pools_now.end());
                    harness::write_check_file(dir / "dialog-prefix-pools.bin", record, kOrdinaryOutput, kOrdinaryOutput);
                    front.repaint();
                    harness::write_check_file(dir / "dialog-prefix.bmp", bmp_file(front.frame), kOrdinaryOutput, kOrdinaryOutput);
                    require_view(front.game->frame == frame && front.application.random.state == lcg &&
                                     front.game->ring.position == position,
                                 "dialogue prefix repaint advanced gameplay or RNG");
                }
            }
            // Ends the update as soon as the game frame changes, so ticks is at least 1.
            if (front.game->frame != k) break;
        }
        if (prefix) {
            // The lifecycle input after game over must equal the prefix captured when it started.
            require_view(front.game->lifecycle_input == *prefix, "Game Over repeated or changed the player prefix");
        }
        {
            Row row;
            row << k << front.game->lifecycle_input << (entry.shift ? 1 : 0);
            consumed.write(row.line());
        }
        require_view(front.game->frame == k + 1 && front.application.stage == 0, "ordinary FrontEnd crossed stage extent");
        // Only ticks beyond the first count as blocked; an update that took 4 ticks adds 3.
        blocked_ticks += ticks - 1;
    }
    inputs.finish();
    if (times) times->finish();

    // Flushed but left open, because the stage epoch run below still writes game-over events
    // through the observer.
    for (CheckedWriter* w : {&owners, &gameover_blocks, &gameover_events, &state, &consumed, &blocks, &pools, &homing,
                             &popup_rows, &title_rows, &popup_state, &title_state, &display_clock})
        w->flush();
    {
        Row row;
        row.raw("updates");
        row << updates;
        row.text("blocked_ticks");
        row << blocked_ticks;
        row.text("dialog_ticks");
        row << dialog_ticks;
        const std::string& line = row.line();
        harness::write_check_file(dir / "result.txt", Bytes(line.begin(), line.end()), kOrdinaryOutput, kOrdinaryOutput);
    }

    if (epoch_plan) {
        // The epoch run continues with the same FrontEnd, event writer, baselines and update
        // count.
        stage_epoch::Start start{front, dir, save, assets, gameover_events, lcg_baseline, ring_baseline, updates};
        stage_epoch::run(start);
    }
    // Hooks reference writers and locals of this function, so they are detached before the writers
    // close and the function returns.
    if (front.game) front.game->frame_hook = nullptr;
    front.gameover_observer = nullptr;
    for (CheckedWriter* w : {&owners, &gameover_blocks, &gameover_events, &state, &consumed, &blocks, &pools, &homing,
                             &popup_rows, &title_rows, &popup_state, &title_state, &display_clock})
        w->close();
}

}  // namespace vesk::portable::ordinary_trace
