#pragma once
// --natural-route-checks DIR: plays the game unscripted from power-on to the next fresh title.
// A private front end runs the full start-up, the title and selection menus walk to the character
// and shot of a small plan, and then every refresh is driven here: MAIN by the autopilot
// (route_advice::observe) or a pilot that only holds shot, Game Over with a planned number of
// continues, the MAINE scenes and the name entry with a fixed key rhythm, until a fresh OP or the
// tick budget. Only the start-up and the entry into MAIN are judged; the rest is recorded as text.
//
// The plan "route-plan.txt" is read from the run's save directory (--save-dir, else the per-user
// folder): six to eight unsigned numbers separated by white space, nothing after them:
//   rank 0..3, character 0|1, tick budget 1..500000, render-cost flag 0|1, continue budget (any),
//   Extra flag 0|1, [shot type 0|1], [pilot 0|1: hold shot instead of the autopilot].
// The stores of the run (configuration and scores) live in DIR/"save", seeded with copies of
// "PAVO.CFG" and "ZEPHRA.SCR" from the run's save directory; that directory is never written.
//
// Files in DIR, text with single line feeds: "startup-inputs.txt", "menu-inputs.txt",
// "startup-menu.bmp", "inputs.txt" (tick, host word, shift), "state.txt" (a MAIN form of 19 fields
// or an other form with " CHILD "), "stage-S-generation-G.bmp" at each new stage byte or
// generation in MAIN, "ending-name.txt", "fresh-op.bmp", "render-cost.tsv" (render-cost flag 1),
// "actions.txt" (every sound action of MAIN as the front end's hook sees it, music loads too
// without a music driver: "tick kind word name", the lines of --sound-checks) and "result.txt".
// Standard output: "NATURAL exploration tick ..." every 4,096 ticks and the closing "NATURAL
// exploration finished tick ...". A text output that cannot be opened or written stops the run
// with "natural route output unavailable".

#include "diagnostics/run_title.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vesk::portable::natural_route {

struct Plan {
    std::uint32_t rank = 0;
    std::uint32_t character = 0;
    std::uint32_t tick_budget = 0;
    std::uint32_t render_cost = 0;
    std::uint32_t continue_budget = 0;
    std::uint32_t extra = 0;
    std::uint32_t shot_type = 0;
    std::uint32_t pilot = 0;

    friend bool operator==(const Plan&, const Plan&) = default;
};

// Reads a plan's text as a stream of unsigned 32-bit numbers would be read: white space skipped
// before each, an optional sign (a minus negates modulo 2^32, so the range checks refuse it),
// digits; a value above 2^32 - 1 does not read. Failures (std::runtime_error):
//   "six-field route plan required"  one of the first six fields does not read
//   "invalid optional shot type"     text after field 6 that is not a number
//   "invalid optional pilot"         text after field 7 that is not a number
//   "invalid route plan/mute"        text after field 8, a value out of range, or not muted
Plan parse_plan(std::string_view text, bool muted);

// The mode. `dir` must not exist ("fresh route output required"); the plan is read first.
void run_natural_route_checks(const TitleInputs& inputs, const MainAssets& assets, const std::filesystem::path& dir);

// Registers --natural-route-checks.
void register_natural_route(TitleModes& modes);

}  // namespace vesk::portable::natural_route
