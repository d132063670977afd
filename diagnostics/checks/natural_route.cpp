// The route is recorded rather than judged: after the entry into MAIN nothing here stops the run
// except a failing output or a failure of the front end itself, and a run that never comes back
// to the title within its budget still ends normally with fresh_op 0.

#include "diagnostics/checks/natural_route.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/sound_checks.hpp"
#include "diagnostics/route_advice.hpp"
#include "frontend/view_bmp.hpp"
#include "frontend/view_state.hpp"
#include "host/host_window.hpp"
#include "main/score.hpp"
#include "save/configuration.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace vesk::portable::natural_route {

namespace {

// Serves as both the open-failure and the write-failure message of every text output,
// `ending-name.txt` included, so any output problem reports the same words.
constexpr const char* kOutputUnavailable = "natural route output unavailable";
// Start-up must end within 2999 advances: if it ends only on the 3000th, `advances` equals the
// limit and the check after the loop still fails.
constexpr std::uint32_t kStartupLimit = 3000;
// Upper bound of the plan's tick budget, enforced in parse_plan.
constexpr std::uint32_t kTickLimit = 500000;
// The progress line goes out at ticks 0, 4096, 8192 and so on, so tick 0 always prints one.
constexpr std::uint32_t kProgressEvery = 4096;
// Starting value of the captured stage and generation, so the first MAIN refresh writes a capture
// unless its stage and generation are both 99.
constexpr std::uint32_t kNotCaptured = 99;

// The plan's text, read as an input stream reads unsigned numbers.
struct PlanReader {
    // A view only: the plan string must outlive the reader.
    std::string_view text;
    // Moves only past white space or a number that read; a failed read leaves it before the sign.
    std::size_t at = 0;

    // The cast keeps bytes above 0x7F from reaching std::isspace as negative values, which it does
    // not accept.
    void skip_space() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
    }
    // Consumes trailing white space, so a plan ending in spaces or line feeds counts as having
    // nothing more.
    bool more() {
        skip_space();
        return at < text.size();
    }
    // Examples: "12x" reads 12 and stops at 'x', so the next read fails. "-1" reads 1, is negated
    // to 4294967295 and is then refused by the range checks. "4294967296" fails on its last digit.
    std::optional<std::uint32_t> number() {
        skip_space();
        std::size_t pos = at;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
        std::uint64_t value = 0;
        const std::size_t first_digit = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // `value` is at most 0xFFFFFFFF before the multiply, so the 64-bit product cannot wrap
            // before the check below.
            value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
            if (value > 0xFFFFFFFFu) return std::nullopt;
            ++pos;
        }
        // A lone sign or no digits fails without moving `at`.
        if (pos == first_digit) return std::nullopt;
        at = pos;
        const auto u = static_cast<std::uint32_t>(value);
        // Unsigned subtraction negates modulo 2^32; "-0" and "+0" both give 0.
        return negative ? static_cast<std::uint32_t>(0u - u) : u;
    }
};

// Only 0 and 1 pass, for every on/off field of the plan.
bool route_flag(std::uint32_t value) { return value <= 1; }

// One text output of the route: every open and write is checked.
struct RouteText {
    harness::CheckedWriter file;
    explicit RouteText(const std::filesystem::path& path) : file(path, kOutputUnavailable, kOutputUnavailable) {}
    // Each line ends with a single line feed, never a carriage return.
    void line(const std::string& text) {
        file.write(text);
        file.write(std::string_view("\n"));
    }
};

// Decimal values joined by single spaces, with no trailing space. {3, -1, 7} gives "3 -1 7"; an
// empty list gives "".
std::string route_fields(std::initializer_list<std::int64_t> values) {
    std::string out;
    for (const std::int64_t v : values) {
        if (!out.empty()) out += ' ';
        out += std::to_string(v);
    }
    return out;
}

std::string route_plan_text(const std::filesystem::path& path) {
    // A read failure reports the same message as a plan with too few fields.
    const Bytes bytes = harness::read_check_input(path, harness::kPlanMost, "six-field route plan required");
    return std::string(bytes.begin(), bytes.end());
}

// 0 without a dialogue, 2 during its opening, else its script's state.
std::uint32_t route_dialog_state(const FrontEnd& front) {
    // A dialogue with no script reports state 0, like an idle script.
    if (!front.dialog) return 0;
    if (front.dialog->phase != DialogScene::kOpeningFrames) return 2;
    return front.dialog->script != nullptr ? front.dialog->script->state : 0;
}

// Busy whenever the phase is not kOpeningFrames, or in that phase while the script's state is
// non-zero (a missing script counts as 0). While busy, MAIN gets the plain shot rhythm instead of
// advice or held shot.
bool route_dialog_busy(const FrontEnd& front) {
    if (!front.dialog) return false;
    const std::uint32_t state = front.dialog->script != nullptr ? front.dialog->script->state : 0;
    return front.dialog->phase != DialogScene::kOpeningFrames || state != 0;
}

// The 19-field MAIN line of state.txt. `front.game` must be set, because it is dereferenced
// without a check.
std::string route_main_line(std::uint32_t tick, const FrontEnd& front) {
    const gameplay::State& g = *front.game;
    const player::LifeState& life = g.lifecycle.life;
    const bool boss = g.boss_active() != 0;
    // The score is the numeric value of the score digits plus the pending score delta, so it
    // includes points not yet added to the digits.
    const std::int64_t score =
        static_cast<std::int64_t>(score::numeric_units(g.score.score_digits)) + g.score.score_delta;
    return route_fields({tick,
                         front.application.generation,
                         front.application.stage,
                         g.frame,
                         g.movement.motion.current.x,
                         g.movement.motion.current.y,
                         g.score_state.lives,
                         g.score_state.bombs,
                         g.score_state.power,
                         life.misses,
                         life.bombs_used,
                         life.invincibility,
                         life.respawn,
                         boss ? 1 : 0,
                         boss ? g.boss_snapshot().phase : 0,
                         boss ? g.boss_snapshot().hp : 0,
                         g.gameover ? 1 : 0,
                         score,
                         route_dialog_state(front)});
}

void route_capture(FrontEnd& front, const std::filesystem::path& path) {
    // Repainting first makes the bitmap show the current state rather than the last drawn frame.
    front.repaint();
    write_bmp(path, front.frame);
}

// The menu input, logged before it is given.
void route_menu(FrontEnd& front, RouteText& log, menu::Input input) {
    // Logged before the input is given, so a failing input still leaves its line in
    // menu-inputs.txt.
    log.line(std::to_string(static_cast<unsigned>(input)));
    front.input(input);
}

}  // namespace

// Fields are read in the order of `required`. "2 1 1000 0 3 0" gives rank 2, character 1, budget
// 1000, no render cost, 3 continues and no Extra, with shot type and pilot left at 0. Field 7 is
// read only if text remains, and field 8 only if text remains after it.
Plan parse_plan(std::string_view text, bool muted) {
    PlanReader reader{text};
    Plan plan;
    std::uint32_t* required[] = {&plan.rank,        &plan.character,       &plan.tick_budget,
                                 &plan.render_cost, &plan.continue_budget, &plan.extra};
    for (std::uint32_t* field : required) {
        const std::optional<std::uint32_t> value = reader.number();
        require_view(value.has_value(), "six-field route plan required");
        *field = *value;
    }
    if (reader.more()) {
        const std::optional<std::uint32_t> shot = reader.number();
        require_view(shot.has_value(), "invalid optional shot type");
        plan.shot_type = *shot;
        if (reader.more()) {
            const std::optional<std::uint32_t> pilot = reader.number();
            require_view(pilot.has_value(), "invalid optional pilot");
            plan.pilot = *pilot;
        }
    }
    // Leftover text, every range and the muted flag share one message, so a valid plan still fails
    // when the assets are not muted.
    require_view(!reader.more() && plan.rank <= 3 && route_flag(plan.character) && route_flag(plan.render_cost) &&
                     route_flag(plan.extra) && route_flag(plan.shot_type) && route_flag(plan.pilot) &&
                     plan.tick_budget >= 1 && plan.tick_budget <= kTickLimit && muted,
                 "invalid route plan/mute");
    return plan;
}

void run_natural_route_checks(const TitleInputs& inputs, const MainAssets& assets, const std::filesystem::path& dir) {
    // The plan is parsed and checked before DIR is prepared, so a bad plan stops the run before
    // any output exists.
    const Plan plan = parse_plan(route_plan_text(harness::run_save_directory(assets) / "route-plan.txt"), assets.muted);
    const bool render_cost = plan.render_cost == 1;

    harness::prepare_check_directory(dir, "fresh route output required");
    RouteText inputs_txt(dir / "inputs.txt");
    RouteText state_txt(dir / "state.txt");
    RouteText startup_txt(dir / "startup-inputs.txt");
    RouteText menu_txt(dir / "menu-inputs.txt");
    RouteText actions_txt(dir / "actions.txt");
    // Created only with the render-cost flag; it is dereferenced only in the render-cost branch of
    // the loop.
    std::unique_ptr<RouteText> cost_tsv;
    if (render_cost) {
        cost_tsv = std::make_unique<RouteText>(dir / "render-cost.tsv");
        cost_tsv->line("tick stage frame scene bullets turbo before after advance_ns repaint_ns");
    }

    // The stores commit into DIR/"save"; a configuration copied there keeps its rank.
    MainAssets copy = harness::with_private_save(assets, dir);
    // The start-up loop below waits for `front.startup` to clear.
    copy.startup = true;
    {
        // The block ends the store's life before the front end is built on the same save
        // directory.
        configuration::HostStore store(copy.save_dir);
        if (store.setup_pending()) {
            // Only a pending setup is completed here. A configuration that already exists keeps
            // its own options, while this one takes the plan's rank and the store's current bgm
            // and se modes.
            store.complete_setup(2, 1);
            const menu::Options& modes = store.options();
            store.save(menu::Options{static_cast<std::uint8_t>(plan.rank), 6, 2, modes.bgm, modes.se, 1}, false);
        }
    }

    // The sound actions are collected during a refresh and written after it, so that no write
    // throws inside the sound; both outlive the front end, whose hook fills them.
    std::string actions;
    // The hook captures `tick` by reference, so each action is tagged with the tick current when
    // it fires; actions during start-up and the menu walk get tick 0.
    std::uint32_t tick = 0;
    // The front end keeps a pointer to `copy`, which is declared earlier and so outlives it.
    FrontEnd front(inputs.op1, inputs.sft1, inputs.sft2, inputs.car, inputs.slb1, inputs.sl, &copy);
    front.enable_configuration();
    front.enable_registration();
    front.main_action_observer = [&actions, &tick](const sound::Action& action) {
        sound_checks::append_action_line(actions, tick, action);
    };
    // Writes the collected lines and empties the buffer, so each line is written exactly once.
    const auto write_actions = [&actions, &actions_txt] {
        actions_txt.file.write(actions);
        actions.clear();
    };

    std::uint32_t advances = 0;
    while (front.startup && advances < kStartupLimit) {
        // Each start-up advance is logged as its index, host word 0 and no shift.
        startup_txt.line(std::to_string(advances) + " 0 0");
        front.advance(0, false, render_cost);
        ++advances;
    }
    // Start-up has to finish inside the limit and leave no setup pending before the title menu is
    // captured.
    require_view(advances < kStartupLimit && !front.setup, "natural route startup failed");
    route_capture(front, dir / "startup-menu.bmp");

    // The walk is: Extra (down, which needs an earned clear), confirm, right for character 1,
    // confirm, down for shot type 1, confirm.
    if (plan.extra == 1) {
        require_view(front.menu.extra_available, "Extra requires a physically earned normal clear");
        route_menu(front, menu_txt, menu::Input::down);
    }
    route_menu(front, menu_txt, menu::Input::confirm);
    if (plan.character == 1) route_menu(front, menu_txt, menu::Input::right);
    route_menu(front, menu_txt, menu::Input::confirm);
    if (plan.shot_type == 1) route_menu(front, menu_txt, menu::Input::down);
    route_menu(front, menu_txt, menu::Input::confirm);

    require_view(front.screen == 2 && front.game && front.game->mode == gameplay::Mode::ordinary,
                 "ordinary MAIN entry required");
    // The casts compare the chosen character and shot with the plan's values, which parse_plan
    // limits to 0 or 1.
    require_view(static_cast<std::uint32_t>(front.application.playchar) == plan.character &&
                     static_cast<std::uint32_t>(front.application.shot_type) == plan.shot_type,
                 "route entered a different character or shot");

    // The visit counters count entries into a scene, found by comparing with the previous refresh,
    // not refreshes spent in it.
    std::uint32_t gameover_visits = 0, ending_visits = 0, registration_visits = 0, extra_visits = 0;
    bool in_gameover = false, ending_seen = false, extra_seen = false, registration_seen = false;
    std::uint32_t gameover_start = 0;
    std::uint32_t captured_stage = kNotCaptured, captured_generation = kNotCaptured;
    bool fresh_op = false;
    write_actions();
    for (;;) {
        // Shot is held for ticks 0–9 of every 20 and released for ticks 10–19.
        const std::uint16_t rhythm = tick % 20 < 10 ? harness::kHostShot : 0;
        std::uint16_t word = rhythm;
        bool shift = false;
        if (front.screen == 2 && front.game) {
            const gameplay::State& game = *front.game;
            // The rhythm restarts at each Game Over's first refresh. Visits up to the continue
            // budget answer with shot, later ones with Esc. With budget 1, the first Game Over
            // continues and the second answers Esc; with budget 0, every visit answers Esc.
            if (game.gameover) {
                if (!in_gameover) {
                    in_gameover = true;
                    ++gameover_visits;
                    gameover_start = tick;
                }
                const std::uint16_t answer = gameover_visits <= plan.continue_budget ? harness::kHostShot : harness::kHostEsc;
                word = (tick - gameover_start) % 20 < 10 ? answer : 0;
            } else {
                // Clearing the flag outside Game Over lets the next Game Over count as a new
                // visit.
                in_gameover = false;
                const bool busy = route_dialog_busy(front);
                if (plan.pilot == 1) {
                    word = busy ? rhythm : harness::kHostShot;
                } else {
                    const std::uint32_t advice = route_advice::observe(game);
                    // The low 16 bits of the advice are the host word; the advice_slow bit sets
                    // shift.
                    word = busy ? rhythm : static_cast<std::uint16_t>(advice & 0xFFFF);
                    shift = (advice & route_advice::advice_slow) != 0;
                }
            }
            // The state line is written before this refresh's advance, so it shows the state the
            // logged input is applied to.
            state_txt.line(route_main_line(tick, front));
            const std::uint32_t stage = front.application.stage;
            const std::uint32_t generation = front.application.generation;
            // A capture is written at each change of stage or generation. A pair that comes back
            // after another one rewrites its own file.
            if (stage != captured_stage || generation != captured_generation) {
                route_capture(front, dir / ("stage-" + std::to_string(stage) + "-generation-" +
                                            std::to_string(generation) + ".bmp"));
                captured_stage = stage;
                captured_generation = generation;
            }
        } else {
            const bool ending = front.ending != nullptr;
            if (ending && !ending_seen) {
                ++ending_visits;
                // Rewritten at each new ending visit, so the file holds the most recent ending's
                // script name.
                const std::string name = front.ending->script_name + "\n";
                harness::write_check_file(dir / "ending-name.txt", Bytes(name.begin(), name.end()),
                                          kOutputUnavailable, kOutputUnavailable);
            }
            ending_seen = ending;
            const bool extra = front.extra_route != nullptr;
            if (extra && !extra_seen) ++extra_visits;
            extra_seen = extra;
            const bool registering = front.registration_scene() != nullptr;
            if (registering) {
                // Name entry gets Esc in the same 10-on/10-off rhythm; other scenes outside MAIN
                // keep the shot rhythm.
                word = tick % 20 < 10 ? harness::kHostEsc : 0;
                if (!registration_seen) ++registration_visits;
            }
            registration_seen = registering;
            // The non-MAIN form: tick, generation, program number, then " CHILD " and the ending
            // and registration flags.
            state_txt.line(route_fields({tick, front.application.generation,
                                         static_cast<std::int64_t>(front.application.program)}) +
                           " CHILD " + (ending ? "1" : "0") + " " + (registering ? "1" : "0"));
            // The run stops before this tick's input is logged or advanced, so `tick` is not
            // incremented and the result reports the tick at which the fresh title was seen.
            if (front.application.program == application::Program::op && front.application.generation > 2 &&
                !front.startup) {
                route_capture(front, dir / "fresh-op.bmp");
                fresh_op = true;
                break;
            }
        }

        inputs_txt.line(route_fields({tick, word, shift ? 1 : 0}));
        if (!render_cost) {
            front.advance(word, shift, false);
        } else {
            // The slowdown is read before and after, the snapshot is taken after the advance but
            // before the repaint, and the advance and the repaint are timed separately in
            // nanoseconds.
            const std::uint16_t before = front.slowdown();
            const std::int64_t advance_begin = host_window::now_ns();
            front.advance(word, shift, true);
            const std::int64_t advance_end = host_window::now_ns();
            const host_window::Snapshot snapshot = front.window_snapshot();
            const std::int64_t repaint_begin = host_window::now_ns();
            front.repaint();
            const std::int64_t repaint_end = host_window::now_ns();
            const std::uint16_t after = front.slowdown();
            const bool turbo = front.game && front.game->turbo != 0;
            cost_tsv->line(route_fields({tick, snapshot.stage, snapshot.frame}) + " " + snapshot.scene + " " +
                           route_fields({snapshot.bullets, turbo ? 1 : 0, before, after, advance_end - advance_begin,
                                         repaint_end - repaint_begin}));
        }
        // Writing after the refresh means a failed write throws outside the sound hook, not inside
        // it.
        write_actions();
        if (tick % kProgressEvery == 0) {
            std::cout << "NATURAL exploration tick " << tick << " stage " << unsigned{front.application.stage}
                      << " generation " << front.application.generation << '\n';
            std::cout.flush();
        }
        ++tick;
        // Incrementing before the compare makes a budget of N run exactly N refreshes (ticks 0 to
        // N−1) and report "ticks N". The budget is at least 1, so the compare is always reached.
        if (tick == plan.tick_budget) break;
    }

    inputs_txt.file.close();
    state_txt.file.close();
    startup_txt.file.close();
    menu_txt.file.close();
    // Dropping the hook before the final flush keeps actions from being appended after actions.txt
    // is closed.
    front.main_action_observer = nullptr;
    write_actions();
    actions_txt.file.close();
    if (cost_tsv) cost_tsv->file.close();
    // The result is written last, after every other output has been closed, so a run that fails
    // earlier leaves no result.txt.
    RouteText result(dir / "result.txt");
    result.line("ticks " + std::to_string(tick) + " fresh_op " + (fresh_op ? "1" : "0") + " gameover_visits " +
                std::to_string(gameover_visits) + " ending_visits " + std::to_string(ending_visits) +
                " registration_visits " + std::to_string(registration_visits) + " extra_visits " +
                std::to_string(extra_visits) + " render_every " + std::to_string(plan.render_cost));
    result.file.close();
    std::cout << "NATURAL exploration finished tick " << tick << " fresh OP " << (fresh_op ? 1 : 0) << " ending "
              << ending_visits << '\n';
    std::cout.flush();
}

void register_natural_route(TitleModes& modes) {
    modes["--natural-route-checks"] = [](const TitleRun& run, const std::filesystem::path& dir) {
        run_natural_route_checks(run.inputs, run.assets, dir);
    };
}

}  // namespace vesk::portable::natural_route
